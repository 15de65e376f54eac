#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/messaging/method_channel.h"
#include "vesk_channel.h"

namespace orvix::vesk {
namespace {

using namespace veltra::platform;
using messaging::List;
using messaging::Map;
using messaging::MethodResponse;
using messaging::Value;

struct ChannelRecorder : VeskLogger {
  std::vector<std::string> calls;
  StringMap data;
  bool init(const StringMap&) override { return true; }
  void log(LogLevel l, const std::string& t, const std::string& m) override {
    calls.push_back(std::to_string(static_cast<int>(l)) + "|" + t + "|" + m);
  }
  void log(LogLevel l, const std::string& t, const std::string& m, const std::string&) override { log(l, t, m); }
  void setCustomData(const std::string& k, const std::string& v) override { data[k] = v; }
  void setCustomData(const StringMap& d) override { data = d; }
  void removeCustomData(const std::string& k) override { data.erase(k); }
  void setUserId(const std::string& u) override { calls.push_back("user " + u); }
  void reset() override {
    calls.push_back("reset");
    data.clear();
  }
  std::string getName() const override { return "Recorder"; }
};

struct VeskChannelTest : async::testing::LoopFixture {
  messaging::MessengerPair pair = messaging::connectMessengers(messaging::loopDispatcher(loop.ref()));
  messaging::MethodChannel app{pair.second, "vesk"};
  std::shared_ptr<ChannelRecorder> recorder = std::make_shared<ChannelRecorder>();

  VeskChannelTest() {
    Vesk::clearLoggers();
    Vesk::registerLogger(recorder);
    messaging::MethodChannel(pair.first, "vesk")
        .setMethodCallHandler([](const messaging::MethodCall& c, messaging::MethodResult r) { plugin::handleCall(c, r); });
  }
  ~VeskChannelTest() override {
    Vesk::clearLoggers();
    pair.first->disconnect();
  }

  MethodResponse call(const std::string& method, Value args) {
    std::optional<MethodResponse> got;
    app.invokeMethod(method, std::move(args), [&](MethodResponse r) { got = std::move(r); });
    loop.runUntil([&] { return got.has_value(); });
    return *got;
  }
};

TEST_F(VeskChannelTest, UseLoggerMapsExactLevelTextsToLevels) {
  for (const char* level : {"DEBUG", "INFO", "WARNING", "ERROR", "debug", "WARN"}) {
    auto r = call("useLogger", Map{{"level", level}, {"tag", "Tag"}, {"message", ""}});
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success) << level;
  }
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"0|Tag|", "1|Tag|", "2|Tag|", "3|Tag|"}));
}

TEST_F(VeskChannelTest, RejectsMalformedCallsWithTheirMessages) {
  struct Case {
    std::string method;
    Value args;
    MethodResponse::Kind kind;
    std::string message;
  };
  using K = MethodResponse::Kind;
  const Case cases[] = {
      {"useLogger", List{}, K::Error, "Arguments must be a map"},
      {"undefined", "text", K::Error, "Arguments must be a map"},
      {"useLogger", Map{{"level", "INFO"}, {"tag", "t"}}, K::Error, "level, tag and message must be strings"},
      {"useLogger", Map{{"level", "INFO"}, {"tag", 1}, {"message", "m"}}, K::Error,
       "level, tag and message must be strings"},
      {"config", Map{}, K::Error, "configParam is required"},
      {"config", Map{{"configParam", 3}}, K::Error, "configParam is required"},
      {"config", Map{{"configParam", "setUserId"}, {"content", 5}}, K::Success, ""},
      {"config", Map{{"configParam", "setCustomData"}, {"content", "x"}}, K::Success, ""},
      {"config", Map{{"configParam", "somethingElse"}}, K::Success, ""},
      {"undefined", Map{}, K::NotImplemented, ""},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.args);
    EXPECT_EQ(r.kind, c.kind) << c.method << " " << messaging::toDebugString(c.args);
    if (c.kind == K::Error) {
      EXPECT_EQ(r.code, "INVALID_ARGUMENTS");
      EXPECT_EQ(r.message, c.message);
    }
  }
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(VeskChannelTest, ConfigurationCallsReachTheLoggers) {
  call("config", Map{{"configParam", "setUserId"}, {"content", "42"}});
  call("config", Map{{"configParam", "setCustomData"}, {"content", Map{{"old", "x"}}}});
  call("config", Map{{"configParam", "setCustomData"}, {"content", Map{{"a", "1"}, {"b", 2}}}});
  EXPECT_EQ(recorder->data, (StringMap{{"a", "1"}}));
  call("config", Map{{"configParam", "setCustomDataForKey"}, {"content", Map{{"key", "k"}, {"data", "v"}}}});
  call("config", Map{{"configParam", "setCustomDataForKey"}, {"content", Map{{"key", "n"}, {"data", 1}}}});
  EXPECT_EQ(recorder->data, (StringMap{{"a", "1"}, {"k", "v"}}));
  call("config", Map{{"configParam", "resetUserId"}, {"content", nullptr}});
  EXPECT_TRUE(recorder->data.empty());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"user 42", "reset"}));
}

// The set-up keeps process-wide state, so its whole life is one test.
TEST(VeskSetUp, NeedsThePropertiesFileBesideTheExecutableAndHappensOnce) {
  namespace fs = std::filesystem;
  Vesk::clearLoggers();
  fs::path dir = fs::temp_directory_path() / ("vesk_setup_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string folder = dir.string() + "/";

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(plugin::setUpLogger("", "build.id", "9.9"));
  EXPECT_FALSE(plugin::setUpLogger(folder, "build.id", "9.9"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Vesk] initialization failed, logging is disabled: Failed to open configuration file: " +
                     folder + "merovan.properties"),
            std::string::npos)
      << err;
  EXPECT_EQ(plugin::currentLogger(), nullptr);
  EXPECT_TRUE(Vesk::getLoggers().empty());

  // An empty version falls back to the build's; both known means the channel may not change them later.
  std::ofstream(dir / "merovan.properties") << "vesk.endpoint=\nvesk.applicationId=props.id\nvesk.applicationVersion=\n";
  EXPECT_TRUE(plugin::setUpLogger(folder, "build.id", "9.9"));
  auto logger = plugin::currentLogger();
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(plugin::applicationInfoFromBuild());
  EXPECT_EQ(Vesk::getLoggers().size(), 1u);
  EXPECT_TRUE(plugin::setUpLogger(folder, "other", "1"));
  EXPECT_EQ(plugin::currentLogger(), logger);
  EXPECT_EQ(Vesk::getLoggers().size(), 1u);

  async::testing::failOnUnhandledErrors();
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto pair = messaging::connectMessengers(messaging::loopDispatcher(loop.ref()));
  messaging::MethodChannel(pair.first, "vesk")
      .setMethodCallHandler([](const messaging::MethodCall& c, messaging::MethodResult r) { plugin::handleCall(c, r); });
  auto done = messaging::MethodChannel(pair.second, "vesk")
                  .invoke("config", Map{{"configParam", "setApplicationInfo"},
                                        {"content", Map{{"applicationId", "new"}, {"applicationVersion", "2"}}}});
  loop.runUntil([&] { return done.isCompleted(); });
  EXPECT_EQ(done.result(), Value());
  pair.first->disconnect();
  Vesk::clearLoggers();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvix::vesk
