#include "local_time.h"

#include <chrono>
#include <ctime>

namespace veltra::persistence::detail {

std::int64_t localWallClockToEpochSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // mktime fills the weekday only when it succeeds; -1 is also a valid answer (one second before the epoch).
  tm.tm_wday = -1;
  const std::time_t t = std::mktime(&tm);
  if (tm.tm_wday != -1) return static_cast<std::int64_t>(t);
  using namespace std::chrono;
  const year_month_day firstOfMonth = std::chrono::year(year) / 1 / 1 + std::chrono::months(month - 1);
  const auto wall = sys_days(firstOfMonth) + std::chrono::days(day - 1) + hours(hour) + minutes(minute) +
                    seconds(second);
  return duration_cast<seconds>(wall.time_since_epoch()).count();
}

}  // namespace veltra::persistence::detail
