#pragma once
// The settings of a chart cell (kind of chart, title, the data view columns it shows and how it looks) and their
// stored JSON: every key written in table order with "chart_type" first, read strictly, errors naming the record
// and the key. Records are immutable and shared; two records read from the same JSON are two records (no value
// equality), which is how a chart cell tells a record read anew from the one it holds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/document_manager/utils/json_reading.h"
#include "veltra/persistence/data_sources/schema.h"

namespace veltra::document_manager {

using core::Color;
using persistence::data_sources::FlatColumnPath;

enum class ChartType { bar, pie, radar };
enum class BarChartType { grouped, stacked };
enum class BarRadius { squared, rounded };
enum class BarChartOrientation { vertical, horizontal };
// `auto` is a C++ keyword: the member is auto_, its stored name stays "auto".
enum class LabelAppearance { auto_, horizontal, wrapped, tilted };

std::string_view chartTypeName(ChartType type);
std::string_view barChartTypeName(BarChartType type);
std::string_view barRadiusName(BarRadius radius);
std::string_view barChartOrientationName(BarChartOrientation orientation);
std::string_view labelAppearanceName(LabelAppearance appearance);

// The 15 opaque colours charts start from.
const std::vector<Color>& defaultChartColorPalette();

// Reads a stored colour: any JSON number, cut to a whole number, its low 32 bits as ARGB.
Color chartColorFromJson(const Json& value, const JsonFields& owner, std::string_view key);

// One chosen column of the chart's data view.
struct ChartDataViewColumnData {
  FlatColumnPath columnPath;
  std::optional<std::string> displayName;
  Color color;

  Json toJson() const;
  static ChartDataViewColumnData fromJson(const Json& json);
};

struct BarsAppearance {
  double barWidth = 5;
  double betweenSpace = 0.2;
  BarChartType barChartType = BarChartType::stacked;
  BarRadius barRadius = BarRadius::rounded;
  bool showBarLabels = true;
  BarChartOrientation orientation = BarChartOrientation::vertical;
  bool showLegend = true;
  LabelAppearance labelAppearance = LabelAppearance::auto_;

  // Width, spacing, type and corners are kept: change them by building a new value.
  BarsAppearance copyWith(std::optional<bool> showBarLabels = {}, std::optional<BarChartOrientation> orientation = {},
                          std::optional<bool> showLegend = {},
                          std::optional<LabelAppearance> labelAppearance = {}) const;
  Json toJson() const;
  static BarsAppearance fromJson(const Json& json);
  friend bool operator==(const BarsAppearance&, const BarsAppearance&) = default;
};

struct PieAppearance {
  bool showLegend = true;
  bool showPercentageLabels = true;
  bool showValueLabels = false;
  bool isDonut = false;
  bool explodedSlices = false;
  double centerRadius = 40;
  double sectionSpace = 0;
  std::vector<Color> colorPalette = defaultChartColorPalette();

  PieAppearance copyWith(std::optional<bool> showLegend = {}, std::optional<bool> showPercentageLabels = {},
                         std::optional<bool> showValueLabels = {}, std::optional<bool> isDonut = {},
                         std::optional<bool> explodedSlices = {}, std::optional<double> centerRadius = {},
                         std::optional<double> sectionSpace = {},
                         std::optional<std::vector<Color>> colorPalette = {}) const;
  Json toJson() const;
  static PieAppearance fromJson(const Json& json);
  friend bool operator==(const PieAppearance&, const PieAppearance&) = default;
};

struct RadarAppearance {
  bool showLegend = true;
  bool showFill = true;
  bool showBorder = true;
  double fillOpacity = 0.3;
  double borderOpacity = 1.0;
  double borderWidth = 2;
  std::int64_t tickCount = 5;
  std::vector<Color> colorPalette = defaultChartColorPalette();
  bool relativeAxisLabels = true;
  bool showValueLabels = false;

  // The tick count is kept.
  RadarAppearance copyWith(std::optional<bool> showLegend = {}, std::optional<bool> showFill = {},
                           std::optional<bool> showBorder = {}, std::optional<double> fillOpacity = {},
                           std::optional<double> borderOpacity = {}, std::optional<double> borderWidth = {},
                           std::optional<std::vector<Color>> colorPalette = {},
                           std::optional<bool> relativeAxisLabels = {},
                           std::optional<bool> showValueLabels = {}) const;
  Json toJson() const;
  static RadarAppearance fromJson(const Json& json);
  friend bool operator==(const RadarAppearance&, const RadarAppearance&) = default;
};

class CellChartMetadata;
using CellChartMetadataPtr = std::shared_ptr<const CellChartMetadata>;

// The plain record, and the base of the three kinds. A plain record without chart type is a chart not configured
// yet.
class CellChartMetadata {
 public:
  enum class Kind { plain, bar, pie, radar };

  explicit CellChartMetadata(std::optional<ChartType> chartType = std::nullopt) : chartType(chartType) {}
  virtual ~CellChartMetadata() = default;
  CellChartMetadata(const CellChartMetadata&) = default;
  CellChartMetadata& operator=(const CellChartMetadata&) = delete;

