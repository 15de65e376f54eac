// Charts, each beside a reference measured in the same run:
// (1) a bar chart loaded from a data view of 10,000 players (the view opened, every row read, a label and a number
//     taken from each) beside the same view opened and its rows read alone;
// (2) a bar chart of 1,000 players whose values are formula cells (the view opened, every row read, each cell's
//     stored formula fetched and evaluated) beside the formula service fetching each of those formulas by its
//     coordinate and evaluating it, all started together as the chart starts them.

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <numbers>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/locator/locator.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;
namespace dm = veltra::document_manager;
namespace fl = veltra::flows;
namespace refs = veltra::artifacts_references;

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
  // With distinct labels (the default) each row's record id is read as well.
  std::shared_ptr<const dm::BarChartMetadata> metadata(bool distinct) const {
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
                                                        distinct);
  }
};

// Argument: distinct labels (1, the settings' default) or every row (0); every player is a record of its own, so
// both give 10,000 groups.
void BM_BarChartLoad(benchmark::State& state) {
  ChartEnvironment env;
  async::Loop::Scope scope(env.db.loop);
  const auto metadata = env.metadata(state.range(0) != 0);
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
BENCHMARK(BM_BarChartLoad)->ArgName("distinct")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

constexpr std::int64_t kFormulaPlayers = 1000;

// A value of a stored formula as the chart reads it; NaN for none.
double formulaNumber(const fl::EvaluationOutcome& outcome) {
  if (!outcome.errors.empty()) return std::nan("");
  const auto& v = outcome.result.value().variant();
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nan("");
}

// What the formula service does for one cell: the formula of that coordinate read and evaluated.
async::Future<double> fetchAndEvaluate(std::shared_ptr<fl::FormulaService> formulas, Tsid coordinate) {
  auto formula = co_await formulas->getFormulaByArtifactCoordinateId(coordinate);
  if (!formula) co_return std::nan("");
  auto orchestrator = formulas->orchestrator();
  auto outcome = co_await formula->evaluate(*orchestrator);
  co_return formulaNumber(outcome);
}

// 1,000 players, each with a formula cell: a reference column of formulas whose cell holds a reference from the
// chart's document to player i's own stored formula "=i * 2 + 1". The data source reads references through the
// references service, as the product's does.
struct FormulaChartEnvironment {
  BenchDatabase db{Medium::tmpfs, "chart-formulas"};
  veltra::platform::locator::Locator locator;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(90000000);
  std::shared_ptr<refs::ReferencesService> references;
  std::shared_ptr<fl::FormulaServicePrivate> formulas;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::vector<Tsid> coordinates;  // the formulas' coordinates, in the players' order
  Tsid nick, rating;
  std::int64_t nextId = 61000000;

  FormulaChartEnvironment() {
    async::Loop::Scope scope(db.loop);
    auto squad = makeSquad(db, kFormulaPlayers, 10);
    nick = squad.columns.nick;
    DynamicColumnProperty column(ColumnStatus::active, DynamicColumnType::artifactReferenceId,
                                 veltra::core::currentDateTime(), Tsid(1), true, false, "rating", false, kPlayersTable,
                                 Tsid(1));
    rating = wait(db.loop, squad.service->addColumn(column, DynamicReferencesMappingData{Tsid(0), fl::kFlowsModule,
                                                                                       fl::kFormulaArtifactType,
                                                                                       "ARTIFACT"}))
                 .id;

    auto next = ids;
    references = std::make_shared<refs::ReferencesServiceImplementation>(
        std::make_shared<refs::ReferencesRepository>(
            db.executor, db.broker, [next](IdentityValues, bool) { return async::Future<Tsid>::value(Tsid((*next)++)); }),
        &locator);
    fl::TextsSource texts = []() -> const fl::FlowsLocalizations& { return fl::flowsLocalizationsEn(); };
    auto orchestrator = fl::FormulaResolutionOrchestrator::create(
        [texts](Tsid scope) {
          return fl::makeDataReferenceResolver(
              scope, [](Tsid) { return std::vector<std::shared_ptr<fl::DataReferencePathResolver>>{}; }, {}, texts);
        },
        texts);
    auto repository = std::make_shared<fl::FormulaRepository>(
        db.executor, [next] { return async::Future<Tsid>::value(Tsid((*next)++)); }, &locator);
    formulas = std::make_shared<fl::FormulaServicePrivate>(fl::FormulaServicePrivate::Dependencies{
        repository, references, orchestrator, [] { return Tsid(3); }, [next] { return Tsid((*next)++); }, texts, {}, {},
        {}});

    auto document =
        wait(db.loop, references->createArtifactCoordinate(Tsid(1), "document_manager", "free_document_template", "/", false));
    for (std::int64_t i = 1; i <= kFormulaPlayers; ++i) {
      auto c = wait(db.loop, references->createArtifactCoordinate(Tsid(70000000 + i), fl::kFlowsModule,
                                                                  fl::kFormulaArtifactType, "/", false));
      coordinates.push_back(c.id);
    }
    auto made = wait(db.loop, references->createReferences(coordinates, document.id, std::nullopt, false));
    if (made.size() != coordinates.size()) throw std::logic_error("the references were not all made");

    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    const std::string insert =
        "INSERT INTO flows__formulas (id, name, formula, owner_id, creation_date, status) VALUES (?, ?, ?, 3, ?, 'ACTIVE')";
    const std::string update = "UPDATE dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " SET column_" +
                               rating.toDecimal() + " = ? WHERE column_" + squad.columns.playerId.toDecimal() + " = ?";
    for (std::int64_t i = 1; i <= kFormulaPlayers; ++i) {
      c->execute(insert, {std::int64_t(70000000 + i), "F" + std::to_string(i), "=" + std::to_string(i) + " * 2 + 1",
                          std::int64_t(1700000000000000)});
      c->execute(update, {made[i - 1].id.toLong(), std::int64_t(1000000 + i)});
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();

    auto services = squadSourceServices(squad, db.broker);
    auto held = references;
    services.rows = std::make_shared<ddm::DynamicTableRowOperations>(
        squad.repository, services.options,
        std::make_shared<ddm::ArtifactCoordinateReferencesQueryService>(
            squad.repository, [held](std::vector<Tsid> wanted) { return held->getReferences(std::move(wanted)); },
            held),
        db.broker);
    source = std::make_shared<ddm::DynamicTablesDataSource>(services);
  }
  ~FormulaChartEnvironment() {
    async::Loop::Scope scope(db.loop);
    formulas->orchestrator()->dispose().ignore();
  }
  ddm::DynamicTableDataViewPtr open() {
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(nextId++);
    d.columnIds = {nick, rating};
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
    return std::make_shared<const dm::BarChartMetadata>(dm::ChartType::bar, "Rating", std::vector{column(nick, "nick")},
                                                        std::vector{column(rating, "rating")}, dm::BarsAppearance{},
                                                        true, false);
  }
};

// Every player's formula gives 2i + 1.
constexpr double kFormulaTotal = static_cast<double>(kFormulaPlayers * (kFormulaPlayers + 1) + kFormulaPlayers);

void BM_FormulaCellsChartLoad(benchmark::State& state) {
  FormulaChartEnvironment env;
  async::Loop::Scope scope(env.db.loop);
  const auto metadata = env.metadata();
  const dm::ChartLoaderServices services{env.references, env.formulas};
  veltra::bench::SideBySide timing;
  double charted = 0, evaluated = 0;
  std::size_t listed = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto view = env.open();
      auto loader = dm::ChartDataviewDataLoader::fromMetadata(metadata, view, services);
      auto data = std::dynamic_pointer_cast<const dm::BarChartData>(wait(env.db.loop, loader->loadData()));
      charted = 0;
      for (const auto& g : data->groups) charted += g.values.at(0);
      listed = loader->formulas().size();
      benchmark::DoNotOptimize(data);
      view->close();
    });
    timing.bare([&] {
      std::vector<async::Future<double>> started;
      started.reserve(env.coordinates.size());
      for (Tsid c : env.coordinates) started.push_back(fetchAndEvaluate(env.formulas, c));
      evaluated = 0;
      for (auto& f : started) evaluated += wait(env.db.loop, std::move(f));
    });
  }
  if (charted != kFormulaTotal || evaluated != kFormulaTotal || listed != static_cast<std::size_t>(kFormulaPlayers)) {
    state.SkipWithError(("charted " + std::to_string(charted) + ", evaluated " + std::to_string(evaluated) +
                         ", expected " + std::to_string(kFormulaTotal))
                            .c_str());
  }
  timing.report(state, static_cast<double>(kFormulaPlayers), "cells/s");
}
BENCHMARK(BM_FormulaCellsChartLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
