// The engine of user-defined tables over a real database file: metadata and physical table kept in step.

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/tables/dynamic_relation_properties.h>

#include <set>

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
      DynamicReferencesMappingTable().createStatement(), DynamicColumnsWithForeignKeysView().createStatement(),
      DynamicRelationPropertiesView().createStatement()};
  for (auto& s : statements) co_await db->runCustom(s, {});
}

Future<std::int64_t> count(std::shared_ptr<DatabaseExecutor> executor, std::string sql) {
  return executor->select<std::int64_t>([sql](std::shared_ptr<DatabaseHandle> db) -> Future<std::int64_t> {
    return db->select(sql).then([](SqlRows rows) { return std::get<std::int64_t>(rows.rows.at(0).values.at(0)); });
  });
}

Future<SqlRows> query(std::shared_ptr<DatabaseExecutor> executor, std::string sql) {
  return executor->select<SqlRows>([sql](std::shared_ptr<DatabaseHandle> db) { return db->select(sql); });
}

class DynamicDatabaseManagerTest : public ::testing::Test {
 protected:
  DynamicDatabaseManagerTest() : window(dir.path(), false, createDynamicSchema) {
    async::Loop::Scope scope(window.loop);
    auto next = std::make_shared<std::int64_t>(1000);
    // No triggers given: the schema's own change-log triggers.
    manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); }, window.logged);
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
  SqlRows rowsOf(const std::string& sql) {
    return run([&] { return query(window.logged, sql); });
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

TEST_F(DynamicDatabaseManagerTest, WritesToACreatedTableLeaveTheSchemasChangeLogs) {
  run([&] { return manager->createTable("Players", Tsid(90), Tsid(3)); });
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
                    "'dynamic_database__dynamic_90' AND name LIKE 'dynamic_database__dynamic_90_track_%'"),
            3);
  // Added after creation: the reinstalled triggers carry the new column.
  AddColumnOptions named;
  named.name = "nick";
  auto nick = run([&] { return manager->addColumn(Tsid(90), std::nullopt, true, named); }).first;
  auto ids = columnIds(Tsid(90));
  std::string nickName = "column_" + nick.id.toDecimal();

  DynamicColumnValues values{{nick.id, "Ze"}};
  auto inserted = run([&] { return manager->insertRowIntoOneTable(Tsid(90), Tsid(5), values, false); });
  Tsid rowId = inserted.read(Tsid(90), ids.at("id")).get<Tsid>();
  JoinMetadata single{{}, {Tsid(90)}};
  DynamicTableRow change(DynamicTableValues{{Tsid(90), {{ids.at("id"), rowId}, {nick.id, "Zeca"}}}});
  run([&] { return manager->updateRow(change, single); });
  DynamicTableRow key(DynamicTableValues{{Tsid(90), {{ids.at("id"), rowId}}}});
  run([&] { return manager->deleteRow(key, single); });

  auto logs = rowsOf("SELECT kind, object_primary_key, json_extract(changes, '$." + nickName +
                     ".oldValue') AS old, json_extract(changes, '$." + nickName +
                     ".newValue') AS new, transaction_id FROM persistence__change_logs WHERE \"table\" = "
                     "'dynamic_database__dynamic_90' ORDER BY id");
  ASSERT_EQ(logs.size(), 3u);
  struct Expected {
    const char* kind;
    std::optional<std::string> old;
    std::optional<std::string> now;
  };
  const std::vector<Expected> expected = {
      {"INSERT", std::nullopt, "Ze"}, {"UPDATE", "Ze", "Zeca"}, {"DELETE", "Zeca", std::nullopt}};
  std::set<std::int64_t> transactions;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& log = logs.rows[i];
    EXPECT_EQ(log.text("kind"), std::optional<std::string>(expected[i].kind));
    EXPECT_EQ(log.text("object_primary_key"),
              std::optional<std::string>("{\"column_" + ids.at("id").toDecimal() + "\":" + rowId.toDecimal() + "}"));
    EXPECT_EQ(log.text("old"), expected[i].old) << expected[i].kind;
    EXPECT_EQ(log.text("new"), expected[i].now) << expected[i].kind;
    // Each write was its own transaction, stamped at commit.
    ASSERT_TRUE(log.integer("transaction_id")) << expected[i].kind;
    transactions.insert(*log.integer("transaction_id"));
  }
  EXPECT_EQ(transactions.size(), 3u);
}

