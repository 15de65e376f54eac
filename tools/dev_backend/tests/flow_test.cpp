// The stand-in end to end: the identity provider's code flow with PKCE from a plain HTTP client, login,
// sessions, transactions between two devices through the event stream, and what survives a restart.

#include <algorithm>
#include <fstream>

#include "support.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dev_backend::test {
namespace {

using FlowTest = Backend;

TEST_F(FlowTest, TransactionOfOneDeviceReachesTheOtherAndSurvivesARestart) {
  auto discovery = json::parse(client().Get("/idp/.well-known/openid-configuration")->body);
  EXPECT_EQ(discovery["issuer"], base() + "/idp");
  EXPECT_EQ(discovery["code_challenge_methods_supported"], json::array({"S256"}));

  // Device A signs in through the page and its button, device B with a login hint.
  auto verifier = randomToken(32);
  auto challenge = base64UrlEncode(sha256(verifier));
  auto page = client().Get("/idp/authorize?response_type=code&client_id=veltra-desktop-dev&redirect_uri=" +
                           urlEncode(kRedirect) + "&scope=openid&state=abc&code_challenge=" + challenge +
                           "&code_challenge_method=S256");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(">Sign in</button>"), std::string::npos);
  httplib::Params form = {{"response_type", "code"}, {"client_id", "veltra-desktop-dev"}, {"redirect_uri", kRedirect},
                          {"scope", "openid"},        {"state", "abc"},                   {"code_challenge", challenge},
                          {"code_challenge_method", "S256"}, {"login", "dev@veltra.test"}};
  auto approved = client().Post("/idp/authorize", form);
  ASSERT_EQ(approved->status, 302);
  auto location = approved->get_header_value("Location");
  EXPECT_EQ(location.rfind(kRedirect + "?", 0), 0u) << location;
  EXPECT_EQ(queryValue(location, "state"), "abc");
  auto tokens = exchange(queryValue(location, "code"), verifier);
  ASSERT_EQ(tokens->status, 200) << tokens->body;
  Device a;
  a.deviceId = "device-A";
  a.tokens.accessToken = json::parse(tokens->body)["access_token"];

  auto c = client();
  auto login = c.Get("/r/v1/auth/login", a.headers(false));
  ASSERT_EQ(login->status, 200) << login->body;
  auto loginBody = json::parse(login->body);
  EXPECT_EQ(loginBody["user"]["email"], "dev@veltra.test");
  EXPECT_TRUE(loginBody["user"]["id"].is_number_integer());
  EXPECT_TRUE(loginBody["user"]["pinCodeHash"].is_null());
  EXPECT_EQ(loginBody["tenants"][0]["status"], "ACTIVE");
  EXPECT_EQ(loginBody["tenants"][0]["authorizationRoles"], json::array({"veltra_admin"}));
  EXPECT_EQ(loginBody["clientSettings"]["logLevel"], "INFO");
  a.tenantId = loginBody["tenants"][0]["id"];
  a.node = loginBody["user"]["tsidsGeneratorNodeId"];
  auto session = c.Post("/r/v1/me/sessions", a.headers(false), json{{"tenantId", std::to_string(a.tenantId)}}.dump(),
                        "application/json");
  ASSERT_EQ(session->status, 201) << session->body;
  auto sessionBody = json::parse(session->body);
  a.sessionToken = sessionBody["sessionToken"];
  EXPECT_EQ(std::count(a.sessionToken.begin(), a.sessionToken.end(), '.'), 2);
  EXPECT_EQ(sessionBody["dbEncryptionKey"].get<std::string>().size(), 64u);
  EXPECT_EQ(sessionBody["contacts"][0]["type"], "EMAIL");

  auto b = openDevice("device-B");
  EXPECT_NE(a.node, b.node) << "two devices of one user share a node";
  EXPECT_GT(b.node, 0);

