#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/platform/oidc/loopback_listener.h"
#include "veltra/platform/oidc/oidc.h"
#include "veltra/platform/oidc/testing/following_browser.h"

namespace veltra::platform::oidc {
namespace {

using async::Future;
namespace dev = dev_backend::testing;

// The listening socket of 127.0.0.1:`port` in this process, or -1.
int listeningSocket(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    int accepting = 0;
    socklen_t size = sizeof accepting;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port) {
      return fd;
    }
  }
  return -1;
}

// Up to `count` connections to the listener that send nothing. Each is opened once the listener's queue of
// connections not yet accepted has room: a connection refused by a full queue is tried again by the kernel only
// after a second, and the queue is short.
std::vector<int> openIdleConnections(int port, int count) {
  const int listening = listeningSocket(port);
  std::vector<int> idle;
  for (int i = 0; i < count; ++i) {
    auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    tcp_info queue{};
    socklen_t size = sizeof queue;
    while (listening >= 0 && ::getsockopt(listening, IPPROTO_TCP, TCP_INFO, &queue, &size) == 0 &&
           queue.tcpi_unacked >= queue.tcpi_sacked && std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      size = sizeof queue;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) idle.push_back(fd);
    else if (fd >= 0) ::close(fd);
  }
  return idle;
}

class MemoryStore : public TokenStore {
 public:
  Future<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    return Future<std::optional<std::string>>::value(it == values.end() ? std::nullopt : std::optional(it->second));
  }
  Future<void> write(std::string key, std::string value) override {
    values[key] = std::move(value);
    return Future<void>::value();
  }
  Future<void> remove(std::string key) override {
    values.erase(key);
    return Future<void>::value();
  }
  std::map<std::string, std::string> values;
};

// Keeps the listener of the sign-in that waits, so that a test can give up on it.
class KeepingPlatform : public OidcPlatform {
 public:
  using OidcPlatform::OidcPlatform;
  std::shared_ptr<LoopbackListener> listener;
  int redirects = 0;

 protected:
  void onListening(const std::shared_ptr<LoopbackListener>& l) override { listener = l; }
  void onRedirectReceived() override { ++redirects; }
};

class OidcTest : public async::testing::LoopFixture {
 protected:
  void SetUp() override {
    dir_ = dev::freshDataDir("oidc");
    backend_ = std::make_unique<dev::DevBackendProcess>(dir_, arguments());
    backend_->start();
    start_ = std::chrono::system_clock::now();
    fakeStart_ = clock->now();
  }
  void TearDown() override {
    clients_.clear();
    backend_.reset();
    std::filesystem::remove_all(dir_);
  }
  virtual std::vector<std::string> arguments() const { return {"--quiet", "--access-token-ttl", "120"}; }

  OidcClientSettings settings() {
    OidcClientSettings s;
    s.discoveryUrl = backend_->baseUrl() + "/idp/.well-known/openid-configuration";
    s.clientId = "veltra-desktop-dev";
    s.scopes = {"openid", "profile", "email", "offline_access"};
    // As registered with the provider; the listener's port takes the place of 0.
    s.redirectUri = "http://127.0.0.1:0/callback";
    s.prompt = {"consent"};
    // Wall time that moves with the loop's fake clock.
    s.now = [this] { return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(clock->now() - fakeStart_); };
    return s;
  }
  std::shared_ptr<OidcClient> client(testing::FollowingBrowser& browser, std::shared_ptr<MemoryStore> store = nullptr) {
    platform_ = std::make_shared<KeepingPlatform>(browser.opener());
    auto c = OidcClient::create(settings(), store ? store : store_, nullptr, platform_);
    clients_.push_back(c);
    return c;
  }
  std::optional<OidcUser> signIn(const std::shared_ptr<OidcClient>& c, BrowserRequestOptions options = {}) {
    return await(c->loginAuthorizationCodeFlow(std::move(options)), std::chrono::seconds(20));
  }

  std::string dir_;
  std::unique_ptr<dev::DevBackendProcess> backend_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<KeepingPlatform> platform_;
  std::vector<std::shared_ptr<OidcClient>> clients_;
  std::chrono::system_clock::time_point start_;
  async::TimePoint fakeStart_;
};

