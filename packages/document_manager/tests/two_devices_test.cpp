// A data-bound cell of a document on one device of the user while the other device changes the same record: the
// change reaches the cell through the backend stand-in, and a number typed into the cell reaches the other device.

#include <gtest/gtest.h>

#include <algorithm>

#include "device_formulas.h"
#include "two_devices_support.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::document_manager {
namespace {

namespace ddm = dynamic_database_manager;
namespace ds = persistence::data_sources;
using persistence::testing::SyncedDevice;
using platform::async::Future;

class DocumentTwoDevicesTest : public ddm::test::TwoDevicesTest {
 protected:
  ~DocumentTwoDevicesTest() override {
    ddm::test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}});
    testing::releaseFormulas(a.get(), formulasA);
    testing::releaseFormulas(b.get(), formulasB);
  }
  bool tableExistsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                    persistence::sqlArgs(persistence::dynamicTableName(table)));
    });
    return !rows.rows.empty();
  }
  ddm::DynamicTableDataViewPtr viewOn(ddm::test::UserTables& tables, SyncedDevice& d, std::vector<Tsid> columns) {
    ddm::DynamicDataViewDefinition definition;
    definition.id = tables.ids->next();
    definition.columnIds = std::move(columns);
    definition.name = "squad";
    definition.transient = true;
    return on(d, [&] { return ddm::DynamicTableDataView::build(tables.source, definition, true); });
  }
  // The goals cell of the one row a device's view shows, none while it shows no row.
  ds::DataViewCellPtr goalsCell(const ddm::DynamicTableDataViewPtr& view, SyncedDevice& d, Tsid goals) {
    auto rows = on(d, [&] { return view->getTabularRows(); });
    if (rows.size() != 1) return nullptr;
    for (const auto& cell : rows.front()->cells()) {
      if (cell->columnId() == goals) return cell;
    }
    return nullptr;
  }
  // A's document cell bound to the goals cell of its view.
  CellElement goalsElement(const ds::DataViewCellPtr& cell) {
    CellFromValueArgs args;
    args.dataViewCell = cell;
    args.dataViewColumnId = cell->columnId();
    args.containerId = Tsid(1);
    args.dmDataViewId = Tsid(30);
    args.id = Tsid(700);
    args.columnType = persistence::ColumnType::number;
    return on(*a, [args] { return createCellElementFromValue(args); });
  }
  static std::string shownText(const CellElement& element) {
    return extractStoredDeltaPlainText(element.configs.quillController, "test").value_or("?");
  }
  // The cell's text once refreshed from the data-view cell it holds.
  std::string refreshedText(const CellElement& element) {
    return shownText(on(*a, [element] { return replaceValueByCell(element); }));
  }

  // A designs Players (player, goals); both devices follow the changes reaching them and know the columns.
  struct PlayersTable {
    Tsid table, name, goals, idColumn;
  };
  PlayersTable designPlayers() {
    PlayersTable t;
    t.table = onA->ids->next();
    on(*a, [&] { return onA->repository->manager()->createTable("Players", t.table, Tsid(a->session.userId)); });
    auto addColumn = [&](const std::string& name, ddm::DynamicColumnType type) {
      persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1),
                                           true, false, name, false, t.table, Tsid(1));
      return on(*a, [&] { return onA->service->addColumn(c); }).id;
    };
    t.name = addColumn("player", ddm::DynamicColumnType::text);
    t.goals = addColumn("goals", ddm::DynamicColumnType::number);
    EXPECT_TRUE(until([&] { return tableExistsOn(*b, t.table); }, std::chrono::seconds(60)));
    for (auto [tables, device] : {std::pair{onA.get(), a.get()}, std::pair{onB.get(), b.get()}}) {
      platform::async::Loop::Scope scope(device->loop);
      tables->source->watch();
    }
    auto knows = [&](ddm::test::UserTables& tables, SyncedDevice& d) {
      for (const auto& table : on(d, [&] { return tables.source->getSchemaTables(false); })) {
        bool hasName = false, hasGoals = false;
        for (const auto& c : table->columns()) {
          hasName = hasName || c->id == t.name;
          hasGoals = hasGoals || c->id == t.goals;
        }
        if (hasName && hasGoals) return true;
      }
      return false;
    };
    EXPECT_TRUE(until([&] { return knows(*onA, *a) && knows(*onB, *b); }, std::chrono::seconds(60)));
    for (const auto& c : on(*a, [&] { return onA->service->getColumnsByTableIds({t.table}); })) {
      if (c.system && c.name == "id") t.idColumn = c.id;
    }
    return t;
  }
  // One player's row written on a device as its user writes it: one change-logged transaction.
  enum class Write { insert, update, remove };
  void writePlayer(ddm::test::UserTables& tables, SyncedDevice& d, Write kind, const PlayersTable& t, Tsid id,
                   std::optional<std::string> name, std::optional<std::int64_t> goals) {
    persistence::DynamicTableValues values;
    values[t.table] = {{t.idColumn, DynamicValue(id)}};
    if (name) values[t.table][t.name] = DynamicValue(*name);
    if (goals) values[t.table][t.goals] = DynamicValue(*goals);
    persistence::DynamicTableRow row(values);
    ddm::JoinMetadata alone{{}, {t.table}};
    on(d, [&] {
      switch (kind) {
        case Write::insert: return tables.rows->insertRow(row, alone).then([](auto) {});
        case Write::update: return tables.rows->updateRow(row, alone).then([](auto) {});
        default: return tables.rows->deleteRow(row, alone).then([](auto) {});
      }
    });
  }

  std::unique_ptr<ddm::test::UserTables> onA, onB;
  std::unique_ptr<testing::DeviceFormulas> formulasA, formulasB;
};

