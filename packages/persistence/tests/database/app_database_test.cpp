#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace sql = veltra::platform::sql;
namespace fs = std::filesystem;

namespace {

// The change-log table as the triggers need it, for files whose schema does not declare it.
const char* kChangeLogs =
    "CREATE TABLE IF NOT EXISTS persistence__change_logs (id INTEGER NOT NULL PRIMARY KEY, creation_date INTEGER NOT "
    "NULL DEFAULT (unixepoch('now', 'subsec') * 1000000), kind TEXT NOT NULL, \"table\" TEXT NOT NULL, "
    "transaction_id INTEGER NULL, object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT NULL, "
    "schema_version INTEGER NOT NULL, squashed_at INTEGER NULL);";

struct TempFile {
  fs::path dir = fs::temp_directory_path() /
                 ("veltra-db-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempFile() { fs::create_directories(dir); }
  ~TempFile() { fs::remove_all(dir); }
  std::string path() const { return (dir / "u-offline-database.sqlite").string(); }
};

std::map<std::string, std::string> master(sql::QueryExecutor& e) {
  std::map<std::string, std::string> out;
  for (const auto& r : e.runSelect("SELECT type, name, sql FROM sqlite_master;", {})) {
    out[r.readString("type") + ":" + r.readString("name")] = r.readNullableString("sql").value_or("");
  }
  return out;
}

std::int64_t count(sql::QueryExecutor& e, const std::string& sql) { return sql::asInt(e.runSelect(sql, {}).at(0)[0], sql); }

std::map<std::string, std::string> tablesAndViews(sql::QueryExecutor& e) {
  auto all = master(e);
  std::erase_if(all, [](const auto& kv) { return kv.first.rfind("table:", 0) != 0 && kv.first.rfind("view:", 0) != 0; });
  return all;
}

struct Opened {
  std::shared_ptr<sql::Connection> connection;
  std::shared_ptr<AppDatabase> db;
};

Opened openFile(const std::string& path, const std::string& key) {
  auto c = sql::Connection::open(path, {.key = key});
  auto db = std::make_shared<AppDatabase>(sql::connectionExecutor(c));
  db->open();
  return {c, db};
}

}  // namespace

TEST(AppDatabaseTest, NewFileGetsTheSchemaAndReopeningChangesNothing) {
  TempFile file;
  std::map<std::string, std::string> first;
  std::optional<std::int64_t> bookmark;
  {
    auto [c, db] = openFile(file.path(), "key-1");
    auto& e = *db->executor();
    EXPECT_EQ(c->userVersion(), 19);
    EXPECT_EQ(count(e, "PRAGMA foreign_keys;"), 1);
    first = master(e);
    std::size_t tables = 0;
    for (const auto& entity : db->allSchemaEntities()) {
      std::string key = (entity->isView() ? "view:" : "table:") + entity->actualTableName();
      EXPECT_TRUE(first.count(key)) << key;
      if (!entity->isView()) ++tables;
    }
    EXPECT_EQ(db->allTables().size(), tables);
    // Three triggers on every table of the file but the two unlogged ones and the engine's own.
    std::int64_t logged = count(e,
                                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                                "('persistence__change_logs', 'last_user_sync_events') AND name NOT LIKE 'sqlite%';");
    EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 3 * logged);
    for (const auto& d : generatedSchemaEntities()) {
      if (d.isView || !d.customIndexes) continue;
      for (const auto& statement : d.customIndexes()) {
        auto name = statement.substr(statement.find("EXISTS ") + 7);
        name = name.substr(0, name.find_first_of(" \n("));
        EXPECT_TRUE(first.count("index:" + name)) << name;
      }
    }
    if (first.count("table:last_user_sync_events")) {
      bookmark = count(e, "SELECT user_event_id FROM last_user_sync_events WHERE id = 1;");
      EXPECT_EQ(*bookmark, 0);
      e.runUpdate("UPDATE last_user_sync_events SET user_event_id = 42 WHERE id = 1;", {});
    }
    // A table left with only some of its triggers gets the missing one back, written as it was.
    e.runCustom("DROP TRIGGER 'tags__tags_track_update';", {});
    e.runCustom("DROP TRIGGER 'dossier__folder_track_insert';", {});
    e.runCustom("DROP TRIGGER 'dossier__folder_track_delete';", {});
  }
  auto [c, db] = openFile(file.path(), "key-1");
  EXPECT_EQ(master(*db->executor()), first);
  if (bookmark) {
    EXPECT_EQ(count(*db->executor(), "SELECT user_event_id FROM last_user_sync_events;"), 42);
  }
  c->close();
  EXPECT_THROW(openFile(file.path(), "key-2"), sql::DatabaseKeyError);
}

