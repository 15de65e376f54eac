// The editor open on the first device follows what the user's second device writes through the backend stand-in:
// annotations and groups added, changed and deleted and the cut retrimmed reach its model, its scene and what its
// timeline band shows, while the first device's own writes, coming back, add no state.

#include <gtest/gtest.h>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/annotate_video_cut_sync_listener.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/views/timeline_panel_binding.h"
#include "veltra/match_analysis/testing/device_services.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/assets_manager/testing/fixed_assets.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using persistence::AnnotationType;
using persistence::testing::SyncedDevice;
using K = AnnotateVideoCutStateKind;

// An asset library that knows every asset by its coordinate only: the devices' cuts are read without media.
std::shared_ptr<assets_manager::testing::FixedAssets> noAssetsMedia() {
  assets_manager::AssetDto asset;
  asset.name = "match";
  asset.type = assets_manager::AssetType::video;
  return std::make_shared<assets_manager::testing::FixedAssets>(asset, std::nullopt, std::nullopt,
                                                                std::vector<std::string>{});
}

class EditorTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~EditorTwoDevices() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      subscription.cancel().ignore();
      band.cancel().ignore();
      listener.reset();
      if (bloc) {
        auto closing = bloc->close();
        until([&] { return closing.isCompleted(); });
      }
      if (controller) controller->dispose();
      bloc.reset();
      onA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, match_analysis::testing::borrowedStart<T>(start));
  }
  // Both devices run, A's scene stepped, until `done` holds.
  bool follow(match_analysis::testing::FunctionRef<bool()> done) {
    return until([&] {
      platform::async::Loop::Scope scope(a->loop);
      if (game) game->stepOnce(0);
      return done();
    });
  }
  std::set<Tsid> sceneIds() const {
    std::set<Tsid> ids;
    for (auto* x : game->getAllAnnotationWhereType<game::GameAnnotation>()) ids.insert(x->id());
    return ids;
  }
  Annotation drawnRow(Tsid id, Tsid cut, std::int64_t order, Duration start, Duration end) {
    platform::async::Loop::Scope scope(b->loop);
    auto drawn = game::GameAnnotation::initFromType(id, AnnotationType::arrow, start, end, "from B",
                                                    game::AnalysisGame::annotationsSizeRatio({1920, 1080}));
    return drawn->toAnnotation(cut, order);
  }

  std::unique_ptr<match_analysis::testing::MatchAnalysisOn> onA, onB;
  std::shared_ptr<game::AnalysisGame> game;
  std::shared_ptr<AnalysisPlaybackController> controller;
  std::shared_ptr<AnnotateVideoCutBloc> bloc;
  std::unique_ptr<AnnotateVideoCutSyncListener> listener;
  platform::async::StreamSubscription subscription;
  std::vector<AnnotateVideoCutState> states;
  // What the open editor's timeline band is shown.
  platform::async::StreamSubscription band;
  std::optional<TimelinePanelState> shown;
  const TimelineRowItem* shownRow(Tsid id) const {
    if (!shown) return nullptr;
    for (const auto& r : shown->rows) {
      if (r.id == id.toLong()) return &r;
    }
    return nullptr;
  }
};

