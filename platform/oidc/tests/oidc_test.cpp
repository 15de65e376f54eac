#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>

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

  auto forged = local.Get("/?code=abc&state=not-ours");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 200);
  loop.runUntil([&] { return flow.isCompleted(); });
  try {
    flow.result();
    FAIL() << "a foreign state was accepted";
  } catch (const OidcException& e) {
    EXPECT_NE(std::string(e.what()).find("state"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c->currentUser());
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

}  // namespace
}  // namespace veltra::platform::oidc
