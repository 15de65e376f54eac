// The polling service on the loop's fake clock: checks at once and then every interval, the first outcome wins,
// a time-out or a failing check ends the wait, and stop() ends it too.

#include <gtest/gtest.h>

#include "veltra/persistence/sync_controller/initial_sync/polling_service.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence {
namespace polling_service_tests {

using namespace std::chrono_literals;
namespace async = platform::async;

struct PollingServiceTest : async::testing::LoopFixture {
  PollingServiceTest() {
    hub.addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "PollingService") logged.push_back(r.message);
    });
  }

  std::shared_ptr<PollingService<int>> service(async::Duration timeout = 600s) {
    return PollingService<int>::create({3s, timeout}, hub);
  }
  // A check that answers none until its call number `answerAt` (from 1), then that number.
  PollingService<int>::Check countingCheck(int answerAt) {
    return [this, answerAt]() {
      ++checks;
      std::optional<int> r;
      if (checks >= answerAt) r = checks;
      return async::Future<std::optional<int>>::value(r);
    };
  }
  PollingService<int>::Progress recordingProgress() {
    return [this](async::Duration elapsed) { progress.push_back(std::chrono::duration_cast<std::chrono::seconds>(elapsed)); };
  }

  platform::logging::LogHub hub;
  std::vector<std::string> logged;
  std::vector<std::chrono::seconds> progress;
  int checks = 0;
};

TEST_F(PollingServiceTest, ChecksAtOnceThenEveryIntervalUntilAResultComes) {
  auto polling = service();
  auto result = polling->poll(countingCheck(4), recordingProgress());
  loop.runUntilIdle();
  EXPECT_EQ(checks, 1);
  for (int i = 0; i < 5; ++i) loop.advance(3s);
  EXPECT_EQ(await(result), 4);
  EXPECT_EQ(checks, 4) << "no check after the result";
  EXPECT_EQ(progress, (std::vector<std::chrono::seconds>{0s, 3s, 6s}));
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[1], "Condition not met yet, waiting 3s before next check... (elapsed: 3s)");
  EXPECT_FALSE(polling->isRunning());
}

TEST_F(PollingServiceTest, GivesUpWithATimeOutNamedInWholeMinutes) {
  auto polling = service();
  auto result = polling->poll(countingCheck(1 << 30), recordingProgress());
  loop.advance(601s);
  loop.runUntilIdle();
  ASSERT_TRUE(result.isCompleted());
  try {
    result.result();
    FAIL() << "the wait should have timed out";
  } catch (const PollingTimeoutException& e) {
    EXPECT_STREQ(e.what(), "PollingTimeoutException: Polling timeout after 10 minutes");
    EXPECT_EQ(e.message(), "Polling timeout after 10 minutes");
  }
  EXPECT_EQ(checks, 201) << "checks at 0, 3, ..., 600 s";
  EXPECT_EQ(progress.back(), 597s);
  EXPECT_FALSE(polling->isRunning());
}

TEST_F(PollingServiceTest, AFailingCheckEndsTheWaitWithItsFailure) {
  auto polling = service();
  PollingService<int>::Check check = [this]() {
    ++checks;
    if (checks == 2) return async::Future<std::optional<int>>::failWith(std::runtime_error("backend gone"));
    return async::Future<std::optional<int>>::value(std::nullopt);
  };
  auto result = polling->poll(check, {});
  loop.advance(3s);
  loop.runUntilIdle();
  ASSERT_TRUE(result.isCompleted());
  EXPECT_THROW(result.result(), std::runtime_error);
  loop.advance(30s);
  EXPECT_EQ(checks, 2);
}

TEST_F(PollingServiceTest, OverlappingChecksLetOnlyTheFirstOutcomeCount) {
  auto polling = service();
  // The first check answers at once; the ticks' checks hang until the test answers them.
  std::vector<async::Completer<std::optional<int>>> pending;
  PollingService<int>::Check check = [this, &pending]() {
    if (++checks == 1) return async::Future<std::optional<int>>::value(std::nullopt);
    pending.emplace_back();
    return pending.back().future();
  };
  auto result = polling->poll(check, {});
  loop.runUntilIdle();
  loop.advance(3s);
  loop.advance(3s);
  loop.advance(3s);
  ASSERT_EQ(pending.size(), 3u) << "ticks do not wait for a slow check";
  pending[1].complete(std::optional<int>(20));
  loop.runUntilIdle();
  pending[0].complete(std::optional<int>(10));
  pending[2].completeException(std::runtime_error("late failure"));
  loop.runUntilIdle();
  EXPECT_EQ(await(result), 20);
  loop.advance(9s);
  EXPECT_EQ(pending.size(), 3u);
}

TEST_F(PollingServiceTest, StopEndsAWaitThatWouldOtherwiseStayPending) {
  auto polling = service();
  auto result = polling->poll(countingCheck(1 << 30), {});
  loop.advance(6s);
  polling->stop();
  loop.runUntilIdle();
  ASSERT_TRUE(result.isCompleted());
  EXPECT_THROW(result.result(), PollingStoppedException);
  loop.advance(30s);
  EXPECT_EQ(checks, 3);
}

}  // namespace polling_service_tests
}  // namespace veltra::persistence
