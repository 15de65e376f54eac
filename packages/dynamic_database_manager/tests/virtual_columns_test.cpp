// Virtual (formula) columns of stored views over three joined tables on a real encrypted file: their rows and
// formula references, results that reach the rows they belong to whatever a fetch selects, results that follow
// changes, and the copies, exports, filter clones and column-path values of such views.

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/sync_controller/data_sync_processor.h>
#include <veltra/persistence/tables/last_user_sync_events.h>
#include <veltra/persistence/utils/exact_json.h>

#include "formula_view_fixture.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;

class VirtualColumnsTest : public FormulaViewTest {
 protected:
  VirtualColumnsTest() {
    // A league of six players over three clubs, each with a contract.
    const Tsid a = club("Benfica"), b = club("Porto"), c = club("Braga");
    std::int64_t goals = 1;
    for (const auto& [name, clubId] : std::vector<std::pair<std::string, Tsid>>{
             {"Ana", a}, {"Rui", b}, {"Eva", c}, {"Luis", a}, {"Marta", b}, {"Tiago", c}}) {
      contract(player(name, clubId, goals), "T" + name);
      goals += 3;
    }
  }
  std::int64_t referencesFrom(Tsid coordinate) {
    return count("SELECT COUNT(*) FROM references_manager__artifact_references WHERE source_artifact_coordinate_id = " +
                 coordinate.toDecimal());
  }
  // The players' goals, read through the view, paired with the formula results the same rows show.
  using Pairs = std::vector<std::pair<std::int64_t, ResultPtr>>;
  Pairs tabular(const std::vector<ds::DataViewTabularRowPtr>& rows, Tsid column) {
    Pairs out;
    for (const auto& r : rows)
      out.emplace_back(asInt(std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(players, goalsColumn)),
                       cellResult(r, column));
    return out;
  }
  Pairs tableRows(const std::vector<ds::DataViewTableRowPtr>& rows, Tsid column) {
    Pairs out;
    for (const auto& r : rows)
      out.emplace_back(asInt(std::static_pointer_cast<DynamicDataViewTableRow>(r)->read(goalsColumn)),
                       cellResult(r, column));
    return out;
  }
  // Each pair's result is k times its own goals; a row outside the view's selection (fewer goals than
  // `selected`) has none, the formula having read no such row.
  static std::vector<std::string> wrong(const Pairs& pairs, std::int64_t k, std::int64_t selected = 0) {
    std::vector<std::string> out;
    for (const auto& [goals, result] : pairs) {
      const bool ok = goals < selected ? !result : result && *result == number(goals * k);
      if (!ok) out.push_back(std::to_string(goals) + " -> " + (result ? result->toString() : "nothing"));
    }
    return out;
  }
  ds::FilterExpressionPtr goalsAtLeast(std::int64_t n) {
    return b.greaterOrEqualsThan(goalsColumn, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(n)));
  }

  // Ana (1 goal, the first row) scores 40, written elsewhere; returns once her row shows twice that in `doubled`.
  void anaScoresForty(const DynamicDataViewTabularRowPtr& ana, Tsid doubled) {
    ASSERT_EQ(asInt(ana->read(players, goalsColumn)), 1);
    const Tsid anaId = ana->read(players, idColumnOf(players)).get<Tsid>();
    persistence::DynamicTableValues t;
    t[players] = DynamicColumnValues{{idColumnOf(players), anaId}, {goalsColumn, DynamicValue(40)}};
    run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {players}}); });
    ASSERT_TRUE(pumpUntil([&] {
      auto r = cellResult(ana, doubled);
      return r && *r == number(80);
    }));
  }

  // The source follows the file from the loop's side, as a shown view does.
  void watchSource() {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }

  ds::BaseFilterExpressionBuilder b;
};

