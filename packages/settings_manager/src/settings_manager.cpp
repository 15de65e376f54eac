#include "veltra/settings_manager/settings_manager_service.h"

#include <chrono>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::settings_manager {

using persistence::DatabaseHandle;
using persistence::sqlArgs;
using persistence::SqlRow;
using persistence::SqlValue;

namespace {

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The digesting column's stored form: {"digest", "value"} with the map's keys sorted.
SqlValue stored(const std::optional<nlohmann::json>& value) {
  if (!value) return nullptr;
  auto ordered = nlohmann::ordered_json::parse(value->dump());
  return persistence::DigestedJsonb::wrapWithDigest(ordered).dump();
}

ModuleSetting fromRow(const SqlRow& row) {
  ModuleSetting s;
  s.id = Tsid(row.integer("id").value_or(0));
  s.moduleName = row.text("module_name").value_or("");
  s.key = row.text("key").value_or("");
  if (auto text = row.text("value")) {
    s.value = persistence::DigestedJsonb::extractValueOrOriginal(nlohmann::ordered_json::parse(*text));
  }
  s.creationDate = row.integer("creation_date").value_or(0);
  s.updateDate = row.integer("update_date").value_or(0);
  return s;
}

const char* const kSelect =
    "SELECT id, module_name, \"key\", json(value) AS value, creation_date, update_date FROM "
    "settings_manager__module_settings WHERE module_name = ? AND \"key\" = ?";

Future<std::optional<ModuleSetting>> readSetting(std::shared_ptr<DatabaseHandle> db, std::string moduleName,
                                                 std::string key) {
  auto rows = co_await db->select(kSelect, sqlArgs(moduleName, key));
  if (rows.empty()) co_return std::nullopt;
  co_return fromRow(rows.rows[0]);
}

Future<ModuleSetting> insertSetting(std::shared_ptr<DatabaseHandle> db, IdSource ids, std::string moduleName,
                                    std::string key, std::optional<nlohmann::json> value) {
  Tsid id = co_await ids();
  std::int64_t now = nowMicros();
  co_await db->insert(
      "INSERT INTO settings_manager__module_settings (id, module_name, \"key\", value, creation_date, update_date) "
      "VALUES (?, ?, ?, jsonb(?), ?, ?)",
      sqlArgs(id.toLong(), moduleName, key, stored(value), now, now));
  auto row = co_await readSetting(db, moduleName, key);
  co_return *row;
}

Future<std::optional<ModuleSetting>> updateSetting(std::shared_ptr<DatabaseHandle> db, std::string moduleName,
                                                   std::string key, std::optional<nlohmann::json> value) {
  auto existing = co_await readSetting(db, moduleName, key);
  if (!existing) co_return std::nullopt;
  co_await db->update("UPDATE settings_manager__module_settings SET value = jsonb(?), update_date = ? WHERE id = ?",
                      sqlArgs(stored(value), nowMicros(), existing->id.toLong()));
  co_return co_await readSetting(db, moduleName, key);
}

IdSource localIds() {
  return [] {
    static platform::tsid::TsidGenerator generator;
    return Future<Tsid>::value(generator.next());
  };
}

}  // namespace

IdSource windowIds(platform::locator::Locator& mainLocator) {
  auto* main = &mainLocator;
  auto local = localIds();
  return [main, local]() -> Future<Tsid> {
    if (main->isRegistered<persistence::IdGenerator>()) {
      return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false);
    }
    return local();
  };
}

SettingsManagerRepository::SettingsManagerRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                                     IdSource ids)
    : BaseRepository(std::move(executor)), ids_(ids ? std::move(ids) : localIds()) {}

Future<std::optional<ModuleSetting>> SettingsManagerRepository::getModuleSetting(std::string moduleName,
                                                                                 std::string key) {
  std::function<Future<std::optional<ModuleSetting>>(std::shared_ptr<DatabaseHandle>)> read =
      [moduleName, key](std::shared_ptr<DatabaseHandle> db) { return readSetting(db, moduleName, key); };
  return select<std::optional<ModuleSetting>>(std::move(read));
}

Future<ModuleSetting> SettingsManagerRepository::createModuleSetting(std::string moduleName, std::string key,
                                                                     std::optional<nlohmann::json> value) {
  std::function<Future<ModuleSetting>(std::shared_ptr<DatabaseHandle>)> write =
      [ids = ids_, moduleName, key, value](std::shared_ptr<DatabaseHandle> db) {
        return insertSetting(db, ids, moduleName, key, value);
      };
  return insert<ModuleSetting>(std::move(write));
}

Future<std::optional<ModuleSetting>> SettingsManagerRepository::updateModuleSetting(
    std::string moduleName, std::string key, std::optional<nlohmann::json> value) {
  std::function<Future<std::optional<ModuleSetting>>(std::shared_ptr<DatabaseHandle>)> write =
      [moduleName, key, value](std::shared_ptr<DatabaseHandle> db) { return updateSetting(db, moduleName, key, value); };
  return update<std::optional<ModuleSetting>>(std::move(write));
}

void registerPackage(platform::locator::Locator& mainLocator, IdSource ids) {
  auto* main = &mainLocator;
  if (!ids) ids = windowIds(mainLocator);
  auto privateService = std::make_shared<std::shared_ptr<SettingsManagerServicePrivate>>();
  mainLocator.registerLazySingleton<SettingsManagerService>([main, ids, privateService] {
    if (!*privateService) {
      auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
      *privateService = std::make_shared<SettingsManagerServicePrivate>(
          std::make_shared<SettingsManagerRepository>(std::move(executor), ids));
    }
    return std::make_shared<SettingsManagerServicePublic>(*privateService);
  });
}

}  // namespace veltra::settings_manager
