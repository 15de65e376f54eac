#include <gtest/gtest.h>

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

}  // namespace
