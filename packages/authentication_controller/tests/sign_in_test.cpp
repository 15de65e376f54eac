#include "support.h"

#include <httplib.h>

#include "veltra/authentication_controller/pin_hash.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/authentication_controller/registration.h"

namespace veltra::authentication_controller::test {
namespace {

using K = AuthStateKind;
using platform::oidc::testing::FollowingBrowser;

TEST_F(SignInTest, FirstSignInWithOneTenantStoresTheSessionAndTheNextStartRestoresItBehindThePin) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerValidateSession>();
  settleUntil(w, K::unauthenticated);
  bloc.add<AuthControllerAuthenticate>();
  bloc.add<AuthControllerAuthenticate>();  // a second press while the browser is open changes nothing
  settleUntil(w, K::authenticated);

  std::vector<K> expected = {K::initial, K::unauthenticated, K::awaitingBrowser, K::awaitingBrowser, K::authenticating,
                             K::authenticated};
  EXPECT_EQ(w.kinds(), expected);
  EXPECT_FALSE(w.states[2].canCancel);
  EXPECT_TRUE(w.states[3].canCancel);
  EXPECT_FALSE(w.states.back().session.hasPinCode);
  EXPECT_EQ(count(w, typeid(core::LoggedInEvent)), 1);
  EXPECT_EQ(count(w, typeid(core::LoggedOutEvent)), 1);

  // The session is in memory and in the keyring.
  ASSERT_TRUE(w.service->selectedTenant());
  EXPECT_EQ(w.service->selectedTenant()->name, "Veltra Dev Club");
  ASSERT_TRUE(w.service->sessionToken());
  ASSERT_TRUE(w.service->dbEncryptionKey());
  EXPECT_EQ(await(store_->read("sessionToken")), w.service->sessionToken());
  EXPECT_EQ(await(store_->read("dbEncryptionKey")), w.service->dbEncryptionKey());
  EXPECT_TRUE(await(store_->read("selectedTenant")));
  EXPECT_TRUE(await(store_->read("oidc.user")));
  ASSERT_TRUE(w.service->backendUser());
  EXPECT_EQ(w.service->backendUser()->email, "dev@veltra.test");
  // The browser was told the language.
  EXPECT_EQ(platform::oidc::queryParameter(browser.opened().at(0), "ui_locales"), "en-GB en");

  // A PIN is set through the backend and kept in the stored profile.
  EXPECT_TRUE(await(w.service->updatePinCodeHash("2580")));
  bloc.add<AuthControllerUpdatePinCode>();
  loop.runUntil([&] { return bloc.current().session.hasPinCode; });
  loop.runUntilIdle();
  EXPECT_EQ(count(w, typeid(core::PinCodeUpdatedEvent)), 1);
  auto stored = UserProfile::fromJson(nlohmann::json::parse(*await(store_->read("userProfile"))));
  ASSERT_TRUE(stored.pinCodeHash);
  EXPECT_EQ(stored.pinCodeHash->substr(0, 7), "$2a$10$");
  EXPECT_TRUE(verifyPinCode("2580", *stored.pinCodeHash));

  // The next start of the application: the main window opens locked; the right PIN unlocks it.
  FollowingBrowser second;
  auto& next = openWindow(second);
  auto& nextBloc = startBloc(next);
  nextBloc.add<AuthControllerValidateSession>();
  settleUntil(next, K::locked);
  EXPECT_EQ(next.service->sessionToken(), w.service->sessionToken());
  nextBloc.add<AuthControllerAuthenticateWithPin>("2580");
  settleUntil(next, K::authenticated);
  EXPECT_TRUE(nextBloc.current().session.hasPinCode);
  EXPECT_EQ(count(next, typeid(core::LoggedInEvent)), 1);
  EXPECT_EQ(count(next, typeid(core::UserUnlockedEvent)), 1);
  EXPECT_TRUE(second.opened().empty());
}

TEST_F(SignInTest, AnIdentityTheBackendDoesNotKnowReachesItsOwnState) {
  FollowingBrowser browser("unknown@veltra.test");
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::unknownIdentity);
  EXPECT_FALSE(w.service->selectedTenant());
  EXPECT_FALSE(await(store_->read("sessionToken")));
  // "Back to login" ends the provider's session too.
  bloc.add<AuthControllerLogout>();
  settleUntil(w, K::unauthenticated);
  EXPECT_FALSE(w.service->currentUser());
  EXPECT_EQ(count(w, typeid(core::UserLoggedOutEvent)), 1);
}

TEST_F(SignInTest, CancellingTheBrowserWaitReturnsToTheLoginWithoutAUser) {
  FollowingBrowser browser;
  browser.follows = false;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  loop.runUntil([&] { return bloc.current().kind == K::awaitingBrowser && bloc.current().canCancel; });
  bloc.add<AuthControllerCancelAuthenticate>();
  settleUntil(w, K::unauthenticated);
  EXPECT_FALSE(w.service->currentUser());
  EXPECT_EQ(count(w, typeid(core::LoggedInEvent)), 0);
}

