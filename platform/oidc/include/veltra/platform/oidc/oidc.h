#pragma once
// Our OpenID Connect client for a public desktop client: discovery (with a stored copy for starts without the
// provider), the authorization-code flow with PKCE (S256), state and nonce, a loopback redirect on 127.0.0.1,
// code exchange, user info, the refresh grant with automatic refreshes ahead of expiry, local forgetting, and the
// end of the session through the browser. Tokens and the discovery copy live in a TokenStore under one prefix.
//
// Everything runs on the loop that created the client; HTTP goes through platform/http.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::http {
class HttpClient;
}

namespace veltra::platform::oidc {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

class OidcException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user stopped a sign-out in the browser before it answered: the local sign-in stays as it was.
class SignOutCancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The signed-in user: the tokens, when the access token expires, the id token's claims and the user info.
struct OidcUser {
  std::string accessToken;
  std::string tokenType = "Bearer";
  std::optional<std::string> refreshToken;
  std::optional<std::string> idToken;
  std::optional<std::chrono::system_clock::time_point> expiresAt;
  std::string scope;
  nlohmann::json idTokenClaims = nlohmann::json::object();
  nlohmann::json userInfo = nlohmann::json::object();

  // "sub" of the id token (or of the user info); empty when neither has it.
  std::string subject() const;
  nlohmann::json toJson() const;
  static OidcUser fromJson(const nlohmann::json& json);
  // A stored text: throws OidcException when it is not JSON, nests too deeply or is not a user.
  static OidcUser fromText(std::string_view text);
  friend bool operator==(const OidcUser&, const OidcUser&) = default;
};

// The longest access-token lifetime taken from a provider; a longer or negative one is refused.
inline constexpr std::chrono::seconds kMaxTokenLifetime = std::chrono::hours(24 * 366 * 10);

// When a token given at `now` with the lifetime `expiresIn` (a token answer's "expires_in", in seconds) expires.
// Throws OidcException for a value that is not a number of seconds between 0 and kMaxTokenLifetime.
std::chrono::system_clock::time_point tokenExpiry(const nlohmann::json& expiresIn,
                                                  std::chrono::system_clock::time_point now);

// Text values kept across starts; the client writes only keys that begin with its prefix.
class TokenStore {
 public:
  virtual ~TokenStore() = default;
  virtual async::Future<std::optional<std::string>> read(std::string key) = 0;
  virtual async::Future<void> write(std::string key, std::string value) = 0;
  virtual async::Future<void> remove(std::string key) = 0;
};

// The provider's endpoints, from its discovery document.
struct ProviderMetadata {
  std::string issuer;
  std::string authorizationEndpoint;
  std::string tokenEndpoint;
  std::optional<std::string> userinfoEndpoint;
  std::optional<std::string> endSessionEndpoint;
  // The provider's signing keys; without them no ID token is accepted.
  std::optional<std::string> jwksUri;
  nlohmann::json document;
  // Throws OidcException when a required endpoint is missing.
  static ProviderMetadata fromDocument(const nlohmann::json& document);
};

// What the client asks of its platform: show the provider's page and give back the redirect's URI.
struct AuthorizationRequest {
  std::string endpoint;
  // "redirect_uri" for the sign-in, "post_logout_redirect_uri" for the end of the session.
  std::string redirectParameter;
  // Loopback redirect: "http://127.0.0.1:0" and a path; the port is chosen when the listener binds.
  std::string redirectUri;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::optional<std::string> successPage;
  // Called with the redirect URI that carries the bound port, before the page is opened.
  std::function<void(const std::string&)> onRedirectUri;
  // The wait for the browser ends (with a failure) after this long.
  async::Duration timeout = std::chrono::minutes(10);
};

class LoopbackListener;

// Opens a URL in the desktop's browser.
using BrowserOpener = std::function<async::Future<void>(std::string url)>;
// The desktop's default: GIO's handler for the URL's scheme.
BrowserOpener gioBrowserOpener();

// The page the browser shows when no page of the application's own is given.
std::string defaultLoopbackPage();

class OidcPlatform {
 public:
  explicit OidcPlatform(BrowserOpener opener, platform::logging::Logger logger = platform::logging::Logger("OidcPlatform"));
  virtual ~OidcPlatform() = default;

  // Starts the loopback listener, opens the URL and waits for the redirect (the whole URI), or nothing when the
  // listener was closed.
  virtual async::Future<std::optional<std::string>> startListenerAndGetUri(AuthorizationRequest request);
  // The URL opened in the browser: the endpoint with its own query, the parameters, then the redirect.
  static std::string authorizationUrl(const AuthorizationRequest& request, const std::string& effectiveRedirect);

 protected:
  // Once the page is opened and the listener waits (the listener may be closed to give up).
  virtual void onListening(const std::shared_ptr<LoopbackListener>& listener);
  // When the browser has come back with the redirect.
  virtual void onRedirectReceived();

