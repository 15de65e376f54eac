#include "veltra/core/shared/http_client/http_clients.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/app_version.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_client/http_log_interceptor.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/http/answer_limits.h"
#include "veltra/platform/locator/locator.h"
#include "url_path.h"

namespace veltra::core {

namespace http = platform::http;
using platform::async::Future;
using platform::locator::Locator;

namespace {

using detail::urlPath;

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// One decoding worker for the process while any transformer needs it.
std::shared_ptr<platform::async::Worker> sharedDecodeWorker() {
  static std::mutex mutex;
  static std::weak_ptr<platform::async::Worker> current;
  std::lock_guard lock(mutex);
  if (auto w = current.lock()) return w;
  auto w = std::make_shared<platform::async::Worker>("json-decode");
  current = w;
  return w;
}

}  // namespace

bool isBackendUrl(std::string_view url, const std::optional<std::string>& backendBaseUrl) {
  if (!backendBaseUrl) return false;
  auto here = http::originOf(url);
  return here && here == http::originOf(*backendBaseUrl);
}

CustomJsonTransformer::CustomJsonTransformer() = default;
CustomJsonTransformer::~CustomJsonTransformer() = default;

bool CustomJsonTransformer::decodesInBackground(std::string_view text) {
  // Counting stops as soon as the threshold is reached.
  if (text.size() < kBackgroundThreshold) return false;
  return characters(text) >= kBackgroundThreshold;
}

Future<nlohmann::json> CustomJsonTransformer::decodeJson(std::string text) const {
  if (!decodesInBackground(text)) return http::Transformer::decodeJson(std::move(text));
  if (!worker_) worker_ = sharedDecodeWorker();
  return worker_->run([text = std::move(text)] { return http::parseJsonAnswer(text); });
}

PlatformHttpInterceptor::PlatformHttpInterceptor(std::function<std::string()> appVersion)
    : appVersion_(std::move(appVersion)) {}

void PlatformHttpInterceptor::onRequest(http::RequestOptions options, http::RequestHandler handler) {
  options.headers.set("X-Device-Platform", "LINUX");
  std::string version = appVersion_ ? appVersion_() : std::string();
  if (!version.empty()) options.headers.set("X-App-Version", std::move(version));
  handler.next(std::move(options));
}

SessionHeadersInterceptor::SessionHeadersInterceptor(std::vector<std::string> pathEndings,
                                                     std::function<SessionHeaders()> sessionHeaders,
                                                     std::function<std::optional<std::string>()> backendBaseUrl)
    : pathEndings_(std::move(pathEndings)),
      sessionHeaders_(std::move(sessionHeaders)),
      backendBaseUrl_(std::move(backendBaseUrl)) {}

void SessionHeadersInterceptor::onRequest(http::RequestOptions options, http::RequestHandler handler) {
  std::string url = options.uri();
  auto path = urlPath(url);
  bool matches = false;
  for (const auto& e : pathEndings_) {
    if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) matches = true;
  }
  if (matches && sessionHeaders_ && isBackendUrl(url, backendBaseUrl_ ? backendBaseUrl_() : std::nullopt)) {
    for (auto& [name, value] : sessionHeaders_()) options.headers.set(name, value);
  }
  handler.next(std::move(options));
}

HttpClientSources HttpClientSources::fromLocator(Locator& locator) {
  Locator* l = &locator;
  HttpClientSources s;
  s.baseApiUrl = [l] {
    return l->get<ConfigurationsService>()->getConfigs("backend").at("baseAPIUrl").get<std::string>();
  };
  s.appVersion = [] { return AppVersion::instance().version(); };
  s.sessionHeaders = [l]() -> SessionHeaders {
    if (!l->isRegistered<SessionHeadersProvider>()) return {};
    return l->get<SessionHeadersProvider>()->sessionHeaders();
  };
  return s;
}

HttpClients::HttpClients(HttpClientSources sources, platform::logging::LogHub& logHub)
    : sources_(std::move(sources)), logHub_(&logHub), transformer_(std::make_shared<CustomJsonTransformer>()) {}

std::shared_ptr<HttpClients> HttpClients::of(Locator& locator) {
  if (locator.isRegistered<HttpClients>()) return locator.get<HttpClients>();
  auto clients = std::make_shared<HttpClients>(HttpClientSources::fromLocator(locator));
  locator.registerSingleton<HttpClients>(clients);
  return clients;
}

