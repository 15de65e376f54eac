#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"

#include <veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>
#include <veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h>
#include <veltra/persistence/models/references_manager/artifact_coordinate_dto.h>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "repository_calls.h"

#include <stdexcept>

namespace veltra::dynamic_database_manager::detail {

Future<void> runUnderLock(platform::async::FifoLock& lock, std::unique_ptr<persistence::detail::ResultSlot> typed,
                          std::shared_ptr<platform::async::detail::FutureStateBase> out) {
  // This frame produces the caller's future: dropped without being resumed, it lets the caller's waiters go.
  platform::async::detail::ProducerToken producer(out);
  std::shared_ptr<persistence::detail::ResultSlot> slot(std::move(typed));
  try {
    // Named, not temporaries of the awaited call: inside a try block g++ released those too early. The lock is
    // only used here, before the first suspension, so its owner need not outlive the call.
    std::function<Future<void>()> storing = [slot] { return persistence::detail::storeResult(slot, nullptr); };
    Future<void> done = lock.synchronized(std::move(storing));
    co_await done;
    slot->deliver(*out);
  } catch (...) {
    out->fail(std::current_exception());
  }
}

Future<void> runUnderLock(platform::async::FifoLock& lock, std::function<Future<void>()> body) {
  return lock.synchronized(std::move(body));
}

Future<void> ignoringCount(Future<std::int64_t> counting) { co_await counting; }

}  // namespace veltra::dynamic_database_manager::detail

namespace veltra::dynamic_database_manager {

using persistence::DatabaseHandle;
using persistence::sqlArgs;
using persistence::SqlRows;

namespace {

bool isOption(DynamicColumnType type) {
  return type == DynamicColumnType::singleSelect || type == DynamicColumnType::exclusiveSelect ||
         type == DynamicColumnType::multiSelect;
}

DynamicReferencesMappingData mappingOf(const persistence::SqlRow& row) {
  DynamicReferencesMappingData m;
  m.columnId = Tsid(row.integer("column_id").value_or(0));
  m.moduleName = row.text("module_name").value_or("");
  m.artifactType = row.text("artifact_type").value_or("");
  m.type = row.text("type").value_or("");
  return m;
}

}  // namespace

DynamicTablesRepository::DynamicTablesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                                 persistence::IdSource ids, platform::locator::Locator* mainLocator,
                                                 std::shared_ptr<persistence::DynamicTableTriggers> triggers)
    : BaseRepository(executor, {}, mainLocator),
      ids_(ids),
      manager_(std::make_shared<DynamicDatabaseManager>(std::move(ids), executor, std::move(triggers), mainLocator)) {}

// ---- tables -------------------------------------------------------------------------------------------------

namespace {
using DatabaseAction = std::function<Future<DynamicTable>(std::shared_ptr<DatabaseHandle>)>;
using LaterAction = std::function<Future<void>(std::shared_ptr<DatabaseHandle>)>;
}  // namespace

Future<DynamicTablesRepository::CreatedTable> DynamicTablesRepository::createTableLocked(std::string name) {
  if (!mainLocator_) throw platform::locator::LocatorStateError("No main locator to create tables with");
  const Tsid owner = *mainLocator_->get<Tsid>("currentUserId");
  persistence::IdentityValues identity;
  identity.table = "dynamic_database__dynamic_tables";
  identity.add("name", name);
  const Tsid tableId = co_await ids_(std::move(identity));
  auto manager = manager_;
  std::vector<persistence::ArtifactCoordinateDto> coordinates{
      persistence::ArtifactCoordinateDto(tableId, "dynamic_database", "dynamic_table", "")};
  DatabaseAction row = [manager, name, tableId, owner](std::shared_ptr<DatabaseHandle>) {
    return manager->createTableArtifact(name, tableId, owner);
  };
  // The row of the table is written above; this writes the physical table and its columns.
  LaterAction physical = [manager, name, tableId, owner](std::shared_ptr<DatabaseHandle>) {
    return manager->createTable(name, tableId, owner, true, false).then([](DynamicTable) {});
  };
  auto inserting = insertWithArtifact<persistence::ArtifactCoordinateDto, DynamicTable>(
      std::move(coordinates), std::move(row), std::move(physical), true);
  DynamicTable table = co_await inserting;
  auto reading = manager->getColumnsByTableIds({tableId});
  auto columns = co_await reading;
  co_return CreatedTable{std::move(columns), std::move(table)};
}

