// Each fault switch of the stand-in, through its control endpoint and its command line.

#include <future>
#include <map>

#include "support.h"

namespace veltra::dev_backend::test {
namespace {

using FaultsTest = Backend;

TEST_F(FaultsTest, StatusFaultAnswersTheGivenStatusForItsCountOnly) {
  ASSERT_EQ(control("PUT", "/control/faults", {{"rules", {{{"kind", "status"}, {"status", 502}, {"path", "/r/v1/status"}, {"count", 2}}}}})->status, 200);
  auto c = client();
  EXPECT_EQ(c.Get("/r/v1/config")->status, 200) << "other paths are untouched";
  EXPECT_EQ(c.Get("/r/v1/status")->status, 502);
  EXPECT_EQ(c.Get("/r/v1/status")->status, 502);
  EXPECT_EQ(c.Get("/r/v1/status")->status, 200);
}

TEST_F(FaultsTest, StatusFaultWithAfterLetsThatManyRequestsThroughFirst) {
  ASSERT_EQ(control("PUT", "/control/faults",
                    {{"rules", {{{"kind", "status"}, {"status", 503}, {"path", "/r/v1/status"}, {"count", 1}, {"after", 2}}}}})
                ->status,
            200);
  auto c = client();
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(c.Get("/r/v1/status")->status);
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503, 200}));
  EXPECT_EQ(control("PUT", "/control/faults", {{"rules", {{{"path", "/r/v1/status"}, {"after", -1}}}}})->status, 400);
}

TEST_F(FaultsTest, DroppedAnswerLeavesTheTransactionAccepted) {
  auto d = openDevice("device-A");
  ASSERT_EQ(control("PUT", "/control/faults", {{"rules", {{{"kind", "drop"}, {"path", "/r/v1/database/events"}, {"count", 1}}}}})->status, 200);
  ASSERT_EQ(postTransaction(d, transaction(7, {tagInsert(7, "a")}))->status, 200);
  auto cut = client().Get("/r/v1/database/events?startId=1&endId=1", d.headers());
  EXPECT_FALSE(cut) << "the connection was cut mid-answer";
  EXPECT_EQ(client().Get("/r/v1/database/events?startId=1&endId=1", d.headers())->status, 200);

  ASSERT_EQ(control("PUT", "/control/faults", {{"rules", {{{"kind", "drop"}, {"path", "/r/v1/database/transactions"}}}}})->status, 200);
  EXPECT_FALSE(postTransaction(d, transaction(8, {tagInsert(8, "b")})));
  control("DELETE", "/control/faults");
  auto retry = postTransaction(d, transaction(8, {tagInsert(8, "b")}));
  EXPECT_EQ(retry->status, 409) << "the lost answer's transaction was accepted";
  EXPECT_EQ(errorCodes(retry), std::vector<int>{20180});
}

TEST_F(FaultsTest, DelayHoldsTheAnswer) {
  ASSERT_EQ(control("PUT", "/control/faults", {{"rules", {{{"kind", "delay"}, {"delayMs", 400}, {"path", "/r/v1/status"}, {"count", 1}}}}})->status, 200);
  auto c = client();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Get("/r/v1/status")->status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// A held write waits for the next setting of the faults: another device's write of the same key, sent meanwhile,
// is taken first, and the held one is then refused against it.
TEST_F(FaultsTest, AHeldRequestWaitsUntilTheFaultsAreSetAgain) {
  auto a = openDevice("device-A");
  auto b = openDevice("device-B");
  ASSERT_EQ(control("PUT", "/control/faults",
                    {{"rules", {{{"kind", "hold"}, {"path", "/r/v1/database/transactions/online"}, {"count", 1}}}}})
                ->status,
            200);
  auto first = tagInsert(901, "from-a");
  first["changes"]["status"] = {{"oldValue", nullptr}, {"newValue", "ACTIVE"}};
  auto held = std::async(std::launch::async, [&] { return postTransaction(a, transaction(901, {first})); });
  for (int i = 0; i < 200; ++i) {
    if (json::parse(control("GET", "/control/state")->body)["faults"]["rules"][0]["count"] == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(json::parse(control("GET", "/control/state")->body)["faults"]["rules"][0]["count"], 0) << "not held";

  auto second = tagInsert(901, "from-b");
  second["transactionId"] = 902;
  second["changes"]["status"] = {{"oldValue", nullptr}, {"newValue", "ACTIVE"}};
  ASSERT_EQ(postTransaction(b, transaction(902, {second}))->status, 200) << "the rule held only its first request";
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "let go before the setting";
  ASSERT_EQ(control("DELETE", "/control/faults")->status, 200);
  ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(held.get()->status, 200);
  std::map<std::int64_t, std::string> kinds;
  for (const auto& e : json::parse(client().Get("/r/v1/database/events?startId=1&endId=100000", a.headers())->body)) {
    kinds[e["header"]["originTransactionId"].get<std::int64_t>()] = e["eventType"];
  }
  EXPECT_EQ(kinds[902], "DATABASE_CHANGES");
  EXPECT_EQ(kinds[901], "VERSION_HASH_MISMATCH_ERROR");

  // With nothing set again, it lets go once its time is up.
  ASSERT_EQ(control("PUT", "/control/faults",
                    {{"rules", {{{"kind", "hold"}, {"path", "/r/v1/status"}, {"delayMs", 300}, {"count", 1}}}}})
                ->status,
            200);
  EXPECT_EQ(client().Get("/r/v1/status")->status, 200);
}

TEST_F(FaultsTest, CloseStreamsEndsOpenEventStreams) {
  auto d = openDevice("device-A");
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "pingEvent"; }));
  auto closed = control("POST", "/control/close-streams");
  EXPECT_EQ(json::parse(closed->body)["closed"], 1);
  EXPECT_TRUE(stream.waitForEnd());
}

