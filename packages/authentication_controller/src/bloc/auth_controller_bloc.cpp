#include "veltra/authentication_controller/auth_controller_bloc.h"

#include <algorithm>

#include "veltra/authentication_controller/localizations.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/platform/oidc/oidc.h"
#include "veltra/platform/secrets/secret_store.h"

namespace veltra::authentication_controller {

using platform::async::Future;
namespace logging = platform::logging;

std::string errorDescription(AuthControllerErrorType type, const AuthenticationControllerLocalizations& l10n) {
  switch (type) {
    case AuthControllerErrorType::incorrectPinCode: return l10n->errorIncorrectPin;
    case AuthControllerErrorType::pinAttemptsDelayed: return l10n->pinLockedFor;
    case AuthControllerErrorType::secretStoreError: return l10n->secretStoreFailed;
    case AuthControllerErrorType::genericError: break;
  }
  return l10n->errorGeneric;
}

std::string_view stateName(AuthStateKind kind) {
  switch (kind) {
    case AuthStateKind::initial: return "AuthControllerInitial";
    case AuthStateKind::authenticating: return "AuthControllerAuthenticating";
    case AuthStateKind::awaitingBrowser: return "AuthControllerAwaitingBrowser";
    case AuthStateKind::authenticatingError: return "AuthControllerAuthenticatingError";
    case AuthStateKind::noTenantsAvailable: return "AuthControllerNoTenantsAvailable";
    case AuthStateKind::unknownIdentity: return "AuthControllerUnknownIdentity";
    case AuthStateKind::tenantsAvailable: return "AuthControllerTenantsAvailable";
    case AuthStateKind::authenticated: return "AuthControllerAuthenticated";
    case AuthStateKind::locked: return "AuthControllerLocked";
    case AuthStateKind::unauthenticated: break;
  }
  return "AuthControllerUnauthenticated";
}

bool AuthControllerState::hasEnterableTenant() const {
  return std::any_of(tenants.begin(), tenants.end(), [](const Tenant& t) { return t.canOpen; });
}

AuthControllerState AuthControllerState::of(AuthStateKind kind) {
  AuthControllerState s;
  s.kind = kind;
  return s;
}
AuthControllerState AuthControllerState::awaitingBrowser(bool canCancel, std::string pageUrl, bool browserOpened) {
  auto s = of(AuthStateKind::awaitingBrowser);
  s.canCancel = canCancel;
  s.browserPageUrl = std::move(pageUrl);
  s.browserOpened = browserOpened;
  return s;
}
AuthControllerState AuthControllerState::error(AuthControllerErrorType type) {
  auto s = of(AuthStateKind::authenticatingError);
  s.errorType = type;
  return s;
}
AuthControllerState AuthControllerState::authenticated(bool hasPinCode) {
  auto s = of(AuthStateKind::authenticated);
  s.session.hasPinCode = hasPinCode;
  return s;
}
AuthControllerState AuthControllerState::locked(std::optional<AuthControllerErrorType> type) {
  auto s = of(AuthStateKind::locked);
  s.errorType = type;
  return s;
}
AuthControllerState AuthControllerState::tenantsAvailable(std::vector<Tenant> tenants, UserProfile user) {
  auto s = of(AuthStateKind::tenantsAvailable);
  s.tenants = std::move(tenants);
  s.user = std::move(user);
  return s;
}

namespace {

class ServiceUserSource : public CurrentUserSource {
 public:
  explicit ServiceUserSource(std::shared_ptr<AuthenticationService> service) : service_(std::move(service)) {}
  Future<std::optional<UserProfile>> getCurrentUserProfile() override { return service_->getUserProfile(); }
  Future<std::optional<UserProfile>> getCurrentUser() override {
    auto service = service_;
    auto profile = co_await service->getUserProfile();
    if (!profile || !service->currentUser()) co_return std::nullopt;
    co_return profile;
  }

