// The metadata of 1,000 project coordinates through the match-analysis service (coordinates read, then one list
// read of the projects), beside one SELECT of the same project rows on a bare connection to the same file in the
// same run.

#include <benchmark/benchmark.h>

#include <memory>

#include "database_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace ma = veltra::match_analysis;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::platform::tsid::Tsid;

constexpr std::int64_t kProjects = 1000;
constexpr std::int64_t kProjectBase = 1000000;
constexpr std::int64_t kCoordinateBase = 2000000;

struct Environment {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;

  explicit Environment(Medium medium) : db(medium, "match_analysis") {
    async::Loop::Scope scope(db.loop);
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    const std::int64_t now = 1700000000000000;
    c->execute("BEGIN");
    for (std::int64_t i = 0; i < kProjects; ++i) {
      c->execute("INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, status, owner_id, "
                 "teams_placement) VALUES (?, ?, ?, '', 'ACTIVE', 1, 'homeAway')",
                 {kProjectBase + i, "Project " + std::to_string(i), now});
      c->execute("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', 'match_analysis', 'project', 'MODULE', ?)",
                 {kCoordinateBase + i, now, kProjectBase + i});
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();

    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, veltra::core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    ma::MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ma::MatchAnalysisRepository>(db.executor, nullptr, &locator, nullptr);
    deps.tagsRepository = std::make_shared<ma::MatchAnalysisTagsRepository>(db.executor, nullptr, &locator, nullptr);
    deps.references = [references] { return references; };
    deps.currentUserId = [] { return Tsid(1); };
    deps.userBaseDir = [] { return async::Future<std::string>::value("/nonexistent"); };
    service = std::make_shared<ma::MatchAnalysisServicePrivate>(std::move(deps));
  }
};

void BM_ProjectsMetadata(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  std::vector<Tsid> coordinates;
  std::string ids;
  for (std::int64_t i = 0; i < kProjects; ++i) {
    coordinates.push_back(Tsid(kCoordinateBase + i));
    ids += (i ? "," : "") + std::to_string(kProjectBase + i);
  }
  const std::string bareSelect =
      "SELECT id, name, owner_id FROM match_analysis__ma_projects WHERE status = 'ACTIVE' AND id IN (" + ids + ")";
  veltra::bench::SideBySide timing;
  std::size_t found = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto result = wait(env.db.loop, env.service->getArtifactMetadataByCoordinatesIds(coordinates));
      found = result.size();
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto rows = bare->select(bareSelect, {});
      bareRows = rows.size();
      benchmark::DoNotOptimize(rows);
    });
  }
  bare->close();
  if (found != static_cast<std::size_t>(kProjects) || bareRows != static_cast<std::size_t>(kProjects)) {
    state.SkipWithError("not every project was described");
  }
  timing.report(state, static_cast<double>(found), "artifacts/s");
}

BENCHMARK(BM_ProjectsMetadata)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
