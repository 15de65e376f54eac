// Calls between windows and the cross-window broker, with three windows of one process on one fake clock:
// addressing, time-outs, envelopes, batches, order, echo suppression and what is dropped.

#include <gtest/gtest.h>

#include "multi_window/channel.h"
#include "multi_window/event_broker.h"
#include "support/fake_windows.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::app {
namespace {

using namespace std::chrono_literals;
using platform::async::Future;
using platform::logging::Level;
using testing::FakeWindows;
using testing::RecordedLogs;
using Window = FakeWindows::Window;

std::vector<std::string> methodsOf(const Window& w) {
  std::vector<std::string> out;
  for (const auto& c : w.calls) out.push_back(c.method);
  return out;
}

class Channel : public ::testing::Test {
 protected:
  Channel() {
    platform::async::testing::failOnUnhandledErrors();
    host = &windows.add("0");
    one = &windows.add("1", R"({"type":"multiWindow"})");
    two = &windows.add("2", R"({"type":"multiWindow"})");
    for (Window* w : {host, one, two}) {
      channels.push_back(windows.in(*w, [&] { return WindowControlChannel::create(windows.platformFor(*w)); }));
      windows.platformFor(*w)->setMethodHandler([w](std::string method, std::string, Value) {
        return Future<Value>::value(Value("answer of " + w->id + " to " + method));
      });
    }
    channels[0]->adoptAsHost("0");
  }
  ~Channel() override { platform::async::Zone::setRootErrorHandler({}); }

  template <class T>
  T run(Window& w, platform::async::FunctionRef<Future<T>()> call) {
    auto f = windows.in(w, call);
    windows.run();
    EXPECT_TRUE(f.isCompleted());
    if constexpr (std::is_void_v<T>) f.result();
    else return f.result();
  }

