#include "veltra/dynamic_database_manager/data_source/text_query_guard.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dynamic_database_manager {

namespace http = platform::http;
using persistence::ColumnType;

HttpClientSource authenticatedClientFrom(platform::locator::Locator& locator) {
  auto manager = locator.get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName);
  std::weak_ptr<core::AuthenticatedHttpClientManager> weak = manager;
  return [weak]() -> std::shared_ptr<http::HttpClient> {
    auto m = weak.lock();
    if (!m) throw std::runtime_error("The authenticated HTTP client is gone");
    return m->httpClient();
  };
}

BackendPost backendPostThrough(HttpClientSource source) {
  return [source = std::move(source)](std::string path,
                                      std::string body) -> Future<DynamicDataSourceServices::BackendAnswer> {
    auto client = source ? source() : nullptr;
    if (!client) throw std::runtime_error("No authenticated HTTP client");
    // Sent as text: the client's own encoder would lose the key order and the exact integers.
    http::RequestBody text = http::TextBody{std::move(body)};
    std::function<void(http::RequestOptions&)> configure = [](http::RequestOptions& o) {
      o.headers.set("Content-Type", "application/json");
      o.responseType = http::ResponseType::plain;
    };
    // Made apart from the co_await: temporaries inside a co_await expression are not safe with this compiler.
    auto request = client->post(path, std::move(text), std::move(configure));
    http::Response reply = co_await request;
    DynamicDataSourceServices::BackendAnswer answer;
    answer.status = reply.statusCode.value_or(0);
    if (!reply.body.empty()) answer.body = std::move(reply.body);
    co_return answer;
  };
}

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

void checkTextQuery(const std::string& sql, const std::vector<ds::DataSourceTablePtr>& tables) {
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
