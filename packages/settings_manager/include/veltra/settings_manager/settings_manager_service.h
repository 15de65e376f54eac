#pragma once
// Small per-user configuration records of the modules, one per module name and key, with a JSON map as value,
// kept in the change-logged local database so that they synchronise like every other row.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::settings_manager {

using platform::async::Future;
using platform::tsid::Tsid;

struct ModuleSetting {
  Tsid id;
  std::string moduleName;
  std::string key;
  // Keys in ascending order, as the digesting column stores them.
  std::optional<nlohmann::ordered_json> value;
  std::int64_t creationDate = 0;  // microseconds since the epoch
  std::int64_t updateDate = 0;
  bool operator==(const ModuleSetting&) const = default;
};

// A new identifier for a row (the window's identifier generator).
using IdSource = std::function<Future<Tsid>()>;

// The identifiers of the window's generator (its node bits are the backend's, so rows of two devices never share an
// id), looked up at each call since the database side registers after this package; a local generator stands in
// while the window has none.
IdSource windowIds(platform::locator::Locator& mainLocator);

class SettingsManagerService {
 public:
  virtual ~SettingsManagerService() = default;
  virtual Future<std::optional<ModuleSetting>> getModuleSetting(std::string moduleName, std::string key) = 0;
  // Fails with the database's uniqueness error when the pair has a row already.
  virtual Future<ModuleSetting> createModuleSetting(std::string moduleName, std::string key,
                                                    std::optional<nlohmann::json> value) = 0;
  // Nothing, and nothing written, when the pair has no row.
  virtual Future<std::optional<ModuleSetting>> updateModuleSetting(std::string moduleName, std::string key,
                                                                   std::optional<nlohmann::json> value) = 0;
};

class SettingsManagerRepository final : public persistence::BaseRepository, public SettingsManagerService {
 public:
  SettingsManagerRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, IdSource ids);

  Future<std::optional<ModuleSetting>> getModuleSetting(std::string moduleName, std::string key) override;
  Future<ModuleSetting> createModuleSetting(std::string moduleName, std::string key,
                                            std::optional<nlohmann::json> value) override;
  Future<std::optional<ModuleSetting>> updateModuleSetting(std::string moduleName, std::string key,
                                                           std::optional<nlohmann::json> value) override;

 private:
  IdSource ids_;
};

// The module's own service over the repository, and the one offered to the others, which forwards to it.
class SettingsManagerServicePrivate final : public SettingsManagerService {
 public:
  explicit SettingsManagerServicePrivate(std::shared_ptr<SettingsManagerRepository> repository)
      : repository_(std::move(repository)) {}
  Future<std::optional<ModuleSetting>> getModuleSetting(std::string moduleName, std::string key) override {
    return repository_->getModuleSetting(std::move(moduleName), std::move(key));
  }
  Future<ModuleSetting> createModuleSetting(std::string moduleName, std::string key,
                                            std::optional<nlohmann::json> value) override {
    return repository_->createModuleSetting(std::move(moduleName), std::move(key), std::move(value));
  }
  Future<std::optional<ModuleSetting>> updateModuleSetting(std::string moduleName, std::string key,
                                                           std::optional<nlohmann::json> value) override {
    return repository_->updateModuleSetting(std::move(moduleName), std::move(key), std::move(value));
  }

 private:
  std::shared_ptr<SettingsManagerRepository> repository_;
};

class SettingsManagerServicePublic final : public SettingsManagerService {
 public:
  explicit SettingsManagerServicePublic(std::shared_ptr<SettingsManagerService> inner) : inner_(std::move(inner)) {}
  Future<std::optional<ModuleSetting>> getModuleSetting(std::string moduleName, std::string key) override {
    return inner_->getModuleSetting(std::move(moduleName), std::move(key));
  }
  Future<ModuleSetting> createModuleSetting(std::string moduleName, std::string key,
                                            std::optional<nlohmann::json> value) override {
    return inner_->createModuleSetting(std::move(moduleName), std::move(key), std::move(value));
  }
  Future<std::optional<ModuleSetting>> updateModuleSetting(std::string moduleName, std::string key,
                                                           std::optional<nlohmann::json> value) override {
    return inner_->updateModuleSetting(std::move(moduleName), std::move(key), std::move(value));
  }

 private:
  std::shared_ptr<SettingsManagerService> inner_;
};

// Registers SettingsManagerService as a lazy singleton of the main locator: the public service around the one
// private service, over a change-logged executor of the offline database.
void registerPackage(platform::locator::Locator& mainLocator, IdSource ids = {});

}  // namespace veltra::settings_manager
