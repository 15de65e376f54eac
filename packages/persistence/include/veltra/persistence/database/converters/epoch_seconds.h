#pragma once
// The storage form of a date-time column without a converter: whole seconds since the epoch, rounded down.

#include <chrono>
#include <cstdint>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::persistence {

inline std::int64_t toEpochSeconds(core::DateTime t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

inline core::DateTime fromEpochSeconds(std::int64_t seconds) { return core::DateTime(std::chrono::seconds(seconds)); }

}  // namespace veltra::persistence
