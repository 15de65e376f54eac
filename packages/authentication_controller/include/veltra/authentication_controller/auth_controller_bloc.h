#pragma once
// Where one window's user stands in signing in: nothing decided, waiting for the browser, logging in at the
// backend, choosing a tenant, signed in, locked behind the PIN, or signed out. Handlers interleave at their waits;
// guards, the identity check of a tenant entry and one lock keep the interleavings safe. Announcements go to the
// window's event broker.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/authentication_controller/models.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
class SessionEndKeepers;
}

namespace veltra::authentication_controller {

// secretStoreError: the desktop's keyring refused the session (locked and not unlocked, or no keyring at all).
enum class AuthControllerErrorType { incorrectPinCode, genericError, pinAttemptsDelayed, secretStoreError };
// The screen's text of the error.
std::string errorDescription(AuthControllerErrorType type, const class AuthenticationControllerLocalizations& l10n);

struct SessionModel {
  bool hasPinCode = false;
  friend bool operator==(const SessionModel&, const SessionModel&) = default;
};

enum class AuthStateKind {
  initial,
  authenticating,
  awaitingBrowser,
  authenticatingError,
  noTenantsAvailable,
  unknownIdentity,
  tenantsAvailable,
  authenticated,
  locked,
  unauthenticated,
};
std::string_view stateName(AuthStateKind kind);

struct AuthControllerState {
  AuthStateKind kind = AuthStateKind::initial;
  // awaitingBrowser
  bool canCancel = false;
  // awaitingBrowser: the sign-in page, and whether the browser opened it (else the user must open it).
  std::string browserPageUrl;
  bool browserOpened = true;
  // authenticatingError, locked
  std::optional<AuthControllerErrorType> errorType;
  // tenantsAvailable
  std::vector<Tenant> tenants;
  std::optional<UserProfile> user;
  std::optional<Tsid> selectingTenantId;
  std::optional<Tsid> failedTenantId;
  bool isEndingSession = false;
  // authenticated: the session is being ended in the browser (browserPageUrl and browserOpened tell the page).
  bool endingInBrowser = false;
  // authenticated
  SessionModel session;
  // unauthenticated after too many wrong PIN codes
  bool pinAttemptsExhausted = false;
  // unauthenticated because the session's tokens could not be renewed
  bool sessionNotRenewed = false;

  bool isAuthenticating() const { return kind == AuthStateKind::authenticating || kind == AuthStateKind::awaitingBrowser; }
  bool hasEnterableTenant() const;
  friend bool operator==(const AuthControllerState&, const AuthControllerState&) = default;

  static AuthControllerState of(AuthStateKind kind);
  static AuthControllerState awaitingBrowser(bool canCancel, std::string pageUrl = {}, bool browserOpened = true);
  static AuthControllerState error(AuthControllerErrorType type);
  static AuthControllerState authenticated(bool hasPinCode);
  static AuthControllerState locked(std::optional<AuthControllerErrorType> type = std::nullopt);
  static AuthControllerState tenantsAvailable(std::vector<Tenant> tenants, UserProfile user);
};

// A state by reference: compared by value, while a tenant entry can tell whether the very state it started from
// is still current.
struct AuthStateRef {
  std::shared_ptr<const AuthControllerState> ptr = std::make_shared<const AuthControllerState>();
  AuthStateRef() = default;
  AuthStateRef(AuthControllerState s) : ptr(std::make_shared<const AuthControllerState>(std::move(s))) {}
  const AuthControllerState* operator->() const { return ptr.get(); }
  const AuthControllerState& operator*() const { return *ptr; }
  friend bool operator==(const AuthStateRef& a, const AuthStateRef& b) { return *a.ptr == *b.ptr; }
};

struct AuthControllerEvent {
  virtual ~AuthControllerEvent() = default;
};
struct AuthControllerValidateSession : AuthControllerEvent {};
// `hostUnlocked`: the main window said its session is unlocked (a secondary window starts locked otherwise).
struct AuthControllerRestoreSession : AuthControllerEvent {
  explicit AuthControllerRestoreSession(bool hostUnlocked = false) : hostUnlocked(hostUnlocked) {}
  bool hostUnlocked;
};
struct AuthControllerAuthenticate : AuthControllerEvent {};
struct AuthControllerCancelAuthenticate : AuthControllerEvent {};
// Stops the sign-out waiting for the browser; the user stays signed in.
struct AuthControllerCancelLogout : AuthControllerEvent {};
struct AuthControllerSelectTenant : AuthControllerEvent {
  explicit AuthControllerSelectTenant(Tsid tenantId) : tenantId(tenantId) {}
  Tsid tenantId;
};
struct AuthControllerAuthenticateWithPin : AuthControllerEvent {
  explicit AuthControllerAuthenticateWithPin(std::string pinCode) : pinCode(std::move(pinCode)) {}
  std::string pinCode;
};
struct AuthControllerUpdatePinCode : AuthControllerEvent {};
struct AuthControllerLogout : AuthControllerEvent {};
// The session's tokens could not be renewed: the screens' work is kept, then the session ends.
struct AuthControllerRenewalFailed : AuthControllerEvent {};
// Too many wrong PINs where a PIN was proven while signed in (the PIN change): the session ends as at the PIN entry.
struct AuthControllerPinAttemptsExhausted : AuthControllerEvent {};
struct AuthControllerLock : AuthControllerEvent {};
struct AuthControllerLockFromPeer : AuthControllerEvent {};
// Only an unlock that the main window sent is taken.
struct AuthControllerUnlockFromPeer : AuthControllerEvent {
  explicit AuthControllerUnlockFromPeer(bool fromHost) : fromHost(fromHost) {}
  bool fromHost;
};

// What the container needs of the users' management: the signed-in user's stored profile.
class CurrentUserSource {
 public:
  virtual ~CurrentUserSource() = default;
  virtual platform::async::Future<std::optional<UserProfile>> getCurrentUserProfile() = 0;
  // The profile when the provider also has a signed-in user.
  virtual platform::async::Future<std::optional<UserProfile>> getCurrentUser() = 0;
};
// Reads both from the authentication service.
std::shared_ptr<CurrentUserSource> currentUserSourceOf(std::shared_ptr<AuthenticationService> service);

class AuthControllerBloc : public platform::bloc::Bloc<AuthControllerEvent, AuthStateRef> {
 public:
  AuthControllerBloc(std::shared_ptr<CurrentUserSource> management, std::shared_ptr<AuthenticationService> service,
                     std::shared_ptr<core::EventBroker> broker);
  ~AuthControllerBloc() override;

  const std::shared_ptr<AuthenticationService>& authenticationService() const { return service_; }
  const AuthControllerState& current() const { return *state(); }
  // Whose work is kept before a session that could not be renewed ends (the window's screens').
  void keepWorkWith(std::shared_ptr<core::SessionEndKeepers> keepers);

  // What the handlers hold across their waits (never the container itself).
  struct Shared;

 private:
  using Emit = platform::bloc::Emitter<AuthStateRef>;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<AuthenticationService> service_;
  std::optional<platform::async::StreamSubscription> logoutSubscription_;
  std::optional<platform::async::StreamSubscription> pinExhaustedSubscription_;
};

}  // namespace veltra::authentication_controller
