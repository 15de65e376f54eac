// A data view over two joined user-defined tables with 100,000 rows: opening it (schema, join, every row read,
// option and reference enrichment, rows made), and following one change written elsewhere (the write, its notice,
// the view's comparison and the event on the row), each beside the same SELECT text on a bare connection to the
// same file in the same run. The same again with a stored view that has a virtual column whose formula reads one
// of the view's columns for every row (as a formula over a view's column does), its results matched to the rows.

#include <benchmark/benchmark.h>

#include <memory>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;

const Tsid kStoredView(600);

// "goals * 2" over the view: reads the view's goals column for every row of its selection, one result each.
class DoubledGoals final : public ds::VirtualColumnResolver {
 public:
  std::weak_ptr<ddm::DynamicTableDataView> view;
  Tsid goals;
  Future<std::vector<ds::VirtualColumnResult>> resolve(Tsid) override {
    auto v = view.lock();
    auto values = co_await v->fetchColumnValues(goals);
    std::vector<ds::VirtualColumnResult> out;
    out.reserve(values.size());
    for (const auto& value : values) {
      const auto& plain = std::get<DynamicValue>(value);
      const std::int64_t n = plain.is<std::int64_t>() ? plain.get<std::int64_t>() : 0;
      out.push_back({ds::VirtualColumnValue{ColumnType::number, DynamicValue(n * 2)}});
    }
    co_return out;
  }
  veltra::platform::async::Stream<std::vector<ds::VirtualColumnResult>> watch(Tsid) override { return changes.stream(); }
  Future<Tsid> clone(Tsid formula, std::map<Tsid, Tsid>) override { return Future<Tsid>::value(formula); }
  async::StreamController<std::vector<ds::VirtualColumnResult>> changes =
      async::StreamController<std::vector<ds::VirtualColumnResult>>::broadcast();
};

struct Environment {
  BenchDatabase db;
  // The file's own broker: a write's notice arrives once the write has committed, as in the application.
  std::shared_ptr<veltra::core::EventBroker> broker = db.broker;
  std::shared_ptr<ddm::DynamicTablesService> service;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::vector<Tsid> viewColumns;
  Tsid playerId, nick, goals, clubKey;
  std::string selectText;
  std::int64_t nextId = 50000000;

  std::shared_ptr<DoubledGoals> formula = std::make_shared<DoubledGoals>();
  bool withVirtualColumn = false;

  Environment(Medium medium, bool virtualColumn) : db(medium, "ddm-view"), withVirtualColumn(virtualColumn) {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    auto squad = makeSquad(db);
    service = squad.service;
    nick = squad.columns.nick;
    goals = squad.columns.goals;
    clubKey = squad.columns.club;
    playerId = squad.columns.playerId;
    const Tsid clubName = squad.columns.clubName;
    auto services = squadSourceServices(squad, broker);
    if (withVirtualColumn) {
      formula->goals = goals;
      auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
          std::make_shared<veltra::artifacts_references::ReferencesRepository>(
              db.executor, broker, [newId = services.newId](IdentityValues, bool) { return newId(); }),
          nullptr);
      auto views = std::make_shared<ddm::DataViewsRepository>(db.executor, broker, nullptr);
      services.virtualColumns = std::make_shared<ddm::DynamicTableVirtualColumnService>(
          services.newId, std::make_shared<ddm::DynamicTableVirtualColumnRepository>(views), references);
      auto resolver = formula;
      services.virtualColumnResolver = [resolver](const std::string&) { return resolver; };
      // The stored view and its formula column: the view's row, both coordinates and the column with its reference.
      DynamicDataViewValues row;
      row.name = "Squad";
      row.columns = {nick, goals, clubName};
      std::function<Future<DynamicTableDataView>(std::shared_ptr<DatabaseHandle>)> store =
          [row](std::shared_ptr<DatabaseHandle> h) { return std::make_shared<DataViewsDao>(h)->createDynamicTableDataView(kStoredView, row); };
      wait(loop, db.executor->transaction<DynamicTableDataView>(std::move(store)));
      auto viewCoordinate = wait(loop, references->createArtifactCoordinate(kStoredView, "dynamic_database",
                                                                            "data_view_dynamic_table", "/", false));
      auto formulaCoordinate = wait(loop, references->createArtifactCoordinate(Tsid(777), "flows", "formula", "/", false));
      wait(loop, services.virtualColumns->create(viewCoordinate.id, kStoredView,
                                                 {"Double", kPlayersTable, formulaCoordinate.id, formula}));
    }
    source = std::make_shared<ddm::DynamicTablesDataSource>(services);
    viewColumns = {nick, goals, clubName};
    selectText = squad.selectText;
  }

  ddm::DynamicTableDataViewPtr open(bool watching) {
    ddm::DynamicDataViewDefinition d;
    d.id = withVirtualColumn ? kStoredView : Tsid(nextId++);
    d.columnIds = viewColumns;
    d.transient = !withVirtualColumn;
    auto view = wait(db.loop, ddm::DynamicTableDataView::build(source, d, watching));
    formula->view = view;
    return view;
  }
  // Every row shows twice its goals.
  bool formulaShown(const std::vector<ds::DataViewTabularRowPtr>& rows) const {
    if (!withVirtualColumn) return true;
    for (const auto& r : rows) {
      auto row = std::static_pointer_cast<ddm::DynamicDataViewTabularRow>(r);
      auto result = row->virtualValues().empty() ? nullptr : row->virtualValues().begin()->second;
      const auto g = row->read(kPlayersTable, goals);
      if (!result || !(*result == ds::VirtualColumnResult{ds::VirtualColumnValue{
                                     ColumnType::number, DynamicValue(g.get<std::int64_t>() * 2)}}))
        return false;
    }
    return true;
  }
};

