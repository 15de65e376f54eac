#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/dynamic_database_manager/data_source/text_queries.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dynamic_database_manager {

namespace http = platform::http;
using persistence::ColumnType;
using persistence::JsonFormatError;
using persistence::data_sources::DataSourceColumn;
using persistence::data_sources::DataSourceColumnPtr;

namespace {

bool isSelectColumnType(ColumnType type) {
  return type == ColumnType::singleSelect || type == ColumnType::exclusiveSelect || type == ColumnType::multiSelect;
}

bool isOptionColumn(const DataSourceColumn& column) {
  if (auto dynamicType = column.dynamicColumnType()) return persistence::isAOption(*dynamicType);
  return isSelectColumnType(column.type.columnType);
}

Json textQueryColumnJson(const DataSourceColumn& column) {
  Json out = Json::object();
  out["id"] = column.id.toLong();
  out["name"] = column.name;
  out["type"] = persistence::kColumnTypeNames[static_cast<std::size_t>(column.type.columnType)];
  out["nullable"] = column.isNullable;
  out["system"] = column.isSystem;
  if (isOptionColumn(column) && !column.type.options.empty()) {
    Json options = Json::array();
    for (const auto& entry : column.type.options) {
      Json option = Json::object();
      option["id"] = entry.id.toLong();
      option["label"] = entry.value;
      options.push_back(std::move(option));
    }
    out["options"] = std::move(options);
  } else {
    out["options"] = nullptr;
  }
  return out;
}

Json textQueryTableJson(const DataSourceTablePtr& table, bool excludeCoordinates) {
  Json columns = Json::array();
  for (const auto& column : table->columns()) {
    if (excludeCoordinates && column->type.columnType == ColumnType::artifactCoordinateId) continue;
    columns.push_back(textQueryColumnJson(*column));
  }
  Json out = Json::object();
  out["id"] = table->id().toLong();
  out["name"] = table->name();
  out["columns"] = std::move(columns);
  return out;
}

Json textQueryRelationJson(const DataSourceRelation& relation, Json foreignKeys) {
  Json out = Json::object();
  out["id"] = relation.id.toLong();
  out["sourceTableId"] = relation.sourceTableId.toLong();
  out["targetTableId"] = relation.targetTableId.toLong();
  out["relationType"] = persistence::kRelationTypeNames[static_cast<std::size_t>(relation.relationType)];
  out["foreignKeys"] = std::move(foreignKeys);
  return out;
}

Json textQueryRequestJson(const std::string& text, Json tables, Json relations) {
  Json out = Json::object();
  out["queryText"] = text;
  out["tables"] = std::move(tables);
  out["relations"] = relations.empty() ? Json(nullptr) : std::move(relations);
  return out;
}

// The answer's body when it is a 200 with one; otherwise nothing, after the warning with the status.
std::optional<std::string> acceptedBody(const http::Response& reply, platform::logging::Logger& logger,
                                        const std::string& warning) {
  if (reply.statusCode == 200 && !reply.body.empty()) return reply.body;
  logger.warning(warning + (reply.statusCode ? std::to_string(*reply.statusCode) : std::string("null")));
  return std::nullopt;
}

Future<http::Response> postTextRequest(const HttpClientSource& source, const char* path, const Json& body) {
  auto client = source ? source() : nullptr;
  if (!client) throw std::runtime_error("No authenticated HTTP client");
  // Sent as text: the client's own encoder would lose the key order.
  return client->post(path, http::TextBody{body.dump()}, [](http::RequestOptions& o) {
    o.headers.set("Content-Type", "application/json");
    o.responseType = http::ResponseType::plain;
  });
}

// The body's size only: an answer may carry the user's own values.
std::string bodySize(const std::string& body) { return std::to_string(body.size()) + " bytes"; }

const Json& requiredKey(const Json& json, const char* key) {
  if (!json.is_object()) throw JsonFormatError("Expected a JSON object");
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) throw JsonFormatError(std::string("Missing key \"") + key + "\"");
  return *it;
}

}  // namespace

HttpClientSource authenticatedClientFrom(platform::locator::Locator& locator) {
  auto manager = locator.get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName);
  std::weak_ptr<core::AuthenticatedHttpClientManager> weak = manager;
  return [weak]() -> std::shared_ptr<http::HttpClient> {
    auto m = weak.lock();
    if (!m) throw std::runtime_error("The authenticated HTTP client is gone");
    return m->httpClient();
  };
}

