/*
 * Tests StringArray's status-code interface: every call returns Success, InvalidParameter or the
 * other codes in the get table, and gives its results through pointers. get copies into a caller's
 * buffer and reports a size, while add, set, removeAt and resize edit the list. appendKeys adds a
 * map's keys to the array behind a handle and creates that array when the handle is empty.
 */
#include "core/StringArray.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace korvTavroCpp;

namespace {

void fill(StringArray& array, std::initializer_list<const char*> texts) {
  for (const char* t : texts) array.add(t);
}

std::string textAt(const StringArray& array, int index) {
  char buffer[64];
  int size = sizeof buffer;
  return array.get(index, buffer, &size) == Success ? std::string(buffer, static_cast<size_t>(size)) : "<none>";
}

}  // namespace

TEST(StringArray, GetThroughCallerBuffer) {
  StringArray array;
  array.add("Type");
  array.add("");
  struct Case {
    int index;
    bool withBuffer;
    int givenSize;
    int result;
    int sizeAfter;
  };
  // With "Type", a size of 4 is refused with -1 and set to 5, the length with its terminator. A
  // size of 5 succeeds and is set to 4. A null buffer gives -8002 but still reports 4, and indexes
  // 2 and -1 give -8002 and leave size alone.
  const Case cases[] = {
      {0, true, 4, -1, 5},  {0, true, 5, 0, 4},  {0, false, 5, -8002, 4}, {1, true, 1, 0, 0},
      {2, true, 9, -8002, 9}, {-1, true, 9, -8002, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " size " + std::to_string(c.givenSize));
    // The buffer is prefilled, so a successful get is only shown by the text it writes.
    char buffer[16] = "untouched";
    int size = c.givenSize;
    EXPECT_EQ(array.get(c.index, c.withBuffer ? buffer : nullptr, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result == Success) {
      EXPECT_EQ(std::string(buffer), c.index == 0 ? "Type" : "");
    }
  }
  char buffer[8];
  EXPECT_EQ(array.get(0, buffer, nullptr), InvalidParameter);
  int count = 0;
  EXPECT_EQ(array.getCount(&count), Success);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(array.getCount(nullptr), InvalidParameter);
}

TEST(StringArray, EditAndSearch) {
  StringArray array;
  fill(array, {"fr", "en", "de"});
  EXPECT_EQ(array.add(static_cast<const char*>(nullptr)), InvalidParameter);
  EXPECT_EQ(array.set(1, "EN"), Success);
  EXPECT_EQ(array.set(3, "x"), InvalidParameter);
  EXPECT_EQ(array.set(0, nullptr), InvalidParameter);
  EXPECT_EQ(textAt(array, 1), "EN");

  struct Case {
    const char* text;
    bool found;
  };
  for (const Case& c : {Case{"EN", true}, Case{"en", false}, Case{"d", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.text ? c.text : "null");
    // found starts opposite to the expected answer, so the check fails unless contains writes it;
    // the match is exact and case-sensitive, and a null text is Success with false.
    bool found = !c.found;
    EXPECT_EQ(array.contains(c.text, &found), Success);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(array.contains("fr", nullptr), InvalidParameter);

  EXPECT_EQ(array.removeAt(3), InvalidParameter);
  EXPECT_EQ(array.removeAt(0), Success);
  EXPECT_EQ(textAt(array, 0), "EN");
  EXPECT_EQ(array.getCount(), 2);
}

// resize only shrinks.
TEST(StringArray, Resize) {
  struct Case {
    int count;
    int left;
  };
  // Counts of 3 or more and negative counts leave all three; smaller counts cut from the end and
  // keep "a" first.
  for (const Case& c : {Case{5, 3}, Case{3, 3}, Case{-1, 3}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    StringArray array;
    fill(array, {"a", "b", "c"});
    EXPECT_EQ(array.resize(c.count), Success);
    EXPECT_EQ(array.getCount(), c.left);
    if (c.left > 0) {
      EXPECT_EQ(textAt(array, 0), "a");
    }
  }
}

TEST(StringArray, AppendKeysCreatesArrayInEmptyHandle) {
  korvTavroStringArray* h = nullptr;
  StringArray::initialize(&h);
  // std::map iterates in key order, so "a" comes before "b"; the second call appends to the array
  // the first call created in h.
  const std::map<std::string, int> first{{"b", 1}, {"a", 2}};
  const std::map<std::string, int> second{{"c", 3}};
  EXPECT_EQ(appendKeys(first, nullptr), InvalidParameter);
  ASSERT_EQ(appendKeys(first, h), Success);
  ASSERT_EQ(appendKeys(second, h), Success);
  StringArray* array = StringArray::getObject(h);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->getCount(), 3);
  EXPECT_EQ(textAt(*array, 0), "a");
  EXPECT_EQ(textAt(*array, 1), "b");
  EXPECT_EQ(textAt(*array, 2), "c");
  StringArray::dispose(&h);
}