  SseReader stream(process_->port(), b.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "syncFinishedEvent"; }));

  const std::int64_t tx = 612345678901234567;  // above 2^53: must stay exact
  auto posted = postTransaction(a, transaction(tx, {tagInsert(tx, "Pressing")}));
  ASSERT_EQ(posted->status, 200) << posted->body;
  ASSERT_TRUE(stream.waitFor([&](const SseEvent& e) { return isUserEventOf(e, tx); }));
  auto event = userEventOf(stream.events(), tx);
  EXPECT_EQ(event["header"]["originDeviceId"], "device-A");
  EXPECT_EQ(event["header"]["originUserId"], loginBody["user"]["id"]);
  EXPECT_EQ(event["userEventId"], 1);
  auto record = event["payload"][0]["payload"];
  EXPECT_EQ(event["payload"][0]["header"]["generationSource"], "USER");
  EXPECT_EQ(record["table"], "tags__tags");
  EXPECT_EQ(record["action"], "UPSERT");
  EXPECT_EQ(record["primaryKey"]["id"], tx);
  EXPECT_EQ(record["fields"]["display_name"], "Pressing");
  EXPECT_EQ(record["fields"]["status"], "ACTIVE") << "the stored row, with its defaults";

  // The same transaction again: already accepted.
  auto again = postTransaction(a, transaction(tx, {tagInsert(tx, "Pressing")}));
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(errorCodes(again), std::vector<int>{20180});

  restart();

  // Tokens, sessions, events and data are all still there.
  auto missing = client().Get("/r/v1/database/events?startId=1&endId=1", b.headers());
  ASSERT_EQ(missing->status, 200) << missing->body;
  EXPECT_EQ(json::parse(missing->body)[0]["header"]["originTransactionId"], tx);
  SseReader replay(process_->port(), b.headers(), "/sse/v1/database/events?sinceId=0");
  EXPECT_TRUE(replay.waitFor([&](const SseEvent& e) { return isUserEventOf(e, tx); }));
  EXPECT_EQ(postTransaction(a, transaction(tx, {tagInsert(tx, "Pressing")}))->status, 409);

  // A new device gets the tenant's data as a snapshot: a real database file of the schema.
  auto info = client().Get("/r/v1/database/snapshots?lastUserEventId=0", b.headers());
  ASSERT_EQ(info->status, 200);
  auto infoBody = json::parse(info->body);
  ASSERT_TRUE(infoBody["isDownloadRequired"].get<bool>());
  std::string url = infoBody["presignedUrl"]["url"];
  EXPECT_GT(infoBody["presignedUrl"]["expiresAt"].get<std::int64_t>(), 0);
  auto download = client().Get(url.substr(base().size()), {{"Accept-Encoding", "gzip"}});
  ASSERT_EQ(download->status, 200);
  auto file = dir_ + "/downloaded.sqlite";
  std::ofstream(file, std::ios::binary) << download->body;
  auto snapshot = platform::sql::Connection::open(file);
  EXPECT_EQ(snapshot->userVersion(), 19);
  auto rows = snapshot->select("SELECT display_name FROM tags__tags WHERE id = ?", {tx});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].readString("display_name"), "Pressing");
  EXPECT_EQ(snapshot->select("SELECT user_event_id FROM last_user_sync_events")[0].readInt("user_event_id"), 1);
  EXPECT_TRUE(snapshot->select("SELECT 1 FROM persistence__change_logs").empty());
  EXPECT_TRUE(snapshot->select("SELECT 1 FROM sqlite_master WHERE type = 'trigger'").empty());
  snapshot->close();

  // A newer snapshot made for another device a moment later leaves this address good for the download.
  const std::int64_t later = tx + 1;
  ASSERT_EQ(postTransaction(a, transaction(later, {tagInsert(later, "Marking")}))->status, 200);
  auto newer = json::parse(client().Get("/r/v1/database/snapshots?lastUserEventId=0", a.headers())->body);
  ASSERT_TRUE(newer["isDownloadRequired"].get<bool>());
  EXPECT_NE(newer["presignedUrl"]["url"].get<std::string>(), url);
  EXPECT_EQ(client().Get(url.substr(base().size()))->status, 200);

  // Up to date: no download.
  auto current = json::parse(client().Get("/r/v1/database/snapshots?lastUserEventId=2", b.headers())->body);
  EXPECT_FALSE(current["isDownloadRequired"].get<bool>());
  EXPECT_TRUE(current["presignedUrl"].is_null());
}

TEST_F(FlowTest, CodeFlowChecksTheVerifierAndTheCodeIsGoodOnce) {
  auto verifier = randomToken(32);
  auto location = authorize(base64UrlEncode(sha256(verifier)), "dev@veltra.test");
  auto code = queryValue(location, "code");
  auto wrong = exchange(code, randomToken(32));
  EXPECT_EQ(wrong->status, 400);
  EXPECT_EQ(json::parse(wrong->body)["error"], "invalid_grant");
  EXPECT_EQ(exchange(code, verifier)->status, 400) << "a code tried once is spent";

  // The plain method is refused; a redirect off this machine gets no redirect at all.
  auto plain = authorize(verifier, "dev@veltra.test", "s", "plain");
  EXPECT_EQ(queryValue(plain, "error"), "invalid_request");
  EXPECT_EQ(queryValue(plain, "state"), "s");
  auto foreign = client().Get("/idp/authorize?response_type=code&client_id=veltra-desktop-dev&redirect_uri=" +
                              urlEncode("http://evil.example/") + "&scope=openid&code_challenge=" +
                              base64UrlEncode(sha256(verifier)) + "&code_challenge_method=S256&login_hint=dev");
  EXPECT_EQ(foreign->status, 400);
  EXPECT_FALSE(foreign->has_header("Location"));
}

TEST_F(FlowTest, RefreshUserinfoAndEndSession) {
  auto tokens = signIn();
  auto claims = json::parse(base64UrlDecode(tokens.idToken.substr(tokens.idToken.find('.') + 1,
                                                                  tokens.idToken.rfind('.') - tokens.idToken.find('.') - 1)));
  EXPECT_EQ(claims["nonce"], "n-1");
  EXPECT_EQ(claims["aud"], "veltra-desktop-dev");
  EXPECT_GT(claims["exp"].get<std::int64_t>(), claims["iat"].get<std::int64_t>());

  auto info = client().Get("/idp/userinfo", {{"Authorization", "Bearer " + tokens.accessToken}});
  ASSERT_EQ(info->status, 200);
  EXPECT_EQ(json::parse(info->body)["email"], "dev@veltra.test");
  EXPECT_EQ(client().Get("/idp/userinfo", {{"Authorization", "Bearer x.y.z"}})->status, 401);

  httplib::Params refresh = {{"grant_type", "refresh_token"}, {"refresh_token", tokens.refreshToken},
                             {"client_id", "veltra-desktop-dev"}};
  auto renewed = client().Post("/idp/token", refresh);
  ASSERT_EQ(renewed->status, 200) << renewed->body;
  auto next = json::parse(renewed->body);
  EXPECT_NE(next["access_token"], tokens.accessToken);
  EXPECT_EQ(client().Post("/idp/token", refresh)->status, 400) << "a refresh token is used once";

  auto logout = client().Get("/idp/logout?id_token_hint=" + next["id_token"].get<std::string>() +
                             "&post_logout_redirect_uri=" + urlEncode(kRedirect) + "&state=bye");
  ASSERT_EQ(logout->status, 302);
  EXPECT_EQ(queryValue(logout->get_header_value("Location"), "state"), "bye");
  httplib::Params afterLogout = {{"grant_type", "refresh_token"},
                                 {"refresh_token", next["refresh_token"].get<std::string>()},
                                 {"client_id", "veltra-desktop-dev"}};
  EXPECT_EQ(client().Post("/idp/token", afterLogout)->status, 400) << "sign-out ends the refresh tokens";
}

