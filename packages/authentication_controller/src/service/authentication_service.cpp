#include "veltra/authentication_controller/authentication_service.h"

#include <nlohmann/json.hpp>

#include "veltra/authentication_controller/pin_hash.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/platform/json/integers.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/platform/secrets/secret_store.h"

namespace veltra::authentication_controller {

using platform::async::Future;
using platform::secrets::SecretStoreException;
using nlohmann::json;
namespace logging = platform::logging;

namespace {
std::int64_t millis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
}  // namespace

std::shared_ptr<AuthenticationService> AuthenticationService::create(AuthenticationServiceDependencies dependencies) {
  auto service = std::shared_ptr<AuthenticationService>(new AuthenticationService(std::move(dependencies)));
  std::weak_ptr<AuthenticationService> weak = service;
  service->listener_ = std::make_shared<OidcListenerHelper>(
      service->deps_.authController, service->deps_.broker, service->logger_,
      [weak]() -> Future<bool> {
        auto s = weak.lock();
        if (!s) return Future<bool>::value(false);
        return s->refreshSessionTokenForSelectedTenant();
      },
      [weak] {
        if (auto s = weak.lock()) s->addEvent();
      });
  service->storage_.setFailureListener([weak](const std::string& message) {
    if (auto s = weak.lock()) s->storageFailures_.add(message);
  });
  return service;
}

AuthenticationService::AuthenticationService(AuthenticationServiceDependencies dependencies)
    : deps_(std::move(dependencies)), storage_(deps_.secretStore) {}

AuthenticationService::~AuthenticationService() { initDone_.future().ignore(); }

std::chrono::system_clock::time_point AuthenticationService::now() const {
  return deps_.now ? deps_.now() : std::chrono::system_clock::now();
}

void AuthenticationService::setBackendUser(std::optional<UserProfile> user) {
  backendUser_ = std::move(user);
  if (deps_.setLogUserId) deps_.setLogUserId(backendUser_ ? std::optional(backendUser_->id.toDecimal()) : std::nullopt);
}

void AuthenticationService::setSelectedTenant(std::optional<Tenant> tenant) {
  selectedTenant_ = std::move(tenant);
  std::map<std::string, std::string> data;
  if (selectedTenant_) data["tenantId"] = selectedTenant_->id.toDecimal();
  if (deps_.setLogCustomData) deps_.setLogCustomData(std::move(data));
}

// ---- start ----

Future<void> AuthenticationService::init() {
  auto self = shared_from_this();
  initStarted_ = true;
  std::exception_ptr failure;
  try {
    std::optional<UserProfile> profile;
    try {
      profile = co_await storage_.getUserProfile();
    } catch (const AuthFormatException& e) {
      // A stored profile that no longer reads is as good as none: the user signs in again.
      logger_.severe(std::string("The stored user profile does not read: ") + e.what());
    }
    setBackendUser(profile);
    auto level = co_await storage_.getClientLogLevel();
    core::app_flavor::setUserLogLevel(level ? std::optional(core::client_log_level::logLevel(*level)) : std::nullopt);
    sessionToken_ = co_await storage_.getSessionToken();
    setSelectedTenant(co_await storage_.getSelectedTenant());
    dbEncryptionKey_ = co_await storage_.getDbEncryptionKey();
    if (selectedTenant_) supportContacts_ = co_await storage_.getSupportContactsForTenant(selectedTenant_);
    listener_->initializePreviousUser();
    listener_->setupOidcUserChangesListener();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.severe("Error during initialization: " + logging::errorText(failure), logging::errorText(failure));
    if (!initDone_.isCompleted()) {
      initDone_.future().ignore();
      initDone_.completeError(failure);
    }
    std::rethrow_exception(failure);
  }
  if (!initDone_.isCompleted()) initDone_.complete();
}

Future<void> AuthenticationService::waitForInit() {
  if (initDone_.isCompleted()) {
    auto f = initDone_.future();
    if (f.hasError()) return f;
    return Future<void>::value();
  }
  return initDone_.future();
}

std::optional<OidcUser> AuthenticationService::currentUser() const { return deps_.authController->currentUser(); }
std::optional<std::string> AuthenticationService::accessToken() const { return deps_.authController->accessToken(); }
bool AuthenticationService::isUserLoggedIn() const { return currentUser().has_value() && selectedTenant_.has_value(); }
void AuthenticationService::addEvent() { events_.add(AuthServiceStreamType::logout); }

// ---- sign-in ----

Future<std::optional<OidcUser>> AuthenticationService::loginIdp(BrowserSignInCallback callback) {
  return deps_.authController->loginAuthorizationCodeFlow(std::move(callback));
}

Future<std::optional<LoginResponse>> AuthenticationService::getLoginResponse() {
  auto self = shared_from_this();
  auto response = co_await deps_.backend->getLogin();
  if (!response) {
    logger_.severe("Failed to get login response from backend");
    co_return std::nullopt;
  }
  co_await applyClientLogLevel(response->clientSettings);
  co_return response;
}

Future<void> AuthenticationService::applyClientLogLevel(std::optional<ClientSettings> settings) {
  auto self = shared_from_this();
  auto flavor = core::app_flavor::from();
  std::string flavorName(core::app_flavor::name(flavor));
  std::string defaultName(core::app_flavor::defaultLogLevel(flavor).name);
  if (!settings || !settings->logLevel) {
    logger_.warning("Client log level: none received from the backend, using " + defaultName + " (" + flavorName +
                    " flavor default)");
    core::app_flavor::setUserLogLevel(std::nullopt);
    co_await storage_.clearClientLogLevel();
    co_return;
  }
  auto level = *settings->logLevel;
  std::string wire(core::client_log_level::wireName(level));
  auto effective = core::app_flavor::minLogLevel();
  if (core::client_log_level::logLevel(level) == effective) {
    logger_.warning("Client log level: received " + wire + " from the backend, already applied");
  } else {
    const std::string origin =
        core::app_flavor::hasUserLogLevel() ? " (from the last login)" : " (" + flavorName + " flavor default)";
    logger_.warning("Client log level: received " + wire + " from the backend, replacing " + std::string(effective.name) +
                    origin);
  }
  core::app_flavor::setUserLogLevel(core::client_log_level::logLevel(level));
  co_await storage_.setClientLogLevel(level);
}

Future<std::optional<SessionResponse>> AuthenticationService::createSessionWithTenant(Tenant tenant) {
  auto self = shared_from_this();
  try {
    auto response = co_await deps_.backend->createSession(tenant.id);
    if (!response) logger_.severe("Failed to create session for tenant " + tenant.id.toDecimal());
    co_return response;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Unexpected error during session creation: ") + e.what());
  }
  co_return std::nullopt;
}

Future<void> AuthenticationService::storeSessionData(SessionResponse response, Tenant tenant) {
  auto self = shared_from_this();
  try {
    co_await storage_.setSessionToken(response.sessionToken);
    co_await storage_.setSelectedTenant(tenant);
    co_await storage_.setDbEncryptionKey(response.dbEncryptionKey);
    supportContacts_ = response.contacts;
    if (response.contacts.empty()) {
      co_await storage_.clearSupportContactsForTenant(tenant);
    } else {
      co_await storage_.setSupportContactsForTenant(response.contacts, tenant);
    }
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Failed to store session data in secure storage: ") + e.what());
    throw;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Unexpected error storing session data: ") + e.what());
    throw;
  }
  std::string roles;
  for (const auto& r : response.functionalRoles) roles += (roles.empty() ? "" : ", ") + r;
  logger_.info("Session created successfully for tenant: " + tenant.name);
  logger_.info("Functional roles: [" + roles + "]");
  logger_.info("Database encryption key received and stored");
  sessionToken_ = response.sessionToken;
  setSelectedTenant(tenant);
  dbEncryptionKey_ = response.dbEncryptionKey;
}

// ---- tokens ----

Future<std::optional<OidcUser>> AuthenticationService::refreshTokens() {
  auto self = shared_from_this();
  logger_.info("refreshTokens: start");
  co_await waitForInit();
  listener_->manualRefreshInProgress = true;
  std::exception_ptr failure;
  std::optional<OidcUser> user;
  try {
    logger_.info("refreshTokens: step 1/2: refreshing the access token");
    user = co_await deps_.authController->refreshToken();
    if (!user) throw AuthenticationException("Failed to refresh access token");
    logger_.fine("refreshTokens: step 1/2: access token refreshed");
    logger_.info("refreshTokens: step 2/2: refreshing the session token");
    bool renewed = co_await refreshSessionTokenForSelectedTenant();
    logger_.info(renewed ? "Both access token and session token refreshed successfully"
                         : "Access token refreshed; session token refresh skipped");
  } catch (...) {
    failure = std::current_exception();
    logger_.severe("refreshTokens: error: " + logging::errorText(failure));
  }
  listener_->manualRefreshInProgress = false;
  logger_.info("refreshTokens: end");
  if (failure) std::rethrow_exception(failure);
  co_return user;
}

Future<bool> AuthenticationService::refreshSessionTokenForSelectedTenant() {
  auto self = shared_from_this();
  co_await waitForInit();
  if (!selectedTenant_) {
    logger_.info("_refreshSessionToken: no tenant entered yet, nothing to refresh");
    co_return false;
  }
  co_return co_await refreshSessionToken(*selectedTenant_);
}

Future<bool> AuthenticationService::refreshSessionToken(Tenant tenant) {
  auto self = shared_from_this();
  bool reachable = true;
  if (deps_.hasBackendConnectivity) reachable = co_await deps_.hasBackendConnectivity();
  if (!reachable) {
    logger_.info("Skipping session token refresh because we're not online");
    co_return false;
  }
  try {
    auto response = co_await deps_.backend->createSession(tenant.id);
    if (!response) throw AuthenticationException("Failed to refresh session token");
    co_await storeSessionData(std::move(*response), tenant);
    logger_.info("Session token refreshed successfully");
  } catch (const std::exception& e) {
    logger_.severe(std::string("Unexpected error during session token refresh: ") + e.what());
    throw;
  }
  co_return true;
}

std::optional<std::chrono::system_clock::time_point> AuthenticationService::sessionTokenExpiry(const std::string& token) const {
  json claims;
  try {
    claims = platform::oidc::readJwtClaims(token);
  } catch (const std::invalid_argument& e) {
    std::string why = e.what();
    if (why == "Invalid JWT format for token") logger_.warning(why);
    else logger_.warning("Error decoding token: " + why);
    return std::nullopt;
  }
  auto exp = claims.find("exp");
  if (exp == claims.end()) {
    logger_.warning("Token does not contain 'exp' claim");
    return std::nullopt;
  }
  // Seconds past what the clock can hold would wrap.
  using Clock = std::chrono::system_clock;
  constexpr auto limit = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
  const auto seconds = exp->is_number_integer() ? platform::json::fittingInt64(*exp) : std::nullopt;
  if (!seconds || *seconds > limit || *seconds < -limit) {
    logger_.warning("Error decoding token: the 'exp' claim is not a whole number of seconds in range");
    return std::nullopt;
  }
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(*seconds)));
}

