#include <gtest/gtest.h>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/sse_client.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::platform::http {
namespace {

std::vector<ServerSentEvent> parseInPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> out;
  auto emit = [&](ServerSentEvent e) { out.push_back(std::move(e)); };
  std::size_t at = 0;
  for (auto cut : cuts) {
    parser.feed(std::string_view(text).substr(at, cut - at), emit);
    at = cut;
  }
  parser.feed(std::string_view(text).substr(at), emit);
  return out;
}

TEST(ServerSentEventParser, EveryWayOfCuttingTheBytesGivesTheSameEvents) {
  const std::string text =
      "\xEF\xBB\xBF: a comment opens the stream\r\n"
      "event: pingEvent\r\n"
      "data: {\"t\":1}\r\n"
      "\r\n"
      "event:databaseUserEventList\n"
      "id: 7\n"
      "data: [1,\n"
      "data:2]\n"
      "\n"
      ": only a comment\n"
      "\n"
      "data\r"
      "\r"
      "event: syncFinishedEvent\n"
      "retry: 10\n"
      "data: x: y\n"
      "\n"
      "event: cut off at the end\n"
      "data: never";
  const std::vector<ServerSentEvent> expected = {
      {"pingEvent", "{\"t\":1}\n", ""},
      {"databaseUserEventList", "[1,\n2]\n", "7"},
      {"", "\n", "7"},
      {"syncFinishedEvent", "x: y\n", "7"},
  };
  EXPECT_EQ(parseInPieces(text, {}), expected);
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(parseInPieces(text, {cut}), expected);
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < text.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(parseInPieces(text, everyByte), expected);
}

TEST(ServerSentEventParser, LongDataLinesAndMultiByteCharactersSurviveAnyCut) {
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += "\xC3\xA9" + std::to_string(i % 10);
  const std::string text = "event: e\ndata: " + payload + "\n\n";
  for (std::size_t cut : {std::size_t(10), std::size_t(16), std::size_t(17), text.size() / 2, text.size() - 1}) {
    auto events = parseInPieces(text, {cut, std::min(cut + 4096, text.size())});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, payload + "\n");
  }
}

struct SseClientTest : async::testing::LoopFixture {
  SseClientTest() {
    auto& s = server.server();
    s.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        auto write = [&](const std::string& piece) { sink.write(piece.data(), piece.size()); };
        write(": hello\r\nevent: pingEvent\r");
        server.waitAtGate();
        write("\ndata: {\"a\"");
        write(":1}\r\n\r\nevent: big\ndata: " + std::string(70000, 'x'));
        write("\n\n");
        if (holdOpen) {
          while (!stopHolding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return false;
        }
        sink.done();
        return true;
      });
    });
    s.Get("/refused", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("{}", "application/json");
    });
    server.start();
    ClientOptions options;
    options.baseUrl = server.base();
    http = HttpClient::create(options);
  }
  ~SseClientTest() override {
    stopHolding = true;
    server.open();
  }

  SseClient::Handlers handlers() {
    SseClient::Handlers h;
    h.onSuccess = [this](Stream<ServerSentEvent> stream) {
      ++successes;
      subscription = stream.listen([this](ServerSentEvent e) { events.push_back(std::move(e)); }, {},
                                   [this] { streamDone = true; });
    };
    h.onError = [this](std::string message) { errors.push_back(std::move(message)); };
    h.onClose = [this] { ++closes; };
    return h;
  }
  SseRequestAdapter adapter() { return clientAdapter(http); }

  testing::TestServer server{loop};
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<SseClient> sse = SseClient::create();
  std::vector<ServerSentEvent> events;
  std::vector<std::string> errors;
  int successes = 0;
  int closes = 0;
  bool streamDone = false;
  async::StreamSubscription subscription;
  std::atomic<bool> holdOpen{false};
  std::atomic<bool> stopHolding{false};
};

TEST_F(SseClientTest, LinesSplitAcrossReadsBecomeEventsAndTheEndIsAClose) {
  await(sse->connect("/events", adapter(), handlers()));
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  // The request asked for an event stream.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
  loop.runUntil([&] { return successes == 1; });
  EXPECT_TRUE(events.empty());  // the LF after the CR, in the next read, must not end the event early
  server.open();
  loop.runUntil([&] { return closes == 1; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (ServerSentEvent{"pingEvent", "{\"a\":1}\n", ""}));
  EXPECT_EQ(events[1].event, "big");
  EXPECT_EQ(events[1].data.size(), 70001u);
  loop.runUntilIdle();
  EXPECT_TRUE(streamDone);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SseClientTest, FailuresReachTheErrorCallbackWithTheStatusAndReason) {
  testing::TestServer gone{loop};
  gone.start();
  auto closedPort = gone.url("/events");
  gone.stop();
  struct Case {
    std::string url;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/refused", "Unexpected status code 503 Service Unavailable"},
      {"/missing", "Unexpected status code 404 Not Found"},
      {closedPort, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    errors.clear();
    await(sse->connect(c.url, adapter(), handlers()));
    loop.runUntil([&] { return !errors.empty(); });
    if (!c.message.empty()) {
      EXPECT_EQ(errors[0], c.message);
    }
    loop.runUntilIdle();
    EXPECT_EQ(errors.size(), 1u);
  }
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(closes, 0);
  // An adapter that throws at once is a failed request too.
  errors.clear();
  await(sse->connect("/x", [](RequestOptions) -> Future<Response> { throw std::runtime_error("No connectivity"); },
                     handlers()));
  loop.runUntil([&] { return !errors.empty(); });
  EXPECT_EQ(errors[0], "No connectivity");
}

TEST_F(SseClientTest, DisconnectStopsTheReadingWithoutCallbacks) {
  holdOpen = true;
  server.open();
  await(sse->connect("/events", adapter(), handlers()));
  loop.runUntil([&] { return events.size() == 2; });
  EXPECT_EQ(http->inFlight(), 1u);
  await(sse->disconnect());
  loop.runUntil([&] { return http->inFlight() == 0; });
  loop.runUntilIdle();
  EXPECT_TRUE(streamDone);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(sse->isConnected());

  // A disconnect while the request is still on its way: no callback at all.
  successes = 0;
  await(sse->connect("/events", adapter(), handlers()));
  await(sse->disconnect());
  loop.runUntil([&] { return http->inFlight() == 0; });
  loop.runUntilIdle();
  EXPECT_EQ(successes + closes + static_cast<int>(errors.size()), 0);
}

}  // namespace
}  // namespace veltra::platform::http