TEST_F(FlowTest, BackendChecksIdentityDeviceAndSession) {
  auto d = openDevice("device-A");
  auto c = client();
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
    int code;
  };
  std::vector<Case> cases = {
      {"no token", {{"X-Device-Id", "device-A"}}, 401, 10100},
      {"forged token", {{"Authorization", "Bearer " + d.tokens.idToken}, {"X-Device-Id", "device-A"}}, 401, 10100},
      {"no device", {{"Authorization", "Bearer " + d.tokens.accessToken}}, 400, 10300},
      {"no session", d.headers(false), 401, 10200},
      {"session of another device",
       {{"Authorization", "Bearer " + d.tokens.accessToken}, {"X-Device-Id", "device-B"}, {"X-Session-Token", d.sessionToken}},
       401,
       10200},
  };
  for (const auto& k : cases) {
    auto r = c.Get("/r/v1/database/events?startId=1&endId=1", k.headers);
    EXPECT_EQ(r->status, k.status) << k.what;
    EXPECT_EQ(errorCodes(r), std::vector<int>{k.code}) << k.what;
  }
  // The status probe and the remote configuration need nothing.
  EXPECT_EQ(json::parse(c.Get("/r/v1/status")->body)["status"], "RUNNING");
  auto config = json::parse(c.Get("/r/v1/config")->body);
  EXPECT_EQ(config["database"]["schemaVersion"], 19);
  EXPECT_EQ(config["idp"]["wellKnownConfigurationEndpointUrl"], base() + "/idp/.well-known/openid-configuration");

  // An identity the backend does not know.
  Device stranger;
  stranger.deviceId = "device-X";
  stranger.tokens = signIn("unknown@veltra.test");
  auto unknown = c.Get("/r/v1/auth/login", stranger.headers(false));
  EXPECT_EQ(unknown->status, 403);
  EXPECT_EQ(errorCodes(unknown), std::vector<int>{30200});

  auto otherTenant = c.Post("/r/v1/me/sessions", d.headers(false), R"({"tenantId":"42"})", "application/json");
  EXPECT_EQ(otherTenant->status, 403);
}

TEST_F(FlowTest, ExpiredAccessTokenIsRefusedUntilRefreshed) {
  process_->stop();
  process_ = std::make_unique<testing::DevBackendProcess>(dir_, std::vector<std::string>{"--quiet", "--access-token-ttl", "4"});
  process_->start();
  auto d = openDevice("device-A");
  // Expiry has a resolution of seconds: past 4 whole seconds the token has surely expired.
  std::this_thread::sleep_for(std::chrono::milliseconds(5100));
  auto r = client().Get("/r/v1/database/events?startId=1&endId=1", d.headers());
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(errorCodes(r), std::vector<int>{10101});
  httplib::Params refresh = {{"grant_type", "refresh_token"}, {"refresh_token", d.tokens.refreshToken},
                             {"client_id", "veltra-desktop-dev"}};
  d.tokens.accessToken = json::parse(client().Post("/idp/token", refresh)->body)["access_token"];
  EXPECT_EQ(client().Get("/r/v1/database/events?startId=1&endId=1", d.headers())->status, 400) << "no events yet";
}

