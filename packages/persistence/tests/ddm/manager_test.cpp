// The engine of user-defined tables over a real database file: metadata and physical table kept in step.

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>

#include "dbcore/db_test_support.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence::testing {
namespace {

Future<void> createDynamicSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  std::vector<std::string> statements{
      DynamicTablesTable().createStatement(), DynamicTablePropertiesTable().createStatement(),
      DynamicColumnsTable().createStatement(), DynamicRelationsTable().createStatement(),
      DynamicColumnPropertiesView().createStatement(), DynamicTableForeignKeysTable().createStatement(),
      DynamicReferencesMappingTable().createStatement(), DynamicColumnsWithForeignKeysView().createStatement()};
  for (auto& s : statements) co_await db->runCustom(s, {});
}

// Logs every inserted row of a table, as the schema's change-log triggers do.
struct InsertLogTriggers final : DynamicTableTriggers {
  int registered = 0;
  Future<void> registerLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) override {
    ++registered;
    return db->customStatement("CREATE TRIGGER \"" + table + "_track_insert\" AFTER INSERT ON \"" + table +
                               "\" BEGIN INSERT INTO persistence__change_logs (schema_version, kind, \"table\", "
                               "changes, object_primary_key) VALUES (19, 'INSERT', '" +
                               table + "', '{}', '{}'); END");
  }
  Future<void> unregisterLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) override {
    return db->customStatement("DROP TRIGGER IF EXISTS \"" + table + "_track_insert\"");
  }
};

Future<std::int64_t> count(std::shared_ptr<DatabaseExecutor> executor, std::string sql) {
  return executor->select<std::int64_t>([sql](std::shared_ptr<DatabaseHandle> db) -> Future<std::int64_t> {
    return db->select(sql).then([](SqlRows rows) { return std::get<std::int64_t>(rows.rows.at(0).values.at(0)); });
  });
}

class DynamicDatabaseManagerTest : public ::testing::Test {
 protected:
  DynamicDatabaseManagerTest() : window(dir.path(), false, createDynamicSchema) {
    async::Loop::Scope scope(window.loop);
    triggers = std::make_shared<InsertLogTriggers>();
    auto next = std::make_shared<std::int64_t>(1000);
    manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); }, window.logged,
        triggers);
    window.connections->setSessionCredentials(window.credentials->value);
  }
  void SetUp() override {
    inWindow(window, std::vector<Window*>{&window},
             [&] { return window.connections->createDatabaseConnection(DatabaseMode::offline); });
  }
  template <class F>
  auto run(F fn) {
    return inWindow(window, std::vector<Window*>{&window}, fn);
  }
  std::int64_t countOf(const std::string& sql) {
    return run([&] { return count(window.logged, sql); });
  }
  void write(const std::string& sql) {
    (void)run([&] {
      return window.logged->transaction<bool>([sql](std::shared_ptr<DatabaseHandle> db) {
        return db->customStatement(sql).then([] { return true; });
      });
    });
  }

  // A nullable text column added by hand, in the given status.
  void addTextColumn(Tsid table, Tsid column, const std::string& status, const std::string& type = "TEXT",
                     const std::string& word = "TEXT") {
    write("ALTER TABLE dynamic_database__dynamic_" + table.toDecimal() + " ADD COLUMN column_" + column.toDecimal() +
          " '" + word + "'");
    write("INSERT INTO dynamic_database__dynamic_table_properties (id, name, table_id) VALUES (" +
          std::to_string(column.toLong() + 1) + ", 'notes', " + table.toDecimal() + ")");
    write("INSERT INTO dynamic_database__dynamic_columns (id, table_property_id, column_type, system, is_unique, "
          "is_nullable, multiple_values, creation_date, transient, column_status) VALUES (" +
          column.toDecimal() + ", " + std::to_string(column.toLong() + 1) + ", '" + type + "', 0, 0, 1, NULL, 1, 0, '" +
          status + "')");
  }
  std::map<std::string, Tsid> columnIds(Tsid table) {
    std::map<std::string, Tsid> out;
    for (auto& c : run([&] { return manager->getColumnsByTableIds({table}); })) out.emplace(c.name, c.id);
    return out;
  }

  TempDir dir;
  Window window;
  std::shared_ptr<InsertLogTriggers> triggers;
  std::shared_ptr<DynamicDatabaseManager> manager;
};