TEST_F(OidcTest, CodeFlowThroughTheSignInPageGivesAUserThatTheNextStartRestores) {
  testing::FollowingBrowser browser;
  auto c = client(browser);
  await(c->init());
  ASSERT_TRUE(c->didInit());
  std::vector<std::optional<OidcUser>> seen;
  auto sub = c->userChanges().listen([&](std::optional<OidcUser> u) { seen.push_back(std::move(u)); });

  auto user = signIn(c, {{"pt-PT", "pt"}, "<p>done</p>"});
  ASSERT_TRUE(user);
  EXPECT_FALSE(user->accessToken.empty());
  EXPECT_TRUE(user->refreshToken);
  EXPECT_EQ(user->userInfo.value("email", ""), "dev@veltra.test");
  EXPECT_FALSE(user->subject().empty());
  EXPECT_EQ(platform_->redirects, 1);

  // The request the browser got: PKCE S256, state and nonce, the listener's real port on 127.0.0.1.
  ASSERT_EQ(browser.opened().size(), 1u);
  auto url = browser.opened()[0];
  auto redirect = queryParameter(url, "redirect_uri").value_or("");
  EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
  EXPECT_NE(redirect, "http://127.0.0.1:0");
  EXPECT_EQ(queryParameter(url, "code_challenge_method"), "S256");
  EXPECT_EQ(queryParameter(url, "code_challenge").value_or("").size(), 43u);
  EXPECT_TRUE(queryParameter(url, "state"));
  EXPECT_TRUE(queryParameter(url, "nonce"));
  EXPECT_EQ(queryParameter(url, "ui_locales"), "pt-PT pt");
  // The browser ended on the page given.
  browser.join();
  ASSERT_FALSE(browser.pages().empty());
  EXPECT_EQ(browser.pages().back().second, "<p>done</p>");

  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(seen[1], user);

  // The tokens live in the store under the prefix; a new client restores the user from there.
  EXPECT_TRUE(store_->values.contains("oidc.user"));
  EXPECT_TRUE(store_->values.contains("oidc.discovery"));
  testing::FollowingBrowser other;
  auto restarted = client(other);
  await(restarted->init());
  ASSERT_TRUE(restarted->currentUser());
  EXPECT_EQ(restarted->currentUser()->accessToken, user->accessToken);
  // A new listener is given the latest value first.
  std::optional<OidcUser> replayed;
  auto s2 = restarted->userChanges().listen([&](std::optional<OidcUser> u) { replayed = std::move(u); });
  loop.runUntilIdle();
  EXPECT_EQ(replayed, restarted->currentUser());
  sub.cancel().ignore();
  s2.cancel().ignore();
}

