// A data-bound cell of a document on one device of the user while the other device changes the same record: the
// change reaches the cell through the backend stand-in, and a number typed into the cell reaches the other device.

#include <gtest/gtest.h>

#include <algorithm>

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
  ~DocumentTwoDevicesTest() override { ddm::test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}}); }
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

}  // namespace
}  // namespace veltra::document_manager
