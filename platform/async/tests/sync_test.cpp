#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/async.h"
#include "veltra/platform/async/test_support.h"

using namespace veltra::platform::async;
using namespace std::chrono_literals;

namespace {

struct LockTest : veltra::platform::async::testing::LoopFixture {
};

TEST_F(LockTest, SerialisesInArrivalOrder) {
  Lock lock;
  std::vector<std::string> log;
  auto job = [&](std::string name, Duration d) {
    return lock.synchronized([&log, name, d]() -> Future<void> {
      log.push_back(name + ">");
      co_await delay(d);
      log.push_back("<" + name);
    });
  };
  auto a = job("a", 30ms);
  auto b = job("b", 10ms);
  auto c = job("c", 0ms);
  loop.advance(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a>", "<a", "b>", "<b", "c>", "<c"}));
  EXPECT_FALSE(lock.locked());
}

TEST_F(LockTest, ReentrantWithinTheHoldingZoneEvenWhenNotAwaited) {
  Lock lock;
  std::vector<std::string> log;
  Future<void> inner;
  auto outer = lock.synchronized([&]() -> Future<int> {
    log.push_back("outer");
    EXPECT_TRUE(lock.inLock());
    co_await lock.synchronized([&] { log.push_back("nested"); });
    // Started from inside the locked computation and not awaited: still passes.
    inner = lock.synchronized([&]() -> Future<void> {
      co_await delay(5ms);
      log.push_back("spawned");
    });
    co_return 1;
  });
  auto other = lock.synchronized([&] { log.push_back("other"); });
  loop.advance(20ms);
  EXPECT_EQ(outer.result(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "nested", "other", "spawned"}));
  EXPECT_FALSE(lock.inLock());
}

TEST_F(LockTest, FifoLockIsNotReentrantAndReleasesOnError) {
  FifoLock lock;
  std::vector<std::string> log;
  auto first = lock.synchronized([&]() -> Future<void> {
    co_await delay(1ms);
    throw std::runtime_error("fails");
  });
  auto second = lock.synchronized([&] {
    log.push_back("second");
    return 2;
  });
  loop.advance(10ms);
  EXPECT_THROW(first.result(), std::runtime_error);
  EXPECT_EQ(second.result(), 2);

  // Nested use from inside waits for itself: the nested call stays pending while the outer holds the lock.
  Future<void> nested;
  auto outer = lock.synchronized([&]() -> Future<void> {
    nested = lock.synchronized([&] { log.push_back("nested"); });
    co_await delay(5ms);
    log.push_back("outer done");
  });
  loop.advance(10ms);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "outer done", "nested"}));
}

// A locked computation ends through the loop: the caller's continuation is queued before the next holder starts.
// Whatever the body does (returns, throws, fails later, or returns a future nobody can complete any more) the lock
// passes on and the caller's future tells what happened.
TEST_F(LockTest, TheLockPassesOnWhateverTheBodyDoes) {
  enum class Body { value, throws, failsLater, abandoned };
  struct Case {
    const char* name;
    Body body;
    std::vector<std::string> log;
  };
  for (const Case& c : {Case{"value", Body::value, {"first", "seen 1", "second"}},
                        Case{"throws", Body::throws, {"first", "second"}},
                        Case{"fails later", Body::failsLater, {"first", "second"}},
                        Case{"abandoned", Body::abandoned, {"first", "second"}}}) {
    SCOPED_TRACE(c.name);
    Lock lock;
    std::vector<std::string> log;
    std::optional<Completer<int>> pending;
    auto first = lock.synchronized([&]() -> Future<int> {
      log.push_back("first");
      if (c.body == Body::value) return Future<int>::value(1);
      if (c.body == Body::throws) throw std::runtime_error("body threw");
      pending.emplace();
      return pending->future();
    });
    auto seen = first.then([&](int v) { log.push_back("seen " + std::to_string(v)); });
    auto second = lock.synchronized([&] { log.push_back("second"); });
    loop.runUntilIdle();
    EXPECT_EQ(lock.locked(), c.body == Body::failsLater || c.body == Body::abandoned);
    if (c.body == Body::failsLater) pending->completeException(std::runtime_error("body failed"));
    if (c.body == Body::abandoned) pending.reset();
    loop.runUntilIdle();
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(lock.locked());
    EXPECT_TRUE(second.isCompleted());
    if (c.body == Body::value) {
      EXPECT_EQ(first.result(), 1);
    } else if (c.body == Body::abandoned) {
      EXPECT_FALSE(first.isCompleted());
      EXPECT_FALSE(seen.isCompleted());
    } else {
      EXPECT_THROW(first.result(), std::runtime_error);
      EXPECT_THROW(seen.result(), std::runtime_error);
    }
  }
}

// A loop that goes away with work queued on a lock (a window closed, a device stopped) drops that work. A waiter
// the lock was handed to, dropped before it could resume, passes it on: every queued body goes, and with them what
// they hold, the lock's owner included. Left holding the lock, the dropped waiter kept the bodies queued behind it,
// which hold the owner, which holds the lock: alive for good.
TEST_F(LockTest, WorkQueuedOnALockGoesWithItsLoop) {
  struct Owner {
    Lock lock;
    FifoLock fifo;
  };
  struct Case {
    const char* name;
    bool fifo;
    // The first holder waits on a timer of the loop (it ran); otherwise the loop never ran, and the first holder
    // was handed the free lock without having resumed.
    bool holderRan;
    int queuedBehind;
  };
  for (const Case& c : {Case{"fifo, holder waiting, two behind", true, true, 2},
                        Case{"fifo, holder waiting, three behind", true, true, 3},
                        Case{"fifo, holder not resumed, one behind", true, false, 1},
                        Case{"re-entrant, holder waiting, two behind", false, true, 2},
                        Case{"re-entrant, holder not resumed, one behind", false, false, 1}}) {
    SCOPED_TRACE(c.name);
    std::weak_ptr<Owner> gone;
    int started = 0;
    auto other = std::make_unique<Loop>(clock);
    {
      Loop::Scope in(*other);
      auto owner = std::make_shared<Owner>();
      gone = owner;
      const bool waits = c.holderRan;
      auto body = [owner, &started, waits]() {
        ++started;
        return waits ? delay(std::chrono::hours(1)) : Future<void>::value();
      };
      for (int i = 0; i <= c.queuedBehind; ++i) {
        auto locked = c.fifo ? owner->fifo.synchronized(body) : owner->lock.synchronized(body);
        locked.ignore();
      }
      if (c.holderRan) other->runUntilIdle();
    }
    other.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(started, c.holderRan ? 1 : 0);
  }
}

}  // namespace
