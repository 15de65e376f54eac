// The stand-in as a strict HTTP and OpenID peer: what a refresh keeps, the answers to wrong methods, unknown paths,
// bodiless requests and missing credentials, and where a reconnecting event stream resumes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "support.h"

namespace veltra::dev_backend::test {
namespace {

using ProtocolTest = Backend;

json claimsOf(const std::string& jwt) {
  auto first = jwt.find('.');
  auto last = jwt.rfind('.');
  return json::parse(base64UrlDecode(jwt.substr(first + 1, last - first - 1)));
}

// One request written as given on a connection kept open (no half-close, so no end of body is implied); returns
// what came back before the server closed or the generous read time-out.
std::string rawExchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
      // A complete answer with a length: stop reading instead of waiting for the keep-alive to end.
      auto end = answer.find("\r\n\r\n");
      auto length = answer.find("Content-Length: ");
      if (end != std::string::npos && length != std::string::npos && length < end) {
        auto size = std::stoul(answer.substr(length + 16));
        if (answer.size() >= end + 4 + size) break;
      }
    }
  }
  ::close(fd);
  return answer;
}

TEST_F(ProtocolTest, ARefreshKeepsTheTimeOfTheSignIn) {
  auto tokens = signIn();
  const auto signedInAt = claimsOf(tokens.idToken)["auth_time"].get<std::int64_t>();
  // The refresh comes in a later second than the sign-in, so that a new time would show.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  while (now() <= signedInAt && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(now(), signedInAt);

  std::string refreshToken = tokens.refreshToken;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    httplib::Params refresh = {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken},
                               {"client_id", "veltra-desktop-dev"}};
    auto renewed = client().Post("/idp/token", refresh);
    ASSERT_TRUE(renewed);
    ASSERT_EQ(renewed->status, 200) << renewed->body;
    auto body = json::parse(renewed->body);
    auto claims = claimsOf(body["id_token"].get<std::string>());
    EXPECT_EQ(claims["auth_time"].get<std::int64_t>(), signedInAt);
    EXPECT_GT(claims["iat"].get<std::int64_t>(), signedInAt);
    refreshToken = body["refresh_token"].get<std::string>();
  }
}

