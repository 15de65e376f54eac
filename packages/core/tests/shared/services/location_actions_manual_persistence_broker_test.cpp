#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/log_capture.h"
#include "veltra/core/shared/services/location_actions_manual_persistence_broker.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::core {
namespace {

using platform::async::Completer;
using platform::tsid::Tsid;

constexpr const char* kLogger = "LocationActionsManualPersistenceBroker";

struct BrokerTest : platform::async::testing::LoopFixture {
  LocationActionsManualPersistenceBroker& broker = LocationActionsManualPersistenceBroker::instance();
  testing::LogCapture logs;
  ~BrokerTest() override {
    for (const auto& name : broker.subscriberNames()) broker.unregister(name);
  }
};

TEST_F(BrokerTest, RegistersOnceAndUnregistersByName) {
  int first = 0;
  int second = 0;
  broker.register_("dossier-divider", [&](const auto&, Completer<void> done) { ++first, done.complete(); });
  broker.register_("dossier-divider", [&](const auto&, Completer<void> done) { ++second, done.complete(); });
  broker.unregister("never-registered");
  EXPECT_EQ(broker.subscriberNames(), std::vector<std::string>{"dossier-divider"});

  await(broker.publish({Tsid(3), "instantiate"}));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  broker.unregister("dossier-divider");
  EXPECT_TRUE(broker.subscriberNames().empty());
  EXPECT_EQ(logs.messages(kLogger), (std::vector<std::string>{
                                        "INFO Subscriber dossier-divider registered",
                                        "SEVERE Subscriber dossier-divider already registered",
                                        "INFO Subscriber never-registered unregistered",
                                        "INFO Event published to subscriber dossier-divider (event: " +
                                            SubmitPendingSelectionsEvent{Tsid(3), "instantiate"}.toString() + ")",
                                        "INFO All subscribers completed",
                                        "INFO Subscriber dossier-divider unregistered",
                                    }));
}

TEST_F(BrokerTest, PublishWaitsForEverySubscriberInOrder) {
  std::vector<std::string> calls;
  std::vector<Completer<void>> held;
  for (const char* name : {"dossier-divider", "calendar-system_calendar"}) {
    broker.register_(name, [&, name](const SubmitPendingSelectionsEvent& e, Completer<void> done) {
      calls.push_back(std::string(name) + ":" + e.actionId);
      held.push_back(done);
    });
  }
  auto published = broker.publish({Tsid(8), "create"});
  loop.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"dossier-divider:create", "calendar-system_calendar:create"}));
  EXPECT_FALSE(published.isCompleted());
  held[1].complete();
  loop.runUntilIdle();
  EXPECT_FALSE(published.isCompleted());
  held[0].complete();
  await(published);
}

TEST_F(BrokerTest, AFailingSubscriberFailsThePublishOnlyAfterTheOthersFinish) {
  Completer<void> slow;
  bool thrownCalled = false;
  broker.register_("thrower", [&](const auto&, Completer<void>) {
    thrownCalled = true;
    throw std::runtime_error("picker closed");
  });
  broker.register_("slow", [&](const auto&, Completer<void> done) { slow = done; });
  auto published = broker.publish({Tsid(1), "create"});
  loop.runUntilIdle();
  EXPECT_TRUE(thrownCalled);
  EXPECT_FALSE(published.isCompleted());
  slow.complete();
  EXPECT_THROW(await(published), std::runtime_error);
  auto messages = logs.messages(kLogger);
  EXPECT_EQ(messages.back(), "INFO All subscribers completed");
}

TEST_F(BrokerTest, PublishWithoutSubscribersDoesNothing) {
  await(broker.publish({Tsid(2), "create"}));
  EXPECT_TRUE(logs.messages(kLogger).empty());
}

}  // namespace
}  // namespace veltra::core