Future<bool> AuthenticationService::areTokensAboutToExpire() {
  auto self = shared_from_this();
  co_await waitForInit();
  if (!isUserLoggedIn()) co_return false;
  bool access = deps_.authController->isAccessTokenAboutToExpire().value_or(true);
  bool session = true;
  if (sessionToken_) {
    if (auto expiry = sessionTokenExpiry(*sessionToken_)) {
      auto remaining = std::chrono::duration_cast<std::chrono::seconds>(*expiry - now());
      session = remaining < std::chrono::seconds(60);
    }
  }
  co_return access || session;
}

// ---- PIN ----

Future<bool> AuthenticationService::updatePinCodeHash(std::string pin) {
  auto self = shared_from_this();
  std::string hash = hashPinCode(pin);
  json body = json::object();
  body["pinCodeHash"] = hash;
  platform::http::Response response;
  try {
    response = co_await deps_.backend->updatePinCodeHash(body.dump());
  } catch (const platform::http::HttpException& e) {
    if (!e.response()) throw;
    // A refusal by the backend is an answer, not a failure of the request.
    response = *e.response();
  }
  int status = response.statusCode.value_or(0);
  // Any 2xx means the backend holds the new hash: refusing a 204 here would leave this device without the PIN
  // that the user's other devices already get.
  if (status < 200 || status > 299) {
    logger_.severe("Update Pin Code Hash FAILED with error: " + std::to_string(status));
    co_return false;
  }
  // The body may echo the hash: only the status is logged.
  logger_.info("Update Pin Code Hash successful: status " + std::to_string(status));
  co_return co_await writePinCodeHash(hash);
}