Future<DynamicTablesRepository::CreatedTable> DynamicTablesRepository::createTable(std::string name) {
  return detail::lockedCall<DynamicTablesRepository::CreatedTable>(
      lock_, [this, name] { return createTableLocked(name); });
}

Future<DynamicTable> DynamicTablesRepository::updateTableName(Tsid tableId, std::string name) {
  auto manager = manager_;
  return detail::lockedCall<DynamicTable>(
      lock_, [manager, tableId, name] { return manager->updateTableName(tableId, name); });
}

Future<persistence::Errors> DynamicTablesRepository::softDeleteTable(Tsid tableId) {
  auto manager = manager_;
  return detail::lockedCall<persistence::Errors>(
      lock_, [manager, tableId] { return manager->softDeleteTable(tableId); });
}

Future<std::vector<DynamicTable>> DynamicTablesRepository::getNonSystemTables(bool activeOnly) {
  return manager_->getNonSystemTables(activeOnly);
}

Future<std::vector<DynamicTable>> DynamicTablesRepository::getAllTables() { return manager_->getAllTables(); }

Future<bool> DynamicTablesRepository::tableHasRows(Tsid tableId) { return manager_->tableHasRows(tableId); }

namespace {
Future<std::map<Tsid, bool>> tablesHaveRowsOf(std::shared_ptr<DynamicDatabaseManager> manager) {
  std::map<Tsid, bool> out;
  auto tables = co_await manager->getNonSystemTables(true);
  for (const auto& t : tables) out[t.id] = co_await manager->tableHasRows(t.id);
  co_return out;
}
}  // namespace

Future<std::map<Tsid, bool>> DynamicTablesRepository::tablesHaveRows() { return tablesHaveRowsOf(manager_); }

Future<bool> DynamicTablesRepository::tableExistsByName(std::string name) {
  return manager_->tableExistsByName(std::move(name));
}

Future<bool> DynamicTablesRepository::tableNameTaken(std::string name) {
  auto manager = manager_;
  if (co_await manager->tableExistsByName(name)) co_return true;
  persistence::IdentityValues identity;
  identity.table = "dynamic_database__dynamic_tables";
  identity.add("name", name);
  const Tsid id = co_await ids_(std::move(identity));
  co_return (co_await manager->getTable(id)).has_value();
}

// ---- columns ------------------------------------------------------------------------------------------------

Future<DynamicTablesRepository::AddedColumn> DynamicTablesRepository::addColumn(
    Tsid tableId, std::string name, bool isNullable, std::optional<DynamicColumnType> columnType,
    std::optional<std::int64_t> multipleValues) {
  auto manager = manager_;
  return detail::lockedCall<DynamicTablesRepository::AddedColumn>(
      lock_, [manager, tableId, name, isNullable, columnType, multipleValues] {
    persistence::AddColumnOptions options;
    options.name = name;
    options.multipleValues = multipleValues;
    return manager->addColumn(tableId, columnType, isNullable, options)
        .then([](std::pair<DynamicColumnProperty, std::optional<persistence::AddedForeignKey>> added) {
          return AddedColumn{std::move(added.first), std::move(added.second)};
        });
  });
}

