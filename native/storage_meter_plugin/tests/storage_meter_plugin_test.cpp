#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "storage_meter_plugin.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/embedding/test_registrar.h"
#include "veltra/platform/messaging/method_channel.h"

namespace {

using namespace veltra::platform;
using messaging::List;
using messaging::Map;
using messaging::MethodResponse;
using messaging::Value;

struct StorageMeterTest : async::testing::LoopFixture {
  embedding::TestRegistrar registrar{messaging::loopDispatcher(loop.ref())};
  messaging::MethodChannel channel{registrar.peer(), "storage_meter"};
  StorageMeterTest() { storage_meter_plugin_register_with_registrar(&registrar); }

  MethodResponse call(const std::string& method, Value args) {
    std::optional<MethodResponse> got;
    channel.invokeMethod(method, std::move(args), [&](MethodResponse r) { got = std::move(r); });
    loop.runUntil([&] { return got.has_value(); });
    return *got;
  }

  static std::int64_t expected(const char* path, bool total) {
    struct statvfs s {};
    EXPECT_EQ(statvfs(path, &s), 0);
    return static_cast<std::int64_t>(s.f_frsize) * static_cast<std::int64_t>(total ? s.f_blocks : s.f_bavail);
  }
};

TEST_F(StorageMeterTest, AnswersStatvfsOfThePathAsked) {
  std::string tmp = testing::TempDir();
  struct Case {
    Value args;
    const char* measured;
    bool total;
  };
  const Case cases[] = {
      {Map{{"type", "total"}}, "/", true},
      {Map{{"type", "total"}, {"path", nullptr}}, "/", true},
      {Map{{"type", "total"}, {"path", 5}}, "/", true},
      {Map{{"type", "total"}, {"path", tmp}}, tmp.c_str(), true},
      {Map{{"type", "total"}, {"path", "/proc"}}, "/proc", true},
  };
  for (const auto& c : cases) {
    auto r = call("getDiskSpace", c.args);
    ASSERT_EQ(r.kind, MethodResponse::Kind::Success) << messaging::toDebugString(c.args);
    EXPECT_EQ(r.result, Value(expected(c.measured, c.total))) << messaging::toDebugString(c.args);
  }
  // Free space moves while tests run elsewhere, so only its bounds are checked.
  auto free = call("getDiskSpace", Map{{"type", "free"}, {"path", tmp}});
  ASSERT_EQ(free.kind, MethodResponse::Kind::Success);
  EXPECT_GE(free.result.as<std::int64_t>(), 0);
  EXPECT_LE(free.result.as<std::int64_t>(), expected(tmp.c_str(), true));
  // Blocks reserved for the superuser are not counted.
  struct statvfs s {};
  ASSERT_EQ(statvfs(tmp.c_str(), &s), 0);
  if (s.f_bfree > s.f_bavail + 1000) {
    EXPECT_LT(free.result.as<std::int64_t>(), static_cast<std::int64_t>(s.f_frsize * s.f_bfree));
  }
}

TEST_F(StorageMeterTest, RejectsBadCallsWithTheirCodes) {
  struct Case {
    std::string method;
    Value args;
    MethodResponse::Kind kind;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"getDiskSpace", List{}, MethodResponse::Kind::Error, "INVALID_ARGUMENTS", "Arguments must be a map"},
      {"getDiskSpace", Value(), MethodResponse::Kind::Error, "INVALID_ARGUMENTS", "Arguments must be a map"},
      {"getDiskSpace", Map{}, MethodResponse::Kind::Error, "INVALID_ARGUMENTS", "Missing type argument"},
      {"getDiskSpace", Map{{"type", 1}}, MethodResponse::Kind::Error, "INVALID_ARGUMENTS", "Missing type argument"},
      {"getDiskSpace", Map{{"type", "Total"}}, MethodResponse::Kind::Error, "INVALID_TYPE",
       "Invalid disk space type: Total"},
      // The file system is asked before the type is looked at.
      {"getDiskSpace", Map{{"type", "bad"}, {"path", "/no/such/path"}}, MethodResponse::Kind::Error, "SYSTEM_ERROR",
       "Failed to get disk space"},
      {"getFreeSpace", Map{{"type", "free"}}, MethodResponse::Kind::NotImplemented, "", ""},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.args);
    EXPECT_EQ(r.kind, c.kind) << messaging::toDebugString(c.args);
    EXPECT_EQ(r.code, c.code) << messaging::toDebugString(c.args);
    if (!c.message.empty()) {
      EXPECT_EQ(r.message, c.message);
    }
  }
}

}  // namespace
