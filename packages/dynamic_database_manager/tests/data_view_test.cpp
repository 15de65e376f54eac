// Data views over three joined user-defined tables on a real encrypted file: rows and cells, filters in SQL,
// writes from elsewhere followed on the rows already handed out, saving new and changed rows, table rows, and the
// refusals of invalid and read-only views.

#include "data_source_fixture.h"

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using Op = ds::DataViewOperationType;

// Contracts -> Players -> Clubs (each key on the left table), rows inserted straight into each table.
class DataViewTest : public DataSourceTest {
 protected:
  DataViewTest() {
    services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
    source = std::make_shared<DynamicTablesDataSource>(services);
    toPlayers = relate(RelationType::manyToOne, contracts, players, true, "player").id;
    toClubs = relate(RelationType::manyToOne, players, clubs, true, "club").id;
    playerKey = keyColumn(contracts, toPlayers);
    clubKey = keyColumn(players, toClubs);
  }
  // The foreign-key column a relation put into its source table.
  Tsid keyColumn(Tsid table, Tsid relation) {
    auto joins = run([&] { return service->getTableJoins(table, {relation}); });
    return joins.nodes.at(0).sourceProperty;
  }
  Tsid addRow(Tsid table, DynamicColumnValues values) {
    const Tsid id(nextRowId++);
    values[idColumnOf(table)] = DynamicValue(id);
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(table, std::nullopt, values, false); });
    return id;
  }
  Tsid club(const std::string& name) { return addRow(clubs, {{clubName, DynamicValue(name)}}); }
  Tsid player(const std::string& name, Tsid clubId, std::int64_t goals) {
    return addRow(players, {{playerName, DynamicValue(name)}, {goalsColumn, DynamicValue(goals)}, {clubKey, clubId}});
  }
  Tsid contract(Tsid playerId, const std::string& term) {
    return addRow(contracts, {{termColumn, DynamicValue(term)}, {playerKey, playerId}});
  }
  DynamicTableDataViewPtr view(std::vector<Tsid> columns, bool watching = true) {
    DynamicDataViewDefinition d;
    d.id = Tsid(nextRowId++);
    d.columnIds = std::move(columns);
    d.name = "squad";
    d.transient = true;
    return run([&] { return DynamicTableDataView::build(source, d, watching); });
  }
  std::vector<std::string> column(const std::vector<ds::DataViewTabularRowPtr>& rows, Tsid table, Tsid columnId) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      auto v = std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(table, columnId);
      out.push_back(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::pair<Op, std::string>> rowEvents(const Watched<ds::DataViewEventPtr>& w, std::size_t from = 0) {
    std::vector<std::pair<Op, std::string>> out;
    for (std::size_t i = from; i < w.values->size(); ++i)
      if (auto e = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>((*w.values)[i]))
        out.emplace_back(e->operationType, e->rowId.value_or(""));
    return out;
  }
  static ds::FilterValuePtr literal(ds::FilterRawValue value) {
    return ds::LiteralFilterValue::fromObject(std::move(value));
  }

  Tsid clubs = newTable("Clubs"), players = newTable("Players2"), contracts = newTable("Contracts");
  Tsid clubName = textColumn(clubs, "club");
  Tsid playerName = textColumn(players, "player");
  Tsid goalsColumn = textColumn(players, "goals", DynamicColumnType::number);
  Tsid termColumn = textColumn(contracts, "term");
  Tsid toPlayers, toClubs, playerKey, clubKey;
  std::int64_t nextRowId = 5000;
};