TEST_F(FlowTest, MissingEventsIdentifiersAndPinHash) {
  auto d = openDevice("device-A");
  auto c = client();
  auto none = c.Get("/r/v1/database/events?startId=1&endId=5", d.headers());
  EXPECT_EQ(none->status, 400);
  EXPECT_EQ(json::parse(none->get_header_value("X-Error-Response"))["code"], "20150");

  for (std::int64_t tx : {101, 102, 103}) ASSERT_EQ(postTransaction(d, transaction(tx, {tagInsert(tx, "t" + std::to_string(tx))}))->status, 200);
  auto range = json::parse(c.Get("/r/v1/database/events?startId=2&endId=3", d.headers())->body);
  ASSERT_EQ(range.size(), 2u) << "both ends are included";
  EXPECT_EQ(range[0]["userEventId"], 2);
  EXPECT_EQ(range[1]["userEventId"], 3);

  // A row the data refuses (its unique name is taken) is accepted as an error event.
  ASSERT_EQ(postTransaction(d, transaction(104, {tagInsert(104, "t101")}))->status, 200);
  auto refused = json::parse(c.Get("/r/v1/database/events?startId=4&endId=4", d.headers())->body);
  EXPECT_EQ(refused[0]["eventType"], "GENERAL_ERROR");
  EXPECT_EQ(refused[0]["header"]["originTransactionId"], 104);
  EXPECT_EQ(postTransaction(d, json{{"id", "x"}, {"operations", json::array()}})->status, 400);

  auto id = [&](const json& columns) {
    auto r = c.Post("/r/v1/database/identifier", d.headers(),
                    json{{"table", "references_manager__artifact_coordinates"}, {"identityColumns", columns}}.dump(),
                    "application/json");
    EXPECT_EQ(r->status, 200);
    return r->body;
  };
  json coordinate = {{{"column", "module"}, {"value", "tags"}}, {{"column", "artifact_id"}, {"value", 5}}};
  json reordered = {{{"column", "artifact_id"}, {"value", 5}}, {{"column", "module"}, {"value", "tags"}}};
  json other = {{{"column", "module"}, {"value", "tags"}}, {{"column", "artifact_id"}, {"value", 6}}};
  auto first = id(coordinate);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), ::isdigit)) << first;
  EXPECT_EQ(id(reordered), first);
  EXPECT_NE(id(other), first);

  const std::string hash = "$2a$10$" + std::string(53, 'a');
  auto put = c.Put("/r/v1/users/pin-code-hash", d.headers(), json{{"pinCodeHash", hash}}.dump(), "application/json");
  ASSERT_EQ(put->status, 200);
  EXPECT_EQ(put->body.find(hash), std::string::npos) << "the hash is never sent back";
  EXPECT_EQ(c.Put("/r/v1/users/pin-code-hash", d.headers(), R"({"pinCodeHash":"1234"})", "application/json")->status, 400);
  EXPECT_EQ(json::parse(c.Get("/r/v1/auth/login", d.headers(false))->body)["user"]["pinCodeHash"], hash);
  EXPECT_EQ(c.Delete("/r/v1/users/" + std::to_string(d.userId) + "/pin-code-hash", d.headers())->status, 200);
  EXPECT_TRUE(json::parse(c.Get("/r/v1/auth/login", d.headers(false))->body)["user"]["pinCodeHash"].is_null());
  EXPECT_EQ(c.Delete("/r/v1/users/1/pin-code-hash", d.headers())->status, 404);
}

// A page of offline transactions sent again after a lost answer counts each of its transactions once; the same
// identifier sent by another device is another transaction and is refused.
TEST_F(FlowTest, AnOfflinePageSentAgainCountsOnceAndItsIdentifierIsRefusedFromAnotherDevice) {
  auto a = openDevice("device-A");
  auto b = openDevice("device-B");
  auto page = [](std::vector<json> transactions) {
    return json{{"currentPart", 1}, {"totalParts", 1}, {"transactionOperations", std::move(transactions)}}.dump();
  };
  auto c = client();
  const auto body = page({transaction(201, {tagInsert(201, "first")}), transaction(202, {tagInsert(202, "second")})});
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sent = c.Post("/r/v1/database/transactions/offline", a.headers(), body, "application/json");
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_EQ(json::parse(sent->body), json::parse("[201, 202]")) << "attempt " << attempt;
  }
  EXPECT_EQ(c.Get("/r/v1/database/events?startId=3&endId=3", a.headers())->status, 400) << "two events, not four";
  auto other = c.Post("/r/v1/database/transactions/offline", b.headers(),
                      page({transaction(202, {tagInsert(203, "third")})}), "application/json");
  EXPECT_EQ(other->status, 409);
  EXPECT_EQ(errorCodes(other), std::vector<int>{20180});
  EXPECT_EQ(c.Get("/r/v1/database/events?startId=3&endId=3", a.headers())->status, 400) << "nothing of it is taken";
}

// The stand-in holds each stored record's version hash as a device computes it from its own copy of the row, and
// notes every update or delete made against another version than the one it holds, which it refuses. Both
// survive a crash.
TEST_F(FlowTest, EachRecordsVersionHashIsHeldAndChangesMadeAgainstAnotherAreNoted) {
  auto d = openDevice("device-A");
  auto c = client();
  auto state = [&] {
    auto r = c.Get("/control/version-hashes?tenant=" + std::to_string(d.tenantId));
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  };
  auto held = [&] { return heldHash(state(), "tags__tags", 201); };
  auto rowHash = [&] {
    auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(d.tenantId) + ".sqlite");
    auto hash = test::rowHash(*file, "tags__tags", 201);
    file->close();
    return hash;
  };
  auto rename = [&](std::int64_t tx, const std::string& from, const std::string& to, json versionHash) {
    auto op = tagInsert(201, to);
    op["kind"] = "UPDATE";
    op["transactionId"] = tx;
    op["changes"] = {{"display_name", {{"oldValue", from}, {"newValue", to}}}};
    op["versionHash"] = std::move(versionHash);
    ASSERT_EQ(postTransaction(d, transaction(tx, {op}))->status, 200);
  };

  ASSERT_EQ(postTransaction(d, transaction(201, {tagInsert(201, "first")}))->status, 200);
  const auto inserted = held();
  EXPECT_EQ(inserted, rowHash());
  rename(202, "first", "second", inserted);
  const auto renamed = held();
  EXPECT_NE(renamed, inserted);
  EXPECT_EQ(renamed, rowHash());
  EXPECT_EQ(state()["mismatches"], json::array()) << "made against the held version";

  // Against an older version, and with none: both are refused, noted with the version held, and change nothing.
  rename(203, "second", "third", inserted);
  rename(204, "second", "fourth", nullptr);
  auto mismatches = state()["mismatches"];
  ASSERT_EQ(mismatches.size(), 2u) << mismatches.dump();
  EXPECT_EQ(mismatches[0], (json{{"transactionId", 203}, {"table", "tags__tags"}, {"primaryKey", {{"id", 201}}},
                                 {"received", inserted}, {"held", renamed}}));
  EXPECT_EQ(mismatches[1]["held"], renamed);
  EXPECT_TRUE(mismatches[1]["received"].is_null());
  EXPECT_EQ(held(), renamed);
  EXPECT_EQ(rowHash(), renamed);

  // Killed and started again: what it held is still there; a deleted row is held no more.
  crash();
  EXPECT_EQ(held(), renamed);
  EXPECT_EQ(state()["mismatches"].size(), 2u);
  auto removal = tagInsert(201, "second");
  removal["kind"] = "DELETE";
  removal["transactionId"] = 205;
  removal["versionHash"] = renamed;
  ASSERT_EQ(postTransaction(d, transaction(205, {removal}))->status, 200);
  EXPECT_EQ(held(), "<none>");
  EXPECT_EQ(state()["mismatches"].size(), 2u);
}

