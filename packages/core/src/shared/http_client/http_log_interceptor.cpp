#include "veltra/core/shared/http_client/http_log_interceptor.h"

#include <array>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>
#include "url_path.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::core {

namespace http = platform::http;
using platform::logging::Level;

namespace {

// The sign-in exchanges: a body of theirs that is not JSON is hidden whole.
constexpr std::array<std::string_view, 3> kRedactedPathEndings = {"/auth/login", "/me/sessions", "/users/pin-code-hash"};
// Keys in lower case. Besides the sign-in secrets, the tokens of any exchange.
constexpr std::array<std::string_view, 10> kSecretKeys = {
    "sessiontoken", "dbencryptionkey", "signature", "pincodehash", "accesstoken",
    "refreshtoken", "idtoken",         "access_token", "refresh_token", "id_token"};
constexpr std::array<std::string_view, 5> kSecretHeaders = {"authorization", "x-session-token", "cookie", "set-cookie",
                                                            "proxy-authorization"};


bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

template <class Json>
std::string dump(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

using detail::urlPath;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string headerText(const http::Headers& headers, bool asLists) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, values] : headers.entries()) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    bool secret = HttpLogInterceptor::isSecretHeader(name);
    if (asLists) out += "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out += ", ";
      out += secret ? HttpLogInterceptor::kMask : values[i];
    }
    if (asLists) out += "]";
  }
  out += "}";
  return out;
}

}  // namespace

HttpLogInterceptor::HttpLogInterceptor(platform::logging::Logger logger, Options options)
    : logger_(std::move(logger)), options_(std::move(options)) {
  if (!options_.nowMs) {
    options_.nowMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

bool HttpLogInterceptor::isSecretKey(std::string_view key) {
  auto k = asciiLower(key);
  for (auto s : kSecretKeys) {
    if (k == s) return true;
  }
  return false;
}

bool HttpLogInterceptor::isSecretHeader(std::string_view name) {
  auto n = asciiLower(name);
  for (auto s : kSecretHeaders) {
    if (n == s) return true;
  }
  return false;
}

bool HttpLogInterceptor::isRedactedPath(std::string_view path) {
  for (auto e : kRedactedPathEndings) {
    if (endsWith(path, e)) return true;
  }
  return false;
}

namespace {

template <class Json>
Json maskJson(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] = HttpLogInterceptor::isSecretKey(it.key()) ? Json(HttpLogInterceptor::kMask) : maskJson(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(maskJson(v));
    return out;
  }
  return value;
}

}  // namespace

nlohmann::json HttpLogInterceptor::maskValue(const nlohmann::json& value) { return maskJson(value); }

std::string HttpLogInterceptor::oneLine(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!std::isspace(static_cast<unsigned char>(text[i]))) {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    bool lineBreak = false;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) {
      if (text[j] == '\n' || text[j] == '\r') lineBreak = true;
      ++j;
    }
    if (lineBreak) {
      out += ' ';
    } else {
      out.append(text.substr(i, j - i));
    }
    i = j;
  }
  std::size_t b = 0, e = out.size();
  while (b < e && std::isspace(static_cast<unsigned char>(out[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(out[e - 1]))) --e;
  return out.substr(b, e - b);
}

std::string HttpLogInterceptor::capped(std::string_view text) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == kMaxBodyChars) cut = i;
    ++chars;
  }
  if (chars <= kMaxBodyChars) return std::string(text);
  return std::string(text.substr(0, cut)) + "\u2026 (+" + std::to_string(chars - kMaxBodyChars) + " chars)";
}

namespace {

// A body's text with secrets masked: JSON objects and lists are masked by key; on the sign-in paths anything
// else is hidden whole.
std::optional<std::string> maskedText(const std::string& text, bool redactedPath) {
  if (text.empty()) return std::nullopt;
  // Parsed keeping the order of keys, so that the record reads like the text.
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) {
    return HttpLogInterceptor::capped(dump(maskJson(parsed)));
  }
  if (redactedPath) return std::string(HttpLogInterceptor::kMask);
  return HttpLogInterceptor::capped(text);
}

}  // namespace

