#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace {
// Named, so that lookups inside find these helpers before any file-local namesake of the same unity batch.
namespace snapshot_checks {

namespace fs = std::filesystem;
namespace sql = platform::sql;

constexpr const char* kChangeLogsTable = "persistence__change_logs";
constexpr const char* kBookmarkTable = "last_user_sync_events";

[[noreturn]] void reject(const std::string& reason) { throw SnapshotRejectedException(reason); }

std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A name from the file, shown in a message: bounded, and printable only.
std::string shown(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, 80)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

// A file from outside: its schema may not call functions or write through the engine's back doors.
void harden(const std::shared_ptr<sql::Connection>& c) {
  sqlite3_db_config(c->handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(c->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  c->execute("PRAGMA trusted_schema = OFF");
}

struct AppTable {
  std::string name;
  std::vector<std::string> columns;
};

// The application's tables in creation order, read off a schema built on `executor`.
std::vector<AppTable> appTables(std::shared_ptr<sql::QueryExecutor> executor) {
  Database schema(std::move(executor));
  std::vector<AppTable> out;
  for (const auto& table : schema.allTables()) {
    AppTable t{table->actualTableName(), {}};
    for (const auto& column : table->columns()) t.columns.push_back(column.name());
    out.push_back(std::move(t));
  }
  return out;
}

// Which of the application's columns the snapshot's table has; anything else refuses the snapshot.
std::vector<std::string> checkedColumns(sql::Connection& snapshot, const AppTable& table) {
  std::set<std::string> known(table.columns.begin(), table.columns.end());
  std::set<std::string> present;
  for (const auto& row : snapshot.select("SELECT name, hidden FROM pragma_table_xinfo(?)", {table.name})) {
    auto name = row.readString("name");
    if (row.readInt("hidden") != 0) reject("the table " + table.name + " has a hidden or generated column " + shown(name));
    if (!known.count(name)) reject("the table " + table.name + " has a column the application does not know: " + shown(name));
    present.insert(name);
  }
  std::vector<std::string> out;
  for (const auto& c : table.columns) {
    if (present.count(c)) out.push_back(c);
  }
  return out;
}

// The columns of a user-defined table of the snapshot, each to be one its design defines.
std::vector<std::string> userTableColumns(sql::Connection& snapshot, const std::string& table) {
  std::vector<std::string> out;
  for (const auto& row : snapshot.select("SELECT name, hidden FROM pragma_table_xinfo(?)", {table})) {
    auto name = row.readString("name");
    if (row.readInt("hidden") != 0) reject("the table " + table + " has a hidden or generated column " + shown(name));
    out.push_back(name);
  }
  return out;
}

struct Inspection {
  std::map<std::string, std::vector<std::string>> columnsByTable;
  std::map<std::string, std::vector<std::string>> columnsByUserTable;
  int views = 0;
  int triggers = 0;
  std::int64_t changeLogs = 0;
  std::int64_t lastEvent = 0;
};

Inspection inspect(sql::Connection& snapshot, const std::vector<AppTable>& tables) {
  auto check = snapshot.select("PRAGMA quick_check");
  if (check.empty() || check.front().readNullableString("quick_check") != std::optional<std::string>("ok")) {
    reject("the file is damaged");
  }
  const int version = snapshot.userVersion();
  if (version != Database::kSchemaVersion) {
    reject("its schema version is " + std::to_string(version) + ", the application's " +
           std::to_string(Database::kSchemaVersion));
  }
  std::map<std::string, const AppTable*> byName;
  for (const auto& t : tables) byName[t.name] = &t;

  Inspection out;
  std::set<std::string> found;
  for (const auto& row : snapshot.select("SELECT type, name FROM sqlite_master")) {
    auto type = row.readString("type");
    auto name = row.readString("name");
    if (type == "table") {
      if (name.rfind("sqlite_", 0) == 0) continue;
      auto it = byName.find(name);
      if (it == byName.end() && isUserTableName(name)) {
        // Checked against its design once the design's rows are copied.
        out.columnsByUserTable[name] = userTableColumns(snapshot, name);
        continue;
      }
      if (it == byName.end()) reject("it holds a table the application does not know: " + shown(name));
      found.insert(name);
      out.columnsByTable[name] = checkedColumns(snapshot, *it->second);
    } else if (type == "view") {
      ++out.views;
    } else if (type == "trigger") {
      ++out.triggers;
    } else if (type != "index") {
      reject("it holds a schema entry of the kind " + shown(type));
    }
  }
  for (const auto& t : tables) {
    if (!found.count(t.name)) reject("the table " + t.name + " is missing");
  }
  out.changeLogs = snapshot.select("SELECT COUNT(*) AS n FROM " + quoted(kChangeLogsTable)).front().readInt("n");
  auto bookmark = snapshot.select("SELECT user_event_id FROM " + quoted(kBookmarkTable) + " WHERE id = 1");
  if (bookmark.size() != 1) reject("it does not record the last event it holds");
  auto lastEvent = bookmark.front().readNullableInt("user_event_id");
  if (!lastEvent || *lastEvent < 0) reject("it does not record the last event it holds");
  out.lastEvent = *lastEvent;
  return out;
}

// The file's address for an ATTACH that may only read it.
std::string readOnlyUri(const std::string& path) {
  std::string out = "file:";
  for (char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out + "?mode=ro";
}

void createPrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw DatabaseFileException("Cannot create the file " + path, path);
  ::close(fd);
}

// A user-defined table of the snapshot, made in the copy by the table manager's statement from the design rows
// copied before it (its key and references as a rebuild makes them), then filled with the columns it had.
void copyUserTable(sql::Connection& target, const std::string& name, const std::vector<std::string>& present) {
  Tsid tableId;
  try {
    tableId = Tsid(std::stoll(name.substr(std::string("dynamic_database__dynamic_").size())));
  } catch (const std::exception&) {
    reject("the table " + shown(name) + " is named after no user-defined table");
  }
  if (dynamicTableName(tableId) != name) reject("the table " + shown(name) + " is named after no user-defined table");
  auto design = userTableDesign(target, tableId);
  if (!design) reject("the user-defined table " + name + " has no design");
  std::set<std::string> defined(design->columns.begin(), design->columns.end());
  for (const auto& column : present) {
    if (!defined.count(column)) reject("the table " + name + " has a column its design does not define: " + shown(column));
  }
  target.execute(design->createStatement);
  if (present.empty()) return;
  std::string list;
  for (const auto& c : present) list += (list.empty() ? "" : ", ") + quoted(c);
  target.execute("INSERT INTO main." + quoted(name) + " (" + list + ") SELECT " + list + " FROM snapshot." + quoted(name));
}

void copyRows(sql::Connection& target, const Inspection& inspection, const std::vector<AppTable>& tables) {
  target.execute("BEGIN");
  try {
    for (const auto& t : tables) {
      // Change logs are this device's own record of what it still has to send; none may come from outside.
      if (t.name == kChangeLogsTable) continue;
      const auto& columns = inspection.columnsByTable.at(t.name);
      if (columns.empty()) continue;
      std::string list;
      for (const auto& c : columns) list += (list.empty() ? "" : ", ") + quoted(c);
      target.execute("INSERT INTO main." + quoted(t.name) + " (" + list + ") SELECT " + list + " FROM snapshot." +
                     quoted(t.name));
    }
    for (const auto& [name, present] : inspection.columnsByUserTable) copyUserTable(target, name, present);
    auto broken = target.select("SELECT COUNT(*) AS n FROM pragma_foreign_key_check");
    if (broken.front().readInt("n") != 0) {
      reject(std::to_string(broken.front().readInt("n")) + " of its rows break a foreign key");
    }
    target.execute("COMMIT");
  } catch (...) {
    if (target.inTransaction()) target.execute("ROLLBACK");
    throw;
  }
}

void removeFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ec);
}

std::int64_t copyChecked(const std::string& snapshotPath, const std::string& checkedPath) {
  platform::logging::Logger logger("sync_controller");
  removeFiles(checkedPath);
  std::shared_ptr<sql::Connection> target;
  try {
    sql::OpenOptions plain;
    plain.wal = false;
    plain.readOnly = true;
    plain.create = false;
    std::shared_ptr<sql::Connection> snapshot;
    try {
      snapshot = sql::Connection::open(snapshotPath, plain);
    } catch (const sql::SqlError& e) {
      reject(std::string("it cannot be opened as a database: ") + e.what());
    }
    harden(snapshot);

    createPrivateFile(checkedPath);
    sql::OpenOptions writable;
    writable.wal = false;
    target = sql::Connection::open(checkedPath, writable);
    harden(target);
    // A scratch file, removed on any failure and encrypted into the real one when done: syncing each of the schema's
    // statements to disk only costs hundreds of waits.
    target->execute("PRAGMA synchronous = OFF");
    auto executor = sql::connectionExecutor(target);
    auto tables = appTables(executor);

    Inspection inspection;
    try {
      inspection = inspect(*snapshot, tables);
    } catch (const sql::SqlError& e) {
      reject(std::string("it cannot be read: ") + e.what());
    }
    snapshot->close();

    // Only the application's own statements build the file; the change-log triggers come at the first opening.
    Database schema(executor);
    for (const auto& entity : schema.allSchemaEntities()) executor->runCustom(entity->createStatement());
    target->setUserVersion(Database::kSchemaVersion);

    target->execute("ATTACH DATABASE ? AS snapshot KEY ''", {readOnlyUri(snapshotPath)});
    try {
      copyRows(*target, inspection, tables);
    } catch (const sql::SqlError& e) {
      target->execute("DETACH DATABASE snapshot");
      reject(std::string("its rows cannot be copied: ") + e.what());
    } catch (...) {
      target->execute("DETACH DATABASE snapshot");
      throw;
    }
    target->execute("DETACH DATABASE snapshot");
    target->close();
    logger.info("Snapshot checked: " + std::to_string(inspection.columnsByTable.size()) + " tables and " +
                std::to_string(inspection.columnsByUserTable.size()) + " user-defined tables copied; " +
                std::to_string(inspection.views) + " views, " + std::to_string(inspection.triggers) +
                " triggers and " + std::to_string(inspection.changeLogs) + " change logs of the file left out");
    return inspection.lastEvent;
  } catch (...) {
    if (target && target->isOpen()) target->close();
    removeFiles(checkedPath);
    throw;
  }
}

void encrypt(const std::string& checkedPath, const std::string& targetPath, const std::string& key) {
  removeFiles(targetPath);
  try {
    createPrivateFile(targetPath);
    sql::OpenOptions plain;
    plain.wal = false;
    plain.create = false;
    auto copy = sql::Connection::open(checkedPath, plain);
    harden(copy);
    copy->execute("ATTACH DATABASE ? AS encrypted KEY ?", {targetPath, key});
    copy->select("SELECT sqlcipher_export('encrypted')");
    // The export copies schema and rows, not the header's schema version.
    copy->execute("PRAGMA encrypted.user_version = " + std::to_string(Database::kSchemaVersion));
    copy->execute("DETACH DATABASE encrypted");
    copy->close();

    sql::OpenOptions encrypted;
    encrypted.key = key;
    encrypted.wal = false;
    encrypted.create = false;
    auto check = sql::Connection::open(targetPath, encrypted);
    const int version = check->userVersion();
    auto quick = check->select("PRAGMA quick_check");
    check->close();
    if (version != Database::kSchemaVersion || quick.empty() ||
        quick.front().readNullableString("quick_check") != std::optional<std::string>("ok")) {
      throw DatabaseFileException("The encrypted copy of the snapshot does not read back (schema version " +
                                      std::to_string(version) + ")",
                                  targetPath);
    }
  } catch (...) {
    removeFiles(targetPath);
    throw;
  }
}

}  // namespace snapshot_checks
}  // namespace

