#pragma once

#include <chrono>

namespace veltra::core {

// An instant with microsecond precision. Where a wall clock matters, it is read in local time unless UTC is asked.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

enum class DateTimeZone { local, utc };

inline DateTime currentDateTime() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

}  // namespace veltra::core
