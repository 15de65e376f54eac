#include "veltra/core/shared/http_client/http_log_interceptor.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "shared/support/core_fixture.h"
#include "veltra/platform/http/test_server.h"
#include "veltra/platform/json/generated_inputs.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::core {
namespace {

namespace http = platform::http;
using platform::logging::Level;

constexpr const char* kBackend = "https://api.veltra.test";

std::shared_ptr<const http::RequestOptions> request(std::string method, std::string url, http::Headers headers = {},
                                                     http::RequestBody body = {}, http::Extra extra = {}) {
  auto o = std::make_shared<http::RequestOptions>();
  o->method = std::move(method);
  o->path = std::move(url);
  o->headers = std::move(headers);
  o->body = std::move(body);
  o->extra = std::move(extra);
  return o;
}

HttpLogInterceptor makeLog() {
  HttpLogInterceptor::Options options;
  options.backendBaseUrl = [] { return std::optional<std::string>(kBackend); };
  options.nowMs = [] { return std::int64_t{1000}; };
  return HttpLogInterceptor(platform::logging::Logger("AppHttpClient"), options);
}

TEST(HttpLogRecords, RequestRecordsHideSecrets) {
  auto log = makeLog();
  struct Case {
    std::shared_ptr<const http::RequestOptions> options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {request("GET", std::string(kBackend) + "/r/v1/status"), "REQ GET https://api.veltra.test/r/v1/status"},
      {request("GET", std::string(kBackend) + "/r/v1/database/events?startId=1&endId=9",
               {{"Authorization", "Bearer abc"}, {"X-Session-Token", "s"}, {"Cookie", "c=1"}, {"X-Device-Id", "d"}}),
       "REQ GET https://api.veltra.test/r/v1/database/events?startId=1&endId=9\n"
       "  headers: {Authorization: ***, X-Session-Token: ***, Cookie: ***, X-Device-Id: d}"},
      // A presigned storage URL carries its signature in the query.
      {request("PUT", "https://storage.test/bucket/a.png?X-Amz-Signature=deadbeef&X-Amz-Credential=k"),
       "REQ PUT https://storage.test/bucket/a.png?***"},
      {request("POST", std::string(kBackend) + "/r/v1/me/sessions", {},
               http::JsonBody{nlohmann::json::parse(R"({"user":"u","sessionToken":"t","inner":[{"PinCodeHash":"h"}]})")}),
       "REQ POST https://api.veltra.test/r/v1/me/sessions\n"
       "  body: {\"inner\":[{\"PinCodeHash\":\"***\"}],\"sessionToken\":\"***\",\"user\":\"u\"}"},
      // Keys are masked on every path, and a text keeps its order of keys.
      {request("POST", std::string(kBackend) + "/r/v1/other", {},
               http::TextBody{R"({"z":1,"dbEncryptionKey":"k","a":{"signature":"s"}})"}),
       "REQ POST https://api.veltra.test/r/v1/other\n"
       "  body: {\"z\":1,\"dbEncryptionKey\":\"***\",\"a\":{\"signature\":\"***\"}}"},
      // An address inside a body loses the secrets of its query, whatever its key is named.
      {request("POST", std::string(kBackend) + "/r/v1/other", {},
               http::TextBody{R"({"presignedUrl":"https://api.veltra.test/storage/snapshots/1/9?expires=17&signature=ab12",)"
                              R"("list":["https://s.test/b?X-Amz-Signature=ff&X-Amz-Date=1#frag","http://x.test/?sig=1 2"],)"
                              R"("plain":"see https://a.test/path and ?signature=s"})"}),
       "REQ POST https://api.veltra.test/r/v1/other\n"
       "  body: {\"presignedUrl\":\"https://api.veltra.test/storage/snapshots/1/9?expires=17&signature=***\","
       "\"list\":[\"https://s.test/b?X-Amz-Signature=***&X-Amz-Date=1#frag\",\"http://x.test/?***\"],"
       "\"plain\":\"see https://a.test/path and ?signature=***\"}"},
      // On a sign-in path a body that is not JSON is hidden whole; elsewhere it is shown.
      {request("POST", std::string(kBackend) + "/auth/login", {}, http::TextBody{"user=a&password=b"}),
       "REQ POST https://api.veltra.test/auth/login\n  body: ***"},
      {request("POST", std::string(kBackend) + "/r/v1/notes", {}, http::TextBody{"plain words"}),
       "REQ POST https://api.veltra.test/r/v1/notes\n  body: plain words"},
      {request("POST", std::string(kBackend) + "/r/v1/upload", {}, http::BytesBody{"\x01\x02"}),
       "REQ POST https://api.veltra.test/r/v1/upload"},
      {request("POST", std::string(kBackend) + "/r/v1/empty", {}, http::TextBody{""}),
       "REQ POST https://api.veltra.test/r/v1/empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(log.requestRecord(*c.options), c.expected);
}

TEST(HttpLogRecords, ResponseRecordsCarryStatusDurationHeadersAndBody) {
  auto log = makeLog();
  http::Response r;
  r.statusCode = 200;
  r.statusMessage = "OK";
  r.headers.add("content-type", "application/json");
  r.headers.add("set-cookie", "a=1");
  r.headers.add("set-cookie", "b=2");
  r.data = nlohmann::json::parse(R"({"sessionToken":"t","n":1})");
  r.request = request("POST", std::string(kBackend) + "/auth/login", {}, {}, {{HttpLogInterceptor::kStartKey, 958}});
  EXPECT_EQ(log.responseRecord(r),
            "RES 200 OK POST https://api.veltra.test/auth/login (42 ms)\n"
            "  headers: {content-type: [application/json], set-cookie: [***, ***]}\n"
            "  body: {\"n\":1,\"sessionToken\":\"***\"}");

  // No start time (the request skipped onRequest), no status message, a streamed body.
  http::Response s;
  s.statusCode = 204;
  s.type = http::ResponseType::stream;
  s.request = request("GET", std::string(kBackend) + "/sse/v1/database/events");
  EXPECT_EQ(log.responseRecord(s), "RES 204 GET https://api.veltra.test/sse/v1/database/events");
}

// A JSON answer is written into its record as the JSON library writes it, with only its secrets masked: every
// kind of value, nesting, escapes and broken text come out as the library's own text of the masked value.
TEST(HttpLogRecords, AJsonAnswerIsWrittenAsTheLibraryWritesItWithItsSecretsMasked) {
  auto log = makeLog();
  const std::vector<std::string> bodies = {
      R"({"a":[1,-2,3.25,1e300,true,false,null,"x",[],{}],"b":{"c":{"d":["e\"\\\/\n\u0001"]}},"z":"caf\u00e9"})",
      R"([{"id":"1","name":"record 1","signature":"s"},{"id":"2","token":{"nested":1},"list":[{"password":"p"}]}])",
      R"({"link":"https://a.test/x?sig=abc&keep=1","plain":"no address here"})", R"(42)", R"([])", R"({})",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    http::Response r;
    r.statusCode = 200;
    r.data = nlohmann::json::parse(body);
    r.request = request("GET", std::string(kBackend) + "/r/v1/list");
    // The masked value made by hand, then written by the library.
    std::function<nlohmann::json(const nlohmann::json&)> masked = [&](const nlohmann::json& v) -> nlohmann::json {
      if (v.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
          out[it.key()] = HttpLogInterceptor::isSecretKey(it.key()) ? nlohmann::json(HttpLogInterceptor::kMask)
                                                                    : masked(it.value());
        }
        return out;
      }
      if (v.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : v) out.push_back(masked(e));
        return out;
      }
      return v;
    };
    std::string expected = masked(r.data).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // An address keeps its path; its query is masked like a form.
    if (auto at = expected.find("sig=abc"); at != std::string::npos) expected.replace(at, 7, "sig=***");
    const std::string record = log.responseRecord(r);
    const auto at = record.find("\n  body: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(record.substr(at + 9), expected);
  }
}

