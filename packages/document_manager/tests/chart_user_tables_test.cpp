// A bar chart over a data view of user-defined tables in a real encrypted file: it loads the players' goals, and a
// row written elsewhere reloads it from the view it watches.

#include <gtest/gtest.h>

#include "data_view_fixture.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"

namespace veltra::document_manager {
namespace {

namespace ut_fixture = dynamic_database_manager::test_support;

class ChartOnUserTablesTest : public ut_fixture::DataViewTest {};

TEST_F(ChartOnUserTablesTest, ABarChartLoadsFromTheViewAndFollowsARowWrittenElsewhere) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 3);
  player("Rui", benfica, 5);
  auto v = view({playerName, goalsColumn});
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  auto columnOf = [&](Tsid id, const char* name) {
    ChartDataViewColumnData c;
    c.columnPath.elements = {{players, persistence::data_sources::PathElementType::table, "Players2"},
                             {id, persistence::data_sources::PathElementType::column, name}};
    c.displayName = name;
    c.color = Color(0xFF1F4FD8);
    return c;
  };
  auto settings = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{columnOf(playerName, "player")},
                                                           std::vector{columnOf(goalsColumn, "goals")}, BarsAppearance{},
                                                           true, true);
  CellElement::InitArgs args;
  args.id = Tsid(101);
  args.type = CellType::chart;
  args.metadata = JsonObject(settings->toJson());
  DataViewDetails details;
  details.dmDataViewId = Tsid(30);
  args.dataViewDetails = details;
  int fetches = 0;
  ChartBloc::Dependencies deps;
  deps.dataViews = [&](Tsid) {
    ++fetches;
    return Future<persistence::data_sources::DataViewPtr>::value(v);
  };
  std::shared_ptr<ChartBloc> bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = ChartBloc::create(CellElement::init(args), std::move(deps));
    bloc->add<LoadChartData>();
  }
  auto values = [&] {
    std::vector<std::pair<std::string, double>> out;
    if (auto data = std::dynamic_pointer_cast<const BarChartData>(bloc->state().model->chartData))
      for (const auto& g : data->groups) out.emplace_back(g.label, g.values.at(0));
    return out;
  };
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().kind == ChartStateKind::loaded; }));
  EXPECT_EQ(values(), (std::vector<std::pair<std::string, double>>{{"Ana", 3}, {"Rui", 5}}));
  EXPECT_TRUE(bloc->watchesDataView());

  // Another window's write, announced once it has committed.
  persistence::DynamicTableValues t;
  t[players] = {{idColumnOf(players), DynamicValue(ana)}, {goalsColumn, DynamicValue(std::int64_t(9))}};
  persistence::JoinMetadata alone{{}, {players}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), alone); });
  ASSERT_TRUE(pumpUntil([&] { return !values().empty() && values()[0].second == 9; }));
  EXPECT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(fetches, 1);  // reloaded from the view it watches

  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle();
  EXPECT_FALSE(bloc->watchesDataView());
  EXPECT_EQ(bloc->formulaSubscriptions(), 0u);
}

}  // namespace
}  // namespace veltra::document_manager