TEST_F(EditorTwoDevices, TheOtherDevicesWritesReachModelAndSceneAndOwnWritesAddNoState) {
  goLive();
  onA = std::make_unique<match_analysis::testing::MatchAnalysisOn>(*a);
  onB = std::make_unique<match_analysis::testing::MatchAnalysisOn>(*b);
  onA->assets = noAssetsMedia();
  onB->assets = noAssetsMedia();
  auto& ma = onA->service;
  auto& mb = onB->service;

  auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
  auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinate);
  auto asset = on(*a, [&] { return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false); });
  auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
  auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
  auto cutRow = on(*a, [&] {
    return ma->repository().insertVideoCut(core::DateTime{}, 20s, "goal", std::nullopt, project.id, 0s, std::nullopt,
                                           std::nullopt, file.id);
  });
  auto onBCut = [&] { return on(*b, [&] { return mb->getVideoCut(cutRow.id); }); };
  ASSERT_TRUE(readUntil(*b, onBCut, [](const auto& cut) { return static_cast<bool>(cut); })) << "the cut reached B";

  // A opens the editor on the cut.
  auto cut = on(*a, [&] { return ma->getVideoCut(cutRow.id); });
  ASSERT_TRUE(cut);
  {
    platform::async::Loop::Scope scope(a->loop);
    game::AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [this] { return controller ? controller->anchorPosition() : Duration(0); };
    game = std::make_shared<game::AnalysisGame>(game::Vec2{1920, 1080}, std::move(callbacks));
    game->load();
    game->setCanvasSize({1920, 1080});
    controller = AnalysisPlaybackController::create(std::make_shared<testing::SoughtPlayer>(),
                                                    std::make_shared<SceneAnnotationsPlayback>(game),
                                                    CutBounds{cut->start, cut->end},
                                                    std::make_shared<AnnotationPausesHandler>());
    bloc = AnnotateVideoCutBloc::create(nullptr, PlayableVideoCut::make(*cut), ma);
    subscription = bloc->stream().listen([this](AnnotateVideoCutState s) { states.push_back(std::move(s)); });
    band = timelinePanelStates(*bloc).listen([this](TimelinePanelState s) { shown = std::move(s); });
    bloc->send(LoadVideoCutAnnotations{});
  }
  ASSERT_TRUE(follow([&] { return bloc->state().is(K::VideoCutAnnotationsLoaded); }));
  {
    platform::async::Loop::Scope scope(a->loop);
    listener = std::make_unique<AnnotateVideoCutSyncListener>(a->broker, bloc, controller,
                                                              std::make_shared<game::GamePlayback>(*game), game,
                                                              coordinate->id);
  }
  auto row = [&](Tsid id) { return bloc->model().annotation(id); };

  // B adds an arrow, changes it, groups it, renames and deletes the group, deletes the arrow, retrims the cut.
  Tsid arrowId = onB->ids->generator.next();
  on(*b, [&] { return mb->addAnnotation(drawnRow(arrowId, cut->id, 0, 1s, 4s)); });
  ASSERT_TRUE(follow([&] { return row(arrowId) && sceneIds().count(arrowId); })) << "B's arrow reaches A";

  AnnotationChanges longer;
  longer.end = 6s;
  on(*b, [&] { return mb->updateAnnotation(arrowId, longer); });
  ASSERT_TRUE(follow([&] { return row(arrowId) && row(arrowId)->endDuration == Duration(6s); })) << "its change";
  ASSERT_TRUE(follow([&] {
    auto* drawn = game->getAnnotationById(arrowId);
    return drawn && drawn->endAt() == 6.0;
  })) << "and the scene follows";
  ASSERT_TRUE(follow([&] {
    auto* r = shownRow(arrowId);
    return r && r->span && r->span->end == 6.0;
  })) << "and the band's bar";

  auto group = on(*b, [&] { return mb->createAnnotationGroup({arrowId}, "Press", -1024, cut->id); }).createdAnnotationGroup;
  ASSERT_TRUE(follow([&] {
    return bloc->model().annotationGroup(group.id) && row(arrowId)->annotationGroupId == std::optional<Tsid>(group.id);
  })) << "B's group and its member";
  on(*b, [&] { return mb->updateAnnotationsGroup(group.id, "High press"); });
  ASSERT_TRUE(follow([&] {
    auto* g = bloc->model().annotationGroup(group.id);
    return g && g->name == "High press";
  }));
  ASSERT_TRUE(follow([&] {
    auto* r = shownRow(group.id);
    return r && r->group && r->name == "High press";
  })) << "the band's row shows the new name";
  on(*b, [&] { return mb->removeAnnotationGroupByIds({group.id}); });
  ASSERT_TRUE(follow([&] { return !bloc->model().annotationGroup(group.id); })) << "the group's deletion";

  on(*b, [&] { return mb->removeAnnotation(arrowId); });
  ASSERT_TRUE(follow([&] { return !row(arrowId) && !sceneIds().count(arrowId); })) << "the arrow's deletion";

  on(*b, [&] { return mb->updateVideoCutTime(Duration(15s), Duration(3s), cut->id); });
  ASSERT_TRUE(follow([&] { return bloc->state().is(K::VideoCutTimeUpdated); })) << "the retrim";
  EXPECT_EQ(bloc->model().videoCut().start, Duration(3s));
  EXPECT_EQ(bloc->model().videoCut().end, Duration(15s));
  ASSERT_TRUE(follow([&] { return shown && shown->timeline.inPoint() == 3.0 && shown->timeline.outPoint() == 15.0; }))
      << "the band's ruler takes the new in and out points";

  // A's own add: one state, and the round trip through the backend adds none.
  auto before = states.size();
  std::shared_ptr<game::GameAnnotation> drawn;
  {
    platform::async::Loop::Scope scope(a->loop);
    drawn = game::GameAnnotation::initFromType(onA->ids->generator.next(), AnnotationType::arrow, 4s, 8s, "mine",
                                               game->annotationsRatio());
    AddAnnotation add;
    add.game = game;
    add.annotation = drawn;
    add.playbackController = controller;
    bloc->send(add);
  }
  ASSERT_TRUE(follow([&] { return row(drawn->id()) != nullptr; }));
  ASSERT_TRUE(follow([&] {
    return on(*b, [&] { return mb->getVideoCutAnnotations(cut->id); }).size() == 1;
  })) << "A's arrow reached B";
  until([] { return false; }, 2s);
  EXPECT_EQ(states.size(), before + 1) << "no state from A's own write coming back";
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
