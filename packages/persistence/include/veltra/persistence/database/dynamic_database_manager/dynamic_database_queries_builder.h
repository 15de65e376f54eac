#pragma once
// The SQL texts of the user-defined tables. Table and column names are built from identifiers only and checked
// before they enter a text; every outside value is left to a bound variable, except the key literals of the
// deleted-column guard, which go through the quoting literal mapper.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/persistence/models/dynamic_database/dynamic_query_model.h"

namespace veltra::persistence {

struct DynamicColumnProperty;

// The physical names; both fail with std::invalid_argument when the result is not made of [a-z0-9_].
std::string dynamicTableName(Tsid tableId);
std::string dynamicColumnName(Tsid columnId);
// Fails with std::invalid_argument unless the name is non-empty and only [a-z0-9_].
const std::string& checkedSqlName(const std::string& name);

// The referenced table and column of a foreign-key column in a rebuild.
struct DynamicForeignKeyTarget {
  Tsid targetPropertyId;
  Tsid targetTableId;
};

struct DynamicTableCreation {
  std::vector<DynamicColumnProperty> columns;
  std::string query;
};

class DynamicDatabaseQueriesBuilder {
 public:
  // The declared type of a column: its storage kind's word, or JSONB for a multi-value column, as a literal.
  static std::string typeWord(const DynamicColumnProperty& column);

  DynamicTableCreation createDefaultTableQuery(Tsid tableId, std::vector<DynamicColumnProperty> columns) const;
  std::string deleteTableQuery(Tsid tableId) const;
  std::string tableExistsQuery(Tsid tableId) const;
  std::string hasRowsQuery(Tsid tableId) const;
  std::string getPrimaryKeyQuery(Tsid tableId) const;

  std::pair<std::vector<Tsid>, std::string> buildSelectQuery(Tsid rootTable, const std::vector<JoinNode>& joinNodes,
                                                             const SelectProjection& projection,
                                                             const std::optional<std::string>& where,
                                                             const SortBy& sortBy = {}) const;
  std::pair<std::vector<Tsid>, std::string> selectRowsQuery(Tsid rootTable, const std::vector<JoinNode>& joinNodes,
                                                            const std::optional<std::string>& where,
                                                            const std::optional<std::vector<Tsid>>& selectTableIds,
                                                            const SortBy& sortBy) const;

  std::string insertRowQuery(Tsid tableId, const std::vector<Tsid>& columnIds) const;
  std::string upsertRowQuery(Tsid tableId, const std::vector<Tsid>& columnIds,
                             const std::vector<Tsid>& keyColumnIds) const;
  std::string updateRowQuery(Tsid tableId, Tsid updatedAtColumnId, const std::vector<Tsid>& columnIds,
                             Tsid idColumnId) const;
  std::string deleteRowQuery(Tsid tableId, const std::vector<Tsid>& keyColumnIds) const;
  // "WHERE" and one equality per key column that has a value, as quoted literals.
  std::string buildPrimaryKeyWhereClause(const std::vector<std::pair<Tsid, DynamicValue>>& keyValues) const;

  std::string addColumnQuery(Tsid tableId, const DynamicColumnProperty& column,
                             const std::optional<std::pair<Tsid, Tsid>>& reference) const;
  std::string createTableQuery(const std::vector<DynamicColumnProperty>& columns, bool withDefaults,
                               const std::map<Tsid, DynamicForeignKeyTarget>& foreignKeys,
                               const std::vector<Tsid>& keyColumnIds,
                               const std::optional<std::string>& tableNameSuffix = std::nullopt) const;
  // `defaults`: columns whose empty cells take the given SQL default in the copy.
  std::string moveRowsQuery(const std::vector<DynamicColumnProperty>& columns, const std::string& suffix,
                            Tsid tableId, const std::map<Tsid, std::string>& defaults = {}) const;
  std::string renameRealTableNameQuery(const std::string& oldName, const std::string& newName) const;
  std::string deleteColumnQuery(Tsid tableId, Tsid columnId) const;
  std::string columnExistsQuery(Tsid tableId, Tsid columnId) const;
  std::string existsDataInColumnQuery(Tsid tableId, Tsid columnId) const;
  std::string existsNullValueInColumnQuery(Tsid tableId, Tsid columnId) const;
  std::string existsDuplicateValuesInColumnQuery(Tsid tableId, Tsid columnId) const;
  // Lists are stored wrapped with their digest ({"digest", "value"}); a plain stored list counts as well.
  std::string getMaxMultipleValueElementsQuery(Tsid tableId, Tsid columnId) const;
  std::string columnsNamesQuery(std::size_t tableCount) const;
};

}  // namespace veltra::persistence
