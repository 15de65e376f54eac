// The tables and columns service over a real encrypted database file: columns added, changed and converted, and
// every change that the stored values do not allow refused before anything is written.

#include "service_fixture.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
class ColumnsServiceTest : public ServiceTest {};

TEST_F(ColumnsServiceTest, TypeChangesKeepDataOnlyWhereTheValuesConvert) {
  struct Case {
    const char* name;
    T from;
    std::optional<std::int64_t> multiple;
    DynamicValue stored;  // null: the column holds no value
    T to;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"number to text", T::number, std::nullopt, DynamicValue(std::int64_t(5)), T::text, "accepted"},
      {"number to decimal", T::number, std::nullopt, DynamicValue(std::int64_t(5)), T::decimalNumber, "accepted"},
      {"decimal to text", T::decimalNumber, std::nullopt, DynamicValue(2.5), T::text, "accepted"},
      {"text to number", T::text, std::nullopt, DynamicValue(std::string("five")), T::number,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"decimal to number", T::decimalNumber, std::nullopt, DynamicValue(2.5), T::number,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"boolean to date", T::boolean, std::nullopt, DynamicValue(true), T::date,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"a multi-value number column to text", T::number, 3,
       DynamicValue(persistence::DynamicList{DynamicValue(std::int64_t(1))}), T::text,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"text without values to number", T::text, std::nullopt, DynamicValue(), T::number, "accepted"},
      {"date without values to boolean", T::date, std::nullopt, DynamicValue(), T::boolean, "accepted"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = add("c" + std::to_string(n++), c.from, c.multiple);
    if (!c.stored.isNull()) insert({{created.id, c.stored}});
    EXPECT_EQ(outcome([&] { return service->updateColumn(created.id, c.to, std::nullopt); }), c.expected);
    EXPECT_EQ(column(created.id).columnType, c.expected == "accepted" ? c.to : c.from)
        << "a refused change writes nothing";
  }
  // Rows survive the rebuild of an accepted conversion.
  EXPECT_TRUE(run([&] { return service->tableHasRows(kTable); }));
}

TEST_F(ColumnsServiceTest, NullabilityUniquenessAndListSizesFollowTheStoredValues) {
  auto name = add("name", T::text);
  auto tags = add("tags", T::text, 3);
  auto score = add("score", T::number);
  insert({{name.id, DynamicValue(std::string("Ana"))},
          {tags.id, DynamicValue(persistence::DynamicList{DynamicValue(std::string("a")), DynamicValue(std::string("b")),
                                                          DynamicValue(std::string("c"))})}});
  insert({{name.id, DynamicValue(std::string("Ana"))}});

  struct Case {
    const char* name;
    Tsid column;
    UpdateColumnArguments change;
    std::string expected;
  };
  auto args = [](std::optional<bool> nullable, std::optional<bool> unique,
                 std::optional<std::optional<std::int64_t>> multiple = std::nullopt) {
    UpdateColumnArguments a;
    a.isNullable = nullable;
    a.isUnique = unique;
    a.multipleValues = multiple;
    return a;
  };
  const std::vector<Case> cases = {
      {"not null over a null", score.id, args(false, std::nullopt), "InvalidUpdateColumnErrorType.cannotUpdateColumnToNotNull"},
      {"not null without nulls", name.id, args(false, std::nullopt), "accepted"},
      {"unique over repeated values", name.id, args(std::nullopt, true), "InvalidUpdateColumnErrorType.cannotUpdateColumnToUnique"},
      {"unique over nulls only", score.id, args(std::nullopt, true), "accepted"},
      {"a list column made single", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>()),
       "InvalidUpdateColumnErrorType.cannotUpdateMultipleValues"},
      {"a single column made a list", name.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(4)),
       "InvalidUpdateColumnErrorType.cannotUpdateMultipleValues"},
      {"a list limit below its longest cell", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(2)),
       "InvalidUpdateColumnErrorType.cannotDecreaseMultipleValues"},
      {"a larger list limit", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(5)), "accepted"},
      {"a smaller limit its cells fit", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(3)), "accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = column(c.column);
    EXPECT_EQ(outcome([&] { return service->updateColumn(c.column, std::nullopt, std::nullopt, c.change); }), c.expected);
    auto after = column(c.column);
    if (c.expected != "accepted") {
      EXPECT_EQ(after, before) << "a refused change writes nothing";
    } else {
      if (c.change.isNullable) { EXPECT_EQ(after.isNullable, *c.change.isNullable); }
      if (c.change.isUnique) { EXPECT_EQ(after.isUnique, *c.change.isUnique); }
      if (c.change.multipleValues) { EXPECT_EQ(after.multipleValues, *c.change.multipleValues); }
    }
  }
  // A rename of a list column holding values leaves its limit.
  const auto limit = column(tags.id).multipleValues;
  EXPECT_EQ(outcome([&] {
              return service->updateColumn(tags.id, std::nullopt, std::nullopt,
                                           UpdateColumnArguments{std::nullopt, std::nullopt, std::nullopt, "labels"});
            }),
            "accepted");
  EXPECT_EQ(column(tags.id).name, "labels");
  EXPECT_EQ(column(tags.id).multipleValues, limit);
  ASSERT_TRUE(limit);
  EXPECT_EQ(*limit, 3);

  // The unique column is unique in the physical table too, and the name column now refuses nulls.
  insert({{name.id, DynamicValue(std::string("Bia"))}, {score.id, DynamicValue(std::int64_t(9))}});
  EXPECT_ANY_THROW(insert({{name.id, DynamicValue(std::string("Caio"))}, {score.id, DynamicValue(std::int64_t(9))}}));
  EXPECT_ANY_THROW(insert({{score.id, DynamicValue(std::int64_t(10))}}));
}

