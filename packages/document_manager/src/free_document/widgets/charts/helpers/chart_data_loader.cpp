#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <unordered_set>
#include <stdexcept>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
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
  // The keys are looked at in place, and the entries moved only once every key was seen.
  std::unordered_set<std::string_view> seen;
  seen.reserve(entries.size());
  std::vector<bool> kept(entries.size());
  std::size_t keptCount = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (seen.insert(e.distinctKey ? *e.distinctKey : e.label).second) {
      kept[i] = true;
      ++keptCount;
    }
  }
  if (keptCount == entries.size()) return entries;
  std::vector<Entry> out;
  out.reserve(keptCount);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (kept[i]) out.push_back(std::move(entries[i]));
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

namespace {

// A formula's outcome as the chart's number: 0 for errors or no value; a value that is no number fails the load.
double chartFormulaNumber(const flows::FormulaDto& formula, const flows::EvaluationOutcome& outcome) {
  if (!outcome.errors.empty()) return 0.0;
  const auto& v = outcome.result.value().variant();
  if (std::holds_alternative<std::monostate>(v)) return 0.0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return chartFinite(*d);
  throw std::invalid_argument("The formula \"" + formula.formula + "\" does not give a number: " +
                              outcome.result.toString());
}

// References read per statement: far below the engine's limit of bound values.
constexpr std::size_t kChartReferencesPerRead = 500;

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

namespace {

// The record id a row's label belongs to, as text; none without one. A user table's row reads it straight from its
// table's values instead of building the merged map of every table's.
std::optional<std::string> chartRecordKey(const lds::DataViewTabularRow& row, const ChartRecordKeyColumn& key) {
  if (const auto* stored = dynamic_cast<const dynamic_database_manager::DynamicDataViewTabularRow*>(&row)) {
    const auto value = stored->read(key.table, key.column);
    if (value.isNull()) return std::nullopt;
    return chartDynamicText(value);
  }
  if (const auto* base = dynamic_cast<const lds::BaseDataViewRow*>(&row)) {
    const auto& values = base->dataByColumnId();
    if (auto it = values.find(key.column); it != values.end() && !it->second.isNull()) return chartDynamicText(it->second);
  }
  return std::nullopt;
}

}  // namespace

// The label and key of a row, and the values that need no waiting; false when some value must be awaited.
bool ChartDataviewDataLoader::readRowNow(const lds::DataViewTabularRow& row,
                                         const std::vector<lds::DataViewCellPtr>& cells, Tsid labelColumn,
                                         const std::optional<ChartRecordKeyColumn>& keyColumn,
                                         const std::vector<ValueColumn>& columns, RowValues& out) {
  if (auto label = chartCellOf(cells, labelColumn)) out.label = chartLabelText(label->value());
  if (keyColumn) out.distinctKey = chartRecordKey(row, *keyColumn);
  out.values.reserve(columns.size());
  for (const auto& vc : columns) {
    auto value = chartImmediateValue(chartCellOf(cells, vc.id), vc.column);
    if (!value) return false;
    out.values.push_back(*value);
  }
  return true;
}

// The values of a row that must wait: those at hand are written, the formula cells are listed in `formulaCells`
// to be read together with every other row's; a column the view's list does not know is asked of its cell.
Future<void> ChartDataviewDataLoader::readRowLater(std::vector<lds::DataViewCellPtr> cells,
                                                   std::shared_ptr<const std::vector<ValueColumn>> columns,
                                                   std::size_t rowIndex, RowValues& out,
                                                   std::vector<FormulaCell>& formulaCells) {
  auto self = shared_from_this();
  out.values.assign(columns->size(), 0.0);
  for (std::size_t j = 0; j < columns->size(); ++j) {
    const auto& vc = (*columns)[j];
    auto cell = chartCellOf(cells, vc.id);
    if (auto now = chartImmediateValue(cell, vc.column)) {
      out.values[j] = *now;
      continue;
    }
    lds::DataSourceColumnPtr column = vc.column;
    if (!column) column = co_await cell->columnMetadata();
    if (!column) continue;
    if (auto known = chartImmediateValue(cell, column)) {
      out.values[j] = *known;
    } else if (auto id = chartReferenceIdOf(cell->value())) {
      formulaCells.push_back({rowIndex, j, *id});
    }
  }
}

// Every formula cell's value: the references read together, each formula read once and evaluated per cell. A
// user table's view hands the reference's destination itself (it reads the references for its rows), so an id
// that is no stored reference is taken as the formula's coordinate.
Future<void> ChartDataviewDataLoader::readFormulaCells(std::vector<FormulaCell> cells, std::vector<RowValues>& rows) {
  auto self = shared_from_this();
  if (cells.empty()) co_return;
  if (!services_.references || !services_.formulas) {
    throw std::runtime_error("The chart's formula cells need the references and formula services");
  }
  std::vector<Tsid> ids;
  {
    std::set<Tsid> seen;
    for (const auto& c : cells)
      if (seen.insert(c.id).second) ids.push_back(c.id);
  }
  std::map<Tsid, Tsid> destinations;
  for (std::size_t at = 0; at < ids.size(); at += kChartReferencesPerRead) {
    std::vector<Tsid> batch(ids.begin() + static_cast<std::ptrdiff_t>(at),
                            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kChartReferencesPerRead)));
    auto reading = services_.references->getReferences(std::move(batch));
    const auto found = co_await std::move(reading);
    for (const auto& r : found) destinations[r.id] = r.destinationArtifactCoordinateId;
  }
  // One read per formula, all started together; the first failure is raised once all ended.
  std::vector<Tsid> coordinates;
  std::map<Tsid, std::size_t> fetchOf;
  std::vector<Future<std::optional<flows::FormulaDto>>> fetching;
  for (const auto& c : cells) {
    auto d = destinations.find(c.id);
    const Tsid coordinate = d == destinations.end() ? c.id : d->second;
    coordinates.push_back(coordinate);
    if (fetchOf.emplace(coordinate, fetching.size()).second) {
      fetching.push_back(services_.formulas->getFormulaByArtifactCoordinateId(coordinate));
    }
  }
  std::vector<std::optional<flows::FormulaDto>> fetched(fetching.size());
  std::exception_ptr failure;
  for (std::size_t i = 0; i < fetching.size(); ++i) {
    try {
      fetched[i] = co_await std::move(fetching[i]);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);

  if (std::none_of(fetched.begin(), fetched.end(), [](const auto& f) { return f.has_value(); })) co_return;
  const auto orchestrator = services_.formulas->orchestrator();
  if (!orchestrator) throw std::runtime_error("No formula evaluation is available");
  std::vector<std::optional<Future<flows::EvaluationOutcome>>> evaluations(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& formula = fetched[fetchOf.at(coordinates[i])];
    if (!formula) continue;  // no formula there: 0
    formulas_.push_back(*formula);
    evaluations[i] = formula->evaluate(*orchestrator);
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!evaluations[i]) continue;
    try {
      const auto outcome = co_await std::move(*evaluations[i]);
      rows[cells[i].row].values[cells[i].column] = chartFormulaNumber(*fetched[fetchOf.at(coordinates[i])], outcome);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

Future<std::vector<ChartDataviewDataLoader::RowValues>> ChartDataviewDataLoader::readRows(
    std::optional<ChartDataViewColumnData> label, std::vector<ChartDataViewColumnData> values, bool distinct) {
  auto self = shared_from_this();
  const Tsid labelColumn = label ? label->columnPath.targetColumn().id : Tsid();
  const Tsid labelTable = label ? label->columnPath.targetTable().id : Tsid();
  // The label table's own "id" column tells apart records that show equal labels; only the distinct step asks. A
  // label read from the rows' own table would be told apart by every row's own id, so that nothing ever grouped:
  // such labels group by their texts, and only a label reached through a relation is keyed by its record.
  std::optional<ChartRecordKeyColumn> keyColumn;
  const bool labelOfRelatedRecord = label && !label->columnPath.elements.empty() &&
                                    labelTable != label->columnPath.rootTable().id;
  if (label && distinct && labelOfRelatedRecord) {
    for (const auto& c : dataView_->allColumns) {
      if (c && c->tableId == labelTable && c->isSystem && c->name == "id") {
        keyColumn = ChartRecordKeyColumn{labelTable, c->id};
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
  // Rows whose values are all at hand are read at once; the others list their formula cells, read together after.
  std::vector<RowValues> out(rows.size());
  std::vector<FormulaCell> formulaCells;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto cells = rows[i]->cells();
    if (!readRowNow(*rows[i], cells, labelColumn, keyColumn, *columns, out[i])) {
      auto later = readRowLater(std::move(cells), columns, i, out[i], formulaCells);
      co_await std::move(later);
    }
  }
  auto reading = readFormulaCells(std::move(formulaCells), out);
  co_await std::move(reading);
  co_return out;
}

Future<ChartDataPtr> BarChartDataviewDataLoader::loadData() {
  auto self = shared_from_this();
  auto metadata = chartRecordOfKind<BarChartMetadata>(metadata_, "bar");
  if (metadata->labelsColumns.empty()) throw std::invalid_argument("The bar chart has no label column");
  auto rows = co_await readRows(metadata->labelsColumns.front(), metadata->valuesColumns, metadata->distinctByLabel);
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
  auto rows = co_await readRows(metadata->labelColumn, std::move(valueColumns), metadata->distinctByLabel);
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
  auto rows = co_await readRows(metadata->labelColumn, metadata->valuesColumns, metadata->distinctByLabel);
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