TEST_F(DynamicDatabaseManagerTest, CreatedTableHasSystemColumnsKeyMetadataAndLoggingTriggers) {
  auto table = run([&] { return manager->createTable("Players", Tsid(10), Tsid(3)); });
  EXPECT_EQ(table.id, Tsid(10));
  EXPECT_EQ(table.name, "Players");
  EXPECT_EQ(table.status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(table.maxEntries, -1);

  auto columns = run([&] { return manager->getColumnsByTableIds({Tsid(10)}); });
  ASSERT_EQ(columns.size(), 4u);
  std::vector<std::string> names;
  for (auto& c : columns) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "created_at", "updated_at", "created_by_artifact_coordinate_id"}));
  auto keys = run([&] { return manager->getPrimaryKeyColumnsFromTable(Tsid(10)); });
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, "id");
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM pragma_table_info('dynamic_database__dynamic_10') WHERE \"notnull\" = 1"), 2);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM pragma_table_info('dynamic_database__dynamic_10') WHERE name = 'column_" +
                    keys[0].id.toDecimal() + "' AND pk = 1"),
            1);

  EXPECT_TRUE(run([&] { return manager->tableExists(Tsid(10)); }));
  EXPECT_FALSE(run([&] { return manager->tableHasRows(Tsid(10)); }));
  std::string now = std::to_string(core::currentDateTime().time_since_epoch().count());
  write("INSERT INTO dynamic_database__dynamic_10 (column_" + keys[0].id.toDecimal() + ", column_" +
        columns[1].id.toDecimal() + ", column_" + columns[2].id.toDecimal() + ") VALUES (7, " + now + ", " + now +
        ")");
  EXPECT_TRUE(run([&] { return manager->tableHasRows(Tsid(10)); }));
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM persistence__change_logs WHERE \"table\" = 'dynamic_database__dynamic_10'"),
            1);

  auto rows = run([&] { return manager->selectRows(Tsid(10), std::nullopt, {}); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].read(Tsid(10), keys[0].id), DynamicValue(Tsid(7)));
}

TEST_F(DynamicDatabaseManagerTest, TablesFromSyncStartWithoutColumnMetadataOrKey) {
  auto table = run([&] { return manager->createTable("Synced", Tsid(20), Tsid(3), false, true); });
  EXPECT_EQ(table.id, Tsid(20));
  EXPECT_TRUE(run([&] { return manager->getColumnsByTableIds({Tsid(20)}); }).empty());
  EXPECT_TRUE(run([&] { return manager->getPrimaryKeyColumnsFromTable(Tsid(20)); }).empty());
  run([&] { return manager->createTable("NoRow", Tsid(21), Tsid(3), true, false); });
  EXPECT_FALSE(run([&] { return manager->getTable(Tsid(21)); }));
  EXPECT_TRUE(run([&] { return manager->tableExists(Tsid(21)); }));
  EXPECT_FALSE(run([&] { return manager->tableExists(Tsid(22)); }));
}

TEST_F(DynamicDatabaseManagerTest, AFailedCreationLeavesNothingBehind) {
  // The metadata row exists already: the creation fails after the physical table and its triggers were made.
  run([&] { return manager->createTableArtifact("Pre", Tsid(31), Tsid(3)); });
  EXPECT_THROW(run([&] { return manager->createTable("Second", Tsid(31), Tsid(3)); }), std::exception);
  EXPECT_FALSE(run([&] { return manager->tableExists(Tsid(31)); }));
  EXPECT_FALSE(run([&] { return manager->tableExistsByName("Second"); }));
  EXPECT_TRUE(run([&] { return manager->getColumnsByTableIds({Tsid(31)}); }).empty());
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
}

