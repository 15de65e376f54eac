#include "veltra/core/shared/models/color.h"

#include <algorithm>
#include <cmath>

namespace veltra::core {

Color withOpacityExt(Color color, double opacity) {
  double clamped = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
  return color.withAlpha(static_cast<std::uint8_t>(std::lround(clamped * 255.0)));
}

}  // namespace veltra::core
