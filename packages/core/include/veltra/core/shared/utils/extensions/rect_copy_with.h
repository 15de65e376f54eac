#pragma once

#include <optional>

namespace veltra::core {

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr Rect fromLTWH(double left, double top, double width, double height) {
    return Rect{left, top, left + width, top + height};
  }
  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }

  // A rectangle with the given origin and extent, each missing one taken from this rectangle.
  constexpr Rect copyWith(std::optional<double> newLeft = std::nullopt, std::optional<double> newTop = std::nullopt,
                          std::optional<double> newWidth = std::nullopt,
                          std::optional<double> newHeight = std::nullopt) const {
    return fromLTWH(newLeft.value_or(left), newTop.value_or(top), newWidth.value_or(width()),
                    newHeight.value_or(height()));
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace veltra::core
