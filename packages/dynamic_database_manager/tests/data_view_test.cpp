// Data views over three joined user-defined tables on a real encrypted file: rows and cells, filters in SQL,
// writes from elsewhere followed on the rows already handed out, saving new and changed rows, table rows, and the
// refusals of invalid and read-only views.

#include "data_view_fixture.h"

#include <gmock/gmock.h>

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/data_sources/filters/filter_value.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;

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
  // Accented capitals typed either way find the same player.
  contract(player("\u00c1lvaro", porto, 5), "2030");
  const std::vector<Case> accented{
      {"contains, typed in capitals", b.like(playerName, literal(ds::FilterRawValue(std::string("\u00c1LV")))),
       {"\u00c1lvaro"}},
      {"contains, typed in small letters", b.like(playerName, literal(ds::FilterRawValue(std::string("\u00e1lv")))),
       {"\u00c1lvaro"}},
      {"equals in another case", b.equals(playerName, literal(ds::FilterRawValue(std::string("\u00c1LVARO")))),
       {"\u00c1lvaro"}},
  };
  for (const auto& c : accented) {
    SCOPED_TRACE(c.name);
    run([&] { return v->setFilter(c.filter); });
    EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName), c.players);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)), 2);
}

// A formula's result as a filter value: every set() reaches the watches of that formula.
class FormulaResults : public ds::DynamicFilterResolver {
 public:
  void set(Tsid coordinate, std::int64_t value) {
    results_.insert_or_assign(coordinate, value);
    for (auto& c : watches_[coordinate])
      if (!c.isClosed()) c.add(current(coordinate));
  }
  Future<ds::DynamicFilterResolverResult> resolve(std::optional<Tsid> id, persistence::ValueType) override {
    return Future<ds::DynamicFilterResolverResult>::value(current(id));
  }
  platform::async::Stream<ds::DynamicFilterResolverResult> watch(std::optional<Tsid> id, persistence::ValueType) override {
    platform::async::StreamController<ds::DynamicFilterResolverResult> c;
    c.add(current(id));
    if (id) watches_[*id].push_back(c);
    return c.stream();
  }
  Future<void> delete_(std::optional<Tsid>) override { return Future<void>::value(); }
  Future<std::optional<Tsid>> clone(std::optional<Tsid> id, ds::TsidMap) override {
    return Future<std::optional<Tsid>>::value(id);
  }
  Future<Tsid> commitArtifactByResolverMetadata(ds::DynamicFilterResolverMetadata m) override {
    return Future<Tsid>::value(m.artifactCoordinateId.value_or(Tsid(1)));
  }
  std::string localizedName(const core::Locale&) const override { return "Formula"; }

 private:
  ds::DynamicFilterResolverResult current(std::optional<Tsid> id) const {
    auto it = id ? results_.find(*id) : results_.end();
    if (it == results_.end()) return ds::DynamicFilterResolverError{"Formula not found"};
    return ds::DynamicFilterResolverValue{ds::FilterRawValue(it->second)};
  }
  std::map<Tsid, std::int64_t> results_;
  std::map<Tsid, std::vector<platform::async::StreamController<ds::DynamicFilterResolverResult>>> watches_;
};

// A filter whose value is a formula's result: when that result changes, the view forgets its rows and says so, and
// a read already under way when it changes keeps nothing of what it read under the old result.
TEST_F(DataViewTest, AFormulaInTheFilterThatChangesItsResultDropsTheRowsEvenDuringARead) {
  auto results = std::make_shared<FormulaResults>();
  auto services = std::make_shared<platform::locator::Locator>();
  services->registerSingleton<ds::DynamicFilterResolver>(results, "formula");
  {
    platform::async::Loop::Scope scope(host.loop);
    ds::FilterValueServices::install(services);
  }
  const Tsid formula(77);
  const auto setResult = [&](std::int64_t n) {
    platform::async::Loop::Scope scope(host.loop);
    results->set(formula, n);
  };
  setResult(10);
  const Tsid benfica = club("Benfica");
  contract(player("Ana", benfica, 12), "2027");
  contract(player("Rui", benfica, 3), "2026");
  contract(player("Eva", benfica, 30), "2029");
  auto v = view({termColumn, playerName, goalsColumn});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  const auto filterNotices = [&] {
    return std::count_if(heard.values->begin(), heard.values->end(), [](const ds::DataViewEventPtr& e) {
      auto updated = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataViewEvent>(e);
      return updated && updated->changed(ds::DataViewFieldKind::filter);
    });
  };
  ds::BaseFilterExpressionBuilder b;
  auto value = ds::ResolvedFilterValue::create("formula", persistence::ValueType::number, std::nullopt, formula);
  run([&] { return v->setFilter(b.greaterThan(goalsColumn, value)); });
  settleFor(3);
  EXPECT_EQ(filterNotices(), 1) << "the formula's first result is no change";
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName),
            (std::vector<std::string>{"Ana", "Eva"}));
  ASSERT_TRUE(v->hasCachedRows());

  setResult(20);
  ASSERT_TRUE(pumpUntil([&] { return !v->hasCachedRows(); }));
  EXPECT_EQ(filterNotices(), 2);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName), std::vector<std::string>{"Eva"});

  // The result changes while a read waits for the file: the read hands out, and keeps, what the new one gives.
  setResult(25);
  ASSERT_TRUE(pumpUntil([&] { return !v->hasCachedRows(); }));
  const std::vector<std::string> all{"Ana", "Eva", "Rui"};
  auto during = run([&] {
    auto reading = v->getTabularRows();
    results->set(formula, 2);
    return reading;
  });
  EXPECT_EQ(column(during, players, playerName), all);
  settleFor(3);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName), all);

  // Closed, the view no longer follows the formula.
  const auto before = filterNotices();
  {
    platform::async::Loop::Scope scope(host.loop);
    v->close();
  }
  setResult(100);
  settleFor(3);
  EXPECT_EQ(filterNotices(), before);
  cancel(heard);
  {
    platform::async::Loop::Scope scope(host.loop);
    ds::FilterValueServices::uninstall();
  }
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
  auto rowChanges = watch<DynamicTableValues>([&] { return handedOut->watchRowDataChanges(); });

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
  ASSERT_TRUE(pumpUntil([&] { return !rowChanges.values->empty(); })) << "the row tells its listeners";
  EXPECT_EQ(rowChanges.values->back().at(players).at(playerName), DynamicValue("Ana Maria"));
  cancel(rowChanges);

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