TEST_F(DynamicDatabaseManagerTest, JoinedRowsAreWrittenInForeignKeyOrderAllOrNothing) {
  run([&] { return manager->createTable("Clubs", Tsid(100), Tsid(3)); });
  run([&] { return manager->createTable("Players", Tsid(101), Tsid(3)); });
  auto clubs = columnIds(Tsid(100));
  AddColumnOptions named;
  named.name = "nick";
  auto nick = run([&] { return manager->addColumn(Tsid(101), std::nullopt, true, named); }).first;
  AddColumnOptions reference;
  reference.name = "club";
  reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(7), Tsid(100), clubs.at("id")};
  auto [club, foreignKey] = run([&] { return manager->addColumn(Tsid(101), DynamicColumnType::tsid, true, reference); });
  // A second reference to the clubs that these joins do not follow.
  AddColumnOptions former;
  former.name = "former_club";
  former.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(17), Tsid(100), clubs.at("id")};
  auto formerClub = run([&] { return manager->addColumn(Tsid(101), DynamicColumnType::tsid, true, former); }).first;
  auto players = columnIds(Tsid(101));
  JoinNode toClub{foreignKey->id, Tsid(7), Tsid(101), Tsid(100), club.id, clubs.at("id"), {}};
  JoinMetadata joins{{toClub}, {Tsid(101), Tsid(100)}};
  auto countClubs = [&] { return countOf("SELECT COUNT(*) FROM dynamic_database__dynamic_100"); };
  auto countPlayers = [&] { return countOf("SELECT COUNT(*) FROM dynamic_database__dynamic_101"); };

  // A new club and a new player that points at it.
  DynamicTableRow both(DynamicTableValues{{Tsid(101), {{nick.id, "x"}, {formerClub.id, DynamicValue{}}}}, {Tsid(100), {}}},
                       Tsid(9));
  auto written = run([&] { return manager->insertRow(both, joins); });
  ASSERT_TRUE(written.read(Tsid(100), clubs.at("id")).is<Tsid>());
  Tsid clubId = written.read(Tsid(100), clubs.at("id")).get<Tsid>();
  EXPECT_EQ(written.read(Tsid(101), club.id), DynamicValue(clubId));
  EXPECT_TRUE(written.read(Tsid(101), formerClub.id).isNull());
  EXPECT_EQ(written.read(Tsid(100), clubs.at("created_by_artifact_coordinate_id")), DynamicValue(Tsid(9)));
  EXPECT_EQ(written.createdByArtifactCoordinateId, std::optional<Tsid>(Tsid(9)));
  auto joined = run([&] { return manager->selectRows(Tsid(101), std::nullopt, {toClub}); });
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].read(Tsid(100), clubs.at("id")), DynamicValue(clubId));

  // Only the club's "id": the new player links to that club, no club is added.
  DynamicTableRow linked(DynamicTableValues{{Tsid(101), {{nick.id, "y"}}}, {Tsid(100), {{clubs.at("id"), clubId}}}});
  auto second = run([&] { return manager->insertRow(linked, joins); });
  EXPECT_FALSE(second.readTable(Tsid(100)));
  EXPECT_EQ(second.read(Tsid(101), club.id), DynamicValue(clubId));
  EXPECT_EQ(countClubs(), 1);

  // The root itself cannot be only a reference.
  DynamicTableRow rootOnlyId(DynamicTableValues{{Tsid(101), {{players.at("id"), Tsid(5)}}}, {Tsid(100), {}}});
  try {
    run([&] { return manager->insertRow(rootOnlyId, joins); });
    ADD_FAILURE() << "accepted";
  } catch (const DynamicFormatError& e) {
    EXPECT_EQ(e.message(), "1-to-1 relations can't have multiple rows pointing to the same");
  }
  // A bad value in the root undoes the club written before it.
  DynamicTableRow bad(DynamicTableValues{{Tsid(101), {{nick.id, std::int64_t{5}}}}, {Tsid(100), {}}});
  EXPECT_THROW(run([&] { return manager->insertRow(bad, joins); }), DynamicArgumentError);
  EXPECT_EQ(countClubs(), 1);
  EXPECT_EQ(countPlayers(), 2);

  // Each part is updated through its own "id".
  Tsid firstPlayer = written.read(Tsid(101), players.at("id")).get<Tsid>();
  Tsid secondPlayer = second.read(Tsid(101), players.at("id")).get<Tsid>();
  DynamicTableRow change(DynamicTableValues{{Tsid(101), {{players.at("id"), secondPlayer}, {nick.id, "z"}}},
                                            {Tsid(100), {{clubs.at("id"), clubId}}}});
  auto updated = run([&] { return manager->updateRow(change, joins); });
  EXPECT_EQ(updated.read(Tsid(101), nick.id), DynamicValue("z"));
  EXPECT_EQ(updated.read(Tsid(100), clubs.at("id")), DynamicValue(clubId));
  DynamicTableRow withoutId(DynamicTableValues{{Tsid(101), {{nick.id, "w"}}}, {Tsid(100), {{clubs.at("id"), clubId}}}});
  try {
    run([&] { return manager->updateRow(withoutId, joins); });
    ADD_FAILURE() << "accepted";
  } catch (const DynamicArgumentError& e) {
    EXPECT_EQ(e.message(), "Missing row id");
  }
  EXPECT_EQ(run([&] { return manager->getRow(Tsid(101), secondPlayer, {}); }).read(Tsid(101), nick.id),
            DynamicValue("z"));

  // Deleting: the referencing player goes first, then the club; the rows come back as they were.
  DynamicTableRow alone(DynamicTableValues{{Tsid(101), {{players.at("id"), secondPlayer}}}});
  run([&] { return manager->deleteRow(alone, JoinMetadata{{}, {Tsid(101)}}); });
  std::int64_t lastLog = countOf("SELECT MAX(id) FROM persistence__change_logs");
  DynamicTableRow gone(DynamicTableValues{{Tsid(101), {{players.at("id"), firstPlayer}}},
                                          {Tsid(100), {{clubs.at("id"), clubId}}}});
  auto deleted = run([&] { return manager->deleteRow(gone, joins); });
  EXPECT_EQ(deleted.read(Tsid(101), nick.id), DynamicValue("x"));
  EXPECT_EQ(deleted.read(Tsid(100), clubs.at("id")), DynamicValue(clubId));
  EXPECT_EQ(countClubs(), 0);
  EXPECT_EQ(countPlayers(), 0);
  auto order = rowsOf("SELECT \"table\" FROM persistence__change_logs WHERE kind = 'DELETE' AND id > " +
                      std::to_string(lastLog) + " ORDER BY id");
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order.rows[0].text("table"), std::optional<std::string>("dynamic_database__dynamic_101"));
  EXPECT_EQ(order.rows[1].text("table"), std::optional<std::string>("dynamic_database__dynamic_100"));
}