TEST_F(VirtualColumnsTest, ResultsReachTheRowsTheyBelongToWhateverAFetchSelects) {
  subject = storedView({termColumn, playerName, goalsColumn, clubName});
  // The view's own selection leaves out the first two players: results count from its third row.
  run([&] { return subject->setFilter(goalsAtLeast(7)); });
  const Tsid formula = goalsTimes(2);
  auto doubled = addColumn(subject, "Double", formula);
  ASSERT_TRUE(doubled->isVirtual);
  EXPECT_EQ(doubled->name, "Double");
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_view_virtual_columns WHERE name = "
                  "'Double' AND resolver_name = 'FormulaVirtualColumnResolver'"),
            1);
  auto coordinate = run([&] { return subject->getArtifactCoordinateId(); });
  ASSERT_TRUE(coordinate);
  EXPECT_EQ(count("SELECT COUNT(*) FROM references_manager__artifact_references WHERE source_artifact_coordinate_id = " +
                  coordinate->toDecimal() + " AND destination_artifact_coordinate_id = " + formula.toDecimal()),
            1)
      << "the view refers to its formula";

  struct Case {
    const char* name;
    std::function<Pairs()> read;
    std::size_t rows;
  };
  const Tsid column = doubled->id;
  const std::vector<Case> cases{
      {"the view's rows", [&] { return tabular(run([&] { return subject->getTabularRows(); }), column); }, 4},
      {"rows narrowed by another filter",
       [&] { return tabular(run([&] { return subject->fetchFilteredTabularRows(goalsAtLeast(13)); }), column); }, 2},
      {"rows of a filter of their own, outside the view's",
       [&] {
         auto below = b.lessThan(goalsColumn, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::int64_t(11))));
         return tabular(run([&] { return subject->fetchTabularRows(below); }), column);
       },
       4},
      {"one table's rows", [&] { return tableRows(run([&] { return subject->getTableData(players); }), column); }, 4},
      {"one row by position",
       [&] {
         auto row = run([&] { return subject->getTableDataRowByIndex(players, 1, true); });
         return row ? tableRows({row}, column) : Pairs{};
       },
       1},
      {"the formula column's own values",
       [&] {
         auto goals = run([&] { return subject->fetchColumnValues(goalsColumn, goalsAtLeast(10)); });
         auto results = run([&] { return subject->fetchColumnValues(column, goalsAtLeast(10)); });
         Pairs out;
         for (std::size_t i = 0; i < goals.size() && i < results.size(); ++i)
           out.emplace_back(asInt(std::get<DynamicValue>(goals[i])), std::get<ResultPtr>(results[i]));
         return goals.size() == results.size() ? out : Pairs{};
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pairs = c.read();
    EXPECT_EQ(pairs.size(), c.rows);
    EXPECT_EQ(wrong(pairs, 2, 7), std::vector<std::string>{});
  }

  // A formula that is no list shows its one value on every row; one that fails leaves its column empty.
  const Tsid scalar = formulaCoordinate(), broken = formulaCoordinate();
  formulas->formulas[scalar] = [] { return Future<std::vector<Result>>::value({number(7)}); };
  auto seven = addColumn(subject, "Seven", scalar);
  auto failing = addColumn(subject, "Broken", broken);
  auto rows = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(rows.size(), 4u) << "a failing formula does not stop the rows";
  for (const auto& r : rows) {
    auto s = cellResult(r, seven->id);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, number(7));
    EXPECT_FALSE(cellResult(r, failing->id));
  }
  EXPECT_EQ(wrong(tabular(rows, column), 2, 7), std::vector<std::string>{});
}

TEST_F(VirtualColumnsTest, ColumnsShareAReferenceToTheirFormulaAndKeepItWhileOneUsesIt) {
  subject = storedView({playerName, goalsColumn});
  const Tsid first = goalsTimes(2), second = goalsTimes(3);
  auto coordinate = *run([&] { return subject->getArtifactCoordinateId(); });
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  auto a = addColumn(subject, "A", first);
  auto bColumn = addColumn(subject, "B", first);
  EXPECT_EQ(referencesFrom(coordinate), 1) << "two columns over one formula share its reference";
  auto referenceOf = [&](Tsid column) {
    return count("SELECT artifact_reference_id FROM dynamic_database__dynamic_table_data_view_virtual_columns WHERE "
                 "id = " + column.toDecimal());
  };
  EXPECT_EQ(referenceOf(a->id), referenceOf(bColumn->id));
  const auto shared = referenceOf(a->id);

  // Renamed only: same reference.
  auto renamed = run([&] { return subject->editVirtualColumn(a->id, {"A2", players, first, formulas}); });
  EXPECT_EQ(renamed->name, "A2");
  EXPECT_EQ(referenceOf(a->id), shared);
  // Another formula: a new reference; the other column still reads the first formula.
  run([&] { return subject->editVirtualColumn(a->id, {"A2", players, second, formulas}); });
  EXPECT_NE(referenceOf(a->id), shared);
  EXPECT_EQ(referencesFrom(coordinate), 2);
  auto reopened = run([&] { return repository->getDynamicTableDataView(subject->id); });
  ASSERT_TRUE(reopened);
  auto again = run([&] { return DynamicTableDataView::build(source, *reopened, false); });
  std::map<std::string, std::optional<Tsid>> formulasByName;
  for (const auto& c : again->virtualColumns()) formulasByName[c->name] = c->formulaArtifactCoordinateId;
  EXPECT_EQ(formulasByName, (std::map<std::string, std::optional<Tsid>>{{"A2", second}, {"B", first}}));

  const auto eventsBefore = heard.values->size();
  try {
    run([&] { return subject->editVirtualColumn(Tsid(123), {"X", players, first, formulas}); });
    ADD_FAILURE() << "an unknown column was edited";
  } catch (const ds::DataSourceArgumentError& e) {
    EXPECT_STREQ(e.what(), "Virtual column with id 123 not found");
  }
  EXPECT_EQ(heard.values->size(), eventsBefore) << "a refused edit tells nothing";

  run([&] { return subject->deleteVirtualColumn(bColumn->id); });
  EXPECT_EQ(referencesFrom(coordinate), 1) << "the first formula's reference went with its last column";
  run([&] { return subject->deleteVirtualColumn(a->id); });
  EXPECT_EQ(referencesFrom(coordinate), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_view_virtual_columns"), 0);
  EXPECT_TRUE(subject->virtualColumns().empty());
  EXPECT_FALSE(ds::findVirtualColumn(*subject, a->id));
  cancel(heard);
}

TEST_F(VirtualColumnsTest, ResultsFollowWritesAndNewEvaluations) {
  subject = storedView({termColumn, playerName, goalsColumn, clubName});
  auto doubled = addColumn(subject, "Double", goalsTimes(2));
  watchSource();
  subject->startWatching();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  auto rows = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(rows.size(), 6u);
  // Ana (1 goal) scores 40: her row shows 80, the others keep theirs.
  auto ana = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0]);
  ASSERT_NO_FATAL_FAILURE(anaScoresForty(ana, doubled->id));
  EXPECT_EQ(wrong(tabular(rows, doubled->id), 2), std::vector<std::string>{});
  EXPECT_EQ(rowEvents(heard), (std::vector<std::pair<Op, std::string>>{{Op::update, ana->rowId()}}));

  // A column the view does not hold is refused by name.
  try {
    run([&] { return subject->fetchColumnValues(Tsid(987654)); });
    ADD_FAILURE() << "a column outside the view gave values";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Column with id 987654 not found in DataView");
  }

  // The formula is evaluated anew elsewhere (its text changed to "goals * 5"): each row takes its own result.
  std::vector<Result> fives;
  for (const auto& v : run([&] { return subject->fetchColumnValues(goalsColumn); }))
    fives.push_back(number(asInt(std::get<DynamicValue>(v)) * 5));
  {
    platform::async::Loop::Scope scope(host.loop);
    auto doubledColumn = ds::findVirtualColumn(*subject, doubled->id);
    formulas->watches.at(*doubledColumn->formulaArtifactCoordinateId).add(fives);
  }
  ASSERT_TRUE(pumpUntil([&] { return wrong(tabular(rows, doubled->id), 5).empty(); }));
  cancel(heard);
}

