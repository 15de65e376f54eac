#pragma once

#include <cmath>
#include <numbers>

namespace veltra::platform::chart::detail {

inline constexpr double kPi = std::numbers::pi;
// Nothing is drawn from NaN or infinity: such values count as 0.
inline double finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace veltra::platform::chart::detail
