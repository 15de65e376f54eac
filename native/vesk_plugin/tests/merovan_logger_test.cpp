#include <gtest/gtest.h>

#include <sstream>

#include "merovan_logger.h"
#include "test_server.h"

namespace orvix::merovan {
namespace {

TEST(MerovanJson, EscapesControlsAndRepairsBrokenUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain / text", "plain / text"},
      {"q\"b\\t\tc\x01", "q\\\"b\\\\t\\tc\\u0001"},
      {"\b\f\n\r\x1f\x7f", "\\b\\f\\n\\r\\u001f\x7f"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xC3", "a" + R},
      {"\xC0\x80", R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\x80x", R + "x"},
      {"\xF8\x88", R + R},
      {"\xE2\x82x", R + R + "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MerovanLogger::escapeJson(c.in), c.out) << c.in;
}

LogEntry bareEntry() {
  LogEntry e;
  e.level = LogLevel::WARNING;
  e.tag = "Tag";
  e.message = "m";
  e.timestamp = 1700000000123;
  e.userId = "Anonymous";
  e.platform = "LINUX";
  return e;
}

TEST(MerovanJson, WritesMembersInTheirOrderAndOnlyThoseThatAreSet) {
  EXPECT_EQ(MerovanLogger::serializeLogEntry(bareEntry()),
            "{\"timestamp\":1700000000123,\"level\":\"WARN\",\"sourceClassName\":\"Tag\",\"message\":\"m\","
            "\"userId\":\"Anonymous\",\"platform\":\"LINUX\"}");
  LogEntry full = bareEntry();
  full.applicationId = "id";
  full.applicationVersion = "1.2.2";
  full.stackTrace = "at x";
  full.platformDetails = {{"version", "v"}, {"brand", "b"}};
  full.customData = {{"tenantId", "7"}};
  EXPECT_EQ(MerovanLogger::serializeLogEntry(full),
            "{\"timestamp\":1700000000123,\"level\":\"WARN\",\"sourceClassName\":\"Tag\",\"message\":\"m\","
            "\"userId\":\"Anonymous\",\"platform\":\"LINUX\",\"applicationId\":\"id\",\"applicationVersion\":"
            "\"1.2.2\",\"stackTrace\":\"at x\",\"platformDetails\":{\"brand\":\"b\",\"version\":\"v\"},"
            "\"customData\":{\"tenantId\":\"7\"}}");
  EXPECT_EQ(MerovanLogger::serializeLogBatch({}), "[]");
  auto batch = nlohmann::json::parse(MerovanLogger::serializeLogBatch({bareEntry(), full}));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[1]["customData"]["tenantId"], "7");
}

TEST(MerovanJson, LevelNames) {
  EXPECT_EQ(MerovanLogger::levelToString(LogLevel::DEBUG), "DEBUG");
  EXPECT_EQ(MerovanLogger::levelToString(LogLevel::INFO), "INFO");
  EXPECT_EQ(MerovanLogger::levelToString(LogLevel::WARNING), "WARN");
  EXPECT_EQ(MerovanLogger::levelToString(LogLevel::ERROR), "ERROR");
  EXPECT_EQ(MerovanLogger::levelToString(static_cast<LogLevel>(9)), "INFO");
}

TEST(MerovanPlatform, ReadsTheOsReleaseFile) {
  struct Case {
    std::string file;
    StringMap expected;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\nID_LIKE=x\n",
       {{"display", "Debian GNU/Linux 12 (bookworm)"},
        {"id", "debian"},
        {"manufacturer", "Debian GNU/Linux"},
        {"brand", "Debian GNU/Linux"}}},
      {"PRETTY_NAME=\"Pretty 1\"\nNAME=Plain\n",
       {{"display", "Pretty 1"}, {"manufacturer", "Plain"}, {"brand", "Plain"}}},
      {"NAME=Solo\n", {{"display", "Solo"}, {"manufacturer", "Solo"}, {"brand", "Solo"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.file);
    StringMap got;
    MerovanLogger::applyOsRelease(in, got);
    EXPECT_EQ(got, c.expected) << c.file;
  }
  auto details = MerovanLogger().platformDetails();
  EXPECT_EQ(details["product"], "Linux");
  EXPECT_FALSE(details["manufacturer"].empty());
  EXPECT_FALSE(details["os"].empty());
}

TEST(MerovanEndpoint, AcceptsOnlyHttpsOrLoopbackHttp) {
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://logs.example.com/api", true},
      {"HTTPS://logs.example.com", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost:9/x", true},
      {"http://[::1]:9/x", true},
      {"http://logs.example.com/x", false},
      {"http://127.0.0.1.evil.com/x", false},
      {"http://127.0.0.1@evil.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"logs.example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MerovanLogger::isAcceptableEndpoint(c.url), c.ok) << c.url;

  std::vector<std::string> said;
  MerovanLogger logger({{}, [&](const std::string& s) { said.push_back(s); }});
  EXPECT_FALSE(logger.init({{"vesk.endpoint", "http://logs.example.com/x"}}));
  EXPECT_EQ(logger.getEndpoint(), "");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("Refusing endpoint"), std::string::npos);
}

TEST(MerovanBackoff, DoublesWithJitterOfAQuarter) {
  for (int i = 0; i < 200; ++i) {
    for (int attempt : {0, 1, 2}) {
      auto d = MerovanLogger::calculateBackoffDelay(attempt).count();
      long base = 1000L << attempt;
      EXPECT_GE(d, base);
      EXPECT_LE(d, base + base / 4);
    }
  }
}

// The logger against a local service; pauses are recorded instead of slept.
struct CollectorTest : ::testing::Test {
  LogServer service;
  std::mutex mutex;
  std::vector<long> pauses;
  std::vector<std::string> said;
  std::vector<std::thread::id> sayingThreads;

  MerovanHooks hooks() {
    return {[this](std::chrono::milliseconds d) {
              std::lock_guard lock(mutex);
              pauses.push_back(d.count());
            },
            [this](const std::string& s) {
              std::lock_guard lock(mutex);
              said.push_back(s);
              sayingThreads.push_back(std::this_thread::get_id());
            }};
  }
  std::vector<std::string> saidWith(const std::string& prefix) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (auto& s : said) {
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
  }
  StringMap properties() { return {{"vesk.endpoint", service.url()}}; }
};

TEST_F(CollectorTest, PostsBatchesWithHeadersAndLateApplicationInfo) {
  auto logger = std::make_unique<MerovanLogger>(hooks());
  logger->setBatchSize(3);
  for (int i = 0; i < 6; ++i) logger->log(LogLevel::INFO, "T", "m" + std::to_string(i));
  logger->log(LogLevel::ERROR, "T", "", "trace");
  logger->setUserId("7");
  logger->setCustomData("tenantId", "3");
  logger->log(LogLevel::DEBUG, "T", "later");
  // Set after the entries were logged but before sending starts: once init() runs, a batch may leave at once.
  logger->setApplicationInfo("app.id", "1.2.2");
  EXPECT_TRUE(logger->init({{"vesk.endpoint", service.url()}}));
  logger->flush();
  ASSERT_TRUE(service.waitFor([&] { return service.accepted.size() == 8; }));

  std::lock_guard lock(service.mutex);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(service.accepted[i]["message"], "m" + std::to_string(i));
  EXPECT_EQ(service.accepted[6]["message"], "{}");
  EXPECT_EQ(service.accepted[6]["level"], "ERROR");
  EXPECT_EQ(service.accepted[6]["stackTrace"], "trace");
  EXPECT_EQ(service.accepted[7]["userId"], "7");
  EXPECT_EQ(service.accepted[7]["customData"]["tenantId"], "3");
  for (auto& e : service.accepted) {
    EXPECT_EQ(e["applicationId"], "app.id");
    EXPECT_EQ(e["platform"], "LINUX");
    EXPECT_EQ(e["platformDetails"]["product"], "Linux");
  }
  ASSERT_FALSE(service.headers.empty());
  auto& h = service.headers.front();
  EXPECT_EQ(h.find("Content-Type")->second, "application/json; charset=utf-8");
  EXPECT_EQ(h.find("Accept")->second, "application/json");
  EXPECT_GE(service.requests, 3);
}

TEST_F(CollectorTest, RetriesTransientStatusesWithBackoffAndGivesUpOnOthers) {
  {
    std::lock_guard lock(service.mutex);
    service.script = {429, 503, 200, 404};
  }
  auto logger = std::make_unique<MerovanLogger>(hooks());
  logger->setBatchSize(1);
  logger->log(LogLevel::INFO, "T", "survives two failures");
  logger->log(LogLevel::INFO, "T", "rejected");
  logger->log(LogLevel::INFO, "T", "after");
  logger->init(properties());
  logger->flush();
  ASSERT_TRUE(service.waitFor([&] { return service.requests == 5; }));
  logger.reset();

  std::lock_guard lock(service.mutex);
  ASSERT_EQ(service.accepted.size(), 2u);
  EXPECT_EQ(service.accepted[0]["message"], "survives two failures");
  EXPECT_EQ(service.accepted[1]["message"], "after");
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_GE(pauses[0], 1000);
  EXPECT_LE(pauses[0], 1250);
  EXPECT_GE(pauses[1], 2000);
  EXPECT_LE(pauses[1], 2500);
  EXPECT_EQ(saidWith("[MerovanLogger] Server rejected 1 logs with HTTP 404 - not retrying").size(), 1u);
}

TEST_F(CollectorTest, LosesNothingWhileTheServiceIsDownAndSendsOnlyFromTheWorker) {
  {
    std::lock_guard lock(service.mutex);
    service.script = {500, 502, 503, 504, 500, 500, 500};
  }
  auto logger = std::make_unique<MerovanLogger>(hooks());
  logger->setBatchSize(10);
  logger->init(properties());
  for (int i = 0; i < 25; ++i) logger->log(LogLevel::INFO, "T", std::to_string(i));
  logger->flush();
  ASSERT_TRUE(service.waitFor([&] { return service.accepted.size() == 25; }));
  {
    std::lock_guard lock(service.mutex);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(service.accepted[i]["message"], std::to_string(i));
  }
  EXPECT_EQ(saidWith("[MerovanLogger] Failed to send 10 logs after 3 attempts").size(), 2u);
  std::lock_guard lock(mutex);
  for (auto id : sayingThreads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(CollectorTest, KeepsTheNewestEntriesWhenFullAndReportsTheRecovery) {
  auto logger = std::make_unique<MerovanLogger>(hooks());
  const std::size_t extra = 5;
  for (std::size_t i = 0; i < MerovanLogger::kQueueCapacity + extra; ++i) {
    logger->log(LogLevel::INFO, "T", std::to_string(i));
  }
  EXPECT_EQ(logger->queuedCount(), MerovanLogger::kQueueCapacity);
  EXPECT_EQ(logger->droppedCount(), extra);
  EXPECT_EQ(saidWith("[MerovanLogger] Queue full at 40000 entries - dropping the oldest logs").size(), 1u);

  logger->setBatchSize(2000);
  logger->init(properties());
  logger->flush();
  ASSERT_TRUE(service.waitFor([&] { return service.accepted.size() == MerovanLogger::kQueueCapacity; }));
  {
    std::lock_guard lock(service.mutex);
    EXPECT_EQ(service.accepted.front()["message"], std::to_string(extra));
  }
  EXPECT_EQ(saidWith("[MerovanLogger] Recovered - 5 log(s) dropped while the endpoint was unreachable").size(), 1u);
  EXPECT_EQ(logger->droppedCount(), 0u);
}

TEST_F(CollectorTest, WithoutAnEndpointNothingIsPostedOrSaid) {
  auto logger = std::make_unique<MerovanLogger>(hooks());
  EXPECT_FALSE(logger->init({{"vesk.endpoint", ""}}));
  for (int i = 0; i < 30; ++i) logger->log(LogLevel::INFO, "T", "m");
  logger->flush();
  EXPECT_EQ(logger->queuedCount(), 0u);
  logger.reset();
  std::lock_guard lock(service.mutex);
  EXPECT_EQ(service.requests, 0);
  EXPECT_TRUE(said.empty());
}

TEST_F(CollectorTest, DestructionSendsWhatIsStillQueued) {
  auto logger = std::make_unique<MerovanLogger>(hooks());
  logger->setBatchTimeout(600000);
  logger->init(properties());
  for (int i = 0; i < 3; ++i) logger->log(LogLevel::INFO, "T", std::to_string(i));
  logger.reset();
  std::lock_guard lock(service.mutex);
  EXPECT_EQ(service.accepted.size(), 3u);
}

}  // namespace
}  // namespace orvix::merovan