// New results of a formula are told: row by row for the rows the view holds whose results change, and once,
// naming no row, when no held row changes (a holder reading rows the view does not keep learns of them only so).
TEST_F(VirtualColumnsTest, NewResultsAreToldEvenWhenNoHeldRowChanges) {
  subject = storedView({playerName, goalsColumn});
  auto doubled = addColumn(subject, "Double", goalsTimes(2));
  watchSource();
  subject->startWatching();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  const Tsid coordinate = *ds::findVirtualColumn(*subject, doubled->id)->formulaArtifactCoordinateId;
  auto times = [&](std::int64_t k) {
    std::vector<Result> out;
    for (const auto& v : run([&] { return subject->fetchColumnValues(goalsColumn); }))
      out.push_back(number(asInt(std::get<DynamicValue>(v)) * k));
    return out;
  };
  struct Case {
    const char* what;
    bool holdRows;
    std::int64_t k;
    std::size_t rowNotices;     // naming a row
    std::size_t generalNotices; // naming none
  };
  for (const auto& c : std::vector<Case>{{"no rows held", false, 3, 0, 1},
                                         {"held rows showing these results", true, 2, 0, 1},
                                         {"held rows whose results change", true, 5, 6, 0}}) {
    SCOPED_TRACE(c.what);
    if (c.holdRows) ASSERT_EQ(run([&] { return subject->getTabularRows(); }).size(), 6u);
    auto results = times(c.k);
    settle();
    heard.values->clear();
    {
      platform::async::Loop::Scope scope(host.loop);
      formulas->watches.at(coordinate).add(results);
    }
    auto count = [&](bool naming) {
      return std::count_if(heard.values->begin(), heard.values->end(), [naming](const ds::DataViewEventPtr& e) {
        auto r = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(e);
        return r && r->operationType == ds::DataViewOperationType::update && r->rowId.has_value() == naming;
      });
    };
    ASSERT_TRUE(pumpUntil([&] { return count(true) + count(false) > 0; }));
    settle();
    EXPECT_EQ(static_cast<std::size_t>(count(true)), c.rowNotices);
    EXPECT_EQ(static_cast<std::size_t>(count(false)), c.generalNotices);
  }
  cancel(heard);
}

