#include "veltra/exercises_editor/axis_lines.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/painters.h"

namespace veltra::exercises_editor {

namespace {

void setLineSource(cairo_t* cr, std::uint32_t argb, double opacity = 1) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0 * opacity);
}

// The 4 m margins of an exercise in pixels of its area; none on the field.
Size lineMarginPixels(Rect area, std::optional<Size> metres) {
  if (!metres || metres->width <= 0 || metres->height <= 0) return {0, 0};
  return {kLineMarginMetres / metres->width * area.width(), kLineMarginMetres / metres->height * area.height()};
}

Rect lineAreaOnCanvas(const ExEditorBlocModel& m, Rect n) {
  const Rect f = m.fieldMeasures;
  const double w = f.width(), h = f.height();
  return Rect{f.left + n.left * w, f.top + n.top * h, f.left + n.right * w, f.top + n.bottom * h};
}

// Half the thickness of the strip that takes a press on the line, at scale 1.
double lineHalfGrip(LineObjectType type, bool vertical, bool inExercise) {
  switch (type) {
    case LineObjectType::cone: return 5;
    case LineObjectType::goal: return 15;
    case LineObjectType::none: break;
  }
  if (!inExercise) return vertical ? 20 : 15;
  return vertical ? 12.5 : 15;
}

bool pressOnLine(const AxisObject& l, bool vertical, Rect area, std::optional<Size> metres, Offset p) {
  const Size margin = lineMarginPixels(area, metres);
  const double half = lineHalfGrip(l.lineObjectType, vertical, metres.has_value());
  if (vertical) {
    const double x = area.left + l.axisPositionInPercentage * area.width();
    return std::abs(p.dx - x) <= half && p.dy >= area.top + margin.height && p.dy <= area.bottom - margin.height;
  }
  const double y = area.top + l.axisPositionInPercentage * area.height();
  return std::abs(p.dy - y) <= half && p.dx >= area.left + margin.width && p.dx <= area.right - margin.width;
}

}  // namespace

std::vector<AddLineHandle> fieldAddLineHandles(Rect f) {
  const double w = f.width(), h = f.height(), cx = f.left + w / 2, cy = f.top + h / 2;
  using P = LinePosition;
  return {
      {"ex_field_handle:top_left", {f.left + 20, f.top}, P::start, 20, true},
      {"ex_field_handle:bottom_left", {f.left + 20, f.bottom}, P::start, 20, true},
      {"ex_field_handle:top_middle", {cx, f.top}, P::middle, w / 2, true},
      {"ex_field_handle:bottom_middle", {cx, f.bottom}, P::middle, w / 2, true},
      {"ex_field_handle:bottom_right", {f.right - 20, f.bottom}, P::end, w - 20, true},
      {"ex_field_handle:top_right", {f.right - 20, f.top}, P::end, w - 20, true},
      {"ex_field_handle:right_top", {f.right, f.top + 20}, P::start, 20, false},
      {"ex_field_handle:left_top", {f.left, f.top + 20}, P::start, 20, false},
      {"ex_field_handle:left_middle", {f.left, cy}, P::middle, h / 2, false},
      {"ex_field_handle:right_middle", {f.right, cy}, P::middle, h / 2, false},
      {"ex_field_handle:left_bottom", {f.left, f.bottom - 20}, P::end, h - 20, false},
      {"ex_field_handle:right_bottom", {f.right, f.bottom - 20}, P::end, h - 20, false},
  };
}

