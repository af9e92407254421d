/*
 * Tests DateTime's text forms, its unset state and validity checks, its setters, the conversions
 * between seconds or day counts and dates, and its ordering. toString prints only the parts that
 * are set, so most checks read the result through its text. The seconds conversion is checked
 * against fixed values and against gmtime_r over a long span. Inputs that have no date turn the
 * target into the unset value (for seconds) or leave it unchanged (for days).
 */
#include "iso22376/DateTime.h"

#include <gtest/gtest.h>

#include <ctime>

using Iso22376::DateTime;

TEST(DateTimeTest, TextFormByWhatIsSet) {
  EXPECT_EQ(DateTime(2024, 3, 5).toString(), "2024-03-05");
  // A default value has neither a date nor a time and prints as "?".
  EXPECT_EQ(DateTime().toString(), "?");
  EXPECT_EQ(DateTime(2024, 3, 5, 7, 5, 9).toString(), "2024-03-05T07:05:09");
  DateTime timeOnly;
  timeOnly.setTime(7, 5, 9);
  // toCString replaces the old content of the string and returns its characters.
  std::string out = "old";
  EXPECT_STREQ(timeOnly.toCString(out), "07:05:09");
  EXPECT_EQ(out, "07:05:09");
}

TEST(DateTimeTest, UnsetValueAndValidity) {
  DateTime value(2024, 3, 5, 1, 2, 3);
  // clear gives the default state: year 0, month and day 1, and hour -1 meaning no time. Year 0
  // fails isValid.
  value.clear();
  EXPECT_TRUE(value.compare_equ(DateTime()));
  EXPECT_EQ(value.year, 0);
  EXPECT_EQ(value.month, 1);
  EXPECT_EQ(value.day, 1);
  EXPECT_EQ(value.hour, -1);
  EXPECT_FALSE(value.isValid());

  // A date without a time is valid as a date but not as a date and time, while hour 0 makes it
  // complete.
  DateTime dateOnly(2024, 1, 1);
  EXPECT_TRUE(dateOnly.isDateValid());
  EXPECT_FALSE(dateOnly.isTimeValid());
  EXPECT_TRUE(dateOnly.isValid());
  EXPECT_FALSE(dateOnly.isDateTimeValid());
  EXPECT_TRUE(DateTime(2024, 1, 1, 0, 0, 0).isDateTimeValid());
}

TEST(DateTimeTest, SettersCopyTheirPartsAndIgnoreNull) {
  DateTime value(2024, 3, 5, 10, 20, 30);
  // Each setter given a null pointer returns without touching the value.
  value.set(static_cast<const DateTime*>(nullptr));
  value.set(static_cast<const tm*>(nullptr));
  value.setDate(nullptr);
  value.setTime(static_cast<const DateTime*>(nullptr));
  EXPECT_EQ(value.toString(), "2024-03-05T10:20:30");

  const DateTime other(1999, 12, 31, 23, 59, 58);
  // setDate copies only the date, so the time 10:20:30 stays, and setTime then copies only the
  // time.
  value.setDate(&other);
  EXPECT_EQ(value.toString(), "1999-12-31T10:20:30");
  value.setTime(other);
  EXPECT_EQ(value.toString(), "1999-12-31T23:59:58");

  tm t{};
  // tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024, and the 29th
  // checks the leap day.
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  DateTime fromTm;
  Iso22376::tm_to_datetime(&t, fromTm);
  EXPECT_EQ(fromTm.toString(), "2024-02-29T04:05:06");
}

TEST(DateTimeTest, SecondsSince1970InUtc) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00"},
      {0x65000000, "2023-09-12T06:06:56"},
      {0xFFFFFFFFLL, "2106-02-07T06:28:15"},
      {-1, "1969-12-31T23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    DateTime value;
    Iso22376::convertSecondsFromRef2Date(c.seconds, value);
    EXPECT_EQ(value.toString(), c.text);
  }
  // The same fields as the C library's gmtime_r over four centuries, leap days included.
  for (int64_t seconds = -2208988800LL; seconds < 10413792000LL; seconds += 86400LL * 3 + 3607) {
    const time_t value = static_cast<time_t>(seconds);
    tm expected{};
    ASSERT_NE(gmtime_r(&value, &expected), nullptr);
    DateTime converted;
    converted.convertSecondsFromRef(seconds);
    ASSERT_EQ(DateTime(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday, expected.tm_hour,
                       expected.tm_min, expected.tm_sec)
                  .toString(),
              converted.toString())
        << seconds;
  }
}

