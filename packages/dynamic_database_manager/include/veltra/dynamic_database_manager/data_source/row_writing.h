#pragma once
// The write side of a data view's rows: values checked against the view's columns, the form in which a row is
// written (keys filled in, formula columns left out), the engine's unique-constraint failures turned into a typed
// exception naming table, column and value, and the order in which a row and the rows
// that depend on it are deleted. Table rows, tabular rows and the graph's table rows all write through here.

#include <veltra/persistence/data_sources/exceptions.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager {

// ---- validation ----

// The kind of a value as the type-mismatch messages name it ("string", "int", "list", "null", ...).
std::string valueKindName(const DynamicValue& value);

// What a cell reads: an option cell its entries, every other value as it is.
ds::CellValue cellValueOf(const DataSourceColumnPtr& column, const DynamicValue& value);

// Checks a table's values against its columns (InvalidDataViewException, InvalidNullableValueException or
// InvalidValueTypeException, the first fault found).
void validateColumnsData(Tsid tableId, const std::vector<DataSourceColumnPtr>& columns,
                         const DynamicColumnValues& values);
void validateColumnType(const DataSourceColumn& column, const DynamicValue& value);
void validateMultipleValuesColumnType(const DataSourceColumn& column, const DynamicValue& value);
void validateOptionColumnType(const DataSourceColumn& column, const DynamicValue& value);

// The view's columns of one table, in the view's order: only the user-defined tables' columns, or every kind.
std::vector<DataSourceColumnPtr> tableColumnsOf(const DynamicTableDataView& view, Tsid tableId, bool dynamicOnly);
// One table's row (a table row: dynamic columns only; a graph's table row: every kind).
void validateTableValues(const DynamicTableDataView& view, Tsid tableId, const DynamicColumnValues& values,
                         bool dynamicOnly = true);
// Every table of a tabular row's values against the view's dynamic columns of that table.
void validateTabularValues(const DynamicTableDataView& view, const DynamicTableValues& values);

// ---- the written form ----

// Leaves out the values of the view's virtual (formula) columns.
void stripVirtualColumns(const DynamicTableDataView& view, DynamicColumnValues& values);
// The values with a new id in every key column that is missing or empty.
Future<DynamicColumnValues> fillPrimaryKeys(std::shared_ptr<DynamicTableDataView> view,
                                            std::vector<DataSourceColumnPtr> keyColumns, DynamicColumnValues values);
// The view's key columns of the table whose values hold an id. With `requireAll` a key column without one fails
// (std::invalid_argument).
std::map<Tsid, Tsid> primaryKeyByColumnId(const DynamicTableDataView& view, Tsid tableId,
                                          const DynamicColumnValues& values, bool requireAll = false);
// One table's row as written: keys filled in (in the copy only), virtual columns out, the view's creator, and the
// keys the values hold.
Future<persistence::DynamicTableRow> tableRowToWrite(std::shared_ptr<DynamicTableDataView> view, Tsid tableId,
                                                     DynamicColumnValues values, bool requireKeys = false);
// The same over every table of a tabular row's values.
Future<persistence::DynamicTableRow> tabularRowToWrite(std::shared_ptr<DynamicTableDataView> view,
                                                       DynamicTableValues values);
// Only the table itself takes part.
JoinMetadata tableLevelJoins(Tsid tableId);

// ---- unique constraints ----

// The column named by the engine's "UNIQUE constraint failed: <table>.<column>" text, any case; nothing otherwise.
std::optional<std::string> extractColumnNameFromUniqueConstraintMessage(const std::string& message);
// An engine failure with the extended result code of a unique (2067) or primary-key (1555) constraint.
bool isUniqueConstraintFailure(const std::exception_ptr& error);

// Names the table, column and duplicate value of a unique-constraint failure, as far as the view knows them.
class UniqueConstraintExceptionFactory {
 public:
  UniqueConstraintExceptionFactory(std::shared_ptr<DynamicTableDataView> view, DynamicColumnValues values)
      : view_(std::move(view)), values_(std::move(values)) {}
  Future<ds::UniqueConstraintViolationException> create(std::exception_ptr error) const;

 private:
  std::shared_ptr<DynamicTableDataView> view_;
  DynamicColumnValues values_;
};

// Runs a write; a unique-constraint failure of the engine comes out as UniqueConstraintViolationException built
// from the view and the row's values (by column id), every other failure unchanged.
Future<void> writeNamingUniqueViolations(std::shared_ptr<DynamicTableDataView> view, DynamicColumnValues values,
                                         std::function<Future<void>()> write);

// ---- deletion ----

// A row and every row that depends on it (reached through `incoming`, breadth first), the farthest first and the
// row itself last, each once.
template <class Row, class Incoming>
std::vector<Row> dependantsFirst(const Row& start, Incoming incoming) {
  std::vector<Row> order;
  std::deque<Row> queue{start};
  std::set<Row> visited{start};
  while (!queue.empty()) {
    Row row = queue.front();
    queue.pop_front();
    order.push_back(row);
    for (const Row& next : incoming(row))
      if (visited.insert(next).second) queue.push_back(next);
  }
  return {order.rbegin(), order.rend()};
}

// ---- identity ----

// A row of one table: its table and the JSON text of its row id.
std::size_t tableRowHash(Tsid tableId, const std::string& rowIdJson);

}  // namespace veltra::dynamic_database_manager
