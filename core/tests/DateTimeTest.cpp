/*
 * Tests a date-time value whose date part and time part can each be unset. It covers the part
 * getters, the four validity queries, and text output into a std::string or a caller buffer. It
 * also covers comparisons and creation and release through handles. Status codes are checked as
 * raw numbers: 0 on success, -1 when the buffer is too small, and -8002 for a null pointer.
 */
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <string>

using korvTavroCpp::DateTime;
using korvTavroCpp::korvTavroDateTime;

namespace {

struct Parts {
  int year, month, day, hour, minute, second;
};

// Reads all six parts and expects status 0 from each getter.
Parts partsOf(const DateTime& d) {
  Parts p{};
  EXPECT_EQ(d.getYear(&p.year), 0);
  EXPECT_EQ(d.getMonth(&p.month), 0);
  EXPECT_EQ(d.getDay(&p.day), 0);
  EXPECT_EQ(d.getHour(&p.hour), 0);
  EXPECT_EQ(d.getMinute(&p.minute), 0);
  EXPECT_EQ(d.getSecond(&p.second), 0);
  return p;
}

}  // namespace

TEST(DateTime, ValuesAndValidity) {
  struct Case {
    DateTime value;
    Parts parts;
    bool valid, dateValid, timeValid, dateTimeValid;
    const char* text;
  };
  // An unset time reads as hour -1. The default value is year 0, month 1, day 1; it is invalid and
  // prints "?". Year 0 makes the date part invalid, yet a set time keeps the value valid and
  // prints only the time. Month 13 is not rejected as a date.
  const Case cases[] = {
      {DateTime(), {0, 1, 1, -1, 0, 0}, false, false, false, false, "?"},
      {DateTime(2024, 3, 5), {2024, 3, 5, -1, 0, 0}, true, true, false, false, "2024-03-05"},
      {DateTime(2024, 13, 5, 7, 5, 9), {2024, 13, 5, 7, 5, 9}, true, true, true, true, "2024-13-05T07:05:09"},
      {DateTime(0, 1, 1, 7, 5, 9), {0, 1, 1, 7, 5, 9}, true, false, true, false, "07:05:09"},
      {DateTime(Iso22376::DateTime(1999, 12, 31)), {1999, 12, 31, -1, 0, 0}, true, true, false, false,
       "1999-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Parts p = partsOf(c.value);
    EXPECT_EQ(p.year, c.parts.year);
    EXPECT_EQ(p.month, c.parts.month);
    EXPECT_EQ(p.day, c.parts.day);
    EXPECT_EQ(p.hour, c.parts.hour);
    EXPECT_EQ(p.minute, c.parts.minute);
    EXPECT_EQ(p.second, c.parts.second);
    // Each flag starts opposite to the expected answer, so the query must actually write it.
    bool flag = !c.valid;
    EXPECT_EQ(c.value.isValid(&flag), 0);
    EXPECT_EQ(flag, c.valid);
    flag = !c.dateValid;
    EXPECT_EQ(c.value.isDateValid(&flag), 0);
    EXPECT_EQ(flag, c.dateValid);
    flag = !c.timeValid;
    EXPECT_EQ(c.value.isTimeValid(&flag), 0);
    EXPECT_EQ(flag, c.timeValid);
    flag = !c.dateTimeValid;
    EXPECT_EQ(c.value.isDateTimeValid(&flag), 0);
    EXPECT_EQ(flag, c.dateTimeValid);
    EXPECT_EQ(c.value.toString(), c.text);
  }

  const DateTime d;
  EXPECT_EQ(d.getYear(nullptr), -8002);
  EXPECT_EQ(d.getSecond(nullptr), -8002);
  EXPECT_EQ(d.isValid(nullptr), -8002);
  EXPECT_EQ(d.isDateTimeValid(nullptr), -8002);
}

TEST(DateTime, ToStringThroughCallerBuffer) {
  const DateTime date(2024, 5, 1);
  char buffer[16] = "xxxxxxxxxxxxxxx";
  // "2024-05-01" needs 11 bytes with the terminator. Size 10 returns -1, sets size to 11 and
  // leaves the buffer untouched; on success size becomes 10, the text length.
  int size = 10;
  EXPECT_EQ(date.toString(buffer, &size), -1);
  EXPECT_EQ(size, 11);
  EXPECT_EQ(buffer[0], 'x');
  size = 11;
  EXPECT_EQ(date.toString(buffer, &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_STREQ(buffer, "2024-05-01");
  size = 11;
  // With a null buffer the call fails with -8002 yet still writes the text length, 10, into size.
  EXPECT_EQ(date.toString(nullptr, &size), -8002);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(date.toString(buffer, nullptr), -8002);
}

TEST(DateTime, ComparisonSkipsUnsetTimeOfThisValue) {
  const DateTime dateOnly(2024, 5, 1);
  const DateTime withTime(2024, 5, 1, 10, 0, 0);
  // The date-only value has an unset time. All three of its comparisons against the same day with
  // a time are false, equality included.
  EXPECT_FALSE(dateOnly.compare_inf(withTime));
  EXPECT_FALSE(dateOnly.compare_sup(withTime));
  EXPECT_FALSE(dateOnly.compare_equ(withTime));
  EXPECT_TRUE(withTime.compare_sup(DateTime(2024, 4, 30, 23, 0, 0)));

  DateTime copy;
  copy.set(&withTime);
  EXPECT_TRUE(copy.compare_equ(withTime));
  copy.setTime(static_cast<const DateTime*>(nullptr));
  copy.setDate(&dateOnly);
  // After setTime with null and setDate from the date-only value, the copy is expected to compare
  // equal to withTime, whose date matches.
  EXPECT_TRUE(copy.compare_equ(withTime));
}

TEST(DateTime, DeletedWholeThroughEitherBase) {
  korvTavroDateTime* h = nullptr;
  // initialize gives a handle that already holds a default unset date, which prints "?".
  ASSERT_EQ(DateTime::initialize(&h), 0);
  ASSERT_EQ(DateTime::checkHandle(h), 0);
  EXPECT_EQ(DateTime::getObject(h)->toString(), "?");
  // storeNewObject puts the new date in the handle in place of the default one.
  ASSERT_EQ(korvTavroCpp::storeNewObject(h, new DateTime(2024, 1, 2, 3, 4, 5)), 0);
  EXPECT_EQ(DateTime::getObject(h)->toString(), "2024-01-02T03:04:05");

  // A copy is an object of its own, starting with its own reference.
  auto* copy = new DateTime(*DateTime::getObject(h));
  EXPECT_EQ(copy->getReferenceCount(), 1);
  korvTavroCpp::Shareable* asShareable = copy;
  // The copy's last reference is dropped through its Shareable base pointer, so release must work
  // from that base too.
  asShareable->decrementReferenceCount();

  EXPECT_EQ(DateTime::dispose(&h), 0);
  // A second dispose of the same handle still returns 0.
  EXPECT_EQ(DateTime::dispose(&h), 0);
}
