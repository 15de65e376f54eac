#include "support.h"

#include <httplib.h>

#include "veltra/authentication_controller/localizations.h"
#include "veltra/authentication_controller/pin_hash.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/platform/oidc/jose.h"

namespace veltra::authentication_controller::test {
namespace {

using K = AuthStateKind;
using platform::oidc::testing::FollowingBrowser;

class TokensTest : public SignInTest {
 protected:
  // Short-lived tokens so that the fake clock reaches their ends.
  std::vector<std::string> arguments() const override {
    return {"--quiet", "--access-token-ttl", "120", "--session-token-ttl", "150"};
  }
  void control(const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", backend_->port());
    auto r = c.Put(path, body, "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
  Future<platform::http::Response> putPinHash(Window& w) {
    nlohmann::json body = {{"pinCodeHash", hashPinCode("1234")}};
    return w.manager->httpClient()->put("/r/v1/users/pin-code-hash", platform::http::JsonBody{body});
  }
};

TEST_F(TokensTest, AnAutomaticRefreshRenewsTheBackendSessionOnlyWhileTheSessionIsActive) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  auto firstSession = *w.service->sessionToken();
  auto firstAccess = *w.service->accessToken();

  // 61 s later the provider's token is renewed by itself, and with it the backend session.
  loop.advance(std::chrono::seconds(61));
  loop.runUntil([&] { return w.service->sessionToken() != firstSession; }, std::chrono::seconds(20));
  EXPECT_NE(*w.service->accessToken(), firstAccess);
  EXPECT_EQ(await(store_->read("sessionToken")), w.service->sessionToken());

  // Locked: the next automatic renewal leaves the backend session alone.
  bloc.add<AuthControllerLock>();
  loop.runUntilIdle();
  auto lockedSession = *w.service->sessionToken();
  auto lockedAccess = *w.service->accessToken();
  loop.advance(std::chrono::seconds(61));
  loop.runUntil([&] { return *w.service->accessToken() != lockedAccess; }, std::chrono::seconds(20));
  loop.runUntilIdle();
  EXPECT_EQ(*w.service->sessionToken(), lockedSession);
}

// A provider that gives no refresh token: the sign-in lasts its access token, and at its end the user signs in
// again, as after a failed renewal (the identity forgotten, the session announced as over).
TEST_F(TokensTest, WithoutARefreshTokenTheSessionEndsWhenTheAccessTokenExpires) {
  FollowingBrowser browser;
  auto& w = openWindow(browser, "device-1", false);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  ASSERT_TRUE(w.controller->currentUser());
  ASSERT_FALSE(w.controller->currentUser()->refreshToken);
  const auto announcedBefore = w.announced.size();

  loop.advance(std::chrono::seconds(110));
  loop.runUntilIdle();
  EXPECT_EQ(bloc.current().kind, K::authenticated) << "the token still holds";
  loop.advance(std::chrono::seconds(11));
  settleUntil(w, K::unauthenticated);
  EXPECT_EQ(bloc.current().kind, K::unauthenticated);
  EXPECT_FALSE(w.controller->currentUser());
  EXPECT_FALSE(await(w.service->hasPinCodeHashStored()));
  std::vector<std::string> after(w.announced.begin() + static_cast<std::ptrdiff_t>(announcedBefore), w.announced.end());
  EXPECT_NE(std::find(after.begin(), after.end(), name(typeid(core::LoggedOutEvent))), after.end());
  // Signing in again works.
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  EXPECT_EQ(bloc.current().kind, K::authenticated);
}

TEST_F(TokensTest, An401IsAnsweredByOneRenewalAndOneRepeat) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  auto before = *w.service->accessToken();
  // The next request on a session path is refused once as if the token had expired.
  control("/control/faults", R"({"rules": [{"kind": "status", "path": "/r/v1/users/pin-code-hash", "status": 401, "count": 1}]})");
  auto answer = await(putPinHash(w), std::chrono::seconds(20));
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_NE(*w.service->accessToken(), before);
  ASSERT_TRUE(answer.request);
  EXPECT_TRUE(answer.request->extra.contains("authRetried"));
  EXPECT_EQ(answer.request->headers.value("X-Session-Token"), w.service->sessionToken());
  EXPECT_EQ(bloc.current().kind, K::authenticated);
}

// Before a tenant is entered there is no session token: a 401 on a route that takes none is repeated with the renewed
// access token alone, and the sign-in goes on. Refused again with the renewed token, the session is ended.
TEST_F(TokensTest, A401BeforeATenantIsEnteredIsRepeatedWithoutASession) {
  struct Case {
    std::string path;
    int refusals;
    bool signsIn;
  };
  const std::vector<Case> cases = {
      {"/r/v1/auth/login", 1, true},
      {"/r/v1/me/sessions", 1, true},
      {"/r/v1/auth/login", 2, false},
      {"/r/v1/me/sessions", 2, false},
  };
  int device = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " refused " + std::to_string(c.refusals));
    FollowingBrowser browser;
    auto& w = openWindow(browser, "device-" + std::to_string(++device));
    int logouts = 0;
    auto sub = w.service->events().listen([&](AuthServiceStreamType t) {
      if (t == AuthServiceStreamType::logout) ++logouts;
    });
    control("/control/faults", R"({"rules": [{"kind": "status", "path": ")" + c.path +
                                   R"(", "status": 401, "count": )" + std::to_string(c.refusals) + "}]}");
    auto& bloc = startBloc(w);
    bloc.add<AuthControllerAuthenticate>();
    if (c.signsIn) {
      settleUntil(w, K::authenticated);
      EXPECT_EQ(bloc.current().kind, K::authenticated);
      EXPECT_TRUE(w.service->sessionToken());
    } else {
      loop.runUntil([&] { return logouts > 0; }, std::chrono::seconds(20));
      settleUntil(w, K::unauthenticated);
      EXPECT_NE(bloc.current().kind, K::authenticated);
    }
    EXPECT_EQ(logouts, c.signsIn ? 0 : 1);
    sub.cancel().ignore();
  }
}

