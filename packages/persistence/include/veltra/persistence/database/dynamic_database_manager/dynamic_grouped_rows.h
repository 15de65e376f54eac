#pragma once
// Rows of a user-defined table read along some of its columns and mapped while the engine steps them, for readers
// that want a few columns of many rows rather than whole rows.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/persistence/models/dynamic_database/dynamic_query_model.h"

namespace veltra::persistence {

// One row of a table read along some of its columns, with the value of one more column (its group) in the same
// row of the join.
struct DynamicGroupedRow {
  std::string rowId;  // the row's key as decimal text
  std::vector<DynamicValue> values;
  DynamicValue group;
};

// The rows DynamicDatabaseManager::selectRows reads for the root table (the same query, order and joins), each
// mapped straight into a grouped row: its key (empty where it holds no identifier), the columns' values in their
// order (null for a column the rows lack) and the group column's value, of any table read. Nothing, and no row
// read, when one of these columns holds option or reference ids: only whole rows get their entries and
// destinations.
Future<std::optional<std::vector<DynamicGroupedRow>>> selectGroupedRows(
    std::shared_ptr<DatabaseExecutor> executor, DynamicDatabaseQueriesBuilder builder, Tsid tableId,
    std::optional<std::string> where, std::vector<JoinNode> joinNodes, std::vector<Tsid> selectTableIds,
    Tsid keyColumnId, std::vector<Tsid> columnIds, std::optional<Tsid> groupColumnId, SqlArgs variables = {});

}  // namespace veltra::persistence
