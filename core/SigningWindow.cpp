#include "core/SigningWindow.h"

#include <cstring>
#include <ctime>

#include "core/Tavro.h"
#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

// 00:00:00 UTC of a date, in seconds since the reference.
int64_t startOfUtcDay(int year, int month, int day) {
  return convertDate2SecondFromRef(Iso22376::DateTime(year, month, day, 0, 0, 0));
}

// 00:00:00 UTC of the last Sunday of a month.
int64_t lastSunday(int year, int month) {
  // A day's start is a whole number of days from the reference.
  const int64_t lastDay = startOfUtcDay(year, month + 1, 1) / kDay - 1;
  // 1970-01-01 was a Thursday: day n is a Sunday when (n + 4) mod 7 is 0.
  const int64_t weekday = ((lastDay + 4) % 7 + 7) % 7;
  return (lastDay - weekday) * kDay;
}

std::string utcText(int64_t seconds) {
  Iso22376::DateTime at;
  at.convertSecondsFromRef(seconds);
  return at.toString() + "Z";
}

}  // namespace

int SigningWindow::franceUtcOffset(int64_t seconds) {
  Iso22376::DateTime at;
  at.convertSecondsFromRef(seconds);
  const int64_t summerFrom = lastSunday(at.year, 3) + kHour;
  const int64_t summerTo = lastSunday(at.year, 10) + kHour;
  return seconds >= summerFrom && seconds < summerTo ? 2 * kHour : kHour;
}

SigningWindow SigningWindow::instant(int64_t seconds) {
  SigningWindow window;
  window.first = seconds;
  window.last = seconds;
  return window;
}

SigningWindow SigningWindow::day(int year, int month, int day, Zone zone) {
  SigningWindow window;
  window.date_ = Iso22376::DateTime(year, month, day);
  window.zone_ = zone;
  const int64_t start = startOfUtcDay(year, month, day);
  const int64_t end = start + kDay;
  switch (zone) {
    case Zone::France:
      // Local midnight never falls near a change of offset (01:00 UTC): the offset an hour
      // before midnight read as standard time is the one in force at that midnight.
      window.first = start - franceUtcOffset(start - kHour);
      window.last = end - franceUtcOffset(end - kHour) - 1;
      break;
    case Zone::Tunisia:
      window.first = start - kHour;
      window.last = end - kHour - 1;
      break;
    case Zone::Unknown:
      window.first = start - 14 * kHour;
      window.last = end + 12 * kHour - 1;
      break;
    case Zone::Utc:
      window.first = start;
      window.last = end - 1;
      break;
  }
  return window;
}

SigningWindow::Zone SigningWindow::zoneOf(const char* country) {
  if (country != nullptr && std::strcmp(country, "FR") == 0) return Zone::France;
  if (country != nullptr && std::strcmp(country, "TN") == 0) return Zone::Tunisia;
  return Zone::Unknown;
}

SigningWindow SigningWindow::of(const Iso22376::DateTime& date, const char* country) {
  if (date.isTimeValid()) return instant(convertDate2SecondFromRef(date));
  return day(date.year, date.month, date.day, zoneOf(country));
}

SigningWindow SigningWindow::ofSeal(Tavro& seal) {
  const Iso22376::DateTime& signedAt = *seal.getSignatureDate();
  if (!signedAt.isDateValid()) return instant(static_cast<int64_t>(std::time(nullptr)));
  return of(signedAt, seal.is2dDoc() ? seal.header.documentIssuingCountry.c_str() : nullptr);
}

std::string SigningWindow::describe() const {
  if (!date_.isDateValid()) return utcText(first).substr(0, 19);
  const char* where = zone_ == Zone::France    ? "a day in France"
                      : zone_ == Zone::Tunisia ? "a day in Tunisia"
                      : zone_ == Zone::Utc     ? "a day in UTC"
                                               : "a day in a time zone not known";
  return date_.toString() + " (" + where + ": from " + utcText(first) + " to " + utcText(last + 1) + ")";
}

}  // namespace korvTavroCpp