TEST_F(DynamicDatabaseManagerTest, SingleTableUpdatesGuardSystemForeignKeyAndDeletedColumns) {
  run([&] { return manager->createTable("Clubs", Tsid(110), Tsid(3)); });
  run([&] { return manager->createTable("Players", Tsid(111), Tsid(3)); });
  auto clubs = columnIds(Tsid(110));
  addTextColumn(Tsid(111), Tsid(1110), "ACTIVE");
  addTextColumn(Tsid(111), Tsid(1120), "ACTIVE");
  AddColumnOptions reference;
  reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(8), Tsid(110), clubs.at("id")};
  auto club = run([&] { return manager->addColumn(Tsid(111), DynamicColumnType::tsid, true, reference); }).first;
  auto players = columnIds(Tsid(111));
  DynamicColumnValues noValues{};
  Tsid clubId = run([&] { return manager->insertRowIntoOneTable(Tsid(110), std::nullopt, noValues, false); })
                    .read(Tsid(110), clubs.at("id"))
                    .get<Tsid>();
  DynamicColumnValues player{{Tsid(1110), "a"}, {Tsid(1120), "kept"}, {club.id, clubId}};
  auto stored = run([&] { return manager->insertRowIntoOneTable(Tsid(111), std::nullopt, player, false); });
  Tsid playerId = stored.read(Tsid(111), players.at("id")).get<Tsid>();
  // The second text column is deleted after its value was written.
  write("UPDATE dynamic_database__dynamic_columns SET column_status = 'DELETED' WHERE id = 1120");

  JoinMetadata single{{}, {Tsid(111)}};
  auto update = [&](const DynamicColumnValues& values) {
    DynamicTableRow row(DynamicTableValues{{Tsid(111), values}});
    return run([&] { return manager->updateRow(row, single); });
  };
  core::DateTime when(std::chrono::microseconds(42));
  const std::string systemRefusal = "The system columns can't be updated.";
  struct Refused {
    const char* what;
    DynamicColumnValues values;
    std::string message;  // empty: the deleted-column refusal
  };
  const std::vector<Refused> refused = {
      {"nothing", {}, systemRefusal},
      {"only system values", {{players.at("created_at"), when}, {players.at("updated_at"), when}}, systemRefusal},
      {"only the foreign key", {{club.id, clubId}}, systemRefusal},
      {"a new value in a deleted column", {{players.at("id"), playerId}, {Tsid(1120), "other"}}, ""},
      {"an unknown row", {{players.at("id"), Tsid(999999)}, {Tsid(1110), "b"}}, "The row doesn't exist"},
      {"a value of the wrong type", {{players.at("id"), playerId}, {Tsid(1110), std::int64_t{1}}},
       "The row types must respect the metadata"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      update(c.values);
      ADD_FAILURE() << "accepted";
    } catch (const DynamicArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    } catch (const InvalidColumnStatusException&) {
      EXPECT_EQ(c.message, "");
    }
  }
  EXPECT_EQ(run([&] { return manager->getRow(Tsid(111), playerId, {}); }).read(Tsid(111), Tsid(1110)),
            DynamicValue("a"));

  // System values beside an ordinary column are written; the caller's "updated_at" is the one kept.
  auto changed = update({{players.at("id"), playerId}, {players.at("updated_at"), when}, {Tsid(1110), "b"}});
  EXPECT_EQ(changed.read(Tsid(111), Tsid(1110)), DynamicValue("b"));
  EXPECT_EQ(changed.read(Tsid(111), players.at("updated_at")), DynamicValue(when));
  // The stored value of a deleted column may come back unchanged; the column itself is left alone.
  auto again = update({{players.at("id"), playerId}, {Tsid(1120), "kept"}, {Tsid(1110), "c"}});
  EXPECT_EQ(again.read(Tsid(111), Tsid(1110)), DynamicValue("c"));
  EXPECT_EQ(again.read(Tsid(111), Tsid(1120)), DynamicValue("kept"));
  EXPECT_NE(again.read(Tsid(111), players.at("updated_at")), DynamicValue(when));
}

