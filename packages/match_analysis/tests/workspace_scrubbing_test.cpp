// The progress bars' scrubber without a screen: where taps and drags land on a cut's, a file's and the
// presentation's bar, what the owner's answer changes, and how a drag pauses and resumes what plays.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_management/video_scrubbing.h"
#include "veltra/platform/async/test_support.h"
#include "workspace_fixtures.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;

// A player that notes what it is asked; seeks land at once.
struct NotingPlayer final : RecordingPlayer {
  VideoValue current;
  std::vector<std::string> calls;
  explicit NotingPlayer(Duration length) {
    current.isInitialized = true;
    current.duration = length;
  }
  VideoValue value() const override { return current; }
  Future<std::optional<Duration>> position() override {
    return Future<std::optional<Duration>>::value(current.position);
  }
  Future<void> seekTo(Duration p) override {
    calls.push_back("seek " + std::to_string(p.count()));
    current.position = p;
    return Future<void>::value();
  }
  Future<void> play() override {
    calls.push_back("play");
    current.isPlaying = true;
    return Future<void>::value();
  }
  Future<void> pause() override {
    calls.push_back("pause");
    current.isPlaying = false;
    return Future<void>::value();
  }
  void setVolume(double) override {}
};

// The multi-cut controller's face, noting its calls.
struct NotingSequence final : VideoPlaybackController {
  Duration total;
  Duration at{0};
  bool playing = false;
  std::vector<std::string> calls;
  explicit NotingSequence(Duration total) : total(total) {}
  Duration currentPosition() const override { return at; }
  Duration duration() const override { return total; }
  bool isInitialized() const override { return true; }
  bool isPlaying() const override { return playing; }
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  void scrub(Duration p) override {
    calls.push_back("scrub " + std::to_string(p.count()));
    at = p;
  }
  void seekTo(Duration p) override {
    calls.push_back("seekTo " + std::to_string(p.count()));
    at = p;
  }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
};

std::string us(Duration d) { return std::to_string(d.count()); }

using Scrubbing = platform::async::testing::LoopFixture;

TEST_F(Scrubbing, TapsLandWithinTheBarsStretchAndTheOwnersAnswerDecides) {
  auto cut = testing::cut({.id = 1, .start = 10s, .end = 40s});
  auto file = PlayableVideoFile::make(testing::fileDto(2, "Match", 500, 4min));
  struct Case {
    const char* what;
    CustomVideoPlayerScrubPlayable range;
    double x;  // on a bar 200 wide
    AllowScrubResult answer;
    std::optional<Duration> seek;  // none: nothing asked of the player
  };
  for (const Case& c : std::vector<Case>{
           {"far left of a cut's bar: its in point", playableScrubAdapter(*cut), 0, {}, 10s},
           {"left of the bar's start", playableScrubAdapter(*cut), -30, {}, 10s},
           {"far right of a cut's bar: its out point", playableScrubAdapter(*cut), 200, {}, 40s},
           {"beyond the bar's end, never past the out point", playableScrubAdapter(*cut), 260, {}, 40s},
           {"a quarter of a 4-minute file", playableScrubAdapter(*file), 50, {}, 1min},
           {"the owner moves it elsewhere", playableScrubAdapter(*file), 50, {true, 90s}, 90s},
           {"the owner refuses", playableScrubAdapter(*file), 50, {false, std::nullopt}, std::nullopt},
           {"an explicit range", rangePlayableAdapter(5s, 7s, 2s), 100, {}, 6s},
           {"microseconds rounded", rangePlayableAdapter(0s, 1s, Duration(3)), 100, {}, Duration(2)}}) {
    SCOPED_TRACE(c.what);
    auto player = std::make_shared<NotingPlayer>(4min);
    std::vector<Duration> asked;
    CustomVideoScrubberLogic scrubber(std::make_unique<VideoPlayerControllerAdapter>(player),
                                      [&](Duration t) {
                                        asked.push_back(t);
                                        return c.answer;
                                      },
                                      c.range);
    scrubber.tapDown(c.x, 200, true);
    loop.runUntilIdle();
    ASSERT_EQ(asked.size(), 1u) << "the owner is asked with the clamped position";
    if (c.seek) {
      EXPECT_EQ(player->calls, std::vector<std::string>{"seek " + us(*c.seek)});
    } else {
      EXPECT_TRUE(player->calls.empty());
    }
    // Not initialised: the tap does nothing, not even ask.
    player->calls.clear();
    scrubber.tapDown(c.x, 200, false);
    EXPECT_TRUE(player->calls.empty());
    EXPECT_EQ(asked.size(), 1u);
  }
}

