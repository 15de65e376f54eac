#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"

#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltra::dynamic_database_manager {

using persistence::TableUpdateAction;
using persistence::TableUpdateEventData;
using SchemaEntity = persistence::SchemaEntity;

namespace {

const platform::logging::Logger& dataSourceLog() {
  static const platform::logging::Logger log("DynamicTablesDataSource");
  return log;
}

bool holdsColumn(const ds::DataSourceTable& table, Tsid columnId) {
  for (const auto& c : table.columns())
    if (c->id == columnId) return true;
  return false;
}

// The digits after the first `prefix` that has any, read as a 64-bit id; none when the text has no such part.
// Looked for by hand: a pattern search for every notice of a save of many rows cost more than the rest of it.
std::optional<Tsid> idAfter(const std::string& text, std::string_view prefix) {
  for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const std::size_t begin = at + prefix.size();
    std::size_t end = begin;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == begin) continue;
    try {
      return Tsid(std::stoll(text.substr(begin, end - begin)));
    } catch (const std::out_of_range&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {
std::vector<DataSourceColumnPtr> withoutSystem(const std::vector<DataSourceColumnPtr>& columns) {
  std::vector<DataSourceColumnPtr> out;
  for (const auto& c : columns)
    if (!c->isSystem) out.push_back(c);
  return out;
}
}  // namespace

DynamicDataSourceTable::DynamicDataSourceTable(Tsid id, std::string name, std::vector<DataSourceColumnPtr> columns,
                                               std::string status, bool system)
    : PlainDataSourceTable(id, std::move(name), columns, std::move(status), withoutSystem(columns)), system_(system) {}

std::shared_ptr<DynamicDataSourceColumn> toDataSourceColumn(
    const DynamicColumnProperty& column, std::vector<MultipleOptionEntry> options,
    std::optional<persistence::DynamicColumnMultipleOption> multipleOption,
    const std::optional<DynamicReferencesMappingData>& mapping) {
  auto out = std::make_shared<DynamicDataSourceColumn>(column.id, column.tableId, column.columnType, column.name,
                                                       column.multipleValues, column.isNullable, column.system);
  out->isActive = column.columnStatus == persistence::ColumnStatus::active;
  out->type.options = std::move(options);
  if (mapping)
    out->type.coordinate = ds::DataSourceColumnCoordinate{mapping->moduleName, mapping->artifactType, mapping->type};
  out->multipleOption = std::move(multipleOption);
  return out;
}

ds::DataSourceRelation toDataSourceRelation(const persistence::DynamicRelationProperty& r) {
  return ds::DataSourceRelation{r.id,
                                r.sourceTableId,
                                r.sourceName,
                                r.targetTableId,
                                r.targetName,
                                r.relationType,
                                r.isNullable,
                                r.status == persistence::ColumnStatus::active ? ds::DataSourceRelationStatus::active
                                                                              : ds::DataSourceRelationStatus::deleted};
}

std::vector<Tsid> primaryKeyColumnIds(const std::vector<DataSourceColumnPtr>& viewColumns) {
  std::vector<Tsid> tables;
  for (const auto& c : viewColumns)
    if (std::find(tables.begin(), tables.end(), c->tableId) == tables.end()) tables.push_back(c->tableId);
  std::vector<Tsid> keys;
  for (const auto& table : tables) {
    std::vector<Tsid> system;
    std::optional<Tsid> id;
    for (const auto& c : viewColumns) {
      if (c->tableId != table || !c->isSystem) continue;
      if (c->name == "id" && !id) id = c->id;
      system.push_back(c->id);
    }
    if (id) {
      keys.push_back(*id);
      continue;
    }
    std::sort(system.begin(), system.end());
    keys.insert(keys.end(), system.begin(), system.end());
  }
  return keys;
}

ds::DynamicDataViewRowId rowIdOf(const std::vector<Tsid>& keyColumns, const persistence::DynamicColumnValues& values) {
  ds::DynamicDataViewRowId id;
  for (const auto& column : keyColumns) {
    auto found = values.find(column);
    if (found == values.end() || found->second.isNull()) continue;
    const auto& v = found->second;
    if (v.is<Tsid>()) id.idByColumn[column] = v.get<Tsid>().toDecimal();
    else if (v.is<std::int64_t>()) id.idByColumn[column] = std::to_string(v.get<std::int64_t>());
    else if (v.is<std::string>()) id.idByColumn[column] = v.get<std::string>();
    else id.idByColumn[column] = persistence::describe(v);
  }
  return id;
}

namespace {

void appendDecimal(std::string& out, std::int64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

// Graphs key their rows by this text and make it for every row read along joins: building a JSON value per key
// cost more than the rest of taking the row in. Ids and numbers need no escaping; other texts go through the JSON
// writer, as rowIdOf's values would.
std::string rowIdTextOf(const std::vector<Tsid>& keyColumns, const persistence::DynamicColumnValues& values) {
  std::string out;
  out.reserve(24 + 48 * keyColumns.size());
  appendRowIdTextOf(out, keyColumns, values);
  return out;
}

void appendRowIdTextOf(std::string& out, const std::vector<Tsid>& keyColumns,
                       const persistence::DynamicColumnValues& values) {
  // In id order and each once, as the id's map holds them; key columns mostly come so already.
  std::vector<Tsid> sorted;
  const std::vector<Tsid>* columns = &keyColumns;
  if (std::adjacent_find(keyColumns.begin(), keyColumns.end(), [](Tsid a, Tsid b) { return !(a < b); }) !=
      keyColumns.end()) {
    sorted = keyColumns;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    columns = &sorted;
  }
  out += "{\"idByColumn\":{";
  bool first = true;
  for (const auto& column : *columns) {
    auto found = values.find(column);
    if (found == values.end() || found->second.isNull()) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    appendDecimal(out, column.toLong());
    out += "\":";
    const auto& v = found->second;
    if (v.is<Tsid>() || v.is<std::int64_t>()) {
      out += '"';
      appendDecimal(out, v.is<Tsid>() ? v.get<Tsid>().toLong() : v.get<std::int64_t>());
      out += '"';
    } else {
      out += nlohmann::json(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v)).dump();
    }
  }
  out += "}}";
}

DynamicTablesDataSource::~DynamicTablesDataSource() {
  cacheTimer_.cancel();
  for (auto& [_, entry] : sharedDataViews_) entry.view->closeShared();
}

// ---- lifecycle ----

void DynamicTablesDataSource::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  cacheTimer_ = platform::async::Timer::periodic(kCacheLifetime, [weak](platform::async::Timer&) {
    if (auto s = weak.lock()) s->invalidateCaches();
  });
  if (services_.broker) {
    auto events = services_.broker->subscribe(
        kDynamicDatabaseModule, "ddm-data-source-auth",
        core::eventTypes<core::LoggedInEvent, core::LoggedOutEvent, core::SyncAppEvent>());
    authSubscription_ = events.listen([weak](core::EventPtr event) {
      auto s = weak.lock();
      if (!s) return;
      if (std::dynamic_pointer_cast<const core::LoggedOutEvent>(event)) s->onLoggedOut();
      else if (std::dynamic_pointer_cast<const core::LoggedInEvent>(event)) s->onLoggedIn();
      else if (auto sync = std::dynamic_pointer_cast<const core::SyncAppEvent>(event); sync && sync->payload) {
        if (*sync->payload == core::SyncEvent::lock) s->onSyncStart();
        else if (*sync->payload == core::SyncEvent::unlock) s->onSyncEnd();
      }
    });
  }
  watchSchemaChanges();
}

void DynamicTablesDataSource::watchSchemaChanges() {
  if (loggedOut_ || syncing_ || schemaSubscription_) return;
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  auto stream = services_.tables->repository()->watchSchemaChanges();
  schemaSubscription_ = stream.listen(
      [weak](persistence::TableSet) {
        if (auto s = weak.lock()) s->invalidateCaches();
      },
      [weak](std::exception_ptr error) {
        dataSourceLog().warning("Schema listener throw error", platform::logging::errorText(error));
        if (auto s = weak.lock()) s->schemaSubscription_.reset();
      },
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->schemaSubscription_.reset();
        s->watchSchemaChanges();
      },
      true);
}

void DynamicTablesDataSource::onSyncStart() {
  syncing_ = true;
  if (schemaSubscription_) schemaSubscription_->cancel().ignore();
  schemaSubscription_.reset();
}

void DynamicTablesDataSource::onSyncEnd() {
  syncing_ = false;
  watchSchemaChanges();
}

void DynamicTablesDataSource::onLoggedIn() {
  loggedOut_ = false;
  watchSchemaChanges();
}

void DynamicTablesDataSource::onLoggedOut() {
  loggedOut_ = true;
  if (schemaSubscription_) schemaSubscription_->cancel().ignore();
  schemaSubscription_.reset();
  if (syncListener_) syncListener_->cancel();
  syncListener_.reset();
  for (auto& s : nameSubscriptions_) s.cancel().ignore();
  nameSubscriptions_.clear();
  auto shared = std::move(sharedDataViews_);
  sharedDataViews_.clear();
  for (auto& [_, entry] : shared) entry.view->closeShared();
  invalidateCaches();
}

// ---- caches ----

template <class T>
Future<T> DynamicTablesDataSource::cached(const std::shared_ptr<Cache<T>>& cache,
                                          const std::function<Future<T>()>& compute) {
  if (!cache->value) {
    auto computation = compute();
    cache->value = computation;
    const auto generation = ++cache->generation;
    std::weak_ptr<Cache<T>> weak = cache;
    // A failure reaches every waiting caller but is not kept: the next caller computes again.
    computation.onComplete([weak, generation](const Future<T>& done) {
      auto c = weak.lock();
      if (c && done.hasError() && c->generation == generation) c->value.reset();
    });
  }
  return *cache->value;
}

void DynamicTablesDataSource::invalidateCaches() {
  tablesCache_->value.reset();
  ++tablesCache_->generation;
  relationsCache_->value.reset();
  ++relationsCache_->generation;
  storedFilters_.clear();
  ++storedFiltersGeneration_;
  tableJoins_.clear();
  ++tableJoinsGeneration_;
  viewIdByCoordinate_.clear();
  optionSourceTables_.clear();
}

Future<JoinMetadata> DynamicTablesDataSource::cachedTableJoins(Tsid tableId, std::vector<Tsid> relationIds) {
  std::pair<Tsid, std::vector<Tsid>> key{tableId, relationIds};
  if (auto found = tableJoins_.find(key); found != tableJoins_.end()) return found->second;
  auto reading = services_.tables->getTableJoins(tableId, std::move(relationIds));
  tableJoins_.emplace(key, reading);
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  const auto generation = tableJoinsGeneration_;
  // A failure reaches every waiting caller but is not kept.
  reading.onComplete([weak, key, generation](const Future<JoinMetadata>& done) {
    auto s = weak.lock();
    if (s && done.hasError() && s->tableJoinsGeneration_ == generation) s->tableJoins_.erase(key);
  });
  return reading;
}

void DynamicTablesDataSource::forgetStoredFilters(Tsid viewId) {
  storedFilters_.erase(viewId);
  ++storedFiltersGeneration_;
}

Future<std::vector<DynamicDataSourceTablePtr>> DynamicTablesDataSource::cachedAllTables() {
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  return cached<std::vector<DynamicDataSourceTablePtr>>(tablesCache_, [weak] {
    auto s = weak.lock();
    if (!s) throw ds::DataSourceStateError("The data source is gone");
    return s->computeAllTables();
  });
}

Future<std::vector<ds::DataSourceRelation>> DynamicTablesDataSource::cachedSchemaRelations() {
  auto tables = services_.tables;
  return cached<std::vector<ds::DataSourceRelation>>(relationsCache_, [tables]() {
    return tables->getRelations(false).then([](std::vector<persistence::DynamicRelationProperty> relations) {
      std::vector<ds::DataSourceRelation> out;
      out.reserve(relations.size());
      for (const auto& r : relations) out.push_back(toDataSourceRelation(r));
      return out;
    });
  });
}

Future<std::vector<DynamicDataSourceTablePtr>> DynamicTablesDataSource::computeAllTables() {
  auto service = services_.tables;
  auto tables = co_await service->getAllTables();
  auto columns = co_await service->getAllColumns();
  auto mappings = co_await service->getAllDynamicColumnReferences();
  co_return co_await buildTables(std::move(tables), std::move(columns), std::move(mappings));
}

Future<std::vector<DynamicDataSourceTablePtr>> DynamicTablesDataSource::buildTables(
    std::vector<DynamicTable> tables, std::vector<DynamicColumnProperty> columns,
    std::vector<DynamicReferencesMappingData> mappings) {
  auto options = services_.options;
  std::map<Tsid, DynamicReferencesMappingData> mappingByColumn;
  for (auto& m : mappings) mappingByColumn.emplace(m.columnId, std::move(m));
  // Option lookups of every option column start together; their results are taken in column order.
  std::vector<std::optional<Future<std::vector<MultipleOptionEntry>>>> entries(columns.size());
  std::vector<std::optional<Future<std::optional<persistence::DynamicColumnMultipleOption>>>> records(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!persistence::isAOption(columns[i].columnType)) continue;
    entries[i] = options->listOptionsForColumn(columns[i].id);
    records[i] = options->getMultipleOptionForColumn(columns[i].id);
  }
  std::map<Tsid, std::vector<DataSourceColumnPtr>> byTable;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::vector<MultipleOptionEntry> listed;
    std::optional<persistence::DynamicColumnMultipleOption> record;
    if (entries[i]) {
      listed = co_await *entries[i];
      record = co_await *records[i];
    }
    auto mapping = mappingByColumn.find(columns[i].id);
    if (record && record->targetTableId) optionSourceTables_.insert(*record->targetTableId);
    byTable[columns[i].tableId].push_back(toDataSourceColumn(
        columns[i], std::move(listed), std::move(record),
        mapping == mappingByColumn.end() ? std::nullopt : std::optional<DynamicReferencesMappingData>(mapping->second)));
  }
  std::vector<DynamicDataSourceTablePtr> out;
  out.reserve(tables.size());
  for (const auto& t : tables) {
    if (!t.status) throw ds::DataSourceStateError("The table " + t.id.toDecimal() + " has no status");
    out.push_back(std::make_shared<DynamicDataSourceTable>(t.id, t.name, byTable[t.id], *t.status, t.system));
  }
  co_return out;
}