  FakeWindows windows;
  Window* host;
  Window* one;
  Window* two;
  std::vector<std::shared_ptr<WindowControlChannel>> channels;
  RecordedLogs logs;
};

TEST_F(Channel, BroadcastsReachTheAddressedWindowsWithTheSendersEnvelope) {
  struct Case {
    const char* what;
    int from;
    std::function<Future<void>(WindowControlChannel&)> send;
    std::vector<std::string> reached;
  };
  std::vector<Case> cases{
      {"host to peers", 0, [](WindowControlChannel& c) { return c.broadcastToPeers("m", "p"); }, {"1", "2"}},
      {"secondary to peers", 1, [](WindowControlChannel& c) { return c.broadcastToPeers("m", "p"); }, {"0", "2"}},
      {"to secondaries", 0, [](WindowControlChannel& c) { return c.broadcastToSecondaries("m", std::nullopt, "p"); }, {"1", "2"}},
      {"leaving one out", 0, [](WindowControlChannel& c) { return c.broadcastToSecondaries("m", "1", "p"); }, {"2"}},
      {"leaving out an unknown id", 0, [](WindowControlChannel& c) { return c.broadcastToSecondaries("m", "9", "p"); }, {"1", "2"}},
  };
  for (const auto& c : cases) {
    for (Window* w : {host, one, two}) w->calls.clear();
    Window* sender = std::vector<Window*>{host, one, two}[c.from];
    auto& channel = *channels[c.from];
    run<void>(*sender, [&] { return c.send(channel); });
    std::vector<std::string> reached;
    for (Window* w : {host, one, two}) {
      if (w->calls.empty()) continue;
      reached.push_back(w->id);
      ASSERT_EQ(w->calls.size(), 1u) << c.what;
      auto envelope = SenderEnvelope::read(w->calls[0].arguments);
      EXPECT_EQ(envelope.sender, sender->id) << c.what;
      ASSERT_TRUE(envelope.payloadText()) << c.what;
      EXPECT_EQ(*envelope.payloadText(), "p") << c.what;
    }
    EXPECT_EQ(reached, c.reached) << c.what;
  }
}

TEST_F(Channel, WithOnlyTheHostABroadcastGoesToNobodyAndSaysSo) {
  one->open = false;
  two->open = false;
  run<void>(*host, [&] { return channels[0]->broadcastToPeers("brokerEvent", "x"); });
  run<void>(*host, [&] { return channels[0]->broadcastToSecondaries("pushPreference"); });
  auto fine = logs.messages("WindowControlChannel", Level::FINE);
  EXPECT_NE(std::find(fine.begin(), fine.end(), "window 0 sending \"brokerEvent\" to 0 window(s): []"), fine.end());
  EXPECT_NE(std::find(fine.begin(), fine.end(), "window 0 sending \"pushPreference\" to 0 window(s): []"), fine.end());
  EXPECT_FALSE(run<bool>(*host, [&] { return channels[0]->hasOpenSecondaryWindows(); }));
}

TEST_F(Channel, AWindowThatNeverAnswersDelaysOnlyTheEndOfTheBroadcastByTheTimeOut) {
  two->answers = false;
  auto done = windows.in(*host, [&] { return channels[0]->broadcastToPeers("m", std::nullopt); });
  windows.run();
  EXPECT_EQ(methodsOf(*one), std::vector<std::string>{"m"});
  EXPECT_EQ(methodsOf(*two), std::vector<std::string>{"m"});
  windows.advance(1999ms);
  EXPECT_FALSE(done.isCompleted());
  EXPECT_TRUE(logs.messages("WindowControlChannel", Level::WARNING).empty());
  windows.advance(1ms);
  ASSERT_TRUE(done.isCompleted());
  done.result();
  EXPECT_EQ(logs.messages("WindowControlChannel", Level::WARNING),
            std::vector<std::string>{"Failed to deliver \"m\" to window 2"});
}

TEST_F(Channel, TheHostIsFoundOnceItExistsAndThenRemembered) {
  // A secondary whose host is not open yet: no answer and nothing sent.
  host->open = false;
  auto& channel = *channels[1];
  EXPECT_TRUE(run<Value>(*one, [&] { return channel.invokeOnHost("logout"); }).is<std::monostate>());
  EXPECT_TRUE(host->calls.empty());
  host->open = true;
  EXPECT_EQ(run<Value>(*one, [&] { return channel.invokeOnHost("logout"); }), Value("answer of 0 to logout"));
  EXPECT_EQ(SenderEnvelope::read(host->calls.back().arguments).sender, "1");
  // Remembered: with the host gone the call goes to its id and fails, instead of answering none.
  host->open = false;
  auto call = windows.in(*one, [&] { return channel.invokeOnHost("logout"); });
  windows.run();
  ASSERT_TRUE(call.isCompleted());
  EXPECT_THROW(call.result(), platform::messaging::PlatformException);
}

TEST_F(Channel, ASingleCallTimesOutAndReportsTheHandlersFailure) {
  host->answers = false;
  auto late = windows.in(*one, [&] { return channels[1]->invokeOnHost("requestApplicationModeSnapshot", std::nullopt, 10s); });
  windows.advance(9999ms);
  EXPECT_FALSE(late.isCompleted());
  windows.advance(1ms);
  ASSERT_TRUE(late.isCompleted());
  EXPECT_THROW(late.result(), platform::async::TimeoutError);

  host->answers = true;
  windows.platformFor(*host)->setMethodHandler([](std::string, std::string, Value) -> Future<Value> {
    return Future<Value>::failWith(std::runtime_error("unreadable payload"));
  });
  auto failed = windows.in(*one, [&] { return channels[1]->invokeOnHost("popOut", "{"); });
  windows.run();
  ASSERT_TRUE(failed.isCompleted());
  EXPECT_THROW(failed.result(), std::runtime_error);
  // The guarded form only logs.
  auto guarded = windows.in(*one, [&] {
    auto c = channels[1];
    return WindowControlChannel::sendGuarded("forward enableOnline to host", [c]() -> Future<void> {
      return c->invokeOnHost("requestApplicationMode", "{}").then([](Value) {});
    });
  });
  windows.run();
  ASSERT_TRUE(guarded.isCompleted());
  guarded.result();
  EXPECT_EQ(logs.messages("WindowControlChannel", Level::WARNING),
            std::vector<std::string>{"Failed to forward enableOnline to host"});
}

TEST(SenderEnvelopes, ReadsTheSenderAndPayloadOrTakesTheWholeValueAsPayload) {
  using platform::messaging::Map;
  struct Case {
    Value arguments;
    std::optional<std::string> sender;
    Value payload;
  };
  std::vector<Case> cases{
      {Map{{"_sender", "3"}, {"_payload", "text"}}, "3", Value("text")},
      {Map{{"_sender", "3"}}, "3", Value()},
      {Value("bare"), std::nullopt, Value("bare")},
      {Map{{"_sender", 7}, {"_payload", "x"}}, std::nullopt, Map{{"_sender", 7}, {"_payload", "x"}}},
  };
  for (const auto& c : cases) {
    auto e = SenderEnvelope::read(c.arguments);
    EXPECT_EQ(e.sender, c.sender) << platform::messaging::toDebugString(c.arguments);
    EXPECT_EQ(e.payload, c.payload) << platform::messaging::toDebugString(c.arguments);
    EXPECT_EQ(e.senderForLog(), c.sender.value_or("?"));
  }
  EXPECT_TRUE(SenderEnvelope::read(SenderEnvelope{"5", Value("p")}.toValue()).payloadText() != nullptr);
  Value bare = Map{{"_sender", "5"}};
  SenderEnvelope withoutPayload{"5", Value()};
  EXPECT_EQ(withoutPayload.toValue(), bare);
}

using testing::HeldModes;

persistence::TableUpdateEventData row(int id) {
  return persistence::TableUpdateEventData::forTable("tags__tags", persistence::TableUpdateAction::insert,
                                                     {{"id", platform::tsid::Tsid(id)}});
}

class Relays : public Channel {
 protected:
  Relays() {
    std::vector<Window*> all{host, one, two};
    for (std::size_t i = 0; i < all.size(); ++i) {
      Window* w = all[i];
      auto broker = windows.in(*w, [] { return core::makeEventBroker(); });
      auto modes = std::make_shared<HeldModes>();
      brokers.push_back(broker);
      this->modes.push_back(modes);
      received.emplace_back();
      windows.in(*w, [&] {
        RelayContext context;
        context.modes = [modes] { return modes; };
        auto relay = MultiWindowEventBroker::create(broker, channels[i], i == 0 ? core::WindowRole::host : core::WindowRole::secondary,
                                                    context);
        relay->install();
        relays.push_back(relay);
        std::weak_ptr<MultiWindowEventBroker> weak = relay;
        windows.platformFor(*w)->setMethodHandler([weak](std::string method, std::string from, Value args) {
          if (auto r = weak.lock(); r && method == MultiWindowEventBroker::kMethod) {
            r->handleIncoming(SenderEnvelope::read(args).payload, from == "0");
          }
          return Future<Value>::value(Value());
        });
        subscriptions.push_back(broker->subscribe("Test", "recorder").listen([this, i](core::EventPtr e) { received[i].push_back(e); }));
      });
    }
  }
  ~Relays() override {
    for (auto& s : subscriptions) s.cancel().ignore();
  }

