// Row writes and reads for data views over a real encrypted file: option entries stored as ids and read back as
// entries, the notices each write raises, a batch that commits as a whole or not at all, and filtered reads.

#include "service_fixture.h"

#include <set>

#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h>
#include <veltra/persistence/sync_controller/table_update_event.h>

#include "veltra/dynamic_database_manager/data_source/row_operations.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicMultipleOption;
using persistence::ManualListingOption;
using Action = DynamicTableRowOperation::Action;

class RowOperationsTest : public OptionSetsServiceTest {
 protected:
  RowOperationsTest() {
    save(DynamicMultipleOption(Tsid(700), "Colours", Tsid(77),
                               std::vector<ManualListingOption>{{Tsid(2), 0, "Blue"}, {Tsid(1), 1, "Red"}}));
    link(colours, Tsid(700));
    for (const auto& c : run([&] { return service->repository()->getColumnsByTableIds({players}); }))
      if (c.system && c.name == "id") idColumn = c.id;
  }
  // A row of the table with its key, as data views hand rows over.
  persistence::DynamicTableRow row(std::int64_t id, std::string name, DynamicValue colourCell = DynamicValue(),
                                   DynamicValue score = DynamicValue()) {
    persistence::DynamicColumnValues values;
    values[idColumn] = DynamicValue(Tsid(id));
    values[label] = DynamicValue(std::move(name));
    values[colours] = std::move(colourCell);
    values[points] = std::move(score);
    persistence::DynamicTableValues tables;
    tables[players] = std::move(values);
    return persistence::DynamicTableRow(std::move(tables), std::nullopt,
                                        persistence::DynamicPrimaryKeys{{players, {{idColumn, Tsid(id)}}}});
  }
  JoinMetadata alone() { return JoinMetadata{{}, {players}}; }
  std::int64_t stored() { return count("SELECT COUNT(*) FROM dynamic_database__dynamic_" + players.toDecimal()); }
  std::string storedColours(std::int64_t id) {
    return run([&] {
      std::function<Future<std::string>(std::shared_ptr<persistence::DatabaseHandle>)> read =
          [this, id](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->select("SELECT json(json_extract(column_" + colours.toDecimal() + ", '$.value')) FROM "
                              "dynamic_database__dynamic_" + players.toDecimal() + " WHERE column_" +
                                  idColumn.toDecimal() + " = ?",
                              persistence::sqlArgs(Tsid(id).toDecimal()))
                .then([](persistence::SqlRows rows) { return std::get<std::string>(rows.rows.at(0).values.at(0)); });
          };
      return host.logged->select<std::string>(std::move(read));
    });
  }
  Watched<core::EventPtr> notices() {
    return watch<core::EventPtr>([this] {
      return host.broker->subscribe("test", "rows", core::eventTypes<persistence::TableUpdateEvent>());
    });
  }
  static std::vector<persistence::TableUpdateEventData> payloads(const Watched<core::EventPtr>& w) {
    std::vector<persistence::TableUpdateEventData> out;
    for (const auto& e : *w.values)
      if (auto t = std::dynamic_pointer_cast<const persistence::TableUpdateEvent>(e); t && t->payload)
        out.push_back(*t->payload);
    return out;
  }

  Tsid players = table();
  Tsid label = textColumn(players, "name");
  Tsid colours = textColumn(players, "colours", DynamicColumnType::multiSelect);
  Tsid points = textColumn(players, "points", DynamicColumnType::number);
  Tsid idColumn;
  std::shared_ptr<MultipleOptionsQueryService> options =
      std::make_shared<MultipleOptionsQueryService>(service->repository());
  std::shared_ptr<DynamicTableRowOperations> rows = std::make_shared<DynamicTableRowOperations>(
      service->repository(), options,
      std::make_shared<ArtifactCoordinateReferencesQueryService>(
          service->repository(), [this](std::vector<Tsid> ids) { return references->getReferences(std::move(ids)); },
          references),
      host.broker);
};

