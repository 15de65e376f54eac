#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/persistence_registration.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace {

// Table and column names enter trigger and pragma text unquoted; they must be plain identifiers.
void checkIdentifier(const std::string& name) {
  bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!ok) throw std::invalid_argument("Not a plain identifier: \"" + name + "\"");
}

// Connections whose schema was created and set up in this process.
std::mutex openedMutex;
std::vector<std::weak_ptr<platform::sql::Connection>> opened;

bool claimOpening(const std::shared_ptr<platform::sql::Connection>& c) {
  std::lock_guard<std::mutex> lock(openedMutex);
  std::erase_if(opened, [](const auto& w) { return w.expired(); });
  for (const auto& w : opened) {
    if (w.lock() == c) return false;
  }
  opened.push_back(c);
  return true;
}

void releaseOpening(const std::shared_ptr<platform::sql::Connection>& c) {
  std::lock_guard<std::mutex> lock(openedMutex);
  std::erase_if(opened, [&](const auto& w) { return w.expired() || w.lock() == c; });
}

// The definitions whose extra indexes the setup creates, in this order.
const std::vector<std::string>& indexedDefinitions() {
  static const std::vector<std::string> names = {"match_analysis__presentation_saves",
                                                 "references_manager__artifact_coordinates",
                                                 "persistence__change_logs",
                                                 // A cut's annotations are read by cut.
                                                 "match_analysis__annotations",
                                                 // A folder's children are read by parent, with their names.
                                                 "dossier__folder"};
  return names;
}

const char* const kKinds[] = {"insert", "update", "delete"};

// The engine's primary result code of a constraint failure.
constexpr int SQLITE_CONSTRAINT_CODE = 19;

}  // namespace

Database::Database(std::shared_ptr<platform::sql::QueryExecutor> executor) : executor_(std::move(executor)) {}

const std::set<std::string>& Database::tablesWithoutChangeLog() {
  // The last two are the device's copy of what it sent and the refusals behind its re-sends, made on first use.
  static const std::set<std::string> names = {"persistence__change_logs", "last_user_sync_events",
                                              "persistence__sent_change_logs", "persistence__resend_counts"};
  return names;
}

std::vector<std::shared_ptr<const platform::sql::TableInfo>> Database::allSchemaEntities() const {
  std::vector<std::shared_ptr<const platform::sql::TableInfo>> out;
  for (const auto& d : generatedSchemaEntities()) out.push_back(tables_.byName(d.sqlName));
  return out;
}

std::vector<std::shared_ptr<const platform::sql::TableInfo>> Database::allTables() const {
  std::vector<std::shared_ptr<const platform::sql::TableInfo>> out;
  for (const auto& d : generatedSchemaEntities()) {
    if (!d.isView) out.push_back(tables_.byName(d.sqlName));
  }
  return out;
}

std::shared_ptr<platform::sql::Connection> Database::connection() const { return executor_->connection(); }

void Database::open() {
  auto c = connection();
  if (!claimOpening(c)) return;
  try {
    int version = c->userVersion();
    if (version == 0) {
      for (const auto& entity : allSchemaEntities()) executor_->runCustom(entity->createStatement());
    }
    // Another version, older or newer: there are no upgrade steps.
    beforeOpen();
    if (version != kSchemaVersion) c->setUserVersion(kSchemaVersion);
  } catch (...) {
    // The next opening repeats every step; all of them are idempotent.
    releaseOpening(c);
    throw;
  }
}

void Database::beforeOpen() {
  executor_->runCustom("PRAGMA foreign_keys = ON;");
  auto rows = executor_->runSelect("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'trigger');", {});
  std::set<std::string> triggers;
  for (const auto& row : rows) {
    if (row.readString("type") == "trigger") triggers.insert(row.readString("name"));
  }
  for (const auto& row : rows) {
    if (row.readString("type") != "table") continue;
    std::string name = row.readString("name");
    if (tablesWithoutChangeLog().count(name)) continue;
    // The engine's own tables refuse triggers; trying would make the file unopenable.
    if (name.rfind("sqlite_", 0) == 0) continue;
    // A file opened before has them all: writing and parsing every trigger again at each open cost more than
    // reading the schema itself.
    bool complete = std::all_of(std::begin(kKinds), std::end(kKinds), [&](const char* kind) {
      return triggers.count(name + "_track_" + kind) > 0;
    });
    if (!complete) registerLoggingTriggers(name);
  }
  for (const auto& name : indexedDefinitions()) {
    for (const auto& d : generatedSchemaEntities()) {
      if (name != d.sqlName || !d.customIndexes) continue;
      for (const auto& statement : d.customIndexes()) {
        try {
          executor_->runCustom(statement);
        } catch (const platform::sql::SqlError& e) {
          // Rows that break a unique index (a snapshot made without it) must not lock the user out of the file:
          // the index is tried again at the next opening.
          if ((e.code() & 0xff) != SQLITE_CONSTRAINT_CODE) throw;
          static const platform::logging::Logger logger("Database");
          logger.severe("Index not created, rows of " + std::string(d.sqlName) + " break it: " + e.what());
        }
      }
    }
  }
  for (const auto& d : generatedSchemaEntities()) {
    if (std::string(d.sqlName) == "last_user_sync_events") {
      executor_->runInsert("INSERT OR IGNORE INTO last_user_sync_events (id, user_event_id) VALUES (1, 0);", {});
    }
  }
}

