#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/app_database.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

using namespace veltra::persistence;
namespace sql = veltra::platform::sql;
namespace fs = std::filesystem;

namespace {

std::int64_t scalarOf(sql::QueryExecutor& e, const std::string& statement) {
  return sql::asInt(e.runSelect(statement, {}).at(0)[0], statement);
}

std::int64_t triggersOn(sql::QueryExecutor& e, const std::string& table) {
  return scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = '" + table + "';");
}

}  // namespace

// The whole schema as a new file gets it: every table, view, trigger, index and the bookmark row.
TEST(FullSchemaTest, ANewFileCarriesTheWholeSchema) {
  fs::path dir = fs::temp_directory_path() / ("veltra-full-schema-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = (dir / "u-offline-database.sqlite").string();
  {
    auto connection = sql::Connection::open(path, {.key = "full-schema-key"});
    auto db = std::make_shared<AppDatabase>(sql::connectionExecutor(connection));
    db->open();
    auto& e = *db->executor();

    EXPECT_EQ(db->allSchemaEntities().size(), 92u);
    EXPECT_EQ(connection->userVersion(), 19);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%';"), 88);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'view';"), 4);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 258);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"), 8);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM last_user_sync_events WHERE id = 1 AND user_event_id = 0;"), 1);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM last_user_sync_events;"), 1);
    for (const char* unlogged : {"persistence__change_logs", "last_user_sync_events", "dynamic_column_properties",
                                 "dynamic_columns_multiple_options", "dynamic_columns_with_foreign_keys",
                                 "dynamic_relation_properties"}) {
      EXPECT_EQ(triggersOn(e, unlogged), 0) << unlogged;
    }

    // A user-defined table gets its three triggers like every other logged table.
    e.runCustom("CREATE TABLE dynamic_database__dynamic_1 (id INTEGER NOT NULL PRIMARY KEY, column_2 TEXT NULL);", {});
    db->registerLoggingTriggers("dynamic_database__dynamic_1");
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 261);
    EXPECT_EQ(triggersOn(e, "dynamic_database__dynamic_1"), 3);
    connection->close();
  }
  {
    // A second opening creates nothing more.
    auto connection = sql::Connection::open(path, {.key = "full-schema-key"});
    auto db = std::make_shared<AppDatabase>(sql::connectionExecutor(connection));
    db->open();
    auto& e = *db->executor();
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 261);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%';"), 89);
    EXPECT_EQ(scalarOf(e, "SELECT count(*) FROM last_user_sync_events;"), 1);
    connection->close();
  }
  fs::remove_all(dir);
}