TEST_F(TokensTest, ARenewalThatFailsEndsTheSession) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  control("/control/faults", R"({"rules": [{"kind": "status", "path": "/r/v1/users/pin-code-hash", "status": 401, "count": 1},
                                           {"kind": "status", "path": "/idp/token", "status": 400, "count": 1}]})");
  auto failed = putPinHash(w);
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(20));
  EXPECT_THROW(failed.result(), platform::http::HttpException);
  settleUntil(w, K::unauthenticated);
  EXPECT_FALSE(w.service->sessionToken());
}

// A session that ends because its tokens cannot be renewed first lets the screens keep their work, and waits for
// them while the databases are still open; the sign-in page then says why. Ended by the user, nothing is kept.
TEST_F(TokensTest, ASessionThatCannotBeRenewedKeepsTheScreensWorkBeforeItEnds) {
  struct Case {
    const char* what;
    bool refreshToken;  // without one the session ends at the access token's expiry
    std::function<void(Window&, AuthControllerBloc&)> end;
    bool kept;
  };
  const std::vector<Case> cases{
      {"a renewal after a refused request fails", true,
       [this](Window& w, AuthControllerBloc&) {
         control("/control/faults",
                   R"({"rules": [{"kind": "status", "path": "/r/v1/users/pin-code-hash", "status": 401, "count": 1},
                                 {"kind": "status", "path": "/idp/token", "status": 400, "count": 1}]})");
         putPinHash(w).ignore();
       },
       true},
      {"the access token expires with nothing to renew it", false,
       [this](Window&, AuthControllerBloc&) { loop.advance(std::chrono::seconds(121)); }, true},
      {"the user ends the session", true,
       [](Window&, AuthControllerBloc& bloc) { bloc.add<AuthControllerLogout>(); }, false},
  };
  int device = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FollowingBrowser browser;
    auto& w = openWindow(browser, "device-" + std::to_string(++device), c.refreshToken);
    auto& bloc = startBloc(w);
    auto keepers = std::make_shared<core::SessionEndKeepers>();
    bloc.keepWorkWith(keepers);
    bloc.add<AuthControllerAuthenticate>();
    settleUntil(w, K::authenticated);
    // The screen's work is stored once the test says so.
    platform::async::Completer<void> stored;
    long announcedWhenAsked = 0;
    int asked = 0;
    keepers->add([&]() {
      ++asked;
      announcedWhenAsked = count(w, typeid(core::LoggedOutEvent));
      return stored.future();
    });
    const auto loggedOutBefore = count(w, typeid(core::LoggedOutEvent));
    c.end(w, bloc);
    if (c.kept) {
      loop.runUntil([&] { return asked == 1; }, std::chrono::seconds(20));
      EXPECT_EQ(announcedWhenAsked, loggedOutBefore) << "the databases were closed before the work was kept";
      loop.runUntilIdle();
      EXPECT_EQ(bloc.current().kind, K::authenticated) << "the session ended before the work was stored";
      stored.complete();
    }
    settleUntil(w, K::unauthenticated);
    EXPECT_EQ(asked, c.kept ? 1 : 0);
    EXPECT_EQ(bloc.current().sessionNotRenewed, c.kept);
    EXPECT_GT(count(w, typeid(core::LoggedOutEvent)), loggedOutBefore);
  }
}

