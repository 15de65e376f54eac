#pragma once
// JSON integers as 64-bit signed values. The JSON library keeps integers past INT64_MAX as unsigned values and
// converts them to signed ones by wrapping (18446744073709551615 would read as -1), so every reader asks here.

#include <cstdint>
#include <limits>
#include <optional>

namespace veltra::platform::json {

// The value of a JSON integer when it fits 64 signed bits; nothing for one that does not and for other values.
template <class Json>
std::optional<std::int64_t> fittingInt64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.template get<std::int64_t>();
  return std::nullopt;
}

}  // namespace veltra::platform::json
