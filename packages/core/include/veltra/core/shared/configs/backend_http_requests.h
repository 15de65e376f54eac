#pragma once
// The core's request for the backend's remote configuration, over the unauthenticated client. The client is
// reached through ConfigTransport, so that any HTTP client can carry it.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/future.h"

namespace veltra::core {

struct ConfigResponse {
  int statusCode = 0;
  nlohmann::json body;
};

// An HTTP failure of the client: no answer, or an answer with an error status (then with its headers).
class ConfigHttpError : public std::runtime_error {
 public:
  explicit ConfigHttpError(const std::string& message,
                           std::optional<std::map<std::string, std::string>> responseHeaders = std::nullopt)
      : std::runtime_error(message), responseHeaders(std::move(responseHeaders)) {}
  std::optional<std::map<std::string, std::string>> responseHeaders;
};

class ConfigTransport {
 public:
  virtual ~ConfigTransport() = default;
  // GET on the URL. HTTP failures are ConfigHttpError; anything else is a failure of another kind.
  virtual platform::async::Future<ConfigResponse> get(std::string url) = 0;
};

class BackendHttpRequests {
 public:
  static constexpr const char* kBasePath = "/r/v1";
  static constexpr const char* kConfigPath = "/config";

  explicit BackendHttpRequests(std::shared_ptr<ConfigTransport> transport);

  // The remote configuration object, or an empty object for any answer but 200 and for HTTP failures (logged).
  platform::async::Future<nlohmann::json> getConfig(std::string baseUrl) const;

 private:
  std::shared_ptr<ConfigTransport> transport_;
};

}  // namespace veltra::core
