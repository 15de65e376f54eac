#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "veltra/platform/async/async.h"
#include "veltra/platform/async/test_support.h"

using namespace veltra::platform::async;
using namespace std::chrono_literals;

namespace {

struct Fixture : veltra::platform::async::testing::LoopFixture {
};

Future<int> addLater(Future<int> a, int b, std::vector<std::string>* log) {
  log->push_back("start");
  int v = co_await a;
  log->push_back("resumed");
  co_return v + b;
}

Future<void> failing() {
  co_await Future<void>::value();
  throw std::runtime_error("boom");
}

using FutureTest = Fixture;

TEST_F(FutureTest, CoroutineRunsEagerlyAndResumesOnlyThroughTheLoop) {
  std::vector<std::string> log;
  Completer<int> c;
  auto f = addLater(c.future(), 2, &log);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  c.complete(40);
  // Completion never runs the continuation inline.
  EXPECT_EQ(log.size(), 1u);
  EXPECT_FALSE(f.isCompleted());
  loop.runUntilIdle();
  EXPECT_EQ(log.back(), "resumed");
  EXPECT_EQ(f.result(), 42);
}

TEST_F(FutureTest, AwaitingACompletedFutureStillSuspends) {
  std::vector<std::string> log;
  auto f = addLater(Future<int>::value(1), 1, &log);
  EXPECT_FALSE(f.isCompleted());
  loop.runUntilIdle();
  EXPECT_EQ(f.result(), 2);
}

TEST_F(FutureTest, ErrorsCrossAwaitsAndThen) {
  // Coroutine lambdas are named: the frame refers to the closure, which must outlive it.
  auto outerFn = [&]() -> Future<std::string> {
    try {
      co_await failing();
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "none";
  };
  auto outer = outerFn();
  loop.runUntilIdle();
  EXPECT_EQ(outer.result(), "caught boom");

  auto chained = Future<int>::value(3).then([](int v) { return v * 2; }).then([](int v) {
    return Future<std::string>::value(std::to_string(v));
  });
  loop.runUntilIdle();
  EXPECT_EQ(chained.result(), "6");
}

// then(f) runs f through the loop, never inline with the completion, in the zone that called then; its future
// takes what f returned (or, for a future f returned, what that completes with), or the error of the source or
// of f, and the source's error is not reported as unhandled.
TEST_F(FutureTest, ThenRunsThroughTheLoopInTheCallingZone) {
  enum class Source { value, error, empty };
  enum class Body { value, throws, future, emptyFuture };
  struct Case {
    const char* name;
    Source source;
    Body body;
    bool runs;
    std::string outcome;
  };
  const std::string noState = "error: Future has no state";
  for (const Case& c : {Case{"value", Source::value, Body::value, true, "got 3"},
                        Case{"body throws", Source::value, Body::throws, true, "error: body failed"},
                        Case{"body returns a future", Source::value, Body::future, true, "later 3"},
                        Case{"body returns an empty future", Source::value, Body::emptyFuture, true, noState},
                        Case{"source fails", Source::error, Body::value, false, "error: source failed"},
                        Case{"empty source", Source::empty, Body::value, false, noState}}) {
    SCOPED_TRACE(c.name);
    Completer<int> source;
    Completer<std::string> inner;
    std::vector<std::string> ranIn;
    auto record = [&] { ranIn.push_back(Zone::current()->get<std::string>("scope").value_or("none")); };
    Future<int> from = c.source == Source::empty ? Future<int>() : source.future();
    auto out = runZoned({{"scope", std::string("caller")}}, [&]() -> Future<std::string> {
      switch (c.body) {
        case Body::value:
          return from.then([&](int v) {
            record();
            return "got " + std::to_string(v);
          });
        case Body::throws:
          return from.then([&](int) -> std::string {
            record();
            throw std::runtime_error("body failed");
          });
        case Body::future:
          return from.then([&](int) {
            record();
            return inner.future();
          });
        case Body::emptyFuture:
          break;
      }
      return from.then([&](int) {
        record();
        return Future<std::string>();
      });
    });
    if (c.source == Source::value) source.complete(3);
    if (c.source == Source::error) source.completeException(std::runtime_error("source failed"));
    EXPECT_TRUE(ranIn.empty());
    loop.runUntilIdle();
    if (c.body == Body::future && c.runs) {
      EXPECT_FALSE(out.isCompleted());
      inner.complete("later 3");
      loop.runUntilIdle();
    }
    ASSERT_TRUE(out.isCompleted());
    std::string outcome;
    try {
      outcome = out.result();
    } catch (const std::exception& e) {
      outcome = std::string("error: ") + e.what();
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(ranIn, c.runs ? std::vector<std::string>{"caller"} : std::vector<std::string>{});
  }
}

// Continuations of one future run in the order they were attached, each through the loop, whether the future
// completed before or after; a source that can never complete releases the continuation and the waiters of its
// result.
TEST_F(FutureTest, ThenKeepsOrderAndReleasesWhatCanNeverRun) {
  std::vector<std::string> log;
  Completer<void> gate;
  auto a = gate.future().then([&] { log.push_back("a"); });
  auto awaitGate = [](Future<void> f, std::vector<std::string>* log) -> Future<void> {
    co_await f;
    log->push_back("awaited");
  };
  auto awaited = awaitGate(gate.future(), &log);
  auto b = gate.future().then([&] { log.push_back("b"); });
  gate.complete();
  auto c = gate.future().then([&] { log.push_back("c"); });
  EXPECT_TRUE(log.empty());
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "awaited", "b", "c"}));