TEST_F(FaultsTest, MaintenanceIsAnnouncedOnTheStreamAndRefusesTheApi) {
  auto d = openDevice("device-A");
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "syncFinishedEvent"; }));
  ASSERT_EQ(control("POST", "/control/maintenance", {{"enabled", true}})->status, 200);
  EXPECT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "maintenanceEvent"; }));
  auto c = client();
  EXPECT_EQ(json::parse(c.Get("/r/v1/status")->body)["status"], "IN_MAINTENANCE");
  auto refused = c.Get("/r/v1/auth/login", d.headers(false));
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(errorCodes(refused), std::vector<int>{50300});
  ASSERT_EQ(control("POST", "/control/maintenance", {{"enabled", false}})->status, 200);
  EXPECT_EQ(json::parse(c.Get("/r/v1/status")->body)["status"], "RUNNING");
  EXPECT_EQ(c.Get("/r/v1/auth/login", d.headers(false))->status, 200);
}

TEST_F(FaultsTest, AlreadyAcceptedRefusesANewTransaction) {
  auto d = openDevice("device-A");
  ASSERT_EQ(control("PUT", "/control/faults", {{"alreadyAccepted", 1}})->status, 200);
  auto refused = postTransaction(d, transaction(21, {tagInsert(21, "a")}));
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(errorCodes(refused), std::vector<int>{20180});
  EXPECT_EQ(postTransaction(d, transaction(22, {tagInsert(22, "b")}))->status, 200);
}

TEST_F(FaultsTest, VersionHashMismatchComesAsAnErrorEvent) {
  auto d = openDevice("device-A");
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_EQ(control("PUT", "/control/faults",
                    {{"versionHashMismatch", {{"count", 1}, {"ignorable", true}, {"versionHash", "abc123"}}}})->status,
            200);
  ASSERT_EQ(postTransaction(d, transaction(31, {tagInsert(31, "a")}))->status, 200);
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return isUserEventOf(e, 31, "VERSION_HASH_MISMATCH_ERROR"); }));
  auto event = userEventOf(stream.events(), 31);
  EXPECT_EQ(event["header"]["originDeviceId"], "device-A");
  EXPECT_EQ(event["payload"]["tableName"], "tags__tags");
  EXPECT_EQ(event["payload"]["primaryKey"]["id"], 31);
  EXPECT_EQ(event["payload"]["versionHash"], "abc123");
  EXPECT_EQ(event["payload"]["ignorable"], true);
  // The mismatch applied nothing; the next one goes through.
  ASSERT_EQ(postTransaction(d, transaction(32, {tagInsert(32, "a")}))->status, 200);
  EXPECT_TRUE(stream.waitFor([](const SseEvent& e) { return isUserEventOf(e, 32); }));
}