TEST_F(ColumnsServiceTest, ReferenceColumnsKeepTheirKindOfArtifactWhileTheyHoldValues) {
  const DynamicReferencesMappingData players{Tsid(0), "dossier", "player", "ARTIFACT"};
  const DynamicReferencesMappingData clubs{Tsid(0), "dossier", "club", "ARTIFACT"};
  auto ref = add("ref", T::artifactReferenceId, std::nullopt, false, players);
  auto stored = run([&] { return service->getColumnReferenceByColumnId(ref.id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->columnId, ref.id);
  EXPECT_EQ(stored->artifactType, "player");

  // Without values the kind may change; with values it may not.
  run([&] { return service->linkColumnToReference(DynamicReferencesMappingData{ref.id, "dossier", "club", "ARTIFACT"}); });
  EXPECT_EQ(run([&] { return service->getColumnReferenceByColumnId(ref.id); })->artifactType, "club");
  insert({{ref.id, DynamicValue(Tsid(4242))}});
  EXPECT_EQ(outcome([&] { return service->linkColumnToReference(DynamicReferencesMappingData{ref.id, "dossier", "player", "ARTIFACT"}); }),
            "InvalidUpdateColumnErrorType.cannotUpdateColumnTypeReference");
  EXPECT_EQ(outcome([&] { return service->updateColumn(ref.id, std::nullopt, players); }),
            "InvalidUpdateColumnErrorType.cannotUpdateColumnTypeReference");
  EXPECT_EQ(run([&] { return service->getColumnReferenceByColumnId(ref.id); })->artifactType, "club");
  EXPECT_EQ(outcome([&] { return service->updateColumn(ref.id, std::nullopt, clubs); }), "accepted")
      << "the same kind is no change";

  // A reference column that becomes another type loses its link (it holds values: only an empty one converts).
  auto other = add("other", T::artifactReferenceId, std::nullopt, false, players);
  run([&] { return service->updateColumn(other.id, T::text, std::nullopt); });
  EXPECT_FALSE(run([&] { return service->getColumnReferenceByColumnId(other.id); }));
  EXPECT_EQ(column(other.id).columnType, T::text);
}

TEST_F(ColumnsServiceTest, DefaultNamesTakeTheFirstFreeNumberInTheUsersLanguage) {
  auto first = run([&] { return service->addDefaultColumn(kTable); });
  auto second = run([&] { return service->addDefaultColumn(kTable); });
  EXPECT_EQ(first.name, "Column 1");
  EXPECT_EQ(second.name, "Column 2");
  EXPECT_EQ(first.columnType, T::text);
  EXPECT_TRUE(first.isNullable);
  EXPECT_FALSE(first.multipleValues);
  auto deleted = run([&] { return service->softDeleteColumn(first.id); });
  EXPECT_EQ(deleted.columnStatus, persistence::ColumnStatus::deleted);
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Column 3") << "a deleted column's name counts";
  run([&] { return service->updateColumn(second.id, std::nullopt, std::nullopt, UpdateColumnArguments{std::nullopt, std::nullopt, std::nullopt, "Goals"}); });
  EXPECT_EQ(column(second.id).name, "Goals");
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Column 2") << "a renamed column frees its name";
  portuguese = true;
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Coluna 1");
}

TEST_F(ColumnsServiceTest, NewColumnsTakeTheirOwnIdsAndUniquenessAndOptionTypesTakeOneValue) {
  auto unique = add("code", T::text, std::nullopt, true);
  EXPECT_NE(unique.id, Tsid(1)) << "the given id is not used";
  EXPECT_TRUE(column(unique.id).isUnique);
  insert({{unique.id, DynamicValue(std::string("A1"))}});
  EXPECT_ANY_THROW(insert({{unique.id, DynamicValue(std::string("A1"))}}));

  auto list = add("list", T::text, 4);
  run([&] { return service->updateColumn(list.id, T::multiSelect, std::nullopt); });
  EXPECT_EQ(column(list.id).columnType, T::multiSelect);
  EXPECT_FALSE(column(list.id).multipleValues) << "option columns keep their choices in their option set";

  EXPECT_ANY_THROW(run([&] { return service->getColumnById(Tsid(424242)); }));
}

TEST_F(ColumnsServiceTest, TablesAreRenamedSoftDeletedAndToldApartByTheirRows) {
  run([&] { return service->repository()->manager()->createTable("Clubs", Tsid(20), Tsid(77)); });
  insert({});
  EXPECT_EQ(run([&] { return service->tablesHaveRows(); }), (std::map<Tsid, bool>{{kTable, true}, {Tsid(20), false}}));
  EXPECT_EQ(run([&] { return service->updateTableName(Tsid(20), "Teams"); }).name, "Teams");
  EXPECT_EQ(run([&] { return service->deleteTable(Tsid(20)); }), persistence::Errors::none);
  auto active = run([&] { return service->getNonSystemTables(); });
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].id, kTable);
  EXPECT_EQ(run([&] { return service->getNonSystemTables(false); }).size(), 2u);
  EXPECT_ANY_THROW(run([&] { return service->deleteTable(Tsid(99)); })) << "exactly one table must change";
}

