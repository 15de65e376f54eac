#pragma once
// Small values kept across runs, under keys that name the module and, when the value belongs to a user or a
// tenant, their identifiers: "<module>-<key>[-<user>][-<tenant>]". Every completed read and write is traced at
// fine level. Instances are cheap; services make their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::prefs {
class PreferencesStore;
}

namespace veltra::core {

using platform::tsid::Tsid;

// Whose value a preference is; both parts are optional.
struct PreferenceOwner {
  std::optional<Tsid> tenantId;
  std::optional<Tsid> userId;
};

class UserPreferences {
 public:
  // The application's store unless another is given.
  UserPreferences();
  explicit UserPreferences(std::shared_ptr<platform::prefs::PreferencesStore> store);

  static std::string preferenceKey(const std::string& module, const std::string& key, const PreferenceOwner& owner = {});
  // How a value appears in the trace: "null" for nothing, texts of more than 200 characters shortened.
  static std::string describe(const std::optional<std::string>& text);

  platform::async::Future<void> setBool(std::string module, std::string key, bool value, PreferenceOwner owner = {}) const;
  platform::async::Future<void> setString(std::string module, std::string key, std::string value,
                                          PreferenceOwner owner = {}) const;
  platform::async::Future<void> setInt(std::string module, std::string key, std::int64_t value,
                                       PreferenceOwner owner = {}) const;
  platform::async::Future<std::optional<bool>> getBool(std::string module, std::string key,
                                                       PreferenceOwner owner = {}) const;
  platform::async::Future<std::optional<std::string>> getString(std::string module, std::string key,
                                                                PreferenceOwner owner = {}) const;
  platform::async::Future<std::optional<std::int64_t>> getInt(std::string module, std::string key,
                                                              PreferenceOwner owner = {}) const;
  platform::async::Future<void> remove(std::string module, std::string key, PreferenceOwner owner = {}) const;
  platform::async::Future<bool> containsKey(std::string module, std::string key, PreferenceOwner owner = {}) const;
  // Every stored value of every module.
  platform::async::Future<void> clearAll() const;

  const std::shared_ptr<platform::prefs::PreferencesStore>& store() const { return store_; }

 private:
  std::shared_ptr<platform::prefs::PreferencesStore> store_;
};

}  // namespace veltra::core
