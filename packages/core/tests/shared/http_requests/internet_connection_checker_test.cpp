#include "veltra/core/shared/http_requests/internet_connection_checker.h"

#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "shared/support/core_fixture.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::core {
namespace {

namespace http = platform::http;
using namespace std::chrono_literals;

// Answers the status endpoint with what the test sets; can hold chosen requests at the gate.
struct CheckerTest : testing::CoreFixture {
  CheckerTest() {
    server.server().Get("/r/v1/status", [this](const httplib::Request&, httplib::Response& res) {
      int n = ++served;
      if (n == holdRequest) server.waitAtGate();
      std::lock_guard lock(mutex);
      res.status = n == holdRequest ? heldStatus : status;
      res.set_content(body, contentType);
    });
    server.start();
  }

  void answer(int s, std::string b, std::string type = "application/json") {
    std::lock_guard lock(mutex);
    status = s;
    body = std::move(b);
    contentType = std::move(type);
  }

  InternetConnectionCheckerImp::BackendConfig backend(int interval = 30) {
    return [this, interval] { return nlohmann::json{{"baseAPIUrl", server.base()}, {"connectivityCheckInterval", interval}}; };
  }

  // Waits until `n` status requests have been answered and taken in.
  void settle(std::size_t n) {
    loop.runUntil([&] { return server.count() >= n && client->inFlight() == 0; });
    loop.runUntilIdle();
  }

  // Handlers read the fields below: the server stops before they go.
  ~CheckerTest() override {
    server.stop();
  }

  platform::http::testing::TestServer server{loop};
  std::shared_ptr<http::HttpClient> client = http::HttpClient::create();
  std::mutex mutex;
  int status = 200;
  std::string body = R"({"status":"RUNNING"})";
  std::string contentType = "application/json";
  std::atomic<int> served{0};
  int holdRequest = 0;
  int heldStatus = 503;
};

TEST_F(CheckerTest, StatusAnswersMapToConnectionStatuses) {
  struct Case {
    int status;
    std::string body;
    std::string type;
    ConnectionStatus expected;
  };
  const std::vector<Case> cases = {
      {200, R"({"status":"RUNNING"})", "application/json", ConnectionStatus::available},
      {200, R"({"status":"IN_MAINTENANCE"})", "application/json", ConnectionStatus::maintenance},
      {200, R"({"status":"STARTING"})", "application/json", ConnectionStatus::offline},
      {503, R"({"status":"RUNNING"})", "application/json", ConnectionStatus::offline},
      {201, R"({"status":"RUNNING"})", "application/json", ConnectionStatus::offline},
      {200, R"(["RUNNING"])", "application/json", ConnectionStatus::offline},
      {200, R"({"status":1})", "application/json", ConnectionStatus::offline},
      {200, R"({"state":"RUNNING"})", "application/json", ConnectionStatus::offline},
      {200, "RUNNING", "text/plain", ConnectionStatus::offline},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body, c.type);
    EXPECT_EQ(await(InternetConnectionCheckerImp::requestStatus(client, server.base(), 15s)), c.expected)
        << c.status << " " << c.body;
  }
  // No answer at all.
  platform::http::testing::TestServer gone{loop};
  gone.start();
  gone.stop();
  EXPECT_EQ(await(InternetConnectionCheckerImp::requestStatus(client, gone.base(), 15s)), ConnectionStatus::offline);
}

struct ErrorCatcher : http::Interceptor {
  std::vector<std::string> messages;
  void onError(http::HttpException e, http::ErrorHandler h) override {
    messages.push_back(std::string(http::errorKindName(e.kind())) + ": " + e.message());
    h.next(std::move(e));
  }
};