TEST_F(RowOperationsTest, WritesStoreOptionIdsAndAnnounceTheRowsTheyWereGiven) {
  auto heard = notices();
  const DynamicValue entries(DynamicList{optionEntryValue({Tsid(2), "Blue"}), optionEntryValue({Tsid(1), "Red"})});
  auto inserted = run([&] { return rows->insertRow(row(501, "Ana", entries, DynamicValue(3)), alone()); });
  EXPECT_EQ(storedColours(501), "[\"2\",\"1\"]");
  EXPECT_EQ(inserted.read(players, colours),
            DynamicValue(DynamicList{optionEntryValue({Tsid(1), "Red"}), optionEntryValue({Tsid(2), "Blue"})}));

  auto changed = row(501, "Ana", DynamicValue(DynamicList{optionEntryValue({Tsid(1), "Red"})}), DynamicValue(4));
  auto updated = run([&] { return rows->updateRow(changed, alone()); });
  EXPECT_EQ(storedColours(501), "[\"1\"]");
  EXPECT_EQ(updated.read(players, points), DynamicValue(std::int64_t(4)));

  auto keyless = row(501, "Ana");
  keyless.primaryKeys.reset();
  run([&] { return rows->deleteRow(keyless, alone()); });
  EXPECT_EQ(stored(), 0);

  ASSERT_TRUE(pumpUntil([&] { return payloads(heard).size() >= 3; }));
  auto seen = payloads(heard);
  ASSERT_EQ(seen.size(), 3u);
  const std::string name = "dynamic_database__dynamic_" + players.toDecimal();
  const std::map<std::string, Tsid> key{{"column_" + idColumn.toDecimal(), Tsid(501)}};
  const std::vector<std::pair<persistence::TableUpdateAction, std::map<std::string, Tsid>>> expected{
      {persistence::TableUpdateAction::insert, key},
      {persistence::TableUpdateAction::update, key},
      {persistence::TableUpdateAction::delete_, {}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].tableName, name);
    EXPECT_EQ(seen[i].moduleName, "dynamic_database");
    EXPECT_EQ(seen[i].schemaEntity, persistence::SchemaEntity::dynamicTableGenerated);
    EXPECT_EQ(seen[i].action, expected[i].first) << i;
    EXPECT_EQ(seen[i].primaryKey, expected[i].second) << i;
  }
  cancel(heard);
}

TEST_F(RowOperationsTest, ABatchCommitsWholeOrNotAtAll) {
  auto heard = notices();
  std::vector<DynamicTableRowOperation> failing{
      {row(601, "Bia"), alone(), Action::insert},
      {row(601, "Bia", DynamicValue(), DynamicValue(std::string("not a number"))), alone(), Action::update}};
  EXPECT_ANY_THROW(run([&] { return rows->applyRows(failing); }));
  EXPECT_EQ(stored(), 0);

  std::vector<DynamicTableRowOperation> good{{row(601, "Bia"), alone(), Action::insert},
                                             {row(602, "Caio"), alone(), Action::insert},
                                             {row(601, "Bia", DynamicValue(), DynamicValue(7)), alone(), Action::update}};
  run([&] { return rows->applyRows(good); });
  EXPECT_EQ(stored(), 2);
  ASSERT_TRUE(pumpUntil([&] { return payloads(heard).size() >= 3; }));
  // Only the committed batch was announced, in its order.
  std::vector<std::pair<persistence::TableUpdateAction, Tsid>> seen;
  for (const auto& p : payloads(heard)) seen.emplace_back(p.action, p.primaryKey.at("column_" + idColumn.toDecimal()));
  const std::vector<std::pair<persistence::TableUpdateAction, Tsid>> expected{
      {persistence::TableUpdateAction::insert, Tsid(601)},
      {persistence::TableUpdateAction::insert, Tsid(602)},
      {persistence::TableUpdateAction::update, Tsid(601)}};
  EXPECT_EQ(seen, expected);
  cancel(heard);
}

