// Reference cells on write: rows carry coordinate ids, tables store ids of references from the table's own
// coordinate to those coordinates; a reference lives while some row of its table holds it.

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"

#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>

#include <set>
#include <stdexcept>

namespace veltra::dynamic_database_manager {

using persistence::DynamicColumnProperty;
using persistence::DynamicList;
using persistence::DynamicValue;

namespace {

std::map<Tsid, std::vector<Tsid>> referenceColumnsByTable(const std::vector<DynamicColumnProperty>& columns) {
  std::map<Tsid, std::vector<Tsid>> out;
  for (const auto& c : columns)
    if (c.columnType == DynamicColumnType::artifactReferenceId) out[c.tableId].push_back(c.id);
  return out;
}

}  // namespace

Future<Tsid> ArtifactCoordinateReferencesQueryService::resolveTableCoordinateId(Tsid tableId) {
  auto references = references_;
  auto reading = references->getArtifactCoordinate(
      persistence::ArtifactCoordinateIdentity{tableId, kDynamicTableArtifactType, kDynamicDatabaseModule});
  const auto found = co_await reading;
  if (!found) throw std::logic_error("Artifact coordinate not found for dynamic table " + tableId.toString());
  co_return found->id;
}

Future<Tsid> ArtifactCoordinateReferencesQueryService::findOrCreateReference(Tsid coordinateId, Tsid tableCoordinateId) {
  auto references = references_;
  const auto type = core::ArtifactReferenceType::moduleInternalUsage;
  auto finding = references->getArtifactReferenceBySourceAndDestinationCoordinateIds(coordinateId, tableCoordinateId, type);
  const auto existing = co_await finding;
  if (existing) co_return existing->id;
  auto creating = references->createReference(coordinateId, tableCoordinateId, type);
  const auto created = co_await creating;
  co_return created.id;
}

Future<Tsid> ArtifactCoordinateReferencesQueryService::referenceFor(Tsid coordinateId, Tsid tableId,
                                                                   std::shared_ptr<std::optional<Tsid>> tableCoordinate) {
  if (!*tableCoordinate) {
    auto resolving = resolveTableCoordinateId(tableId);
    const Tsid resolved = co_await resolving;
    *tableCoordinate = resolved;
  }
  auto finding = findOrCreateReference(coordinateId, **tableCoordinate);
  co_return co_await finding;
}

Future<DynamicTableRow> ArtifactCoordinateReferencesQueryService::stripCoordinatesForWrite(DynamicTableRow row) {
  std::vector<Tsid> tables;
  for (const auto& [table, _] : row.values) tables.push_back(table);
  auto repository = repository_;
  auto reading = repository->getColumnsByTableIds(std::move(tables));
  auto columns = co_await reading;
  auto stripping = stripCoordinatesForWrite(std::move(row), std::move(columns));
  co_return co_await stripping;
}

Future<DynamicTableRow> ArtifactCoordinateReferencesQueryService::stripCoordinatesForWrite(
    DynamicTableRow row, std::vector<DynamicColumnProperty> columns) {
  const auto byTable = referenceColumnsByTable(columns);
  if (byTable.empty()) co_return row;
  if (!references_) throw std::logic_error("Reference cells need the references service to be written");
  for (auto& [table, values] : row.values) {
    auto columns = byTable.find(table);
    if (columns == byTable.end()) continue;
    // Resolved the first time a cell of the table needs it.
    auto tableCoordinate = std::make_shared<std::optional<Tsid>>();
    for (const Tsid& column : columns->second) {
      auto cell = values.find(column);
      if (cell == values.end() || cell->second.isNull()) continue;
      DynamicValue& value = cell->second;
      if (value.is<Tsid>()) {
        auto finding = referenceFor(value.get<Tsid>(), table, tableCoordinate);
        const Tsid reference = co_await finding;
        value = DynamicValue(reference);
      } else if (value.is<DynamicList>()) {
        DynamicList stored;
        for (const auto& element : value.get<DynamicList>()) {
          if (element.isNull()) {
            stored.push_back(DynamicValue());
            continue;
          }
          if (!element.is<Tsid>())
            throw std::invalid_argument("Expected Tsid for artifactCoordinateId list element, got " +
                                        valueKindName(element));
          auto finding = referenceFor(element.get<Tsid>(), table, tableCoordinate);
          const Tsid reference = co_await finding;
          stored.push_back(DynamicValue(reference));
        }
        value = DynamicValue(std::move(stored));
      } else {
        throw std::invalid_argument("Expected Tsid or List<Tsid?> for artifactCoordinateId value, got " +
                                    valueKindName(value));
      }
    }
  }
  co_return row;
}

std::map<Tsid, std::vector<Tsid>> ArtifactCoordinateReferencesQueryService::readReferenceIds(
    const DynamicTableRow& row, const std::vector<DynamicColumnProperty>& columns) {
  std::map<Tsid, std::vector<Tsid>> out;
  for (const auto& [table, referenceColumns] : referenceColumnsByTable(columns)) {
    auto values = row.values.find(table);
    if (values == row.values.end()) continue;
    for (const Tsid& column : referenceColumns) {
      auto cell = values->second.find(column);
      if (cell == values->second.end()) continue;
      if (cell->second.is<Tsid>()) {
        out[table].push_back(cell->second.get<Tsid>());
      } else if (cell->second.is<DynamicList>()) {
        auto& ids = out[table];
        for (const auto& element : cell->second.get<DynamicList>())
          if (element.is<Tsid>()) ids.push_back(element.get<Tsid>());
      }
    }
  }
  return out;
}

Future<void> ArtifactCoordinateReferencesQueryService::deleteReferenceIfUnused(Tsid referenceId,
                                                                              std::vector<DynamicColumnProperty> columns,
                                                                              Tsid tableId) {
  auto repository = repository_;
  auto references = references_;
  auto counting = repository->countCoordinateColumnUsagesOfReference(referenceId, std::move(columns), tableId);
  const std::int64_t uses = co_await counting;
  if (uses == 0 && references) {
    auto deleting = references->deleteReferenceById(referenceId);
    co_await deleting;
  }
}

Future<void> ArtifactCoordinateReferencesQueryService::compareAndDeleteUnusedReferences(
    std::map<Tsid, std::vector<Tsid>> before, DynamicTableRow written, std::vector<DynamicColumnProperty> columns) {
  if (before.empty()) co_return;
  const auto now = readReferenceIds(written, columns);
  for (const auto& [table, ids] : before) {
    std::set<Tsid> held;
    if (auto found = now.find(table); found != now.end()) held.insert(found->second.begin(), found->second.end());
    std::set<Tsid> dropped;
    for (const Tsid& id : ids)
      if (!held.count(id) && dropped.insert(id).second) {
        auto deleting = deleteReferenceIfUnused(id, columns, table);
        co_await deleting;
      }
  }
}

Future<void> ArtifactCoordinateReferencesQueryService::deleteReferenceInRowIfUsed(
    DynamicTableRow deleted, std::vector<DynamicColumnProperty> columns) {
  const auto held = readReferenceIds(deleted, columns);
  for (const auto& [table, ids] : held)
    for (const Tsid& id : ids) {
      auto deleting = deleteReferenceIfUnused(id, columns, table);
      co_await deleting;
    }
}

}  // namespace veltra::dynamic_database_manager
