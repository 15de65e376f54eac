// The annotation editor's container beside bare statements on the same encrypted file, in the same run:
// - deleting a pause of a cut of 2,000 annotations, which shifts every later one by the pause's length (the
//   remapping and its write in one transaction), beside deleting the pause row and updating the 2,000 rows'
//   times with bare UPDATEs in one transaction;
// - 1,000 changes made by another device reaching the editor one by one (each read of the cut's annotations,
//   compared with the model and applied), beside one bare SELECT of the cut's annotations per change.

#include <benchmark/benchmark.h>

#include <memory>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "database_bench_support.h"
#include "veltra/assets_manager/testing/fixed_assets.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace ma = veltra::match_analysis;
namespace av = veltra::match_analysis::annotate;
namespace p = veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::platform::tsid::Tsid;
using namespace std::chrono_literals;

class BenchIds final : public p::IdGenerator {
 public:
  async::Future<Tsid> getTsid(std::optional<p::IdentityValues>, bool) override {
    return async::Future<Tsid>::value(generator_.next());
  }
  Tsid next() { return generator_.next(); }

 private:
  veltra::platform::tsid::TsidGenerator generator_;
};


// One window with the module's service and one cut of `annotations` arrows from 100 s on.
struct Editor {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<BenchIds> ids = std::make_shared<BenchIds>();
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;
  Tsid cutId;
  std::vector<Tsid> annotationIds;
  std::shared_ptr<av::AnnotateVideoCutBloc> bloc;

  Editor(const std::string& what, int annotations) : db(Medium::tmpfs, what) {
    async::Loop::Scope scope(db.loop);
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(1)); }, "currentUserId");
    auto refs = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, db.broker, veltra::artifacts_references::localIdGenerator(), p::ArtifactOwnersLookup{}, &locator),
        &locator);
    locator.registerSingleton<veltra::artifacts_references::ReferencesService>(refs);
    locator.registerFactoryParam<async::Future<veltra::core::ArtifactCoordinateDto>, veltra::core::ArtifactCoordinateDto, bool>(
        [refs](veltra::core::ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<async::Future<veltra::core::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
        },
        p::kCreateArtifactCoordinateName);
    veltra::tags::ensureOwnerPermissionsFactory(locator, db.executor);
    ma::MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ma::MatchAnalysisRepository>(db.executor, ids, &locator, db.broker);
    deps.tagsRepository = std::make_shared<ma::MatchAnalysisTagsRepository>(db.executor, ids, &locator, db.broker);
    deps.references = [refs] { return refs; };
    auto assets = veltra::assets_manager::testing::FixedAssets::video("match", 5'400'000'000);
    deps.assets = [assets] { return assets; };
    deps.currentUserId = [] { return Tsid(1); };
    deps.userBaseDir = [] { return async::Future<std::string>::value("/nonexistent"); };
    service = std::make_shared<ma::MatchAnalysisServicePrivate>(std::move(deps));

    auto project = run(service->createProject(veltra::core::DateTime{}, "Derby"));
    auto coordinate = run(service->getArtifactCoordinateByArtifactId(project.id, ma::kProjectType));
    auto asset = run(refs->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false));
    auto reference = run(service->createArtifactReference(coordinate->id, asset.id));
    auto file = run(service->repository().insertVideoFile(reference.id, project.id, "first half"));
    cutId = run(service->repository().insertVideoCut(veltra::core::DateTime{}, 5000s, "goal", std::nullopt, project.id,
                                                     0s, std::nullopt, std::nullopt, file.id))
                .id;
    for (int i = 0; i < annotations; ++i) {
      ma::Annotation a;
      a.id = ids->next();
      a.name = "Arrow " + std::to_string(i);
      a.startDuration = 100s + std::chrono::milliseconds(i * 100);
      a.endDuration = a.startDuration + 5s;
      a.type = p::AnnotationType::arrow;
      a.timelineOrder = i * 1024;
      a.videoCutId = cutId;
      annotationIds.push_back(run(service->addAnnotation(a)).id);
    }
    auto cut = run(service->getVideoCut(cutId));
    bloc = av::AnnotateVideoCutBloc::create(nullptr, ma::PlayableVideoCut::make(*cut), service);
    send(av::LoadVideoCutAnnotations{});
  }
  ~Editor() {
    async::Loop::Scope scope(db.loop);
    wait(db.loop, bloc->close());
  }

  template <class T>
  T run(async::Future<T> f) {
    return wait(db.loop, std::move(f));
  }
  template <class E>
  void send(E event) {
    async::Loop::Scope scope(db.loop);
    bloc->send(std::move(event));
    db.loop.runUntil([&] { return bloc->runningHandlers() == 0; }, 120s);
  }
  void reload() {
    send(av::AnnotateVideoCutSyncEvent{});
  }
};

