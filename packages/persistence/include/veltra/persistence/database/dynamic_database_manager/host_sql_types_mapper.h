#pragma once
// Conversions between the SQL values of the physical user-defined tables and the runtime values of their columns.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <veltra/platform/sql/connection.h>

#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"
#include "veltra/persistence/models/dynamic_database/host_sql_type.h"

namespace veltra::persistence {

struct DynamicColumnProperty;

// A value that an operation cannot take; name() says which argument, value() describes the value.
class DynamicArgumentError : public std::invalid_argument {
 public:
  DynamicArgumentError(std::string name, const std::string& message, std::string value = {});
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  const std::string& message() const { return message_; }

 private:
  std::string name_;
  std::string message_;
  std::string value_;
};

// A stored value or a column's metadata does not have the form its column needs.
class DynamicFormatError : public std::runtime_error {
 public:
  DynamicFormatError(const std::string& message, std::string value = {});
  const std::string& message() const { return message_; }
  const std::string& value() const { return value_; }

 private:
  std::string message_;
  std::string value_;
};

using DynamicColumnsById = std::map<Tsid, DynamicColumnProperty>;

struct HostSqlTypesMapper {
  static DynamicValue read(HostSqlType kind, const SqlValue& sqlValue);
  // The identifier inside a physical column name ("column_<digits>" anywhere in it), or nothing.
  static std::optional<Tsid> extractColumnIdFromName(const std::string& name);
  static DynamicValue mapToHostSqlType(const SqlValue& sqlValue, const DynamicColumnProperty& column);
  // Fails when an element is neither null nor of the kind's runtime type.
  static DynamicList castListToColumnType(const DynamicList& list, DynamicColumnType columnType);
  static DynamicTableRow mapToDynamicTableRow(const SqlRow& row, const DynamicColumnsById& columnsById);
  // Every row of one result.
  static std::vector<DynamicTableRow> mapToDynamicTableRows(const SqlRows& rows, const DynamicColumnsById& columnsById);
  static SqlValue mapToSqlVariable(const DynamicValue& value);
  // A literal that can stand in SQL text: texts (and JSON) are quoted with inner quotes doubled.
  static std::string mapToSqlLiteral(const DynamicValue& value);
  // Digest-wrapped JSONB of a JSON value or a list; null for null.
  static SqlValue mapToJsonB(const DynamicValue& value);
  // The plain JSON of a runtime value (identifiers and dates as the column stores them).
  static nlohmann::ordered_json toJson(const DynamicValue& value);
};

// Maps the rows of one result, one after another, over one plan of its columns worked out from the first row's
// names (every row of a result has the same ones). Keeps references to the columns given.
class DynamicRowMapper {
 public:
  explicit DynamicRowMapper(const DynamicColumnsById& columnsById);
  ~DynamicRowMapper();
  DynamicRowMapper(const DynamicRowMapper&) = delete;
  DynamicRowMapper& operator=(const DynamicRowMapper&) = delete;
  DynamicTableRow map(const SqlRow& row);
  // The same straight from the engine's cells: the common cells are made where the row keeps them, with no SQL
  // value in between.
  DynamicTableRow map(const platform::sql::Connection::Cells& cells);
  // The same with the result's columns under the names given (one per cell, the same for every row) instead of the
  // statement's own.
  DynamicTableRow map(const platform::sql::Connection::Cells& cells, const std::vector<std::string>& names);

  struct Plan;

 private:
  const DynamicColumnsById& columnsById_;
  std::unique_ptr<Plan> plan_;
  // A cell that takes the whole way, reused.
  SqlValue scratch_;
  // The rows' maps, carved one after another.
  row_memory::Slabs slabs_;
};

// What HostSqlTypesMapper::read makes of a cell of one stored value, made in `out` (null) without the copy into an
// SQL value first; false for a cell it converts otherwise (texts as numbers, numbers as texts), which goes the whole
// way.
bool singleCellInto(const platform::sql::Connection::Cells& cells, std::size_t i, HostSqlType kind, DynamicValue& out);

// The runtime type of a kind's values holds `value` (null never does).
bool hasRuntimeType(HostSqlType kind, const DynamicValue& value);

}  // namespace veltra::persistence
