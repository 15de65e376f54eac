#pragma once
// The repository of the user-defined database: the one place that changes its tables and columns. Its mutations
// run one at a time (its own lock, not re-entrant) through the schema engine of the database core, which keeps the
// metadata rows and the physical tables in step.

#include <veltra/persistence/database/database_connection/database_executor.h>
#include <veltra/persistence/database/repository/base_repository.h>
#include <veltra/persistence/models/dynamic_database/dynamic_query_model.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>
#include <veltra/platform/async/lock.h>
#include <veltra/platform/async/stream.h>

#include "veltra/dynamic_database_manager/dynamic_names.h"
#include "veltra/dynamic_database_manager/option_sets.h"
#include "veltra/dynamic_database_manager/relations.h"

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

  const std::shared_ptr<DynamicDatabaseManager>& manager() const { return manager_; }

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
  // Whether a new table could not take this name: a table row bears it, or the identifier that the name's identity
  // gives names a table already (one made under that name and renamed since).
  Future<bool> tableNameTaken(std::string name);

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
  // The rows of the table whose reference columns (those of `columns` in that table) hold the reference.
  Future<std::int64_t> countCoordinateColumnUsagesOfReference(Tsid referenceId, std::vector<DynamicColumnProperty> columns,
                                                              Tsid tableId);

  // ---- relations and joins ----
  // Each under the lock, in one transaction without foreign-key enforcement.
  Future<DynamicRelationProperty> addRelation(bool isNullable, RelationType relationType, std::string sourceName,
                                              Tsid sourceTableId, std::string targetName, Tsid targetTableId);
  Future<DynamicRelationProperty> updateRelation(DynamicRelationProperty wanted);
  Future<void> deleteRelation(Tsid relationId);
  Future<void> softDeleteRelation(Tsid relationId);
  Future<DynamicRelationProperty> getRelation(Tsid relationId);
  // Renames one side of a relation.
  Future<void> updateProperty(Tsid propertyId, std::string name);
  // Under the lock; a many-to-many relation is listed once per junction column.
  Future<std::vector<persistence::DynamicRelationProperty>> getRelations(bool activeOnly = true);
  Future<std::vector<persistence::DynamicTableForeignKey>> getForeignKeysByRelationIds(std::vector<Tsid> relationIds);
  // One node per foreign-key row of the database (any status), with no continuations, in query order.
  Future<std::vector<persistence::JoinNode>> getJoinNodes();
  // The nodes of those relations whose source or target table is the table.
  Future<std::vector<persistence::JoinNode>> getJoinNodesFromATable(Tsid tableId, std::vector<Tsid> relationIds);

  // ---- option sets ----
  // The row with its artifact coordinate and the current user's permissions on it, in one transaction.
  Future<persistence::DynamicMultipleOption> createMultipleOption(persistence::DynamicMultipleOption set);
  // The active row of the set's id, all seven columns; the rows written.
  Future<std::vector<persistence::DynamicMultipleOption>> updateMultipleOption(persistence::DynamicMultipleOption set);
  Future<std::optional<persistence::DynamicMultipleOption>> getMultipleOptionById(Tsid id);
  Future<std::vector<persistence::DynamicMultipleOption>> getMultipleOptions();
  // Table id -> (column id -> option-set id); tables without mapped columns have no entry.
  Future<std::map<Tsid, std::map<Tsid, Tsid>>> getMultipleOptionsMappingByTableIds(std::vector<Tsid> tableIds);
  Future<std::optional<persistence::DynamicColumnMultipleOption>> getMultipleOptionsByColumnId(Tsid columnId);
  Future<std::optional<persistence::DynamicColumnMultipleOption>> getDynamicColumnMultipleOptionBySourceColumnId(
      Tsid columnId);
  Future<std::vector<persistence::DynamicColumnMultipleOption>> getMultipleOptionsByTableIds(std::vector<Tsid> tableIds);
  Future<std::vector<persistence::DynamicMultipleOptionsMappingData>> getMultipleOptionMappingsByMultipleOptionId(
      Tsid id);
  // Inserts the column's mapping or points it at the reference; the column's view row afterwards (none when
  // the set behind the reference is not active).
  Future<std::optional<persistence::DynamicColumnMultipleOption>> linkColumnWithMultipleOption(Tsid columnId,
                                                                                             Tsid referenceId);
  Future<bool> stillReferenceUsedInMultipleOptionMapping(Tsid referenceId);
  Future<bool> stillReferenceUsedInMultipleOptionTargetTable(Tsid referenceId);
  // multiOptionsLinkExist while columns use the set; else soft-deleted unless a live artifact references it.
  Future<persistence::Errors> deleteMultipleOption(Tsid id);

  // ---- watches ----
  // The changed tables, after every committed write to the tables, columns, table properties or foreign keys.
  platform::async::Stream<persistence::TableSet> watchSchemaChanges();
  platform::async::Stream<std::vector<DynamicTableName>> watchTableNamesChanges();
  platform::async::Stream<std::vector<DynamicColumnName>> watchColumnNamesChanges();

 private:
  Future<CreatedTable> createTableLocked(std::string name);
  Future<persistence::Errors> deleteMultipleOptionLocked(Tsid id);

  persistence::IdSource ids_;
  std::shared_ptr<DynamicDatabaseManager> manager_;
  platform::async::FifoLock lock_;
};

}  // namespace veltra::dynamic_database_manager
