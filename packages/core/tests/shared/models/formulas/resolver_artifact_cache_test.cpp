#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/log_capture.h"
#include "veltra/core/shared/models/formulas/resolver_artifact_cache.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::core {
namespace {

using platform::async::Completer;
using platform::async::Future;
using platform::tsid::Tsid;

// Fetches are completed by hand; disposals are recorded (and can be made to fail).
struct CacheTest : platform::async::testing::LoopFixture {
  std::multimap<Tsid, Completer<std::optional<std::string>>> pending;
  std::vector<std::string> disposed;
  std::set<std::string> failingDisposals;
  testing::LogCapture logs;
  ResolverArtifactCache<std::string> cache{
      [this](std::string artifact) -> Future<void> {
        disposed.push_back(artifact);
        if (failingDisposals.count(artifact)) return Future<void>::failWith(std::runtime_error("still in use"));
        return Future<void>::value();
      },
      [this](Tsid id) {
        Completer<std::optional<std::string>> c;
        pending.emplace(id, c);
        return c.future();
      }};

  void answer(Tsid id, std::optional<std::string> value) {
    auto it = pending.find(id);
    ASSERT_NE(it, pending.end());
    auto c = it->second;
    pending.erase(it);
    c.complete(std::move(value));
  }
  void fail(Tsid id, const char* message) {
    auto it = pending.find(id);
    ASSERT_NE(it, pending.end());
    auto c = it->second;
    pending.erase(it);
    c.completeException(std::runtime_error(message));
  }
  std::vector<std::string> warnings() const { return logs.messages("ResolverArtifactCache"); }
};

TEST_F(CacheTest, SharesOneFetchPerIdentifier) {
  auto a = cache.get(Tsid(1));
  auto b = cache.get(Tsid(1));
  auto other = cache.get(Tsid(2));
  EXPECT_EQ(pending.count(Tsid(1)), 1u);
  EXPECT_EQ(pending.size(), 2u);
  answer(Tsid(1), "view one");
  EXPECT_EQ(await(a), "view one");
  EXPECT_EQ(await(b), "view one");
  EXPECT_EQ(await(cache.get(Tsid(1))), "view one");
  EXPECT_EQ(pending.size(), 1u);
  answer(Tsid(2), std::nullopt);
  EXPECT_EQ(await(other), std::nullopt);
  EXPECT_FALSE(cache.isEmpty());
}

TEST_F(CacheTest, AFailedFetchIsForgottenAndReachesEveryHolder) {
  auto a = cache.get(Tsid(1));
  auto b = cache.get(Tsid(1));
  fail(Tsid(1), "view deleted");
  EXPECT_THROW(await(a), std::runtime_error);
  EXPECT_THROW(await(b), std::runtime_error);
  EXPECT_TRUE(cache.isEmpty());
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "WARNING Failed to fetch resolver artifact " + Tsid(1).toString());
  EXPECT_EQ(logs.records.back().error, "view deleted");

  auto again = cache.get(Tsid(1));
  EXPECT_EQ(pending.count(Tsid(1)), 1u);
  answer(Tsid(1), "view one");
  EXPECT_EQ(await(again), "view one");
}

TEST_F(CacheTest, AFailureOfAReplacedFetchLeavesTheNewEntryAlone) {
  auto first = cache.get(Tsid(1));
  cache.evict(Tsid(1));
  auto second = cache.get(Tsid(1));
  EXPECT_EQ(pending.count(Tsid(1)), 2u);
  fail(Tsid(1), "stale");  // the first fetch (multimap keeps insertion order)
  EXPECT_THROW(await(first), std::runtime_error);
  EXPECT_FALSE(cache.isEmpty());
  answer(Tsid(1), "fresh");
  EXPECT_EQ(await(cache.get(Tsid(1))), "fresh");
  EXPECT_EQ(pending.size(), 0u);
}

TEST_F(CacheTest, EvictDisposesOnlyWhatArrives) {
  cache.evict(Tsid(9));  // not cached: nothing happens
  auto a = cache.get(Tsid(1));
  auto b = cache.get(Tsid(2));
  cache.evict(Tsid(1));
  cache.evict(Tsid(2));
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_TRUE(disposed.empty());
  answer(Tsid(1), "view one");
  answer(Tsid(2), std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(disposed, std::vector<std::string>{"view one"});
  // A failing disposal after an eviction is dropped quietly.
  failingDisposals.insert("view three");
  auto c = cache.get(Tsid(3));
  answer(Tsid(3), "view three");
  EXPECT_EQ(await(c), "view three");
  cache.evict(Tsid(3));
  loop.runUntilIdle();
  EXPECT_EQ(disposed.back(), "view three");
}

TEST_F(CacheTest, DisposeAllGoesOnPastFailures) {
  auto a = cache.get(Tsid(1));
  auto b = cache.get(Tsid(2));
  auto c = cache.get(Tsid(3));
  auto d = cache.get(Tsid(4));
  failingDisposals.insert("four");
  auto all = cache.disposeAll();
  EXPECT_TRUE(cache.isEmpty());
  // A get during the disposal starts a fresh fetch.
  auto fresh = cache.get(Tsid(1));
  EXPECT_EQ(pending.count(Tsid(1)), 2u);
  answer(Tsid(1), "one");
  fail(Tsid(2), "broken view");
  answer(Tsid(3), "three");
  answer(Tsid(4), "four");
  await(all);
  EXPECT_EQ(disposed, (std::vector<std::string>{"one", "three", "four"}));
  auto w = warnings();
  EXPECT_EQ(std::count(w.begin(), w.end(), "WARNING Failed to dispose resolver artifact"), 2);
  a.ignore();
  b.ignore();
  EXPECT_FALSE(fresh.isCompleted());
  answer(Tsid(1), "one again");
  EXPECT_EQ(await(fresh), "one again");
}

}  // namespace
}  // namespace veltra::core
