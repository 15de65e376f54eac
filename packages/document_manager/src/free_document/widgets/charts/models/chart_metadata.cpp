#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"

#include <cmath>

namespace veltra::document_manager {
namespace {

template <class E, std::size_t N>
using ChartNameTable = std::array<std::pair<E, std::string_view>, N>;

constexpr ChartNameTable<ChartType, 3> kChartTypes{{{ChartType::bar, "bar"}, {ChartType::pie, "pie"}, {ChartType::radar, "radar"}}};
constexpr ChartNameTable<BarChartType, 2> kBarChartTypes{{{BarChartType::grouped, "grouped"}, {BarChartType::stacked, "stacked"}}};
constexpr ChartNameTable<BarRadius, 2> kBarRadii{{{BarRadius::squared, "squared"}, {BarRadius::rounded, "rounded"}}};
constexpr ChartNameTable<BarChartOrientation, 2> kBarOrientations{
    {{BarChartOrientation::vertical, "vertical"}, {BarChartOrientation::horizontal, "horizontal"}}};
constexpr ChartNameTable<LabelAppearance, 4> kLabelAppearances{{{LabelAppearance::auto_, "auto"},
                                                           {LabelAppearance::horizontal, "horizontal"},
                                                           {LabelAppearance::wrapped, "wrapped"},
                                                           {LabelAppearance::tilted, "tilted"}}};

template <class E, std::size_t N>
std::string_view chartNameOf(const ChartNameTable<E, N>& table, E value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return "";
}

template <class E, std::size_t N>
std::string chartNamesOf(const ChartNameTable<E, N>& table) {
  std::string out;
  for (const auto& [v, name] : table) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A present value must be one of the table's names; a wrong name is never replaced by a default.
template <class E, std::size_t N>
E chartEnumOf(const JsonFields& f, std::string_view key, const ChartNameTable<E, N>& table) {
  const Json& v = f.required(key);
  if (!v.is_string()) f.fail(key, "must be a text, not " + jsonKind(v));
  const auto text = v.get<std::string>();
  for (const auto& [value, name] : table) {
    if (name == text) return value;
  }
  f.fail(key, "\"" + text + "\" is not one of " + chartNamesOf(table));
}

template <class E, std::size_t N>
std::optional<E> chartOptionalEnumOf(const JsonFields& f, std::string_view key, const ChartNameTable<E, N>& table) {
  if (!f.has(key)) return std::nullopt;
  return chartEnumOf(f, key, table);
}

Json chartColorsJson(const std::vector<Color>& colors) {
  Json out = Json::array();
  for (Color c : colors) out.push_back(static_cast<std::int64_t>(c.value));
  return out;
}

std::optional<std::vector<Color>> chartOptionalColors(const JsonFields& f, std::string_view key) {
  const Json* v = f.optional(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) f.fail(key, "must be a list, not " + jsonKind(*v));
  std::vector<Color> out;
  out.reserve(v->size());
  for (const auto& item : *v) out.push_back(chartColorFromJson(item, f, key));
  return out;
}

Json chartColumnsJson(const std::vector<ChartDataViewColumnData>& columns) {
  Json out = Json::array();
  for (const auto& c : columns) out.push_back(c.toJson());
  return out;
}

const Json& chartObjectAt(const JsonFields& f, std::string_view key) {
  const Json& v = f.required(key);
  if (!v.is_object()) f.fail(key, "must be an object, not " + jsonKind(v));
  return v;
}

std::vector<ChartDataViewColumnData> chartColumnsAt(const JsonFields& f, std::string_view key) {
  const Json& v = f.required(key);
  if (!v.is_array()) f.fail(key, "must be a list, not " + jsonKind(v));
  std::vector<ChartDataViewColumnData> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_object()) f.fail(key, "must hold column objects, not " + jsonKind(item));
    out.push_back(ChartDataViewColumnData::fromJson(item));
  }
  return out;
}

std::optional<ChartDataViewColumnData> chartOptionalColumnAt(const JsonFields& f, std::string_view key) {
  const Json* v = f.optional(key);
  if (!v) return std::nullopt;
  if (!v->is_object()) f.fail(key, "must be an object, not " + jsonKind(*v));
  return ChartDataViewColumnData::fromJson(*v);
}

Json chartOptionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::string_view chartTypeName(ChartType type) { return chartNameOf(kChartTypes, type); }
std::string_view barChartTypeName(BarChartType type) { return chartNameOf(kBarChartTypes, type); }
std::string_view barRadiusName(BarRadius radius) { return chartNameOf(kBarRadii, radius); }
std::string_view barChartOrientationName(BarChartOrientation orientation) { return chartNameOf(kBarOrientations, orientation); }
std::string_view labelAppearanceName(LabelAppearance appearance) { return chartNameOf(kLabelAppearances, appearance); }

const std::vector<Color>& defaultChartColorPalette() {
  static const std::vector<Color> palette{
      Color(0xFF1F4FD8), Color(0xFF0F6CBD), Color(0xFF2C5F7A), Color(0xFF0B5D5B), Color(0xFF1B2F6B),
      Color(0xFF1E6F4D), Color(0xFF145A3A), Color(0xFF4F6B2F), Color(0xFFA24B2A), Color(0xFF7C3F1D),
      Color(0xFFC30000), Color(0xFF3F3C73), Color(0xFF2D2A6E), Color(0xFF3A4A5E), Color(0xFF2F3B46)};
  return palette;
}

Color chartColorFromJson(const Json& value, const JsonFields& owner, std::string_view key) {
  if (value.is_number_unsigned()) return Color(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  if (value.is_number_integer()) return Color(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) owner.fail(key, "is not a colour");
    // The low 32 bits of the whole number, for numbers of any size.
    double low = std::fmod(std::trunc(d), 4294967296.0);
    if (low < 0) low += 4294967296.0;
    return Color(static_cast<std::uint32_t>(low));
  }
  owner.fail(key, "must be a colour number, not " + jsonKind(value));
}

Json ChartDataViewColumnData::toJson() const {
  return Json{{"column_path", columnPath.toJson()},
              {"display_name", chartOptionalText(displayName)},
              {"color", static_cast<std::int64_t>(color.value)}};
}

ChartDataViewColumnData ChartDataViewColumnData::fromJson(const Json& json) {
  JsonFields f(json, "ChartDataViewColumnData");
  ChartDataViewColumnData out;
  const Json& path = chartObjectAt(f, "column_path");
  try {
    out.columnPath = FlatColumnPath::fromJson(nlohmann::json::parse(path.dump()));
  } catch (const std::exception& e) {
    f.fail("column_path", std::string("is not a column path: ") + e.what());
  }
  out.displayName = f.optionalText("display_name");
  out.color = chartColorFromJson(f.required("color"), f, "color");
  return out;
}

BarsAppearance BarsAppearance::copyWith(std::optional<bool> showBarLabels_, std::optional<BarChartOrientation> orientation_,
                                        std::optional<bool> showLegend_,
                                        std::optional<LabelAppearance> labelAppearance_) const {
  BarsAppearance out = *this;
  if (showBarLabels_) out.showBarLabels = *showBarLabels_;
  if (orientation_) out.orientation = *orientation_;
  if (showLegend_) out.showLegend = *showLegend_;
  if (labelAppearance_) out.labelAppearance = *labelAppearance_;
  return out;
}

Json BarsAppearance::toJson() const {
  return Json{{"bar_width", barWidth},
              {"between_space", betweenSpace},
              {"bar_chart_type", barChartTypeName(barChartType)},
              {"bar_radius", barRadiusName(barRadius)},
              {"show_bar_labels", showBarLabels},
              {"orientation", barChartOrientationName(orientation)},
              {"show_legend", showLegend},
              {"label_appearance", labelAppearanceName(labelAppearance)}};
}

BarsAppearance BarsAppearance::fromJson(const Json& json) {
  JsonFields f(json, "BarsAppearance");
  BarsAppearance out;
  out.barWidth = f.real("bar_width");
  out.betweenSpace = f.real("between_space");
  out.barChartType = chartEnumOf(f, "bar_chart_type", kBarChartTypes);
  out.barRadius = chartEnumOf(f, "bar_radius", kBarRadii);
  out.showBarLabels = f.optionalFlag("show_bar_labels").value_or(true);
  out.orientation = chartOptionalEnumOf(f, "orientation", kBarOrientations).value_or(BarChartOrientation::vertical);
  out.showLegend = f.optionalFlag("show_legend").value_or(true);
  out.labelAppearance = chartOptionalEnumOf(f, "label_appearance", kLabelAppearances).value_or(LabelAppearance::auto_);
  return out;
}

PieAppearance PieAppearance::copyWith(std::optional<bool> showLegend_, std::optional<bool> showPercentageLabels_,
                                      std::optional<bool> showValueLabels_, std::optional<bool> isDonut_,
                                      std::optional<bool> explodedSlices_, std::optional<double> centerRadius_,
                                      std::optional<double> sectionSpace_,
                                      std::optional<std::vector<Color>> colorPalette_) const {
  PieAppearance out = *this;
  if (showLegend_) out.showLegend = *showLegend_;
  if (showPercentageLabels_) out.showPercentageLabels = *showPercentageLabels_;
  if (showValueLabels_) out.showValueLabels = *showValueLabels_;
  if (isDonut_) out.isDonut = *isDonut_;
  if (explodedSlices_) out.explodedSlices = *explodedSlices_;
  if (centerRadius_) out.centerRadius = *centerRadius_;
  if (sectionSpace_) out.sectionSpace = *sectionSpace_;
  if (colorPalette_) out.colorPalette = std::move(*colorPalette_);
  return out;
}

Json PieAppearance::toJson() const {
  return Json{{"show_legend", showLegend},
              {"show_percentage_labels", showPercentageLabels},
              {"show_value_labels", showValueLabels},
              {"is_donut", isDonut},
              {"exploded_slices", explodedSlices},
              {"center_radius", centerRadius},
              {"section_space", sectionSpace},
              {"color_palette", chartColorsJson(colorPalette)}};
}

PieAppearance PieAppearance::fromJson(const Json& json) {
  JsonFields f(json, "PieAppearance");
  PieAppearance out;
  out.showLegend = f.flag("show_legend");
  out.showPercentageLabels = f.flag("show_percentage_labels");
  out.showValueLabels = f.flag("show_value_labels");
  out.isDonut = f.flag("is_donut");
  out.explodedSlices = f.flag("exploded_slices");
  out.centerRadius = f.real("center_radius");
  out.sectionSpace = f.real("section_space");
  out.colorPalette = chartOptionalColors(f, "color_palette").value_or(defaultChartColorPalette());
  return out;
}

RadarAppearance RadarAppearance::copyWith(std::optional<bool> showLegend_, std::optional<bool> showFill_,
                                          std::optional<bool> showBorder_, std::optional<double> fillOpacity_,
                                          std::optional<double> borderOpacity_, std::optional<double> borderWidth_,
                                          std::optional<std::vector<Color>> colorPalette_,
                                          std::optional<bool> relativeAxisLabels_,
                                          std::optional<bool> showValueLabels_) const {
  RadarAppearance out = *this;
  if (showLegend_) out.showLegend = *showLegend_;
  if (showFill_) out.showFill = *showFill_;
  if (showBorder_) out.showBorder = *showBorder_;
  if (fillOpacity_) out.fillOpacity = *fillOpacity_;
  if (borderOpacity_) out.borderOpacity = *borderOpacity_;
  if (borderWidth_) out.borderWidth = *borderWidth_;
  if (colorPalette_) out.colorPalette = std::move(*colorPalette_);
  if (relativeAxisLabels_) out.relativeAxisLabels = *relativeAxisLabels_;
  if (showValueLabels_) out.showValueLabels = *showValueLabels_;
  return out;
}

Json RadarAppearance::toJson() const {
  return Json{{"show_legend", showLegend},
              {"show_fill", showFill},
              {"show_border", showBorder},
              {"fill_opacity", fillOpacity},
              {"border_opacity", borderOpacity},
              {"border_width", borderWidth},
              {"tick_count", tickCount},
              {"color_palette", chartColorsJson(colorPalette)},
              {"relative_axis_labels", relativeAxisLabels},
              {"show_value_labels", showValueLabels}};
}

RadarAppearance RadarAppearance::fromJson(const Json& json) {
  JsonFields f(json, "RadarAppearance");
  RadarAppearance out;
  out.showLegend = f.flag("show_legend");
  out.showFill = f.flag("show_fill");
  out.showBorder = f.flag("show_border");
  out.fillOpacity = f.real("fill_opacity");
  out.borderOpacity = f.optionalReal("border_opacity").value_or(1.0);
  out.borderWidth = f.real("border_width");
  out.tickCount = f.integer("tick_count");
  out.colorPalette = chartOptionalColors(f, "color_palette").value_or(defaultChartColorPalette());
  out.relativeAxisLabels = f.optionalFlag("relative_axis_labels").value_or(true);
  out.showValueLabels = f.optionalFlag("show_value_labels").value_or(false);
  return out;
}

std::optional<ChartType> chartTypeOfKind(CellChartMetadata::Kind kind) {
  switch (kind) {
    case CellChartMetadata::Kind::bar: return ChartType::bar;
    case CellChartMetadata::Kind::pie: return ChartType::pie;
    case CellChartMetadata::Kind::radar: return ChartType::radar;
    case CellChartMetadata::Kind::plain: break;
  }
  return std::nullopt;
}

Json CellChartMetadata::plainJson() const {
  return Json{{"chart_type", chartType ? Json(std::string(chartTypeName(*chartType))) : Json(nullptr)}};
}

Json CellChartMetadata::toJson() const { return plainJson(); }

CellChartMetadataPtr CellChartMetadata::updateChartType(ChartType type) const {
  return std::make_shared<const CellChartMetadata>(type);
}

CellChartMetadataPtr CellChartMetadata::fromJsonPlain(const Json& map) {
  if (map.is_null()) return std::make_shared<const CellChartMetadata>();
  JsonFields f(map, "CellChartMetadata");
  return std::make_shared<const CellChartMetadata>(chartOptionalEnumOf(f, "chart_type", kChartTypes));
}

CellChartMetadataPtr CellChartMetadata::fromJson(const Json& map) {
  if (map.is_null()) return std::make_shared<const CellChartMetadata>();
  JsonFields f(map, "CellChartMetadata");
  std::optional<ChartType> type;
  if (const Json* v = f.optional("chart_type")) {
    if (!v->is_string()) f.fail("chart_type", "must be a text, not " + jsonKind(*v));
    const auto name = v->get<std::string>();
    for (const auto& [value, text] : kChartTypes) {
      if (text == name) type = value;
    }
    if (!type) f.fail("chart_type", "\"" + name + "\" is not a supported chart type (" + chartNamesOf(kChartTypes) + ")");
  }
  if (!type) return std::make_shared<const CellChartMetadata>();
  switch (*type) {
    case ChartType::bar: return BarChartMetadata::fromJson(map);
    case ChartType::pie: return PieChartMetadata::fromJson(map);
    case ChartType::radar: return RadarChartMetadata::fromJson(map);
  }
  return std::make_shared<const CellChartMetadata>();
}

// --- bar

BarChartMetadata::BarChartMetadata(std::optional<ChartType> chartType_, std::optional<std::string> title_,
                                   std::vector<ChartDataViewColumnData> labelsColumns_,
                                   std::vector<ChartDataViewColumnData> valuesColumns_, BarsAppearance barsAppearance_,
                                   bool showReferenceLines_, bool distinctByLabel_)
    : CellChartMetadata(chartType_.value_or(ChartType::bar)),
      title(std::move(title_)),
      labelsColumns(std::move(labelsColumns_)),
      valuesColumns(std::move(valuesColumns_)),
      barsAppearance(std::move(barsAppearance_)),
      showReferenceLines(showReferenceLines_),
      distinctByLabel(distinctByLabel_) {}

Json BarChartMetadata::ownJson() const {
  return Json{{"chart_type", std::string(chartTypeName(chartType.value_or(ChartType::bar)))},
              {"title", chartOptionalText(title)},
              {"labels_columns", chartColumnsJson(labelsColumns)},
              {"values_columns", chartColumnsJson(valuesColumns)},
              {"bars_appearance", barsAppearance.toJson()},
              {"show_reference_lines", showReferenceLines},
              {"distinct_by_label", distinctByLabel}};
}

Json BarChartMetadata::toJson() const {
  Json out = plainJson();
  const Json own = ownJson();
  for (const auto& [key, value] : own.items()) out[key] = value;
  return out;
}

CellChartMetadataPtr BarChartMetadata::updateChartType(ChartType type) const { return copyWith(type); }

std::shared_ptr<const BarChartMetadata> BarChartMetadata::copyWith(
    std::optional<ChartType> chartType_, std::optional<std::string> title_,
    std::optional<std::vector<ChartDataViewColumnData>> labelsColumns_,
    std::optional<std::vector<ChartDataViewColumnData>> valuesColumns_, std::optional<BarsAppearance> barsAppearance_,
    std::optional<bool> showReferenceLines_, std::optional<bool> distinctByLabel_) const {
  return std::make_shared<const BarChartMetadata>(
      chartType_ ? chartType_ : chartType, title_ ? title_ : title, labelsColumns_.value_or(labelsColumns),
      valuesColumns_.value_or(valuesColumns), barsAppearance_.value_or(barsAppearance),
      showReferenceLines_.value_or(showReferenceLines), distinctByLabel_.value_or(distinctByLabel));
}

std::shared_ptr<const BarChartMetadata> BarChartMetadata::fromJson(const Json& map) {
  JsonFields f(map, "BarChartMetadata");
  const auto type = chartOptionalEnumOf(f, "chart_type", kChartTypes);
  auto labels = chartColumnsAt(f, "labels_columns");
  auto values = chartColumnsAt(f, "values_columns");
  auto title = f.optionalText("title");
  auto appearance = BarsAppearance::fromJson(chartObjectAt(f, "bars_appearance"));
  const bool lines = f.flag("show_reference_lines");
  const bool distinct = f.optionalFlag("distinct_by_label").value_or(true);
  return std::make_shared<const BarChartMetadata>(type, std::move(title), std::move(labels), std::move(values),
                                                  std::move(appearance), lines, distinct);
}

// --- pie

PieChartMetadata::PieChartMetadata(std::optional<ChartType> chartType_, std::optional<std::string> title_,
                                   std::optional<ChartDataViewColumnData> labelColumn_,
                                   std::optional<ChartDataViewColumnData> valueColumn_, PieAppearance pieAppearance_,
                                   bool distinctByLabel_)
    : CellChartMetadata(chartType_.value_or(ChartType::pie)),
      title(std::move(title_)),
      labelColumn(std::move(labelColumn_)),
      valueColumn(std::move(valueColumn_)),
      pieAppearance(std::move(pieAppearance_)),
      distinctByLabel(distinctByLabel_) {}

Json PieChartMetadata::ownJson() const {
  return Json{{"chart_type", std::string(chartTypeName(chartType.value_or(ChartType::pie)))},
              {"title", chartOptionalText(title)},
              {"label_column", labelColumn ? labelColumn->toJson() : Json(nullptr)},
              {"value_column", valueColumn ? valueColumn->toJson() : Json(nullptr)},
              {"pie_appearance", pieAppearance.toJson()},
              {"distinct_by_label", distinctByLabel}};
}

Json PieChartMetadata::toJson() const {
  Json out = plainJson();
  const Json own = ownJson();
  for (const auto& [key, value] : own.items()) out[key] = value;
  return out;
}

CellChartMetadataPtr PieChartMetadata::updateChartType(ChartType type) const { return copyWith(type); }

std::shared_ptr<const PieChartMetadata> PieChartMetadata::copyWith(std::optional<ChartType> chartType_,
                                                                   std::optional<std::string> title_,
                                                                   std::optional<ChartDataViewColumnData> labelColumn_,
                                                                   std::optional<ChartDataViewColumnData> valueColumn_,
                                                                   std::optional<PieAppearance> pieAppearance_,
                                                                   std::optional<bool> distinctByLabel_) const {
  return std::make_shared<const PieChartMetadata>(
      chartType_ ? chartType_ : chartType, title_ ? title_ : title, labelColumn_ ? labelColumn_ : labelColumn,
      valueColumn_ ? valueColumn_ : valueColumn, pieAppearance_.value_or(pieAppearance),
      distinctByLabel_.value_or(distinctByLabel));
}

std::shared_ptr<const PieChartMetadata> PieChartMetadata::fromJson(const Json& map) {
  JsonFields f(map, "PieChartMetadata");
  const auto type = chartOptionalEnumOf(f, "chart_type", kChartTypes);
  auto title = f.optionalText("title");
  auto label = chartOptionalColumnAt(f, "label_column");
  auto value = chartOptionalColumnAt(f, "value_column");
  auto appearance = PieAppearance::fromJson(chartObjectAt(f, "pie_appearance"));
  const bool distinct = f.optionalFlag("distinct_by_label").value_or(true);
  return std::make_shared<const PieChartMetadata>(type, std::move(title), std::move(label), std::move(value),
                                                  std::move(appearance), distinct);
}

// --- radar

RadarChartMetadata::RadarChartMetadata(std::optional<ChartType> chartType_, std::optional<std::string> title_,
                                       std::optional<ChartDataViewColumnData> labelColumn_,
                                       std::vector<ChartDataViewColumnData> valuesColumns_,
                                       RadarAppearance radarAppearance_, bool distinctByLabel_)
    : CellChartMetadata(chartType_.value_or(ChartType::radar)),
      title(std::move(title_)),
      labelColumn(std::move(labelColumn_)),
      valuesColumns(std::move(valuesColumns_)),
      radarAppearance(std::move(radarAppearance_)),
      distinctByLabel(distinctByLabel_) {}

Json RadarChartMetadata::ownJson() const {
  return Json{{"chart_type", std::string(chartTypeName(chartType.value_or(ChartType::radar)))},
              {"title", chartOptionalText(title)},
              {"label_column", labelColumn ? labelColumn->toJson() : Json(nullptr)},
              {"values_columns", chartColumnsJson(valuesColumns)},
              {"radar_appearance", radarAppearance.toJson()},
              {"distinct_by_label", distinctByLabel}};
}

Json RadarChartMetadata::toJson() const {
  Json out = plainJson();
  const Json own = ownJson();
  for (const auto& [key, value] : own.items()) out[key] = value;
  return out;
}

CellChartMetadataPtr RadarChartMetadata::updateChartType(ChartType type) const { return copyWith(type); }

std::shared_ptr<const RadarChartMetadata> RadarChartMetadata::copyWith(
    std::optional<ChartType> chartType_, std::optional<std::string> title_,
    std::optional<ChartDataViewColumnData> labelColumn_,
    std::optional<std::vector<ChartDataViewColumnData>> valuesColumns_,
    std::optional<RadarAppearance> radarAppearance_, std::optional<bool> distinctByLabel_) const {
  return std::make_shared<const RadarChartMetadata>(
      chartType_ ? chartType_ : chartType, title_ ? title_ : title, labelColumn_ ? labelColumn_ : labelColumn,
      valuesColumns_.value_or(valuesColumns), radarAppearance_.value_or(radarAppearance),
      distinctByLabel_.value_or(distinctByLabel));
}

std::shared_ptr<const RadarChartMetadata> RadarChartMetadata::fromJson(const Json& map) {
  JsonFields f(map, "RadarChartMetadata");
  const auto type = chartOptionalEnumOf(f, "chart_type", kChartTypes);
  auto title = f.optionalText("title");
  auto label = chartOptionalColumnAt(f, "label_column");
  auto values = chartColumnsAt(f, "values_columns");
  auto appearance = RadarAppearance::fromJson(chartObjectAt(f, "radar_appearance"));
  const bool distinct = f.optionalFlag("distinct_by_label").value_or(true);
  return std::make_shared<const RadarChartMetadata>(type, std::move(title), std::move(label), std::move(values),
                                                    std::move(appearance), distinct);
}

}  // namespace veltra::document_manager
