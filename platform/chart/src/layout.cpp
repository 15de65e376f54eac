#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "veltra/platform/chart/chart.h"
#include "chart_math.h"

namespace veltra::platform::chart {
namespace {

using detail::finite;
using detail::kPi;


// Places a label already measured: measuring lays its text out, the dearest step with many labels.
PlacedLabel placeMeasured(const Label& label, Vec2 centre, Vec2 size, std::shared_ptr<const scene::KeptText> kept,
                          double extraRotation = 0) {
  return PlacedLabel{label, centre, label.rotation + extraRotation, size, std::move(kept)};
}

PlacedLabel place(const Label& label, Vec2 centre, double extraRotation = 0) {
  return PlacedLabel{label, centre, label.rotation + extraRotation, labelSize(label), {}};
}

// The value axis of a bar chart: values to pixels along the plot's height (unturned).
struct ValueAxis {
  double minY, maxY, top, bottom;
  // In halves, so that an axis from -1e308 to 1e308 does not overflow to infinity.
  double halfRange() const { return maxY / 2 - minY / 2 > 0 ? maxY / 2 - minY / 2 : 0.5; }
  double toPx(double v) const {
    v = std::clamp(finite(v), minY, std::max(minY, maxY));
    return bottom - (v / 2 - minY / 2) / halfRange() * (bottom - top);
  }
};

// Values from the minimum to the maximum at `interval`, then the maximum itself when the steps missed it.
std::vector<double> axisValues(double minY, double maxY, double interval) {
  std::vector<double> out;
  if (!(interval > 0) || !std::isfinite(interval)) return out;
  const double range = maxY - minY;
  if (range < 0) return out;
  const double steps = std::floor(range / interval + 1e-9);
  // A huge count of steps would be unreadable anyway: keep the layout bounded.
  if (steps > 1000) return {minY, maxY};
  for (int i = 0; i <= static_cast<int>(steps); ++i) out.push_back(minY + i * interval);
  if (out.empty() || std::abs(out.back() - maxY) > interval * 1e-6) out.push_back(maxY);
  return out;
}

// Room left between neighbouring category titles.
constexpr double kCategoryTitleGap = 2;

}  // namespace

namespace {

Vec2 measureLabel(const Label& label, std::shared_ptr<const scene::KeptText>* kept) {
  TextBlock block = label.block;
  double width = 0;
  if (label.boxWidth > 0) {
    block.maxWidth = label.boxWidth;
    width = label.boxWidth;
  }
  if (kept) *kept = nullptr;
  Vec2 text{0, 0};
  if (!block.text.empty()) text = kept ? scene::measureText(block, *kept) : scene::measureText(block);
  if (width == 0) width = text.x;
  return {width + label.padLeft + label.padRight, text.y + label.padTop + label.padBottom};
}

}  // namespace

Vec2 labelSize(const Label& label) { return measureLabel(label, nullptr); }

namespace {

// Gives a title at most `width` along its line, ending in an ellipsis where cut (on one line unless it wraps and a
// word still fits); true when that changed the label, which must then be measured again.
bool cutToWidth(Label& label, double width) {
  width = std::max(1.0, width - label.padLeft - label.padRight);
  const Label before = label;
  if (label.boxWidth > 0) {
    label.boxWidth = std::min(label.boxWidth, width);
  } else {
    label.block.maxWidth = label.block.maxWidth > 0 ? std::min(label.block.maxWidth, width) : width;
  }
  // Too narrow for a word, a wrapped title would break inside it: one line, then.
  if (label.block.maxLines <= 0 || width < 2 * label.block.style.size) label.block.maxLines = 1;
  return label.boxWidth != before.boxWidth || label.block.maxWidth != before.block.maxWidth ||
         label.block.maxLines != before.block.maxLines;
}

// Crowded titles would run into their neighbours. An upright title already kept to set lines is given its share
// before it is measured (one that fits is laid out as it was), so that most titles are measured once.
void fitBeforeMeasuring(Label& label, double share) {
  if (label.rotation == 0 && label.block.maxLines > 0 && !label.block.text.empty()) cutToWidth(label, share);
}

// Two titles turned alike, `share` apart along the axis, stay clear when their lines lie a height apart (tilted
// titles far enough apart) or when their widths fit along their lines; otherwise the title is cut to that width. A
// title turned across the axis keeps its width, which does not run along it. True when the label must be measured
// again.
bool fitAfterMeasuring(Label& label, Vec2 size, double share) {
  const double c = std::abs(std::cos(label.rotation)), s = std::abs(std::sin(label.rotation));
  if (!std::isfinite(c) || c < 1e-6 || label.block.text.empty()) return false;
  if (size.y <= share * s + 1e-9 || size.x <= share * c + 1e-9) return false;
  return cutToWidth(label, share * c);
}

}  // namespace

Vec2 labelSize(const Label& label, std::shared_ptr<const scene::KeptText>& kept) { return measureLabel(label, &kept); }

double readableRotation(double rotation) {
  if (!std::isfinite(rotation)) return 0;
  double r = std::remainder(rotation, 2 * kPi);  // in [-pi, pi]
  // Beyond a quarter turn either way the baseline points left and the text reads upside down.
  constexpr double eps = 1e-9;
  if (r > kPi / 2 + eps) r -= kPi;
  else if (r < -kPi / 2 - eps) r += kPi;
  return r;
}

Vec2 rotatedExtent(Vec2 size, double rotation) {
  const double c = std::abs(std::cos(rotation)), s = std::abs(std::sin(rotation));
  return {size.x * c + size.y * s, size.x * s + size.y * c};
}

double automaticInterval(double range, double lengthPx) {
  if (!(range > 0) || !std::isfinite(range) || !(lengthPx > 0)) return 1;
  const double raw = range * 50.0 / lengthPx;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * magnitude) return m * magnitude;
  }
  return 10 * magnitude;
}

