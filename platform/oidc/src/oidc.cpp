#include "veltra/platform/oidc/oidc.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>

#include "veltra/platform/http/http.h"
#include "veltra/platform/json/integers.h"
#include "veltra/platform/json/nesting.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/platform/oidc/loopback_listener.h"
#include "veltra/platform/async/lock.h"

namespace veltra::platform::oidc {

namespace http = platform::http;
using async::Future;
using async::Stream;
using Form = std::vector<std::pair<std::string, std::string>>;
using nlohmann::json;

namespace {

std::optional<std::string> optionalText(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string requiredText(const json& j, const char* key) {
  auto v = optionalText(j, key);
  if (!v || v->empty()) throw OidcException(std::string("The provider's answer has no \"") + key + "\"");
  return *v;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// "http://127.0.0.1:0/path?x" -> "/path"
std::string pathOf(const std::string& uri) {
  auto scheme = uri.find("://");
  auto start = uri.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (start == std::string::npos) return "/";
  auto end = uri.find_first_of("?#", start);
  return uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The discovery document's place for an issuer (OpenID Connect Discovery: the issuer, without a trailing "/",
// followed by the well-known path).
std::string discoveryUrlOf(std::string issuer) {
  while (!issuer.empty() && issuer.back() == '/') issuer.pop_back();
  return issuer + "/.well-known/openid-configuration";
}

// The port of "http://127.0.0.1:43823/callback"; 0 when it names none.
int portOf(const std::string& uri) {
  auto scheme = uri.find("://");
  auto host = scheme == std::string::npos ? 0 : scheme + 3;
  auto end = uri.find_first_of("/?#", host);
  auto authority = uri.substr(host, end == std::string::npos ? std::string::npos : end - host);
  auto colon = authority.rfind(':');
  if (colon == std::string::npos || authority.find(']', colon) != std::string::npos) return 0;
  int port = 0;
  for (char c : authority.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

bool audienceHas(const json& aud, const std::string& clientId) {
  if (aud.is_string()) return aud.get<std::string>() == clientId;
  if (aud.is_array()) {
    return std::any_of(aud.begin(), aud.end(), [&](const json& a) { return a.is_string() && a.get<std::string>() == clientId; });
  }
  return false;
}

// The OAuth error of a refused token request ("invalid_grant: ..."), or the failure as it came.
[[noreturn]] void rethrowTokenFailure(const http::HttpException& e) {
  if (e.response() && e.response()->statusCode) {
    const auto& data = e.response()->data;
    std::string error = data.is_object() ? optionalText(data, "error").value_or("") : "";
    std::string description = data.is_object() ? optionalText(data, "error_description").value_or("") : "";
    throw OidcException("The provider refused the token request (" + std::to_string(*e.response()->statusCode) +
                        (error.empty() ? "" : ", " + error) + (description.empty() ? "" : ": " + description) + ")");
  }
  throw e;
}

struct FlowSecrets {
  std::string verifier = randomToken(32);
  std::string state = randomToken(16);
  std::string nonce = randomToken(16);
  std::string challenge() const { return base64UrlEncode(sha256(verifier)); }
};

Form authorizationParameters(const OidcClientSettings& s, const FlowSecrets& secrets, const BrowserRequestOptions& o) {
  Form p = {{"response_type", "code"},
            {"client_id", s.clientId},
            {"scope", joined(s.scopes)},
            {"state", secrets.state},
            {"nonce", secrets.nonce},
            {"code_challenge", secrets.challenge()},
            {"code_challenge_method", "S256"}};
  if (!s.prompt.empty()) p.emplace_back("prompt", joined(s.prompt));
  if (!o.uiLocales.empty()) p.emplace_back("ui_locales", joined(o.uiLocales));
  return p;
}

Form codeExchangeForm(const OidcClientSettings& s, const std::string& code, const std::string& redirect,
                      const std::string& verifier) {
  return {{"grant_type", "authorization_code"},
          {"code", code},
          {"redirect_uri", redirect},
          {"client_id", s.clientId},
          {"code_verifier", verifier}};
}

Form refreshForm(const OidcClientSettings& s, const std::string& refreshToken) {
  return {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", s.clientId}};
}

Form endSessionParameters(const OidcClientSettings& s, const std::optional<OidcUser>& user, const std::string& state,
                          const BrowserRequestOptions& o) {
  Form p;
  if (user && user->idToken) p.emplace_back("id_token_hint", *user->idToken);
  p.emplace_back("client_id", s.clientId);
  p.emplace_back("state", state);
  if (!o.uiLocales.empty()) p.emplace_back("ui_locales", joined(o.uiLocales));
  return p;
}

AuthorizationRequest makeRequest(std::string endpoint, std::string parameter, std::string redirect, Form parameters,
                                 std::optional<std::string> page, std::shared_ptr<std::string> effective,
                                 async::Duration timeout) {
  AuthorizationRequest r;
  r.endpoint = std::move(endpoint);
  r.redirectParameter = std::move(parameter);
  r.redirectUri = std::move(redirect);
  r.parameters = std::move(parameters);
  r.successPage = std::move(page);
  r.onRedirectUri = [effective](const std::string& uri) { *effective = uri; };
  r.timeout = timeout;
  return r;
}

}  // namespace

// ---- the user ----

std::string OidcUser::subject() const {
  if (auto s = optionalText(idTokenClaims, "sub")) return *s;
  if (auto s = optionalText(userInfo, "sub")) return *s;
  return {};
}

json OidcUser::toJson() const {
  json j = json::object();
  j["access_token"] = accessToken;
  j["token_type"] = tokenType;
  j["refresh_token"] = refreshToken ? json(*refreshToken) : json(nullptr);
  j["id_token"] = idToken ? json(*idToken) : json(nullptr);
  j["expires_at"] = expiresAt ? json(std::chrono::duration_cast<std::chrono::milliseconds>(expiresAt->time_since_epoch()).count())
                              : json(nullptr);
  j["scope"] = scope;
  j["id_token_claims"] = idTokenClaims;
  j["user_info"] = userInfo;
  return j;
}

OidcUser OidcUser::fromJson(const json& j) {
  if (!j.is_object()) throw OidcException("A stored user is not a JSON object");
  OidcUser u;
  u.accessToken = requiredText(j, "access_token");
  u.tokenType = optionalText(j, "token_type").value_or("Bearer");
  u.refreshToken = optionalText(j, "refresh_token");
  u.idToken = optionalText(j, "id_token");
  if (auto it = j.find("expires_at"); it != j.end() && it->is_number_integer()) {
    // Milliseconds past what the clock can hold would wrap.
    using Clock = std::chrono::system_clock;
    constexpr auto limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count();
    const auto ms = platform::json::fittingInt64(*it);
    if (!ms || *ms > limit || *ms < -limit) throw OidcException("A stored user's expiry is out of range");
    u.expiresAt = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(*ms)));
  }
  u.scope = optionalText(j, "scope").value_or("");
  if (auto it = j.find("id_token_claims"); it != j.end() && it->is_object()) u.idTokenClaims = *it;
  if (auto it = j.find("user_info"); it != j.end() && it->is_object()) u.userInfo = *it;
  return u;
}

OidcUser OidcUser::fromText(std::string_view text) {
  if (platform::json::textTooDeep(text)) throw OidcException("A stored user nests too deeply");
  auto j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw OidcException("A stored user is not JSON");
  return fromJson(j);
}

std::chrono::system_clock::time_point tokenExpiry(const json& expiresIn, std::chrono::system_clock::time_point now) {
  const auto refuse = [] {
    return OidcException("The token answer's \"expires_in\" is not a number of seconds between 0 and " +
                         std::to_string(kMaxTokenLifetime.count()));
  };
  std::int64_t seconds = 0;
  if (auto whole = platform::json::fittingInt64(expiresIn)) {
    seconds = *whole;
  } else if (expiresIn.is_number_float()) {
    const double d = expiresIn.get<double>();
    if (!std::isfinite(d) || d < 0 || d > static_cast<double>(kMaxTokenLifetime.count())) throw refuse();
    seconds = static_cast<std::int64_t>(d);
  } else {
    throw refuse();
  }
  if (seconds < 0 || seconds > kMaxTokenLifetime.count()) throw refuse();
  return now + std::chrono::seconds(seconds);
}

ProviderMetadata ProviderMetadata::fromDocument(const json& document) {
  if (!document.is_object()) throw OidcException("The discovery document is not a JSON object");
  ProviderMetadata m;
  m.issuer = requiredText(document, "issuer");
  m.authorizationEndpoint = requiredText(document, "authorization_endpoint");
  m.tokenEndpoint = requiredText(document, "token_endpoint");
  m.userinfoEndpoint = optionalText(document, "userinfo_endpoint");
  m.endSessionEndpoint = optionalText(document, "end_session_endpoint");
  m.jwksUri = optionalText(document, "jwks_uri");
  m.document = document;
  return m;
}

// ---- the platform ----

BrowserOpener gioBrowserOpener() {
  return [](std::string url) -> Future<void> {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return Future<void>::failWith(OidcException("The browser could not be opened: " + message));
    }
    return Future<void>::value();
  };
}

std::string defaultLoopbackPage() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Done</title></head><body>"
         "<p>You can close this page and go back to the application.</p></body></html>";
}

OidcPlatform::OidcPlatform(BrowserOpener opener, platform::logging::Logger logger)
    : opener_(std::move(opener)), logger_(std::move(logger)) {}

std::string OidcPlatform::authorizationUrl(const AuthorizationRequest& request, const std::string& effectiveRedirect) {
  std::string url = request.endpoint;
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : request.parameters) {
    url += sep + formEncode(name) + "=" + formEncode(value);
    sep = '&';
  }
  url += sep + formEncode(request.redirectParameter) + "=" + formEncode(effectiveRedirect);
  return url;
}

Future<std::optional<std::string>> OidcPlatform::startListenerAndGetUri(AuthorizationRequest request) {
  // A sign-in's answer must carry the state it was sent with; anything else on the path is not its answer.
  std::optional<std::string> state;
  if (request.redirectParameter == "redirect_uri") {
    for (const auto& [name, value] : request.parameters) {
      if (name == "state") state = value;
    }
  }
  auto listener = LoopbackListener::start(pathOf(request.redirectUri), request.successPage.value_or(defaultLoopbackPage()),
                                          state, portOf(request.redirectUri));
  std::string effective = listener->redirectUri();
  if (request.onRedirectUri) request.onRedirectUri(effective);
  auto timedOut = std::make_shared<bool>(false);
  std::weak_ptr<LoopbackListener> weak = listener;
  auto timer = async::Timer::run(request.timeout, [weak, timedOut] {
    if (auto l = weak.lock()) {
      *timedOut = true;
      l->close();
    }
  });
  std::string url = authorizationUrl(request, effective);
  pageUrl_ = url;
  pageOpened_ = true;
  try {
    co_await opener_(url);
  } catch (const std::exception& e) {
    // The user may still open the page by other means: the listener keeps waiting.
    pageOpened_ = false;
    logger_.warning("Could not open the sign-in page", e.what());
  }
  onListening(listener);
  auto uri = co_await listener->result();
  timer.cancel();
  if (*timedOut && !uri) throw OidcException("The browser did not come back in time");
  if (uri) onRedirectReceived();
  co_return uri;
}

void OidcPlatform::onListening(const std::shared_ptr<LoopbackListener>&) {}
void OidcPlatform::onRedirectReceived() {}

// ---- the client ----

std::shared_ptr<OidcClient> OidcClient::create(OidcClientSettings settings, std::shared_ptr<TokenStore> store,
                                               std::shared_ptr<http::HttpClient> client,
                                               std::shared_ptr<OidcPlatform> platform) {
  const bool owned = !client;
  if (!client) client = http::HttpClient::create();
  if (!platform) platform = std::make_shared<OidcPlatform>(gioBrowserOpener());
  auto made = std::shared_ptr<OidcClient>(new OidcClient(std::move(settings), std::move(store), std::move(client), std::move(platform)));
  made->ownsHttp_ = owned;
  return made;
}

OidcClient::OidcClient(OidcClientSettings settings, std::shared_ptr<TokenStore> store,
                       std::shared_ptr<http::HttpClient> client, std::shared_ptr<OidcPlatform> platform)
    : settings_(std::move(settings)), store_(std::move(store)), http_(std::move(client)), platform_(std::move(platform)) {}

OidcClient::~OidcClient() { refreshTimer_.cancel(); }

std::chrono::system_clock::time_point OidcClient::now() const {
  return settings_.now ? settings_.now() : std::chrono::system_clock::now();
}

std::string OidcClient::key(const char* name) const { return settings_.storePrefix + "." + name; }

const ProviderMetadata& OidcClient::requireMetadata() const {
  if (!metadata_) throw OidcException("The client has not read the provider's discovery document");
  return *metadata_;
}

Future<void> OidcClient::init() {
  auto self = shared_from_this();
  std::string cacheKey = key("discovery");
  try {
    auto response = co_await http_->get(settings_.discoveryUrl);
    auto fetched = ProviderMetadata::fromDocument(response.data);
    // A document served for another issuer (or by someone else) must not direct the sign-in.
    if (discoveryUrlOf(fetched.issuer) != settings_.discoveryUrl) {
      throw OidcException("The discovery document names the issuer " + fetched.issuer + ", not the one it came from");
    }
    metadata_ = std::move(fetched);
    try {
      keys_ = co_await self->fetchKeys();
    } catch (const std::exception& e) {
      logger_.warning("The provider's signing keys could not be fetched", e.what());
    }
    json cached = json::object();
    cached["url"] = settings_.discoveryUrl;
    cached["document"] = response.data;
    if (keys_.is_object()) cached["keys"] = keys_;
    try {
      co_await store_->write(cacheKey, cached.dump());
    } catch (const std::exception& e) {
      logger_.warning("Could not keep a copy of the discovery document", e.what());
    }
  } catch (const std::exception& e) {
    logger_.warning("The discovery document could not be fetched; using the stored copy", e.what());
  }
  if (!metadata_) {
    auto stored = co_await store_->read(cacheKey);
    json cached = stored && !platform::json::textTooDeep(*stored) ? json::parse(*stored, nullptr, false) : json();
    if (!cached.is_object() || optionalText(cached, "url").value_or("") != settings_.discoveryUrl) {
      throw OidcException("The provider's discovery document is not available");
    }
    metadata_ = ProviderMetadata::fromDocument(cached["document"]);
    if (cached.contains("keys") && cached["keys"].is_object()) keys_ = cached["keys"];
  }
  bool drop = false;
  if (auto stored = co_await store_->read(key("user"))) {
    try {
      user_ = OidcUser::fromText(*stored);
    } catch (const std::exception& e) {
      logger_.warning("The stored user could not be read; it is dropped", e.what());
      drop = true;
    }
  }
  if (user_ && user_->expiresAt && *user_->expiresAt <= now() && user_->refreshToken) {
    try {
      co_await refreshToken();
    } catch (const OidcException& e) {
      // The provider refused the grant: the stored sign-in is over.
      logger_.warning("The stored user's tokens could not be renewed; the user is forgotten", e.what());
      user_.reset();
      drop = true;
    } catch (const std::exception& e) {
      // The provider is out of reach: the user stays for an offline start.
      logger_.info("The stored user's tokens are expired and the provider cannot be reached", e.what());
    }
  }
  if (drop) co_await store_->remove(key("user"));
  initialized_ = true;
  users_.emit(user_);
  scheduleRefresh();
}

Stream<std::optional<OidcUser>> OidcClient::userChanges() { return users_.stream(); }

bool OidcClient::isAccessTokenAboutToExpire(std::chrono::seconds lead) const {
  if (!user_ || !user_->expiresAt) return true;
  return *user_->expiresAt - now() < lead;
}

Future<json> OidcClient::tokenRequest(Form form) {
  auto self = shared_from_this();
  std::string endpoint = requireMetadata().tokenEndpoint;
  std::string body = formBody(form);
  try {
    // Built before the await: GCC 12 mishandles aggregate temporaries inside co_await expressions.
    http::RequestBody requestBody = http::TextBody{std::move(body)};
    std::function<void(http::RequestOptions&)> configure = [](http::RequestOptions& o) {
      o.headers.set("Content-Type", "application/x-www-form-urlencoded");
      o.headers.set("Accept", "application/json");
    };
    auto response = co_await http_->post(endpoint, std::move(requestBody), std::move(configure));
    if (!response.data.is_object()) throw OidcException("The token answer is not a JSON object");
    co_return response.data;
  } catch (const http::HttpException& e) {
    rethrowTokenFailure(e);
  }
}

Future<OidcUser> OidcClient::userFromTokenResponse(json response, std::optional<std::string> nonce,
                                                   std::optional<OidcUser> previous) {
  auto self = shared_from_this();
  OidcUser user;
  user.accessToken = requiredText(response, "access_token");
  user.tokenType = optionalText(response, "token_type").value_or("Bearer");
  user.refreshToken = optionalText(response, "refresh_token");
  if (!user.refreshToken && previous) user.refreshToken = previous->refreshToken;
  if (!user.refreshToken &&
      std::find(settings_.scopes.begin(), settings_.scopes.end(), "offline_access") != settings_.scopes.end()) {
    logger_.warning("The provider gave no refresh token though \"offline_access\" was asked: the sign-in lasts until "
                    "the access token expires");
  }
  user.scope = optionalText(response, "scope").value_or(previous ? previous->scope : joined(settings_.scopes));
  if (auto it = response.find("expires_in"); it != response.end() && !it->is_null()) {
    user.expiresAt = tokenExpiry(*it, now());
  }
  user.idToken = optionalText(response, "id_token");
  // A sign-in stands on its ID token; a renewal may leave it out and keep the one it had.
  if (!user.idToken && !previous) throw OidcException("The token answer carries no id token");
  if (user.idToken) {
    json claims = co_await self->verifiedIdTokenClaims(*user.idToken);
    if (nonce && optionalText(claims, "nonce").value_or("") != *nonce) throw OidcException("The id token does not carry the nonce sent");
    if (previous && !previous->subject().empty() && optionalText(claims, "sub").value_or("") != previous->subject()) {
      throw OidcException("The renewed id token names another user");
    }
    user.idTokenClaims = std::move(claims);
  } else if (previous) {
    user.idToken = previous->idToken;
    user.idTokenClaims = previous->idTokenClaims;
  }
  user.userInfo = previous ? previous->userInfo : json::object();
  if (auto endpoint = requireMetadata().userinfoEndpoint) {
    std::string bearer = "Bearer " + user.accessToken;
    try {
      std::function<void(http::RequestOptions&)> configure = [bearer](http::RequestOptions& o) {
        o.headers.set("Authorization", bearer);
      };
      auto info = co_await http_->get(*endpoint, std::move(configure));
      if (info.data.is_object()) {
        if (!user.subject().empty() && optionalText(info.data, "sub").value_or("") != user.subject()) {
          throw OidcException("The user info names another user");
        }
        user.userInfo = info.data;
      }
    } catch (const http::HttpException& e) {
      logger_.warning("The user info could not be read", e.what());
    }
  }
  co_return user;
}

Future<json> OidcClient::fetchKeys() {
  auto self = shared_from_this();
  auto uri = requireMetadata().jwksUri;
  if (!uri || uri->empty()) throw OidcException("The discovery document names no \"jwks_uri\"");
  auto response = co_await http_->get(*uri);
  if (!response.data.is_object() || !response.data.contains("keys") || !response.data["keys"].is_array()) {
    throw OidcException("The provider's key set is not a JSON object with \"keys\"");
  }
  co_return response.data;
}

Future<json> OidcClient::verifiedIdTokenClaims(std::string idToken) {
  auto self = shared_from_this();
  auto keyKnown = [&] {
    const std::string kid = jwtKeyId(idToken);
    if (!keys_.is_object() || !keys_.contains("keys")) return false;
    for (const auto& k : keys_["keys"]) {
      if (k.is_object() && (kid.empty() || k.value("kid", "") == kid)) return true;
    }
    return false;
  };
  // A key the client has not seen yet: the provider may have rotated its keys since they were read.
  if (!keyKnown()) {
    try {
      keys_ = co_await self->fetchKeys();
    } catch (const std::exception& e) {
      logger_.warning("The provider's signing keys could not be fetched", e.what());
    }
  }
  json claims;
  try {
    claims = verifyJwt(idToken, keys_);
  } catch (const std::invalid_argument& e) {
    throw OidcException(std::string("The id token is refused: ") + e.what());
  }
  if (optionalText(claims, "iss").value_or("") != requireMetadata().issuer) throw OidcException("The id token names another issuer");
  const json aud = claims.value("aud", json());
  if (!audienceHas(aud, settings_.clientId)) throw OidcException("The id token is meant for another client");
  // Several audiences: the party it was issued to must be named, and be this client.
  const bool others = aud.is_array() && std::any_of(aud.begin(), aud.end(), [&](const json& a) {
                        return !a.is_string() || a.get<std::string>() != settings_.clientId;
                      });
  if (auto azp = claims.find("azp"); azp != claims.end()) {
    if (!azp->is_string() || azp->get<std::string>() != settings_.clientId) {
      throw OidcException("The id token was issued to another party");
    }
  } else if (others) {
    throw OidcException("The id token is meant for several clients and names no authorised party");
  }
  using namespace std::chrono;
  auto secondsClaim = [&](const char* name) -> std::optional<std::int64_t> {
    auto it = claims.find(name);
    if (it == claims.end()) return std::nullopt;
    if (auto whole = platform::json::fittingInt64(*it)) return whole;
    if (it->is_number_float() && std::isfinite(it->get<double>())) return static_cast<std::int64_t>(it->get<double>());
    throw OidcException(std::string("The id token's \"") + name + "\" is not a number of seconds");
  };
  const auto nowSeconds = duration_cast<seconds>(now().time_since_epoch()).count();
  const auto skew = settings_.clockSkew.count();
  auto exp = secondsClaim("exp");
  if (!exp) throw OidcException("The id token has no expiry");
  if (*exp <= nowSeconds - skew) throw OidcException("The id token has expired");
  auto iat = secondsClaim("iat");
  if (!iat) throw OidcException("The id token has no issue time");
  if (*iat > nowSeconds + skew) throw OidcException("The id token was issued in the future");
  co_return claims;
}

Future<void> OidcClient::setUser(std::optional<OidcUser> user) {
  auto self = shared_from_this();
  ++userGeneration_;
  user_ = std::move(user);
  if (user_) {
    co_await store_->write(key("user"), user_->toJson().dump());
  } else {
    co_await store_->remove(key("user"));
  }
  if (!disposed_) users_.emit(user_);
  scheduleRefresh();
}

Future<std::optional<OidcUser>> OidcClient::loginAuthorizationCodeFlow(BrowserRequestOptions options) {
  auto self = shared_from_this();
  const auto& metadata = requireMetadata();
  FlowSecrets secrets;
  auto effective = std::make_shared<std::string>();
  auto request = makeRequest(metadata.authorizationEndpoint, "redirect_uri", settings_.redirectUri,
                             authorizationParameters(settings_, secrets, options), options.successPage, effective,
                             settings_.browserTimeout);
  auto uri = co_await platform_->startListenerAndGetUri(std::move(request));
  if (!uri) co_return std::nullopt;
  if (queryParameter(*uri, "state") != secrets.state) throw OidcException("The sign-in answer does not carry the state sent");
  if (auto error = queryParameter(*uri, "error")) {
    throw OidcException("The provider refused the sign-in: " + *error +
                        (queryParameter(*uri, "error_description") ? ": " + *queryParameter(*uri, "error_description") : ""));
  }
  auto code = queryParameter(*uri, "code");
  if (!code || code->empty()) throw OidcException("The sign-in answer carries no code");
  auto response = co_await tokenRequest(codeExchangeForm(settings_, *code, *effective, secrets.verifier));
  auto user = co_await userFromTokenResponse(std::move(response), secrets.nonce, std::nullopt);
  co_await setUser(user);
  co_return user;
}

// One renewal at a time in the process: windows share the stored tokens, and a refresh token is good once.
static async::FifoLock& refreshLock() {
  static async::FifoLock lock;
  return lock;
}

Future<std::optional<OidcUser>> OidcClient::refreshToken() {
  auto self = shared_from_this();
  if (refreshing_) co_return co_await *refreshing_;
  if (!user_ || !user_->refreshToken || !metadata_) co_return std::nullopt;
  async::Completer<std::optional<OidcUser>> done;
  refreshing_ = done.future();
  try {
    auto body = [self] { return self->refreshUnderLock(); };
    std::optional<OidcUser> result = co_await refreshLock().synchronized(std::move(body));
    refreshing_.reset();
    done.complete(result);
    co_return result;
  } catch (...) {
    refreshing_.reset();
    done.future().ignore();
    done.completeError(std::current_exception());
    throw;
  }
}

Future<std::optional<OidcUser>> OidcClient::refreshUnderLock() {
  auto self = shared_from_this();
  if (!user_ || !user_->refreshToken) co_return std::nullopt;
  // Another window of this application may have renewed the tokens already: the stored user is the newest.
  if (auto stored = co_await store_->read(key("user"))) {
    auto parsed = json::parse(*stored, nullptr, false);
    std::optional<OidcUser> newer;
    try {
      if (!parsed.is_discarded()) newer = OidcUser::fromJson(parsed);
    } catch (const OidcException&) {
    }
    if (newer && newer->refreshToken != user_->refreshToken && newer->subject() == user_->subject()) {
      user_ = newer;
      if (newer->expiresAt && *newer->expiresAt - now() >= settings_.refreshLeadTime) {
        if (!disposed_) users_.emit(user_);
        scheduleRefresh();
        co_return user_;
      }
    }
  }
  auto previous = user_;
  const auto generation = userGeneration_;
  auto response = co_await tokenRequest(refreshForm(settings_, *previous->refreshToken));
  auto user = co_await userFromTokenResponse(std::move(response), std::nullopt, previous);
  if (generation != userGeneration_) {
    logger_.info("The user changed while the tokens were renewed; the renewal is dropped");
    co_return user_;
  }
  co_await setUser(user);
  co_return user;
}

Future<void> OidcClient::logout(BrowserRequestOptions options) {
  auto self = shared_from_this();
  if (metadata_ && metadata_->endSessionEndpoint) {
    std::string state = randomToken(16);
    auto effective = std::make_shared<std::string>();
    auto request = makeRequest(*metadata_->endSessionEndpoint, "post_logout_redirect_uri", settings_.postLogoutRedirectUri,
                               endSessionParameters(settings_, user_, state, options), options.successPage, effective,
                               settings_.browserTimeout);
    bool stopped = false;
    try {
      auto uri = co_await platform_->startListenerAndGetUri(std::move(request));
      // No answer and no time-out: the wait was closed, the user changed his mind.
      stopped = !uri;
      if (uri && queryParameter(*uri, "state") != state) logger_.warning("The sign-out answer does not carry the state sent");
    } catch (const OidcException& e) {
      // The user asked to leave: the local sign-in ends whatever the browser did.
      logger_.warning("The sign-out in the browser did not finish", e.what());
    }
    if (stopped) throw SignOutCancelled("The sign-out was cancelled before the browser answered");
  }
  co_await forgetUser();
}

Future<void> OidcClient::forgetUser() { return setUser(std::nullopt); }

void OidcClient::scheduleRefresh() {
  refreshTimer_.cancel();
  if (disposed_ || !user_ || !user_->expiresAt) return;
  std::weak_ptr<OidcClient> weak = weak_from_this();
  if (!user_->refreshToken) {
    // Nothing renews this sign-in: at its end the user signs in again.
    auto left = std::max<async::Duration>(async::Duration::zero(),
                                          std::chrono::duration_cast<async::Duration>(*user_->expiresAt - now()));
    refreshTimer_ = async::Timer::run(left, [weak, generation = userGeneration_] {
      auto self = weak.lock();
      if (!self || self->disposed_ || generation != self->userGeneration_ || !self->onExpired_) return;
      self->logger_.info("The access token has expired and no refresh token can renew it");
      self->onExpired_();
    });
    return;
  }
  auto wait = *user_->expiresAt - settings_.refreshLeadTime - now();
  async::Duration delay = std::max<async::Duration>(async::Duration::zero(),
                                                    std::chrono::duration_cast<async::Duration>(wait));
  refreshTimer_ = async::Timer::run(delay, [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    self->refreshToken().onComplete([weak](const Future<std::optional<OidcUser>>& r) {
      if (!r.hasError()) return;
      if (auto s = weak.lock()) s->logger_.warning("The automatic token refresh failed", logging::errorText(r.errorPtr()));
    });
  });
}

Future<void> OidcClient::dispose() {
  disposed_ = true;
  refreshTimer_.cancel();
  // A renewal in flight holds this client until its answer: abandoned, it ends now and lets the client go.
  if (ownsHttp_) http_->close();
  return users_.close();
}

}  // namespace veltra::platform::oidc
