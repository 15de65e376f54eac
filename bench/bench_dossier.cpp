// A divider of 10,000 folders (100 at the top, 99 below each) holding 50,000 filed artifacts of a stand-in module:
// reading its folders with their artifacts through the dossier's service, and one folder move in it; each beside
// the same rows read (or the same row written) by plain SQL on a bare connection to the same file in the same run.

#include <benchmark/benchmark.h>

#include <memory>

#include "database_bench_support.h"
#include "stand_in_documents.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace core = veltra::core;
using namespace veltra::dossier;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::persistence::ArtifactCoordinateDto;

constexpr std::int64_t kTopFolders = 100;
constexpr std::int64_t kFolders = 10000;
constexpr std::int64_t kArtifacts = 50000;
constexpr std::int64_t kFolderBase = 1000000;
const Tsid kDivider(1);
const Tsid kDividerCoordinate(2);
// A move is a few tenths of a millisecond on either side: enough of them that a WAL checkpoint, which lands in
// whichever side's commit crosses its threshold, and a busy moment of the machine are spread over many, after a few
// moves off the clock (the first ones prepare each side's statements and fill its caches).
constexpr std::int64_t kWarmUpMoves = 10;
constexpr int kMoves = 400;

// The module whose documents are filed: it names each of them.
using Documents = veltra::bench::NamedDocuments;

struct Environment {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<DossierServicePrivate> service;

  explicit Environment(Medium medium) : db(medium, "dossier") {
    async::Loop::Scope scope(db.loop);
    // The rows go in on a connection of their own, in one transaction: the benchmark is about reading them.
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    const std::int64_t now = 1700000000000000;
    c->execute("BEGIN");
    c->execute("INSERT INTO dossier__divider (id, name, module_name, status, creation_date, owner_id) "
               "VALUES (?, 'Season', NULL, 'ACTIVE', ?, 1)",
               {kDivider.toLong(), now});
    std::string coordinate =
        "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, module_artifact_type, "
        "type, artifact_id) VALUES (?, ?, '/', ?, ?, 'MODULE', ?)";
    c->execute(coordinate, {kDividerCoordinate.toLong(), now, std::string("dossier"), std::string("divider"),
                            kDivider.toLong()});
    std::string folder =
        "INSERT INTO dossier__folder (id, divider_id, name, parent_id, position_in_level, creation_date) "
        "VALUES (?, ?, ?, ?, ?, ?)";
    for (std::int64_t i = 0; i < kFolders; ++i) {
      std::string name = "Folder " + std::to_string(i);
      if (i < kTopFolders) {
        c->execute(folder, {kFolderBase + i, kDivider.toLong(), name, sql::SqlValue{}, i, now});
      } else {
        c->execute(folder, {kFolderBase + i, kDivider.toLong(), name, kFolderBase + i % kTopFolders,
                            i / kTopFolders - 1, now});
      }
    }
    std::string reference =
        "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, 'MODULE_INTERNAL_USAGE')";
    std::string dividerLink =
        "INSERT INTO dossier__divider_to_artifacts (id, divider_id, artifact_reference_id, creation_date) "
        "VALUES (?, ?, ?, ?)";
    std::string folderLink =
        "INSERT INTO dossier__folder_to_artifacts (id, folder_id, divider_to_artifact_id, creation_date) "
        "VALUES (?, ?, ?, ?)";
    for (std::int64_t k = 0; k < kArtifacts; ++k) {
      c->execute(coordinate, {3000000 + k, now, std::string("documents"), std::string("document"), 5000000 + k});
      c->execute(reference, {4000000 + k, now, kDividerCoordinate.toLong(), 3000000 + k});
      c->execute(dividerLink, {6000000 + k, kDivider.toLong(), 4000000 + k, now});
      c->execute(folderLink, {7000000 + k, kFolderBase + k % kFolders, 6000000 + k, now});
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();

    locator.registerSingleton<core::BaseServiceWithArtifacts>(std::make_shared<Documents>(), "service-documents");
    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    DossierServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<DossierRepository>(db.executor, nullptr, &locator, [] { return Tsid(1); });
    deps.references = references;
    service = std::make_shared<DossierServicePrivate>(std::move(deps));
  }
};

const char* const kBareFolders =
    "SELECT f.id, f.name, f.parent_id, f.position_in_level, c.id, c.module, c.module_artifact_type, d.creation_date "
    "FROM dossier__folder f "
    "LEFT JOIN dossier__folder_to_artifacts l ON l.folder_id = f.id "
    "LEFT JOIN dossier__divider_to_artifacts d ON d.id = l.divider_to_artifact_id "
    "LEFT JOIN references_manager__artifact_references r ON r.id = d.artifact_reference_id "
    "LEFT JOIN references_manager__artifact_coordinates c ON c.id = r.destination_artifact_coordinate_id "
    "WHERE f.divider_id = ? ORDER BY f.id, l.id";

// The whole folder tree of the divider with every filed artifact described, against one joined SELECT of the same
// rows on a bare connection.
void BM_LoadDividerFolders(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t folders = 0, artifacts = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      std::vector<Tsid> ids{kDivider};
      auto result = wait(env.db.loop, env.service->getDividerFoldersByDividerIds(ids));
      folders = result[kDivider].size();
      artifacts = 0;
      for (const auto& f : result[kDivider]) artifacts += f.artifacts.size();
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto rows = bare->select(kBareFolders, {kDivider.toLong()});
      bareRows = rows.size();
      benchmark::DoNotOptimize(rows);
    });
  }
  bare->close();
  if (folders != static_cast<std::size_t>(kFolders) || artifacts != static_cast<std::size_t>(kArtifacts) ||
      bareRows != static_cast<std::size_t>(kArtifacts)) {
    state.SkipWithError("not every folder or artifact was read");
  }
  timing.report(state, static_cast<double>(artifacts), "artifacts/s");
}

