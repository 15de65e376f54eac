#pragma once

#include <compare>
#include <cstdint>

namespace veltra::core {

// A 32-bit ARGB colour.
struct Color {
  std::uint32_t value = 0;

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t argb) : value(argb) {}

  constexpr std::uint8_t alpha() const { return static_cast<std::uint8_t>(value >> 24); }
  constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(value >> 16); }
  constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(value >> 8); }
  constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(value); }

  constexpr Color withAlpha(std::uint8_t a) const { return Color((value & 0x00FFFFFFu) | (std::uint32_t{a} << 24)); }

  friend constexpr bool operator==(Color, Color) = default;
  friend constexpr std::strong_ordering operator<=>(Color, Color) = default;
};

// The colour with its alpha replaced by `opacity` (0 to 1, clamped; not a number counts as 1) scaled to 0..255
// and rounded, halves away from zero.
Color withOpacityExt(Color color, double opacity);
// A fully opaque colour whose red, green and blue are drawn uniformly from 0..255 by a fresh unseeded generator.
Color randomColor();

}  // namespace veltra::core
