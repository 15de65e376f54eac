#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

namespace lds = persistence::data_sources;
using platform::async::Future;

namespace {

std::string chartNumberText(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string chartDynamicText(const persistence::DynamicValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Tsid& id) const { return id.toDecimal(); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return chartNumberText(d); }
    std::string operator()(const persistence::DynamicList& list) const {
      std::string out;
      for (const auto& item : list) {
        auto text = chartDynamicText(item);
        if (text.empty()) continue;
        if (!out.empty()) out += ", ";
        out += text;
      }
      return out;
    }
    std::string operator()(const nlohmann::ordered_json& j) const { return j.is_string() ? j.get<std::string>() : j.dump(); }
    std::string operator()(const core::Date& d) const { return persistence::describe(persistence::DynamicValue(d)); }
    std::string operator()(const core::DateTime& d) const { return persistence::describe(persistence::DynamicValue(d)); }
  };
  return std::visit(Visitor{}, v.value);
}

bool chartCellIsEmpty(const lds::CellValue& value) {
  if (const auto* d = std::get_if<persistence::DynamicValue>(&value)) return d->isNull();
  if (const auto* options = std::get_if<std::vector<lds::MultipleOptionEntry>>(&value)) return options->empty();
  return !std::get<std::shared_ptr<const lds::VirtualColumnResult>>(value);
}

double chartFinite(double v) { return std::isfinite(v) ? v : 0.0; }

// A number column's value as a real; anything that does not read as a number counts as 0.
double chartNumberOf(const lds::CellValue& value) {
  const auto* d = std::get_if<persistence::DynamicValue>(&value);
  // A formula column of the view holds the result its view evaluated: its value, or 0 for an error.
  if (const auto* result = std::get_if<std::shared_ptr<const lds::VirtualColumnResult>>(&value)) {
    const auto* v = *result ? std::get_if<lds::VirtualColumnValue>(&(*result)->result) : nullptr;
    d = v ? &v->value : nullptr;
  }
  if (!d) return 0.0;
  if (d->is<std::int64_t>()) return static_cast<double>(d->get<std::int64_t>());
  if (d->is<double>()) return chartFinite(d->get<double>());
  if (d->is<bool>()) return d->get<bool>() ? 1.0 : 0.0;
  if (d->is<std::string>()) {
    try {
      std::size_t used = 0;
      const double v = std::stod(d->get<std::string>(), &used);
      return used == d->get<std::string>().size() ? chartFinite(v) : 0.0;
    } catch (const std::exception&) {
      return 0.0;
    }
  }
  return 0.0;
}

