#pragma once
// Questions in plain words about the user-defined tables, answered by the backend with an SQL query or a filter.
// The schema part sent is built here; the SQL that comes back runs only through the engine's guarded read (one
// SELECT over user-defined tables on a connection that cannot write, within a time budget), and filter conditions
// are kept only when they fit a column of the chosen tables and hold plain values.

#include <nlohmann/json.hpp>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"

namespace veltra::dynamic_database_manager {

inline constexpr const char* kTextQueriesPath = "/r/v1/queries";
inline constexpr const char* kTextFiltersPath = "/r/v1/filters";

struct QueryColumnInfo {
  std::string displayName;
  Tsid columnId;
};

struct TextDataQueryResponse {
  std::string sqlQuery;
  std::vector<QueryColumnInfo> resultColumns;
  // Fails on a body that is not an object or lacks a key.
  static TextDataQueryResponse fromJson(const nlohmann::json& json);
};

// The request body: "queryText", "tables", "relations" (null when none). `excludeCoordinateColumns` leaves out the
// reference columns (the query request); `foreignKeys` gives each relation's keys (none: an empty list).
nlohmann::ordered_json textRequest(const std::string& text, const std::vector<ds::DataSourceTablePtr>& tables,
                                   const std::vector<ds::DataSourceRelation>& relations,
                                   const std::map<Tsid, std::vector<persistence::DynamicTableForeignKey>>& foreignKeys,
                                   bool excludeCoordinateColumns);

// A filter condition from outside may carry only values given in full (literals and ranges), never one that asks
// for something to be resolved.
bool hasPlainValue(const ds::ConditionalFilterExpression& condition);

}  // namespace veltra::dynamic_database_manager