TEST_F(DynamicDatabaseManagerTest, NameStatusAndDeletionChangeMetadataAndRespectRelations) {
  run([&] { return manager->createTable("Clubs", Tsid(40), Tsid(3)); });
  run([&] { return manager->createTable("Players", Tsid(41), Tsid(3)); });

  auto renamed = run([&] { return manager->updateTableName(Tsid(40), "Teams"); });
  EXPECT_EQ(renamed.name, "Teams");
  EXPECT_TRUE(run([&] { return manager->tableExists(Tsid(40)); }));
  EXPECT_TRUE(run([&] { return manager->tableExistsByName("Teams"); }));
  EXPECT_FALSE(run([&] { return manager->tableExistsByName("Clubs"); }));

  EXPECT_EQ(run([&] { return manager->softDeleteTable(Tsid(40)); }), Errors::none);
  EXPECT_EQ(run([&] { return manager->getTable(Tsid(40)); })->status, std::optional<std::string>("DELETED"));
  EXPECT_EQ(run([&] { return manager->restoreTable(Tsid(40)); }), Errors::none);
  EXPECT_EQ(run([&] { return manager->getTable(Tsid(40)); })->status, std::optional<std::string>("ACTIVE"));
  EXPECT_THROW(run([&] { return manager->softDeleteTable(Tsid(49)); }), std::logic_error);

  // A relation from a property of 41 to a property of 40 keeps 40 in place.
  auto clubs = run([&] { return manager->getColumnsByTableIds({Tsid(40)}); });
  auto players = run([&] { return manager->getColumnsByTableIds({Tsid(41)}); });
  write("INSERT INTO dynamic_database__dynamic_relations (id, source_property_id, target_property_id, relation_type, "
        "creation_date) VALUES (900, " +
        players[0].tablePropertyId.toDecimal() + ", " + clubs[0].tablePropertyId.toDecimal() + ", 'ONE_TO_MANY', 1)");
  EXPECT_EQ(run([&] { return manager->deleteTable(Tsid(40)); }), Errors::relationExist);
  EXPECT_TRUE(run([&] { return manager->tableExists(Tsid(40)); }));
  write("DELETE FROM dynamic_database__dynamic_relations");
  EXPECT_EQ(run([&] { return manager->deleteTable(Tsid(40)); }), Errors::none);
  EXPECT_FALSE(run([&] { return manager->tableExists(Tsid(40)); }));
  EXPECT_FALSE(run([&] { return manager->getTable(Tsid(40)); }));
  EXPECT_TRUE(run([&] { return manager->getColumnsByTableIds({Tsid(40)}); }).empty());
  // Only metadata without its physical table: the count check rolls the drop back.
  EXPECT_THROW(run([&] { return manager->deleteTable(Tsid(40)); }), std::exception);
}

DynamicColumnProperty typed(DynamicColumnType type, bool nullable, std::optional<std::int64_t> multiple = {}) {
  return DynamicColumnProperty(ColumnStatus::active, type, core::DateTime{}, Tsid(5), nullable, false, "c", false,
                               Tsid(1), Tsid(6), multiple);
}