BarLayout layoutBarChart(const BarChartInput& input, Rect area) {
  BarLayout out;
  // Lay the chart out upright in a box of the turned size, then turn every result a quarter clockwise.
  const Rect box = input.quarterTurn ? Rect{0, 0, area.height, area.width} : Rect{0, 0, area.width, area.height};
  auto toArea = [&](Vec2 p) {
    if (!input.quarterTurn) return Vec2{area.left + p.x, area.top + p.y};
    return Vec2{area.left + box.height - p.y, area.top + p.x};
  };
  auto rectToArea = [&](Rect r) {
    if (!input.quarterTurn) return Rect{area.left + r.left, area.top + r.top, r.width, r.height};
    return Rect{area.left + box.height - r.bottom(), area.top + r.left, r.height, r.width};
  };
  const double turn = input.quarterTurn ? kPi / 2 : 0;

  double lowest = 0;
  for (const auto& g : input.groups) {
    for (const auto& r : g.rods) lowest = std::min({lowest, finite(r.fromY), finite(r.toY)});
  }
  out.minY = input.minY ? finite(*input.minY) : lowest;
  out.maxY = std::max(out.minY, finite(input.maxY));

  const auto side = [](const AxisTitles& t) { return t.show ? std::max(0.0, finite(t.reservedSize)) : 0.0; };
  Rect plot{box.left + side(input.left), box.top + side(input.top), 0, 0};
  plot.width = std::max(0.0, box.width - side(input.left) - side(input.right));
  plot.height = std::max(0.0, box.height - side(input.top) - side(input.bottom));
  out.plot = rectToArea(plot);
  const ValueAxis axis{out.minY, out.maxY, plot.top, plot.bottom()};

  // Groups spread evenly: equal free space before, between and after them. Groups wider together than the plot are
  // narrowed alike, rods and the space between them, so that every group stays inside it.
  std::vector<double> widths;
  double total = 0;
  for (const auto& g : input.groups) {
    double w = 0;
    for (const auto& r : g.rods) w = input.stacked ? std::max(w, std::max(0.0, finite(r.width))) : w + std::max(0.0, finite(r.width));
    if (!input.stacked && g.rods.size() > 1) w += std::max(0.0, finite(input.barsSpace)) * (g.rods.size() - 1);
    widths.push_back(std::max(0.0, w));
    total += widths.back();
  }
  const double narrowing = total > plot.width && total > 0 ? plot.width / total : 1.0;
  for (auto& w : widths) w *= narrowing;
  total *= narrowing;
  const double barsSpace = std::max(0.0, finite(input.barsSpace)) * narrowing;
  const double gap = input.groups.empty() ? 0 : std::max(0.0, (plot.width - total) / (input.groups.size() + 1));
  double x = plot.left + gap;
  std::vector<double> centres;
  for (std::size_t gi = 0; gi < input.groups.size(); ++gi) {
    const auto& g = input.groups[gi];
    centres.push_back(x + widths[gi] / 2);
    double rx = x;
    for (std::size_t ri = 0; ri < g.rods.size(); ++ri) {
      const auto& r = g.rods[ri];
      const double w = std::max(0.0, finite(r.width)) * narrowing;
      const double left = input.stacked ? centres.back() - w / 2 : rx;
      const double y0 = axis.toPx(r.fromY), y1 = axis.toPx(r.toY);
      Rect rect{left, std::min(y0, y1), w, std::abs(y1 - y0)};
      out.rods.push_back({gi, ri, rectToArea(rect), std::min(std::max(0.0, finite(r.radius)), w / 2), r.colour});
      if (!input.stacked) rx += w + barsSpace;

      const bool labelled = std::find(g.labelledRods.begin(), g.labelledRods.end(), ri) != g.labelledRods.end();
      if (labelled && input.valueLabels.builder) {
        if (auto label = input.valueLabels.builder(gi, ri, r)) {
          std::shared_ptr<const scene::KeptText> kept;
          const Vec2 size = labelSize(*label, kept);
          const Vec2 ext = rotatedExtent(size, label->rotation);
          const bool down = finite(r.toY) < finite(r.fromY);
          const double end = y1;
          const double cy = down ? end + input.valueLabels.margin + ext.y / 2 : end - input.valueLabels.margin - ext.y / 2;
          out.valueLabels.push_back(placeMeasured(*label, toArea({left + w / 2, cy}), size, std::move(kept), turn));
        }
      }
    }
    x += widths[gi] + gap;
  }

  if (input.grid.show && input.grid.interval > 0) {
    for (double v : axisValues(out.minY, out.maxY, input.grid.interval)) {
      if (input.grid.filter && !input.grid.filter(v)) continue;
      const double y = axis.toPx(v);
      out.gridValues.push_back(v);
      out.gridLines.push_back({toArea({plot.left, y}), toArea({plot.right(), y})});
    }
  }

  // Value titles on the left and right, category titles at the bottom and top.
  auto valueSide = [&](const AxisTitles& t, bool leftSide) {
    if (!t.show || !t.builder) return;
    const double interval = t.interval > 0 ? t.interval : automaticInterval(out.maxY - out.minY, plot.height);
    for (double v : axisValues(out.minY, out.maxY, interval)) {
      auto label = t.builder(v);
      if (!label) continue;
      std::shared_ptr<const scene::KeptText> kept;
      const Vec2 size = labelSize(*label, kept);
      const Vec2 ext = rotatedExtent(size, label->rotation + turn);
      // The extent across the axis, in the upright box, is the turned label's along the other direction.
      const double across = input.quarterTurn ? ext.y : ext.x;
      const double cx = leftSide ? plot.left - t.space - across / 2 : plot.right() + t.space + across / 2;
      out.titles.push_back(placeMeasured(*label, toArea({cx, axis.toPx(v)}), size, std::move(kept), turn));
    }
  };
  // A category title's share of the axis: up to the nearer titled neighbour's centre, less a gap between titles. A
  // group left without a title lends its room to its neighbours.
  auto categoryShare = [&](const std::vector<std::optional<Label>>& labels, std::size_t gi) {
    double share = plot.width;
    for (std::size_t before = gi; before-- > 0;) {
      if (!labels[before]) continue;
      share = std::min(share, centres[gi] - centres[before]);
      break;
    }
    for (std::size_t after = gi + 1; after < centres.size(); ++after) {
      if (!labels[after]) continue;
      share = std::min(share, centres[after] - centres[gi]);
      break;
    }
    return std::max(0.0, share - kCategoryTitleGap);
  };
  auto categorySide = [&](const AxisTitles& t, bool bottomSide) {
    if (!t.show || !t.builder) return;
    std::vector<std::optional<Label>> labels;
    labels.reserve(input.groups.size());
    for (const auto& g : input.groups) labels.push_back(t.builder(g.x));
    for (std::size_t gi = 0; gi < input.groups.size(); ++gi) {
      auto& label = labels[gi];
      if (!label) continue;
      const double share = categoryShare(labels, gi);
      fitBeforeMeasuring(*label, share);
      std::shared_ptr<const scene::KeptText> kept;
      Vec2 size = labelSize(*label, kept);
      if (fitAfterMeasuring(*label, size, share)) size = labelSize(*label, kept);
      const Vec2 ext = rotatedExtent(size, label->rotation + turn);
      const double across = input.quarterTurn ? ext.x : ext.y;
      const double cy = bottomSide ? plot.bottom() + t.space + across / 2 : plot.top - t.space - across / 2;
      out.titles.push_back(placeMeasured(*label, toArea({centres[gi], cy}), size, std::move(kept), turn));
    }
  };
  valueSide(input.left, true);
  valueSide(input.right, false);
  categorySide(input.bottom, true);
  categorySide(input.top, false);
  return out;
}