std::optional<UserTableDesign> userTableDesign(platform::sql::Connection& c, Tsid tableId, bool withDefaults,
                                               const std::optional<std::string>& suffix) {
  if (c.select("SELECT 1 FROM main.dynamic_database__dynamic_tables WHERE id = ?", {tableId.toLong()}).empty()) {
    return std::nullopt;
  }
  std::vector<DynamicColumnProperty> columns;
  for (const auto& row : c.select("SELECT * FROM main.dynamic_column_properties WHERE table_id = ?", {tableId.toLong()})) {
    columns.push_back(DynamicColumnProperty::fromDatabase(row));
  }
  if (columns.empty()) return std::nullopt;
  // The key and the references as the table manager's rebuild takes them.
  std::vector<Tsid> keys;
  for (const auto& column : columns) {
    if (column.name == "id") {
      keys.push_back(column.id);
      break;
    }
  }
  if (keys.empty() &&
      !c.select("SELECT 1 FROM main.dynamic_database__dynamic_relations WHERE id = ? AND relation_type = ?",
                {tableId.toLong(), std::string(EnumTraits<RelationType>::stored(RelationType::manyToMany))})
           .empty()) {
    for (const auto& column : columns) keys.push_back(column.id);
  }
  std::map<Tsid, DynamicForeignKeyTarget> foreignKeys;
  for (const auto& r : c.select(
           "SELECT source_column_id, target_column_id, target_table_id FROM main.dynamic_columns_with_foreign_keys WHERE "
           "source_table_id = ? AND foreign_key_id IS NOT NULL AND COALESCE(transient, 0) = 0",
           {tableId.toLong()})) {
    foreignKeys[Tsid(r.readInt("source_column_id"))] =
        DynamicForeignKeyTarget{Tsid(r.readInt("target_column_id")), Tsid(r.readInt("target_table_id"))};
  }
  UserTableDesign design;
  for (const auto& column : columns) design.columns.push_back(dynamicColumnName(column.id));
  design.createStatement = DynamicDatabaseQueriesBuilder().createTableQuery(columns, withDefaults, foreignKeys, keys, suffix);
  return design;
}

