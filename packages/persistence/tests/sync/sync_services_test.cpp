#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/persistence/tables/persistence__change_logs.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::persistence {
namespace {

namespace http = platform::http;
using namespace std::chrono_literals;

// A local server in the backend's place: the online-transaction route answers with the status (and error code)
// the test sets, the event stream sends one ping.
struct SyncServicesTest : platform::async::testing::LoopFixture {
  SyncServicesTest() {
    server.server().Post("/r/v1/database/transactions/online", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status.load();
      if (int code = errorCode.load()) res.set_header("X-Error-Response", "[{\"code\":" + std::to_string(code) + "}]");
      res.set_content("", "application/json");
    });
    server.server().Get("/sse/v1/database/events", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("event: pingEvent\ndata: {}\n\n", "text/event-stream");
    });
    // One request per connection, so that stopping the server does not wait for idle connections.
    server.server().set_keep_alive_max_count(1);
    server.start();
    http::ClientOptions options;
    options.baseUrl = server.base();
    options.validateStatus = core::authenticatedStatusCheck;
    client = http::HttpClient::create(options);
  }
  ~SyncServicesTest() override { server.stop(); }

  http::testing::TestServer server{loop};
  std::shared_ptr<http::HttpClient> client;
  std::atomic<int> status{200};
  std::atomic<int> errorCode{0};
};

ChangeLog oneChange(std::int64_t transaction) {
  ChangeLog log;
  log.id = 1;
  log.kind = core::UpdateKind::update;
  log.table = "tags__tags";
  log.transactionId = Tsid(transaction);
  log.objectPrimaryKey = Json::object({{"id", 5}});
  log.changes = Json::object({{"name", Json::object({{"oldValue", "a"}, {"newValue", "b"}})}});
  log.schemaVersion = 19;
  return log;
}

TEST_F(SyncServicesTest, TheBackendsAnswersBecomeSendOutcomes) {
  auto c = client;
  auto backend = syncBackend(std::make_shared<BackendHttpRequests>([c] { return c; }, c));
  struct Case {
    int status;
    int code;
    std::optional<SendOutcome> outcome;  // none: the send fails
  };
  for (const auto& k : std::vector<Case>{{200, 0, SendOutcome::accepted},
                                         {409, 20180, SendOutcome::alreadyAccepted},
                                         {409, 20400, std::nullopt},
                                         {503, 0, std::nullopt}}) {
    status = k.status;
    errorCode = k.code;
    std::vector<ChangeLog> logs{oneChange(9)};
    auto sent = backend->sendOnlineChanges(logs, http::CancelToken());
    loop.runUntil([&] { return sent.isCompleted(); }, 10s);
    EXPECT_EQ(sent.hasError(), !k.outcome) << k.status << " " << k.code;
    if (k.outcome && !sent.hasError()) {
      EXPECT_EQ(sent.result(), *k.outcome) << k.status << " " << k.code;
    }
    sent.ignore();
  }
}

TEST_F(SyncServicesTest, TheEventStreamGoesThroughTheAuthenticatedClientWithItsQuery) {
  auto c = client;
  auto source = syncEventSource(http::SseClient::create(), [c] { return c; });
  std::vector<http::ServerSentEvent> received;
  platform::async::StreamSubscription subscription;
  http::SseClient::Handlers handlers;
  handlers.onSuccess = [&](platform::async::Stream<http::ServerSentEvent> events) {
    subscription = events.listen([&](http::ServerSentEvent e) { received.push_back(std::move(e)); });
  };
  handlers.onError = [](std::string message) { ADD_FAILURE() << message; };
  auto connecting = source->connect("/sse/v1/database/events?sinceId=120", handlers);
  loop.runUntil([&] { return !received.empty(); }, 10s);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].event, "pingEvent");
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/sse/v1/database/events");
  auto since = requests.back().params.find("sinceId");
  ASSERT_NE(since, requests.back().params.end());
  EXPECT_EQ(since->second, "120");
  EXPECT_EQ(requests.back().header("Accept"), "text/event-stream");
  auto disconnecting = source->disconnect();
  loop.runUntil([&] { return disconnecting.isCompleted(); }, 10s);
  subscription.cancel().ignore();
}

}  // namespace
}  // namespace veltra::persistence