void BM_OpenDataView(benchmark::State& state) {
  Environment env(Medium::tmpfs, state.range(0) != 0);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t rows = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      // A new view each time; the schema caches of the data source stay warm, as in the application.
      auto view = env.open(false);
      auto result = wait(env.db.loop, view->getTabularRows());
      rows = result.size();
      timing.aside([&] {
        if (!env.formulaShown(result)) state.SkipWithError("a row does not show its own formula result");
      });
      benchmark::DoNotOptimize(result);
      view->close();
    });
    timing.bare([&] {
      auto result = bare->select(env.selectText);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  bare->close();
  if (rows != static_cast<std::size_t>(kPlayers) || bareRows != rows) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(rows), "rows/s");
}

void BM_ApplyOneChange(benchmark::State& state) {
  Environment env(Medium::tmpfs, state.range(0) != 0);
  async::Loop::Scope scope(env.db.loop);
  env.source->watch();
  auto view = env.open(true);
  auto rows = wait(env.db.loop, view->getTabularRows());
  std::size_t updates = 0;
  auto subscription = view->watch().listen([&](ds::DataViewEventPtr e) {
    if (auto r = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(e);
        r && r->operationType == ds::DataViewOperationType::update)
      ++updates;
  });
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::int64_t round = 0;
  std::size_t bareRows = 0;
  for (auto _ : state) {
    ++round;
    timing.engine(state, [&] {
      DynamicColumnValues values;
      const Tsid changed(1000000 + 1 + round % kPlayers);
      values[env.playerId] = DynamicValue(changed);
      values[env.nick] = DynamicValue(std::string("Renamed ") + std::to_string(round));
      values[env.goals] = DynamicValue(std::int64_t(round));
      DynamicTableValues tables;
      tables[kPlayersTable] = std::move(values);
      // As a view writes it: with its key, which the notice carries.
      DynamicTableRow row(tables, std::nullopt, DynamicPrimaryKeys{{kPlayersTable, {{env.playerId, changed}}}});
      const auto before = updates;
      wait(env.db.loop, env.source->services().rows->updateRow(row, JoinMetadata{{}, {kPlayersTable}}));
      env.db.loop.runUntil([&] { return updates > before; }, std::chrono::minutes(2));
    });
    timing.bare([&] {
      auto result = bare->select(env.selectText);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  subscription.cancel().ignore();
  bare->close();
  if (updates < static_cast<std::size_t>(round)) state.SkipWithError("a change was not followed");
  if (!env.formulaShown(rows)) state.SkipWithError("a row does not show its own formula result");
  timing.report(state, 1.0, "changes/s");
  view->close();
}

// Argument: 1 with the virtual column.
BENCHMARK(BM_OpenDataView)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOneChange)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