// The view's own changes wait for the change it is following: columns chosen while the rows are read again after
// the file changed as a whole (a formula's results still to come) apply once that read is done, and the rows kept afterwards
// are read over the new columns.
TEST_F(VirtualColumnsTest, AColumnChangeWaitsForTheReadUnderWay) {
  subject = storedView({playerName, goalsColumn});
  const Tsid formula = goalsTimes(2);
  addColumn(subject, "Double", formula);
  watchSource();
  subject->startWatching();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  ASSERT_EQ(run([&] { return subject->getTabularRows(); }).size(), 6u);
  settle();

  auto evaluate = formulas->formulas[formula];
  std::optional<platform::async::Completer<std::vector<Result>>> held;
  int waiting = 0;
  formulas->formulas[formula] = [&]() -> Future<std::vector<Result>> {
    if (!held) return evaluate();
    ++waiting;
    return held->future();
  };
  held.emplace();
  // The file replaced as a whole (an initial sync's end): the view reads its rows again, formulas and all.
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<core::DatabaseUpdateEvent>();
  }
  ASSERT_TRUE(pumpUntil([&] { return waiting > 0; }));
  std::optional<Future<void>> changing;
  {
    platform::async::Loop::Scope scope(host.loop);
    changing = subject->setColumns({playerName, goalsColumn, clubName});
  }
  settle();
  {
    platform::async::Loop::Scope scope(host.loop);
    auto results = std::exchange(held, std::nullopt);
    results->complete(std::vector<Result>{});
  }
  run([&] { return *changing; });
  settle();
  auto rows = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& r : rows)
    EXPECT_TRUE(std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(clubs, clubName).is<std::string>())
        << "a row read over the old columns was kept";
  cancel(heard);
}

// The results a read hands its rows stay theirs: while a later change gives one row a new result, after the view
// is closed and dropped, and when the same rows are read again under a filter.
TEST_F(VirtualColumnsTest, ResultsStayWithTheRowsOfAReadAfterChangesAndTheViewsEnd) {
  subject = storedView({termColumn, playerName, goalsColumn, clubName});
  auto doubled = addColumn(subject, "Double", goalsTimes(2));
  watchSource();
  subject->startWatching();
  auto rows = run([&] { return subject->getTabularRows(); });
  auto filtered = run([&] { return subject->fetchFilteredTabularRows(goalsAtLeast(7)); });
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(filtered.size(), 4u);
  EXPECT_EQ(wrong(tabular(rows, doubled->id), 2), std::vector<std::string>{});
  auto ana = std::static_pointer_cast<DynamicDataViewTabularRow>(rows[0]);
  ASSERT_NO_FATAL_FAILURE(anaScoresForty(ana, doubled->id));
  const auto before = tabular(rows, doubled->id);
  EXPECT_EQ(wrong(before, 2), std::vector<std::string>{});
  subject->close();
  subject.reset();
  // What the rows hold themselves, their view gone.
  auto held = [&](const std::vector<ds::DataViewTabularRowPtr>& of) {
    Pairs out;
    for (const auto& r : of) {
      auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(r);
      out.emplace_back(asInt(row->read(players, goalsColumn)), row->virtualValue(doubled->id));
    }
    return out;
  };
  const auto after = held(rows);
  EXPECT_EQ(wrong(after, 2), std::vector<std::string>{});
  EXPECT_EQ(wrong(held(filtered), 2), std::vector<std::string>{});
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].second, before[i].second) << "the same result";
}

// The view's columns in another order than their tables', a row without goals and an option cell holding a list:
// each row's cells read as stored and its result is the one the formula gave for that very row.
TEST_F(VirtualColumnsTest, EachRowShowsItsOwnCellsAndResultWhateverTheyHold) {
  const Tsid tags = textColumn(players, "tags", DynamicColumnType::multiSelect);
  const Tsid porto = club("Porto B");
  DynamicList tagIds{DynamicValue(Tsid(11)), DynamicValue(Tsid(12))};
  addRow(players, {{playerName, DynamicValue("Nil")}, {clubKey, porto}, {tags, DynamicValue(tagIds)}});
  subject = storedView({clubName, tags, goalsColumn, playerName});
  // Three times the goals; -1 for a row without any.
  const Tsid formula = formulaCoordinate();
  formulas->formulas[formula] = [this]() -> Future<std::vector<Result>> {
    auto values = co_await subject->fetchColumnValues(goalsColumn);
    std::vector<Result> out;
    for (const auto& v : values) {
      const auto& goals = std::get<DynamicValue>(v);
      out.push_back(number(goals.isNull() ? -1 : asInt(goals) * 3));
    }
    co_return out;
  };
  const Tsid tripled = addColumn(subject, "Triple", formula)->id;
  auto rows = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(rows.size(), 7u);
  std::vector<std::string> wrongRows;
  for (const auto& r : rows) {
    auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(r);
    const auto name = row->read(players, playerName).get<std::string>();
    const auto goals = row->read(players, goalsColumn);
    const auto result = cellResult(r, tripled);
    const bool nil = name == "Nil";
    const bool ok = result && *result == number(goals.isNull() ? -1 : asInt(goals) * 3) && goals.isNull() == nil &&
                    row->read(players, tags) == (nil ? DynamicValue(tagIds) : DynamicValue()) &&
                    row->read(clubs, clubName).is<std::string>();
    if (!ok) wrongRows.push_back(name + " -> " + (result ? result->toString() : "nothing"));
  }
  EXPECT_EQ(wrongRows, std::vector<std::string>{});
}

