#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/processors.h"

using veltra::platform::async::detail::runnableFromLoadavg;
using veltra::platform::async::detail::usableProcessors;

namespace {

TEST(HandOffTest, ReadsTheRunnableThreadsOfTheLoadLine) {
  struct Case {
    const char* text;
    int runnable;
  };
  const Case cases[] = {
      {"0.50 0.40 0.30 3/812 4711\n", 3},
      {"31.20 25.02 19.77 27/1503 99123", 27},
      {"0.00 0.00 0.00 1/1 1", 1},
      // Anything else says nothing, and nothing reads as 0.
      {"", 0},
      {"0.50 0.40 0.30", 0},
      {"0.50 0.40 0.30 7", 0},
      {"0.50 0.40 0.30 x/812 4711", 0},
      {"0.50 0.40 0.30 -2/812 4711", 0},
      {"0.50 0.40 0.30 3x/812 4711", 0},
      {"0.50 0.40 0.30 99999999999/812 4711", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(runnableFromLoadavg(c.text), c.runnable) << '"' << c.text << '"';
}

TEST(HandOffTest, TheKernelsLoadLineCountsTheReaderItself) {
  std::ifstream file("/proc/loadavg");
  if (!file) GTEST_SKIP() << "no /proc/loadavg here";
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_GE(runnableFromLoadavg(text.str()), 1) << text.str();
}

TEST(HandOffTest, CountsTheProcessorsAThreadMayRunOnNotTheMachines) {
  cpu_set_t own;
  CPU_ZERO(&own);
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  EXPECT_EQ(usableProcessors(), CPU_COUNT(&own));
  int first = 0;
  while (!CPU_ISSET(first, &own)) ++first;
  int pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = usableProcessors();
  }).join();
  EXPECT_EQ(pinned, 1);
}

}  // namespace

namespace {

// Tests that run a loop "until nothing more happens" rely on this to wait out a reply still on its way.
TEST(HandOffTest, ALoopExpectsAnAnnouncedReplyUntilItHasRun) {
  veltra::platform::async::Loop loop;
  const auto ref = loop.ref();
  EXPECT_FALSE(loop.expectingPosts());
  ref.expectPost();
  ref.expectPost();
  EXPECT_TRUE(loop.expectingPosts());
  int ran = 0;
  std::thread([&] { ref.postExpected([&] { ++ran; }); }).join();
  EXPECT_TRUE(loop.expectingPosts()) << "one of two replies is still to come";
  std::thread([&] { ref.postExpected([&] { ++ran; }); }).join();
  EXPECT_FALSE(loop.expectingPosts());
  loop.runUntilIdle();
  EXPECT_EQ(ran, 2);
}

}  // namespace