TEST_F(OidcTest, ListenerIgnoresOtherPathsAndMethodsAndRefusesAForeignState) {
  testing::FollowingBrowser browser;
  browser.follows = false;
  auto c = client(browser);
  await(c->init());
  auto flow = c->loginAuthorizationCodeFlow({});
  loop.runUntil([&] { return platform_->listener != nullptr; });
  httplib::Client local("127.0.0.1", platform_->listener->port());
  auto favicon = local.Get("/favicon.ico");
  ASSERT_TRUE(favicon);
  EXPECT_EQ(favicon->status, 404);
  auto post = local.Post("/", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  loop.runUntilIdle();
  EXPECT_FALSE(flow.isCompleted());

  // A stray or forged answer on the callback path, without this sign-in's state, ends nothing: the real answer
  // can still come.
  for (const std::string target : {"/callback?code=abc&state=not-ours", "/callback?code=abc", "/callback"}) {
    auto forged = local.Get(target);
    ASSERT_TRUE(forged) << target;
    EXPECT_EQ(forged->status, 400) << target;
  }
  loop.runUntilIdle();
  EXPECT_FALSE(flow.isCompleted());
  auto state = queryParameter(browser.opened().at(0), "state").value_or("");
  auto refused = local.Get("/callback?error=access_denied&error_description=no&state=" + formEncode(state));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  // The provider's refusal, with the state, is told at once.
  loop.runUntil([&] { return flow.isCompleted(); });
  try {
    flow.result();
    FAIL() << "a refused sign-in gave a user";
  } catch (const OidcException& e) {
    EXPECT_NE(std::string(e.what()).find("access_denied"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c->currentUser());
}

// A port already listened on is not shared: each redirect reaches the listener whose address it names.
TEST_F(OidcTest, AListenerOnATakenPortChoosesAnotherAndEachGetsItsOwnRedirect) {
  auto first = LoopbackListener::start("/callback", "<p>one</p>", std::string("s1"));
  auto second = LoopbackListener::start("/callback", "<p>two</p>", std::string("s2"), first->port());
  ASSERT_GT(first->port(), 0);
  EXPECT_NE(second->port(), first->port());
  for (int i = 0; i < 20; ++i) {
    httplib::Client c("127.0.0.1", first->port());
    auto answer = c.Get("/callback?code=x&state=s2");
    // Only the first listens there, and it refuses the second's state every time.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }
  httplib::Client c("127.0.0.1", second->port());
  auto answer = c.Get("/callback?code=x&state=s2");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto result = await(second->result());
  ASSERT_TRUE(result);
  EXPECT_NE(result->find("state=s2"), std::string::npos);
  first->close();
}

// Connections that open and send nothing do not hold the answer up.
TEST_F(OidcTest, IdleConnectionsDoNotHoldUpTheListener) {
  testing::FollowingBrowser browser;
  browser.follows = false;
  auto c = client(browser);
  await(c->init());
  auto flow = c->loginAuthorizationCodeFlow({});
  loop.runUntil([&] { return platform_->listener != nullptr; });
  const int port = platform_->listener->port();
  auto idle = openIdleConnections(port, 300);
  EXPECT_GT(idle.size(), 100u);
  auto state = queryParameter(browser.opened().at(0), "state").value_or("");
  httplib::Client local("127.0.0.1", port);
  local.set_read_timeout(30, 0);
  auto answer = local.Get("/callback?error=access_denied&state=" + formEncode(state));
  for (int fd : idle) ::close(fd);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  loop.runUntil([&] { return flow.isCompleted(); }, std::chrono::seconds(10));
  ASSERT_TRUE(flow.isCompleted());
  EXPECT_THROW(flow.result(), OidcException);
}

// A thousand silent connections opened before the browser's do not queue its callback behind them.
TEST_F(OidcTest, AThousandIdleConnectionsLeaveTheCallbackPrompt) {
  // Both ends of each connection are in this process.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  auto listener = LoopbackListener::start("/callback", "<p>done</p>", std::string("s1"));
  auto idle = openIdleConnections(listener->port(), 1000);
  EXPECT_GT(idle.size(), 900u);
  // Well inside the time a browser waits, and far below what the silent ones would take in turn (about 31 s).
  httplib::Client local("127.0.0.1", listener->port());
  local.set_connection_timeout(8, 0);
  local.set_read_timeout(8, 0);
  auto began = std::chrono::steady_clock::now();
  auto answer = local.Get("/callback?code=abc&state=s1");
  auto took = std::chrono::steady_clock::now() - began;
  for (int fd : idle) ::close(fd);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_LT(took, std::chrono::seconds(8));
  auto redirect = await(listener->result(), std::chrono::seconds(10));
  ASSERT_TRUE(redirect);
  EXPECT_NE(redirect->find("code=abc"), std::string::npos);
}

TEST_F(OidcTest, AWaitInTheBrowserEndsWhenGivenUpOrAfterTheTimeOut) {
  testing::FollowingBrowser browser;
  browser.follows = false;
  browser.opens = false;  // the page could not be opened: the listener still waits
  auto c = client(browser);
  await(c->init());
  auto cancelled = c->loginAuthorizationCodeFlow({});
  loop.runUntil([&] { return platform_->listener != nullptr; });
  platform_->listener->close();
  EXPECT_FALSE(await(cancelled));
  EXPECT_EQ(platform_->redirects, 0);

  platform_->listener.reset();
  auto forgotten = c->loginAuthorizationCodeFlow({});
  loop.runUntil([&] { return platform_->listener != nullptr; });
  loop.advance(c->settings().browserTimeout);
  loop.runUntil([&] { return forgotten.isCompleted(); });
  EXPECT_THROW(forgotten.result(), OidcException);
}

TEST_F(OidcTest, RefreshRotatesTokensAheadOfExpiryAndAFailedGrantFails) {
  testing::FollowingBrowser browser;
  auto c = client(browser);
  await(c->init());
  auto first = signIn(c);
  ASSERT_TRUE(first);
  EXPECT_FALSE(c->isAccessTokenAboutToExpire());

  // 120 s tokens: the client refreshes by itself 60 s before the end.
  std::vector<std::optional<OidcUser>> seen;
  auto sub = c->userChanges().listen([&](std::optional<OidcUser> u) { seen.push_back(std::move(u)); });
  loop.runUntilIdle();
  loop.advance(std::chrono::seconds(59));
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);
  loop.advance(std::chrono::seconds(2));
  loop.runUntil([&] { return seen.size() == 2; }, std::chrono::seconds(20));
  ASSERT_TRUE(seen[1]);
  EXPECT_NE(seen[1]->accessToken, first->accessToken);
  EXPECT_NE(seen[1]->refreshToken, first->refreshToken);
  EXPECT_EQ(seen[1]->subject(), first->subject());

  // Two callers at once share one grant (a refresh token is good once).
  auto a = c->refreshToken();
  auto b = c->refreshToken();
  auto ra = await(a);
  auto rb = await(b);
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->accessToken, rb->accessToken);

  // A client holding a used refresh token is refused.
  auto staleStore = std::make_shared<MemoryStore>();
  staleStore->values["oidc.user"] = first->toJson().dump();
  testing::FollowingBrowser other;
  auto stale = client(other, staleStore);
  await(stale->init());
  ASSERT_TRUE(stale->currentUser());
  auto refused = stale->refreshToken();
  loop.runUntil([&] { return refused.isCompleted(); }, std::chrono::seconds(20));
  EXPECT_THROW(refused.result(), OidcException);
  sub.cancel().ignore();
}

// A renewal on its way holds its client until the answer comes; a disposed client must not wait for it (nor keep
// its HTTP worker running, as far as the process's exit).
TEST_F(OidcTest, DisposingAbandonsARenewalInFlightAndLetsTheClientGo) {
  testing::FollowingBrowser browser;
  auto c = client(browser);
  await(c->init());
  ASSERT_TRUE(signIn(c));
  auto renewal = c->refreshToken();
  loop.runUntilIdle();
  ASSERT_FALSE(renewal.isCompleted()) << "the grant's answer came before the client was disposed";
  std::weak_ptr<OidcClient> weak = c;
  auto disposed = c->dispose();
  clients_.clear();
  c.reset();
  loop.runUntilIdle();
  ASSERT_TRUE(renewal.isCompleted());
  EXPECT_ANY_THROW(renewal.result());
  EXPECT_TRUE(disposed.isCompleted());
  EXPECT_TRUE(weak.expired());
}

TEST_F(OidcTest, TwoWindowsShareTheRenewedTokensThroughTheStore) {
  testing::FollowingBrowser browser;
  auto first = client(browser);
  await(first->init());
  auto user = signIn(first);
  ASSERT_TRUE(user);
  // A second window starts on the same store, then the first renews the tokens.
  testing::FollowingBrowser other;
  auto second = client(other);
  await(second->init());
  auto renewed = await(first->refreshToken(), std::chrono::seconds(20));
  ASSERT_TRUE(renewed);
  // The second window's refresh finds the newer tokens instead of spending a used refresh token.
  auto adopted = await(second->refreshToken(), std::chrono::seconds(20));
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->accessToken, renewed->accessToken);
  // Near their end both renew once more, each with the newest refresh token.
  loop.advance(std::chrono::seconds(61));
  loop.runUntil([&] { return first->currentUser()->accessToken != renewed->accessToken &&
                             second->currentUser()->accessToken != renewed->accessToken; }, std::chrono::seconds(20));
  EXPECT_TRUE(second->currentUser());
  EXPECT_TRUE(first->currentUser());
}

TEST_F(OidcTest, DiscoveryFallsBackToTheStoredCopyOnlyForTheSameProvider) {
  testing::FollowingBrowser browser;
  await(client(browser)->init());
  ASSERT_TRUE(store_->values.contains("oidc.discovery"));
  auto s = settings();
  ASSERT_EQ(backend_->stop(), 0);

  auto offline = client(browser);
  await(offline->init());
  EXPECT_TRUE(offline->didInit());
  ASSERT_TRUE(offline->metadata());
  EXPECT_EQ(offline->metadata()->tokenEndpoint, backend_->baseUrl() + "/idp/token");

  auto empty = std::make_shared<MemoryStore>();
  auto fresh = client(browser, empty);
  auto failed = fresh->init();
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(20));
  EXPECT_THROW(failed.result(), OidcException);
  EXPECT_FALSE(fresh->didInit());
}