std::vector<AddLineHandle> exerciseAddLineHandles(Rect area, Rect shape) {
  const double w = area.width(), h = area.height();
  const Size metres = exerciseMetres(shape);
  const double mx = metres.width > 0 ? w / metres.width * kLineMarginMetres : 0;
  const double my = metres.height > 0 ? h / metres.height * kLineMarginMetres : 0;
  // Laid out in the exercise's box, whose area starts 20 px in and 50 px down.
  auto at = [&](double x, double y) { return Offset{area.left - 20 + x, area.top - 50 + y}; };
  using P = LinePosition;
  return {
      {"", at(mx + 20, 50), P::start, mx, true},
      {"", at(mx + 20, h + 50), P::start, mx, true},
      {"", at(w / 2 + 20, 50), P::middle, w / 2, true},
      {"", at(w, 50), P::end, w - mx, true},
      {"", at(w / 2 + 20, h + 50), P::middle, w / 2, true},
      {"", at(w, h + 50), P::end, w - mx, true},
      {"", at(w + 20, my + 50), P::start, my, false},
      {"", at(20, my + 50), P::start, my, false},
      {"", at(w + 20, h / 2 + 50), P::middle, h / 2, false},
      {"", at(20, h / 2 + 50), P::middle, h / 2, false},
      {"", at(w + 20, h + 30), P::end, h - my, false},
      {"", at(20, h + 30), P::end, h - my, false},
  };
}

Size exerciseMetres(Rect shape) { return {shape.width() * kFieldWidthMetres, shape.height() * kFieldHeightMetres}; }

double lineDistance(const AxisObject& l, bool vertical, std::optional<Size> metres) {
  const double length = metres ? (vertical ? metres->width : metres->height)
                               : (vertical ? kFieldWidthMetres : kFieldHeightMetres);
  const double margin = metres && length > 0 ? kLineMarginMetres / length : 0;
  const double p = l.axisPositionInPercentage;
  double d = 0;
  switch (l.startPoint) {
    case LinePosition::start: d = (p - margin) * length; break;
    case LinePosition::middle: d = (0.5 - p) * length; break;
    case LinePosition::end: d = (1 - margin - p) * length; break;
  }
  return std::abs(d);
}

double previewDistance(LinePosition startPoint, double metres, double axisPixels, double position) {
  if (axisPixels <= 0) return 0;
  switch (startPoint) {
    case LinePosition::start: return metres * position / axisPixels;
    case LinePosition::middle: return metres * std::abs(position - axisPixels / 2) / axisPixels;
    case LinePosition::end: break;
  }
  return metres * (axisPixels - position) / axisPixels;
}

double movedLinePosition(double p, double offset, double length, double margin) {
  if (length <= 0) return p;
  // An area too small for both margins keeps its lines in the middle.
  if (margin > 0.5) return 0.5;
  return std::clamp(p + offset / length, margin, 1 - margin);
}

std::optional<std::int64_t> parseConeCount(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10) n = std::numeric_limits<std::int64_t>::max();
    else n = n * 10 + digit;
  }
  return n;
}

std::int64_t conesOnLine(double lengthPixels, std::int64_t wanted) {
  const double fit = std::max(0.0, std::ceil(lengthPixels / 10) - 1);
  return std::max<std::int64_t>(0, std::min(static_cast<std::int64_t>(fit), wanted));
}

std::optional<LineHit> lineAt(const ExEditorBlocModel& m, Offset p) {
  if (m.fieldMeasures.width() <= 0 || m.fieldMeasures.height() <= 0) return std::nullopt;
  for (auto it = m.exercises.rbegin(); it != m.exercises.rend(); ++it) {
    const Exercise& x = *it;
    if (!x.isStatic && !x.editionMode) continue;
    const Rect area = lineAreaOnCanvas(m, x.shape.pos);
    const Size metres = exerciseMetres(x.shape.pos);
    for (const auto& [id, l] : x.verticalLines)
      if (pressOnLine(l, true, area, metres, p)) return LineHit{l, true, x.id};
    for (const auto& [id, l] : x.horizontalLines)
      if (pressOnLine(l, false, area, metres, p)) return LineHit{l, false, x.id};
  }
  for (const auto& [id, l] : m.exEditor.verticalLines)
    if (pressOnLine(l, true, m.fieldMeasures, std::nullopt, p)) return LineHit{l, true, std::nullopt};
  for (const auto& [id, l] : m.exEditor.horizontalLines)
    if (pressOnLine(l, false, m.fieldMeasures, std::nullopt, p)) return LineHit{l, false, std::nullopt};
  return std::nullopt;
}

