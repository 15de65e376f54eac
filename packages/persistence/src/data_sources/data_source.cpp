#include "veltra/persistence/data_sources/data_source.h"

#include <unordered_set>

#include "veltra/persistence/data_sources/service.h"

namespace veltra::persistence::data_sources {

namespace {

std::vector<Tsid> idsOf(const std::vector<DataSourceTablePtr>& tables) {
  std::vector<Tsid> ids;
  ids.reserve(tables.size());
  for (const auto& t : tables) ids.push_back(t->id());
  return ids;
}

Future<SubSchema> schemaOf(std::shared_ptr<DataSource> self) {
  auto tables = co_await self->getSchemaTables();
  auto relations = co_await self->schemaRelations();
  co_return subSchemaOf(idsOf(tables), relations);
}

Future<TableNeighbours> neighboursOf(std::shared_ptr<DataSource> self, Tsid tableId) {
  auto schema = co_await self->getSchema();
  co_return tableNeighboursIn(schema, tableId);
}

Future<std::vector<TablePath>> pathsOf(std::shared_ptr<DataSource> self, Tsid from, Tsid to) {
  auto relations = co_await self->schemaRelations();
  co_return pathsBetween(relations, from, to);
}

Future<graph_detail::OrderedMap<Tsid, std::vector<TablePath>>> pathsWithin(std::shared_ptr<DataSource> self,
                                                                           std::vector<Tsid> ids, Tsid start) {
  std::unordered_set<Tsid> set(ids.begin(), ids.end());
  if (!set.count(start)) throw DataSourceArgumentError("Starting point must be included in the provided tables");
  auto relations = co_await self->schemaRelations();
  co_return pathsWithinTables(ids, start, relations);
}

Future<std::string> defaultName(std::shared_ptr<DataSourcesRepository> repository, std::string prefix, Tsid createdBy) {
  auto records = co_await repository->getAllDataViewsNamesAndCreatedByArtifactCoordinateId();
  co_return defaultDataViewName(records, prefix, createdBy);
}

}  // namespace

Future<SubSchema> DataSource::getSchema() { return schemaOf(shared_from_this()); }

Future<TableNeighbours> DataSource::getTableNeighbours(Tsid tableId) { return neighboursOf(shared_from_this(), tableId); }

Future<std::vector<TablePath>> DataSource::getPathsBetweenTables(DataSourceTablePtr from, DataSourceTablePtr to) {
  if (from->id() == to->id()) return Future<std::vector<TablePath>>::value({{from->id()}});
  return pathsOf(shared_from_this(), from->id(), to->id());
}

Future<graph_detail::OrderedMap<Tsid, std::vector<TablePath>>> DataSource::getAllPossiblePathsWithTables(
    std::vector<DataSourceTablePtr> tables, DataSourceTablePtr start) {
  return pathsWithin(shared_from_this(), idsOf(tables), start->id());
}

Future<std::string> DataSource::getDefaultDataViewNameForPrefix(std::shared_ptr<DataSourcesRepository> repository,
                                                                std::string prefix, Tsid createdByArtifactCoordinateId) {
  return defaultName(std::move(repository), std::move(prefix), createdByArtifactCoordinateId);
}

std::optional<ReadOnlyStatus> BaseDataSource::readOnlyStatus(const std::vector<DataSourceTablePtr>& tables,
                                                             const std::vector<Tsid>& columnIds) {
  std::unordered_set<Tsid> selectedIds(columnIds.begin(), columnIds.end());
  std::vector<std::pair<DataSourceTablePtr, std::vector<DataSourceColumnPtr>>> selected;
  for (const auto& t : tables) {
    auto columns = t->columns();
    for (const auto& c : columns) {
      if (selectedIds.count(c->id)) {
        selected.emplace_back(t, std::move(columns));
        break;
      }
    }
  }
  for (const auto& [t, columns] : selected)
    if (!t->isActive()) return ReadOnlyStatus::softDeletedTables;
  std::size_t visible = 0;
  for (const auto& [t, columns] : selected)
    for (const auto& c : columns)
      if (selectedIds.count(c->id)) ++visible;
  if (visible != columnIds.size()) return ReadOnlyStatus::insufficientPermissions;
  for (const auto& [t, columns] : selected)
    for (const auto& c : columns)
      if (!c->isSystem && !c->isNullable && !selectedIds.count(c->id)) return ReadOnlyStatus::missingMandatoryColumns;
  return std::nullopt;
}

Tsid BaseDataSource::findRootTable(const std::vector<DataSourceTablePtr>& tables,
                                   const std::vector<DataSourceRelation>& relations) {
  if (tables.empty()) throw NoSuchElementError("findRootTable: no tables");
  std::unordered_set<Tsid> targets;
  for (const auto& r : relations) targets.insert(r.targetTableId);
  for (const auto& t : tables)
    if (!targets.count(t->id())) return t->id();
  return tables.front()->id();
}

}  // namespace veltra::persistence::data_sources