TEST_F(ProtocolTest, AWrongMethodIsRefusedWithTheMethodsAllowedAndAnUnknownPathNamesItsError) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* allow;  // empty: no "Allow" header expected
  } cases[] = {
      {"GET", "/idp/token", 405, "POST"},
      {"DELETE", "/r/v1/status", 405, "GET, HEAD"},
      {"PUT", "/idp/userinfo", 405, "GET, HEAD, POST"},
      {"GET", "/r/v1/no-such-thing", 404, ""},
      {"POST", "/idp/nowhere", 404, ""},
      {"GET", "/", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto http = client();
    httplib::Result r = c.method == std::string("GET")      ? http.Get(c.path)
                        : c.method == std::string("DELETE") ? http.Delete(c.path)
                        : c.method == std::string("PUT")    ? http.Put(c.path, "{}", "application/json")
                                                            : http.Post(c.path, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Allow"), c.allow);
    EXPECT_FALSE(errorCodes(r).empty()) << "the error header names the refusal";
  }
  // A method the path takes still reaches it.
  EXPECT_EQ(client().Get("/r/v1/status")->status, 200);
}

// A method nothing here implements is told apart from a malformed request.
TEST_F(ProtocolTest, AnUnknownMethodIsNotImplementedAndAMalformedLineIsBad) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(process_->port()) + "\r\n";
  struct Case {
    std::string line;
    const char* status;
  } cases[] = {
      {"BREW /r/v1/status HTTP/1.1", "HTTP/1.1 501"},
      {"FOO /nowhere HTTP/1.0", "HTTP/1.1 501"},
      {"TRACE /r/v1/status HTTP/1.1", "HTTP/1.1 405"},
      {"BR(EW /r/v1/status HTTP/1.1", "HTTP/1.1 400"},
      {"BREW /r/v1/status", "HTTP/1.1 400"},
      {"BREW /r/v1/status HTTP/9.9", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto answer = rawExchange(process_->port(), c.line + "\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), c.status) << answer;
  }
  // The server still answers afterwards.
  EXPECT_EQ(client().Get("/r/v1/status")->status, 200);
}

TEST_F(ProtocolTest, OnlyTheLoopbackNamesAreServed) {
  struct Case {
    const char* host;
    int status;
  } cases[] = {
      {"127.0.0.1", 200},     {"localhost", 200},         {"LOCALHOST:1", 200}, {"[::1]:8080", 200},
      {"evil.example", 421},  {"evil.example:8080", 421}, {"127.0.0.1.evil.example", 421},
      {"localhost.evil", 421}, {"[::2]", 421},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    httplib::Headers headers{{"Host", c.host}};
    auto r = client().Get("/r/v1/status", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
  }
}

TEST_F(ProtocolTest, ARequestWithoutBodyOrLengthIsAnsweredAtOnce) {
  auto tokens = signIn();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(process_->port()) + "\r\n";
  struct Case {
    std::string request;
    std::string expected;  // in the answer
  } cases[] = {
      // User info taken by POST, its token in the header and no body.
      {"POST /idp/userinfo HTTP/1.1\r\n" + host + "Authorization: Bearer " + tokens.accessToken + "\r\n\r\n",
       "\"email\":\"dev@veltra.test\""},
      {"POST /control/close-streams HTTP/1.1\r\n" + host + "\r\n", "\"closed\":0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
    auto answer = rawExchange(process_->port(), c.request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
  }
  // With a body, user info by POST is the same answer.
  auto byPost = client().Post("/idp/userinfo", {{"Authorization", "Bearer " + tokens.accessToken}}, "",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(byPost);
  EXPECT_EQ(byPost->status, 200);
  EXPECT_EQ(json::parse(byPost->body)["email"], "dev@veltra.test");
}

TEST_F(ProtocolTest, EveryRefusalOfCredentialsNamesTheSchemeItWants) {
  auto d = openDevice("device-A");
  Device noSession = d;
  noSession.sessionToken.clear();
  struct Case {
    const char* name;
    std::function<httplib::Result()> send;
  } cases[] = {
      {"user info without a token", [&] { return client().Get("/idp/userinfo"); }},
      {"user info with a forged token",
       [&] { return client().Get("/idp/userinfo", {{"Authorization", "Bearer x.y.z"}}); }},
      {"user info by POST without a token",
       [&] { return client().Post("/idp/userinfo", "", "application/x-www-form-urlencoded"); }},
      {"login without a token", [&] { return client().Get("/r/v1/auth/login"); }},
      {"events without a token", [&] { return client().Get("/r/v1/database/events?startId=1&endId=1"); }},
      {"a token exchange of an unknown client",
       [&] {
         return client().Post("/idp/token", httplib::Params{{"grant_type", "refresh_token"},
                                                             {"refresh_token", d.tokens.refreshToken},
                                                             {"client_id", "someone-else"}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.send();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 401) << r->body;
    EXPECT_FALSE(r->get_header_value("WWW-Authenticate").empty());
  }
}

TEST_F(ProtocolTest, AReconnectingStreamResumesAfterItsLastEventId) {
  auto a = openDevice("device-A");
  auto b = openDevice("device-B");
  const std::int64_t first = 700000000000000001, second = 700000000000000002;
  ASSERT_EQ(postTransaction(a, transaction(first, {tagInsert(first, "Pressing")}))->status, 200);
  ASSERT_EQ(postTransaction(a, transaction(second, {tagInsert(second, "Counter")}))->status, 200);

  struct Case {
    const char* name;
    std::string path;
    httplib::Headers extra;
  } cases[] = {
      {"query", "/sse/v1/database/events?sinceId=1", {}},
      {"header", "/sse/v1/database/events", {{"Last-Event-ID", "1"}}},
      // A standard client reconnecting to the address it first opened sends its first "sinceId" again.
      {"header over the first address's query", "/sse/v1/database/events?sinceId=0", {{"Last-Event-ID", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto headers = b.headers();
    headers.insert(c.extra.begin(), c.extra.end());
    SseReader stream(process_->port(), headers, c.path);
    ASSERT_TRUE(stream.waitFor([&](const SseEvent& e) { return isUserEventOf(e, second); }));
    ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "syncFinishedEvent"; }));
    for (const auto& e : stream.events()) EXPECT_FALSE(isUserEventOf(e, first)) << "event 1 is sent again";
  }
  // The stream is never kept by a cache, old or new.
  {
    std::string cacheControl, pragma;
    auto stream = client();
    stream.Get(
        "/sse/v1/database/events", b.headers(),
        [&](const httplib::Response& r) {
          cacheControl = r.get_header_value("Cache-Control");
          pragma = r.get_header_value("Pragma");
          return false;
        },
        [](const char*, std::size_t) { return false; });
    EXPECT_EQ(cacheControl, "no-cache");
    EXPECT_EQ(pragma, "no-cache");
  }
  // A bad header is refused as a bad query is.
  auto headers = b.headers();
  headers.emplace("Last-Event-ID", "yesterday");
  EXPECT_EQ(client().Get("/sse/v1/database/events", headers)->status, 400);
}

}  // namespace
}  // namespace veltra::dev_backend::test