// The event of an accepted transaction carries each written row as the file now holds it, without its key, and
// the version held for it is the stored row's: for an insert that leaves columns to their defaults, one whose
// changes name its key column too (the key's value is written), and an update.
TEST_F(FlowTest, AnEventsRowsAndTheirHeldVersionsAreTheStoredRows) {
  auto d = openDevice("device-A");
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "syncFinishedEvent"; }));
  auto versions = [&] {
    auto r = client().Get("/control/version-hashes?tenant=" + std::to_string(d.tenantId));
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  };
  auto post = [&](std::int64_t tx, std::vector<json> operations) {
    EXPECT_EQ(postTransaction(d, transaction(tx, std::move(operations)))->status, 200);
    EXPECT_TRUE(stream.waitFor([&](const SseEvent& e) { return isUserEventOf(e, tx); }));
    return userEventOf(stream.events(), tx)["payload"];
  };

  auto keyInChanges = tagInsert(302, "keyed");
  keyInChanges["changes"]["id"] = {{"oldValue", nullptr}, {"newValue", 999}};
  auto inserted = post(300, {tagInsert(301, "plain"), keyInChanges});
  auto update = tagInsert(301, "renamed");
  update["kind"] = "UPDATE";
  update["changes"] = {{"display_name", {{"oldValue", "plain"}, {"newValue", "renamed"}}},
                       {"color_r_g_b", {{"oldValue", 255}, {"newValue", 128}}}};
  update["versionHash"] = heldHash(versions(), "tags__tags", 301);
  auto updated = post(303, {update});
  ASSERT_EQ(inserted.size(), 2u);
  ASSERT_EQ(updated.size(), 1u);

  const auto held = versions();
  auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(d.tenantId) + ".sqlite");
  // The first insert's row is checked against the stored row after the update, but for the columns it changed.
  struct Case {
    json record;
    std::int64_t id;
    std::string displayName;
    std::int64_t color;
    bool storedSince;
  };
  for (const auto& c : {Case{inserted[0], 301, "plain", 255, true}, Case{inserted[1], 302, "keyed", 255, false},
                        Case{updated[0], 301, "renamed", 128, false}}) {
    SCOPED_TRACE(c.record.dump());
    const auto& payload = c.record["payload"];
    EXPECT_EQ(payload["primaryKey"], (json{{"id", c.id}}));
    const auto& fields = payload["fields"];
    EXPECT_FALSE(fields.contains("id"));
    EXPECT_EQ(fields["display_name"], c.displayName);
    EXPECT_EQ(fields["color_r_g_b"], c.color);
    auto rows = file->select("SELECT * FROM tags__tags WHERE id = ?", {c.id});
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.front();
    EXPECT_EQ(fields.size() + 1, row.size()) << "every stored column but the key, defaults too";
    for (std::size_t i = 0; i < row.size(); ++i) {
      const auto& name = row.names()[i];
      if (name == "id" || (c.storedSince && (name == "display_name" || name == "color_r_g_b"))) continue;
      json stored = nullptr;
      if (const auto* n = std::get_if<std::int64_t>(&row[i])) stored = *n;
      else if (const auto* t = std::get_if<std::string>(&row[i])) stored = *t;
      EXPECT_EQ(fields[name], stored) << name;
    }
  }
  EXPECT_TRUE(file->select("SELECT 1 FROM tags__tags WHERE id = 999").empty()) << "the key's value is written";
  for (std::int64_t id : {301, 302}) EXPECT_EQ(heldHash(held, "tags__tags", id), rowHash(*file, "tags__tags", id));
  file->close();
}

