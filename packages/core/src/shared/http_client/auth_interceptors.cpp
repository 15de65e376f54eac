#include "veltra/core/shared/http_client/auth_interceptors.h"

#include <nlohmann/json.hpp>

#include "veltra/core/shared/http_client/http_clients.h"
#include "url_path.h"

namespace veltra::core {

namespace http = platform::http;
using platform::async::Future;

namespace {

using detail::urlPath;

const platform::logging::Logger& authLog() {
  static const platform::logging::Logger log("Auth Interceptor");
  return log;
}

Future<void> renewAndRepeat(std::shared_ptr<SessionTokenSource> session,
                            std::weak_ptr<AuthenticatedHttpClientManager> manager, http::HttpException error,
                            http::ErrorHandler handler) {
  const std::string path(urlPath(error.request()->uri()));
  authLog().info("onError: 401 detected on " + path + ", calling refreshTokens");
  try {
    co_await session->refreshTokens(path);
  } catch (...) {
    // Tokens that cannot be renewed leave the 401 as it was.
    handler.next(std::move(error));
    co_return;
  }
  auto m = manager.lock();
  if (!m) {
    handler.next(std::move(error));
    co_return;
  }
  http::RequestOptions again = *error.request();
  again.extra[AuthInterceptor::kRetriedKey] = true;
  authLog().info("onError: retrying original request " + path);
  try {
    auto response = co_await m->httpClient()->fetch(std::move(again));
    const std::string status = response.statusCode ? std::to_string(*response.statusCode) : std::string("none");
    authLog().info("onError: retry succeeded on " + path + " (status=" + status + "), resolving");
    handler.resolve(std::move(response));
  } catch (const http::HttpException& repeated) {
    // The repeat has been through the whole chain already.
    authLog().severe(std::string("Request failed after token refresh: ") + repeated.what());
    const bool refusedAgain = repeated.response() && repeated.response()->statusCode == 401;
    if (refusedAgain && !session->needsSessionToken(path)) session->endSession();
    handler.reject(repeated);
  }
}

Future<void> admit(std::function<Future<bool>()> check, platform::logging::Logger logger, http::RequestOptions options,
                   http::RequestHandler handler) {
  bool connected = false;
  try {
    connected = co_await check();
  } catch (...) {
    connected = false;
  }
  if (connected) {
    handler.next(std::move(options));
    co_return;
  }
  logger.warning("Request to " + std::string(urlPath(options.uri())) + " cancelled - application is offline");
  auto request = std::make_shared<const http::RequestOptions>(std::move(options));
  handler.reject(http::HttpException(http::HttpErrorKind::connectionError, ConnectivityInterceptor::kOfflineMessage, request));
}

}  // namespace

AuthInterceptor::AuthInterceptor(std::shared_ptr<SessionTokenSource> session,
                                 std::weak_ptr<AuthenticatedHttpClientManager> manager,
                                 std::function<std::optional<std::string>()> backendBaseUrl)
    : session_(std::move(session)), manager_(std::move(manager)), backendBaseUrl_(std::move(backendBaseUrl)) {}

void AuthInterceptor::onRequest(http::RequestOptions options, http::RequestHandler handler) {
  std::string url = options.uri();
  auto token = session_->accessToken();
  if (token && isBackendUrl(url, backendBaseUrl_ ? backendBaseUrl_() : std::nullopt)) {
    options.headers.set("Authorization", "Bearer " + *token);
    options.headers.set("X-Device-Id", session_->deviceId());
    if (session_->needsSessionToken(urlPath(url))) {
      if (auto sessionToken = session_->sessionToken()) options.headers.set("X-Session-Token", *sessionToken);
    }
  }
  handler.next(std::move(options));
}

void AuthInterceptor::onError(http::HttpException error, http::ErrorHandler handler) {
  bool unauthorised = error.response() && error.response()->statusCode == 401;
  bool retried = error.request() && error.request()->extra.contains(kRetriedKey);
  if (!unauthorised || retried || !error.request() || !session_->isSignedIn()) {
    handler.next(std::move(error));
    return;
  }
  platform::async::unawaited(renewAndRepeat(session_, manager_, std::move(error), handler));
}

ConnectivityInterceptor::ConnectivityInterceptor(std::function<Future<bool>()> hasBackendConnectivity,
                                                 platform::logging::LogHub& logHub)
    : hasBackendConnectivity_(std::move(hasBackendConnectivity)), logger_("Connectivity Interceptor", logHub) {}

void ConnectivityInterceptor::onRequest(http::RequestOptions options, http::RequestHandler handler) {
  platform::async::unawaited(admit(hasBackendConnectivity_, logger_, std::move(options), handler));
}

}  // namespace veltra::core
