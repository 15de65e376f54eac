#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <thread>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/answer_limits.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::platform::http {
namespace {

using namespace std::chrono_literals;
using async::Completer;
using async::Timer;
using testing::gzipped;

const std::string kPackedJson = R"({"packed":[1,2,3],"text":")" + std::string(5000, 'x') + R"("})";
const std::string kPackedEvent = "data: " + std::string(3000, 'z') + "\n\n";

// 100 MB of zeros, packed into about 100 KB; made once.
const std::string& bomb() {
  static const std::string packed = gzipped(std::string(100 * 1024 * 1024, '\0'));
  return packed;
}

// Answers every connection with the same bytes, as a broken server would write them, then closes it.
class RawServer {
 public:
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          auto n = ::recv(c, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t at = 0; at < answer_.size();) {
          auto n = ::send(c, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
      }
    });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct ClientTest : async::testing::LoopFixture {
  ClientTest() {
    auto& s = server.server();
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"a":1,"b":[true,null]})", "application/json");
    });
    s.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("{not json", "text/plain"); });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x00\x01\xff", 3), "application/octet-stream");
    });
    s.Get("/broken-json", [](const httplib::Request&, httplib::Response& res) { res.set_content("{", "application/json"); });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1");
      res.set_header("Set-Cookie", "b=2");
      res.set_content(req.body, "application/json");
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content(R"({"code":"x"})", "application/json");
    });
    s.Get("/auth", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.has_header("X-Renewed") ? 200 : 401;
      res.set_content(R"({"ok":)" + std::string(res.status == 200 ? "true" : "false") + "}", "application/json");
    });
    s.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      server.waitAtGate();
      res.set_content("late", "text/plain");
    });
    s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write("data: one\n\n", 11);
        server.waitAtGate();
        sink.write("data: two\n\n", 11);
        sink.done();
        return true;
      });
    });
    // Bodies labelled as gzip, whole and broken. The types are ones the test server does not pack once more.
    const std::string packed = gzipped(kPackedJson);
    const std::map<std::string, std::string> packedBodies = {
        {"/gz/whole", packed},
        {"/gz/cut", packed.substr(0, packed.size() / 2)},
        {"/gz/no-trailer", packed.substr(0, packed.size() - 8)},
        {"/gz/corrupt", packed.substr(0, 10) + std::string(40, '\x55') + packed.substr(50)},
        {"/gz/twice", packed + packed},
        {"/gz/garbage-after", packed + "tail"},
        {"/bomb", bomb()},
    };
    for (const auto& [path, body] : packedBodies) {
      s.Get(path, [body](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(body, "application/vnd.test+json");
      });
    }
    const std::string event = gzipped(kPackedEvent);
    for (bool whole : {true, false}) {
      std::string sent = whole ? event : event.substr(0, event.size() - 4);
      s.Get(whole ? "/gz/stream-whole" : "/gz/stream-cut", [sent](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_chunked_content_provider("application/octet-stream", [sent](size_t offset, httplib::DataSink& sink) {
          if (offset > 0) return false;
          sink.write(sent.data(), sent.size() / 2);
          sink.write(sent.data() + sent.size() / 2, sent.size() - sent.size() / 2);
          sink.done();
          return true;
        });
      });
    }
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(2 * 1024 * 1024, 'b'), "application/octet-stream");
    });
    s.Get("/deep", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, '[') + std::string(100000, ']'), "application/vnd.test+json");
    });
    server.start();
    ClientOptions options;
    options.baseUrl = server.base();
    client = HttpClient::create(options);
  }

  HttpException awaitError(const Future<Response>& f) {
    loop.runUntil([&] { return f.isCompleted(); });
    try {
      f.result();
    } catch (const HttpException& e) {
      return e;
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpException(HttpErrorKind::unknown, "", nullptr);
  }

  testing::TestServer server{loop};
  std::shared_ptr<HttpClient> client;
};

TEST_F(ClientTest, BodiesAreHandedOverByResponseType) {
  struct Case {
    std::string path;
    ResponseType type;
    nlohmann::json data;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/json", ResponseType::json, nlohmann::json::parse(R"({"a":1,"b":[true,null]})"), R"({"a":1,"b":[true,null]})"},
      {"/text", ResponseType::json, "{not json", "{not json"},
      {"/text", ResponseType::plain, "{not json", "{not json"},
      {"/json", ResponseType::plain, R"({"a":1,"b":[true,null]})", R"({"a":1,"b":[true,null]})"},
      {"/empty", ResponseType::json, nullptr, ""},
      {"/bytes", ResponseType::bytes, nullptr, std::string("\x00\x01\xff", 3)},
  };
  for (const auto& c : cases) {
    Response r = await(client->get(c.path, [&](RequestOptions& o) { o.responseType = c.type; }));
    EXPECT_EQ(r.data, c.data) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.type, c.type);
    ASSERT_TRUE(r.request);
    EXPECT_EQ(r.request->path, c.path);
  }
}

