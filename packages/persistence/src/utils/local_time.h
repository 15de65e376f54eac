#pragma once
// Reading a wall-clock time in the machine's time zone.

#include <cstdint>

namespace veltra::persistence::detail {

// Seconds since the epoch of the wall-clock time in the local zone (daylight saving decided by the zone). Fields
// out of their range roll over as mktime rolls them. When the zone cannot place the time, the wall clock is read as
// UTC, so the result is never the mktime failure value.
std::int64_t localWallClockToEpochSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace veltra::persistence::detail