Future<bool> AuthenticationService::writePinCodeHash(std::optional<std::string> hash) {
  auto self = shared_from_this();
  try {
    auto profile = co_await storage_.getUserProfile();
    // Signed in, the profile is in the store: none there means the store did not answer, and the PIN is not kept.
    if (!profile && backendUser_) throw SecretStoreException("the stored profile could not be read");
    if (!profile) co_return true;
    profile->pinCodeHash = std::move(hash);
    bool stored = co_await storage_.updateUserProfile(*profile);
    if (!stored) throw SecretStoreException("the profile could not be stored");
    co_return true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error setting Pin Code Hash: ") + e.what());
  }
  co_return false;
}

Future<bool> AuthenticationService::keyringRefuses() {
  auto self = shared_from_this();
  if (!deps_.secretStore) co_return false;
  auto state = co_await deps_.secretStore->keyringState();
  co_return state != platform::secrets::KeyringState::open;
}

Future<std::optional<std::string>> AuthenticationService::readPinCodeHash() {
  auto self = shared_from_this();
  try {
    auto profile = co_await storage_.getUserProfile();
    if (profile) co_return profile->pinCodeHash;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error reading Pin Code Hash: ") + e.what());
  }
  co_return std::nullopt;
}

Future<bool> AuthenticationService::checkPinCode(std::string pin) {
  auto self = shared_from_this();
  auto hash = co_await readPinCodeHash();
  if (!hash) {
    logger_.severe("Pin Code Hash not found in storage");
    co_return false;
  }
  co_return verifyPinCode(pin, *hash);
}