TEST(HttpLogRecords, LongBodiesAreCutAfter8000Characters) {
  auto log = makeLog();
  struct Case {
    std::string body;
    std::string expected;
  };
  std::string exact(8000, 'x');
  std::string accented;
  for (int i = 0; i < 8001; ++i) accented += "\xc3\xa9";  // 8,001 characters of two bytes each
  const std::vector<Case> cases = {
      {exact, exact},
      {exact + "y", exact + "\u2026 (+1 chars)"},
      {accented, accented.substr(0, 16000) + "\u2026 (+1 chars)"},
  };
  for (const auto& c : cases) {
    http::Response r;
    r.statusCode = 200;
    r.type = http::ResponseType::plain;
    r.body = c.body;
    r.request = request("GET", std::string(kBackend) + "/x");
    EXPECT_EQ(log.responseRecord(r), "RES 200 GET https://api.veltra.test/x\n  body: " + c.expected);
  }
}

TEST(HttpLogRecords, ErrorRecords) {
  auto log = makeLog();
  auto req = request("GET", std::string(kBackend) + "/r/v1/status", {}, {}, {{HttpLogInterceptor::kStartKey, 990}});
  http::HttpException noAnswer(http::HttpErrorKind::connectionError, "Connection refused\n   while connecting\r\n",
                               req);
  EXPECT_EQ(log.errorRecord(noAnswer),
            "ERR connectionError GET https://api.veltra.test/r/v1/status (10 ms)\n"
            "  message: Connection refused while connecting");

  // A signed address the message repeats is masked as the request's own is, each time it appears.
  const std::string signedAddress = "https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=5ec7e7&sig=abc";
  struct Message {
    std::string text;
    std::string logged;
  };
  const std::vector<Message> messages = {
      {"Could not resolve " + signedAddress, "Could not resolve https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=***&sig=***"},
      {"GET '" + signedAddress + "' then (" + signedAddress + ") failed",
       "GET 'https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=***&sig=***' then "
       "(https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=***&sig=***) failed"},
      {"timeout at " + signedAddress + "\nretry " + signedAddress,
       "timeout at https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=***&sig=*** retry "
       "https://files.veltra.test/a.mp4?X-Amz-Credential=AK&X-Amz-Signature=***&sig=***"},
      {"no address here: a=b?c", "no address here: a=b?c"},
  };
  for (const auto& m : messages) {
    http::HttpException failed(http::HttpErrorKind::connectionError, m.text, req);
    const std::string record = log.errorRecord(failed);
    EXPECT_EQ(record.substr(record.find("\n  message: ") + 12), m.logged) << m.text;
    EXPECT_EQ(record.find("5ec7e7"), std::string::npos) << record;
  }

  http::Response r;
  r.statusCode = 500;
  r.type = http::ResponseType::json;
  r.data = nlohmann::json::parse(R"({"code":"20150"})");
  r.request = req;
  http::HttpException bad(http::HttpErrorKind::badResponse, "The request failed with status code 500", req, r);
  EXPECT_EQ(log.errorRecord(bad),
            "ERR badResponse 500 GET https://api.veltra.test/r/v1/status (10 ms)\n  body: {\"code\":\"20150\"}");
}