 public:
  void raise(std::size_t window, core::EventPtr event) {
    windows.in(*std::vector<Window*>{host, one, two}[window], [&] { brokers[window]->notify(event); });
  }
  template <class E>
  std::vector<const E*> seen(std::size_t window) const {
    std::vector<const E*> out;
    for (const auto& e : received[window]) {
      if (auto* x = dynamic_cast<const E*>(e.get())) out.push_back(x);
    }
    return out;
  }
  // The envelopes a window received, decoded.
  std::vector<BrokerEnvelope> envelopes(const Window& w) const {
    std::vector<BrokerEnvelope> out;
    for (const auto& c : w.calls) {
      if (c.method != MultiWindowEventBroker::kMethod) continue;
      auto envelope = SenderEnvelope::read(c.arguments);
      const std::string* text = envelope.payloadText();
      if (auto e = text ? decodeEnvelope(*text) : std::nullopt) out.push_back(*e);
    }
    return out;
  }

  std::vector<std::shared_ptr<core::EventBroker>> brokers;
  std::vector<std::shared_ptr<HeldModes>> modes;

  std::vector<std::shared_ptr<MultiWindowEventBroker>> relays;
  std::vector<std::vector<core::EventPtr>> received;
  std::vector<platform::async::StreamSubscription> subscriptions;
};

TEST_F(Relays, ATableUpdateReachesEveryOtherWindowWithinOneBatchAndIsNotSentBack) {
  raise(1, std::make_shared<persistence::TableUpdateEvent>(row(7)));
  windows.advance(31ms);
  EXPECT_TRUE(seen<persistence::TableUpdateEvent>(0).empty());
  windows.advance(1ms);
  for (std::size_t w : {0u, 2u}) {
    auto got = seen<persistence::TableUpdateEvent>(w);
    ASSERT_EQ(got.size(), 1u) << w;
    EXPECT_EQ(got[0]->payload, row(7)) << w;
  }
  windows.advance(100ms);
  // Raised there by the relay: not relayed again, so the sender hears nothing back.
  EXPECT_TRUE(envelopes(*one).empty());
  EXPECT_EQ(envelopes(*host).size(), 1u);
  EXPECT_EQ(relays[0]->peers().pending(), 0u);
  // The same window's own update is relayed.
  raise(2, std::make_shared<persistence::TableUpdateEvent>(row(8)));
  windows.advance(40ms);
  ASSERT_EQ(envelopes(*one).size(), 1u);
  EXPECT_EQ(envelopes(*one)[0].payloads, std::vector<std::string>{row(8).toJson().dump()});
}

TEST_F(Relays, DuplicatesWithinABatchGoOnceAndALargeBurstLeavesInEnvelopesOfFiveHundred) {
  raise(0, std::make_shared<persistence::TableUpdateEvent>(row(1)));
  raise(0, std::make_shared<persistence::TableUpdateEvent>(row(1)));
  windows.advance(40ms);
  raise(0, std::make_shared<persistence::TableUpdateEvent>(row(1)));
  windows.advance(40ms);
  auto got = envelopes(*one);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payloads.size(), 1u);
  EXPECT_EQ(got[1].payloads.size(), 1u);

