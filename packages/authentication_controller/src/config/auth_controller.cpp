#include "veltra/authentication_controller/auth_controller.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "veltra/authentication_controller/localizations.h"
#include "veltra/authentication_controller/models.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/platform/oidc/loopback_listener.h"
#include "veltra/platform/regex/regex.h"
#include "veltra/platform/secrets/secret_store.h"

namespace veltra::authentication_controller {

using platform::async::Future;
namespace oidc = platform::oidc;
using nlohmann::json;

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

const char* kAssetRoot = "assets/packages/authentication_controller/assets/";

class SecretTokenStore : public oidc::TokenStore {
 public:
  explicit SecretTokenStore(std::shared_ptr<platform::secrets::SecretStore> store) : store_(std::move(store)) {}
  Future<std::optional<std::string>> read(std::string key) override { return store_->read(std::move(key)); }
  Future<void> write(std::string key, std::string value) override { return store_->write(std::move(key), std::move(value)); }
  Future<void> remove(std::string key) override { return store_->remove(std::move(key)); }

 private:
  std::shared_ptr<platform::secrets::SecretStore> store_;
};

}  // namespace

std::shared_ptr<oidc::TokenStore> secretTokenStore(std::shared_ptr<platform::secrets::SecretStore> store) {
  return std::make_shared<SecretTokenStore>(std::move(store));
}

AuthControllerOptions AuthControllerOptions::fromMap(const json& map) {
  auto text = [&](const char* key) {
    if (!map.is_object() || !map.contains(key) || !map[key].is_string()) {
      throw AuthFormatException(std::string("The \"idp\" configuration needs the text \"") + key + "\"");
    }
    return map[key].get<std::string>();
  };
  AuthControllerOptions o;
  o.discoveryUrl = text("wellKnownConfigurationEndpointUrl");
  o.clientId = text("clientId");
  // A provider compares the redirect with the registered one: the configured address is sent, with the
  // listener's port. Only a plain-HTTP loopback address can reach the listener; anything else is not used.
  o.redirectUrl = text("redirectUrl");
  static const platform::regex::Regex loopback(R"(^http://127\.0\.0\.1(:[0-9]{1,5})?(/[^?#]*)?$)");
  if (!loopback.matches(o.redirectUrl)) o.redirectUrl = kLoopbackRedirect;
  if (!map.contains("scopes") || !map["scopes"].is_array()) {
    throw AuthFormatException("The \"idp\" configuration needs the list \"scopes\"");
  }
  for (const auto& s : map["scopes"]) {
    if (!s.is_string()) throw AuthFormatException("The \"idp\" scopes must be texts");
    o.scopes.push_back(s.get<std::string>());
  }
  return o;
}

void BrowserSignIn::cancel() {
  cancelled_ = true;
  if (listener_) listener_->close();
}

DesktopOidcPlatform::DesktopOidcPlatform(oidc::BrowserOpener opener, std::function<void()> bringWindowToFront)
    : OidcPlatform(std::move(opener), platform::logging::Logger("DesktopOidcPlatform")),
      bringWindowToFront_(std::move(bringWindowToFront)) {}

void DesktopOidcPlatform::onListening(const std::shared_ptr<oidc::LoopbackListener>& listener) {
  if (callback_) callback_(std::make_shared<BrowserSignIn>(listener, pageUrl_, pageOpened_));
}

void DesktopOidcPlatform::onRedirectReceived() {
  if (!bringWindowToFront_) return;
  try {
    bringWindowToFront_();
  } catch (const std::exception& e) {
    logger_.fine(std::string("Could not bring the window to the front: ") + e.what());
  }
}

std::vector<std::string> uiLocalesFor(const core::Locale& locale) {
  std::string full = core::convertToString(locale);
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (full == language) return {full};
  return {full, language};
}