  auto captured = std::make_shared<int>(0);
  auto destroyed = std::make_shared<int>(0);
  struct Guard {
    std::shared_ptr<int> n;
    ~Guard() { ++*n; }
  };
  auto waiter = [](Future<int> f, std::shared_ptr<int> n) -> Future<void> {
    Guard g{n};
    co_await f;
  };
  {
    std::optional<Completer<int>> never;
    never.emplace();
    auto out = never->future().then([captured](int v) { return v + *captured; });
    unawaited(waiter(out, destroyed));
    loop.runUntilIdle();
    EXPECT_EQ(captured.use_count(), 2);
    never.reset();
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_EQ(*destroyed, 1);
    EXPECT_FALSE(out.isCompleted());
  }
}

TEST_F(FutureTest, UnawaitedFailureReachesTheZoneHandlerOnce) {
  std::vector<std::string> seen;
  runZoned({}, [&] { unawaited(failing()); }, [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      seen.push_back(ex.what());
    }
  });
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"boom"});
}

TEST_F(FutureTest, CompletingTwiceIsAStateError) {
  Completer<int> c;
  c.complete(1);
  EXPECT_THROW(c.complete(2), StateError);
}

TEST_F(FutureTest, ZoneValuesFollowAwaitsTimersAndUnawaitedWork) {
  std::vector<std::string> seen;
  auto record = [&](const std::string& where) {
    auto v = Zone::current()->get<std::string>("scope");
    seen.push_back(where + "=" + v.value_or("none"));
  };
  Completer<void> gate;
  auto body = [&]() -> Future<void> {
    record("before");
    co_await gate.future();
    record("after-await");
    Timer::run(5ms, [&] { record("timer"); });
    co_await delay(10ms);
    record("after-delay");
  };
  auto f = runZoned({{"scope", std::string("A")}}, body);
  record("outside");
  gate.complete();
  loop.advance(20ms);
  ASSERT_TRUE(f.isCompleted());
  f.result();
  EXPECT_EQ(seen, (std::vector<std::string>{"before=A", "outside=none", "after-await=A", "timer=A", "after-delay=A"}));
}