// A change is followed by reading only the rows that hold the changed row; the formulas are then evaluated
// again, once each, over the rows the view holds. A formula over every row (a sum) changes every row's result.
TEST_F(VirtualColumnsTest, FormulasOverEveryRowFollowEachInsertUpdateAndDelete) {
  subject = storedView({termColumn, playerName, goalsColumn, clubName});
  const Tsid sumFormula = formulaCoordinate();
  formulas->formulas[sumFormula] = [this]() -> Future<std::vector<Result>> {
    std::int64_t sum = 0;
    for (const auto& v : co_await subject->fetchColumnValues(goalsColumn)) sum += asInt(std::get<DynamicValue>(v));
    co_return std::vector<Result>{number(sum)};
  };
  auto total = addColumn(subject, "Total", sumFormula);
  auto doubled = addColumn(subject, "Double", goalsTimes(2));
  watchSource();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  const auto first = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(first.size(), 6u);
  // The truth, straight from the file: the view's rows are the contracts joined to their players.
  const std::string join = " FROM " + persistence::dynamicTableName(contracts) + " c JOIN " +
                           persistence::dynamicTableName(players) + " p ON c.column_" + playerKey.toDecimal() +
                           " = p.column_" + idColumnOf(players).toDecimal();
  auto fileSum = [&] { return count("SELECT SUM(p.column_" + goalsColumn.toDecimal() + ")" + join); };
  auto fileRows = [&] { return static_cast<std::size_t>(count("SELECT COUNT(*)" + join)); };
  // Every row shows the file's sum and twice its own goals.
  auto faults = [&](const std::vector<ds::DataViewTabularRowPtr>& rows) {
    auto out = wrong(tabular(rows, doubled->id), 2);
    const auto sum = fileSum();
    for (const auto& r : rows)
      if (auto t = cellResult(r, total->id); !t || !(*t == number(sum)))
        out.push_back("total " + (t ? t->toString() : std::string("nothing")) + " instead of " + std::to_string(sum));
    return out;
  };
  EXPECT_EQ(faults(first), std::vector<std::string>{});

  const Tsid contractId = idColumnOf(contracts), playerId = idColumnOf(players);
  auto keyed = [](Tsid table, Tsid key, DynamicColumnValues values) {
    const Tsid id = values.at(key).get<Tsid>();
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    return persistence::DynamicTableRow(t, std::nullopt, persistence::DynamicPrimaryKeys{{table, {{key, id}}}});
  };
  auto rowOf = [&](std::function<bool(const DynamicDataViewTabularRow&)> match) {
    for (const auto& r : run([&] { return subject->getTabularRows(); }))
      if (match(*std::static_pointer_cast<DynamicDataViewTabularRow>(r))) return r->rowId();
    return std::string("absent");
  };
  auto playerNamed = [&](const std::string& name) {
    return [&, name](const DynamicDataViewTabularRow& r) { return r.read(players, playerName) == DynamicValue(name); };
  };
  auto held = [&](const std::string& name, Tsid column) {
    for (const auto& r : first) {
      auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(r);
      if (playerNamed(name)(*row)) return row->read(column == contractId ? contracts : players, column).get<Tsid>();
    }
    ADD_FAILURE() << "no row of " << name;
    return Tsid();
  };
  const Tsid anaId = held("Ana", playerId), ruiPlayer = held("Rui", playerId);
  const Tsid tiagoContract = held("Tiago", contractId);
  const Tsid earlyContract(4000);  // ahead of every contract: the query puts it first
  struct Step {
    const char* name;
    std::function<void()> write;
    std::size_t rows;
    Op op;                                                  // the event of the row the write is about
    std::function<bool(const DynamicDataViewTabularRow&)> row;  // that row, once the change is in (not for a delete)
  };
  const std::string tiagoRow = rowOf(playerNamed("Tiago"));
  const std::vector<Step> steps{
      {"a player's goals change",
       [&] {
         run([&] {
           return rowOperations->updateRow(keyed(players, playerId, {{playerId, anaId}, {goalsColumn, DynamicValue(40)}}),
                                           JoinMetadata{{}, {players}});
         });
       },
       6, Op::update, playerNamed("Ana")},
      {"a contract comes in ahead of the others",
       [&] {
         run([&] {
           return rowOperations->insertRow(keyed(contracts, contractId,
                                                 {{contractId, earlyContract}, {termColumn, DynamicValue("T0")},
                                                  {playerKey, ruiPlayer}}),
                                           JoinMetadata{{}, {contracts}});
         });
       },
       7, Op::insert,
       [&](const DynamicDataViewTabularRow& r) { return r.read(contracts, contractId) == DynamicValue(earlyContract); }},
      {"a contract goes",
       [&] {
         run([&] {
           return rowOperations->deleteRow(keyed(contracts, contractId, {{contractId, tiagoContract}}),
                                           JoinMetadata{{}, {contracts}});
         });
       },
       6, Op::delete_, nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = heard.values->size();
    const int evaluations = formulas->evaluations;
    step.write();
    ASSERT_TRUE(pumpUntil([&] {
      auto now = run([&] { return subject->getTabularRows(); });
      return now.size() == step.rows && fileRows() == step.rows && faults(now).empty();
    })) << ::testing::PrintToString(faults(run([&] { return subject->getTabularRows(); })));
    settle();
    EXPECT_EQ(formulas->evaluations - evaluations, 2) << "each formula once per change";
    // The row written tells its own event; every other row held tells an update, its total having changed.
    const std::string changed = step.row ? rowOf(step.row) : tiagoRow;
    std::vector<std::pair<Op, std::string>> expected{{step.op, step.op == Op::delete_ ? tiagoRow : changed}};
    for (const auto& r : run([&] { return subject->getTabularRows(); }))
      if (r->rowId() != changed) expected.emplace_back(Op::update, r->rowId());
    auto seen = rowEvents(heard, before);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
  auto rows = run([&] { return subject->getTabularRows(); });
  EXPECT_EQ(std::static_pointer_cast<DynamicDataViewTabularRow>(rows.front())->read(contracts, contractId),
            DynamicValue(earlyContract))
      << "the new row is where the query puts it";
  // The rows handed out first are still the ones shown, with the new results.
  for (const auto& r : first)
    if (r->rowId() != tiagoRow) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), r), rows.end());
    }
  EXPECT_EQ(faults(rows), std::vector<std::string>{});
  cancel(heard);
}