TEST(DateTimeTest, UnconvertibleSecondsGiveTheUnsetValue) {
  DateTime value(2024, 1, 1, 1, 1, 1);
  // A count with no calendar date replaces the earlier value with the unset one.
  value.convertSecondsFromRef(INT64_MAX);
  EXPECT_EQ(value.toString(), "?");
}

TEST(DateTimeTest, DaysAddedToADate) {
  struct Case {
    int64_t days;
    int day, month, year;
    const char* text;
  };
  // 366 days from 1600-03-01 reach 1601-03-02, because the leap day of 1600 falls before the
  // start.
  const Case cases[] = {
      {1, 28, 2, 2024, "2024-02-29"},      {1, 28, 2, 2023, "2023-03-01"},
      {-1, 1, 1, 2000, "1999-12-31"},      {36890, 1, 1, 1900, "2001-01-01"},
      {366, 1, 3, 1600, "1601-03-02"},     {-719162, 1, 1, 1970, "0001-01-01"},
      {int64_t{1} << 32, 1, 1, 1970, "11761191-01-21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The time is preset so that each case shows only the date is replaced.
    DateTime out(1, 1, 1, 12, 34, 56);
    Iso22376::convertDays2Date(c.days, &out, c.day, c.month, c.year);
    EXPECT_EQ(out.toString(), std::string(c.text) + "T12:34:56");
  }
  Iso22376::convertDays2Date(1, nullptr, 1, 1, 2000);
}

TEST(DateTimeTest, DaysBeyondTheYearRangeChangeNothing) {
  DateTime out(2024, 1, 2);
  // 1 << 32 days still converts, but 1 << 40 and the int64 extremes fail and leave the date as it
  // was.
  Iso22376::convertDays2Date(INT64_MAX, &out, 1, 1, 2000);
  Iso22376::convertDays2Date(INT64_MIN, &out, 1, 1, 2000);
  Iso22376::convertDays2Date(int64_t{1} << 40, &out, 1, 1, 2000);
  EXPECT_EQ(out.toString(), "2024-01-02");
}

TEST(DateTimeTest, DaysBetweenDatesIgnoreTimes) {
  const DateTime march(2024, 3, 1, 0, 0, 0);
  const DateTime february(2024, 2, 28, 23, 59, 59);
  // Only dates count: 2024-02-28 to 2024-03-01 is two days across the leap day, though the times
  // are one second apart. Swapping the arguments flips the sign.
  EXPECT_EQ(Iso22376::convertDate2Days(march, february), 2);
  EXPECT_EQ(Iso22376::convertDate2Days(february, march), -2);
  // 49710 is 0xFFFFFFFF seconds divided by 86400, rounded down.
  EXPECT_EQ(Iso22376::convertDate2Days(DateTime(2106, 2, 7), DateTime(1970, 1, 1)), 49710);
}

TEST(DateTimeTest, ComparisonSkipsTheLeftSideUnsetTime) {
  struct Case {
    DateTime a, b;
    bool before, after;
  };
  // A date without a time orders before the same date with a time, and after it when the sides
  // swap. Two unset values are neither.
  const Case cases[] = {
      {DateTime(2024, 1, 1), DateTime(2024, 1, 1, 10, 30, 15), true, false},
      {DateTime(2024, 1, 1, 10, 0, 0), DateTime(2024, 1, 1), false, true},
      {DateTime(2023, 12, 31, 23, 59, 59), DateTime(2024, 1, 1, 0, 0, 0), true, false},
      {DateTime(2024, 2, 1), DateTime(2024, 1, 31), false, true},
      {DateTime(2024, 1, 1, 10, 0, 1), DateTime(2024, 1, 1, 10, 0, 0), false, true},
      {DateTime(2024, 1, 1, 10, 0, 0), DateTime(2024, 1, 1, 10, 0, 0), false, false},
      {DateTime(), DateTime(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.toString() + " vs " + c.b.toString());
    EXPECT_EQ(c.a < c.b, c.before);
    EXPECT_EQ(c.a > c.b, c.after);
    EXPECT_EQ(c.a.compare_inf(c.b), c.before);
    EXPECT_EQ(c.a.compare_sup(c.b), c.after);
    EXPECT_EQ(c.a.compare_inf(c.b.year, c.b.month, c.b.day, c.b.hour, c.b.minute, c.b.second),
              c.before);
    EXPECT_EQ(c.a.compare_sup(c.b.year, c.b.month, c.b.day, c.b.hour, c.b.minute, c.b.second),
              c.after);
  }
  DateTime unset;
  EXPECT_TRUE(unset.compare_equ(unset));
  // An unset time does not equal midnight.
  EXPECT_FALSE(DateTime(2024, 1, 1).compare_equ(DateTime(2024, 1, 1, 0, 0, 0)));
}
