#pragma once
// The one place that talks to the identity provider: our OpenID Connect client adapted to the desktop (a loopback
// listener on 127.0.0.1 for the redirect, the provider's pages in the browser, the window brought to the front
// when the browser comes back), with the page the browser shows at the end in the application's language.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/oidc/oidc.h"

namespace veltra::platform::oidc {
class LoopbackListener;
}
namespace veltra::platform::secrets {
class SecretStore;
}

namespace veltra::authentication_controller {

using OidcUser = platform::oidc::OidcUser;

// The "idp" section of the configuration.
struct AuthControllerOptions {
  std::string discoveryUrl;
  std::string clientId;
  std::vector<std::string> scopes;
  // The redirect registered with the provider; a loopback address, of which only the port may change.
  std::string redirectUrl = AuthControllerOptions::kLoopbackRedirect;
  static constexpr const char* kLoopbackRedirect = "http://127.0.0.1:0";
  // Throws AuthFormatException for a missing key or a value of another type.
  static AuthControllerOptions fromMap(const nlohmann::json& map);
  friend bool operator==(const AuthControllerOptions&, const AuthControllerOptions&) = default;
};

// One sign-in that waits for the browser; cancelling closes its listener.
class BrowserSignIn {
 public:
  explicit BrowserSignIn(std::shared_ptr<platform::oidc::LoopbackListener> listener, std::string pageUrl = {},
                         bool browserOpened = true)
      : listener_(std::move(listener)), pageUrl_(std::move(pageUrl)), browserOpened_(browserOpened) {}
  bool cancelled() const { return cancelled_; }
  void cancel();
  // The page the user signs in on, and whether the desktop opened it in the browser.
  const std::string& pageUrl() const { return pageUrl_; }
  bool browserOpened() const { return browserOpened_; }

 private:
  std::shared_ptr<platform::oidc::LoopbackListener> listener_;
  std::string pageUrl_;
  bool browserOpened_ = true;
  bool cancelled_ = false;
};

using BrowserSignInCallback = std::function<void(std::shared_ptr<BrowserSignIn>)>;

enum class LoopbackPage { signIn, signOut };

// The OpenID Connect client's tokens in the desktop's secret store (its keys begin with "oidc").
std::shared_ptr<platform::oidc::TokenStore> secretTokenStore(std::shared_ptr<platform::secrets::SecretStore> store);

class DesktopOidcPlatform : public platform::oidc::OidcPlatform {
 public:
  DesktopOidcPlatform(platform::oidc::BrowserOpener opener, std::function<void()> bringWindowToFront);
  void setBrowserSignInCallback(BrowserSignInCallback callback) { callback_ = std::move(callback); }

 protected:
  void onListening(const std::shared_ptr<platform::oidc::LoopbackListener>& listener) override;
  void onRedirectReceived() override;

 private:
  BrowserSignInCallback callback_;
  std::function<void()> bringWindowToFront_;
};

// The language codes sent to the provider: ["en-GB", "en"], ["pt-PT", "pt"], or one code when they are equal.
std::vector<std::string> uiLocalesFor(const core::Locale& locale);
// "&" first, then "<" and ">".
std::string escapeHtml(const std::string& text);

struct AuthControllerEnvironment {
  platform::oidc::BrowserOpener opener = platform::oidc::gioBrowserOpener();
  std::function<void()> bringWindowToFront;
  // The application's current locale (English, United Kingdom when none is set).
  std::function<core::Locale()> locale;
  core::AssetReader assets = core::installedAssetReader();
  std::shared_ptr<platform::oidc::TokenStore> store;
  std::shared_ptr<platform::http::HttpClient> http;
  platform::oidc::WallClock now;
  std::optional<platform::async::Duration> browserTimeout;
};

class AuthController : public std::enable_shared_from_this<AuthController> {
 public:
  static std::shared_ptr<AuthController> create(AuthControllerEnvironment environment);
  ~AuthController();

  platform::async::Future<void> initializeWithOptions(AuthControllerOptions options);
  bool didInit() const;
  static std::string redirectUriForCurrentPlatform() { return "http://127.0.0.1:0"; }

  // Nothing without a client, or when the sign-in was given up in the browser.
  platform::async::Future<std::optional<OidcUser>> loginAuthorizationCodeFlow(BrowserSignInCallback callback);
  platform::async::Future<std::optional<OidcUser>> refreshToken();
  // `callback` hears of the end-session page while the browser is waited for.
  platform::async::Future<void> logout(BrowserSignInCallback callback = {});
  platform::async::Future<void> forgetUser();

  std::optional<OidcUser> currentUser() const;
  // None before the client exists.
  std::optional<platform::async::Stream<std::optional<OidcUser>>> userChanges();
  std::optional<std::string> accessToken() const;
  std::optional<bool> isAccessTokenAboutToExpire() const;
  // Called when the sign-in ends because its access token expired with no refresh token to renew it.
  void setSessionExpiredHandler(std::function<void()> handler) { onSessionExpired_ = std::move(handler); }

  // The page's HTML, or nothing when it could not be built (the client's own page is then shown).
  std::optional<std::string> buildLoopbackSuccessPage(LoopbackPage page) const;
  const std::shared_ptr<platform::oidc::OidcClient>& client() const { return client_; }

 private:
  explicit AuthController(AuthControllerEnvironment environment);
  core::Locale locale() const;

  AuthControllerEnvironment env_;
  std::shared_ptr<DesktopOidcPlatform> platform_;
  std::shared_ptr<platform::oidc::OidcClient> client_;
  std::optional<AuthControllerOptions> options_;
  std::function<void()> onSessionExpired_;
  platform::logging::Logger logger_{"AuthController"};
};

}  // namespace veltra::authentication_controller
