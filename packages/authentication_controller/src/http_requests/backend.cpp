#include "veltra/authentication_controller/backend.h"

#include <nlohmann/json.hpp>

namespace veltra::authentication_controller {

namespace http = platform::http;
using platform::async::Future;
using nlohmann::json;

namespace {

std::string headersText(const std::optional<http::Response>& response) {
  if (!response) return "nothing";
  std::string out;
  for (const auto& [name, values] : response->headers.entries()) {
    for (const auto& v : values) out += name + ": " + v + "; ";
  }
  return out;
}

std::function<void(http::RequestOptions&)> jsonContent() {
  return [](http::RequestOptions& o) { o.headers.set("Content-Type", "application/json"); };
}

}  // namespace

std::vector<int> errorResponseCodes(const http::Response& response) {
  std::vector<int> codes;
  auto header = response.headers.value("X-Error-Response");
  if (!header || header->empty()) return codes;
  auto value = json::parse(*header, nullptr, false);
  if (!value.is_array()) return codes;
  for (const auto& entry : value) {
    if (!entry.is_object() || !entry.contains("code")) continue;
    const auto& code = entry["code"];
    if (code.is_number_integer()) {
      codes.push_back(code.get<int>());
    } else if (code.is_string()) {
      try {
        std::size_t used = 0;
        int n = std::stoi(code.get<std::string>(), &used);
        if (used == code.get<std::string>().size()) codes.push_back(n);
      } catch (const std::exception&) {
      }
    }
  }
  return codes;
}

const std::set<std::string>& Backend::noAuthRoutes() {
  static const std::set<std::string> routes = {kLoginPath, kSessionsPath};
  return routes;
}

Backend::Backend(std::function<std::shared_ptr<http::HttpClient>()> client, platform::logging::Logger logger)
    : client_(std::move(client)), logger_(std::move(logger)) {}

Future<std::optional<LoginResponse>> Backend::getLogin() {
  auto client = client_();
  try {
    auto response = co_await client->get(kLoginPath);
    if (response.statusCode != 200) co_return std::nullopt;
    co_return LoginResponse::fromJson(response.data);
  } catch (const http::HttpException& e) {
    const auto& r = e.response();
    if (r && r->statusCode == 403) {
      auto codes = errorResponseCodes(*r);
      if (std::find(codes.begin(), codes.end(), 30200) != codes.end()) throw UnknownIdentityException();
    }
    logger_.severe(std::string("Login request failed: ") + e.what());
    logger_.severe("Response headers: " + headersText(r));
  }
  co_return std::nullopt;
}

Future<std::optional<SessionResponse>> Backend::createSession(Tsid tenantId) {
  auto client = client_();
  json body = json::object();
  body["tenantId"] = tenantId.toDecimal();
  http::RequestBody requestBody = http::JsonBody{std::move(body)};
  auto configure = jsonContent();
  try {
    auto response = co_await client->post(kSessionsPath, std::move(requestBody), std::move(configure));
    if (response.statusCode != 200 && response.statusCode != 201) co_return std::nullopt;
    co_return SessionResponse::fromJson(response.data);
  } catch (const http::HttpException& e) {
    logger_.severe(std::string("Session request failed: ") + e.what());
    logger_.severe("Response headers: " + headersText(e.response()));
  }
  co_return std::nullopt;
}

Future<http::Response> Backend::updatePinCodeHash(std::string body) {
  auto client = client_();
  http::RequestBody requestBody = http::TextBody{std::move(body)};
  auto configure = jsonContent();
  co_return co_await client->put(kPinCodeHashPath, std::move(requestBody), std::move(configure));
}

Future<http::Response> Backend::resetPinCode(Tsid userId) {
  auto client = client_();
  std::string path = "/r/v1/users/" + userId.toDecimal() + "/pin-code-hash";
  auto configure = jsonContent();
  http::RequestBody none;
  co_return co_await client->del(path, std::move(none), std::move(configure));
}

}  // namespace veltra::authentication_controller