TEST_F(TokensTest, AtStartTokensAboutToExpireAreRenewedBeforeTheLock) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  EXPECT_TRUE(await(w.service->updatePinCodeHash("1357")));
  EXPECT_FALSE(await(w.service->areTokensAboutToExpire()));
  auto session = *w.service->sessionToken();

  // The application ends (its automatic renewals with it) and comes back 100 s later: the provider's token has
  // 20 s left, the session token 50 s.
  await(w.controller->client()->dispose());
  windows_.clear();
  loop.advance(std::chrono::seconds(100));
  FollowingBrowser again;
  auto& next = openWindow(again);
  auto& nextBloc = startBloc(next);
  nextBloc.add<AuthControllerValidateSession>();
  settleUntil(next, K::locked);
  // Both were renewed (the backend's clock runs in real time, ours on the fake clock: only the provider's token
  // is compared with our time here).
  EXPECT_NE(*next.service->sessionToken(), session);
  EXPECT_EQ(next.controller->isAccessTokenAboutToExpire(), false);
}

TEST(SessionTokenExpiry, OnlyAWellFormedWholeExpiryCounts) {
  auto token = [](const std::string& claims) {
    return "h." + platform::oidc::base64UrlEncode(claims) + ".s";
  };
  auto exp = [](std::int64_t seconds) { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
  auto service = AuthenticationService::create({});
  EXPECT_EQ(service->sessionTokenExpiry(token(R"({"exp": 1800000000})")), exp(1800000000));
  // Standard Base64 with its fill is read as well.
  EXPECT_EQ(service->sessionTokenExpiry("h." + platform::oidc::base64Encode(R"({"exp":1800000001})") + ".s"), exp(1800000001));
  for (const std::string& bad : {std::string("a.b"), token(R"({"sub": "x"})"), token(R"({"exp": "soon"})"),
                                token(R"({"exp": 1.5})"), std::string("a.@@@.c")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(service->sessionTokenExpiry(bad));
  }
}

// ---- PIN ----

TEST(PinHash, MatchesHashesMadeElsewhereAndMakesNewSaltsEachTime) {
  // Published bcrypt vectors ("$2a").
  EXPECT_TRUE(verifyPinCode("", "$2a$06$DCq7YPn5Rq63x1Lad4cll.TV4S6ytwfsfvkgY8jIucDrjc8deX1s."));
  EXPECT_TRUE(verifyPinCode("abc", "$2a$06$If6bvum7DFjUnE9p2uDeDu0YHzrHM6tf.iqN8.yx.jNN1ILEf7h0i"));
  EXPECT_FALSE(verifyPinCode("abd", "$2a$06$If6bvum7DFjUnE9p2uDeDu0YHzrHM6tf.iqN8.yx.jNN1ILEf7h0i"));
  EXPECT_FALSE(verifyPinCode("1234", "not a hash"));
  auto a = hashPinCode("1234");
  auto b = hashPinCode("1234");
  EXPECT_EQ(a.size(), 60u);
  EXPECT_EQ(a.substr(0, 7), "$2a$10$");
  EXPECT_NE(a, b);
  EXPECT_TRUE(verifyPinCode("1234", a));
  EXPECT_TRUE(verifyPinCode("1234", b));
  EXPECT_FALSE(verifyPinCode("1235", a));
}

class PinTest : public SignInTest {
 protected:
  bool useKeyring() const override { return false; }

  // Signed in, PIN "4321" set, then locked.
  Window& lockedWindow(FollowingBrowser& browser) {
    auto& w = openWindow(browser);
    auto& bloc = startBloc(w);
    bloc.add<AuthControllerAuthenticate>();
    settleUntil(w, K::authenticated);
    EXPECT_TRUE(await(w.service->updatePinCodeHash("4321")));
    bloc.add<AuthControllerUpdatePinCode>();
    bloc.add<AuthControllerLock>();
    settleUntil(w, K::locked);
    return w;
  }
};

TEST_F(PinTest, WrongPinsWaitLongerAndLongerAndTooManyEndTheSession) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  auto& bloc = *w.bloc;
  auto attempt = [&](const std::string& pin) {
    bloc.add<AuthControllerAuthenticateWithPin>(pin);
    loop.runUntilIdle();
    return bloc.current();
  };
  // Two free tries.
  EXPECT_EQ(attempt("0000").errorType, AuthControllerErrorType::incorrectPinCode);
  EXPECT_EQ(attempt("").errorType, AuthControllerErrorType::incorrectPinCode);
  // The third failure starts a wait of 5 s: even the right PIN is not checked before it ends.
  EXPECT_EQ(attempt("1111").errorType, AuthControllerErrorType::incorrectPinCode);
  EXPECT_EQ(await(w.service->pinRetryDelay()), std::chrono::seconds(5));
  EXPECT_EQ(attempt("4321").errorType, AuthControllerErrorType::pinAttemptsDelayed);
  loop.advance(std::chrono::seconds(5));
  EXPECT_EQ(attempt("2222").errorType, AuthControllerErrorType::incorrectPinCode);
  EXPECT_EQ(await(w.service->pinRetryDelay()), std::chrono::seconds(10));
  // The count survives a restart: it lives in the secret store.
  EXPECT_TRUE(memory_->values.contains(AuthenticationService::kPinFailuresKey));
  loop.advance(std::chrono::seconds(10));
  EXPECT_EQ(attempt("3333").errorType, AuthControllerErrorType::incorrectPinCode);
  loop.advance(std::chrono::seconds(20));
  auto last = attempt("5555");
  EXPECT_EQ(last.kind, K::unauthenticated);
  EXPECT_TRUE(last.pinAttemptsExhausted);
  EXPECT_FALSE(w.service->currentUser());
  EXPECT_FALSE(memory_->values.contains("sessionToken"));
  EXPECT_FALSE(memory_->values.contains("oidc.user"));
  EXPECT_FALSE(memory_->values.contains(AuthenticationService::kPinFailuresKey));
}

// PINs typed faster than they are checked: every one counts against the limit as if typed one by one, and the
// right one in the same burst opens nothing once the limit was reached or a wait is due.
TEST_F(PinTest, PinsCheckedSideBySideStillMeetTheLimit) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  for (int i = 0; i < 100; ++i) w.bloc->add<AuthControllerAuthenticateWithPin>(std::to_string(1000 + i));
  w.bloc->add<AuthControllerAuthenticateWithPin>("4321");
  loop.runUntilIdle();
  // Three counted (two free, the third starts the wait), the rest refused for the wait, the right one too.
  EXPECT_EQ(w.bloc->current().kind, K::locked);
  EXPECT_EQ(w.bloc->current().errorType, AuthControllerErrorType::pinAttemptsDelayed);
  EXPECT_EQ(count(w, typeid(core::UserUnlockedEvent)), 0);
  EXPECT_EQ(nlohmann::json::parse(memory_->values.at(AuthenticationService::kPinFailuresKey)).value("count", -1), 3);

  // Bursts after each wait: one more counted per burst, until the limit ends the session; the right PIN
  // at the end of the last burst does not bring it back.
  for (auto wait : {std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(20)}) {
    loop.advance(wait);
    for (int i = 0; i < 20; ++i) w.bloc->add<AuthControllerAuthenticateWithPin>("0000");
    loop.runUntilIdle();
  }
  w.bloc->add<AuthControllerAuthenticateWithPin>("4321");
  loop.runUntilIdle();
  EXPECT_EQ(w.bloc->current().kind, K::unauthenticated);
  EXPECT_TRUE(w.bloc->current().pinAttemptsExhausted);
  EXPECT_EQ(count(w, typeid(core::UserUnlockedEvent)), 0);
  EXPECT_FALSE(w.service->currentUser());
}

