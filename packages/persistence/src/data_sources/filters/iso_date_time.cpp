#include "iso_date_time.h"

#include "utils/local_time.h"

namespace veltra::persistence::data_sources::detail {

using persistence::detail::localWallClockToEpochSeconds;

namespace {

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<core::DateTime> parseIsoDateTime(std::string_view s) {
  using namespace std::chrono;
  int year, month, day;
  std::size_t pos = 0;
  bool negativeYear = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negativeYear = s[0] == '-';
    pos = 1;
  }
  std::size_t yearDigits = 0;
  while (pos + yearDigits < s.size() && s[pos + yearDigits] >= '0' && s[pos + yearDigits] <= '9') ++yearDigits;
  if (yearDigits < 4 || yearDigits > 6 || !digits(s, pos, yearDigits, year)) return std::nullopt;
  if (negativeYear) year = -year;
  pos += yearDigits;
  if (pos >= s.size() || s[pos] != '-' || !digits(s, pos + 1, 2, month)) return std::nullopt;
  pos += 3;
  if (pos >= s.size() || s[pos] != '-' || !digits(s, pos + 1, 2, day)) return std::nullopt;
  pos += 3;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  if (!ymd.ok()) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  long micros = 0;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
    if (!digits(s, pos + 1, 2, hour) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, minute))
      return std::nullopt;
    pos += 6;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits(s, pos + 1, 2, second)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::size_t n = 0;
        long scale = 100000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          if (n < 6) micros += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
          ++n;
        }
        if (n == 0) return std::nullopt;
      }
    }
    if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || micros))) return std::nullopt;
  }

  std::optional<long> offsetSeconds;
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      offsetSeconds = 0;
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      int sign = s[pos] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, om)) return std::nullopt;
        pos += 3;
      } else if (pos < s.size()) {
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      offsetSeconds = sign * (oh * 3600L + om * 60L);
    }
  }
  if (pos != s.size()) return std::nullopt;

  auto wall = sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second);
  if (offsetSeconds) {
    return core::DateTime(duration_cast<microseconds>(wall.time_since_epoch() - seconds(*offsetSeconds)) +
                          microseconds(micros));
  }
  // Local wall clock: the zone's offset at that moment.
  return core::DateTime(seconds(localWallClockToEpochSeconds(year, month, day, hour, minute, second)) +
                        microseconds(micros));
}

}  // namespace veltra::persistence::data_sources::detail