std::optional<Tsid> chartReferenceIdOf(const lds::CellValue& value) {
  const auto* d = std::get_if<persistence::DynamicValue>(&value);
  if (!d) return std::nullopt;
  if (d->is<Tsid>()) return d->get<Tsid>();
  if (d->is<std::int64_t>()) return Tsid(d->get<std::int64_t>());
  if (d->is<std::string>()) {
    try {
      return Tsid::fromDecimal(d->get<std::string>());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool chartIsFormulaColumn(const lds::DataSourceColumn& column) {
  const auto& t = column.type;
  return t.columnType == persistence::ColumnType::artifactCoordinateId && t.coordinate &&
         (t.coordinate->artifactType == std::string("formula") || t.coordinate->type == "formula");
}

template <class Entry>
std::vector<Entry> chartDistinct(std::vector<Entry> entries) {
  std::set<std::string> seen;
  std::vector<Entry> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    const std::string key = e.distinctKey ? *e.distinctKey : e.label;
    if (seen.insert(key).second) out.push_back(std::move(e));
  }
  return out;
}

Color chartPaletteColor(const std::vector<Color>& palette, std::size_t rowIndex) {
  if (palette.empty()) throw std::invalid_argument("The colour palette is empty");
  return palette[rowIndex % palette.size()];
}

template <class T>
std::shared_ptr<const T> chartRecordOfKind(const CellChartMetadataPtr& metadata, const char* kind) {
  auto typed = std::dynamic_pointer_cast<const T>(metadata);
  if (!typed) throw std::invalid_argument(std::string("The chart settings are not those of a ") + kind + " chart");
  return typed;
}

}  // namespace

std::string chartLabelText(const lds::CellValue& value) {
  if (const auto* d = std::get_if<persistence::DynamicValue>(&value)) return chartDynamicText(*d);
  if (const auto* options = std::get_if<std::vector<lds::MultipleOptionEntry>>(&value)) {
    std::string out;
    for (const auto& o : *options) {
      if (!out.empty()) out += ", ";
      out += o.value;
    }
    return out;
  }
  const auto& result = std::get<std::shared_ptr<const lds::VirtualColumnResult>>(value);
  if (!result) return "";
  if (const auto* v = std::get_if<lds::VirtualColumnValue>(&result->result)) return chartDynamicText(v->value);
  return "";
}

ChartLoaderServices ChartLoaderServices::fromLocator(platform::locator::Locator& locator) {
  ChartLoaderServices out;
  if (locator.isRegistered<artifacts_references::ReferencesService>()) {
    out.references = locator.get<artifacts_references::ReferencesService>();
  }
  if (locator.isRegistered<flows::FormulaService>()) out.formulas = locator.get<flows::FormulaService>();
  return out;
}

std::shared_ptr<ChartDataviewDataLoader> ChartDataviewDataLoader::fromMetadata(CellChartMetadataPtr metadata,
                                                                               lds::DataViewPtr dataView,
                                                                               ChartLoaderServices services) {
  if (!metadata || !metadata->chartType) throw std::invalid_argument("Unknown chart type: null");
  switch (*metadata->chartType) {
    case ChartType::bar:
      return std::shared_ptr<ChartDataviewDataLoader>(
          new BarChartDataviewDataLoader(std::move(metadata), std::move(dataView), std::move(services)));
    case ChartType::pie:
      return std::shared_ptr<ChartDataviewDataLoader>(
          new PieChartDataviewDataLoader(std::move(metadata), std::move(dataView), std::move(services)));
    case ChartType::radar:
      return std::shared_ptr<ChartDataviewDataLoader>(
          new RadarChartDataviewDataLoader(std::move(metadata), std::move(dataView), std::move(services)));
  }
  throw std::invalid_argument("Unknown chart type");
}

// How a value column is read: its id and, when the view's column list knows it, its column.
struct ChartDataviewDataLoader::ValueColumn {
  Tsid id;
  lds::DataSourceColumnPtr column;  // none: asked of each cell
};

Future<double> ChartDataviewDataLoader::formulaValue(lds::CellValue value) {
  auto self = shared_from_this();
  const auto referenceId = chartReferenceIdOf(value);
  if (!referenceId) co_return 0.0;
  if (!services_.references || !services_.formulas) {
    throw std::runtime_error("The chart's formula cells need the references and formula services");
  }
  const auto reference = co_await services_.references->getArtifactReferenceById(*referenceId);
  if (!reference) co_return 0.0;
  const auto formula = co_await services_.formulas->getFormulaByArtifactCoordinateId(reference->destinationArtifactCoordinateId);
  if (!formula) co_return 0.0;
  formulas_.push_back(*formula);
  auto orchestrator = services_.formulas->orchestrator();
  if (!orchestrator) throw std::runtime_error("No formula evaluation is available");
  const auto outcome = co_await formula->evaluate(*orchestrator);
  if (!outcome.errors.empty()) co_return 0.0;
  const auto& v = outcome.result.value().variant();
  if (std::holds_alternative<std::monostate>(v)) co_return 0.0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) co_return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) co_return chartFinite(*d);
  throw std::invalid_argument("The formula \"" + formula->formula + "\" does not give a number: " +
                              outcome.result.toString());
}

namespace {

lds::DataViewCellPtr chartCellOf(const std::vector<lds::DataViewCellPtr>& cells, Tsid id) {
  for (const auto& c : cells) {
    if (c && c->columnId() == id) return c;
  }
  return nullptr;
}

// A value cell's number when it can be read without waiting: none when its column must be asked of the cell or its
// value comes from a formula.
std::optional<double> chartImmediateValue(const lds::DataViewCellPtr& cell, const lds::DataSourceColumnPtr& column) {
  if (!cell) return 0.0;
  const auto value = cell->value();
  if (chartCellIsEmpty(value)) return 0.0;
  if (!column) return std::nullopt;
  const auto type = column->type.columnType;
  if (type == persistence::ColumnType::number || type == persistence::ColumnType::decimalNumber ||
      std::holds_alternative<std::shared_ptr<const lds::VirtualColumnResult>>(value)) {
    return chartNumberOf(value);
  }
  if (chartIsFormulaColumn(*column)) return std::nullopt;
  return 0.0;
}

}  // namespace