std::string escapeHtml(const std::string& text) {
  return replaceAll(replaceAll(replaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

std::shared_ptr<AuthController> AuthController::create(AuthControllerEnvironment environment) {
  return std::shared_ptr<AuthController>(new AuthController(std::move(environment)));
}

AuthController::AuthController(AuthControllerEnvironment environment) : env_(std::move(environment)) {}

// The window is gone: a token renewal still on its way must not keep the provider's client (and its HTTP worker)
// alive after it.
AuthController::~AuthController() {
  if (client_) client_->dispose().ignore();
}

core::Locale AuthController::locale() const { return env_.locale ? env_.locale() : core::Locale("en", "GB"); }

Future<void> AuthController::initializeWithOptions(AuthControllerOptions options) {
  auto self = shared_from_this();
  if (!platform_) platform_ = std::make_shared<DesktopOidcPlatform>(env_.opener, env_.bringWindowToFront);
  if (client_ && options_ && options_->discoveryUrl == options.discoveryUrl && options_->clientId == options.clientId) {
    // The same client stays; one whose provider could not be reached at its first set-up tries again, so sign-in
    // becomes possible once the network is back.
    if (!client_->didInit()) co_await client_->init();
    co_return;
  }
  if (client_) {
    auto old = std::move(client_);
    co_await old->dispose();
  }
  oidc::OidcClientSettings settings;
  settings.discoveryUrl = options.discoveryUrl;
  settings.clientId = options.clientId;
  settings.scopes = options.scopes;
  settings.redirectUri = options.redirectUrl;
  settings.postLogoutRedirectUri = redirectUriForCurrentPlatform();
  settings.frontChannelLogoutUri = redirectUriForCurrentPlatform() + "/?requestType=front-channel-logout";
  // A provider grants "offline_access" (a refresh token) only on a sign-in that asked for consent.
  if (std::find(options.scopes.begin(), options.scopes.end(), "offline_access") != options.scopes.end()) {
    settings.prompt = {"consent"};
  }
  settings.refreshLeadTime = std::chrono::seconds(60);
  settings.storePrefix = "oidc";
  settings.now = env_.now;
  if (env_.browserTimeout) settings.browserTimeout = *env_.browserTimeout;
  client_ = oidc::OidcClient::create(std::move(settings), env_.store, env_.http, platform_);
  std::weak_ptr<AuthController> weak = self;
  client_->setExpiryHandler([weak] {
    if (auto controller = weak.lock(); controller && controller->onSessionExpired_) controller->onSessionExpired_();
  });
  options_ = options;
  co_await client_->init();
}

bool AuthController::didInit() const { return client_ && client_->didInit(); }

Future<std::optional<OidcUser>> AuthController::loginAuthorizationCodeFlow(BrowserSignInCallback callback) {
  auto self = shared_from_this();
  if (!client_) co_return std::nullopt;
  platform_->setBrowserSignInCallback(std::move(callback));
  oidc::BrowserRequestOptions options;
  options.uiLocales = uiLocalesFor(locale());
  options.successPage = buildLoopbackSuccessPage(LoopbackPage::signIn);
  std::exception_ptr failure;
  std::optional<OidcUser> user;
  try {
    user = co_await client_->loginAuthorizationCodeFlow(std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  platform_->setBrowserSignInCallback({});
  if (failure) std::rethrow_exception(failure);
  co_return user;
}

Future<std::optional<OidcUser>> AuthController::refreshToken() {
  if (!client_) return Future<std::optional<OidcUser>>::value(std::nullopt);
  return client_->refreshToken();
}

Future<void> AuthController::logout(BrowserSignInCallback callback) {
  auto self = shared_from_this();
  if (!client_) co_return;
  platform_->setBrowserSignInCallback(std::move(callback));
  oidc::BrowserRequestOptions options;
  options.uiLocales = uiLocalesFor(locale());
  options.successPage = buildLoopbackSuccessPage(LoopbackPage::signOut);
  std::exception_ptr failure;
  try {
    co_await client_->logout(std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  platform_->setBrowserSignInCallback({});
  if (failure) std::rethrow_exception(failure);
}

Future<void> AuthController::forgetUser() {
  if (!client_) return Future<void>::value();
  return client_->forgetUser();
}

std::optional<OidcUser> AuthController::currentUser() const {
  return client_ ? client_->currentUser() : std::nullopt;
}

std::optional<platform::async::Stream<std::optional<OidcUser>>> AuthController::userChanges() {
  if (!client_) return std::nullopt;
  return client_->userChanges();
}

std::optional<std::string> AuthController::accessToken() const {
  auto user = currentUser();
  if (!user) return std::nullopt;
  return user->accessToken;
}

std::optional<bool> AuthController::isAccessTokenAboutToExpire() const {
  if (!client_ || !client_->currentUser()) return std::nullopt;
  return client_->isAccessTokenAboutToExpire(std::chrono::seconds(60));
}

std::optional<std::string> AuthController::buildLoopbackSuccessPage(LoopbackPage page) const {
  if (!platform_) return std::nullopt;
  const char* name = page == LoopbackPage::signIn ? "signIn" : "signOut";
  try {
    auto l10n = lookupAuthenticationControllerLocalizations(locale());
    std::string title = page == LoopbackPage::signIn ? l10n->texts().signedInTitle : l10n->texts().signedOutTitle;
    std::string message = page == LoopbackPage::signIn ? l10n->texts().signedInMessage : l10n->texts().signedOutMessage;
    std::string root = kAssetRoot;
    std::string html = env_.assets(root + "html/loopback_success.html");
    std::string logo = env_.assets(root + "images/login_veltra_icon.svg");
    std::string background = env_.assets(root + "images/login_background.jpg");
    html = replaceAll(html, "{{lang}}", replaceAll(l10n->localeName(), "_", "-"));
    html = replaceAll(html, "{{title}}", escapeHtml(title));
    html = replaceAll(html, "{{message}}", escapeHtml(message));
    html = replaceAll(html, "{{logo}}", logo);
    html = replaceAll(html, "{{background}}", "data:image/jpeg;base64," + oidc::base64Encode(background));
    return html;
  } catch (const std::exception& e) {
    logger_.warning(std::string("Could not build the loopback ") + name + " page", e.what());
    return std::nullopt;
  }
}

}  // namespace veltra::authentication_controller
