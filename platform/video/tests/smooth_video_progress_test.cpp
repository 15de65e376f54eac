#include "veltra/platform/video/smooth_video_progress.h"

#include <gtest/gtest.h>

#include <map>

namespace veltra::platform::video {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A player that reports only when told.
struct FakeSource {
  SmoothProgressIndicatorValue value;
  std::map<std::uint64_t, std::function<void()>> listeners;
  std::uint64_t next = 1;

  ProgressSource source() {
    return {[this] { return value; },
            [this](std::function<void()> f) {
              listeners.emplace(next, std::move(f));
              return next++;
            },
            [this](std::uint64_t id) { listeners.erase(id); }};
  }
  void report(Microseconds position, bool playing, double speed = 1.0) {
    value.position = position;
    value.isPlaying = playing;
    value.playbackSpeed = speed;
    auto copy = listeners;
    for (auto& [id, f] : copy) f();
  }
};

struct SmoothProgressTest : ::testing::Test {
  std::shared_ptr<ui::FakeFrameClock> clock = std::make_shared<ui::FakeFrameClock>();
  FakeSource player;
  std::vector<milliseconds> built;

  std::unique_ptr<SmoothVideoProgress> make(Microseconds duration, Microseconds position = 0us, double speed = 1.0) {
    player.value = {position, duration, false, speed};
    return std::make_unique<SmoothVideoProgress>(clock, player.source(),
                                                 [this](milliseconds p, Microseconds) { built.push_back(p); });
  }
};

TEST_F(SmoothProgressTest, StartsAtTheReportedFractionAndMovesAtEveryFrameWhilePlaying) {
  auto progress = make(10s, 2500ms);
  EXPECT_NEAR(progress->fraction(), 0.25, 1e-6);
  EXPECT_EQ(progress->position(), 2500ms);
  EXPECT_EQ(progress->animationDurationMs(), 10000);
  EXPECT_FALSE(progress->isAnimating());
  player.report(2500ms, true);
  EXPECT_TRUE(progress->isAnimating());
  built.clear();
  clock->advance(1000);
  // The first frame fixes the start, so one frame less than the time that passed.
  EXPECT_NEAR(progress->position().count(), 3500 - ui::FakeFrameClock::kFrameUs / 1000, 1);
  EXPECT_GE(built.size(), 60u);
  EXPECT_TRUE(std::is_sorted(built.begin(), built.end()));
}

TEST_F(SmoothProgressTest, AReportBehindTheShownPositionStretchesOrRestartsByHowFarBehind) {
  struct Case {
    int offsetMs;  // of the report against the shown position
    bool keepsShown;
    int durationMs;
  };
  for (const Case& c : std::vector<Case>{{-30, false, 10000}, {-50, false, 10000}, {-51, true, 10551},
                                         {-200, true, 10700}, {-499, true, 10999}, {-500, false, 10000},
                                         {-600, false, 10000}, {100, false, 10000}}) {
    SCOPED_TRACE(c.offsetMs);
    auto progress = make(10s, 4000ms);
    player.report(4000ms, true);
    clock->advance(2016);  // shows 6000 ms
    auto shown = progress->position();
    ASSERT_EQ(shown, 6000ms);
    auto real = Microseconds(shown + milliseconds(c.offsetMs));
    player.report(real, true);
    EXPECT_EQ(progress->animationDurationMs(), c.durationMs);
    EXPECT_EQ(progress->position(), c.keepsShown ? shown : std::chrono::duration_cast<milliseconds>(real));
    EXPECT_TRUE(progress->isAnimating());
  }
}

TEST_F(SmoothProgressTest, SpeedScalesTheAnimationsDuration) {
  struct Case {
    double speed;
    int durationMs;
  };
  for (const Case& c : std::vector<Case>{{1.0, 9000}, {2.0, 4500}, {0.0, 9000}, {-1.0, 9000}, {0.75, 12000},
                                         {3.0, 3000}}) {
    SCOPED_TRACE(c.speed);
    auto progress = make(9s);
    EXPECT_EQ(progress->animationDurationMs(), 9000);
    player.report(1s, true, c.speed);
    EXPECT_EQ(progress->animationDurationMs(), c.durationMs);
  }
  auto fast = make(9s, 0us, 2.0);
  EXPECT_EQ(fast->animationDurationMs(), 4500);
}

TEST_F(SmoothProgressTest, PausingStopsWhereItStandsOrAtTheNewPositionItBrings) {
  auto progress = make(10s);
  player.report(0us, true);
  clock->advance(1016);
  auto shown = progress->position();
  player.report(0us, false);
  EXPECT_FALSE(progress->isAnimating());
  clock->advance(500);
  EXPECT_EQ(progress->position(), shown);

  player.report(0us, true);
  clock->advance(500);
  player.report(7s, false);
  EXPECT_FALSE(progress->isAnimating());
  EXPECT_EQ(progress->position(), 7000ms);
  clock->advance(500);
  EXPECT_EQ(progress->position(), 7000ms);
}

TEST_F(SmoothProgressTest, ANoDurationVideoStaysAtTheStart) {
  auto progress = make(0us);
  player.report(0us, true);
  clock->advance(200);
  EXPECT_EQ(progress->position(), 0ms);
  player.report(300us, true);
  EXPECT_EQ(progress->position(), 0ms);
}

TEST_F(SmoothProgressTest, AnotherSourceIsFollowedAndTheOldOneNoLonger) {
  auto progress = make(10s, 5s);
  FakeSource other;
  other.value = {1s, 20s, false, 2.0};
  progress->setSource(other.source());
  EXPECT_TRUE(player.listeners.empty());
  EXPECT_EQ(other.listeners.size(), 1u);
  // The value stays until the new player reports; the duration follows it at once.
  EXPECT_NEAR(progress->fraction(), 0.5, 1e-6);
  EXPECT_EQ(progress->animationDurationMs(), 10000);
  EXPECT_EQ(progress->duration(), 20s);
  player.report(9s, true);
  EXPECT_FALSE(progress->isAnimating());
  other.report(2s, false, 2.0);
  EXPECT_NEAR(progress->fraction(), 0.1, 1e-6);
  progress.reset();
  EXPECT_TRUE(other.listeners.empty());
}

}  // namespace
}  // namespace veltra::platform::video