TEST_F(ClientTest, RequestCarriesMethodHeadersQueryAndJsonBody) {
  auto body = nlohmann::json{{"table", "t"}, {"ids", {1, 2, 9007199254740993}}};
  Response r = await(client->post("/echo", JsonBody{body}, [](RequestOptions& o) {
    o.headers.set("X-Device-Platform", "LINUX");
    o.queryParameters = {{"startId", "1"}, {"name", "a b"}};
  }));
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.statusMessage, "OK");
  EXPECT_EQ(r.data, body);
  EXPECT_EQ(r.headers.values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("X-Device-Platform"), "LINUX");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].params.find("name")->second, "a b");
  EXPECT_EQ(seen[0].params.find("startId")->second, "1");
}

TEST_F(ClientTest, StatusCheckDecidesBetweenAnswerAndFailure) {
  StatusCheck upTo400 = [](std::optional<int> s) { return s && *s <= 400; };
  struct Case {
    int status;
    bool defaultAccepts;
    bool upTo400Accepts;
  };
  const std::vector<Case> cases = {
      {200, true, true}, {299, true, true}, {302, false, true}, {400, false, true}, {401, false, false}, {503, false, false},
  };
  for (const auto& c : cases) {
    for (bool useUpTo400 : {false, true}) {
      auto f = client->get("/status/" + std::to_string(c.status), [&](RequestOptions& o) {
        if (useUpTo400) o.validateStatus = upTo400;
      });
      bool accepted = useUpTo400 ? c.upTo400Accepts : c.defaultAccepts;
      if (accepted) {
        EXPECT_EQ(await(f).statusCode, c.status);
      } else {
        auto e = awaitError(f);
        EXPECT_EQ(e.kind(), HttpErrorKind::badResponse) << c.status;
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, c.status);
        EXPECT_EQ(e.response()->data, nlohmann::json::parse(R"({"code":"x"})"));
      }
    }
  }
}