  const std::optional<ChartType> chartType;

  virtual Kind kind() const { return Kind::plain; }
  // The plain record's keys, then the kind's own put into them: "chart_type" stays first.
  virtual Json toJson() const;
  // A record of the same kind with every field copied and only the chart type changed.
  virtual CellChartMetadataPtr updateChartType(ChartType type) const;

  // Reads a cell's whole metadata map (a null or empty map is a plain record without chart type).
  static CellChartMetadataPtr fromJson(const Json& map);
  // Only "chart_type" is looked at.
  static CellChartMetadataPtr fromJsonPlain(const Json& map);

 protected:
  Json plainJson() const;
};

class BarChartMetadata final : public CellChartMetadata {
 public:
  BarChartMetadata(std::optional<ChartType> chartType, std::optional<std::string> title,
                   std::vector<ChartDataViewColumnData> labelsColumns,
                   std::vector<ChartDataViewColumnData> valuesColumns, BarsAppearance barsAppearance,
                   bool showReferenceLines, bool distinctByLabel);

  const std::optional<std::string> title;
  const std::vector<ChartDataViewColumnData> labelsColumns;
  const std::vector<ChartDataViewColumnData> valuesColumns;
  const BarsAppearance barsAppearance;
  const bool showReferenceLines;
  const bool distinctByLabel;

  Kind kind() const override { return Kind::bar; }
  Json toJson() const override;
  CellChartMetadataPtr updateChartType(ChartType type) const override;
  // Omitted or none keeps the current value, so a copy cannot clear the title.
  std::shared_ptr<const BarChartMetadata> copyWith(
      std::optional<ChartType> chartType = {}, std::optional<std::string> title = {},
      std::optional<std::vector<ChartDataViewColumnData>> labelsColumns = {},
      std::optional<std::vector<ChartDataViewColumnData>> valuesColumns = {},
      std::optional<BarsAppearance> barsAppearance = {}, std::optional<bool> showReferenceLines = {},
      std::optional<bool> distinctByLabel = {}) const;
  static std::shared_ptr<const BarChartMetadata> fromJson(const Json& map);

 private:
  Json ownJson() const;
};

class PieChartMetadata final : public CellChartMetadata {
 public:
  PieChartMetadata(std::optional<ChartType> chartType, std::optional<std::string> title,
                   std::optional<ChartDataViewColumnData> labelColumn,
                   std::optional<ChartDataViewColumnData> valueColumn, PieAppearance pieAppearance,
                   bool distinctByLabel);

  const std::optional<std::string> title;
  const std::optional<ChartDataViewColumnData> labelColumn;
  const std::optional<ChartDataViewColumnData> valueColumn;
  const PieAppearance pieAppearance;
  const bool distinctByLabel;

  Kind kind() const override { return Kind::pie; }
  Json toJson() const override;
  CellChartMetadataPtr updateChartType(ChartType type) const override;
  std::shared_ptr<const PieChartMetadata> copyWith(std::optional<ChartType> chartType = {},
                                                   std::optional<std::string> title = {},
                                                   std::optional<ChartDataViewColumnData> labelColumn = {},
                                                   std::optional<ChartDataViewColumnData> valueColumn = {},
                                                   std::optional<PieAppearance> pieAppearance = {},
                                                   std::optional<bool> distinctByLabel = {}) const;
  static std::shared_ptr<const PieChartMetadata> fromJson(const Json& map);

 private:
  Json ownJson() const;
};

class RadarChartMetadata final : public CellChartMetadata {
 public:
  RadarChartMetadata(std::optional<ChartType> chartType, std::optional<std::string> title,
                     std::optional<ChartDataViewColumnData> labelColumn,
                     std::vector<ChartDataViewColumnData> valuesColumns, RadarAppearance radarAppearance,
                     bool distinctByLabel);

  const std::optional<std::string> title;
  const std::optional<ChartDataViewColumnData> labelColumn;
  const std::vector<ChartDataViewColumnData> valuesColumns;
  const RadarAppearance radarAppearance;
  const bool distinctByLabel;

  Kind kind() const override { return Kind::radar; }
  Json toJson() const override;
  CellChartMetadataPtr updateChartType(ChartType type) const override;
  std::shared_ptr<const RadarChartMetadata> copyWith(
      std::optional<ChartType> chartType = {}, std::optional<std::string> title = {},
      std::optional<ChartDataViewColumnData> labelColumn = {},
      std::optional<std::vector<ChartDataViewColumnData>> valuesColumns = {},
      std::optional<RadarAppearance> radarAppearance = {}, std::optional<bool> distinctByLabel = {}) const;
  static std::shared_ptr<const RadarChartMetadata> fromJson(const Json& map);

 private:
  Json ownJson() const;
};

// The chart type a kind of record stands for (none for the plain record).
std::optional<ChartType> chartTypeOfKind(CellChartMetadata::Kind kind);

}  // namespace veltra::document_manager