TEST_F(DocumentTwoDevicesTest, ARecordChangedOnOneDeviceShowsInTheOthersCellAndATypedNumberTravelsBack) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  const PlayersTable t = designPlayers();
  if (HasFailure()) return;
  const Tsid players = t.table, name = t.name, goals = t.goals, idColumn = t.idColumn;
  const Tsid ana = onA->ids->next();
  persistence::DynamicTableValues values;
  values[players] = {{idColumn, DynamicValue(ana)}, {name, DynamicValue("Ana")}, {goals, DynamicValue(std::int64_t(12))}};
  on(*a, [&] { return onA->rows->insertRow(persistence::DynamicTableRow(values), ddm::JoinMetadata{{}, {players}}).then([](auto) {}); });

  auto viewA = viewOn(*onA, *a, {name, goals});
  auto viewB = viewOn(*onB, *b, {name, goals});
  ASSERT_TRUE(until([&] { return goalsCell(viewB, *b, goals) != nullptr; }, std::chrono::seconds(60)));
  auto cellA = goalsCell(viewA, *a, goals);
  ASSERT_TRUE(cellA);
  const CellElement shownOnA = goalsElement(cellA);
  EXPECT_EQ(shownText(shownOnA), "12");
  ASSERT_TRUE(shownOnA.dataViewDetails);
  EXPECT_EQ(shownOnA.dataViewDetails->dataViewCell, cellA);

  // B changes the record; refreshing A's document cell over the live cell it holds shows the new value.
  auto cellB = goalsCell(viewB, *b, goals);
  on(*b, [&] { return cellB->updateValue(DynamicValue(std::int64_t(20))); });
  ASSERT_TRUE(until([&] { return refreshedText(shownOnA) == "20"; }, std::chrono::seconds(60)));
  EXPECT_EQ(shownText(shownOnA), "12");  // the cell is a value: the refresh made a new one

  // A number typed into A's cell reaches B.
  auto typed = createValueFromString("7", CellType::number);
  ASSERT_TRUE(typed);
  auto current = goalsCell(viewA, *a, goals);
  on(*a, [&] { return current->updateValue(*typed); });
  EXPECT_TRUE(until([&] {
    auto fresh = goalsCell(viewB, *b, goals);
    return fresh && std::holds_alternative<DynamicValue>(fresh->value()) &&
           std::get<DynamicValue>(fresh->value()) == DynamicValue(std::int64_t(7));
  }, std::chrono::seconds(60)));
}