TextDataQueryResponse TextDataQueryResponse::fromJson(const Json& json) {
  TextDataQueryResponse out;
  const Json& sql = requiredKey(json, "sqlQuery");
  if (!sql.is_string()) throw JsonFormatError("\"sqlQuery\" is not text");
  out.sqlQuery = sql.get<std::string>();
  const Json& columns = requiredKey(json, "resultColumns");
  if (!columns.is_array()) throw JsonFormatError("\"resultColumns\" is not a list");
  for (const auto& column : columns) {
    const Json& name = requiredKey(column, "displayName");
    if (!name.is_string()) throw JsonFormatError("\"displayName\" is not text");
    out.resultColumns.push_back({name.get<std::string>(),
                                 persistence::TsidJsonConverter{}.fromJson(requiredKey(column, "columnId"))});
  }
  return out;
}

Json TextDataQueryResponse::toJson() const {
  Json columns = Json::array();
  for (const auto& column : resultColumns) {
    Json c = Json::object();
    c["displayName"] = column.displayName;
    c["columnId"] = column.columnId.toLong();
    columns.push_back(std::move(c));
  }
  Json out = Json::object();
  out["sqlQuery"] = sqlQuery;
  out["resultColumns"] = std::move(columns);
  return out;
}

TextDataQueryService::TextDataQueryService(HttpClientSource client, platform::logging::LogHub& logHub)
    : client_(std::move(client)), logger_("TextDataQueryService", logHub) {}

Json TextDataQueryService::buildTextDataQueryRequest(const ForeignKeysByRelation& foreignKeys, const std::string& text,
                                                     const std::vector<DataSourceRelation>& relations,
                                                     const std::vector<DataSourceTablePtr>& tables) {
  Json tablesJson = Json::array();
  for (const auto& table : tables) tablesJson.push_back(textQueryTableJson(table, true));
  Json relationsJson = Json::array();
  for (const auto& relation : relations) {
    Json keys = Json::array();
    if (auto it = foreignKeys.find(relation.id); it != foreignKeys.end()) {
      for (const auto& key : it->second) {
        Json k = Json::object();
        k["sourceColumnId"] = key.sourcePropertyId.toLong();
        k["targetColumnId"] = key.targetPropertyId.toLong();
        keys.push_back(std::move(k));
      }
    }
    relationsJson.push_back(textQueryRelationJson(relation, std::move(keys)));
  }
  return textQueryRequestJson(text, std::move(tablesJson), std::move(relationsJson));
}

Future<std::optional<TextDataQueryResponse>> TextDataQueryService::queryDataFromText(
    ForeignKeysByRelation foreignKeys, std::string text, std::vector<DataSourceRelation> relations,
    std::vector<DataSourceTablePtr> tables) {
  try {
    Json body = buildTextDataQueryRequest(foreignKeys, text, relations, tables);
    http::Response reply = co_await postTextRequest(client_, kPath, body);
    auto accepted = acceptedBody(reply, logger_, "Failed to query data from text: ");
    if (!accepted) co_return std::nullopt;
    logger_.info("Data query AI response: " + bodySize(*accepted));
    co_return TextDataQueryResponse::fromJson(persistence::parseExactJson(*accepted));
  } catch (const std::exception& e) {
    logger_.severe("Error querying data from text: " + std::string(e.what()));
  }
  co_return std::nullopt;
}

TextFilterService::TextFilterService(HttpClientSource client, platform::logging::LogHub& logHub)
    : client_(std::move(client)), logger_("TextFilterService", logHub) {}

Json TextFilterService::buildTextFilterRequest(const std::string& text,
                                               const std::vector<DataSourceRelation>& relations,
                                               const std::vector<DataSourceTablePtr>& tables) {
  Json tablesJson = Json::array();
  std::set<Tsid> ids;
  for (const auto& table : tables) {
    tablesJson.push_back(textQueryTableJson(table, false));
    ids.insert(table->id());
  }
  Json relationsJson = Json::array();
  if (ids.size() > 1) {
    for (const auto& relation : relations) {
      if (!ids.count(relation.sourceTableId) || !ids.count(relation.targetTableId)) continue;
      relationsJson.push_back(textQueryRelationJson(relation, Json::array()));
    }
  }
  return textQueryRequestJson(text, std::move(tablesJson), std::move(relationsJson));
}

Future<FilterExpressionPtr> TextFilterService::createFilterFromText(std::string text,
                                                                    std::vector<DataSourceRelation> relations,
                                                                    std::vector<DataSourceTablePtr> tables) {
  try {
    Json body = buildTextFilterRequest(text, relations, tables);
    http::Response reply = co_await postTextRequest(client_, kPath, body);
    auto accepted = acceptedBody(reply, logger_, "Failed to create filter from text: ");
    if (!accepted) co_return nullptr;
    logger_.info("Filter AI response: " + bodySize(*accepted));
    co_return persistence::data_sources::FilterExpression::fromJson(persistence::parseExactJson(*accepted));
  } catch (const std::exception& e) {
    logger_.severe("Error creating filter from text: " + std::string(e.what()));
  }
  co_return nullptr;
}