// A select column whose options are the rows of a table the view does not join: a change of those rows that
// changes the options reaches the view's holders as a change of its columns, and views opened later list them too.
TEST_F(DataViewTest, RowsOfATableThatFeedsAnOptionColumnChangeItsOptions) {
  // Made through the service: linking a column to a set needs the tables' coordinates.
  const Tsid towns = table(), people = table();
  const Tsid personName = textColumn(people, "name");
  const Tsid townName = textColumn(towns, "name"), townCode = textColumn(towns, "code");
  const Tsid porto = addRow(towns, {{townName, DynamicValue(std::string("Porto"))}});
  save(persistence::DynamicMultipleOption(Tsid(701), "Towns", Tsid(77), std::nullopt, std::nullopt, townName));
  const Tsid home = textColumn(people, "home", DynamicColumnType::singleSelect);
  link(home, Tsid(701));
  addRow(people, {{personName, DynamicValue(std::string("Ana"))}, {home, DynamicValue(persistence::DynamicList{DynamicValue(porto)})}});
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto v = view({personName, home});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  ASSERT_EQ(run([&] { return v->getTabularRows(); }).size(), 1u);
  auto labels = [&](const DynamicTableDataViewPtr& of) {
    std::vector<std::string> out;
    for (const auto& o : of->getColumn(home)->type.options) out.push_back(o.value);
    return out;
  };
  ASSERT_EQ(labels(v), std::vector<std::string>{"Porto"});
  auto write = [&](Tsid table, DynamicColumnValues values, bool insert) {
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    JoinMetadata alone{{}, {table}};
    run([&] {
      return insert ? rowOperations->insertRow(persistence::DynamicTableRow(t), alone)
                    : rowOperations->updateRow(persistence::DynamicTableRow(t), alone);
    });
  };
  const Tsid lisboa(nextRowId++);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> options;  // unchanged: no event
    bool rowShowsIt;                   // Ana's cell holds the changed option
  };
  for (const auto& c : std::vector<Case>{
           {"a new row of the feeding table",
            [&] { write(towns, {{idColumnOf(towns), lisboa}, {townName, DynamicValue(std::string("Lisboa"))}}, true); },
            {"Porto", "Lisboa"}, false},
           {"an option renamed in its row",
            [&] { write(towns, {{idColumnOf(towns), porto}, {townName, DynamicValue(std::string("Oporto"))}}, false); },
            {"Oporto", "Lisboa"}, true},
           {"another column of the feeding table",
            [&] { write(towns, {{idColumnOf(towns), porto}, {townCode, DynamicValue(std::string("OPO"))}}, false); },
            {"Oporto", "Lisboa"}, false},
           {"a table that neither feeds nor is joined",
            [&] { write(clubs, {{idColumnOf(clubs), Tsid(nextRowId++)}, {clubName, DynamicValue(std::string("Braga"))}}, true); },
            {"Oporto", "Lisboa"}, false}}) {
    SCOPED_TRACE(c.what);
    settle();
    const bool changes = labels(v) != c.options;
    heard.values->clear();
    c.change();
    auto columnsChanged = [&] {
      for (const auto& e : *heard.values)
        if (auto u = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataViewEvent>(e);
            u && u->changed(ds::DataViewFieldKind::columns))
          return true;
      return false;
    };
    if (changes) {
      ASSERT_TRUE(pumpUntil(columnsChanged));
    } else {
      settleFor(5);
      EXPECT_FALSE(columnsChanged());
    }
    EXPECT_EQ(labels(v), c.options);
    EXPECT_EQ(labels(view({personName, home}, false)), c.options) << "a view opened now";
    auto held = run([&] { return v->getTabularRows(); });
    ASSERT_EQ(held.size(), 1u);
    if (c.rowShowsIt) {
      ASSERT_TRUE(pumpUntil([&] { return !rowEvents(heard).empty(); }));
      EXPECT_EQ(rowEvents(heard).front().first, Op::update);
    } else {
      EXPECT_TRUE(rowEvents(heard).empty());
    }
    const auto cell = std::static_pointer_cast<DynamicDataViewTabularRow>(held[0])->read(people, home);
    EXPECT_NE(persistence::describe(cell).find(c.options.front()), std::string::npos) << persistence::describe(cell);
  }
  cancel(heard);
}

// The file replaced as a whole at the end of an initial sync names no row: rows the view handed out (tabular, one
// table's, a record's) show what is stored now, another device's value kept over this one's refused edit.
TEST_F(DataViewTest, AReplacedDatabaseShowsItsValuesInEveryRowHandedOut) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 1);
  contract(ana, "2027");
  auto v = view({termColumn, playerName, clubName});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto tabular = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(tabular.size(), 1u);
  auto handedOut = std::static_pointer_cast<DynamicDataViewTabularRow>(tabular[0]);
  auto clubRows = run([&] { return v->getTableData(clubs); });
  ASSERT_EQ(clubRows.size(), 1u);
  auto clubRow = std::static_pointer_cast<DynamicDataViewTableRow>(clubRows[0]);
  auto records = run([&] { return v->getGraphRows(players); });
  ASSERT_EQ(records.size(), 1u);

  // What the new file holds, written unannounced as the swap writes it.
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET " + "column_" + playerName.toDecimal() + " = 'Ana Maria'");
  execute("UPDATE " + persistence::dynamicTableName(clubs) + " SET " + "column_" + clubName.toDecimal() +
          " = 'SL Benfica'");
  settle();
  EXPECT_EQ(handedOut->read(players, playerName), DynamicValue("Ana")) << "nothing told yet";
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<core::DatabaseUpdateEvent>();
  }
  EXPECT_TRUE(pumpUntil([&] { return handedOut->read(players, playerName) == DynamicValue("Ana Maria"); }));
  EXPECT_EQ(handedOut->read(clubs, clubName), DynamicValue("SL Benfica"));
  EXPECT_TRUE(pumpUntil([&] { return clubRow->read(clubName) == DynamicValue("SL Benfica"); })) << "one table's row";
  EXPECT_TRUE(pumpUntil([&] {
    auto now = run([&] { return v->getGraphRows(players); });
    return now.size() == 1u &&
           std::static_pointer_cast<DynamicDataViewGraphRow>(now[0])->rootTableRow()->read(playerName) ==
               DynamicValue("Ana Maria");
  })) << "the record";
  EXPECT_EQ(std::static_pointer_cast<DynamicDataViewGraphRow>(records[0])->rootTableRow()->read(playerName),
            DynamicValue("Ana Maria"))
      << "the record an open form holds";
  EXPECT_FALSE(rowEvents(heard).empty()) << "the view says its rows changed";
  cancel(heard);
}

TEST_F(DataViewTest, ANewRowKeepsItsIdsSoTheNextSaveUpdatesIt) {
  auto v = view({playerName, clubName}, false);
  auto created = run([&] { return v->createTabularRow(std::nullopt, false); });
  auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(created);
  EXPECT_TRUE(row->transient());
  // Over both tables: the stored values in one map, and the same with the unsaved changes.
  auto in = [](const DynamicColumnValues& values, Tsid column) {
    auto found = values.find(column);
    return found == values.end() ? DynamicValue() : found->second;
  };
  run([&] { return row->updateValue(players, playerName, DynamicValue("Ana")); });
  run([&] { return row->updateValue(clubs, clubName, DynamicValue("Benfica")); });
  EXPECT_EQ(in(row->dirtyDataByColumnId(), playerName), DynamicValue("Ana"));
  EXPECT_EQ(in(row->dirtyDataByColumnId(), clubName), DynamicValue("Benfica"));
  EXPECT_TRUE(in(row->dataByColumnId(), playerName).isNull()) << "nothing stored yet";
  EXPECT_TRUE(in(row->dataByColumnId(), clubName).isNull());
  run([&] { return row->save(); });
  EXPECT_FALSE(row->transient());
  EXPECT_EQ(in(row->dataByColumnId(), playerName), DynamicValue("Ana"));
  EXPECT_EQ(in(row->dataByColumnId(), clubName), DynamicValue("Benfica"));
  const auto id = row->rowId();
  run([&] { return row->updateValue(players, playerName, DynamicValue("Ana Maria")); });
  EXPECT_EQ(in(row->dataByColumnId(), playerName), DynamicValue("Ana")) << "until it is saved";
  EXPECT_EQ(in(row->dirtyDataByColumnId(), playerName), DynamicValue("Ana Maria"));
  run([&] { return row->save(); });
  EXPECT_EQ(in(row->dataByColumnId(), playerName), DynamicValue("Ana Maria"));
  EXPECT_EQ(row->rowId(), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players)), 1) << "updated, not added";
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)), 1);
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(column(rows, players, playerName), std::vector<std::string>{"Ana Maria"});
  EXPECT_EQ(rows[0]->rowId(), id);
}