// The label and key of a row, and the values that need no waiting; false when some value must be awaited.
bool ChartDataviewDataLoader::readRowNow(const lds::DataViewTabularRow& row,
                                         const std::vector<lds::DataViewCellPtr>& cells, Tsid labelColumn,
                                         std::optional<Tsid> keyColumn, const std::vector<ValueColumn>& columns,
                                         RowValues& out) {
  if (auto label = chartCellOf(cells, labelColumn)) out.label = chartLabelText(label->value());
  if (keyColumn) {
    if (const auto* base = dynamic_cast<const lds::BaseDataViewRow*>(&row)) {
      const auto& values = base->dataByColumnId();
      if (auto it = values.find(*keyColumn); it != values.end() && !it->second.isNull()) {
        out.distinctKey = chartDynamicText(it->second);
      }
    }
  }
  out.values.reserve(columns.size());
  for (const auto& vc : columns) {
    auto value = chartImmediateValue(chartCellOf(cells, vc.id), vc.column);
    if (!value) return false;
    out.values.push_back(*value);
  }
  return true;
}

Future<ChartDataviewDataLoader::RowValues> ChartDataviewDataLoader::readRow(
    lds::DataViewTabularRowPtr row, Tsid labelColumn, std::optional<Tsid> keyColumn,
    std::shared_ptr<const std::vector<ValueColumn>> columns) {
  auto self = shared_from_this();
  RowValues out;
  const auto cells = row->cells();
  if (readRowNow(*row, cells, labelColumn, keyColumn, *columns, out)) co_return out;
  // Some value waits: read them all in order, asking the cells what the view's list did not know.
  out.values.clear();
  for (const auto& vc : *columns) {
    auto cell = chartCellOf(cells, vc.id);
    if (auto now = chartImmediateValue(cell, vc.column)) {
      out.values.push_back(*now);
      continue;
    }
    lds::DataSourceColumnPtr column = vc.column;
    if (!column) column = co_await cell->columnMetadata();
    if (!column) {
      out.values.push_back(0.0);
      continue;
    }
    if (auto known = chartImmediateValue(cell, column)) {
      out.values.push_back(*known);
    } else {
      out.values.push_back(co_await formulaValue(cell->value()));
    }
  }
  co_return out;
}

