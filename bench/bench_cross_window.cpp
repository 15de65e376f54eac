// Table updates relayed from one window to another through the cross-window broker (envelopes of 500, one call
// each, raised again on the receiving broker), beside the same serialisation called directly in one window: each
// event written as JSON, gathered into envelopes of 500, the envelope read back and every payload turned into an
// event again. Both windows run on one thread, as the application's windows do. A second pair measures how long
// one lone update takes to arrive (it waits out the 32 ms batch window) beside the window itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "multi_window/event_broker.h"
#include "support/fake_windows.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace {

using namespace veltra;
using app::testing::FakeWindows;
namespace async = platform::async;

constexpr int kEvents = 10000;

persistence::TableUpdateEventData row(int id) {
  return persistence::TableUpdateEventData::forTable("tags__tags", persistence::TableUpdateAction::update,
                                                     {{"id", platform::tsid::Tsid(1000000 + id)}});
}

struct TwoWindows {
  FakeWindows windows{std::make_shared<async::SteadyClock>()};
  FakeWindows::Window* host = &windows.add("0");
  FakeWindows::Window* secondary = &windows.add("1", R"({"type":"multiWindow"})");
  std::shared_ptr<core::EventBroker> hostBroker, secondaryBroker;
  std::vector<std::shared_ptr<app::MultiWindowEventBroker>> relays;
  std::optional<async::StreamSubscription> counter;
  std::size_t received = 0;

  TwoWindows() {
    for (auto* w : {host, secondary}) {
      bool isHost = w == host;
      auto broker = windows.in(*w, [] { return core::makeEventBroker(); });
      (isHost ? hostBroker : secondaryBroker) = broker;
      auto channel = windows.in(*w, [&] { return app::WindowControlChannel::create(windows.platformFor(*w)); });
      if (isHost) channel->adoptAsHost("0");
      auto relay = windows.in(*w, [&] {
        auto r = app::MultiWindowEventBroker::create(broker, channel, isHost ? core::WindowRole::host : core::WindowRole::secondary);
        r->install();
        return r;
      });
      relays.push_back(relay);
      std::weak_ptr<app::MultiWindowEventBroker> weak = relay;
      windows.platformFor(*w)->setMethodHandler([weak](std::string method, std::string from, app::Value args) {
        if (auto r = weak.lock(); r && method == app::MultiWindowEventBroker::kMethod) {
          r->handleIncoming(app::SenderEnvelope::read(args).payload, from == "0");
        }
        return async::Future<app::Value>::value(app::Value());
      });
    }
    counter = windows.in(*secondary, [&] {
      return secondaryBroker->subscribe("Bench", "counter", core::eventTypes<persistence::TableUpdateEvent>())
          .listen([this](core::EventPtr) { ++received; });
    });
  }
  ~TwoWindows() {
    if (counter) counter->cancel().ignore();
    windows.run();
  }
};

void BM_RelayedBetweenWindows(benchmark::State& state) {
  TwoWindows two;
  std::vector<core::EventPtr> events;
  for (int i = 0; i < kEvents; ++i) events.push_back(std::make_shared<persistence::TableUpdateEvent>(row(i)));
  for (auto _ : state) {
    two.received = 0;
    two.windows.in(*two.host, [&] {
      for (const auto& e : events) two.hostBroker->notify(e);
    });
    while (two.received < static_cast<std::size_t>(kEvents)) two.windows.run();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_DirectSerialisation(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  std::vector<core::EventPtr> events;
  for (int i = 0; i < kEvents; ++i) events.push_back(std::make_shared<persistence::TableUpdateEvent>(row(i)));
  std::size_t received = 0;
  auto deliver = [&received](core::EventPtr e) { received += e != nullptr; };
  for (auto _ : state) {
    received = 0;
    app::BrokerEnvelope envelope{app::kWireTableUpdate, {}};
    auto flush = [&] {
      auto decoded = app::decodeEnvelope(app::encodeEnvelope(envelope));
      for (const auto& p : decoded->payloads) {
        deliver(std::make_shared<const persistence::TableUpdateEvent>(
            persistence::TableUpdateEventData::fromJson(nlohmann::json::parse(p))));
      }
      envelope.payloads.clear();
    };
    for (const auto& e : events) {
      envelope.payloads.push_back(static_cast<const persistence::TableUpdateEvent&>(*e).payload->toJson().dump());
      if (envelope.payloads.size() == app::TableUpdateBatcher::kMaxPayloads) flush();
    }
    if (!envelope.payloads.empty()) flush();
    if (received != static_cast<std::size_t>(kEvents)) state.SkipWithError("lost events");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_OneUpdateArrives(benchmark::State& state) {
  TwoWindows two;
  int id = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    two.received = 0;
    two.windows.in(*two.host, [&] { two.hostBroker->notify(std::make_shared<persistence::TableUpdateEvent>(row(++id))); });
    while (two.received == 0) two.windows.run();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The reference of the lone update: the batch window it waits for, measured on the same loop.
void BM_BatchWindowAlone(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool fired = false;
    auto timer = async::Timer::run(app::TableUpdateBatcher::kWindow, [&] { fired = true; });
    while (!fired) loop.runOnce();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK(BM_RelayedBetweenWindows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSerialisation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneUpdateArrives)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BatchWindowAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
