#include "veltra/core/shared/configs/configurations_service.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "veltra/core/shared/configs/backend_http_requests.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/json/integers.h"
#include "veltra/platform/json/nesting.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::core {

using nlohmann::json;
using platform::async::Future;
using Self = std::shared_ptr<ConfigurationsService>;

namespace {

const platform::logging::Logger& configsLog() {
  static const platform::logging::Logger logger("ConfigsService");
  return logger;
}

std::string currentError() { return platform::logging::errorText(std::current_exception()); }

// A required number of a record, as an integer.
std::int64_t requiredInteger(const json& object, const char* record, const char* key) {
  if (!object.is_object()) throw ConfigurationFormatError(std::string(record) + ": not an object");
  auto it = object.find(key);
  if (it == object.end()) throw ConfigurationFormatError(std::string(record) + ": missing required key \"" + key + "\"");
  if (it->is_number_integer()) {
    if (auto v = platform::json::fittingInt64(*it)) return *v;
    throw ConfigurationFormatError(std::string(record) + ": \"" + key + "\" is outside the 64-bit range: " + it->dump());
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
  }
  throw ConfigurationFormatError(std::string(record) + ": \"" + key + "\" is not a number: " + it->dump());
}

// A configuration text: ConfigurationFormatError for text that is not JSON or that nests too deeply to be used.
json parseConfigurationText(const std::string& text, const std::string& what) {
  if (platform::json::textTooDeep(text)) {
    throw ConfigurationFormatError(what + " nests deeper than " + std::to_string(platform::json::kMaxNesting) +
                                   " levels");
  }
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error, or a number beyond the range of a real.
    throw ConfigurationFormatError(what + " is not JSON: " + e.what());
  }
}

}  // namespace

BackendDatabaseConfig BackendDatabaseConfig::fromJson(const json& j) {
  const char* record = "BackendDatabaseConfig";
  return {requiredInteger(j, record, "schemaVersion"), requiredInteger(j, record, "offlineTransactionsMaxBatchSize"),
          requiredInteger(j, record, "tsidNodeBits")};
}

BackendOfflineMigrationConfig BackendOfflineMigrationConfig::fromJson(const json& j) {
  const char* record = "BackendOfflineMigrationConfig";
  return {requiredInteger(j, record, "pollingTimeoutSec"), requiredInteger(j, record, "maxRetries")};
}

