#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using platform::async::Completer;
using platform::async::Loop;
using platform::async::testing::LoopFixture;

// A player whose picture moves with the loop's clock while it plays.
class FakeCutPlayer final : public CutVideoPlayer {
 public:
  bool isInitialized() const override { return true; }
  bool isCompleted() const override { return false; }
  Microseconds position() const override {
    auto p = base_;
    if (playing_) p += std::chrono::duration_cast<Microseconds>(Loop::current().now() - playedAt_);
    return p + drift;
  }
  Microseconds duration() const override { return 60s; }
  Future<std::optional<Microseconds>> currentPosition() override {
    if (heldAnswer) return heldAnswer->future();
    return Future<std::optional<Microseconds>>::value(std::optional<Microseconds>(position()));
  }
  Future<void> seekTo(Microseconds p) override {
    seeks.push_back(p);
    base_ = p;
    if (playing_) playedAt_ = Loop::current().now();
    return Future<void>::value();
  }
  Future<void> play() override {
    if (!playing_) {
      playing_ = true;
      playedAt_ = Loop::current().now();
    }
    ++plays;
    return Future<void>::value();
  }
  Future<void> pause() override {
    if (playing_) base_ = position() - drift;
    playing_ = false;
    return Future<void>::value();
  }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}

  bool playing() const { return playing_; }

  std::vector<Microseconds> seeks;
  int plays = 0;
  Microseconds drift{0};
  std::optional<Completer<std::optional<Microseconds>>> heldAnswer;

 private:
  Microseconds base_{10s};  // left on the cut's in point, as the editor frame leaves it
  bool playing_ = false;
  platform::async::TimePoint playedAt_{};
};

class FakeAnnotations final : public AnnotationsPlayback {
 public:
  void seekTo(Microseconds anchor, bool keepPaused) override {
    calls.push_back("seek " + std::to_string(anchor.count() / 1000) + (keepPaused ? " paused" : " running"));
  }
  void resume() override { calls.push_back("resume"); }
  std::vector<std::string> calls;
};

struct PlaybackControllerTest : LoopFixture {
  std::shared_ptr<FakeCutPlayer> player = std::make_shared<FakeCutPlayer>();
  std::shared_ptr<FakeAnnotations> annotations = std::make_shared<FakeAnnotations>();

  // The cut from video 10 s to 20 s; pauses in anchor time.
  std::shared_ptr<AnalysisPlaybackController> make(std::vector<Pause> pauses = {}) {
    return AnalysisPlaybackController::create(player, annotations, CutBounds{10s, 20s},
                                              std::make_shared<AnnotationPausesHandler>(std::move(pauses)));
  }
  void advanceTo(const AnalysisPlaybackController& c, Microseconds clockAt) {
    while (c.position() < clockAt) loop.advance(10ms);
  }
};

