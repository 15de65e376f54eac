#include <cmath>

#include "veltra/platform/chart/chart.h"
#include "chart_math.h"

namespace veltra::platform::chart {
namespace {

using detail::finite;
using detail::kPi;

double mix(double a, double b, double t) { return finite(a) + (finite(b) - finite(a)) * t; }

BarChartInput lerpBar(const BarChartInput& a, const BarChartInput& b, double t) {
  BarChartInput out = b;
  out.maxY = mix(a.maxY, b.maxY, t);
  if (b.minY) out.minY = mix(a.minY.value_or(0), *b.minY, t);
  for (std::size_t g = 0; g < out.groups.size(); ++g) {
    for (std::size_t r = 0; r < out.groups[g].rods.size(); ++r) {
      auto& rod = out.groups[g].rods[r];
      const BarRod* old = g < a.groups.size() && r < a.groups[g].rods.size() ? &a.groups[g].rods[r] : nullptr;
      rod.fromY = mix(old ? old->fromY : 0, rod.fromY, t);
      rod.toY = mix(old ? old->toY : 0, rod.toY, t);
      if (old) rod.width = mix(old->width, rod.width, t);
    }
  }
  return out;
}

PieChartInput lerpPie(const PieChartInput& a, const PieChartInput& b, double t) {
  PieChartInput out = b;
  out.centerSpaceRadius = mix(a.centerSpaceRadius, b.centerSpaceRadius, t);
  out.sectionsSpace = mix(a.sectionsSpace, b.sectionsSpace, t);
  for (std::size_t i = 0; i < out.sections.size(); ++i) {
    auto& s = out.sections[i];
    const PieSection* old = i < a.sections.size() ? &a.sections[i] : nullptr;
    s.value = mix(old ? old->value : 0, s.value, t);
    if (old) s.radius = mix(old->radius, s.radius, t);
  }
  return out;
}

RadarChartInput lerpRadar(const RadarChartInput& a, const RadarChartInput& b, double t) {
  RadarChartInput out = b;
  for (std::size_t i = 0; i < out.dataSets.size(); ++i) {
    auto& d = out.dataSets[i];
    for (std::size_t j = 0; j < d.values.size(); ++j) {
      const bool had = i < a.dataSets.size() && j < a.dataSets[i].values.size();
      d.values[j] = mix(had ? a.dataSets[i].values[j] : 0, d.values[j], t);
    }
  }
  return out;
}

}  // namespace

Chart lerpChart(const Chart& from, const Chart& to, double t) {
  if (!(t < 1)) return to;
  if (!(t > 0)) t = 0;
  if (const auto* b = std::get_if<BarChartInput>(&to)) {
    const auto* a = std::get_if<BarChartInput>(&from);
    return lerpBar(a ? *a : BarChartInput{}, *b, t);
  }
  if (const auto* b = std::get_if<PieChartInput>(&to)) {
    const auto* a = std::get_if<PieChartInput>(&from);
    return lerpPie(a ? *a : PieChartInput{}, *b, t);
  }
  if (const auto* b = std::get_if<RadarChartInput>(&to)) {
    const auto* a = std::get_if<RadarChartInput>(&from);
    return lerpRadar(a ? *a : RadarChartInput{}, *b, t);
  }
  return to;
}

ChartFrame lerpFrame(const ChartFrame& from, const ChartFrame& to, double t) {
  ChartFrame out = to;
  out.chart = lerpChart(from.chart, to.chart, t);
  return out;
}

}  // namespace veltra::platform::chart
