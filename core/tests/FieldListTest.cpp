/*
 * Tests FieldList: resize fills new slots with fields of Unknown type and leaves the list as it is
 * on a negative count, and the list takes one reference per add and gives all of them back when
 * its own count drops.
 */
#include "core/FieldList.h"

#include <gtest/gtest.h>

#include "core/Field.h"

using namespace korvTavroCpp;

TEST(FieldList, ResizeMakesUnknownFields) {
  FieldList list;
  EXPECT_EQ(list.resize(3), Success);
  ASSERT_EQ(list.getCount(), 3);
  for (int i = 0; i < 3; ++i) {
    FieldType type = FieldType::Integer;
    EXPECT_EQ(list.get(i)->getFieldType(&type), Success);
    EXPECT_EQ(type, FieldType::Unknown);
  }
  // A negative size still returns Success, and the three fields stay in place.
  EXPECT_EQ(list.resize(-1), Success);
  EXPECT_EQ(list.getCount(), 3);
}

// A search adds fields that stay in their tree: the tree and the list each hold one.
TEST(FieldList, AddAndIncrementReferenceKeepsCallersReference) {
  auto* field = new Field();
  FieldList* list = new FieldList();
  EXPECT_EQ(list->addAndIncrementReference(nullptr), InvalidParameter);
  ASSERT_EQ(list->addAndIncrementReference(field), Success);
  ASSERT_EQ(list->addAndIncrementReference(field), Success);
  // One reference from new plus one for each of the two adds gives 3.
  EXPECT_EQ(field->getReferenceCount(), 3);
  list->decrementReferenceCount();
  // Releasing the list drops both of its references, leaving only the one from new.
  EXPECT_EQ(field->getReferenceCount(), 1);
  field->decrementReferenceCount();
}
