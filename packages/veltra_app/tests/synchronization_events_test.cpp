// The window's synchronisation notifier (last event, lock flag, listeners) and what the indicators do per event.

#include <gtest/gtest.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"
#include "widgets/synchronization_indicator.h"

namespace veltra::app {
namespace {

using core::SyncEvent;

struct SyncNotifierTest : platform::async::testing::LoopFixture {
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  SynchronizationEventsNotifier notifier{broker};

  void send(SyncEvent e) {
    broker->publish<core::SyncAppEvent>(e);
    loop.runUntilIdle();
  }
};

TEST_F(SyncNotifierTest, KeepsTheLastEventAndTheLockAndCallsListenersInOrder) {
  std::vector<std::string> calls;
  std::vector<std::string> logged;
  auto logId = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "SynchronizationEventsNotifier") logged.push_back(r.message);
  });
  SynchronizationEventsNotifier::ListenerId second = 0;
  notifier.addListener([&](std::optional<SyncEvent> e) {
    calls.push_back("first " + core::syncEventName(*e));
    // Removing a listener while the list is being called does not disturb this round.
    if (*e == SyncEvent::unlock) notifier.removeListener(second);
  });
  second = notifier.addListener([&](std::optional<SyncEvent> e) { calls.push_back("second " + core::syncEventName(*e)); });
  EXPECT_EQ(notifier.lastEvent(), std::nullopt);
  EXPECT_FALSE(notifier.locked());

  send(SyncEvent::lock);
  EXPECT_TRUE(notifier.locked());
  EXPECT_EQ(notifier.lastEvent(), SyncEvent::lock);
  send(SyncEvent::needsInternet);  // says nothing of the lock
  EXPECT_TRUE(notifier.locked());
  send(SyncEvent::unlock);
  EXPECT_FALSE(notifier.locked());
  send(SyncEvent::lock);
  EXPECT_EQ(calls, (std::vector<std::string>{"first lock", "second lock", "first needsInternet", "second needsInternet",
                                             "first unlock", "second unlock", "first lock"}));
  EXPECT_EQ(logged.front(), "received SyncAppEvent SyncEvent.lock, dispatching to 2 listener(s)");
  EXPECT_EQ(logged[1], "finished dispatching SyncAppEvent SyncEvent.lock");
  platform::logging::LogHub::instance().removeListener(logId);

  // Other events on the broker are not its business; after disposal nothing reaches it.
  broker->publish<core::LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_EQ(notifier.lastEvent(), SyncEvent::lock);
  notifier.dispose();
  send(SyncEvent::unlock);
  EXPECT_EQ(notifier.lastEvent(), SyncEvent::lock);
  EXPECT_EQ(calls.size(), 7u);
}

TEST_F(SyncNotifierTest, AnEventAfterWhichNoUnlockFollowsEndsTheLock) {
  for (SyncEvent ending : {SyncEvent::needsUpdate, SyncEvent::error, SyncEvent::unableToSendOnlineChanges,
                           SyncEvent::unableToSendOfflineChanges, SyncEvent::maintenanceMode,
                           SyncEvent::retryLater}) {
    send(SyncEvent::lock);
    ASSERT_TRUE(notifier.locked());
    send(ending);
    EXPECT_FALSE(notifier.locked()) << core::syncEventName(ending);
    EXPECT_EQ(notifier.lastEvent(), ending);
  }
}

TEST_F(SyncNotifierTest, AnEditLostToAnotherDeviceLeavesTheLockAsItWas) {
  send(SyncEvent::lock);
  send(SyncEvent::otherDeviceChangeKept);
  EXPECT_TRUE(notifier.locked());
  send(SyncEvent::unlock);
  send(SyncEvent::otherDeviceChangeKept);
  EXPECT_FALSE(notifier.locked());
  EXPECT_EQ(core::syncEventFromName(core::syncEventName(SyncEvent::otherDeviceChangeKept)),
            SyncEvent::otherDeviceChangeKept);
}

TEST(SyncIndicatorSteps, EachEventLiveOrReplayed) {
  using S = SyncSnackBar;
  struct Case {
    std::optional<SyncEvent> event;
    bool replay;
    bool dialogOpen;
    SyncIndicatorSteps steps;
  };
  auto steps = [](bool open, bool close, bool update, bool error, bool maintenance, S snack) {
    return SyncIndicatorSteps{open, close, update, error, maintenance, snack};
  };
  const std::vector<Case> cases{
      {std::nullopt, true, false, steps(false, false, false, false, false, S::none)},
      {SyncEvent::lock, false, false, steps(true, false, false, false, false, S::none)},
      {SyncEvent::lock, false, true, steps(false, false, false, false, false, S::none)},  // a second lock: nothing
      {SyncEvent::lock, true, false, steps(true, false, false, false, false, S::none)},   // a new root view, locked
      {SyncEvent::unlock, false, true, steps(false, true, false, false, false, S::none)},
      {SyncEvent::unlock, false, false, steps(false, false, false, false, false, S::none)},
      {SyncEvent::needsUpdate, false, false, steps(false, false, true, false, false, S::lastOperation)},
      {SyncEvent::needsUpdate, true, false, steps(false, false, false, false, false, S::lastOperation)},
      {SyncEvent::error, false, true, steps(false, true, false, true, false, S::lastOperation)},
      {SyncEvent::error, true, false, steps(false, false, false, false, false, S::lastOperation)},
      {SyncEvent::needsInternet, true, false, steps(false, false, false, false, false, S::lastOperation)},
      {SyncEvent::needsInternet, false, true, steps(false, false, false, false, false, S::lastOperation)},
      {SyncEvent::unableToSendOnlineChanges, false, true, steps(false, true, false, false, false, S::lastOperation)},
      {SyncEvent::unableToSendOfflineChanges, true, false, steps(false, false, false, false, false, S::synchronize)},
      {SyncEvent::maintenanceMode, true, false, steps(false, false, false, false, true, S::none)},
      {SyncEvent::maintenanceMode, false, true, steps(false, true, false, false, true, S::none)},
      // Sync stopped for a long wait: the lock goes and the snack bar says why.
      {SyncEvent::retryLater, false, true, steps(false, true, false, false, false, S::retryLater)},
      {SyncEvent::retryLater, true, false, steps(false, false, false, false, false, S::retryLater)},
      // An edit lost to another device's: said when it happens, never again to a view shown later, and the lock
      // of a run under way stays.
      {SyncEvent::otherDeviceChangeKept, false, true, steps(false, false, false, false, false, S::otherDeviceKept)},
      {SyncEvent::otherDeviceChangeKept, false, false, steps(false, false, false, false, false, S::otherDeviceKept)},
      {SyncEvent::otherDeviceChangeKept, true, false, steps(false, false, false, false, false, S::none)},
      // A change too large to send: told once, and a run under way keeps its lock.
      {SyncEvent::changeTooLargeToSend, false, true, steps(false, false, false, false, false, S::tooLargeToSend)},
      {SyncEvent::changeTooLargeToSend, true, false, steps(false, false, false, false, false, S::none)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syncIndicatorSteps(c.event, c.replay, c.dialogOpen), c.steps)
        << (c.event ? core::syncEventName(*c.event) : "none") << " replay " << c.replay << " open " << c.dialogOpen;
  }
}

}  // namespace
}  // namespace veltra::app