// The ids a cell key is made of are those the row id names, read as numbers in column order, whatever state the
// row is in: stored rows of the join, a new row before and after it is saved.
TEST_F(DataViewTest, CellKeysHoldTheRowIdsIdsInEveryStateOfTheRow) {
  const Tsid benfica = club("Benfica");
  contract(player("Ana", benfica, 12), "2027");
  contract(player("Rui", club("Porto"), 3), "2026");
  auto v = view({termColumn, playerName, clubName}, false);
  // The row id's own form: each named value that reads as a number, in the order of the columns.
  auto namedIds = [](const DynamicDataViewTabularRow& row) {
    std::vector<Tsid> out;
    for (const auto& [column, value] : row.internalRowId().idByColumn) {
      if (!value.is_string()) continue;
      try {
        out.push_back(Tsid(std::stoll(value.get<std::string>())));
      } catch (const std::exception&) {
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::shared_ptr<DynamicDataViewTabularRow>>> rows;
  for (const auto& r : run([&] { return v->getTabularRows(); })) {
    rows.emplace_back("stored", std::static_pointer_cast<DynamicDataViewTabularRow>(r));
  }
  ASSERT_EQ(rows.size(), 2u);
  // A new row of players and their clubs.
  auto squad = view({playerName, clubName}, false);
  auto fresh =
      std::static_pointer_cast<DynamicDataViewTabularRow>(run([&] { return squad->createTabularRow(std::nullopt, false); }));
  rows.emplace_back("new", fresh);
  for (const auto& [state, row] : rows) {
    SCOPED_TRACE(state);
    EXPECT_EQ(row->rowIdsForCellKeys(), namedIds(*row));
  }
  EXPECT_EQ(rows[0].second->rowIdsForCellKeys().size(), 3u) << "one id per table";
  // Keys read before the row is saved hold the ids it has then.
  for (const auto& cell : fresh->cells()) {
    EXPECT_EQ(run([&] { return cell->key(); }), cellKey(namedIds(*fresh), cell->columnId()));
  }
  run([&] { return fresh->updateValue(players, playerName, DynamicValue("Eva")); });
  run([&] { return fresh->updateValue(clubs, clubName, DynamicValue("Braga")); });
  run([&] { return fresh->save(); });
  EXPECT_EQ(fresh->rowIdsForCellKeys(), namedIds(*fresh));
  EXPECT_EQ(fresh->rowIdsForCellKeys().size(), 2u) << "the saved tables' ids";
  for (const auto& cell : fresh->cells()) {
    EXPECT_EQ(run([&] { return cell->key(); }), cellKey(namedIds(*fresh), cell->columnId()));
  }
  // A stored row whose values are taken again with another club's id: its cells' keys, read before, follow.
  auto stored = rows[0].second;
  const auto before = run([&] { return stored->cells().front()->key(); });
  auto values = stored->values();
  values[clubs][idColumnOf(clubs)] = DynamicValue(Tsid(987654321));
  stored->updateData(values);
  for (const auto& cell : stored->cells()) {
    EXPECT_EQ(run([&] { return cell->key(); }), cellKey(namedIds(*stored), cell->columnId()));
  }
  EXPECT_NE(run([&] { return stored->cells().front()->key(); }), before);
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

// A new table row holds every shown column of its table, empty; a table the view shows nothing of gets no row.
// Deleting a row the view does not hold (gone meanwhile) is no failure and touches nothing.
TEST_F(DataViewTest, NewTableRowsAndDeletesOfRowsNotHeld) {
  const Tsid benfica = club("Benfica");
  player("Ana", benfica, 1);
  auto v = view({playerName, goalsColumn});
  auto added = std::static_pointer_cast<DynamicDataViewTableRow>(run([&] { return v->createTableDataRow(players); }));
  const auto& data = added->data();
  for (Tsid shown : {playerName, goalsColumn}) {
    auto at = data.find(shown);
    ASSERT_NE(at, data.end()) << "column " << shown.toDecimal();
    EXPECT_TRUE(at->second.isNull());
  }
  EXPECT_TRUE(added->read(idColumnOf(players)).is<Tsid>());
  try {
    run([&] { return v->createTableDataRow(clubs); });
    ADD_FAILURE() << "a table the view shows no column of made a row";
  } catch (const ds::DataSourceArgumentError& e) {
    EXPECT_EQ(std::string(e.what()), "No columns found for table " + clubs.toDecimal());
  }

  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 1u);
  auto gone = rows[0]->internalRowId();
  for (auto& [column, value] : gone.idByColumn) value = "987654321";
  EXPECT_NO_THROW(run([&] { return v->remove(gone.toJsonString()); }));
  EXPECT_EQ(run([&] { return v->getTabularRows(); }).size(), 1u);
  run([&] { return v->remove(rows[0]->rowId()); });
  ASSERT_TRUE(pumpUntil([&] { return run([&] { return v->getTabularRows(); }).empty(); }));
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

  // A row this view did not make, or none, is refused rather than said saved.
  struct ForeignRow : ds::DataViewTabularRow {
    bool saved = false;
    std::shared_ptr<ds::DataView> dataView() const override { return nullptr; }
    bool transient() const override { return true; }
    bool autoSave() const override { return false; }
    std::vector<ds::DataViewCellPtr> cells() override { return {}; }
    std::string rowId() const override { return "{}"; }
    ds::DynamicDataViewRowId internalRowId() const override { return {}; }
    Future<void> save() override {
      saved = true;
      return Future<void>::value();
    }
    Future<void> remove() override { return Future<void>::value(); }
    Future<void> updateValue(Tsid, Tsid, DynamicValue) override { return Future<void>::value(); }
  };
  auto foreign = std::make_shared<ForeignRow>();
  for (const ds::DataViewTabularRowPtr& row : std::vector<ds::DataViewTabularRowPtr>{foreign, nullptr}) {
    try {
      run([&] { return v->save(row); });
      ADD_FAILURE() << "saved";
    } catch (const ds::DataSourceArgumentError& e) {
      EXPECT_STREQ(e.what(), "DataViewRow is not a DynamicDataViewRowMixin");
    }
  }
  EXPECT_FALSE(foreign->saved);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

TEST_F(DataViewTest, AViewReachesOnlyItsOwnJoinedTablesFromTheMainTable) {
  struct Case {
    const char* what;
    std::vector<Tsid> columns;
    Tsid main;
    std::set<Tsid> reached;
  };
  const Case cases[] = {
      {"players and clubs from players", {playerName, clubName}, players, {players, clubs}},
      {"the same from clubs", {playerName, clubName}, clubs, {clubs, players}},
      {"a main table the view does not hold", {playerName, clubName}, contracts, {}},
      {"contracts and players: clubs stay out", {termColumn, playerName}, contracts, {contracts, players}},
  };
  for (const auto& c : cases) {
    auto v = view(c.columns, false);
    auto reached = run([&] { return v->getTablesIdsReachableFrom(c.main); });
    EXPECT_EQ(std::set<Tsid>(reached.begin(), reached.end()), c.reached) << c.what;
    EXPECT_EQ(reached.size(), c.reached.size()) << c.what << ": no repeats";
  }
  // The source, unlike a view, reaches every joined table.
  auto all = run([&] { return source->getTablesIdsReachableFrom(contracts); });
  EXPECT_EQ(std::set<Tsid>(all.begin(), all.end()), (std::set<Tsid>{contracts, players, clubs}));
}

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

namespace veltra::dynamic_database_manager {
namespace {

// Several columns of one table with each row's group from one read: per group, what a read of each column under
// an equality filter on the group column gives, also under the view's own filter and with a row the join repeats.
TEST_F(DataViewTest, GroupedRowsGiveEachGroupWhatItsEqualityFilterReads) {
  const Tsid benfica = club("Benfica"), porto = club("Porto");
  const Tsid ana = player("Ana", benfica, 12), rui = player("Rui", benfica, 20);
  player("Eva", porto, 30);
  player("Zoe", porto, 2);  // left out by the view's filter
  contract(ana, "2027");
  contract(ana, "2028");
  contract(rui, "2026");
  auto v = view({termColumn, playerName, goalsColumn, clubName});
  ds::BaseFilterExpressionBuilder b;
  run([&] { return v->setFilter(b.greaterThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(10))))); });
  std::map<Tsid, ds::FlatColumnPath> paths;
  for (const auto& c : run([&] { return v->getFlatColumns(); })) paths[c.column->id] = c.path;
  ASSERT_TRUE(paths.count(playerName) && paths.count(goalsColumn) && paths.count(clubName));
  auto rows = run([&] {
    return v->getRowValuesGroupedBy({paths[playerName], paths[goalsColumn]}, paths[clubName], nullptr);
  });
  EXPECT_EQ(
      std::count_if(rows.begin(), rows.end(), [&](const GroupedRowValues& r) { return r.rowId == ana.toDecimal(); }), 2)
      << "once per contract";
  for (const auto& r : rows) EXPECT_NE(r.values[0], DynamicValue(std::string("Zoe"))) << "the view's filter holds";
  using Cells = std::set<std::pair<std::string, std::string>>;
  for (const std::string club : {"Benfica", "Porto"}) {
    auto filter = b.equals(clubName, literal(ds::FilterRawValue(club)));
    for (std::size_t i = 0; i < 2; ++i) {
      const Tsid column = i == 0 ? playerName : goalsColumn;
      Cells grouped, filtered;
      for (const auto& r : rows)
        if (r.group == DynamicValue(club)) grouped.insert({r.rowId, persistence::describe(r.values[i])});
      for (const auto& value : run([&] { return v->getValuesByColumnPath(paths[column], filter); }))
        filtered.insert({static_cast<const DynamicColumnValue&>(*value).rowId, persistence::describe(value->value())});
      EXPECT_EQ(grouped, filtered) << club << " " << i;
      EXPECT_FALSE(grouped.empty()) << club;
    }
  }
  // Without a group: the same rows, no group value.
  auto plain = run([&] { return v->getRowValuesGroupedBy({paths[playerName]}, std::nullopt, nullptr); });
  EXPECT_EQ(plain.size(), rows.size());
  for (const auto& r : plain) EXPECT_TRUE(r.group.isNull());
  // Paths of different tables are refused.
  EXPECT_THROW(run([&] {
                 return v->getRowValuesGroupedBy({paths[playerName], paths[clubName]}, std::nullopt, nullptr);
               }),
               ds::DataSourceArgumentError);
}

// The grouped read makes the common cells itself: for cells of every kind a column can hold, and stored forms other
// than its own, it gives what the whole rows' mapping gives, as a column's cell and as the rows' group.
TEST_F(DataViewTest, GroupedCellsOfEveryStoredFormAreWhatTheRowsMappingGives) {
  const Tsid real = textColumn(players, "real", DynamicColumnType::decimalNumber);
  const Tsid flag = textColumn(players, "flag", DynamicColumnType::boolean);
  const Tsid ref = textColumn(players, "ref", DynamicColumnType::tsid);
  const Tsid day = textColumn(players, "day", DynamicColumnType::date);
  const Tsid benfica = club("Benfica");
  struct Case {
    Tsid column;
    const char* stored;  // an SQL literal
  } cases[] = {
      {playerName, "'Ana'"}, {playerName, "42"}, {playerName, "2.5"}, {playerName, "NULL"}, {playerName, "''"},
      {goalsColumn, "7"},    {goalsColumn, "'8'"}, {goalsColumn, "NULL"}, {goalsColumn, "-9000000000"},
      {real, "1.5"},         {real, "3"},          {real, "NULL"},
      {flag, "1"},           {flag, "0"},          {flag, "'yes'"},      {flag, "NULL"},
      {ref, "123"},          {ref, "'456'"},       {ref, "NULL"},
      {day, "86400000000"},  {day, "NULL"},
  };
  const std::string table = persistence::dynamicTableName(players), id = sqlColumn(players, "id");
  for (const auto& c : cases) {
    const Tsid row = player("P", benfica, 1);
    execute("UPDATE " + table + " SET column_" + c.column.toDecimal() + " = " + c.stored + " WHERE " + id + " = " +
            row.toDecimal());
  }
  auto v = view({playerName, goalsColumn, real, flag, ref, day, clubName});
  std::map<Tsid, ds::FlatColumnPath> paths;
  for (const auto& f : run([&] { return v->getFlatColumns(); })) paths[f.column->id] = f.path;
  for (Tsid column : {playerName, goalsColumn, real, flag, ref, day}) {
    ASSERT_TRUE(paths.count(column));
    std::map<std::string, DynamicValue> grouped, mapped;
    for (const auto& r : run([&] { return v->getRowValuesGroupedBy({paths[column]}, paths[clubName], nullptr); }))
      grouped[r.rowId] = r.values[0];
    for (const auto& value : run([&] { return v->getValuesByColumnPath(paths[column], nullptr); }))
      mapped[static_cast<const DynamicColumnValue&>(*value).rowId] = value->value();
    EXPECT_EQ(grouped.size(), std::size(cases)) << column.toDecimal();
    EXPECT_EQ(grouped, mapped) << column.toDecimal();
    // The same column as the rows' group too, after another column: the group is that column's cell of the row.
    std::map<std::string, DynamicValue> groups;
    auto withGroup = [&] { return v->getRowValuesGroupedBy({paths[goalsColumn], paths[column]}, paths[column], nullptr); };
    for (const auto& r : run(withGroup)) {
      EXPECT_EQ(r.group, r.values[1]) << column.toDecimal() << " row " << r.rowId;
      groups[r.rowId] = r.group;
    }
    EXPECT_EQ(groups, mapped) << column.toDecimal();
  }
}

// A table read alone and unfiltered skips the join: each of its rows once, those without related rows included;
// a filter or a group column in a related table still reads through the join.
TEST_F(DataViewTest, AnUnfilteredReadOfOneTableGivesEachRowOnceAndAFilterStillJoins) {
  const Tsid benfica = club("Benfica"), porto = club("Porto"), sporting = club("Sporting");
  player("Ana", benfica, 12);
  player("Rui", benfica, 20);
  player("Eva", porto, 3);
  auto v = view({playerName, goalsColumn, clubName});
  std::map<Tsid, ds::FlatColumnPath> paths;
  for (const auto& c : run([&] { return v->getFlatColumns(); })) paths[c.column->id] = c.path;
  ASSERT_TRUE(paths.count(clubName) && paths.count(playerName) && paths.count(goalsColumn));
  using Cells = std::multiset<std::pair<std::string, std::string>>;
  auto grouped = [&](std::optional<ds::FlatColumnPath> group, ds::FilterExpressionPtr f) {
    Cells out;
    for (const auto& r : run([&] { return v->getRowValuesGroupedBy({paths[clubName]}, group, f); }))
      out.insert({r.rowId, persistence::describe(r.values[0])});
    return out;
  };
  auto values = [&](ds::FilterExpressionPtr f) {
    Cells out;
    for (const auto& value : run([&] { return v->getValuesByColumnPath(paths[clubName], f); }))
      out.insert({static_cast<const DynamicColumnValue&>(*value).rowId, persistence::describe(value->value())});
    return out;
  };
  auto cell = [](Tsid row, const char* name) {
    return std::make_pair(row.toDecimal(), persistence::describe(DynamicValue(std::string(name))));
  };
  const Cells everyClub{cell(benfica, "Benfica"), cell(porto, "Porto"), cell(sporting, "Sporting")};
  EXPECT_EQ(grouped(std::nullopt, nullptr), everyClub);
  EXPECT_EQ(values(nullptr), everyClub);

  ds::BaseFilterExpressionBuilder b;
  auto scorers = b.greaterThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(10))));
  EXPECT_EQ(grouped(std::nullopt, scorers), (Cells{cell(benfica, "Benfica"), cell(benfica, "Benfica")}))
      << "once per player the filter keeps";
  EXPECT_EQ(values(scorers), Cells{cell(benfica, "Benfica")});
  EXPECT_EQ(grouped(paths[playerName], nullptr).size(), 4u) << "the players' rows, and Sporting's with none";
  run([&] { return v->setFilter(scorers); });
  EXPECT_EQ(values(nullptr), Cells{cell(benfica, "Benfica")}) << "the view's own filter joins too";
}