PieLayout layoutPieChart(const PieChartInput& input, Rect area) {
  PieLayout out;
  out.centre = area.center();
  double total = 0;
  for (const auto& s : input.sections) total += std::max(0.0, finite(s.value));
  const double inner = std::max(0.0, finite(input.centerSpaceRadius));
  double angle = finite(input.startDegreeOffset) * kPi / 180;
  for (std::size_t i = 0; i < input.sections.size(); ++i) {
    const auto& s = input.sections[i];
    const double value = std::max(0.0, finite(s.value));
    const double sweep = total > 0 ? value / total * 2 * kPi : 0;
    const double outer = inner + std::max(0.0, finite(s.radius));
    if (sweep > 0) {
      out.sections.push_back({i, angle, sweep, inner, outer, s.colour});
      if (s.title) {
        const double mid = angle + sweep / 2;
        const double r = inner + (outer - inner) * s.titlePositionOffset;
        out.titles.push_back(place(*s.title, out.centre + Vec2{std::cos(mid), std::sin(mid)} * r));
      }
    }
    angle += sweep;
  }
  return out;
}

RadarLayout layoutRadarChart(const RadarChartInput& input, Rect area) {
  RadarLayout out;
  out.centre = area.center();
  std::size_t n = input.axisCount;
  if (n == 0) {
    for (const auto& d : input.dataSets) n = std::max(n, d.values.size());
  }
  if (n < 3 || input.dataSets.empty()) return out;
  out.radius = std::max(0.0, std::min(area.width, area.height) * input.radiusShare);
  double maxValue = 0;
  for (const auto& d : input.dataSets) {
    for (double v : d.values) maxValue = std::max(maxValue, finite(v));
  }
  out.maxValue = maxValue > 0 ? maxValue : 1;
  for (std::size_t j = 0; j < n; ++j) out.axisAngles.push_back(j * 2 * kPi / n - kPi / 2);
  auto point = [&](std::size_t j, double distance) {
    return out.centre + Vec2{std::cos(out.axisAngles[j]), std::sin(out.axisAngles[j])} * distance;
  };
  const int ticks = std::clamp(input.tickCount, 1, 100);
  for (int k = 1; k <= ticks; ++k) {
    std::vector<Vec2> ring;
    const double r = out.radius * k / ticks;
    for (std::size_t j = 0; j < n; ++j) ring.push_back(point(j, r));
    out.rings.push_back(std::move(ring));
    Label tick{TextBlock{"", input.tickText}};
    const double value = out.maxValue * k / ticks;
    char text[64];
    if (std::abs(value - std::round(value)) < 1e-9) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%.1f", value);
    tick.block.text = text;
    const Vec2 size = labelSize(tick);
    out.ticks.push_back(PlacedLabel{tick, point(0, r) + Vec2{size.x / 2 + 4, 0}, 0, size, {}});
  }
  for (std::size_t j = 0; j < n; ++j) out.axes.push_back({out.centre, point(j, out.radius)});
  for (const auto& d : input.dataSets) {
    std::vector<Vec2> pts;
    for (std::size_t j = 0; j < n; ++j) {
      const double v = j < d.values.size() ? std::max(0.0, finite(d.values[j])) : 0.0;
      pts.push_back(point(j, v / out.maxValue * out.radius));
    }
    out.entries.push_back(std::move(pts));
  }
  if (input.titleBuilder) {
    for (std::size_t j = 0; j < n; ++j) {
      const double degrees = out.axisAngles[j] * 180 / kPi + 90;
      if (auto label = input.titleBuilder(j, degrees)) {
        // Titles turned along the lower axes would read upside down: they keep their line, turned a half turn.
        if (label->rotation != 0) label->rotation = readableRotation(label->rotation);
        const Vec2 size = labelSize(*label);
        const Vec2 ext = rotatedExtent(size, label->rotation);
        const double reach = out.radius * (1 + input.titlePositionOffset);
        // Push the label out by half its extent along the axis so that it never covers the outer ring.
        const Vec2 dir{std::cos(out.axisAngles[j]), std::sin(out.axisAngles[j])};
        const double half = std::abs(dir.x) * ext.x / 2 + std::abs(dir.y) * ext.y / 2;
        out.titles.push_back(PlacedLabel{*label, point(j, reach) + dir * (half * 0.5), label->rotation, size, {}});
      }
    }
  }
  return out;
}

