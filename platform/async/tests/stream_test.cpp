#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/async.h"
#include "veltra/platform/async/test_support.h"

using namespace veltra::platform::async;
using namespace std::chrono_literals;

namespace {

struct StreamTest : veltra::platform::async::testing::LoopFixture {
};

TEST_F(StreamTest, SingleSubscriptionBuffersUntilListenedAndDeliversLaterInOrder) {
  StreamController<int> c;
  c.add(1);
  c.add(2);
  std::vector<int> got;
  bool done = false;
  auto sub = c.stream().listen([&](int v) { got.push_back(v); }, {}, [&] { done = true; });
  c.add(3);
  auto closed = c.close();
  EXPECT_TRUE(got.empty());  // add never delivers inline
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(done);
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_THROW(c.stream().listen([](int) {}), StateError);
  EXPECT_THROW(c.add(4), StateError);
}

// A close waits for its done event to reach the listeners; the last of them cancelling before it came (or while
// paused) ends that wait too, for both kinds of controller.
TEST_F(StreamTest, TheCloseEndsWhenItsLastListenerCancelsBeforeTheDoneEventCame) {
  struct Case {
    const char* name;
    bool broadcast;
    int listeners;
    bool paused;
  };
  const std::vector<Case> cases{
      {"one listener", false, 1, false},
      {"one paused listener", false, 1, true},
      {"two broadcast listeners", true, 2, false},
      {"a paused broadcast listener", true, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = c.broadcast ? StreamController<int>::broadcast() : StreamController<int>();
    std::vector<StreamSubscription> subs;
    int doneSeen = 0;
    for (int i = 0; i < c.listeners; ++i) subs.push_back(controller.stream().listen([](int) {}, {}, [&] { ++doneSeen; }));
    if (c.paused) subs.front().pause();
    loop.runUntilIdle();
    auto closed = controller.close();
    // Cancelled before the loop turns, so that none of them heard the end.
    for (std::size_t i = 0; i + 1 < subs.size(); ++i) {
      subs[i].cancel().ignore();
      EXPECT_FALSE(closed.isCompleted()) << "a listener is still to be told";
    }
    subs.back().cancel().ignore();
    loop.runUntilIdle();
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_EQ(doneSeen, 0) << "no cancelled listener hears the end";
  }
}

TEST_F(StreamTest, PauseHoldsEventsAndCancelDropsThem) {
  StreamController<int> c;
  std::vector<int> got;
  bool cancelled = false;
  c.setOnCancel([&] { cancelled = true; });
  auto sub = c.stream().listen([&](int v) { got.push_back(v); });
  sub.pause();
  c.add(1);
  c.add(2);
  loop.runUntilIdle();
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(c.isPaused());
  sub.resume();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  c.add(3);
  sub.cancel().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(sub.isActive());
}

TEST_F(StreamTest, AListenersErrorStaysWithItsZone) {
  auto c = StreamController<int>::broadcast();
  std::vector<std::string> errors;
  std::vector<int> other;
  runZoned({}, [&] { c.stream().listen([](int) { throw std::runtime_error("listener failed"); }); },
           [&](std::exception_ptr e) {
             try {
               std::rethrow_exception(e);
             } catch (const std::exception& ex) {
               errors.push_back(ex.what());
             }
           });
  auto sub = c.stream().listen([&](int v) { other.push_back(v); });
  c.add(1);
  c.add(2);
  loop.runUntilIdle();
  EXPECT_EQ(errors, (std::vector<std::string>{"listener failed", "listener failed"}));
  EXPECT_EQ(other, (std::vector<int>{1, 2}));
}

TEST_F(StreamTest, BroadcastDropsEventsWithoutListenersAndTracksFirstAndLast) {
  auto c = StreamController<int>::broadcast();
  int listens = 0, cancels = 0;
  c.setOnListen([&] { ++listens; });
  c.setOnCancel([&] { ++cancels; });
  c.add(0);
  std::vector<int> a, b;
  auto sa = c.stream().listen([&](int v) { a.push_back(v); });
  auto sb = c.stream().listen([&](int v) { b.push_back(v); });
  c.add(1);
  loop.runUntilIdle();
  sa.cancel().ignore();
  c.add(2);
  loop.runUntilIdle();
  sb.cancel().ignore();
  EXPECT_EQ(a, (std::vector<int>{1}));
  EXPECT_EQ(b, (std::vector<int>{1, 2}));
  EXPECT_EQ(listens, 1);
  EXPECT_EQ(cancels, 1);
}

TEST_F(StreamTest, TransformationsCompose) {
  StreamController<int> c;
  std::vector<std::string> got;
  auto sub = c.stream()
                 .where([](const int& v) { return v % 2 == 0 || v == 7; })
                 .distinct()
                 .map([](int v) { return "n" + std::to_string(v); })
                 .listen([&](std::string s) { got.push_back(s); });
  for (int v : {2, 2, 3, 4, 4, 2, 7}) c.add(v);
  c.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"n2", "n4", "n2", "n7"}));
}