// Only the events a test names are served with an unreadable identifier, on the stream and in the answer for
// missing events alike, until it asks for them as stored again.
TEST_F(FaultsTest, ASpoiledEventIsServedWithAnUnreadableIdentifierWhereverItIsServed) {
  auto d = openDevice("device-A");
  for (std::int64_t t : {51, 52, 53})
    ASSERT_EQ(postTransaction(d, transaction(t, {tagInsert(t, "tag " + std::to_string(t))}))->status, 200);
  auto served = [&](const json& list) {
    std::map<std::int64_t, json> out;
    for (const auto& e : list) out[e["header"]["originTransactionId"].get<std::int64_t>()] = e["userEventId"];
    return out;
  };
  auto gap = [&] { return served(json::parse(client().Get("/r/v1/database/events?startId=1&endId=3", d.headers())->body)); };
  EXPECT_EQ(gap(), (std::map<std::int64_t, json>{{51, 1}, {52, 2}, {53, 3}})) << "none by default";

  EXPECT_EQ(control("PUT", "/control/spoiled-events", {{"userEventIds", {"2"}}})->status, 400);
  EXPECT_EQ(control("PUT", "/control/spoiled-events", json::object())->status, 400);
  ASSERT_EQ(control("PUT", "/control/spoiled-events", {{"userEventIds", {2}}})->status, 200);
  const auto spoiledGap = gap();
  EXPECT_TRUE(spoiledGap.at(52).is_string()) << spoiledGap.at(52);
  EXPECT_EQ(spoiledGap.at(51), 1);
  EXPECT_EQ(spoiledGap.at(53), 3);
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return isUserEventOf(e, 53); }));
  std::map<std::int64_t, json> streamed;
  for (const auto& e : stream.events()) {
    if (e.event == "databaseUserEventList") streamed.merge(served(json::parse(e.data)));
  }
  EXPECT_EQ(streamed, spoiledGap);

  ASSERT_EQ(control("DELETE", "/control/spoiled-events")->status, 200);
  EXPECT_EQ(gap(), (std::map<std::int64_t, json>{{51, 1}, {52, 2}, {53, 3}}));
}

TEST_F(FaultsTest, SnapshotIsNotReadyAtFirst) {
  auto d = openDevice("device-A");
  ASSERT_EQ(postTransaction(d, transaction(41, {tagInsert(41, "a")}))->status, 200);
  ASSERT_EQ(control("PUT", "/control/faults", {{"snapshotDelayMs", 300}})->status, 200);
  auto ask = [&] { return json::parse(client().Get("/r/v1/database/snapshots?lastUserEventId=0", d.headers())->body); };
  auto first = ask();
  EXPECT_TRUE(first["isDownloadRequired"].get<bool>());
  EXPECT_TRUE(first["presignedUrl"].is_null());
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_TRUE(ask()["presignedUrl"].is_object());
}

class FaultFlagsTest : public Backend {
 protected:
  std::vector<std::string> arguments() const override {
    return {"--quiet", "--maintenance", "--fail-status", "500@/r/v1/config", "--delay-ms=10@/idp", "--drop-connection",
            "/idp/jwks", "--already-accepted", "-1", "--version-hash-mismatch", "2", "--mismatch-ignorable"};
  }
};

TEST_F(FaultFlagsTest, CommandLineSetsTheSameSwitches) {
  auto state = json::parse(control("GET", "/control/state")->body);
  EXPECT_TRUE(state["maintenance"].get<bool>());
  auto rules = state["faults"]["rules"];
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0]["kind"], "status");
  EXPECT_EQ(rules[0]["status"], 500);
  EXPECT_EQ(rules[0]["path"], "/r/v1/config");
  EXPECT_EQ(rules[1]["kind"], "delay");
  EXPECT_EQ(rules[2]["kind"], "drop");
  EXPECT_EQ(rules[2]["path"], "/idp/jwks");
  EXPECT_EQ(state["faults"]["alreadyAccepted"], -1);
  EXPECT_EQ(state["faults"]["versionHashMismatch"]["count"], 2);
  EXPECT_TRUE(state["faults"]["versionHashMismatch"]["ignorable"].get<bool>());
  auto c = client();
  EXPECT_EQ(c.Get("/r/v1/config")->status, 500);
  EXPECT_FALSE(c.Get("/idp/jwks"));
  EXPECT_EQ(json::parse(client().Get("/r/v1/status")->body)["status"], "IN_MAINTENANCE");
}

TEST(FaultFlagsUsage, UnknownFlagIsRefused) {
  auto dir = testing::freshDataDir("usage");
  testing::DevBackendProcess process(dir, {"--no-such-flag"});
  EXPECT_THROW(process.start(), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltra::dev_backend::test