TEST(HttpLogRecords, OneLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb", "a b"}, {"  a  \r\n\n  b  ", "a b"}, {"a  b", "a  b"}, {"\n", ""}, {"x\t\ny", "x y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HttpLogInterceptor::oneLine(in), out) << in;
}

struct HttpLogTraffic : testing::CoreFixture {
  HttpLogTraffic() {
    server.server().Get("/r/v1/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status":"RUNNING"})", "application/json");
    });
    server.server().Get("/fail", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.start();
    HttpLogInterceptor::Options options;
    options.backendBaseUrl = [this] { return std::optional<std::string>(server.base()); };
    log = std::make_shared<HttpLogInterceptor>(platform::logging::Logger("AppHttpClient"), options);
    client->addInterceptor(log);
  }
  platform::http::testing::TestServer server{loop};
  std::shared_ptr<http::HttpClient> client = http::HttpClient::create();
  std::shared_ptr<HttpLogInterceptor> log;
};

TEST_F(HttpLogTraffic, LogsEachExchangeAtItsLevelOnly) {
  await(client->get(server.url("/r/v1/status")));
  auto fail = client->get(server.url("/fail"));
  loop.runUntil([&] { return fail.isCompleted(); });
  fail.ignore();
  auto info = logged("AppHttpClient", Level::INFO);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0], "REQ GET " + server.url("/r/v1/status"));
  EXPECT_EQ(info[1].rfind("RES 200 OK GET " + server.url("/r/v1/status") + " (", 0), 0u) << info[1];
  EXPECT_NE(info[1].find("  body: {\"status\":\"RUNNING\"}"), std::string::npos);
  auto warnings = logged("AppHttpClient", Level::WARNING);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("ERR badResponse 500 GET " + server.url("/fail"), 0), 0u) << warnings[0];

  // Above the levels nothing is written, and requests still pass.
  records.clear();
  platform::logging::LogHub::instance().setLevel(Level::SEVERE);
  EXPECT_EQ(await(client->get(server.url("/r/v1/status"))).statusCode, 200);
  EXPECT_TRUE(logged("AppHttpClient", Level::INFO).empty());
}