// The tenant's members are rows of the synchronised users table from the start: a new device's snapshot holds
// them, before any event and after a restart, each with the version the stand-in holds for it, and a row that
// points to its user (an owner's permission) is accepted.
TEST_F(FlowTest, AFreshTenantsSnapshotHoldsItsMembers) {
  auto d = openDevice("device-A");
  auto c = client();
  auto userinfo = c.Get("/idp/userinfo", {{"Authorization", "Bearer " + d.tokens.accessToken}});
  ASSERT_TRUE(userinfo && userinfo->status == 200);
  const std::string subject = json::parse(userinfo->body)["sub"];
  const std::string users = "authentication_controller__users";

  // The club's plain member, as he signs in himself.
  auto memberTokens = signIn("sam@veltra.test");
  auto memberInfo = c.Get("/idp/userinfo", {{"Authorization", "Bearer " + memberTokens.accessToken}});
  ASSERT_TRUE(memberInfo && memberInfo->status == 200);
  const std::string memberSubject = json::parse(memberInfo->body)["sub"];
  auto memberLogin = c.Get("/r/v1/auth/login", {{"Authorization", "Bearer " + memberTokens.accessToken},
                                                {"X-Device-Id", "device-B"}});
  ASSERT_TRUE(memberLogin && memberLogin->status == 200) << (memberLogin ? memberLogin->body : "");
  const auto memberLoginBody = json::parse(memberLogin->body);
  const std::int64_t memberId = memberLoginBody["user"]["id"].get<std::int64_t>();
  ASSERT_NE(memberId, d.userId);
  ASSERT_EQ(memberLoginBody["tenants"].size(), 1u);
  EXPECT_EQ(memberLoginBody["tenants"][0]["id"].get<std::int64_t>(), d.tenantId) << "the same club";

  auto members = [&](const std::string& file) {
    auto info = json::parse(c.Get("/r/v1/database/snapshots?lastUserEventId=0", d.headers())->body);
    EXPECT_TRUE(info["isDownloadRequired"].get<bool>()) << "a new device starts from the file";
    if (!info["presignedUrl"].is_object()) return std::vector<std::string>{};
    auto download = c.Get(info["presignedUrl"]["url"].get<std::string>().substr(base().size()));
    EXPECT_EQ(download->status, 200);
    std::ofstream(file, std::ios::binary) << download->body;
    auto snapshot = platform::sql::Connection::open(file);
    std::vector<std::string> out;
    for (const auto& r : snapshot->select("SELECT id, email, first_name, last_name, external_id FROM " + users)) {
      out.push_back(std::to_string(r.readInt("id")) + " " + r.readString("email") + " " + r.readString("first_name") +
                    " " + r.readString("last_name") + " " + r.readString("external_id"));
    }
    auto versions = json::parse(c.Get("/control/version-hashes?tenant=" + std::to_string(d.tenantId))->body);
    EXPECT_EQ(heldHash(versions, users, d.userId), rowHash(*snapshot, users, d.userId));
    EXPECT_EQ(heldHash(versions, users, memberId), rowHash(*snapshot, users, memberId));
    snapshot->close();
    return out;
  };
  // The development user and the member: the identity the backend does not know is no member.
  std::vector<std::string> expected{std::to_string(d.userId) + " dev@veltra.test Dev User " + subject,
                                    std::to_string(memberId) + " sam@veltra.test Sam Reed " + memberSubject};
  std::sort(expected.begin(), expected.end());
  auto sortedMembers = [&](const std::string& file) {
    auto out = members(file);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(sortedMembers(dir_ + "/before-any-event.sqlite"), expected);
  EXPECT_EQ(c.Get("/r/v1/database/events?startId=1&endId=5", d.headers())->status, 400)
      << "they come with the file, not as events";

  // A divider's owner permission names the user who made it.
  const std::int64_t coordinate = 301, permission = 302;
  auto insert = [](const std::string& table, std::int64_t id, json values) {
    json changes = json::object();
    for (auto& [column, value] : values.items()) changes[column] = {{"oldValue", nullptr}, {"newValue", value}};
    auto op = tagInsert(id, "");
    op["table"] = table;
    op["changes"] = std::move(changes);
    return op;
  };
  auto posted = postTransaction(
      d, transaction(303, {insert("references_manager__artifact_coordinates", coordinate,
                                  {{"creation_date", 1797552000000}, {"path", "/"}, {"module", "dossier"},
                                   {"module_artifact_type", "divider"}, {"type", "MODULE"}, {"artifact_id", 304}}),
                           insert("authentication_controller__artifact_permissions", permission,
                                  {{"artifact_coordinate_id", coordinate}, {"target_type", "user"},
                                   {"target_id", d.userId}, {"permissions", json::array({"VIEW", "EDIT", "SHARE"})},
                                   {"updated_by_user_id", d.userId}})}));
  ASSERT_EQ(posted->status, 200) << posted->body;
  auto events = json::parse(c.Get("/r/v1/database/events?startId=1&endId=1", d.headers())->body);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["eventType"], "DATABASE_CHANGES");

  // Opened again after a restart: the same one row, not a second.
  restart();
  EXPECT_EQ(sortedMembers(dir_ + "/after-a-restart.sqlite"), expected);
}

