#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/shared/utils/helpers/shared_replay_latest_stream.h"
#include "veltra/platform/async/test_support.h"

using namespace veltra::core;
using namespace veltra::platform::async;

namespace {

struct ReplayTest : veltra::platform::async::testing::LoopFixture {
  StreamController<int> source;
  int sourceListens = 0;
  bool sourceCancelled = false;
  ReplayTest() {
    source.setOnListen([this] { ++sourceListens; });
    source.setOnCancel([this] { sourceCancelled = true; });
  }
  struct Seen {
    std::vector<std::string> items;
  };
  std::shared_ptr<Seen> watch(SharedReplayLatestStream<int>& shared, std::vector<StreamSubscription>& keep) {
    auto s = std::make_shared<Seen>();
    keep.push_back(shared.stream().listen([s](int v) { s->items.push_back(std::to_string(v)); },
                                          [s](std::exception_ptr) { s->items.push_back("error"); },
                                          [s] { s->items.push_back("done"); }));
    return s;
  }
};

TEST_F(ReplayTest, LateListenersGetOnlyTheLatestThenLaterValues) {
  SharedReplayLatestStream<int> shared(source.stream());
  EXPECT_EQ(sourceListens, 1);  // subscribed before anybody listens
  std::vector<StreamSubscription> keep;
  for (int v : {1, 2, 3}) source.add(v);
  loop.runUntilIdle();
  auto a = watch(shared, keep);
  auto b = watch(shared, keep);
  source.add(4);
  source.addException(std::runtime_error("source failed"));
  loop.runUntilIdle();
  auto c = watch(shared, keep);  // after the error: the latest value, not the error
  source.add(5);
  loop.runUntilIdle();
  EXPECT_EQ(a->items, (std::vector<std::string>{"3", "4", "error", "5"}));
  EXPECT_EQ(b->items, a->items);
  EXPECT_EQ(c->items, (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(sourceListens, 1);
}

TEST_F(ReplayTest, EndOfSourceAndCloseEndEveryListener) {
  SharedReplayLatestStream<int> shared(source.stream());
  std::vector<StreamSubscription> keep;
  auto a = watch(shared, keep);
  source.add(7);
  source.close().ignore();
  loop.runUntilIdle();
  auto late = watch(shared, keep);
  loop.runUntilIdle();
  EXPECT_EQ(a->items, (std::vector<std::string>{"7", "done"}));
  EXPECT_EQ(late->items, (std::vector<std::string>{"7", "done"}));

  StreamController<int> other;
  bool cancelled = false;
  other.setOnCancel([&] { cancelled = true; });
  SharedReplayLatestStream<int> closing(other.stream());
  other.add(1);
  loop.runUntilIdle();
  closing.close().ignore();
  auto after = watch(closing, keep);
  loop.runUntilIdle();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(after->items, (std::vector<std::string>{"1", "done"}));
}

}  // namespace
