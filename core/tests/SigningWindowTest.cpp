/*
 * Tests SigningWindow, which turns a signing date into a span of seconds: a single instant when
 * the date has a time of day, otherwise a whole local day in France, in Tunisia or, for any other
 * or missing country, in a zone not known. Expected bounds are written with utc, so each case
 * states where the zone's local midnights fall in UTC. The later tests check the France offset
 * rule against fixed switch seconds and, where the host has it, against the zone database, then
 * check that overlaps and clamp treat first and last as inclusive ends.
 */
#include "core/SigningWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "core/Utils.h"

using korvTavroCpp::SigningWindow;

namespace {

// Seconds of a calendar time through the same convertDate2SecondFromRef the library uses, so
// expected values and window bounds share one reference; the tests read them as UTC.
int64_t utc(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  return convertDate2SecondFromRef(Iso22376::DateTime(y, mo, d, h, mi, s));
}

}  // namespace

// A day stands for 24 hours of its zone's local time, 23 or 25 on the days France changes its
// clocks (the last Sundays of March and October, at 01:00 UTC).
TEST(SigningWindow, DayInItsZone) {
  using Zone = SigningWindow::Zone;
  struct Case {
    const char* name;
    Iso22376::DateTime date;
    Zone zone;
    int64_t first;
    // Exclusive end, compared with last + 1, so last is the day's final second; for France on 15
    // July at UTC+2 this is 22:00 UTC on the 15th.
    int64_t end;  // the day's end, last + 1
  };
  const Case cases[] = {
      {"France, summer", {2025, 7, 15}, Zone::France, utc(2025, 7, 14, 22), utc(2025, 7, 15, 22)},
      {"France, winter", {2025, 1, 15}, Zone::France, utc(2025, 1, 14, 23), utc(2025, 1, 15, 23)},
      {"France, the day before summer time", {2025, 3, 29}, Zone::France, utc(2025, 3, 28, 23), utc(2025, 3, 29, 23)},
      {"France, into summer time (23 hours)", {2025, 3, 30}, Zone::France, utc(2025, 3, 29, 23), utc(2025, 3, 30, 22)},
      {"France, the first summer day", {2025, 3, 31}, Zone::France, utc(2025, 3, 30, 22), utc(2025, 3, 31, 22)},
      {"France, out of summer time (25 hours)", {2025, 10, 26}, Zone::France, utc(2025, 10, 25, 22),
       utc(2025, 10, 26, 23)},
      {"France, the first winter day", {2025, 10, 27}, Zone::France, utc(2025, 10, 26, 23), utc(2025, 10, 27, 23)},
      {"France, into summer time on the 31st", {2024, 3, 31}, Zone::France, utc(2024, 3, 30, 23), utc(2024, 3, 31, 22)},
      {"France, out of summer time in a leap year", {2024, 10, 27}, Zone::France, utc(2024, 10, 26, 22),
       utc(2024, 10, 27, 23)},
      {"France, New Year's Eve", {2025, 12, 31}, Zone::France, utc(2025, 12, 30, 23), utc(2025, 12, 31, 23)},
      {"Tunisia, summer", {2025, 7, 15}, Zone::Tunisia, utc(2025, 7, 14, 23), utc(2025, 7, 15, 23)},
      {"Tunisia, winter", {2025, 1, 15}, Zone::Tunisia, utc(2025, 1, 14, 23), utc(2025, 1, 15, 23)},
      {"zone not known: UTC+14 to UTC-12", {2025, 7, 15}, Zone::Unknown, utc(2025, 7, 14, 10), utc(2025, 7, 16, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SigningWindow window = SigningWindow::day(c.date.year, c.date.month, c.date.day, c.zone);
    EXPECT_EQ(window.first, c.first);
    EXPECT_EQ(window.last + 1, c.end);
    EXPECT_FALSE(window.isInstant());
  }
}

// Offsets are seconds east of UTC, 3600 in winter and 7200 in summer; each pair sits on both sides
// of the switch, with 00:59:59 UTC still on the old offset and 01:00:00 on the new one.
TEST(SigningWindow, FranceOffsetChangesAtOneUtc) {
  struct Case {
    int64_t at;
    int offset;
  };
  const Case cases[] = {
      {utc(2025, 3, 30, 0, 59, 59), 3600}, {utc(2025, 3, 30, 1), 7200},
      {utc(2025, 10, 26, 0, 59, 59), 7200}, {utc(2025, 10, 26, 1), 3600},
      {utc(2026, 3, 29, 0, 59, 59), 3600}, {utc(2026, 3, 29, 1), 7200},
      {utc(2000, 1, 1, 0), 3600}, {utc(2030, 7, 1, 12), 7200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(SigningWindow::franceUtcOffset(c.at), c.offset);
  }
}

// The rule computed here gives what the host's own zone database says for Paris, hour by hour
// around each change from 2000 to 2037.
TEST(SigningWindow, FranceOffsetAgreesWithTheZoneDatabase) {
  struct stat info {};
  if (stat("/usr/share/zoneinfo/Europe/Paris", &info) != 0) GTEST_SKIP() << "no zone database entry Europe/Paris";
  // TZ for this test only.
  struct Paris {
    // Member initialisers run before the constructor body, so the earlier TZ is saved before
    // setenv overwrites it.
    bool had = std::getenv("TZ") != nullptr;
    std::string kept = had ? std::getenv("TZ") : "";
    Paris() {
      setenv("TZ", "Europe/Paris", 1);
      tzset();
    }
    // Restores the earlier TZ, or removes it, when the scope ends, which also happens when
    // ASSERT_EQ returns early; tzset makes the C library read TZ again.
    ~Paris() {
      if (had) {
        setenv("TZ", kept.c_str(), 1);
      } else {
        unsetenv("TZ");
      }
      tzset();
    }
  } paris;
  // Only 24 to 31 March and October are walked, hour by hour, because a month's last Sunday always
  // falls in its last seven days.
  for (int year = 2000; year <= 2037; ++year) {
    for (const int month : {3, 10}) {
      for (int day = 24; day <= 31; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
          const int64_t at = utc(year, month, day, hour);
          const time_t t = static_cast<time_t>(at);
          tm local{};
          // localtime_r uses the TZ set above, and tm_gmtoff is the local offset in seconds east
          // of UTC, the unit franceUtcOffset returns.
          localtime_r(&t, &local);
          ASSERT_EQ(SigningWindow::franceUtcOffset(at), local.tm_gmtoff)
              << year << "-" << month << "-" << day << " " << hour << ":00 UTC";
        }
      }
    }
  }
}

TEST(SigningWindow, OfADate) {
  // A date with a time of day is that instant, whatever the country.
  const SigningWindow instant = SigningWindow::of(Iso22376::DateTime(2025, 1, 1, 0, 0, 0), "FR");
  EXPECT_TRUE(instant.isInstant());
  EXPECT_EQ(instant.first, utc(2025, 1, 1, 0));
  // An instant is described without a zone suffix, while a day's bounds carry a Z.
  EXPECT_EQ(instant.describe(), "2025-01-01T00:00:00");

  struct Case {
    const char* country;
    int64_t first;
    const char* words;
  };
  const Case cases[] = {
      {"FR", utc(2025, 7, 14, 22), "2025-07-15 (a day in France: from 2025-07-14T22:00:00Z to 2025-07-15T22:00:00Z)"},
      {"TN", utc(2025, 7, 14, 23), "2025-07-15 (a day in Tunisia: from 2025-07-14T23:00:00Z to 2025-07-15T23:00:00Z)"},
      {"DE", utc(2025, 7, 14, 10),
       "2025-07-15 (a day in a time zone not known: from 2025-07-14T10:00:00Z to 2025-07-16T12:00:00Z)"},
      {nullptr, utc(2025, 7, 14, 10),
       "2025-07-15 (a day in a time zone not known: from 2025-07-14T10:00:00Z to 2025-07-16T12:00:00Z)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country != nullptr ? c.country : "none");
    const SigningWindow day = SigningWindow::of(Iso22376::DateTime(2025, 7, 15), c.country);
    EXPECT_EQ(day.first, c.first);
    EXPECT_EQ(day.describe(), c.words);
  }
}

TEST(SigningWindow, OverlapAndClamp) {
  const SigningWindow day = SigningWindow::day(2025, 7, 15, SigningWindow::Zone::France);
  const int64_t start = utc(2025, 7, 14, 22);
  const int64_t end = utc(2025, 7, 15, 22);
  // A range that ends exactly at first still overlaps, while one ending a second earlier does not;
  // at the other end, last + 1 no longer overlaps.
  EXPECT_TRUE(day.overlaps(start - 100, start));
  EXPECT_FALSE(day.overlaps(start - 100, start - 1));
  EXPECT_TRUE(day.overlaps(end - 1, end + 100));
  EXPECT_FALSE(day.overlaps(end, end + 100));
  EXPECT_TRUE(day.overlaps(start - 100, end + 100));
  EXPECT_EQ(day.clamp(start - 5), start);
  // Times past the window clamp to last, which is end - 1.
  EXPECT_EQ(day.clamp(end + 5), end - 1);
  EXPECT_EQ(day.clamp(start + 5), start + 5);
}