std::string Database::generateTriggerQuery(const std::string& tableName, const std::string& kind,
                                           const std::vector<TableColumn>& columns) {
  std::string upper = kind;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  const std::string row = kind == "delete" ? "OLD" : "NEW";
  auto valueOf = [](const TableColumn& c, const std::string& side) {
    std::string v = side + ".'" + c.name + "'";
    return (c.type == "BLOB" || c.type == "JSONB") ? "json(" + v + ")" : v;
  };
  std::string q = "CREATE TRIGGER IF NOT EXISTS '" + tableName + "_track_" + kind + "'\n";
  q += "AFTER " + upper + " ON '" + tableName + "'\n";
  q += "BEGIN\n";
  q += " INSERT INTO persistence__change_logs (schema_version, kind, 'table', changes, object_primary_key)\n";
  q += " SELECT " + std::to_string(kSchemaVersion) + " ,'" + upper + "', '" + tableName + "', changes, json_object(";
  std::vector<const TableColumn*> keys;
  for (const auto& c : columns) {
    if (c.primaryKey) keys.push_back(&c);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    q += "'" + keys[i]->name + "', " + row + ".'" + keys[i]->name + "'";
    if (i + 1 < keys.size()) q += ", ";
  }
  q += ")\n";
  q += " FROM\n";
  q += "   (SELECT json_group_object(col, json_object('oldValue', oldval,'newValue', newval)) AS changes\n";
  q += "   FROM\n";
  q += "     (SELECT json_extract(value, '$[0]') as col,\n";
  q += "       json_extract(value, '$[1]') as oldval,\n";
  q += "       json_extract(value, '$[2]') as newval\n";
  q += "     FROM\n";
  q += "       json_each(\n";
  q += "         json_array(\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& c = columns[i];
    std::string oldValue = kind == "insert" ? "null" : valueOf(c, "OLD");
    std::string newValue = kind == "delete" ? "null" : valueOf(c, "NEW");
    q += "           json_array('" + c.name + "', " + oldValue + ", " + newValue + ")";
    if (i + 1 < columns.size()) q += ",";
    q += "\n";
  }
  q += "         )\n";
  q += "       )\n";
  q += "     )\n";
  q += "   );\n";
  q += "END;";
  return q;
}

void Database::registerLoggingTriggers(const std::string& tableName) {
  checkIdentifier(tableName);
  auto rows = executor_->runSelect("SELECT * FROM pragma_table_info('" + tableName + "')", {});
  std::vector<TableColumn> columns;
  for (const auto& r : rows) {
    TableColumn c{r.readString("name"), r.readNullableString("type").value_or(""), r.readInt("pk") > 0};
    checkIdentifier(c.name);
    columns.push_back(std::move(c));
  }
  if (columns.empty()) throw platform::sql::SqlError("no such table: " + tableName);
  for (const char* kind : kKinds) executor_->runCustom(generateTriggerQuery(tableName, kind, columns));
}

void Database::unregisterLoggingTriggers(const std::string& tableName) {
  checkIdentifier(tableName);
  for (const char* kind : kKinds) {
    executor_->runCustom("DROP TRIGGER IF EXISTS '" + tableName + "_track_" + kind + "';");
  }
}

std::string Database::generateDatabaseName(platform::tsid::Tsid userId, const std::string& suffix) {
  return userId.toDecimal() + "-" + suffix;
}

std::shared_ptr<AppDatabase> AppDatabase::intercepts(
    const Database& database, const std::vector<std::shared_ptr<platform::sql::QueryInterceptor>>& interceptors) {
  return std::make_shared<AppDatabase>(platform::sql::interceptAll(database.executor(), interceptors));
}

std::shared_ptr<AppDatabase> AppDatabase::intercept(const Database& database,
                                                    std::shared_ptr<platform::sql::QueryInterceptor> interceptor) {
  return std::make_shared<AppDatabase>(platform::sql::intercept(database.executor(), std::move(interceptor)));
}

DatabaseOpenSetup appDatabaseOpenSetup() {
  DatabaseOpenSetup setup;
  setup.run = [](std::shared_ptr<QueryExecutor> db) -> Future<void> {
    // The engine ignores this pragma inside a transaction, and a job runs inside one: turn it on first.
    co_await db->runCustom("PRAGMA foreign_keys = ON;", {});
    ConnectionJob job = [](const std::shared_ptr<platform::sql::QueryExecutor>& q) { AppDatabase(q).open(); };
    co_await db->runJob(std::move(job), JobAccess::write);
  };
  return setup;
}

}  // namespace veltra::persistence
