/*
 * Stores a calendar date and time of day, with year 0 marking a missing date and hour -1 a missing
 * time. Converts between that form, struct tm, Unix seconds and day counts. Every conversion goes
 * through a day number made by daysFromCivil and turned back by civilFromDays, both counting from
 * 1970-01-01 in the proleptic Gregorian calendar. Ordering uses one field-by-field comparison that
 * skips the time fields this value leaves at -1, while compare_equ compares every field exactly.
 */
#include "iso22376/DateTime.h"

#include <climits>
#include <cstdio>

namespace Iso22376 {

namespace {

// Divides rounding toward negative infinity, which the calendar maths needs for dates before 1970.
// For floorDiv(-1, 86400), q is 0, the remainder is -1 and the signs differ, so the result is -1.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Day number of a proleptic Gregorian date, 0 for 1970-01-01 (March-based years).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts January and February as the end of the previous year, so the leap day comes last and
  // each month's offset in the year is fixed. Traced for 1970-01-01: y is 1969, era 4, yoe 369,
  // doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  // Moves day 0 to 0000-03-01, the first day of a 146097-day era of 400 years; the yoe formula
  // removes the leap days before dividing by 365. For z 0: doe is 135080, yoe 369, doy 306 and mp
  // 10, which gives day 1, month 1 and year 1970.
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// -1: a before b, 1: a after b, 0: equal on every compared field.
int compareDateTime(const DateTime& a, int y, int m, int d, int h, int mi, int s) {
  const int left[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int right[6] = {y, m, d, h, mi, s};
  for (int i = 0; i < 6; ++i) {
    // Only this value's own time fields at -1 are skipped, so a date without a time equals any
    // time on that date. 2024-05-01 with hour -1 against 2024-05-01T08:00:00 gives 0, so neither
    // operator< nor operator> holds.
    if (i >= 3 && left[i] == -1) continue;
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

int compareDateTime(const DateTime& a, const DateTime& b) {
  return compareDateTime(a, b.year, b.month, b.day, b.hour, b.minute, b.second);
}

}  // namespace

DateTime::DateTime(int y, int m, int d) : year(y), month(m), day(d) {}

DateTime::DateTime(int y, int m, int d, int h, int mi, int s)
    : year(y), month(m), day(d), hour(h), minute(mi), second(s) {}

void DateTime::clear() { set(0, 1, 1, -1, 0, 0); }

void DateTime::set(const DateTime& other) {
  set(other.year, other.month, other.day, other.hour, other.minute, other.second);
}

void DateTime::set(const DateTime* other) {
  if (other) set(*other);
}

void DateTime::set(const tm* t) {
  // struct tm counts years from 1900 and months from 0; a null pointer leaves the value unchanged.
  if (t) set(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
}

void DateTime::set(int y, int m, int d, int h, int mi, int s) {
  setDate(y, m, d);
  setTime(h, mi, s);
}

void DateTime::setDate(int y, int m, int d) {
  year = y;
  month = m;
  day = d;
}

void DateTime::setDate(const DateTime* other) {
  if (other) setDate(other->year, other->month, other->day);
}

void DateTime::setTime(int h, int mi, int s) {
  hour = h;
  minute = mi;
  second = s;
}

void DateTime::setTime(const DateTime& other) { setTime(other.hour, other.minute, other.second); }

void DateTime::setTime(const DateTime* other) {
  if (other) setTime(*other);
}

void DateTime::from(tm* t) { set(t); }

// UTC calendar fields computed here rather than with gmtime_r, which takes the C library's
// process-wide time-zone lock on every call (threads verifying seals convert many dates).
void DateTime::convertSecondsFromRef(int64_t seconds) {
  // Years beyond what the calendar fields hold (gmtime_r refuses them too).
  constexpr int64_t limit = int64_t{100000000} * 366 * 86400;
  if (seconds > limit || seconds < -limit) {
    clear();
    return;
  }
  // Floor division keeps rest between 0 and 86399 for negative input. An input of -1 second gives
  // day -1 and rest 86399, that is 1969-12-31 23:59:59.
  const int64_t days = floorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  int64_t y = 0, m = 0, d = 0;
  civilFromDays(days, y, m, d);
  set(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
      static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
}

bool DateTime::compare_inf(const DateTime& rhs) const { return compareDateTime(*this, rhs) < 0; }

bool DateTime::compare_inf(int y, int m, int d, int h, int mi, int s) const {
  return compareDateTime(*this, y, m, d, h, mi, s) < 0;
}

bool DateTime::compare_sup(const DateTime& rhs) const { return compareDateTime(*this, rhs) > 0; }

bool DateTime::compare_sup(int y, int m, int d, int h, int mi, int s) const {
  return compareDateTime(*this, y, m, d, h, mi, s) > 0;
}

bool DateTime::compare_equ(const DateTime& rhs) const {
  // Unlike compare_inf and compare_sup, every field takes part here, a -1 included.
  return year == rhs.year && month == rhs.month && day == rhs.day && hour == rhs.hour &&
         minute == rhs.minute && second == rhs.second;
}

std::string DateTime::toString() const {
  std::string out;
  toCString(out);
  return out;
}

const char* DateTime::toCString(std::string& out) const {
  char text[80];
  // Picks the fullest form the markers allow; 80 bytes hold any int fields. The returned pointer
  // stays valid only while out is unchanged.
  if (isDateValid() && isTimeValid()) {
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
             second);
  } else if (isDateValid()) {
    snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  } else if (isTimeValid()) {
    snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  } else {
    snprintf(text, sizeof text, "?");
  }
  out = text;
  return out.c_str();
}

bool operator<(const DateTime& a, const DateTime& b) { return compareDateTime(a, b) < 0; }

bool operator>(const DateTime& a, const DateTime& b) { return compareDateTime(a, b) > 0; }

void tm_to_datetime(tm* t, DateTime& out) { out.set(t); }

void convertSecondsFromRef2Date(int64_t seconds, DateTime& out) {
  out.convertSecondsFromRef(seconds);
}

void convertDays2Date(int64_t days, DateTime* out, int day, int month, int year) {
  if (!out) return;
  const int64_t start = daysFromCivil(year, month, day);
  int64_t target = 0;
  // Each refusal below returns before setDate, so out keeps its old date on overflow or on a year
  // outside int.
  if (__builtin_add_overflow(start, days, &target)) return;
  // Keeps the inverse conversion inside int64 and the year inside int.
  constexpr int64_t kLimit = int64_t{INT_MAX} * 366;
  if (target > kLimit || target < -kLimit) return;
  int64_t y = 0, m = 0, d = 0;
  civilFromDays(target, y, m, d);
  if (y > INT_MAX || y < INT_MIN) return;
  out->setDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

int64_t convertDate2Days(const DateTime& a, const DateTime& b) {
  // Hour, minute and second play no part; only the two dates are compared.
  return daysFromCivil(a.year, a.month, a.day) - daysFromCivil(b.year, b.month, b.day);
}

}  // namespace Iso22376
