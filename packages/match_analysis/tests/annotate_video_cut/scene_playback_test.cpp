#include <gtest/gtest.h>

#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "game/game_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;

// A player that only answers where it was sought; the scene is the real one.
class StillPlayer final : public CutVideoPlayer {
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
    return Future<void>::value();
  }
  Future<void> play() override { return Future<void>::value(); }
  Future<void> pause() override { return Future<void>::value(); }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
  Microseconds at{10s};
};

using ScenePlaybackTest = game::testing::GameFixture;

TEST_F(ScenePlaybackTest, TheControllerStepsTheDrawnAnnotationsToTheAnchorTimeOfItsClock) {
  // An arrow moving from x 0 at anchor 10 s to x 100 at anchor 20 s.
  auto a = arrow(1, {0, 0}, {50, 0}, 10, 20);
  a->keyframedProperties()[0]->addOrUpdateKeyframe({100, 0}, 20.0);
  addAndMount(a);
  auto player = std::make_shared<StillPlayer>();
  struct Case {
    const char* name;
    std::vector<Pause> pauses;
    Microseconds seekTo;
    double x;
    Microseconds video;
  };
  for (const auto& c : std::vector<Case>{{"no pauses", {}, 5s, 50, 15s},
                                         {"a pause before the cut shifts the anchor", {{2s, 3s}}, 4s, 50, 14s},
                                         {"inside a pause the annotations run on", {{12s, 14s}}, 3s, 30, 12s}}) {
    auto controller = AnalysisPlaybackController::create(player, std::make_shared<SceneAnnotationsPlayback>(game),
                                                         CutBounds{10s, 20s},
                                                         std::make_shared<AnnotationPausesHandler>(c.pauses));
    await(controller->seekTo(c.seekTo));
    EXPECT_NEAR(a->position().x, c.x, 1e-9) << c.name;
    EXPECT_EQ(player->at, c.video) << c.name;
    controller->dispose();
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