TEST_F(DataViewTest, AFilterOnATableOutsideTheViewJoinsTheNearestPathToIt) {
  const Tsid benfica = club("Benfica"), porto = club("Porto");
  const Tsid ana = player("Ana", benfica, 12), rui = player("Rui", porto, 3), eva = player("Eva", porto, 30);
  contract(ana, "2027");
  contract(ana, "2027");
  contract(rui, "2026");
  contract(eva, "2027");
  const Tsid elsewhere = newTable("Stadiums");
  const Tsid city = textColumn(elsewhere, "city");
  addRow(elsewhere, {{city, DynamicValue(std::string("Porto"))}});

  ds::BaseFilterExpressionBuilder b;
  auto text = [&](Tsid column, const char* value) {
    return b.equals(column, literal(ds::FilterRawValue(std::string(value))));
  };
  struct Case {
    const char* what;
    std::vector<Tsid> columns;
    ds::FilterExpressionPtr filter;
    Tsid shownTable, shownColumn;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases{
      {"the club of a contract's player", {termColumn, playerName}, text(clubName, "Porto"), players, playerName,
       {"Eva", "Rui"}},
      {"a player with two such contracts comes once", {playerName}, text(termColumn, "2027"), players, playerName,
       {"Ana", "Eva"}},
      {"two relations away", {clubName}, text(termColumn, "2027"), clubs, clubName, {"Benfica", "Porto"}},
      {"with a condition on the view too", {playerName, goalsColumn},
       b.and_({text(termColumn, "2027"), b.greaterThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(20))))}),
       players, playerName, {"Eva"}},
      {"a table no relation reaches", {playerName}, text(city, "Porto"), players, playerName, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = view(c.columns, false);
    run([&] { return v->setFilter(c.filter); });
    auto rows = run([&] { return v->getTabularRows(); });
    auto shown = column(rows, c.shownTable, c.shownColumn);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown);
    const std::map<Tsid, Tsid> tableOf{
        {termColumn, contracts}, {playerName, players}, {goalsColumn, players}, {clubName, clubs}};
    std::set<Tsid> own;
    for (Tsid column : c.columns) own.insert(tableOf.at(column));
    for (const auto& r : rows)
      for (const auto& [table, _] : std::static_pointer_cast<DynamicDataViewTabularRow>(r)->values())
        EXPECT_TRUE(own.count(table)) << "only the view's tables give values, not " << table.toDecimal();
  }

  // The rows of one table of the view follow the same filter.
  auto v = view({termColumn, playerName}, false);
  run([&] { return v->setFilter(text(clubName, "Porto")); });
  std::vector<Tsid> ids;
  for (const auto& r : run([&] { return v->getTableData(players); })) {
    const auto id = std::static_pointer_cast<DynamicDataViewTableRow>(r)->read(idColumnOf(players));
    if (id.is<Tsid>()) ids.push_back(id.get<Tsid>());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<Tsid>{std::min(rui, eva), std::max(rui, eva)}));

  // The column values and the row at a position follow it too: Ana, with two such contracts, counts once.
  auto byTerm = view({playerName}, false);
  run([&] { return byTerm->setFilter(text(termColumn, "2027")); });
  std::vector<std::string> names;
  for (const auto& value : run([&] { return byTerm->fetchColumnValues(playerName); }))
    names.push_back(std::get<DynamicValue>(value).get<std::string>());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Eva"}));
  std::vector<Tsid> positions;
  for (std::int64_t i = 0; i < 3; ++i) {
    auto row = run([&] { return byTerm->getTableDataRowByIndex(players, i, false); });
    if (row) positions.push_back(std::static_pointer_cast<DynamicDataViewTableRow>(row)->read(idColumnOf(players)).get<Tsid>());
  }
  EXPECT_EQ(positions, (std::vector<Tsid>{ana, eva})) << "in key order, each once, nothing past the last";
}