// Rows handed over without a key get their id from the core; the notices must name that id, whether the row went
// alone, in a batch of plain inserts, or beside rows that came with their keys.
TEST_F(RowOperationsTest, InsertsWithoutAKeyAnnounceTheIdTheCoreGaveThem) {
  auto keyless = [&](std::string name) {
    auto r = row(0, std::move(name));
    r.values[players].erase(idColumn);
    r.primaryKeys.reset();
    return r;
  };
  struct Case {
    std::string what;
    std::vector<DynamicTableRowOperation> batch;  // empty: one insertRow of `alone`
    std::vector<std::string> names;               // of the inserts, in their order
  };
  const std::vector<Case> cases{
      {"one row on its own", {}, {"Solo"}},
      {"a batch of plain inserts",
       {{keyless("Dara"), alone(), Action::insert}, {keyless("Edu"), alone(), Action::insert}},
       {"Dara", "Edu"}},
      {"keyless rows beside a keyed one and an update",
       {{keyless("Fia"), alone(), Action::insert},
        {row(801, "Gil"), alone(), Action::insert},
        {keyless("Hana"), alone(), Action::insert},
        {row(801, "Gil", DynamicValue(), DynamicValue(2)), alone(), Action::update}},
       {"Fia", "Gil", "Hana"}},
  };
  const std::string name = "dynamic_database__dynamic_" + players.toDecimal();
  const std::string idKey = "column_" + idColumn.toDecimal();
  std::set<Tsid> announced;
  auto heard = notices();
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.batch.empty()) {
      run([&] { return rows->insertRow(keyless(c.names.front()), alone()); });
    } else {
      run([&] { return rows->applyRows(c.batch); });
    }
    const std::size_t expected = before + std::max<std::size_t>(c.batch.size(), 1);
    ASSERT_TRUE(pumpUntil([&] { return payloads(heard).size() >= expected; }));
    auto seen = payloads(heard);
    ASSERT_EQ(seen.size(), expected);
    std::vector<Tsid> ids;
    for (std::size_t i = before; i < seen.size(); ++i) {
      const auto& p = seen[i];
      ASSERT_EQ(p.tableName, name);
      ASSERT_TRUE(p.primaryKey.contains(idKey));
      if (p.action == persistence::TableUpdateAction::insert) ids.push_back(p.primaryKey.at(idKey));
    }
    ASSERT_EQ(ids.size(), c.names.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(announced.insert(ids[i]).second) << "announced twice: " << ids[i].toDecimal();
      EXPECT_EQ(count("SELECT COUNT(*) FROM " + name + " WHERE column_" + idColumn.toDecimal() + " = " +
                      ids[i].toDecimal() + " AND column_" + label.toDecimal() + " = '" + c.names[i] + "'"),
                1)
          << c.names[i] << " announced as " << ids[i].toDecimal();
    }
    before = expected;
  }
  cancel(heard);
}

// Plain inserts into several tables go to the engine together; each row must land in its own table with its own
// values, and a batch naming a table that doesn't exist is refused for the first faulty row, writing nothing.
TEST_F(RowOperationsTest, ABatchOfInsertsOverSeveralTablesWritesEachRowIntoItsTable) {
  const Tsid teams = table();
  const Tsid teamName = textColumn(teams, "team");
  Tsid teamId;
  for (const auto& c : run([&] { return service->repository()->getColumnsByTableIds({teams}); }))
    if (c.system && c.name == "id") teamId = c.id;
  auto team = [&](std::int64_t id, std::string name, Tsid into) {
    persistence::DynamicColumnValues values;
    values[teamId] = DynamicValue(Tsid(id));
    values[teamName] = DynamicValue(std::move(name));
    persistence::DynamicTableValues tables;
    tables[into] = std::move(values);
    return persistence::DynamicTableRow(std::move(tables), std::nullopt,
                                        persistence::DynamicPrimaryKeys{{into, {{teamId, Tsid(id)}}}});
  };
  const JoinMetadata teamsAlone{{}, {teams}};
  const Tsid missing(987654321);
  const auto teamsTable = "dynamic_database__dynamic_" + teams.toDecimal();
  auto storedTeams = [&] { return count("SELECT COUNT(*) FROM " + teamsTable); };

  struct Refused {
    std::string what;
    std::vector<DynamicTableRowOperation> batch;
    std::string message;  // of the first faulty row
  };
  const std::vector<Refused> refused{
      {"a later row names a missing table",
       {{row(910, "Ivo"), alone(), Action::insert},
        {team(20, "Leões", teams), teamsAlone, Action::insert},
        {team(21, "Nowhere", missing), JoinMetadata{{}, {missing}}, Action::insert}},
       "The table doesn't exist"},
      {"a row of the wrong kind comes before the missing table",
       {{team(22, "Águias", teams), teamsAlone, Action::insert},
        {row(911, "Jo", DynamicValue(), DynamicValue(std::string("many"))), alone(), Action::insert},
        {team(23, "Nowhere", missing), JoinMetadata{{}, {missing}}, Action::insert}},
       "The row types must respect the metadata"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      run([&] { return rows->applyRows(c.batch); });
      ADD_FAILURE() << "accepted";
    } catch (const persistence::DynamicArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(storedTeams(), 0);
  }

  auto heard = notices();
  // Interleaved, so that every table's description serves rows that are not next to each other.
  const std::vector<DynamicTableRowOperation> batch{{row(901, "Ana"), alone(), Action::insert},
                                                    {team(11, "Dragões", teams), teamsAlone, Action::insert},
                                                    {row(902, "Bia", DynamicValue(), DynamicValue(5)), alone(), Action::insert},
                                                    {team(12, "Tigres", teams), teamsAlone, Action::insert}};
  run([&] { return rows->applyRows(batch); });
  const auto playersTable = "dynamic_database__dynamic_" + players.toDecimal();
  struct Stored {
    std::string table;
    Tsid key, nameColumn;
    std::int64_t id;
    std::string name;
  };
  const std::vector<Stored> expected{{playersTable, idColumn, label, 901, "Ana"},
                                     {teamsTable, teamId, teamName, 11, "Dragões"},
                                     {playersTable, idColumn, label, 902, "Bia"},
                                     {teamsTable, teamId, teamName, 12, "Tigres"}};
  EXPECT_EQ(stored(), 2);
  EXPECT_EQ(storedTeams(), 2);
  for (const auto& e : expected)
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + e.table + " WHERE column_" + e.key.toDecimal() + " = " +
                    std::to_string(e.id) + " AND column_" + e.nameColumn.toDecimal() + " = '" + e.name + "'"),
              1)
        << e.name;
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + playersTable + " WHERE column_" + points.toDecimal() + " = 5"), 1);
  ASSERT_TRUE(pumpUntil([&] { return payloads(heard).size() >= expected.size(); }));
  auto seen = payloads(heard);
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].tableName, expected[i].table) << i;
    EXPECT_EQ(seen[i].action, persistence::TableUpdateAction::insert) << i;
    EXPECT_EQ(seen[i].primaryKey,
              (std::map<std::string, Tsid>{{"column_" + expected[i].key.toDecimal(), Tsid(expected[i].id)}}))
        << i;
  }
  cancel(heard);
}

