#include "veltra/platform/logging/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veltra::platform::logging {
namespace {

using namespace std::chrono;

class UtcZone : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// 2024-03-05 14:07:09.000123 UTC
const system_clock::time_point kTime = system_clock::time_point(seconds(1709647629) + microseconds(123));

TEST(Level, ValuesOrderTheLevels) {
  EXPECT_EQ(Level::ALL.value, 0);
  EXPECT_EQ(Level::FINE.value, 500);
  EXPECT_EQ(Level::CONFIG.value, 700);
  EXPECT_EQ(Level::INFO.value, 800);
  EXPECT_EQ(Level::WARNING.value, 900);
  EXPECT_EQ(Level::SEVERE.value, 1000);
  EXPECT_EQ(Level::OFF.value, 2000);
  EXPECT_LT(Level::FINE, Level::INFO);
  EXPECT_GE(Level::SEVERE, Level::WARNING);
  EXPECT_EQ(Level::WARNING.name, "WARNING");
}

struct Gate {
  Level root;
  Level record;
  bool passes;
};

TEST(LogHub, RootLevelGatesRecords) {
  const Gate gates[] = {
      {Level::ALL, Level::FINE, true},      {Level::INFO, Level::FINE, false},
      {Level::INFO, Level::CONFIG, false},  {Level::INFO, Level::INFO, true},
      {Level::WARNING, Level::INFO, false}, {Level::WARNING, Level::SEVERE, true},
      {Level::SEVERE, Level::WARNING, false}, {Level::SEVERE, Level::SEVERE, true},
      {Level::OFF, Level::SEVERE, false},   {Level::OFF, Level::OFF, false},
  };
  for (const auto& g : gates) {
    LogHub hub;
    hub.setLevel(g.root);
    int seen = 0;
    hub.addListener([&](const LogRecord&) { ++seen; });
    Logger("L", hub).log(g.record, "m");
    EXPECT_EQ(seen, g.passes ? 1 : 0) << g.root.name << " / " << g.record.name;
    EXPECT_EQ(hub.isLoggable(g.record), g.passes);
  }
}

TEST(LogHub, ListenersReceiveTheWholeRecordUntilRemoved) {
  LogHub hub;
  hub.setLevel(Level::ALL);
  std::vector<LogRecord> seen;
  auto id = hub.addListener([&](const LogRecord& r) { seen.push_back(r); });
  Logger log("EventBroker", hub);
  auto before = system_clock::now();
  log.severe("broken", "boom", "at frame 1");
  log.fine("detail");
  hub.removeListener(id);
  log.info("unseen");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].loggerName, "EventBroker");
  EXPECT_EQ(seen[0].level, Level::SEVERE);
  EXPECT_EQ(seen[0].message, "broken");
  EXPECT_EQ(seen[0].error, "boom");
  EXPECT_EQ(seen[0].stackTrace, "at frame 1");
  EXPECT_GE(seen[0].time, before);
  EXPECT_EQ(seen[1].level, Level::FINE);
  EXPECT_FALSE(seen[1].error.has_value());
  EXPECT_FALSE(seen[1].stackTrace.has_value());
}

// A listener removed while another thread is inside its call: the removal returns only once that call ended, so
// what the listener writes into may be destroyed right after; nothing calls it from then on.
TEST(LogHub, RemovingAListenerWaitsForItsCallOnAnotherThread) {
  LogHub hub;
  struct Owner {
    std::vector<std::string> seen;
  };
  auto owner = std::make_unique<Owner>();
  std::atomic<bool> inside{false}, removing{false}, stop{false};
  std::atomic<int> running{0}, calls{0};
  const auto id = hub.addListener([&, target = owner.get()](const LogRecord& r) {
    ++calls;
    ++running;
    inside = true;
    // Still inside when the removal starts, and a while after it.
    while (!removing) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(50));
    target->seen.push_back(r.message);
    --running;
  });
  std::thread logging([&] {
    Logger log("Worker", hub);
    while (!stop) log.info("from the worker");
  });
  while (!inside) std::this_thread::yield();
  removing = true;
  hub.removeListener(id);
  EXPECT_EQ(running.load(), 0) << "the removal returned while the listener was still running";
  const int atRemoval = calls;
  owner.reset();
  // The worker goes on logging: the listener is never called again.
  std::this_thread::sleep_for(milliseconds(20));
  stop = true;
  logging.join();
  EXPECT_EQ(calls.load(), atRemoval);
}