TEST_F(OidcTest, LogoutEndsTheProviderSessionThroughTheBrowserAndForgetsTheUser) {
  testing::FollowingBrowser browser;
  auto c = client(browser);
  await(c->init());
  auto user = signIn(c);
  ASSERT_TRUE(user);
  await(c->logout({{"en-GB", "en"}, "<p>bye</p>"}), std::chrono::seconds(20));
  EXPECT_FALSE(c->currentUser());
  EXPECT_FALSE(store_->values.contains("oidc.user"));
  ASSERT_EQ(browser.opened().size(), 2u);
  auto url = browser.opened()[1];
  EXPECT_EQ(url.rfind(backend_->baseUrl() + "/idp/logout?", 0), 0u) << url;
  EXPECT_EQ(queryParameter(url, "id_token_hint"), user->idToken);
  EXPECT_EQ(queryParameter(url, "post_logout_redirect_uri").value_or("").rfind("http://127.0.0.1:", 0), 0u);
  browser.join();
  EXPECT_EQ(browser.pages().back().second, "<p>bye</p>");

  // The provider revoked the refresh token with the session.
  auto staleStore = std::make_shared<MemoryStore>();
  staleStore->values["oidc.user"] = user->toJson().dump();
  auto stale = client(browser, staleStore);
  await(stale->init());
  auto refused = stale->refreshToken();
  loop.runUntil([&] { return refused.isCompleted(); }, std::chrono::seconds(20));
  EXPECT_THROW(refused.result(), OidcException);
}


