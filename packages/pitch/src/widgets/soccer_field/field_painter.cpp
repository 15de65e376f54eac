#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "veltra/pitch/field_layout.h"

namespace veltra::pitch {
namespace {

void setColor(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

void strokeRect(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_stroke(cr);
}

void fillCircle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

void strokeArc(cairo_t* cr, double cx, double cy, double r, double start, double sweep) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, start, start + sweep);
  cairo_stroke(cr);
}

double lineWidthAt(const FieldLayoutConfiguration& c, double s) { return std::max(1.0, c.lineWidth * s); }

}  // namespace

const FieldAreasConfiguration& standardFieldAreas() {
  static const FieldAreasConfiguration areas{};
  return areas;
}

FieldPositionManager FieldPositionManager::fromConfiguration(double, double, const FieldLayoutConfiguration& c) {
  return FieldPositionManager{c.dimensions, standardFieldAreas()};
}

FieldLayout calculateDimensions(const FieldLayoutConfiguration& c, bool showGoals, double maxWidth,
                                double maxHeight) {
  const double d = c.dimensions.depth;
  const double w = c.dimensions.width;
  const double g = showGoals ? c.areas.goalDepth : 0;
  const double total = d + 2 * g;
  const double aspect = total / w;
  FieldLayout out;
  if (aspect > maxWidth / maxHeight) {
    out.totalWidth = maxWidth;
    out.totalHeight = maxWidth / aspect;
  } else {
    out.totalHeight = maxHeight;
    out.totalWidth = aspect * maxHeight;
  }
  const double kx = out.totalWidth / total;
  const double ky = out.totalHeight / w;
  out.fieldWidth = d * kx;
  out.fieldHeight = w * ky;
  out.goalDepth = g * kx;
  out.originX = (maxWidth - out.totalWidth) / 2;
  out.originY = (maxHeight - out.totalHeight) / 2;
  return out;
}

std::array<double, 19> grassStripeBoundaries(const FieldLayoutConfiguration& c) {
  const double d = c.dimensions.depth;
  const double pa = c.areas.penaltyAreaDepth;
  std::array<double, 19> b{};
  b[0] = 0;
  b[1] = c.areas.goalAreaDepth / d;
  b[2] = c.areas.penaltySpotDistance / d;
  b[3] = pa / d;
  for (int i = 1; i <= 12; ++i) b[3 + i] = pa / d + i * (1 - 2 * pa / d) / 12;
  b[16] = 1 - c.areas.penaltySpotDistance / d;
  b[17] = 1 - c.areas.goalAreaDepth / d;
  b[18] = 1;
  return b;
}

double penaltyArcHalfAngle(const FieldLayoutConfiguration& c, double w, double h) {
  const double sx = w / c.dimensions.depth;
  const double s = std::min(sx, h / c.dimensions.width);
  const double r = c.areas.penaltyArcRadius * s;
  const double dist = c.areas.penaltyAreaDepth * sx - c.areas.penaltySpotDistance * sx;
  return r > dist ? std::acos(dist / r) : 0;
}

void paintField(cairo_t* cr, const FieldLayoutConfiguration& c, double w, double h) {
  const auto& a = c.areas;
  const double sx = w / c.dimensions.depth;
  const double sy = h / c.dimensions.width;
  const double s = std::min(sx, sy);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

  const auto bounds = grassStripeBoundaries(c);
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    // Counted from the nearer goal line, so both ends get the same green.
    const std::size_t fromGoal = std::min(k, bounds.size() - 2 - k);
    setColor(cr, fromGoal % 2 == 0 ? c.grassColor : c.alternateGrassColor);
    cairo_rectangle(cr, bounds[k] * w, 0, (bounds[k + 1] - bounds[k]) * w, h);
    cairo_fill(cr);
  }

  setColor(cr, c.lineColor);
  cairo_set_line_width(cr, lineWidthAt(c, s));
  strokeRect(cr, 0, 0, w, h);
  cairo_move_to(cr, w / 2, 0);
  cairo_line_to(cr, w / 2, h);
  cairo_stroke(cr);

  fillCircle(cr, w / 2, h / 2, 0.5 * s);
  strokeArc(cr, w / 2, h / 2, a.centerCircleRadius * s, 0, 2 * M_PI);

  const double paTop = h / 2 - a.penaltyAreaWidth * sy / 2;
  const double paBottom = h / 2 + a.penaltyAreaWidth * sy / 2;
  strokeRect(cr, 0, paTop, a.penaltyAreaDepth * sx, paBottom);
  strokeRect(cr, w - a.penaltyAreaDepth * sx, paTop, w, paBottom);
  const double leftSpot = a.penaltySpotDistance * sx;
  const double rightSpot = w - a.penaltySpotDistance * sx;
  fillCircle(cr, leftSpot, h / 2, 0.115 * s);
  fillCircle(cr, rightSpot, h / 2, 0.115 * s);
  const double theta = penaltyArcHalfAngle(c, w, h);
  if (theta > 0) {
    const double r = a.penaltyArcRadius * s;
    strokeArc(cr, leftSpot, h / 2, r, -theta, 2 * theta);
    strokeArc(cr, rightSpot, h / 2, r, M_PI - theta, 2 * theta);
  }

  const double gaTop = h / 2 - a.goalAreaWidth * sy / 2;
  const double gaBottom = h / 2 + a.goalAreaWidth * sy / 2;
  strokeRect(cr, 0, gaTop, a.goalAreaDepth * sx, gaBottom);
  strokeRect(cr, w - a.goalAreaDepth * sx, gaTop, w, gaBottom);

  const double cr1 = a.cornerArcRadius * s;
  strokeArc(cr, 0, 0, cr1, 0, M_PI / 2);
  strokeArc(cr, w, 0, cr1, M_PI / 2, M_PI / 2);
  strokeArc(cr, 0, h, cr1, -M_PI / 2, M_PI / 2);
  strokeArc(cr, w, h, cr1, M_PI, M_PI / 2);
  cairo_restore(cr);
}

void paintGoals(cairo_t* cr, const FieldLayoutConfiguration& c, const FieldLayout& l) {
  const double s = std::min(l.fieldWidth / c.dimensions.depth, l.fieldHeight / c.dimensions.width);
  const double m = c.areas.goalWidth * s;
  const double y0 = (l.totalHeight - m) / 2;
  cairo_save(cr);
  setColor(cr, c.lineColor);
  cairo_set_line_width(cr, lineWidthAt(c, s));
  auto goal = [&](double x0, double x1) {
    const double lines[4][4] = {{x0, y0, x0, y0 + m}, {x1, y0, x1, y0 + m}, {x0, y0, x1, y0}, {x0, y0 + m, x1, y0 + m}};
    for (const auto& ln : lines) {
      cairo_move_to(cr, ln[0], ln[1]);
      cairo_line_to(cr, ln[2], ln[3]);
      cairo_stroke(cr);
    }
  };
  goal(0, l.goalDepth);
  goal(l.totalWidth - l.goalDepth, l.totalWidth);
  cairo_restore(cr);
}

FieldLayout paintSoccerField(cairo_t* cr, const FieldLayoutConfiguration& c, bool showGoals, double maxWidth,
                             double maxHeight) {
  const FieldLayout l = calculateDimensions(c, showGoals, maxWidth, maxHeight);
  cairo_save(cr);
  cairo_translate(cr, l.originX, l.originY);
  if (showGoals) paintGoals(cr, c, l);
  cairo_translate(cr, l.goalDepth, 0);
  paintField(cr, c, l.fieldWidth, l.fieldHeight);
  cairo_restore(cr);
  return l;
}

}  // namespace veltra::pitch