TEST_F(DataViewTest, RowsOfTheJoinWithCellsKeysAndFilters) {
  const Tsid benfica = club("Benfica"), porto = club("Porto");
  const Tsid ana = player("Ana", benfica, 12), rui = player("Rui", porto, 3), eva = player("Eva", porto, 30);
  contract(ana, "2027");
  contract(rui, "2026");
  contract(eva, "2029");
  auto v = view({termColumn, playerName, goalsColumn, clubName});
  EXPECT_EQ(v->rootTableId(), contracts);
  EXPECT_EQ(std::set<Tsid>(v->relationIds().begin(), v->relationIds().end()), (std::set<Tsid>{toPlayers, toClubs}));

  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(column(rows, clubs, clubName), (std::vector<std::string>{"Benfica", "Porto", "Porto"}));
  // Cells are the shown, non-system columns; a key holds the row's ids and the column.
  auto cells = rows[0]->cells();
  std::vector<Tsid> cellColumns;
  for (const auto& c : cells) cellColumns.push_back(c->columnId());
  EXPECT_EQ(std::set<Tsid>(cellColumns.begin(), cellColumns.end()),
            (std::set<Tsid>{termColumn, playerName, goalsColumn, clubName}));
  const auto key = run([&] { return cells[0]->key(); });
  auto ids = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0])->rowIdsForCellKeys();
  ASSERT_EQ(ids.size(), 3u) << "one id per table";
  EXPECT_EQ(key, cellKey(ids, cells[0]->columnId()));
  EXPECT_EQ(ds::DynamicDataViewRowId::fromJsonString(rows[0]->rowId()), rows[0]->internalRowId());

  struct Case {
    const char* name;
    ds::FilterExpressionPtr filter;
    std::vector<std::string> players;
  };
  ds::BaseFilterExpressionBuilder b;
  const std::vector<Case> cases{
      {"text contains, any case", b.like(playerName, literal(ds::FilterRawValue(std::string("E")))), {"Eva"}},
      {"number greater", b.greaterThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(10)))), {"Ana", "Eva"}},
      {"on the last table", b.equals(clubName, literal(ds::FilterRawValue(std::string("Porto")))), {"Eva", "Rui"}},
      {"hostile text is only a value", b.equals(clubName, literal(ds::FilterRawValue(std::string("x' OR '1'='1")))),
       {}},
      {"empty OR holds for none", b.or_({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run([&] { return v->setFilter(c.filter); });
    EXPECT_FALSE(v->hasCachedRows()) << "a new filter forgets the rows";
    EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName), c.players);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)), 2);
}

TEST_F(DataViewTest, WritesFromElsewhereUpdateTheRowsHandedOut) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 1);
  contract(ana, "2027");
  auto v = view({termColumn, playerName, clubName});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 1u);
  auto handedOut = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0]);
  const auto anaId = handedOut->rowId();

  // Another window's writes, announced through the broker after they commit.
  auto write = [&](persistence::DynamicTableRow row, bool insert, Tsid table) {
    JoinMetadata alone{{}, {table}};
    run([&] { return insert ? rowOperations->insertRow(row, alone) : rowOperations->updateRow(row, alone); });
  };
  auto tableRow = [&](Tsid table, DynamicColumnValues values) {
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    return persistence::DynamicTableRow(t);
  };
  write(tableRow(players, {{idColumnOf(players), ana}, {playerName, DynamicValue("Ana Maria")}, {clubKey, benfica}}),
        false, players);
  ASSERT_TRUE(pumpUntil([&] { return rowEvents(heard).size() >= 1; }));
  EXPECT_EQ(rowEvents(heard), (std::vector<std::pair<Op, std::string>>{{Op::update, anaId}}));
  EXPECT_EQ(handedOut->read(players, playerName), DynamicValue("Ana Maria")) << "the same object shows the change";

  const Tsid rui = player("Rui", benfica, 2);
  const Tsid ruiContract(nextRowId++);
  write(tableRow(contracts, {{idColumnOf(contracts), ruiContract}, {termColumn, DynamicValue("2030")}, {playerKey, rui}}),
        true, contracts);
  ASSERT_TRUE(pumpUntil([&] { return rowEvents(heard).size() >= 2; }));
  EXPECT_EQ(rowEvents(heard, 0).back().first, Op::insert);
  auto now = run([&] { return v->getTabularRows(); });
  EXPECT_EQ(now.size(), 2u);
  EXPECT_NE(std::find(now.begin(), now.end(), rows[0]), now.end()) << "cached rows are kept, not rebuilt";

  const auto before = heard.values->size();
  run([&] {
    return rowOperations->deleteRow(tableRow(contracts, {{idColumnOf(contracts), ruiContract}}),
                                    JoinMetadata{{}, {contracts}});
  });
  ASSERT_TRUE(pumpUntil([&] { return rowEvents(heard, before).size() >= 1; }));
  EXPECT_EQ(rowEvents(heard, before).front().first, Op::delete_);
  EXPECT_EQ(run([&] { return v->getTabularRows(); }).size(), 1u);
  cancel(heard);
}

