// An open, playing presentation on the first device follows what the second device does to it through the backend
// stand-in: an entry added, a reorder, a pause added to the playing cut and an entry removed each reach the
// container and its multi-cut controller, and the place inside the playing cut stays where it was.

#include <gtest/gtest.h>

#include "../device_services.h"
#include "presentation/bloc/presentation_bloc.h"
#include "presentation/listeners/presentation_listeners.h"
#include "presentation_fixture.h"

namespace veltra::match_analysis::presentation {
namespace {

using namespace std::chrono_literals;
using match_analysis::testing::MatchAnalysisOn;
using persistence::testing::SyncedDevice;
using presentation::testing::FakeLayer;
using presentation::testing::FakePlayer;

// Every asset is an hour of video that lies on this device.
struct AnHourHere final : assets_manager::AssetsManagerServiceInterface {
  std::string moduleName() const override { return "assets_manager"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Assets"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"asset"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<persistence::ArtifactCoordinateDto>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return Future<std::optional<std::string>>::value(std::string("video"));
  }
  Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid coordinate) override {
    AssetDto a;
    a.coordinateId = coordinate;
    a.name = "first half";
    a.extension = "mp4";
    a.type = assets_manager::AssetType::video;
    a.durationMicros = 3'600'000'000;
    return Future<std::optional<AssetDto>>::value(a);
  }
  Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid) override {
    return Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid) override {
    return Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  Future<std::optional<AssetLocation>> getAssetLocationByCoordinateId(Tsid, std::function<void(double)>) override {
    return Future<std::optional<AssetLocation>>::value(AssetLocation{true, "/videos/first half.mp4"});
  }
};

class PresentationOnTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~PresentationOnTwoDevices() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      listener.reset();
      if (controller) controller->dispose();
      subscription.cancel().ignore();
      if (bloc) bloc->close().ignore();
    }
    if (a && bloc) {
      until([&] { return bloc.use_count() == 1; }, 30s);
      bloc.reset();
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
    return await<T>(d, std::function<Future<T>()>(start));
  }
  template <class F, class Done>
  auto eventually(SyncedDevice& d, F read, Done done) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    auto value = on(d, read);
    while (!done(value) && std::chrono::steady_clock::now() < deadline) {
      until([] { return false; }, 100ms);
      value = on(d, read);
    }
    return value;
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
      for (const auto& c : bloc->state().model->presentationVideoCuts()) out.push_back(c->videoCutId());
    }
    return out;
  }
  // Waits until `arrived` holds, then checks that the playing cut is the same and that its place moved on by no
  // more than the fake time that passed (the list update keeps the place to the millisecond; ticks lag 100 ms).
  void expectPlaceKept(const std::function<bool()>& arrived, const std::string& what) {
    auto entry = currentEntry();
    auto before = inCurrentCut();
    auto started = a->loop.now();
    ASSERT_TRUE(until(arrived)) << what << " never reached the first device";
    ASSERT_TRUE(until([&] { return controller->value().isPlaying; }, 30s)) << what << ": playback stopped";
    auto elapsed = std::chrono::duration_cast<Microseconds>(a->loop.now() - started);
    EXPECT_EQ(currentEntry(), entry) << what << ": another cut became current";
    EXPECT_GE(inCurrentCut(), before - 250ms) << what;
    EXPECT_LE(inCurrentCut(), before + elapsed + 250ms) << what;
  }

  std::unique_ptr<MatchAnalysisOn> onA, onB;
  std::shared_ptr<PresentationBloc> bloc;
  std::shared_ptr<MultiplePlayableAnnotatedController> controller;
  std::shared_ptr<FakeLayer> layer = std::make_shared<FakeLayer>();
  std::unique_ptr<PresentationEventListener> listener;
  platform::async::StreamSubscription subscription;
};