TEST_F(ColumnsServiceTest, OptionColumnsLoseTheirOptionSetOnlyWhenTheyStopBeingOptions) {
  struct Case {
    const char* name;
    T from;
    T to;
    bool keepsSet;
  };
  const std::vector<Case> cases = {
      {"multi select to text", T::multiSelect, T::text, false},
      {"single select to number", T::singleSelect, T::number, false},
      {"exclusive select to multi select", T::exclusiveSelect, T::multiSelect, true},
      {"single select to exclusive select", T::singleSelect, T::exclusiveSelect, true},
  };
  std::int64_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = add("o" + std::to_string(n), c.from);
    const Tsid set(5000 + n++);
    mapToOptionSet(created.id, set);
    ASSERT_EQ(optionSetOf(created.id), set);
    run([&] { return service->updateColumn(created.id, c.to, std::nullopt); });
    EXPECT_EQ(column(created.id).columnType, c.to);
    EXPECT_EQ(optionSetOf(created.id), c.keepsSet ? std::optional<Tsid>(set) : std::nullopt);
  }
  // A rename keeps the link of an option column.
  auto kept = add("kept", T::multiSelect);
  mapToOptionSet(kept.id, Tsid(6000));
  run([&] { return service->updateColumn(kept.id, std::nullopt, std::nullopt, UpdateColumnArguments{std::nullopt, std::nullopt, std::nullopt, "renamed"}); });
  EXPECT_EQ(optionSetOf(kept.id), Tsid(6000));
}

