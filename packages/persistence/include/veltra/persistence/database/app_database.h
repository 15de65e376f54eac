#pragma once
// The typed view of one user's local database file: every table and view of the schema in its fixed order, the
// schema version, the open-time setup (creation on a new file, foreign keys, change-log triggers, extra indexes,
// the synchronisation bookmark) and the interceptor stacks that share one connection.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "veltra/persistence/tables/schema.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::sql {
class QueryExecutor;
class QueryInterceptor;
class Connection;
class TableInfo;
}  // namespace veltra::platform::sql

namespace veltra::persistence {

class Database {
 public:
  static constexpr int kSchemaVersion = 19;

  explicit Database(std::shared_ptr<platform::sql::QueryExecutor> executor);
  virtual ~Database() = default;

  int schemaVersion() const { return kSchemaVersion; }
  // "persistence__change_logs" and "last_user_sync_events": no change-log triggers.
  static const std::set<std::string>& tablesWithoutChangeLog();

  // The described tables and views in the order of creation (views last).
  std::vector<std::shared_ptr<const platform::sql::TableInfo>> allSchemaEntities() const;
  // The tables among them, same order.
  std::vector<std::shared_ptr<const platform::sql::TableInfo>> allTables() const;
  // One getter per table and view; objects are created on first use and kept by this database object.
  const GeneratedTables& tables() const { return tables_; }
  GeneratedManagers managers() const { return GeneratedManagers(executor_, tables_); }

  const std::shared_ptr<platform::sql::QueryExecutor>& executor() const { return executor_; }
  std::shared_ptr<platform::sql::Connection> connection() const;

  // Runs the migration strategy and the open-time setup unless this connection was opened already.
  void open();
  // The open-time setup only (foreign keys, triggers, indexes, bookmark).
  void beforeOpen();

  // The three change-log triggers of a table, each created only when missing.
  void registerLoggingTriggers(const std::string& tableName);
  void unregisterLoggingTriggers(const std::string& tableName);

  struct TableColumn {
    std::string name;
    std::string type;
    bool primaryKey = false;
  };
  // The trigger statement of one kind ("insert", "update" or "delete").
  static std::string generateTriggerQuery(const std::string& tableName, const std::string& kind,
                                          const std::vector<TableColumn>& columns);

  // The user's identifier in decimal, a hyphen and the suffix.
  static std::string generateDatabaseName(platform::tsid::Tsid userId, const std::string& suffix);

 protected:
  std::shared_ptr<platform::sql::QueryExecutor> executor_;
  GeneratedTables tables_;
};

struct DatabaseOpenSetup;
// The open-time setup of a file's connection for the database workers: this schema, run as a job on the writer.
DatabaseOpenSetup appDatabaseOpenSetup();

class AppDatabase : public Database {
 public:
  using Database::Database;

  // A new database object over `database`'s executor wrapped by each interceptor in turn (the first innermost);
  // it shares the connection, and `database` stays as it was.
  static std::shared_ptr<AppDatabase> intercepts(const Database& database,
                                                 const std::vector<std::shared_ptr<platform::sql::QueryInterceptor>>& interceptors);
  static std::shared_ptr<AppDatabase> intercept(const Database& database,
                                                std::shared_ptr<platform::sql::QueryInterceptor> interceptor);
};

}  // namespace veltra::persistence
