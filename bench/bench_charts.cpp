// Charts: a bar chart loaded from a data view of 10,000 players (the view opened, every row read, a label and a
// number taken from each) beside the same view opened and its rows read alone, in the same run.

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <numbers>

#include "ddm_view_bench_support.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;
namespace dm = veltra::document_manager;

constexpr std::int64_t kChartPlayers = 10000;

struct ChartEnvironment {
  BenchDatabase db{Medium::tmpfs, "charts"};
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::vector<Tsid> viewColumns;
  Tsid nick, goals, playerId;
  std::int64_t nextId = 60000000;

  ChartEnvironment() {
    async::Loop::Scope scope(db.loop);
    auto squad = makeSquad(db, kChartPlayers, 100);
    nick = squad.columns.nick;
    goals = squad.columns.goals;
    playerId = squad.columns.playerId;
    source = std::make_shared<ddm::DynamicTablesDataSource>(squadSourceServices(squad, db.broker));
    viewColumns = {nick, goals, squad.columns.clubName};
  }
  ddm::DynamicTableDataViewPtr open() {
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(nextId++);
    d.columnIds = viewColumns;
    d.transient = true;
    return wait(db.loop, ddm::DynamicTableDataView::build(source, d, false));
  }
  std::shared_ptr<const dm::BarChartMetadata> metadata() const {
    auto column = [](Tsid id, const char* name) {
      dm::ChartDataViewColumnData c;
      c.columnPath.elements = {{kPlayersTable, ds::PathElementType::table, "Players"},
                               {id, ds::PathElementType::column, name}};
      c.displayName = name;
      c.color = veltra::core::Color(0xFF1F4FD8);
      return c;
    };
    return std::make_shared<const dm::BarChartMetadata>(dm::ChartType::bar, "Goals", std::vector{column(nick, "nick")},
                                                        std::vector{column(goals, "goals")}, dm::BarsAppearance{}, true,
                                                        false);
  }
};

void BM_BarChartLoad(benchmark::State& state) {
  ChartEnvironment env;
  async::Loop::Scope scope(env.db.loop);
  const auto metadata = env.metadata();
  veltra::bench::SideBySide timing;
  std::size_t groups = 0, rows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto view = env.open();
      auto loader = dm::ChartDataviewDataLoader::fromMetadata(metadata, view, {});
      auto data = std::dynamic_pointer_cast<const dm::BarChartData>(wait(env.db.loop, loader->loadData()));
      groups = data->groups.size();
      benchmark::DoNotOptimize(data);
      view->close();
    });
    timing.bare([&] {
      auto view = env.open();
      auto result = wait(env.db.loop, view->getTabularRows());
      rows = result.size();
      benchmark::DoNotOptimize(result);
      view->close();
    });
  }
  if (groups != static_cast<std::size_t>(kChartPlayers) || rows != groups) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(groups), "rows/s");
}
BENCHMARK(BM_BarChartLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
