#pragma once
// The metadata of the user-defined database: tables, the properties that name columns and relation ends,
// columns, relations and their foreign keys, and the views that join them for reading.

#include <map>

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/tables/dynamic_columns_multiple_options.h"
#include "veltra/persistence/tables/dynamic_columns_with_foreign_keys.h"
#include "veltra/persistence/tables/dynamic_column_properties.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_tables.h"
#include "veltra/persistence/tables/dynamic_relation_properties.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence {

// What updateColumn may change; what is left out keeps its content.
struct DynamicColumnChanges {
  std::optional<std::string> newName{};
  std::optional<ColumnStatus> columnStatus{};
  // Present null clears.
  platform::sql::Value<std::optional<std::int64_t>> multipleValues{};
  std::optional<bool> isNullable{};
  std::optional<bool> isUnique{};
  std::optional<bool> transient{};
  std::optional<DynamicColumnType> type{};
};

class DynamicDatabaseDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const DynamicTablesTable> dynamicTables() const { return tables().dynamicTables(); }
  std::shared_ptr<const DynamicTablePropertiesTable> dynamicTableProperties() const {
    return tables().dynamicTableProperties();
  }
  std::shared_ptr<const DynamicColumnsTable> dynamicColumns() const { return tables().dynamicColumns(); }
  std::shared_ptr<const DynamicRelationsTable> dynamicRelations() const { return tables().dynamicRelations(); }
  std::shared_ptr<const DynamicTableForeignKeysTable> dynamicTableForeignKeys() const {
    return tables().dynamicTableForeignKeys();
  }

  // Tables.
  Future<DynamicTable> getTable(Tsid tableId) const;
  Future<std::vector<DynamicTable>> getTables(std::vector<Tsid> tableIds) const;
  Future<std::vector<DynamicTable>> getAllTables() const;
  Future<std::vector<DynamicTable>> getNonSystemTables(bool activeOnly) const;
  Future<std::int64_t> createTable(DynamicTable table) const;
  Future<DynamicTable> updateTableName(Tsid tableId, std::string name) const;
  Future<DynamicTable> softDeleteTable(Tsid tableId) const;
  Future<DynamicTable> restoreTable(Tsid tableId) const;
  Future<void> updateProperty(Tsid propertyId, std::string name) const;

  // Columns.
  Future<std::optional<DynamicColumnProperty>> getColumn(Tsid columnId) const;
  Future<std::vector<DynamicColumnProperty>> getColumns() const;
  Future<std::vector<DynamicColumnProperty>> getColumnsByColumnIds(std::vector<Tsid> columnIds) const;
  Future<std::vector<DynamicColumnProperty>> getColumnsByTableIds(std::vector<Tsid> tableIds,
                                                                  std::optional<ColumnStatus> columnStatus = {}) const;
  Future<DynamicColumnProperty> getTablePrimaryKey(Tsid tableId) const;
  // Column identifier -> its property's name.
  Future<std::map<Tsid, std::string>> getColumnsNamesFromSelect(std::vector<Tsid> tableIds) const;
  // The properties, then the columns, each in one batch in list order.
  Future<void> createColumns(std::vector<DynamicColumnProperty> columns) const;
  Future<DynamicColumnProperty> updateColumn(Tsid columnId, Tsid tablePropertyId, DynamicColumnChanges changes) const;
  Future<void> deleteColumn(Tsid columnId) const;
  Future<void> deleteColumnsByTableId(Tsid tableId) const;
  Future<std::vector<DynamicColumnMultipleOption>> getMultipleOptionsByTableIds(std::vector<Tsid> tableIds) const;

  // Relations and foreign keys.
  Future<std::optional<DynamicRelation>> findRelation(Tsid relationId) const;
  Future<DynamicRelationProperty> getRelation(Tsid relationId) const;
  Future<void> createRelations(std::vector<DynamicRelationProperty> relations) const;
  Future<void> deleteRelation(Tsid relationId) const;
  Future<std::vector<DynamicTableForeignKey>> getForeignKeysByRelationIds(std::vector<Tsid> relationIds) const;
  Future<std::vector<DynamicColumnsWithForeignKey>> getTableForeignKeysFromView(Tsid tableId) const;
  Future<std::vector<DynamicColumnsWithForeignKey>> getAllColumnsWithForeignKeysData() const;

  // After every committed write to the tables, columns, properties or foreign keys.
  platform::async::Stream<TableSet> watchSchemaChanges() const;

 private:
  Future<DynamicTable> singleTableUpdate(Tsid tableId, DynamicTablesCompanion values, std::string message) const;
};

}  // namespace veltra::persistence