// A bar chart on A over A's view of the players: a record B inserts, updates and deletes redraws it from the view it
// watches, without fetching the view again; once closed it watches nothing.
TEST_F(DocumentTwoDevicesTest, ARecordChangedOnTheOtherDeviceRedrawsTheOpenChart) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  const PlayersTable t = designPlayers();
  if (HasFailure()) return;
  const Tsid ana = onA->ids->next(), rui = onB->ids->next();
  writePlayer(*onA, *a, Write::insert, t, ana, "Ana", 3);
  auto viewA = viewOn(*onA, *a, {t.name, t.goals});
  auto viewB = viewOn(*onB, *b, {t.name, t.goals});
  ASSERT_TRUE(until([&] { return goalsCell(viewB, *b, t.goals) != nullptr; }, std::chrono::seconds(60)))
      << "B has Ana's row";

  auto columnOf = [&](Tsid id, const char* name) {
    ChartDataViewColumnData c;
    c.columnPath.elements = {{t.table, ds::PathElementType::table, "Players"}, {id, ds::PathElementType::column, name}};
    c.displayName = name;
    c.color = Color(0xFF1F4FD8);
    return c;
  };
  auto settings = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{columnOf(t.name, "player")},
                                                           std::vector{columnOf(t.goals, "goals")}, BarsAppearance{},
                                                           true, true);
  CellElement::InitArgs args;
  args.id = Tsid(701);
  args.type = CellType::chart;
  args.metadata = JsonObject(settings->toJson());
  DataViewDetails details;
  details.dmDataViewId = Tsid(30);
  args.dataViewDetails = details;
  int fetches = 0;
  ChartBloc::Dependencies deps;
  deps.dataViews = [&](Tsid) {
    ++fetches;
    return Future<ds::DataViewPtr>::value(viewA);
  };
  std::shared_ptr<ChartBloc> chart;
  {
    platform::async::Loop::Scope scope(a->loop);
    chart = ChartBloc::create(CellElement::init(args), std::move(deps));
    chart->add<LoadChartData>();
  }
  auto bars = [&] {
    std::vector<std::pair<std::string, double>> out;
    if (chart->state().kind != ChartStateKind::loaded) return out;
    if (auto data = std::dynamic_pointer_cast<const BarChartData>(chart->state().model->chartData))
      for (const auto& g : data->groups) out.emplace_back(g.label, g.values.at(0));
    std::sort(out.begin(), out.end());
    return out;
  };
  using Bars = std::vector<std::pair<std::string, double>>;
  ASSERT_TRUE(until([&] { return bars() == Bars{{"Ana", 3}}; }, std::chrono::seconds(30)));

  struct Step {
    const char* what;
    Write kind;
    Tsid id;
    std::optional<std::string> name;
    std::optional<std::int64_t> goals;
    Bars shown;
  };
  const Step steps[] = {
      {"Ana's goals updated on B", Write::update, ana, std::nullopt, 9, {{"Ana", 9}}},
      {"Rui inserted on B", Write::insert, rui, "Rui", 5, {{"Ana", 9}, {"Rui", 5}}},
      {"Ana deleted on B", Write::remove, ana, std::nullopt, std::nullopt, {{"Rui", 5}}},
  };
  for (const auto& step : steps) {
    writePlayer(*onB, *b, step.kind, t, step.id, step.name, step.goals);
    EXPECT_TRUE(until([&] { return bars() == step.shown; }, std::chrono::seconds(60)))
        << step.what << ": " << ::testing::PrintToString(bars());
  }
  EXPECT_EQ(fetches, 1) << "each change is read from the view the chart watches";
  EXPECT_TRUE(chart->watchesDataView());
  {
    platform::async::Loop::Scope scope(a->loop);
    chart->close().ignore();
  }
  ASSERT_TRUE(until([&] { return !chart->watchesDataView(); }, std::chrono::seconds(10)));
  EXPECT_EQ(chart->formulaSubscriptions(), 0u);
  {
    platform::async::Loop::Scope scope(a->loop);
    chart.reset();
  }
}