TEST_F(VirtualColumnsTest, ACopyTakesTheColumnsFormulasAndFilterAndIsExported) {
  subject = storedView({playerName, goalsColumn, clubName});
  run([&] { return subject->setFilter(goalsAtLeast(7)); });
  const Tsid first = goalsTimes(2), second = goalsTimes(3);
  auto a = addColumn(subject, "A", first);
  auto bColumn = addColumn(subject, "B", second);
  formulas->cloneTargets = {{first, formulaCoordinate()}, {second, formulaCoordinate()}};
  storedView({playerName}, Tsid(31));  // the copy's creator has one view already: Squad-1

  ds::DataViewCopyOptions options;
  options.metadata = nlohmann::json{{"newIdsByOldIds", {{"555", "556"}}}};
  auto copy = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return subject->copy(Tsid(31), "document_manager", {}, options); }));
  EXPECT_EQ(copy->name, "Squad-2");
  EXPECT_EQ(copy->columnIds, subject->columnIds);
  EXPECT_TRUE(copy->isExported);
  EXPECT_EQ(copy->isExportedByModule, std::optional<std::string>("document_manager"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views WHERE id = " +
                  copy->id.toDecimal() + " AND is_exported = 1 AND is_exported_by_module = 'document_manager'"),
            1);
  ASSERT_EQ(formulas->clones.size(), 2u);
  EXPECT_EQ(formulas->clones[0].second, (std::map<Tsid, Tsid>{{Tsid(555), Tsid(556)}}));
  std::map<std::string, std::optional<Tsid>> copied;
  for (const auto& c : copy->virtualColumns()) copied[c->name] = c->formulaArtifactCoordinateId;
  EXPECT_EQ(copied, (std::map<std::string, std::optional<Tsid>>{{"A", formulas->cloneTargets.at(first)},
                                                                {"B", formulas->cloneTargets.at(second)}}));
  ASSERT_TRUE(copy->filter);
  EXPECT_EQ(copy->filter->toJson(), subject->filter->toJson());
  EXPECT_EQ(source->usageCount(copy->id), 1) << "shared once";
  auto exported = run([&] { return source->getExportedDataViewsMetadata(); });
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].name, "Squad-2");
  // Marked exported but by no module: not offered to pick.
  const std::string row = " WHERE id = " + copy->id.toDecimal();
  execute("UPDATE dynamic_database__dynamic_table_data_views SET is_exported_by_module = NULL" + row);
  EXPECT_TRUE(run([&] { return source->getExportedDataViewsMetadata(); }).empty());
  execute("UPDATE dynamic_database__dynamic_table_data_views SET is_exported_by_module = 'document_manager'" + row);
  // Deleted, it is still listed, with its status: a document built on it says its table is gone.
  execute("UPDATE dynamic_database__dynamic_table_data_views SET status = 'DELETED'" + row);
  exported = run([&] { return source->getExportedDataViewsMetadata(); });
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].dataViewId, copy->id);
  EXPECT_EQ(exported[0].status, "DELETED");
  execute("UPDATE dynamic_database__dynamic_table_data_views SET status = 'ACTIVE'" + row);

  // Without the filter; with metadata that holds no id map, nothing is written.
  options.cloneFilter = false;
  options.metadata.reset();
  auto bare = std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return subject->copy(Tsid(31), "document_manager", {}, options); }));
  EXPECT_FALSE(bare->filter);
  EXPECT_EQ(bare->name, "Squad-3");
  // Squad-2 of another creator deleted: its next copy is Squad-4, not a second Squad-3.
  storedView({playerName}, Tsid(41));
  auto deleted = storedView({playerName}, Tsid(41));
  storedView({playerName}, Tsid(41));
  run([&] { return source->softDeleteDataView(deleted->id); });
  EXPECT_EQ(std::static_pointer_cast<DynamicTableDataView>(
                run([&] { return subject->copy(Tsid(41), "document_manager", {}, options); }))
                ->name,
            "Squad-4");
  const auto views = count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views");
  const auto columns = count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_view_virtual_columns");
  options.metadata = nlohmann::json{{"newIdsByOldIds", "not a map"}};
  EXPECT_THROW(run([&] { return subject->copy(Tsid(31), "document_manager", {}, options); }), ds::DataSourceArgumentError);
  // A formula that cannot be copied rolls the whole copy back.
  formulas->cloneTargets.erase(second);
  options.metadata.reset();
  EXPECT_ANY_THROW(run([&] { return subject->copy(Tsid(31), "document_manager", {}, options); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views"), views);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_view_virtual_columns"), columns);
  (void)a;
  (void)bColumn;
}