// Checks started together on the service itself (the PIN change and the unlock screen share it): the limit
// holds, counted in order.
TEST_F(PinTest, ConcurrentChecksOnTheServiceCountOneByOne) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  std::vector<Future<PinCheckResult>> checks;
  for (int i = 0; i < 40; ++i) checks.push_back(w.service->checkPinCodeLimited("0000"));
  checks.push_back(w.service->checkPinCodeLimited("4321"));
  loop.runUntilIdle();
  std::map<PinCheckResult, int> results;
  for (auto& c : checks) {
    ASSERT_TRUE(c.isCompleted());
    ++results[c.result()];
  }
  EXPECT_EQ(results[PinCheckResult::incorrect], 3);
  EXPECT_EQ(results[PinCheckResult::delayed], 38);
  EXPECT_EQ(results[PinCheckResult::correct], 0);
}

TEST_F(PinTest, TheRightPinResetsTheCount) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  w.bloc->add<AuthControllerAuthenticateWithPin>("9999");
  loop.runUntilIdle();
  w.bloc->add<AuthControllerAuthenticateWithPin>("4321");
  settleUntil(w, K::authenticated);
  EXPECT_FALSE(memory_->values.contains(AuthenticationService::kPinFailuresKey));
  EXPECT_EQ(count(w, typeid(core::UserUnlockedEvent)), 1);
}