TEST(AppDatabaseTest, OtherVersionsAreNotMigratedAndEngineTablesGetNoTriggers) {
  TempFile file;
  std::map<std::string, std::string> before;
  {
    auto c = sql::Connection::open(file.path(), {.key = "k"});
    auto e = sql::connectionExecutor(c);
    AppDatabase described(e);
    for (const auto& entity : described.allSchemaEntities()) e->runCustom(entity->createStatement());
    c->executeScript(std::string(kChangeLogs) +
                     "CREATE TABLE keep_me (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
                     "CREATE TABLE DATABASECHANGELOG (ID TEXT, AUTHOR TEXT);"
                     "INSERT INTO keep_me (v) VALUES ('x'); PRAGMA user_version = 18;");
    before = tablesAndViews(*e);
  }
  auto [c, db] = openFile(file.path(), "k");
  auto& e = *db->executor();
  EXPECT_EQ(c->userVersion(), 19);
  // A file that carries a version keeps its tables as they are, and every table it has gets its triggers.
  EXPECT_EQ(tablesAndViews(e), before);
  EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'keep_me';"), 3);
  EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'DATABASECHANGELOG';"), 3);
  EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name LIKE 'sqlite%';"), 0);
  EXPECT_EQ(count(e, "SELECT count(*) FROM keep_me;"), 1);
  // A file made before an index was declared gets it at the next open, and a cut's annotations are read through it.
  std::string plan;
  for (const auto& r : e.runSelect("EXPLAIN QUERY PLAN SELECT * FROM match_analysis__annotations WHERE video_cut_id = 1;",
                                   {})) {
    plan += r.readString("detail") + "\n";
  }
  EXPECT_NE(plan.find("USING INDEX idx_annotations_video_cut_id"), std::string::npos) << plan;
}

TEST(AppDatabaseTest, RowsThatBreakAUniqueIndexDoNotKeepTheFileShut) {
  TempFile file;
  const std::string save =
      "INSERT INTO match_analysis__presentation_saves (id, name, ma_project_id, type, contains_description, owner_id, "
      "metadata, creation_date) VALUES (?, 'save', 7, 'AGGREGATED', 0, 1, jsonb('{}'), 0);";
  {
    // A file that got its tables but not yet the index, holding two live aggregated saves of one project.
    auto c = sql::Connection::open(file.path(), {.key = "k"});
    auto e = sql::connectionExecutor(c);
    AppDatabase described(e);
    for (const auto& entity : described.allSchemaEntities()) e->runCustom(entity->createStatement());
    c->setUserVersion(19);
    e->runInsert(save, {std::int64_t{1}});
    e->runInsert(save, {std::int64_t{2}});
  }
  auto indexes = [](sql::QueryExecutor& e) {
    std::set<std::string> out;
    for (const auto& [key, text] : master(e)) {
      if (key.rfind("index:", 0) == 0) out.insert(key.substr(6));
    }
    return out;
  };
  const std::string unique = "unique_active_aggregated_presentation_save_per_project";
  {
    Opened opened;
    ASSERT_NO_THROW(opened = openFile(file.path(), "k"));
    auto& e = *opened.db->executor();
    auto made = indexes(e);
    EXPECT_FALSE(made.count(unique));
    // The open went on past the refused index: the others and the bookmark row are there.
    EXPECT_TRUE(made.count("idx_transaction_id"));
    EXPECT_TRUE(made.count("idx_version_hash"));
    EXPECT_EQ(count(e, "SELECT count(*) FROM last_user_sync_events WHERE id = 1;"), 1);
    e.runUpdate("UPDATE match_analysis__presentation_saves SET status = 'DELETED' WHERE id = 2;", {});
  }
  // Once the rows fit, the next opening makes the index, and it guards from then on.
  auto [c, db] = openFile(file.path(), "k");
  auto& e = *db->executor();
  EXPECT_TRUE(indexes(e).count(unique));
  try {
    e.runInsert(save, {std::int64_t{3}});
    ADD_FAILURE() << "a second live aggregated save was stored";
  } catch (const sql::SqlError& error) {
    EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
  }
}

