#pragma once
// The annotation editor of one cut on a real encrypted file: the real service, the real scene (stepped between
// loop rounds, so mounts complete), the cut's playback controller over a player that only remembers where it was
// sought, the container and its database listener.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/annotate_video_cut_sync_listener.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::annotate::testing {

using namespace std::chrono_literals;
using persistence::AnnotationType;

class SoughtPlayer final : public CutVideoPlayer {
 public:
  bool isInitialized() const override { return true; }
  bool isCompleted() const override { return false; }
  Microseconds position() const override { return at; }
  Microseconds duration() const override { return 60s; }
  Future<std::optional<Microseconds>> currentPosition() override {
    return Future<std::optional<Microseconds>>::value(std::optional<Microseconds>(at));
  }
  Future<void> seekTo(Microseconds p) override {
    at = p;
    ++seeks;
    return Future<void>::value();
  }
  Future<void> play() override { return Future<void>::value(); }
  Future<void> pause() override { return Future<void>::value(); }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
  Microseconds at{0};
  int seeks = 0;
};

// A tracking job the test drives: progress and result come when the test sends them.
class ScriptedJob final : public aiml::TrackingSession {
 public:
  platform::async::Stream<aiml::ProgressSnapshot> progress() const override { return channel.stream(); }
  platform::async::Future<aiml::TrackingResultDto> result() const override { return done.future(); }
  // As the service's job: the result then fails with the cancellation.
  void cancel() override {
    cancelled = true;
    if (!channel.isClosed()) channel.close().ignore();
    if (!done.isCompleted()) done.completeException(std::make_exception_ptr(std::runtime_error("cancelled")));
  }
  bool isCancelled() const override { return cancelled; }
  mutable platform::async::StreamController<aiml::ProgressSnapshot> channel =
      platform::async::StreamController<aiml::ProgressSnapshot>::broadcast();
  mutable platform::async::Completer<aiml::TrackingResultDto> done;
  bool cancelled = false;
};

// Knows one video: 20 s of 1920 x 1080 at 25 frames a second.
class KnownVideo final : public VideoInfoService {
 public:
  Future<std::optional<VideoInfo>> getVideoInfo(std::string) override {
    ++probes;
    return Future<std::optional<VideoInfo>>::value(VideoInfo{20s, 1920, 1080, 25, 25.0});
  }
  int probes = 0;
};

// Runs `loop`, calling `step` after each turn, until `done` holds with nothing left to run or to come (a generous
// bound of real time).
inline void driveLoop(platform::async::Loop& loop, match_analysis::testing::FunctionRef<void()> step,
                      match_analysis::testing::FunctionRef<bool()> done, const char* unsettled) {
  platform::async::Loop::Scope scope(loop);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  int idleRounds = 0;
  while (true) {
    bool ran = loop.runOnce();
    step();
    if (ran) {
      idleRounds = 0;
      continue;
    }
    if (done() && !loop.expectingPosts() && ++idleRounds >= 3) return;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(unsettled);
    std::this_thread::yield();
  }
}

