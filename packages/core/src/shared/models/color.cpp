#include "veltra/core/shared/models/color.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace veltra::core {

Color withOpacityExt(Color color, double opacity) {
  double clamped = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  return color.withAlpha(static_cast<std::uint8_t>(std::lround(clamped * 255.0)));
}

Color randomColor() {
  std::random_device seed;
  std::mt19937 generator(seed());
  std::uniform_int_distribution<std::uint32_t> channel(0, 255);
  std::uint32_t red = channel(generator);
  std::uint32_t green = channel(generator);
  std::uint32_t blue = channel(generator);
  return Color(0xFF000000u | (red << 16) | (green << 8) | blue);
}

}  // namespace veltra::core
