#pragma once
// The tables of the database core's tests, and their windows.

#include <openssl/sha.h>

#include <cstdio>

#include "veltra/persistence/testing/database_windows.h"

namespace veltra::persistence::testing {

// The tables of these tests: the change-log table and one logged table with a JSON column, with triggers of
// the shape the change logs need (every column's old and new value, the key).
inline Future<void> createTestSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS test__parents (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL)", {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS test__items (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, payload JSONB "
      "NULL, parent_id INTEGER NULL REFERENCES test__parents (id))",
      {});
  co_await db->runCustom("CREATE TABLE IF NOT EXISTS test__unlogged (id INTEGER NOT NULL PRIMARY KEY, v TEXT)", {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_coordinates (id INTEGER NOT NULL PRIMARY KEY, "
      "artifact_id INTEGER NOT NULL, module TEXT NOT NULL, module_artifact_type TEXT NOT NULL)",
      {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_references (id INTEGER NOT NULL PRIMARY KEY, "
      "source_artifact_coordinate_id INTEGER NOT NULL, destination_artifact_coordinate_id INTEGER NOT NULL)",
      {});
  co_await db->runCustom("PRAGMA foreign_keys = ON;", {});
  for (std::string kind : {"insert", "update", "delete"}) {
    std::string ref = kind == "delete" ? "OLD" : "NEW";
    auto value = [&](const std::string& row, const std::string& col, bool json) {
      if (kind == "insert" && row == "OLD") return std::string("NULL");
      if (kind == "delete" && row == "NEW") return std::string("NULL");
      return json ? "json(" + row + "." + col + ")" : row + "." + col;
    };
    auto change = [&](const std::string& col, bool json) {
      return "'" + col + "', json_object('oldValue', " + value("OLD", col, json) + ", 'newValue', " +
             value("NEW", col, json) + ")";
    };
    std::string upper = kind;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    co_await db->runCustom("CREATE TRIGGER IF NOT EXISTS test__items_track_" + kind + " AFTER " + upper +
                               " ON test__items BEGIN INSERT INTO persistence__change_logs (schema_version, kind, "
                               "\"table\", changes, object_primary_key) VALUES (19, '" +
                               upper + "', 'test__items', json_object(" + change("id", false) + ", " +
                               change("name", false) + ", " + change("payload", true) + ", " +
                               change("parent_id", false) + "), json_object('id', " + ref + ".id)); END",
                           {});
  }
}

struct TestWindow : Window {
  TestWindow(const fs::path& base, bool secondary, std::string key = "k'ey with quote")
      : Window(base, secondary, createTestSchema, std::move(key)) {}
};

inline Future<std::int64_t> countOf(std::shared_ptr<DatabaseHandle> db, std::string table) {
  std::string sql = "SELECT COUNT(*) AS n FROM " + table;
  auto rows = co_await db->select(std::move(sql));
  co_return *rows.rows[0].integer("n");
}

inline Future<std::int64_t> countItems(std::shared_ptr<DatabaseHandle> db) { return countOf(db, "test__items"); }

inline std::string sha1(const std::string& text) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  char out[2 * SHA_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

}  // namespace veltra::persistence::testing
