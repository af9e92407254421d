/*
 * Checks the table that maps each manifest element name to a field type and to the name of its
 * constraints element. The closing loop ties the constraints name to the type's place in the
 * enumeration: a row uses ArrayConstraints exactly when its type is FieldIntegerArray or later.
 */
#include "iso22376/FieldType.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FieldType, TableLinksElementNamesToTypesAndConstraintElements) {
  const auto& table = Iso22376::fieldDefTable();
  // Sixteen rows in total, of which the cases check seven.
  ASSERT_EQ(table.size(), 16u);
  struct Case {
    const char* element;
    Iso22376::FieldType type;
    const char* constraints;
  };
  const Case cases[] = {
      {"Integer", Iso22376::FieldInteger, "IntegerConstraints"},
      {"Boolean", Iso22376::FieldBoolean, "BooleanConstraints"},
      {"Date", Iso22376::FieldDate, "DateConstraints"},
      {"Timestamp", Iso22376::FieldTimestamp, "TimestampConstraints"},
      {"Object", Iso22376::FieldObject, "ObjectConstraints"},
      {"StringArray", Iso22376::FieldStringArray, "ArrayConstraints"},
      {"ObjectArray", Iso22376::FieldObjectArray, "ArrayConstraints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto it = table.find(c.element);
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second.type, c.type);
    EXPECT_STREQ(it->second.constraintsName, c.constraints);
  }
  EXPECT_EQ(table.count("Time"), 0u);  // Time has no manifest element
  for (const auto& row : table) {
    EXPECT_EQ(std::strcmp(row.second.constraintsName, "ArrayConstraints") == 0,
              row.second.type >= Iso22376::FieldIntegerArray)
        << row.first;
  }
}