  BrowserOpener opener_;
  platform::logging::Logger logger_;
  // The page of the current wait and whether the desktop took it (set before onListening): a user whose browser
  // did not open can still be shown the address.
  std::string pageUrl_;
  bool pageOpened_ = false;
};

struct OidcClientSettings {
  std::string discoveryUrl;
  std::string clientId;
  std::vector<std::string> scopes;
  std::string redirectUri = "http://127.0.0.1:0";
  std::string postLogoutRedirectUri = "http://127.0.0.1:0";
  std::optional<std::string> frontChannelLogoutUri;
  std::vector<std::string> prompt;
  // How far the provider's clock may be ahead of ours for an ID token's "iat", and behind for its "exp".
  std::chrono::seconds clockSkew{120};
  // Refreshes start this long before the access token expires.
  std::chrono::seconds refreshLeadTime{60};
  // A sign-in or sign-out waiting in the browser ends after this long.
  async::Duration browserTimeout = std::chrono::minutes(10);
  std::string storePrefix = "oidc";
  // Wall time for token expiry; the system clock unless replaced (tests).
  WallClock now;
};

struct BrowserRequestOptions {
  std::vector<std::string> uiLocales;
  std::optional<std::string> successPage;
};

class OidcClient : public std::enable_shared_from_this<OidcClient> {
 public:
  static std::shared_ptr<OidcClient> create(OidcClientSettings settings, std::shared_ptr<TokenStore> store,
                                            std::shared_ptr<http::HttpClient> http,
                                            std::shared_ptr<OidcPlatform> platform);
  ~OidcClient();

  const OidcClientSettings& settings() const { return settings_; }
  // Discovery (the stored copy when the provider cannot be reached), then the stored user, refreshed when its
  // access token has expired. Fails when there is neither a document nor a stored copy.
  async::Future<void> init();
  bool didInit() const { return initialized_; }
  const std::optional<ProviderMetadata>& metadata() const { return metadata_; }

  // The browser sign-in; nothing when the listener was closed before the redirect came.
  async::Future<std::optional<OidcUser>> loginAuthorizationCodeFlow(BrowserRequestOptions options);
  // The refresh grant; nothing when there is no user or refresh token. A refused grant fails.
  async::Future<std::optional<OidcUser>> refreshToken();
  // The end of the session in the browser, then the local user is forgotten.
  async::Future<void> logout(BrowserRequestOptions options);
  async::Future<void> forgetUser();

  const std::optional<OidcUser>& currentUser() const { return user_; }
  // Gives a new listener the latest value first.
  async::Stream<std::optional<OidcUser>> userChanges();
  bool isAccessTokenAboutToExpire(std::chrono::seconds lead = std::chrono::seconds(60)) const;
  // Called when the access token of a user without a refresh token expires: nothing can renew the sign-in.
  void setExpiryHandler(std::function<void()> handler) { onExpired_ = std::move(handler); }

  // Stops automatic refreshes, abandons the client's own requests in flight and closes the user stream.
  async::Future<void> dispose();
  const std::shared_ptr<OidcPlatform>& platform() const { return platform_; }

 private:
  OidcClient(OidcClientSettings settings, std::shared_ptr<TokenStore> store, std::shared_ptr<http::HttpClient> http,
             std::shared_ptr<OidcPlatform> platform);
  std::chrono::system_clock::time_point now() const;
  std::string key(const char* name) const;
  async::Future<nlohmann::json> tokenRequest(std::vector<std::pair<std::string, std::string>> form);
  async::Future<OidcUser> userFromTokenResponse(nlohmann::json response, std::optional<std::string> nonce,
                                                std::optional<OidcUser> previous);
  async::Future<void> setUser(std::optional<OidcUser> user);
  async::Future<std::optional<OidcUser>> refreshUnderLock();
  void scheduleRefresh();
  const ProviderMetadata& requireMetadata() const;
  async::Future<nlohmann::json> fetchKeys();
  // The claims of an ID token whose signature, issuer, audience, party and times check out.
  async::Future<nlohmann::json> verifiedIdTokenClaims(std::string idToken);

  OidcClientSettings settings_;
  std::shared_ptr<TokenStore> store_;
  std::shared_ptr<http::HttpClient> http_;
  // Made for this client (none was given): disposing closes it.
  bool ownsHttp_ = false;
  std::shared_ptr<OidcPlatform> platform_;
  platform::logging::Logger logger_{"OidcClient"};
  std::optional<ProviderMetadata> metadata_;
  nlohmann::json keys_;
  std::optional<OidcUser> user_;
  // Moves on whenever the user is set or forgotten: a renewal that started before must not bring back a user
  // forgotten meanwhile.
  std::uint64_t userGeneration_ = 0;
  bool initialized_ = false;
  bool disposed_ = false;
  // Replays the latest user to each new listener.
  bloc::Cubit<std::optional<OidcUser>> users_{std::nullopt};
  async::Timer refreshTimer_;
  std::function<void()> onExpired_;
  std::optional<async::Future<std::optional<OidcUser>>> refreshing_;
};

}  // namespace veltra::platform::oidc
