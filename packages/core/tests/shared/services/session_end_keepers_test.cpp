#include "veltra/core/shared/services/session_end_keepers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/support/core_fixture.h"

namespace veltra::core {
namespace {

using platform::async::Completer;
using platform::async::Future;
using platform::logging::Level;

struct KeepersTest : testing::CoreFixture {};

// Every keeper still there runs; the whole waits for the slowest, and one that fails (thrown or failed future) is
// logged without keeping the others from running or the whole from ending.
TEST_F(KeepersTest, AllRemainingKeepersRunAndTheWholeWaitsForEachOfThem) {
  SessionEndKeepers keepers;
  std::vector<std::string> ran;
  Completer<void> slow;
  keepers.add([&] {
    ran.push_back("slow");
    return slow.future();
  });
  auto gone = keepers.add([&] {
    ran.push_back("gone");
    return Future<void>::value();
  });
  keepers.add([&]() -> Future<void> {
    ran.push_back("throws");
    throw std::runtime_error("no database");
  });
  keepers.add([&] {
    ran.push_back("fails");
    return Future<void>::error(std::make_exception_ptr(std::runtime_error("write refused")));
  });
  keepers.remove(gone);
  EXPECT_EQ(keepers.size(), 3u);

  auto all = keepers.keepAll();
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"slow", "throws", "fails"}));
  EXPECT_FALSE(all.isCompleted()) << "the whole ended before the slow keeper";
  slow.complete();
  loop.runUntilIdle();
  ASSERT_TRUE(all.isCompleted());
  EXPECT_FALSE(all.hasError());
  EXPECT_EQ(logged("SessionEndKeepers", Level::SEVERE).size(), 2u);
}

}  // namespace
}  // namespace veltra::core
