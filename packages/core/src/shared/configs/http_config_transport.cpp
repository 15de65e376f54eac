#include "veltra/core/shared/configs/http_config_transport.h"

#include "veltra/platform/http/http.h"

namespace veltra::core {

using platform::async::Future;
namespace http = platform::http;

namespace {

std::map<std::string, std::string> headerMap(const http::Headers& headers) {
  std::map<std::string, std::string> out;
  for (const auto& [name, values] : headers.entries()) {
    std::string joined;
    for (const auto& v : values) joined += (joined.empty() ? "" : ", ") + v;
    out[name] = joined;
  }
  return out;
}

Future<ConfigResponse> fetch(std::shared_ptr<http::HttpClient> client, std::string url) {
  std::optional<ConfigHttpError> failure;
  try {
    http::Response response = co_await client->get(url);
    co_return ConfigResponse{response.statusCode.value_or(0), std::move(response.data)};
  } catch (const http::HttpException& e) {
    std::optional<std::map<std::string, std::string>> headers;
    if (e.response()) headers = headerMap(e.response()->headers);
    failure.emplace(std::string(http::errorKindName(e.kind())) + ": " + e.message(), std::move(headers));
  }
  throw *failure;
}

}  // namespace

HttpConfigTransport::HttpConfigTransport(std::shared_ptr<http::HttpClient> client) : client_(std::move(client)) {}

Future<ConfigResponse> HttpConfigTransport::get(std::string url) { return fetch(client_, std::move(url)); }

}  // namespace veltra::core