TEST_F(DynamicDatabaseManagerTest, MetadataLookupsFilterByStatusSystemAndTable) {
  for (std::int64_t t : {120, 121, 122, 123, 124})
    run([&] { return manager->createTable("T" + std::to_string(t), Tsid(t), Tsid(3)); });
  write("UPDATE dynamic_database__dynamic_tables SET system = 1 WHERE id IN (122, 124)");
  run([&] { return manager->softDeleteTable(Tsid(121)); });
  auto ids = [](const std::vector<DynamicTable>& tables) {
    std::set<std::int64_t> out;
    for (const auto& t : tables) out.insert(t.id.toLong());
    return out;
  };
  EXPECT_EQ(ids(run([&] { return manager->getAllTables(); })), (std::set<std::int64_t>{120, 121, 122, 123, 124}));
  EXPECT_EQ(ids(run([&] { return manager->getNonSystemTables(false); })), (std::set<std::int64_t>{120, 121, 123}));
  EXPECT_EQ(ids(run([&] { return manager->getNonSystemTables(true); })), (std::set<std::int64_t>{120, 123}));
  EXPECT_EQ(ids(run([&] { return manager->getTables({Tsid(122), Tsid(999)}); })), (std::set<std::int64_t>{122}));

  auto first = columnIds(Tsid(120));
  auto second = columnIds(Tsid(121));
  AddColumnOptions named;
  named.name = "nick";
  auto nick = run([&] { return manager->addColumn(Tsid(121), std::nullopt, true, named); }).first;
  // Two relations from 121 to 120 through foreign-key columns (one of them deleted later), and a many-to-many
  // relation whose junction table 122 carries its identifier.
  std::vector<Tsid> foreignKeyColumns;
  for (std::int64_t relation : {130, 131}) {
    AddColumnOptions reference;
    reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(relation), Tsid(120), first.at("id")};
    foreignKeyColumns.push_back(
        run([&] { return manager->addColumn(Tsid(121), DynamicColumnType::tsid, true, reference); }).first.id);
  }
  auto property = [&](Tsid column) { return run([&] { return manager->getColumn(column); })->tablePropertyId; };
  for (auto [relation, type] : std::vector<std::pair<std::int64_t, std::string>>{
           {130, "ONE_TO_MANY"}, {131, "ONE_TO_MANY"}, {122, "MANY_TO_MANY"}}) {
    Tsid source = relation == 122 ? second.at("id") : foreignKeyColumns[relation == 130 ? 0 : 1];
    write("INSERT INTO dynamic_database__dynamic_relations (id, source_property_id, target_property_id, "
          "relation_type, creation_date) VALUES (" +
          std::to_string(relation) + ", " + property(source).toDecimal() + ", " + property(first.at("id")).toDecimal() +
          ", '" + type + "', 1)");
  }
  UpdateColumnOptions deleted;
  deleted.columnStatus = ColumnStatus::deleted;
  run([&] { return manager->updateColumn(foreignKeyColumns[1], false, deleted); });

  auto relationIds = [](const std::vector<DynamicRelationProperty>& relations) {
    std::set<std::int64_t> out;
    for (const auto& r : relations) out.insert(r.id.toLong());
    return out;
  };
  EXPECT_EQ(relationIds(run([&] { return manager->getRelations(); })), (std::set<std::int64_t>{130}));
  EXPECT_EQ(relationIds(run([&] { return manager->getRelations(false); })), (std::set<std::int64_t>{122, 130, 131}));
  EXPECT_EQ(relationIds(run([&] { return manager->getTableRelations(Tsid(120)); })),
            (std::set<std::int64_t>{122, 130, 131}));
  EXPECT_TRUE(run([&] { return manager->getTableRelations(Tsid(123)); }).empty());
  auto relation = run([&] { return manager->getRelation(Tsid(130)); });
  EXPECT_EQ(relation.sourceTableId, Tsid(121));
  EXPECT_EQ(relation.targetTableId, Tsid(120));
  EXPECT_THROW(run([&] { return manager->getRelation(Tsid(999)); }), std::invalid_argument);

  EXPECT_TRUE(run([&] { return manager->getForeignKeysByRelationIds({}); }).empty());
  auto foreignKeys = run([&] { return manager->getForeignKeysByRelationIds({Tsid(130), Tsid(122)}); });
  ASSERT_EQ(foreignKeys.size(), 1u);
  EXPECT_EQ(foreignKeys[0].relationId, Tsid(130));
  EXPECT_EQ(foreignKeys[0].sourcePropertyId, foreignKeyColumns[0]);
  EXPECT_EQ(foreignKeys[0].targetPropertyId, first.at("id"));

  EXPECT_EQ(run([&] { return manager->getColumnsByColumnIds({nick.id, first.at("id"), Tsid(999)}); }).size(), 2u);
  EXPECT_FALSE(run([&] { return manager->getColumn(Tsid(999)); }));
  auto names = run([&] { return manager->getColumnsNamesFromSelect({Tsid(120)}); });
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.at(first.at("created_at")), "created_at");
  EXPECT_TRUE(run([&] { return manager->columnExistsByName(Tsid(121), "nick"); }));
  EXPECT_FALSE(run([&] { return manager->columnExistsByName(Tsid(120), "nick"); }));
  run([&] { return manager->updateProperty(nick.tablePropertyId, "alias"); });
  EXPECT_TRUE(run([&] { return manager->columnExistsByName(Tsid(121), "alias"); }));
  EXPECT_EQ(run([&] { return manager->getColumn(nick.id); })->name, "alias");

  auto key = [&](Tsid table, const std::string& name) {
    for (auto& c : run([&] { return manager->getColumnsByTableIds({table}); }))
      if (c.name == name) return run([&] { return manager->shouldBePrimaryKeyColumn(c); });
    throw std::logic_error("no column " + name);
  };
  EXPECT_TRUE(key(Tsid(120), "id"));
  EXPECT_FALSE(key(Tsid(120), "created_at"));
  EXPECT_FALSE(key(Tsid(121), "alias"));
  EXPECT_TRUE(key(Tsid(122), "created_at"));   // a junction table: all columns are its key
  EXPECT_FALSE(key(Tsid(124), "created_at"));  // a system table without its relation
}

