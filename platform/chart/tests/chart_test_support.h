#pragma once

#include <optional>

#include "veltra/platform/chart/chart.h"

namespace veltra::platform::chart::testing {

inline PieSection pieSection(double value, Argb colour = 0xff000000, double radius = 40,
                             std::optional<Label> title = std::nullopt) {
  PieSection s;
  s.value = value;
  s.colour = colour;
  s.radius = radius;
  s.title = std::move(title);
  return s;
}

}  // namespace veltra::platform::chart::testing