TEST_F(VirtualColumnsTest, FilterClonesAndValuesAlongAColumnPath) {
  subject = storedView({playerName, goalsColumn, clubName});
  auto target = storedView({playerName});
  run([&] { return subject->setFilter(goalsAtLeast(10)); });
  run([&] { return subject->cloneFilterInto(target, {}); });
  ASSERT_TRUE(target->filter);
  EXPECT_EQ(target->filter->toJson(), subject->filter->toJson());
  auto stored = run([&] { return repository->getDynamicTableDataView(target->id); });
  ASSERT_TRUE(stored && stored->filter) << "the target keeps the cloned filter";
  // A view that is not stored has no coordinate: nothing to clone into.
  auto loose = view({playerName});
  run([&] { return subject->cloneFilterInto(loose, {}); });
  EXPECT_FALSE(loose->filter);

  // The clubs of the players the view shows, each once, with their keys.
  ds::FlatColumnPath path;
  path.elements = {{players, ds::PathElementType::table, "Players2"},
                   {toClubs, ds::PathElementType::relation, "club"},
                   {clubs, ds::PathElementType::table, "Clubs"},
                   {clubName, ds::PathElementType::column, "club"}};
  auto names = [&](ds::FilterExpressionPtr f) {
    std::vector<std::string> out;
    for (const auto& v : run([&] { return subject->getValuesByColumnPath(path, f); })) {
      auto value = std::static_pointer_cast<const DynamicColumnValue>(v);
      EXPECT_EQ(value->columnId, clubName);
      EXPECT_FALSE(value->rowId.empty());
      out.push_back(value->value().get<std::string>());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Goals 10, 13 and 16 belong to Luis (Benfica), Marta (Porto) and Tiago (Braga).
  EXPECT_EQ(names(nullptr), (std::vector<std::string>{"Benfica", "Braga", "Porto"}));
  EXPECT_EQ(names(goalsAtLeast(13)), (std::vector<std::string>{"Braga", "Porto"}));
}

// Changes from another device of the user, applied by the sync processor as the backend's event stream brings
// them: the rows written and the notices they raise, as on a device that is online.
class SyncedChanges {
 public:
  SyncedChanges(Window& host, std::shared_ptr<persistence::DynamicDatabaseManager> manager) {
    persistence::DataSyncProcessor::Dependencies deps;
    deps.eventBroker = host.broker;
    deps.databaseExecutor = host.unlogged;
    deps.dynamicDatabaseManager = std::move(manager);
    deps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    deps.deviceId = "device-A";
    processor_ = std::make_shared<persistence::DataSyncProcessor>(deps);
    processor_->setInitialSyncCompleted(true);
  }
  // One event of the other device with these records (table, action, primaryKey, fields), next in the sequence.
  Future<void> apply(const std::vector<nlohmann::json>& records) {
    std::string payload;
    for (std::size_t i = 0; i < records.size(); ++i)
      payload += (i ? "," : "") + std::string(R"({"header":{"generationSource":"USER"},"payload":)") + records[i].dump() + "}";
    auto event = persistence::DatabaseUserTransactionChangesEvent::fromJson(persistence::parseExactJson(
        R"({"header":{"originUserId":)" + std::to_string(kUser) + R"(,"originDeviceId":"device-B"},"userEventId":)" +
        std::to_string(++lastEvent_) + R"(,"eventType":"DATABASE_CHANGES","payload":[)" + payload + "]}"));
    auto p = processor_;
    return p->inTransactionWithoutForeignKeys(persistence::DatabaseMode::offline,
                                              [p, event] { return p->processDatabaseUserChangesEvent(event); });
  }

 private:
  std::shared_ptr<persistence::DataSyncProcessor> processor_;
  std::int64_t lastEvent_ = 0;
};

TEST_F(VirtualColumnsTest, TenThousandRowsWithAFormulaFollowLocalAndSyncedChanges) {
  execute(persistence::LastUserSyncEventsTable().createStatement());
  execute("INSERT INTO last_user_sync_events (id, user_event_id) VALUES (1, 0)");
  const Tsid benfica = club("Lisbon");
  fillPlayers(10000, benfica);
  subject = storedView({termColumn, playerName, goalsColumn, clubName});
  run([&] { return subject->setFilter(goalsAtLeast(30)); });
  auto doubled = addColumn(subject, "Double", goalsTimes(2));
  watchSource();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  auto rows = run([&] { return subject->getTabularRows(); });
  ASSERT_EQ(rows.size(), 2500u) << "goals 30 to 39 of every 40";
  EXPECT_EQ(wrong(tabular(rows, doubled->id), 2), std::vector<std::string>{});

  const Tsid playerIdColumn = idColumnOf(players), contractIdColumn = idColumnOf(contracts);
  auto current = [&] { return run([&] { return subject->getTabularRows(); }); };
  // The change told and the rows as expected; then a moment more, for any event that should not come.
  auto settled = [&](std::size_t size, std::size_t eventsFrom, std::size_t events) {
    const bool done = pumpUntil([&] {
      if (rowEvents(heard, eventsFrom).size() < events) return false;
      auto now = current();
      return now.size() == size && wrong(tabular(now, doubled->id), 2).empty();
    });
    settle();
    return done;
  };
  auto contractRowId = [&](std::int64_t contract) {
    for (const auto& r : current())
      if (std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(contracts, contractIdColumn) ==
          DynamicValue(Tsid(contract)))
        return r->rowId();
    return std::string("absent");
  };
  // Each change as the view sees it: a row that comes in, one that changes, one that goes.
  struct Step {
    const char* name;
    std::function<void()> write;
    std::size_t rows;
    std::vector<std::pair<Op, std::int64_t>> events;  // by contract id
  };
  auto writeGoals = [&](std::int64_t player, std::int64_t goals) {
    persistence::DynamicTableValues t;
    t[players] = DynamicColumnValues{{playerIdColumn, Tsid(player)}, {goalsColumn, DynamicValue(goals)}};
    run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {players}}); });
  };
  SyncedChanges synced(host, service->repository()->manager());
  const std::string playersTable = persistence::dynamicTableName(players),
                    contractsTable = persistence::dynamicTableName(contracts);
  auto playerGoals = [&](std::int64_t player, std::int64_t goals) {
    return nlohmann::json{{"table", playersTable},
                          {"action", "UPSERT"},
                          {"primaryKey", {{"column_" + playerIdColumn.toDecimal(), player}}},
                          {"fields", {{"column_" + goalsColumn.toDecimal(), goals}}}};
  };
  const std::vector<Step> steps{
      {"written here: a player scores into the view", [&] { writeGoals(100001, 35); }, 2501, {{Op::insert, 200001}}},
      {"written here: a player's goals change", [&] { writeGoals(100030, 31); }, 2501, {{Op::update, 200030}}},
      {"written here: a player drops out", [&] { writeGoals(100031, 0); }, 2500, {{Op::delete_, 200031}}},
      {"synced: a player scores into the view",
       [&] { run([&] { return synced.apply({playerGoals(100002, 36)}); }); }, 2501, {{Op::insert, 200002}}},
      {"synced: a player's goals change",
       [&] { run([&] { return synced.apply({playerGoals(100032, 33)}); }); }, 2501, {{Op::update, 200032}}},
      {"synced: a contract is deleted",
       [&] {
         run([&] {
           return synced.apply({nlohmann::json{{"table", contractsTable},
                                               {"action", "DELETE"},
                                               {"primaryKey", {{"column_" + contractIdColumn.toDecimal(), 200033}}},
                                               {"fields", nlohmann::json::object()}}});
         });
       },
       2500, {{Op::delete_, 200033}}},
      {"synced: a second contract for a player in the view",
       [&] {
         run([&] {
           return synced.apply({nlohmann::json{{"table", contractsTable},
                                               {"action", "UPSERT"},
                                               {"primaryKey", {{"column_" + contractIdColumn.toDecimal(), 300001}}},
                                               {"fields",
                                                {{sqlColumn(contracts, "created_at"), 1},
                                                 {sqlColumn(contracts, "updated_at"), 1},
                                                 {"column_" + termColumn.toDecimal(), "T2"},
                                                 {"column_" + playerKey.toDecimal(), 100034}}}}});
         });
       },
       2501, {{Op::insert, 300001}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = heard.values->size();
    std::vector<std::pair<Op, std::string>> expected;
    step.write();
    ASSERT_TRUE(settled(step.rows, before, step.events.size())) << current().size() << " rows";
    for (const auto& [op, contract] : step.events)
      expected.emplace_back(op, op == Op::delete_ ? std::string() : contractRowId(contract));
    auto seen = rowEvents(heard, before);
    ASSERT_EQ(seen.size(), expected.size()) << ::testing::PrintToString(seen);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, expected[i].first);
      if (expected[i].first != Op::delete_) {
        EXPECT_EQ(seen[i].second, expected[i].second);
      }
    }
  }
  // The rows handed out first are the rows the view keeps: they show the new results.
  EXPECT_EQ(wrong(tabular(rows, doubled->id), 2), std::vector<std::string>{});
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