TEST_F(SignInTest, LogoutEndsTheSessionEverywhereAndKeepsOnlyTheLogLevel) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  await(store_->write("clientLogLevel", "INFO"));
  bloc.add<AuthControllerLogout>();
  settleUntil(w, K::unauthenticated);
  browser.join();
  ASSERT_EQ(browser.opened().size(), 2u);
  EXPECT_NE(browser.opened()[1].find("/idp/logout?"), std::string::npos);
  // The browser's last page is ours, in the application's language.
  EXPECT_NE(browser.pages().back().second.find("You are signed out"), std::string::npos);
  for (const char* key : {"sessionToken", "dbEncryptionKey", "selectedTenant", "userProfile", "oidc.user"}) {
    EXPECT_FALSE(await(store_->read(key))) << key;
  }
  EXPECT_EQ(await(store_->read("clientLogLevel")), "INFO");
  EXPECT_FALSE(w.service->sessionToken());
  EXPECT_EQ(count(w, typeid(core::UserLoggedOutEvent)), 1);
}

// A sign-out waiting for the browser is stopped: the session and everything stored stay, the wait's state goes;
// the next sign-out that the browser answers ends the session.
TEST_F(SignInTest, AStoppedSignOutKeepsTheSessionAndTheNextOneEndsIt) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  browser.join();
  browser.follows = false;
  const auto token = w.service->sessionToken();
  ASSERT_TRUE(token);
  bloc.add<AuthControllerLogout>();
  loop.runUntil([&] { return bloc.current().kind == K::authenticated && bloc.current().endingInBrowser; });
  bloc.add<AuthControllerCancelLogout>();
  loop.runUntil([&] { return !bloc.current().endingInBrowser; });
  loop.runUntilIdle();
  EXPECT_EQ(bloc.current().kind, K::authenticated);
  EXPECT_EQ(w.service->sessionToken(), token);
  for (const char* key : {"sessionToken", "dbEncryptionKey", "selectedTenant", "oidc.user"}) {
    EXPECT_TRUE(await(store_->read(key))) << key;
  }
  EXPECT_TRUE(w.service->currentUser());
  EXPECT_EQ(count(w, typeid(core::UserLoggedOutEvent)), 0);

  browser.follows = true;
  bloc.add<AuthControllerLogout>();
  settleUntil(w, K::unauthenticated);
  EXPECT_FALSE(await(store_->read("sessionToken")));
  EXPECT_EQ(count(w, typeid(core::UserLoggedOutEvent)), 1);
}

TEST_F(SignInTest, ThePortugueseUserGetsPortugueseFromTheProviderAndOnTheClosingPage) {
  locale_ = core::Locale("pt", "PT");
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  browser.join();
  EXPECT_EQ(platform::oidc::queryParameter(browser.opened().at(0), "ui_locales"), "pt-PT pt");
  auto pages = browser.pages();
  const auto& page = pages.back().second;
  EXPECT_NE(page.find("<html lang=\"pt\">"), std::string::npos);
  EXPECT_NE(page.find("Autenticação concluída"), std::string::npos);
  EXPECT_NE(page.find("data:image/jpeg;base64,/9j/"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_EQ(escapeHtml("a<b>&c"), "a&lt;b&gt;&amp;c");
}

TEST_F(SignInTest, TheProvidersGiveTheSessionOnlyWhileItIsActive) {
  FollowingBrowser browser;
  auto& w = openWindow(browser, "device-7");
  SessionHeadersProviderImpl headers(w.service, "device-7", w.broker);
  DatabaseSessionCredentialsProviderImpl credentials(w.service);
  auto none = credentials.getSessionCredentials();
  loop.runUntilIdle();
  EXPECT_THROW(none.result(), core::DatabaseSessionCredentialsNotAvailableException);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  auto h = headers.sessionHeaders();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].second, "Bearer " + *w.service->accessToken());
  EXPECT_EQ(h[1].second, "device-7");
  auto got = await(credentials.getSessionCredentials());
  EXPECT_EQ(got.userId, w.service->backendUser()->id);
  EXPECT_EQ(got.databaseKey, *w.service->dbEncryptionKey());
  bloc.add<AuthControllerLock>();
  loop.runUntilIdle();
  EXPECT_TRUE(headers.sessionHeaders().empty());
}

