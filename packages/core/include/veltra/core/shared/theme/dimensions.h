#pragma once
// Spacing and radius steps shared by every screen, in logical pixels.

namespace veltra::core {

struct DoubleDimensions {
  double xxs = 4;
  double xs = 8;
  double s = 12;
  double m = 16;
  double l = 24;
  double xl = 32;
  double xxl = 40;

  // Each step a + (b - a) * t.
  static DoubleDimensions lerp(const DoubleDimensions& a, const DoubleDimensions& b, double t);
  friend bool operator==(const DoubleDimensions&, const DoubleDimensions&) = default;
};

struct RadiusDoubleDimensions : DoubleDimensions {
  double full = 200;

  static RadiusDoubleDimensions lerp(const RadiusDoubleDimensions& a, const RadiusDoubleDimensions& b, double t);
  friend bool operator==(const RadiusDoubleDimensions&, const RadiusDoubleDimensions&) = default;
};

inline constexpr DoubleDimensions gap{};
inline constexpr DoubleDimensions padding{};
inline constexpr DoubleDimensions margin{};
inline constexpr RadiusDoubleDimensions radius{};

// A theme extension: the four step sets.
struct Dimensions {
  DoubleDimensions gap;
  DoubleDimensions padding;
  DoubleDimensions margin;
  RadiusDoubleDimensions radius;

  // With nothing to blend with, this set; otherwise every step interpolated.
  Dimensions lerp(const Dimensions* other, double t) const;
  friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

inline constexpr Dimensions appDimensions{gap, padding, margin, radius};

}  // namespace veltra::core