TEST(DynamicReadOnlyGuardTest, OnlyOneReadStatementPasses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"SELECT * FROM t", true},
      {"  with x AS (SELECT 1) SELECT * FROM x", true},
      {"SELECT REPLACE(name, 'a', 'b') FROM t WHERE v = 'DELETE; DROP'", true},
      {"SELECT 1;", true},
      {"SELECT 1; -- done\n", true},
      {"select \"update\" from t", true},
      {"DELETE FROM t RETURNING *", false},
      {"SELECT 1; DROP TABLE t", false},
      {"SELECT 1;SELECT 2", false},
      {"WITH x AS (SELECT 1) DELETE FROM t", false},
      {"REPLACE INTO t VALUES (1)", false},
      {"SELECT 1 /* unterminated", false},
      {"SELECT 'unterminated", false},
      {"PRAGMA foreign_keys = OFF", false},
      {"", false},
  };
  for (const auto& [sql, accepted] : cases) {
    SCOPED_TRACE(sql);
    if (accepted) EXPECT_NO_THROW(checkReadOnlySelect(sql));
    else EXPECT_THROW(checkReadOnlySelect(sql), DynamicArgumentError);
  }
}

TEST_F(DynamicDatabaseManagerTest, CustomSelectsBindTheirValuesAndHideSystemTables) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  run([&] { return manager->createTable("Junction", Tsid(141), Tsid(3)); });
  write("UPDATE dynamic_database__dynamic_tables SET system = 1 WHERE id = 141");
  addTextColumn(Tsid(140), Tsid(1400), "ACTIVE");
  auto players = columnIds(Tsid(140));
  auto junction = columnIds(Tsid(141));
  core::DateTime when(std::chrono::microseconds(5));
  for (auto [id, note] : std::vector<std::pair<std::int64_t, std::string>>{{1, "a"}, {2, "b'; DROP TABLE x; --"}}) {
    DynamicColumnValues player{{players.at("id"), Tsid(id)}, {Tsid(1400), note}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(140), std::nullopt, player, false); });
    DynamicColumnValues link{{junction.at("id"), Tsid(id)}, {junction.at("created_at"), when},
                             {junction.at("updated_at"), when}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(141), std::nullopt, link, false); });
  }
  std::string sql = "SELECT a0.*, a1.* FROM 'dynamic_database__dynamic_140' a0 LEFT JOIN "
                    "'dynamic_database__dynamic_141' a1 ON a1.column_" +
                    junction.at("id").toDecimal() + " = a0.column_" + players.at("id").toDecimal() +
                    " WHERE a0.column_1400 = ?";
  auto rows = run([&] {
    return manager->customSelectRows(sql, {Tsid(140), Tsid(141)}, sqlArgs(std::string("b'; DROP TABLE x; --")));
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].read(Tsid(140), players.at("id")), DynamicValue(Tsid(2)));
  EXPECT_FALSE(rows[0].readTable(Tsid(141)));

  std::string writing = "DELETE FROM 'dynamic_database__dynamic_140' RETURNING *";
  EXPECT_THROW(run([&] { return manager->customSelectRows(writing, {Tsid(140)}); }), DynamicArgumentError);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM dynamic_database__dynamic_140"), 2);
}

TEST_F(DynamicDatabaseManagerTest, ListLengthsAreMeasuredInsideTheirDigestWrapper) {
  run([&] { return manager->createTable("Players", Tsid(150), Tsid(3)); });
  AddColumnOptions multiple;
  multiple.multipleValues = 0;
  auto tags = run([&] { return manager->addColumn(Tsid(150), DynamicColumnType::text, true, multiple); }).first;
  EXPECT_THROW(run([&] { return manager->getMaxMultipleValueElements(Tsid(150), tags.id); }), std::logic_error);
  for (const auto& list : std::vector<DynamicValue>{DynamicList{"a", "b"}, DynamicList{"a", "b", "c"}, DynamicValue{}}) {
    DynamicColumnValues values{{tags.id, list}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(150), std::nullopt, values, false); });
  }
  EXPECT_EQ(run([&] { return manager->getMaxMultipleValueElements(Tsid(150), tags.id); }), 3);
  // A plain stored list counts as well.
  write("UPDATE dynamic_database__dynamic_150 SET column_" + tags.id.toDecimal() + " = jsonb('[1, 2, 3, 4]') WHERE column_" +
        tags.id.toDecimal() + " IS NULL");
  EXPECT_EQ(run([&] { return manager->getMaxMultipleValueElements(Tsid(150), tags.id); }), 4);
}

