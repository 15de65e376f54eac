#include <gtest/gtest.h>

#include "veltra/platform/http/http.h"

namespace veltra::platform::http {
namespace {

TEST(Origin, SchemeHostAndPortWithDefaults) {
  struct Case {
    std::string url;
    std::optional<Origin> expected;
  };
  const std::vector<Case> cases = {
      {"https://api.example.org/r/v1/status", Origin{"https", "api.example.org", 443}},
      {"HTTPS://API.Example.org:443", Origin{"https", "api.example.org", 443}},
      {"http://127.0.0.1:8080/a?b=c", Origin{"http", "127.0.0.1", 8080}},
      {"http://user:secret@host.test:81/x", Origin{"http", "host.test", 81}},
      {"http://[::1]:9000/x", Origin{"http", "[::1]", 9000}},
      {"http://host.test?x=1", Origin{"http", "host.test", 80}},
      {"/r/v1/status", std::nullopt},
      {"http:///nohost", std::nullopt},
      {"http://host.test:99999/", std::nullopt},
      {"http://host.test:12ab/", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originOf(c.url), c.expected) << c.url;
  }
}

TEST(Origin, AHostThatOnlyStartsLikeTheBackendIsAnotherOrigin) {
  EXPECT_NE(originOf("https://api.example.org.evil.test/r/v1/status"), originOf("https://api.example.org"));
  EXPECT_NE(originOf("http://api.example.org/r/v1/status"), originOf("https://api.example.org"));
  EXPECT_NE(originOf("https://api.example.org:8443/"), originOf("https://api.example.org"));
}

TEST(RequestUri, JoinsBaseAndPathAndEncodesQuery) {
  struct Case {
    std::string base, path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://b.test", "/r/v1/status", {}, "https://b.test/r/v1/status"},
      {"https://b.test/", "/r/v1/status", {}, "https://b.test/r/v1/status"},
      {"https://b.test", "https://other.test/x", {}, "https://other.test/x"},
      {"", "http://h.test/p", {{"startId", "1"}, {"endId", "9"}}, "http://h.test/p?startId=1&endId=9"},
      {"", "http://h.test/p?a=1", {{"q", "a b&c=d/é"}}, "http://h.test/p?a=1&q=a%20b%26c%3Dd%2F%C3%A9"},
  };
  for (const auto& c : cases) {
    RequestOptions o;
    o.baseUrl = c.base;
    o.path = c.path;
    o.queryParameters = c.query;
    EXPECT_EQ(o.uri(), c.expected);
  }
}

TEST(Headers, NamesIgnoreCaseAndKeepFirstSpellingAndOrder) {
  Headers h;
  h.set("X-Device-Platform", "LINUX");
  h.add("set-cookie", "a=1");
  h.add("Set-Cookie", "b=2");
  h.set("x-device-platform", "OTHER");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.entries()[0].first, "X-Device-Platform");
  EXPECT_EQ(h.value("X-DEVICE-PLATFORM"), "OTHER");
  EXPECT_EQ(h.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(h.remove("SET-cookie"));
  EXPECT_FALSE(h.contains("set-cookie"));
  EXPECT_EQ(h.value("missing"), std::nullopt);
}

}  // namespace
}  // namespace veltra::platform::http