Future<void> DynamicTablesDataSource::cacheTablesForColumnIds(std::vector<Tsid> columnIds) {
  auto service = services_.tables;
  auto self = this->self();
  std::set<Tsid> tableIds;
  for (const auto& c : co_await service->getColumnsByColumnIds(columnIds)) tableIds.insert(c.tableId);
  std::vector<DynamicTable> tables;
  for (auto& t : co_await service->getAllTables())
    if (tableIds.count(t.id)) tables.push_back(std::move(t));
  if (tables.empty()) co_return;
  std::vector<Tsid> ids;
  for (const auto& t : tables) ids.push_back(t.id);
  auto columns = co_await service->getColumnsByTableIds(ids);
  std::vector<Tsid> columnsOfTables;
  for (const auto& c : columns) columnsOfTables.push_back(c.id);
  auto mappings = co_await service->getDynamicColumnReferences(columnsOfTables);
  auto fresh = co_await self->buildTables(std::move(tables), std::move(columns), std::move(mappings));
  auto current = co_await self->cachedAllTables();
  persistence::graph_detail::OrderedMap<Tsid, DynamicDataSourceTablePtr> merged;
  for (auto& t : current) merged.set(t->id(), t);
  for (auto& t : fresh) merged.set(t->id(), t);
  std::vector<DynamicDataSourceTablePtr> all;
  for (auto& [_, t] : merged) all.push_back(t);
  self->tablesCache_->value = Future<std::vector<DynamicDataSourceTablePtr>>::value(std::move(all));
  ++self->tablesCache_->generation;
}

