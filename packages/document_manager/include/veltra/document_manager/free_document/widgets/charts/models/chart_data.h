#pragma once
// What a chart cell draws, read from its data view by the loaders: immutable, made only by them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"

namespace veltra::document_manager {

struct ChartData {
  virtual ~ChartData() = default;
};
using ChartDataPtr = std::shared_ptr<const ChartData>;

struct BarChartSeries {
  std::string name;
  Color color;
  friend bool operator==(const BarChartSeries&, const BarChartSeries&) = default;
};

struct BarChartGroup {
  std::string label;
  std::optional<std::string> distinctKey;
  std::vector<double> values;  // one per series
  friend bool operator==(const BarChartGroup&, const BarChartGroup&) = default;
};

struct BarChartData final : ChartData {
  std::vector<BarChartSeries> series;
  std::vector<BarChartGroup> groups;
  std::shared_ptr<const BarChartMetadata> metadata;
};

struct PieChartSection {
  std::string label;
  std::optional<std::string> distinctKey;
  double value = 0;
  Color color;
  friend bool operator==(const PieChartSection&, const PieChartSection&) = default;
};

struct PieChartData final : ChartData {
  std::vector<PieChartSection> sections;
  std::shared_ptr<const PieChartMetadata> metadata;
};

struct RadarDataSet {
  std::string label;
  std::optional<std::string> distinctKey;
  std::vector<double> values;  // one per axis
  Color color;
  Color fillColor;  // the colour with the appearance's fill opacity
  friend bool operator==(const RadarDataSet&, const RadarDataSet&) = default;
};

struct RadarChartData final : ChartData {
  std::vector<std::string> axisLabels;
  std::vector<RadarDataSet> dataSets;
  std::shared_ptr<const RadarChartMetadata> metadata;
};

}  // namespace veltra::document_manager
