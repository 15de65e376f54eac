#pragma once
// The engine of the user-defined tables: keeps each table's metadata rows and its physical table in step, and
// runs the SQL texts of the queries builder through the executor.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/id_generator/identity_values.h"
#include "veltra/persistence/models/dynamic_database/dynamic_query_model.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence {

struct DynamicColumnProperty;
struct DynamicTable;
struct DynamicTableForeignKey;

enum class Errors {
  none,
  relationExist,
  multiOptionsLinkExist,
  twoTablesRequired,
  cannotCreateOneToOneRelationTablesWithDataInTarget,
  cannotCreateOneToManyRelationWithDataInTarget,
  targetTableHasData,
  circularDependencyDetected
};

// Why a user-defined table or column name was refused; the designer shows each in the user's language.
enum class UserDefinedNameRefusal { empty, invalidUtf8, controlCharacters, tooLong };
class UserDefinedNameError : public DynamicArgumentError {
 public:
  UserDefinedNameError(UserDefinedNameRefusal reason, const std::string& message, std::size_t maxCharacters)
      : DynamicArgumentError("name", message), reason_(reason), maxCharacters_(maxCharacters) {}
  UserDefinedNameRefusal reason() const { return reason_; }
  std::size_t maxCharacters() const { return maxCharacters_; }

 private:
  UserDefinedNameRefusal reason_;
  std::size_t maxCharacters_;
};

// Checks one value against its column's metadata before it is bound; DynamicArgumentError (named after the rule
// broken) or DynamicFormatError for bad metadata.
void validateDynamicValue(const DynamicValue& value, const DynamicColumnProperty& column);
// The bound form of a validated value: lists as digest-wrapped JSONB.
SqlValue dynamicVariable(const DynamicValue& value);

// A new identifier; with identity values every device derives the same one while online.
using IdSource = std::function<Future<Tsid>(std::optional<IdentityValues>)>;

// Installs and removes the change-log triggers of one physical table.
class DynamicTableTriggers {
 public:
  virtual ~DynamicTableTriggers() = default;
  virtual Future<void> registerLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) = 0;
  virtual Future<void> unregisterLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) = 0;
};

// The change-log triggers of the schema's own tables (the same statements as the database's trigger
// registration), installed through the statements of the handle, so that they join its open transaction.
class DatabaseTableTriggers final : public DynamicTableTriggers {
 public:
  Future<void> registerLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) override;
  Future<void> unregisterLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) override;
};

// Fails with DynamicArgumentError unless the text is one read statement (SELECT or WITH ... SELECT).
void checkReadOnlySelect(const std::string& sql);

// The reference a new foreign-key column makes: its relation, the referenced table and that table's "id" column.
struct DynamicForeignKeyMeta {
  Tsid relationId;
  Tsid tableId;
  Tsid idColumnId;
};

struct AddColumnOptions {
  std::optional<core::DateTime> creationDate;
  std::optional<DynamicForeignKeyMeta> foreignKeyMeta;
  std::optional<Tsid> id;
  bool isSchemaColumn = false;  // the property row exists already
  std::optional<std::int64_t> multipleValues;
  std::optional<std::string> name;
  std::optional<bool> system;
  std::optional<Tsid> tablePropertyId;
};

struct AddedForeignKey {
  Tsid id;
  Tsid relationId;
  Tsid sourcePropertyId;
  Tsid targetPropertyId;
};

struct UpdateColumnOptions {
  std::optional<ColumnStatus> columnStatus;
  std::optional<bool> isNullable;
  std::optional<bool> isUnique;
  // Absent: unchanged; present and empty: cleared.
  std::optional<std::optional<std::int64_t>> multipleValues;
  std::optional<std::string> newName;
  std::optional<DynamicColumnType> newType;
  std::optional<bool> transient;
  // On a rebuild: required columns are declared with their type's default, and the empty cells of those columns
  // take it while the rows are copied.
  bool enforceDefaults = false;
};