TEST_F(StreamTest, CancellingATransformedStreamCancelsTheSource) {
  StreamController<int> c;
  bool cancelled = false;
  c.setOnCancel([&] { cancelled = true; });
  auto sub = c.stream().map([](int v) { return v; }).listen([](int) {});
  sub.cancel().ignore();
  EXPECT_TRUE(cancelled);
}

TEST_F(StreamTest, DebounceEmitsTheLastValueOfABurstAndFlushesOnDone) {
  StreamController<int> c;
  std::vector<int> got;
  auto sub = c.stream().debounce(100ms).listen([&](int v) { got.push_back(v); });
  c.add(1);
  loop.advance(50ms);
  c.add(2);
  loop.advance(50ms);
  c.add(3);
  loop.advance(150ms);
  c.add(4);
  loop.advance(10ms);
  c.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{3, 4}));
}

TEST_F(StreamTest, AsyncExpandRunsInnerStreamsOneAfterAnother) {
  StreamController<int> c;
  std::vector<int> got;
  bool done = false;
  auto sub = c.stream()
                 .asyncExpand<int>([](int v) { return Stream<int>::fromValues({v * 10, v * 10 + 1}); })
                 .listen([&](int v) { got.push_back(v); }, {}, [&] { done = true; });
  c.add(1);
  c.add(2);
  c.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{10, 11, 20, 21}));
  EXPECT_TRUE(done);
}

TEST_F(StreamTest, FirstAndToList) {
  auto first = Stream<int>::fromValues({5, 6}).first();
  auto list = Stream<int>::fromValues({1, 2, 3}).toList();
  auto none = Stream<int>::empty().first();
  loop.runUntilIdle();
  EXPECT_EQ(first.result(), 5);
  EXPECT_EQ(list.result(), (std::vector<int>{1, 2, 3}));
  EXPECT_THROW(none.result(), StateError);
}

TEST_F(StreamTest, ErrorsReachOnErrorAndCancelOnErrorStops) {
  StreamController<int> c;
  std::vector<std::string> seen;
  auto sub = c.stream().listen(
      [&](int v) { seen.push_back(std::to_string(v)); },
      [&](std::exception_ptr) { seen.push_back("error"); }, {}, true);
  c.add(1);
  c.addException(std::runtime_error("x"));
  c.add(2);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "error"}));
}

// Values wait apart from the order of events: buffered, paused, live or dropped on a cancel, each value stays in
// its place among the errors, and a listener that cancels takes none of its queued values with it to another.
TEST_F(StreamTest, ValuesAndErrorsKeepTheirOrderBufferedPausedAndAcrossACancel) {
  auto fail = [](const char* what) { return std::make_exception_ptr(std::runtime_error(what)); };
  auto text = [](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      return std::string("error ") + x.what();
    }
  };
  StreamController<std::string> c;
  std::vector<std::string> seen;
  c.add("1");
  c.addError(fail("a"));
  c.add("2");
  auto sub = c.stream().listen([&](std::string v) { seen.push_back(v); },
                               [&](std::exception_ptr e) { seen.push_back(text(e)); });
  c.addError(fail("b"));
  c.add("3");
  loop.runUntilIdle();
  sub.pause();
  c.add("4");
  c.addError(fail("c"));
  c.add("5");
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 5u);
  sub.resume();
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "error a", "2", "error b", "3", "4", "error c", "5"}));

  auto b = StreamController<std::string>::broadcast();
  std::vector<std::string> first, second;
  StreamSubscription quitter;
  quitter = b.stream().listen([&](std::string v) {
    first.push_back(v);
    quitter.cancel().ignore();
  });
  auto stayer = b.stream().listen([&](std::string v) { second.push_back(v); },
                                  [&](std::exception_ptr e) { second.push_back(text(e)); });
  b.add("x");
  b.add("y");
  b.addError(fail("z"));
  b.add("w");
  loop.runUntilIdle();
  EXPECT_EQ(first, (std::vector<std::string>{"x"}));
  EXPECT_EQ(second, (std::vector<std::string>{"x", "y", "error z", "w"}));
}

TEST_F(StreamTest, WeakHolderSeesControllerGoWithTheLastSubscription) {
  StreamController<int>::Weak weak;
  std::vector<int> got;
  StreamSubscription sub;
  {
    StreamController<int> c;
    weak = c.weak();
    sub = c.stream().where([](const int&) { return true; }).listen([&](int v) { got.push_back(v); });
  }
  auto c = StreamController<int>::lock(weak);
  ASSERT_TRUE(c.has_value());
  c->add(1);
  c.reset();
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1}));
  sub = {};
  EXPECT_FALSE(StreamController<int>::lock(weak).has_value());
}

// A value larger than a delivery's room on the stack and more strictly aligned than the allocator's default,
// that counts its live copies: queues of any value type construct and destroy each value exactly once.
struct alignas(64) Bulky {
  static inline int live = 0;
  explicit Bulky(int v = 0) : value(v) { ++live; }
  Bulky(const Bulky& o) : value(o.value), padding(o.padding) { ++live; }
  Bulky(Bulky&& o) noexcept : value(o.value), padding(o.padding) { ++live; }
  Bulky& operator=(const Bulky&) = default;
  ~Bulky() {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(this) % 64, 0u);
    --live;
  }
  int value;
  std::array<char, 150> padding{};
};