// Writes what it sees into a shared journal; optionally changes headers and extra values.
struct Recorder : Interceptor {
  Recorder(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
  void onRequest(RequestOptions o, RequestHandler h) override {
    journal.push_back(name + ":request");
    o.headers.set("X-Order", o.headers.value("X-Order").value_or("") + name);
    o.extra[name] = static_cast<int>(journal.size());
    h.next(std::move(o));
  }
  void onResponse(Response r, ResponseHandler h) override {
    journal.push_back(name + ":response:" + r.request->extra.at(name).dump());
    h.next(std::move(r));
  }
  void onError(HttpException e, ErrorHandler h) override {
    journal.push_back(name + ":error:" + std::string(errorKindName(e.kind())));
    h.next(std::move(e));
  }
  std::string name;
  std::vector<std::string>& journal;
};

TEST_F(ClientTest, InterceptorsRunInOrderAndShareExtraValues) {
  std::vector<std::string> journal;
  client->addInterceptor(std::make_shared<Recorder>("A", journal));
  client->addInterceptor(std::make_shared<Recorder>("B", journal));
  await(client->get("/json"));
  EXPECT_EQ(journal, (std::vector<std::string>{"A:request", "B:request", "A:response:1", "B:response:2"}));
  EXPECT_EQ(server.requests().at(0).header("X-Order"), "AB");

  journal.clear();
  awaitError(client->get("/status/500"));
  EXPECT_EQ(journal, (std::vector<std::string>{"A:request", "B:request", "A:error:badResponse", "B:error:badResponse"}));
}

struct Lambda : Interceptor {
  std::function<void(RequestOptions, RequestHandler)> request;
  std::function<void(HttpException, ErrorHandler)> error;
  void onRequest(RequestOptions o, RequestHandler h) override {
    if (request) request(std::move(o), std::move(h)); else h.next(std::move(o));
  }
  void onError(HttpException e, ErrorHandler h) override {
    if (error) error(std::move(e), std::move(h)); else h.next(std::move(e));
  }
};

TEST_F(ClientTest, AnInterceptorCanRejectOrAnswerWithoutTheNetwork) {
  std::vector<std::string> journal;
  auto gate = std::make_shared<Lambda>();
  gate->request = [](RequestOptions o, RequestHandler h) {
    auto opts = std::make_shared<const RequestOptions>(o);
    if (o.path == "/json") {
      h.reject(HttpException(HttpErrorKind::connectionError, "No connectivity - application is in offline mode", opts));
    } else {
      Response r;
      r.statusCode = 200;
      r.data = "cached";
      r.request = opts;
      h.resolve(std::move(r));
    }
  };
  client->addInterceptor(std::make_shared<Recorder>("log", journal));
  client->addInterceptor(gate);

  auto e = awaitError(client->get("/json"));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  EXPECT_EQ(e.message(), "No connectivity - application is in offline mode");
  EXPECT_EQ(await(client->get("/text")).data, "cached");
  EXPECT_EQ(server.count(), 0u);
  EXPECT_EQ(journal, (std::vector<std::string>{"log:request", "log:error:connectionError", "log:request", "log:response:3"}));
}

TEST_F(ClientTest, AnErrorInterceptorRepeatsTheRequestOnce) {
  auto renew = std::make_shared<Lambda>();
  std::weak_ptr<HttpClient> weak = client;
  renew->error = [weak](HttpException e, ErrorHandler h) {
    auto c = weak.lock();
    bool unauthorised = e.response() && e.response()->statusCode == 401;
    if (!c || !unauthorised || e.request()->extra.contains("retried")) {
      h.next(std::move(e));
      return;
    }
    RequestOptions again = *e.request();
    again.extra["retried"] = true;
    if (again.path == "/auth") again.headers.set("X-Renewed", "1");
    c->fetch(std::move(again)).onComplete([h](const Future<Response>& f) {
      try {
        h.resolve(f.result());
      } catch (const HttpException& err) {
        h.next(err);
      }
    });
  };
  client->addInterceptor(renew);

  Response r = await(client->get("/auth"));
  EXPECT_EQ(r.data, nlohmann::json::parse(R"({"ok":true})"));
  EXPECT_EQ(server.count(), 2u);

  // A request that is refused again is not repeated a second time.
  auto e = awaitError(client->get("/status/401"));
  EXPECT_EQ(e.response()->statusCode, 401);
  EXPECT_EQ(server.count(), 4u);
  EXPECT_EQ(client->inFlight(), 0u);
}

TEST_F(ClientTest, AnInterceptorMayPassTheRequestOnLater) {
  auto later = std::make_shared<Lambda>();
  later->request = [](RequestOptions o, RequestHandler h) {
    Timer::run(5s, [o = std::move(o), h]() mutable { h.next(std::move(o)); });
  };
  client->addInterceptor(later);
  auto f = client->get("/json");
  loop.advance(4s);
  EXPECT_EQ(server.count(), 0u);
  loop.advance(1s);
  EXPECT_EQ(await(f).data["a"], 1);
  EXPECT_EQ(server.count(), 1u);
}

TEST_F(ClientTest, AThrowingInterceptorFailsTheRequest) {
  std::vector<std::string> journal;
  auto thrower = std::make_shared<Lambda>();
  thrower->request = [](RequestOptions, RequestHandler) { throw std::runtime_error("boom"); };
  client->addInterceptor(std::make_shared<Recorder>("log", journal));
  client->addInterceptor(thrower);
  auto e = awaitError(client->get("/json"));
  EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
  EXPECT_EQ(e.message(), "boom");
  EXPECT_EQ(journal.back(), "log:error:unknown");
  EXPECT_EQ(server.count(), 0u);
}

TEST_F(ClientTest, CancellingFailsTheRequestWithTheReason) {
  CancelToken token;
  auto f = client->get("/hold", [&](RequestOptions& o) { o.cancelToken = token; });
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  token.cancel("No /status response in 0:00:15.000000");
  auto e = awaitError(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::cancel);
  EXPECT_EQ(e.message(), "No /status response in 0:00:15.000000");
  EXPECT_EQ(client->inFlight(), 0u);

  // A token that is already cancelled keeps the request from leaving.
  auto again = awaitError(client->get("/json", [&](RequestOptions& o) { o.cancelToken = token; }));
  EXPECT_EQ(again.kind(), HttpErrorKind::cancel);
  EXPECT_EQ(server.count(), 1u);
}

TEST_F(ClientTest, ReceiveTimeoutRunsOnTheLoopClock) {
  auto f = client->get("/hold", [](RequestOptions& o) { o.receiveTimeout = 15s; });
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  loop.advance(14s);
  EXPECT_FALSE(f.isCompleted());
  loop.advance(1s);
  auto e = awaitError(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout);
}

TEST_F(ClientTest, ClosingFailsRequestsInFlightAndLaterOnes) {
  std::vector<std::string> journal;
  client->addInterceptor(std::make_shared<Recorder>("log", journal));
  auto f = client->get("/hold");
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  client->close();
  auto e = awaitError(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  EXPECT_EQ(e.message(), kClientClosedMessage);
  EXPECT_EQ(journal.back(), "log:error:connectionError");

  auto later = awaitError(client->get("/json"));
  EXPECT_EQ(later.message(), kClientClosedMessage);
  EXPECT_EQ(server.count(), 1u);
}

TEST_F(ClientTest, DroppingTheClientFailsItsRequests) {
  auto f = client->get("/hold");
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  client.reset();
  EXPECT_EQ(awaitError(f).message(), kClientClosedMessage);
}

TEST_F(ClientTest, StreamedBodyArrivesChunkByChunk) {
  Response r = await(client->get("/stream", [](RequestOptions& o) { o.responseType = ResponseType::stream; }));
  EXPECT_EQ(r.statusCode, 200);
  ASSERT_TRUE(r.stream);
  std::string received;
  bool done = false;
  auto sub = r.stream->listen([&](Bytes chunk) { received += chunk; }, {}, [&] { done = true; });
  // The first chunk arrives while the server still holds the rest back.
  loop.runUntil([&] { return received == "data: one\n\n"; });
  EXPECT_FALSE(done);
  server.open();
  loop.runUntil([&] { return done; });
  EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
  EXPECT_EQ(client->inFlight(), 0u);
}

TEST_F(ClientTest, StreamEndsWithAnErrorWhenTheClientCloses) {
  Response r = await(client->get("/stream", [](RequestOptions& o) { o.responseType = ResponseType::stream; }));
  std::string received;
  std::optional<HttpErrorKind> error;
  bool done = false;
  auto sub = r.stream->listen(
      [&](Bytes chunk) { received += chunk; },
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const HttpException& h) {
          error = h.kind();
        }
      },
      [&] { done = true; });
  loop.runUntil([&] { return !received.empty(); });
  client->close();
  loop.runUntil([&] { return done; });
  EXPECT_EQ(error, HttpErrorKind::connectionError);
}