// A fetched row holds the selected columns and the keys naming its rows, nothing else; a row saved from the view
// leaves the columns it does not show as they were stored.
TEST_F(DataViewTest, FetchedRowsHoldOnlyTheSelectedColumnsAndTheirKeys) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 12);
  contract(ana, "2027");
  auto v = view({termColumn, playerName}, false);
  auto columnNamed = [&](Tsid table, const std::string& name) {
    for (const auto& c : v->allColumns)
      if (c->tableId == table && c->name == name) return c->id;
    ADD_FAILURE() << "no column " << name;
    return Tsid(0);
  };
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 1u);
  const auto& values = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0])->values();
  std::set<Tsid> tables;
  for (const auto& [table, _] : values) tables.insert(table);
  EXPECT_EQ(tables, (std::set<Tsid>{contracts, players}));
  struct Held {
    Tsid table, column;
    bool held;
  };
  const std::vector<Held> cases{
      {players, playerName, true},
      {contracts, termColumn, true},
      {players, idColumnOf(players), true},
      {contracts, idColumnOf(contracts), true},
      {contracts, playerKey, true},
      {players, clubKey, true},  // a key of a relation the view does not join
      {players, goalsColumn, false},
      {players, columnNamed(players, "created_at"), false},
      {players, columnNamed(players, "updated_at"), false},
      {contracts, columnNamed(contracts, "created_by_artifact_coordinate_id"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column.toDecimal());
    const auto table = values.find(c.table);
    ASSERT_NE(table, values.end());
    EXPECT_EQ(table->second.contains(c.column), c.held);
  }

  auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0]);
  run([&] { return row->updateValue(players, playerName, DynamicValue("Ana Maria")); });
  run([&] { return row->save(); });
  const std::string playersTable = persistence::dynamicTableName(players);
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + playersTable + " WHERE " + sqlColumn(players, "goals") + " = 12"), 1)
      << "the goals the view does not show stay";
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + playersTable + " WHERE " + sqlColumn(players, "player") + " = 'Ana Maria'"), 1);
}

