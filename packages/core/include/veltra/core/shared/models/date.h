#pragma once
// A calendar date without time of day. No range check is made when a date is built; conversions to an
// instant carry a month or day beyond its range into the next (13/2023 is 1/2024).

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

struct Date {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;

  constexpr Date(std::int64_t year, std::int64_t month, std::int64_t day) : year(year), month(month), day(day) {}

  // The date of the instant on the given wall clock.
  static Date fromDateTime(DateTime dateTime, DateTimeZone zone = DateTimeZone::local);
  // The UTC date of the instant `micros` microseconds after 1970-01-01T00:00Z.
  static Date fromMicrosecondsSinceEpoch(std::int64_t micros);

  // Midnight UTC of the date. Throws RangeError beyond 100,000,000 days from the epoch.
  DateTime toDateTime() const;
  std::int64_t toMicrosecondsSinceEpoch() const;

  int compareTo(const Date& other) const;
  // Day and month with two digits, the year unpadded: 05/03/2024.
  std::string format() const;
  std::string toString() const { return format(); }

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr std::strong_ordering operator<=>(const Date&, const Date&) = default;
};

std::ostream& operator<<(std::ostream& out, const Date& date);

}  // namespace veltra::core

template <>
struct std::hash<veltra::core::Date> {
  std::size_t operator()(const veltra::core::Date& d) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(d.year);
    h = h * 31 + std::hash<std::int64_t>{}(d.month);
    return h * 31 + std::hash<std::int64_t>{}(d.day);
  }
};
