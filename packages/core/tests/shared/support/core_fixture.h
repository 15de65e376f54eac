#pragma once
// A loop on a fake clock, a preferences file of the test's own, a window locator, and the log records of the run.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::core::testing {

struct CoreFixture : platform::async::testing::LoopFixture {
  CoreFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltra-core-XXXXXX").string();
    dir = std::filesystem::path(::mkdtemp(pattern.data()));
    store = platform::prefs::PreferencesStore::forFile(dir / "prefs.json");
    preferences = std::make_shared<UserPreferences>(store);
    auto& hub = platform::logging::LogHub::instance();
    previousLevel = hub.level();
    hub.setLevel(platform::logging::Level::ALL);
    listener = hub.addListener([this](const platform::logging::LogRecord& r) { records.push_back(r); });
  }
  ~CoreFixture() override {
    auto& hub = platform::logging::LogHub::instance();
    hub.removeListener(listener);
    hub.setLevel(previousLevel);
    std::filesystem::remove_all(dir);
  }

  // Messages logged by the named logger at the level.
  std::vector<std::string> logged(const std::string& logger, platform::logging::Level level) const {
    std::vector<std::string> out;
    for (const auto& r : records) {
      if (r.loggerName == logger && r.level == level) out.push_back(r.message);
    }
    return out;
  }

  void signIn(std::int64_t user, std::int64_t tenant) {
    locator.registerFactory<Tsid>([user] { return std::make_shared<Tsid>(user); }, kCurrentUserIdName);
    locator.registerSingleton<Tsid>(std::make_shared<Tsid>(tenant), tenantIdKeyForLocator);
  }

  std::filesystem::path dir;
  std::shared_ptr<platform::prefs::PreferencesStore> store;
  std::shared_ptr<UserPreferences> preferences;
  platform::locator::Locator locator;
  std::vector<platform::logging::LogRecord> records;
  platform::logging::ListenerId listener = 0;
  platform::logging::Level previousLevel = platform::logging::Level::INFO;
};

}  // namespace veltra::core::testing