FrameLayout layoutFrame(const ChartFrame& frame, Rect area) {
  FrameLayout out;
  const auto& st = frame.style;
  Rect inner{area.left + st.inset, area.top + st.inset, std::max(0.0, area.width - 2 * st.inset),
             std::max(0.0, area.height - 2 * st.inset)};
  double y = inner.top;
  if (frame.title && !frame.title->empty()) {
    Label title{TextBlock{*frame.title, st.titleText, inner.width}};
    const Vec2 size = labelSize(title);
    out.title = PlacedLabel{title, {inner.left + size.x / 2, y + size.y / 2}, 0, size, {}};
    y += size.y + st.titleGap;
  }
  if (frame.showLegend) {
    double x = inner.left, runHeight = 0;
    bool any = false;
    for (std::size_t i = 0; i < frame.legend.size(); ++i) {
      Label name{TextBlock{frame.legend[i].name, st.legendText, std::max(1.0, inner.width - st.legendDot - st.legendDotGap), scene::TextAlign::left, 1}};
      const Vec2 size = labelSize(name);
      const double w = st.legendDot + st.legendDotGap + size.x;
      const double h = std::max(st.legendDot, size.y);
      if (x > inner.left && x + w > inner.right()) {
        x = inner.left;
        y += runHeight + st.legendRunSpacing;
        runHeight = 0;
      }
      Rect dot{x, y + (h - st.legendDot) / 2, st.legendDot, st.legendDot};
      const double nx = x + st.legendDot + st.legendDotGap;
      out.legend.push_back({i, dot, PlacedLabel{name, {nx + size.x / 2, y + h / 2}, 0, size, {}}});
      x += w + st.legendSpacing;
      runHeight = std::max(runHeight, h);
      any = true;
    }
    if (any) y += runHeight;
    y += st.legendGap;
  }
  out.chartArea = Rect{inner.left, y, inner.width, std::max(0.0, inner.bottom() - y)};
  return out;
}

}  // namespace veltra::platform::chart
