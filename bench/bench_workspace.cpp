// The open project's workspace with 5,000 cuts. A tag fire (the cut's row inserted, its automatic name chosen,
// the workspace model derived and the cuts library rebuilt) beside the bare insert of the same row on the same
// file; and the library's rebuild beside a bare loop that groups the same cuts by team, player and tag.

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <unordered_set>

#include "database_bench_support.h"
#include "veltra/match_analysis/project_management/workspace_model.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/persistence/tables/match_analysis__video_cuts.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace ma = veltra::match_analysis;
namespace p = veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::platform::tsid::Tsid;

constexpr std::int64_t kCuts = 5000;
constexpr std::int64_t kTags = 12;

ma::VideoFileDto file() {
  ma::VideoFileDto f;
  f.id = Tsid(77);
  f.overridedFileName = "Match";
  f.assetData.coordinateId = Tsid(78);
  f.assetData.durationMicros = 90LL * 60 * 1000000;
  return f;
}

ma::VideoCutDto cutOf(std::int64_t i, const ma::VideoFileDto& f) {
  ma::VideoCutDto c;
  c.id = Tsid(100000 + i);
  c.name = "Match_t" + std::to_string(i % kTags) + "_" + std::to_string(i);
  c.start = std::chrono::seconds(i % 5400);
  c.end = c.start + std::chrono::seconds(5);
  c.videoFile = f;
  c.videoCutTagId = Tsid(500 + i % kTags);
  veltra::artifacts_references::ArtifactReferenceDto team;
  team.destinationArtifactCoordinateId = Tsid(900 + i % 2);
  c.teamTagReference = team;
  if (i % 3 == 0) {
    veltra::artifacts_references::ArtifactReferenceDto player;
    player.destinationArtifactCoordinateId = Tsid(950 + i % 22);
    c.playerTagReference = player;
  }
  return c;
}

// A list of one tree: a root and the other tags below it.
ma::MATagsHierarchyDto tagList() {
  p::Tree<std::int64_t> tree(p::TreeNode<std::int64_t>::init(1));
  std::vector<ma::VideoCutTagDto> tags;
  for (std::int64_t t = 0; t < kTags; ++t) {
    ma::VideoCutTagDto tag;
    tag.id = Tsid(500 + t);
    tag.tag.displayName = "t" + std::to_string(t);
    tag.tagMetadata.positionInHierarchy = t + 1;
    tags.push_back(tag);
    if (t > 0) tree.addNode(1, t + 1);
  }
  ma::MATagsHierarchyDto list;
  list.id = Tsid(1);
  list.videoCutTagHierarchies.push_back({Tsid(2), {}, tags, veltra::tags::TagHierarchy(Tsid(3), Tsid(4), tree, "tree", {}, Tsid(1))});
  return list;
}

ma::TagsByCoordinate teamAndPlayerTags() {
  ma::TagsByCoordinate out;
  for (std::int64_t i = 900; i < 902; ++i) {
    veltra::tags::TagDto t;
    t.displayName = "team" + std::to_string(i);
    t.artifactCoordinateId = Tsid(i);
    out.emplace(Tsid(i), t);
  }
  for (std::int64_t i = 950; i < 972; ++i) {
    veltra::tags::TagDto t;
    t.displayName = "player" + std::to_string(i);
    t.artifactCoordinateId = Tsid(i);
    out.emplace(Tsid(i), t);
  }
  return out;
}

ma::ProjectManagementBlocModel bigModel() {
  ma::MAProjectDto project;
  project.id = Tsid(10);
  auto f = file();
  std::vector<ma::PlayableVideoCutPtr> cuts;
  for (std::int64_t i = 0; i < kCuts; ++i) cuts.push_back(ma::PlayableVideoCut::make(cutOf(i, f)));
  return ma::ProjectManagementBlocModel(project, Tsid(11))
      .setMultipleValues(tagList(), teamAndPlayerTags(), cuts, std::vector<ma::PlayableVideoFilePtr>{ma::PlayableVideoFile::make(f)});
}