TEST_F(Scrubbing, ADragPausesWhatPlaysScrubsAtEachStepAndPlaysAgainUnlessAtTheEnd) {
  struct Case {
    const char* what;
    bool playing;
    double lastX;
    std::vector<std::string> calls;
  };
  auto step = [](Duration d) { return "seek " + us(d); };
  for (const Case& c : std::vector<Case>{
           {"a playing video", true, 150, {"pause", step(20s), step(30s), "play"}},
           {"ending at the video's end", true, 200, {"pause", step(20s), step(40s)}},
           {"a paused video stays paused", false, 150, {step(20s), step(30s)}}}) {
    SCOPED_TRACE(c.what);
    auto player = std::make_shared<NotingPlayer>(40s);
    player->current.isPlaying = c.playing;
    auto file = PlayableVideoFile::make(testing::fileDto(2, "Match", 500, 40s));
    CustomVideoScrubberLogic scrubber(std::make_unique<VideoPlayerControllerAdapter>(player), {},
                                      playableScrubAdapter(*file));
    scrubber.dragStart(true, c.playing);
    scrubber.dragUpdate(100, 200, true);
    scrubber.dragUpdate(c.lastX, 200, true);
    scrubber.dragEnd();
    loop.runUntilIdle();
    EXPECT_EQ(player->calls, c.calls);
  }
  // Not initialised: nothing moves, and the end of the drag plays nothing.
  auto player = std::make_shared<NotingPlayer>(40s);
  CustomVideoScrubberLogic idle(std::make_unique<VideoPlayerControllerAdapter>(player), {},
                                rangePlayableAdapter(0s, 40s, 40s));
  idle.dragStart(false, true);
  idle.dragUpdate(100, 200, false);
  idle.dragEnd();
  EXPECT_TRUE(player->calls.empty());
}

TEST_F(Scrubbing, ThePresentationsBarCoversTheWholeSequenceThroughItsControllersOwnScrubAndSeek) {
  auto sequence = std::make_shared<NotingSequence>(90s);
  sequence->playing = true;
  CustomVideoScrubberLogic scrubber(std::make_unique<VideoPlaybackControllerAdapter>(sequence), {},
                                    GenericPlayableAdapter(90s, 90s));
  scrubber.tapDown(100, 200, true);
  scrubber.dragStart(true, true);
  scrubber.dragUpdate(50, 200, true);
  scrubber.dragEnd();
  EXPECT_EQ(sequence->calls,
            (std::vector<std::string>{"seekTo " + us(45s), "pause", "scrub " + us(22500ms), "play"}));
  // At the sequence's end the drag leaves it paused.
  sequence->calls.clear();
  scrubber.dragStart(true, true);
  scrubber.dragUpdate(200, 200, true);
  scrubber.dragEnd();
  EXPECT_EQ(sequence->calls, (std::vector<std::string>{"pause", "scrub " + us(90s)}));
}

TEST_F(Scrubbing, TheWorkspacePlayerKeepsScrubsWithinItsPlayableAndARecordingsStart) {
  auto cut = testing::cut({.id = 1, .start = 10s, .end = 40s});
  struct Case {
    Duration target;
    std::optional<Duration> recordingStart;
    bool playing;
    AllowScrubResult answer;
  };
  for (const Case& c : std::vector<Case>{{10s, std::nullopt, true, {true, std::nullopt}},
                                         {40s, std::nullopt, false, {true, std::nullopt}},
                                         {9s, std::nullopt, false, {false, std::nullopt}},
                                         {41s, std::nullopt, false, {false, std::nullopt}},
                                         {15s, 20s, false, {true, 20s}},
                                         {15s, 20s, true, {true, 20s}},
                                         {20s, 20s, false, {true, std::nullopt}},
                                         {30s, 20s, true, {false, std::nullopt}},
                                         {41s, 20s, false, {false, std::nullopt}}}) {
    SCOPED_TRACE(std::to_string(c.target.count()) + (c.recordingStart ? " recording" : "") + (c.playing ? " playing" : ""));
    EXPECT_EQ(workspaceScrubPermission(c.target, *cut, c.recordingStart, c.playing), c.answer);
  }
}

TEST_F(Scrubbing, BarsFillFromTheirStartAndRunWhenTheyCannotTell) {
  auto range = rangePlayableAdapter(10s, 40s, 30s);
  struct Case {
    Duration position;
    CustomVideoPlayerScrubPlayable range;
    bool initialized;
    std::optional<double> fraction;
  };
  for (const Case& c : std::vector<Case>{{25s, range, true, 0.5},
                                         {5s, range, true, 0.0},
                                         {50s, range, true, 1.0},
                                         {25s, range, false, std::nullopt},
                                         {0s, rangePlayableAdapter(0s, Duration(900), Duration(900)), true,
                                          std::nullopt}}) {
    SCOPED_TRACE(c.position.count());
    EXPECT_EQ(workspaceProgressFraction(c.position, c.range, c.initialized), c.fraction);
  }
  EXPECT_EQ(genericProgressFraction(30s, 120s, true), 0.25);
  EXPECT_EQ(genericProgressFraction(30s, 120s, false), std::nullopt);
  EXPECT_EQ(genericProgressFraction(0s, Duration(500), true), std::nullopt);
}

}  // namespace
}  // namespace veltra::match_analysis