// ---- The check of the backend's statement ------------------------------------------------------------------

namespace {

std::string textQueryTableName(Tsid id) { return "dynamic_database__dynamic_" + id.toDecimal(); }
std::string textQueryColumnName(Tsid id) { return "column_" + id.toDecimal(); }

std::string quotedIdentifier(const std::string& name) { return "\"" + name + "\""; }

struct TextQueryAuthorization {
  std::map<std::string, std::set<std::string>> columnsByTable;
  std::string refused;
};

int authorizeTextQuery(void* context, int action, const char* first, const char* second, const char*,
                       const char* view) {
  auto* auth = static_cast<TextQueryAuthorization*>(context);
  auto refuse = [&](std::string what) {
    if (auth->refused.empty()) auth->refused = std::move(what);
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ: {
      std::string table = first ? first : "";
      std::string column = second ? second : "";
      static constexpr std::array<std::string_view, 4> kJsonTables = {"json_each", "json_tree", "jsonb_each",
                                                                      "jsonb_tree"};
      if (std::find(kJsonTables.begin(), kJsonTables.end(), table) != kJsonTables.end()) return SQLITE_OK;
      auto it = auth->columnsByTable.find(table);
      if (it == auth->columnsByTable.end()) return refuse("table " + table);
      // An empty column name is a read of the row itself (count(*), rowid).
      if (!column.empty() && !it->second.count(column)) return refuse("column " + table + "." + column);
      (void)view;
      return SQLITE_OK;
    }
    case SQLITE_FUNCTION: {
      std::string name = second ? second : "";
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "load_extension" || name == "fts3_tokenizer" || name.rfind("sqlcipher", 0) == 0 ||
          name.rfind("sqlite_", 0) == 0) {
        return refuse("function " + name);
      }
      return SQLITE_OK;
    }
    default:
      return refuse("an operation other than reading");
  }
}

bool onlySpaceAndComments(sqlite3* db, const char* tail) {
  while (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, -1, &next, &rest);
    if (next) sqlite3_finalize(next);
    if (rc != SQLITE_OK || next) return false;
    if (rest == tail) break;
    tail = rest;
  }
  return true;
}

}  // namespace

void checkTextQuery(const std::string& sql, const std::vector<DataSourceTablePtr>& tables) {
  // The engine would stop reading at a NUL and never see what follows it.
  if (sql.find('\0') != std::string::npos) throw TextQueryRefusedError("The query was refused: it holds a NUL");
  auto connection = platform::sql::Connection::openInMemory();
  TextQueryAuthorization auth;
  for (const auto& table : tables) {
    std::string name = textQueryTableName(table->id());
    auto& allowed = auth.columnsByTable[name];
    std::string columns;
    // Every column the table is known to have, so that a read of an undescribed one is refused by name.
    for (const auto& column : table->columns()) {
      std::string columnName = textQueryColumnName(column->id);
      if (column->isActive && column->type.columnType != ColumnType::artifactCoordinateId) allowed.insert(columnName);
      columns += (columns.empty() ? "" : ", ") + quotedIdentifier(columnName);
    }
    // A table needs one column; the placeholder is never allowed to be read.
    if (columns.empty()) columns = quotedIdentifier("unused_placeholder");
    connection->executeScript("CREATE TABLE " + quotedIdentifier(name) + " (" + columns + ");");
  }
  sqlite3* db = connection->handle();
  sqlite3_set_authorizer(db, &authorizeTextQuery, &auth);
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, &sqlite3_finalize);
  if (rc != SQLITE_OK) {
    std::string reason = auth.refused.empty() ? std::string(sqlite3_errmsg(db)) : "it reads " + auth.refused;
    if (!auth.refused.empty() && auth.refused.rfind("an operation", 0) == 0) reason = "it asks for " + auth.refused;
    sqlite3_set_authorizer(db, nullptr, nullptr);
    throw TextQueryRefusedError("The query was refused: " + reason);
  }
  if (!statement) throw TextQueryRefusedError("The query was refused: it holds no statement");
  if (!sqlite3_stmt_readonly(statement)) throw TextQueryRefusedError("The query was refused: it writes");
  if (!onlySpaceAndComments(db, tail)) {
    sqlite3_set_authorizer(db, nullptr, nullptr);
    throw TextQueryRefusedError("The query was refused: it holds more than one statement");
  }
  sqlite3_set_authorizer(db, nullptr, nullptr);
}

}  // namespace veltra::dynamic_database_manager
