/*
 * Drives Iso22376::Payload::decode, which reads MessagePack items from a Buffer against a list of
 * manifest fields and builds a Field tree under a given root. Most tests load one fixture
 * manifest, start from goodItems, swap or drop one item, and check the return code, the exact log
 * message, what stays in the tree and where the buffer cursor ends. Subclasses record each
 * processField hook call and tag every node made through createField, so tests see the order and
 * the origin of the nodes. The later tests build one manifest field by hand to reach string,
 * pattern, boolean, timestamp and locale rules.
 */
#include "iso22376/payload.h"

#include "iso22376/StatusCodes.h"
#include "iso22376/tests/Fixtures.h"
#include "iso22376/Utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

using Iso22376::Field;
using Iso22376::ManifestField;

namespace {

// Turns a hex string into bytes; the strings here separate bytes with spaces.
std::vector<unsigned char> bytesOf(const std::string& hex) {
  std::vector<unsigned char> out;
  Iso22376::hexstr_to_bytes(hex.c_str(), out);
  return out;
}

// Exact match against any log item, whatever its type.
bool logHas(const Iso22376::Log& log, const std::string& message) {
  for (const auto& item : log.items) {
    if (item.message == message) return true;
  }
  return false;
}

// A message shorter than prefix never matches, because compare then sets the whole message against
// the longer prefix.
bool logHasPrefix(const Iso22376::Log& log, const std::string& prefix) {
  for (const auto& item : log.items) {
    if (item.message.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Joins only error items, one per line, as failure output for the assertions.
std::string errors(const Iso22376::Log& log) {
  std::string out;
  for (const auto& item : log.items) {
    if (item.type == Iso22376::LogError) out += item.message + "\n";
  }
  return out;
}

// Marks every node, so the test sees that the whole tree is made through createField.
struct TaggedField : Field {
  using Field::Field;
  // Children are made through their parent's createField, so returning a TaggedField here passes
  // the tag down the whole tree.
  Field* createField(const std::string& name, Iso22376::FieldType type) override {
    return new TaggedField(name, type);
  }
};

// Records the hook's calls and fails on a chosen field name.
struct RecordingPayload : Iso22376::Payload {
  // One "name:type" entry per hook call, in call order; the type is printed as its number.
  std::vector<std::string> seen;
  std::string failOn;
  // Returning nonzero fails the decode; failOn picks the field that gets -8007.
  int processField(ManifestField* mfield, Field* field) override {
    seen.push_back(mfield->name + ":" + std::to_string(field->type));
    return mfield->name == failOn ? -8007 : 0;
  }
};

// One manifest, log, payload and tagged root per test; the manifest and the payload write to the
// same log.
struct Fixture {
  Iso22376::Manifest manifest;
  Iso22376::Log log;
  RecordingPayload payload;
  TaggedField root{Iso22376::FieldObject};

  Fixture() {
    manifest.setLog(&log);
    std::string text = readFixture("manifest_iso22376_default_namespace.xml");
    int status = manifest.loadAndParse(text);
    // Parse errors are printed on failure, and the log is then cleared so tests see only decode
    // messages.
    EXPECT_EQ(status, 0) << errors(log);
    log.clear();
    payload.setLog(&log);
    // Without a manifest set, decode returns -8002, as a later test shows.
    payload.setManifest(&manifest);
  }

  int decode(const std::vector<unsigned char>& bytes) {
    // decode works on its own copy, and the whole copy is offered as the payload length.
    std::vector<unsigned char> copy = bytes;
    Buffer buffer(copy.data(), static_cast<int>(copy.size()));
    return payload.decode(buffer, buffer.size(), manifest.payload, &root);
  }
};

// One item per payload field of the fixture manifest, in order.
std::vector<std::string> goodItems() {
  // The index of each item follows the fixture's field order, count, flag, ratio, label, photo,
  // birth, issued, stamp, home, scores, previous; tests replace or drop items by this index.
  return {
      "2a",                             // count 42
      "c0",                             // flag nil
      "cb 3f f8 00 00 00 00 00 00",     // ratio 1.5 as a double
      "a2 59 bf",                       // label: C40 "AAA"
      "c4 03 01 02 03",                 // photo
      "cd b0 ea",                       // birth: 45290 days after 1900-01-01
      "cd 22 3e",                       // issued: 8766 days after 2000-01-01
      "ce 65 53 f1 00",                 // stamp 1700000000
      "92 a3 52 75 65 ce 00 01 24 f9",  // home ["Rue", 75001]
      "93 01 02 03",            // scores
      "92 92 a1 41 01 93 a1 42 02 c3",  // previous: the extra element is ignored
  };
}

// A space after each item keeps neighbouring hex digits apart.
std::vector<unsigned char> joined(const std::vector<std::string>& items) {
  std::string hex;
  for (const auto& item : items) hex += item + " ";
  return bytesOf(hex);
}

}  // namespace

TEST(PayloadTest, DecodesEveryFieldTypeIntoTheTree) {
  Fixture f;
  ASSERT_EQ(f.decode(joined(goodItems())), 0) << errors(f.log);
  EXPECT_TRUE(logHas(f.log, "decode payload: success"));

  Field& root = f.root;
  // One node per manifest field: 11.
  EXPECT_EQ(root.getCount(), 11);
  EXPECT_EQ(root.get("count")->getValueAsInteger(), 42);
  // A nil item keeps the manifest's type and only sets isNull.
  EXPECT_TRUE(root.get("flag")->isNull);
  EXPECT_EQ(root.get("flag")->type, Iso22376::FieldBoolean);
  EXPECT_FLOAT_EQ(root.get("ratio")->getValueAsFloat(), 1.5f);
  EXPECT_EQ(root.get("label")->text, "AAA");
  EXPECT_EQ(root.get("photo")->bytes, (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(root.get("birth")->type, Iso22376::FieldDate);
  EXPECT_EQ(root.get("birth")->getValueAsDateTime().toString(), "2024-01-01");
  // The field keeps the reference date its day count was added to.
  EXPECT_EQ(root.get("birth")->referenceDate.toString(), "1900-01-01");
  EXPECT_EQ(root.get("issued")->date.toString(), "2024-01-01");
  EXPECT_EQ(root.get("stamp")->getValueAsDateTime().toString(), "2023-11-14T22:13:20");

  Field* home = root.get("home");
  ASSERT_EQ(home->type, Iso22376::FieldObject);
  EXPECT_EQ(home->get("street")->text, "Rue");
  EXPECT_EQ(home->get("zip")->getValueAsInteger(), 75001);

  Field* scores = root.get("scores");
  ASSERT_EQ(scores->getCount(), 3);
  // Array elements take the array field's own name.
  EXPECT_EQ(scores->get(2)->name, "scores");
  EXPECT_EQ(scores->get(2)->getValueAsInteger(), 3);

  Field* previous = root.get("previous");
  ASSERT_EQ(previous->getCount(), 2);
  EXPECT_EQ(previous->get(1)->name, "previous");
  EXPECT_EQ(previous->get(1)->get("street")->text, "B");
  // Only the two manifest members are built; the third element of that inner array is left out.
  EXPECT_EQ(previous->get(1)->getCount(), 2);

  // Every node came from the root's createField, and the hook saw each one once, containers
  // before their members.
  std::vector<Field*> pending{&root};
  // Depth-first walk over both kinds of children, counting every node, root included.
  int nodes = 0;
  while (!pending.empty()) {
    Field* node = pending.back();
    pending.pop_back();
    EXPECT_NE(dynamic_cast<TaggedField*>(node), nullptr);
    ++nodes;
    for (auto& entry : node->fields) pending.push_back(entry.second);
    for (Field* item : node->items) pending.push_back(item);
  }
  // The hook runs for each node but the root, so seen is one shorter than the count.
  EXPECT_EQ(f.payload.seen.size(), static_cast<size_t>(nodes - 1));
  // The eight scalar fields before home fill seen[0] to seen[7], so home is at 8, with type 9, and
  // its first member street, type 4, follows right after it.
  EXPECT_EQ(f.payload.seen[8], "home:9");
  EXPECT_EQ(f.payload.seen[9], "street:4");
}

TEST(PayloadTest, MovesTheCursorOnlyOnSuccessThenReadsAuxData) {
  Fixture f;
  std::vector<unsigned char> bytes = joined(goodItems());
  const int payloadLength = static_cast<int>(bytes.size());
  for (unsigned char b : bytesOf("a4 6e 6f 74 65")) bytes.push_back(b);  // aux data: "note"
  Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));

  // A length one past the buffer, or a negative one, fails as a parsing error without moving the
  // cursor.
  EXPECT_EQ(f.payload.decode(buffer, buffer.size() + 1, f.manifest.payload, &f.root), -8014);
  EXPECT_EQ(f.payload.decode(buffer, -1, f.manifest.payload, &f.root), -8014);
  EXPECT_TRUE(logHas(f.log, "decode payload: MessagePack parsing error"));
  EXPECT_EQ(buffer.cursor(), 0);

  // Decoding exactly the payload's length moves the cursor to its end, where the aux data starts.
  ASSERT_EQ(f.payload.decode(buffer, payloadLength, f.manifest.payload, &f.root), 0) << errors(f.log);
  EXPECT_EQ(buffer.cursor(), payloadLength);
  TaggedField aux(Iso22376::FieldObject);
  // The second decode reads on from the cursor, with the aux data field list and its own root.
  ASSERT_EQ(f.payload.decode(buffer, buffer.remaining(), f.manifest.auxData, &aux), 0) << errors(f.log);
  EXPECT_EQ(aux.get("note")->text, "note");
  EXPECT_EQ(buffer.remaining(), 0);

  // A payload with no manifest set returns -8002, even for zero length.
  Iso22376::Payload unset;
  EXPECT_EQ(unset.decode(buffer, 0, f.manifest.payload, &f.root), -8002);
}

TEST(PayloadTest, ItemCountIsComparedBeforeAnyItemIsBuilt) {
  Fixture f;
  // The good items followed by a million more: refused with both counts, nothing built.
  std::vector<unsigned char> bytes = joined(goodItems());
  // Each 0x07 is one item, so the top level holds 11 + 1048576 = 1048587 items.
  bytes.resize(bytes.size() + (size_t{1} << 20), 0x07);
  Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(f.payload.decode(buffer, buffer.size(), f.manifest.payload, &f.root), -8014);
  EXPECT_TRUE(logHas(f.log, "decode payload: Wrong number of payload data (11 in manifest but 1048587 in payload)"))
      << errors(f.log);
  // The count is compared first, so no field was built and the cursor did not move.
  EXPECT_TRUE(f.root.fields.empty());
  EXPECT_EQ(buffer.cursor(), 0);
}

// A container count that the bytes after it cannot hold, at the top or nested, with the right
// number of top-level items: refused as a parsing error before any item is built.
TEST(PayloadTest, HostileCountsAreRefusedBeforeAnyItemIsBuilt) {
  struct Case {
    const char* label;
    int index;         // the item replaced
    const char* item;  // hex
  };
  // Each count asks for more than the bytes left can hold: dd ff ff ff ff claims 2^32 - 1 elements
  // with nothing after it, and 94 01 02 03 claims 4 with only 3 left. The other ten items stay, so
  // the top-level count still matches 11.
  const Case cases[] = {
      {"array 32 at the top", 9, "dd ff ff ff ff"},
      {"map 32 at the top", 0, "df ff ff ff ff"},
      {"array of the last field, one element short", 10, "94 01 02 03"},
      {"array 32 in an object array", 10, "91 dd ff ff ff ff 07"},
      {"array 16 in an object", 8, "92 a3 52 75 65 dc 01 00"},
      {"fixmap in an object", 8, "92 a3 52 75 65 8f"},
      {"map 16 in an array", 9, "92 01 de ff ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    std::vector<std::string> items = goodItems();
    items[static_cast<size_t>(c.index)] = c.item;
    std::vector<unsigned char> bytes = joined(items);
    Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(f.payload.decode(buffer, buffer.size(), f.manifest.payload, &f.root), -8014);
    EXPECT_TRUE(logHas(f.log, "decode payload: MessagePack parsing error")) << errors(f.log);
    EXPECT_TRUE(f.root.fields.empty());
    // The hook never ran, so the check came before the first field was made.
    EXPECT_TRUE(f.payload.seen.empty());
    EXPECT_EQ(buffer.cursor(), 0);
  }
}

TEST(PayloadTest, FailingPayloadsGiveTheirCodeAndMessage) {
  struct Case {
    const char* label;
    int index;            // the item replaced; -1 replaces nothing
    const char* item;     // hex, or null to drop the item
    int code;
    const char* message;
  };
  // Each row breaks one item of an otherwise good payload. The messages also show the fixture's
  // limits, such as count between -5 and 100, ratio between 0.5 and 2.5 and scores elements at
  // most 9. In "cut short" the last item stops inside a 16-bit integer.
  const Case cases[] = {
      {"too few items", 10, nullptr, -8014, "decode payload: Wrong number of payload data (11 in manifest but 10 in payload)"},
      {"cut short", 10, "cd b0", -8014, "decode payload: MessagePack parsing error"},
      {"map", 9, "81 01 02", -8014, "decode payload: MessagePack conversion error"},
      {"extension", 0, "d4 05 00", -8014, "Tavro.decodMessagePackItem: field 'count' type 1 is not supported."},
      {"below Min", 0, "fa", -8014,
       "processMessagePackInteger: field 'count' not meet 'IntegerConstraints.Min' constraints (-6 < -5)."},
      {"above Max", 0, "65", -8014,
       "processMessagePackInteger: field 'count' not meet 'IntegerConstraints.Max' constraints (101 > 100)."},
      {"nil not nillable", 0, "c0", -8014,
       "processMessagePackNil: field 'count' is null in payload but not nillable."},
      {"float for integer", 0, "ca 3f 80 00 00", -8014,
       "processMessagePackFloat: field 'count' type 1 is not a compatibile with float messagepack type."},
      {"integer for boolean", 1, "01", -8014,
       "processMessagePackInteger: field 'flag' type 2 is not a compatibile with integer or timestamp messagepack type."},
      {"boolean for float", 2, "c3", -8014,
       "kTavroErrorDecodingFailed: field 'ratio' type 3 is not a compatibile with boolean messagepack type."},
      {"integer for float", 2, "01", -8014,
       "processMessagePackInteger: field 'ratio' type 3 is not a compatibile with integer or timestamp messagepack type."},
      {"double above Max", 2, "cb 40 08 00 00 00 00 00 00", -8014,
       "processMessagePackFloat: field 'ratio' not meet 'FloatConstraints.Max' constraints (3.000000 > 2.500000)."},
      {"float below Min", 2, "ca 3e 80 00 00", -8014,
       "processMessagePackFloat: field 'ratio' not meet 'FloatConstraints.Min' constraints (0.250000 < 0.500000)."},
      {"invalid C40", 3, "a2 ff ff", -8014,
       "processMessagePackString: field 'label' not meet encoding constraints (C40)."},
      {"C40 with bytes left unread", 3, "a3 fe 42 41", -8014,
       "processMessagePackString: field 'label' not meet encoding constraints (C40)."},
      {"pattern", 3, "a2 59 b6", -8014,
       "processMessagePackString: field 'label' not meet 'StringConstraints.Pattern' constraints ('AA1' / '[A-Z]+')."},
      {"binary for string", 3, "c4 01 00", -8014,
       "Tavro.processMessagePackBinary: field 'label' type 4 is not a compatibile with binary messagepack type."},
      {"string for binary", 4, "a1 41", -8014,
       "processMessagePackString: field 'photo' type 5 is not a compatibile with string messagepack type."},
      {"day count out of range", 5, "cf 7f ff ff ff ff ff ff ff", -8014,
       "processMessagePackInteger: field 'birth' day count 9223372036854775807 is out of range."},
      {"before NotBefore", 6, "00", -8014,
       "processMessagePackInteger: field 'issued' not meet 'DateConstraints.NotBefore' constraints ('2000-01-01' < '2001-01-01')."},
      {"after NotAfter", 6, "cd 8e ad", -8014,
       "processMessagePackInteger: field 'issued' not meet 'DateConstraints.NotAfter' constraints ('2100-01-01' > '2099-12-31')."},
      {"timestamp out of range", 7, "cf 7f ff ff ff ff ff ff ff", -8014,
       "processMessagePackInteger: field 'stamp' timestamp 9223372036854775807 is out of range."},
      {"object too short", 8, "91 a3 52 75 65", -8014,
       "Tavro.decodObject: inconsistent payload for field home (2 fields in manifest but 1 fields in payload)."},
      {"integer for object", 8, "07", -8014,
       "processMessagePackInteger: field 'home' type 9 is not a compatibile with integer or timestamp messagepack type."},
      {"member type", 8, "92 01 01", -8014,
       "processMessagePackInteger: field 'street' type 4 is not a compatibile with integer or timestamp messagepack type."},
      {"array below MinSize", 9, "90", -8014,
       "Tavro.processMessagePackArray: field 'scores' not meet 'ArrayConstraints.MinSize' constraints (0 < 1)."},
      {"array above MaxSize", 9, "95 01 02 03 04 05", -8014,
       "Tavro.processMessagePackArray: field 'scores' not meet 'ArrayConstraints.MaxSize' constraints (5 < 4)."},
      {"element above Max", 9, "92 01 0a", -8014,
       "processMessagePackInteger: field 'scores' not meet 'IntegerConstraints.Max' constraints (10 > 9)."},
      {"nested array", 9, "92 01 91 01", -8014,
       "Tavro.processMessagePackArray: field 'scores' item can't be a MessagePack array (308)."},
      {"object array element not an array", 10, "91 05", -8014,
       "Tavro.processMessagePackArray: field 'previous' item is not a MessagePack array (302)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new Fixture per case keeps logs, trees and hook records apart.
    Fixture f;
    std::vector<std::string> items = goodItems();
    // A null item drops that entry, so "too few items" leaves 10 at the top level.
    if (c.item == nullptr) {
      items.erase(items.begin() + c.index);
    } else {
      items[static_cast<size_t>(c.index)] = c.item;
    }
    EXPECT_EQ(f.decode(joined(items)), c.code);
    EXPECT_TRUE(logHas(f.log, c.message)) << errors(f.log);
    // No failing case may also log success.
    EXPECT_FALSE(logHas(f.log, "decode payload: success"));
  }
}

TEST(PayloadTest, FailedContainersAreDiscardedAndEarlierFieldsStay) {
  Fixture f;
  std::vector<std::string> items = goodItems();
  // The second scores element, 10, is above the Max of 9.
  items[9] = "92 01 0a";
  EXPECT_EQ(f.decode(joined(items)), -8014);
  // The failed array is not kept in the tree, while home, decoded before it, is.
  EXPECT_EQ(f.root.get("scores"), nullptr);
  EXPECT_NE(f.root.get("home"), nullptr);

  Fixture hooked;
  hooked.payload.failOn = "home";
  // The hook's own code is returned unchanged.
  EXPECT_EQ(hooked.decode(joined(goodItems())), -8007);
  EXPECT_EQ(hooked.root.get("home"), nullptr);
  // home was the last hook call, so decoding stopped before its members were visited and the
  // object was not kept.
  EXPECT_EQ(hooked.payload.seen.back(), "home:9");
}

namespace {

// One hand-built field named "s": its type, constraints as kind and text, the encoded item, the
// expected code and the messages that must all appear in the log.
struct FieldCase {
  const char* label;
  Iso22376::FieldType type;
  std::vector<std::pair<Iso22376::ManifestConstraint, std::string>> constraints;
  std::vector<unsigned char> item;
  int code;
  std::vector<std::string> messages;
};

// Always writes the str 16 header, 0xda and a big-endian 2-byte length, even for short text, so
// the decoder must take a form longer than needed; text must stay under 65536 bytes for the length
// to hold.
std::vector<unsigned char> strItem(const std::string& text) {
  std::vector<unsigned char> out{0xda, static_cast<unsigned char>(text.size() >> 8),
                                 static_cast<unsigned char>(text.size() & 0xff)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Decodes one item against one field made in the test.
int decodeOne(const FieldCase& c, Iso22376::Log& log, Field& root) {
  // The manifest stays empty: decode needs one set, but the field list it reads is built here.
  Iso22376::Manifest manifest;
  auto mfield = std::make_shared<ManifestField>(0);
  mfield->name = "s";
  mfield->type = c.type;
  for (const auto& constraint : c.constraints) mfield->setConstraints(constraint.first, constraint.second);
  Iso22376::ManifestFieldList fields{mfield};
  Iso22376::Payload payload;
  payload.setLog(&log);
  payload.setManifest(&manifest);
  std::vector<unsigned char> bytes = c.item;
  Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
  return payload.decode(buffer, buffer.size(), fields, &root);
}

}  // namespace

TEST(PayloadTest, StringAndBinaryConstraints) {
  using Iso22376::ConstraintEncoding;
  using Iso22376::ConstraintMaxLength;
  using Iso22376::ConstraintMinLength;
  using Iso22376::ConstraintPattern;
  // Prefix for errors from compiling or running a pattern; the pattern and the reason follow in
  // quotes.
  const std::string patternError = "processMessagePackString: exception with field 's' and constraints ";
  // Lengths count characters: the two bytes of é meet MinLength 1 and MaxLength 1. A pattern must
  // match the whole text, so [0-9]{3} refuses 1234, and caf. fails on the five bytes of café. The
  // encoding name is compared as written, so c40 is refused. Text up to maxPatternText_ characters
  // is matched and one more is refused as too long, as are 3 characters under MaxLength 2.
  const FieldCase cases[] = {
      {"two-byte character counts once", Iso22376::FieldString,
       {{ConstraintMinLength, "1"}, {ConstraintMaxLength, "1"}}, strItem("\xc3\xa9"), 0, {}},
      {"full match", Iso22376::FieldString, {{ConstraintPattern, "[0-9]{3}"}}, strItem("123"), 0, {}},
      {"no search", Iso22376::FieldString, {{ConstraintPattern, "[0-9]{3}"}}, strItem("1234"), -8014,
       {"processMessagePackString: field 's' not meet 'StringConstraints.Pattern' constraints ('1234' / '[0-9]{3}')."}},
      {"pattern runs on bytes", Iso22376::FieldString, {{ConstraintPattern, "caf."}}, strItem("caf\xc3\xa9"), -8014, {}},
      {"length and pattern both logged", Iso22376::FieldString,
       {{ConstraintMinLength, "3"}, {ConstraintPattern, "[a-z]+"}}, strItem("A"), -8014,
       {"processMessagePackString: field 's' not meet 'StringConstraints.MinLength' constraints (1 < 3).",
        "processMessagePackString: field 's' not meet 'StringConstraints.Pattern' constraints ('A' / '[a-z]+')."}},
      {"MaxLength", Iso22376::FieldString, {{ConstraintMaxLength, "2"}}, strItem("abc"), -8014,
       {"processMessagePackString: field 's' not meet 'StringConstraints.MaxLength' constraints (3 > 2)."}},
      {"lower-case encoding", Iso22376::FieldString, {{ConstraintEncoding, "c40"}}, strItem("AB"), -8014,
       {"processMessagePackString: field 's' not meet encoding constraints (c40)."}},
      {"longest text matched", Iso22376::FieldString, {{ConstraintPattern, "((a|b)+)+"}},
       strItem(std::string(Iso22376::Payload::maxPatternText_, 'a')), 0, {}},
      {"text beyond the bound", Iso22376::FieldString, {{ConstraintPattern, "a*"}},
       strItem(std::string(Iso22376::Payload::maxPatternText_ + 1, 'a')), -8014,
       {patternError + "'a*' : 'text too long to be matched'."}},
      {"text beyond MaxLength", Iso22376::FieldString, {{ConstraintMaxLength, "2"}, {ConstraintPattern, "a*"}},
       strItem("aaa"), -8014, {patternError + "'a*' : 'text too long to be matched'."}},
      {"not UTF-8", Iso22376::FieldString, {{ConstraintMaxLength, "5"}}, strItem("\xff"), -8014,
       {"processMessagePackString: field 's' is not a valid UTF-8 text, its length is unknown."}},
      {"binary MinLength", Iso22376::FieldBinary, {{ConstraintMinLength, "2"}}, {0xc4, 0x01, 0x00}, -8014,
       {"Tavro.processMessagePackBinaryOnly: field 's' not meet 'BinaryConstraints.MinLength' constraints (1 < 2)."}},
      {"binary MaxLength", Iso22376::FieldBinary, {{ConstraintMaxLength, "0"}}, {0xc4, 0x01, 0x00}, -8014,
       {"Tavro.processMessagePackBinaryOnly: field 's' not meet 'BinaryConstraints.MaxLength' constraints (1 < 0)."}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.label);
    Iso22376::Log log;
    Field root(Iso22376::FieldObject);
    EXPECT_EQ(decodeOne(c, log, root), c.code) << errors(log);
    for (const auto& message : c.messages) EXPECT_TRUE(logHas(log, message)) << errors(log);
    if (c.code == 0) {
      // Success is checked only by the field being in the tree.
      EXPECT_NE(root.get("s"), nullptr);
    }
  }
}

TEST(PayloadTest, BrokenPatternIsTheFieldsError) {
  Iso22376::Log log;
  Field root(Iso22376::FieldObject);
  // An unbalanced pattern that cannot compile fails the field with -8014.
  const FieldCase c{"", Iso22376::FieldString, {{Iso22376::ConstraintPattern, "(["}}, strItem("x"), -8014, {}};
  EXPECT_EQ(decodeOne(c, log, root), -8014);
  // Only the prefix is compared, since the reason after it comes from the pattern library.
  const std::string prefix = "processMessagePackString: exception with field 's' and constraints '([' : '";
  EXPECT_TRUE(logHasPrefix(log, prefix)) << errors(log);
}

TEST(PayloadTest, PatternsMatchInLinearTimeWithBoundedPatterns) {
  using Iso22376::ConstraintPattern;
  const std::string patternError = "processMessagePackString: exception with field 's' and constraints ";
  // 1500 levels of nesting stay inside the pattern bound; 20000 do not.
  const std::string nested = std::string(1500, '(') + "a" + std::string(1500, ')');
  const std::string tooDeep = std::string(20000, '(') + "a" + std::string(20000, ')');
  std::string longest;
  while (longest.size() < static_cast<size_t>(Iso22376::Payload::maxPatternLength_)) longest += "a?";
  // The alternation inside a repeat gives a backtracking matcher exponentially many ways to split
  // 38 letters a; these rows expect a plain refusal and, at maxPatternText_ characters ending in
  // c, a match. The bytes c4 80 are U+0100 in UTF-8, so two of them match \x{100}+, while a lone
  // ff is not UTF-8 and fails.
  const FieldCase cases[] = {
      {"alternation in a repeat, no match", Iso22376::FieldString, {{ConstraintPattern, "(a|aa)*c"}},
       strItem(std::string(38, 'a')), -8014, {}},
      {"alternation in a repeat, longest text", Iso22376::FieldString, {{ConstraintPattern, "(a|aa)*c"}},
       strItem(std::string(Iso22376::Payload::maxPatternText_ - 1, 'a') + "c"), 0, {}},
      {"deeply nested pattern", Iso22376::FieldString, {{ConstraintPattern, nested}}, strItem("a"), 0, {}},
      // Compiled, this one would match: the bound refuses it first.
      {"pattern beyond the bound", Iso22376::FieldString, {{ConstraintPattern, tooDeep}}, strItem("a"), -8014,
       {patternError + "'" + tooDeep.substr(0, 400)}},
      {"longest pattern", Iso22376::FieldString, {{ConstraintPattern, longest}},
       strItem(std::string(Iso22376::Payload::maxPatternText_, 'a')), 0, {}},
      {"back-reference is the pattern's error", Iso22376::FieldString, {{ConstraintPattern, "(a)\\1"}},
       strItem("aa"), -8014, {patternError + "'(a)\\1' : 'invalid escape sequence: \\1'."}},
      {"implicitly anchored", Iso22376::FieldString, {{ConstraintPattern, "b"}}, strItem("abc"), -8014, {}},
      {"code points when bytes do not compile", Iso22376::FieldString, {{ConstraintPattern, "\\x{100}+"}},
       strItem("\xc4\x80\xc4\x80"), 0, {}},
      {"code points need UTF-8", Iso22376::FieldString, {{ConstraintPattern, "\\x{100}+"}}, strItem("\xff"), -8014,
       {}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.label);
    Iso22376::Log log;
    Field root(Iso22376::FieldObject);
    EXPECT_EQ(decodeOne(c, log, root), c.code) << errors(log);
    for (const auto& message : c.messages) {
      // Messages are compared by prefix and cut short in the failure output, since the long
      // patterns are quoted in them.
      EXPECT_TRUE(logHasPrefix(log, message)) << message.substr(0, 200) << "\n" << errors(log).substr(0, 2000);
    }
  }
}

// Values of MessagePack types that reach only a few field types.
TEST(PayloadTest, BooleansTimestampsAndArraysForScalars) {
  struct Case {
    const char* label;
    Iso22376::FieldType type;
    const char* item;
    int code;
    // Runs only when the case expects code 0.
    std::function<void(Field&)> check;  // on the decoded field
    const char* message;
  };
  // d6 ff starts a MessagePack timestamp with 4 bytes of seconds; Integer and Timestamp fields and
  // their arrays take it, a String field refuses it. An array sent to a scalar field fails with a
  // type-not-found message.
  const Case cases[] = {
      {"true into Boolean", Iso22376::FieldBoolean, "c3", 0, [](Field& f) { EXPECT_TRUE(f.getValueAsBoolean()); },
       nullptr},
      {"false into Boolean", Iso22376::FieldBoolean, "c2", 0, [](Field& f) { EXPECT_FALSE(f.getValueAsBoolean()); },
       nullptr},
      {"booleans into BooleanArray", Iso22376::FieldBooleanArray, "92 c3 c2", 0,
       [](Field& f) {
         ASSERT_EQ(f.getCount(), 2);
         EXPECT_TRUE(f.get(0)->getValueAsBoolean());
         EXPECT_FALSE(f.get(1)->getValueAsBoolean());
       },
       nullptr},
      {"timestamp into Integer", Iso22376::FieldInteger, "d6 ff 65 53 f1 00", 0,
       [](Field& f) { EXPECT_EQ(f.getValueAsInteger(), 1700000000); }, nullptr},
      {"timestamp into Timestamp", Iso22376::FieldTimestamp, "d6 ff 65 53 f1 00", 0,
       [](Field& f) { EXPECT_EQ(f.getValueAsDateTime().toString(), "2023-11-14T22:13:20"); }, nullptr},
      {"timestamps into TimestampArray", Iso22376::FieldTimestampArray, "91 d6 ff 65 53 f1 00", 0,
       [](Field& f) {
         ASSERT_EQ(f.getCount(), 1);
         EXPECT_EQ(f.get(0)->getValueAsDateTime().toString(), "2023-11-14T22:13:20");
       },
       nullptr},
      {"timestamp into String", Iso22376::FieldString, "d6 ff 65 53 f1 00", -8014, nullptr,
       "processMessagePackInteger: field 's' type 4 is not a compatibile with integer or timestamp messagepack type."},
      {"boolean into IntegerArray", Iso22376::FieldIntegerArray, "91 c3", -8014, nullptr,
       "kTavroErrorDecodingFailed: field 's' type 10 is not a compatibile with boolean messagepack type."},
      {"array into Integer", Iso22376::FieldInteger, "91 01", -8014, nullptr,
       "Tavro.decodObject: field s type  not found in manifest."},
      {"array into String", Iso22376::FieldString, "90", -8014, nullptr,
       "Tavro.decodObject: field s type  not found in manifest."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Iso22376::Log log;
    Field root(Iso22376::FieldObject);
    const FieldCase one{c.label, c.type, {}, bytesOf(c.item), c.code, {}};
    EXPECT_EQ(decodeOne(one, log, root), c.code) << errors(log);
    if (c.message != nullptr) {
      EXPECT_TRUE(logHas(log, c.message)) << errors(log);
    }
    if (c.code != 0) {
      // A refused item leaves no field named s in the root.
      EXPECT_EQ(root.get("s"), nullptr);
      continue;
    }
    Field* decoded = root.get("s");
    ASSERT_NE(decoded, nullptr);
    // The field keeps the manifest's type, so a timestamp read into an Integer field still gives
    // an Integer field.
    EXPECT_EQ(decoded->type, c.type);
    c.check(*decoded);
  }
}

// A host that sets a decimal-comma locale changes neither the constraints read nor the messages.
TEST(PayloadTest, FloatConstraintsHoldUnderADecimalCommaLocale) {
  // Puts the C locale back when the test ends, also after a skip or a failed assertion.
  struct LocaleGuard {
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
  } guard;
  if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) GTEST_SKIP() << "locale fr_FR.UTF-8 is not installed";
  char probe[8];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");  // the process itself now writes a comma

  ManifestField bound(0);
  // A leading space and a dot: parsed as 0.75 even though the process now writes a comma.
  bound.setConstraints(Iso22376::ConstraintMin, " 0.75");
  float value = 0;
  EXPECT_TRUE(bound.getConstraintAsFloat(Iso22376::ConstraintMin, value));
  EXPECT_FLOAT_EQ(value, 0.75f);

  std::string text;
  // format writes dots whatever the locale.
  EXPECT_STREQ(Iso22376::format(text, "%f %g", 1.5, 0.25), "1.500000 0.25");
  unsigned char bytes[16] = {};
  Buffer buffer(bytes, sizeof bytes);
  // write_format writes a dot as well.
  EXPECT_TRUE(buffer.write_format("%.2f", 2.5));
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "2.50");

  // The manifest is loaded under the locale too (FloatConstraints Min 0.5, Max 2.5).
  const struct {
    const char* item;
    int code;
    const char* message;
  } cases[] = {
      {"cb 3f f8 00 00 00 00 00 00", 0, "decode payload: success"},
      {"cb 40 08 00 00 00 00 00 00", -8014,
       "processMessagePackFloat: field 'ratio' not meet 'FloatConstraints.Max' constraints (3.000000 > 2.500000)."},
      {"ca 3e 80 00 00", -8014,
       "processMessagePackFloat: field 'ratio' not meet 'FloatConstraints.Min' constraints (0.250000 < 0.500000)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Fixture f;
    EXPECT_EQ(f.manifest.id, 0xA1B2);
    std::vector<std::string> items = goodItems();
    // Only ratio, item 2, changes between cases.
    items[2] = c.item;
    EXPECT_EQ(f.decode(joined(items)), c.code) << errors(f.log);
    EXPECT_TRUE(logHas(f.log, c.message)) << errors(f.log);
  }
}

TEST(PayloadTest, NilAndRefusedChildren) {
  Iso22376::Manifest manifest;
  Iso22376::Log log;
  // Two fields share the name n; only the first is nillable.
  auto first = std::make_shared<ManifestField>(0);
  first->name = "n";
  first->type = Iso22376::FieldInteger;
  first->nillable = true;
  auto second = std::make_shared<ManifestField>(1);
  second->name = "n";
  second->type = Iso22376::FieldInteger;
  Iso22376::ManifestFieldList fields{first, second};
  Iso22376::Payload payload;
  payload.setLog(&log);
  payload.setManifest(&manifest);

  std::vector<unsigned char> bytes = bytesOf("c0 01");
  Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
  Field root(Iso22376::FieldObject);
  // The second n cannot be added to a root that already holds one, so decode fails with -8034.
  EXPECT_EQ(payload.decode(buffer, buffer.size(), fields, &root), -8034);
  EXPECT_TRUE(logHas(log, "processMessagePackInteger: unable to add field 'n' in field map."));
  // The first n, read from nil, stays in the tree with its manifest type.
  ASSERT_NE(root.get("n"), nullptr);
  EXPECT_TRUE(root.get("n")->isNull);
  EXPECT_EQ(root.get("n")->type, Iso22376::FieldInteger);
}