TEST_F(DataViewTest, AChangeReachesEveryRowHoldingItAndOnlyThose) {
  const Tsid benfica = club("Benfica"), porto = club("Porto");
  const Tsid ana = player("Ana", benfica, 12), rui = player("Rui", benfica, 20), eva = player("Eva", porto, 30);
  for (Tsid p : {ana, rui, eva}) contract(p, "2027");
  auto v = view({termColumn, playerName, goalsColumn, clubName});
  ds::BaseFilterExpressionBuilder b;
  run([&] { return v->setFilter(b.greaterThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(10))))); });
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 3u);
  // Written as a view writes: with the row's key, so only the rows holding it are read again.
  auto update = [&](Tsid table, DynamicColumnValues values) {
    const Tsid id = values.at(idColumnOf(table)).get<Tsid>();
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    persistence::DynamicTableRow row(t, std::nullopt, persistence::DynamicPrimaryKeys{{table, {{idColumnOf(table), id}}}});
    run([&] { return rowOperations->updateRow(row, JoinMetadata{{}, {table}}); });
  };
  // A club renamed: both of its rows are updated, Eva's row is not touched.
  update(clubs, {{idColumnOf(clubs), benfica}, {clubName, DynamicValue("SL Benfica")}});
  ASSERT_TRUE(pumpUntil([&] { return rowEvents(heard).size() >= 2; }));
  settle();
  auto events = rowEvents(heard);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, Op::update);
  EXPECT_EQ(events[1].first, Op::update);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), clubs, clubName),
            (std::vector<std::string>{"Porto", "SL Benfica", "SL Benfica"}));
  // A row that no longer passes the filter leaves the view.
  update(players, {{idColumnOf(players), rui}, {playerName, DynamicValue("Rui")}, {goalsColumn, DynamicValue(1)},
                   {clubKey, benfica}});
  ASSERT_TRUE(pumpUntil([&] { return rowEvents(heard).size() >= 3; }));
  EXPECT_EQ(rowEvents(heard).back().first, Op::delete_);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), players, playerName),
            (std::vector<std::string>{"Ana", "Eva"}));
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

TEST_F(DataViewTest, TenThousandJoinedRowsAreReadFilteredAndFollowed) {
  const Tsid benfica = club("Benfica");
  fillPlayers(10000, benfica);
  auto v = view({termColumn, playerName, goalsColumn, clubName});
  EXPECT_EQ(run([&] { return v->getTabularRows(); }).size(), 10000u);
  ds::BaseFilterExpressionBuilder b;
  run([&] { return v->setFilter(b.greaterOrEqualsThan(goalsColumn, literal(ds::FilterRawValue(std::int64_t(30))))); });
  auto rows = run([&] { return v->getTabularRows(); });
  EXPECT_EQ(rows.size(), 2500u) << "goals 30 to 39 of every 40";
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  // Player 100001 has 1 goal: raised to 35 it enters the view.
  persistence::DynamicTableValues t;
  t[players] = DynamicColumnValues{{idColumnOf(players), Tsid(100001)}, {goalsColumn, DynamicValue(35)}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {players}}); });
  ASSERT_TRUE(pumpUntil([&] { return !rowEvents(heard).empty(); }));
  EXPECT_EQ(rowEvents(heard).front().first, Op::insert);
  EXPECT_EQ(run([&] { return v->getTabularRows(); }).size(), 2501u);
  // The rows that come in stand where a fresh read of the view puts them: one found by its key, and many at once
  // after a change told without a key (all rows compared).
  auto order = [&](const std::vector<ds::DataViewTabularRowPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r->rowId());
    return out;
  };
  EXPECT_EQ(order(run([&] { return v->getTabularRows(); })), order(run([&] { return v->fetchFilteredTabularRows(); })));
  const std::string goals = sqlColumn(players, "goals"), playersTable = persistence::dynamicTableName(players);
  execute("UPDATE " + playersTable + " SET " + goals + " = 31 WHERE " + goals + " < 30 AND " + sqlColumn(players, "id") +
          " BETWEEN 100002 AND 100200");
  const auto expected = static_cast<std::size_t>(count("SELECT COUNT(*) FROM " + playersTable + " WHERE " + goals + " >= 30"));
  ASSERT_GT(expected, 2501u + 100u);
  t[players] = DynamicColumnValues{{idColumnOf(players), Tsid(100001)}, {goalsColumn, DynamicValue(36)}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {players}}); });
  ASSERT_TRUE(pumpUntil([&] { return run([&] { return v->getTabularRows(); }).size() == expected; }));
  EXPECT_EQ(order(run([&] { return v->getTabularRows(); })), order(run([&] { return v->fetchFilteredTabularRows(); })));
  // One row in the middle falls below the filter: it alone goes, the others stay the objects handed out, in order.
  const auto before = run([&] { return v->getTabularRows(); });
  std::vector<ds::DataViewTabularRowPtr> staying;
  for (const auto& r : before)
    if (std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(players, idColumnOf(players)) !=
        DynamicValue(Tsid(105035)))
      staying.push_back(r);
  ASSERT_EQ(staying.size(), before.size() - 1) << "player 105035 (35 goals) is in the view";
  t[players] = DynamicColumnValues{{idColumnOf(players), Tsid(105035)}, {goalsColumn, DynamicValue(2)}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {players}}); });
  ASSERT_TRUE(pumpUntil([&] { return run([&] { return v->getTabularRows(); }).size() == staying.size(); }));
  EXPECT_EQ(run([&] { return v->getTabularRows(); }), staying);
  EXPECT_EQ(order(run([&] { return v->getTabularRows(); })), order(run([&] { return v->fetchFilteredTabularRows(); })));
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

TEST_F(StoredDataViewTest, StoredViewsAreSharedFollowedAndDeleted) {
  const Tsid benfica = club("Benfica");
  contract(player("Ana", benfica, 3), "2027");
  auto first = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, {playerName, clubName}, Tsid(9), "Squad", false, false); }));
  auto second = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, {playerName}, Tsid(9), "Squad", false, false); }));
  EXPECT_EQ(first->name, "Squad-1");
  EXPECT_EQ(second->name, "Squad-2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views"), 2);
  auto coordinate = run([&] { return first->getArtifactCoordinateId(); });
  ASSERT_TRUE(coordinate);
  // Its coordinate is the view's, under the module's root path like every artifact but the tables themselves.
  EXPECT_EQ(count("SELECT COUNT(*) FROM references_manager__artifact_coordinates WHERE id = " + coordinate->toDecimal() +
                  " AND artifact_id = " + first->id.toDecimal() +
                  " AND module = 'dynamic_database' AND module_artifact_type = 'data_view_dynamic_table' AND path = '/'"),
            1);

  // Asked for by its coordinate, the open view is shared, not loaded again.
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(*coordinate); }), first);
  EXPECT_EQ(source->usageCount(first->id), 2);

  // The stored row read back builds the same view, filter included.
  ds::BaseFilterExpressionBuilder b;
  run([&] { return first->setFilter(b.like(playerName, literal(ds::FilterRawValue(std::string("An"))))); });
  auto lines = run([&] { return source->getDisplayableFiltersForDataView(first->id); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->filter->columnId(), playerName);

  // Another window renames it: the open view follows.
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto heard = watch<ds::DataViewEventPtr>([&] { return first->watch(); });
  auto definition = run([&] { return repository->getDynamicTableDataView(first->id); });
  ASSERT_TRUE(definition);
  definition->name = "First team";
  auto copy = run([&] { return DynamicTableDataView::build(source, *definition, false); });
  run([&] { return repository->updateDynamicDataView(*copy); });
  ASSERT_TRUE(pumpUntil([&] { return first->name == "First team"; }));
  ASSERT_FALSE(heard.values->empty());
  auto updated = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataViewEvent>(heard.values->back());
  ASSERT_TRUE(updated);
  EXPECT_TRUE(updated->changed(ds::DataViewFieldKind::name));

  // Deleted elsewhere: the open view learns it is gone; the coordinate no longer finds it.
  run([&] { return source->softDeleteDataView(first->id); });
  ASSERT_TRUE(pumpUntil([&] { return !first->isValid(); }));
  EXPECT_TRUE(std::dynamic_pointer_cast<const ds::InvalidDataViewStateEvent>(heard.values->back()));
  first->close();
  first->close();
  EXPECT_FALSE(source->usageCount(first->id));
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(*coordinate); }), nullptr);
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

