#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/playback_controller/skippable_stop_watch.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using platform::async::testing::LoopFixture;

using PauseSchedulingTest = LoopFixture;

TEST_F(PauseSchedulingTest, StopWatchRunsOnTheLoopClockAndCanBeSetRunningOrStopped) {
  SkippableStopWatch watch;
  this->clock->set(platform::async::TimePoint(std::chrono::hours(1000)));
  EXPECT_EQ(watch.elapsed(), 0us);
  EXPECT_FALSE(watch.isRunning());
  watch.start();
  loop.advance(150ms);
  EXPECT_EQ(watch.elapsed(), 150ms);
  watch.start();  // a second start changes nothing
  watch.setElapsed(1s);
  loop.advance(20ms);
  EXPECT_EQ(watch.elapsed(), 1020ms);
  watch.stop();
  loop.advance(5s);
  EXPECT_EQ(watch.elapsed(), 1020ms);
  watch.setElapsed(-5ms);
  EXPECT_EQ(watch.elapsed(), -5ms);
  watch.start();
  loop.advance(10ms);
  EXPECT_EQ(watch.elapsed(), 5ms);
  watch.stop();
  watch.stop();
  EXPECT_EQ(watch.elapsed(), 5ms);
}

TEST_F(PauseSchedulingTest, PauseSetMergesOverlappingAndTouchingPausesAndCountsEndsAsInside) {
  struct Case {
    const char* name;
    std::vector<Pause> in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"touching", {{1s, 3s}, {3s, 4s}}, {{1s, 4s}}},
           {"a millisecond apart", {{1s, 3s}, {3001ms, 4s}}, {{1s, 3s}, {3001ms, 4s}}},
           {"overlapping", {{1s, 3s}, {2s, 5s}}, {{1s, 5s}}},
           {"nested", {{1s, 5s}, {2s, 3s}}, {{1s, 5s}}},
           {"unsorted", {{7s, 8s}, {2s, 5s}, {1s, 3s}}, {{1s, 5s}, {7s, 8s}}},
           {"empty", {}, {}},
       }) {
    EXPECT_EQ(AnnotationPausesHandler(c.in).pauses(), c.out) << c.name;
  }
  AnnotationPausesHandler handler({{1s, 3s}});
  EXPECT_TRUE(handler.isPositionInsidePause(1s));
  EXPECT_TRUE(handler.isPositionInsidePause(3s));
  EXPECT_FALSE(handler.isPositionInsidePause(3001ms));
  EXPECT_FALSE(handler.isPositionInsidePause(999ms));
  handler.setPauses({{5s, 6s}, {5500ms, 7s}});
  EXPECT_EQ(handler.pauses(), (std::vector<Pause>{{5s, 7s}}));
  EXPECT_FALSE(handler.isPositionInsidePause(2s));
}

struct Recorder {
  explicit Recorder(SkippableStopWatch& w) : watch(w) {}
  SkippableStopWatch& watch;
  std::vector<std::string> log;
  std::vector<Microseconds> at;

  ScheduledTask task(const Pause& p) {
    auto name = std::to_string(p.start.count() / 1000);
    return {p.start, p.end,
            [this, name] {
              log.push_back("start " + name);
              at.push_back(watch.elapsed());
            },
            [this, name] {
              log.push_back("end " + name);
              at.push_back(watch.elapsed());
            }};
  }
  std::function<ScheduledTask(const Pause&)> factory() {
    return [this](const Pause& p) { return task(p); };
  }
};

TEST_F(PauseSchedulingTest, SchedulerRunsEachPauseOnceAsTheClockPassesItsStartAndEnd) {
  struct Case {
    const char* name;
    Microseconds clockAt;
    std::vector<std::string> atConstruction;
    std::vector<std::string> afterPlaying;
  };
  AnnotationPausesHandler pauses({{1s, 3s}, {5s, 6s}});
  for (const auto& c : std::vector<Case>{
           {"from the start", 0s, {}, {"start 1000", "end 1000", "start 5000", "end 5000"}},
           {"inside the first pause", 2s, {"start 1000"}, {"start 1000", "end 1000", "start 5000", "end 5000"}},
           {"behind the first pause", 4s, {}, {"start 5000", "end 5000"}},
           {"behind both", 7s, {}, {}},
       }) {
    SkippableStopWatch watch;
    Recorder recorder{watch};
    watch.setElapsed(c.clockAt);
    auto scheduler = pauses.scheduledTasks(recorder.factory(), watch);
    EXPECT_EQ(recorder.log, c.atConstruction) << c.name;
    scheduler->start();
    watch.start();
    EXPECT_TRUE(scheduler->isRunning());
    loop.advance(8s);
    EXPECT_EQ(recorder.log, c.afterPlaying) << c.name;
    // Each action runs at the first tick at or after its time.
    std::vector<Microseconds> due{1s, 3s, 5s, 6s};
    due.erase(due.begin(), due.end() - static_cast<std::ptrdiff_t>(recorder.at.size()));
    for (std::size_t i = 0; i < recorder.at.size(); ++i) {
      if (c.clockAt > due[i]) continue;  // run at construction
      EXPECT_GE(recorder.at[i], due[i]) << c.name << " " << recorder.log[i];
      EXPECT_LT(recorder.at[i], due[i] + TaskScheduler::kTick) << c.name << " " << recorder.log[i];
    }
  }
}

TEST_F(PauseSchedulingTest, SchedulerStartsOnlyBeforeTheClockAndAStallRunsStartThenEnd) {
  AnnotationPausesHandler pauses({{1s, 3s}});
  SkippableStopWatch watch;
  Recorder recorder{watch};
  auto scheduler = pauses.scheduledTasks(recorder.factory(), watch);
  watch.start();
  scheduler->start();  // the clock already runs: no timer
  EXPECT_FALSE(scheduler->isTicking());
  EXPECT_EQ(loop.pendingTimers(), 0u);
  watch.stop();
  scheduler->start();
  scheduler->start();  // a second start replaces the timer, never adds one
  EXPECT_EQ(loop.pendingTimers(), 1u);
  watch.start();
  loop.advance(100ms);
  watch.setElapsed(10s);  // a stall: the next tick finds both behind
  loop.advance(20ms);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"start 1000", "end 1000"}));

  // Cancelling forgets what ran; the timer goes while the clock runs.
  scheduler->cancel();
  EXPECT_FALSE(scheduler->isTicking());
  EXPECT_FALSE(scheduler->tasks()[0].started);
  EXPECT_FALSE(scheduler->tasks()[0].ended);
  loop.advance(1s);
  EXPECT_EQ(recorder.log.size(), 2u);

  // A dropped scheduler ticks no more.
  watch.stop();
  watch.setElapsed(0s);
  auto other = pauses.scheduledTasks(recorder.factory(), watch);
  other->start();
  watch.start();
  other.reset();
  loop.advance(5s);
  EXPECT_EQ(recorder.log.size(), 2u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