 private:
  std::shared_ptr<AuthenticationService> service_;
};

// Openable first, then by normalised name; equal names keep the backend's order.
std::vector<Tenant> orderedTenants(std::vector<Tenant> tenants) {
  std::stable_sort(tenants.begin(), tenants.end(), [](const Tenant& a, const Tenant& b) {
    if (a.canOpen != b.canOpen) return a.canOpen;
    return core::normalize(a.name) < core::normalize(b.name);
  });
  return tenants;
}

}  // namespace

std::shared_ptr<CurrentUserSource> currentUserSourceOf(std::shared_ptr<AuthenticationService> service) {
  return std::make_shared<ServiceUserSource>(std::move(service));
}

// What the handlers share; they hold it (never the container) across their waits.
struct AuthControllerBloc::Shared {
  std::shared_ptr<CurrentUserSource> management;
  std::shared_ptr<AuthenticationService> service;
  std::shared_ptr<core::EventBroker> broker;
  logging::Logger logger{"AuthController Bloc"};
  platform::async::FifoLock lock;
  std::shared_ptr<BrowserSignIn> browserSignIn;
  std::shared_ptr<core::SessionEndKeepers> keepers;
  AuthControllerBloc* bloc = nullptr;

  AuthStateRef state() const { return bloc ? bloc->state() : AuthStateRef(); }
  bool isCurrent(const AuthStateRef& guard) const { return bloc && bloc->state().ptr == guard.ptr; }
  void addLogout() {
    if (bloc && !bloc->isClosed()) bloc->add<AuthControllerLogout>();
  }
  void addRenewalFailed() {
    if (bloc && !bloc->isClosed()) bloc->add<AuthControllerRenewalFailed>();
  }
  // Before a session that could not be renewed ends, while the databases are still open.
  Future<void> keepWork(std::string why = "The session could not be renewed") {
    if (!keepers || keepers->size() == 0) co_return;
    logger.info(why + ": the screens' work is kept before it ends");
    co_await keepers->keepAll();
  }
  void notifyLoggedIn(std::optional<Tsid> id) {
    if (id) broker->publish<core::LoggedInEvent>(*id);
    else addLogout();
  }
  void notifyPinCodeUpdated(std::optional<Tsid> id) {
    if (id) broker->publish<core::PinCodeUpdatedEvent>(*id);
    else addLogout();
  }
};

namespace {

using SharedPtr = std::shared_ptr<AuthControllerBloc::Shared>;
using Emit = platform::bloc::Emitter<AuthStateRef>;

Future<void> onValidateSession(SharedPtr s, Emit emit) {
  std::exception_ptr failure;
  try {
    if (co_await s->service->areTokensAboutToExpire()) co_await s->service->refreshTokens();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    s->logger.severe("Couldn't refresh token, logging out: " + logging::errorText(failure), logging::errorText(failure));
    co_await s->keepWork();
    co_await s->service->forgetUser();
    co_await s->service->clearPinCode();
    auto out = AuthControllerState::of(AuthStateKind::unauthenticated);
    out.sessionNotRenewed = true;
    emit(std::move(out));
    s->broker->publish<core::LoggedOutEvent>();
    co_return;
  }
  co_await s->service->waitForInit();
  bool hasPin = false;
  if (s->service->currentUser()) hasPin = co_await s->service->hasPinCodeHashStored();
  emit(hasPin ? AuthControllerState::locked() : AuthControllerState::of(AuthStateKind::unauthenticated));
  s->broker->publish<core::LoggedOutEvent>();
}

Future<void> onRestoreSession(SharedPtr s, bool hostUnlocked, Emit emit) {
  if (s->state()->kind == AuthStateKind::authenticated) co_return;
  co_await s->service->waitForInit();
  if (s->service->backendUser() && s->service->currentUser()) {
    bool hasPin = co_await s->service->hasPinCodeHashStored();
    if (!hostUnlocked && hasPin) {
      // Until the main window says otherwise, a new window shows the PIN screen.
      emit(AuthControllerState::locked());
      s->broker->publish<core::LoggedOutEvent>();
      co_return;
    }
    emit(AuthControllerState::authenticated(hasPin));
    s->notifyLoggedIn(s->service->backendUser()->id);
    co_return;
  }
  emit(AuthControllerState::of(AuthStateKind::unauthenticated));
  s->broker->publish<core::LoggedOutEvent>();
}

Future<AuthControllerState> commitSession(SharedPtr s, SessionResponse response, Tenant tenant, UserProfile user,
                                          std::optional<AuthStateRef> offer);

// The keyring's refusal is told as such: the user can unlock it and try again, which no other failure offers.
AuthControllerErrorType failureType(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::secrets::SecretStoreException&) {
    return AuthControllerErrorType::secretStoreError;
  } catch (...) {
  }
  return AuthControllerErrorType::genericError;
}

AuthControllerState entryFailure(const Tenant& tenant, const std::optional<AuthStateRef>& offer,
                                 AuthControllerErrorType type = AuthControllerErrorType::genericError) {
  if (!offer) return AuthControllerState::error(type);
  auto next = AuthControllerState::tenantsAvailable((*offer)->tenants, *(*offer)->user);
  next.failedTenantId = tenant.id;
  if (type == AuthControllerErrorType::secretStoreError) next.errorType = type;
  return next;
}

Future<AuthControllerState> commitSession(SharedPtr s, SessionResponse response, Tenant tenant, UserProfile user,
                                          std::optional<AuthStateRef> offer) {
  std::exception_ptr failure;
  try {
    co_await s->service->storeSessionData(std::move(response), tenant);
    co_await s->service->updateUserProfile(user);
    bool hasPin = co_await s->service->hasPinCodeHashStored();
    co_return AuthControllerState::authenticated(hasPin);
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Error during tenant selection: ") + e.what());
    failure = std::current_exception();
  }
  co_return entryFailure(tenant, offer, failureType(failure));
}

Future<void> enterTenant(SharedPtr s, Tenant tenant, UserProfile user, std::optional<AuthStateRef> offer, Emit emit) {
  AuthStateRef guard = offer ? *offer : s->state();
  s->logger.info("Entering tenant " + tenant.id.toDecimal());
  auto response = co_await s->service->createSessionWithTenant(tenant);
  auto commit = [s, guard, response, tenant, user, offer, emit]() -> Future<void> {
    if (!s->isCurrent(guard)) co_return;
    AuthControllerState outcome = entryFailure(tenant, offer);
    if (response) outcome = co_await commitSession(s, *response, tenant, user, offer);
    if (!s->isCurrent(guard)) co_return;
    bool signedIn = outcome.kind == AuthStateKind::authenticated;
    emit(std::move(outcome));
    if (signedIn) s->notifyLoggedIn(user.id);
  };
  co_await s->lock.synchronized(std::move(commit));
}

Future<std::optional<OidcUser>> loginToIdp(SharedPtr s, Emit emit) {
  std::shared_ptr<BrowserSignIn> handle;
  std::weak_ptr<AuthControllerBloc::Shared> weak = s;
  BrowserSignInCallback callback = [weak, emit, &handle](std::shared_ptr<BrowserSignIn> signIn) {
    handle = signIn;
    if (auto shared = weak.lock()) shared->browserSignIn = signIn;
    emit(AuthControllerState::awaitingBrowser(true, signIn->pageUrl(), signIn->browserOpened()));
  };
  std::exception_ptr failure;
  std::optional<OidcUser> user;
  try {
    user = co_await s->service->loginIdp(callback);
  } catch (...) {
    failure = std::current_exception();
  }
  s->browserSignIn.reset();
  if (failure) std::rethrow_exception(failure);
  if (handle && handle->cancelled()) {
    if (user) co_await s->service->forgetUser();
    emit(AuthControllerState::of(AuthStateKind::unauthenticated));
    co_return std::nullopt;
  }
  if (!user) {
    s->logger.severe("IDP login failed");
    emit(AuthControllerState::error(AuthControllerErrorType::genericError));
    co_return std::nullopt;
  }
  co_return user;
}

Future<void> onAuthenticate(SharedPtr s, Emit emit) {
  if (s->state()->isAuthenticating()) co_return;
  emit(AuthControllerState::awaitingBrowser(false));
  std::exception_ptr failure;
  try {
    auto user = co_await loginToIdp(s, emit);
    if (!user) co_return;
    emit(AuthControllerState::of(AuthStateKind::authenticating));
    auto response = co_await s->service->getLoginResponse();
    if (!response) {
      s->logger.severe("Failed to get login response from backend");
      emit(AuthControllerState::error(AuthControllerErrorType::genericError));
      co_return;
    }
    if (response->tenants.empty()) {
      s->logger.severe("User has no tenants available");
      throw NoTenantsException("No tenants available for this user");
    }
    if (response->tenants.size() == 1 && response->tenants[0].canOpen) {
      co_await enterTenant(s, response->tenants[0], response->user, std::nullopt, emit);
      co_return;
    }
    s->logger.info("Offering " + std::to_string(response->tenants.size()) + " tenants for selection");
    emit(AuthControllerState::tenantsAvailable(orderedTenants(response->tenants), response->user));
  } catch (const UnknownIdentityException&) {
    s->logger.warning("Login refused: the backend does not know this identity");
    emit(AuthControllerState::of(AuthStateKind::unknownIdentity));
  } catch (const NoTenantsException& e) {
    s->logger.severe(std::string("No tenants available for user: ") + e.what());
    emit(AuthControllerState::of(AuthStateKind::noTenantsAvailable));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    s->logger.severe(logging::errorText(failure));
    emit(AuthControllerState::error(failureType(failure)));
  }
}

Future<void> onSelectTenant(SharedPtr s, Tsid tenantId, Emit emit) {
  auto current = s->state();
  if (current->kind != AuthStateKind::tenantsAvailable || current->selectingTenantId || current->isEndingSession) co_return;
  auto it = std::find_if(current->tenants.begin(), current->tenants.end(), [&](const Tenant& t) { return t.id == tenantId; });
  if (it == current->tenants.end() || !it->canOpen) co_return;
  Tenant tenant = *it;
  auto pending = AuthControllerState::tenantsAvailable(current->tenants, *current->user);
  pending.selectingTenantId = tenant.id;
  AuthStateRef offer(std::move(pending));
  emit(offer);
  UserProfile user = *current->user;
  co_await enterTenant(s, tenant, user, offer, emit);
}

// Too many wrong codes: the local session ends and only a full sign-in opens it again.
Future<void> endSessionForPinAttempts(SharedPtr s, Emit emit) {
  co_await s->service->forgetUser();
  co_await s->service->clearPinCode();
  auto out = AuthControllerState::of(AuthStateKind::unauthenticated);
  out.pinAttemptsExhausted = true;
  emit(out);
  s->broker->publish<core::LoggedOutEvent>();
}

// The limit met by a PIN change while signed in: the screens' work is kept first, as when a renewal fails.
Future<void> onPinAttemptsExhausted(SharedPtr s, Emit emit) {
  if (s->state()->kind != AuthStateKind::authenticated) co_return;
  co_await s->keepWork("Too many incorrect PIN codes");
  auto body = [s, emit]() { return endSessionForPinAttempts(s, emit); };
  co_await s->lock.synchronized(std::move(body));
}

Future<void> onAuthenticateWithPin(SharedPtr s, std::string pin, Emit emit) {
  // A PIN typed after too many wrong ones ended the session opens nothing; only a full sign-in does.
  if (s->state()->kind == AuthStateKind::unauthenticated) co_return;
  bool wasLocked = s->state()->kind == AuthStateKind::locked;
  auto result = co_await s->service->checkPinCodeLimited(pin);
  if (result == PinCheckResult::exhausted) {
    co_await endSessionForPinAttempts(s, emit);
    co_return;
  }
  if (result == PinCheckResult::delayed) {
    emit(AuthControllerState::locked(AuthControllerErrorType::pinAttemptsDelayed));
    co_return;
  }
  auto profile = co_await s->management->getCurrentUserProfile();
  std::optional<Tsid> id = profile ? std::optional(profile->id) : std::nullopt;
  if (result == PinCheckResult::correct) {
    emit(AuthControllerState::authenticated(true));
    s->notifyLoggedIn(id);
    if (wasLocked) s->broker->publish<core::UserUnlockedEvent>();
    co_return;
  }
  emit(AuthControllerState::locked(AuthControllerErrorType::incorrectPinCode));
}

Future<void> onUpdatePinCode(SharedPtr s, Emit emit) {
  auto user = co_await s->management->getCurrentUser();
  auto current = s->state();
  if (current->kind == AuthStateKind::authenticated && !current->session.hasPinCode) {
    emit(AuthControllerState::authenticated(true));
    s->notifyPinCodeUpdated(user ? std::optional(user->id) : std::nullopt);
  }
}

Future<void> onLogout(SharedPtr s, Emit emit, bool renewalFailed = false) {
  if (renewalFailed) co_await s->keepWork();
  auto current = s->state();
  if (current->kind == AuthStateKind::tenantsAvailable) {
    auto ending = AuthControllerState::tenantsAvailable(current->tenants, *current->user);
    ending.isEndingSession = true;
    emit(std::move(ending));
  }
  std::exception_ptr failure;
  // While the browser ends the session, a signed-in window says so (and shows the page when no browser opened).
  std::weak_ptr<AuthControllerBloc::Shared> weak = s;
  BrowserSignInCallback waiting = [weak, emit](std::shared_ptr<BrowserSignIn> signIn) {
    auto shared = weak.lock();
    if (!shared) return;
    auto now = shared->state();
    if (now->kind != AuthStateKind::authenticated) return;
    AuthControllerState ending = *now;
    ending.endingInBrowser = true;
    ending.browserPageUrl = signIn->pageUrl();
    ending.browserOpened = signIn->browserOpened();
    shared->browserSignIn = signIn;
    emit(std::move(ending));
  };
  try {
    auto body = [s, emit, waiting, renewalFailed]() -> Future<void> {
      co_await s->service->logout(waiting);
      co_await s->service->clearPinCode();
      auto out = AuthControllerState::of(AuthStateKind::unauthenticated);
      out.sessionNotRenewed = renewalFailed;
      emit(std::move(out));
      s->broker->publish<core::LoggedOutEvent>();
      s->broker->publish<core::UserLoggedOutEvent>();
    };
    co_await s->lock.synchronized(std::move(body));
  } catch (const platform::oidc::SignOutCancelled&) {
    // Nothing was reset yet: the window goes on signed in, without the wait.
    s->browserSignIn.reset();
    auto now = s->state();
    if (now->kind == AuthStateKind::authenticated && now->endingInBrowser) {
      AuthControllerState staying = *now;
      staying.endingInBrowser = false;
      staying.browserPageUrl.clear();
      staying.browserOpened = true;
      emit(std::move(staying));
    }
    s->logger.info("The user stopped the sign-out; the session goes on");
    co_return;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  s->browserSignIn.reset();
  if (!failure) co_return;
  auto now = s->state();
  if (now->kind != AuthStateKind::tenantsAvailable) std::rethrow_exception(failure);
  s->logger.severe("Sign-out failed; the tenant list is offered again: " + logging::errorText(failure),
                   logging::errorText(failure));
  emit(AuthControllerState::tenantsAvailable(now->tenants, *now->user));
}

}  // namespace

AuthControllerBloc::AuthControllerBloc(std::shared_ptr<CurrentUserSource> management,
                                       std::shared_ptr<AuthenticationService> service,
                                       std::shared_ptr<core::EventBroker> broker)
    : Bloc(AuthStateRef()), shared_(std::make_shared<Shared>()), service_(service) {
  shared_->management = std::move(management);
  shared_->service = std::move(service);
  shared_->broker = std::move(broker);
  shared_->bloc = this;
  std::weak_ptr<Shared> weak = shared_;
  // The service's events are renewals that failed.
  logoutSubscription_ = shared_->service->events().listen([weak](AuthServiceStreamType) {
    if (auto s = weak.lock()) s->addRenewalFailed();
  });
  pinExhaustedSubscription_ = shared_->service->pinAttemptsExhausted().listen([weak](bool) {
    auto s = weak.lock();
    if (s && s->bloc && !s->bloc->isClosed()) s->bloc->add<AuthControllerPinAttemptsExhausted>();
  });
  // A sign-in that nothing can renew ends at its expiry as a failed renewal does: the user signs in again.
  if (const auto& controller = shared_->service->authController()) {
    controller->setSessionExpiredHandler([weak] {
      auto s = weak.lock();
      if (s && s->bloc && !s->bloc->isClosed()) s->bloc->add<AuthControllerValidateSession>();
    });
  }
  auto s = shared_;
  on<AuthControllerValidateSession>([s](const AuthControllerValidateSession&, Emit& e) { return onValidateSession(s, e); });
  on<AuthControllerRestoreSession>(
      [s](const AuthControllerRestoreSession& ev, Emit& e) { return onRestoreSession(s, ev.hostUnlocked, e); });
  on<AuthControllerAuthenticate>([s](const AuthControllerAuthenticate&, Emit& e) { return onAuthenticate(s, e); });
  onSync<AuthControllerCancelAuthenticate>([s](const AuthControllerCancelAuthenticate&, Emit&) {
    if (s->browserSignIn) s->browserSignIn->cancel();
  });
  onSync<AuthControllerCancelLogout>([s](const AuthControllerCancelLogout&, Emit&) {
    if (s->browserSignIn && s->state()->endingInBrowser) s->browserSignIn->cancel();
  });
  on<AuthControllerSelectTenant>(
      [s](const AuthControllerSelectTenant& ev, Emit& e) { return onSelectTenant(s, ev.tenantId, e); });
  // One PIN at a time, each seeing the state the one before left (an ended session stays ended).
  on<AuthControllerAuthenticateWithPin>(
      [s](const AuthControllerAuthenticateWithPin& ev, Emit& e) { return onAuthenticateWithPin(s, ev.pinCode, e); },
      platform::bloc::Transformer::sequential);
  on<AuthControllerUpdatePinCode>([s](const AuthControllerUpdatePinCode&, Emit& e) { return onUpdatePinCode(s, e); });
  on<AuthControllerLogout>([s](const AuthControllerLogout&, Emit& e) { return onLogout(s, e); });
  on<AuthControllerRenewalFailed>([s](const AuthControllerRenewalFailed&, Emit& e) { return onLogout(s, e, true); });
  on<AuthControllerPinAttemptsExhausted>(
      [s](const AuthControllerPinAttemptsExhausted&, Emit& e) { return onPinAttemptsExhausted(s, e); });
  onSync<AuthControllerLock>([s](const AuthControllerLock&, Emit& e) {
    e(AuthControllerState::locked());
    s->broker->publish<core::LoggedOutEvent>();
    s->broker->publish<core::UserLockedEvent>();
  });
  onSync<AuthControllerLockFromPeer>([s](const AuthControllerLockFromPeer&, Emit& e) {
    if (s->state()->kind == AuthStateKind::locked) return;
    e(AuthControllerState::locked());
    s->broker->publish<core::LoggedOutEvent>();
  });
  on<AuthControllerUnlockFromPeer>([s](const AuthControllerUnlockFromPeer& ev, Emit& e) -> Future<void> {
    bool fromHost = ev.fromHost;
    return [](SharedPtr s, bool fromHost, Emit emit) -> Future<void> {
      if (!fromHost) {
        s->logger.warning("An unlock that did not come from the main window was ignored");
        co_return;
      }
      if (s->state()->kind == AuthStateKind::authenticated) co_return;
      auto profile = co_await s->management->getCurrentUserProfile();
      emit(AuthControllerState::authenticated(true));
      s->notifyLoggedIn(profile ? std::optional(profile->id) : std::nullopt);
    }(s, fromHost, e);
  });
}

void AuthControllerBloc::keepWorkWith(std::shared_ptr<core::SessionEndKeepers> keepers) {
  shared_->keepers = std::move(keepers);
}

AuthControllerBloc::~AuthControllerBloc() {
  shared_->bloc = nullptr;
  if (logoutSubscription_) logoutSubscription_->cancel().ignore();
  if (pinExhaustedSubscription_) pinExhaustedSubscription_->cancel().ignore();
}

}  // namespace veltra::authentication_controller
