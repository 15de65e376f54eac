#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"

namespace veltra::document_manager {
namespace {

double radarFinite(double v) { return std::isfinite(v) ? v : 0.0; }

double radarMaxValue(const RadarChartData& data) {
  double max = 0;
  for (const auto& d : data.dataSets) {
    for (double v : d.values) max = std::max(max, radarFinite(v));
  }
  return max > 0 ? max : 1;
}

}  // namespace

std::string formatRadarValue(double value) {
  value = radarFinite(value);
  char buf[64];
  if (value == std::floor(value) && std::abs(value) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", value);
  else std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

std::vector<std::vector<pc::Vec2>> radarValueLabelPoints(const RadarChartData& data, double width, double height) {
  std::vector<std::vector<pc::Vec2>> out;
  const double max = radarMaxValue(data);
  const double r = 0.4 * std::min(width, height);
  const std::size_t n = data.axisLabels.size();
  if (n == 0) return out;
  for (const auto& d : data.dataSets) {
    std::vector<pc::Vec2> points;
    for (std::size_t j = 0; j < d.values.size(); ++j) {
      const double angle = j * 2 * std::numbers::pi / n - std::numbers::pi / 2;
      // Below zero the label stays at the centre, where the chart draws the entry.
      const double distance = std::max(0.0, radarFinite(d.values[j])) / max * r;
      points.push_back({width / 2 + std::cos(angle) * distance, height / 2 + std::sin(angle) * distance});
    }
    out.push_back(std::move(points));
  }
  return out;
}

pc::ChartFrame radarChartFrame(const RadarChartData& data, const core::ColorScheme& scheme) {
  pc::ChartFrame frame;
  const auto& metadata = *data.metadata;
  const auto& a = metadata.radarAppearance;
  if (metadata.title && !metadata.title->empty()) frame.title = *metadata.title;
  frame.showLegend = a.showLegend;
  for (const auto& d : data.dataSets) frame.legend.push_back({d.label, d.color.value});
  if (data.axisLabels.size() < 3 || data.dataSets.empty()) return frame;  // an empty box under title and legend

  const pc::Argb onSurface = scheme.onSurface.value;
  pc::RadarChartInput input;
  input.axisCount = data.axisLabels.size();
  input.tickCount = static_cast<int>(std::clamp<std::int64_t>(a.tickCount, 1, 100));
  input.gridColour = scheme.outlineVariant.value;
  input.tickColour = scheme.outlineVariant.value;
  input.gridWidth = input.tickWidth = 1;
  input.tickText = pc::TextStyle{"Sans", 10, 400, platform::scene::withAlpha(onSurface, 0.5)};
  input.titlePositionOffset = 0.2;
  const auto labels = data.axisLabels;
  const bool relative = a.relativeAxisLabels;
  input.titleBuilder = [labels, relative, onSurface](std::size_t i, double angleDegrees) {
    pc::Label label{pc::TextBlock{i < labels.size() ? labels[i] : "", pc::TextStyle{"Sans", 12, 400, onSurface}}};
    label.block.maxLines = 1;
    label.block.maxWidth = 160;
    if (relative && i < labels.size()) label.rotation = angleDegrees * std::numbers::pi / 180;
    return std::optional<pc::Label>(label);
  };
  const auto border = std::clamp(std::isfinite(a.borderOpacity) ? a.borderOpacity : 1.0, 0.0, 1.0);
  for (const auto& d : data.dataSets) {
    pc::RadarDataSet set;
    for (double v : d.values) set.values.push_back(radarFinite(v));
    set.fill = a.showFill ? d.fillColor.value : 0;
    set.border = a.showBorder ? platform::scene::withAlpha(d.color.value, border) : 0;
    set.borderWidth = std::max(0.0, radarFinite(a.borderWidth));
    set.entryRadius = a.showValueLabels ? 4 : 3;
    input.dataSets.push_back(std::move(set));
  }
  frame.chart = input;
  if (a.showValueLabels) {
    const RadarChartData copy = data;
    const pc::Argb surface = platform::scene::withAlpha(scheme.surface.value, 0.8);
    frame.overlay = [copy, surface](pc::Rect area) {
      std::vector<pc::PlacedLabel> out;
      const auto points = radarValueLabelPoints(copy, area.width, area.height);
      for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = 0; j < points[i].size(); ++j) {
          pc::Label label{pc::TextBlock{formatRadarValue(copy.dataSets[i].values[j]),
                                        pc::TextStyle{"Sans", 9, 500, copy.dataSets[i].color.value}}};
          label.background = surface;
          label.cornerRadius = 4;
          label.padLeft = label.padRight = 4;
          label.padTop = label.padBottom = 2;
          out.push_back(pc::PlacedLabel{label, {area.left + points[i][j].x, area.top + points[i][j].y}, 0,
                                        pc::labelSize(label), {}});
        }
      }
      return out;
    };
  }
  return frame;
}

pc::ChartFrame chartFrameFor(const ChartDataPtr& data, std::optional<ChartType> type, const core::ColorScheme& scheme) {
  if (!data || !type) return {};
  switch (*type) {
    case ChartType::bar:
      if (auto bar = std::dynamic_pointer_cast<const BarChartData>(data); bar && bar->metadata) return barChartFrame(*bar, scheme);
      break;
    case ChartType::pie:
      if (auto pie = std::dynamic_pointer_cast<const PieChartData>(data); pie && pie->metadata) return pieChartFrame(*pie, scheme);
      break;
    case ChartType::radar:
      if (auto radar = std::dynamic_pointer_cast<const RadarChartData>(data); radar && radar->metadata) {
        return radarChartFrame(*radar, scheme);
      }
      break;
  }
  return {};
}

}  // namespace veltra::document_manager
