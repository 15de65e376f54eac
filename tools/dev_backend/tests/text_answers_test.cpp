// The plain-language endpoints of the stand-in: session required, request shape checked, answers configurable
// from this machine, the last request readable back.

#include "support.h"

namespace veltra::dev_backend::test {
namespace {

using TextAnswersTest = Backend;

json textRequest() {
  return json{{"queryText", "top scorers"},
              {"tables", json::array({json{{"id", 9007199254740993LL}, {"name", "Players"}, {"columns", json::array()}}})},
              {"relations", nullptr}};
}

TEST_F(TextAnswersTest, AnswersEachPathWithItsConfiguredAnswerForASessionOnly) {
  Device d = openDevice("device-text");
  auto c = client();
  for (const char* path : {"/r/v1/queries", "/r/v1/filters"}) {
    auto r = c.Post(path, d.headers(), textRequest().dump(), "application/json");
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_TRUE(json::parse(r->body).is_object()) << path;
    auto noSession = c.Post(path, d.headers(false), textRequest().dump(), "application/json");
    ASSERT_TRUE(noSession);
    EXPECT_NE(noSession->status, 200) << path;
    for (const std::string bad : {"not json", R"({"queryText":"x","tables":[]})",
                                  R"({"queryText":1,"tables":[],"relations":null})",
                                  R"({"queryText":"x","tables":[{"id":"1","columns":[]}],"relations":null})"}) {
      auto refused = c.Post(path, d.headers(), bad, "application/json");
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 400) << path << " " << bad;
      EXPECT_EQ(errorCodes(refused), std::vector<int>{20400});
    }
  }

  json answer = {{"sqlQuery", "SELECT column_1 FROM dynamic_database__dynamic_2"},
                 {"resultColumns", json::array({json{{"displayName", "Name"}, {"columnId", 1}}})}};
  auto set = control("PUT", "/control/text-answers",
                     json{{"queries", {{"status", 200}, {"body", answer}}}, {"filters", {{"status", 204}}}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 204);
  auto query = c.Post("/r/v1/queries", d.headers(), textRequest().dump(), "application/json");
  ASSERT_TRUE(query);
  EXPECT_EQ(json::parse(query->body), answer);
  auto filter = c.Post("/r/v1/filters", d.headers(), textRequest().dump(), "application/json");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->status, 204);

  // The request as received, big ids exact.
  auto last = control("GET", "/control/text-answers");
  ASSERT_TRUE(last);
  auto seen = json::parse(last->body);
  EXPECT_EQ(seen["queries"]["tables"][0]["id"].get<std::int64_t>(), 9007199254740993LL);
  EXPECT_EQ(seen["filters"]["queryText"], "top scorers");
  EXPECT_EQ(control("PUT", "/control/text-answers", json{{"queries", {{"body", answer}}}})->status, 400);
}

}  // namespace
}  // namespace veltra::dev_backend::test