// The club's system calendar comes from the backend, as the members do: a new device's snapshot holds one, with the
// artifact coordinate the calendar finds it by, each with the version the stand-in holds; a restart makes no second.
TEST_F(FlowTest, AFreshTenantsSnapshotHoldsOneSystemCalendarWithItsCoordinate) {
  auto d = openDevice("device-A");
  auto c = client();
  const std::string calendars = "calendar__system_calendars", coordinates = "references_manager__artifact_coordinates";
  // Per system calendar of the snapshot: its id and the ids of the coordinates that name it.
  auto calendarsIn = [&](const std::string& file) {
    auto info = json::parse(c.Get("/r/v1/database/snapshots?lastUserEventId=0", d.headers())->body);
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> out;
    if (!info["presignedUrl"].is_object()) return out;
    auto download = c.Get(info["presignedUrl"]["url"].get<std::string>().substr(base().size()));
    EXPECT_EQ(download->status, 200);
    std::ofstream(file, std::ios::binary) << download->body;
    auto snapshot = platform::sql::Connection::open(file);
    auto versions = json::parse(c.Get("/control/version-hashes?tenant=" + std::to_string(d.tenantId))->body);
    for (const auto& r : snapshot->select("SELECT id FROM " + calendars)) {
      const std::int64_t id = r.readInt("id");
      EXPECT_EQ(heldHash(versions, calendars, id), rowHash(*snapshot, calendars, id));
      std::vector<std::int64_t> named;
      for (const auto& k : snapshot->select("SELECT id FROM " + coordinates +
                                                " WHERE module = 'calendar' AND module_artifact_type = "
                                                "'system_calendar' AND type = 'SYSTEM' AND artifact_id = ?",
                                            {id})) {
        named.push_back(k.readInt("id"));
        EXPECT_EQ(heldHash(versions, coordinates, named.back()), rowHash(*snapshot, coordinates, named.back()));
      }
      out.emplace_back(id, named);
    }
    snapshot->close();
    return out;
  };
  const auto first = calendarsIn(dir_ + "/first.sqlite");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().second.size(), 1u) << "one coordinate names the calendar";
  restart();
  EXPECT_EQ(calendarsIn(dir_ + "/after-a-restart.sqlite"), first);
}

// A data folder made before the club had its plain member gets him when the stand-in starts on it again, once: he
// signs in and enters the administrator's club.
TEST_F(FlowTest, AFolderFromBeforeThePlainMemberGetsHimOnce) {
  auto d = openDevice("device-A");
  const int port = process_->port();
  auto memberRows = [&](const std::string& sql) {
    auto control = platform::sql::Connection::open(dataDir() + "/backend.sqlite");
    auto rows = control->select(sql);
    control->close();
    return rows;
  };
  ASSERT_EQ(process_->stop(), 0);
  {
    auto control = platform::sql::Connection::open(dataDir() + "/backend.sqlite");
    control->execute("DELETE FROM memberships WHERE user_id IN (SELECT id FROM users WHERE subject = 'member-user')");
    control->execute("DELETE FROM users WHERE subject = 'member-user'");
    control->close();
  }
  process_->start(port);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "started on the old folder" : "started again");
    auto tokens = signIn("sam@veltra.test");
    auto login = client().Get("/r/v1/auth/login",
                              {{"Authorization", "Bearer " + tokens.accessToken}, {"X-Device-Id", "device-B"}});
    ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "");
    auto tenants = json::parse(login->body)["tenants"];
    ASSERT_EQ(tenants.size(), 1u);
    EXPECT_EQ(tenants[0]["id"].get<std::int64_t>(), d.tenantId);
    ASSERT_EQ(process_->stop(), 0);
    EXPECT_EQ(memberRows("SELECT id FROM users WHERE subject = 'member-user'").size(), 1u);
    EXPECT_EQ(memberRows("SELECT m.user_id FROM memberships m JOIN users u ON u.id = m.user_id WHERE "
                         "u.subject = 'member-user'").size(), 1u);
    process_->start(port);
  }
}

TEST_F(FlowTest, AStopRightAfterTheBannerEndsTheProgramCleanly) {
  // The stop signal may arrive before the server has begun to listen; it must still end the program at once,
  // not after the helper's kill time-out (a killed program reports its signal, not 0).
  ASSERT_EQ(process_->stop(), 0);
  for (int i = 0; i < 10; ++i) {
    process_->start();
    ASSERT_EQ(process_->stop(), 0) << "round " << i;
  }
  process_->start();
}

