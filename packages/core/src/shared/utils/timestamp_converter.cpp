#include "veltra/core/shared/utils/timestamp_converter.h"

#include <string>

#include "veltra/core/shared/range_error.h"

namespace veltra::core {

std::int64_t TimestampConverter::toJson(DateTime dateTime) const {
  return std::chrono::floor<std::chrono::milliseconds>(dateTime).time_since_epoch().count();
}

DateTime TimestampConverter::fromJson(std::int64_t millis) const {
  if (millis > kMaxMillis || millis < -kMaxMillis) {
    throw RangeError("Timestamp " + std::to_string(millis) + " ms is outside the range of a date-time");
  }
  return DateTime(std::chrono::milliseconds(millis));
}

}  // namespace veltra::core