TEST_F(DynamicDatabaseManagerTest, RequiringAColumnFillsItsEmptyCellsOnlyWhenDefaultsAreEnforced) {
  run([&] { return manager->createTable("Players", Tsid(160), Tsid(3)); });
  auto goals = run([&] { return manager->addColumn(Tsid(160), DynamicColumnType::number, true); }).first;
  auto nick = run([&] { return manager->addColumn(Tsid(160), DynamicColumnType::text, true); }).first;
  for (auto [g, n] : std::vector<std::pair<DynamicValue, DynamicValue>>{{std::int64_t{3}, "a"}, {{}, {}}}) {
    DynamicColumnValues values{{goals.id, g}, {nick.id, n}};
    run([&] { return manager->insertRowIntoOneTable(Tsid(160), std::nullopt, values, false); });
  }
  UpdateColumnOptions required;
  required.isNullable = false;
  EXPECT_THROW(run([&] { return manager->updateColumn(goals.id, false, required); }), std::exception);
  EXPECT_TRUE(run([&] { return manager->getColumn(goals.id); })->isNullable);

  required.enforceDefaults = true;
  EXPECT_FALSE(run([&] { return manager->updateColumn(goals.id, false, required); }).isNullable);
  EXPECT_FALSE(run([&] { return manager->updateColumn(nick.id, false, required); }).isNullable);
  auto values = run([&] { return manager->selectColumnValues(Tsid(160), goals.id, {}); });
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(std::count(values.begin(), values.end(), DynamicValue(std::int64_t{0})) == 1);
  EXPECT_TRUE(std::count(values.begin(), values.end(), DynamicValue(std::int64_t{3})) == 1);
  auto names = run([&] { return manager->selectColumnValues(Tsid(160), nick.id, {}); });
  EXPECT_EQ(std::count(names.begin(), names.end(), DynamicValue("")), 1);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM sqlite_master WHERE name = 'dynamic_database__dynamic_160' AND sql LIKE "
                    "'%column_" + goals.id.toDecimal() + "'' ''INTEGER'' NOT NULL DEFAULT 0%'"),
            1);
  // The column is required from now on.
  DynamicColumnValues empty{{goals.id, DynamicValue{}}, {nick.id, "b"}};
  EXPECT_THROW(run([&] { return manager->insertRowIntoOneTable(Tsid(160), std::nullopt, empty, false); }),
               DynamicArgumentError);
}

// A select that never ends on its own.
constexpr const char* kRunaway = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c";

Future<std::vector<bool>> raceRunawaySelects(std::shared_ptr<DynamicDatabaseManager> manager,
                                             std::shared_ptr<DatabaseExecutor> executor) {
  auto first = manager->customSelectRows(kRunaway, {});
  auto second = manager->customSelectRows(kRunaway, {});
  // An ordinary read is not held up by them: one reader stays free.
  co_await count(executor, "SELECT COUNT(*) FROM dynamic_database__dynamic_tables");
  std::vector<bool> out{first.isCompleted(), second.isCompleted()};
  for (auto* f : {&first, &second}) {
    try {
      co_await *f;
      out.push_back(false);
    } catch (const DynamicArgumentError& e) {
      out.push_back(std::string(e.what()).find("time budget") != std::string::npos);
    }
  }
  co_return out;
}

TEST_F(DynamicDatabaseManagerTest, CustomSelectsReadOnlyUserDefinedTablesAndViewsOverThem) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  write("CREATE VIEW players_view AS SELECT * FROM dynamic_database__dynamic_140");
  write("CREATE VIEW tables_view AS SELECT * FROM dynamic_database__dynamic_tables");
  struct Case {
    std::string sql;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM dynamic_database__dynamic_140", true},
      {"SELECT * FROM players_view", true},
      {"SELECT a.* FROM dynamic_database__dynamic_140 a, json_each('[1, 2]') j WHERE j.value > 0", true},
      {"WITH t AS (SELECT * FROM dynamic_database__dynamic_140) SELECT count(*) FROM t", true},
      {"SELECT * FROM sqlite_master", false},
      {"SELECT count(*) FROM sqlite_schema", false},
      {"SELECT * FROM dynamic_database__dynamic_tables", false},
      {"SELECT * FROM tables_view", false},
      {"SELECT * FROM persistence__change_logs", false},
      {"SELECT name FROM pragma_table_info('dynamic_database__dynamic_140')", false},
      {"SELECT a.* FROM dynamic_database__dynamic_140 a WHERE EXISTS (SELECT 1 FROM persistence__change_logs)", false},
      {"SELECT load_extension('x')", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.allowed) {
      EXPECT_NO_THROW(run([&] { return manager->customSelectRows(c.sql, {Tsid(140)}); }));
    } else {
      EXPECT_THROW(run([&] { return manager->customSelectRows(c.sql, {Tsid(140)}); }), DynamicArgumentError);
    }
  }
  // The manager's own reads on the same readers are not restricted afterwards.
  EXPECT_GT(countOf("SELECT COUNT(*) FROM sqlite_master"), 0);
}