class DynamicDatabaseManager : public std::enable_shared_from_this<DynamicDatabaseManager> {
 public:
  // Without triggers the manager installs the schema's own change-log triggers (DatabaseTableTriggers).
  DynamicDatabaseManager(IdSource ids, std::shared_ptr<DatabaseExecutor> executor,
                         std::shared_ptr<DynamicTableTriggers> triggers = nullptr);

  Future<DynamicTable> createTable(std::string name, Tsid tableId, Tsid ownerId, bool createSystemColumns = true,
                                   bool createTable = true);
  Future<DynamicTable> createTableArtifact(std::string name, Tsid tableId, Tsid ownerId);
  Future<Errors> deleteTable(Tsid tableId);
  Future<Errors> softDeleteTable(Tsid tableId);
  Future<Errors> restoreTable(Tsid tableId);
  Future<DynamicTable> updateTableName(Tsid tableId, std::string name);
  Future<bool> tableExists(Tsid tableId);
  Future<bool> tableExistsByName(std::string name);
  Future<bool> tableHasRows(Tsid tableId);
  Future<std::optional<DynamicTable>> getTable(Tsid tableId);
  Future<std::vector<DynamicTable>> getTables(std::vector<Tsid> tableIds);
  Future<std::vector<DynamicTable>> getAllTables();
  // The tables that are not system tables; with activeOnly only those whose status is "ACTIVE".
  Future<std::vector<DynamicTable>> getNonSystemTables(bool activeOnly);

  Future<std::vector<DynamicColumnProperty>> getColumnsByTableIds(std::vector<Tsid> tableIds);
  Future<std::vector<DynamicColumnProperty>> getColumnsByColumnIds(std::vector<Tsid> columnIds);
  Future<std::optional<DynamicColumnProperty>> getColumn(Tsid columnId);
  Future<std::vector<DynamicColumnProperty>> getPrimaryKeyColumnsFromTable(Tsid tableId);
  // Column identifier to the name of its property, for every column of the tables.
  Future<std::map<Tsid, std::string>> getColumnsNamesFromSelect(std::vector<Tsid> tableIds);

  // With activeOnly only relations whose foreign-key column is active.
  Future<std::vector<DynamicRelationProperty>> getRelations(bool activeOnly = true);
  // Fails with std::invalid_argument when there is no such relation.
  Future<DynamicRelationProperty> getRelation(Tsid relationId);
  // The relations whose source or target table is the table.
  Future<std::vector<DynamicRelationProperty>> getTableRelations(Tsid tableId);
  Future<std::vector<DynamicTableForeignKey>> getForeignKeysByRelationIds(std::vector<Tsid> relationIds);

  // `where` is the caller's WHERE text (keyword included); its placeholders take `variables`.
  Future<std::vector<DynamicTableRow>> selectRows(Tsid tableId, std::optional<std::string> where,
                                                  std::vector<JoinNode> joinNodes,
                                                  std::optional<std::vector<Tsid>> selectTableIds = std::nullopt,
                                                  SqlArgs variables = {});
  // A complete read statement over the tables (placeholders take `variables`); rows without the values of
  // system tables. Anything but one SELECT is refused before it runs. The text may come from outside, so it may
  // read only user-defined tables (and views over them), it is stopped and refused with DynamicArgumentError when
  // it runs past its time budget, and such selects never occupy every reader of the database at once.
  Future<std::vector<DynamicTableRow>> customSelectRows(std::string sql, std::vector<Tsid> tableIds,
                                                        SqlArgs variables = {});
  static constexpr std::chrono::milliseconds kCustomSelectTimeBudget{10000};
  void setCustomSelectTimeBudget(std::chrono::milliseconds budget) { customSelectBudget_ = budget; }