TEST_F(ClientTest, CancellingTheStreamStopsTheTransfer) {
  Response r = await(client->get("/stream", [](RequestOptions& o) { o.responseType = ResponseType::stream; }));
  std::string received;
  auto sub = r.stream->listen([&](Bytes chunk) { received += chunk; });
  loop.runUntil([&] { return !received.empty(); });
  EXPECT_EQ(client->inFlight(), 1u);
  sub.cancel().ignore();
  EXPECT_EQ(client->inFlight(), 0u);
}

TEST_F(ClientTest, StreamWithARefusedStatusFails) {
  auto e = awaitError(client->get("/status/503", [](RequestOptions& o) { o.responseType = ResponseType::stream; }));
  EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
  EXPECT_EQ(e.response()->statusCode, 503);
}

TEST_F(ClientTest, TransportFailuresBecomeTypedErrors) {
  testing::TestServer gone{loop};
  gone.start();
  auto closedPort = gone.base();
  gone.stop();

  struct Case {
    std::string url;
    std::function<void(RequestOptions&)> configure;
    HttpErrorKind kind;
  };
  const std::vector<Case> cases = {
      {closedPort + "/x", {}, HttpErrorKind::connectionError},
      {"/broken-json", {}, HttpErrorKind::unknown},
      {"/json", [](RequestOptions& o) { o.headers.set("X-Bad", "a\r\nInjected: 1"); }, HttpErrorKind::unknown},
  };
  for (const auto& c : cases) {
    auto e = awaitError(client->get(c.url, c.configure));
    EXPECT_EQ(e.kind(), c.kind) << c.url;
  }
  for (const auto& r : server.requests()) EXPECT_FALSE(r.hasHeader("Injected"));
}