class EditorFixture : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  EditorFixture() {
    auto project = newProject();
    projectCoordinateId = projectCoordinate(project.id);
    auto file = newVideo(project.id, importedAsset());
    cutId = newCut(project.id, file.id, 0s, 20s).id;
  }
  ~EditorFixture() override { closeEditor(); }

  // Opens the editor as the page does: load, then the first full reload once the scene is there.
  // `known`: the cut as the workspace handed it over (read now when not given).
  void openEditor(std::optional<VideoCutDto> known = std::nullopt) {
    platform::async::Loop::Scope scope(host.loop);
    auto cut = known ? known : run([&] { return ma->getVideoCut(cutId); });
    if (!cut) throw std::runtime_error("cut not stored");
    game::AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [this] { return controller ? controller->anchorPosition() : Duration(0); };
    if (reportsMetadata) {
      // As the editor's page does: what an annotation reports is stored through the container.
      callbacks.onMetadataChange = [this](Tsid id, const game::Json& metadata) {
        UpdateAnnotation e;
        e.game = game;
        e.id = id;
        e.metadata = persistence::JsonObject(metadata);
        bloc->send(e);
      };
    }
    game = std::make_shared<game::AnalysisGame>(game::Vec2{1920, 1080}, std::move(callbacks));
    game->load();
    game->setCanvasSize({1920, 1080});
    player = std::make_shared<SoughtPlayer>();
    controller = AnalysisPlaybackController::create(player, std::make_shared<SceneAnnotationsPlayback>(game),
                                                    CutBounds{cut->start, cut->end},
                                                    std::make_shared<AnnotationPausesHandler>());
    gamePlayback = std::make_shared<game::GamePlayback>(*game);
    bloc = AnnotateVideoCutBloc::create(
        nullptr,
        videoPath ? PlayableVideoCut::make(*cut, false, assets_manager::AssetLocation{true, *videoPath})
                  : PlayableVideoCut::make(*cut),
        ma, editorOptions);
    bloc->send(LoadVideoCutAnnotations{});
    settle();
    listener = std::make_unique<AnnotateVideoCutSyncListener>(host.broker, bloc, controller, gamePlayback, game,
                                                              projectCoordinateId);
    listener->forceUpdate();
    settle();
  }

  void closeEditor() {
    if (!bloc) return;
    listener.reset();
    {
      platform::async::Loop::Scope scope(host.loop);
      auto closing = bloc->close();
      drive([&] { return closing.isCompleted(); });
    }
    controller->dispose();
    bloc.reset();
  }

  // Runs the loop, stepping the scene, until `done` holds (generous bound of real time).
  void drive(match_analysis::testing::FunctionRef<bool()> done) {
    driveLoop(host.loop, [&] { if (game) game->stepOnce(0); }, done, "the editor did not settle");
  }
  // Until every handler has finished and nothing more is under way.
  void settle() {
    drive([&] { return !bloc || bloc->runningHandlers() == 0; });
  }

  template <class E>
  void send(E&& event) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->send(std::forward<E>(event));
    }
    settle();
  }

  // A finished arrow as the scene reports it after drawing.
  std::shared_ptr<game::GameAnnotation> drawnArrow(Duration start = 1s, Duration end = 6s) {
    platform::async::Loop::Scope scope(host.loop);
    return game::GameAnnotation::initFromType(idSource.next(), AnnotationType::arrow, start, end, "drawing",
                                              game->annotationsRatio());
  }
  // An arrow stored as the editor stores one (its metadata readable by the scene), written by "another window".
  Annotation storedArrow(std::int64_t order, Duration start, Duration end, const std::string& name = "stored") {
    std::shared_ptr<game::GameAnnotation> drawn;
    {
      platform::async::Loop::Scope scope(host.loop);
      drawn = game::GameAnnotation::initFromType(idSource.next(), AnnotationType::arrow, start, end, name,
                                                 game::AnalysisGame::annotationsSizeRatio({1920, 1080}));
    }
    auto row = drawn->toAnnotation(cutId, order);
    return run([&] { return ma->addAnnotation(row); });
  }
  void addDrawn(std::shared_ptr<game::GameAnnotation> drawn) {
    AddAnnotation e;
    e.game = game;
    e.annotation = std::move(drawn);
    e.playbackController = controller;
    send(std::move(e));
  }

  // Selects exactly these items (multiple selection).
  void select(std::vector<TimelineItemId> items) {
    send(DeselectAllTimelineItems{});
    for (const auto& item : items) {
      ToggleTimelineItemSelection e;
      e.id = item.id;
      e.type = item.type;
      e.selectionMode = TimelineSelectionMode::multiple;
      send(e);
    }
  }
  void selectAnnotations(std::vector<Tsid> ids) {
    std::vector<TimelineItemId> items;
    for (auto id : ids) items.push_back({id, TimelineItemType::annotation});
    select(items);
  }
  template <class E>
  E withGame(E e) {
    e.game = game;
    return e;
  }
  void seekTo(Duration cutTime) {
    platform::async::Loop::Scope scope(host.loop);
    auto f = controller->seekTo(cutTime);
    drive([&] { return f.isCompleted(); });
  }
  Duration start(Tsid id) const { return model().annotation(id)->startDuration; }
  Duration end(Tsid id) const { return model().annotation(id)->endDuration; }

  const AnnotateVideoCutBlocModel& model() const { return bloc->model(); }
  std::vector<Annotation> storedAnnotations() { return run([&] { return ma->getVideoCutAnnotations(cutId); }); }
  std::vector<AnnotationGroup> storedGroups() { return run([&] { return ma->getAnnotationGroupsByVideoCutId(cutId); }); }
  std::set<Tsid> sceneIds() const {
    std::set<Tsid> ids;
    for (auto* a : game->getAllAnnotationWhereType<game::GameAnnotation>()) ids.insert(a->id());
    return ids;
  }
  const Annotation* byName(const std::string& name) const {
    for (const auto& [id, a] : model().annotations()) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }

  // Model, scene and rows tell the same story.
  void expectAgreement(const std::string& step) {
    auto rows = storedAnnotations();
    std::map<Tsid, Annotation> stored;
    for (const auto& r : rows) stored.emplace(r.id, r);
    std::map<Tsid, Annotation> inModel;
    std::set<Tsid> drawable;
    for (const auto& [id, a] : model().annotations()) {
      inModel.emplace(id, a);
      if (a.type != AnnotationType::pause) drawable.insert(id);
    }
    EXPECT_EQ(inModel, stored) << step << ": model and rows differ";
    EXPECT_EQ(sceneIds(), drawable) << step << ": scene and model differ";
    std::map<Tsid, AnnotationGroup> groups, groupsInModel;
    for (const auto& g : storedGroups()) groups.emplace(g.id, g);
    for (const auto& [id, g] : model().annotationGroups()) groupsInModel.emplace(id, g);
    EXPECT_EQ(groupsInModel, groups) << step << ": groups differ";
  }

  // Set before `openEditor`: the container's options, the cut's video on this device, metadata reports stored.
  AnnotateVideoCutBloc::Options editorOptions;
  std::optional<std::string> videoPath;
  bool reportsMetadata = false;

  Tsid projectCoordinateId;
  Tsid cutId;
  std::shared_ptr<game::AnalysisGame> game;
  std::shared_ptr<SoughtPlayer> player;
  std::shared_ptr<AnalysisPlaybackController> controller;
  std::shared_ptr<game::GamePlayback> gamePlayback;
  std::shared_ptr<AnnotateVideoCutBloc> bloc;
  std::unique_ptr<AnnotateVideoCutSyncListener> listener;
};

}  // namespace veltra::match_analysis::annotate::testing