// Every ID token that does not prove itself is refused: signed by nothing or something else, out of its time, for
// other clients, or missing. The stand-in spoils the next token as told.
TEST_F(OidcTest, IdTokensThatDoNotCheckOutAreRefusedAtSignInAndRenewal) {
  auto forge = [&](const nlohmann::json& how) {
    httplib::Client control("127.0.0.1", backend_->port());
    auto r = control.Put("/control/id-token", how.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200);
  };
  struct Case {
    nlohmann::json forgery;
    std::string why;
  };
  const std::vector<Case> cases = {
      {{{"alg", "none"}}, "alg none"},
      {{{"alg", "wrong-signature"}}, "a signature of another key"},
      {{{"alg", "HS256"}}, "HS256 keyed with the public key"},
      {{{"set", {{"exp", -600}}}, {"relative", true}}, "expired"},
      {{{"set", {{"iat", 3600}}}, {"relative", true}}, "issued in the future"},
      {{{"remove", {"exp"}}}, "no expiry"},
      {{{"set", {{"aud", {"veltra-desktop-dev", "another-client"}}}}, {"remove", {"azp"}}},
       "several audiences and no authorised party"},
      {{{"set", {{"azp", "another-client"}}}}, "issued to another party"},
      {{{"set", {{"iss", "https://elsewhere.test"}}}}, "another issuer"},
      {{{"omit", true}}, "no ID token at all"},
  };
  testing::FollowingBrowser browser;
  auto c = client(browser);
  await(c->init());
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    forge(k.forgery);
    EXPECT_THROW(signIn(c), OidcException);
    EXPECT_FALSE(c->currentUser());
  }
  // An audience list that names the party it was issued to is taken.
  forge({{"set", {{"aud", {"veltra-desktop-dev", "another-client"}}, {"azp", "veltra-desktop-dev"}}}});
  ASSERT_TRUE(signIn(c));

  // On renewal: a token answer without an ID token keeps the one it had; a spoiled one is refused.
  for (const auto& k : std::vector<Case>{{{{"alg", "none"}}, "alg none"},
                                         {{{"set", {{"exp", -600}}}, {"relative", true}}, "expired"}}) {
    SCOPED_TRACE("renewal, " + k.why);
    testing::FollowingBrowser fresh;
    auto renewing = client(fresh);
    await(renewing->init());
    auto user = signIn(renewing);
    ASSERT_TRUE(user);
    forge(k.forgery);
    EXPECT_THROW(await(renewing->refreshToken()), OidcException);
    EXPECT_EQ(renewing->currentUser(), user);
  }
  testing::FollowingBrowser last;
  auto renewing = client(last);
  await(renewing->init());
  auto user = signIn(renewing);
  ASSERT_TRUE(user);
  forge({{"omit", true}});
  auto renewed = await(renewing->refreshToken());
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->idToken, user->idToken);
  EXPECT_NE(renewed->accessToken, user->accessToken);
}

