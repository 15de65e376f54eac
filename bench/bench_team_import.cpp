// The team import's read of a data view of 10,000 players in 400 clubs: the import wizard's container given a
// mapping (team name, player nick and goals as team, player name and jersey number) reads the teams as the wizard
// does, through a transient view over the documents' derived view of a stored, exported view of user-defined tables,
// and makes the rows teams and players; beside it, one SELECT of the same rows on a bare connection to the same file
// in the same run. Two views: the players with their club's name through the relation (two tables), and the players
// with a team column of their own (one table).

#include <benchmark/benchmark.h>

#include <memory>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/match_analysis/dashboard_settings/teams/instantiation_import_bloc.h"
#include "veltra/match_analysis/data_source_integration.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/locator/locator.h"

namespace {

using namespace veltra::bench::ddm;
namespace ma = veltra::match_analysis;
namespace ds = veltra::persistence::data_sources;
using IK = ma::InstantiationImportKind;

constexpr std::int64_t kImportPlayers = 10000;
constexpr std::int64_t kImportClubs = 400;
const Tsid kClubsView(600), kTeamColumnView(601);

struct Environment {
  BenchDatabase db{Medium::tmpfs, "team-import"};
  veltra::platform::locator::Locator locator;
  Squad squad;
  std::shared_ptr<dd::DynamicTablesDataSource> tables;
  std::shared_ptr<ds::DerivedDataViewDataSource> derived;
  std::shared_ptr<ma::DocumentManagerDataSourceIntegration> integration;
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;
  Tsid team;
  // The team as the club's name through the relation, and as the players' own column.
  ma::TeamMappingColumns viaClubs, ownTeam;
  // The players alone, as the one-table view reads them.
  std::string playersSelect;

  Environment() {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    squad = makeSquad(db, kImportPlayers, kImportClubs);
    auto broker = db.broker;
    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, broker, veltra::artifacts_references::localIdGenerator(), ArtifactOwnersLookup{}, &locator),
        &locator);

    // The players' own team column, holding their club's name.
    DynamicColumnProperty teamColumn(ColumnStatus::active, DynamicColumnType::text, veltra::core::currentDateTime(),
                                     Tsid(1), true, false, "team", false, kPlayersTable, Tsid(1));
    team = wait(loop, squad.service->addColumn(teamColumn)).id;
    {
      auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
      c->execute("UPDATE dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " SET column_" + team.toDecimal() +
                 " = 'Club ' || column_" + squad.columns.club.toDecimal());
      c->execute("DELETE FROM persistence__change_logs");
      c->close();
    }
    // The squad's views as a user keeps them: stored, with their coordinates, offered to the documents.
    auto keep = [&](Tsid id, std::vector<Tsid> columns, std::vector<Tsid> relations) {
      DynamicDataViewValues row;
      row.name = "Squad " + id.toDecimal();
      row.columns = std::move(columns);
      row.relationIds = std::move(relations);
      std::function<Future<DynamicTableDataView>(std::shared_ptr<DatabaseHandle>)> store =
          [row, id](std::shared_ptr<DatabaseHandle> h) -> Future<DynamicTableDataView> {
        auto dao = std::make_shared<DataViewsDao>(h);
        auto stored = co_await dao->createDynamicTableDataView(id, row);
        co_await dao->exportDynamicDataView(id);
        co_return stored;
      };
      wait(loop, db.executor->transaction<DynamicTableDataView>(std::move(store)));
      return wait(loop,
                  references->createArtifactCoordinate(id, "dynamic_database", "data_view_dynamic_table", "/", false))
          .id;
    };
    const Tsid clubsView =
        keep(kClubsView, {squad.columns.nick, squad.columns.goals, squad.columns.clubName}, {squad.relation});
    const Tsid teamColumnView = keep(kTeamColumnView, {team, squad.columns.nick, squad.columns.goals}, {});
    playersSelect = DynamicDatabaseQueriesBuilder()
                        .selectRowsQuery(kPlayersTable, {}, std::nullopt, std::nullopt,
                                         SortBy::fromColumnsAsc({squad.columns.playerId}))
                        .second;

    auto services = squadSourceServices(squad, broker);
    services.coordinateById = [references](Tsid id) { return references->getArtifactCoordinateById(id); };
    services.currentUserId = [] { return Tsid(1); };
    tables = std::make_shared<dd::DynamicTablesDataSource>(services);
    dd::useDataViewsRepository(tables, std::make_shared<dd::DataViewsRepository>(db.executor, broker, &locator));