Future<std::vector<DataSourceColumnPtr>> DynamicTablesDataSource::getColumnsByIds(std::vector<Tsid> columnIds) {
  auto self = this->self();
  auto index = [](const std::vector<DynamicDataSourceTablePtr>& tables) {
    std::map<Tsid, DataSourceColumnPtr> byId;
    for (const auto& t : tables)
      for (const auto& c : t->columns()) byId.emplace(c->id, c);
    return byId;
  };
  auto byId = index(co_await self->cachedAllTables());
  std::vector<Tsid> missing;
  for (const auto& id : columnIds)
    if (!byId.count(id)) missing.push_back(id);
  if (!missing.empty()) {
    co_await self->cacheTablesForColumnIds(missing);
    byId = index(co_await self->cachedAllTables());
  }
  std::vector<DataSourceColumnPtr> out;
  out.reserve(columnIds.size());
  for (const auto& id : columnIds) {
    auto found = byId.find(id);
    if (found == byId.end()) throw ds::NoSuchElementError("No column with id " + id.toDecimal());
    out.push_back(found->second);
  }
  co_return out;
}

Future<std::vector<ds::DataSourceTablePtr>> DynamicTablesDataSource::getSchemaTables(bool activeOnly) {
  auto tables = co_await cachedAllTables();
  std::vector<ds::DataSourceTablePtr> out;
  for (const auto& t : tables)
    if (!t->system() && (!activeOnly || t->isActive())) out.push_back(t);
  co_return out;
}