// A listener that removes itself from inside its call, on one thread or on two at once, returns (it does not wait
// for itself) and is not called again; the other listeners go on.
TEST(LogHub, AListenerRemovesItselfFromInsideItsCall) {
  LogHub hub;
  std::atomic<int> calls{0}, others{0};
  ListenerId self = 0;
  std::atomic<int> entered{0};
  self = hub.addListener([&](const LogRecord& r) {
    ++calls;
    if (r.message == "both") {
      // Both threads are inside before either removes it: each waits only for the other's call.
      ++entered;
      while (entered < 2) std::this_thread::yield();
    }
    hub.removeListener(self);
  });
  hub.addListener([&](const LogRecord&) { ++others; });
  Logger log("L", hub);
  std::thread second([&] { log.info("both"); });
  log.info("both");
  second.join();
  log.info("after");
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(others.load(), 3);
}

TEST(LogHub, AFailingListenerKeepsItsErrorToItself) {
  LogHub hub;
  int second = 0;
  hub.addListener([](const LogRecord&) { throw std::runtime_error("listener down"); });
  hub.addListener([&](const LogRecord&) { ++second; });
  EXPECT_NO_THROW(Logger("L", hub).info("x"));
  EXPECT_EQ(second, 1);
}

TEST(LogHub, RecordsLoggedByAListenerFollowTheCurrentOneAndCannotLoop) {
  LogHub hub;
  Logger log("L", hub);
  Logger sink("Sink", hub);
  std::vector<std::string> order;
  // A forwarding hook that reports every record it handles, as a failing uploader would.
  hub.addListener([&](const LogRecord& r) {
    order.push_back(r.message);
    sink.warning("forward failed for " + r.message);
  });
  hub.addListener([&](const LogRecord& r) { order.push_back("second:" + r.message); });
  log.info("a");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "second:a", "forward failed for a", "second:forward failed for a"}));
  order.clear();
  log.info("b");
  EXPECT_EQ(order.size(), 4u);
}

TEST_F(UtcZone, ConsoleLineHoldsNameLevelTimeAndMessage) {
  struct Case {
    std::optional<std::string> error;
    std::optional<std::string> stack;
    std::string expected;
  };
  const std::string head = "[SyncController] [SEVERE] 2024-03-05 14:07:09.000123 : send failed";
  const Case cases[] = {
      {std::nullopt, std::nullopt, head},
      {"timeout", std::nullopt, head + "\nError: timeout"},
      {std::nullopt, "#0 main", head + "\nStack: #0 main"},
      {"timeout", "#0 main\n#1 run", head + "\nError: timeout\nStack: #0 main\n#1 run"},
  };
  for (const auto& c : cases) {
    LogRecord r{Level::SEVERE, "send failed", "SyncController", kTime, c.error, c.stack};
    EXPECT_EQ(formatConsoleLine(r), c.expected);
  }
}

TEST_F(UtcZone, TimeIsWrittenInLocalTime) {
  EXPECT_EQ(formatLocalTime(kTime), "2024-03-05 14:07:09.000123");
  setenv("TZ", "Europe/Lisbon", 1);  // summer time in July: UTC+1
  tzset();
  EXPECT_EQ(formatLocalTime(system_clock::time_point(seconds(1720000000))), "2024-07-03 10:46:40.000000");
  EXPECT_EQ(formatLocalTime(system_clock::time_point(microseconds(-1))), "1970-01-01 00:59:59.999999");
}

TEST(ErrorText, DescribesCaughtExceptions) {
  EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
  EXPECT_EQ(errorText(std::make_exception_ptr(42)), "unknown error");
  EXPECT_EQ(errorText(nullptr), "null");
}

TEST(ConsoleListener, ThreadsWriteWholeLines) {
  LogHub hub;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  hub.addListener(consoleListener(file));
  std::atomic<int> counted{0};
  hub.addListener([&](const LogRecord&) { counted.fetch_add(1, std::memory_order_relaxed); });
  constexpr int kThreads = 6;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&hub, t] {
      Logger log("T" + std::to_string(t), hub);
      for (int i = 0; i < kEach; ++i) log.info("message " + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counted.load(), kThreads * kEach);

  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  std::istringstream lines(text);
  std::set<std::string> messages;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    auto close = line.find("] [INFO] ");
    auto colon = line.find(" : message ");
    ASSERT_NE(close, std::string::npos) << line;
    ASSERT_NE(colon, std::string::npos) << line;
    std::string name = line.substr(1, close - 1);
    std::string message = line.substr(colon + 11);
    EXPECT_EQ(message.substr(0, message.find('-')), name.substr(1)) << line;
    messages.insert(message);
  }
  EXPECT_EQ(count, kThreads * kEach);
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(Logger, UsesTheProcessHubByDefault) {
  auto& hub = LogHub::instance();
  Level saved = hub.level();
  hub.setLevel(Level::FINE);
  int seen = 0;
  auto id = hub.addListener([&](const LogRecord& r) { seen += r.loggerName == "Default" ? 1 : 0; });
  Logger("Default").fine("x");
  hub.removeListener(id);
  hub.setLevel(saved);
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace veltra::platform::logging