TEST_F(FutureTest, TimersFireInDueOrderAndCancelledOnesDoNot) {
  std::vector<int> fired;
  Timer::run(30ms, [&] { fired.push_back(30); });
  auto t = Timer::run(10ms, [&] { fired.push_back(10); });
  Timer::run(20ms, [&] { fired.push_back(20); });
  t.cancel();
  int ticks = 0;
  Timer::periodic(7ms, [&](Timer& self) {
    if (++ticks == 3) self.cancel();
  });
  loop.advance(100ms);
  EXPECT_EQ(fired, (std::vector<int>{20, 30}));
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(FutureTest, WithTimeoutFailsLateFuturesOnly) {
  Completer<int> slow;
  auto late = withTimeout(slow.future(), 50ms, "too slow");
  auto fast = withTimeout(Future<int>::value(7), 50ms);
  loop.advance(60ms);
  EXPECT_EQ(fast.result(), 7);
  EXPECT_THROW(late.result(), TimeoutError);
  slow.complete(1);  // late completion is ignored
  loop.runUntilIdle();
}

TEST_F(FutureTest, AbandonedWaitersAreReleased) {
  // A coroutine waiting on a completer that is dropped uncompleted must not leak its frame (checked by ASan).
  auto destroyed = std::make_shared<int>(0);
  struct Guard {
    std::shared_ptr<int> n;
    ~Guard() { ++*n; }
  };
  {
    Completer<void> never;
    auto waiter = [](Future<void> f, std::shared_ptr<int> n) -> Future<void> {
      Guard g{n};
      co_await f;
    };
    unawaited(waiter(never.future(), destroyed));
  }
  loop.runUntilIdle();
  EXPECT_EQ(*destroyed, 1);
}

// A forwarded outcome completes the other future with the completion itself, while that future's awaiters still
// resume only through the loop; errors travel along (and are not reported as unhandled), a future completed
// already forwards at once, and one that can never complete drops what it would have forwarded to.
TEST_F(FutureTest, ForwardHandsTheOutcomeOnWithTheCompletion) {
  struct Case {
    const char* name;
    bool fails;
    bool completeFirst;
  };
  for (const Case& c : {Case{"value", false, false}, Case{"error", true, false}, Case{"completed already", false, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> unhandled;
    runZoned({}, [&] {
      Completer<void> source;
      auto complete = [&] {
        if (c.fails) source.completeException(std::runtime_error("boom")); else source.complete();
      };
      if (c.completeFirst) complete();
      Completer<int> target;
      source.future().forward([target](std::exception_ptr e) mutable {
        if (e) target.completeError(e); else target.complete(7);
      });
      std::vector<std::string> log;
      auto awaiting = addLater(target.future(), 1, &log);
      if (!c.completeFirst) {
        EXPECT_FALSE(target.isCompleted());
        complete();
      }
      EXPECT_TRUE(target.isCompleted());
      EXPECT_EQ(log, std::vector<std::string>{"start"});
      loop.runUntilIdle();
      if (c.fails) {
        EXPECT_THROW(awaiting.result(), std::runtime_error);
      } else {
        EXPECT_EQ(awaiting.result(), 8);
      }
    }, [&](std::exception_ptr) { unhandled.push_back("error"); });
    loop.runUntilIdle();
    EXPECT_TRUE(unhandled.empty());
  }
  auto forwardedTo = std::make_shared<int>(0);
  {
    Completer<void> never;
    never.future().forward([forwardedTo](std::exception_ptr) { ++*forwardedTo; });
  }
  loop.runUntilIdle();
  EXPECT_EQ(*forwardedTo, 0);
  EXPECT_EQ(forwardedTo.use_count(), 1);
}

TEST(WorkerTest, ResultsCompleteOnTheCallersLoop) {
  Loop loop;
  Loop::Scope scope(loop);
  Worker worker("test-worker");
  auto caller = std::this_thread::get_id();
  std::thread::id ranOn, resumedOn;
  auto body = [&]() -> Future<int> {
    int v = co_await worker.run([&] {
      ranOn = std::this_thread::get_id();
      return 21;
    });
    resumedOn = std::this_thread::get_id();
    co_return v * 2;
  };
  auto f = body();
  loop.runUntil([&] { return f.isCompleted(); });
  EXPECT_EQ(f.result(), 42);
  EXPECT_NE(ranOn, caller);
  EXPECT_EQ(resumedOn, caller);

  auto bad = worker.run([]() -> int { throw std::invalid_argument("bad input"); });
  loop.runUntil([&] { return bad.isCompleted(); });
  EXPECT_THROW(bad.result(), std::invalid_argument);
}

TEST(WorkerTest, AWorkerReleasedByItsOwnJobFinishesItsQueue) {
  // The last owner can be dropped on the worker's own thread (a coroutine frame destroyed there): joining
  // itself would abort the process.
  auto worker = std::make_unique<Worker>("self-release");
  Worker* raw = worker.get();
  std::promise<void> bothQueued;
  std::promise<bool> released;
  std::promise<void> lastRan;
  raw->post([queued = bothQueued.get_future().share(), &released, owned = std::shared_ptr<Worker>(std::move(worker))]() mutable {
    queued.wait();
    bool onWorker = owned->isWorkerThread();
    owned.reset();
    released.set_value(onWorker);
  });
  raw->post([&lastRan] { lastRan.set_value(); });  // queued behind the release: still runs
  bothQueued.set_value();
  auto releasedOnWorker = released.get_future();
  auto last = lastRan.get_future();
  ASSERT_EQ(releasedOnWorker.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(releasedOnWorker.get());
  EXPECT_EQ(last.wait_for(10s), std::future_status::ready);
}

TEST(LoopTest, RunUntilTimesOutWithoutWork) {
  Loop loop;
  Loop::Scope scope(loop);
  Completer<void> never;
  EXPECT_THROW(loop.runUntil([&] { return never.isCompleted(); }, 30ms), TimeoutError);
}

TEST(LoopTest, MicrotasksRunBeforeTheNextTask) {
  Loop loop;
  Loop::Scope scope(loop);
  std::vector<std::string> order;
  loop.scheduleTask([&] {
    order.push_back("task1");
    loop.scheduleMicrotask([&] { order.push_back("micro-from-task1"); });
  });
  loop.scheduleTask([&] { order.push_back("task2"); });
  loop.scheduleMicrotask([&] { order.push_back("micro"); });
  loop.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"micro", "task1", "micro-from-task1", "task2"}));
}

TEST(LoopTest, TwoLoopsOnOneThreadResumeTheirOwnCoroutines) {
  Loop a, b;
  Completer<int> shared;
  Loop* resumedIn = nullptr;
  Future<int> f;
  auto body = [&]() -> Future<int> {
    int v = co_await shared.future();
    resumedIn = Loop::currentOrNull();
    co_return v;
  };
  {
    Loop::Scope s(b);
    f = body();
  }
  {
    Loop::Scope s(a);
    shared.complete(5);
    a.runUntilIdle();
  }
  EXPECT_EQ(resumedIn, nullptr);
  b.runUntilIdle();
  EXPECT_EQ(resumedIn, &b);
  EXPECT_EQ(f.result(), 5);
}

// A delivery posted from another thread is run once on the loop's thread, in order with the tasks posted around
// it, or dropped once when the loop goes first (queued, or posted to a loop already gone): never both, never lost.
TEST(LoopDeliveryTest, ADeliveryRunsOnceOnTheLoopOrIsDroppedOnce) {
  struct Counted final : Delivery {
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::atomic<int> runs{0};
    std::atomic<int> drops{0};
    std::thread::id ranOn;
    void run() override {
      ++runs;
      ranOn = std::this_thread::get_id();
      log->push_back(name);
    }
    void drop() noexcept override { ++drops; }
  };
  enum class Fate { runs, queuedWhenTheLoopGoes, postedAfterTheLoopWent };
  for (Fate fate : {Fate::runs, Fate::queuedWhenTheLoopGoes, Fate::postedAfterTheLoopWent}) {
    SCOPED_TRACE(static_cast<int>(fate));
    std::vector<std::string> log;
    Counted first, second;
    first.log = second.log = &log;
    first.name = "first";
    second.name = "second";
    std::optional<Loop> loop;
    loop.emplace();
    LoopRef ref = loop->ref();
    if (fate == Fate::postedAfterTheLoopWent) loop.reset();
    bool posted = false;
    std::thread sender([&] {
      ref.expectPost();
      ref.post([&log] { log.push_back("task before"); });
      posted = ref.postExpected(first);
      ref.post([&log] { log.push_back("task between"); });
      ref.expectPost();
      ref.postExpected(second);
    });
    sender.join();
    if (fate == Fate::runs) {
      EXPECT_TRUE(posted);
      loop->runUntilIdle();
      EXPECT_EQ(log, (std::vector<std::string>{"task before", "first", "task between", "second"}));
      EXPECT_EQ(first.ranOn, std::this_thread::get_id());
    } else {
      EXPECT_EQ(posted, fate == Fate::queuedWhenTheLoopGoes);
      loop.reset();
      EXPECT_TRUE(log.empty());
    }
    for (Counted* d : {&first, &second}) {
      EXPECT_EQ(d->runs + d->drops, 1) << d->name;
      EXPECT_EQ(d->runs == 1, fate == Fate::runs) << d->name;
    }
  }
}

// A sole completer completes its future like a Completer, and one dropped uncompleted (also after being moved
// into another) releases the waiting frame exactly once.
TEST_F(FutureTest, AUniqueCompleterCompletesOrReleasesItsWaiters) {
  UniqueCompleter<int> value;
  auto f = value.future();
  UniqueCompleter<int> moved = std::move(value);
  moved.complete(7);
  EXPECT_EQ(await(f), 7);

  auto destroyed = std::make_shared<int>(0);
  struct Guard {
    std::shared_ptr<int> n;
    ~Guard() { ++*n; }
  };
  auto waiter = [](Future<void> f, std::shared_ptr<int> n) -> Future<void> {
    Guard g{n};
    co_await f;
  };
  {
    UniqueCompleter<void> never;
    unawaited(waiter(never.future(), destroyed));
    UniqueCompleter<void> owner = std::move(never);
    loop.runUntilIdle();
    EXPECT_EQ(*destroyed, 0);
  }
  loop.runUntilIdle();
  EXPECT_EQ(*destroyed, 1);

  UniqueCompleter<void> failing;
  auto failed = failing.future();
  failing.completeError(std::make_exception_ptr(std::runtime_error("refused")));
  EXPECT_THROW(await(failed), std::runtime_error);
}

// Values live in storage that comes with the future's state, in size classes or, past them or over-aligned, on
// their own: each kind keeps its bytes and alignment, is destroyed exactly once (taken or not), and a failed
// future holds no value at all.
template <std::size_t N, std::size_t Align = alignof(std::max_align_t)>
struct alignas(Align) Tracked {
  static inline int live = 0;
  static inline int copies = 0;
  explicit Tracked(unsigned char seed) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
    ++live;
  }
  Tracked(const Tracked& other) : bytes(other.bytes) {
    ++live;
    ++copies;
  }
  Tracked(Tracked&& other) noexcept : bytes(other.bytes) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --live; }
  bool holds(unsigned char seed) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
    }
    return true;
  }
  std::array<unsigned char, N> bytes{};
};