// What a change made elsewhere tells an open view's holders: the rename of any table, the view's own or not; through
// the stored row, the fields that changed, the export marks as "other", with the rows read again; and for a stored
// row equal to the view (its own write coming back), nothing: the rows handed out stay.
TEST_F(StoredDataViewTest, ChangesMadeElsewhereReachTheHoldersAsTheFieldsTheyChanged) {
  contract(player("Ana", club("Benfica"), 3), "2027");
  auto v = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, {playerName, clubName}, Tsid(9), "Squad", false, false); }));
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  const Tsid apart = newTable("Lonely");
  settle();
  run([&] { return service->updateTableName(apart, "Apart"); });
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& e : *heard.values)
      if (auto t = std::dynamic_pointer_cast<const ds::TableNameUpdatedDataViewEvent>(e))
        if (t->tableId == apart && t->name == "Apart") return true;
    return false;
  })) << "a table the view does not join";

  // A column's rename is a change of the view's columns only when the view shows that column.
  for (const auto& [what, renamed, name, shown] : std::vector<std::tuple<const char*, Tsid, const char*, bool>>{
           {"a column the view does not show", goalsColumn, "scored", false},
           {"a column the view shows", playerName, "who", true}}) {
    SCOPED_TRACE(what);
    settle();
    heard.values->clear();
    UpdateColumnArguments change;
    change.newName = name;
    run([&] { return service->updateColumn(renamed, std::nullopt, std::nullopt, change); });
    auto columnsChanged = [&] {
      for (const auto& e : *heard.values)
        if (auto u = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataViewEvent>(e);
            u && u->changed(ds::DataViewFieldKind::columns))
          return true;
      return false;
    };
    if (shown) {
      ASSERT_TRUE(pumpUntil(columnsChanged));
      EXPECT_TRUE(pumpUntil([&] { return v->getColumn(renamed)->name == name; })) << "the view shows the new name";
    } else {
      settleFor(5);
      EXPECT_FALSE(columnsChanged());
    }
  }

  struct Case {
    const char* what;
    std::function<void(DynamicDataViewDefinition&)> change;
    std::set<ds::DataViewFieldKind> changed;  // empty: no event
  };
  for (const auto& c : std::vector<Case>{
           {"the stored row as it is", [](DynamicDataViewDefinition&) {}, {}},
           {"the export marks", [](DynamicDataViewDefinition& d) {
              d.isExported = true;
              d.isExportedByModule = "document_manager";
            }, {ds::DataViewFieldKind::other}},
           {"the name", [](DynamicDataViewDefinition& d) { d.name = "First team"; }, {ds::DataViewFieldKind::name}}}) {
    SCOPED_TRACE(c.what);
    settle();
    heard.values->clear();
    const auto held = run([&] { return v->getTabularRows(); });
    ASSERT_FALSE(held.empty());
    auto definition = run([&] { return repository->getDynamicTableDataView(v->id); });
    ASSERT_TRUE(definition);
    c.change(*definition);
    auto copy = run([&] { return DynamicTableDataView::build(source, *definition, false); });
    EXPECT_EQ(*copy == *v, c.changed.empty()) << "another instance equals the view exactly when nothing differs";
    run([&] { return repository->updateDynamicDataView(*copy); });
    if (c.changed.empty()) {
      settleFor(5);
      EXPECT_EQ(run([&] { return v->getTabularRows(); }).front(), held.front()) << "the rows stay";
    } else {
      ASSERT_TRUE(pumpUntil([&] { return run([&] { return v->getTabularRows(); }).front() != held.front(); }))
          << "the rows are read again";
    }
    settle();
    std::vector<std::set<ds::DataViewFieldKind>> updates;
    for (const auto& e : *heard.values)
      if (auto u = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataViewEvent>(e)) {
        std::set<ds::DataViewFieldKind> kinds;
        for (const auto& f : u->fields) kinds.insert(f.kind);
        updates.push_back(kinds);
      }
    if (c.changed.empty()) {
      EXPECT_TRUE(updates.empty());
    } else {
      EXPECT_EQ(updates, std::vector<std::set<ds::DataViewFieldKind>>{c.changed});
    }
    EXPECT_TRUE(*copy == *v) << "the view took the stored change";
  }
  EXPECT_TRUE(v->isExported);
  EXPECT_EQ(v->isExportedByModule, std::optional<std::string>("document_manager"));
  EXPECT_EQ(v->name, "First team");
  cancel(heard);
}

// A view something still references is refused deletion and stays active and open; once the reference is gone
// the same call deletes it.
TEST_F(StoredDataViewTest, AReferencedViewIsRefusedDeletionUntilItsReferenceGoes) {
  contract(player("Ana", club("Benfica"), 3), "2027");
  auto kept = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, {playerName}, Tsid(9), "Squad", false, false); }));
  auto viewCoordinate = run([&] { return kept->getArtifactCoordinateId(); });
  ASSERT_TRUE(viewCoordinate);
  auto holder = run([&] { return references->createArtifactCoordinate(Tsid(4321), "flows", "formula", "/", false); });
  auto reference = run([&] { return references->createReference(*viewCoordinate, holder.id, std::nullopt, false); });
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto heard = watch<ds::DataViewEventPtr>([&] { return kept->watch(); });
  const auto statusOf = [&] {
    return count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views WHERE id = " + kept->id.toDecimal() +
                 " AND status = 'ACTIVE'");
  };

  EXPECT_THROW(run([&] { return source->softDeleteDataView(kept->id); }), persistence::ArtifactHasReferencesException);
  EXPECT_EQ(statusOf(), 1);
  EXPECT_TRUE(run([&] { return repository->getDynamicTableDataView(kept->id); }));
  settleFor(5);
  EXPECT_TRUE(kept->isValid()) << "no deletion was announced";
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(*viewCoordinate); }), kept);
  kept->close();

  ASSERT_TRUE(run([&] { return references->deleteReferenceById(reference.id); }));
  run([&] { return source->softDeleteDataView(kept->id); });
  EXPECT_EQ(statusOf(), 0);
  EXPECT_FALSE(run([&] { return repository->getDynamicTableDataView(kept->id); }));
  ASSERT_TRUE(pumpUntil([&] { return !kept->isValid(); }));
  kept->close();
  cancel(heard);
}

