#pragma once
// Plain-language queries and filters over the user-defined database: the backend turns a description into one
// SELECT (run here only after the engine has checked it reads nothing but the described tables and columns) or
// into a filter (kept only where it fits the chosen tables' columns). A new service object serves each call.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dynamic_database_manager {

using persistence::Json;
using persistence::data_sources::ConditionalFilterExpressionPtr;
using persistence::data_sources::DataSourceRelation;
using persistence::data_sources::DataSourceTablePtr;
using persistence::data_sources::FilterExpressionPtr;
using persistence::data_sources::QueryDataResult;
using persistence::data_sources::TableGraph;
using platform::async::Future;
using platform::tsid::Tsid;

// The authenticated client of the moment (the manager replaces a stale one, so it is asked at every request).
using HttpClientSource = std::function<std::shared_ptr<platform::http::HttpClient>()>;
// The manager registered as "AuthenticatedHttpClient".
HttpClientSource authenticatedClientFrom(platform::locator::Locator& locator);

using ForeignKeysByRelation = std::map<Tsid, std::vector<persistence::DynamicTableForeignKey>>;

struct QueryColumnInfo {
  std::string displayName;
  Tsid columnId;
};

struct TextDataQueryResponse {
  std::string sqlQuery;
  std::vector<QueryColumnInfo> resultColumns;
  // Fails with persistence::JsonFormatError on a missing or mistyped key.
  static TextDataQueryResponse fromJson(const Json& json);
  Json toJson() const;
};

class TextDataQueryService {
 public:
  static constexpr const char* kPath = "/r/v1/queries";
  explicit TextDataQueryService(HttpClientSource client,
                                platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  static Json buildTextDataQueryRequest(const ForeignKeysByRelation& foreignKeys, const std::string& text,
                                        const std::vector<DataSourceRelation>& relations,
                                        const std::vector<DataSourceTablePtr>& tables);
  // Nothing on any failure (logged).
  Future<std::optional<TextDataQueryResponse>> queryDataFromText(ForeignKeysByRelation foreignKeys, std::string text,
                                                                 std::vector<DataSourceRelation> relations,
                                                                 std::vector<DataSourceTablePtr> tables);

 private:
  HttpClientSource client_;
  platform::logging::Logger logger_;
};

class TextFilterService {
 public:
  static constexpr const char* kPath = "/r/v1/filters";
  explicit TextFilterService(HttpClientSource client,
                             platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  static Json buildTextFilterRequest(const std::string& text, const std::vector<DataSourceRelation>& relations,
                                     const std::vector<DataSourceTablePtr>& tables);
  // Nothing on any failure (logged).
  Future<FilterExpressionPtr> createFilterFromText(std::string text, std::vector<DataSourceRelation> relations,
                                                   std::vector<DataSourceTablePtr> tables);

 private:
  HttpClientSource client_;
  platform::logging::Logger logger_;
};

// A statement from the backend that may not run: not one read-only SELECT, or it reaches past the described
// tables and columns.
class TextQueryRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Prepares the statement (never runs it) against an empty copy of the described tables under the engine's
// authorizer: one statement, read-only, reading only the given tables' given columns, no function with side
// effects. Fails with TextQueryRefusedError naming what was refused.
void checkTextQuery(const std::string& sql, const std::vector<DataSourceTablePtr>& tables);

// What the dynamic data source lends the two operations.
struct TextQueryPorts {
  HttpClientSource client;
  // The foreign keys of the relations (tables service).
  std::function<Future<std::vector<persistence::DynamicTableForeignKey>>(std::vector<Tsid>)> foreignKeys;
  // A read statement on the local database, rows as table id -> (column id -> value) (tables service).
  std::function<Future<std::vector<persistence::DynamicTableRow>>(std::string, std::vector<Tsid>)> selectRows;
  platform::logging::LogHub* logHub = &platform::logging::LogHub::instance();
};

// `graph`: the tables graph without soft-deleted tables. Nothing when the backend gives no answer, the answer is
// refused or fails to run, or it has no rows.
Future<std::optional<QueryDataResult>> queryDataFromText(TableGraph graph, std::string text, TextQueryPorts ports);

// Fails when one of the chosen tables has no relation to another chosen one (`graph`: the tables graph with its
// defaults).
void validateTablesConnected(TableGraph graph, const std::vector<Tsid>& tableIds);
// The chosen tables and every table connected to them (`graph`: the full tables graph); an unknown id fails.
TableGraph findGraphWithTablesAndTablesRelated(TableGraph graph, const std::vector<Tsid>& tableIds);

// `related`: findGraphWithTablesAndTablesRelated of the chosen tables. The conditions of the backend's filter that
// fit the display columns of those tables, in tree order.
Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(TableGraph related, std::string text,
                                                                         TextQueryPorts ports);

}  // namespace veltra::dynamic_database_manager
