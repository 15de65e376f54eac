#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"

namespace veltra::document_manager {
namespace {

double barFinite(double v) { return std::isfinite(v) ? v : 0.0; }
double barBounded(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

std::size_t barCharacterCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

pc::Argb barArgb(Color c) { return c.value; }

// The rods of one group: side by side from 0, or stacked one after another with gaps in value units.
std::vector<pc::BarRod> barRodsOf(const BarChartGroup& group, const std::vector<BarChartSeries>& series,
                                  const BarsAppearance& a) {
  std::vector<pc::BarRod> rods;
  const double radius = a.barRadius == BarRadius::rounded ? a.barWidth / 2 : 0;
  double start = 0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double v = i < group.values.size() ? barFinite(group.values[i]) : 0.0;
    pc::BarRod rod{0, v, a.barWidth, barArgb(series[i].color), radius};
    if (a.barChartType == BarChartType::stacked) {
      if (i > 0) start = barBounded(start + a.betweenSpace);
      rod.fromY = start;
      rod.toY = barBounded(start + v);
      start = rod.toY;
    }
    rods.push_back(rod);
  }
  return rods;
}

}  // namespace

double barMaxY(const std::vector<BarChartGroup>& groups, const BarsAppearance& appearance, std::size_t seriesCount) {
  double maxY = 0;
  for (const auto& g : groups) {
    if (appearance.barChartType == BarChartType::stacked) {
      double total = 0;
      for (double v : g.values) total += barFinite(v);
      if (seriesCount > 1) total += (seriesCount - 1) * appearance.betweenSpace;
      maxY = std::max(maxY, barBounded(total));
    } else {
      for (double v : g.values) maxY = std::max(maxY, barFinite(v));
    }
  }
  return maxY;
}

double barMinY(const std::vector<BarChartGroup>& groups, const BarsAppearance& appearance) {
  double minY = 0;
  std::vector<BarChartSeries> series;
  for (const auto& g : groups) {
    series.resize(std::max(series.size(), g.values.size()));
    for (const auto& rod : barRodsOf(g, series, appearance)) minY = std::min({minY, rod.fromY, rod.toY});
  }
  return minY;
}

double barGridInterval(double maxY) {
  if (maxY <= 0) return 1;
  if (maxY <= 0.5) return 0.1;
  if (maxY <= 1) return 0.2;
  if (maxY <= 5) return 1;
  if (maxY <= 10) return 2;
  if (maxY <= 50) return 10;
  if (maxY <= 100) return 20;
  if (maxY <= 500) return 100;
  if (maxY <= 1000) return 200;
  const double step = maxY / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
  return std::ceil(step / magnitude) * magnitude;
}

YAxisMagnitude yAxisMagnitude(double maxY) {
  if (maxY >= 1000000) return {1000000, "M"};
  if (maxY >= 1000) return {1000, "k"};
  return {1, ""};
}

std::string formatCompactNumber(double value, const YAxisMagnitude& magnitude) {
  const double x = barFinite(value) / magnitude.divisor;
  char buf[64];
  const double whole = std::round(x);  // halves away from zero
  if (std::abs(x - whole) < 0.0001) {
    std::snprintf(buf, sizeof buf, "%.0f", whole == 0 ? 0.0 : whole);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  }
  return buf + magnitude.suffix;
}

double yAxisReservedSize(double maxY) {
  const auto magnitude = yAxisMagnitude(maxY);
  const std::size_t count =
      magnitude.suffix.empty() ? formatCompactNumber(maxY, magnitude).size() : magnitude.suffix.size() + 3;
  return count * 8.0 + 8;
}

LabelAppearance resolvedLabelAppearance(LabelAppearance appearance, const std::vector<BarChartGroup>& groups) {
  if (appearance != LabelAppearance::auto_) return appearance;
  std::size_t longest = 0;
  for (const auto& g : groups) longest = std::max(longest, barCharacterCount(g.label));
  const double w = longest * 10 * 0.6;
  if (w <= 60) return LabelAppearance::horizontal;
  if (w <= 120) return LabelAppearance::wrapped;
  return LabelAppearance::tilted;
}

double bottomTitlesReservedSize(LabelAppearance resolved) {
  switch (resolved) {
    case LabelAppearance::wrapped: return 46;
    case LabelAppearance::tilted: return 70;
    default: return 30;
  }
}

std::string formatBarValue(double value) {
  value = barFinite(value);
  char buf[64];
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.3f", value);
  std::string out = buf;
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

namespace {

// The Part's estimate of a size-10 label's width: 6 pixels a character.
constexpr double kBarCharacterWidth = 10 * 0.6;
// A size-10 line, and the room kept between neighbouring titles.
constexpr double kBarTitleLine = 13;
constexpr double kBarTitleGap = 2;
// Cut titles keep about four characters and the ellipsis.
constexpr double kBarReadableWidth = 5 * kBarCharacterWidth;

double titleRoomNeeded(LabelAppearance appearance, double longestWidth, bool quarterTurn) {
  if (quarterTurn) return (appearance == LabelAppearance::wrapped ? 2 : 1) * kBarTitleLine + kBarTitleGap;
  if (appearance == LabelAppearance::tilted) return kBarTitleLine / std::sin(std::numbers::pi / 4) + kBarTitleGap;
  return std::min(longestWidth, kBarReadableWidth) + kBarTitleGap;
}

}  // namespace

CategoryTitlesFit fitCategoryTitles(LabelAppearance appearance, const std::vector<BarChartGroup>& groups, double spacing,
                                    bool quarterTurn) {
  CategoryTitlesFit fit;
  fit.appearance = resolvedLabelAppearance(appearance, groups);
  if (groups.empty()) return fit;
  std::size_t longest = 0;
  for (const auto& g : groups) longest = std::max(longest, barCharacterCount(g.label));
  const double width = longest * kBarCharacterWidth;
  spacing = std::isfinite(spacing) ? std::max(0.0, spacing) : 0.0;
  // Labels that would be cut where a turned or wrapped one keeps its text go up a step, as the longest label does.
  if (appearance == LabelAppearance::auto_ && !quarterTurn) {
    if (fit.appearance == LabelAppearance::horizontal && width + kBarTitleGap > spacing) {
      fit.appearance = LabelAppearance::wrapped;
    }
    if (fit.appearance == LabelAppearance::wrapped && 60 + kBarTitleGap > spacing) fit.appearance = LabelAppearance::tilted;
  }
  const double needed = titleRoomNeeded(fit.appearance, width, quarterTurn);
  if (spacing <= 0) {
    fit.step = groups.size();
  } else if (needed > spacing) {
    fit.step = std::min<std::size_t>(groups.size(), static_cast<std::size_t>(std::ceil(needed / spacing - 1e-9)));
  }
  fit.step = std::max<std::size_t>(1, fit.step);
  return fit;
}

double barGroupSpacing(std::size_t groups, std::size_t series, const BarsAppearance& a, double length) {
  if (groups == 0 || !(length > 0)) return 0;
  double width = std::max(0.0, barFinite(a.barWidth));
  if (a.barChartType != BarChartType::stacked && series > 1) {
    width = width * series + std::max(0.0, barFinite(a.betweenSpace)) * (series - 1);
  }
  // As the layer spreads them: equal room before, between and after the groups, narrowed alike when too wide.
  if (width * groups > length) return length / groups;
  return (length - width * groups) / (groups + 1) + width;
}

pc::Label barCategoryLabel(const std::string& text, LabelAppearance resolved, double slotWidth) {
  pc::Label label{pc::TextBlock{text, pc::TextStyle{"Sans", 10, 400, 0xff000000}}};
  label.block.maxLines = 1;
  label.block.align = platform::scene::TextAlign::center;
  switch (resolved) {
    case LabelAppearance::wrapped:
      label.boxWidth = 60;
      label.block.maxLines = 2;
      break;
    case LabelAppearance::tilted:
      label.boxWidth = 80;
      break;
    default:
      label.block.maxWidth = std::max(8.0, slotWidth);
      break;
  }
  return label;
}

pc::ChartFrame barChartFrame(const BarChartData& data, const core::ColorScheme& scheme) {
  pc::ChartFrame frame;
  const auto& metadata = *data.metadata;
  const auto& a = metadata.barsAppearance;
  if (metadata.title && !metadata.title->empty()) frame.title = *metadata.title;
  frame.showLegend = a.showLegend;
  for (const auto& s : data.series) frame.legend.push_back({s.name, barArgb(s.color)});

  const auto series = data.series;
  const auto groups = data.groups;
  const bool lines = metadata.showReferenceLines;
  const pc::Argb outline = scheme.outlineVariant.value;
  frame.build = [series, groups, a, lines, outline](pc::Rect area) {
    pc::BarChartInput input;
    const bool horizontal = a.orientation == BarChartOrientation::horizontal;
    const double turn = horizontal ? -std::numbers::pi / 2 : 0;
    input.quarterTurn = horizontal;
    input.stacked = a.barChartType == BarChartType::stacked;
    input.barsSpace = a.betweenSpace;
    input.maxY = barMaxY(groups, a, series.size());
    input.minY = barMinY(groups, a);
    const bool labelled = !input.stacked && a.showBarLabels;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      pc::BarGroup g{static_cast<double>(i), barRodsOf(groups[i], series, a), {}};
      if (labelled) {
        for (std::size_t r = 0; r < g.rods.size(); ++r) g.labelledRods.push_back(r);
      }
      input.groups.push_back(std::move(g));
    }
    if (labelled) {
      input.valueLabels.builder = [series, groups, turn, horizontal](std::size_t gi, std::size_t ri, const pc::BarRod&) {
        const double v = ri < groups[gi].values.size() ? groups[gi].values[ri] : 0.0;
        pc::Label label{pc::TextBlock{formatBarValue(v), pc::TextStyle{"Sans", 8, 700, barArgb(series[ri].color)}}};
        label.rotation = turn;
        if (horizontal) label.padRight = 4;
        return std::optional<pc::Label>(label);
      };
    }
    // The room along the category axis: the side's length less the value titles' reserved width.
    const double along = std::max(0.0, (horizontal ? area.height : area.width) - (lines ? yAxisReservedSize(input.maxY) : 0));
    const double slot = barGroupSpacing(groups.size(), series.size(), a, along);
    const auto fit = fitCategoryTitles(a.labelAppearance, groups, slot, horizontal);
    const auto resolved = fit.appearance;
    const std::size_t step = fit.step;
    input.bottom.show = true;
    input.bottom.reservedSize = horizontal ? 80 : bottomTitlesReservedSize(resolved);
    input.bottom.space = horizontal ? 0 : 20;
    input.bottom.builder = [groups, resolved, horizontal, turn, slot, step](double value) -> std::optional<pc::Label> {
      const auto index = static_cast<long long>(std::trunc(value));
      // Too many groups for a title each: every step-th one is titled, with the room of the ones left out.
      if (index >= 0 && static_cast<std::size_t>(index) % step != 0) return std::nullopt;
      const std::string text = index >= 0 && static_cast<std::size_t>(index) < groups.size() ? groups[index].label : "";
      auto label = barCategoryLabel(text, resolved, horizontal ? 80 : slot * step);
      label.rotation = horizontal ? turn : resolved == LabelAppearance::tilted ? -std::numbers::pi / 4 : 0;
      return std::optional<pc::Label>(label);
    };
    if (lines) {
      const double maxY = input.maxY;
      const auto magnitude = yAxisMagnitude(maxY);
      input.left.show = true;
      input.left.reservedSize = yAxisReservedSize(maxY);
      input.left.space = 8;
      input.left.builder = [maxY, magnitude, turn](double value) -> std::optional<pc::Label> {
        if (value == maxY) return std::nullopt;  // the maximum stays empty
        pc::Label label{pc::TextBlock{formatCompactNumber(value, magnitude), pc::TextStyle{"Sans", 10, 400, 0xff000000}}};
        label.block.maxLines = 1;
        label.rotation = turn;
        return label;
      };
      const double interval = barGridInterval(maxY);
      input.grid = pc::GridLines{true, interval,
                                [interval](double v) {
                                  const double q = v / interval;
                                  return std::abs(q - std::round(q)) < 0.0001;
                                },
                                outline, 1, {4, 8}};
    }
    return pc::Chart(std::move(input));
  };
  return frame;
}

}  // namespace veltra::document_manager