// One sub-folder moved to another top-level folder (the branch and sibling-name checks, the write, the folder read
// back with its artifacts), against the same row written by one UPDATE on a bare connection.
void BM_MoveFolder(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  const Tsid moved(kFolderBase + kTopFolders);  // under the first top-level folder
  std::int64_t round = 0;
  bool ok = true;
  auto move = [&](Tsid target) {
    auto result = wait(env.db.loop, env.service->moveFolder(moved, target, 0));
    ok = ok && result && result->parentId == std::optional<Tsid>(target);
    benchmark::DoNotOptimize(result);
  };
  auto update = [&](Tsid target) {
    bare->execute("UPDATE dossier__folder SET parent_id = ?, position_in_level = ? WHERE id = ?",
                  {target.toLong(), std::int64_t(0), kFolderBase + kTopFolders + 1});
  };
  // Off the clock, both sides' first statements prepared and their connections warm.
  for (; round < kWarmUpMoves; ++round) {
    move(Tsid(kFolderBase + 1 + round % (kTopFolders - 1)));
    update(Tsid(kFolderBase + 1 + round % (kTopFolders - 1)));
  }
  for (auto _ : state) {
    Tsid target(kFolderBase + 1 + round % (kTopFolders - 1));
    ++round;
    timing.engine(state, [&] { move(target); });
    timing.bare([&] { update(target); });
  }
  bare->close();
  if (!ok) state.SkipWithError("the folder did not move");
  timing.report(state, 1, "moves/s");
}