Future<ds::CategorizedTables> DynamicTablesDataSource::categorizedSchemaTables() {
  auto tables = co_await getSchemaTables(false);
  co_return ds::CategorizedTables{{std::nullopt, std::move(tables)}};
}

Future<std::vector<ds::DataSourceRelation>> DynamicTablesDataSource::schemaRelations() {
  return cachedSchemaRelations();
}

Future<std::vector<ds::DataSourceTablePtr>> DynamicTablesDataSource::findTablesWithColumns(std::vector<Tsid> columnIds) {
  auto tables = co_await cachedAllTables();
  std::vector<ds::DataSourceTablePtr> out;
  std::set<Tsid> seen;
  std::set<Tsid> asked;
  for (const auto& id : columnIds) {
    if (!asked.insert(id).second) continue;
    for (const auto& t : tables)
      if (!seen.count(t->id()) && holdsColumn(*t, id)) {
        seen.insert(t->id());
        out.push_back(t);
      }
  }
  co_return out;
}

// ---- graph ----

Future<std::shared_ptr<ds::TableGraph>> DynamicTablesDataSource::getTablesGraph(bool includeSoftDeletedTables,
                                                                               bool fullGraph) {
  auto self = this->self();
  auto tables = co_await self->cachedAllTables();
  auto relations = co_await self->cachedSchemaRelations();
  std::vector<persistence::JoinNode> joins;
  if (fullGraph) joins = co_await self->services_.tables->getAllJoins();
  std::set<Tsid> junctions;
  if (!fullGraph)
    for (const auto& r : relations)
      if (r.relationType == RelationType::manyToMany) junctions.insert(r.id);
  auto graph = std::make_shared<ds::TableGraph>([](const ds::DataSourceTablePtr& t) { return t->id(); });
  std::map<Tsid, ds::DataSourceTablePtr> present;
  for (const auto& t : tables) {
    if (junctions.count(t->id()) || (!includeSoftDeletedTables && !t->isActive())) continue;
    graph->addVertex(t);
    present.emplace(t->id(), t);
  }
  auto link = [&](Tsid from, Tsid to, const ds::DataSourceRelation& r) {
    auto source = present.find(from);
    auto target = present.find(to);
    if (source != present.end() && target != present.end()) graph->addEdge(source->second, target->second, r);
  };
  if (!fullGraph) {
    for (const auto& r : relations) {
      if (r.relationType == RelationType::manyToOne) link(r.targetTableId, r.sourceTableId, r);
      else link(r.sourceTableId, r.targetTableId, r);
    }
    co_return graph;
  }
  std::map<Tsid, const ds::DataSourceRelation*> byId;
  for (const auto& r : relations) byId.emplace(r.id, &r);
  for (const auto& node : joins) {
    auto relation = byId.find(node.relationId);
    if (relation == byId.end())
      throw ds::NoSuchElementError("No relation with id " + node.relationId.toDecimal() + " for foreign key " +
                                   node.foreignKeyId.toDecimal());
    link(node.sourceTable, node.targetTable, *relation->second);
  }
  co_return graph;
}

