// An open, playing presentation on the first device follows what the second device does to it through the backend
// stand-in: an entry added, a reorder, a pause added to the playing cut and an entry removed each reach the
// container and its multi-cut controller, and the place inside the playing cut stays where it was.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/device_services.h"
#include "presentation/bloc/presentation_bloc.h"
#include "presentation/listeners/presentation_listeners.h"
#include "presentation_fixture.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_management/workspace_sync_listeners.h"
#include "veltra/assets_manager/testing/fixed_assets.h"
#include "veltra/match_analysis/testing/function_ref.h"

namespace veltra::match_analysis::presentation {
namespace {

using namespace std::chrono_literals;
using match_analysis::testing::MatchAnalysisOn;
using persistence::testing::SyncedDevice;
using presentation::testing::FakeLayer;
using presentation::testing::FakePlayer;


class PresentationOnTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~PresentationOnTwoDevices() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      listener.reset();
      sentCuts.reset();
      removals.reset();
      workspaceListeners.reset();
      if (workspace) workspace->close().ignore();
      if (controller) controller->dispose();
      subscription.cancel().ignore();
      if (bloc) bloc->close().ignore();
    }
    if (a && bloc) {
      until([&] { return bloc.use_count() == 1; }, 30s);
      bloc.reset();
    }
    if (a && workspace) {
      until([&] { return workspace.use_count() == 1; }, 30s);
      platform::async::Loop::Scope scope(a->loop);
      workspace.reset();
    }
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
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
  template <class F, class Done>
  auto eventually(SyncedDevice& d, F read, Done done) {
    return readUntil(d, [&] { return on(d, read); }, done);
  }

  // The current cut's entry and the place inside it.
  Tsid currentEntry() const {
    auto c = controller->value().currentPlayable;
    return c ? c->id() : Tsid();
  }
  Microseconds inCurrentCut() const { return controller->value().position - controller->startOf(controller->value().currentPlayable); }
  std::vector<Tsid> playedVideoCuts() const {
    std::vector<Tsid> out;
    for (const auto& c : controller->playables()) out.push_back(c->videoCutId());
    return out;
  }
  std::vector<Tsid> listedVideoCuts() const {
    std::vector<Tsid> out;
    if (bloc->state().model) {
      for (const auto& c : bloc->state().model->presentatitonVideoCuts()) out.push_back(c->videoCutId());
    }
    return out;
  }
  // Waits until `arrived` holds, then checks that the playing cut is the same and that its place moved on by no
  // more than the fake time that passed (the list update keeps the place to the millisecond; ticks lag 100 ms).
  void expectPlaceKept(match_analysis::testing::FunctionRef<void()> change,
                       match_analysis::testing::FunctionRef<bool()> arrived, const std::string& what) {
    auto entry = currentEntry();
    auto before = inCurrentCut();
    auto started = a->loop.now();
    change();
    ASSERT_TRUE(until(arrived)) << what << " never reached the first device";
    ASSERT_TRUE(until([&] { return controller->value().isPlaying; }, 30s)) << what << ": playback stopped";
    auto elapsed = std::chrono::duration_cast<Microseconds>(a->loop.now() - started);
    EXPECT_EQ(currentEntry(), entry) << what << ": another cut became current";
    EXPECT_GE(inCurrentCut(), before - 250ms) << what;
    EXPECT_LE(inCurrentCut(), before + elapsed + 250ms) << what;
  }