class TwoTenantsTest : public SignInTest {
 protected:
  void prepareBackend() override {
    // A second club the user belongs to, and a third one that is closed to the user.
    editBackend(
        "INSERT INTO tenants (id, name, status, can_open) VALUES (9001, 'Álpha Club', 'ACTIVE', 1), "
        "(9002, 'alpha closed', 'INACTIVE', 0);"
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) "
        "SELECT id, 9001, '[\\\"veltra_user\\\"]', '[]' FROM users WHERE subject = 'dev-user';"
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) "
        "SELECT id, 9002, '[]', '[]' FROM users WHERE subject = 'dev-user';");
  }
};

TEST_F(TwoTenantsTest, TenantsAreOfferedInOrderAndTheChosenOneIsEntered) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::tenantsAvailable);
  const auto& offer = bloc.current();
  std::vector<std::string> names;
  for (const auto& t : offer.tenants) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Álpha Club", "Veltra Dev Club", "alpha closed"}));
  EXPECT_TRUE(offer.hasEnterableTenant());
  EXPECT_FALSE(offer.tenants[2].canOpen);

  // A closed tenant is not entered; the first open one is, and a second tap meanwhile is ignored.
  bloc.add<AuthControllerSelectTenant>(Tsid(9002));
  loop.runUntilIdle();
  EXPECT_FALSE(bloc.current().selectingTenantId);
  bloc.add<AuthControllerSelectTenant>(Tsid(9001));
  bloc.add<AuthControllerSelectTenant>(offer.tenants[1].id);
  loop.runUntil([&] { return bloc.current().selectingTenantId.has_value(); });
  EXPECT_EQ(bloc.current().selectingTenantId, Tsid(9001));
  settleUntil(w, K::authenticated);
  ASSERT_TRUE(w.service->selectedTenant());
  EXPECT_EQ(w.service->selectedTenant()->id, Tsid(9001));
  EXPECT_EQ(count(w, typeid(core::LoggedInEvent)), 1);
}

TEST_F(TwoTenantsTest, ALogoutWhileATenantIsEnteredDropsTheEntry) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::tenantsAvailable);
  bloc.add<AuthControllerSelectTenant>(Tsid(9001));
  bloc.add<AuthControllerLogout>();
  settleUntil(w, K::unauthenticated);
  loop.runUntilIdle();
  EXPECT_EQ(bloc.current().kind, K::unauthenticated);
  EXPECT_EQ(count(w, typeid(core::LoggedInEvent)), 0);
  bool sawEnding = std::any_of(w.states.begin(), w.states.end(), [](const AuthControllerState& s) { return s.isEndingSession; });
  EXPECT_TRUE(sawEnding);
}

class TwoTenantsBrokenStoreTest : public TwoTenantsTest {
 protected:
  bool useKeyring() const override { return false; }
};

TEST_F(TwoTenantsBrokenStoreTest, AClubNotEnteredForTheKeyringSaysSoAndAnotherFailureDoesNot) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::tenantsAvailable);
  httplib::Client control("127.0.0.1", backend_->port());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<AuthControllerErrorType> errorType;
  };
  const std::vector<Case> cases = {
      {"the keyring refuses the database key",
       [&] {
         memory_->failing = true;
         memory_->failingKey = "dbEncryptionKey";
       },
       AuthControllerErrorType::secretStoreError},
      {"the backend refuses the session",
       [&] {
         memory_->failing = false;
         ASSERT_TRUE(control.Put("/control/faults",
                                 R"({"rules": [{"kind": "status", "path": "/r/v1/me/sessions", "status": 500, "count": 1}]})",
                                 "application/json"));
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const std::size_t before = w.states.size();
    bloc.add<AuthControllerSelectTenant>(Tsid(9001));
    // The entry's own outcome: a state after the selection that marks the club as failed.
    loop.runUntil([&] { return w.states.size() > before + 1 && w.states.back().failedTenantId.has_value(); },
                  std::chrono::seconds(20));
    loop.runUntilIdle();
    EXPECT_EQ(bloc.current().kind, K::tenantsAvailable);
    EXPECT_EQ(bloc.current().failedTenantId, Tsid(9001));
    EXPECT_EQ(bloc.current().errorType, c.errorType);
    EXPECT_FALSE(w.service->sessionToken());
  }
  // Unlocked, the same club is entered.
  memory_->failing = false;
  bloc.add<AuthControllerSelectTenant>(Tsid(9001));
  settleUntil(w, K::authenticated);
  EXPECT_EQ(w.service->selectedTenant()->id, Tsid(9001));
}

class NoTenantsTest : public SignInTest {
 protected:
  void prepareBackend() override { editBackend("DELETE FROM memberships;"); }
};

TEST_F(NoTenantsTest, AUserWithoutTenantsReachesTheNoTenantsStateWithoutASessionRequest) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::noTenantsAvailable);
  EXPECT_FALSE(w.service->sessionToken());
  EXPECT_FALSE(await(store_->read("sessionToken")));
}

}  // namespace
}  // namespace veltra::authentication_controller::test