  Future<DynamicTableRow> insertRowIntoOneTable(Tsid tableId, std::optional<Tsid> creator, DynamicColumnValues values,
                                                bool upsert, bool allowInsertInInactiveColumns = false);
  Future<DynamicTableRow> deleteRowFromOneTable(Tsid tableId, DynamicColumnValues values);
  // Plain inserts of rows each holding one table's values, in order and in one transaction, each table's
  // description read once for all its rows; the rows as written. `columns`, when given, are every column of the
  // rows' tables as read in the caller's open transaction, and are not read again.
  Future<std::vector<DynamicTableRow>> insertRowsIntoOneTableEach(
      std::vector<DynamicTableRow> rows, std::optional<std::vector<DynamicColumnProperty>> columns = std::nullopt);

  // A row spanning the joined tables, written in the order their foreign keys demand (referenced rows first);
  // a table whose values are only its "id" refers to that existing row. All or nothing.
  Future<DynamicTableRow> insertRow(DynamicTableRow row, JoinMetadata joins);
  // Each table's part of the row, found by its "id" value; the rows as stored afterwards.
  Future<DynamicTableRow> updateRow(DynamicTableRow row, JoinMetadata joins);
  // The referencing rows before the rows they reference; the rows as they were stored.
  Future<DynamicTableRow> deleteRow(DynamicTableRow row, JoinMetadata joins);
  // The row at that position of the key order, or nothing past the last row.
  Future<std::optional<DynamicTableRow>> selectRowByIndex(Tsid tableId, std::int64_t index,
                                                          std::vector<JoinNode> joinNodes,
                                                          std::optional<std::string> where = std::nullopt,
                                                          std::optional<std::vector<Tsid>> selectTableIds = std::nullopt);
  // One runtime value of the column per result row, in the rows' order.
  Future<std::vector<DynamicValue>> selectColumnValues(Tsid tableId, Tsid columnId, std::vector<JoinNode> joinNodes,
                                                       std::optional<std::string> where = std::nullopt);
  // Rows without the values of joined system tables (the root's own values stay).
  Future<std::vector<DynamicTableRow>> getRows(Tsid tableId, std::vector<JoinNode> joinNodes,
                                               std::optional<std::vector<Tsid>> selectTableIds = std::nullopt);

  Future<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>> addColumn(
      Tsid tableId, std::optional<DynamicColumnType> type, bool isNullable, AddColumnOptions options = {});
  // Metadata only unless something structural changes or a rebuild is asked for: then the physical table is
  // made again from metadata (rows copied, no change logs written).
  Future<DynamicColumnProperty> updateColumn(Tsid columnId, bool rebuild, UpdateColumnOptions options = {});
  Future<void> deleteColumn(Tsid tableId, Tsid columnId);

  Future<bool> columnExists(Tsid tableId, Tsid columnId);
  // Metadata only, any status.
  Future<bool> columnExistsByName(Tsid tableId, std::string name);
  // A system "id" column, or any column of a junction table (a system table named after its relation).
  Future<bool> shouldBePrimaryKeyColumn(DynamicColumnProperty column);
  Future<void> updateProperty(Tsid propertyId, std::string name);
  // The longest list stored in the column; fails when the column holds no value.
  Future<std::int64_t> getMaxMultipleValueElements(Tsid tableId, Tsid columnId);
  Future<bool> existsDataInColumn(Tsid tableId, Tsid columnId);
  Future<bool> existsNullValueInColumn(Tsid tableId, Tsid columnId);
  Future<bool> existsDuplicateValuesInColumn(Tsid tableId, Tsid columnId);

  // The row whose "id" column holds rowId; exactly one must exist.
  Future<DynamicTableRow> getRow(Tsid tableId, Tsid rowId, std::vector<JoinNode> joinNodes);

  const DynamicDatabaseQueriesBuilder& builder() const { return builder_; }

 private:
  IdSource ids_;
  std::shared_ptr<DatabaseExecutor> executor_;
  std::shared_ptr<DynamicTableTriggers> triggers_;
  DynamicDatabaseQueriesBuilder builder_;
  std::chrono::milliseconds customSelectBudget_ = kCustomSelectTimeBudget;
};

}  // namespace veltra::persistence