template <class V>
struct ValueShapes : StreamTest {};
using Shapes = ::testing::Types<int, std::string, Bulky>;
TYPED_TEST_SUITE(ValueShapes, Shapes);

template <class V>
V make(int i) {
  if constexpr (std::is_same_v<V, std::string>) {
    return "value number " + std::to_string(i) + " long enough to live outside the string";
  } else {
    return V(i);
  }
}

template <class V>
int number(const V& v) {
  if constexpr (std::is_same_v<V, std::string>) {
    return std::stoi(v.substr(13));
  } else if constexpr (std::is_same_v<V, Bulky>) {
    return v.value;
  } else {
    return v;
  }
}

// The queues wrap around and grow while part of them was already delivered; a buffered stream replays what it
// held; every listener of a broadcast gets each value, whichever of them the value was moved into.
TYPED_TEST(ValueShapes, QueuesKeepOrderThroughGrowthBufferingAndFanOut) {
  using V = TypeParam;
  {
    auto b = StreamController<V>::broadcast();
    StreamController<V> single;
    std::vector<int> a, c, s;
    auto sa = b.stream().listen([&](V v) { a.push_back(number(v)); });
    auto sc = b.stream().listen([&](V v) { c.push_back(number(v)); });
    for (int i = 0; i < 3; ++i) {
      b.add(make<V>(i));
      single.add(make<V>(i));
    }
    this->loop.runUntilIdle();
    sa.pause();
    for (int i = 3; i < 40; ++i) {
      b.add(make<V>(i));
      single.add(make<V>(i));
    }
    this->loop.runUntilIdle();
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(c.size(), 40u);
    sa.resume();
    auto ss = single.stream().listen([&](V v) { s.push_back(number(v)); });
    b.add(make<V>(40));
    single.add(make<V>(40));
    this->loop.runUntilIdle();
    std::vector<int> expected;
    for (int i = 0; i <= 40; ++i) expected.push_back(i);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(c, expected);
    EXPECT_EQ(s, expected);

    // Values still queued when a listener cancels, or when everything goes, are destroyed with it.
    sc.pause();
    for (int i = 0; i < 9; ++i) b.add(make<V>(i));
    sc.cancel().ignore();
    sa.pause();
    for (int i = 0; i < 9; ++i) b.add(make<V>(i));
    StreamController<V> unheard;
    for (int i = 0; i < 9; ++i) unheard.add(make<V>(i));
  }
  this->loop.runUntilIdle();
  EXPECT_EQ(Bulky::live, 0);
}

TEST_F(StreamTest, AThrowingTransformationFailsItsStreamAndHandleErrorCatchesIt) {
  StreamController<int> c;
  std::vector<std::string> seen, handled;
  auto mapped = c.stream().map([](int v) {
    if (v == 2) throw std::runtime_error("no two");
    return v * 10;
  });
  auto broadcast = mapped.asBroadcastStream();
  auto direct = broadcast.listen([&](int v) { seen.push_back(std::to_string(v)); },
                                 [&](std::exception_ptr e) {
                                   try {
                                     std::rethrow_exception(e);
                                   } catch (const std::exception& x) {
                                     seen.push_back(x.what());
                                   }
                                 });
  auto rescued = broadcast
                     .handleError([&](std::exception_ptr e) {
                       try {
                         std::rethrow_exception(e);
                       } catch (const std::exception& x) {
                         handled.push_back(x.what());
                       }
                     })
                     .listen([&](int v) { handled.push_back(std::to_string(v)); });
  for (int v : {1, 2, 3}) c.add(v);
  c.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "no two", "30"}));
  EXPECT_EQ(handled, (std::vector<std::string>{"10", "no two", "30"}));
  EXPECT_THROW(mapped.listen([](int) {}), StateError);  // the broadcast holds the one subscription
}

TEST_F(StreamTest, AsyncExpandPassesOnErrorsOfTheMappingAndOfInnerStreams) {
  StreamController<int> c;
  std::vector<std::string> seen;
  auto sub = c.stream()
                 .asyncExpand<std::string>([](int v) {
                   if (v == 0) throw std::runtime_error("zero");
                   if (v == 1) return Stream<std::string>::error(std::make_exception_ptr(std::runtime_error("one")));
                   return Stream<std::string>::fromValues({std::to_string(v), std::to_string(v) + "!"});
                 })
                 .listen([&](std::string v) { seen.push_back(v); },
                         [&](std::exception_ptr e) {
                           try {
                             std::rethrow_exception(e);
                           } catch (const std::exception& x) {
                             seen.push_back(std::string("error ") + x.what());
                           }
                         });
  for (int v : {2, 0, 1, 3}) c.add(v);
  c.close().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "2!", "error zero", "error one", "3", "3!"}));
}

}  // namespace
