#pragma once
// The repository of the user-defined database: the one place that changes its tables and columns. Its mutations
// run one at a time (its own lock, not re-entrant) through the schema engine of the database core, which keeps the
// metadata rows and the physical tables in step.

#include <veltra/persistence/database/database_connection/database_executor.h>
#include <veltra/persistence/database/repository/base_repository.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>
#include <veltra/platform/async/lock.h>
#include <veltra/platform/async/stream.h>

#include "veltra/dynamic_database_manager/dynamic_names.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using persistence::DynamicColumnProperty;
using persistence::DynamicColumnType;
using persistence::DynamicReferencesMappingData;
using persistence::DynamicTable;
using platform::async::Future;
using platform::tsid::Tsid;

// What the repository's updateColumn may change; absent fields stay as they are.
struct ColumnChange {
  std::optional<std::string> newName;
  std::optional<DynamicColumnType> newType;
  // Absent: unchanged; present and empty: a single value per cell.
  std::optional<std::optional<std::int64_t>> multipleValues;
  std::optional<bool> isNullable;
  std::optional<bool> isUnique;
  std::optional<persistence::ColumnStatus> columnStatus;
  std::optional<DynamicReferencesMappingData> newReferenceMapping;
};

class DynamicTablesRepository : public persistence::BaseRepository {
 public:
  // The main locator gives the current user ("currentUserId") and makes the coordinates and permissions of new
  // tables; without one, tables cannot be created.
  DynamicTablesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, persistence::IdSource ids,
                          platform::locator::Locator* mainLocator = nullptr,
                          std::shared_ptr<persistence::DynamicTableTriggers> triggers = nullptr);

  const std::shared_ptr<persistence::DynamicDatabaseManager>& manager() const { return manager_; }

  // ---- tables ----
  struct CreatedTable {
    std::vector<DynamicColumnProperty> columns;
    DynamicTable table;
  };
  // Under the lock, in one transaction: the table row, its artifact coordinate and the current user's permission
  // on it, then the physical table with its system columns.
  Future<CreatedTable> createTable(std::string name);
  Future<DynamicTable> updateTableName(Tsid tableId, std::string name);
  // Sets the status "DELETED"; exactly one row must change.
  Future<persistence::Errors> softDeleteTable(Tsid tableId);
  Future<std::vector<DynamicTable>> getNonSystemTables(bool activeOnly = true);
  Future<std::vector<DynamicTable>> getAllTables();
  Future<bool> tableHasRows(Tsid tableId);
  // Every active non-system table, one query per table in the order of the table list.
  Future<std::map<Tsid, bool>> tablesHaveRows();
  Future<bool> tableExistsByName(std::string name);

  // ---- columns ----
  struct AddedColumn {
    DynamicColumnProperty column;
    std::optional<persistence::AddedForeignKey> foreignKey;
  };
  // A new column of its own id (a text column with one value when no type is given).
  Future<AddedColumn> addColumn(Tsid tableId, std::string name, bool isNullable,
                                std::optional<DynamicColumnType> columnType = std::nullopt,
                                std::optional<std::int64_t> multipleValues = std::nullopt);
  // In one transaction without foreign keys: the change through the schema engine, then the column's reference
  // and option-set links made to fit its new type.
  Future<DynamicColumnProperty> updateColumn(Tsid columnId, ColumnChange change);
  Future<void> deleteColumn(Tsid tableId, Tsid columnId);
  // Fails with std::invalid_argument when there is no such column.
  Future<DynamicColumnProperty> getColumn(Tsid columnId);
  // Of that status when one is given.
  Future<std::vector<DynamicColumnProperty>> getColumnsByTableIds(
      std::vector<Tsid> tableIds, std::optional<persistence::ColumnStatus> columnStatus = std::nullopt);
  Future<std::vector<DynamicColumnProperty>> getAllColumns();
  Future<std::vector<DynamicColumnProperty>> getColumnsByColumnIds(std::vector<Tsid> columnIds);
  Future<bool> columnExistsByName(Tsid tableId, std::string name);

  Future<bool> existsDataInColumn(Tsid tableId, Tsid columnId);
  Future<bool> existsNullValueInColumn(Tsid tableId, Tsid columnId);
  Future<bool> existsDuplicateValuesInColumn(Tsid tableId, Tsid columnId);
  // The most values one cell holds; 0 for a column without values.
  Future<std::int64_t> getMaxMultipleValueElements(Tsid tableId, Tsid columnId);

  // ---- links of columns ----
  // Inserts the mapping, or updates the column's existing one.
  Future<void> linkColumnToReference(DynamicReferencesMappingData mapping);
  Future<std::optional<DynamicReferencesMappingData>> getColumnReferenceByColumnId(Tsid columnId);
  Future<std::vector<DynamicReferencesMappingData>> getDynamicColumnReferences(std::vector<Tsid> columnIds);
  Future<std::vector<DynamicReferencesMappingData>> getAllDynamicColumnReferences();
  Future<void> deleteColumnReferenceMapping(Tsid columnId);
  Future<void> deleteColumnOptionMappings(Tsid columnId);
  Future<std::optional<Tsid>> getColumnOptionSetReference(Tsid columnId);

  // ---- watches ----
  // The changed tables, after every committed write to the tables, columns, table properties or foreign keys.
  platform::async::Stream<persistence::TableSet> watchSchemaChanges();
  platform::async::Stream<std::vector<DynamicTableName>> watchTableNamesChanges();
  platform::async::Stream<std::vector<DynamicColumnName>> watchColumnNamesChanges();

 private:
  Future<CreatedTable> createTableLocked(std::string name);

  persistence::IdSource ids_;
  std::shared_ptr<persistence::DynamicDatabaseManager> manager_;
  platform::async::FifoLock lock_;
};

}  // namespace veltra::dynamic_database_manager