void BM_PauseDeletionRemap(benchmark::State& state) {
  constexpr int kAnnotations = 2000;
  Editor editor("annotate_remap", kAnnotations);
  async::Loop::Scope scope(editor.db.loop);
  auto bare = sql::Connection::open(editor.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  auto addPause = [&] {
    ma::Annotation pause;
    pause.id = editor.ids->next();
    pause.name = "Pause";
    pause.startDuration = 10s;
    pause.endDuration = 12s;
    pause.type = p::AnnotationType::pause;
    pause.timelineOrder = -1024;
    pause.videoCutId = editor.cutId;
    return editor.run(editor.service->addAnnotation(pause)).id;
  };
  veltra::bench::SideBySide timing;
  std::size_t shifted = 0;
  for (auto _ : state) {
    Tsid pause = addPause();
    editor.reload();
    timing.engine(state, [&] {
      av::ToggleTimelineItemSelection select;
      select.id = pause;
      editor.send(select);
      editor.send(av::RemoveSelectedTimelineItems{});
    });
    shifted = 0;
    for (auto id : editor.annotationIds) shifted += editor.bloc->model().annotation(id) ? 1 : 0;
    if (editor.bloc->model().annotation(pause)) state.SkipWithError("the pause was not deleted");

    Tsid barePause = addPause();
    timing.bare([&] {
      bare->execute("BEGIN");
      bare->execute("DELETE FROM match_analysis__annotations WHERE id = ?", {barePause.toLong()});
      for (auto id : editor.annotationIds) {
        bare->execute(
            "UPDATE match_analysis__annotations SET start_duration = start_duration - 2000, end_duration = "
            "end_duration - 2000 WHERE id = ?",
            {id.toLong()});
      }
      bare->execute("COMMIT");
    });
  }
  bare->close();
  if (shifted != kAnnotations) state.SkipWithError("annotations went missing");
  timing.report(state, kAnnotations, "annotations/s");
}

BENCHMARK(BM_PauseDeletionRemap)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChangesFromAnotherDevice(benchmark::State& state) {
  constexpr int kAnnotations = 200;
  constexpr int kChanges = 1000;
  Editor editor("annotate_sync", kAnnotations);
  async::Loop::Scope scope(editor.db.loop);
  auto bare = sql::Connection::open(editor.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t bareRows = 0;
  auto change = [&](int i) {
    Tsid id = editor.annotationIds[static_cast<std::size_t>(i % kAnnotations)];
    bare->execute("UPDATE match_analysis__annotations SET end_duration = end_duration + 1 WHERE id = ?", {id.toLong()});
    return id;
  };
  // Both sides write each change as the other device's would land; the editor is then told of it, the bare side
  // reads the cut's annotations once.
  for (auto _ : state) {
    timing.engine(state, [&] {
      for (int i = 0; i < kChanges; ++i) {
        Tsid id = change(i);
        av::AnnotateVideoCutSyncEvent told;
        told.tableUpdateEventData =
            p::TableUpdateEventData::forTable("match_analysis__annotations", p::TableUpdateAction::update, {{"id", id}});
        editor.send(told);
      }
    });
    timing.bare([&] {
      for (int i = 0; i < kChanges; ++i) {
        change(i);
        auto rows = bare->select("SELECT * FROM match_analysis__annotations WHERE video_cut_id = ?", {editor.cutId.toLong()});
        bareRows = rows.size();
        benchmark::DoNotOptimize(rows);
      }
    });
  }
  bare->close();
  auto* last = editor.bloc->model().annotation(editor.annotationIds[0]);
  if (!last || bareRows != static_cast<std::size_t>(kAnnotations)) state.SkipWithError("the changes were not applied");
  timing.report(state, kChanges, "changes/s");
}

BENCHMARK(BM_ChangesFromAnotherDevice)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