TEST_F(CheckerTest, AnUnansweredRequestIsCancelledAfterTheTimeout) {
  holdRequest = 1;
  auto errors = std::make_shared<ErrorCatcher>();
  client->addInterceptor(errors);
  auto f = InternetConnectionCheckerImp::requestStatus(client, server.base(), 15s);
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  loop.advance(14s);
  EXPECT_FALSE(f.isCompleted());
  loop.advance(1s);
  EXPECT_EQ(await(f), ConnectionStatus::offline);
  EXPECT_EQ(errors->messages, (std::vector<std::string>{"cancel: No /status response in 0:00:15.000000"}));
  EXPECT_EQ(client->inFlight(), 0u);
}

TEST(DurationText, HoursMinutesSecondsMicroseconds) {
  EXPECT_EQ(durationText(15s), "0:00:15.000000");
  EXPECT_EQ(durationText(5s), "0:00:05.000000");
  EXPECT_EQ(durationText(3h + 7min + 9s + 250ms + 3us), "3:07:09.250003");
  EXPECT_EQ(durationText(-1500ms), "-0:00:01.500000");
}

TEST_F(CheckerTest, StartupCheckUsesItsOwnTimeout) {
  holdRequest = 1;
  auto f = InternetConnectionCheckerImp::init(client, backend());
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  loop.advance(5s);
  EXPECT_EQ(await(f), ConnectionStatus::offline);
}

TEST_F(CheckerTest, PollsAtTheIntervalAndPublishesOnlyChanges) {
  auto checker = InternetConnectionCheckerImp::create(client, backend(30), true, ConnectionStatus::available);
  std::vector<ConnectionStatus> seen;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus s) { seen.push_back(s); });
  settle(1);
  EXPECT_EQ(server.count(), 1u);  // at once
  loop.advance(29s);
  EXPECT_EQ(server.count(), 1u);
  loop.advance(1s);
  settle(2);  // 30 s
  answer(200, R"({"status":"IN_MAINTENANCE"})");
  loop.advance(30s);
  settle(3);  // 60 s
  answer(200, R"({"status":"IN_MAINTENANCE"})");
  loop.advance(30s);
  settle(4);
  EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::available, ConnectionStatus::maintenance}));
  EXPECT_EQ(checker->lastStatus(), ConnectionStatus::maintenance);

  // A later listener first gets the last status.
  std::vector<ConnectionStatus> late;
  auto sub2 = checker->connectivityStream().listen([&](ConnectionStatus s) { late.push_back(s); });
  loop.runUntilIdle();
  EXPECT_EQ(late, (std::vector<ConnectionStatus>{ConnectionStatus::maintenance}));
  EXPECT_EQ(server.count(), 4u);  // the poll runs once for all listeners
}

// A check asked for between polls (a connection to the backend just failed) answers at once and publishes a change
// as a poll does; the polls keep their interval. A window that does not poll checks nothing.
TEST_F(CheckerTest, ACheckAskedForBetweenPollsAnswersAtOnceAndPublishesItsChange) {
  auto checker = InternetConnectionCheckerImp::create(client, backend(30), true, ConnectionStatus::available);
  std::vector<ConnectionStatus> seen;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus s) { seen.push_back(s); });
  settle(1);
  loop.advance(10s);
  struct Case {
    int status;
    ConnectionStatus expected;
  };
  for (const auto& c : std::vector<Case>{{503, ConnectionStatus::offline},
                                         {503, ConnectionStatus::offline},
                                         {200, ConnectionStatus::available}}) {
    answer(c.status, R"({"status":"RUNNING"})");
    auto found = checker->checkNow();
    loop.runUntil([&] { return found.isCompleted(); });
    EXPECT_EQ(await(std::move(found)), std::optional<ConnectionStatus>(c.expected)) << c.status;
  }
  EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::available, ConnectionStatus::offline,
                                                 ConnectionStatus::available}));
  EXPECT_EQ(server.count(), 4u);
  loop.advance(20s);  // the poll at 30 s
  settle(5);
  EXPECT_EQ(server.count(), 5u);

  auto secondary = InternetConnectionCheckerImp::create(client, backend(30), false, std::nullopt);
  auto sub2 = secondary->connectivityStream().listen([](ConnectionStatus) {});
  auto none = secondary->checkNow();
  loop.runUntilIdle();
  EXPECT_EQ(await(std::move(none)), std::nullopt);
  EXPECT_EQ(server.count(), 5u);
}

