/*
 * Checks the name-to-type lookups for field extensions and visibility conditions, and how a
 * manifest field keeps its extension name, type and properties in step. Lookups are case-sensitive
 * and fall back to Unknown or Always on null, empty or unrecognised names. Setting either the name
 * or the type on a field changes the other to match and empties its extension data.
 */
#include "core/ManifestField.h"

#include <gtest/gtest.h>

using korvTavroCpp::FieldExtensionType;
using korvTavroCpp::FieldType;
using korvTavroCpp::VisibilityCondition;
using namespace TavroManifest;

// Each row feeds one name to both lookups. Only the five exact spellings map to a known type, and
// each of those carries the Binary field type. The lowercase 'image' row shows that matching is
// case-sensitive, and the null row shows that a null pointer is accepted.
TEST(ManifestFieldTest, ExtensionNamesMatchExactly) {
  struct Case {
    const char* name;
    FieldExtensionType type;
    FieldType fieldType;
  } cases[] = {
      {"Image", FieldExtensionType::Image, FieldType::Binary},
      {"Portrait", FieldExtensionType::Portrait, FieldType::Binary},
      {"Biometric", FieldExtensionType::Biometric, FieldType::Binary},
      {"Compression", FieldExtensionType::Compression, FieldType::Binary},
      {"Encryption", FieldExtensionType::Encryption, FieldType::Binary},
      {"image", FieldExtensionType::Unknown, FieldType::Unknown},
      {"Label", FieldExtensionType::Unknown, FieldType::Unknown},
      {"", FieldExtensionType::Unknown, FieldType::Unknown},
      {nullptr, FieldExtensionType::Unknown, FieldType::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(getManifestExtensionByName(c.name), c.type);
    EXPECT_EQ(getManifestExtensionFieldTypeByName(c.name), c.fieldType);
  }
}

TEST(ManifestFieldTest, VisibilityConditionsMatchExactly) {
  EXPECT_EQ(getVisibilityCondition("SignatureValidated"), VisibilityCondition::SignatureValidated);
  EXPECT_EQ(getVisibilityCondition("UserAuthenticated"), VisibilityCondition::UserAuthenticated);
  EXPECT_EQ(getVisibilityCondition("Never"), VisibilityCondition::Never);
  // Lowercase 'never' is not recognised and falls back to Always, the same result as null.
  EXPECT_EQ(getVisibilityCondition("never"), VisibilityCondition::Always);
  EXPECT_EQ(getVisibilityCondition(nullptr), VisibilityCondition::Always);
}

TEST(ManifestFieldTest, NamesOfTypesOutsideTheTableAreAbsent) {
  EXPECT_STREQ(getManifestExtensionName(FieldExtensionType::Encryption, true), "Encryption");
  EXPECT_STREQ(getManifestExtensionName(FieldExtensionType::Image, false), "Image");
  // Unknown and None have no entry in the name table, so a null pointer comes back whatever the
  // second flag is.
  EXPECT_EQ(getManifestExtensionName(FieldExtensionType::Unknown, true), nullptr);
  EXPECT_EQ(getManifestExtensionName(FieldExtensionType::None, false), nullptr);
  EXPECT_EQ(getFieldExtensionName(FieldExtensionType::Portrait), "Portrait");
  // An out-of-range enum value gives an empty string from this lookup rather than a null pointer.
  EXPECT_EQ(getFieldExtensionName(static_cast<FieldExtensionType>(42)), "");
}

TEST(ManifestFieldTest, NameAndTypeFollowEachOtherAndEmptyTheProperties) {
  ManifestField field(0);
  EXPECT_EQ(field.extensionType, FieldExtensionType::None);

  field.setExtensionName("Label");
  EXPECT_EQ(field.extensionType, FieldExtensionType::Unknown);
  field.addExtensionData("Text", "Pays");

  // Through the base class, as the manifest loader calls it.
  static_cast<Iso22376::ManifestField&>(field).setExtensionName("Biometric");
  EXPECT_EQ(field.extensionName, "Biometric");
  EXPECT_EQ(field.extensionType, FieldExtensionType::Biometric);
  // Renaming through the base class still updates the derived type and drops the Text property
  // that was added under the earlier name.
  EXPECT_TRUE(field.extensionData.empty());

  field.addExtensionData("Format", "JPEG");
  field.setExtensionType(FieldExtensionType::Compression);
  EXPECT_EQ(field.extensionName, "Compression");
  EXPECT_TRUE(field.extensionData.empty());

  field.setExtensionType(FieldExtensionType::Unknown);
  EXPECT_EQ(field.extensionName, "");
  EXPECT_EQ(field.extensionType, FieldExtensionType::Unknown);
}
