#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/platform/async/test_support.h"

using namespace veltra::core;
using namespace veltra::platform::async;

namespace {

// A stand-in for the table-update event: the only kind of deferrable event.
class RowChanged : public PayloadEvent<std::string>, public DeferrableEvent, public CrossWindowEvent {
 public:
  explicit RowChanged(std::string row) : PayloadEvent(std::move(row)) {}
};
class SpecialLoggedIn : public LoggedInEvent {
 public:
  using LoggedInEvent::LoggedInEvent;
};

struct EventBrokerTest : veltra::platform::async::testing::LoopFixture {
  std::shared_ptr<EventBroker> broker = makeEventBroker();

  // Records what one subscriber receives, as short labels.
  struct Recorder {
    std::vector<std::string> got;
    StreamSubscription sub;
  };
  std::shared_ptr<Recorder> record(const std::string& name, std::optional<std::vector<std::type_index>> types = {},
                                   bool weak = true) {
    auto r = std::make_shared<Recorder>();
    // The recorder owns its subscription, so the callback must not own the recorder.
    Recorder* self = r.get();
    r->sub = broker->subscribe("Test", name, std::move(types), weak).listen([self](EventPtr e) {
      auto& r = self;
      if (auto row = dynamic_cast<const RowChanged*>(e.get())) {
        r->got.push_back("row:" + *row->payload);
      } else if (auto sync = dynamic_cast<const SyncAppEvent*>(e.get())) {
        r->got.push_back("sync:" + syncEventName(*sync->payload));
      } else {
        r->got.push_back(e->toString());
      }
    });
    return r;
  }
};

TEST_F(EventBrokerTest, FiltersByExactTypeAndDeliversAsynchronouslyInOrder) {
  auto all = record("all");
  auto loginOnly = record("login", eventTypes<LoggedInEvent>());
  broker->publish<LoggedInEvent>(Tsid(1));
  broker->publish<SpecialLoggedIn>(Tsid(2));  // a subclass does not match its base
  broker->publish<LoggedOutEvent>();
  EXPECT_TRUE(all->got.empty());  // notify returns before anyone sees the event
  loop.runUntilIdle();
  EXPECT_EQ(all->got, (std::vector<std::string>{"Instance of 'LoggedInEvent'", "Instance of 'SpecialLoggedIn'",
                                                 "Instance of 'LoggedOutEvent'"}));
  EXPECT_EQ(loginOnly->got, (std::vector<std::string>{"Instance of 'LoggedInEvent'"}));
}

TEST_F(EventBrokerTest, KeysAreHeldOnceUntilUnsubscribed) {
  auto first = record("dup");
  EXPECT_THROW(
      {
        try {
          record("dup");
        } catch (const SubscriberAlreadyRegistered& e) {
          EXPECT_STREQ(e.what(), "Subscriber named dup already registered, please unregister first.");
          throw;
        }
      },
      SubscriberAlreadyRegistered);
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_EQ(first->got.size(), 1u);  // the first subscription is untouched

  bool ended = false;
  auto s = broker->subscribe("Test", "ends", {}, false).listen([](EventPtr) {}, {}, [&] { ended = true; });
  EXPECT_TRUE(broker->unsubscribe("Test", "ends").has_value());
  loop.runUntilIdle();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(broker->unsubscribe("Test", "never").has_value());
  EXPECT_NO_THROW(record("ends"));
}

TEST_F(EventBrokerTest, WeakSubscribersSeeEventsBeforeStrongOnesAndGoWhenDropped) {
  std::vector<std::string> order;
  auto strong = broker->subscribe("Test", "strong", {}, false).listen([&](EventPtr) { order.push_back("strong"); });
  auto weak = broker->subscribe("Test", "weak").listen([&](EventPtr) { order.push_back("weak"); });
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"weak", "strong"}));

  weak = {};  // dropped without unsubscribing: skipped from now on, the key stays held
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_THROW(broker->subscribe("Test", "weak"), SubscriberAlreadyRegistered);
  EXPECT_FALSE(broker->unsubscribe("Test", "weak").has_value());  // frees the key, closes nothing
  EXPECT_NO_THROW(broker->subscribe("Test", "weak"));
}

TEST_F(EventBrokerTest, ScopesHoldDeferrableEventsUntilCommit) {
  auto sub = record("scoped");
  auto body = [&] {
    auto scope = *currentEventScopeId();
    broker->publish<RowChanged>("before-begin");  // no buffer yet: delivered at once
    broker->beginScope(scope);
    broker->publish<RowChanged>("held");
    broker->publish<SyncAppEvent>(SyncEvent::lock);  // not deferrable: goes ahead of the held rows
    // Nested runs reuse the outer scope.
    runWithEventScope([&] { EXPECT_EQ(*currentEventScopeId(), scope); });
    broker->commitScope(scope);
    broker->publish<RowChanged>("after-commit");
    return scope;
  };
  runWithEventScope(body);
  EXPECT_FALSE(currentEventScopeId().has_value());
  loop.runUntilIdle();
  EXPECT_EQ(sub->got,
            (std::vector<std::string>{"row:before-begin", "sync:lock", "row:held", "row:after-commit"}));
}

TEST_F(EventBrokerTest, ScopeFollowsUnawaitedWorkAndDiscardDropsEverything) {
  auto sub = record("discard");
  Completer<void> gate;
  Tsid scope;
  auto later = [&]() -> Future<void> {
    co_await gate.future();
    broker->publish<RowChanged>("from-unawaited-work");
  };
  auto body = [&] {
    scope = *currentEventScopeId();
    broker->beginScope(scope);
    unawaited(later());
  };
  runWithEventScope(body);
  gate.complete();
  loop.runUntilIdle();
  EXPECT_EQ(broker->scopes().at(scope).size(), 1u);
  broker->discardScope(scope);
  broker->commitScope(scope);  // not open any more: nothing happens
  loop.runUntilIdle();
  EXPECT_TRUE(sub->got.empty());
  broker->publish<RowChanged>("again");
  loop.runUntilIdle();
  EXPECT_EQ(sub->got, std::vector<std::string>{"row:again"});
}

TEST_F(EventBrokerTest, ValueEqualityOnlyForTheValueEvents) {
  SyncAppEvent a(SyncEvent::lock), b(SyncEvent::lock), c(SyncEvent::unlock);
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.equals(c));
  NavBarEvent hide(NavBarEventType::hide);
  EXPECT_FALSE(hide.equals(a));
  LoggedOutEvent x, y;
  EXPECT_FALSE(x.equals(y));
  EXPECT_TRUE(x.equals(x));
}

TEST_F(EventBrokerTest, AThrowingSubscriberDoesNotDisturbOthers) {
  int zoneErrors = 0;
  StreamSubscription thrower;
  runZoned({}, [&] {
    thrower = broker->subscribe("Test", "thrower").listen([](EventPtr) { throw std::runtime_error("subscriber bug"); });
  }, [&](std::exception_ptr) { ++zoneErrors; });
  auto other = record("other");
  broker->publish<LoggedOutEvent>();
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_EQ(zoneErrors, 2);
  EXPECT_EQ(other->got.size(), 2u);
}

}  // namespace
