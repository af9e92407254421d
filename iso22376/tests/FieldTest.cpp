/*
 * Tests Field trees: object nodes hold one child per name in byte order, array nodes append
 * children in order, and scalar nodes take no child. Timestamps are read through a time zone
 * offset that setTimeZoneOffset carries down the tree. Children are made through the virtual
 * createField and freed by clear or the destructor. CountingField counts live nodes so the tests
 * can see that ownership.
 */
#include "iso22376/Field.h"

#include <gtest/gtest.h>

#include <memory>

using Iso22376::DateTime;
using Iso22376::Field;

namespace {

// Counts live nodes, so the tests can see that a parent creates and deletes its children.
struct CountingField : Field {
  // Shared by all tests, so each test that uses it must free all its nodes to bring the count back
  // to zero.
  static int live;
  CountingField(const std::string& name, Iso22376::FieldType type) : Field(name, type) { ++live; }
  ~CountingField() override { --live; }
  // The parent calls this to make each child, so the children of a counting node are counted too.
  Field* createField(const std::string& name, Iso22376::FieldType type) override {
    return new CountingField(name, type);
  }
};
int CountingField::live = 0;

}  // namespace

TEST(FieldTest, ObjectKeepsOneChildPerNameInByteOrder) {
  Field root(Iso22376::FieldObject);
  ASSERT_NE(root.add("b", 1), nullptr);
  ASSERT_NE(root.add("a", true), nullptr);
  ASSERT_NE(root.add("B", "x"), nullptr);
  // A second child named "b" is refused, and the first keeps its value 1.
  EXPECT_EQ(root.add("b", 2), nullptr);
  EXPECT_EQ(root.get("b")->getValueAsInteger(), 1);
  // Byte order puts the upper-case "B" before "a".
  EXPECT_EQ(root.getKeys(), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(root.getCount(), 3);
  // An object gives no child by index.
  EXPECT_EQ(root.get(0), nullptr);
  EXPECT_TRUE(root.containsKey("a"));
  EXPECT_FALSE(root.containsKey(nullptr));

  auto orphan = std::make_unique<Field>("a", Iso22376::FieldInteger);
  EXPECT_EQ(root.add(orphan.get()), nullptr);  // still ours: unique_ptr frees it
}

TEST(FieldTest, ArrayAppendsInOrderAndScalarsTakeNoChild) {
  Field array("scores", Iso22376::FieldIntegerArray);
  for (long v : {7L, 8L, 9L}) ASSERT_NE(array.add("scores", v), nullptr);
  ASSERT_EQ(array.getCount(), 3);
  EXPECT_EQ(array.get(0)->getValueAsInteger(), 7);
  EXPECT_EQ(array.get(2)->getValueAsInteger(), 9);
  // An index outside 0..count-1 gives null, and an array gives no child by name.
  EXPECT_EQ(array.get(3), nullptr);
  EXPECT_EQ(array.get(-1), nullptr);
  EXPECT_EQ(array.get("scores"), nullptr);

  Field text("t", Iso22376::FieldString);
  // A string field refuses children through both adders.
  EXPECT_EQ(text.add("x", 1), nullptr);
  EXPECT_EQ(text.createAndAddField("x", Iso22376::FieldObject), nullptr);
  EXPECT_EQ(text.getCount(), 0);
}

TEST(FieldTest, ScalarAddersStoreTheirValues) {
  Field root(Iso22376::FieldObject);
  const unsigned char raw[] = {1, 0, 255};
  EXPECT_FLOAT_EQ(root.add("f", 1.5f)->getValueAsFloat(), 1.5f);
  EXPECT_EQ(root.add("neg", -2)->getValueAsInteger(), -2);
  EXPECT_EQ(root.add("big", 0x7fffffffffffL)->getValueAsInteger(), 0x7fffffffffffL);
  EXPECT_FALSE(root.add("no", false)->getValueAsBoolean());
  EXPECT_EQ(root.add("null", static_cast<const char*>(nullptr))->text, "");
  // The length argument keeps only the first three characters.
  EXPECT_EQ(root.add("cut", "abcdef", 3)->text, "abc");
  EXPECT_EQ(root.add("bin", raw, 3)->bytes, (std::vector<unsigned char>{1, 0, 255}));
  // add with only a name makes a field of unknown type.
  EXPECT_EQ(root.add("unknown")->type, Iso22376::FieldUnknown);

  const int ints[] = {-1, 2};
  Field* list = root.add("ints", ints, 2);
  ASSERT_EQ(list->type, Iso22376::FieldIntegerArray);
  EXPECT_EQ(list->getValueAsVariantArray()[0].asInteger(), -1);
  // A negative count stores no values.
  EXPECT_EQ(root.add("none", ints, -3)->values.size(), 0u);
  Field* floats = root.add("floats", std::vector<float>{0.25f});
  EXPECT_FLOAT_EQ(floats->values[0].asFloat(), 0.25f);
  EXPECT_EQ(root.add("texts", std::vector<std::string>{"a", "b"})->getValueAsStringArray().size(), 2u);
}

TEST(FieldTest, TimestampReadsWithTheOffset) {
  Field root(Iso22376::FieldObject);
  Field* stamp = root.add_timestamp("t", 0);
  EXPECT_EQ(stamp->getValueAsDateTime().toString(), "1970-01-01T00:00:00");
  // The offset in seconds is added on reading, so 0 plus 3600 reads as 01:00.
  stamp->setTimeZoneOffset(3600);
  EXPECT_EQ(stamp->getValueAsDateTime().toString(), "1970-01-01T01:00:00");

  Field* huge = root.add_timestamp("huge", 0x7fffffffffffffffL);
  huge->setTimeZoneOffset(3600);
  // The largest int64 plus the offset gives no date, so the result is unset.
  EXPECT_FALSE(huge->getValueAsDateTime().isValid());
}

TEST(FieldTest, CalendarValueMakesDateOrFixedTimestamp) {
  Field root(Iso22376::FieldObject);
  const DateTime day(2024, 1, 1);
  const DateTime reference(1900, 1, 1);
  // A value without a time becomes a date field that keeps the reference date.
  Field* date = root.add("d", &day, &reference);
  EXPECT_EQ(date->type, Iso22376::FieldDate);
  EXPECT_EQ(date->referenceDate.toString(), "1900-01-01");

  const DateTime moment(2024, 2, 3, 4, 5, 6);
  Field* stamp = root.add("ts", &moment, nullptr);
  EXPECT_EQ(stamp->type, Iso22376::FieldTimestamp);
  // A timestamp built from a DateTime has the integer value -1 and reads back the given fields
  // whatever the offset.
  EXPECT_EQ(stamp->getValueAsInteger(), -1);
  stamp->setTimeZoneOffset(7200);
  EXPECT_EQ(stamp->getValueAsDateTime().toString(), "2024-02-03T04:05:06");
  EXPECT_EQ(root.add("nothing", static_cast<const DateTime*>(nullptr), nullptr), nullptr);
}

TEST(FieldTest, OffsetReachesObjectsInsideArrays) {
  Field root(Iso22376::FieldObject);
  Field* list = root.createAndAddField("list", Iso22376::FieldObjectArray);
  Field* element = list->createAndAddField("list", Iso22376::FieldObject);
  Field* stamp = element->add_timestamp("t", 0);
  // The offset set on the root returns 0 and reaches a timestamp in an object inside an object
  // array; -60 seconds makes the epoch read as 23:59:00 the day before.
  EXPECT_EQ(root.setTimeZoneOffset(-60), 0);
  EXPECT_EQ(stamp->timeZoneOffset, -60);
  EXPECT_EQ(stamp->getValueAsDateTime().toString(), "1969-12-31T23:59:00");
}

TEST(FieldTest, ChildrenAreMadeByTheParentAndFreedByClear) {
  {
    CountingField root("root", Iso22376::FieldObject);
    Field* list = root.createAndAddField("list", Iso22376::FieldIntegerArray);
    ASSERT_NE(dynamic_cast<CountingField*>(list), nullptr);
    list->add("list", 1);
    list->add("list", 2);
    // The root, the list and the two integers.
    EXPECT_EQ(CountingField::live, 4);

    root.text = "x";
    // clear deletes all children, empties name and text and sets the type to unknown; clear with a
    // type then lets adding work again.
    root.clear();
    EXPECT_EQ(CountingField::live, 1);
    EXPECT_EQ(root.getCount(), 0);
    EXPECT_EQ(root.type, Iso22376::FieldUnknown);
    EXPECT_TRUE(root.name.empty() && root.text.empty());

    root.clear(Iso22376::FieldObject);
    EXPECT_EQ(root.type, Iso22376::FieldObject);
    root.add("again", 1);
  }
  // Leaving the scope destroys the root, which frees the child added after clear.
  EXPECT_EQ(CountingField::live, 0);
}
