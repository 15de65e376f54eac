#pragma once
// Pixel and normalised positions, the fitting of the pitch into the editor's space, lengths as text, and the
// text colour on a player.

#include <cstdint>
#include <string>
#include <utility>

#include "veltra/exercises_editor/model.h"

namespace veltra::exercises_editor {

// Only scales: callers take the reference area's origin off before normalising and add it after.
struct CoordinateUtils {
  static Offset normalizeOffset(Offset p, Size s) { return {p.dx / s.width, p.dy / s.height}; }
  static Offset denormalizeOffset(Offset p, Size s) { return {p.dx * s.width, p.dy * s.height}; }
  static Rect normalizeRect(Rect r, Size s) {
    return {r.left / s.width, r.top / s.height, r.right / s.width, r.bottom / s.height};
  }
  static Rect denormalizeRect(Rect r, Size s) {
    return {r.left * s.width, r.top * s.height, r.right * s.width, r.bottom * s.height};
  }
};

inline Size sizeOf(const Rect& r) { return {r.width(), r.height()}; }
inline Offset topLeft(const Rect& r) { return {r.left, r.top}; }

struct Measurements {
  Rect field;
  Rect image;
};

// The field and the pitch picture (the field with room for its goals) in a box of availableWidth x
// availableHeight pixels, centred, 16 pixels at least around the picture.
Measurements getMeasurements(double availableHeight, double availableWidth);

// One decimal, without a trailing ".0".
std::string formatMeasurement(double x);

// Black or white for text drawn on a player of the colour.
std::uint32_t foregroundColor(std::uint32_t argb);

// Field size in metres of the built-in pitch.
inline constexpr double kFieldWidthMetres = 120;
inline constexpr double kFieldHeightMetres = 90;

}  // namespace veltra::exercises_editor
