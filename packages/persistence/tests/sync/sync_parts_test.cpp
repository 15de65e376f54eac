#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/sync_controller/ping_watchdog.h"
#include "veltra/persistence/sync_controller/send_session.h"
#include "veltra/persistence/utils/retry.h"
#include "veltra/persistence/utils/sse_events.h"
#include "veltra/persistence/utils/sync_stream_queue.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/sse_client.h"
#include "veltra/platform/logging/logging.h"

using namespace veltra::persistence;
using namespace std::chrono_literals;
using veltra::platform::async::Completer;
using veltra::platform::async::Future;
using veltra::platform::async::TimePoint;
using veltra::platform::http::ServerSentEvent;

namespace {

struct SyncPartsTest : veltra::platform::async::testing::LoopFixture {
  TimePoint now() const { return loop.now(); }
};

double millis(veltra::platform::async::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TransientError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An action that fails `failures` times (with the error made by `fail`) and then yields its attempt number,
// noting when each attempt started.
struct FlakyAction {
  int failures;
  std::function<std::exception_ptr()> fail;
  std::vector<TimePoint>* starts;
  int* attempts;
  Future<int> operator()() {
    starts->push_back(veltra::platform::async::Loop::current().now());
    int n = ++*attempts;
    if (n <= failures) return Future<int>::error(fail());
    return Future<int>::value(n);
  }
};

TEST_F(SyncPartsTest, RetryStopsAtTheRightAttemptForEachKindOfFailure) {
  struct Case {
    const char* name;
    int failures;
    int maxAttempts;
    bool programError;
    bool refuse;  // retryIf refuses every failure
    int expectedAttempts;
    bool succeeds;
  };
  for (const auto& c : std::vector<Case>{
           {"succeeds at once", 0, 3, false, false, 1, true},
           {"succeeds on the third", 2, 3, false, false, 3, true},
           {"gives up after three", 5, 3, false, false, 3, false},
           {"two attempts for a page", 5, 2, false, false, 2, false},
           {"program error fails at once", 5, 3, true, false, 1, false},
           {"refused failure fails at once", 5, 3, false, true, 1, false},
       }) {
    std::vector<TimePoint> starts;
    int attempts = 0;
    auto fail = [&c]() -> std::exception_ptr {
      if (c.programError) return std::make_exception_ptr(std::logic_error("bad state"));
      return std::make_exception_ptr(TransientError("refused"));
    };
    RetryOptions options;
    options.maxAttempts = c.maxAttempts;
    RetryIf retryIf;
    if (c.refuse) retryIf = [](const std::exception_ptr&) { return false; };
    auto result = retry(FlakyAction{c.failures, fail, &starts, &attempts}, options, retryIf);
    loop.runUntilIdle();
    loop.advance(60s);
    ASSERT_TRUE(result.isCompleted()) << c.name;
    EXPECT_EQ(attempts, c.expectedAttempts) << c.name;
    EXPECT_EQ(!result.hasError(), c.succeeds) << c.name;
    if (c.succeeds) {
      EXPECT_EQ(result.result(), c.expectedAttempts) << c.name;
    } else {
      result.ignore();
    }
  }
}

TEST_F(SyncPartsTest, RetryWaitsAbout400ThenAbout800MillisecondsOnTheLoopClock) {
  for (double r : {0.0, 0.5, 0.999999}) {
    std::vector<TimePoint> starts;
    int attempts = 0;
    RetryOptions options;
    options.maxAttempts = 3;
    options.random = [r] { return r; };
    auto fail = [] { return std::make_exception_ptr(TransientError("down")); };
    auto result = retry(FlakyAction{2, fail, &starts, &attempts}, options);
    loop.runUntilIdle();
    ASSERT_EQ(starts.size(), 1u);
    // Nothing happens before the first delay has passed.
    loop.advance(299ms);
    EXPECT_EQ(starts.size(), 1u) << r;
    loop.advance(2s);
    ASSERT_EQ(starts.size(), 3u) << r;
    auto first = starts[1] - starts[0];
    auto second = starts[2] - starts[1];
    double factor = 0.75 + 0.5 * r;
    EXPECT_NEAR(millis(first), 400 * factor, 1.0) << r;
    EXPECT_NEAR(millis(second), 800 * factor, 1.0) << r;
    EXPECT_EQ(result.result(), 3);
  }
  RetryOptions options;
  options.random = [] { return 0.999; };
  EXPECT_EQ(options.delayAfter(12), std::chrono::duration_cast<veltra::platform::async::Duration>(30s));
}

TEST_F(SyncPartsTest, AStoppedSendSessionRefusesWorkWithItsCancellation) {
  SendSession session;
  int ran = 0;
  auto action = [&ran] {
    ++ran;
    return Future<int>::value(7);
  };
  EXPECT_EQ(await(session.run(action)), 7);
  bool heard = false;
  session.cancelToken().onCancel([&heard](const std::string& reason) { heard = reason == "online sync stopped"; });
  session.stop();
  EXPECT_TRUE(session.isStopped());
  EXPECT_TRUE(heard);
  auto refused = session.run(action);
  loop.runUntilIdle();
  ASSERT_TRUE(refused.hasError());
  refused.ignore();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(isCancellation(refused.errorPtr()));
  EXPECT_FALSE(isCancellation(std::make_exception_ptr(TransientError("x"))));
}

TEST(SseEventsTest, WireNamesReadBackAndUnknownNamesAreRefused) {
  for (auto e : {SseEvents::finishSync, SseEvents::databaseUser, SseEvents::ping, SseEvents::maintenance}) {
    EXPECT_EQ(sseEventFromName(sseEventName(e)), e);
  }
  EXPECT_EQ(sseEventName(SseEvents::databaseUser), "databaseUserEventList");
  EXPECT_EQ(toString(SseEvents::finishSync), "SseEvents.finishSync");
  try {
    sseEventFromName("pingevent");
    ADD_FAILURE() << "accepted a name of another case";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown SSE event: pingevent");
  }
}

ServerSentEvent sse(std::string id) { return ServerSentEvent{"databaseUserEventList", "[]", std::move(id)}; }

struct QueueProbe {
  std::vector<std::string> started;
  std::vector<std::vector<std::string>> waitingAtStart;
  std::vector<Completer<void>> pending;
  std::vector<std::string> errors;
};

std::shared_ptr<SyncStreamQueue<ServerSentEvent>> probeQueue(QueueProbe& probe) {
  auto queue = std::make_shared<std::weak_ptr<SyncStreamQueue<ServerSentEvent>>>();
  auto q = SyncStreamQueue<ServerSentEvent>::create(
      [&probe, queue](ServerSentEvent e) {
        probe.started.push_back(e.id);
        std::vector<std::string> waiting;
        for (const auto& w : queue->lock()->eventsWaitingForProcessing()) waiting.push_back(w.id);
        probe.waitingAtStart.push_back(waiting);
        probe.pending.emplace_back();
        return probe.pending.back().future();
      },
      [&probe](std::exception_ptr error) {
        probe.errors.push_back(veltra::platform::logging::errorText(error));
        return Future<void>::value();
      });
  *queue = q;
  return q;
}

TEST_F(SyncPartsTest, QueueHandlesOneEventAtATimeInArrivalOrderAndShowsWhatWaits) {
  QueueProbe probe;
  auto queue = probeQueue(probe);
  std::vector<std::string> seenBySecondListener;
  auto watch = queue->stream().listen([&](ServerSentEvent e) { seenBySecondListener.push_back(e.id); });
  queue->startProcessing();
  for (auto id : {"1", "2", "3"}) queue->addEvent(sse(id));
  loop.runUntilIdle();
  ASSERT_EQ(probe.started, std::vector<std::string>{"1"});
  EXPECT_EQ(queue->eventsWaitingForProcessing().size(), 2u);
  probe.pending[0].complete();
  loop.runUntilIdle();
  ASSERT_EQ(probe.started, (std::vector<std::string>{"1", "2"}));
  probe.pending[1].complete();
  loop.runUntilIdle();
  probe.pending[2].complete();
  loop.runUntilIdle();
  EXPECT_EQ(probe.started, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(probe.waitingAtStart,
            (std::vector<std::vector<std::string>>{{"2", "3"}, {"3"}, {}}));
  EXPECT_EQ(seenBySecondListener, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(probe.errors.empty());
  watch.cancel().ignore();
  await(queue->stopProcessing());
}

TEST_F(SyncPartsTest, QueueStopsAfterAFailedHandlingAndDropsWhatFollows) {
  QueueProbe probe;
  auto queue = probeQueue(probe);
  queue->startProcessing();
  for (auto id : {"1", "2", "3"}) queue->addEvent(sse(id));
  loop.runUntilIdle();
  probe.pending[0].completeException(TransientError("event 1 broke"));
  loop.runUntilIdle();
  queue->addEvent(sse("4"));
  loop.runUntilIdle();
  EXPECT_EQ(probe.started, std::vector<std::string>{"1"});
  EXPECT_EQ(probe.errors, std::vector<std::string>{"event 1 broke"});
  EXPECT_FALSE(queue->processing());
  EXPECT_TRUE(queue->eventsWaitingForProcessing().empty());
}

TEST_F(SyncPartsTest, StoppingTheQueueDropsTheEventsWaitingBehindTheCurrentOne) {
  QueueProbe probe;
  auto queue = probeQueue(probe);
  queue->startProcessing();
  for (auto id : {"1", "2"}) queue->addEvent(sse(id));
  loop.runUntilIdle();
  auto stopped = queue->stopProcessing();
  queue->addEvent(sse("3"));
  probe.pending[0].complete();
  loop.runUntilIdle();
  EXPECT_TRUE(stopped.isCompleted());
  EXPECT_EQ(probe.started, std::vector<std::string>{"1"});
  EXPECT_TRUE(probe.errors.empty());
}

TEST_F(SyncPartsTest, WatchdogNoticesASilentStreamBetween16And31SecondsAfterTheLastPing) {
  int timeouts = 0;
  PingWatchdog watchdog([&timeouts] { ++timeouts; });
  watchdog.start();
  // Pings keep it quiet.
  for (int i = 0; i < 6; ++i) {
    loop.advance(10s);
    watchdog.ping();
  }
  EXPECT_EQ(timeouts, 0);
  // Last ping just before a check: that check sees 0 s, the next 15 s (not above 15), the one after 30 s.
  auto lastPing = now();
  loop.advance(15s);
  EXPECT_EQ(timeouts, 0);
  loop.advance(14s);
  EXPECT_EQ(timeouts, 0);
  auto silentFor = [&] { return std::chrono::duration_cast<std::chrono::seconds>(now() - lastPing).count(); };
  while (timeouts == 0 && silentFor() < 60) loop.advance(1s);
  EXPECT_EQ(timeouts, 1);
  EXPECT_GE(silentFor(), 16);
  EXPECT_LE(silentFor(), 31);
  watchdog.stop();
  EXPECT_FALSE(watchdog.running());
  loop.advance(120s);
  EXPECT_EQ(timeouts, 1);
}

TEST_F(SyncPartsTest, WatchdogStoppedFromItsOwnTimeoutStaysStopped) {
  int timeouts = 0;
  std::unique_ptr<PingWatchdog> watchdog;
  watchdog = std::make_unique<PingWatchdog>([&] {
    ++timeouts;
    watchdog->stop();
  });
  watchdog->start();
  loop.advance(100s);
  EXPECT_EQ(timeouts, 1);
  EXPECT_FALSE(watchdog->running());
}

TEST(RestartBackoffTest, DoublesFromOneSecondUpToFive) {
  std::vector<long> seconds;
  for (int n = 0; n < 7; ++n) seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(restartBackoff(n)).count());
  EXPECT_EQ(seconds, (std::vector<long>{1, 2, 4, 5, 5, 5, 5}));
  // The same cause again: from 30 s, doubled, at most 15 min, whatever the attempts.
  std::vector<long> repeated;
  for (int k = 1; k <= 8; ++k) repeated.push_back(std::chrono::duration_cast<std::chrono::seconds>(restartBackoff(k, k)).count());
  EXPECT_EQ(repeated, (std::vector<long>{30, 60, 120, 240, 480, 900, 900, 900}));
  EXPECT_EQ(restartBackoff(1, 1000), std::chrono::minutes(15));
}

}  // namespace