// The engine fills in a row's id and times, checks its cells and refuses what does not fit the same way whether
// a row goes alone, in a batch, or in a batch given the columns its caller read.
TEST_F(RowOperationsTest, PlainInsertsAreCompletedAndRefusedAlikeAloneAndInABatch) {
  auto manager = service->repository()->manager();
  const auto columns = run([&] { return service->repository()->getColumnsByTableIds({players}); });
  Tsid createdAt, updatedAt;
  for (const auto& c : columns) {
    if (c.system && c.name == "created_at") createdAt = c.id;
    if (c.system && c.name == "updated_at") updatedAt = c.id;
  }
  const Tsid elsewhere = textColumn(table(), "elsewhere");
  auto values = [&](std::optional<std::int64_t> id, std::string name, DynamicValue score = DynamicValue()) {
    persistence::DynamicColumnValues v;
    if (id) v[idColumn] = DynamicValue(Tsid(*id));
    v[label] = DynamicValue(std::move(name));
    v[points] = std::move(score);
    return v;
  };
  struct Case {
    std::string what;
    persistence::DynamicColumnValues values;
    std::string refusal;  // empty: written
  };
  auto foreignCell = values(std::nullopt, "Lia");
  foreignCell[elsewhere] = DynamicValue(std::string("x"));
  auto stamped = values(std::nullopt, "Mia");
  stamped[createdAt] = DynamicValue(core::currentDateTime());
  const std::vector<Case> cases{
      {"a keyless row", values(std::nullopt, "Ana", DynamicValue(3)), ""},
      {"a row with its key", values(5000, "Bia"), ""},
      {"a row with its own creation time", stamped, ""},
      {"a cell of another table", foreignCell, "The column doesn't belong to the table"},
      {"a cell of the wrong kind", values(std::nullopt, "Caio", DynamicValue(std::string("many"))),
       "The row types must respect the metadata"},
  };
  enum class Path { alone, batch, batchWithColumns };
  for (const auto& c : cases) {
    std::vector<std::string> outcomes;
    for (Path path : {Path::alone, Path::batch, Path::batchWithColumns}) {
      SCOPED_TRACE(c.what + " / path " + std::to_string(static_cast<int>(path)));
      std::string outcome;
      try {
        persistence::DynamicTableRow written;
        if (path == Path::alone) {
          written = run([&] { return manager->insertRowIntoOneTable(players, std::nullopt, c.values, false); });
        } else {
          persistence::DynamicTableValues tables;
          tables[players] = c.values;
          std::vector<persistence::DynamicTableRow> batch;
          batch.emplace_back(std::move(tables));
          std::optional<std::vector<persistence::DynamicColumnProperty>> known;
          if (path == Path::batchWithColumns) known = columns;
          written = run([&] { return manager->insertRowsIntoOneTableEach(batch, known); }).at(0);
        }
        auto cells = *written.readTable(players);
        const auto id = cells.at(idColumn);
        ASSERT_TRUE(id.is<Tsid>());
        EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_" + players.toDecimal() + " WHERE column_" +
                        idColumn.toDecimal() + " = " + id.get<Tsid>().toDecimal()),
                  1);
        EXPECT_EQ(cells.at(updatedAt), cells.at(createdAt)) << "a new row was updated when it was made";
        EXPECT_FALSE(cells.at(createdAt).isNull());
        // Made ids differ from one path to the next; a given id and the other cells must not.
        if (!c.values.count(idColumn)) cells.erase(idColumn);
        if (!c.values.count(createdAt)) {
          cells.erase(createdAt);
          cells.erase(updatedAt);
        }
        run([&] { return manager->deleteRowFromOneTable(players, *written.readTable(players)); });
        for (const auto& [column, value] : cells) outcome += column.toDecimal() + "=" + persistence::describe(value) + ";";
      } catch (const persistence::DynamicArgumentError& e) {
        outcome = "refused: " + e.message();
      }
      outcomes.push_back(outcome);
    }
    SCOPED_TRACE(c.what);
    if (c.refusal.empty()) {
      EXPECT_EQ(outcomes[0].rfind("refused", 0), std::string::npos) << outcomes[0];
    } else {
      EXPECT_EQ(outcomes[0], "refused: " + c.refusal);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(stored(), 0);
  }
}