Future<std::shared_ptr<ds::TableGraph>> DynamicTablesDataSource::getGraphByColumnIdsAndRelationIds(
    std::vector<Tsid> columnIds, bool activeOnly, std::optional<std::vector<Tsid>> relationIds, bool fullGraph) {
  auto self = this->self();
  auto holding = co_await self->findTablesWithColumns(columnIds);
  auto whole = co_await self->getTablesGraph(true, fullGraph);
  std::set<Tsid> viewTables;
  for (const auto& t : holding) viewTables.insert(t->id());
  whole->removeEdgeIf([&](const ds::DataSourceRelation& r) {
    if (activeOnly && r.status != ds::DataSourceRelationStatus::active) return true;
    return relationIds && std::find(relationIds->begin(), relationIds->end(), r.id) == relationIds->end();
  });
  // A kept relation's junction table (its id is the relation's) stays in a full graph.
  std::set<Tsid> kept = viewTables;
  for (const auto& r : whole->getAllEdgeData())
    if (viewTables.count(r.sourceTableId) && viewTables.count(r.targetTableId)) kept.insert(r.id);
  // The view's tables in the order of its columns, then the junction tables; the edges as the whole graph runs them.
  auto graph = std::make_shared<ds::TableGraph>([](const ds::DataSourceTablePtr& t) { return t->id(); });
  for (const auto& t : holding) graph->addVertex(t);
  for (const auto& t : whole->vertices())
    if (kept.count(t->id())) graph->addVertex(t);
  whole->forEachDatum([&](const ds::DataSourceTablePtr& from, const ds::DataSourceTablePtr& to,
                          const ds::DataSourceRelation& r) {
    if (kept.count(from->id()) && kept.count(to->id())) graph->addEdge(from, to, r);
  });
  co_return graph;
}

bool DynamicTablesDataSource::isDataViewValid(const ds::TableGraph& graph, const std::vector<Tsid>& columnIds,
                                              const std::vector<Tsid>& relationIds) {
  auto tables = graph.vertices();
  // Counted over the tables' columns: an id given twice, or one no table holds, leaves the count short.
  std::size_t held = 0;
  for (const auto& t : tables)
    for (const auto& c : t->columns())
      if (std::find(columnIds.begin(), columnIds.end(), c->id) != columnIds.end()) ++held;
  if (held != columnIds.size()) return false;
  auto edges = graph.getAllEdgeData();
  for (const auto& id : relationIds)
    if (std::none_of(edges.begin(), edges.end(), [&](const ds::DataSourceRelation& r) { return r.id == id; }))
      return false;
  if (tables.size() == 1) return true;
  for (const auto& t : tables)
    if (graph.getNeighbors(t).empty()) return false;
  return true;
}

