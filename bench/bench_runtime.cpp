// Runtime costs: chained futures, stream delivery, and the broker fanning events out to subscribers.
#include <benchmark/benchmark.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"

using namespace veltra::platform::async;
using namespace veltra::core;

namespace {

Future<int> chain(int depth) {
  if (depth == 0) co_return 0;
  int v = co_await chain(depth - 1);
  co_return v + 1;
}

void BM_FutureChain(benchmark::State& state) {
  Loop loop;
  Loop::Scope scope(loop);
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto f = chain(depth);
    loop.runUntilIdle();
    benchmark::DoNotOptimize(f.result());
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_FutureChain)->Arg(1000);

void BM_CompleterAwait(benchmark::State& state) {
  Loop loop;
  Loop::Scope scope(loop);
  for (auto _ : state) {
    Completer<int> c;
    auto body = [](Future<int> f) -> Future<int> { co_return co_await f + 1; };
    auto f = body(c.future());
    c.complete(1);
    loop.runUntilIdle();
    benchmark::DoNotOptimize(f.result());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompleterAwait);

void BM_StreamDelivery(benchmark::State& state) {
  Loop loop;
  Loop::Scope scope(loop);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    StreamController<int> c;
    long sum = 0;
    auto sub = c.stream().map([](int v) { return v * 2; }).listen([&](int v) { sum += v; });
    for (int i = 0; i < n; ++i) c.add(i);
    loop.runUntilIdle();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StreamDelivery)->Arg(100000);

void BM_BrokerFanOut(benchmark::State& state) {
  Loop loop;
  Loop::Scope scope(loop);
  const int events = 100000, subscribers = 10;
  // The broker logs one line per event; keep the logging threshold above info as in production.
  veltra::platform::logging::LogHub::instance().setLevel(veltra::platform::logging::Level::SEVERE);
  for (auto _ : state) {
    auto broker = makeEventBroker();
    long received = 0;
    std::vector<StreamSubscription> subs;
    for (int s = 0; s < subscribers; ++s) {
      std::string name = "subscriber";
      name += std::to_string(s);
      subs.push_back(broker->subscribe("Bench", name, eventTypes<LoggedOutEvent>(), s % 2 == 0)
                         .listen([&](EventPtr) { ++received; }));
    }
    auto event = std::make_shared<const LoggedOutEvent>();
    for (int i = 0; i < events; ++i) broker->notify(event);
    loop.runUntilIdle();
    if (received != static_cast<long>(events) * subscribers) state.SkipWithError("events lost");
  }
  state.SetItemsProcessed(state.iterations() * events * subscribers);
}
BENCHMARK(BM_BrokerFanOut)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