// Inside a caller's transaction a batch joins it, yet stays whole or nothing: the caller that goes on after a
// refused batch commits its own writes and nothing of the batch.
TEST_F(RowOperationsTest, ABatchInsideATransactionLeavesNothingOfItselfWhenRefused) {
  auto manager = service->repository()->manager();
  auto one = [&](std::int64_t id, std::string name, DynamicValue score = DynamicValue()) {
    return row(id, std::move(name), DynamicValue(), std::move(score));
  };
  std::vector<std::string> refusals;
  std::function<Future<void>()> body = [&]() -> Future<void> {
    auto kept = one(1001, "Kept").values.at(players);
    auto keeping = manager->insertRowIntoOneTable(players, std::nullopt, kept, false);
    co_await keeping;
    const std::vector<std::vector<persistence::DynamicTableRow>> refused{
        // The engine refuses the second row: its key is taken.
        {one(1002, "Written then undone"), one(1001, "Same key")},
        // Refused before anything is written.
        {one(1003, "Never written"), one(1004, "Wrong kind", DynamicValue(std::string("many")))},
    };
    for (const auto& batch : refused) {
      try {
        auto inserting = manager->insertRowsIntoOneTableEach(batch);
        co_await inserting;
        refusals.push_back("accepted");
      } catch (const std::exception& e) {
        refusals.push_back(e.what());
      }
    }
    std::vector<persistence::DynamicTableRow> after;
    after.push_back(one(1005, "After"));
    auto writing = manager->insertRowsIntoOneTableEach(std::move(after));
    co_await writing;
  };
  run([&] { return host.logged->transaction<void>(body); });
  ASSERT_EQ(refusals.size(), 2u);
  for (const auto& r : refusals) EXPECT_NE(r, "accepted");
  const auto table = "dynamic_database__dynamic_" + players.toDecimal();
  auto has = [&](std::int64_t id) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE column_" + idColumn.toDecimal() + " = " + std::to_string(id));
  };
  EXPECT_EQ(has(1001), 1);
  EXPECT_EQ(has(1005), 1);
  EXPECT_EQ(has(1002), 0) << "a refused batch left a row";
  EXPECT_EQ(has(1003), 0);
  EXPECT_EQ(stored(), 2);
}