TEST(AppDatabaseTest, TriggerStatementIsWrittenExactly) {
  std::vector<Database::TableColumn> columns = {{"id", "INTEGER", true}, {"name", "TEXT", false}, {"data", "BLOB", false}};
  EXPECT_EQ(Database::generateTriggerQuery("t", "update", columns),
            "CREATE TRIGGER IF NOT EXISTS 't_track_update'\n"
            "AFTER UPDATE ON 't'\n"
            "BEGIN\n"
            " INSERT INTO persistence__change_logs (schema_version, kind, 'table', changes, object_primary_key)\n"
            " SELECT 19 ,'UPDATE', 't', changes, json_object('id', NEW.'id')\n"
            " FROM\n"
            "   (SELECT json_group_object(col, json_object('oldValue', oldval,'newValue', newval)) AS changes\n"
            "   FROM\n"
            "     (SELECT json_extract(value, '$[0]') as col,\n"
            "       json_extract(value, '$[1]') as oldval,\n"
            "       json_extract(value, '$[2]') as newval\n"
            "     FROM\n"
            "       json_each(\n"
            "         json_array(\n"
            "           json_array('id', OLD.'id', NEW.'id'),\n"
            "           json_array('name', OLD.'name', NEW.'name'),\n"
            "           json_array('data', json(OLD.'data'), json(NEW.'data'))\n"
            "         )\n"
            "       )\n"
            "     )\n"
            "   );\n"
            "END;");
  auto del = Database::generateTriggerQuery("t", "delete", {{"a", "INTEGER", true}, {"b", "JSONB", true}});
  EXPECT_NE(del.find("json_object('a', OLD.'a', 'b', OLD.'b')\n"), std::string::npos);
  EXPECT_NE(del.find("json_array('a', OLD.'a', null),\n           json_array('b', json(OLD.'b'), null)\n"),
            std::string::npos);
  EXPECT_NE(Database::generateTriggerQuery("t", "insert", {{"a", "blob", false}}).find("json_array('a', null, NEW.'a')"),
            std::string::npos)
      << "only the upper-case declared types BLOB and JSONB pass through json()";
}