std::string HttpLogInterceptor::url(const http::RequestOptions& options) const {
  std::string full = options.uri();
  auto q = full.find('?');
  if (q == std::string::npos) return full;
  std::optional<std::string> backend = options_.backendBaseUrl ? options_.backendBaseUrl() : std::nullopt;
  auto here = http::originOf(full);
  if (backend && here && here == http::originOf(*backend)) return full;
  // A query of another host may carry a signature (presigned storage URLs).
  return full.substr(0, q) + "?" + kMask;
}

std::string HttpLogInterceptor::duration(const http::RequestOptions* options) const {
  if (!options) return {};
  auto it = options->extra.find(kStartKey);
  if (it == options->extra.end() || !it->second.is_number_integer()) return {};
  return " (" + std::to_string(options_.nowMs() - it->second.get<std::int64_t>()) + " ms)";
}

std::optional<std::string> HttpLogInterceptor::requestBody(const http::RequestOptions& options) const {
  bool redacted = isRedactedPath(urlPath(options.uri()));
  if (const auto* j = std::get_if<http::JsonBody>(&options.body)) {
    if (j->value.is_string()) return maskedText(j->value.get<std::string>(), redacted);
    std::string text = dump(maskValue(j->value));
    if (text.empty()) return std::nullopt;
    return capped(text);
  }
  if (const auto* t = std::get_if<http::TextBody>(&options.body)) return maskedText(t->text, redacted);
  return std::nullopt;
}

std::optional<std::string> HttpLogInterceptor::responseBody(const http::Response& response) const {
  if (response.type == http::ResponseType::bytes || response.type == http::ResponseType::stream) return std::nullopt;
  bool redacted = response.request && isRedactedPath(urlPath(response.request->uri()));
  if (response.type == http::ResponseType::json && !response.data.is_null() && !response.data.is_string()) {
    return capped(dump(maskValue(response.data)));
  }
  return maskedText(response.body, redacted);
}

std::string HttpLogInterceptor::requestRecord(const http::RequestOptions& options) const {
  std::string out = "REQ " + options.method + " " + url(options);
  if (!options.headers.empty()) out += "\n  headers: " + headerText(options.headers, false);
  if (auto body = requestBody(options)) out += "\n  body: " + *body;
  return out;
}

std::string HttpLogInterceptor::responseRecord(const http::Response& response) const {
  std::string status;
  if (response.statusCode) status = std::to_string(*response.statusCode);
  if (!response.statusMessage.empty()) status += (status.empty() ? "" : " ") + response.statusMessage;
  const http::RequestOptions* request = response.request.get();
  std::string out = "RES " + status + " " + (request ? request->method + " " + url(*request) : std::string(" ")) +
                    duration(request);
  if (!response.headers.empty()) out += "\n  headers: " + headerText(response.headers, true);
  if (auto body = responseBody(response)) out += "\n  body: " + *body;
  return out;
}

std::string HttpLogInterceptor::errorRecord(const http::HttpException& error) const {
  std::string head(http::errorKindName(error.kind()));
  if (error.response() && error.response()->statusCode) head += " " + std::to_string(*error.response()->statusCode);
  const http::RequestOptions* request = error.request().get();
  std::string out = "ERR " + head + " " + (request ? request->method + " " + url(*request) : std::string(" ")) +
                    duration(request);
  bool errorStatus = error.kind() == http::HttpErrorKind::badResponse && error.response();
  if (!errorStatus && !error.message().empty()) out += "\n  message: " + oneLine(error.message());
  if (error.response()) {
    if (auto body = responseBody(*error.response())) out += "\n  body: " + *body;
  }
  return out;
}

void HttpLogInterceptor::onRequest(http::RequestOptions options, http::RequestHandler handler) {
  options.extra[kStartKey] = options_.nowMs();
  if (logger_.isLoggable(Level::INFO)) logger_.info(requestRecord(options));
  handler.next(std::move(options));
}

void HttpLogInterceptor::onResponse(http::Response response, http::ResponseHandler handler) {
  if (logger_.isLoggable(Level::INFO)) logger_.info(responseRecord(response));
  handler.next(std::move(response));
}

void HttpLogInterceptor::onError(http::HttpException error, http::ErrorHandler handler) {
  if (logger_.isLoggable(Level::WARNING)) logger_.warning(errorRecord(error));
  handler.next(std::move(error));
}

}  // namespace veltra::core
