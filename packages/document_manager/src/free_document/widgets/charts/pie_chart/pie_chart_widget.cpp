#include <algorithm>
#include <cmath>
#include <cstdio>

#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"

namespace veltra::document_manager {
namespace {

double pieFinite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

PieRadii pieRadii(const PieAppearance& appearance, double width, double height) {
  const double side = std::max(0.0, std::min(width, height));
  PieRadii out;
  out.centerSpace = appearance.isDonut ? pieFinite(appearance.centerRadius) * side / 200 : 0;
  const double base = std::max(20.0, side / 2 - out.centerSpace - 10);
  out.section = appearance.explodedSlices ? base * 1.1 : base;
  return out;
}

std::optional<std::string> pieSectionTitle(const PieAppearance& appearance, double value, double total) {
  value = pieFinite(value);
  const double percentage = total > 0 ? value / total * 100 : 0;
  char pct[64], val[64];
  std::snprintf(pct, sizeof pct, "%.1f%%", percentage);
  std::snprintf(val, sizeof val, "%.0f", value);
  if (appearance.showPercentageLabels && appearance.showValueLabels) return std::string(pct) + "\n" + val;
  if (appearance.showPercentageLabels) return std::string(pct);
  if (appearance.showValueLabels) return std::string(val);
  return std::nullopt;
}

pc::ChartFrame pieChartFrame(const PieChartData& data, const core::ColorScheme&) {
  pc::ChartFrame frame;
  const auto& metadata = *data.metadata;
  const auto& a = metadata.pieAppearance;
  if (metadata.title && !metadata.title->empty()) frame.title = *metadata.title;
  frame.showLegend = a.showLegend;
  for (const auto& s : data.sections) frame.legend.push_back({s.label, s.color.value});
  const auto sections = data.sections;
  frame.build = [sections, a](pc::Rect area) {
    const PieRadii radii = pieRadii(a, area.width, area.height);
    double total = 0;
    for (const auto& s : sections) total += pieFinite(s.value);
    pc::PieChartInput input;
    input.centerSpaceRadius = radii.centerSpace;
    input.sectionsSpace = a.sectionSpace;
    for (const auto& s : sections) {
      pc::PieSection section;
      section.value = pieFinite(s.value);
      section.colour = s.color.value;
      section.radius = radii.section;
      if (auto title = pieSectionTitle(a, s.value, total)) {
        pc::Label label{pc::TextBlock{*title, pc::TextStyle{"Sans", 12, 700, 0xffffffff}}};
        label.block.align = platform::scene::TextAlign::center;
        section.title = label;
      }
      input.sections.push_back(std::move(section));
    }
    return pc::Chart(std::move(input));
  };
  return frame;
}

}  // namespace veltra::document_manager