TEST_F(PresentationOnTwoDevices, EntriesAddedReorderedOrRemovedAndAPauseAddedOnTheOtherDeviceReachThePlayingPresentation) {
  goLive();
  auto videos = std::make_shared<AnHourHere>();
  auto here = [videos] { return std::static_pointer_cast<assets_manager::AssetsManagerServiceInterface>(videos); };
  onA = std::make_unique<MatchAnalysisOn>(*a, here);
  onB = std::make_unique<MatchAnalysisOn>(*b, here);
  auto& ma = onA->service;
  auto& mb = onB->service;
  auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
  auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinate);
  auto asset = on(*a, [&] {
    return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false);
  });
  auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
  auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
  // Long cuts, so that the playing one cannot end while the changes travel (idle loops move the clock on).
  std::vector<std::pair<Duration, Duration>> bounds{{0s, 300s}, {300s, 2300s}, {2300s, 2600s}, {2600s, 2900s}};
  std::vector<Tsid> cuts;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    auto cut = on(*a, [&] {
      return ma->repository().insertVideoCut(core::DateTime{}, bounds[i].second, "cut " + std::to_string(i),
                                             std::nullopt, project.id, bounds[i].first, std::nullopt, std::nullopt,
                                             file.id);
    });
    cuts.push_back(cut.id);
  }

  // A opens the presentation with the first three cuts; the file is here for every cut.
  std::vector<PlayableVideoCutPtr> sent;
  for (std::size_t i = 0; i < 3; ++i) {
    auto cut = on(*a, [&] { return ma->getVideoCut(cuts[i]); });
    ASSERT_TRUE(cut);
    sent.push_back(PlayableVideoCut::make(*cut, false, AssetLocation{true, "/videos/first half.mp4"}));
  }
  {
    platform::async::Loop::Scope scope(a->loop);
    bloc = PresentationBloc::create(ma, std::nullopt, [](Tsid) {
      return Future<std::optional<AssetLocation>>::value(AssetLocation{true, "/videos/first half.mp4"});
    });
    LoadPresentation load;
    load.projectId = project.id;
    load.videoCuts = sent;
    bloc->send(load);
  }
  ASSERT_TRUE(until([&] { return bloc->state().stage == PresentationStage::loaded; }));
  ASSERT_EQ(listedVideoCuts(), (std::vector<Tsid>{cuts[0], cuts[1], cuts[2]}));
  auto presentationId = bloc->state().model->presentation()->id;

  // It plays 30 s into the second cut, with the screen's listener.
  {
    platform::async::Loop::Scope scope(a->loop);
    controller = MultiplePlayableAnnotatedController::create(
        bloc->state().model->presentationVideoCuts(), [](const PlayableAnnotatedPtr&) {
          return Future<PresentationVideoPlayerPtr>::value(std::make_shared<FakePlayer>(3600s, 1920, 1080));
        });
    controller->setAnalysisGame(layer);
    listener = std::make_unique<PresentationEventListener>(a->broker, bloc, coordinate->id, controller);
  }
  on(*a, [&] { return controller->seekTo(330s); });
  on(*a, [&] { return controller->play(); });
  ASSERT_EQ(currentEntry(), bloc->state().model->presentationVideoCuts()[1]->id());
  auto playingBefore = controller->playbackControllerOf(controller->value().currentPlayable);
  ASSERT_TRUE(playingBefore);

  // B sees the presentation's entries once they came through the backend.
  auto entries = eventually(
      *b, [&] { return mb->getPresentationVideoCutsByPresentationId(presentationId); },
      [](const std::vector<PresentationVideoCutDto>& e) { return e.size() == 3; });
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_TRUE(eventually(
      *b, [&] { return mb->getVideoCut(cuts[3]); }, [](const std::optional<VideoCutDto>& c) { return c.has_value(); }));

  // Added on B: the fourth cut joins at the end.
  on(*b, [&] { return mb->addVideoCutsToPresentation(presentationId, {{cuts[3], 4096}}); });
  expectPlaceKept([&] { return playedVideoCuts().size() == 4 && listedVideoCuts().size() == 4; }, "the added entry");
  EXPECT_EQ(playedVideoCuts(), (std::vector<Tsid>{cuts[0], cuts[1], cuts[2], cuts[3]}));

  // Reordered on B: the third cut goes first; the playing cut keeps its place, now after two cuts.
  Tsid third;
  for (const auto& e : entries) {
    if (e.videoCutId == cuts[2]) third = e.id;
  }
  on(*b, [&] { return mb->updatePresentationVideoCutOrders({{third, -1024}}); });
  auto reordered = std::vector<Tsid>{cuts[2], cuts[0], cuts[1], cuts[3]};
  expectPlaceKept([&] { return playedVideoCuts() == reordered && listedVideoCuts() == reordered; }, "the reorder");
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
  on(*b, [&] { return mb->addAnnotation(pause); });
  expectPlaceKept([&] { return controller->value().duration == total + 4s; }, "the pause");
  auto playing = controller->playbackControllerOf(controller->value().currentPlayable);
  EXPECT_EQ(playing, playingBefore) << "the playing cut's controller is kept";
  EXPECT_EQ(playing->cutPauses().pauses().size(), 1u) << "and plays through the new pause";
  EXPECT_EQ(controller->value().currentPlayable->pauseAnnotations().size(), 1u);
  EXPECT_EQ(bloc->state().model->presentationVideoCuts()[2]->duration(), 2004s);

  // Removed on B: the first cut leaves the sequence; the playing cut keeps its place, 300 s earlier.
  Tsid first;
  for (const auto& e : entries) {
    if (e.videoCutId == cuts[0]) first = e.id;
  }
  on(*b, [&] { return mb->deletePresentationVideoCutById(first); });
  auto rest = std::vector<Tsid>{cuts[2], cuts[1], cuts[3]};
  expectPlaceKept([&] { return playedVideoCuts() == rest && listedVideoCuts() == rest; }, "the removal");
  EXPECT_EQ(controller->startOf(controller->value().currentPlayable), 300s);
  EXPECT_EQ(controller->value().duration, total + 4s - 300s);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
