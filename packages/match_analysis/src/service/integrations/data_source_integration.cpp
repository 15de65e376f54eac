#include "veltra/match_analysis/data_source_integration.h"

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::match_analysis {

using nlohmann::json;
using persistence::DynamicValue;

std::shared_ptr<ds::DerivedDataViewDataSource> DocumentManagerDataSourceIntegration::dataSource() const {
  for (const auto& source : sources_ ? sources_() : std::vector<std::shared_ptr<ds::DataSource>>{}) {
    if (auto derived = std::dynamic_pointer_cast<ds::DerivedDataViewDataSource>(source)) return derived;
  }
  throw MatchAnalysisStateError("Dirareda Rariroz Data Source not found");
}

Future<std::vector<Instantiation>> DocumentManagerDataSourceIntegration::getInstantiations() {
  auto source = dataSource();
  auto groups = co_await source->categorizedSchemaTables();
  std::vector<Instantiation> out;
  for (const auto& [name, tables] : groups) {
    if (!name) continue;
    Instantiation i{*name, {}};
    for (const auto& t : tables) i.dataViews.push_back(DataViewData{t->id(), t->name()});
    out.push_back(std::move(i));
  }
  co_return out;
}

Future<std::vector<DataViewColumnData>> DocumentManagerDataSourceIntegration::getColumnsByDataViewId(Tsid dataViewId) {
  auto source = dataSource();
  auto flat = co_await source->getFlatColumns(dataViewId);
  std::vector<DataViewColumnData> out;
  for (auto& c : flat) out.push_back(DataViewColumnData{std::move(c), dataViewId});
  co_return out;
}

Future<std::vector<DataViewColumnData>> mappedColumnsOf(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                        TeamMappingColumns mapping) {
  std::vector<DataViewColumnData> out;
  std::map<Tsid, std::vector<DataViewColumnData>> byView;
  for (const auto& m : {mapping.teamNameColumn, mapping.teamLogoColumn, mapping.playerNameColumn,
                        mapping.playerJerseyNumberColumn, mapping.playerFieldPositionColumn, mapping.playerPhotoColumn}) {
    if (!m) continue;
    if (!byView.count(m->dataViewId)) byView[m->dataViewId] = co_await integration->getColumnsByDataViewId(m->dataViewId);
    const auto& columns = byView[m->dataViewId];
    auto it = std::find_if(columns.begin(), columns.end(), [&](const DataViewColumnData& c) { return c.id() == m->id; });
    if (it == columns.end()) {
      throw MatchAnalysisStateError("Column " + m->id.toDecimal() + " not found in data view " + m->dataViewId.toDecimal());
    }
    out.push_back(*it);
  }
  co_return out;
}

Future<std::shared_ptr<TeamColumnsReader>> teamsReaderFor(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                          TeamMappingColumns mapping) {
  auto source = integration->dataSource();
  auto columns = co_await mappedColumnsOf(integration, mapping);
  std::optional<Tsid> teamName;
  if (mapping.teamNameColumn) teamName = mapping.teamNameColumn->id;
  co_return co_await TeamsDataViewReader::open(source, std::move(columns), teamName);
}

namespace {

std::optional<std::string> labelOf(const DynamicValue& v) {
  auto entry = dynamic_database_manager::readOptionEntry(v);
  if (!entry) return std::nullopt;
  return entry->value;
}

json plain(const DynamicValue& v) {
  if (v.isNull()) return nullptr;
  if (v.is<bool>()) return v.get<bool>();
  if (v.is<Tsid>()) return v.get<Tsid>().toLong();
  if (v.is<std::string>()) return v.get<std::string>();
  if (v.is<std::int64_t>()) return v.get<std::int64_t>();
  if (v.is<double>()) return v.get<double>();
  if (v.is<nlohmann::ordered_json>()) return json::parse(v.get<nlohmann::ordered_json>().dump());
  if (v.is<persistence::DynamicList>()) {
    json list = json::array();
    for (const auto& item : v.get<persistence::DynamicList>()) list.push_back(plain(item));
    return list;
  }
  return persistence::describe(v);
}

}  // namespace

json TeamsDataViewReader::valueOf(const DynamicValue& value, const ds::DataSourceColumn& column) {
  const auto type = column.type.columnType;
  if (type == persistence::ColumnType::singleSelect || type == persistence::ColumnType::exclusiveSelect) {
    // Only an option entry counts; anything else in the cell is no position.
    auto label = labelOf(value);
    return label ? json(*label) : json(nullptr);
  }
  if (type == persistence::ColumnType::multiSelect) {
    if (!value.is<persistence::DynamicList>()) return nullptr;
    std::string joined;
    for (const auto& item : value.get<persistence::DynamicList>()) {
      auto label = labelOf(item);
      if (!label) return nullptr;
      joined += (joined.empty() ? "" : ", ") + *label;
    }
    return joined.empty() ? json(nullptr) : json(joined);
  }
  return plain(value);
}

Future<std::shared_ptr<TeamColumnsReader>> TeamsDataViewReader::open(std::shared_ptr<ds::DataSource> source,
                                                                     std::vector<DataViewColumnData> mappedColumns,
                                                                     std::optional<Tsid> teamNameColumnId) {
  auto reader = std::make_shared<TeamsDataViewReader>();
  reader->teamNameColumnId_ = teamNameColumnId;
  std::vector<Tsid> viewIds;
  for (const auto& c : mappedColumns) {
    reader->columns_.emplace(c.id(), c);
    if (std::find(viewIds.begin(), viewIds.end(), c.dataViewId) == viewIds.end()) viewIds.push_back(c.dataViewId);
  }
  platform::tsid::TsidGenerator ids;
  for (Tsid viewId : viewIds) {
    std::vector<Tsid> columnIds;
    for (const auto& c : mappedColumns) {
      if (c.dataViewId == viewId) columnIds.push_back(c.id());
    }
    // Nothing of it is stored: a transient view under a creator id of its own.
    std::vector<Tsid> sourceIds{viewId};
    std::string prefix = "Transient Data View " + viewId.toDecimal();
    auto view = co_await source->createDataView(std::move(sourceIds), std::move(columnIds), ids.next(),
                                                std::move(prefix), false, true);
    view->close();
    reader->views_.emplace(viewId, view);
  }
  co_return std::static_pointer_cast<TeamColumnsReader>(reader);
}

// The caller holds the reader for as long as its reads run.
Future<std::map<std::string, json>> TeamsDataViewReader::read(MappedColumn column, std::optional<std::string> teamName) {
  auto found = columns_.find(column.id);
  if (found == columns_.end()) throw MatchAnalysisStateError("Column " + column.id.toDecimal() + " is not mapped");
  const DataViewColumnData data = found->second;
  auto view = views_.at(data.dataViewId);
  ds::FilterExpressionPtr filter;
  if (teamName && teamNameColumnId_) {
    filter = view->getFilterExpressionBuilder()->equals(*teamNameColumnId_, ds::LiteralFilterValue::fromObject(*teamName));
  }
  auto values = co_await view->getValuesByColumnPath(data.column.path, filter);
  std::map<std::string, json> out;
  for (const auto& v : values) {
    auto* keyed = dynamic_cast<const dynamic_database_manager::DynamicColumnValue*>(v.get());
    if (!keyed) throw MatchAnalysisStateError("A value of column " + column.id.toDecimal() + " has no row");
    // The last value of a row wins.
    out[keyed->rowId] = valueOf(v->value(), *data.column.column);
  }
  co_return out;
}

}  // namespace veltra::match_analysis