TEST(HttpLogRecords, SignInSecretsFormsKeysAndQueriesAreMasked) {
  auto log = makeLog();
  struct Case {
    std::shared_ptr<const http::RequestOptions> options;
    std::string expected;
  };
  const std::string api = std::string(kBackend) + "/r/v1";
  const std::vector<Case> cases = {
      {request("POST", api + "/users", {},
               http::JsonBody{nlohmann::json{{"name", "n"}, {"password", "p"}, {"pin", "1234"}, {"apiKey", "k"},
                                             {"clientSecret", "s"}, {"new_password", "q"}}}),
       "REQ POST " + api + "/users\n"
       "  body: {\"apiKey\":\"***\",\"clientSecret\":\"***\",\"name\":\"n\",\"new_password\":\"***\",\"password\":\"***\","
       "\"pin\":\"***\"}"},
      // Token requests are forms; a plain value such as the grant type stays readable.
      {request("POST", "https://id.test/token", {},
               http::TextBody{"grant_type=refresh_token&refresh_token=r1&client_id=app&client_secret=s1"}),
       "REQ POST https://id.test/token\n  body: grant_type=refresh_token&refresh_token=***&client_id=app&client_secret=***"},
      {request("POST", "https://id.test/token", {},
               http::TextBody{"code=c1&code_verifier=v1&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&access_token=a1"}),
       "REQ POST https://id.test/token\n"
       "  body: code=***&code_verifier=***&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&access_token=***"},
      {request("GET", api + "/status", {{"X-Api-Key", "k"}, {"X-Request-Id", "r"}}),
       "REQ GET " + api + "/status\n  headers: {X-Api-Key: ***, X-Request-Id: r}"},
      // The backend's query stays readable except for its tokens.
      {request("GET", api + "/events?startId=1&access_token=a1&token=t1&refresh%5Ftoken=r1"),
       "REQ GET " + api + "/events?startId=1&access_token=***&token=***&refresh%5Ftoken=***"},
      // A text that is no form is shown as it is.
      {request("POST", api + "/notes", {}, http::TextBody{"a = b and c=d"}),
       "REQ POST " + api + "/notes\n  body: a = b and c=d"},
  };
  for (const auto& c : cases) EXPECT_EQ(log.requestRecord(*c.options), c.expected);

  http::Response answer;
  answer.statusCode = 200;
  answer.type = http::ResponseType::plain;
  answer.body = "access_token=a1&scope=repo&refresh_token=r1";
  answer.request = request("POST", "https://id.test/token");
  EXPECT_EQ(log.responseRecord(answer),
            "RES 200 POST https://id.test/token\n  body: access_token=***&scope=repo&refresh_token=***");
}