// New columns are checked before they are taken: columns that make no view are refused and the view stays as it
// was, valid, readable and stored as before; columns that do are taken and stored.
TEST_F(StoredDataViewTest, ColumnsThatMakeNoViewLeaveTheViewAsItWas) {
  contract(player("Ana", club("Benfica"), 3), "2027");
  auto v = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, {playerName, clubName}, Tsid(9), "Squad", false, false); }));
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  const Tsid lonelyColumn = textColumn(newTable("Lonely"), "x");
  auto stored = [&] { return run([&] { return repository->getDynamicTableDataView(v->id); })->columnIds; };
  const std::vector<Tsid> before{playerName, clubName};

  EXPECT_THROW(run([&] { return v->setColumns({playerName, lonelyColumn}); }), ds::InvalidDataViewException);
  EXPECT_EQ(v->columnIds, before);
  EXPECT_TRUE(v->isValid());
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), clubs, clubName), std::vector<std::string>{"Benfica"});
  for (const auto& e : *heard.values)
    EXPECT_FALSE(std::dynamic_pointer_cast<const ds::InvalidDataViewStateEvent>(e)) << "the view never turned invalid";

  const std::vector<Tsid> after{termColumn, playerName, goalsColumn};
  run([&] { return v->setColumns(after); });
  EXPECT_EQ(v->columnIds, after);
  EXPECT_EQ(stored(), after);
  EXPECT_EQ(column(run([&] { return v->getTabularRows(); }), contracts, termColumn), std::vector<std::string>{"2027"});
  cancel(heard);
}

// A stored view naming more columns than a view can hold (a peer's row, a damaged file) is refused when it is read,
// with the bound's error, before any of its columns is looked up; at the bound its definition reads as stored.
TEST_F(StoredDataViewTest, AStoredViewPastTheColumnBoundIsRefusedWhenRead) {
  contract(player("Ana", club("Benfica"), 3), "2027");
  auto v = run([&] { return source->createDataView({}, {playerName, clubName}, Tsid(9), "Squad", false, false); });
  const auto coordinate = run([&] { return v->getArtifactCoordinateId(); });
  ASSERT_TRUE(coordinate);
  v->close();
  struct Case {
    const char* what;
    std::size_t columns;
    bool refused;
  };
  const std::vector<Case> cases{{"a million columns", 1000000, true}, {"2,001 columns", 2001, true},
                                {"2,000 columns", 2000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is made by the engine, so the statement stays short.
    execute("UPDATE dynamic_database__dynamic_table_data_views SET columns = jsonb(json_object('ids', (WITH RECURSIVE "
            "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(c.columns) +
            ") SELECT json_group_array('" + playerName.toDecimal() + "') FROM n))) WHERE id = " + v->id.toDecimal());
    if (!c.refused) {
      auto definition = run([&] { return repository->getDynamicTableDataView(v->id); });
      ASSERT_TRUE(definition);
      EXPECT_EQ(definition->columnIds.size(), c.columns);
      continue;
    }
    const std::string expected = "holds " + std::to_string(c.columns) + " columns; a data view holds at most 2000";
    for (const auto& [way, read] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"the stored definition", [&] { run([&] { return repository->getDynamicTableDataView(v->id); }); }},
             {"a fresh source by its coordinate", [&] {
                auto fresh = std::make_shared<DynamicTablesDataSource>(services);
                useDataViewsRepository(fresh, repository);
                run([&] { return fresh->getDataViewByCoordinateId(*coordinate, false); });
              }}}) {
      SCOPED_TRACE(way);
      try {
        read();
        ADD_FAILURE() << "the view was read";
      } catch (const ds::InvalidDataViewException& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(expected));
      }
    }
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager

namespace veltra::dynamic_database_manager {
namespace {

// The filter dialog opens an open view by its coordinate and reads its stored filter on every click: the source
// asks for a coordinate once while its view stays open, and keeps a stored filter only while it hears every change
// of the stored views, reading it again after each write, whoever writes.
TEST_F(StoredDataViewTest, ACoordinateIsAskedOnceWhileItsViewIsOpenAndAStoredFilterIsNeverShownStale) {
  contract(player("Ana", club("Benfica"), 3), "2027");
  int lookups = 0;
  auto counted = services;
  counted.coordinateById = [this, &lookups](Tsid id) {
    ++lookups;
    return services.coordinateById(id);
  };
  auto own = std::make_shared<DynamicTablesDataSource>(counted);
  useDataViewsRepository(own, repository);
  ds::BaseFilterExpressionBuilder b;
  const auto named = [&](Tsid column, const std::string& text) {
    return b.like(column, literal(ds::FilterRawValue(text)));
  };
  const auto shown = [&](const ds::DataViewPtr& v) {
    std::vector<std::pair<Tsid, std::string>> out;
    for (const auto& line : run([&] { return v->getDisplayableConditionalFilters(); }))
      out.emplace_back(line->filter->columnId(), line->filter->value()->toJson().dump());
    return out;
  };
  // Another holder writes the stored view's filter straight into the file.
  const auto writeElsewhere = [&](Tsid id, ds::FilterExpressionPtr filter) {
    auto definition = run([&] { return repository->getDynamicTableDataView(id); });
    ASSERT_TRUE(definition);
    definition->filter = std::move(filter);
    auto copy = run([&] { return DynamicTableDataView::build(own, *definition, false); });
    run([&] { return repository->updateDynamicDataView(*copy); });
  };

  auto view = run([&] { return own->createDataView({}, {playerName, clubName}, Tsid(9), "Squad", false, false); });
  const auto coordinate = run([&] { return view->getArtifactCoordinateId(); });
  ASSERT_TRUE(coordinate);
  auto again = run([&] { return own->getDataViewByCoordinateId(*coordinate, false); });
  auto third = run([&] { return own->getDataViewByCoordinateId(*coordinate, false); });
  EXPECT_EQ(again, view);
  EXPECT_EQ(third, view);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(own->usageCount(view->id), 3);

  // Nothing heard yet: a write elsewhere shows at once, since every reading goes to the file.
  run([&] { return view->setFilter(named(playerName, "An")); });
  ASSERT_EQ(shown(view).size(), 1u);
  writeElsewhere(view->id, named(clubName, "Ben"));
  ASSERT_EQ(shown(view).size(), 1u);
  EXPECT_EQ(shown(view)[0].first, clubName);

  {
    platform::async::Loop::Scope scope(host.loop);
    own->watch();
  }
  // Heard from now on: each write of this holder shows at the next reading, and one elsewhere once announced.
  const std::vector<std::pair<Tsid, std::string>> writes{{playerName, "Bia"}, {clubName, "Por"}, {playerName, "Eva"}};
  for (const auto& [column, text] : writes) {
    run([&] { return view->setFilter(named(column, text)); });
    const auto lines = shown(view);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0].first, column) << text;
    EXPECT_NE(lines[0].second.find(text), std::string::npos) << lines[0].second;
  }
  writeElsewhere(view->id, named(clubName, "Spo"));
  EXPECT_TRUE(pumpUntil([&] {
    const auto lines = shown(view);
    return lines.size() == 1 && lines[0].second.find("Spo") != std::string::npos;
  }));
  writeElsewhere(view->id, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return shown(view).empty(); }));

  // Closed by every holder, the view is found by its coordinate again, and the coordinate asked again.
  view->close();
  again->close();
  third->close();
  EXPECT_FALSE(own->usageCount(view->id));
  auto reopened = run([&] { return own->getDataViewByCoordinateId(*coordinate, false); });
  ASSERT_TRUE(reopened);
  EXPECT_NE(reopened, view);
  EXPECT_EQ(lookups, 2);
  reopened->close();
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
