/*
 * Tests ManifestField on its own: a new field's empty state, how constraint texts are stored and
 * read back as int, float, 64-bit integer, string and date, and how extension data, localized
 * labels and a shared localized dictionary are kept. Each test builds a fresh field, stores values
 * through the setters and reads them back through the getters, so no manifest loading is involved.
 * Failed reads are checked to leave the output variable as it was, except for dates: a date text
 * that is stored but can't be read resets the output.
 */
#include "iso22376/ManifestField.h"

#include <gtest/gtest.h>

#include <limits>

using Iso22376::ManifestField;

// A field made from an index has only that index set: unknown type, not nillable, and no names,
// constraints, labels, extension data or dictionary.
TEST(ManifestField, NewFieldIsEmpty) {
  ManifestField f(3);
  EXPECT_EQ(f.index, 3);
  EXPECT_EQ(f.type, Iso22376::FieldUnknown);
  EXPECT_FALSE(f.nillable);
  EXPECT_TRUE(f.name.empty() && f.objectType.empty() && f.extensionName.empty());
  EXPECT_TRUE(f.constraints.empty() && f.getLocalizedLabels().empty() && f.extensionData.empty());
  EXPECT_EQ(f.getLocalizedDict(), nullptr);
}

// A constraint reads the number its text begins with, so a badly written bound still holds.
TEST(ManifestField, NumberConstraintsReadTheLeadingNumber) {
  // One row per text: whether the int and float reads succeed and the value each should give.
  struct Case {
    const char* text;
    bool intOk;
    int intValue;
    bool floatOk;
    float floatValue;
  };
  // The integer read stops at the first character that is not a decimal digit, so "1.5" and "1e39"
  // give 1 and "-0.25kg" gives 0. It fails when the number is past the int range, as "2147483648"
  // is. The float read accepts exponents and hexadecimal, fails past the float range ("1e39") and
  // refuses "nan" and "inf". A text of blanks, or an empty one, fails both reads.
  const Case cases[] = {
      {"  -5", true, -5, true, -5.0f},
      {"42 \n", true, 42, true, 42.0f},
      {"+7", true, 7, true, 7.0f},
      {"0x10", true, 0, true, 16.0f},  // "0" for an integer; a hexadecimal float for a float
      {"10abc", true, 10, true, 10.0f},
      {"1.5", true, 1, true, 1.5f},
      {"1,5", true, 1, true, 1.0f},  // a decimal comma ends the number
      {"-0.25kg", true, 0, true, -0.25f},
      {"2147483648", false, 0, true, 2147483648.0f},
      {"1e39", true, 1, false, 0},
      {"nan", false, 0, false, 0},
      {"inf", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"   ", false, 0, false, 0},
      {"", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ManifestField f(0);
    f.setConstraints(Iso22376::ConstraintMin, c.text);
    // Preset to 99 so the test can see that a failed read leaves the output untouched.
    int i = 99;
    EXPECT_EQ(f.getConstraintAsInt(Iso22376::ConstraintMin, i), c.intOk);
    EXPECT_EQ(i, c.intOk ? c.intValue : 99);
    float x = 99.0f;
    EXPECT_EQ(f.getConstraintAsFloat(Iso22376::ConstraintMin, x), c.floatOk);
    EXPECT_FLOAT_EQ(x, c.floatOk ? c.floatValue : 99.0f);
  }
  // The 64-bit read accepts the lowest value and refuses one past either end, even with text after
  // it. Trailing words after a number in range are ignored, and an absent constraint returns
  // false.
  ManifestField f(0);
  long l = 0;
  f.setConstraints(Iso22376::ConstraintMax, std::string("-9223372036854775808"));
  EXPECT_TRUE(f.getConstraintAsInt64(Iso22376::ConstraintMax, l));
  EXPECT_EQ(l, std::numeric_limits<long>::min());
  f.setConstraints(Iso22376::ConstraintMax, std::string("9223372036854775808"));
  EXPECT_FALSE(f.getConstraintAsInt64(Iso22376::ConstraintMax, l));
  f.setConstraints(Iso22376::ConstraintMax, std::string("-9223372036854775809 and more"));
  EXPECT_FALSE(f.getConstraintAsInt64(Iso22376::ConstraintMax, l));
  f.setConstraints(Iso22376::ConstraintMax, std::string("12 months"));
  EXPECT_TRUE(f.getConstraintAsInt64(Iso22376::ConstraintMax, l));
  EXPECT_EQ(l, 12);
  EXPECT_FALSE(f.getConstraintAsInt64(Iso22376::ConstraintMinSize, l));  // absent
}

TEST(ManifestField, StringConstraintsAndEmptyTexts) {
  ManifestField f(0);
  f.setConstraints(Iso22376::ConstraintPattern, "[A-Z]+");
  // A null char pointer stores nothing, so the earlier pattern stays.
  f.setConstraints(Iso22376::ConstraintPattern, static_cast<const char*>(nullptr));  // stores nothing
  EXPECT_STREQ(f.getConstraintAsString(Iso22376::ConstraintPattern), "[A-Z]+");
  // An empty std::string does store an entry. The string getter still returns null for it, just as
  // it does for an absent constraint.
  f.setConstraints(Iso22376::ConstraintEncoding, std::string());
  EXPECT_EQ(f.constraints.count(Iso22376::ConstraintEncoding), 1u);
  EXPECT_EQ(f.getConstraintAsString(Iso22376::ConstraintEncoding), nullptr);
  EXPECT_EQ(f.getConstraintAsString(Iso22376::ConstraintNotAfter), nullptr);
}

TEST(ManifestField, DateConstraints) {
  struct Case {
    const char* text;
    bool ok;
    Iso22376::DateTime expected;
  };
  // "2024-02-30" is accepted because nothing checks that the day exists. Text after the date (a
  // blank, Z, an offset) is ignored, while other separators or a missing day fail.
  const Case cases[] = {
      {"2024-02-30", true, Iso22376::DateTime(2024, 2, 30)},  // no range check
      {"1900-01-01 ", true, Iso22376::DateTime(1900, 1, 1)},
      {"2024/02/01", false, Iso22376::DateTime()},
      {"2024-02", false, Iso22376::DateTime()},
      {"2024-02-01Z", true, Iso22376::DateTime(2024, 2, 1)},
      {"2024-02-01+01:00", true, Iso22376::DateTime(2024, 2, 1)},
      {"", false, Iso22376::DateTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ManifestField f(0);
    f.setConstraints(Iso22376::ConstraintFrom, std::string(c.text));
    // Starts with a time of day so the test can see two things: a successful read clears the time,
    // and a failed read of a stored text resets the whole value to a default DateTime.
    Iso22376::DateTime out(2000, 5, 5, 1, 2, 3);
    EXPECT_EQ(f.getConstraintAsDate(Iso22376::ConstraintFrom, out), c.ok);
    EXPECT_TRUE(out.compare_equ(c.expected)) << out.toString();
  }
  // With no constraint stored, the read returns false and the output keeps its value.
  ManifestField f(0);
  Iso22376::DateTime untouched(2000, 5, 5);
  EXPECT_FALSE(f.getConstraintAsDate(Iso22376::ConstraintNotBefore, untouched));
  EXPECT_TRUE(untouched.compare_equ(Iso22376::DateTime(2000, 5, 5)));
}

TEST(ManifestField, ExtensionDataLabelsAndDictionary) {
  ManifestField f(0);
  // The first value for a key is kept and a later add with the same key is ignored. A null key
  // stores nothing, and a null value reads back as null.
  f.addExtensionData("k", "first");
  f.addExtensionData("k", "second");
  f.addExtensionData(nullptr, "x");
  f.addExtensionData("n", nullptr);
  EXPECT_STREQ(f.getExtensionData("k"), "first");
  EXPECT_EQ(f.getExtensionData("n"), nullptr);
  EXPECT_EQ(f.getExtensionData(nullptr), nullptr);
  // Setting the extension name clears the extension data added so far.
  f.setExtensionName("Image");
  EXPECT_EQ(f.extensionName, "Image");
  EXPECT_TRUE(f.extensionData.empty());

  // Labels behave the other way: a later text for the same language replaces the earlier one. A
  // null language is ignored, which leaves one entry.
  f.addLocalizedLabels("fr", "un");
  f.addLocalizedLabels("fr", "deux");
  f.addLocalizedLabels(nullptr, "x");
  EXPECT_EQ(f.getLocalizedLabels().size(), 1u);
  EXPECT_EQ(f.getLocalizedLabels()["fr"], "deux");

  // The field keeps its dictionary alive after the manifest let go of it.
  auto dict = std::make_shared<Iso22376::LocalizedDictionary>();
  (*dict)["M"]["fr"] = "Masculin";
  // setLocalizedDict shares ownership, so resetting the local pointer leaves the dictionary alive.
  f.setLocalizedDict(dict);
  dict.reset();
  ASSERT_NE(f.getLocalizedDict(), nullptr);
  EXPECT_EQ(f.getLocalizedDict()->at("M").at("fr"), "Masculin");
}