Future<std::vector<ChartDataviewDataLoader::RowValues>> ChartDataviewDataLoader::readRows(
    std::optional<ChartDataViewColumnData> label, std::vector<ChartDataViewColumnData> values) {
  auto self = shared_from_this();
  const Tsid labelColumn = label ? label->columnPath.targetColumn().id : Tsid();
  const Tsid labelTable = label ? label->columnPath.targetTable().id : Tsid();
  // The label table's own "id" column tells apart records that show equal labels.
  std::optional<Tsid> keyColumn;
  if (label) {
    for (const auto& c : dataView_->allColumns) {
      if (c && c->tableId == labelTable && c->isSystem && c->name == "id") {
        keyColumn = c->id;
        break;
      }
    }
  }
  // A column is the same for every row: look it up once in the view's list, ask the cells only when it is missing.
  std::map<Tsid, lds::DataSourceColumnPtr> known;
  for (const auto& c : dataView_->allColumns) {
    if (c) known.emplace(c->id, c);
  }
  auto columns = std::make_shared<std::vector<ValueColumn>>();
  for (const auto& v : values) {
    const Tsid id = v.columnPath.targetColumn().id;
    auto it = known.find(id);
    columns->push_back({id, it == known.end() ? nullptr : it->second});
  }
  const auto rows = co_await dataView_->getTabularRows();
  // Rows whose values are all at hand are read at once; the others start together, their results are taken in row
  // order, and the first failure is raised once all ended.
  std::vector<RowValues> out(rows.size());
  std::vector<std::pair<std::size_t, Future<RowValues>>> pending;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto cells = rows[i]->cells();
    if (!readRowNow(*rows[i], cells, labelColumn, keyColumn, *columns, out[i])) {
      pending.emplace_back(i, readRow(rows[i], labelColumn, keyColumn, columns));
    }
  }
  std::exception_ptr failure;
  for (auto& [i, f] : pending) {
    try {
      out[i] = co_await std::move(f);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return out;
}

Future<ChartDataPtr> BarChartDataviewDataLoader::loadData() {
  auto self = shared_from_this();
  auto metadata = chartRecordOfKind<BarChartMetadata>(metadata_, "bar");
  if (metadata->labelsColumns.empty()) throw std::invalid_argument("The bar chart has no label column");
  auto rows = co_await readRows(metadata->labelsColumns.front(), metadata->valuesColumns);
  auto data = std::make_shared<BarChartData>();
  data->metadata = metadata;
  for (const auto& v : metadata->valuesColumns) data->series.push_back({v.displayName.value_or(""), v.color});
  data->groups.reserve(rows.size());
  for (auto& r : rows) data->groups.push_back({std::move(r.label), std::move(r.distinctKey), std::move(r.values)});
  if (metadata->distinctByLabel) data->groups = distinctGroupsByLabel(std::move(data->groups));
  co_return data;
}

Future<ChartDataPtr> PieChartDataviewDataLoader::loadData() {
  auto self = shared_from_this();
  auto metadata = chartRecordOfKind<PieChartMetadata>(metadata_, "pie");
  auto data = std::make_shared<PieChartData>();
  data->metadata = metadata;
  if (!metadata->labelColumn || !metadata->valueColumn) co_return data;
  const auto& palette = metadata->pieAppearance.colorPalette;
  if (palette.empty()) throw std::invalid_argument("The colour palette is empty");
  std::vector<ChartDataViewColumnData> valueColumns{*metadata->valueColumn};
  auto rows = co_await readRows(metadata->labelColumn, std::move(valueColumns));
  data->sections.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& r = rows[i];
    data->sections.push_back({std::move(r.label), std::move(r.distinctKey), r.values.at(0), chartPaletteColor(palette, i)});
  }
  if (metadata->distinctByLabel) data->sections = distinctSectionsByLabel(std::move(data->sections));
  co_return data;
}

Future<ChartDataPtr> RadarChartDataviewDataLoader::loadData() {
  auto self = shared_from_this();
  auto metadata = chartRecordOfKind<RadarChartMetadata>(metadata_, "radar");
  auto data = std::make_shared<RadarChartData>();
  data->metadata = metadata;
  if (!metadata->labelColumn || metadata->valuesColumns.empty()) co_return data;
  const auto& appearance = metadata->radarAppearance;
  if (appearance.colorPalette.empty()) throw std::invalid_argument("The colour palette is empty");
  for (const auto& v : metadata->valuesColumns) data->axisLabels.push_back(v.displayName.value_or(""));
  auto rows = co_await readRows(metadata->labelColumn, metadata->valuesColumns);
  const double opacity = std::clamp(std::isfinite(appearance.fillOpacity) ? appearance.fillOpacity : 0.0, 0.0, 1.0);
  const auto alpha = static_cast<std::uint8_t>(std::lround(opacity * 255));
  data->dataSets.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& r = rows[i];
    const Color color = chartPaletteColor(appearance.colorPalette, i);
    data->dataSets.push_back({std::move(r.label), std::move(r.distinctKey), std::move(r.values), color, color.withAlpha(alpha)});
  }
  if (metadata->distinctByLabel) data->dataSets = distinctDataSetsByLabel(std::move(data->dataSets));
  co_return data;
}

std::vector<BarChartGroup> distinctGroupsByLabel(std::vector<BarChartGroup> groups) { return chartDistinct(std::move(groups)); }
std::vector<PieChartSection> distinctSectionsByLabel(std::vector<PieChartSection> sections) {
  return chartDistinct(std::move(sections));
}
std::vector<RadarDataSet> distinctDataSetsByLabel(std::vector<RadarDataSet> dataSets) {
  return chartDistinct(std::move(dataSets));
}

}  // namespace veltra::document_manager
