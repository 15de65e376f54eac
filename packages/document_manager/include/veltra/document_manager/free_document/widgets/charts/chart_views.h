#pragma once
// The chart views: what a chart cell draws for its loaded data. Each kind computes its axis maximum, grid, number
// texts, radii and label places here and hands the rest to the chart layer, which draws alike on screen, into an
// image or onto a PDF page.

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/document_manager/free_document/widgets/charts/models/chart_data.h"
#include "veltra/platform/chart/chart.h"

namespace veltra::document_manager {

namespace pc = platform::chart;

// ---- bar

struct YAxisMagnitude {
  double divisor = 1;
  std::string suffix;
};

// The value axis: from min(0, the lowest rod end) up to the largest value (grouped) or the largest stacked total
// with its gaps (stacked), never below 0. Values that are not finite count as 0.
double barMaxY(const std::vector<BarChartGroup>& groups, const BarsAppearance& appearance, std::size_t seriesCount);
double barMinY(const std::vector<BarChartGroup>& groups, const BarsAppearance& appearance);
double barGridInterval(double maxY);
YAxisMagnitude yAxisMagnitude(double maxY);
std::string formatCompactNumber(double value, const YAxisMagnitude& magnitude);
double yAxisReservedSize(double maxY);
LabelAppearance resolvedLabelAppearance(LabelAppearance appearance, const std::vector<BarChartGroup>& groups);
double bottomTitlesReservedSize(LabelAppearance resolved);
std::string formatBarValue(double value);
// A category label as the bar chart lays it out (`slotWidth` cuts a one-line label).
pc::Label barCategoryLabel(const std::string& text, LabelAppearance resolved, double slotWidth);

// The category titles for groups that lie `spacing` pixels apart along the axis: the appearance, which an automatic
// one raises from horizontal to wrapped to tilted while the labels do not fit their room, and the step between the
// titles shown (1 shows each, 2 every second...), so that every title shown keeps a readable part of its text
// instead of all being cut to an ellipsis. `quarterTurn`: the categories run down the side, one line above the next.
struct CategoryTitlesFit {
  LabelAppearance appearance = LabelAppearance::horizontal;
  std::size_t step = 1;
  friend bool operator==(const CategoryTitlesFit&, const CategoryTitlesFit&) = default;
};
CategoryTitlesFit fitCategoryTitles(LabelAppearance appearance, const std::vector<BarChartGroup>& groups, double spacing,
                                    bool quarterTurn = false);
// How far apart the group centres of a bar chart lie along a plot `length` pixels long.
double barGroupSpacing(std::size_t groups, std::size_t series, const BarsAppearance& appearance, double length);

pc::ChartFrame barChartFrame(const BarChartData& data, const core::ColorScheme& scheme);

// ---- pie

struct PieRadii {
  double centerSpace = 0;
  double section = 0;
};
PieRadii pieRadii(const PieAppearance& appearance, double width, double height);
// The section's title, none when neither percentages nor values are shown.
std::optional<std::string> pieSectionTitle(const PieAppearance& appearance, double value, double total);

pc::ChartFrame pieChartFrame(const PieChartData& data, const core::ColorScheme& scheme);

// ---- radar

// Where each value label's centre goes in an area of that size, per data set and axis.
std::vector<std::vector<pc::Vec2>> radarValueLabelPoints(const RadarChartData& data, double width, double height);
std::string formatRadarValue(double value);

pc::ChartFrame radarChartFrame(const RadarChartData& data, const core::ColorScheme& scheme);

// ---- the cell's chart

// The frame for loaded data of the given chart type; an empty frame (nothing drawn) without a type or data.
pc::ChartFrame chartFrameFor(const ChartDataPtr& data, std::optional<ChartType> type,
                             const core::ColorScheme& scheme = core::lightColorScheme());

}  // namespace veltra::document_manager