TEST_F(RowOperationsTest, FilteredReadsComeBackEnriched) {
  for (std::int64_t i = 0; i < 5; ++i)
    run([&] {
      return rows->insertRow(row(700 + i, "p" + std::to_string(i), DynamicValue(DynamicList{DynamicValue(Tsid(1 + i % 2))}),
                                 DynamicValue(i)),
                             alone());
    });
  std::vector<DataSourceColumnPtr> known{
      std::make_shared<DynamicDataSourceColumn>(points, players, DynamicColumnType::number, "points"),
      std::make_shared<DynamicDataSourceColumn>(colours, players, DynamicColumnType::multiSelect, "colours")};
  auto where = [&](ds::FilterExpressionPtr f) { return run([&] { return filterSql(f, known, options); }); };
  auto atLeastTwo = where(ds::ConditionalFilterExpression::create(
      points, persistence::ConditionalFilterExpressionOperator::greaterOrEqualsThan, ds::LiteralFilterValue::fromObject(2)));

  auto selected = run([&] { return rows->selectRows(players, atLeastTwo, {}); });
  ASSERT_EQ(selected.size(), 3u);
  for (const auto& r : selected) {
    const auto cell = r.read(players, colours);
    ASSERT_TRUE(cell.is<DynamicList>());
    ASSERT_EQ(cell.get<DynamicList>().size(), 1u);
    EXPECT_TRUE(readOptionEntry(cell.get<DynamicList>().front())) << "not enriched";
  }
  auto third = run([&] { return rows->selectRowByIndex(players, 2, {}, atLeastTwo); });
  ASSERT_TRUE(third);
  EXPECT_EQ(third->read(players, points), DynamicValue(std::int64_t(4)));
  EXPECT_FALSE(run([&] { return rows->selectRowByIndex(players, 3, {}, atLeastTwo); }));

  auto values = run([&] { return rows->selectColumnValues(players, colours, {}, atLeastTwo); });
  ASSERT_EQ(values.size(), 3u);
  std::vector<std::string> labels;
  for (const auto& v : values) labels.push_back(readOptionEntry(v.get<DynamicList>().front())->value);
  EXPECT_EQ(labels, (std::vector<std::string>{"Red", "Blue", "Red"}));
}

class ReferenceCellsTest : public RowOperationsTest {
 protected:
  ReferenceCellsTest() {
    DynamicColumnProperty many(persistence::ColumnStatus::active, DynamicColumnType::artifactReferenceId,
                               core::currentDateTime(), Tsid(1), true, false, "files", false, players, Tsid(1),
                               std::int64_t(0));
    files = run([&] { return service->addColumn(many); }).id;
    run([&] {
      std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> body =
          [](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
        for (std::int64_t id = 31; id <= 32; ++id)
          co_await db->insert("INSERT INTO references_manager__artifact_coordinates "
                              "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                              "VALUES (?, 0, '', 'document_manager', 'document', 'module', ?)",
                              persistence::sqlArgs(id, id + 1000));
      };
      return host.logged->transaction<void>(std::move(body));
    });
  }
  persistence::DynamicTableRow withDocuments(std::int64_t id, DynamicValue single, DynamicValue list) {
    auto r = row(id, "Row " + std::to_string(id));
    r.values[players][document] = std::move(single);
    r.values[players][files] = std::move(list);
    return r;
  }
  // References from the table to the coordinate.
  std::int64_t referencesTo(std::int64_t coordinate) {
    return count("SELECT COUNT(*) FROM references_manager__artifact_references WHERE "
                 "destination_artifact_coordinate_id = " + std::to_string(coordinate));
  }
  std::map<std::int64_t, std::pair<DynamicValue, DynamicValue>> readBack() {
    std::map<std::int64_t, std::pair<DynamicValue, DynamicValue>> out;
    for (const auto& r : run([&] { return rows->getRows(players, {}); }))
      out[r.read(players, idColumn).get<Tsid>().toLong()] = {r.read(players, document), r.read(players, files)};
    return out;
  }

  Tsid document = textColumn(players, "document", DynamicColumnType::artifactReferenceId);
  Tsid files;
  const DynamicValue c31 = DynamicValue(Tsid(31)), c32 = DynamicValue(Tsid(32));
};