namespace {

std::optional<std::vector<DynamicTableRelationPath>> nearestPaths(const ds::TableGraph& graph,
                                                                  const std::vector<Tsid>& selected, Tsid start) {
  using Path = std::vector<DynamicTableRelationPath::Element>;
  ds::DataSourceTablePtr first;
  for (const auto& t : graph.vertices())
    if (t->id() == start) {
      first = t;
      break;
    }
  if (!first) return std::nullopt;
  std::deque<std::pair<ds::DataSourceTablePtr, Path>> queue;
  queue.emplace_back(first, Path{{start, false, std::nullopt, first}});
  std::set<Tsid> expanded;
  while (!queue.empty()) {
    auto [table, path] = std::move(queue.front());
    queue.pop_front();
    if (!expanded.insert(table->id()).second) continue;
    auto neighbours = graph.getIncomingNeighbors(table);
    for (auto& n : graph.getOutgoingNeighbors(table)) neighbours.push_back(std::move(n));
    for (const auto& next : neighbours) {
      auto relations = graph.getEdgeData(table, next);
      for (auto& r : graph.getEdgeData(next, table)) relations.push_back(std::move(r));
      const bool wanted = std::find(selected.begin(), selected.end(), next->id()) != selected.end();
      std::vector<DynamicTableRelationPath> found;
      for (const auto& r : relations) {
        Path longer = path;
        longer.push_back({r.id, true, r, nullptr});
        longer.push_back({next->id(), false, std::nullopt, next});
        if (wanted) found.push_back(DynamicTableRelationPath{std::move(longer), next->id()});
        else queue.emplace_back(next, std::move(longer));
      }
      if (!found.empty()) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

Future<std::optional<std::vector<DynamicTableRelationPath>>>
DynamicTablesDataSource::findNearestPathsToOneOfSelectedTables(std::vector<Tsid> selectedTableIds, Tsid startTableId) {
  auto self = this->self();
  auto graph = co_await self->getTablesGraph(true);
  co_return nearestPaths(*graph, selectedTableIds, startTableId);
}

Future<std::vector<Tsid>> DynamicTablesDataSource::getTablesIdsReachableFrom(Tsid tableId) {
  auto graph = co_await getTablesGraph(true);
  std::vector<ds::DataSourceTablePtr> start;
  for (const auto& t : graph->vertices())
    if (t->id() == tableId) {
      start.push_back(t);
      break;
    }
  if (start.empty()) co_return std::vector<Tsid>{};
  auto paths = graph->findPathsWhereAllEdgesMatch(
      [](const ds::DataSourceRelation& r) { return r.status == ds::DataSourceRelationStatus::active; }, start);
  std::vector<Tsid> out;
  for (const auto& p : paths) {
    if (std::any_of(p.vertices.begin(), p.vertices.end(), [](const auto& t) { return !t->isActive(); })) continue;
    for (const auto& t : p.vertices)
      if (std::find(out.begin(), out.end(), t->id()) == out.end()) out.push_back(t->id());
  }
  co_return out;
}

Future<std::vector<ds::DataSourceTablePtr>> DynamicTablesDataSource::getMandatoryRelationships(
    ds::DataSourceTablePtr table) {
  auto self = this->self();
  auto tables = co_await self->getSchemaTables(false);
  auto relations = co_await self->cachedSchemaRelations();
  std::vector<ds::DataSourceRelation> kept;
  for (const auto& r : relations)
    if (r.sourceTableId == table->id() || r.targetTableId == table->id()) kept.push_back(r);
  std::vector<ds::DataSourceTablePtr> out;
  if (kept.empty()) co_return out;
  std::vector<Tsid> ids;
  for (const auto& r : kept) ids.push_back(r.id);
  auto joins = co_await self->services_.tables->getTableJoins(table->id(), ids);
  for (const auto& r : kept) {
    auto node = std::find_if(joins.nodes.begin(), joins.nodes.end(),
                             [&](const persistence::JoinNode& n) { return n.relationId == r.id; });
    if (node == joins.nodes.end()) continue;
    if (node->getAllNodes().size() > 1 || node->sourceTable != table->id()) continue;
    std::vector<Tsid> linking(1, node->sourceProperty);
    auto column = co_await self->getColumnsByIds(std::move(linking));
    if (column.front()->isNullable) continue;
    for (const auto& t : tables)
      if (t->id() == node->targetTable &&
          std::none_of(out.begin(), out.end(), [&](const ds::DataSourceTablePtr& o) { return *o == *t; }))
        out.push_back(t);
  }
  co_return out;
}

Future<std::vector<ds::FlatDataViewColumn>> DynamicTablesDataSource::getFlatColumns(
    Tsid id, std::optional<std::vector<Tsid>> columnIdsToInclude) {
  auto self = this->self();
  auto tables = co_await self->getSchemaTables(false);
  auto relations = co_await self->cachedSchemaRelations();
  std::map<Tsid, ds::DataSourceTablePtr> byId;
  for (const auto& t : tables) byId.emplace(t->id(), t);
  auto root = byId.find(id);
  if (root == byId.end()) throw ds::NoSuchElementError("No table with id " + id.toDecimal());
  std::vector<ds::FlatDataViewColumn> out;
  auto include = [&](Tsid column) {
    return !columnIdsToInclude ||
           std::find(columnIdsToInclude->begin(), columnIdsToInclude->end(), column) != columnIdsToInclude->end();
  };
  auto addColumns = [&](const std::vector<ds::FlatColumnPathElement>& path, const ds::DataSourceTable& table) {
    for (const auto& c : table.displayColumns()) {
      if (!include(c->id)) continue;
      ds::FlatColumnPath full{path};
      full.elements.push_back({c->id, ds::PathElementType::column, c->name});
      out.push_back(ds::FlatDataViewColumn{c, std::move(full)});
    }
  };
  const ds::FlatColumnPathElement rootElement{id, ds::PathElementType::table, root->second->name()};
  addColumns({rootElement}, *root->second);
  // Breadth first; each relation is crossed once, so a table reached by two relations appears under both paths.
  std::deque<std::pair<std::vector<ds::FlatColumnPathElement>, Tsid>> queue{{{rootElement}, id}};
  std::set<Tsid> used;
  while (!queue.empty()) {
    auto [path, tableId] = queue.front();
    queue.pop_front();
    for (const auto& r : relations) {
      if (used.count(r.id)) continue;
      Tsid other;
      if (r.sourceTableId == tableId) other = r.targetTableId;
      else if (r.targetTableId == tableId) other = r.sourceTableId;
      else continue;
      auto next = byId.find(other);
      if (next == byId.end()) continue;
      auto longer = path;
      longer.push_back({r.id, ds::PathElementType::relation, r.sourceName});
      longer.push_back({other, ds::PathElementType::table, next->second->name()});
      addColumns(longer, *next->second);
      queue.emplace_back(std::move(longer), other);
      used.insert(r.id);
    }
  }
  co_return out;
}

// ---- changes ----

void DynamicTablesDataSource::emit(ds::DataSourceEventPtr event) {
  if (!events_.isClosed()) events_.add(std::move(event));
}

platform::async::Stream<ds::DataSourceEventPtr> DynamicTablesDataSource::watch() {
  if (!syncListener_ && !loggedOut_ && services_.broker) {
    std::weak_ptr<DynamicTablesDataSource> weak = self();
    ds::SynchronizationEventListenerOptions options;
    options.moduleToListenTo = kDynamicDatabaseModule;
    // A database replaced as a whole leaves nothing kept true, and may hold other columns: said as a schema change.
    options.onDatabaseUpdateEvent = [weak] {
      auto s = weak.lock();
      if (!s) return;
      s->invalidateCaches();
      s->emit(std::make_shared<ds::ColumnsUpdatedDataSourceEvent>());
    };
    syncListener_ = std::make_unique<ds::SynchronizationEventListener>(
        services_.broker,
        [weak](const TableUpdateEventData& data) {
          if (auto s = weak.lock()) s->onSyncEvent(data).ignore();
        },
        std::set<SchemaEntity>{SchemaEntity::dynamicTableGenerated, SchemaEntity::dynamicTables,
                               SchemaEntity::dynamicProperties, SchemaEntity::dynamicColumns,
                               SchemaEntity::dynamicRelations, SchemaEntity::dataViews,
                               SchemaEntity::dynamicReferencesMapping, SchemaEntity::dynamicMultipleOptions,
                               SchemaEntity::dynamicMultipleOptionsMapping, SchemaEntity::dynamicVirtualColumns},
        kDynamicDatabaseModule, "ddm-data-source-sync-events-listener", options);
    watchNames();
  }
  return events_.stream();
}

void DynamicTablesDataSource::watchNames() {
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  // The first sighting of an id only records its name; a later different name is a rename.
  auto onTables = [weak](std::vector<DynamicTableName> names) {
    auto s = weak.lock();
    if (!s) return;
    for (const auto& n : names) {
      auto [it, inserted] = s->tableNamesById_.try_emplace(n.tableId, n.name);
      if (inserted || it->second == n.name) continue;
      it->second = n.name;
      // The cached schema holds the old name, and a rename made in this window brings no notice that empties it.
      s->invalidateCaches();
      s->emit(std::make_shared<ds::TableNameUpdatedDataSourceEvent>(n.tableId, n.name));
    }
  };
  auto onColumns = [weak](std::vector<DynamicColumnName> names) {
    auto s = weak.lock();
    if (!s) return;
    for (const auto& n : names) {
      auto [it, inserted] = s->columnNamesById_.try_emplace(n.columnId, n.name);
      if (inserted || it->second == n.name) continue;
      it->second = n.name;
      s->invalidateCaches();
      s->emit(std::make_shared<ds::ColumnNameUpdatedDataSourceEvent>(n.columnId));
    }
  };
  auto logError = [](std::exception_ptr error) {
    dataSourceLog().warning("Name listener error", platform::logging::errorText(error));
  };
  nameSubscriptions_.push_back(services_.tables->watchTableNamesChanges().listen(onTables, logError));
  nameSubscriptions_.push_back(services_.tables->watchColumnNamesChanges().listen(onColumns, logError));
}

Future<void> DynamicTablesDataSource::onSyncEvent(TableUpdateEventData data) {
  static constexpr std::string_view tablePrefix = "dynamic_database__dynamic_";
  static constexpr std::string_view columnPrefix = "column_";
  auto key = [&](const char* name) -> std::optional<Tsid> {
    auto found = data.primaryKey.find(name);
    if (found == data.primaryKey.end()) return std::nullopt;
    return found->second;
  };
  auto self = this->self();
  switch (data.schemaEntity) {
    case SchemaEntity::dynamicTables:
      invalidateCaches();
      // A table deleted (or restored) elsewhere changes which columns the views can still show; a new table
      // touches no view.
      if (data.action != TableUpdateAction::insert) emit(std::make_shared<ds::ColumnsUpdatedDataSourceEvent>());
      break;
    case SchemaEntity::dynamicRelations:
      invalidateCaches();
      break;
    case SchemaEntity::dynamicProperties:
    case SchemaEntity::dynamicColumns:
    case SchemaEntity::dynamicReferencesMapping:
    case SchemaEntity::dynamicVirtualColumns:
      invalidateCaches();
      emit(std::make_shared<ds::ColumnsUpdatedDataSourceEvent>());
      break;
    case SchemaEntity::dynamicMultipleOptions: {
      invalidateCaches();
      auto id = key("id");
      if (!id) throw ds::DataSourceStateError("An option-set notice without its id");
      auto columnIds = co_await self->services_.options->getColumnsUsingMultipleOptionByMultipleOptionId(*id);
      auto columns = co_await self->getColumnsByIds(columnIds);
      self->emit(std::make_shared<ds::MultipleOptionsUpdatedDataSourceEvent>(data.action, std::move(columns)));
      break;
    }
    case SchemaEntity::dynamicMultipleOptionsMapping: {
      invalidateCaches();
      auto column = key("column_id");
      if (!column) throw ds::DataSourceStateError("An option-mapping notice without its column id");
      emit(std::make_shared<ds::MultipleOptionColumnMappingUpdatedDataSourceEvent>(*column));
      break;
    }
    case SchemaEntity::dynamicTableGenerated: {
      auto table = idAfter(data.tableName, tablePrefix);
      if (!table) break;
      std::map<std::string, Tsid> keys;
      // The event carries column ids as decimal text, as row ids do.
      for (const auto& [name, value] : data.primaryKey)
        if (auto column = idAfter(name, columnPrefix)) keys.emplace(column->toDecimal(), value);
      // The cached option columns fed by this table hold its rows as they were: listed again at the next read.
      if (optionSourceTables_.count(*table)) {
        tablesCache_->value.reset();
        ++tablesCache_->generation;
        optionSourceTables_.clear();
      }
      emit(std::make_shared<ds::RowsUpdatedDataSourceEvent>(data.action, *table, std::move(keys)));
      break;
    }
    case SchemaEntity::dataViews: {
      invalidateCaches();
      auto id = key("id");
      if (data.tableName == kDynamicDataViewTableName && data.action != TableUpdateAction::insert && id)
        emit(std::make_shared<ds::DataViewUpdatedDataSourceEvent>(*id));
      break;
    }
    default:
      break;
  }
}

// ---- shared views ----

void DynamicTablesDataSource::addDataView(std::shared_ptr<SharedDynamicDataView> view) {
  const Tsid id = view->sharedId();
  sharedDataViews_[id] = SharedEntry{std::move(view), 1};
}

bool DynamicTablesDataSource::closeDataView(Tsid viewId) {
  auto found = sharedDataViews_.find(viewId);
  if (found == sharedDataViews_.end()) return false;
  if (--found->second.usageCount < 1) {
    auto view = std::move(found->second.view);
    sharedDataViews_.erase(found);
    std::erase_if(viewIdByCoordinate_, [viewId](const auto& entry) { return entry.second == viewId; });
    view->closeShared();
  }
  return true;
}

std::optional<int> DynamicTablesDataSource::usageCount(Tsid viewId) const {
  auto found = sharedDataViews_.find(viewId);
  if (found == sharedDataViews_.end()) return std::nullopt;
  return found->second.usageCount;
}

std::optional<ds::DataViewPtr> DynamicTablesDataSource::shareOpenView(Tsid coordinateId, Tsid viewId, bool watching) {
  auto found = sharedDataViews_.find(viewId);
  if (found == sharedDataViews_.end()) return std::nullopt;
  ++found->second.usageCount;
  viewIdByCoordinate_[coordinateId] = viewId;
  if (watching) found->second.view->startWatching();
  return found->second.view->asDataView();
}

Future<ds::DataViewPtr> DynamicTablesDataSource::getDataViewByCoordinateId(Tsid artifactCoordinateId,
                                                                          bool initializeWatchingChanges) {
  // A view already shared, while nobody holds the lock, is handed out at once: the locked body would do the same
  // without waiting for anything, after a coroutine, a zone and two turns of the loop.
  if (!dataViewsLock_.locked()) {
    if (auto k = viewIdByCoordinate_.find(artifactCoordinateId); k != viewIdByCoordinate_.end()) {
      if (auto view = shareOpenView(artifactCoordinateId, k->second, initializeWatchingChanges))
        return Future<ds::DataViewPtr>::value(std::move(*view));
    }
  }
  auto self = this->self();
  std::function<Future<ds::DataViewPtr>()> body = [self, artifactCoordinateId,
                                                   initializeWatchingChanges]() -> Future<ds::DataViewPtr> {
    std::optional<Tsid> known;
    if (auto k = self->viewIdByCoordinate_.find(artifactCoordinateId);
        k != self->viewIdByCoordinate_.end() && self->sharedDataViews_.count(k->second))
      known = k->second;
    if (!known) {
      if (!self->services_.coordinateById) co_return nullptr;
      auto coordinate = co_await self->services_.coordinateById(artifactCoordinateId);
      if (!coordinate || coordinate->module != kDynamicDatabaseModule) co_return nullptr;
      known = coordinate->artifactId;
    }
    const Tsid viewId = *known;
    if (auto view = self->shareOpenView(artifactCoordinateId, viewId, initializeWatchingChanges)) co_return *view;
    if (!self->loadView_) co_return nullptr;
    auto view = co_await self->loadView_(viewId);
    if (!view) co_return nullptr;
    self->addDataView(view);
    self->viewIdByCoordinate_[artifactCoordinateId] = viewId;
    if (initializeWatchingChanges) view->startWatching();
    co_return view->asDataView();
  };
  return dataViewsLock_.synchronized(std::move(body));
}

// ---- operations of the data views and the text queries ----

}  // namespace veltra::dynamic_database_manager