template <class T>
void keepsAndReleasesValues(Fixture& fx) {
  SCOPED_TRACE(::testing::Message() << "size " << sizeof(T) << ", alignment " << alignof(T));
  {
    auto direct = Future<T>::value(T(1));
    Completer<T> completer;
    completer.complete(T(2));
    auto completed = completer.future();
    UniqueCompleter<T> unique;
    auto uniqueFuture = unique.future();
    unique.complete(T(3));
    auto coroutine = [](Future<T> in) -> Future<T> { co_return co_await in; };
    auto returned = coroutine(Future<T>::value(T(4)));
    auto failed = Future<T>::error(std::make_exception_ptr(std::runtime_error("no value")));
    fx.loop.runUntilIdle();
    // One value in each of the four states; the coroutine's argument went with its frame, the failed one has none.
    EXPECT_EQ(T::live, 4);

    int seed = 1;
    for (auto* f : {&direct, &completed, &uniqueFuture, &returned}) {
      const T& v = f->result();
      EXPECT_TRUE(v.holds(static_cast<unsigned char>(seed++)));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&v) % alignof(T), 0u);
    }
    // The last holder takes the value out, with no copy; the state and its moved-from value go with it.
    auto moveOut = [](Future<T> f) -> Future<int> {
      int before = T::copies;
      T v = co_await std::move(f);
      co_return v.holds(4) ? T::copies - before : -1;
    };
    auto copied = moveOut(std::move(returned));
    EXPECT_EQ(fx.await(copied), 0);
    EXPECT_EQ(T::live, 3);
    EXPECT_THROW(fx.await(failed), std::runtime_error);
  }
  EXPECT_EQ(T::live, 0);
}

