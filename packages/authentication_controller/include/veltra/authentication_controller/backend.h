#pragma once
// The backend's sign-in endpoints: the login (user, tenants, client settings), a session for a tenant, and the
// update and reset of the PIN hash. Requests go through the authenticated client, whose interceptors add the
// identity and session headers.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/authentication_controller/models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::authentication_controller {

// The backend's error codes of an answer: the "code" of each entry of the "X-Error-Response" header's JSON list.
std::vector<int> errorResponseCodes(const platform::http::Response& response);

class Backend {
 public:
  static constexpr const char* kLoginPath = "/r/v1/auth/login";
  static constexpr const char* kSessionsPath = "/r/v1/me/sessions";
  static constexpr const char* kPinCodeHashPath = "/r/v1/users/pin-code-hash";
  // Requests on these paths go without the session token.
  static const std::set<std::string>& noAuthRoutes();

  // `client`: the authenticated client at the time of each request (made anew when it was closed).
  explicit Backend(std::function<std::shared_ptr<platform::http::HttpClient>()> client,
                   platform::logging::Logger logger = platform::logging::Logger("Authentication Veltra API Requests"));

  // Throws UnknownIdentityException when the backend does not know the identity.
  platform::async::Future<std::optional<LoginResponse>> getLogin();
  platform::async::Future<std::optional<SessionResponse>> createSession(Tsid tenantId);
  platform::async::Future<platform::http::Response> updatePinCodeHash(std::string body);
  platform::async::Future<platform::http::Response> resetPinCode(Tsid userId);

 private:
  std::function<std::shared_ptr<platform::http::HttpClient>()> client_;
  platform::logging::Logger logger_;
};

}  // namespace veltra::authentication_controller
