#include "veltra/core/shared/http_client/http_log_interceptor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>
#include "url_path.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::core {

namespace http = platform::http;
using platform::logging::Level;

namespace {

// The sign-in exchanges: a body of theirs that is not JSON is hidden whole.
constexpr std::array<std::string_view, 3> kRedactedPathEndings = {"/auth/login", "/me/sessions", "/users/pin-code-hash"};
// Names are compared in lower case without '_' and '-', so "client_secret", "clientSecret" and "Client-Secret" are
// one name. Any name holding one of these words is a secret (the tokens of every exchange, passwords, secrets) ...
constexpr std::array<std::string_view, 4> kSecretWords = {"token", "secret", "password", "signature"};
// ... and so are these names ("sig": the signature of a shared-access address).
constexpr std::array<std::string_view, 10> kSecretNames = {"pin",    "pincode",       "pincodehash",  "sig",
                                                           "dbencryptionkey", "apikey", "codeverifier", "authorization",
                                                           "cookie", "setcookie"};
// The authorization code of a sign-in, in a form or a query (a JSON "code" is an error code).
constexpr std::string_view kFormOnlySecret = "code";
constexpr std::array<std::string_view, 3> kSecretHeaders = {"proxyauthorization", "xapikey", "apikey"};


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

namespace {

std::string normalizedName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool isSecretName(const std::string& n) {
  for (auto w : kSecretWords) {
    if (n.find(w) != std::string::npos) return true;
  }
  return std::find(kSecretNames.begin(), kSecretNames.end(), n) != kSecretNames.end();
}

}  // namespace

bool HttpLogInterceptor::isSecretKey(std::string_view key) { return isSecretName(normalizedName(key)); }

bool HttpLogInterceptor::isSecretHeader(std::string_view name) {
  auto n = normalizedName(name);
  return isSecretName(n) || std::find(kSecretHeaders.begin(), kSecretHeaders.end(), n) != kSecretHeaders.end();
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form or query name as sent: '+' is a blank and %XX a byte.
std::string formDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool isFormSecret(std::string_view encodedName) {
  std::string name = formDecoded(encodedName);
  return HttpLogInterceptor::isSecretKey(name) || normalizedName(name) == kFormOnlySecret;
}

bool isFormNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '~' || c == '%' ||
         c == '+' || c == '[' || c == ']';
}

}  // namespace

std::optional<std::string> HttpLogInterceptor::maskedForm(std::string_view text) {
  // name=value pairs joined by '&', nothing else: each name made of URL characters, no blanks or line breaks.
  if (text.empty() || text.find('=') == std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    std::size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isFormNameChar)) return std::nullopt;
    if (eq != std::string_view::npos && pair.find_first_of(" \t\r\n", eq) != std::string_view::npos) return std::nullopt;
    if (start) out += '&';
    if (eq != std::string_view::npos && isFormSecret(name)) {
      out.append(name);
      out += "=";
      out += kMask;
    } else {
      out.append(pair);
    }
    start = end + 1;
  }
  return out;
}

bool HttpLogInterceptor::isRedactedPath(std::string_view path) {
  for (auto e : kRedactedPathEndings) {
    if (endsWith(path, e)) return true;
  }
  return false;
}

namespace {

// An address inside a value (a presigned download in an answer) carries its secrets in the query: those are
// masked as in a request's own address, and a query that cannot be read as one is hidden whole.
std::string maskedAddress(const std::string& text) {
  auto scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  auto q = text.find('?', scheme + 3);
  if (q == std::string::npos) return text;
  auto hash = text.find('#', q);
  auto query = std::string_view(text).substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
  auto masked = HttpLogInterceptor::maskedForm(query);
  return text.substr(0, q + 1) + (masked ? *masked : std::string(HttpLogInterceptor::kMask)) +
         (hash == std::string::npos ? std::string() : text.substr(hash));
}

// Every address inside free text (an error message that repeats the request's address) with its query masked;
// an address ends at a blank, a quote or a bracket.
std::string maskedAddressesInText(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    auto scheme = text.find("://", from);
    if (scheme == std::string::npos) break;
    auto start = scheme;
    while (start > from && std::isalpha(static_cast<unsigned char>(text[start - 1]))) --start;
    auto end = text.find_first_of(" \t\r\n\"'<>()[]{}", scheme + 3);
    if (end == std::string::npos) end = text.size();
    out += text.substr(from, start - from);
    out += maskedAddress(text.substr(start, end - start));
    from = end;
  }
  return out + text.substr(from);
}