  one->calls.clear();
  for (int i = 0; i < 1200; ++i) raise(0, std::make_shared<persistence::TableUpdateEvent>(row(1000 + i)));
  windows.run();
  std::vector<std::size_t> sizes;
  for (const auto& e : envelopes(*one)) sizes.push_back(e.payloads.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500}));
  windows.advance(32ms);
  sizes.clear();
  for (const auto& e : envelopes(*one)) sizes.push_back(e.payloads.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
  // In the order raised, across envelopes.
  auto all = envelopes(*one);
  EXPECT_EQ(all[0].payloads.front(), row(1000).toJson().dump());
  EXPECT_EQ(all[2].payloads.back(), row(2199).toJson().dump());
  EXPECT_EQ(seen<persistence::TableUpdateEvent>(2).size(), 1u + 1u + 1200u);
}

TEST_F(Relays, WhichEventsCrossFromWhichWindow) {
  using core::SyncEvent;
  struct Case {
    const char* what;
    std::size_t from;
    std::function<core::EventPtr()> event;
    std::function<std::size_t(const Relays&, std::size_t)> count;  // of the peer's events
    std::size_t expected;
  };
  auto syncs = [](const Relays& r, std::size_t w) { return r.seen<core::SyncAppEvent>(w).size(); };
  auto dbs = [](const Relays& r, std::size_t w) { return r.seen<core::DatabaseUpdateEvent>(w).size(); };
  auto locks = [](const Relays& r, std::size_t w) { return r.seen<core::PeerLockedEvent>(w).size(); };
  auto unlocks = [](const Relays& r, std::size_t w) { return r.seen<core::PeerUnlockedEvent>(w).size(); };
  auto hostUnlocks = [](const Relays& r, std::size_t w) { return r.seen<PeerUnlockedByHostEvent>(w).size(); };
  auto tables = [](const Relays& r, std::size_t w) { return r.seen<persistence::TableUpdateEvent>(w).size(); };
  auto logouts = [](const Relays& r, std::size_t w) { return r.received[w].size(); };
  std::vector<Case> cases{
      {"sync from the host", 0, [] { return std::make_shared<core::SyncAppEvent>(SyncEvent::lock); }, syncs, 1},
      {"sync from a secondary", 1, [] { return std::make_shared<core::SyncAppEvent>(SyncEvent::lock); }, syncs, 0},
      {"database update from the host", 0, [] { return std::make_shared<core::DatabaseUpdateEvent>(); }, dbs, 1},
      {"database update from a secondary", 1, [] { return std::make_shared<core::DatabaseUpdateEvent>(); }, dbs, 0},
      {"lock from a secondary", 1, [] { return std::make_shared<core::UserLockedEvent>(); }, locks, 1},
      {"unlock from the host", 0, [] { return std::make_shared<core::UserUnlockedEvent>(); }, hostUnlocks, 1},
      {"unlock from a secondary", 1, [] { return std::make_shared<core::UserUnlockedEvent>(); }, unlocks, 1},
      {"an unlock from a secondary is not the host's", 1, [] { return std::make_shared<core::UserUnlockedEvent>(); },
       hostUnlocks, 0},
      {"table update without data", 0, [] { return std::make_shared<persistence::TableUpdateEvent>(); }, tables, 0},
      {"an event that stays in its window", 0, [] { return std::make_shared<core::UserLoggedOutEvent>(); }, logouts, 0},
  };
  for (const auto& c : cases) {
    for (auto& r : received) r.clear();
    raise(c.from, c.event());
    windows.advance(40ms);
    std::size_t peer = c.from == 0 ? 2 : 0;
    EXPECT_EQ(c.count(*this, peer), c.expected) << c.what;
    EXPECT_EQ(received[c.from].size(), 1u) << c.what << ": only the event itself, nothing echoed";
  }
}