namespace {

// Reads the base URL through a copy of the source, so that interceptors do not depend on HttpClients' life.
std::function<std::optional<std::string>()> optionalBaseUrl(std::function<std::string()> source) {
  return [source = std::move(source)]() -> std::optional<std::string> {
    if (!source) return std::nullopt;
    try {
      return source();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
}

}  // namespace

std::optional<std::string> HttpClients::backendBaseUrl() const { return optionalBaseUrl(sources_.baseApiUrl)(); }

std::vector<std::shared_ptr<http::Interceptor>> HttpClients::defaultInterceptors() {
  if (!logger_) {
    HttpLogInterceptor::Options options;
    options.backendBaseUrl = optionalBaseUrl(sources_.baseApiUrl);
    logger_ = std::make_shared<HttpLogInterceptor>(platform::logging::Logger("AppHttpClient", *logHub_), options);
  }
  if (!platformInterceptor_) platformInterceptor_ = std::make_shared<PlatformHttpInterceptor>(sources_.appVersion);
  return {logger_, platformInterceptor_};
}

std::shared_ptr<http::HttpClient> HttpClients::unauthenticatedClient() {
  auto client = http::HttpClient::create();
  for (auto& i : defaultInterceptors()) client->addInterceptor(i);
  client->addInterceptor(std::make_shared<SessionHeadersInterceptor>(
      std::vector<std::string>{kStatusPath}, sources_.sessionHeaders, optionalBaseUrl(sources_.baseApiUrl)));
  client->setTransformer(transformer_);
  return client;
}

bool authenticatedStatusCheck(std::optional<int> status) { return status && *status <= 400; }

std::shared_ptr<http::HttpClient> HttpClients::authenticatedClient() {
  http::ClientOptions options;
  options.baseUrl = sources_.baseApiUrl();
  options.validateStatus = authenticatedStatusCheck;
  auto client = http::HttpClient::create(options);
  for (auto& i : defaultInterceptors()) client->addInterceptor(i);
  client->setTransformer(transformer_);
  return client;
}

Future<std::shared_ptr<http::HttpClient>> HttpClients::registerUnauthenticatedClient(Locator& locator) {
  using Result = Future<std::shared_ptr<http::HttpClient>>;
  try {
    auto client = of(locator)->unauthenticatedClient();
    locator.registerSingleton<http::HttpClient>(client, "UnauthenticatedHttpClient");
    return Result::value(client);
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

Future<std::shared_ptr<AuthenticatedHttpClientManager>> HttpClients::registerAuthenticatedHttpClient(
    Locator& locator) {
  using Result = Future<std::shared_ptr<AuthenticatedHttpClientManager>>;
  try {
    auto manager = AuthenticatedHttpClientManager::create(of(locator), locator.get<EventBroker>());
    locator.registerSingleton<AuthenticatedHttpClientManager>(manager, "AuthenticatedHttpClient");
    return Result::value(manager);
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

AuthenticatedHttpClientManager::AuthenticatedHttpClientManager(std::shared_ptr<HttpClients> clients,
                                                               platform::logging::LogHub& logHub)
    : clients_(std::move(clients)), logger_("AuthenticatedHttpClientManager", logHub) {}

std::shared_ptr<AuthenticatedHttpClientManager> AuthenticatedHttpClientManager::create(
    std::shared_ptr<HttpClients> clients, std::shared_ptr<EventBroker> broker, platform::logging::LogHub& logHub) {
  std::shared_ptr<AuthenticatedHttpClientManager> self(new AuthenticatedHttpClientManager(std::move(clients), logHub));
  self->createAuthenticatedClient();
  std::weak_ptr<AuthenticatedHttpClientManager> weak = self;
  self->subscriptions_.push_back(
      broker->subscribe(kModule, kStatusSubscriber, eventTypes<ApplicationModeEvent>(), false).listen([weak](EventPtr e) {
        auto m = weak.lock();
        const auto* event = dynamic_cast<const ApplicationModeEvent*>(e.get());
        if (!m || !event) return;
        bool offline = !event->payload || event->payload->appStatus == ApplicationMode::offline;
        m->handleApplicationModeEvent(offline);
      }));
  self->subscriptions_.push_back(
      broker->subscribe(kModule, kLogoutSubscriber, eventTypes<LoggedOutEvent>(), false).listen([weak](EventPtr) {
        if (auto m = weak.lock()) m->handleLoggedOutEvent();
      }));
  return self;
}

std::shared_ptr<http::HttpClient> AuthenticatedHttpClientManager::httpClient() {
  if (closed_) createAuthenticatedClient();
  return client_;
}

void AuthenticatedHttpClientManager::addInterceptor(std::shared_ptr<http::Interceptor> interceptor) {
  added_.push_back(interceptor);
  if (closed_) {
    createAuthenticatedClient();
  } else {
    client_->addInterceptor(std::move(interceptor));
  }
}

std::shared_ptr<http::HttpClient> AuthenticatedHttpClientManager::createAuthenticatedClient() {
  logger_.info("Creating Authenticated Http Client");
  closed_ = false;
  auto client = clients_->authenticatedClient();
  for (auto& i : added_) client->addInterceptor(i);
  client_ = client;
  ++made_;
  return client;
}

void AuthenticatedHttpClientManager::closeAuthenticatedClient() {
  logger_.info("Closing authenticated http client");
  closed_ = true;
  if (client_) client_->close();
}

void AuthenticatedHttpClientManager::handleLoggedOutEvent() {
  if (!closed_) closeAuthenticatedClient();
}

void AuthenticatedHttpClientManager::handleApplicationModeEvent(bool offline) {
  // A status poll repeats "online" while online: the open client and its requests in flight stay.
  if (!offline && !closed_) return;
  closeAuthenticatedClient();
  if (!offline) createAuthenticatedClient();
}

HttpConfigTransport::HttpConfigTransport(std::shared_ptr<http::HttpClient> client) : client_(std::move(client)) {}

Future<ConfigResponse> HttpConfigTransport::get(std::string url) {
  auto client = client_;
  try {
    http::Response r = co_await client->get(std::move(url));
    co_return ConfigResponse{r.statusCode.value_or(0), r.data};
  } catch (const http::HttpException& e) {
    std::optional<std::map<std::string, std::string>> headers;
    if (e.response()) {
      headers.emplace();
      for (const auto& [name, values] : e.response()->headers.entries()) {
        std::string joined;
        for (const auto& v : values) joined += (joined.empty() ? "" : ", ") + v;
        (*headers)[name] = joined;
      }
    }
    throw ConfigHttpError(e.message(), std::move(headers));
  }
}

}  // namespace veltra::core