TEST_F(PinTest, AnyTwoHundredAnswerStoresTheNewPinAndARefusalStoresNothing) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  httplib::Client c("127.0.0.1", backend_->port());
  auto set = [&](int status) {
    auto body = R"({"rules": [{"kind": "status", "path": "/r/v1/users/pin-code-hash", "status": )" + std::to_string(status) +
                R"(, "count": 1}]})";
    ASSERT_TRUE(c.Put("/control/faults", body, "application/json"));
  };
  set(500);
  EXPECT_FALSE(await(w.service->updatePinCodeHash("1111")));
  EXPECT_TRUE(await(w.service->checkPinCode("4321")));
  EXPECT_TRUE(await(w.service->updatePinCodeHash("2468")));
  EXPECT_TRUE(await(w.service->checkPinCode("2468")));
  EXPECT_FALSE(await(w.service->checkPinCode("4321")));
  // Clearing the PIN leaves the rest of the profile.
  await(w.service->clearPinCode());
  EXPECT_FALSE(await(w.service->hasPinCodeHashStored()));
  auto profile = await(w.service->getUserProfile());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->email, "dev@veltra.test");
}

TEST_F(PinTest, ASecondaryWindowStartsLockedUnlessTheMainWindowSaysOtherwise) {
  FollowingBrowser browser;
  auto& main = lockedWindow(browser);
  (void)main;
  FollowingBrowser second;
  auto& secondary = openWindow(second, "device-1");
  auto& bloc = startBloc(secondary);
  bloc.add<AuthControllerRestoreSession>(false);
  settleUntil(secondary, K::locked);
  // An unlock that does not come from the main window is not taken.
  bloc.add<AuthControllerUnlockFromPeer>(false);
  loop.runUntilIdle();
  EXPECT_EQ(bloc.current().kind, K::locked);
  bloc.add<AuthControllerUnlockFromPeer>(true);
  settleUntil(secondary, K::authenticated);
  EXPECT_EQ(count(secondary, typeid(core::LoggedInEvent)), 1);

  FollowingBrowser third;
  auto& unlocked = openWindow(third);
  auto& thirdBloc = startBloc(unlocked);
  thirdBloc.add<AuthControllerRestoreSession>(true);
  settleUntil(unlocked, K::authenticated);
}

