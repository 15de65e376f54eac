#include "veltra/dynamic_database_manager/data_source/row_operations.h"

#include <algorithm>
#include <map>

#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>
#include <veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h>
#include <veltra/persistence/sync_controller/table_update_event.h>

namespace veltra::dynamic_database_manager {

using persistence::DynamicList;
using persistence::DynamicValue;
using persistence::TableUpdateAction;

namespace {
std::vector<DynamicTableRow> single(DynamicTableRow row) {
  std::vector<DynamicTableRow> out;
  out.push_back(std::move(row));
  return out;
}
}  // namespace

DynamicTableRow stripOptionEntries(DynamicTableRow row) {
  for (auto& [table, columns] : row.values) {
    for (auto& [column, value] : columns) {
      if (auto entry = readOptionEntry(value)) {
        value = DynamicValue(DynamicList(1, DynamicValue(entry->id)));
      } else if (value.is<DynamicList>()) {
        // Only the entries count, wherever they stand; a list without any stays as it is.
        DynamicList ids;
        for (const auto& e : value.get<DynamicList>())
          if (auto element = readOptionEntry(e)) ids.push_back(DynamicValue(element->id));
        if (!ids.empty()) value = DynamicValue(std::move(ids));
      }
    }
  }
  return row;
}

DynamicTableRowOperations::DynamicTableRowOperations(std::shared_ptr<DynamicTablesRepository> repository,
                                                     std::shared_ptr<MultipleOptionsQueryService> options,
                                                     std::shared_ptr<ArtifactCoordinateReferencesQueryService> references,
                                                     std::shared_ptr<core::EventBroker> broker)
    : repository_(std::move(repository)),
      options_(std::move(options)),
      references_(std::move(references)),
      broker_(std::move(broker)) {}

Future<std::vector<DynamicTableRow>> DynamicTableRowOperations::enrichAll(std::vector<DynamicTableRow> rows) {
  auto options = options_;
  auto references = references_;
  // One pass over the rows for both.
  auto tables = tablesOfRows(rows);
  rows = co_await options->enrichRows(std::move(rows), tables);
  co_return co_await references->enrichRows(std::move(rows), std::move(tables));
}

Future<std::vector<DynamicTableRow>> DynamicTableRowOperations::enrichedRead(Future<std::vector<DynamicTableRow>> read) {
  auto options = options_;
  auto references = references_;
  auto rows = co_await std::move(read);
  auto tables = tablesOfRows(rows);
  rows = co_await options->enrichRows(std::move(rows), tables);
  co_return co_await references->enrichRows(std::move(rows), std::move(tables));
}

void DynamicTableRowOperations::notify(const DynamicTableRow& row, const JoinMetadata& joins,
                                       TableUpdateAction action) const {
  if (!broker_) return;
  for (const auto& table : joins.participantTablesIds) {
    std::map<std::string, Tsid> keys;
    if (row.primaryKeys) {
      auto found = row.primaryKeys->find(table);
      if (found != row.primaryKeys->end())
        for (const auto& [column, id] : found->second) keys["column_" + column.toDecimal()] = id;
    }
    persistence::TableUpdateEventData data{persistence::dynamicTableName(table), kDynamicDatabaseModule,
                                           persistence::SchemaEntity::dynamicTableGenerated, action, std::move(keys),
                                           std::nullopt};
    broker_->notify(std::make_shared<persistence::TableUpdateEvent>(std::move(data)));
  }
}

namespace {
std::vector<Tsid> tablesOf(const DynamicTableRow& row) {
  std::vector<Tsid> tables;
  for (const auto& [table, _] : row.values) tables.push_back(table);
  return tables;
}

// The tables an inserted row announces whose keys were not given but were written.
std::vector<Tsid> tablesLackingKeys(const persistence::DynamicPrimaryKeys& keys, const DynamicTableRow& stored,
                                    const JoinMetadata& joins) {
  std::vector<Tsid> missing;
  for (const auto& table : joins.participantTablesIds) {
    auto found = keys.find(table);
    if ((found == keys.end() || found->second.empty()) && stored.values.count(table)) missing.push_back(table);
  }
  return missing;
}

// The "id" the core filled in for each of `missing`, taken from columns that include theirs.
void takeFilledIds(persistence::DynamicPrimaryKeys& keys, const DynamicTableRow& stored,
                   const std::vector<Tsid>& missing, const std::vector<persistence::DynamicColumnProperty>& columns) {
  for (const auto& c : columns) {
    if (!c.system || c.name != "id") continue;
    if (std::find(missing.begin(), missing.end(), c.tableId) == missing.end()) continue;
    auto id = stored.read(c.tableId, c.id);
    if (id.is<Tsid>()) keys[c.tableId][c.id] = id.get<Tsid>();
  }
}

// The "id"s of `missing` tables as the core filled them in, from the tables' columns read now.
Future<persistence::DynamicPrimaryKeys> readFilledIds(std::shared_ptr<DynamicTablesRepository> repository,
                                                      persistence::DynamicPrimaryKeys keys, DynamicTableRow stored,
                                                      std::vector<Tsid> missing) {
  auto reading = repository->getColumnsByTableIds(missing);
  const auto columns = co_await reading;
  takeFilledIds(keys, stored, missing, columns);
  co_return keys;
}
}  // namespace

Future<std::map<Tsid, std::vector<Tsid>>> DynamicTableRowOperations::readExistingCoordinateReferenceIds(
    DynamicTableRow row, std::vector<persistence::DynamicColumnProperty> columns) {
  auto repository = repository_;
  std::map<Tsid, std::vector<Tsid>> out;
  for (const auto& [table, values] : row.values) {
    std::optional<Tsid> idColumn;
    for (const auto& c : columns)
      if (c.tableId == table && c.system && c.name == "id") idColumn = c.id;
    if (!idColumn) continue;
    auto id = values.find(*idColumn);
    if (id == values.end() || !id->second.is<Tsid>()) continue;
    auto reading = repository->manager()->getRow(table, id->second.get<Tsid>(), {});
    std::optional<DynamicTableRow> stored;
    try {
      auto found = co_await reading;
      stored = std::move(found);
    } catch (const std::exception&) {
    }
    if (!stored) continue;
    auto held = ArtifactCoordinateReferencesQueryService::readReferenceIds(*stored, columns);
    if (auto found = held.find(table); found != held.end()) out[table] = std::move(found->second);
  }
  co_return out;
}

Future<DynamicTableRow> DynamicTableRowOperations::write(DynamicTableRow row, JoinMetadata joins,
                                                        TableUpdateAction action) {
  auto self = shared_from_this();
  std::function<Future<DynamicTableRow>()> body = [self, row, joins, action]() -> Future<DynamicTableRow> {
    auto writing = self->writeInTransaction(row, joins, action);
    auto stored = co_await writing;
    auto enriched = co_await self->enrichAll(single(std::move(stored)));
    co_return enriched.front();
  };
  return repository_->transaction<DynamicTableRow>(std::move(body));
}

Future<DynamicTableRow> DynamicTableRowOperations::writeInTransaction(
    DynamicTableRow row, JoinMetadata joins, TableUpdateAction action,
    std::optional<std::vector<persistence::DynamicColumnProperty>> known) {
  auto self = shared_from_this();
  auto repository = self->repository_;
  auto manager = repository->manager();
  auto references = self->references_;
  DynamicTableRow stored;
  DynamicTableRow announced = row;
  if (!known) {
    auto columnsReading = repository->getColumnsByTableIds(tablesOf(row));
    known = co_await columnsReading;
  }
  if (action == TableUpdateAction::insert) {
    auto stripping = references->stripCoordinatesForWrite(stripOptionEntries(row), *known);
    auto stripped = co_await stripping;
    auto inserting = manager->insertRow(std::move(stripped), joins);
    stored = co_await inserting;
    auto keying = self->writtenKeys(row, stored, joins, tablesOf(row), *known);
    announced.primaryKeys = co_await keying;
  } else {
    auto columns = std::move(*known);
    auto beforeReading = self->readExistingCoordinateReferenceIds(row, columns);
    auto before = co_await beforeReading;
    auto stripping = references->stripCoordinatesForWrite(stripOptionEntries(row), columns);
    auto stripped = co_await stripping;
    auto updating = manager->updateRow(stripped, joins);
    stored = co_await updating;
    // The row as written holds the new reference ids; the stored result may lack cells that were not given.
    auto cleaning = references->compareAndDeleteUnusedReferences(std::move(before), std::move(stripped), std::move(columns));
    co_await cleaning;
  }
  self->notify(announced, joins, action);
  co_return stored;
}

Future<persistence::DynamicPrimaryKeys> DynamicTableRowOperations::writtenKeys(
    const DynamicTableRow& given, const DynamicTableRow& stored, const JoinMetadata& joins,
    const std::vector<Tsid>& read, const std::vector<persistence::DynamicColumnProperty>& inHand) {
  persistence::DynamicPrimaryKeys keys = given.primaryKeys.value_or(persistence::DynamicPrimaryKeys{});
  auto missing = tablesLackingKeys(keys, stored, joins);
  const bool covered = std::all_of(missing.begin(), missing.end(), [&read](Tsid t) {
    return std::find(read.begin(), read.end(), t) != read.end();
  });
  if (covered) {
    takeFilledIds(keys, stored, missing, inHand);
    return Future<persistence::DynamicPrimaryKeys>::value(std::move(keys));
  }
  return readFilledIds(repository_, std::move(keys), stored, std::move(missing));
}

Future<DynamicTableRow> DynamicTableRowOperations::insertRow(DynamicTableRow row, JoinMetadata joins) {
  return write(std::move(row), std::move(joins), TableUpdateAction::insert);
}

Future<DynamicTableRow> DynamicTableRowOperations::updateRow(DynamicTableRow row, JoinMetadata joins) {
  return write(std::move(row), std::move(joins), TableUpdateAction::update);
}

Future<DynamicTableRow> DynamicTableRowOperations::deleteRow(DynamicTableRow row, JoinMetadata joins) {
  auto repository = repository_;
  auto self = shared_from_this();
  std::function<Future<DynamicTableRow>()> body = [self, repository, row, joins]() -> Future<DynamicTableRow> {
    auto columnsReading = repository->getColumnsByTableIds(tablesOf(row));
    auto columns = co_await columnsReading;
    // A row handed over by a view shows coordinates; what it held is read from storage before it goes.
    auto heldReading = self->readExistingCoordinateReferenceIds(row, columns);
    auto held = co_await heldReading;
    auto deleting = repository->manager()->deleteRow(stripOptionEntries(row), joins);
    auto deleted = co_await deleting;
    auto cleaning = self->references_->compareAndDeleteUnusedReferences(std::move(held), DynamicTableRow(), columns);
    co_await cleaning;
    self->notify(row, joins, TableUpdateAction::delete_);
    co_return deleted;
  };
  return repository->transaction<DynamicTableRow>(std::move(body));
}

Future<void> DynamicTableRowOperations::applyRows(std::vector<DynamicTableRowOperation> operations) {
  auto self = shared_from_this();
  // Held once: the transaction's runner copies its body on the way to the connection, and a copy of every row
  // with it cost as much as preparing the rows' statements.
  auto held = std::make_shared<const std::vector<DynamicTableRowOperation>>(std::move(operations));
  std::function<Future<void>()> body = [self, held]() -> Future<void> {
    const auto kept = held;
    const auto& operations = *kept;
    // Already one transaction: the rows are written straight into it, and nobody reads them back enriched. The
    // tables' columns are read once for the whole batch rather than once a row.
    std::vector<Tsid> tables;
    for (const auto& op : operations)
      if (op.action != DynamicTableRowOperation::Action::delete_)
        for (Tsid t : tablesOf(op.row))
          if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
    std::vector<persistence::DynamicColumnProperty> all;
    if (!tables.empty()) {
      auto reading = self->repository_->getColumnsByTableIds(tables);
      all = co_await reading;
    }
    auto columnsOf = [&all](const DynamicTableRow& row) {
      const auto own = tablesOf(row);
      std::vector<persistence::DynamicColumnProperty> out;
      for (const auto& c : all)
        if (std::find(own.begin(), own.end(), c.tableId) != own.end()) out.push_back(c);
      return out;
    };
    // A plain insert's table, its columns and whether any of them holds references: found once a table, not
    // copied for every row.
    struct OneTable {
      std::vector<persistence::DynamicColumnProperty> columns;
      bool references = false;
    };
    std::map<Tsid, OneTable> oneTables;
    auto oneTableOf = [&](Tsid table) -> const OneTable& {
      auto found = oneTables.find(table);
      if (found != oneTables.end()) return found->second;
      OneTable made;
      for (const auto& c : all)
        if (c.tableId == table) {
          made.references = made.references || c.columnType == persistence::DynamicColumnType::artifactReferenceId;
          made.columns.push_back(c);
        }
      return oneTables.emplace(table, std::move(made)).first->second;
    };
    // Plain one-table inserts in a row go to the engine together, which reads each table's description once.
    std::vector<const DynamicTableRowOperation*> pending;
    std::vector<DynamicTableRow> stripped;
    for (std::size_t i = 0; i <= operations.size(); ++i) {
      const DynamicTableRowOperation* op = i < operations.size() ? &operations[i] : nullptr;
      const bool plainInsert = op && op->action == DynamicTableRowOperation::Action::insert &&
                               op->joins.nodes.empty() && op->row.values.size() == 1;
      if (plainInsert) {
        const auto& table = oneTableOf(op->row.values.begin()->first);
        if (!table.references) {
          // Nothing to strip but option entries: no turn of the loop a row.
          stripped.push_back(stripOptionEntries(op->row));
        } else {
          auto stripping = self->references_->stripCoordinatesForWrite(stripOptionEntries(op->row), table.columns);
          stripped.push_back(co_await stripping);
        }
        pending.push_back(op);
        continue;
      }
      if (!pending.empty()) {
        // The columns read above, in this transaction: the engine need not read them again.
        auto inserting = self->repository_->manager()->insertRowsIntoOneTableEach(std::move(stripped), all);
        auto stored = co_await inserting;
        // The ids the core filled in come from the columns read above: a read for each row cost a round trip to
        // the worker a row.
        for (std::size_t k = 0; k < pending.size(); ++k) {
          // A notice names a row by its keys alone: the row's values are not copied for it.
          DynamicTableRow announced;
          auto keying = self->writtenKeys(pending[k]->row, stored[k], pending[k]->joins, tables, all);
          // Keys found in the columns in hand are taken at once, with no turn of the loop a row.
          if (keying.isCompleted() && !keying.hasError()) {
            announced.primaryKeys = std::move(keying.result());
          } else {
            announced.primaryKeys = co_await keying;
          }
          self->notify(announced, pending[k]->joins, TableUpdateAction::insert);
        }
        pending.clear();
        stripped.clear();
      }
      if (!op) break;
      switch (op->action) {
        case DynamicTableRowOperation::Action::insert: {
          auto writing = self->writeInTransaction(op->row, op->joins, TableUpdateAction::insert, columnsOf(op->row));
          co_await writing;
          break;
        }
        case DynamicTableRowOperation::Action::update: {
          auto writing = self->writeInTransaction(op->row, op->joins, TableUpdateAction::update, columnsOf(op->row));
          co_await writing;
          break;
        }
        case DynamicTableRowOperation::Action::delete_: {
          auto deleting = self->deleteRow(op->row, op->joins);
          co_await deleting;
          break;
        }
      }
    }
  };
  return repository_->transaction<void>(std::move(body));
}

Future<std::vector<DynamicTableRow>> DynamicTableRowOperations::selectRows(Tsid tableId,
                                                                          std::optional<SqlCondition> filter,
                                                                          std::vector<JoinNode> joinNodes,
                                                                          std::optional<std::vector<Tsid>> selectTableIds) {
  std::optional<std::string> where;
  persistence::SqlArgs args;
  if (filter) {
    where = "WHERE " + filter->sql;
    args = std::move(filter->args);
  }
  return enrichedRead(repository_->manager()->selectRows(tableId, std::move(where), std::move(joinNodes),
                                                         std::move(selectTableIds), std::move(args)));
}

Future<std::optional<std::vector<persistence::DynamicGroupedRow>>> DynamicTableRowOperations::selectGroupedRows(
    Tsid tableId, std::optional<SqlCondition> filter, std::vector<JoinNode> joinNodes, std::vector<Tsid> selectTableIds,
    Tsid keyColumnId, std::vector<Tsid> columnIds, std::optional<Tsid> groupColumnId) {
  std::optional<std::string> where;
  persistence::SqlArgs args;
  if (filter) {
    where = "WHERE " + filter->sql;
    args = std::move(filter->args);
  }
  return persistence::selectGroupedRows(repository_->executor, repository_->manager()->builder(), tableId,
                                        std::move(where), std::move(joinNodes), std::move(selectTableIds), keyColumnId,
                                        std::move(columnIds), groupColumnId, std::move(args));
}

Future<std::vector<DynamicTableRow>> DynamicTableRowOperations::getRows(Tsid tableId, std::vector<JoinNode> joinNodes,
                                                                       std::optional<std::vector<Tsid>> selectTableIds) {
  return enrichedRead(repository_->manager()->getRows(tableId, std::move(joinNodes), std::move(selectTableIds)));
}

Future<std::optional<DynamicTableRow>> DynamicTableRowOperations::selectRowByIndex(
    Tsid tableId, std::int64_t index, std::vector<JoinNode> joinNodes, std::optional<SqlCondition> filter,
    std::optional<std::vector<Tsid>> selectTableIds) {
  auto repository = repository_;
  std::optional<DynamicTableRow> found;
  if (!filter) {
    found = co_await repository->manager()->selectRowByIndex(tableId, index, std::move(joinNodes), std::nullopt,
                                                             std::move(selectTableIds));
  } else {
    // The engine's positional read takes no bound values; the ordered selection is read and indexed instead.
    auto rows = co_await repository->manager()->selectRows(tableId, "WHERE " + filter->sql, std::move(joinNodes),
                                                           std::move(selectTableIds), std::move(filter->args));
    if (index >= 0 && static_cast<std::size_t>(index) < rows.size()) found = std::move(rows[index]);
  }
  if (!found) co_return std::nullopt;
  auto enriched = co_await enrichAll(single(std::move(*found)));
  co_return enriched.front();
}

Future<std::vector<DynamicValue>> DynamicTableRowOperations::selectColumnValues(Tsid tableId, Tsid columnId,
                                                                               std::vector<JoinNode> joinNodes,
                                                                               std::optional<SqlCondition> filter) {
  auto repository = repository_;
  auto column = co_await repository->getColumn(columnId);
  std::vector<DynamicValue> values;
  if (!filter) {
    values = co_await repository->manager()->selectColumnValues(tableId, columnId, std::move(joinNodes));
  } else {
    for (const auto& row : co_await repository->manager()->selectRows(tableId, "WHERE " + filter->sql,
                                                                      std::move(joinNodes), std::nullopt,
                                                                      std::move(filter->args)))
      values.push_back(row.read(column.tableId, columnId));
  }
  std::vector<DynamicTableRow> cells;
  cells.reserve(values.size());
  for (auto& v : values) {
    persistence::DynamicColumnValues one;
    one[columnId] = std::move(v);
    persistence::DynamicTableValues tables;
    tables[column.tableId] = std::move(one);
    cells.emplace_back(std::move(tables));
  }
  cells = co_await enrichAll(std::move(cells));
  std::vector<DynamicValue> out;
  out.reserve(cells.size());
  for (const auto& c : cells) out.push_back(c.read(column.tableId, columnId));
  co_return out;
}

Future<std::vector<DynamicTableRow>> DynamicTableRowOperations::customSelectRows(std::string sql,
                                                                                std::vector<Tsid> tableIds,
                                                                                persistence::SqlArgs variables) {
  return enrichedRead(
      repository_->manager()->customSelectRows(std::move(sql), std::move(tableIds), std::move(variables)));
}

}  // namespace veltra::dynamic_database_manager