// The views an outside select may name, and its kept statements, follow the schema: a view made after an earlier
// select is readable, and a text kept from an earlier select is authorized again once its view reads other tables.
TEST_F(DynamicDatabaseManagerTest, OutsideSelectsFollowViewsMadeAndReplacedAfterThem) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  const std::string later = "SELECT * FROM later_view";
  const std::string replaced = "SELECT * FROM replaced_view";
  write("CREATE VIEW replaced_view AS SELECT * FROM dynamic_database__dynamic_140");
  EXPECT_NO_THROW(run([&] { return manager->customSelectRows(replaced, {Tsid(140)}); }));
  EXPECT_ANY_THROW(run([&] { return manager->customSelectRows(later, {Tsid(140)}); }));  // no such view yet
  write("CREATE VIEW later_view AS SELECT * FROM dynamic_database__dynamic_140");
  EXPECT_NO_THROW(run([&] { return manager->customSelectRows(later, {Tsid(140)}); }));
  write("DROP VIEW replaced_view");
  write("CREATE VIEW replaced_view AS SELECT * FROM dynamic_database__dynamic_tables");
  EXPECT_THROW(run([&] { return manager->customSelectRows(replaced, {Tsid(140)}); }), DynamicArgumentError);
  // Our own statement of the same text is not held to the outside select's rules, and does not loosen them.
  EXPECT_GE(countOf("SELECT COUNT(*) FROM replaced_view"), 0);
  EXPECT_THROW(run([&] { return manager->customSelectRows(replaced, {Tsid(140)}); }), DynamicArgumentError);
}

TEST_F(DynamicDatabaseManagerTest, ARunawayCustomSelectIsStoppedAndNeverTakesEveryReader) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  manager->setCustomSelectTimeBudget(std::chrono::milliseconds(1500));
  auto outcome = run([&] { return raceRunawaySelects(manager, window.logged); });
  EXPECT_EQ(outcome, (std::vector<bool>{false, false, true, true}));
  // The connection reads normally afterwards.
  EXPECT_EQ(run([&] { return manager->customSelectRows("SELECT * FROM dynamic_database__dynamic_140", {Tsid(140)}); })
                .size(),
            0u);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM dynamic_database__dynamic_140"), 0);
}

// Answers too large to hold: each ends with its own clear error within the budget, and the readers are free
// again for the next select.
Future<std::vector<std::string>> boundedSelects(std::shared_ptr<DynamicDatabaseManager> manager,
                                                std::vector<std::string> sqls) {
  std::vector<Future<std::vector<DynamicTableRow>>> running;
  for (const auto& sql : sqls) running.push_back(manager->customSelectRows(sql, {Tsid(140)}));
  // A read queued behind them.
  auto after = manager->customSelectRows("SELECT * FROM dynamic_database__dynamic_140", {Tsid(140)});
  std::vector<std::string> out;
  for (auto& f : running) {
    try {
      auto rows = co_await f;
      out.push_back("rows: " + std::to_string(rows.size()));
    } catch (const DynamicArgumentError& e) {
      // The error's text also names the argument and quotes the statement.
      std::string text = e.what();
      for (const char* known : {"The query made a value larger than 4194304 bytes and was stopped",
                                "The query returned more than 100000 rows and was stopped",
                                "The query's answer is larger than 67108864 bytes and was stopped"}) {
        if (text.find(known) != std::string::npos) text = known;
      }
      out.push_back(text);
    }
  }
  out.push_back("after: " + std::to_string((co_await after).size()));
  co_return out;
}

TEST_F(DynamicDatabaseManagerTest, AnOutsideSelectsAnswerIsBoundedInValuesRowsAndBytes) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  manager->setCustomSelectTimeBudget(std::chrono::milliseconds(8000));
  const std::string tooBig = "The query made a value larger than 4194304 bytes and was stopped";
  struct Case {
    std::string sql;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"SELECT zeroblob(400000000)", tooBig},
      // The engine's printf answers null for a text past the limit rather than failing.
      {"SELECT printf('%.*c', 400000000, 'x') IS NULL", "rows: 1"},
      {"SELECT randomblob(400000000)", tooBig},
      {"SELECT length(zeroblob(4194304)) AS n", "rows: 1"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3000000) SELECT x FROM c",
       "The query returned more than 100000 rows and was stopped"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 100000) SELECT x FROM c", "rows: 100000"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200) SELECT zeroblob(1000000 + x - x) FROM c",
       "The query's answer is larger than 67108864 bytes and was stopped"},
  };
  std::vector<std::string> sqls, expected;
  for (const auto& c : cases) {
    sqls.push_back(c.sql);
    expected.push_back(c.answer);
  }
  expected.push_back("after: 0");
  EXPECT_EQ(run([&] { return boundedSelects(manager, sqls); }), expected);
  // The length limit is the outside select's only: the manager's own reads may make longer values.
  EXPECT_EQ(countOf("SELECT length(zeroblob(8000000))"), 8000000);
}

