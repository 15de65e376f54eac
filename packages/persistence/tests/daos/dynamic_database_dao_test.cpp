// The user-defined database's metadata on a real encrypted file: tables, columns through their view, relations,
// foreign keys, the single-row table updates and the schema change stream.

#include "veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

const core::DateTime kDefinedAt{std::chrono::microseconds(1'700'000'000'000'000)};

DynamicTable table(std::int64_t id, std::string name, bool system = false, std::string status = "ACTIVE") {
  return DynamicTable{Tsid(id), std::move(name), Tsid(9), status, -1, 0, system, kDefinedAt};
}

DynamicColumnProperty column(std::int64_t id, std::int64_t property, std::int64_t tableId, std::string name,
                             ColumnStatus status = ColumnStatus::active, std::optional<std::int64_t> multiple = {}) {
  return DynamicColumnProperty(status, DynamicColumnType::text, kDefinedAt, Tsid(id), true, false, std::move(name), false,
                               Tsid(tableId), Tsid(property), multiple, false);
}

// Braced lists stay out of the coroutines, whose frames the compiler gets wrong for them.
std::vector<DynamicColumnProperty> fixtureColumns() {
  return {column(11, 111, 1, "id"), column(12, 112, 1, "name", ColumnStatus::active, 2),
          column(21, 121, 2, "id", ColumnStatus::deleted)};
}
std::vector<DynamicRelationProperty> fixtureRelations() {
  return {DynamicRelationProperty(DynamicRelation{Tsid(100), Tsid(101), Tsid(102), RelationType::manyToOne, kDefinedAt},
                                  "team", Tsid(1), "players", Tsid(2), true, ColumnStatus::active)};
}

class DynamicDatabaseDaoTest : public DaoTest {
 protected:
  // Tables 1 (user), 2 (user, deleted), 3 (system); columns 11, 12 of table 1 and 21 of table 2; a relation 100
  // from table 1 (property 101) to table 2 (property 102) with its foreign key.
  void fixture() {
    transaction<DynamicDatabaseDao>([](auto dao) -> Future<void> {
      co_await dao->createTable(table(1, "players"));
      co_await dao->createTable(table(2, "teams", false, "DELETED"));
      co_await dao->createTable(table(3, "system", true));
      co_await dao->createColumns(fixtureColumns());
      co_await dao->createRelations(fixtureRelations());
    });
    sql("INSERT INTO dynamic_database__dynamic_table_foreign_keys (id, relation_id, source_property_id, "
        "target_property_id) VALUES (500, 100, 12, 21)");
  }
};

TEST_F(DynamicDatabaseDaoTest, TablesAndColumnsAreReadWithTheirFilters) {
  fixture();
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* name;
    std::function<Future<Ids>(std::shared_ptr<DynamicDatabaseDao>)> run;
    Ids expected;
  };
  auto ids = [](auto f) {
    return [f](std::shared_ptr<DynamicDatabaseDao> dao) { return f(dao).then([](auto rows) { return sortedIds(rows); }); };
  };
  std::vector<Case> cases{
      {"all tables", ids([](auto dao) { return dao->getAllTables(); }), {1, 2, 3}},
      {"user tables", ids([](auto dao) { return dao->getNonSystemTables(false); }), {1, 2}},
      {"active user tables", ids([](auto dao) { return dao->getNonSystemTables(true); }), {1}},
      {"tables by id", ids([](auto dao) { return dao->getTables({Tsid(3), Tsid(1)}); }), {1, 3}},
      {"all columns", ids([](auto dao) { return dao->getColumns(); }), {11, 12, 21}},
      {"columns by id", ids([](auto dao) { return dao->getColumnsByColumnIds({Tsid(21), Tsid(12)}); }), {12, 21}},
      {"columns of tables", ids([](auto dao) { return dao->getColumnsByTableIds({Tsid(1), Tsid(2)}); }), {11, 12, 21}},
      {"deleted columns",
       ids([](auto dao) { return dao->getColumnsByTableIds({Tsid(1), Tsid(2)}, ColumnStatus::deleted); }), {21}},
      {"foreign keys", ids([](auto dao) { return dao->getForeignKeysByRelationIds({Tsid(100)}); }), {500}},
      {"no relations, no keys", ids([](auto dao) { return dao->getForeignKeysByRelationIds({}); }), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read<DynamicDatabaseDao>(c.run), c.expected);
  }

  auto key = read<DynamicDatabaseDao>([](auto dao) { return dao->getTablePrimaryKey(Tsid(1)); });
  EXPECT_EQ(key.id, Tsid(11));
  EXPECT_EQ(key.tablePropertyId, Tsid(111));
  EXPECT_THROW(read<DynamicDatabaseDao>([](auto dao) { return dao->getTablePrimaryKey(Tsid(3)); }), SqlError);
  EXPECT_THROW(read<DynamicDatabaseDao>([](auto dao) { return dao->getTable(Tsid(4)); }), SqlError);
  auto names = read<DynamicDatabaseDao>([](auto dao) { return dao->getColumnsNamesFromSelect({Tsid(1)}); });
  EXPECT_EQ(names, (std::map<Tsid, std::string>{{Tsid(11), "id"}, {Tsid(12), "name"}}));

  auto relation = read<DynamicDatabaseDao>([](auto dao) { return dao->getRelation(Tsid(100)); });
  EXPECT_EQ(relation.sourceName, "team");
  EXPECT_EQ(relation.targetTableId, Tsid(2));
  EXPECT_THROW(read<DynamicDatabaseDao>([](auto dao) { return dao->getRelation(Tsid(7)); }), SqlError);
  auto withKeys = read<DynamicDatabaseDao>([](auto dao) { return dao->getTableForeignKeysFromView(Tsid(1)); });
  ASSERT_EQ(withKeys.size(), 1u);
  EXPECT_EQ(withKeys[0].foreignKeyId, std::optional<std::int64_t>(500));
}

TEST_F(DynamicDatabaseDaoTest, SingleTableUpdatesRefuseUnknownTablesAndColumnUpdatesWriteOnlyWhatIsGiven) {
  fixture();
  struct Case {
    const char* name;
    std::function<Future<DynamicTable>(std::shared_ptr<DynamicDatabaseDao>)> run;
    const char* error;
    std::optional<std::string> status;
  };
  std::vector<Case> cases{
      {"rename", [](auto dao) { return dao->updateTableName(Tsid(1), "people"); }, nullptr, "ACTIVE"},
      {"soft delete", [](auto dao) { return dao->softDeleteTable(Tsid(1)); }, nullptr, "DELETED"},
      {"restore", [](auto dao) { return dao->restoreTable(Tsid(1)); }, nullptr, "ACTIVE"},
      {"rename unknown", [](auto dao) { return dao->updateTableName(Tsid(9), "x"); },
       "Expected to update one and only one table", {}},
      {"delete unknown", [](auto dao) { return dao->softDeleteTable(Tsid(9)); },
       "Expected to soft delete one and only one table", {}},
      {"restore unknown", [](auto dao) { return dao->restoreTable(Tsid(9)); },
       "Expected to restore one and only one table", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      auto t = transaction<DynamicDatabaseDao>(c.run);
      EXPECT_EQ(t.status, c.status);
      EXPECT_EQ(t.name, "people");
      continue;
    }
    try {
      transaction<DynamicDatabaseDao>(c.run);
      ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }

  // Only a new name: the property changes, the column keeps its fields.
  auto renamed = transaction<DynamicDatabaseDao>(
      [](auto dao) { return dao->updateColumn(Tsid(12), Tsid(112), DynamicColumnChanges{.newName = "full name"}); });
  EXPECT_EQ(renamed.name, "full name");
  EXPECT_EQ(renamed.multipleValues, std::optional<std::int64_t>(2));
  auto kept = transaction<DynamicDatabaseDao>([](auto dao) {
    return dao->updateColumn(Tsid(12), Tsid(112), DynamicColumnChanges{.isUnique = true});
  });
  EXPECT_TRUE(kept.isUnique);
  EXPECT_EQ(kept.multipleValues, std::optional<std::int64_t>(2)) << "absent keeps";
  auto cleared = transaction<DynamicDatabaseDao>([](auto dao) {
    DynamicColumnChanges changes;
    changes.multipleValues = std::optional<std::int64_t>();
    changes.columnStatus = ColumnStatus::deleted;
    return dao->updateColumn(Tsid(12), Tsid(112), changes);
  });
  EXPECT_EQ(cleared.multipleValues, std::nullopt) << "present null clears";
  EXPECT_EQ(cleared.columnStatus, ColumnStatus::deleted);
  EXPECT_EQ(cleared.creationDate, kDefinedAt);
  // A column that is not there: the read-back fails and the name change is undone.
  EXPECT_THROW(transaction<DynamicDatabaseDao>([](auto dao) {
                 return dao->updateColumn(Tsid(99), Tsid(112), DynamicColumnChanges{.newName = "lost"});
               }),
               SqlError);
  EXPECT_EQ(count("dynamic_database__dynamic_table_properties", "name = 'lost'"), 0);
}

TEST_F(DynamicDatabaseDaoTest, DeletesTakeTheirPropertiesAlongOrNothingAtAll) {
  fixture();
  sql("INSERT INTO dynamic_database__dynamic_references_mapping (column_id, module_name, artifact_type, type) VALUES "
      "(11, 'm', 'a', 't')");
  EXPECT_THROW(transaction<DynamicDatabaseDao>([](auto dao) { return dao->deleteColumn(Tsid(99)); }), SqlError);
  transaction<DynamicDatabaseDao>([](auto dao) { return dao->deleteColumn(Tsid(11)); });
  EXPECT_EQ(count("dynamic_database__dynamic_columns", "id = 11"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_table_properties", "id = 111"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_references_mapping"), 0);

  EXPECT_THROW(transaction<DynamicDatabaseDao>([](auto dao) { return dao->deleteRelation(Tsid(99)); }), SqlError);
  sql("DELETE FROM dynamic_database__dynamic_table_foreign_keys");
  transaction<DynamicDatabaseDao>([](auto dao) { return dao->deleteRelation(Tsid(100)); });
  EXPECT_EQ(count("dynamic_database__dynamic_relations"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_table_properties", "id IN (101, 102)"), 0);

  transaction<DynamicDatabaseDao>([](auto dao) { return dao->deleteColumnsByTableId(Tsid(1)); });
  EXPECT_EQ(count("dynamic_database__dynamic_columns"), 1);
  EXPECT_EQ(count("dynamic_database__dynamic_table_properties"), 1);
  auto logs = changeLogs("dynamic_database__dynamic_columns");
  EXPECT_EQ(logs.back().kind, "DELETE");
}

TEST_F(DynamicDatabaseDaoTest, SchemaChangesFollowTablesColumnsPropertiesAndKeysButNotRelations) {
  auto changes = collect<DynamicDatabaseDao, TableSet>([](auto dao) { return dao->watchSchemaChanges(); }, &secondary);
  fixture();
  ASSERT_TRUE(pumpUntil([&] { return !changes.values->empty(); }));
  settle();
  auto seen = changes.values->size();
  sql("INSERT INTO dynamic_database__dynamic_relations (id, source_property_id, target_property_id, relation_type, "
      "creation_date) VALUES (300, 111, 121, 'ONE_TO_ONE', 0)");
  settle();
  EXPECT_EQ(changes.values->size(), seen);
  sql("INSERT INTO dynamic_database__dynamic_table_foreign_keys (id, relation_id, source_property_id, "
      "target_property_id) VALUES (501, 300, 11, 21)");
  ASSERT_TRUE(pumpUntil([&] { return changes.values->size() == seen + 1; }));
  EXPECT_EQ(changes.values->back(), TableSet{"dynamic_database__dynamic_table_foreign_keys"});
  cancel(changes, &secondary);
}

}  // namespace
}  // namespace veltra::persistence::testing