Future<AuthenticationService::PinFailures> AuthenticationService::readPinFailures() {
  auto self = shared_from_this();
  PinFailures failures;
  std::optional<std::string> text;
  try {
    text = co_await deps_.secretStore->read(kPinFailuresKey);
  } catch (const SecretStoreException& e) {
    // Without the count the limit cannot be kept: treat the store's silence as the limit reached.
    logger_.severe(std::string("Error reading the PIN attempts: ") + e.what());
    failures.count = deps_.pinPolicy.maxFailures;
    co_return failures;
  }
  if (!text) co_return failures;
  auto j = json::parse(*text, nullptr, false);
  if (j.is_object()) {
    failures.count = j.value("count", 0);
    if (j.contains("last") && j["last"].is_number_integer()) {
      failures.last = std::chrono::system_clock::time_point(std::chrono::milliseconds(j["last"].get<std::int64_t>()));
    }
  }
  co_return failures;
}

Future<void> AuthenticationService::writePinFailures(PinFailures failures) {
  if (failures.count == 0) return deps_.secretStore->remove(kPinFailuresKey);
  json j = json::object();
  j["count"] = failures.count;
  j["last"] = failures.last ? json(millis(*failures.last)) : json(nullptr);
  return deps_.secretStore->write(kPinFailuresKey, j.dump());
}

Future<std::chrono::seconds> AuthenticationService::pinRetryDelay() {
  auto self = shared_from_this();
  auto failures = co_await readPinFailures();
  const auto& policy = deps_.pinPolicy;
  if (failures.count <= policy.freeAttempts || !failures.last) co_return std::chrono::seconds(0);
  auto wait = policy.firstDelay * (1 << std::min(failures.count - policy.freeAttempts - 1, 16));
  auto until = *failures.last + wait;
  auto left = std::chrono::ceil<std::chrono::seconds>(until - now());
  co_return std::max(left, std::chrono::seconds(0));
}

Future<PinCheckResult> AuthenticationService::checkPinCodeLimited(std::string pin) {
  // One check at a time: checks side by side would all read the same count and pass the limit together.
  auto self = shared_from_this();
  auto body = [self, pin = std::move(pin)]() { return self->checkPinCodeLimitedLocked(pin); };
  return pinCheckLock_.synchronized(std::move(body));
}

