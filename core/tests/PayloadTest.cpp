/*
 * Tests how the payload layer turns decoded values into field objects. It covers UTF-16
 * little-endian to UTF-8 conversion, re-encoding of C40-constrained strings that begin with a byte
 * order mark, and copying a manifest field's extension and labels onto a decoded field. A final
 * test decodes a MessagePack buffer against a manifest loaded from file.
 */
#include "core/Payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Field.h"
#include "core/Manifest.h"
#include "core/ManifestField.h"
#include "core/tests/FieldHandles.h"
#include "iso22376/Buffer.h"
#include "iso22376/Log.h"

using namespace korvTavroCpp;

namespace {

// Joins every log message, one per line, so a failed load or decode prints what was logged.
std::string messagesOf(const Iso22376::Log& log) {
  std::string all;
  for (int i = 0; i < log.getCount(); ++i) all += std::string(log.get(i)->getMessage()) + "\n";
  return all;
}

std::string bytesOf(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Input is read in two-byte units. The rows expect each unpaired surrogate to become the
// replacement character and a final odd byte to be dropped.
TEST(PayloadTest, Utf16LittleEndianToUtf8) {
  struct Case {
    const char* what;
    std::vector<unsigned char> in;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII", {0x41, 0x00, 0x42, 0x00}, "AB"},
      {"two-byte and three-byte forms", {0xE9, 0x00, 0xAC, 0x20}, "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {"lone high surrogate at the end", {0x41, 0x00, 0x3D, 0xD8}, "A\xEF\xBF\xBD"},
      {"high surrogate before a plain unit", {0x3D, 0xD8, 0x41, 0x00}, "\xEF\xBF\xBD" "A"},
      {"lone low surrogate", {0x00, 0xDE, 0x42, 0x00}, "\xEF\xBF\xBD" "B"},
      {"trailing odd byte dropped", {0x41, 0x00, 0x42}, "A"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertUtf16leToUtf8(c.in.data(), c.in.size()), c.out);
  }
}

// Conversion happens only when the encoding constraint is exactly 'C40' and the text starts with
// the FF FE mark followed by at least one unit. Without the constraint, in lower case, with the
// mark alone or with no mark, the text is left as it was.
TEST(PayloadTest, C40TextWithByteOrderMarkBecomesUtf8) {
  struct Case {
    const char* what;
    const char* encoding;
    std::string text;
    std::string expected;
  };
  const std::string marked = bytesOf({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00});
  const Case cases[] = {
      {"C40 with the mark", "C40", marked, "AB"},
      {"no encoding", nullptr, marked, marked},
      {"encoding in lower case", "c40", marked, marked},
      {"the mark alone", "C40", bytesOf({0xFF, 0xFE}), bytesOf({0xFF, 0xFE})},
      {"no mark", "C40", "AB", "AB"},
  };
  Payload payload;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavroManifest::ManifestField manifestField(0);
    manifestField.name = "s";
    manifestField.type = Iso22376::FieldString;
    if (c.encoding != nullptr) manifestField.setConstraints(Iso22376::ConstraintEncoding, c.encoding);
    OwnedField field(new Field("s", Iso22376::FieldString));
    field->text = c.text;
    EXPECT_EQ(payload.processField(&manifestField, field.f), 0);
    EXPECT_EQ(field->text, c.expected);
  }
}

// The manifest field's extension name, type, properties and labels are copied onto the field.
// Properties already on the field's extension, such as Stale, are replaced. Keys come back as
// Format then Type, not in the order they were added.
TEST(PayloadTest, CopiesExtensionAndLabels) {
  Payload payload;
  TavroManifest::ManifestField manifestField(0);
  manifestField.name = "photo";
  manifestField.type = Iso22376::FieldBinary;
  manifestField.setExtensionName("Portrait");
  manifestField.addExtensionData("Type", "FacialFeatures");
  manifestField.addExtensionData("Format", "JPEG");
  manifestField.addLocalizedLabels("fr", "Photo d'identité");

  // A reused extension loses the properties it held before.
  OwnedField field(new Field("photo", Iso22376::FieldBinary));
  field->createExtension()->add("Stale", "1");
  ASSERT_EQ(payload.processField(&manifestField, field.f), 0);

  Extension* extension = field->createExtension();
  EXPECT_STREQ(extension->getName(), "Portrait");
  EXPECT_EQ(field->getExtensionType(), FieldExtensionType::Portrait);
  EXPECT_EQ(extension->getKeys(), (std::vector<std::string>{"Format", "Type"}));
  EXPECT_STREQ(field->getLocalizedLabel("fr", true), "Photo d'identité");

  // An extension named without properties gives the field none.
  TavroManifest::ManifestField named(1);
  // A manifest field with an extension name but no properties and no labels leaves the decoded
  // field with no extension and no label.
  named.setExtensionName("Image");
  OwnedField bare(new Field("bare", Iso22376::FieldBinary));
  ASSERT_EQ(payload.processField(&named, bare.f), 0);
  EXPECT_EQ(bare->getExtensionType(), FieldExtensionType::None);
  EXPECT_EQ(bare->getLocalizedLabel("fr", true), nullptr);
}

// A manifest with field extensions and a MessagePack payload, decoded into field objects.
TEST(PayloadTest, DecodesPayloadIntoFieldsWithExtensions) {
  // The log is attached through the base class. The manifest's payload field list then drives the
  // decode into root.
  auto* manifest = new Manifest();
  Iso22376::Log log;
  manifest->Iso22376::Manifest::setLog(&log);
  ASSERT_EQ(manifest->loadFromFile(KORV_TEST_DATA_DIR "/manifest_payload_fields.xml"), 0) << messagesOf(log);

  unsigned char bytes[] = {
      0xA2, 'F',  'R',         // country: "FR"
      0xC4, 0x02, 0xFF, 0xD8,  // photo: two bytes
      0x91, 0xC4, 0x01, 0x07,  // holder: [finger: one byte]
      0x93, 0x01, 0x02, 0x03,  // scores: [1, 2, 3]
  };
  Buffer buffer(bytes, sizeof bytes);
  Payload payload;
  payload.setLog(&log);
  payload.setManifest(manifest);
  OwnedField root(new Field("", Iso22376::FieldObject));
  ASSERT_EQ(payload.decode(buffer, sizeof bytes, manifest->payload, root.f), 0) << messagesOf(log);
  // The fields keep the dictionary after the manifest is gone.
  manifest->decrementReferenceCount();

  // These look-ups still work after the release because the country field keeps its own reference
  // to the countries dictionary, which gives French Republic for en.
  auto* country = dynamic_cast<Field*>(root->get(std::string("country")));
  ASSERT_NE(country, nullptr);
  EXPECT_STREQ(country->getLocalizedLabel("en", true), "Country");
  EXPECT_STREQ(country->getLocalizedValue("en"), "French Republic");
  EXPECT_TRUE(country->checkExtension("Abbreviation"));
  EXPECT_EQ(country->getExtensionType(), FieldExtensionType::Unknown);

  auto* photo = dynamic_cast<Field*>(root->get(std::string("photo")));
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->getExtensionType(), FieldExtensionType::Portrait);
  EXPECT_EQ(photo->createExtension()->getKeys(), (std::vector<std::string>{"Format", "Type"}));

  // The search reaches nested fields: the one-byte finger entry is reported under holder, the
  // array that contains it.
  EXPECT_TRUE(root->containsExtensions(FieldExtensionType::Biometric));
  std::vector<Field*> found;
  root->findBiometrics(BiometricDataType::Fingerprint, "ISO19794", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name, "holder");

  auto* scores = dynamic_cast<Field*>(root->get(std::string("scores")));
  ASSERT_NE(scores, nullptr);
  long long values[3] = {};
  // count passes the capacity of values, three entries.
  int count = 3;
  EXPECT_EQ(scores->getValueAsIntegerArray(values, &count), 0);
  EXPECT_EQ(values[2], 3);
}