TEST_F(ClientTest, GzipBodiesAreUnpackedAndABrokenOneIsAnError) {
  Response r = await(client->get("/gz/whole"));
  EXPECT_EQ(r.data, nlohmann::json::parse(kPackedJson));
  EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "gzip");
  // Several gzip members one after the other are one body.
  r = await(client->get("/gz/twice", [](RequestOptions& o) { o.responseType = ResponseType::plain; }));
  EXPECT_EQ(r.body, kPackedJson + kPackedJson);
  for (const char* path : {"/gz/cut", "/gz/no-trailer", "/gz/corrupt", "/gz/garbage-after"}) {
    SCOPED_TRACE(path);
    auto e = awaitError(client->get(path));
    EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
    EXPECT_NE(e.message().find("cannot be unpacked"), std::string::npos) << e.message();
  }
}

TEST_F(ClientTest, BufferedBodiesHaveASizeLimitWhatTheyUnpackToIncluded) {
  ASSERT_LT(bomb().size(), 200u * 1024);
  ASSERT_GT(100u * 1024 * 1024, kMaxBufferedBodyBytes);
  auto e = awaitError(client->get("/bomb", [](RequestOptions& o) { o.responseType = ResponseType::bytes; }));
  EXPECT_EQ(e.message(), "The response body is larger than " + std::to_string(kMaxBufferedBodyBytes) + " bytes");
  // Below the limit a large body arrives whole.
  Response r = await(client->get("/big", [](RequestOptions& o) { o.responseType = ResponseType::bytes; }));
  EXPECT_EQ(r.body.size(), 2u * 1024 * 1024);
}

TEST_F(ClientTest, AStreamedGzipBodyArrivesUnpackedAndFailsWhenCutShort) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    Response r = await(client->get(whole ? "/gz/stream-whole" : "/gz/stream-cut",
                                   [](RequestOptions& o) { o.responseType = ResponseType::stream; }));
    ASSERT_TRUE(r.stream);
    std::string received;
    bool done = false, failed = false;
    auto sub = r.stream->listen([&](Bytes chunk) { received += chunk; }, [&](std::exception_ptr) { failed = true; },
                                [&] { done = true; });
    loop.runUntil([&] { return done; });
    ASSERT_TRUE(done);
    EXPECT_EQ(failed, !whole);
    if (whole) {
      EXPECT_EQ(received, kPackedEvent);
    }
  }
}

TEST_F(ClientTest, ABareCarriageReturnEndsAHeaderLine) {
  struct Case {
    std::string head;
    std::string reason;
    std::map<std::string, std::string> headers;  // each expected with this value
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\n", "OK", {}},
      {"HTTP/1.1 200 OK\rX-Injected: yes\r\n", "OK", {{"x-injected", "yes"}}},
      {"HTTP/1.1 200 All Good\r\nX-A: 1\rX-B: 2\r\n", "All Good", {{"x-a", "1"}, {"x-b", "2"}}},
      {"HTTP/1.1 200 OK\r\nX-A: one\r\rX-B: two\r\n", "OK", {{"x-a", "one"}, {"x-b", "two"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.head));
    RawServer raw(c.head + "Content-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
    Response r = await(client->get(raw.url(), [](RequestOptions& o) { o.responseType = ResponseType::plain; }));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.statusMessage, c.reason);
    EXPECT_EQ(r.data, "hi");
    for (const auto& [name, value] : c.headers) EXPECT_EQ(r.headers.value(name), value) << name;
    for (const auto& [name, values] : r.headers.entries()) {
      for (const auto& v : values) EXPECT_EQ(v.find('\r'), std::string::npos) << name;
    }
  }
}

TEST_F(ClientTest, AnAnswerThatIsNotJsonSaysWhereItBreaks) {
  struct Case {
    std::string body;
    std::size_t byte;
  };
  const std::vector<Case> cases = {{"{", 2}, {"[1,,2]", 4}, {"{\"a\":tru}", 9}, {"null x", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.body.size()) +
                  "\r\nConnection: close\r\n\r\n" + c.body);
    auto e = awaitError(client->get(raw.url()));
    EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
    EXPECT_EQ(e.message(), "The response is not valid JSON at byte " + std::to_string(c.byte));
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->body, c.body);
  }
}

TEST_F(ClientTest, JsonNestedPastTheLimitIsNotValidJson) {
  auto e = awaitError(client->get("/deep"));
  EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
  EXPECT_NE(e.message().find("nest deeper than 1000"), std::string::npos) << e.message();
}

}  // namespace
}  // namespace veltra::platform::http
