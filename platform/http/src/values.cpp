// Plain values of the HTTP layer: headers, URLs, cancel tokens, errors and the default transformer.

#include <cctype>
#include <charconv>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/http/answer_limits.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::platform::http {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

Headers::Headers(std::initializer_list<std::pair<std::string, std::string>> entries) {
  for (const auto& [k, v] : entries) add(k, v);
}

std::vector<Headers::Entry>::iterator Headers::find(std::string_view name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (equalsIgnoreCase(it->first, name)) return it;
  }
  return entries_.end();
}

std::vector<Headers::Entry>::const_iterator Headers::find(std::string_view name) const {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (equalsIgnoreCase(it->first, name)) return it;
  }
  return entries_.end();
}

void Headers::set(std::string_view name, std::string value) {
  auto it = find(name);
  if (it == entries_.end()) {
    entries_.emplace_back(std::string(name), std::vector<std::string>{std::move(value)});
  } else {
    it->second = {std::move(value)};
  }
}

void Headers::add(std::string_view name, std::string value) {
  auto it = find(name);
  if (it == entries_.end()) {
    entries_.emplace_back(std::string(name), std::vector<std::string>{std::move(value)});
  } else {
    it->second.push_back(std::move(value));
  }
}

bool Headers::remove(std::string_view name) {
  auto it = find(name);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool Headers::contains(std::string_view name) const { return find(name) != entries_.end(); }

std::optional<std::string> Headers::value(std::string_view name) const {
  auto it = find(name);
  if (it == entries_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<std::string> Headers::values(std::string_view name) const {
  auto it = find(name);
  if (it == entries_.end()) return {};
  return it->second;
}

bool defaultStatusCheck(std::optional<int> status) { return status && *status >= 200 && *status < 300; }

namespace {

std::string percentEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string RequestOptions::uri() const {
  std::string url;
  if (path.find("://") != std::string::npos) {
    url = path;
  } else if (!baseUrl.empty() && baseUrl.back() == '/' && !path.empty() && path.front() == '/') {
    url = baseUrl + path.substr(1);
  } else {
    url = baseUrl + path;
  }
  for (const auto& [k, v] : queryParameters) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += percentEncode(k);
    url += '=';
    url += percentEncode(v);
  }
  return url;
}

std::optional<Origin> originOf(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin o;
  for (char c : url.substr(0, sep)) o.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) o.host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!port.empty()) {
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), o.port);
    if (ec != std::errc() || p != port.data() + port.size() || o.port <= 0 || o.port > 65535) return std::nullopt;
  } else if (o.scheme == "http") {
    o.port = 80;
  } else if (o.scheme == "https") {
    o.port = 443;
  }
  return o;
}

struct CancelToken::State {
  std::optional<std::string> reason;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::function<void(const std::string&)>> listeners;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel(std::string reason) {
  if (state_->reason) return;
  state_->reason = std::move(reason);
  auto listeners = std::move(state_->listeners);
  state_->listeners.clear();
  for (auto& [id, f] : listeners) f(*state_->reason);
}

bool CancelToken::isCancelled() const { return state_->reason.has_value(); }
std::optional<std::string> CancelToken::reason() const { return state_->reason; }

std::uint64_t CancelToken::onCancel(std::function<void(const std::string&)> f) const {
  auto id = state_->nextId++;
  if (state_->reason) {
    f(*state_->reason);
    return id;
  }
  state_->listeners.emplace(id, std::move(f));
  return id;
}

void CancelToken::removeListener(std::uint64_t id) const { state_->listeners.erase(id); }

std::string_view errorKindName(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout: return "connectionTimeout";
    case HttpErrorKind::sendTimeout: return "sendTimeout";
    case HttpErrorKind::receiveTimeout: return "receiveTimeout";
    case HttpErrorKind::badCertificate: return "badCertificate";
    case HttpErrorKind::badResponse: return "badResponse";
    case HttpErrorKind::cancel: return "cancel";
    case HttpErrorKind::connectionError: return "connectionError";
    case HttpErrorKind::unknown: return "unknown";
  }
  return "unknown";
}

HttpException::HttpException(HttpErrorKind kind, std::string message, std::shared_ptr<const RequestOptions> request,
                             std::optional<Response> response)
    : std::runtime_error(message),
      kind_(kind),
      message_(std::move(message)),
      request_(std::move(request)),
      response_(std::move(response)) {}

Bytes Transformer::encodeJson(const nlohmann::json& value) const { return value.dump(); }

nlohmann::json parseJsonAnswer(const std::string& text) {
  // A deeper answer would overflow the stack of whoever copies or writes the value next.
  if (json::textTooDeep(text)) {
    throw std::invalid_argument("lists and maps nest deeper than " + std::to_string(json::kMaxNesting) + " levels");
  }
  return nlohmann::json::parse(text);
}

Future<nlohmann::json> Transformer::decodeJson(std::string text) const {
  try {
    return Future<nlohmann::json>::value(parseJsonAnswer(text));
  } catch (...) {
    return Future<nlohmann::json>::error(std::current_exception());
  }
}

}  // namespace veltra::platform::http
