// Calendar date and time of day with explicit markers for a missing date or time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Iso22376 {

class DateTime {
 public:
  // year 0: no date; hour -1: no time.
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = -1;
  int minute = 0;
  int second = 0;

  DateTime() = default;
  DateTime(int y, int m, int d);
  DateTime(int y, int m, int d, int h, int mi, int s);
  DateTime(const DateTime&) = default;
  DateTime& operator=(const DateTime&) = default;
  virtual ~DateTime() = default;

  void clear();
  void set(const DateTime& other);
  void set(const DateTime* other);
  void set(const tm* t);
  void set(int y, int m, int d, int h, int mi, int s);
  void setDate(int y, int m, int d);
  void setDate(const DateTime* other);
  void setTime(int h, int mi, int s);
  void setTime(const DateTime& other);
  void setTime(const DateTime* other);
  void from(tm* t);
  // Seconds since 1970-01-01 00:00:00 UTC to UTC calendar time; a value the
  // platform cannot convert leaves the unset value.
  void convertSecondsFromRef(int64_t seconds);

  bool isDateValid() const { return year != 0; }
  bool isTimeValid() const { return hour != -1; }
  bool isValid() const { return isDateValid() || isTimeValid(); }
  bool isDateTimeValid() const { return isDateValid() && isTimeValid(); }

  // Time fields take part only where this value's own field is not -1.
  bool compare_inf(const DateTime& rhs) const;
  bool compare_inf(int y, int m, int d, int h, int mi, int s) const;
  bool compare_sup(const DateTime& rhs) const;
  bool compare_sup(int y, int m, int d, int h, int mi, int s) const;
  bool compare_equ(const DateTime& rhs) const;

  std::string toString() const;
  const char* toCString(std::string& out) const;
};

bool operator<(const DateTime& a, const DateTime& b);
bool operator>(const DateTime& a, const DateTime& b);

void tm_to_datetime(tm* t, DateTime& out);
void convertSecondsFromRef2Date(int64_t seconds, DateTime& out);
// Sets out's date to (year, month, day) plus days in the proleptic Gregorian
// calendar; out's time is kept. A result outside the int year range changes nothing.
void convertDays2Date(int64_t days, DateTime* out, int day, int month, int year);
// Days from b's date to a's date, positive when a is later.
int64_t convertDate2Days(const DateTime& a, const DateTime& b);

}  // namespace Iso22376