std::string insertSql(const sql::ColumnValues& columns, sql::Args& args) {
  std::string names, marks;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    args.push_back(value);
  }
  return "INSERT INTO match_analysis__video_cuts (" + names + ") VALUES (" + marks + ")";
}

p::VideoCut rowOf(const ma::VideoCutDto& c, std::int64_t id) {
  p::VideoCut row;
  row.id = Tsid(id);
  row.name = c.name;
  row.startDuration = c.start;
  row.endDuration = c.end;
  row.videoFileId = c.videoFile.id;
  row.maProjectId = Tsid(10);
  row.videoCutTagId = c.videoCutTagId;
  return row;
}

// The name a new cut of tag 0 at minute 3 gets: the first number no cut holds.
std::string automaticName(const ma::ProjectManagementBlocModel& model) {
  return model.firstFreeCutName(ma::replaceSpacesWithUnderscores("Match_t0_03"), {});
}

void BM_TagFireInABigProject(benchmark::State& state) {
  BenchDatabase db(Medium::tmpfs, "match_analysis");
  async::Loop::Scope scope(db.loop);
  auto connection = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  connection->execute("PRAGMA foreign_keys = OFF");
  auto model = bigModel();
  (void)model.cutsLibraryManager();
  auto f = file();
  std::int64_t next = 1;
  veltra::bench::SideBySide timing;
  std::size_t ordered = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto cut = cutOf(kCuts + next, f);
      cut.name = automaticName(model);
      sql::Args args;
      connection->execute(insertSql(rowOf(cut, 10000000 + next).toColumns(), args), args);
      model = model.addVideoCut(ma::PlayableVideoCut::make(cut)).setCreatedCut(cut);
      ordered = model.cutsLibraryManager().teamSections().size() + model.videoCuts().size();
      benchmark::DoNotOptimize(ordered);
    });
    timing.bare([&] {
      auto cut = cutOf(kCuts + next, f);
      sql::Args args;
      connection->execute(insertSql(rowOf(cut, 20000000 + next).toColumns(), args), args);
    });
    ++next;
  }
  connection->close();
  if (model.videoCuts().size() != static_cast<std::size_t>(kCuts + next - 1) || ordered == 0)
    state.SkipWithError("a fired cut is missing from the workspace");
  timing.report(state, 1, "fires/s");
}

void BM_CutsLibraryRebuild(benchmark::State& state) {
  auto model = bigModel();
  auto hierarchy = model.hierarchy();
  auto tags = model.teamAndPlayerTagsByCoordinateId();
  // Shared, as the model keeps its cuts and builds its library from them.
  auto cuts = std::make_shared<const ma::VideoCutsMap>(model.videoCuts());
  veltra::bench::SideBySide timing;
  std::size_t built = 0, grouped = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      ma::CutsLibraryManager library(hierarchy, tags, cuts);
      built = library.teamSections().size() + library.playerSections().size() + library.untaggedSection().size();
      benchmark::DoNotOptimize(library);
    });
    timing.bare([&] {
      // The same grouping without trees: by team, by player and by tag, in the cuts' order.
      std::unordered_map<Tsid, std::unordered_map<Tsid, std::vector<const ma::VideoCutDto*>>> byTeam, byPlayer;
      std::vector<const ma::VideoCutDto*> neither;
      for (const auto& [id, cut] : model.videoCuts()) {
        const auto& c = cut->videoCut;
        auto tag = c.videoCutTagId.value_or(Tsid());
        if (c.teamTagReference) byTeam[c.teamTagReference->destinationArtifactCoordinateId][tag].push_back(&c);
        if (c.playerTagReference) byPlayer[c.playerTagReference->destinationArtifactCoordinateId][tag].push_back(&c);
        if (!c.teamTagReference && !c.playerTagReference) neither.push_back(&c);
      }
      grouped = byTeam.size() + byPlayer.size() + neither.size();
      benchmark::DoNotOptimize(grouped);
    });
  }
  if (built == 0 || grouped == 0) state.SkipWithError("nothing was grouped");
  timing.report(state, static_cast<double>(kCuts), "cuts/s");
}

BENCHMARK(BM_TagFireInABigProject)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutsLibraryRebuild)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
