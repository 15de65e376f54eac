#pragma once
// The session's memory and the single entry to every sign-in operation of a window: the identity provider
// through AuthController, the backend's login and session through Backend, the session kept in memory and in the
// secret store, the backend session kept fresh when the provider's tokens are renewed, and the offline PIN as a
// bcrypt hash inside the stored profile.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/authentication_controller/backend.h"
#include "veltra/authentication_controller/models.h"
#include "veltra/authentication_controller/secure_storage_helper.h"
#include "veltra/core/shared/http_client/auth_interceptors.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::platform::secrets {
class SecretStore;
}

namespace veltra::authentication_controller {

enum class AuthServiceStreamType { logout };

// Failed PIN entries are limited: from the third failure each further try waits longer, and the sixth failure
// ends the local session (a full sign-in is needed). The count survives restarts in the secret store.
struct PinAttemptPolicy {
  int freeAttempts = 2;
  std::chrono::seconds firstDelay{5};
  int maxFailures = 6;
};

enum class PinCheckResult { correct, incorrect, delayed, exhausted };

enum class PinChangeResult { changed, confirmationDiffers, notTheRule, currentIncorrect, delayed, exhausted, failed };

// What the wipe of the login screen removes besides this application's secret-store entries.
struct ApplicationDataEraser {
  // Every stored preference of the application (its own file).
  std::function<platform::async::Future<void>()> clearPreferences;
  // Every local database of every user (the application's own files).
  std::function<platform::async::Future<void>()> deleteDatabases;
  // Whether changes recorded locally have not reached the backend yet.
  std::function<platform::async::Future<bool>()> hasUnsentChanges;
};

struct AuthenticationServiceDependencies {
  std::shared_ptr<Backend> backend;
  std::shared_ptr<AuthController> authController;
  std::shared_ptr<platform::secrets::SecretStore> secretStore;
  std::function<platform::async::Future<bool>()> hasBackendConnectivity;
  std::shared_ptr<core::EventBroker> broker;
  // The logging plug-in's user id (nothing: reset) and custom data.
  std::function<void(std::optional<std::string>)> setLogUserId;
  std::function<void(std::map<std::string, std::string>)> setLogCustomData;
  platform::oidc::WallClock now;
  PinAttemptPolicy pinPolicy;
};

class OidcListenerHelper;

class AuthenticationService : public std::enable_shared_from_this<AuthenticationService> {
 public:
  static constexpr const char* kPinFailuresKey = "pinFailures";

  static std::shared_ptr<AuthenticationService> create(AuthenticationServiceDependencies dependencies);
  ~AuthenticationService();

  // Restores the session from the secret store.
  platform::async::Future<void> init();
  platform::async::Future<void> waitForInit();

  std::optional<OidcUser> currentUser() const;
  std::optional<std::string> accessToken() const;
  bool isUserLoggedIn() const;
  void addEvent();
  platform::async::Stream<AuthServiceStreamType> events() const { return events_.stream(); }

  platform::async::Future<std::optional<OidcUser>> loginIdp(BrowserSignInCallback callback);
  platform::async::Future<std::optional<LoginResponse>> getLoginResponse();
  platform::async::Future<std::optional<SessionResponse>> createSessionWithTenant(Tenant tenant);
  platform::async::Future<void> storeSessionData(SessionResponse response, Tenant tenant);

  // Tokens.
  platform::async::Future<std::optional<OidcUser>> refreshTokens();
  platform::async::Future<bool> refreshSessionToken(Tenant tenant);
  platform::async::Future<bool> refreshSessionTokenForSelectedTenant();
  platform::async::Future<bool> areTokensAboutToExpire();
  // When the session token expires, read from its claims (used for timing only, never for access decisions).
  std::optional<std::chrono::system_clock::time_point> sessionTokenExpiry(const std::string& token) const;

  // PIN.
  platform::async::Future<bool> updatePinCodeHash(std::string pin);
  platform::async::Future<bool> checkPinCode(std::string pin);
  // checkPinCode under the attempt limits.
  platform::async::Future<PinCheckResult> checkPinCodeLimited(std::string pin);
  // How long the next PIN try must wait (zero when it may go now).
  platform::async::Future<std::chrono::seconds> pinRetryDelay();
  platform::async::Future<bool> hasPinCodeHashStored();
  // Whether the keyring that holds the session is locked or missing, so that a write there fails or asks; asks the
  // user nothing.
  platform::async::Future<bool> keyringRefuses();
  platform::async::Future<void> clearPinCode();
  // Another user's PIN hash is cleared on the backend; offered to administrators of the tenant only.
  platform::async::Future<bool> resetPinCode(Tsid userId);
  // The signed-in user changes the PIN: the current PIN (under the attempt limits), then a new PIN of 4 to 6
  // digits given twice alike.
  platform::async::Future<PinChangeResult> changePinCode(std::string current, std::string next, std::string confirmation);
  // The tenant's authorisation roles include "veltra_admin".
  bool isAdministrator() const;
  // Removes this application's secret-store entries, preferences and databases (nothing of other programs).
  static platform::async::Future<void> clearApplicationData(std::shared_ptr<platform::secrets::SecretStore> store,
                                                            ApplicationDataEraser eraser);

