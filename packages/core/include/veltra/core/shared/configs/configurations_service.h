#pragma once
// The window's configuration: the build flavour's file among the assets, completed with the backend's remote
// configuration. Every module reads it through getConfigs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class BackendHttpRequests;
class UserPreferences;

class ConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// getConfigs of a key that is not there.
class MissingConfigurationKey : public ConfigurationError {
 public:
  explicit MissingConfigurationKey(const std::string& key) : ConfigurationError("Missing Configuration Key " + key) {}
};

// A record of the remote configuration without a required number.
class ConfigurationFormatError : public ConfigurationError {
 public:
  using ConfigurationError::ConfigurationError;
};

// The remote database or migration settings could not be had.
class BackendConfigurationError : public ConfigurationError {
 public:
  using ConfigurationError::ConfigurationError;
};

// A value that may be set only once was set again.
class AlreadySetError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct BackendDatabaseConfig {
  std::int64_t schemaVersion = 0;
  std::int64_t offlineTransactionsMaxBatchSize = 0;
  std::int64_t tsidNodeBits = 0;
  static BackendDatabaseConfig fromJson(const nlohmann::json& json);
};

struct BackendOfflineMigrationConfig {
  std::int64_t pollingTimeoutSec = 0;
  std::int64_t maxRetries = 0;
  static BackendOfflineMigrationConfig fromJson(const nlohmann::json& json);
};

// Reads an asset by its path ("assets/configs/configs_prod.json"); throws when it cannot.
using AssetReader = std::function<std::string(const std::string& assetPath)>;
// Reads from the data folder installed beside the executable.
AssetReader installedAssetReader();

class ConfigurationsService : public std::enable_shared_from_this<ConfigurationsService> {
 public:
  static constexpr const char* kConfigFolder = "assets/configs/";
  static constexpr const char* kCoreModule = "Core";
  static constexpr const char* kIdpConfigsKey = "idp-configs";
  static constexpr const char* kOfflineSchemaVersionKey = "offline-schema-version";

  // The locator is the window's; it outlives the service.
  static std::shared_ptr<ConfigurationsService> create(platform::locator::Locator& locator,
                                                       AssetReader assets = installedAssetReader());

  // Keeps the backend requests and the preferences; a second call fails with AlreadySetError.
  void initialize(std::shared_ptr<BackendHttpRequests> backend, std::shared_ptr<UserPreferences> preferences);
  // The same over the locator's "UnauthenticatedHttpClient" and the application's preferences unless given.
  void initialize(std::shared_ptr<UserPreferences> preferences = nullptr);

  platform::async::Future<std::shared_ptr<ConfigurationsService>> load(std::string flavour);
  platform::async::Future<std::shared_ptr<ConfigurationsService>> loadRemote();

  // The map under a top-level key; MissingConfigurationKey when absent.
  const nlohmann::json& getConfigs(const std::string& key) const;
  bool hasConfig(const std::string& key) const;
  const nlohmann::json& values() const { return values_; }

  platform::async::Future<std::optional<std::int64_t>> getSchemaVersion();
  platform::async::Future<BackendDatabaseConfig> fetchBackendDatabaseConfig();
  platform::async::Future<BackendOfflineMigrationConfig> fetchBackendOfflineMigrationConfig();

  // The remote object merged into the values, key by key (maps are merged one level deep).
  static void mergeInto(nlohmann::json& values, const nlohmann::json& remote);
  // Whether the remote configuration may be taken from this base URL: https, or http to this machine only.
  static bool isTrustedBackend(const std::string& baseUrl);

 private:
  ConfigurationsService(platform::locator::Locator& locator, AssetReader assets);
  platform::async::Future<nlohmann::json> fetchRemote();

  platform::locator::Locator* locator_;
  AssetReader assets_;
  std::optional<std::string> appFlavour_;
  nlohmann::json values_ = nlohmann::json::object();
  std::shared_ptr<UserPreferences> userPreferences_;
  std::shared_ptr<BackendHttpRequests> backendClient_;
};

}  // namespace veltra::core