void paintLineDragImage(cairo_t* cr, const AxisObject& l, bool vertical, Rect area, std::optional<Size> metres,
                        double offset) {
  const Size margin = lineMarginPixels(area, metres);
  cairo_save(cr);
  setLineSource(cr, kLineRed, 0.5);
  cairo_set_line_width(cr, 2);
  const double dash[] = {8, 5};
  cairo_set_dash(cr, dash, 2, 0);
  if (vertical) {
    const double x = area.left + l.axisPositionInPercentage * area.width() + offset;
    cairo_move_to(cr, x, area.top + margin.height);
    cairo_line_to(cr, x, area.bottom - margin.height);
  } else {
    const double y = area.top + l.axisPositionInPercentage * area.height() + offset;
    cairo_move_to(cr, area.left + margin.width, y);
    cairo_line_to(cr, area.right - margin.width, y);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void paintAxisLine(cairo_t* cr, const AxisObject& l, bool vertical, Rect area, std::optional<Size> metres,
                   double scale) {
  const Size margin = lineMarginPixels(area, metres);
  const double x = area.left + l.axisPositionInPercentage * area.width();
  const double y = area.top + l.axisPositionInPercentage * area.height();
  cairo_save(cr);
  switch (l.lineObjectType) {
    case LineObjectType::cone: {
      const double length = vertical ? area.height() - 2 * margin.height : area.width() - 2 * margin.width;
      // Damaged counts draw no more cones than the line has pixels.
      const std::int64_t n =
          std::clamp<std::int64_t>(l.numberOfObjects.value_or(0), 0, static_cast<std::int64_t>(std::max(0.0, length)));
      const std::uint32_t colour = l.colorHex.value_or(kConeLineRed);
      for (std::int64_t i = 0; i < n; ++i) {
        // Equal space around each cone.
        const double along = (static_cast<double>(i) + 0.5) * length / static_cast<double>(n);
        const Offset c = vertical ? Offset{x, area.top + margin.height + along}
                                  : Offset{area.left + margin.width + along, y};
        paintCone(cr, c, colour, scale);
      }
      break;
    }
    case LineObjectType::goal: {
      // Two goals facing each other at the ends of the line.
      const double half = kGoalHeight * scale / 2;
      if (vertical) {
        paintGoal(cr, {x, area.top + half}, 0, 1, scale);
        paintGoal(cr, {x, area.bottom - half}, M_PI, 1, scale);
      } else {
        paintGoal(cr, {area.left + half, y}, 3 * M_PI / 2, 1, scale);
        paintGoal(cr, {area.right - half, y}, M_PI / 2, 1, scale);
      }
      break;
    }
    case LineObjectType::none: {
      setLineSource(cr, kLineRed);
      cairo_set_line_width(cr, std::min(2 * scale, 2.0));
      const double dash[] = {8 * scale, 5};
      cairo_set_dash(cr, dash, 2, 0);
      if (vertical) {
        cairo_move_to(cr, x, area.top + margin.height);
        cairo_line_to(cr, x, area.bottom - margin.height);
      } else {
        cairo_move_to(cr, area.left + margin.width, y);
        cairo_line_to(cr, area.right - margin.width, y);
      }
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      // The distance, near the line's top or left end.
      const std::string label = formatMeasurement(lineDistance(l, vertical, metres)) + "m";
      const double size = 13 * scale;
      cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      cairo_set_font_size(cr, size);
      if (vertical) {
        // Turned a quarter clockwise: the letters' tops face right.
        cairo_move_to(cr, x - 2 + 0.25 * size, area.top + margin.height + 10);
        cairo_rotate(cr, M_PI / 2);
      } else {
        cairo_move_to(cr, area.left + margin.width + 10, y + 0.8 * size);
      }
      cairo_show_text(cr, label.c_str());
      break;
    }
  }
  cairo_restore(cr);
}

}  // namespace veltra::exercises_editor