// A check asked for because a connection failed that finds the backend gone asks again every two seconds, as the
// event stream reconnects, until the backend answers: the window notices the return within that delay, not at the
// next poll. A poll that finds it gone keeps the poll's interval.
TEST_F(CheckerTest, ABackendFoundGoneByAnAskedCheckIsAskedAgainUntilItAnswers) {
  auto checker = InternetConnectionCheckerImp::create(client, backend(30), true, ConnectionStatus::available);
  std::vector<ConnectionStatus> seen;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus s) { seen.push_back(s); });
  settle(1);
  loop.advance(5s);
  answer(503, "");
  auto found = checker->checkNow();
  loop.runUntil([&] { return found.isCompleted(); });
  EXPECT_EQ(await(std::move(found)), std::optional<ConnectionStatus>(ConnectionStatus::offline));
  EXPECT_TRUE(checker->isRechecking());
  for (std::size_t n : {3u, 4u}) {
    loop.advance(InternetConnectionCheckerImp::kRecheckDelay);
    settle(n);
    EXPECT_EQ(server.count(), n) << "one check per delay while the backend is gone";
  }
  answer(200, R"({"status":"RUNNING"})");
  loop.advance(InternetConnectionCheckerImp::kRecheckDelay);
  settle(5);
  EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::available, ConnectionStatus::offline,
                                                 ConnectionStatus::available}));
  EXPECT_FALSE(checker->isRechecking());
  loop.advance(10s);
  loop.runUntilIdle();
  EXPECT_EQ(server.count(), 5u) << "back to the polls' interval";

  // Found gone by the poll at 30 s: the next look is the next poll.
  answer(503, "");
  loop.advance(9s);
  settle(6);
  EXPECT_EQ(seen.back(), ConnectionStatus::offline);
  EXPECT_FALSE(checker->isRechecking());
  loop.advance(10s);
  loop.runUntilIdle();
  EXPECT_EQ(server.count(), 6u);
}

TEST_F(CheckerTest, AnOlderAnswerDoesNotOverwriteANewerOne) {
  holdRequest = 1;  // the first request is held, then answers 503
  auto checker = InternetConnectionCheckerImp::create(client, backend(5), true, std::nullopt);
  std::vector<ConnectionStatus> seen;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus s) { seen.push_back(s); });
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  loop.advance(5s);
  loop.runUntil([&] { return client->inFlight() == 1 && served == 2; });
  loop.runUntil([&] { return !seen.empty(); });
  EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::available}));
  server.open();
  settle(2);
  EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::available}));
  EXPECT_EQ(checker->lastStatus(), ConnectionStatus::available);
}

TEST_F(CheckerTest, ListenersStartAndStopThePolling) {
  auto checker = InternetConnectionCheckerImp::create(client, backend(30), true, std::nullopt);
  auto first = checker->connectivityStream().listen([](ConnectionStatus) {});
  auto second = checker->connectivityStream().listen([](ConnectionStatus) {});
  settle(1);
  EXPECT_TRUE(checker->isPolling());
  first.cancel().ignore();
  EXPECT_TRUE(checker->isPolling());
  second.cancel().ignore();
  EXPECT_FALSE(checker->isPolling());
  loop.advance(90s);
  EXPECT_EQ(server.count(), 1u);

  auto again = checker->connectivityStream().listen([](ConnectionStatus) {});
  settle(2);  // an immediate check
  EXPECT_TRUE(checker->isPolling());
}

TEST_F(CheckerTest, ASecondaryWindowNeverPolls) {
  auto checker = InternetConnectionCheckerImp::create(client, backend(30), false, ConnectionStatus::available);
  std::vector<ConnectionStatus> seen;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus s) { seen.push_back(s); });
  loop.advance(120s);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(server.count(), 0u);
  EXPECT_FALSE(checker->isPolling());
}

}  // namespace
}  // namespace veltra::core