TEST_F(Relays, ALockRepeatsButAnUnchangedModeSnapshotIsSentOnce) {
  raise(0, std::make_shared<core::UserLockedEvent>());
  raise(0, std::make_shared<core::UserLockedEvent>());
  core::ApplicationModeSnapshot online{core::ApplicationMode::online, core::ConnectionStatus::available, false};
  modes[0]->set(online);
  raise(0, std::make_shared<core::ApplicationModeEvent>(nullptr));
  raise(0, std::make_shared<core::ApplicationModeEvent>(nullptr));
  windows.advance(10ms);
  std::vector<std::string> names;
  for (const auto& e : envelopes(*one)) names.push_back(e.wireName);
  EXPECT_EQ(names, (std::vector<std::string>{"lock", "lock", "appMode"}));
  EXPECT_EQ(seen<core::PeerLockedEvent>(1).size(), 2u);
  ASSERT_EQ(modes[1]->applied.size(), 1u);
  EXPECT_EQ(modes[1]->applied[0], online);
  // A changed snapshot goes again.
  modes[0]->set({core::ApplicationMode::offline, core::ConnectionStatus::offline, false});
  raise(0, std::make_shared<core::ApplicationModeEvent>(nullptr));
  windows.advance(10ms);
  EXPECT_EQ(modes[2]->applied.size(), 2u);
}

TEST_F(Relays, EnvelopesLeaveOneAfterAnotherSoAHungPeerHoldsTheNextBack) {
  two->answers = false;
  raise(0, std::make_shared<core::UserLockedEvent>());
  raise(0, std::make_shared<core::UserUnlockedEvent>());
  windows.advance(100ms);
  EXPECT_EQ(seen<core::PeerLockedEvent>(1).size(), 1u);
  EXPECT_TRUE(seen<core::PeerUnlockedEvent>(1).empty());
  // "lock" waits for its 10 s delivery time-out at the hung window, then "unlock" leaves.
  windows.advance(9900ms);
  EXPECT_EQ(seen<core::PeerUnlockedEvent>(1).size(), 1u);
  EXPECT_EQ(logs.messages("WindowControlChannel", Level::WARNING),
            std::vector<std::string>{"Failed to deliver \"brokerEvent\" to window 2"});
}

TEST_F(Relays, IncomingEnvelopesThatCannotBeReadAreDroppedWithTheirReason) {
  struct Case {
    Value payload;
    std::optional<std::string> warning;
    std::size_t syncs;
  };
  std::vector<Case> cases{
      {Value(R"({"wireName":"sync","payloads":[1]})"), "Dropped a malformed cross-window envelope", 0},
      {Value(R"({"wireName":"sync","payloads":"lock"})"), "Dropped a malformed cross-window envelope", 0},
      {Value("not json"), "Dropped a malformed cross-window envelope", 0},
      {Value(std::int64_t(4)), "Dropped a malformed cross-window envelope", 0},
      {Value(R"({"wireName":"gossip","payloads":[]})"), "No relay for wire name \"gossip\"", 0},
      // A misspelt state raises nothing and says nothing; the rest of the envelope still applies.
      {Value(R"({"wireName":"sync","payloads":["unlokc","unlock"]})"), std::nullopt, 1},
      {Value(R"({"wireName":"tableUpdate","payloads":["{}"]})"), "Failed to apply \"tableUpdate\"", 0},
  };
  for (const auto& c : cases) {
    logs.clear();
    received[1].clear();
    windows.in(*one, [&] { relays[1]->handleIncoming(c.payload); });
    windows.run();
    auto warnings = logs.messages("MultiWindowEventBroker", Level::WARNING);
    std::string what = platform::messaging::toDebugString(c.payload);
    if (c.warning) {
      EXPECT_EQ(warnings, std::vector<std::string>{*c.warning}) << what;
    } else {
      EXPECT_TRUE(warnings.empty()) << what;
    }
    EXPECT_EQ(seen<core::SyncAppEvent>(1).size(), c.syncs) << what;
    if (c.syncs) {
      EXPECT_EQ(seen<core::SyncAppEvent>(1)[0]->payload, core::SyncEvent::unlock);
    }
  }
  EXPECT_EQ(defaultCrossWindowRelays().size(), 6u);
  EXPECT_EQ(crossWindowRelayFor(BrokerEventKind::navBarEvent), nullptr);
}

}  // namespace
}  // namespace veltra::app