TEST_F(DynamicDatabaseManagerTest, AnOutsideSelectsColumnsAreNamedAfterWhatTheyRead) {
  run([&] { return manager->createTable("Players", Tsid(140), Tsid(3)); });
  run([&] { return manager->createTable("Secrets", Tsid(141), Tsid(3)); });
  addTextColumn(Tsid(140), Tsid(1400), "ACTIVE");
  addTextColumn(Tsid(141), Tsid(1410), "ACTIVE");
  const auto players = columnIds(Tsid(140));
  const auto secrets = columnIds(Tsid(141));
  DynamicColumnValues player{{players.at("id"), Tsid(1)}, {Tsid(1400), std::string("Ana")}};
  run([&] { return manager->insertRowIntoOneTable(Tsid(140), std::nullopt, player, false); });
  DynamicColumnValues secret{{secrets.at("id"), Tsid(2)}, {Tsid(1410), std::string("hidden")}};
  run([&] { return manager->insertRowIntoOneTable(Tsid(141), std::nullopt, secret, false); });
  const std::string t140 = "dynamic_database__dynamic_140", t141 = "dynamic_database__dynamic_141";
  struct Case {
    std::string sql;
    DynamicValue as1400;  // what comes back as the players' column
    DynamicValue as1410;  // and as the other table's
  };
  const std::vector<Case> cases = {
      {"SELECT column_1400 FROM " + t140, std::string("Ana"), {}},
      {"SELECT a1.column_1410 AS column_1400 FROM " + t140 + " a0, " + t141 + " a1", {}, std::string("hidden")},
      {"SELECT v.column_1410 AS column_1400 FROM (SELECT * FROM " + t141 + ") v", {}, std::string("hidden")},
      {"SELECT (SELECT column_1410 FROM " + t141 + ") AS column_1400 FROM " + t140, {}, std::string("hidden")},
      {"SELECT 'forged' AS column_1400 FROM " + t140, {}, {}},
      {"SELECT a0.column_1400 AS column_1410 FROM " + t140 + " a0", std::string("Ana"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto rows = run([&] { return manager->customSelectRows(c.sql, {Tsid(140), Tsid(141)}); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].read(Tsid(140), Tsid(1400)), c.as1400);
    EXPECT_EQ(rows[0].read(Tsid(141), Tsid(1410)), c.as1410);
  }
}

TEST_F(DynamicDatabaseManagerTest, UserDefinedNamesAreTextAUserCouldHaveTyped) {
  run([&] { return manager->createTable("Players", Tsid(170), Tsid(3)); });
  auto column = run([&] { return manager->addColumn(Tsid(170), DynamicColumnType::text, true); }).first;
  struct Case {
    std::string name;
    std::string refusal;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"", "Name must have at least 1 character."},
      {std::string("a\0b", 3), "A name cannot contain control characters."},
      {"tab\there", "A name cannot contain control characters."},
      {"line\nbreak", "A name cannot contain control characters."},
      {"del\x7F", "A name cannot contain control characters."},
      {"c1\xC2\x85", "A name cannot contain control characters."},
      {"bad\xFFutf8", "A name must be valid UTF-8 text."},
      {"cut\xC3", "A name must be valid UTF-8 text."},
      {std::string(10000, 'x'), "A name can have at most 255 characters."},
      {std::string(256, 'x'), "A name can have at most 255 characters."},
      {std::string(255, 'x'), ""},
      {[] { std::string s; for (int i = 0; i < 255; ++i) s += "\xC3\xA9"; return s; }(), ""},  // characters, not bytes
      {"Jogadores de Lisboa \xE2\x9A\xBD", ""},
  };
  int next = 171;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name.substr(0, 40)));
    std::vector<std::function<Future<void>()>> uses = {
        [&] { return manager->createTable(c.name, Tsid(next++), Tsid(3)).then([](DynamicTable) {}); },
        [&] { return manager->updateTableName(Tsid(170), c.name).then([](DynamicTable) {}); },
        [&] {
          AddColumnOptions o;
          o.name = c.name;
          return manager->addColumn(Tsid(170), DynamicColumnType::text, true, o).then([](auto) {});
        },
        [&] {
          UpdateColumnOptions o;
          o.newName = c.name;
          return manager->updateColumn(column.id, false, o).then([](DynamicColumnProperty) {});
        },
    };
    for (std::size_t u = 0; u < uses.size(); ++u) {
      SCOPED_TRACE(u);
      if (c.refusal.empty()) {
        EXPECT_NO_THROW(run(uses[u]));
      } else {
        try {
          run(uses[u]);
          ADD_FAILURE() << "taken";
        } catch (const DynamicArgumentError& e) {
          EXPECT_EQ(e.message(), c.refusal);
        }
      }
    }
  }
  // Nothing refused was stored.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM dynamic_database__dynamic_tables WHERE name = '' OR length(name) > 255"), 0);
}

}  // namespace
}  // namespace veltra::persistence::testing