TEST_F(PinTest, APinChangeNeedsTheCurrentPinAndAMatchingConfirmation) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  struct Case {
    const char* current;
    const char* next;
    const char* confirmation;
    PinChangeResult expected;
  };
  for (const Case& c : {Case{"4321", "1357", "", PinChangeResult::confirmationDiffers},
                        Case{"4321", "1357", "1375", PinChangeResult::confirmationDiffers},
                        Case{"4321", "135", "135", PinChangeResult::notTheRule},
                        Case{"4321", "13a57", "13a57", PinChangeResult::notTheRule},
                        Case{"0000", "1357", "1357", PinChangeResult::currentIncorrect}}) {
    SCOPED_TRACE(std::string(c.current) + " " + c.next + " " + c.confirmation);
    EXPECT_EQ(await(w.service->changePinCode(c.current, c.next, c.confirmation)), c.expected);
    EXPECT_TRUE(await(w.service->checkPinCode("4321")));
  }
  EXPECT_EQ(await(w.service->changePinCode("4321", "135790", "135790")), PinChangeResult::changed);
  EXPECT_TRUE(await(w.service->checkPinCode("135790")));
}

// The current PIN of a PIN change is proven under the same limit as at the PIN entry, and meeting it there ends
// the session as well, once the screens' work is kept.
TEST_F(PinTest, TooManyWrongCurrentPinsInAPinChangeEndTheSessionAfterTheWorkIsKept) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  auto keepers = std::make_shared<core::SessionEndKeepers>();
  bloc.keepWorkWith(keepers);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  ASSERT_TRUE(await(w.service->updatePinCodeHash("4321")));
  bloc.add<AuthControllerUpdatePinCode>();
  loop.runUntilIdle();
  int asked = 0;
  long announcedWhenAsked = 0;
  keepers->add([&]() {
    ++asked;
    announcedWhenAsked = count(w, typeid(core::LoggedOutEvent));
    return Future<void>::value();
  });
  const auto loggedOutBefore = count(w, typeid(core::LoggedOutEvent));
  std::vector<PinChangeResult> results;
  for (int i = 0; i < 6; ++i) {
    results.push_back(await(w.service->changePinCode("0000", "1357", "1357")));
    loop.runUntilIdle();
    if (i < 5) EXPECT_EQ(bloc.current().kind, K::authenticated) << "after wrong PIN " << i + 1;
    loop.advance(std::chrono::seconds(60));
  }
  EXPECT_EQ(results.front(), PinChangeResult::currentIncorrect);
  EXPECT_EQ(results.back(), PinChangeResult::exhausted);
  settleUntil(w, K::unauthenticated);
  EXPECT_TRUE(bloc.current().pinAttemptsExhausted);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(announcedWhenAsked, loggedOutBefore) << "the databases were closed before the work was kept";
  EXPECT_GT(count(w, typeid(core::LoggedOutEvent)), loggedOutBefore);
  EXPECT_FALSE(w.service->currentUser());
  EXPECT_FALSE(memory_->values.contains("sessionToken"));
  EXPECT_FALSE(memory_->values.contains(AuthenticationService::kPinFailuresKey));
}

TEST_F(PinTest, OnlyAnAdministratorMayClearAnotherUsersPin) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  // The development user administers the club.
  ASSERT_TRUE(w.service->isAdministrator());
  EXPECT_TRUE(await(w.service->resetPinCode(w.service->backendUser()->id)));
  // The same user as a plain member of another tenant: the client does not even ask.
  auto session = SessionResponse{*w.service->sessionToken(), *w.service->dbEncryptionKey(), {}, {}};
  Tenant member = *w.service->selectedTenant();
  member.authorizationRoles = {"veltra_user"};
  await(w.service->storeSessionData(session, member));
  EXPECT_FALSE(w.service->isAdministrator());
  EXPECT_FALSE(await(w.service->resetPinCode(w.service->backendUser()->id)));
}