Future<PinCheckResult> AuthenticationService::checkPinCodeLimitedLocked(std::string pin) {
  auto self = shared_from_this();
  auto failures = co_await readPinFailures();
  if (failures.count >= deps_.pinPolicy.maxFailures) co_return PinCheckResult::exhausted;
  auto delay = co_await pinRetryDelay();
  if (delay.count() > 0) co_return PinCheckResult::delayed;
  // The attempt counts as failed before the PIN is verified, so that a check cut short (the program ended
  // between verifying and writing) still counts; the right PIN then resets the count.
  PinFailures counted;
  counted.count = failures.count + 1;
  counted.last = now();
  bool recorded = true;
  try {
    co_await writePinFailures(counted);
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error writing the PIN attempts: ") + e.what());
    storageFailures_.add(e.what());
    recorded = false;
  }
  bool correct = co_await checkPinCode(pin);
  if (correct) {
    try {
      co_await writePinFailures(PinFailures{});
    } catch (const SecretStoreException& e) {
      logger_.severe(std::string("Error writing the PIN attempts: ") + e.what());
      storageFailures_.add(e.what());
    }
    co_return PinCheckResult::correct;
  }
  if (!recorded) co_return PinCheckResult::exhausted;
  if (counted.count >= deps_.pinPolicy.maxFailures) {
    logger_.warning("Too many incorrect PIN codes: the local session ends");
    co_return PinCheckResult::exhausted;
  }
  co_return PinCheckResult::incorrect;
}

Future<bool> AuthenticationService::hasPinCodeHashStored() {
  auto self = shared_from_this();
  auto hash = co_await readPinCodeHash();
  co_return hash.has_value();
}

Future<void> AuthenticationService::clearPinCode() {
  auto self = shared_from_this();
  co_await writePinCodeHash(std::nullopt);
}

bool AuthenticationService::isAdministrator() const {
  if (!selectedTenant_) return false;
  const auto& roles = selectedTenant_->authorizationRoles;
  return std::find(roles.begin(), roles.end(), "veltra_admin") != roles.end();
}