TEST(DynamicValueValidationTest, EveryValueIsCheckedAgainstItsColumn) {
  using T = DynamicColumnType;
  struct Case {
    DynamicColumnProperty column;
    DynamicValue value;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {typed(T::text, false), DynamicValue{}, "Value is null but column 5 is not nullable"},
      {typed(T::text, true), DynamicValue{}, ""},
      {typed(T::decimalNumber, true), std::int64_t{3}, "The row types must respect the metadata"},
      {typed(T::decimalNumber, true), 3.5, ""},
      {typed(T::tsid, true), std::string("7"), "The row types must respect the metadata"},
      {typed(T::multiSelect, true), Tsid(4), "Expecting a list when option column is used"},
      {typed(T::multiSelect, true), DynamicList{std::string("4")}, "Expecting a list of Tsid when option column is used"},
      {typed(T::multiSelect, true), DynamicList{Tsid(4), Tsid(5), Tsid(6)}, ""},
      {typed(T::text, true, 0), DynamicList{std::string("a"), DynamicValue{}, std::string("c")}, ""},
      {typed(T::text, true, 2), DynamicList{std::string("a"), std::string("b"), std::string("c")},
       "The values length isn't less than or equal to the multiple values metadata"},
      {typed(T::text, true, 2), std::string("a"), "Expecting a list when multiple value is activated"},
      {typed(T::number, true, 2), DynamicList{std::string("a")}, "The row types must respect the metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.value));
    if (c.refusal.empty()) {
      EXPECT_NO_THROW(validateDynamicValue(c.value, c.column));
      continue;
    }
    try {
      validateDynamicValue(c.value, c.column);
      ADD_FAILURE() << "accepted";
    } catch (const DynamicArgumentError& e) {
      EXPECT_EQ(e.name(), c.refusal);
    }
  }
  EXPECT_THROW(validateDynamicValue(DynamicList{}, typed(T::text, true, -1)), DynamicFormatError);
}

TEST_F(DynamicDatabaseManagerTest, InsertFillsSystemValuesAndRowsReadBackDeleteOnce) {
  run([&] { return manager->createTable("Players", Tsid(50), Tsid(3)); });
  auto ids = columnIds(Tsid(50));
  auto inserted = run([&] { return manager->insertRowIntoOneTable(Tsid(50), Tsid(77), {}, false); });
  EXPECT_EQ(inserted.createdByArtifactCoordinateId, std::optional<Tsid>(Tsid(77)));
  auto id = inserted.read(Tsid(50), ids.at("id"));
  ASSERT_TRUE(id.is<Tsid>());
  EXPECT_TRUE(inserted.read(Tsid(50), ids.at("created_at")).is<core::DateTime>());
  EXPECT_EQ(inserted.read(Tsid(50), ids.at("created_at")), inserted.read(Tsid(50), ids.at("updated_at")));

  auto stored = run([&] { return manager->getRow(Tsid(50), id.get<Tsid>(), {}); });
  EXPECT_EQ(stored, inserted);
  EXPECT_EQ(stored.read(Tsid(50), ids.at("created_by_artifact_coordinate_id")), DynamicValue(Tsid(77)));
  EXPECT_THROW(run([&] { return manager->getRow(Tsid(50), Tsid(123456), {}); }), std::logic_error);
  // A duplicate key on plain insert is the engine's refusal, and nothing is written.
  DynamicColumnValues clash{{ids.at("id"), id}};
  EXPECT_THROW(run([&] { return manager->insertRowIntoOneTable(Tsid(50), std::nullopt, clash, false); }),
               std::exception);
  EXPECT_EQ(run([&] { return manager->selectRows(Tsid(50), std::nullopt, {}); }).size(), 1u);

  DynamicColumnValues key{{ids.at("id"), id}};
  auto deleted = run([&] { return manager->deleteRowFromOneTable(Tsid(50), key); });
  EXPECT_EQ(deleted, inserted);
  try {
    run([&] { return manager->deleteRowFromOneTable(Tsid(50), key); });
    ADD_FAILURE() << "deleted twice";
  } catch (const DynamicArgumentError& e) {
    EXPECT_EQ(e.message(), "The row doesn't exist");
  }
}

TEST_F(DynamicDatabaseManagerTest, InactiveColumnsAndUpsertsFollowTheirRules) {
  run([&] { return manager->createTable("Players", Tsid(60), Tsid(3)); });
  addTextColumn(Tsid(60), Tsid(600), "ACTIVE");
  addTextColumn(Tsid(60), Tsid(610), "DELETED");
  auto ids = columnIds(Tsid(60));
  DynamicColumnValues withInactive{{Tsid(610), "old"}};
  EXPECT_THROW(run([&] { return manager->insertRowIntoOneTable(Tsid(60), std::nullopt, withInactive, false); }),
               InvalidColumnStatusException);
  DynamicColumnValues nothingInactive{{Tsid(610), DynamicValue{}}, {Tsid(600), "a"}};
  auto first = run([&] { return manager->insertRowIntoOneTable(Tsid(60), std::nullopt, nothingInactive, false); });
  Tsid rowId = first.read(Tsid(60), ids.at("id")).get<Tsid>();
  DynamicColumnValues wrongType{{Tsid(600), std::int64_t{4}}};
  EXPECT_THROW(run([&] { return manager->insertRowIntoOneTable(Tsid(60), std::nullopt, wrongType, false); }),
               DynamicArgumentError);

  // The sync's upsert replaces what it carries and keeps the rest.
  DynamicColumnValues update{{ids.at("id"), rowId},
                             {ids.at("created_at"), first.read(Tsid(60), ids.at("created_at"))},
                             {Tsid(610), "sync"}};
  run([&] { return manager->insertRowIntoOneTable(Tsid(60), std::nullopt, update, true, true); });
  auto rows = run([&] { return manager->selectRows(Tsid(60), std::nullopt, {}); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].read(Tsid(60), Tsid(610)), DynamicValue("sync"));
  EXPECT_EQ(rows[0].read(Tsid(60), Tsid(600)), DynamicValue("a"));
}

TEST_F(DynamicDatabaseManagerTest, ReadsFollowTheKeyOrderAndHideJoinedSystemTables) {
  run([&] { return manager->createTable("Players", Tsid(70), Tsid(3)); });
  run([&] { return manager->createTable("Junction", Tsid(71), Tsid(3)); });
  write("UPDATE dynamic_database__dynamic_tables SET system = 1 WHERE id = 71");
  addTextColumn(Tsid(70), Tsid(700), "ACTIVE");
  addTextColumn(Tsid(70), Tsid(710), "ACTIVE", "TSID", "INTEGER");
  auto players = columnIds(Tsid(70));
  auto junction = columnIds(Tsid(71));
  // A system table gets nothing filled in: the given values are all it holds.
  core::DateTime when(std::chrono::microseconds(5));
  DynamicColumnValues junctionRow{{junction.at("id"), Tsid(900)}, {junction.at("created_at"), when},
                                  {junction.at("updated_at"), when}};
  auto linked = run([&] { return manager->insertRowIntoOneTable(Tsid(71), std::nullopt, junctionRow, false); });
  EXPECT_EQ(linked.readTable(Tsid(71)), std::optional<DynamicColumnValues>(junctionRow));
  Tsid link = linked.read(Tsid(71), junction.at("id")).get<Tsid>();
  // Keys given out of order: reads go by key.
  for (auto [id, note] : std::vector<std::pair<std::int64_t, DynamicValue>>{{30, "c"}, {10, "a"}, {20, DynamicValue{}}}) {
    DynamicColumnValues values{{players.at("id"), Tsid(id)}, {Tsid(700), note}, {Tsid(710), link}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(70), std::nullopt, values, false); });
  }
  auto values = run([&] { return manager->selectColumnValues(Tsid(70), Tsid(700), {}); });
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(std::count(values.begin(), values.end(), DynamicValue{}), 1);
  auto first = run([&] { return manager->selectRowByIndex(Tsid(70), 0, {}); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->read(Tsid(70), Tsid(700)), DynamicValue("a"));
  EXPECT_FALSE(run([&] { return manager->selectRowByIndex(Tsid(70), 3, {}); }));
  EXPECT_THROW(run([&] { return manager->selectColumnValues(Tsid(70), Tsid(799), {}); }), std::exception);

  JoinNode toJunction{Tsid(1), Tsid(2), Tsid(70), Tsid(71), Tsid(710), junction.at("id"), {}};
  auto joined = run([&] { return manager->selectRows(Tsid(70), std::nullopt, {toJunction}); });
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[0].read(Tsid(71), junction.at("id")), DynamicValue(link));
  auto shown = run([&] { return manager->getRows(Tsid(70), {toJunction}); });
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_FALSE(shown[0].readTable(Tsid(71)));
  EXPECT_EQ(shown[2].read(Tsid(70), Tsid(700)), DynamicValue("c"));
  // The system root keeps its own values.
  EXPECT_TRUE(run([&] { return manager->getRows(Tsid(71), {}); }).at(0).readTable(Tsid(71)));

  EXPECT_TRUE(run([&] { return manager->columnExists(Tsid(70), Tsid(700)); }));
  EXPECT_FALSE(run([&] { return manager->columnExists(Tsid(70), Tsid(798)); }));
  EXPECT_TRUE(run([&] { return manager->existsNullValueInColumn(Tsid(70), Tsid(700)); }));
  EXPECT_TRUE(run([&] { return manager->existsDuplicateValuesInColumn(Tsid(70), Tsid(710)); }));
  EXPECT_FALSE(run([&] { return manager->existsDuplicateValuesInColumn(Tsid(70), Tsid(700)); }));
}