  // Both devices with the project, its file and four long cuts (so that the playing one cannot end while the
  // changes travel: idle loops move the clock on).
  void makeProject() {
    goLive();
    auto videos = assets_manager::testing::FixedAssets::video("first half", 3'600'000'000, assets_manager::AssetLocation{true, "/videos/first half.mp4"});
    auto here = [videos] { return std::static_pointer_cast<assets_manager::AssetsManagerServiceInterface>(videos); };
    onA = std::make_unique<MatchAnalysisOn>(*a, here);
    onB = std::make_unique<MatchAnalysisOn>(*b, here);
    auto& ma = onA->service;
    project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
    auto c = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
    ASSERT_TRUE(c);
    coordinate = c->id;
    auto asset = on(*a, [&] {
      return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false);
    });
    auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate, asset.id); });
    auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
    std::vector<std::pair<Duration, Duration>> bounds{{0s, 300s}, {300s, 2300s}, {2300s, 2600s}, {2600s, 2900s}};
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      auto cut = on(*a, [&] {
        return ma->repository().insertVideoCut(core::DateTime{}, bounds[i].second, "cut " + std::to_string(i),
                                               std::nullopt, project.id, bounds[i].first, std::nullopt, std::nullopt,
                                               file.id);
      });
      cuts.push_back(cut.id);
    }
    ASSERT_TRUE(eventually(
        *b, [&] { return onB->service->getVideoCut(cuts[3]); }, [](const std::optional<VideoCutDto>& c) { return c.has_value(); }));
  }
  PlayableVideoCutPtr playableCut(Tsid id) {
    auto cut = on(*a, [&] { return onA->service->getVideoCut(id); });
    EXPECT_TRUE(cut);
    return cut ? PlayableVideoCut::make(*cut, false, AssetLocation{true, "/videos/first half.mp4"}) : nullptr;
  }
  // A opens the presentation with the first three cuts and plays it from 30 s into the second, with the screen's
  // listener of the broker.
  void openAndPlay() {
    std::vector<PlayableVideoCutPtr> sent;
    for (std::size_t i = 0; i < 3; ++i) sent.push_back(playableCut(cuts[i]));
    {
      platform::async::Loop::Scope scope(a->loop);
      bloc = PresentationBloc::create(onA->service, std::nullopt, [](Tsid) {
        return Future<std::optional<AssetLocation>>::value(AssetLocation{true, "/videos/first half.mp4"});
      });
      LoadPresentation load;
      load.projectId = project.id;
      load.videoCuts = sent;
      bloc->send(load);
    }
    ASSERT_TRUE(until([&] { return bloc->state().stage == PresentationStage::loaded; }));
    ASSERT_EQ(listedVideoCuts(), (std::vector<Tsid>{cuts[0], cuts[1], cuts[2]}));
    presentationId = bloc->state().model->presentation()->id;
    {
      platform::async::Loop::Scope scope(a->loop);
      controller = MultiplePlayableAnnotatedController::create(
          bloc->state().model->presentatitonVideoCuts(), [](const PlayableAnnotatedPtr&) {
            return Future<PresentationVideoPlayerPtr>::value(std::make_shared<FakePlayer>(3600s, 1920, 1080));
          });
      controller->setAnalysisGame(layer);
      listener = std::make_unique<PresentationEventListener>(a->broker, bloc, coordinate, controller);
    }
    on(*a, [&] { return controller->seekTo(330s); });
    on(*a, [&] { return controller->play(); });
    ASSERT_EQ(currentEntry(), bloc->state().model->presentatitonVideoCuts()[1]->id());
  }

  std::unique_ptr<MatchAnalysisOn> onA, onB;
  MAProjectDto project;
  Tsid coordinate;
  std::vector<Tsid> cuts;
  Tsid presentationId;
  std::shared_ptr<PresentationBloc> bloc;
  std::shared_ptr<MultiplePlayableAnnotatedController> controller;
  std::shared_ptr<FakeLayer> layer = std::make_shared<FakeLayer>();
  std::unique_ptr<PresentationEventListener> listener;
  platform::async::StreamSubscription subscription;
  // The workspace around the presentation, in the second test.
  std::shared_ptr<MAProjectManagementBloc> workspace;
  std::unique_ptr<WorkspaceSyncListeners> workspaceListeners;
  std::unique_ptr<PresentationProjectManagementBlocListener> sentCuts;
  std::unique_ptr<PresentationVideoCutRemovalListener> removals;
};

TEST_F(PresentationOnTwoDevices, EntriesAddedReorderedOrRemovedAndAPauseAddedOnTheOtherDeviceReachThePlayingPresentation) {
  makeProject();
  if (HasFatalFailure()) return;
  openAndPlay();
  if (HasFatalFailure()) return;
  auto& mb = onB->service;
  auto playingBefore = controller->playbackControllerOf(controller->value().currentPlayable);
  ASSERT_TRUE(playingBefore);

  // B sees the presentation's entries once they came through the backend.
  auto entries = eventually(
      *b, [&] { return mb->getPresentationVideoCutsByPresentationId(presentationId); },
      [](const std::vector<PresentationVideoCutDto>& e) { return e.size() == 3; });
  ASSERT_EQ(entries.size(), 3u);

  // Added on B: the fourth cut joins at the end.
  expectPlaceKept([&] { on(*b, [&] { return mb->addVideoCutsToPresentation(presentationId, {{cuts[3], 4096}}); }); },
                  [&] { return playedVideoCuts().size() == 4 && listedVideoCuts().size() == 4; }, "the added entry");
  EXPECT_EQ(playedVideoCuts(), (std::vector<Tsid>{cuts[0], cuts[1], cuts[2], cuts[3]}));

  // Reordered on B: the third cut goes first; the playing cut keeps its place, now after two cuts.
  Tsid third;
  for (const auto& e : entries) {
    if (e.videoCutId == cuts[2]) third = e.id;
  }
  auto reordered = std::vector<Tsid>{cuts[2], cuts[0], cuts[1], cuts[3]};
  expectPlaceKept([&] { on(*b, [&] { return mb->updatePresentationVideoCutOrders({{third, -1024}}); }); },
                  [&] { return playedVideoCuts() == reordered && listedVideoCuts() == reordered; }, "the reorder");
  EXPECT_EQ(controller->startOf(controller->value().currentPlayable), 600s) << "after the third and the first cut";

  // A pause of 4 s added to the playing cut on B, ahead of the place: the total grows by it, the cut's own clock
  // stays (its controller is kept) and holds the new pause.
  auto total = controller->value().duration;
  Annotation pause;
  pause.id = onB->ids->generator.next();
  pause.name = "pause";
  pause.type = persistence::AnnotationType::pause;
  pause.startDuration = 2000s;
  pause.endDuration = 2004s;
  pause.videoCutId = cuts[1];
  expectPlaceKept([&] { on(*b, [&] { return mb->addAnnotation(pause); }); },
                  [&] { return controller->value().duration == total + 4s; }, "the pause");
  auto playing = controller->playbackControllerOf(controller->value().currentPlayable);
  EXPECT_EQ(playing, playingBefore) << "the playing cut's controller is kept";
  EXPECT_EQ(playing->cutPauses().pauses().size(), 1u) << "and plays through the new pause";
  EXPECT_EQ(controller->value().currentPlayable->pauseAnnotations().size(), 1u);
  EXPECT_EQ(bloc->state().model->presentatitonVideoCuts()[2]->duration(), 2004s);

  // Removed on B: the first cut leaves the sequence; the playing cut keeps its place, 300 s earlier.
  Tsid first;
  for (const auto& e : entries) {
    if (e.videoCutId == cuts[0]) first = e.id;
  }
  auto rest = std::vector<Tsid>{cuts[2], cuts[1], cuts[3]};
  expectPlaceKept([&] { on(*b, [&] { return mb->deletePresentationVideoCutById(first); }); },
                  [&] { return playedVideoCuts() == rest && listedVideoCuts() == rest; }, "the removal");
  EXPECT_EQ(controller->startOf(controller->value().currentPlayable), 300s);
  EXPECT_EQ(controller->value().duration, total + 4s - 300s);
}