TEST(AppDatabaseTest, ChangeLogsOfInsertUpdateDelete) {
  auto c = sql::Connection::openInMemory();
  AppDatabase db(sql::connectionExecutor(c));
  auto& e = *db.executor();
  e.runCustom(std::string(kChangeLogs) +
              "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, data BLOB, PRIMARY KEY (id));"
              "CREATE TABLE pair (a INTEGER, b INTEGER, v TEXT, PRIMARY KEY (a, b));"
              "CREATE TABLE nokey (v TEXT);");
  db.registerLoggingTriggers("t");
  db.registerLoggingTriggers("t");
  db.registerLoggingTriggers("pair");
  db.registerLoggingTriggers("nokey");
  EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 't';"), 3);

  sql::Blob jsonb = {0x4C, 0x17, 'k', 0x13, '1'};  // {"k":1} in the engine's binary form
  e.runInsert("INSERT INTO t VALUES (9007199254740993, 'n', ?);", {jsonb});
  e.runUpdate("UPDATE t SET name = 'm' WHERE id = 9007199254740993;", {});
  e.runUpdate("UPDATE t SET id = 2 WHERE id = 9007199254740993;", {});
  e.runDelete("DELETE FROM t;", {});
  e.runInsert("INSERT INTO pair VALUES (1, 2, 'x'), (3, 4, 'y');", {});
  e.runInsert("INSERT INTO nokey VALUES ('z');", {});

  auto logs = e.runSelect("SELECT schema_version, kind, \"table\", changes, object_primary_key, transaction_id, "
                          "version_hash, squashed_at FROM persistence__change_logs ORDER BY id;",
                          {});
  struct Want {
    const char* kind;
    const char* table;
    const char* changes;
    const char* key;
  };
  // A JSON column enters as its JSON text (json() turns the engine's binary form into text).
  const std::vector<Want> want = {
      {"INSERT", "t",
       R"({"id":{"oldValue":null,"newValue":9007199254740993},"name":{"oldValue":null,"newValue":"n"},"data":{"oldValue":null,"newValue":"{\"k\":1}"}})",
       R"({"id":9007199254740993})"},
      {"UPDATE", "t",
       R"({"id":{"oldValue":9007199254740993,"newValue":9007199254740993},"name":{"oldValue":"n","newValue":"m"},"data":{"oldValue":"{\"k\":1}","newValue":"{\"k\":1}"}})",
       R"({"id":9007199254740993})"},
      {"UPDATE", "t",
       R"({"id":{"oldValue":9007199254740993,"newValue":2},"name":{"oldValue":"m","newValue":"m"},"data":{"oldValue":"{\"k\":1}","newValue":"{\"k\":1}"}})",
       R"({"id":2})"},
      {"DELETE", "t",
       R"({"id":{"oldValue":2,"newValue":null},"name":{"oldValue":"m","newValue":null},"data":{"oldValue":"{\"k\":1}","newValue":null}})",
       R"({"id":2})"},
      {"INSERT", "pair",
       R"({"a":{"oldValue":null,"newValue":1},"b":{"oldValue":null,"newValue":2},"v":{"oldValue":null,"newValue":"x"}})",
       R"({"a":1,"b":2})"},
      {"INSERT", "pair",
       R"({"a":{"oldValue":null,"newValue":3},"b":{"oldValue":null,"newValue":4},"v":{"oldValue":null,"newValue":"y"}})",
       R"({"a":3,"b":4})"},
      {"INSERT", "nokey", R"({"v":{"oldValue":null,"newValue":"z"}})", "{}"},
  };
  ASSERT_EQ(logs.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(logs[i].readInt("schema_version"), 19);
    EXPECT_EQ(logs[i].readString("kind"), want[i].kind);
    EXPECT_EQ(logs[i].readString("table"), want[i].table);
    EXPECT_EQ(logs[i].readString("changes"), want[i].changes);
    EXPECT_EQ(logs[i].readString("object_primary_key"), want[i].key);
    EXPECT_TRUE(sql::isNull(logs[i].at("transaction_id")));
    EXPECT_TRUE(sql::isNull(logs[i].at("version_hash")));
    EXPECT_TRUE(sql::isNull(logs[i].at("squashed_at")));
  }

  // A value in a BLOB column that is not JSON fails the statement as a whole.
  EXPECT_THROW(e.runInsert("INSERT INTO t VALUES (5, 'bad', x'FF00');", {}), sql::SqlError);
  EXPECT_EQ(count(e, "SELECT count(*) FROM t;"), 0);

  db.unregisterLoggingTriggers("t");
  db.unregisterLoggingTriggers("t");
  EXPECT_EQ(count(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 't';"), 0);
  EXPECT_THROW(db.registerLoggingTriggers("missing"), sql::SqlError);
  EXPECT_THROW(db.registerLoggingTriggers("t'); DROP TABLE t; --"), std::invalid_argument);
}

TEST(AppDatabaseTest, InterceptorsWrapTheSharedConnection) {
  struct Tag : sql::QueryInterceptor {
    Tag(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>& log;
    std::vector<sql::Row> runSelect(sql::QueryExecutor& e, const std::string& s, const sql::Args& a) override {
      log.push_back(name);
      return e.runSelect(s, a);
    }
  };
  std::vector<std::string> log;
  auto c = sql::Connection::openInMemory();
  AppDatabase plain(sql::connectionExecutor(c));
  auto wrapped = AppDatabase::intercepts(plain, {std::make_shared<Tag>("A", log), std::make_shared<Tag>("B", log)});
  EXPECT_EQ(wrapped->connection(), plain.connection());
  wrapped->executor()->runSelect("SELECT 1;", {});
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
  log.clear();
  plain.executor()->runSelect("SELECT 1;", {});
  AppDatabase::intercepts(plain, {})->executor()->runSelect("SELECT 1;", {});
  EXPECT_TRUE(log.empty());
  AppDatabase::intercept(plain, std::make_shared<Tag>("C", log))->executor()->runSelect("SELECT 1;", {});
  EXPECT_EQ(log, std::vector<std::string>{"C"});

  EXPECT_EQ(Database::generateDatabaseName(veltra::platform::tsid::Tsid(-12), "offline-database"),
            "-12-offline-database");
}

}  // namespace veltra::persistence
