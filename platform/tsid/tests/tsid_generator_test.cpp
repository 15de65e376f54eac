#include "veltra/platform/tsid/tsid_generator.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veltra::platform::tsid {
namespace {

struct Parts {
  std::int64_t millis;  // since the identifier epoch
  std::int64_t node;
  std::int64_t counter;
};

Parts split(Tsid id, int nodeBits) {
  auto bits = static_cast<std::uint64_t>(id.toLong());
  int counterBits = kTsidRandomBits - nodeBits;
  return {static_cast<std::int64_t>(bits >> kTsidRandomBits),
          static_cast<std::int64_t>((bits >> counterBits) & ((1u << nodeBits) - 1)),
          static_cast<std::int64_t>(bits & ((std::uint64_t{1} << counterBits) - 1))};
}

class FakeMillis {
 public:
  TsidGenerator::Clock clock() {
    return [this] { return now; };
  }
  std::int64_t now = kTsidEpochMillis;
};

TEST(TsidGenerator, PutsTimeNodeAndCounterInTheirBits) {
  FakeMillis time;
  time.now = kTsidEpochMillis + 1234;
  TsidGenerator gen(5, 10, time.clock());
  auto a = split(gen.next(), 10);
  auto b = split(gen.next(), 10);
  EXPECT_EQ(a.millis, 1234);
  EXPECT_EQ(a.node, 5);
  EXPECT_EQ(a.counter, 0);
  EXPECT_EQ(b.millis, 1234);
  EXPECT_EQ(b.counter, 1);
  time.now += 1;
  auto c = split(gen.next(), 10);
  EXPECT_EQ(c.millis, 1235);
  EXPECT_EQ(c.counter, 0);
}

TEST(TsidGenerator, HonoursTheNodeWidth) {
  FakeMillis time;
  for (int nodeBits : {0, 4, 10, 20}) {
    std::int64_t node = nodeBits == 0 ? 0 : (std::int64_t{1} << nodeBits) - 1;
    TsidGenerator gen(node, nodeBits, time.clock());
    auto p = split(gen.next(), nodeBits);
    EXPECT_EQ(p.node, node) << nodeBits;
    EXPECT_EQ(p.counter, 0) << nodeBits;
  }
}

TEST(TsidGenerator, StaysIncreasingWhenTheClockStepsBack) {
  FakeMillis time;
  time.now = kTsidEpochMillis + 10'000;
  TsidGenerator gen(1, 10, time.clock());
  Tsid last = gen.next();
  for (std::int64_t back : {1, 500, 9'000}) {
    time.now = kTsidEpochMillis + 10'000 - back;
    Tsid id = gen.next();
    EXPECT_GT(id, last);
    EXPECT_EQ(split(id, 10).millis, 10'000);
    last = id;
  }
}

// With 20 node bits a millisecond holds four identifiers; the fifth borrows the next millisecond.
TEST(TsidGenerator, BorrowsTheNextMillisecondWhenTheCounterRunsOut) {
  FakeMillis time;
  time.now = kTsidEpochMillis + 7;
  TsidGenerator gen(3, 20, time.clock());
  std::vector<Tsid> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(gen.next());
  EXPECT_EQ(split(ids[3], 20).millis, 7);
  EXPECT_EQ(split(ids[3], 20).counter, 3);
  EXPECT_EQ(split(ids[4], 20).millis, 8);
  EXPECT_EQ(split(ids[4], 20).counter, 0);
  EXPECT_EQ(split(ids[8], 20).millis, 9);
  // The real clock catching up with a borrowed millisecond continues after it, not on top of it.
  time.now = kTsidEpochMillis + 8;
  Tsid after = gen.next();
  EXPECT_GT(after, ids.back());
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
}

TEST(TsidGenerator, DifferentNodesNeverCollide) {
  FakeMillis time;
  TsidGenerator a(1, 10, time.clock());
  TsidGenerator b(2, 10, time.clock());
  std::set<Tsid> seen;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(seen.insert(a.next()).second);
    EXPECT_TRUE(seen.insert(b.next()).second);
  }
}

// Two devices that never agreed on a node, committing in the same milliseconds: their identifiers must differ,
// while each stays increasing and carries the time.
TEST(TsidGenerator, RandomLowBitsKeepDevicesApartOnEqualClocks) {
  FakeMillis time;
  time.now = kTsidEpochMillis + 42;
  auto a = TsidGenerator::randomLowBits(time.clock());
  auto b = TsidGenerator::randomLowBits(time.clock());
  std::set<Tsid> seen;
  Tsid lastA{0}, lastB{0};
  for (int ms = 0; ms < 50; ++ms) {
    for (int i = 0; i < 20; ++i) {
      Tsid x = a.next(), y = b.next();
      EXPECT_TRUE(seen.insert(x).second) << "ms " << ms << " #" << i;
      EXPECT_TRUE(seen.insert(y).second) << "ms " << ms << " #" << i;
      EXPECT_GT(x, lastA);
      EXPECT_GT(y, lastB);
      EXPECT_EQ(split(x, 0).millis, 42 + ms);
      EXPECT_EQ(split(y, 0).millis, 42 + ms);
      lastA = x;
      lastB = y;
    }
    time.now += 1;
  }
  // The start of a millisecond is drawn again each time, so the counters are not simply offset by a constant.
  std::set<std::int64_t> starts;
  for (int ms = 0; ms < 8; ++ms, time.now += 1) starts.insert(split(a.next(), 0).counter);
  EXPECT_GT(starts.size(), 1u);
}

TEST(TsidGenerator, ClockBeforeTheEpochCountsFromZero) {
  FakeMillis time;
  time.now = 0;
  TsidGenerator gen(0, 10, time.clock());
  EXPECT_EQ(split(gen.next(), 10).millis, 0);
}

TEST(TsidGenerator, RefusesNodesThatDoNotFit) {
  EXPECT_THROW(TsidGenerator(1024, 10), std::out_of_range);
  EXPECT_THROW(TsidGenerator(-1, 10), std::out_of_range);
  EXPECT_THROW(TsidGenerator(1, 0), std::out_of_range);
  EXPECT_THROW(TsidGenerator(0, 21), std::invalid_argument);
  EXPECT_THROW(TsidGenerator(0, -1), std::invalid_argument);
  EXPECT_NO_THROW(TsidGenerator(1023, 10));
}

TEST(TsidGenerator, SystemClockIdentifiersCarryTheCurrentTime) {
  TsidGenerator gen(7);
  auto before = TsidGenerator::systemMillis() - kTsidEpochMillis;
  auto p = split(gen.next(), kDefaultNodeBits);
  auto after = TsidGenerator::systemMillis() - kTsidEpochMillis;
  EXPECT_GE(p.millis, before);
  EXPECT_LE(p.millis, after + 1);
  EXPECT_EQ(p.node, 7);
}

// Windows of one process make identifiers on the same node with generators of their own.
TEST(TsidGenerator, GeneratorsOnOneNodeShareTheSequence) {
  TsidGenerator a(11);
  TsidGenerator b(11);
  std::set<Tsid> seen;
  Tsid last{std::numeric_limits<std::int64_t>::min()};
  for (int i = 0; i < 20'000; ++i) {
    Tsid id = (i % 2 ? a : b).next();
    EXPECT_GT(id, last);
    last = id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20'000u);
}

TEST(TsidGenerator, ThreadsGetDistinctIdentifiers) {
  TsidGenerator shared(12);
  constexpr int kThreads = 4;
  constexpr int kEach = 20'000;
  std::vector<std::vector<Tsid>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TsidGenerator own(12);
      for (int i = 0; i < kEach; ++i) made[t].push_back((i % 2 ? shared : own).next());
    });
  }
  for (auto& t : threads) t.join();
  std::set<Tsid> all;
  for (auto& list : made) {
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GT(list[i], list[i - 1]);
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace veltra::platform::tsid