TEST_F(ColumnsServiceTest, ColumnsAndReferencesAreReadByTableStatusAndId) {
  run([&] { return service->repository()->manager()->createTable("Clubs", Tsid(20), Tsid(77)); });
  const DynamicReferencesMappingData players{Tsid(0), "dossier", "player", "ARTIFACT"};
  auto a = add("a", T::text);
  auto b = add("b", T::artifactReferenceId, std::nullopt, false, players);
  auto c = add("c", T::artifactReferenceId, std::nullopt, false, players);
  DynamicColumnProperty inClubs(persistence::ColumnStatus::active, T::number, core::currentDateTime(), Tsid(1), true,
                                false, "founded", false, Tsid(20), Tsid(1));
  auto d = run([&] { return service->addColumn(inClubs); });
  run([&] { return service->softDeleteColumn(a.id); });

  auto ids = [](const std::vector<DynamicColumnProperty>& columns) {
    std::set<Tsid> out;
    for (const auto& col : columns) out.insert(col.id);
    return out;
  };
  auto namesOf = [](const std::vector<DynamicColumnProperty>& columns) {
    std::set<std::string> out;
    for (const auto& col : columns) out.insert(col.name);
    return out;
  };
  const auto players_ = run([&] { return service->getColumnsByTableIds({kTable}); });
  EXPECT_EQ(namesOf(players_), (std::set<std::string>{"id", "created_at", "updated_at",
                                                      "created_by_artifact_coordinate_id", "a", "b", "c"}));
  EXPECT_EQ(ids(run([&] { return service->getColumnsByTableIds({kTable}, persistence::ColumnStatus::deleted); })),
            std::set<Tsid>{a.id});
  EXPECT_EQ(run([&] { return service->getColumnsByTableIds({kTable}, persistence::ColumnStatus::active); }).size(),
            players_.size() - 1);
  EXPECT_EQ(ids(run([&] { return service->getColumnsByColumnIds({b.id, d.id}); })), (std::set<Tsid>{b.id, d.id}));
  const auto all = run([&] { return service->getAllColumns(); });
  EXPECT_EQ(all.size(), players_.size() + run([&] { return service->getColumnsByTableIds({Tsid(20)}); }).size());
  EXPECT_TRUE(ids(all).count(d.id));

  auto referenced = run([&] { return service->getDynamicColumnReferences({c.id, a.id}); });
  ASSERT_EQ(referenced.size(), 1u);
  EXPECT_EQ(referenced[0].columnId, c.id);
  EXPECT_TRUE(run([&] { return service->getDynamicColumnReferences({}); }).empty());
  std::set<Tsid> mapped;
  for (const auto& m : run([&] { return service->getAllDynamicColumnReferences(); })) mapped.insert(m.columnId);
  EXPECT_EQ(mapped, (std::set<Tsid>{b.id, c.id}));
}

TEST_F(ColumnsServiceTest, NameStreamsEmitTheWholeListAfterEachChange) {
  auto tables = watch<std::vector<DynamicTableName>>([&] { return service->watchTableNamesChanges(); });
  auto columns = watch<std::vector<DynamicColumnName>>([&] { return service->watchColumnNamesChanges(); });
  auto schema = watch<persistence::TableSet>([&] { return service->repository()->watchSchemaChanges(); });
  ASSERT_TRUE(pumpUntil([&] { return !tables.values->empty() && !columns.values->empty(); }));
  EXPECT_EQ(tables.values->back(), (std::vector<DynamicTableName>{{"Players", kTable}}));
  const auto systemColumns = columns.values->back().size();
  EXPECT_EQ(systemColumns, 4u);

  auto goals = add("goals", T::number);
  ASSERT_TRUE(pumpUntil([&] { return columns.values->back().size() == systemColumns + 1; }));
  EXPECT_EQ(columns.values->back().back(), (DynamicColumnName{goals.id, "goals"}));
  ASSERT_TRUE(pumpUntil([&] { return !schema.values->empty(); }));
  EXPECT_TRUE(schema.values->back().count("dynamic_database__dynamic_columns"));

  run([&] { return service->updateColumn(goals.id, std::nullopt, std::nullopt, UpdateColumnArguments{std::nullopt, std::nullopt, std::nullopt, "points"}); });
  ASSERT_TRUE(pumpUntil([&] { return columns.values->back().back().name == "points"; }));
  run([&] { return service->softDeleteColumn(goals.id); });
  run([&] { return service->updateTableName(kTable, "Athletes"); });
  ASSERT_TRUE(pumpUntil([&] { return tables.values->back().front().name == "Athletes"; }));
  EXPECT_EQ(tables.values->back().size(), 1u);
  EXPECT_EQ(columns.values->back().back(), (DynamicColumnName{goals.id, "points"})) << "deleted columns stay listed";
  cancel(tables);
  cancel(columns);
  cancel(schema);
}