TEST_F(FutureTest, ValuesOfEverySizeAndAlignmentAreKeptAndDestroyedOnce) {
  keepsAndReleasesValues<Tracked<1>>(*this);
  keepsAndReleasesValues<Tracked<40>>(*this);
  keepsAndReleasesValues<Tracked<200>>(*this);
  keepsAndReleasesValues<Tracked<512>>(*this);
  keepsAndReleasesValues<Tracked<513>>(*this);
  keepsAndReleasesValues<Tracked<5000>>(*this);
  keepsAndReleasesValues<Tracked<8, 64>>(*this);
  keepsAndReleasesValues<Tracked<300, 128>>(*this);
}

// A value built where its future keeps it and completed later (as a job on a worker answers): no copy on the way,
// a value stored again replaces the first, and one whose future fails or is never completed goes with the state.
template <class T>
void storesValuesForLater(Fixture& fx) {
  SCOPED_TRACE(::testing::Message() << "size " << sizeof(T));
  enum class Then { complete, storeAgain, fail, drop };
  struct Case {
    const char* name;
    Then then;
  };
  for (const auto& c : std::vector<Case>{{"completed", Then::complete},
                                         {"stored again", Then::storeAgain},
                                         {"failed", Then::fail},
                                         {"never completed", Then::drop}}) {
    SCOPED_TRACE(c.name);
    int copies = T::copies;
    {
      auto state = detail::newStateFor<T>();
      Future<T> future(state);
      auto store = [&state](unsigned char seed) {
        ::new (state->clearStorage()) T(seed);
        state->template noteStored<T>();
      };
      store(1);
      EXPECT_TRUE(state->hasStored());
      EXPECT_FALSE(future.isCompleted());
      EXPECT_EQ(T::live, 1);
      unsigned char expected = 1;
      if (c.then == Then::storeAgain) {
        store(2);
        EXPECT_EQ(T::live, 1);
        expected = 2;
      }
      if (c.then == Then::fail) {
        state->fail(std::make_exception_ptr(std::runtime_error("lost on the way")));
        EXPECT_THROW(future.result(), std::runtime_error);
      } else if (c.then != Then::drop) {
        // A continuation that waits from before the completion sees the stored value.
        auto seen = future.then([expected](T v) { return v.holds(expected); });
        state->succeedStored();
        EXPECT_TRUE(future.result().holds(expected));
        EXPECT_TRUE(fx.await(seen));
      }
    }
    EXPECT_EQ(T::live, 0);
    // The value was built in place: the only copy is the one handed to the continuation.
    EXPECT_EQ(T::copies - copies, c.then == Then::complete || c.then == Then::storeAgain ? 1 : 0);
  }
  // Completing with nothing stored is the caller's fault, never a value made up.
  auto empty = detail::newStateFor<T>();
  EXPECT_THROW(empty->succeedStored(), StateError);
  EXPECT_FALSE(empty->completed());
}

TEST_F(FutureTest, AStoredValueIsCompletedLaterOrGoesWithItsState) {
  storesValuesForLater<Tracked<40>>(*this);
  storesValuesForLater<Tracked<5000>>(*this);
}

// A loop destroyed while it is current must not stay current (the next caller would reach freed memory).
TEST(LoopLifetimeTest, ALoopThatGoesWhileCurrentIsCurrentNoMore) {
  Loop outer;
  Loop::Scope outerScope(outer);
  {
    std::optional<Loop> inner;
    inner.emplace();
    Loop::Scope innerScope(*inner);
    ASSERT_EQ(Loop::currentOrNull(), &*inner);
    inner.reset();
    EXPECT_EQ(Loop::currentOrNull(), nullptr);
  }
  EXPECT_EQ(Loop::currentOrNull(), &outer);
}

}  // namespace
