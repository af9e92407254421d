// The span of time a seal's signing date stands for.
//
// An ISO 22376 header gives an instant (UTC): its window is that instant. A 2D-Doc header gives a
// day without a time of day, a day of its issuer's local time: its window is that day as it ran
// in the issuer's time zone (France: CET, CEST in summer; Tunisia: UTC+1 all year), and, where
// the zone is not known, every place's day: from 00:00 at UTC+14 to 24:00 at UTC-12. The zones
// are computed here, never taken from the host's time-zone database.
//
// What the window decides: a revocation or hold dated before the window's end is in force at
// signing (the signature cannot be shown to precede it); a certificate is valid at signing when
// its validity overlaps the window, so that a genuine seal made on its first or last day verifies.
#pragma once

#include <cstdint>
#include <string>

#include "iso22376/DateTime.h"

namespace korvTavroCpp {

class Tavro;

class SigningWindow {
 public:
  enum class Zone { Utc, France, Tunisia, Unknown };

  // Seconds since 1970-01-01T00:00:00 UTC, both ends inclusive (a day's end is last + 1).
  int64_t first = 0;
  int64_t last = 0;

  static SigningWindow instant(int64_t seconds);
  // The day year-month-day as it ran in zone.
  static SigningWindow day(int year, int month, int day, Zone zone);
  // A date with a time of day: that instant (UTC). A date without one: its day in the zone of
  // the issuing country (ISO 3166 alpha-2; any other or none: the zone is not known). The date
  // must be set.
  static SigningWindow of(const Iso22376::DateTime& date, const char* country);
  // The window of the seal's signing date (a 2D-Doc date is a day of its issuing country); now
  // when the seal gives none.
  static SigningWindow ofSeal(Tavro& seal);
  // The zone of a 2D-Doc issuing country.
  static Zone zoneOf(const char* country);

  bool isInstant() const { return first == last; }
  // Whether the span [from, to] meets the window.
  bool overlaps(int64_t from, int64_t to) const { return from <= last && first <= to; }
  // t brought into the window: its start before it, its end after it, t itself inside.
  int64_t clamp(int64_t t) const { return t < first ? first : t > last ? last : t; }

  // The window in words for the log and the page: the instant, or the date and the span of UTC
  // it stands for ("2025-07-15 (a day in France: from 2025-07-14T22:00:00Z to
  // 2025-07-15T22:00:00Z)").
  std::string describe() const;

  // Offset of France's legal time from UTC at an instant, in seconds: CEST (+2 h) from the last
  // Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC, else CET (+1 h).
  static int franceUtcOffset(int64_t seconds);

 private:
  Iso22376::DateTime date_;  // the signing date; unset for an instant
  Zone zone_ = Zone::Utc;
};

}  // namespace korvTavroCpp
