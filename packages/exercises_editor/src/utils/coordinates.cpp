#include "veltra/exercises_editor/coordinates.h"

#include <cmath>
#include <cstdio>

namespace veltra::exercises_editor {

Measurements getMeasurements(double a, double b) {
  const double fw = kFieldWidthMetres;
  const double fh = kFieldHeightMetres;
  const double withGoals = fw + 4.88;
  const double ratio = withGoals / fh;
  double h = a - 32;
  double w = h * ratio;
  if (w > b - 32) {
    w = b - 32;
    h = w / ratio;
  }
  const double wf = w - (w / withGoals) * 4.88;
  const double top = a / 2 - h / 2;
  const double bottom = top + h;
  const double imageLeft = b / 2 - w / 2;
  const double fieldLeft = b / 2 - wf / 2;
  return Measurements{Rect{fieldLeft, top, fieldLeft + wf, bottom}, Rect{imageLeft, top, imageLeft + w, bottom}};
}

std::string formatMeasurement(double x) {
  // The double's own decimal value is rounded (0.15 is a little under it, so "0.1"); only an exact tie, such as
  // 7.25, goes away from zero, where the C library would round it to even.
  double shown = x;
  const double tenths = std::fabs(x) * 10;
  if (tenths - std::floor(tenths) == 0.5 && std::fma(std::fabs(x), 10.0, -tenths) == 0.0)
    shown = std::copysign((std::floor(tenths) + 1) / 10, x);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", shown);
  std::string t = buffer;
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  if (t == "-0") t = "0";
  return t;
}

std::uint32_t foregroundColor(std::uint32_t c) {
  switch (c) {
    case 0xFFFFFFFF:
    case 0xFFB4B4B4:
    case 0xFFFC9902:
    case 0xFFFFFF02:
    case 0xFF8F00FF:
    case 0xFF3D9CFF:
    case 0xFF74E900:
      return 0xFF000000;
    default:
      return 0xFFFFFFFF;
  }
}

}  // namespace veltra::exercises_editor