TEST_F(DynamicDatabaseManagerTest, ColumnsAreAddedRebuiltAndDeletedKeepingRows) {
  run([&] { return manager->createTable("Clubs", Tsid(80), Tsid(3)); });
  run([&] { return manager->createTable("Players", Tsid(81), Tsid(3)); });
  auto clubs = columnIds(Tsid(80));
  AddColumnOptions named;
  named.name = "nick";
  auto [nick, none] = run([&] { return manager->addColumn(Tsid(81), std::nullopt, true, named); });
  EXPECT_FALSE(none);
  EXPECT_EQ(nick.columnType, DynamicColumnType::text);
  AddColumnOptions reference;
  reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(5), Tsid(80), clubs.at("id")};
  auto [club, foreignKey] =
      run([&] { return manager->addColumn(Tsid(81), DynamicColumnType::tsid, true, reference); });
  ASSERT_TRUE(foreignKey);
  EXPECT_EQ(foreignKey->sourcePropertyId, club.id);
  EXPECT_EQ(foreignKey->targetPropertyId, clubs.at("id"));
  EXPECT_TRUE(run([&] { return manager->columnExists(Tsid(81), nick.id); }));
  AddColumnOptions negative;
  negative.multipleValues = -1;
  EXPECT_THROW(run([&] { return manager->addColumn(Tsid(81), std::nullopt, true, negative); }), DynamicArgumentError);

  DynamicColumnValues clubRow{};
  auto storedClub = run([&] { return manager->insertRowIntoOneTable(Tsid(80), std::nullopt, clubRow, false); });
  Tsid clubId = storedClub.read(Tsid(80), clubs.at("id")).get<Tsid>();
  for (const char* n : {"x", "y"}) {
    DynamicColumnValues values{{nick.id, n}, {club.id, clubId}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(81), std::nullopt, values, false); });
  }
  std::int64_t logsBefore = countOf("SELECT COUNT(*) FROM persistence__change_logs");

  // Making the nickname unique rebuilds the table: rows kept, no logs written, the rule enforced.
  UpdateColumnOptions unique;
  unique.isUnique = true;
  auto changed = run([&] { return manager->updateColumn(nick.id, false, unique); });
  EXPECT_TRUE(changed.isUnique);
  EXPECT_EQ(run([&] { return manager->selectRows(Tsid(81), std::nullopt, {}); }).size(), 2u);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM persistence__change_logs"), logsBefore);
  DynamicColumnValues duplicate{{nick.id, "x"}};
  EXPECT_THROW(run([&] { return manager->insertRowIntoOneTable(Tsid(81), std::nullopt, duplicate, false); }),
               std::exception);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%REFERENCES ''dynamic_database__dynamic_80''%' "
                    "AND name = 'dynamic_database__dynamic_81'"),
            1);
  // The triggers are back after the rebuild.
  DynamicColumnValues third{{nick.id, "z"}};
  run([&] { return manager->insertRowIntoOneTable(Tsid(81), std::nullopt, third, false); });
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM persistence__change_logs"), logsBefore + 1);

  // A renaming alone stays in metadata.
  UpdateColumnOptions rename;
  rename.newName = "alias";
  EXPECT_EQ(run([&] { return manager->updateColumn(nick.id, false, rename); }).name, "alias");

  // Deleting the unique column drops it from the table and its metadata.
  run([&] { return manager->deleteColumn(Tsid(81), nick.id); });
  EXPECT_FALSE(run([&] { return manager->columnExists(Tsid(81), nick.id); }));
  EXPECT_EQ(columnIds(Tsid(81)).count("alias"), 0u);
  EXPECT_EQ(run([&] { return manager->selectRows(Tsid(81), std::nullopt, {}); }).size(), 3u);
}

}  // namespace
}  // namespace veltra::persistence::testing