AssetReader installedAssetReader() {
  return [](const std::string& assetPath) -> std::string {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw ConfigurationError("Cannot find the executable's folder: " + ec.message());
    // The assets folder is installed as data/ beside the executable.
    std::string relative = assetPath;
    if (relative.rfind("assets/", 0) == 0) relative = relative.substr(7);
    std::filesystem::path file = exe.parent_path() / "data" / relative;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigurationError("Cannot read asset " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
}

ConfigurationsService::ConfigurationsService(platform::locator::Locator& locator, AssetReader assets)
    : locator_(&locator), assets_(std::move(assets)) {}

Self ConfigurationsService::create(platform::locator::Locator& locator, AssetReader assets) {
  return Self(new ConfigurationsService(locator, std::move(assets)));
}

void ConfigurationsService::initialize(std::shared_ptr<BackendHttpRequests> backend,
                                       std::shared_ptr<UserPreferences> preferences) {
  if (backendClient_) throw AlreadySetError("Field '_backendClient' has already been initialized.");
  if (userPreferences_) throw AlreadySetError("Field '_userPreferences' has already been initialized.");
  backendClient_ = std::move(backend);
  userPreferences_ = std::move(preferences);
}

void ConfigurationsService::initialize(std::shared_ptr<UserPreferences> preferences) {
  auto client = locator_->get<platform::http::HttpClient>(kUnauthenticatedHttpClientName);
  initialize(std::make_shared<BackendHttpRequests>(std::make_shared<HttpConfigTransport>(std::move(client))),
             preferences ? std::move(preferences) : std::make_shared<UserPreferences>());
}

namespace {

Future<Self> loadImpl(Self self, std::string flavour, AssetReader assets, json* values) {
  try {
    std::string text = assets(std::string(ConfigurationsService::kConfigFolder) + "configs_" + flavour + ".json");
    json parsed = parseConfigurationText(text, "the configuration file");
    if (!parsed.is_object()) throw ConfigurationFormatError("the configuration file does not hold a JSON object");
    *values = std::move(parsed);
    co_await self->loadRemote();
  } catch (...) {
    configsLog().severe(std::string("Couldn't load configurations file at ") + ConfigurationsService::kConfigFolder + ": " +
                 currentError());
    throw;
  }
  co_return self;
}

}  // namespace

Future<Self> ConfigurationsService::load(std::string flavour) {
  if (appFlavour_) return Future<Self>::failWith(AlreadySetError("Field '_appFlavour' has already been initialized."));
  appFlavour_ = flavour;
  return loadImpl(shared_from_this(), std::move(flavour), assets_, &values_);
}

bool ConfigurationsService::isTrustedBackend(const std::string& baseUrl) {
  auto schemeEnd = baseUrl.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = asciiLower(baseUrl.substr(0, schemeEnd));
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  std::string rest = baseUrl.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest.front() == '[') {
    host = rest.substr(0, rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  host = asciiLower(host);
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

void ConfigurationsService::mergeInto(json& values, const json& remote) {
  for (auto& [key, value] : remote.items()) {
    auto held = values.find(key);
    if (held != values.end() && held->is_object()) {
      if (!value.is_object()) {
        throw nlohmann::json::type_error::create(
            302, "remote value of \"" + key + "\" must be a map, not " + std::string(value.type_name()), nullptr);
      }
      for (auto& [inner, innerValue] : value.items()) (*held)[inner] = innerValue;
    } else {
      values[key] = value;
    }
  }
}

Future<json> ConfigurationsService::fetchRemote() {
  auto self = shared_from_this();
  if (!backendClient_) throw std::logic_error("ConfigurationsService is not initialized");
  const json& backend = getConfigs("backend");
  auto url = backend.find("baseAPIUrl");
  if (url == backend.end() || !url->is_string()) {
    throw ConfigurationFormatError("\"backend\" has no text \"baseAPIUrl\"");
  }
  std::string baseUrl = url->get<std::string>();
  if (!isTrustedBackend(baseUrl)) {
    // Sign-in settings must not come from an answer that anyone on the way could have written.
    configsLog().warning("Remote configuration not fetched: " + baseUrl + " is neither https nor on this machine");
    co_return json::object();
  }
  json remote = co_await backendClient_->getConfig(baseUrl);
  if (!remote.is_object()) co_return json::object();
  co_return remote;
}

Future<Self> ConfigurationsService::loadRemote() {
  auto self = shared_from_this();
  try {
    json remote = co_await fetchRemote();
    if (remote.contains("idp")) {
      co_await userPreferences_->setString(kCoreModule, kIdpConfigsKey, remote["idp"].dump());
    }
    std::optional<std::string> cached = co_await userPreferences_->getString(kCoreModule, kIdpConfigsKey);
    if (remote.empty() && cached) remote = json{{"idp", parseConfigurationText(*cached, "the cached idp configuration")}};
    mergeInto(values_, remote);
  } catch (...) {
    configsLog().severe("Couldn't load configurations from backend: " + currentError());
    throw;
  }
  co_return self;
}

const json& ConfigurationsService::getConfigs(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) throw MissingConfigurationKey(key);
  if (!it->is_object()) throw ConfigurationFormatError("Configuration key " + key + " does not hold a map");
  return *it;
}

bool ConfigurationsService::hasConfig(const std::string& key) const { return values_.contains(key); }

Future<std::optional<std::int64_t>> ConfigurationsService::getSchemaVersion() {
  auto self = shared_from_this();
  PreferenceOwner owner;
  try {
    owner.userId = currentUserIdFrom(*locator_);
  } catch (const std::exception& e) {
    configsLog().warning(std::string("Failed to get current user ID: ") + e.what());
  }
  try {
    owner.tenantId = currentTenantIdFrom(*locator_);
  } catch (const std::exception& e) {
    configsLog().warning(std::string("Failed to get current tenant ID: ") + e.what());
  }
  co_return co_await userPreferences_->getInt(kCoreModule, kOfflineSchemaVersionKey, owner);
}

Future<BackendDatabaseConfig> ConfigurationsService::fetchBackendDatabaseConfig() {
  auto self = shared_from_this();
  std::string message = "Couldn't load database configuration from backend: ";
  try {
    json remote = co_await fetchRemote();
    if (!remote.contains("database")) throw ConfigurationFormatError("the answer holds no \"database\" object");
    co_return BackendDatabaseConfig::fromJson(remote["database"]);
  } catch (...) {
    message += currentError();
  }
  configsLog().severe(message);
  throw BackendConfigurationError(message);
}

Future<BackendOfflineMigrationConfig> ConfigurationsService::fetchBackendOfflineMigrationConfig() {
  auto self = shared_from_this();
  std::string message = "Couldn't load offline migration configuration from backend: ";
  try {
    json remote = co_await fetchRemote();
    if (!remote.contains("offlineMigration")) {
      throw ConfigurationFormatError("the answer holds no \"offlineMigration\" object");
    }
    co_return BackendOfflineMigrationConfig::fromJson(remote["offlineMigration"]);
  } catch (...) {
    message += currentError();
  }
  configsLog().severe(message);
  throw BackendConfigurationError(message);
}

}  // namespace veltra::core