TEST_F(PresentationOnTwoDevices, ACutSentFromTheWorkspaceJoinsAndACutDeletedOnTheOtherDeviceLeavesThePlayingPresentation) {
  makeProject();
  if (HasFatalFailure()) return;
  // A's workspace follows the project and shows its presentation.
  {
    platform::async::Loop::Scope scope(a->loop);
    auto locate = [](Tsid, std::function<void(double)>) {
      return Future<std::optional<AssetLocation>>::value(AssetLocation{true, "/videos/first half.mp4"});
    };
    workspace = std::make_shared<MAProjectManagementBloc>(onA->service, onA->service->projectTags(), project,
                                                          coordinate, locate);
    workspaceListeners = std::make_unique<WorkspaceSyncListeners>(
        std::make_shared<MatchAnalysisSynchronization>(a->broker), workspace, coordinate);
    workspace->send(LoadFirstVideo{});
  }
  ASSERT_TRUE(until([&] { return workspace->state().stage == WorkspaceStage::playVideo; }));
  {
    platform::async::Loop::Scope scope(a->loop);
    workspace->send(StartPresentation{});
  }
  ASSERT_TRUE(until([&] { return workspace->state().stage == WorkspaceStage::presentation; }));
  openAndPlay();
  if (HasFatalFailure()) return;
  {
    platform::async::Loop::Scope scope(a->loop);
    sentCuts = std::make_unique<PresentationProjectManagementBlocListener>(workspace, bloc, controller);
    removals = std::make_unique<PresentationVideoCutRemovalListener>(workspace, bloc, controller);
  }

  // The user picks the fourth cut in the library and sends it: it joins the playing presentation at its end.
  {
    platform::async::Loop::Scope scope(a->loop);
    UpdateSelectedVideoCutState pick;
    pick.videoCut = *workspace->state().model.videoCuts().find(cuts[3]);
    pick.selected = true;
    workspace->send(std::move(pick));
  }
  ASSERT_TRUE(until([&] { return workspace->state().model.selectedToPresentationDraft().contains(cuts[3]); }));
  auto four = std::vector<Tsid>{cuts[0], cuts[1], cuts[2], cuts[3]};
  expectPlaceKept(
      [&] {
        platform::async::Loop::Scope scope(a->loop);
        StartPresentation again;
        again.fromDraft = true;
        workspace->send(again);
      },
      [&] { return playedVideoCuts() == four && listedVideoCuts() == four; }, "the sent cut");
  // The entry's own notice came too, and changed nothing more.
  until([] { return false; }, 300ms);
  EXPECT_EQ(playedVideoCuts(), four);
  EXPECT_EQ(listedVideoCuts(), four);
  EXPECT_EQ(on(*a, [&] { return onA->service->getPresentationVideoCutsByPresentationId(presentationId); }).size(), 4u);

  // The first cut deleted from the project on B: it leaves the workspace and the playing presentation.
  auto rest = std::vector<Tsid>{cuts[1], cuts[2], cuts[3]};
  expectPlaceKept([&] { on(*b, [&] { return onB->service->deleteVideoCut(cuts[0]); }); },
                  [&] { return playedVideoCuts() == rest && listedVideoCuts() == rest; }, "the deleted cut");
  EXPECT_EQ(controller->startOf(controller->value().currentPlayable), 0s);
  EXPECT_FALSE(workspace->state().model.videoCuts().contains(cuts[0]));
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
