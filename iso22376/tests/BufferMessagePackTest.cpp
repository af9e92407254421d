/*
 * Exercises BufferMessagePack, a MessagePack reader and writer over a byte store, from two sides.
 * The static parse, convert and survey functions work on a whole span: parse fills a flat list of
 * items, convert nests that list into a tree, and survey reports on the raw bytes without building
 * anything. The instance methods read or write one value at a time through separate unpack and
 * pack cursors over one store. The table test runs each span through all three static functions
 * and checks that survey's verdict matches convert's. The other tests cover container counts,
 * nesting depth, deep-tree destruction, typed reads, exceptions on running off the span, and how
 * load and resize copy.
 */
#include "iso22376/BufferMessagePack.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// "308(302,306)" for an array holding an integer and a string.
std::string shape(const std::vector<MessagePackItem>& items) {
  // Works depth-first: each item adds its type code, and an array also adds its children's shape
  // in parentheses, so an empty array followed by another item gives "308(),301".
  std::string text;
  for (const MessagePackItem& item : items) {
    if (!text.empty()) text += ',';
    text += std::to_string(item.item.type);
    if (item.item.type == CW_ARRAY) text += "(" + shape(item.items) + ")";
  }
  return text;
}

TEST(BufferMessagePack, ParseThenConvert) {
  // Each case holds the result codes of parse and survey, the flat type list parse fills, the
  // count convert returns (-1 when it refuses) and the shape of the tree it builds. The count is
  // the number of flat items placed: in "nested arrays" all 5 are placed.
  struct Case {
    const char* name;
    Bytes bytes;
    int parsed;
    std::vector<int> types;
    int converted;
    std::string tree;
    int surveyed;  // the survey's parsed state
  };
  // In "array of three", 0x93 announces three elements: the integer, the one-byte string and the
  // nil after it. Parse therefore lists four items, and convert returns 4 with all three placed
  // under the array. In "nothing read after end marker", parse stops at 0xc1 and never lists the
  // 0x02 after it.
  const Case cases[] = {
      {"array of three", {0x93, 0x01, 0xa1, 0x41, 0xc0}, -1, {308, 302, 306, 300}, 4, "308(302,306,300)", -1},
      {"nothing read after end marker", {0x01, 0xc1, 0x02}, -1, {302}, 1, "302", -1},
      {"uint 16 cut short", {0xcd, 0x01}, -3, {999}, 1, "999", -3},
      {"int 8 holding 5", {0xd0, 0x05}, -1, {302}, 1, "302", -1},
      {"empty input", {}, -1, {}, 0, "", -1},
      {"nested arrays", {0x92, 0x91, 0x01, 0x02, 0x03}, -1, {308, 308, 302, 302, 302}, 5,
       "308(308(302),302),302", -1},
      {"empty array", {0x90, 0xc3}, -1, {308, 301}, 2, "308(),301", -1},
      {"map at the top", {0x81, 0x01, 0x02}, -1, {309, 302, 302}, -1, "", -1},
      {"map inside an array", {0x91, 0x80}, -1, {308, 309}, -1, "", -1},
      // A short container reads to the end of the data; convert finds its elements missing.
      // The survey refuses a count that the bytes left cannot hold.
      {"array missing an element", {0x92, 0x01}, -1, {308, 302}, -1, "", -3},
      {"array header alone", {0x9f}, -1, {308}, -1, "", -3},
      {"array announcing 4 billion", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01}, -1, {308, 302}, -1, "", -3},
      {"map header alone", {0xde, 0x00, 0x01}, -1, {309}, -1, "", -3},
      {"nested array missing an element", {0x92, 0x92, 0x01, 0x02}, -1, {308, 308, 302, 302}, -1, "", -1},
      {"array nested in a map's place", {0x92, 0x01, 0x81, 0x01, 0x02}, -1, {308, 302, 309, 302, 302}, -1, "", -1},
      {"bad timestamp", {0x05, 0xc7, 0x05, 0xff, 1, 2, 3, 4, 5}, -12, {302, 999}, 2, "302,999", -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<cwpack_item> items;
    EXPECT_EQ(BufferMessagePack::parse(items, c.bytes.data(), static_cast<int>(c.bytes.size())), c.parsed);
    std::vector<int> types;
    for (const cwpack_item& item : items) types.push_back(item.type);
    EXPECT_EQ(types, c.types);
    std::vector<MessagePackItem> tree;
    // Convert fails on the map cases whether the map is at the top or inside an array, so their
    // expected shape is empty.
    EXPECT_EQ(BufferMessagePack::convert(items, tree), c.converted);
    EXPECT_EQ(shape(tree), c.tree);
    // The survey tells the same without building anything, but refuses a count too large.
    const BufferMessagePack::Shape surveyed = BufferMessagePack::survey(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(surveyed.parsed, c.surveyed);
    // Survey's convertible flag and root count are checked only when it read to the end. In
    // "nested array missing an element", the outer count of 2 fits the three bytes after its
    // header and the inner count of 2 fits the two after its own. Survey reaches the end, yet it
    // must still report the bytes as not convertible.
    if (c.surveyed == CW_END_OF_DATA) {
      EXPECT_EQ(surveyed.convertible, c.converted >= 0);
      if (c.converted >= 0) {
        // Root count example: "nested arrays" has two roots, the outer array and the trailing
        // 0x03.
        EXPECT_EQ(surveyed.topLevel, tree.size());
      }
    }
  }
}

// Every container the survey meets, at any depth and after a map as well, must announce no
// more elements than the bytes after its header hold (two per map pair); parse and convert
// keep their own results for the same bytes.
TEST(BufferMessagePack, SurveyRefusesCountsTheBytesLeftCannotHold) {
  // Each case's bytes are the head followed by "following" copies of the one-byte item 0x07. So
  // "following" is both a byte count and an item count.
  struct Case {
    const char* name;
    Bytes head;
    size_t following;  // fixint bytes after head
    int surveyed;
    bool convertible;  // when the survey reads to the end
  };
  // In "top-level array 16, one byte short", the header announces 256 elements but only 255 bytes
  // follow. Every element needs at least one byte, so survey refuses. In "top-level map 16", 16
  // pairs need 32 bytes and only 31 follow. "top-level fixmap, exact" passes the count check but
  // is not convertible, because convert refuses maps.
  const Case cases[] = {
      {"top-level fixarray, one byte short", {0x93}, 2, CW_CUT_SHORT, false},
      {"top-level fixarray, exact", {0x93}, 3, CW_END_OF_DATA, true},
      {"top-level array 16, one byte short", {0xdc, 0x01, 0x00}, 255, CW_CUT_SHORT, false},
      {"top-level array 16, exact", {0xdc, 0x01, 0x00}, 256, CW_END_OF_DATA, true},
      {"top-level array 32 of 4 billion", {0xdd, 0xff, 0xff, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"top-level fixmap, a key only", {0x81}, 1, CW_CUT_SHORT, false},
      {"top-level fixmap, exact", {0x81}, 2, CW_END_OF_DATA, false},
      {"top-level map 16, one byte short", {0xde, 0x00, 0x10}, 31, CW_CUT_SHORT, false},
      {"top-level map 32 of 4 billion", {0xdf, 0xff, 0xff, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"after good top-level items", {0x01, 0xa1, 'x', 0xdd, 0xff, 0xff, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"array in an array, one byte short", {0x92, 0x93}, 2, CW_CUT_SHORT, false},
      {"array in an array, bytes enough, items not", {0x92, 0x93}, 3, CW_END_OF_DATA, false},
      {"array 32 in an array", {0x92, 0x01, 0xdd, 0xff, 0xff, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"map in an array", {0x91, 0x82}, 3, CW_CUT_SHORT, false},
      {"map 32 in an array", {0x91, 0xdf, 0x7f, 0xff, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"array in a map", {0x81, 0x01, 0xdc, 0xff, 0xff}, 1000, CW_CUT_SHORT, false},
      {"map in a map", {0x81, 0x01, 0x8f}, 29, CW_CUT_SHORT, false},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // maxNesting_ one-element arrays nest inside each other, with an array 16 header at the
  // innermost level announcing 0xffff elements. The count check must still fire at that depth.
  Bytes deep(BufferMessagePack::maxNesting_, 0x91);
  deep.insert(deep.end(), {0xdc, 0xff, 0xff});
  all.push_back({"array 16 at the deepest nesting", deep, 1000, CW_CUT_SHORT, false});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.head;
    // Pads the head with 0x07 up to the case's total length.
    bytes.resize(c.head.size() + c.following, 0x07);
    const BufferMessagePack::Shape surveyed = BufferMessagePack::survey(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(surveyed.parsed, c.surveyed);
    if (c.surveyed == CW_END_OF_DATA) {
      EXPECT_EQ(surveyed.convertible, c.convertible);
    }
    std::vector<cwpack_item> items;
    // Parse ignores announced counts and reads each of these spans to the end. Only survey and
    // convert tell them apart.
    EXPECT_EQ(BufferMessagePack::parse(items, bytes.data(), static_cast<int>(bytes.size())), CW_END_OF_DATA);
    std::vector<MessagePackItem> tree;
    EXPECT_EQ(BufferMessagePack::convert(items, tree) >= 0, c.convertible);
  }
}

TEST(BufferMessagePack, ParseRefusesBadSpans) {
  std::vector<cwpack_item> items;
  const unsigned char one = 0x01;
  // A null pointer and a negative length both return -8002, and neither adds anything to the list.
  EXPECT_EQ(BufferMessagePack::parse(items, nullptr, 1), -8002);
  EXPECT_EQ(BufferMessagePack::parse(items, &one, -1), -8002);
  EXPECT_TRUE(items.empty());
}

TEST(BufferMessagePack, ConvertStopsWhenNestedArraysUseUpTheOuterCount) {
  // The outer array of 6 passes the count check (6 items follow), but its first element, an
  // array of 5, takes all of them, so the outer array's second element lies past the list.
  const Bytes bytes = {0x96, 0x95, 0x01, 0x02, 0x03, 0x04, 0x05};
  std::vector<cwpack_item> items;
  ASSERT_EQ(BufferMessagePack::parse(items, bytes.data(), static_cast<int>(bytes.size())), -1);
  ASSERT_EQ(items.size(), 7u);
  // No spare capacity: a read of the item after the last one lands outside the allocation.
  items.shrink_to_fit();
  // The tree starts with one element so the test can see that a failed convert neither appends to
  // nor clears it.
  std::vector<MessagePackItem> tree(1);
  EXPECT_EQ(BufferMessagePack::convert(items, tree), -1);
  EXPECT_EQ(tree.size(), 1u) << "a failure leaves the tree as it was";
}

TEST(BufferMessagePack, ConvertLimitsNesting) {
  // Exactly maxNesting_ levels must be accepted and one more refused, by convert and survey alike.
  // With depth one-element arrays around one integer there are depth + 1 flat items. An accepted
  // convert returns that count and appends one root next to the existing one.
  for (int depth : {BufferMessagePack::maxNesting_, BufferMessagePack::maxNesting_ + 1}) {
    SCOPED_TRACE(depth);
    Bytes bytes(depth, 0x91);
    bytes.push_back(0x07);
    std::vector<cwpack_item> items;
    ASSERT_EQ(BufferMessagePack::parse(items, bytes.data(), static_cast<int>(bytes.size())), -1);
    std::vector<MessagePackItem> tree(1);
    const bool accepted = depth <= BufferMessagePack::maxNesting_;
    EXPECT_EQ(BufferMessagePack::convert(items, tree), accepted ? depth + 1 : -1);
    ASSERT_EQ(tree.size(), accepted ? 2u : 1u) << "a failure leaves the tree as it was";
    EXPECT_EQ(BufferMessagePack::survey(bytes.data(), static_cast<int>(bytes.size())).convertible, accepted);
  }
}

TEST(BufferMessagePack, DeepTreeIsFreedWithoutRecursion) {
  MessagePackItem root;
  MessagePackItem* node = &root;
  // Builds a chain of 300000 single-child nodes, so the test passes only if destroying the root
  // does not use one call frame per level.
  for (int i = 0; i < 300000; ++i) {
    node->items.emplace_back();
    node = &node->items.back();
  }
  // Leaving scope frees every level; one call frame per level would overflow the stack.
}

// code is what the read returns, value is its output as text, and consumed is how far the unpack
// cursor moved from the first byte.
struct ReadCase {
  const char* name;
  Bytes bytes;
  std::function<int(BufferMessagePack&, std::string&)> read;  // writes the value read as text
  int code;
  std::string value;
  long consumed;
};

TEST(BufferMessagePack, TypedReaders) {
  // "uint of a negative" is refused with -8014, but the cursor still moves one byte, so a refused
  // read consumes its item. "int cut to 32 bits" accepts the uint 32 value 0xffffffff and stores
  // it as -1. "null output" moves nothing, and "after end marker" consumes the marker and returns
  // -1.
  const ReadCase cases[] = {
      {"uint of a positive", {0x05, 0x01},
       [](BufferMessagePack& b, std::string& v) { unsigned x = 0; int rc = b.read_uint(&x); v = std::to_string(x); return rc; },
       0, "5", 1},
      {"uint of a negative", {0xff, 0x01},
       [](BufferMessagePack& b, std::string&) { unsigned x; return b.read_uint(&x); }, -8014, "", 1},
      {"uint64 of the largest", {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       [](BufferMessagePack& b, std::string& v) { unsigned long x = 0; int rc = b.read_uint64(&x); v = std::to_string(x); return rc; },
       0, "18446744073709551615", 9},
      {"int of a string", {0xa1, 'A', 0x01},
       [](BufferMessagePack& b, std::string&) { int x; return b.read_int(&x); }, -8014, "", 2},
      {"int cut to 32 bits", {0xce, 0xff, 0xff, 0xff, 0xff},
       [](BufferMessagePack& b, std::string& v) { int x = 0; int rc = b.read_int(&x); v = std::to_string(x); return rc; },
       0, "-1", 5},
      {"int of -33", {0xd0, 0xdf},
       [](BufferMessagePack& b, std::string& v) { int x = 0; int rc = b.read_int(&x); v = std::to_string(x); return rc; },
       0, "-33", 2},
      {"int64 of the smallest", {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0},
       [](BufferMessagePack& b, std::string& v) { long x = 0; int rc = b.read_int64(&x); v = std::to_string(x); return rc; },
       0, "-9223372036854775808", 9},
      {"float of a double", {0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0},
       [](BufferMessagePack& b, std::string&) { float x; return b.read_float(&x); }, -8014, "", 9},
      {"float of a float", {0xca, 0x3f, 0xc0, 0, 0},
       [](BufferMessagePack& b, std::string& v) { float x = 0; int rc = b.read_float(&x); v = std::to_string(x); return rc; },
       0, "1.500000", 5},
      {"string", {0xa2, 'h', 'i'},
       [](BufferMessagePack& b, std::string& v) { return b.read_string(v); }, 0, "hi", 3},
      {"string of nil", {0xc0, 0x01},
       [](BufferMessagePack& b, std::string& v) { return b.read_string(v); }, -8014, "", 1},
      {"null output", {0x05},
       [](BufferMessagePack& b, std::string&) { return b.read_int(nullptr); }, -8002, "", 0},
      {"after end marker", {0xc1, 0x05},
       [](BufferMessagePack& b, std::string&) { int x; return b.read_int(&x); }, -1, "", 1},
      {"type of an array", {0x92, 0x01},
       [](BufferMessagePack& b, std::string& v) { int t = b.read_type(); v = std::to_string(b.read_array_size()); return t; },
       308, "2", 1},
      {"skip a string", {0xa1, 'x', 0x01},
       [](BufferMessagePack& b, std::string& v) { int rc = b.skip(); v = std::to_string(b.get_blob_size()); return rc; },
       0, "1", 2},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.bytes;
    BufferMessagePack buffer(bytes.data(), static_cast<int>(bytes.size()));
    std::string value;
    EXPECT_EQ(c.read(buffer, value), c.code);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(buffer.unpackContext().current - bytes.data(), c.consumed);
    // Refusals and end markers return codes but add nothing to errorCount. Only running off the
    // span counts, as the next test shows.
    EXPECT_EQ(buffer.errorCount(), 0);
  }
}

TEST(BufferMessagePack, RunningOffTheSpanThrows) {
  // 0xcd announces a two-byte value, but only one byte follows it. The first read succeeds and the
  // second throws out_of_range and counts one error.
  Bytes bytes = {0x01, 0xcd, 0x01};
  BufferMessagePack reader(bytes.data(), static_cast<int>(bytes.size()));
  int value = 0;
  EXPECT_EQ(reader.read_int(&value), 0);
  try {
    reader.read_int(&value);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "buffer unpack underflow");
  }
  EXPECT_EQ(reader.errorCount(), 1);

  // The pack store holds 3 bytes, and "abcd" needs a one-byte header plus four. The write throws
  // before moving the pack cursor.
  BufferMessagePack writer(3);
  try {
    writer.write_string("abcd");
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "buffer pack overflow");
  }
  EXPECT_EQ(writer.errorCount(), 1);
  EXPECT_EQ(writer.packContext().current, writer.packContext().start) << "nothing written";
  // The reader covers the whole zero-filled store, not just the bytes written, so reset yields
  // three zero integers. A fourth read throws and is counted.
  writer.reset();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(writer.read_type(), CW_POSITIVE_INTEGER) << "zero bytes";
  EXPECT_THROW(writer.read_type(), std::out_of_range);
  EXPECT_EQ(writer.errorCount(), 2);
}

TEST(BufferMessagePack, WritesReadBack) {
  // Writes one value of each kind through the pack cursor. reset then rewinds the unpack cursor
  // over the same store so the values read back in order.
  BufferMessagePack buffer(64);
  std::string text = "text";
  std::wstring wide = L"h\U0001F600";
  std::vector<unsigned char> blob = {1, 2, 3};
  // Writes only a header announcing 2 elements. The reads below walk items one at a time and never
  // check that count.
  buffer.set_array_size(2);
  buffer.write_nil();
  buffer.write_bool(true);
  buffer.write_int(-33);
  buffer.write_int(-5000000000L);
  buffer.write_uint32(4000000000u);
  buffer.write_uint64(1UL << 40);
  buffer.write_float(2.5f);
  buffer.write_string("abc");
  buffer.write_string(text);
  buffer.write_string(wide);
  buffer.write_binary(blob);
  buffer.set_map_size(0);
  EXPECT_EQ(buffer.add_end_marker(), 0);
  EXPECT_EQ(buffer.errorCount(), 0);

  buffer.reset();
  long wideValue = 0;
  int intValue = 0;
  unsigned unsignedValue = 0;
  unsigned long unsignedWide = 0;
  float floatValue = 0;
  std::string s1, s2, s3;
  EXPECT_EQ(buffer.read_type(), CW_ARRAY);
  EXPECT_EQ(buffer.read_array_size(), 2u);
  EXPECT_EQ(buffer.read_type(), CW_NIL);
  EXPECT_EQ(buffer.read_type(), CW_BOOLEAN);
  EXPECT_EQ(buffer.read_int(&intValue), 0);
  // -5000000000 does not fit 32 bits, so it is written and read back through the 64-bit forms.
  EXPECT_EQ(buffer.read_int64(&wideValue), 0);
  EXPECT_EQ(buffer.read_uint(&unsignedValue), 0);
  EXPECT_EQ(buffer.read_uint64(&unsignedWide), 0);
  EXPECT_EQ(buffer.read_float(&floatValue), 0);
  EXPECT_EQ(buffer.read_string(s1), 0);
  EXPECT_EQ(buffer.read_string(s2), 0);
  EXPECT_EQ(buffer.read_string(s3), 0);
  EXPECT_EQ(buffer.read_type(), CW_BIN);
  EXPECT_EQ(Bytes(static_cast<const unsigned char*>(buffer.get_blob_data()),
                  static_cast<const unsigned char*>(buffer.get_blob_data()) + buffer.get_blob_size()),
            blob);
  EXPECT_EQ(buffer.read_type(), CW_MAP);
  EXPECT_EQ(buffer.read_type(), -1);
  EXPECT_EQ(intValue, -33);
  EXPECT_EQ(wideValue, -5000000000L);
  EXPECT_EQ(unsignedValue, 4000000000u);
  EXPECT_EQ(unsignedWide, 1UL << 40);
  EXPECT_EQ(floatValue, 2.5f);
  EXPECT_EQ(s1, "abc");
  EXPECT_EQ(s2, "text");
  EXPECT_EQ(s3, std::string("h\0\x3d\xd8\x00\xde", 6)) << "UTF-16LE with a surrogate pair";
  buffer.reset();
  EXPECT_EQ(buffer.read_type(), CW_ARRAY) << "reset restarts reading after the end marker";
}

TEST(BufferMessagePack, SpansAndStores) {
  // Load copies into the buffer's own store, so changing source afterwards does not show in the
  // first read.
  Bytes source = {0x07, 0x08};
  BufferMessagePack buffer;
  buffer.load(source.data(), 2);
  source[0] = 0x09;
  EXPECT_EQ(buffer.read_type(), CW_POSITIVE_INTEGER);
  EXPECT_EQ(buffer.unpackContext().item.as.u64, 7u) << "load copies";

  // Loading from its own store: the bytes survive the replacement.
  buffer.load(buffer.packContext().start + 1, 1);
  EXPECT_EQ(buffer.read_type(), CW_POSITIVE_INTEGER);
  EXPECT_EQ(buffer.unpackContext().item.as.u64, 8u);

  // Resizing the one-byte store to 3 keeps 0x08 in front and zero-fills the rest.
  buffer.resize(3);
  EXPECT_EQ(Bytes(buffer.packContext().start, buffer.packContext().end), (Bytes{0x08, 0x00, 0x00}));
  EXPECT_EQ(buffer.read_type(), CW_POSITIVE_INTEGER);
  EXPECT_EQ(buffer.unpackContext().item.as.u64, 8u) << "resize restarts at the start";

  // A negative length gives an empty span, so the first read throws. A negative store size
  // likewise leaves no room, and the first write throws.
  BufferMessagePack negative(source.data(), -4);
  EXPECT_EQ(negative.packContext().start, negative.packContext().end) << "a negative length is empty";
  EXPECT_THROW(negative.read_type(), std::out_of_range);
  BufferMessagePack negativeStore(-1);
  EXPECT_THROW(negativeStore.write_nil(), std::out_of_range);

  // A default-constructed buffer returns codes instead of throwing: -1 on read and CW_NO_ROOM on
  // write.
  BufferMessagePack unset;
  EXPECT_EQ(unset.read_type(), -1) << "no handler: end of data";
  EXPECT_EQ(unset.write_nil(), CW_NO_ROOM);
}

TEST(BufferMessagePack, WriterArgumentChecks) {
  // Null data, negative sizes and a null output pointer all return -8002 and leave the pack cursor
  // at the start.
  BufferMessagePack buffer(16);
  unsigned char* data = nullptr;
  EXPECT_EQ(buffer.write_string(static_cast<const char*>(nullptr)), -8002);
  EXPECT_EQ(buffer.write_binary(nullptr, 2), -8002);
  EXPECT_EQ(buffer.set_array_size(-1), -8002);
  EXPECT_EQ(buffer.set_map_size(-1), -8002);
  EXPECT_EQ(buffer.bin_reserve_size(2, nullptr), -8002);
  EXPECT_EQ(buffer.packContext().current, buffer.packContext().start);
  // The bin area follows its two header bytes and takes 2 bytes, ending at 4. The ext header then
  // takes two more, so the ext data starts at 6.
  EXPECT_EQ(buffer.bin_reserve_size(2, &data), 0);
  EXPECT_EQ(data, buffer.packContext().start + 2);
  EXPECT_EQ(buffer.ext_reserve_size(3, 4, &data), 0);
  EXPECT_EQ(data, buffer.packContext().start + 6);
  // 20 ext bytes cannot fit the 16-byte store, and this failure throws rather than returning a
  // code.
  EXPECT_THROW(buffer.ext_reserve_size(3, 20, &data), std::out_of_range);
}

}  // namespace
