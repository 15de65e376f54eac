#pragma once
// Per-module settings as key-value rows, a setting named by its module and key.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/tables/settings_manager__module_settings.h"

namespace veltra::persistence {

class SettingsManagerDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const ModuleSettingsTable> moduleSettings() const { return tables().moduleSettings(); }

  Future<std::optional<ModuleSetting>> getModuleSettingByModuleNameAndKey(std::string moduleName,
                                                                          std::string key) const;
  platform::async::Stream<std::optional<ModuleSetting>> watchModuleSettingByModuleNameAndKey(std::string moduleName,
                                                                                            std::string key) const;
  // Created and updated at one instant, now.
  Future<ModuleSetting> insertModuleSetting(Tsid id, std::string moduleName, std::string key, JsonObject value) const;
  // Writes the value and the update time of the setting, in a transaction of its own; null when there is none.
  Future<std::optional<ModuleSetting>> updateModuleSettingByModuleNameAndKey(std::string moduleName, std::string key,
                                                                             JsonObject value) const;
  // The first changed row, or null; no single-row check.
  Future<std::optional<ModuleSetting>> singleModuleSettingUpdate(Tsid id, ModuleSettingsCompanion values) const;

 private:
  Query<ModuleSetting> byModuleNameAndKey(std::string moduleName, std::string key) const;
};

}  // namespace veltra::persistence