Future<PinChangeResult> AuthenticationService::changePinCode(std::string current, std::string next, std::string confirmation) {
  auto self = shared_from_this();
  bool digits = std::all_of(next.begin(), next.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (next.size() < 4 || next.size() > 6 || !digits) co_return PinChangeResult::notTheRule;
  // A mistyped new PIN must not be stored unconfirmed.
  if (confirmation != next) co_return PinChangeResult::confirmationDiffers;
  auto check = co_await checkPinCodeLimited(current);
  if (check == PinCheckResult::delayed) co_return PinChangeResult::delayed;
  if (check == PinCheckResult::exhausted) {
    pinAttemptsExhausted_.add(true);
    co_return PinChangeResult::exhausted;
  }
  if (check == PinCheckResult::incorrect) co_return PinChangeResult::currentIncorrect;
  bool stored = co_await updatePinCodeHash(next);
  co_return stored ? PinChangeResult::changed : PinChangeResult::failed;
}

Future<void> AuthenticationService::clearApplicationData(std::shared_ptr<platform::secrets::SecretStore> store,
                                                         ApplicationDataEraser eraser) {
  // Only entries under this application's schema and name go; the keyring's other entries stay.
  co_await store->removeAll();
  if (eraser.clearPreferences) co_await eraser.clearPreferences();
  if (eraser.deleteDatabases) co_await eraser.deleteDatabases();
}

Future<bool> AuthenticationService::resetPinCode(Tsid userId) {
  auto self = shared_from_this();
  if (!isAdministrator()) {
    logger_.severe("Reset Pin Code refused: only an administrator of the tenant may clear another user's PIN code");
    co_return false;
  }
  try {
    auto response = co_await deps_.backend->resetPinCode(userId);
    int status = response.statusCode.value_or(0);
    // A removal commonly answers 204: every 2xx is a success.
    if (status >= 200 && status <= 299) {
      // The answer to a removal holds no hash, so it may be logged as it came.
      const auto& data = response.data;
      logger_.info("Reset Pin Code successful: " +
                   (data.is_null() ? std::string() : data.is_string() ? data.get<std::string>() : data.dump()));
      co_return true;
    }
    logger_.severe("Reset Pin Code FAILED with error: " + std::to_string(status));
  } catch (const std::exception& e) {
    logger_.severe(std::string("Reset Pin Code FAILED with error: ") + e.what());
  }
  co_return false;
}

// ---- user ----

Future<std::optional<UserProfile>> AuthenticationService::getUserProfile() {
  auto self = shared_from_this();
  auto profile = co_await storage_.getUserProfile();
  setBackendUser(profile);
  co_return profile;
}

Future<bool> AuthenticationService::updateUserProfile(UserProfile profile) {
  auto self = shared_from_this();
  bool stored = co_await storage_.updateUserProfile(profile);
  if (stored) setBackendUser(std::move(profile));
  co_return stored;
}

Future<void> AuthenticationService::logout(BrowserSignInCallback callback) {
  auto self = shared_from_this();
  bool reachable = true;
  if (deps_.hasBackendConnectivity) reachable = co_await deps_.hasBackendConnectivity();
  if (reachable) {
    co_await deps_.authController->logout(std::move(callback));
  } else {
    co_await deps_.authController->forgetUser();
  }
  co_await resetAllUserRelatedData();
}

Future<void> AuthenticationService::forgetUser() {
  auto self = shared_from_this();
  co_await deps_.authController->forgetUser();
  co_await resetAllUserRelatedData();
}

Future<void> AuthenticationService::resetAllUserRelatedData() {
  auto self = shared_from_this();
  setBackendUser(std::nullopt);
  sessionToken_.reset();
  auto remembered = storage_.rememberedTenant();
  setSelectedTenant(std::nullopt);
  dbEncryptionKey_.reset();
  supportContacts_.clear();
  std::exception_ptr profileFailure;
  try {
    co_await storage_.deleteUserProfile();
  } catch (...) {
    profileFailure = std::current_exception();
  }
  co_await storage_.clearSessionToken();
  co_await storage_.clearSupportContactsForTenant(remembered);
  co_await storage_.clearSelectedTenant();
  co_await storage_.clearDbEncryptionKey();
  try {
    co_await deps_.secretStore->remove(kPinFailuresKey);
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error deleting the PIN attempts: ") + e.what());
  }
  if (profileFailure) std::rethrow_exception(profileFailure);
}

// ---- the session for the interceptors ----

namespace {
Future<void> renew(std::weak_ptr<AuthenticationService> weak, bool needsSessionToken);

class ServiceTokenSource : public core::SessionTokenSource {
 public:
  ServiceTokenSource(std::weak_ptr<AuthenticationService> service, std::string deviceId)
      : service_(std::move(service)), deviceId_(std::move(deviceId)) {}
  std::optional<std::string> accessToken() const override {
    auto s = service_.lock();
    return s ? s->accessToken() : std::nullopt;
  }
  std::optional<std::string> sessionToken() const override {
    auto s = service_.lock();
    return s ? s->sessionToken() : std::nullopt;
  }
  std::string deviceId() const override { return deviceId_; }
  bool isSignedIn() const override {
    auto s = service_.lock();
    return s && s->currentUser().has_value();
  }
  bool needsSessionToken(std::string_view path) const override {
    return !Backend::noAuthRoutes().contains(std::string(path));
  }
  Future<void> refreshTokens(std::string_view path) override { return renew(service_, needsSessionToken(path)); }
  void endSession() override {
    if (auto s = service_.lock()) s->addEvent();
  }

 private:
  std::weak_ptr<AuthenticationService> service_;
  std::string deviceId_;
};
// A renewal that fails ends the session (the state machine logs the user out); the caller gets the failure. A
// request that takes no session (the login, the session's creation) is repeated without a session token: before a
// tenant is entered there is none to renew.
Future<void> renew(std::weak_ptr<AuthenticationService> weak, bool needsSessionToken) {
  auto s = weak.lock();
  if (!s) throw AuthenticationException("Failed to refresh tokens");
  const platform::logging::Logger log("Auth Interceptor");
  std::exception_ptr failure;
  try {
    co_await s->refreshTokens();
    const bool access = s->accessToken().has_value();
    const bool session = s->sessionToken().has_value();
    log.info(std::string("onError: refreshTokens returned (accessToken=") + (access ? "true" : "false") +
             ", sessionToken=" + (session ? "true" : "false") + ")");
    if (!access || (needsSessionToken && !session)) {
      log.severe(std::string("Token refresh failed - access token: ") + (access ? "true" : "false") +
                 ", session token: " + (session ? "true" : "false"));
      throw AuthenticationException("Failed to refresh tokens");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  log.severe("Couldn't refresh tokens, logging out: " + logging::errorText(failure));
  s->addEvent();
  std::rethrow_exception(failure);
}

}  // namespace

std::shared_ptr<core::SessionTokenSource> AuthenticationService::tokenSource(std::string deviceId) {
  return std::make_shared<ServiceTokenSource>(weak_from_this(), std::move(deviceId));
}

// ---- the listener of automatic refreshes ----

OidcListenerHelper::OidcListenerHelper(std::shared_ptr<AuthController> controller,
                                       std::shared_ptr<core::EventBroker> broker, logging::Logger logger,
                                       std::function<Future<bool>()> refresh, std::function<void()> logout)
    : controller_(std::move(controller)),
      broker_(std::move(broker)),
      logger_(std::move(logger)),
      refresh_(std::move(refresh)),
      logout_(std::move(logout)) {}

OidcListenerHelper::~OidcListenerHelper() {
  if (userSubscription_) userSubscription_->cancel().ignore();
  if (brokerSubscription_ && broker_) broker_->unsubscribe("authentication_controller", "oidc_session_state_listener");
}

void OidcListenerHelper::initializePreviousUser() { previousUser_ = controller_->currentUser(); }

void OidcListenerHelper::setupOidcUserChangesListener() {
  if (userSubscription_) {
    userSubscription_->cancel().ignore();
    userSubscription_.reset();
  }
  auto users = controller_->userChanges();
  if (!users) return;
  std::weak_ptr<OidcListenerHelper> weak = weak_from_this();
  if (!brokerSubscription_ && broker_) {
    auto events = broker_->subscribe("authentication_controller", "oidc_session_state_listener",
                                     core::eventTypes<core::LoggedInEvent, core::LoggedOutEvent>(), false);
    brokerSubscription_ = events.listen([weak](core::EventPtr e) {
      if (auto s = weak.lock()) s->sessionActive = dynamic_cast<const core::LoggedInEvent*>(e.get()) != nullptr;
    });
  }
  userSubscription_ = users->listen(
      [weak](std::optional<OidcUser> user) {
        if (auto s = weak.lock()) s->onUserChanged(std::move(user));
      },
      [weak](std::exception_ptr e) {
        if (auto s = weak.lock()) s->logger_.severe("Error in OIDC user changes listener: " + logging::errorText(e));
      });
}

bool OidcListenerHelper::shouldSkipRefreshFor(const std::optional<OidcUser>& user) {
  if (manualRefreshInProgress) {
    logger_.fine("Skipping automatic session token refresh (manual refresh in progress)");
    return true;
  }
  if (refreshInProgress) {
    logger_.fine("Skipping automatic session token refresh (already processing a token refresh)");
    return true;
  }
  if (!user) {
    previousUser_.reset();
    logger_.fine("Skipping session token refresh (logout event)");
    return true;
  }
  if (!previousUser_) {
    previousUser_ = user;
    logger_.fine("Skipping session token refresh (login event)");
    return true;
  }
  if (sessionActive) return false;
  logger_.info("Skipping session token refresh (session locked)");
  return true;
}

void OidcListenerHelper::onUserChanged(std::optional<OidcUser> user) {
  // The replayed current user is not a refresh.
  if (user && previousUser_ && user->accessToken == previousUser_->accessToken) return;
  if (shouldSkipRefreshFor(user)) return;
  logger_.info("OIDC token refreshed automatically, refreshing session token");
  auto self = shared_from_this();
  refreshSessionTokenAfterOidc().onComplete([self, user](const Future<bool>& done) {
    if (!done.hasError() && done.result()) self->previousUser_ = user;
  });
}

Future<bool> OidcListenerHelper::refreshSessionTokenAfterOidc() {
  auto self = shared_from_this();
  refreshInProgress = true;
  std::exception_ptr failure;
  bool refreshed = false;
  try {
    refreshed = co_await refresh_();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  refreshInProgress = false;
  if (!failure) {
    logger_.info(refreshed ? "Session token refreshed successfully after automatic OIDC token refresh"
                           : "Session token refresh skipped after automatic OIDC token refresh (no backend "
                             "connectivity, or no tenant entered yet)");
    co_return true;
  }
  logger_.severe("Failed to refresh session token after automatic OIDC token refresh: " + logging::errorText(failure));
  if (!sessionActive) {
    logger_.info("Session locked during the refresh, not logging out");
    co_return false;
  }
  logger_.severe("Triggering logout due to session token refresh failure");
  logout_();
  co_return false;
}

}  // namespace veltra::authentication_controller
