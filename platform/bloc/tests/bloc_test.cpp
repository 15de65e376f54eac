#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/bloc/bloc.h"

using namespace veltra::platform::async;
using namespace veltra::platform::bloc;
using namespace std::chrono_literals;

namespace {

using BlocTest = veltra::platform::async::testing::LoopFixture;

struct CounterEvent {
  virtual ~CounterEvent() = default;
};
struct Step : CounterEvent {
  int by;
  Duration takes;
  Step(int b, Duration t) : by(b), takes(t) {}
};
struct Reset : CounterEvent {};

// Each Step waits, then adds its amount: the transformer decides which Steps count.
class Counter : public Bloc<CounterEvent, int> {
 public:
  explicit Counter(Transformer t) : Bloc(0) {
    on<Step>(
        [this](const Step& s, Emitter<int>& emit) -> Future<void> {
          int by = s.by;
          Emitter<int> e = emit;
          co_await delay(s.takes);
          e(state() + by);
        },
        t);
    onSync<Reset>([](const Reset&, Emitter<int>& emit) { emit(0); });
  }
};

std::vector<int> runSteps(BlocTest& t, Transformer tr) {
  Counter c(tr);
  std::vector<int> seen;
  auto sub = c.stream().listen([&](int v) { seen.push_back(v); });
  c.add<Step>(1, 30ms);
  c.add<Step>(10, 10ms);
  c.add<Step>(100, 20ms);
  t.loop.advance(200ms);
  c.close().ignore();
  t.loop.runUntilIdle();
  return seen;
}

TEST_F(BlocTest, TransformersDecideHowHandlerRunsOverlap) {
  // The first value seen is the replayed initial state.
  EXPECT_EQ(runSteps(*this, Transformer::sequential), (std::vector<int>{0, 1, 11, 111}));
  EXPECT_EQ(runSteps(*this, Transformer::concurrent), (std::vector<int>{0, 10, 110, 111}));
  EXPECT_EQ(runSteps(*this, Transformer::droppable), (std::vector<int>{0, 1}));
  EXPECT_EQ(runSteps(*this, Transformer::restartable), (std::vector<int>{0, 100}));
}

TEST_F(BlocTest, StreamReplaysTheCurrentStateAndSkipsDuplicates) {
  Cubit<std::string> c("a");
  c.emit("b");
  std::vector<std::string> seen;
  auto sub = c.stream().listen([&](std::string s) { seen.push_back(s); });
  c.emit("b");
  c.emit("c");
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
  auto closed = c.close();
  loop.runUntilIdle();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_THROW(c.emit("d"), BlocError);
}

// Each listener gets the state current when it listens; one that cancels stops only itself; a listen after close
// gets the last state and the end, one after the container went gets only the end.
TEST_F(BlocTest, StateStreamListenersStartFromTheCurrentStateAndEndWithTheContainer) {
  struct Seen {
    std::vector<std::string> values;
    bool done = false;
  };
  auto follow = [](const Stream<std::string>& s, Seen& seen) {
    return s.listen([&seen](std::string v) { seen.values.push_back(v); }, {}, [&seen] { seen.done = true; });
  };
  Seen early, late, quitter, afterClose, afterGone;
  Stream<std::string> orphan;
  {
    auto c = std::make_unique<Cubit<std::string>>("a");
    auto s1 = follow(c->stream(), early);
    auto s3 = follow(c->stream(), quitter);
    c->emit("b");
    loop.runUntilIdle();
    auto s2 = follow(c->stream(), late);
    s3.cancel().ignore();
    c->emit("c");
    loop.runUntilIdle();
    c->close().ignore();
    auto s4 = follow(c->stream(), afterClose);
    orphan = c->stream();
    loop.runUntilIdle();
  }
  auto s5 = follow(orphan, afterGone);
  loop.runUntilIdle();
  EXPECT_EQ(early.values, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(late.values, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(quitter.values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(afterClose.values, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(afterGone.values.empty());
  EXPECT_TRUE(early.done && late.done && afterClose.done && afterGone.done);
  EXPECT_FALSE(quitter.done);
}

TEST_F(BlocTest, EventsAfterCloseOrWithoutHandlerAreRefused) {
  struct Unknown : CounterEvent {};
  Counter c(Transformer::sequential);
  EXPECT_THROW(c.add<Unknown>(), BlocError);
  c.add<Step>(5, 10ms);
  c.close().ignore();
  EXPECT_THROW(c.add<Reset>(), BlocError);
  loop.advance(20ms);  // the running handler's emit after close is ignored, not thrown
  EXPECT_EQ(c.state(), 0);
}

TEST_F(BlocTest, HandlerErrorsGoToOnErrorAndTheZone) {
  struct Boom : CounterEvent {};
  struct Failing : Bloc<CounterEvent, int> {
    std::vector<std::string> errors;
    Failing() : Bloc(0) {
      onSync<Boom>([](const Boom&, Emitter<int>&) { throw std::runtime_error("handler failed"); });
    }
    void onError(std::exception_ptr e) override {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        errors.push_back(ex.what());
      }
    }
  };
  int zoneErrors = 0;
  Failing f;
  runZoned({}, [&] { f.add<Boom>(); }, [&](std::exception_ptr) { ++zoneErrors; });
  loop.runUntilIdle();
  EXPECT_EQ(f.errors, std::vector<std::string>{"handler failed"});
  EXPECT_EQ(zoneErrors, 1);
}

// An event whose container base is not its first base, so that reaching it through the wrong base shows.
struct Labelled {
  virtual ~Labelled() = default;
  std::string label = "jump";
};
struct Jump : Labelled, CounterEvent {
  int by;
  explicit Jump(int b) : by(b) {}
};
struct HighJump : Jump {
  using Jump::Jump;
};

class Jumps : public Bloc<CounterEvent, int> {
 public:
  std::vector<std::string> seen;
  Jumps() : Bloc(0) {
    onSync<Jump>([this](const Jump& j, Emitter<int>& emit) {
      seen.push_back(j.label + " " + std::to_string(j.by));
      emit(state() + j.by);
    });
    on<HighJump>([this](const HighJump& j, Emitter<int>& emit) -> Future<void> {
      seen.push_back("high " + std::to_string(j.by));
      emit(state() + 10 * j.by);
      return Future<void>::value();
    });
  }
};

TEST_F(BlocTest, AnEventReachesTheHandlersOfItsTypeAndOfItsBasesInRegistrationOrder) {
  Jumps j;
  j.add<Jump>(1);
  j.add(HighJump(2));
  j.add(std::make_shared<const HighJump>(3));
  loop.runUntilIdle();
  EXPECT_EQ(j.seen, (std::vector<std::string>{"jump 1", "jump 2", "high 2", "jump 3", "high 3"}));
  EXPECT_EQ(j.state(), 1 + 2 + 20 + 3 + 30);
}

// A container owns its handlers: a second one for the same event type is refused and released at once, the kept
// one goes with the container.
TEST_F(BlocTest, HandlersAreReleasedWithTheirContainerAndARefusedOneAtOnce) {
  struct Twice : Bloc<CounterEvent, int> {
    explicit Twice(const std::shared_ptr<int>& token) : Bloc(0) {
      onSync<Reset>([token](const Reset&, Emitter<int>&) {});
      EXPECT_THROW(on<Reset>([token](const Reset&, Emitter<int>&) { return Future<void>::value(); }), BlocError);
      EXPECT_THROW(onSync<Reset>([token](const Reset&, Emitter<int>&) {}, Transformer::sequential), BlocError);
    }
  };
  auto token = std::make_shared<int>(0);
  {
    Twice t(token);
    EXPECT_EQ(token.use_count(), 2);
    t.add<Reset>();
  }
  EXPECT_EQ(token.use_count(), 1);
}

template <int N>
struct Nth : CounterEvent {};

// Ten handlers, each holding the token; the last one waits on `held`.
struct ManyHandlers : Bloc<CounterEvent, int> {
  Completer<void> held;
  explicit ManyHandlers(const std::shared_ptr<int>& token) : Bloc(0) {
    count<0>(token);
    count<1>(token);
    count<2>(token);
    count<3>(token);
    count<4>(token);
    EXPECT_THROW(onSync<Nth<1>>([token](const Nth<1>&, Emitter<int>&) {}), BlocError);
    count<5>(token);
    count<6>(token);
    count<7>(token);
    count<8>(token);
    on<Reset>([this, token](const Reset&, Emitter<int>&) { return held.future(); });
  }
  template <int N>
  void count(const std::shared_ptr<int>& token) {
    onSync<Nth<N>>([this, token](const Nth<N>&, Emitter<int>& emit) { emit(state() * 10 + N); });
  }
};

// More handlers than a few: each still gets only its own events, a second one for a type registered long before is
// refused, and all of them are released with the container even while one is running.
TEST_F(BlocTest, ManyHandlersEachGetTheirOwnEventsAndGoWithTheirContainer) {
  auto token = std::make_shared<int>(0);
  {
    ManyHandlers m(token);
    EXPECT_EQ(token.use_count(), 11);
    m.add<Nth<8>>();
    m.add<Nth<0>>();
    m.add<Nth<4>>();
    m.add<Nth<5>>();
    m.add<Nth<1>>();
    m.add<Reset>();
    loop.runUntilIdle();
    EXPECT_EQ(m.state(), 80451);
  }
  EXPECT_EQ(token.use_count(), 1);
  loop.runUntilIdle();
}

class SavedCounter : public Hydrated<Cubit<int>, int> {
 public:
  explicit SavedCounter(std::shared_ptr<HydratedStorage> s) : Hydrated(std::move(s), 0) { hydrate(); }
  std::string storageToken() const override { return "SavedCounter"; }
  std::optional<int> fromJson(const nlohmann::json& j) const override { return j.at("value").get<int>(); }
  std::optional<nlohmann::json> toJson(const int& s) const override { return nlohmann::json{{"value", s}}; }
};

TEST_F(BlocTest, SnapshotsMoveStateIntoANewWindow) {
  auto main = std::make_shared<MemoryHydratedStorage>();
  {
    SavedCounter c(main);
    c.emit(7);
  }
  // The main window dumps its storage into the secondary window's payload.
  auto secondary = std::make_shared<MemoryHydratedStorage>(nlohmann::json::parse(main->dump().dump()));
  SavedCounter restored(secondary);
  EXPECT_EQ(restored.state(), 7);

  secondary->write("SavedCounter", nlohmann::json{{"unexpected", true}});
  SavedCounter fresh(secondary);
  EXPECT_EQ(fresh.state(), 0);  // an unreadable snapshot is dropped
  EXPECT_EQ(secondary->read("SavedCounter")->at("value"), 0);
}

struct Loadable {
  bool loaded = false;
  int value = 0;
  bool isLoaded() const { return loaded; }
  const char* typeName() const { return loaded ? "Loaded" : "Loading"; }
  bool operator==(const Loadable&) const = default;
};

TEST_F(BlocTest, LoadedStateOfGivesOnlyAnOpenLoadedState) {
  struct Case {
    bool loaded;
    bool closed;
    bool given;
    std::vector<std::string> reported;
  };
  for (const auto& c : std::vector<Case>{{true, false, true, {}},
                                         {false, false, false, {"Received event in Loading state"}},
                                         {true, true, false, {}},
                                         {false, true, false, {}}}) {
    Cubit<Loadable> cubit(Loadable{});
    cubit.emit(Loadable{c.loaded, 3});
    if (c.closed) cubit.close().ignore();
    std::vector<std::string> reported;
    auto state = loadedStateOf(&cubit, [&](const std::string& m) { reported.push_back(m); });
    EXPECT_EQ(state.has_value(), c.given) << c.loaded << c.closed;
    if (state) {
      EXPECT_EQ(state->value, 3);
    }
    EXPECT_EQ(reported, c.reported) << c.loaded << c.closed;
  }
  EXPECT_FALSE(loadedStateOf(static_cast<const Cubit<Loadable>*>(nullptr), [](const std::string&) { FAIL(); }));
}

struct Follow : CounterEvent {
  Stream<int> source;
  explicit Follow(Stream<int> s) : source(std::move(s)) {}
};

// Each Follow replaces the stream the container's state comes from.
class Follower : public Bloc<CounterEvent, int> {
 public:
  UpdatesUntilClosed updates;
  int finished = 0;
  Follower() : Bloc(0) {
    on<Follow>([this](const Follow& f, Emitter<int>& emit) -> Future<void> {
      Emitter<int> e = emit;
      // Built apart from the co_await: temporaries inside an awaited expression are not safe with this compiler.
      auto until = updates.follow(f.source.listen([e](int v) { e(v); }));
      co_await until;
      ++finished;
    });
  }
  Future<void> close() override {
    updates.end();
    return Bloc::close();
  }
};

TEST_F(BlocTest, UpdatesUntilClosedKeepTheHandlerUntilReplacedOrClosed) {
  auto first = StreamController<int>::broadcast();
  auto second = StreamController<int>::broadcast();
  Follower f;
  f.add<Follow>(first.stream());
  loop.runUntilIdle();
  first.add(1);
  loop.runUntilIdle();
  EXPECT_EQ(f.state(), 1);
  EXPECT_EQ(f.finished, 0);
  EXPECT_TRUE(f.updates.isFollowing());

  f.add<Follow>(second.stream());
  loop.runUntilIdle();
  EXPECT_EQ(f.finished, 1);  // the first handler ended with its stream
  first.add(5);
  second.add(2);
  loop.runUntilIdle();
  EXPECT_EQ(f.state(), 2);

  f.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(f.finished, 2);
  EXPECT_FALSE(f.updates.isFollowing());
  second.add(9);
  loop.runUntilIdle();
  EXPECT_EQ(f.state(), 2);
}

// Reloads on bursts of notices: each Step restarts 200 ms; a handling takes 300 ms and sees one Step at a time.
class Reloader : public Bloc<CounterEvent, int> {
 public:
  Reloader() : Bloc(0) {
    on<Step>(
        [this](const Step& s, Emitter<int>& emit) -> Future<void> {
          Emitter<int> e = emit;
          int by = s.by;
          ++running;
          maxRunning = std::max(maxRunning, running);
          co_await delay(300ms);
          --running;
          e(state() + by);
        },
        Debounce{200ms});
  }
  int running = 0;
  int maxRunning = 0;
};

TEST_F(BlocTest, DebounceHandlesTheLastEventOfABurstOneAtATime) {
  Reloader r;
  r.add<Step>(1, 0ms);
  loop.advance(150ms);
  r.add<Step>(10, 0ms);
  loop.advance(150ms);
  EXPECT_EQ(r.state(), 0) << "each arrival restarts the delay";
  r.add<Step>(100, 0ms);
  loop.advance(199ms);
  EXPECT_EQ(r.state(), 0);
  loop.advance(1ms);
  EXPECT_EQ(r.running, 1);
  // A second burst ends while the first handling still runs: it waits for it.
  r.add<Step>(1000, 0ms);
  loop.advance(300ms);
  EXPECT_EQ(r.state(), 100) << "only the last event of the first burst counted";
  EXPECT_EQ(r.running, 1);
  loop.advance(300ms);
  EXPECT_EQ(r.state(), 1100);
  EXPECT_EQ(r.maxRunning, 1);

  r.add<Step>(5, 0ms);
  r.close().ignore();
  loop.advance(500ms);
  EXPECT_EQ(r.state(), 1100) << "closing drops the pending event";
}

}  // namespace

#include "veltra/platform/bloc/first_state.h"

namespace {

TEST_F(BlocTest, AWaitForALaterStateSkipsTheCurrentOneAndEndsWithTheFirstMatchOrTheClose) {
  Cubit<int> c(4);
  auto even = firstLaterState(c, [](int v) { return v % 2 == 0; });
  auto big = firstLaterState(c, [](int v) { return v > 100; });
  loop.runUntilIdle();
  EXPECT_FALSE(even.isCompleted());  // 4 is the current state
  c.emit(5);
  c.emit(7);
  loop.runUntilIdle();
  EXPECT_FALSE(even.isCompleted());
  c.emit(8);
  c.emit(10);
  loop.runUntilIdle();
  ASSERT_TRUE(even.isCompleted());
  EXPECT_EQ(even.result(), 8);
  EXPECT_FALSE(big.isCompleted());
  c.close().ignore();
  loop.runUntilIdle();
  ASSERT_TRUE(big.isCompleted());
  EXPECT_THROW(big.result(), BlocError);
  // Asked of a closed container, the wait ends at once with the error.
  auto late = firstLaterState(c, [](int) { return true; });
  loop.runUntilIdle();
  ASSERT_TRUE(late.isCompleted());
  EXPECT_THROW(late.result(), BlocError);
}

TEST_F(BlocTest, ALaterStatesListenerMissesOnlyTheStateCurrentWhenItStarted) {
  Cubit<int> c(4);
  std::vector<int> seen;
  auto later = listenToLaterStates(c, [&](int v) { seen.push_back(v); });
  loop.runUntilIdle();
  EXPECT_TRUE(seen.empty()) << "the replayed current state";
  c.emit(5);
  c.emit(4);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{5, 4})) << "a later state equal to the first one counts";

  // A state emitted before the replay is delivered still comes, and the replay (of 4, not 9) does not.
  std::vector<int> fresh;
  auto early = listenToLaterStates(c, [&](int v) { fresh.push_back(v); });
  c.emit(9);
  loop.runUntilIdle();
  EXPECT_EQ(fresh, (std::vector<int>{9}));

  early.cancel().ignore();
  c.emit(11);
  loop.runUntilIdle();
  EXPECT_EQ(fresh, (std::vector<int>{9})) << "nothing after the cancel";
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 9, 11}));
  later.cancel().ignore();
}

}  // namespace