// A discovery document read from another address than its issuer's directs nothing.
TEST_F(OidcTest, ADiscoveryDocumentFromAnotherAddressThanItsIssuersIsRefused) {
  testing::FollowingBrowser browser;
  platform_ = std::make_shared<KeepingPlatform>(browser.opener());
  auto s = settings();
  s.discoveryUrl = "http://localhost:" + std::to_string(backend_->port()) + "/idp/.well-known/openid-configuration";
  auto c = OidcClient::create(s, store_, nullptr, platform_);
  clients_.push_back(c);
  EXPECT_THROW(await(c->init()), OidcException);
  EXPECT_FALSE(c->metadata());
}

// Asked with consent, "offline_access" gives a refresh token; asked without, the provider drops it and the
// sign-in lasts one access token.
TEST_F(OidcTest, ARefreshTokenComesOnlyWithConsent) {
  for (bool consent : {true, false}) {
    SCOPED_TRACE(consent ? "with consent" : "without consent");
    testing::FollowingBrowser browser;
    platform_ = std::make_shared<KeepingPlatform>(browser.opener());
    auto s = settings();
    if (!consent) s.prompt.clear();
    auto c = OidcClient::create(s, std::make_shared<MemoryStore>(), nullptr, platform_);
    clients_.push_back(c);
    await(c->init());
    auto user = signIn(c);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->refreshToken.has_value(), consent);
    EXPECT_EQ(queryParameter(browser.opened().at(0), "prompt").value_or(""), consent ? "consent" : "");
  }
}

// Without a refresh token nothing renews the sign-in: its end is told once, when the access token expires, and
// not for a user forgotten before.
TEST_F(OidcTest, TheEndOfASignInWithoutARefreshTokenIsTold) {
  testing::FollowingBrowser browser;
  platform_ = std::make_shared<KeepingPlatform>(browser.opener());
  auto s = settings();
  s.prompt.clear();
  auto c = OidcClient::create(s, std::make_shared<MemoryStore>(), nullptr, platform_);
  clients_.push_back(c);
  int ended = 0;
  c->setExpiryHandler([&] { ++ended; });
  await(c->init());
  auto user = signIn(c);
  ASSERT_TRUE(user);
  ASSERT_FALSE(user->refreshToken);
  loop.runUntilIdle();
  loop.advance(std::chrono::seconds(118));
  loop.runUntilIdle();
  EXPECT_EQ(ended, 0) << "the token still holds";
  loop.advance(std::chrono::seconds(3));
  loop.runUntil([&] { return ended > 0; }, std::chrono::seconds(20));
  EXPECT_EQ(ended, 1);

  ASSERT_TRUE(signIn(c));
  await(c->forgetUser());
  loop.advance(std::chrono::seconds(240));
  loop.runUntilIdle();
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace veltra::platform::oidc