// A bar chart on A over the players' goals and a formula column (each row holds a reference to a stored formula):
// B edits Ana's formula with its own formula service, the new text reaches A's files through the stand-in, and A's
// chart reloads with Ana's new value while Rui's formula and the goals stay. The chart takes its view as a window
// does, opened by coordinate from A's data source, and gives back every use of it once closed.
TEST_F(DocumentTwoDevicesTest, AFormulaEditedOnTheOtherDeviceReloadsTheOpenChart) {
  goLive();
  if (HasFatalFailure()) return;
  formulasA = std::make_unique<testing::DeviceFormulas>(*a);
  formulasB = std::make_unique<testing::DeviceFormulas>(*b);
  onA = std::make_unique<ddm::test::UserTables>(*a, formulasA->references);
  onB = std::make_unique<ddm::test::UserTables>(*b, formulasB->references);
  const PlayersTable t = designPlayers();
  if (HasFailure()) return;
  auto& references = *formulasA->references;
  {
    // Started as the application starts it: A's own schema writes reach its caches.
    platform::async::Loop::Scope scope(a->loop);
    onA->source->start();
  }
  // The table's own coordinate, which its reference cells point from, as the designer makes it with the table.
  on(*a, [&] { return references.createArtifactCoordinate(t.table, "dynamic_database", "dynamic_table", "", false); });
  persistence::DynamicColumnProperty ratingColumn(persistence::ColumnStatus::active,
                                                  ddm::DynamicColumnType::artifactReferenceId, core::currentDateTime(),
                                                  Tsid(1), true, false, "rating", false, t.table, Tsid(1));
  const Tsid rating = on(*a, [&] {
    return onA->service->addColumn(ratingColumn, persistence::DynamicReferencesMappingData{Tsid(0), "flows", "formula", "ARTIFACT"});
  }).id;
  ASSERT_TRUE(until([&] {
    for (const auto& table : on(*a, [&] { return onA->source->getSchemaTables(false); }))
      for (const auto& c : table->columns())
        if (c->id == rating) return true;
    return false;
  }, std::chrono::seconds(60))) << "A's data source knows the rating column";

  auto formula = [&](const char* text) {
    auto made = on(*a, [&] { return formulasA->service->createFormula({}, text); });
    EXPECT_TRUE(made) << text;
    return made ? made->artifactCoordinate.id : Tsid();
  };
  const Tsid anaFormula = formula("=2*3"), ruiFormula = formula("=10-1");
  if (HasFailure()) return;
  const Tsid ana = onA->ids->next(), rui = onA->ids->next();
  for (auto [id, name, goals, coordinate] : {std::tuple{ana, "Ana", 3, anaFormula}, std::tuple{rui, "Rui", 5, ruiFormula}}) {
    persistence::DynamicTableValues values;
    values[t.table] = {{t.idColumn, DynamicValue(id)},
                       {t.name, DynamicValue(std::string(name))},
                       {t.goals, DynamicValue(std::int64_t(goals))},
                       {rating, DynamicValue(coordinate)}};
    on(*a, [&] { return onA->rows->insertRow(persistence::DynamicTableRow(values), ddm::JoinMetadata{{}, {t.table}}).then([](auto) {}); });
  }

  // A's view, opened once for its maker as the data source opens a view it makes, found by its coordinate.
  auto viewA = viewOn(*onA, *a, {t.name, t.goals, rating});
  const Tsid viewCoordinate =
      on(*a, [&] { return references.createArtifactCoordinate(viewA->id, "dynamic_database", "dynamic_data_view", "", false); }).id;
  {
    platform::async::Loop::Scope scope(a->loop);
    onA->source->addDataView(viewA);
  }

  int fetches = 0;
  auto columnOf = [&](Tsid id, const char* name) {
    ChartDataViewColumnData c;
    c.columnPath.elements = {{t.table, ds::PathElementType::table, "Players"}, {id, ds::PathElementType::column, name}};
    c.displayName = name;
    c.color = Color(0xFF1F4FD8);
    return c;
  };
  auto settings = std::make_shared<const BarChartMetadata>(
      ChartType::bar, "Form", std::vector{columnOf(t.name, "player")},
      std::vector{columnOf(t.goals, "goals"), columnOf(rating, "rating")}, BarsAppearance{}, true, true);
  CellElement::InitArgs args;
  args.id = Tsid(702);
  args.type = CellType::chart;
  args.metadata = JsonObject(settings->toJson());
  DataViewDetails details;
  details.dmDataViewId = Tsid(31);
  args.dataViewDetails = details;
  ChartBloc::Dependencies deps;
  auto source = onA->source;
  deps.dataViews = [&fetches, source, viewCoordinate](Tsid) {
    ++fetches;
    return source->getDataViewByCoordinateId(viewCoordinate, true);
  };
  deps.services = {formulasA->references, formulasA->service};
  std::shared_ptr<ChartBloc> chart;
  {
    platform::async::Loop::Scope scope(a->loop);
    chart = ChartBloc::create(CellElement::init(args), std::move(deps));
    chart->add<LoadChartData>();
  }
  using Bars = std::vector<std::pair<std::string, std::vector<double>>>;
  auto bars = [&] {
    Bars out;
    if (chart->state().kind != ChartStateKind::loaded) return out;
    if (auto data = std::dynamic_pointer_cast<const BarChartData>(chart->state().model->chartData))
      for (const auto& g : data->groups) out.emplace_back(g.label, g.values);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(until([&] { return bars() == Bars{{"Ana", {3, 6}}, {"Rui", {5, 9}}}; }, std::chrono::seconds(30)))
      << ::testing::PrintToString(bars()) << " " << chart->state().message;
  EXPECT_EQ(chart->formulaSubscriptions(), 2u);
  const int fetchesBefore = fetches;

  // B reads the formula from its own files once it has arrived, and edits it there.
  auto arrived = [&] {
    auto found = on(*b, [&] { return formulasB->service->getFormulaByArtifactCoordinateId(anaFormula); });
    return found && found->formula == "=2*3";
  };
  ASSERT_TRUE(until(arrived)) << "Ana's formula reaches B";
  auto edited = on(*b, [&] { return formulasB->service->updateFormula(anaFormula, {}, "=20+1"); });
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->formula, "=20+1");

  EXPECT_TRUE(until([&] { return bars() == Bars{{"Ana", {3, 21}}, {"Rui", {5, 9}}}; }))
      << "A's chart after B's edit: " << ::testing::PrintToString(bars());
  EXPECT_GT(fetches, fetchesBefore) << "the edit reloads the chart";
  EXPECT_EQ(chart->formulaSubscriptions(), 2u) << "the reload watches the formulas again, not twice";
  EXPECT_TRUE(chart->watchesDataView());
  EXPECT_EQ(source->usageCount(viewA->id), 2) << "the maker's use and the chart's: every reload gave its fetch back";

  {
    platform::async::Loop::Scope scope(a->loop);
    chart->close().ignore();
  }
  ASSERT_TRUE(until([&] { return !chart->watchesDataView(); }, std::chrono::seconds(10)));
  EXPECT_EQ(chart->formulaSubscriptions(), 0u);
  EXPECT_EQ(source->usageCount(viewA->id), 1) << "close() gives back the chart's use of the view";
  {
    platform::async::Loop::Scope scope(a->loop);
    chart.reset();
    viewA->close();
  }
}

}  // namespace
}  // namespace veltra::document_manager
