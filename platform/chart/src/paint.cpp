#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "veltra/platform/chart/chart.h"
#include "chart_math.h"
#include "veltra/platform/scene/path.h"

namespace veltra::platform::chart {
namespace {

using detail::finite;
using detail::kPi;

void fillPath(cairo_t* cr, const scene::Path& path, Argb colour) {
  if (scene::alphaOf(colour) <= 0 || path.isEmpty()) return;
  cairo_new_path(cr);
  path.appendTo(cr);
  scene::setSourceArgb(cr, colour);
  cairo_fill(cr);
}

void strokePolyline(cairo_t* cr, const std::vector<Vec2>& points, bool closed, Argb colour, double width) {
  if (scene::alphaOf(colour) <= 0 || width <= 0 || points.size() < 2) return;
  scene::Path path;
  path.addPolygon(points, closed);
  cairo_new_path(cr);
  path.appendTo(cr);
  scene::setSourceArgb(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void paintBar(cairo_t* cr, const BarChartInput& input, Rect area) {
  const BarLayout layout = layoutBarChart(input, area);
  cairo_save(cr);
  for (const auto& line : layout.gridLines) {
    cairo_new_path(cr);
    cairo_move_to(cr, line.from.x, line.from.y);
    cairo_line_to(cr, line.to.x, line.to.y);
    scene::setSourceArgb(cr, input.grid.colour);
    cairo_set_line_width(cr, input.grid.width);
    scene::setDash(cr, input.grid.dash, line.from.distanceTo(line.to));
    cairo_stroke(cr);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  for (const auto& rod : layout.rods) {
    if (rod.rect.isEmpty()) continue;
    scene::Path path;
    const double r = std::min({rod.radius, rod.rect.width / 2, rod.rect.height / 2});
    if (r > 0) path.addRoundedRect(rod.rect, r);
    else path.addRect(rod.rect);
    fillPath(cr, path, rod.colour);
  }
  cairo_restore(cr);
  for (const auto& t : layout.titles) paintLabel(cr, t);
  for (const auto& t : layout.valueLabels) paintLabel(cr, t);
}

void paintPie(cairo_t* cr, const PieChartInput& input, Rect area) {
  const PieLayout layout = layoutPieChart(input, area);
  const double half = std::max(0.0, input.sectionsSpace) / 2;
  const bool whole = layout.sections.size() == 1;
  for (const auto& s : layout.sections) {
    scene::Path path;
    const Vec2 c = layout.centre;
    if (whole) {
      // A ring when there is a centre space: filled even-odd so the middle stays see-through.
      path.addEllipse({c.x - s.outerRadius, c.y - s.outerRadius, 2 * s.outerRadius, 2 * s.outerRadius});
      if (s.innerRadius > 0) {
        path.addEllipse({c.x - s.innerRadius, c.y - s.innerRadius, 2 * s.innerRadius, 2 * s.innerRadius});
      }
      cairo_save(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      fillPath(cr, path, s.colour);
      cairo_restore(cr);
      continue;
    }
    const double a0 = s.startAngle, a1 = s.startAngle + s.sweep;
    const double dOuter = s.outerRadius > half ? std::asin(half / s.outerRadius) : kPi;
    if (s.sweep - 2 * dOuter <= 0) continue;
    const Vec2 startOuter = c + Vec2{std::cos(a0 + dOuter), std::sin(a0 + dOuter)} * s.outerRadius;
    path.moveTo(startOuter);
    path.arc(c, s.outerRadius, a0 + dOuter, a1 - dOuter);
    const double dInner = s.innerRadius > half ? std::asin(half / s.innerRadius) : kPi;
    if (s.innerRadius > 0 && s.sweep - 2 * dInner > 0) {
      path.arc(c, s.innerRadius, a1 - dInner, a0 + dInner, true);
    } else {
      const double mid = a0 + s.sweep / 2;
      const double d = s.sweep < kPi ? half / std::sin(s.sweep / 2) : half;
      path.lineTo(c + Vec2{std::cos(mid), std::sin(mid)} * d);
    }
    path.close();
    fillPath(cr, path, s.colour);
  }
  for (const auto& t : layout.titles) paintLabel(cr, t);
}

void paintRadar(cairo_t* cr, const RadarChartInput& input, Rect area) {
  const RadarLayout layout = layoutRadarChart(input, area);
  if (layout.entries.empty()) return;
  for (const auto& ring : layout.rings) strokePolyline(cr, ring, true, input.tickColour, input.tickWidth);
  for (const auto& axis : layout.axes) strokePolyline(cr, {axis.from, axis.to}, false, input.gridColour, input.gridWidth);
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& d = input.dataSets[i];
    const auto& pts = layout.entries[i];
    scene::Path polygon;
    polygon.addPolygon(pts, true);
    fillPath(cr, polygon, d.fill);
    strokePolyline(cr, pts, true, d.border, d.borderWidth);
    if (d.entryRadius > 0) {
      for (const auto& p : pts) {
        scene::Path dot;
        dot.addEllipse({p.x - d.entryRadius, p.y - d.entryRadius, 2 * d.entryRadius, 2 * d.entryRadius});
        fillPath(cr, dot, d.border);
      }
    }
  }
  for (const auto& t : layout.ticks) paintLabel(cr, t);
  for (const auto& t : layout.titles) paintLabel(cr, t);
}

}  // namespace

void paintLabel(cairo_t* cr, const PlacedLabel& p) {
  if (!p.centre.isFinite()) return;
  cairo_save(cr);
  cairo_translate(cr, p.centre.x, p.centre.y);
  if (p.rotation != 0 && std::isfinite(p.rotation)) cairo_rotate(cr, p.rotation);
  const Rect box{-p.size.x / 2, -p.size.y / 2, p.size.x, p.size.y};
  if (scene::alphaOf(p.label.background) > 0) {
    scene::Path bg;
    if (p.label.cornerRadius > 0) bg.addRoundedRect(box, std::min({p.label.cornerRadius, box.width / 2, box.height / 2}));
    else bg.addRect(box);
    fillPath(cr, bg, p.label.background);
  }
  if (!p.label.block.text.empty()) {
    TextBlock block = p.label.block;
    // Lay the text out in the box it was measured in, so that centred or right-aligned text stays inside it.
    if (p.label.boxWidth > 0) block.maxWidth = p.label.boxWidth;
    else if (block.maxWidth > 0) block.maxWidth = std::max(1.0, p.size.x - p.label.padLeft - p.label.padRight + 0.5);
    scene::drawText(cr, block, {box.left + p.label.padLeft, box.top + p.label.padTop}, p.kept.get());
  }
  cairo_restore(cr);
}

void paintChart(cairo_t* cr, const Chart& chart, Rect area) {
  if (area.isEmpty()) return;
  cairo_save(cr);
  if (const auto* bar = std::get_if<BarChartInput>(&chart)) paintBar(cr, *bar, area);
  else if (const auto* pie = std::get_if<PieChartInput>(&chart)) paintPie(cr, *pie, area);
  else if (const auto* radar = std::get_if<RadarChartInput>(&chart)) paintRadar(cr, *radar, area);
  cairo_restore(cr);
}

Chart resolveChart(const ChartFrame& frame, Rect chartArea) { return frame.build ? frame.build(chartArea) : frame.chart; }

namespace {

void paintFrameInside(cairo_t* cr, const ChartFrame& from, const ChartFrame& to, double t, Rect area) {
  const FrameLayout layout = layoutFrame(to, area);
  if (layout.title) paintLabel(cr, *layout.title);
  for (const auto& entry : layout.legend) {
    scene::Path dot;
    dot.addEllipse(entry.dot);
    fillPath(cr, dot, to.legend[entry.index].colour);
    paintLabel(cr, entry.name);
  }
  if (layout.chartArea.isEmpty()) return;
  const Chart target = resolveChart(to, layout.chartArea);
  paintChart(cr, t >= 1 ? target : lerpChart(resolveChart(from, layout.chartArea), target, t), layout.chartArea);
  if (to.overlay) {
    for (const auto& label : to.overlay(layout.chartArea)) paintLabel(cr, label);
  }
}

}  // namespace

void paintFrameBetween(cairo_t* cr, const ChartFrame& from, const ChartFrame& to, double t, Rect area) {
  // Nothing of a chart reaches past its area: titles of huge numbers or long labels would run over the page.
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.width, area.height);
  cairo_clip(cr);
  paintFrameInside(cr, from, to, t, area);
  cairo_restore(cr);
}

void paintFrame(cairo_t* cr, const ChartFrame& frame, Rect area) { paintFrameBetween(cr, frame, frame, 1, area); }

}  // namespace veltra::platform::chart