// Two devices write the same row, the second against the version both started from: the first write stays, the
// second's whole transaction is refused with a version-hash mismatch for its device, which may ignore it only when
// its write left the row as the stand-in holds it.
TEST_F(FlowTest, AWriteMadeAgainstAVersionNoLongerHeldIsRefusedWhole) {
  auto a = openDevice("device-A");
  auto b = openDevice("device-B");
  auto c = client();
  auto versions = [&] { return json::parse(c.Get("/control/version-hashes?tenant=" + std::to_string(a.tenantId))->body); };
  auto eventOf = [&](std::int64_t tx) {
    auto all = json::parse(c.Get("/r/v1/database/events?startId=1&endId=100000", a.headers())->body);
    for (const auto& e : all) {
      if (e["header"]["originTransactionId"] == tx) return e;
    }
    return json();
  };
  std::int64_t tx = 400;
  auto insert = [&](std::int64_t id, const std::string& name) {
    auto op = tagInsert(id, name);
    op["transactionId"] = ++tx;
    op["changes"]["status"] = {{"oldValue", nullptr}, {"newValue", "ACTIVE"}};
    return op;
  };
  auto rename = [&](std::int64_t id, const std::string& name, const std::string& against) {
    auto op = tagInsert(id, name);
    op["kind"] = "UPDATE";
    op["changes"] = {{"display_name", {{"oldValue", "x"}, {"newValue", name}}}};
    op["versionHash"] = against;
    return op;
  };
  auto removal = [&](std::int64_t id, const std::string& against) {
    auto op = tagInsert(id, "x");
    op["kind"] = "DELETE";
    op["changes"] = {{"display_name", {{"oldValue", "x"}, {"newValue", nullptr}}}};
    op["versionHash"] = against;
    return op;
  };
  auto send = [&](const Device& d, std::vector<json> ops) {
    auto id = ++tx;
    EXPECT_EQ(postTransaction(d, transaction(id, std::move(ops)))->status, 200);
    return eventOf(id);
  };
  struct Case {
    std::string name;
    // The first device's write and the second's, both against `base` (the row's version before either); the row
    // is `id`, which the case's `extra` operations of the second transaction may follow.
    std::function<json(std::int64_t id, const std::string& base)> first;
    std::function<json(std::int64_t id, const std::string& base)> second;
    bool ignorable;
    std::optional<std::string> kept;  // the row's name afterwards; none when it is gone
  };
  const std::vector<Case> cases = {
      {"update against update", [&](auto id, auto base) { return rename(id, "by-a-" + std::to_string(id), base); },
       [&](auto id, auto base) { return rename(id, "by-b-" + std::to_string(id), base); }, false, "by-a"},
      {"the same update twice", [&](auto id, auto base) { return rename(id, "same-" + std::to_string(id), base); },
       [&](auto id, auto base) { return rename(id, "same-" + std::to_string(id), base); }, true, "same"},
      {"update against delete", [&](auto id, auto base) { return removal(id, base); },
       [&](auto id, auto base) { return rename(id, "by-b-" + std::to_string(id), base); }, false, std::nullopt},
      {"delete against update", [&](auto id, auto base) { return rename(id, "by-a-" + std::to_string(id), base); },
       [&](auto id, auto base) { return removal(id, base); }, false, "by-a"},
      {"delete against delete", [&](auto id, auto base) { return removal(id, base); },
       [&](auto id, auto base) { return removal(id, base); }, false, std::nullopt},
      {"insert of a key inserted meanwhile", [&](auto id, auto) { return insert(id + 1, "new-a-" + std::to_string(id)); },
       [&](auto id, auto) { return insert(id + 1, "new-b-" + std::to_string(id)); }, false, "new-a"},
      {"the same insert twice", [&](auto id, auto) { return insert(id + 1, "new-" + std::to_string(id)); },
       [&](auto id, auto) { return insert(id + 1, "new-" + std::to_string(id)); }, true, "new"},
  };
  std::int64_t row = 500;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    row += 10;
    send(a, {insert(row, "base-" + std::to_string(row))});
    const auto base = heldHash(versions(), "tags__tags", row);
    const auto mismatchesBefore = versions()["mismatches"].size();
    EXPECT_EQ(send(a, {each.first(row, base)})["eventType"], "DATABASE_CHANGES");
    const bool inserts = each.name.find("insert") != std::string::npos;
    const auto target = inserts ? row + 1 : row;
    const auto afterFirst = heldHash(versions(), "tags__tags", target);
    // The second device's transaction also makes a row of its own: refused with it.
    auto own = insert(row + 5, "own-b-" + std::to_string(row));
    auto refused = send(b, {std::move(own), each.second(row, base)});
    ASSERT_EQ(refused["eventType"], "VERSION_HASH_MISMATCH_ERROR") << refused.dump();
    EXPECT_EQ(refused["header"]["originDeviceId"], "device-B");
    EXPECT_EQ(refused["payload"]["tableName"], "tags__tags");
    EXPECT_EQ(refused["payload"]["primaryKey"], (json{{"id", target}}));
    EXPECT_EQ(refused["payload"]["ignorable"], false) << "its own new row is not held";
    EXPECT_EQ(refused["payload"]["versionHash"].get<std::string>(), afterFirst == "<none>" ? "" : afterFirst);
    EXPECT_EQ(heldHash(versions(), "tags__tags", target), afterFirst) << "nothing of it applied";
    EXPECT_EQ(heldHash(versions(), "tags__tags", row + 5), "<none>") << "nothing of it applied";
    EXPECT_EQ(versions()["mismatches"].size(), mismatchesBefore + 1);
    // Alone, the same write is ignorable exactly when it left the row as held.
    auto alone = send(b, {each.second(row, base)});
    ASSERT_EQ(alone["eventType"], "VERSION_HASH_MISMATCH_ERROR") << alone.dump();
    EXPECT_EQ(alone["payload"]["ignorable"], each.ignorable);
    auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(a.tenantId) + ".sqlite");
    auto names = file->select("SELECT display_name FROM tags__tags WHERE id = ?", {target});
    file->close();
    if (each.kept) {
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(names.front().readString("display_name").rfind(*each.kept, 0), 0u) << names.front().readString("display_name");
    } else {
      EXPECT_TRUE(names.empty());
    }
    // Made against the version now held, the second device's write goes through.
    if (!inserts && each.kept) {
      EXPECT_EQ(send(b, {rename(row, "later-" + std::to_string(row), afterFirst)})["eventType"], "DATABASE_CHANGES");
    }
  }

  // One transaction's later operations are made against what its earlier ones left: accepted.
  const std::int64_t id = 900;
  auto made = insert(id, "made");
  std::map<std::string, json> values{{"id", id},           {"display_name", "made"}, {"normalized_name", "made"},
                                     {"color_r_g_b", 255}, {"creation_date", 1767323045000},
                                     {"status", "ACTIVE"}, {"owner_id", 7}};
  const auto asMade = persistence::ChangesHash::calculateChangesHash(values);
  EXPECT_EQ(send(a, {made, rename(id, "made-then-renamed", asMade)})["eventType"], "DATABASE_CHANGES");
}

}  // namespace
}  // namespace veltra::dev_backend::test
