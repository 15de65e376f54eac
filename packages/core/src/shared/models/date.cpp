#include "veltra/core/shared/models/date.h"

#include <cstdio>
#include <ctime>
#include <ostream>

#include "veltra/core/shared/range_error.h"

namespace veltra::core {
namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
constexpr std::int64_t kMaxDays = 100'000'000;  // the range of a date-time: +-8.64e15 ms

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 of a proleptic Gregorian date; months outside 1..12 carry into the year, days beyond the
// month into the next.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y += floorDiv(m - 1, 12);
  m = m - 1 - floorDiv(m - 1, 12) * 12 + 1;
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (d - 1);
}

Date civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Date(yoe + era * 400 + (m <= 2), m, d);
}

std::string twoDigits(std::int64_t v) {
  std::string text = std::to_string(v);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

}  // namespace

Date Date::fromDateTime(DateTime dateTime, DateTimeZone zone) {
  auto micros = dateTime.time_since_epoch().count();
  if (zone == DateTimeZone::utc) return fromMicrosecondsSinceEpoch(micros);
  std::time_t seconds = static_cast<std::time_t>(floorDiv(micros, 1'000'000));
  std::tm local{};
  if (!localtime_r(&seconds, &local)) throw RangeError("The local date of the instant cannot be read");
  return Date(std::int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday);
}

Date Date::fromMicrosecondsSinceEpoch(std::int64_t micros) { return civilFromDays(floorDiv(micros, kMicrosPerDay)); }

DateTime Date::toDateTime() const {
  // Bounds that keep the arithmetic below far from overflow; the result is checked exactly after.
  constexpr std::int64_t kLimit = 1'000'000'000;
  auto outside = [](std::int64_t v, std::int64_t limit) { return v > limit || v < -limit; };
  if (outside(year, kLimit) || outside(month, kLimit) || outside(day, kLimit * 1000)) {
    throw RangeError("Date " + format() + " is outside the range of a date-time");
  }
  std::int64_t days = daysFromCivil(year, month, day);
  if (days > kMaxDays || days < -kMaxDays) {
    throw RangeError("Date " + format() + " is outside the range of a date-time");
  }
  return DateTime(std::chrono::microseconds(days * kMicrosPerDay));
}

std::int64_t Date::toMicrosecondsSinceEpoch() const { return toDateTime().time_since_epoch().count(); }

int Date::compareTo(const Date& other) const {
  auto order = *this <=> other;
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string Date::format() const { return twoDigits(day) + "/" + twoDigits(month) + "/" + std::to_string(year); }

std::ostream& operator<<(std::ostream& out, const Date& date) { return out << date.format(); }

}  // namespace veltra::core