TEST_F(PlaybackControllerTest, APauseHoldsItsFrameForItsLengthWhileTheClockRunsThenTheVideoPlaysOn) {
  // Anchor 13 s to 14 s holds video 12 s: a pause before the cut shifts the anchor times by its length.
  auto controller = make({{13s, 14s}, {2s, 3s}});
  EXPECT_EQ(controller->toAnchorTime(0s), 11s);
  EXPECT_EQ(controller->animationDuration(), 11s);
  EXPECT_EQ(controller->value(), (PlaybackControllerValue{false, 0s, 11s}));
  await(controller->play());
  EXPECT_TRUE(player->playing());
  EXPECT_EQ(annotations->calls, (std::vector<std::string>{"seek 11000 paused", "resume"}));

  advanceTo(*controller, 2100ms);  // the pause runs from cut time 2 s to 3 s
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(player->position(), 12s);
  advanceTo(*controller, 2900ms);
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(player->position(), 12s);
  EXPECT_TRUE(controller->value().isPlaying);

  advanceTo(*controller, 4s);
  EXPECT_TRUE(player->playing());
  auto expected = controller->videoPlayerPostionByPauses(controller->position());
  EXPECT_LE(std::abs((player->position() - expected).count()), 50'000);
  // No drift was corrected on the way.
  for (const auto& call : annotations->calls) EXPECT_EQ(call.find("running"), std::string::npos) << call;

  await(controller->pause());
  EXPECT_FALSE(player->playing());
  EXPECT_FALSE(controller->value().isPlaying);
  auto stoppedAt = controller->position();
  loop.advance(1s);
  EXPECT_EQ(controller->position(), stoppedAt);
  EXPECT_EQ(player->seeks.back(), controller->videoPlayerPostionByPauses(stoppedAt));
  controller->dispose();
}

TEST_F(PlaybackControllerTest, SeeksStayWithinTheCutAndInsideAPauseShowItsFrame) {
  auto controller = make({{12s, 13s}});
  struct Case {
    Microseconds to, clock, video;
  };
  for (auto c : std::vector<Case>{{-1s, 0s, 10s}, {30s, 11s, 20s}, {2500ms, 2500ms, 12s}, {4s, 4s, 13s}}) {
    await(controller->seekTo(c.to));
    EXPECT_EQ(controller->position(), c.clock) << c.to.count();
    EXPECT_EQ(controller->value(), (PlaybackControllerValue{false, c.clock, 11s})) << c.to.count();
    EXPECT_EQ(player->seeks.back(), c.video) << c.to.count();
  }
  // From inside the pause the video stays still until the pause ends.
  await(controller->seekTo(2500ms));
  await(controller->play());
  EXPECT_FALSE(player->playing());
  advanceTo(*controller, 2900ms);
  EXPECT_FALSE(player->playing());
  advanceTo(*controller, 3100ms);
  EXPECT_TRUE(player->playing());
  controller->dispose();
}

TEST_F(PlaybackControllerTest, AScrubSeeksTheVideoOncePerWindowToTheNewestPosition) {
  auto controller = make();
  std::vector<PlaybackControllerValue> values;
  controller->addListener([&] { values.push_back(controller->value()); });
  auto seeksBefore = player->seeks.size();
  for (int i = 1; i <= 5; ++i) {
    controller->scrub(Microseconds(i * 1'000'000));
    EXPECT_EQ(values.back(), (PlaybackControllerValue{false, Microseconds(i * 1'000'000), 10s}));
    loop.advance(19ms);
  }
  EXPECT_EQ(player->seeks.size(), seeksBefore);
  loop.advance(5ms);  // 100 ms after the first scrub
  ASSERT_EQ(player->seeks.size(), seeksBefore + 1);
  EXPECT_EQ(player->seeks.back(), 15s);
  loop.advance(200ms);
  EXPECT_EQ(player->seeks.size(), seeksBefore + 1);

  controller->scrub(7s);  // a new window
  loop.advance(99ms);
  EXPECT_EQ(player->seeks.size(), seeksBefore + 1);
  loop.advance(1ms);
  EXPECT_EQ(player->seeks.back(), 17s);
  EXPECT_EQ(controller->position(), 7s);
  controller->dispose();
}

TEST_F(PlaybackControllerTest, DriftBeyondFiftyMillisecondsMovesTheClockToTheVideo) {
  struct Case {
    Microseconds drift;
    bool corrected;
  };
  for (auto c : std::vector<Case>{{-51ms, true}, {-50ms, false}, {50ms, false}, {51ms, true}, {0ms, false}}) {
    player = std::make_shared<FakeCutPlayer>();
    auto controller = make();
    await(controller->play());
    loop.advance(100ms);
    player->drift = c.drift;
    annotations->calls.clear();
    auto before = controller->position();
    EXPECT_EQ(await(controller->checkAndFixSynchronization()), c.corrected) << c.drift.count();
    auto moved = controller->position() - before;
    EXPECT_EQ(moved, c.corrected ? c.drift : 0us) << c.drift.count();
    EXPECT_EQ(annotations->calls.size(), c.corrected ? 1u : 0u) << c.drift.count();
    if (c.corrected) {
      EXPECT_NE(annotations->calls[0].find("running"), std::string::npos);
    }
    player->drift = 0us;
    await(controller->pause());
    controller->dispose();
  }

  // The 150 ms tick runs the check by itself.
  player = std::make_shared<FakeCutPlayer>();
  auto controller = make();
  await(controller->play());
  player->drift = -60ms;
  loop.advance(150ms);
  loop.runUntilIdle();
  EXPECT_EQ(controller->position(), 90ms);

  // An answer that comes after playback stopped corrects nothing.
  player->heldAnswer.emplace();
  auto check = controller->checkAndFixSynchronization();
  await(controller->pause());
  auto stoppedAt = controller->position();
  player->heldAnswer->complete(std::optional<Microseconds>(0s));
  EXPECT_FALSE(await(check));
  EXPECT_EQ(controller->position(), stoppedAt);
  controller->dispose();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