TEST_F(ReferenceCellsTest, CellsStoreReferencesThatLiveWhileARowHoldsThem) {
  run([&] { return rows->insertRow(withDocuments(801, c31, DynamicList{c31, DynamicValue(), c32}), alone()); });
  run([&] { return rows->insertRow(withDocuments(802, c31, DynamicValue()), alone()); });
  EXPECT_EQ(referencesTo(31), 1) << "one reference per coordinate, shared by cells and rows";
  EXPECT_EQ(referencesTo(32), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_" + players.toDecimal() + " WHERE column_" +
                  document.toDecimal() + " = 31"),
            0)
      << "the table stores reference ids, not coordinates";
  auto back = readBack();
  EXPECT_EQ(back[801].first, c31);
  EXPECT_EQ(back[801].second, DynamicValue(DynamicList{c31, DynamicValue(), c32}));
  EXPECT_EQ(back[802].first, c31);

  run([&] { return rows->updateRow(withDocuments(801, c32, DynamicList{c32}), alone()); });
  EXPECT_EQ(referencesTo(31), 1) << "row 802 still holds it";
  run([&] { return rows->updateRow(withDocuments(802, DynamicValue(), DynamicValue()), alone()); });
  EXPECT_EQ(referencesTo(31), 0) << "the last use went";
  back = readBack();
  EXPECT_EQ(back[801].first, c32);
  EXPECT_TRUE(back[802].first.isNull());

  run([&] { return rows->deleteRow(withDocuments(801, c32, DynamicList{c32}), alone()); });
  EXPECT_EQ(referencesTo(32), 0);
  EXPECT_EQ(stored(), 1);
}

// A batch of plain inserts stores references and option ids as a row written alone does, whether its table holds
// reference cells or not.
TEST_F(ReferenceCellsTest, ABatchOfPlainInsertsStoresReferencesAndOptionIds) {
  const Tsid teams = table();
  const Tsid shades = textColumn(teams, "shades", DynamicColumnType::multiSelect);
  link(shades, Tsid(700));
  Tsid teamId;
  for (const auto& c : run([&] { return service->repository()->getColumnsByTableIds({teams}); }))
    if (c.system && c.name == "id") teamId = c.id;
  const DynamicValue entries(DynamicList{optionEntryValue({Tsid(2), "Blue"}), optionEntryValue({Tsid(1), "Red"})});
  auto withColours = [&](persistence::DynamicTableRow r) {
    r.values[players][colours] = entries;
    return r;
  };
  persistence::DynamicColumnValues team;
  team[teamId] = DynamicValue(Tsid(41));
  team[shades] = entries;
  persistence::DynamicTableValues teamTables;
  teamTables[teams] = team;
  persistence::DynamicTableRow teamRow(std::move(teamTables), std::nullopt,
                                       persistence::DynamicPrimaryKeys{{teams, {{teamId, Tsid(41)}}}});
  const std::vector<DynamicTableRowOperation> batch{
      {withColours(withDocuments(811, c31, DynamicList{c32})), alone(), Action::insert},
      {teamRow, JoinMetadata{{}, {teams}}, Action::insert},
      {withDocuments(812, DynamicValue(), DynamicList{c31}), alone(), Action::insert}};
  run([&] { return rows->applyRows(batch); });
  EXPECT_EQ(referencesTo(31), 1);
  EXPECT_EQ(referencesTo(32), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_" + players.toDecimal() + " WHERE column_" +
                  document.toDecimal() + " = 31"),
            0)
      << "the table stores reference ids, not coordinates";
  auto back = readBack();
  EXPECT_EQ(back[811].first, c31);
  EXPECT_EQ(back[811].second, DynamicValue(DynamicList{c32}));
  EXPECT_EQ(back[812].second, DynamicValue(DynamicList{c31}));
  EXPECT_EQ(storedColours(811), "[\"2\",\"1\"]");
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_" + teams.toDecimal() + " WHERE json(json_extract(column_" +
                  shades.toDecimal() + ", '$.value')) = '[\"2\",\"1\"]'"),
            1)
      << "a table without reference cells keeps option ids too";
}

TEST_F(ReferenceCellsTest, ACellOfAnotherKindIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    DynamicValue single;
    DynamicValue list;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"text in a single cell", DynamicValue("x"), DynamicValue(),
       "Expected Tsid or List<Tsid?> for artifactCoordinateId value, got string"},
      {"a number in a list", c31, DynamicValue(DynamicList{c32, DynamicValue(std::int64_t(5))}),
       "Expected Tsid for artifactCoordinateId list element, got int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      run([&] { return rows->insertRow(withDocuments(803, c.single, c.list), alone()); });
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << "the kind is named, never the value";
    }
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(referencesTo(31) + referencesTo(32), 0) << "references made before the refusal are rolled back";
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
