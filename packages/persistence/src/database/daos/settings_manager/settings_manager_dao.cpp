#include "veltra/persistence/database/daos/settings_manager/settings_manager_dao.h"

namespace veltra::persistence {

Query<ModuleSetting> SettingsManagerDao::byModuleNameAndKey(std::string moduleName, std::string key) const {
  return selectWhere(moduleSettings(), where("module_name = ? AND key = ?", std::move(moduleName), std::move(key)));
}

Future<std::optional<ModuleSetting>> SettingsManagerDao::getModuleSettingByModuleNameAndKey(std::string moduleName,
                                                                                            std::string key) const {
  return singleOrNull(byModuleNameAndKey(std::move(moduleName), std::move(key)));
}

platform::async::Stream<std::optional<ModuleSetting>> SettingsManagerDao::watchModuleSettingByModuleNameAndKey(
    std::string moduleName, std::string key) const {
  return watchSingleOrNull(byModuleNameAndKey(std::move(moduleName), std::move(key)));
}

Future<ModuleSetting> SettingsManagerDao::insertModuleSetting(Tsid id, std::string moduleName, std::string key,
                                                             JsonObject value) const {
  auto now = core::currentDateTime();
  ModuleSettingsCompanion row{.id = id,
                              .moduleName = std::move(moduleName),
                              .key = std::move(key),
                              .value = std::optional<JsonObject>(std::move(value)),
                              .creationDate = now,
                              .updateDate = now};
  return insertReturning(moduleSettings(), std::move(row));
}

Future<std::optional<ModuleSetting>> SettingsManagerDao::singleModuleSettingUpdate(
    Tsid id, ModuleSettingsCompanion values) const {
  auto table = moduleSettings();
  return write<std::optional<ModuleSetting>>(
      [table, id, values = std::move(values)](Executor& q) -> std::optional<ModuleSetting> {
        return firstOrNull(runUpdateReturning(q, table, values, where("id = ?", id)));
      });
}

Future<std::optional<ModuleSetting>> SettingsManagerDao::updateModuleSettingByModuleNameAndKey(
    std::string moduleName, std::string key, JsonObject value) const {
  auto lookup = byModuleNameAndKey(std::move(moduleName), std::move(key));
  auto table = moduleSettings();
  // One job on the writer is one transaction: the read and the write see the same rows.
  return write<std::optional<ModuleSetting>>(
      [lookup, table, value = std::move(value)](Executor& q) -> std::optional<ModuleSetting> {
        auto found = runSingleOrNull(q, lookup);
        if (!found) return std::nullopt;
        ModuleSettingsCompanion values{.value = std::optional<JsonObject>(value), .updateDate = core::currentDateTime()};
        return firstOrNull(runUpdateReturning(q, table, values, where("id = ?", found->id)));
      });
}

}  // namespace veltra::persistence
