#pragma once
// A fresh encrypted database file per test holding the tables and views of the user-defined database, references,
// formulas, data views and change logs, with foreign keys enforced.

#include <gtest/gtest.h>
#include <unistd.h>
#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_columns_multiple_options.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/tables/dynamic_database__schema_data_views.h>
#include <veltra/persistence/tables/dynamic_relation_properties.h>
#include <veltra/persistence/tables/flows__formula_references.h>
#include <veltra/persistence/tables/flows__formulas.h>
#include <veltra/persistence/tables/last_user_sync_events.h>
#include <veltra/persistence/tables/persistence__change_logs.h>
#include <veltra/persistence/tables/references_manager__artifact_coordinates.h>
#include <veltra/persistence/tables/references_manager__artifact_references.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence::testing {

namespace sql = platform::sql;
using platform::tsid::Tsid;

inline core::DateTime micros(std::int64_t us) { return core::DateTime(std::chrono::microseconds(us)); }

class Schema3Database : public ::testing::Test {
 public:
  // A raw key, so that opening skips the passphrase derivation.
  void SetUp() override {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("schema3-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sqlite");
    connection = sql::Connection::open(
        path_.string(), sql::OpenOptions{.key = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'"});
    connection->execute("PRAGMA foreign_keys = ON");
    db = sql::connectionExecutor(connection);
    // Parents before children, then the views.
    create<ArtifactCoordinatesTable>();
    create<ArtifactReferencesTable>();
    create<DynamicTablesTable>();
    create<DynamicTablePropertiesTable>();
    create<DynamicColumnsTable>();
    create<DynamicRelationsTable>();
    create<DynamicTableForeignKeysTable>();
    create<DynamicMultipleOptionsTable>();
    create<DynamicMultipleOptionsMappingTable>();
    create<DynamicReferencesMappingTable>();
    create<SchemaDataViewsTable>();
    create<FormulasTable>();
    create<FormulaReferencesTable>();
    create<ChangeLogsTable>();
    create<LastUserSyncEventsTable>();
    create<DynamicColumnPropertiesView>();
    create<DynamicRelationPropertiesView>();
    create<DynamicColumnsWithForeignKeysView>();
    create<DynamicColumnsMultipleOptionsView>();
  }

  void TearDown() override {
    db.reset();
    if (connection) connection->close();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix, ec);
  }

  template <class T>
  void create() {
    T table;
    db->runCustom(table.createStatement());
    if constexpr (requires { T::customIndexes(); }) {
      for (const auto& statement : T::customIndexes()) db->runCustom(statement);
    }
  }

  // Runs `write` and returns the engine's message; fails the test when the write is accepted.
  template <class F>
  std::string refusal(F&& write) {
    try {
      write();
    } catch (const sql::SqlError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the write was accepted";
    return {};
  }

  std::int64_t count(const std::string& table) {
    return db->runSelect("SELECT COUNT(*) AS n FROM \"" + table + "\"")[0].readInt("n");
  }

  // A coordinate and a reference between two coordinates, the usual parents of other rows.
  Tsid coordinate(std::int64_t id, std::int64_t artifactId, const std::string& module = "dynamic_database",
                  const std::string& type = "dynamic_table") {
    ArtifactCoordinatesTable().insertRow(
        *db, ArtifactCoordinate{Tsid(id), micros(1), "/", module, type, core::ArtifactCoordinateType::module,
                                Tsid(artifactId)});
    return Tsid(id);
  }
  Tsid reference(std::int64_t id, Tsid source, Tsid destination,
                 core::ArtifactReferenceType type = core::ArtifactReferenceType::moduleInternalUsage) {
    ArtifactReferencesTable().insertRow(*db, ArtifactReference{Tsid(id), micros(2), source, destination, type});
    return Tsid(id);
  }

  std::shared_ptr<sql::Connection> connection;
  std::shared_ptr<sql::QueryExecutor> db;

 private:
  std::filesystem::path path_;
};

}  // namespace veltra::persistence::testing
