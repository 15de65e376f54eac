#pragma once
// The interceptors that the signed-in session adds to the authenticated client: the authorisation headers with
// one repeat after a 401 answer, and the refusal of every request while the backend is out of reach.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "veltra/platform/async/future.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {

class AuthenticatedHttpClientManager;

// What the session knows; authentication implements it.
class SessionTokenSource {
 public:
  virtual ~SessionTokenSource() = default;
  virtual std::optional<std::string> accessToken() const = 0;
  virtual std::optional<std::string> sessionToken() const = 0;
  virtual std::string deviceId() const = 0;
  virtual bool isSignedIn() const = 0;
  // False for the backend's routes that take no session.
  virtual bool needsSessionToken(std::string_view path) const = 0;
  // Renews the tokens for a repeat of a request on the path; fails when they cannot be renewed, or when the path
  // takes the session and no session token came back.
  virtual platform::async::Future<void> refreshTokens(std::string_view path) = 0;
  // Signs the user out: a route that takes no session refused even with renewed tokens will not be let in.
  virtual void endSession() = 0;
};

class AuthInterceptor : public platform::http::Interceptor {
 public:
  static constexpr const char* kRetriedKey = "authRetried";

  // The manager gives the client that repeats a request; the base URL limits the headers to the backend.
  AuthInterceptor(std::shared_ptr<SessionTokenSource> session, std::weak_ptr<AuthenticatedHttpClientManager> manager,
                  std::function<std::optional<std::string>()> backendBaseUrl);

  void onRequest(platform::http::RequestOptions options, platform::http::RequestHandler handler) override;
  void onError(platform::http::HttpException error, platform::http::ErrorHandler handler) override;

 private:
  std::shared_ptr<SessionTokenSource> session_;
  std::weak_ptr<AuthenticatedHttpClientManager> manager_;
  std::function<std::optional<std::string>()> backendBaseUrl_;
};

class ConnectivityInterceptor : public platform::http::Interceptor {
 public:
  static constexpr const char* kOfflineMessage = "No connectivity - application is in offline mode";

  explicit ConnectivityInterceptor(std::function<platform::async::Future<bool>()> hasBackendConnectivity,
                                   platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  void onRequest(platform::http::RequestOptions options, platform::http::RequestHandler handler) override;

 private:
  std::function<platform::async::Future<bool>()> hasBackendConnectivity_;
  platform::logging::Logger logger_;
};

}  // namespace veltra::core