namespace {

Future<std::optional<DynamicReferencesMappingData>> referenceOf(std::shared_ptr<DatabaseHandle> db, Tsid columnId) {
  auto rows = co_await db->select("SELECT * FROM dynamic_database__dynamic_references_mapping WHERE column_id = ?",
                                  sqlArgs(columnId.toLong()));
  if (rows.rows.empty()) co_return std::nullopt;
  co_return mappingOf(rows.rows.front());
}

Future<void> linkIn(std::shared_ptr<DatabaseHandle> db, DynamicReferencesMappingData mapping) {
  auto current = co_await referenceOf(db, mapping.columnId);
  if (current) {
    co_await db->update(
        "UPDATE dynamic_database__dynamic_references_mapping SET module_name = ?, artifact_type = ?, type = ? "
        "WHERE column_id = ?",
        sqlArgs(mapping.moduleName, mapping.artifactType, mapping.type, mapping.columnId.toLong()));
  } else {
    co_await db->insert(
        "INSERT INTO dynamic_database__dynamic_references_mapping (column_id, module_name, artifact_type, type) "
        "VALUES (?, ?, ?, ?)",
        sqlArgs(mapping.columnId.toLong(), mapping.moduleName, mapping.artifactType, mapping.type));
  }
}

Future<DynamicColumnProperty> updateColumnIn(std::shared_ptr<DynamicDatabaseManager> manager,
                                             std::shared_ptr<DatabaseHandle> db, Tsid columnId, ColumnChange change) {
  auto old = co_await manager->getColumn(columnId);
  if (!old) throw std::invalid_argument("No column " + columnId.toDecimal());
  persistence::UpdateColumnOptions options;
  options.newName = change.newName;
  options.newType = change.newType;
  options.multipleValues = change.multipleValues;
  options.isNullable = change.isNullable;
  options.isUnique = change.isUnique;
  options.columnStatus = change.columnStatus;
  auto updated = co_await manager->updateColumn(columnId, false, options);

  auto current = co_await referenceOf(db, columnId);
  const bool reference = updated.columnType == DynamicColumnType::artifactReferenceId;
  if (change.newReferenceMapping && change.newReferenceMapping != current && reference) {
    auto mapping = *change.newReferenceMapping;
    mapping.columnId = columnId;
    co_await linkIn(db, mapping);
  }
  if (current && !reference) {
    co_await db->remove("DELETE FROM dynamic_database__dynamic_references_mapping WHERE column_id = ?",
                        sqlArgs(columnId.toLong()));
  }
  if (isOption(old->columnType) && !isOption(updated.columnType)) {
    co_await db->remove("DELETE FROM dynamic_database__dynamic_multiple_options_mapping WHERE column_id = ?",
                        sqlArgs(columnId.toLong()));
  }
  co_return updated;
}

}  // namespace

Future<DynamicColumnProperty> DynamicTablesRepository::updateColumn(Tsid columnId, ColumnChange change) {
  auto manager = manager_;
  auto database = executor;
  return detail::lockedCall<DynamicColumnProperty>(lock_, [manager, database, columnId, change] {
    std::function<Future<DynamicColumnProperty>(std::shared_ptr<DatabaseHandle>)> body =
        [manager, columnId, change](std::shared_ptr<DatabaseHandle> db) {
          return updateColumnIn(manager, db, columnId, change);
        };
    return database->transactionWithoutForeignKeys<DynamicColumnProperty>(std::move(body));
  });
}

Future<void> DynamicTablesRepository::deleteColumn(Tsid tableId, Tsid columnId) {
  auto manager = manager_;
  auto database = executor;
  return detail::lockedCall<void>(lock_, [manager, database, tableId, columnId] {
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [manager, tableId,
                                                                          columnId](std::shared_ptr<DatabaseHandle>) {
      return manager->deleteColumn(tableId, columnId);
    };
    return database->transactionWithoutForeignKeys<void>(std::move(body));
  });
}

Future<DynamicColumnProperty> DynamicTablesRepository::getColumn(Tsid columnId) {
  return manager_->getColumn(columnId).then([columnId](std::optional<DynamicColumnProperty> column) {
    if (!column) throw std::invalid_argument("No column " + columnId.toDecimal());
    return *column;
  });
}

Future<std::vector<DynamicColumnProperty>> DynamicTablesRepository::getColumnsByTableIds(
    std::vector<Tsid> tableIds, std::optional<persistence::ColumnStatus> columnStatus) {
  std::function<Future<std::vector<DynamicColumnProperty>>(std::shared_ptr<DatabaseHandle>)> body =
      [tableIds, columnStatus](std::shared_ptr<DatabaseHandle> db) {
        return persistence::DynamicDatabaseDao(db).getColumnsByTableIds(tableIds, columnStatus);
      };
  return executor->select<std::vector<DynamicColumnProperty>>(std::move(body));
}

Future<std::vector<DynamicColumnProperty>> DynamicTablesRepository::getAllColumns() {
  std::function<Future<std::vector<DynamicColumnProperty>>(std::shared_ptr<DatabaseHandle>)> body =
      [](std::shared_ptr<DatabaseHandle> db) { return persistence::DynamicDatabaseDao(db).getColumns(); };
  return executor->select<std::vector<DynamicColumnProperty>>(std::move(body));
}

Future<std::vector<DynamicColumnProperty>> DynamicTablesRepository::getColumnsByColumnIds(std::vector<Tsid> columnIds) {
  return manager_->getColumnsByColumnIds(std::move(columnIds));
}

