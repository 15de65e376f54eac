// The annotation editor's container beside bare statements on the same encrypted file, in the same run:
// - deleting a pause of a cut of 2,000 annotations, which shifts every later one by the pause's length (the
//   remapping and its write in one transaction), beside deleting the pause row and updating the 2,000 rows'
//   times with bare UPDATEs in one transaction, whose change logs are stamped before the commit as every commit of
//   the engine stamps its own;
// - 1,000 changes made by another device reaching the editor one by one (each read, compared with the model and
//   applied to model and scene, as the page's listener hands them over), beside one bare SELECT of the cut's
//   annotations per change.

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "database_bench_support.h"
#include "veltra/assets_manager/testing/fixed_assets.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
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


// Only remembers where it was sought.
class StillPlayer final : public av::CutVideoPlayer {
 public:
  bool isInitialized() const override { return true; }
  bool isCompleted() const override { return false; }
  ma::Microseconds position() const override { return at; }
  ma::Microseconds duration() const override { return 5000s; }
  async::Future<std::optional<ma::Microseconds>> currentPosition() override {
    return async::Future<std::optional<ma::Microseconds>>::value(std::optional<ma::Microseconds>(at));
  }
  async::Future<void> seekTo(ma::Microseconds p) override {
    at = p;
    return async::Future<void>::value();
  }
  async::Future<void> play() override { return async::Future<void>::value(); }
  async::Future<void> pause() override { return async::Future<void>::value(); }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
  ma::Microseconds at{0};
};

// The page's scene and playback for one cut, headless.
struct Scene {
  std::shared_ptr<ma::game::AnalysisGame> game;
  std::shared_ptr<ma::game::GamePlayback> playback;
  std::shared_ptr<av::AnalysisPlaybackController> controller;

  explicit Scene(const ma::VideoCutDto& cut) {
    ma::game::AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [this] { return controller ? controller->anchorPosition() : std::chrono::microseconds(0); };
    game = std::make_shared<ma::game::AnalysisGame>(ma::game::Vec2{1920, 1080}, std::move(callbacks));
    game->load();
    game->setCanvasSize({1920, 1080});
    controller = av::AnalysisPlaybackController::create(std::make_shared<StillPlayer>(),
                                                        std::make_shared<av::SceneAnnotationsPlayback>(game),
                                                        av::CutBounds{cut.start, cut.end},
                                                        std::make_shared<av::AnnotationPausesHandler>());
    playback = std::make_shared<ma::game::GamePlayback>(*game);
  }
  ~Scene() { controller->dispose(); }
  av::AnnotateVideoCutSyncEvent told(std::optional<p::TableUpdateEventData> change) const {
    av::AnnotateVideoCutSyncEvent e;
    e.tableUpdateEventData = std::move(change);
    e.game = game;
    e.playbackController = controller;
    e.gamePlayback = playback;
    return e;
  }
};

// One window with the module's service and one cut of `annotations` arrows from 100 s on; `drawable`: arrows the
// scene can draw (their metadata as the editor stores it).
struct Editor {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<BenchIds> ids = std::make_shared<BenchIds>();
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;
  Tsid cutId;
  std::vector<Tsid> annotationIds;
  std::shared_ptr<av::AnnotateVideoCutBloc> bloc;

  Editor(const std::string& what, int annotations, bool drawable = false) : db(Medium::tmpfs, what) {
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
      auto start = 100s + std::chrono::milliseconds(i * 100);
      if (drawable) {
        a = ma::game::GameAnnotation::initFromType(
                ids->next(), p::AnnotationType::arrow, start, start + 5s, "Arrow " + std::to_string(i),
                ma::game::AnalysisGame::annotationsSizeRatio({1920, 1080}))
                ->toAnnotation(cutId, i * 1024);
      } else {
        a.id = ids->next();
        a.name = "Arrow " + std::to_string(i);
        a.startDuration = start;
        a.endDuration = a.startDuration + 5s;
        a.type = p::AnnotationType::arrow;
        a.timelineOrder = i * 1024;
        a.videoCutId = cutId;
      }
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
  // The page's first full reload once its scene is there: the loop runs with the scene stepped, so mounts complete.
  void fill(const Scene& scene) {
    async::Loop::Scope loopScope(db.loop);
    bloc->send(scene.told(std::nullopt));
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (true) {
      bool ran = db.loop.runOnce();
      scene.game->stepOnce(0);
      if (!ran && bloc->runningHandlers() == 0 && !db.loop.expectingPosts()) return;
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the scene did not fill");
      if (!ran) std::this_thread::yield();
    }
  }
};

void BM_PauseDeletionRemap(benchmark::State& state) {
  constexpr int kAnnotations = 2000;
  Editor editor("annotate_remap", kAnnotations);
  async::Loop::Scope scope(editor.db.loop);
  auto bare = sql::Connection::open(editor.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  auto bareExecutor = sql::connectionExecutor(bare);
  p::ColumnTypeMetadataService bareColumnTypes;
  veltra::platform::tsid::TsidGenerator stampIds;
  std::size_t bareStamped = 0;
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
      // What every commit of the engine does and a bare COMMIT does not: its change logs stamped with their
      // version hash and transaction, in the transaction, right before the commit.
      bareStamped = p::stampChangeLogs(*bareExecutor, bareColumnTypes, stampIds.next());
      bare->execute("COMMIT");
    });
  }
  bare->close();
  if (shifted != kAnnotations) state.SkipWithError("annotations went missing");
  if (bareStamped < static_cast<std::size_t>(kAnnotations)) state.SkipWithError("the bare change logs were not stamped");
  timing.report(state, kAnnotations, "annotations/s");
}

BENCHMARK(BM_PauseDeletionRemap)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChangesFromAnotherDevice(benchmark::State& state) {
  constexpr int kAnnotations = 200;
  constexpr int kChanges = 1000;
  Editor editor("annotate_sync", kAnnotations, true);
  async::Loop::Scope scope(editor.db.loop);
  Scene scene(*editor.run(editor.service->getVideoCut(editor.cutId)));
  editor.fill(scene);
  if (scene.game->getAllAnnotationWhereType<ma::game::GameAnnotation>().size() != kAnnotations) {
    state.SkipWithError("the scene was not filled");
    return;
  }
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
        editor.send(scene.told(
            p::TableUpdateEventData::forTable("match_analysis__annotations", p::TableUpdateAction::update, {{"id", id}})));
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
  // The bare side's changes were never told: the last ones differ. Model and rows agree up to them.
  std::map<Tsid, ma::Annotation> stored;
  for (const auto& r : editor.run(editor.service->getVideoCutAnnotations(editor.cutId))) stored.emplace(r.id, r);
  int applied = 0;
  for (const auto& [id, a] : editor.bloc->model().annotations()) {
    auto it = stored.find(id);
    if (it == stored.end()) continue;
    // Each side lengthens every annotation by kChanges / kAnnotations ms per iteration.
    applied += it->second.endDuration - a.endDuration == std::chrono::milliseconds(kChanges / kAnnotations) ? 1 : 0;
  }
  bare->close();
  if (applied != kAnnotations || bareRows != static_cast<std::size_t>(kAnnotations)) {
    state.SkipWithError("the changes were not applied");
  }
  timing.report(state, kChanges, "changes/s");
}

BENCHMARK(BM_ChangesFromAnotherDevice)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