void removeDatabaseFileSet(const std::string& path) { snapshot_checks::removeFiles(path); }

std::int64_t copyCheckedSnapshot(const std::string& snapshotPath, const std::string& checkedPath) {
  return snapshot_checks::copyChecked(snapshotPath, checkedPath);
}

namespace {
// One worker for the snapshot's file work, kept for the process: when a window goes away during a job, the job's
// end is dropped on that thread, and a worker owned by the waiting coroutine would then have to join itself.
platform::async::Worker& snapshotFilesWorker() {
  static platform::async::Worker worker("snapshot files");
  return worker;
}

// Runs job on that worker and deletes `consumed` there once it is done, whatever happened, so the file goes even
// when nobody waits any more. A free coroutine with its job made by the caller: the compiler destroys
// temporaries inside a co_await expression twice.
template <class T>
platform::async::Future<T> runThenRemove(std::function<T()> job, std::string consumed) {
  auto wrapped = [job = std::move(job), consumed]() -> T {
    try {
      if constexpr (std::is_void_v<T>) {
        job();
        removeDatabaseFileSet(consumed);
      } else {
        T out = job();
        removeDatabaseFileSet(consumed);
        return out;
      }
    } catch (...) {
      removeDatabaseFileSet(consumed);
      throw;
    }
  };
  auto done = snapshotFilesWorker().run(std::move(wrapped));
  if constexpr (std::is_void_v<T>) {
    co_await done;
  } else {
    T out = co_await done;
    co_return out;
  }
}
}  // namespace

platform::async::Future<void> encryptCheckedSnapshot(std::string checkedPath, std::string targetPath, std::string key) {
  std::function<void()> job = [checkedPath, targetPath, key] { snapshot_checks::encrypt(checkedPath, targetPath, key); };
  return runThenRemove<void>(std::move(job), checkedPath);
}

platform::async::Future<std::int64_t> checkSnapshotInto(std::string snapshotPath, std::string checkedPath) {
  // The plaintext download never stays on disk.
  std::function<std::int64_t()> job = [snapshotPath, checkedPath] {
    return copyCheckedSnapshot(snapshotPath, checkedPath);
  };
  return runThenRemove<std::int64_t>(std::move(job), snapshotPath);
}

}  // namespace veltra::persistence