// Online, a table's identifier comes from its first name: once "Table 1" is renamed, a new table cannot be made
// under that name again, since its identifier would be the renamed table's.
TEST_F(ColumnsServiceTest, ANewTableSkipsTheNameOfATableRenamedSince) {
  backendIds->on = true;
  auto first = run([&] { return service->createTable(); });
  EXPECT_EQ(first.table.name, "Table 1");
  run([&] { return service->updateTableName(first.table.id, "Squad"); });
  auto second = run([&] { return service->createTable(); });
  EXPECT_EQ(second.table.name, "Table 2");
  EXPECT_NE(second.table.id, first.table.id);
  auto third = run([&] { return service->createTable(); });
  EXPECT_EQ(third.table.name, "Table 3");
  std::set<Tsid> ids;
  for (const auto& t : run([&] { return service->getAllTables(); })) ids.insert(t.id);
  EXPECT_TRUE(ids.count(first.table.id) && ids.count(second.table.id) && ids.count(third.table.id));
}

TEST_F(ColumnsServiceTest, NewTablesTakeTheFirstFreeNumberAndComeWithTheirArtifactAndSystemColumns) {
  run([&] { return service->repository()->manager()->createTable("Table 1", Tsid(21), Tsid(77)); });
  run([&] { return service->repository()->manager()->createTable("Table 3", Tsid(23), Tsid(77)); });
  run([&] { return service->deleteTable(Tsid(21)); });
  identities->clear();

  auto created = run([&] { return service->createTable(); });
  EXPECT_EQ(created.table.name, "Table 2") << "a deleted table's name counts";
  EXPECT_EQ(created.table.ownerId, Tsid(77));
  EXPECT_EQ(created.table.maxEntries, -1);
  EXPECT_FALSE(created.table.system);
  ASSERT_FALSE(identities->empty());
  ASSERT_TRUE(identities->front());
  EXPECT_EQ(identities->front()->table, "dynamic_database__dynamic_tables");
  ASSERT_EQ(identities->front()->columns.size(), 1u);
  EXPECT_EQ(identities->front()->columns[0].first, "name");
  EXPECT_EQ(identities->front()->columns[0].second, persistence::SqlValue(std::string("Table 2")));

  std::set<std::string> names;
  for (const auto& c : created.columns) {
    names.insert(c.name);
    EXPECT_EQ(c.tableId, created.table.id);
    EXPECT_TRUE(c.system);
  }
  EXPECT_EQ(names, (std::set<std::string>{"id", "created_at", "updated_at", "created_by_artifact_coordinate_id"}));

  ASSERT_EQ(requestedCoordinates.size(), 1u);
  EXPECT_EQ(requestedCoordinates[0].artifactId, created.table.id);
  EXPECT_EQ(requestedCoordinates[0].module, "dynamic_database");
  EXPECT_EQ(requestedCoordinates[0].moduleArtifactType, "dynamic_table");
  EXPECT_EQ(requestedCoordinates[0].path, "");
  EXPECT_EQ(permissions, (std::vector<std::pair<Tsid, Tsid>>{{Tsid(9000), Tsid(77)}}));
  // The physical table takes rows.
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(created.table.id, std::nullopt, {}, false); });
  EXPECT_TRUE(run([&] { return service->tableHasRows(created.table.id); }));

  portuguese = true;
  EXPECT_EQ(run([&] { return service->createTable(); }).table.name, "Tabela 1");
}

TEST_F(ColumnsServiceTest, ATableWhoseCoordinateCannotBeMadeLeavesNothingBehind) {
  const auto tablesBefore = count("SELECT COUNT(*) FROM dynamic_database__dynamic_tables");
  const auto columnsBefore = count("SELECT COUNT(*) FROM dynamic_database__dynamic_columns");
  const auto physicalBefore = count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
  refuseCoordinates = true;
  EXPECT_ANY_THROW(run([&] { return service->createTable(); }));
  EXPECT_EQ(requestedCoordinates.size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_tables"), tablesBefore);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_columns"), columnsBefore);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), physicalBefore);
  EXPECT_TRUE(permissions.empty());
  // The lock is free again and the next attempt succeeds under the same name.
  refuseCoordinates = false;
  EXPECT_EQ(run([&] { return service->createTable(); }).table.name, "Table 1");
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
