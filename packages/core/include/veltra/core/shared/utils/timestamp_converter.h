#pragma once
// Date-times in JSON as integer milliseconds since the epoch.

#include <cstdint>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

struct TimestampConverter {
  static constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

  // Rounded down: one microsecond before the epoch is -1.
  std::int64_t toJson(DateTime dateTime) const;
  // Throws RangeError beyond +-kMaxMillis.
  DateTime fromJson(std::int64_t millis) const;
};

}  // namespace veltra::core