Future<bool> DynamicTablesRepository::columnExistsByName(Tsid tableId, std::string name) {
  return manager_->columnExistsByName(tableId, std::move(name));
}

Future<bool> DynamicTablesRepository::existsDataInColumn(Tsid tableId, Tsid columnId) {
  auto manager = manager_;
  return detail::lockedCall<bool>(
      lock_, [manager, tableId, columnId] { return manager->existsDataInColumn(tableId, columnId); });
}

Future<bool> DynamicTablesRepository::existsNullValueInColumn(Tsid tableId, Tsid columnId) {
  auto manager = manager_;
  return detail::lockedCall<bool>(
      lock_, [manager, tableId, columnId] { return manager->existsNullValueInColumn(tableId, columnId); });
}

Future<bool> DynamicTablesRepository::existsDuplicateValuesInColumn(Tsid tableId, Tsid columnId) {
  auto manager = manager_;
  return detail::lockedCall<bool>(lock_,
      [manager, tableId, columnId] { return manager->existsDuplicateValuesInColumn(tableId, columnId); });
}

namespace {
Future<std::int64_t> maxElementsOf(std::shared_ptr<DynamicDatabaseManager> manager, Tsid tableId,
                                   Tsid columnId) {
  // The engine refuses a column without values: then no cell holds any.
  const bool hasData = co_await manager->existsDataInColumn(tableId, columnId);
  if (!hasData) co_return 0;
  co_return co_await manager->getMaxMultipleValueElements(tableId, columnId);
}
}  // namespace

Future<std::int64_t> DynamicTablesRepository::getMaxMultipleValueElements(Tsid tableId, Tsid columnId) {
  auto manager = manager_;
  return detail::lockedCall<std::int64_t>(
      lock_, [manager, tableId, columnId] { return maxElementsOf(manager, tableId, columnId); });
}

// ---- links --------------------------------------------------------------------------------------------------

Future<void> DynamicTablesRepository::linkColumnToReference(DynamicReferencesMappingData mapping) {
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [mapping](std::shared_ptr<DatabaseHandle> db) {
    return linkIn(db, mapping);
  };
  return executor->transaction<void>(std::move(body));
}

Future<std::optional<DynamicReferencesMappingData>> DynamicTablesRepository::getColumnReferenceByColumnId(Tsid columnId) {
  std::function<Future<std::optional<DynamicReferencesMappingData>>(std::shared_ptr<DatabaseHandle>)> body =
      [columnId](std::shared_ptr<DatabaseHandle> db) { return referenceOf(db, columnId); };
  return executor->select<std::optional<DynamicReferencesMappingData>>(std::move(body));
}

namespace {
Future<std::vector<DynamicReferencesMappingData>> mappingsWhere(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                                persistence::SqlArgs args) {
  return db->select("SELECT * FROM dynamic_database__dynamic_references_mapping" + where, std::move(args))
      .then([](SqlRows rows) {
        std::vector<DynamicReferencesMappingData> mappings;
        for (const auto& r : rows.rows) mappings.push_back(mappingOf(r));
        return mappings;
      });
}
}  // namespace

Future<std::vector<DynamicReferencesMappingData>> DynamicTablesRepository::getDynamicColumnReferences(
    std::vector<Tsid> columnIds) {
  std::function<Future<std::vector<DynamicReferencesMappingData>>(std::shared_ptr<DatabaseHandle>)> body =
      [columnIds](std::shared_ptr<DatabaseHandle> db) {
        if (columnIds.empty()) return Future<std::vector<DynamicReferencesMappingData>>::value({});
        std::string marks;
        persistence::SqlArgs args;
        for (const auto& id : columnIds) {
          marks += marks.empty() ? "?" : ", ?";
          args.push_back(id.toLong());
        }
        return mappingsWhere(db, " WHERE column_id IN (" + marks + ")", std::move(args));
      };
  return executor->select<std::vector<DynamicReferencesMappingData>>(std::move(body));
}

Future<std::vector<DynamicReferencesMappingData>> DynamicTablesRepository::getAllDynamicColumnReferences() {
  std::function<Future<std::vector<DynamicReferencesMappingData>>(std::shared_ptr<DatabaseHandle>)> body =
      [](std::shared_ptr<DatabaseHandle> db) { return mappingsWhere(db, "", {}); };
  return executor->select<std::vector<DynamicReferencesMappingData>>(std::move(body));
}

