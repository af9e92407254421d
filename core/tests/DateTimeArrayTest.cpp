/*
 * Tests that resizing a date array fills the new slots with unset dates. It also tests that
 * reading an element into a handle moves the handle's reference correctly.
 */
#include "core/DateTimeArray.h"

#include <gtest/gtest.h>

using namespace korvTavroCpp;

TEST(DateTimeArray, NewElementsAreUnsetDates) {
  DateTimeArray array;
  array.resize(2);
  for (int i = 0; i < 2; ++i) {
    bool valid = true;
    ASSERT_EQ(array.get(i)->isValid(&valid), Success);
    EXPECT_FALSE(valid);
  }
}

// The date handle may already hold a date of the same array.
TEST(DateTimeArray, GetIntoHandleHoldingAnElement) {
  DateTimeArray array;
  array.add(new DateTime(2024, 5, 1));
  array.add(new DateTime(2024, 6, 1));
  korvTavroDateTime* h = nullptr;
  DateTime::initialize(&h);
  ASSERT_EQ(array.get(0, h), Success);
  ASSERT_EQ(array.get(1, h), Success);
  int month = 0;
  EXPECT_EQ(DateTime::getObject(h)->getMonth(&month), Success);
  EXPECT_EQ(month, 6);
  // The second get released the handle's reference to element 0 before taking element 1. Element 0
  // is back to the array's single reference, and element 1 holds two.
  EXPECT_EQ(array.get(0)->getReferenceCount(), 1);
  EXPECT_EQ(array.get(1)->getReferenceCount(), 2);
  DateTime::dispose(&h);
}
