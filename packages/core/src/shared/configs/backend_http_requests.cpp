#include "veltra/core/shared/configs/backend_http_requests.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::core {

using platform::async::Future;

namespace {

const platform::logging::Logger& requestsLog() {
  static const platform::logging::Logger logger("Core Veltra API Requests");
  return logger;
}

std::string headersText(const std::optional<std::map<std::string, std::string>>& headers) {
  if (!headers) return "null";
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : *headers) {
    if (!first) out += ", ";
    first = false;
    out += name + ": " + value;
  }
  return out + "}";
}

Future<nlohmann::json> fetchConfig(std::shared_ptr<ConfigTransport> transport, std::string url) {
  try {
    ConfigResponse response = co_await transport->get(url);
    if (response.statusCode == 200) co_return std::move(response.body);
    co_return nlohmann::json::object();
  } catch (const ConfigHttpError& e) {
    requestsLog().severe(e.what());
    requestsLog().severe(headersText(e.responseHeaders));
    co_return nlohmann::json::object();
  }
}

}  // namespace

BackendHttpRequests::BackendHttpRequests(std::shared_ptr<ConfigTransport> transport)
    : transport_(std::move(transport)) {}

Future<nlohmann::json> BackendHttpRequests::getConfig(std::string baseUrl) const {
  return fetchConfig(transport_, baseUrl + kBasePath + kConfigPath);
}

}  // namespace veltra::core