TEST_F(DataViewTest, ANewRowKeepsItsIdsSoTheNextSaveUpdatesIt) {
  auto v = view({playerName, clubName}, false);
  auto created = run([&] { return v->createTabularRow(std::nullopt, false); });
  auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(created);
  EXPECT_TRUE(row->transient());
  run([&] { return row->updateValue(players, playerName, DynamicValue("Ana")); });
  run([&] { return row->updateValue(clubs, clubName, DynamicValue("Benfica")); });
  run([&] { return row->save(); });
  EXPECT_FALSE(row->transient());
  const auto id = row->rowId();
  run([&] { return row->updateValue(players, playerName, DynamicValue("Ana Maria")); });
  run([&] { return row->save(); });
  EXPECT_EQ(row->rowId(), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players)), 1) << "updated, not added";
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)), 1);
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(column(rows, players, playerName), std::vector<std::string>{"Ana Maria"});
  EXPECT_EQ(rows[0]->rowId(), id);
}

TEST_F(DataViewTest, TableRowsOfOneTableAreSavedAndFollowed) {
  const Tsid benfica = club("Benfica");
  player("Ana", benfica, 1);
  auto v = view({playerName, goalsColumn, clubName});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  auto clubRows = run([&] { return v->getTableData(clubs); });
  ASSERT_EQ(clubRows.size(), 1u);
  auto cells = clubRows[0]->cells();
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(run([&] { return cells[0]->key(); }), cellKey({benfica}, clubName));
  run([&] { return cells[0]->updateValue(DynamicValue("SL Benfica")); });
  EXPECT_EQ(std::get<DynamicValue>(cells[0]->value()), DynamicValue("SL Benfica"));

  auto added = run([&] { return v->createTableDataRow(clubs); });
  const auto newId = std::static_pointer_cast<DynamicDataViewTableRow>(added)->read(idColumnOf(clubs));
  ASSERT_TRUE(newId.is<Tsid>()) << "a new row gets its id at once";
  EXPECT_EQ(run([&] { return added->cells().at(0)->key(); }), cellKey({newId.get<Tsid>()}, clubName));
  run([&] { return added->updateValue(clubName, DynamicValue("Porto")); });
  ASSERT_TRUE(pumpUntil([&] { return run([&] { return v->getTableData(clubs); }).size() == 2; }));
  auto now = run([&] { return v->getTableData(clubs); });
  EXPECT_NE(std::find(now.begin(), now.end(), added), now.end()) << "the created row is the cached one";
  cancel(heard);
}

TEST_F(DataViewTest, InvalidAndReadOnlyViewsRefuse) {
  // Columns of two tables with no relation between them make no view.
  const Tsid lonely = newTable("Lonely");
  const Tsid lonelyColumn = textColumn(lonely, "x");
  DynamicDataViewDefinition d;
  d.id = Tsid(1);
  d.columnIds = {playerName, lonelyColumn};
  d.transient = true;
  EXPECT_THROW(run([&] { return DynamicTableDataView::build(source, d, false); }), ds::InvalidDataViewException);
  d.columnIds = {playerName, clubName};
  d.readOnly = true;
  auto v = run([&] { return DynamicTableDataView::build(source, d, false); });
  EXPECT_TRUE(v->readOnly);
  EXPECT_THROW(run([&] { return v->createTabularRow(); }), ds::DataSourceStateError);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

TEST_F(DataViewTest, TheDataSourceSharesTheViewsItCreates) {
  auto made = run([&] {
    return source->createDataView({}, {playerName, clubName, playerName}, Tsid(9), "Squad", false, true);
  });
  auto view = std::dynamic_pointer_cast<DynamicTableDataView>(made);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->columnIds, (std::vector<Tsid>{playerName, clubName})) << "repeated columns once";
  EXPECT_EQ(view->name, "Squad-1");
  EXPECT_EQ(source->usageCount(view->id), 1);
  auto heard = watch<ds::DataViewEventPtr>([&] { return view->watch(); });
  view->close();
  EXPECT_FALSE(source->usageCount(view->id));
  EXPECT_THROW(run([&] { return source->createDataView({}, {playerName}, Tsid(9), "Squad", false, false); }),
               ds::UnimplementedError)
      << "a view to keep is refused until views are stored";
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