    ds::DerivedDataViewServices derivedServices;
    derivedServices.repository = ds::makeDerivedDataViewRepository(db.executor, broker, &locator);
    derivedServices.names = std::make_shared<ds::DataSourcesRepository>(db.executor);
    derivedServices.registry = std::make_shared<ds::DataSourceServiceImp>(locator);
    derivedServices.broker = broker;
    derivedServices.newId = services.newId;
    derivedServices.currentUserId = [] { return Tsid(1); };
    derived = std::make_shared<ds::DerivedDataViewDataSource>(derivedServices);
    locator.registerSingleton<ds::DataSource>(tables, ds::kDynamicTablesDataSourceName);
    locator.registerSingleton<ds::DataSource>(derived, ds::kDerivedDataSourceName);
    auto derivedSource = derived;
    integration = std::make_shared<ma::DocumentManagerDataSourceIntegration>(
        [derivedSource] { return std::vector<std::shared_ptr<ds::DataSource>>{derivedSource}; });

    // The mappings as the wizard's form makes them, from the columns the documents' source describes.
    viaClubs = mappingOf(clubsView, squad.columns.clubName);
    ownTeam = mappingOf(teamColumnView, team);

    ma::MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ma::MatchAnalysisRepository>(db.executor, nullptr, &locator, nullptr);
    deps.tagsRepository = std::make_shared<ma::MatchAnalysisTagsRepository>(db.executor, nullptr, &locator, nullptr);
    deps.references = [references] { return references; };
    deps.currentUserId = [] { return Tsid(1); };
    deps.userBaseDir = [] { return async::Future<std::string>::value("/nonexistent"); };
    service = std::make_shared<ma::MatchAnalysisServicePrivate>(std::move(deps));
  }
  ma::TeamMappingColumns mappingOf(Tsid view, Tsid teamName) {
    ma::TeamMappingColumns m;
    for (const auto& c : wait(db.loop, integration->getColumnsByDataViewId(view))) {
      if (c.id() == teamName) m.teamNameColumn = c.mapped();
      if (c.id() == squad.columns.nick) m.playerNameColumn = c.mapped();
      if (c.id() == squad.columns.goals) m.playerJerseyNumberColumn = c.mapped();
    }
    if (!m.teamNameColumn || !m.playerNameColumn || !m.playerJerseyNumberColumn)
      throw std::logic_error("the derived view does not show the squad's columns");
    return m;
  }
  ~Environment() {
    async::Loop::Scope scope(db.loop);
    // The derived source holds the registry, which holds it.
    locator.reset();
    tables->onLoggedOut();
  }
};

void BM_ImportTeamsFromDataView(benchmark::State& state) {
  Environment env;
  const bool oneTable = state.range(0) != 0;
  const auto& mapping = oneTable ? env.ownTeam : env.viaClubs;
  const std::string& bareSelect = oneTable ? env.playersSelect : env.squad.selectText;
  async::Loop::Scope scope(env.db.loop);
  auto bloc = std::make_shared<ma::InstantiationImportBloc>(Tsid(1), Tsid(2), env.service,
                                                            ma::documentsImportSource(env.integration));
  std::size_t reads = 0;
  std::optional<ma::InstantiationImportState> last;
  auto subscription = bloc->stream().listen([&](ma::InstantiationImportState s) {
    if (s.kind == IK::teamsLoaded || s.kind == IK::unableToLoadTeams) {
      ++reads;
      last = std::move(s);
    }
  });
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t teams = 0, players = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      const std::size_t before = reads;
      ma::MapTeamColumns event;
      event.teamMappingColumns = mapping;
      bloc->send(std::move(event));
      env.db.loop.runUntil([&] { return reads > before; }, std::chrono::minutes(10));
    });
    timing.bare([&] {
      auto result = bare->select(bareSelect);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
    if (!last || last->kind != IK::teamsLoaded) {
      const std::string why = last ? last->message.value_or("") : "no answer";
      state.SkipWithError(("the teams were not read: " + why).c_str());
      break;
    }
    teams = last->model.teams.size();
    players = 0;
    for (const auto& t : last->model.teams) players += t.players.size();
  }
  subscription.cancel().ignore();
  wait(env.db.loop, bloc->close());
  bare->close();
  if (teams != static_cast<std::size_t>(kImportClubs) || players != static_cast<std::size_t>(kImportPlayers) ||
      bareRows != players)
    state.SkipWithError("not every club became a team with its players");
  timing.report(state, static_cast<double>(players), "players/s");
}

// Argument: 1 with the team as the players' own column.
BENCHMARK(BM_ImportTeamsFromDataView)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