// The database's part of a sound move, run bare: what the reference's one UPDATE skips. In one transaction the
// folder and the target each read with its divider (the user's to change), the target's branch walked up (the
// folder must not be above it) and its children's names read (no sibling of the same name), then the row written
// and returned; after it, the folder's links with their coordinates and the coordinates' tag associations, which
// the move answers with. Beside the same UPDATE as BM_MoveFolder's reference: the ratio a move can reach on this
// engine with no work of ours around the statements, on one connection: ours reads the links on a reader while the
// writer checks and moves, which is why it can come in under this row.
void BM_MoveFolderFloor(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto floor = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  const std::int64_t moved = kFolderBase + kTopFolders;
  const std::string divider =
      "SELECT * FROM dossier__divider WHERE status = 'ACTIVE' AND (module_name IS NULL OR owner_id = ?) AND id = ?";
  const std::string links =
      "SELECT l.folder_id AS folder_id, d.id AS divider_link_id, d.creation_date AS filed_at, c.* "
      "FROM dossier__folder_to_artifacts AS l "
      "JOIN dossier__divider_to_artifacts AS d ON d.id = l.divider_to_artifact_id "
      "JOIN references_manager__artifact_references AS r ON r.id = d.artifact_reference_id "
      "JOIN references_manager__artifact_coordinates AS c ON c.id = r.destination_artifact_coordinate_id "
      "WHERE l.folder_id IN (?) ORDER BY l.folder_id, l.divider_to_artifact_id";
  std::int64_t round = 0;
  bool ok = true;
  std::size_t filed = 0;
  auto move = [&](std::int64_t target) {
    floor->executeScript("BEGIN TRANSACTION;");
    auto folder = floor->select("SELECT * FROM dossier__folder WHERE id = ?", {moved});
    auto folderDivider = floor->select(divider, {std::int64_t(1), folder.at(0).readInt("divider_id")});
    auto into = floor->select("SELECT * FROM dossier__folder WHERE id = ?", {target});
    auto targetDivider = floor->select(divider, {std::int64_t(1), into.at(0).readInt("divider_id")});
    auto branch = floor->select(
        "WITH RECURSIVE up(id, parent_id) AS (SELECT id, parent_id FROM dossier__folder WHERE id = ? UNION SELECT "
        "f.id, f.parent_id FROM dossier__folder AS f JOIN up ON f.id = up.parent_id) SELECT id, parent_id FROM up",
        {target});
    bool allowed = !folderDivider.empty() && !targetDivider.empty();
    for (const auto& r : branch) allowed = allowed && r.readInt("id") != moved;
    const std::string name = folder.at(0).readString("name");
    for (const auto& r : floor->select("SELECT name FROM dossier__folder WHERE parent_id = ?", {target}))
      allowed = allowed && r.readString("name") != name;
    auto row = floor->select(
        "UPDATE dossier__folder SET parent_id = ?, position_in_level = ? WHERE id = ? RETURNING *",
        {target, std::int64_t(0), moved});
    floor->executeScript("COMMIT TRANSACTION;");
    std::vector<std::int64_t> coordinates;
    for (const auto& r : floor->select(links, {moved})) coordinates.push_back(r.readInt("id"));
    sql::Args args;
    std::string marks;
    for (auto c : coordinates) {
      marks += marks.empty() ? "?" : ", ?";
      args.emplace_back(c);
    }
    args.emplace_back(std::string("ASSOCIATION"));
    auto associations = floor->select(
        "SELECT id, creation_date, source_artifact_coordinate_id, destination_artifact_coordinate_id, type FROM "
        "references_manager__artifact_references WHERE source_artifact_coordinate_id IN (" + marks + ") AND type = ?",
        args);
    filed = coordinates.size();
    ok = ok && allowed && row.size() == 1 && row[0].readInt("parent_id") == target;
    benchmark::DoNotOptimize(associations);
  };
  auto update = [&](std::int64_t target) {
    bare->execute("UPDATE dossier__folder SET parent_id = ?, position_in_level = ? WHERE id = ?",
                  {target, std::int64_t(0), kFolderBase + kTopFolders + 1});
  };
  for (; round < kWarmUpMoves; ++round) {
    move(kFolderBase + 1 + round % (kTopFolders - 1));
    update(kFolderBase + 1 + round % (kTopFolders - 1));
  }
  for (auto _ : state) {
    const std::int64_t target = kFolderBase + 1 + round % (kTopFolders - 1);
    ++round;
    timing.engine(state, [&] { move(target); });
    timing.bare([&] { update(target); });
  }
  floor->close();
  bare->close();
  if (!ok || filed != static_cast<std::size_t>(kArtifacts / kFolders)) state.SkipWithError("the folder did not move");
  timing.report(state, 1, "moves/s");
}

BENCHMARK(BM_LoadDividerFolders)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFolder)->Iterations(kMoves)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFolderFloor)->Iterations(kMoves)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