Future<void> DynamicTablesRepository::deleteColumnReferenceMapping(Tsid columnId) {
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> body = [columnId](std::shared_ptr<DatabaseHandle> db) {
    return db->remove("DELETE FROM dynamic_database__dynamic_references_mapping WHERE column_id = ?",
                      sqlArgs(columnId.toLong()));
  };
  return detail::ignoringCount(executor->transaction<std::int64_t>(std::move(body)));
}

Future<void> DynamicTablesRepository::deleteColumnOptionMappings(Tsid columnId) {
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> body = [columnId](std::shared_ptr<DatabaseHandle> db) {
    return db->remove("DELETE FROM dynamic_database__dynamic_multiple_options_mapping WHERE column_id = ?",
                      sqlArgs(columnId.toLong()));
  };
  return detail::ignoringCount(executor->transaction<std::int64_t>(std::move(body)));
}

Future<std::optional<Tsid>> DynamicTablesRepository::getColumnOptionSetReference(Tsid columnId) {
  std::function<Future<std::optional<Tsid>>(std::shared_ptr<DatabaseHandle>)> body = [columnId](std::shared_ptr<DatabaseHandle> db) {
    return db
        ->select("SELECT multiple_options_reference_id FROM dynamic_database__dynamic_multiple_options_mapping "
                 "WHERE column_id = ?",
                 sqlArgs(columnId.toLong()))
        .then([](SqlRows rows) -> std::optional<Tsid> {
          if (rows.rows.empty()) return std::nullopt;
          return Tsid(std::get<std::int64_t>(rows.rows.front().values.at(0)));
        });
  };
  return executor->select<std::optional<Tsid>>(std::move(body));
}

// ---- watches ------------------------------------------------------------------------------------------------

platform::async::Stream<persistence::TableSet> DynamicTablesRepository::watchSchemaChanges() {
  return executor->watch<persistence::TableSet>(
      [](std::shared_ptr<DatabaseHandle> db) { return persistence::DynamicDatabaseDao(db).watchSchemaChanges(); });
}

platform::async::Stream<std::vector<DynamicTableName>> DynamicTablesRepository::watchTableNamesChanges() {
  return executor->watch<std::vector<DynamicTableName>>(
      [](std::shared_ptr<DatabaseHandle> db) { return DynamicNamesDao(db).watchTableNames(); });
}

platform::async::Stream<std::vector<DynamicColumnName>> DynamicTablesRepository::watchColumnNamesChanges() {
  return executor->watch<std::vector<DynamicColumnName>>(
      [](std::shared_ptr<DatabaseHandle> db) { return DynamicNamesDao(db).watchColumnNames(); });
}

Future<std::int64_t> DynamicTablesRepository::countCoordinateColumnUsagesOfReference(
    Tsid referenceId, std::vector<DynamicColumnProperty> columns, Tsid tableId) {
  std::string where;
  persistence::SqlArgs args;
  // Bound in the stored form of an id, which single cells and list elements share.
  const auto bound = persistence::HostSqlTypesMapper::mapToSqlVariable(persistence::DynamicValue(referenceId));
  for (const auto& c : columns) {
    if (c.tableId != tableId || c.columnType != DynamicColumnType::artifactReferenceId) continue;
    const DynamicDataSourceColumn column(c.id, c.tableId, c.columnType, c.name, c.multipleValues);
    SqlCondition condition{"value = ?", persistence::sqlArgs(bound)};
    if (column.isMultiValue()) condition = BaseColumnFilterSqlBuilder::wrapWithJsonEach(column, std::move(condition));
    else condition.sql = BaseColumnFilterSqlBuilder::columnSql(column) + " = ?";
    where += (where.empty() ? "" : " OR ") + condition.sql;
    args.insert(args.end(), condition.args.begin(), condition.args.end());
  }
  if (where.empty()) return Future<std::int64_t>::value(0);
  const std::string sql = "SELECT COUNT(*) AS c FROM " + persistence::dynamicTableName(tableId) + " WHERE " + where;
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> body =
      [sql, args](std::shared_ptr<DatabaseHandle> db) {
        return db->select(sql, args).then(
            [](persistence::SqlRows rows) { return rows.empty() ? std::int64_t(0) : *rows.rows.front().integer("c"); });
      };
  return executor->select<std::int64_t>(std::move(body));
}

}  // namespace veltra::dynamic_database_manager
