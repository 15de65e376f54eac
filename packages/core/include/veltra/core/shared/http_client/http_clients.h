#pragma once
// The window's two HTTP clients. The unauthenticated client (no base URL, 200 to 299 are answers) carries the
// status poll, the remote configuration and the transfers to storage addresses that the backend hands out; the
// authenticated client (the backend's base URL, answers up to 400) is owned by AuthenticatedHttpClientManager,
// which makes a new one after every change of application mode and closes it on sign-out.
//
// Session headers go only to the configured backend: a request gets them when its scheme, host and port are
// those of "backend"/"baseAPIUrl", so a token never reaches another host.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/configs/backend_http_requests.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::async {
class Worker;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class EventBroker;
class HttpLogInterceptor;

using SessionHeaders = std::vector<std::pair<std::string, std::string>>;

// The headers that identify the signed-in session ("Authorization", "X-Device-Id"); empty when nobody is
// signed in. Authentication registers its implementation in the locator under this type.
class SessionHeadersProvider {
 public:
  virtual ~SessionHeadersProvider() = default;
  virtual SessionHeaders sessionHeaders() const = 0;
};

// Whether a URL points at the backend: same scheme, host and port as the base URL.
bool isBackendUrl(std::string_view url, const std::optional<std::string>& backendBaseUrl);

// Decodes JSON response texts: those of kBackgroundThreshold characters or more on a background worker,
// shorter ones at once on the calling loop. Encodes request bodies with the standard JSON encoding.
class CustomJsonTransformer : public platform::http::Transformer {
 public:
  static constexpr std::size_t kBackgroundThreshold = 51200;

  CustomJsonTransformer();
  ~CustomJsonTransformer() override;

  platform::async::Future<nlohmann::json> decodeJson(std::string text) const override;
  static bool decodesInBackground(std::string_view text);

 private:
  mutable std::shared_ptr<platform::async::Worker> worker_;
};

// "X-Device-Platform" ("LINUX") on every request, and "X-App-Version" when the version is known.
class PlatformHttpInterceptor : public platform::http::Interceptor {
 public:
  explicit PlatformHttpInterceptor(std::function<std::string()> appVersion);
  void onRequest(platform::http::RequestOptions options, platform::http::RequestHandler handler) override;

 private:
  std::function<std::string()> appVersion_;
};

// Puts the session headers into requests to the backend whose path ends with one of the endings.
class SessionHeadersInterceptor : public platform::http::Interceptor {
 public:
  SessionHeadersInterceptor(std::vector<std::string> pathEndings, std::function<SessionHeaders()> sessionHeaders,
                            std::function<std::optional<std::string>()> backendBaseUrl);
  void onRequest(platform::http::RequestOptions options, platform::http::RequestHandler handler) override;

 private:
  std::vector<std::string> pathEndings_;
  std::function<SessionHeaders()> sessionHeaders_;
  std::function<std::optional<std::string>()> backendBaseUrl_;
};

// What the clients read of the window: each is asked at the time of use, as the configuration is loaded
// after the unauthenticated client is made.
struct HttpClientSources {
  // "backend"/"baseAPIUrl"; throws the configuration's error when it is missing.
  std::function<std::string()> baseApiUrl;
  std::function<std::string()> appVersion;
  std::function<SessionHeaders()> sessionHeaders;

  // From the window's locator (ConfigurationsService, SessionHeadersProvider) and the process's AppVersion.
  static HttpClientSources fromLocator(platform::locator::Locator& locator);
};

class HttpClients {
 public:
  static constexpr const char* kStatusPath = "/r/v1/status";

  explicit HttpClients(HttpClientSources sources,
                       platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  // The window's instance: the one registered in the locator, made and registered on first use.
  static std::shared_ptr<HttpClients> of(platform::locator::Locator& locator);

  // [traffic log, platform interceptor], each made on first use and shared by every client made here.
  std::vector<std::shared_ptr<platform::http::Interceptor>> defaultInterceptors();
  std::shared_ptr<platform::http::HttpClient> unauthenticatedClient();
  // Throws when the configuration has no "backend".
  std::shared_ptr<platform::http::HttpClient> authenticatedClient();

  // The base URL, or nothing while it is not configured.
  std::optional<std::string> backendBaseUrl() const;
  const HttpClientSources& sources() const { return sources_; }

  // Makes the unauthenticated client and registers it as "UnauthenticatedHttpClient".
  static platform::async::Future<std::shared_ptr<platform::http::HttpClient>> registerUnauthenticatedClient(
      platform::locator::Locator& locator);
  // Makes the manager and registers it as "AuthenticatedHttpClient".
  static platform::async::Future<std::shared_ptr<class AuthenticatedHttpClientManager>>
  registerAuthenticatedHttpClient(platform::locator::Locator& locator);

 private:
  HttpClientSources sources_;
  platform::logging::LogHub* logHub_;
  std::shared_ptr<HttpLogInterceptor> logger_;
  std::shared_ptr<PlatformHttpInterceptor> platformInterceptor_;
  std::shared_ptr<CustomJsonTransformer> transformer_;
};

// Answers 401 and above are failures; up to 400 are answers.
bool authenticatedStatusCheck(std::optional<int> status);

class AuthenticatedHttpClientManager : public std::enable_shared_from_this<AuthenticatedHttpClientManager> {
 public:
  static constexpr const char* kModule = "Core";
  static constexpr const char* kStatusSubscriber = "auth_client_manager_status";
  static constexpr const char* kLogoutSubscriber = "auth_client_manager_logout";

  // Makes the first client and subscribes to the broker (mode changes and sign-out).
  static std::shared_ptr<AuthenticatedHttpClientManager> create(
      std::shared_ptr<HttpClients> clients, std::shared_ptr<EventBroker> broker,
      platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  // The current client; a new one when the current one was closed.
  std::shared_ptr<platform::http::HttpClient> httpClient();
  // Kept for every later client; appended to the current one (or carried by the next one when it is closed).
  void addInterceptor(std::shared_ptr<platform::http::Interceptor> interceptor);
  bool isClosed() const { return closed_; }
  // How many clients this manager has made.
  int clientsMade() const { return made_; }

 private:
  AuthenticatedHttpClientManager(std::shared_ptr<HttpClients> clients, platform::logging::LogHub& logHub);
  std::shared_ptr<platform::http::HttpClient> createAuthenticatedClient();
  void closeAuthenticatedClient();
  void handleLoggedOutEvent();
  void handleApplicationModeEvent(bool offline);

  std::shared_ptr<HttpClients> clients_;
  std::shared_ptr<platform::http::HttpClient> client_;
  bool closed_ = false;
  int made_ = 0;
  std::vector<std::shared_ptr<platform::http::Interceptor>> added_;
  platform::logging::Logger logger_;
  std::vector<platform::async::StreamSubscription> subscriptions_;
};

// The remote configuration's transport over an HTTP client (the unauthenticated one).
class HttpConfigTransport : public ConfigTransport {
 public:
  explicit HttpConfigTransport(std::shared_ptr<platform::http::HttpClient> client);
  platform::async::Future<ConfigResponse> get(std::string url) override;

 private:
  std::shared_ptr<platform::http::HttpClient> client_;
};

}  // namespace veltra::core