TEST(HttpLogRecords, AnAnswerNestedTooDeeplyIsHiddenNotWalked) {
  auto log = makeLog();
  // 100 KB of nested lists, as text and as decoded JSON.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  http::Response text;
  text.statusCode = 200;
  text.type = http::ResponseType::plain;
  text.body = deep;
  text.request = request("GET", std::string(kBackend) + "/x");
  EXPECT_EQ(log.responseRecord(text), "RES 200 GET https://api.veltra.test/x\n  body: ***");
  http::Response json = text;
  json.type = http::ResponseType::json;
  json.data = nlohmann::json::parse(deep);
  EXPECT_EQ(log.responseRecord(json), "RES 200 GET https://api.veltra.test/x\n  body: \"***\"");
  // Moved, never copied: a copy of such a value recurses as deeply as it nests.
  auto req = request("POST", std::string(kBackend) + "/x", {}, http::JsonBody{std::move(json.data)});
  EXPECT_EQ(log.requestRecord(*req), "REQ POST https://api.veltra.test/x\n  body: \"***\"");
}

// Generated bodies, each with a planted secret: in JSON under a secret key and in a form under a secret name.
// Whatever the body, the record is written and the secret is not in it.
TEST(HttpLogRecords, GeneratedBodiesAreLoggedWithoutTheirSecrets) {
  auto log = makeLog();
  platform::json::testing::GeneratedJson inputs(1404, {"password", "clientSecret", "name", "items", "id", "apiKey",
                                                       "access_token", "data"});
  const std::string secret = "PLANTED-SECRET-9f3";
  const std::vector<std::string> secretNames = {"password", "pin", "apiKey", "clientSecret", "refresh_token",
                                                "access_token", "idToken", "code_verifier"};
  for (int i = 0; i < 10000; ++i) {
    const std::string& name = secretNames[static_cast<std::size_t>(i) % secretNames.size()];
    std::string body = inputs.text();
    auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    bool planted = false;
    if (parsed.is_object() && !platform::json::valueTooDeep(parsed)) {
      parsed[name] = secret;
      body = parsed.dump();
      planted = true;
    } else if (i % 3 == 0) {
      body = "a=1&" + name + "=" + secret + "&b=" + std::to_string(i);
      planted = true;
    }
    SCOPED_TRACE(body.substr(0, 200));
    std::string record;
    if (i % 2) {
      record = log.requestRecord(*request("POST", std::string(kBackend) + "/r/v1/x?" + name + "=" + secret, {},
                                          http::TextBody{body}));
    } else {
      http::Response r;
      r.statusCode = 200;
      r.type = i % 4 ? http::ResponseType::plain : http::ResponseType::json;
      r.body = body;
      if (r.type == http::ResponseType::json) {
        auto data = nlohmann::json::parse(body, nullptr, false);
        // Moved, never copied: a copy of a deep value recurses as deeply as it nests.
        if (data.is_discarded()) {
          r.data = body;
        } else {
          r.data = std::move(data);
        }
      }
      r.request = request("GET", std::string(kBackend) + "/r/v1/x");
      record = log.responseRecord(r);
    }
    if (planted || i % 2) {
      ASSERT_EQ(record.find(secret), std::string::npos) << record.substr(0, 400);
    }
  }
}

}  // namespace
}  // namespace veltra::core
