// The editor fixture's members, compiled once for the session's test batches.

#include "annotate_video_cut/editor_fixture.h"

#include <map>
#include <stdexcept>

namespace veltra::match_analysis::annotate::testing {

bool SoughtPlayer::isInitialized() const { return true; }
bool SoughtPlayer::isCompleted() const { return false; }
Microseconds SoughtPlayer::position() const { return at; }
Microseconds SoughtPlayer::duration() const { return 60s; }
Future<std::optional<Microseconds>> SoughtPlayer::currentPosition() {
  return Future<std::optional<Microseconds>>::value(std::optional<Microseconds>(at));
}
Future<void> SoughtPlayer::seekTo(Microseconds p) {
  at = p;
  ++seeks;
  if (failSeeks) return Future<void>::error(std::make_exception_ptr(std::runtime_error("the video is gone")));
  if (holdSeeks) {
    held.emplace();
    return held->future();
  }
  return Future<void>::value();
}
Future<void> SoughtPlayer::play() { return Future<void>::value(); }
Future<void> SoughtPlayer::pause() { return Future<void>::value(); }
std::uint64_t SoughtPlayer::addListener(std::function<void()>) { return 1; }
void SoughtPlayer::removeListener(std::uint64_t) {}

platform::async::Stream<aiml::ProgressSnapshot> ScriptedJob::progress() const { return channel.stream(); }
platform::async::Future<aiml::TrackingResultDto> ScriptedJob::result() const { return done.future(); }
void ScriptedJob::cancel() {
  cancelled = true;
  if (!channel.isClosed()) channel.close().ignore();
  if (!done.isCompleted()) done.completeException(std::make_exception_ptr(std::runtime_error("cancelled")));
}
bool ScriptedJob::isCancelled() const { return cancelled; }

Future<std::optional<VideoInfo>> KnownVideo::getVideoInfo(std::string) {
  ++probes;
  return Future<std::optional<VideoInfo>>::value(VideoInfo{20s, 1920, 1080, 25, 25.0});
}

void driveLoop(platform::async::Loop& loop, match_analysis::testing::FunctionRef<void()> step,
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

EditorFixture::EditorFixture() {
  auto project = newProject();
  projectCoordinateId = projectCoordinate(project.id);
  auto file = newVideo(project.id, importedAsset());
  cutId = newCut(project.id, file.id, 0s, 20s).id;
}

EditorFixture::~EditorFixture() { closeEditor(); }

void EditorFixture::openEditor(std::optional<VideoCutDto> known) {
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

void EditorFixture::closeEditor() {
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

void EditorFixture::drive(match_analysis::testing::FunctionRef<bool()> done) {
  driveLoop(host.loop, [&] { if (game) game->stepOnce(0); }, done, "the editor did not settle");
}

void EditorFixture::settle() {
  drive([&] { return !bloc || bloc->runningHandlers() == 0; });
}

std::shared_ptr<game::GameAnnotation> EditorFixture::drawnArrow(Duration start, Duration end) {
  platform::async::Loop::Scope scope(host.loop);
  return game::GameAnnotation::initFromType(idSource.next(), AnnotationType::arrow, start, end, "drawing",
                                            game->annotationsRatio());
}

Annotation EditorFixture::storedArrow(std::int64_t order, Duration start, Duration end, const std::string& name) {
  std::shared_ptr<game::GameAnnotation> drawn;
  {
    platform::async::Loop::Scope scope(host.loop);
    drawn = game::GameAnnotation::initFromType(idSource.next(), AnnotationType::arrow, start, end, name,
                                               game::AnalysisGame::annotationsSizeRatio({1920, 1080}));
  }
  auto row = drawn->toAnnotation(cutId, order);
  return run([&] { return ma->addAnnotation(row); });
}

void EditorFixture::addDrawn(std::shared_ptr<game::GameAnnotation> drawn) {
  AddAnnotation e;
  e.game = game;
  e.annotation = std::move(drawn);
  e.playbackController = controller;
  send(std::move(e));
}

void EditorFixture::select(std::vector<TimelineItemId> items) {
  send(DeselectAllTimelineItems{});
  for (const auto& item : items) {
    ToggleTimelineItemSelection e;
    e.id = item.id;
    e.type = item.type;
    e.selectionMode = TimelineSelectionMode::multiple;
    send(e);
  }
}

void EditorFixture::selectAnnotations(std::vector<Tsid> ids) {
  std::vector<TimelineItemId> items;
  for (auto id : ids) items.push_back({id, TimelineItemType::annotation});
  select(items);
}

void EditorFixture::seekTo(Duration cutTime) {
  platform::async::Loop::Scope scope(host.loop);
  auto f = controller->seekTo(cutTime);
  drive([&] { return f.isCompleted(); });
}

Duration EditorFixture::start(Tsid id) const { return model().annotation(id)->startDuration; }
Duration EditorFixture::end(Tsid id) const { return model().annotation(id)->endDuration; }

const AnnotateVideoCutBlocModel& EditorFixture::model() const { return bloc->model(); }

std::vector<Annotation> EditorFixture::storedAnnotations() {
  return run([&] { return ma->getVideoCutAnnotations(cutId); });
}

std::vector<AnnotationGroup> EditorFixture::storedGroups() {
  return run([&] { return ma->getAnnotationGroupsByVideoCutId(cutId); });
}

std::set<Tsid> EditorFixture::sceneIds() const {
  std::set<Tsid> ids;
  for (auto* a : game->getAllAnnotationWhereType<game::GameAnnotation>()) ids.insert(a->id());
  return ids;
}

const Annotation* EditorFixture::byName(const std::string& name) const {
  for (const auto& [id, a] : model().annotations()) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

void EditorFixture::expectAgreement(const std::string& step) {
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
  EXPECT_EQ(game->getAllAnnotationWhereType<game::GameAnnotation>().size(), sceneIds().size())
      << step << ": an annotation drawn twice in the scene";
  std::map<Tsid, AnnotationGroup> groups, groupsInModel;
  for (const auto& g : storedGroups()) groups.emplace(g.id, g);
  for (const auto& [id, g] : model().annotationGroups()) groupsInModel.emplace(id, g);
  EXPECT_EQ(groupsInModel, groups) << step << ": groups differ";
}

}  // namespace veltra::match_analysis::annotate::testing