TEST_F(PinTest, ThePinHashNeverReachesTheLogAndAClearedPinLogsTheBackendsAnswer) {
  FollowingBrowser browser;
  auto& w = lockedWindow(browser);
  auto& hub = platform::logging::LogHub::instance();
  const auto levelBefore = hub.level();
  hub.setLevel(platform::logging::Level::ALL);
  std::vector<std::string> lines;
  auto id = hub.addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "Authentication Service") lines.push_back(r.message + " " + r.error.value_or(""));
  });
  EXPECT_EQ(await(w.service->changePinCode("4321", "97531", "97531")), PinChangeResult::changed);
  auto hash = await(w.service->getUserProfile())->pinCodeHash;
  EXPECT_TRUE(await(w.service->resetPinCode(w.service->backendUser()->id)));
  hub.removeListener(id);
  hub.setLevel(levelBefore);
  ASSERT_TRUE(hash);
  ASSERT_EQ(hash->size(), 60u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(*hash), std::string::npos) << line;
    EXPECT_EQ(line.find("97531"), std::string::npos) << line;
  }
  // The stand-in answers a removal with an empty object.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Reset Pin Code successful: {} "), lines.end())
      << testing::PrintToString(lines);
}

TEST_F(PinTest, TheWipeRemovesTheApplicationsEntriesPreferencesAndDatabases) {
  memory_->values["sessionToken"] = "s";
  memory_->values["oidc.user"] = "u";
  bool preferences = false, databases = false;
  ApplicationDataEraser eraser;
  eraser.clearPreferences = [&] {
    preferences = true;
    return Future<void>::value();
  };
  eraser.deleteDatabases = [&] {
    databases = true;
    return Future<void>::value();
  };
  await(AuthenticationService::clearApplicationData(memory_, eraser));
  EXPECT_TRUE(memory_->values.empty());
  EXPECT_TRUE(preferences);
  EXPECT_TRUE(databases);
}

class BrokenStoreTest : public SignInTest {
 protected:
  bool useKeyring() const override { return false; }
};

TEST_F(BrokenStoreTest, AStoreThatRefusesTheSessionLeavesNoHalfSessionAndTellsTheUser) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  std::vector<std::string> failures;
  auto sub = w.service->storageFailures().listen([&](std::string m) { failures.push_back(std::move(m)); });
  auto& bloc = startBloc(w);
  memory_->failing = true;
  memory_->failingKey = "dbEncryptionKey";
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticatingError);
  // Told as the keyring's refusal, which the user can mend by unlocking it, not as a failure of the sign-in.
  ASSERT_EQ(bloc.current().errorType, AuthControllerErrorType::secretStoreError);
  auto l10n = lookupAuthenticationControllerLocalizations(core::Locale("en"));
  EXPECT_EQ(errorDescription(*bloc.current().errorType, *l10n), (*l10n)->secretStoreFailed);
  EXPECT_NE(std::string((*l10n)->secretStoreFailed).find("keyring"), std::string::npos);
  EXPECT_FALSE(w.service->sessionToken());
  EXPECT_FALSE(w.service->selectedTenant());
  EXPECT_EQ(count(w, typeid(core::LoggedInEvent)), 0);
  // A failure the session survives (reading the profile) reaches the screens' stream.
  memory_->failingKey = "userProfile";
  EXPECT_FALSE(await(w.service->getUserProfile()));
  loop.runUntilIdle();
  EXPECT_EQ(failures.size(), 1u);
  sub.cancel().ignore();
}

TEST_F(BrokenStoreTest, APinTheKeyringDoesNotKeepIsNotReportedAsSetAndTheLockedKeyringIsSeen) {
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);
  bloc.add<AuthControllerAuthenticate>();
  settleUntil(w, K::authenticated);
  EXPECT_FALSE(await(w.service->keyringRefuses()));
  // The keyring locked after the sign-in: neither the profile's read nor its write answers.
  memory_->failing = true;
  memory_->failingKey = "userProfile";
  memory_->keyring = platform::secrets::KeyringState::locked;
  EXPECT_FALSE(await(w.service->updatePinCodeHash("2468")));
  EXPECT_TRUE(await(w.service->keyringRefuses()));
  memory_->keyring = platform::secrets::KeyringState::absent;
  EXPECT_TRUE(await(w.service->keyringRefuses()));
  // Unlocked again, the same PIN is kept.
  memory_->failing = false;
  memory_->keyring = platform::secrets::KeyringState::open;
  EXPECT_TRUE(await(w.service->updatePinCodeHash("2468")));
  EXPECT_TRUE(await(w.service->checkPinCode("2468")));
}

}  // namespace
}  // namespace veltra::authentication_controller::test