template <class Json>
Json maskJson(const Json& value) {
  if (value.is_string()) return Json(maskedAddress(value.template get<std::string>()));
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

// What dump(maskJson(value)) gives, written straight from the value by one serializer: no masked copy of a long
// answer is built first. Keys keep the value's own order, as the copy would.
template <class Json>
class MaskedWriter {
 public:
  explicit MaskedWriter(std::string& out)
      : out_(out), serializer_(nlohmann::detail::output_adapter<char>(out), ' ', Json::error_handler_t::replace) {}

  void write(const Json& value) {
    if (value.is_string()) {
      const auto& text = value.template get_ref<const typename Json::string_t&>();
      if (text.find("://") == std::string::npos) {
        leaf(value);
      } else {
        leaf(Json(maskedAddress(text)));
      }
      return;
    }
    if (value.is_object()) {
      out_ += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out_ += ',';
        first = false;
        leaf(Json(it.key()));
        out_ += ':';
        if (HttpLogInterceptor::isSecretKey(it.key())) {
          leaf(Json(HttpLogInterceptor::kMask));
        } else {
          write(it.value());
        }
      }
      out_ += '}';
      return;
    }
    if (value.is_array()) {
      out_ += '[';
      bool first = true;
      for (const auto& v : value) {
        if (!first) out_ += ',';
        first = false;
        write(v);
      }
      out_ += ']';
      return;
    }
    leaf(value);
  }

 private:
  // A scalar as dump() writes it; the serializer writes into the same text.
  void leaf(const Json& value) { serializer_.dump(value, false, false, 0); }

  std::string& out_;
  nlohmann::detail::serializer<Json> serializer_;
};

template <class Json>
std::string maskedDump(const Json& value) {
  std::string out;
  {
    MaskedWriter<Json> writer(out);
    writer.write(value);
  }
  return out;
}

// dump(maskValue(value)).
std::string maskedValueText(const nlohmann::json& value) {
  if (platform::json::valueTooDeep(value)) return dump(nlohmann::json(HttpLogInterceptor::kMask));
  return maskedDump(value);
}

}  // namespace

nlohmann::json HttpLogInterceptor::maskValue(const nlohmann::json& value) {
  // Masking recurses once per level: a value nested deeper than any reader accepts is hidden whole.
  if (platform::json::valueTooDeep(value)) return nlohmann::json(kMask);
  return maskJson(value);
}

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
  // Too deep to mask and too likely to be JSON to show as it is.
  if (platform::json::textTooDeep(text)) return std::string(HttpLogInterceptor::kMask);
  // Parsed keeping the order of keys, so that the record reads like the text.
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) {
    return HttpLogInterceptor::capped(maskedDump(parsed));
  }
  if (redactedPath) return std::string(HttpLogInterceptor::kMask);
  // Token requests and some answers are forms: their secret fields are masked like JSON keys.
  if (auto form = HttpLogInterceptor::maskedForm(text)) return HttpLogInterceptor::capped(*form);
  return HttpLogInterceptor::capped(text);
}

}  // namespace

std::string HttpLogInterceptor::url(const http::RequestOptions& options) const {
  std::string full = options.uri();
  auto q = full.find('?');
  if (q == std::string::npos) return full;
  std::optional<std::string> backend = options_.backendBaseUrl ? options_.backendBaseUrl() : std::nullopt;
  auto here = http::originOf(full);
  if (backend && here && here == http::originOf(*backend)) {
    // The backend's own queries are shown, but not the tokens they may carry.
    std::string query = full.substr(q + 1);
    std::string fragment;
    if (auto hash = query.find('#'); hash != std::string::npos) {
      fragment = query.substr(hash);
      query.resize(hash);
    }
    auto masked = maskedForm(query);
    return full.substr(0, q + 1) + (masked ? *masked : query) + fragment;
  }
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
    std::string text = maskedValueText(j->value);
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
    return capped(maskedValueText(response.data));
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
  if (error.response() && error.response()->statusCode) {
    head += ' ';
    head += std::to_string(*error.response()->statusCode);
  }
  const http::RequestOptions* request = error.request().get();
  std::string out = "ERR " + head + " " + (request ? request->method + " " + url(*request) : std::string(" ")) +
                    duration(request);
  bool errorStatus = error.kind() == http::HttpErrorKind::badResponse && error.response();
  if (!errorStatus && !error.message().empty()) {
    out += "\n  message: " + oneLine(maskedAddressesInText(error.message()));
  }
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
