// The progress bars' scrubber without a screen: where taps and drags land on a cut's, a file's and the
// presentation's bar, what the owner's answer changes, and how a drag pauses and resumes what plays.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_management/edit_video_cut.h"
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

  // A file stored without a duration spans what the player found; one with a duration keeps its own.
  auto unprobedDto = testing::fileDto(2, "Match", 500, 4min);
  unprobedDto.assetData.durationMicros.reset();
  auto unprobed = PlayableVideoFile::make(unprobedDto);
  auto probed = PlayableVideoFile::make(testing::fileDto(3, "Match", 501, 4min));
  EXPECT_EQ(playableScrubAdapter(*unprobed, 90s), rangePlayableAdapter(0s, 90s, 90s));
  EXPECT_EQ(playableScrubAdapter(*probed, 90s), rangePlayableAdapter(0s, 4min, 4min));
  struct FileCase {
    std::shared_ptr<const PlayableVideoFile> file;
    Duration target;
    bool allowed;
  };
  for (const FileCase& c : std::vector<FileCase>{{unprobed, 60s, true},
                                                 {unprobed, 90s, true},
                                                 {unprobed, 91s, false},
                                                 {probed, 3min, true},
                                                 {probed, 5min, false}}) {
    SCOPED_TRACE(c.file->videoFileId().toDecimal() + " at " + std::to_string(c.target.count()));
    EXPECT_EQ(workspaceScrubPermission(c.target, *c.file, std::nullopt, false, 90s).allowed, c.allowed);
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

// ---- editing a cut's points ----

Duration ms(std::int64_t n) { return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(n)); }

TEST(EditVideoCutRange, TheWindowIsAMinuteEitherSideOfTheCutWithinTheVideo) {
  struct Case {
    const char* what;
    Duration cutStart, cutEnd, video, windowStart, windowEnd;
  };
  for (const Case& c : {Case{"early cut", ms(10000), ms(20000), ms(300000), ms(0), ms(80000)},
                        Case{"middle cut", ms(120000), ms(130000), ms(300000), ms(60000), ms(190000)},
                        Case{"cut near the end", ms(250000), ms(270000), ms(300000), ms(190000), ms(300000)}}) {
    SCOPED_TRACE(c.what);
    EditVideoCutRange range(c.cutStart, c.cutEnd, c.video);
    EXPECT_EQ(range.windowStart, c.windowStart);
    EXPECT_EQ(range.windowEnd, c.windowEnd);
    EXPECT_EQ(range.start, c.cutStart);
    EXPECT_EQ(range.end, c.cutEnd);
  }
}

TEST(EditVideoCutRange, AHandleMovesWithinTheWindowAndKeepsHalfASecondBetweenThePoints) {
  // A window of 80 s on a bar 800 wide: 10 px a second.
  EditVideoCutRange range(ms(10000), ms(20000), ms(300000));
  EXPECT_DOUBLE_EQ(range.xOf(ms(10000), 800), 100);
  EXPECT_DOUBLE_EQ(range.xOf(ms(20000), 800), 200);
  struct Case {
    const char* what;
    bool right;
    double delta;
    std::optional<std::pair<Duration, Duration>> expected;
  };
  for (const Case& c : {
           Case{"out handle a second later", true, 10, std::pair{ms(10000), ms(21000)}},
           Case{"in handle half a second earlier", false, -5, std::pair{ms(9500), ms(20000)}},
           Case{"rounded to the millisecond", true, 0.00123, std::pair{ms(10000), ms(20000)}},
           Case{"in handle to half a second before the out point", false, 95, std::pair{ms(19500), ms(20000)}},
           Case{"in handle closer than half a second", false, 95.1, std::nullopt},
           Case{"out handle before the in point", true, -120, std::nullopt},
           Case{"in handle to the window's start", false, -100, std::pair{ms(0), ms(20000)}},
           Case{"in handle before the window", false, -100.1, std::nullopt},
           Case{"out handle to the window's end", true, 600, std::pair{ms(10000), ms(80000)}},
           Case{"out handle past the window", true, 600.5, std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(range.moved(c.right, c.delta, 800), c.expected);
  }
  EXPECT_EQ(range.moved(true, 10, 0), std::nullopt) << "a bar not laid out moves nothing";
  EditVideoCutRange empty(ms(0), ms(0), ms(0));
  EXPECT_EQ(empty.moved(true, 10, 800), std::nullopt) << "an empty window moves nothing";
}

class EditVideoCutBatch : public platform::async::testing::LoopFixture {};

TEST_F(EditVideoCutBatch, OneUpdatePerBatchHalfASecondAfterItsFirstChangeWithTheNewestPoints) {
  std::vector<std::pair<Duration, Duration>> sent;
  EditVideoCutUpdateBatch batch([&](Duration a, Duration b) { sent.emplace_back(a, b); });
  batch.changed(ms(1000), ms(2000));
  loop.advance(std::chrono::milliseconds(300));
  batch.changed(ms(1000), ms(2100));
  loop.advance(std::chrono::milliseconds(150));
  batch.changed(ms(1000), ms(2200));
  loop.advance(std::chrono::milliseconds(49));
  EXPECT_TRUE(sent.empty()) << "not before the batch is due";
  loop.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::pair(ms(1000), ms(2200)));
  EXPECT_FALSE(batch.pending());
  // The next change starts a new batch.
  loop.advance(std::chrono::milliseconds(700));
  batch.changed(ms(900), ms(2200));
  loop.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(sent.size(), 1u);
  loop.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], std::pair(ms(900), ms(2200)));
}

TEST_F(EditVideoCutBatch, LeavingSendsAPendingUpdateAtOnceAndCancellingSendsNothing) {
  std::vector<std::pair<Duration, Duration>> sent;
  {
    EditVideoCutUpdateBatch batch([&](Duration a, Duration b) { sent.emplace_back(a, b); });
    batch.flush();
    EXPECT_TRUE(sent.empty()) << "nothing pending, nothing sent";
    batch.changed(ms(1000), ms(2500));
    loop.advance(std::chrono::milliseconds(100));
    batch.flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::pair(ms(1000), ms(2500)));
    loop.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(sent.size(), 1u) << "the flushed batch does not fire again";
    batch.changed(ms(1100), ms(2500));
    batch.cancel();
    loop.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(sent.size(), 1u);
    batch.changed(ms(1200), ms(2500));
  }
  loop.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(sent.size(), 1u) << "a batch that went sends nothing later";
}

}  // namespace
}  // namespace veltra::match_analysis

