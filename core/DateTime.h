// The date and time object that callers hold through a handle.
#pragma once

#include "core/Shareable.h"
#include "iso22376/DateTime.h"

namespace korvTavroCpp {

class DateTime;
using korvTavroDateTime = HandleRecord<DateTime>;

class DateTime : public Iso22376::DateTime, public Shareable, public HandleOperations<DateTime> {
 public:
  DateTime() = default;
  explicit DateTime(const Iso22376::DateTime& other) : Iso22376::DateTime(other) {}
  DateTime(const DateTime&) = default;
  DateTime(int y, int m, int d) : Iso22376::DateTime(y, m, d) {}
  DateTime(int y, int m, int d, int h, int mi, int s) : Iso22376::DateTime(y, m, d, h, mi, s) {}
  DateTime& operator=(const DateTime&) = default;
  ~DateTime() override = default;

  // The value queries of the base stay reachable beside their out-parameter forms.
  using Iso22376::DateTime::isDateTimeValid;
  using Iso22376::DateTime::isDateValid;
  using Iso22376::DateTime::isTimeValid;
  using Iso22376::DateTime::isValid;
  using Iso22376::DateTime::toString;

  int getYear(int* value) const;
  int getMonth(int* value) const;
  int getDay(int* value) const;
  int getHour(int* value) const;
  int getMinute(int* value) const;
  int getSecond(int* value) const;

  int isValid(bool* value) const;
  int isDateValid(bool* value) const;
  int isTimeValid(bool* value) const;
  int isDateTimeValid(bool* value) const;

  // The text form, handed out by the caller-buffer protocol.
  int toString(char* buffer, int* size) const;
};

}  // namespace korvTavroCpp