  // User.
  platform::async::Future<std::optional<UserProfile>> getUserProfile();
  platform::async::Future<bool> updateUserProfile(UserProfile profile);
  // `callback` hears of the end-session page while the browser is waited for.
  platform::async::Future<void> logout(BrowserSignInCallback callback = {});
  platform::async::Future<void> forgetUser();

  const std::optional<UserProfile>& backendUser() const { return backendUser_; }
  const std::optional<Tenant>& selectedTenant() const { return selectedTenant_; }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  const std::vector<SupportContact>& supportContacts() const { return supportContacts_; }
  const std::optional<std::string>& dbEncryptionKey() const { return dbEncryptionKey_; }
  const std::shared_ptr<AuthController>& authController() const { return deps_.authController; }
  const std::shared_ptr<platform::secrets::SecretStore>& secretStore() const { return deps_.secretStore; }
  SecureStorageHelper& storage() { return storage_; }
  // Failures of the secret store that the session survived; the screens show them.
  platform::async::Stream<std::string> storageFailures() const { return storageFailures_.stream(); }
  // A PIN change met the attempt limit: the local session must end as at the PIN entry.
  platform::async::Stream<bool> pinAttemptsExhausted() const { return pinAttemptsExhausted_.stream(); }

  // The session as the backend's interceptors see it.
  std::shared_ptr<core::SessionTokenSource> tokenSource(std::string deviceId);

 private:
  explicit AuthenticationService(AuthenticationServiceDependencies dependencies);
  std::chrono::system_clock::time_point now() const;
  void setBackendUser(std::optional<UserProfile> user);
  void setSelectedTenant(std::optional<Tenant> tenant);
  platform::async::Future<void> applyClientLogLevel(std::optional<ClientSettings> settings);
  platform::async::Future<bool> writePinCodeHash(std::optional<std::string> hash);
  platform::async::Future<std::optional<std::string>> readPinCodeHash();
  platform::async::Future<void> resetAllUserRelatedData();
  struct PinFailures {
    int count = 0;
    std::optional<std::chrono::system_clock::time_point> last;
  };
  platform::async::Future<PinFailures> readPinFailures();
  platform::async::Future<void> writePinFailures(PinFailures failures);
  platform::async::Future<PinCheckResult> checkPinCodeLimitedLocked(std::string pin);

  AuthenticationServiceDependencies deps_;
  platform::async::FifoLock pinCheckLock_;
  platform::logging::Logger logger_{"Authentication Service"};
  platform::async::StreamController<AuthServiceStreamType> events_ =
      platform::async::StreamController<AuthServiceStreamType>::broadcast();
  platform::async::StreamController<std::string> storageFailures_ =
      platform::async::StreamController<std::string>::broadcast();
  platform::async::StreamController<bool> pinAttemptsExhausted_ = platform::async::StreamController<bool>::broadcast();
  platform::async::Completer<void> initDone_;
  bool initStarted_ = false;
  std::optional<UserProfile> backendUser_;
  std::optional<Tenant> selectedTenant_;
  std::optional<std::string> sessionToken_;
  std::vector<SupportContact> supportContacts_;
  std::optional<std::string> dbEncryptionKey_;
  SecureStorageHelper storage_;
  std::shared_ptr<OidcListenerHelper> listener_;
  friend class OidcListenerHelper;
};

// Follows the provider's automatic refreshes and renews the backend session each time, while a session is active.
class OidcListenerHelper : public std::enable_shared_from_this<OidcListenerHelper> {
 public:
  OidcListenerHelper(std::shared_ptr<AuthController> controller, std::shared_ptr<core::EventBroker> broker,
                     platform::logging::Logger logger, std::function<platform::async::Future<bool>()> refresh,
                     std::function<void()> logout);
  ~OidcListenerHelper();
  void initializePreviousUser();
  void setupOidcUserChangesListener();

  bool sessionActive = false;
  bool manualRefreshInProgress = false;
  bool refreshInProgress = false;

 private:
  void onUserChanged(std::optional<OidcUser> user);
  bool shouldSkipRefreshFor(const std::optional<OidcUser>& user);
  platform::async::Future<bool> refreshSessionTokenAfterOidc();

  std::shared_ptr<AuthController> controller_;
  std::shared_ptr<core::EventBroker> broker_;
  platform::logging::Logger logger_;
  std::function<platform::async::Future<bool>()> refresh_;
  std::function<void()> logout_;
  std::optional<OidcUser> previousUser_;
  std::optional<platform::async::StreamSubscription> userSubscription_;
  std::optional<platform::async::StreamSubscription> brokerSubscription_;
};

}  // namespace veltra::authentication_controller
