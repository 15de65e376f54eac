// The update gate's decisions: which "appVersion" entries it takes, what a version requires, and the language of
// its texts.

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "app_update/app_update.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::app {
namespace {

using nlohmann::json;

json entry(json minimum, json current, json url) {
  return json{{"minimum", std::move(minimum)}, {"current", std::move(current)}, {"updateUrl", std::move(url)}};
}

TEST(AppUpdateConfig, TakesVersionTextsAndOnlyAnHttpsAddressWithAHost) {
  struct Case {
    json value;
    bool valid;
    std::string url = {};  // what a valid entry opens
  };
  const std::vector<Case> cases{
      {entry("1.2.3", "1.3.0", "https://veltra.example/download"), true, "https://veltra.example/download"},
      {entry(" 1.2.3 ", "2.0.0-rc1", "  https://veltra.example/d?x=1  "), true, "https://veltra.example/d?x=1"},
      {entry("1.2.3", "1.3.0", "HTTPS://veltra.example"), true, "HTTPS://veltra.example"},
      {entry("1.2.3", "1.3.0", "https://"), false},               // no host
      {entry("1.2.3", "1.3.0", "mailto:updates@veltra.example"), false},  // only https reaches the opener
      {entry("1.2.3", "1.3.0", "http://veltra.example/download"), false},
      {entry("1.2.3", "1.3.0", "file:///usr/bin/installer"), false},
      {entry("1.2.3", "1.3.0", "javascript:alert(1)"), false},
      {entry("1.2.3", "1.3.0", "veltra.example/download"), false},  // no scheme
      {entry("1.2.3", "1.3.0", 42), false},
      {entry(1, "1.3.0", "https://veltra.example"), false},  // a number is no version text
      {entry("1.2.3", 1.3, "https://veltra.example"), false},
      {entry("1.2", "1.3.0", "https://veltra.example"), false},
      {json{{"minimum", "1.2.3"}, {"current", "1.3.0"}}, false},
      {json::array({"1.2.3"}), false},
      {json("1.2.3"), false},
  };
  std::vector<std::string> warnings;
  auto id = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "AppUpdatePolicy") warnings.push_back(r.message);
  });
  for (const auto& c : cases) {
    warnings.clear();
    auto parsed = AppUpdateConfig::tryParse(c.value);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.value.dump();
    if (c.valid) {
      EXPECT_TRUE(warnings.empty()) << c.value.dump();
      EXPECT_EQ(parsed->updateUrl, c.url);
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{"Ignoring an invalid appVersion: " + c.value.dump()});
    }
  }
  platform::logging::LogHub::instance().removeListener(id);
}

TEST(AppUpdateConfig, RequirementComparesMajorMinorPatchAsNumbers) {
  struct Case {
    std::string minimum, current, version;
    AppUpdateRequirement expected;
  };
  using R = AppUpdateRequirement;
  const std::vector<Case> cases{
      {"1.2.3", "1.3.0", "1.2.3", R::recommended},
      {"1.2.3", "1.3.0", "1.2.2", R::required},
      {"1.2.3", "0.0.1", "1.2.2", R::required},  // whatever the current version
      {"1.2.3", "1.3.0", "1.3.0", R::none},
      {"1.2.3", "1.3.0", "1.4.0", R::none},
      {"2.0.0", "2.0.0", "2.0.0-beta+5", R::none},  // the suffix is ignored
      {"2.0.1", "2.0.1", "2.0.0-beta+5", R::required},
      {"1.9.9", "1.10.0", "1.10.0", R::none},  // 10 > 9, not "1" < "9"
      {"1.9.9", "1.10.0", "1.9.10", R::recommended},
      {"9.0.0", "9.0.0", "", R::none},  // no version never triggers the gate
      {"9.0.0", "9.0.0", "dev", R::none},
  };
  for (const auto& c : cases) {
    auto config = AppUpdateConfig::tryParse(entry(c.minimum, c.current, "https://veltra.example"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->requirementFor(c.version), c.expected)
        << c.version << " against " << c.minimum << " / " << c.current;
  }
  EXPECT_STREQ(requirementName(R::recommended), "recommended");
  EXPECT_STREQ(requirementName(R::none), "none");
}

struct AppLocaleTest : platform::async::testing::LoopFixture {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("veltra-app-locale-" + std::to_string(::getpid()));
  std::shared_ptr<core::UserPreferences> preferences;
  AppLocaleTest() {
    std::filesystem::remove_all(dir);
    preferences = std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir / "p.json"));
  }
  ~AppLocaleTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(AppLocaleTest, StoredLanguageResolvesToASupportedLocale) {
  struct Case {
    std::optional<std::string> stored;
    std::string expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, "en-GB"}, {"pt", "pt-PT"}, {"pt-BR", "pt-PT"}, {"pt-PT", "pt-PT"},
      {"fr-FR", "en-GB"},      {"en", "en-GB"}, {"en-US", "en-GB"},
  };
  for (const auto& c : cases) {
    if (c.stored) await(preferences->setString("Core", "app_configurations-locale", *c.stored));
    else await(preferences->remove("Core", "app_configurations-locale"));
    core::Locale locale = await(readAppLocale(preferences));
    EXPECT_EQ(core::localeText(locale), c.expected) << c.stored.value_or("(none)");
  }
}

TEST_F(AppLocaleTest, AnUnreadableLanguageGivesEnglishWithAWarning) {
  await(preferences->setInt("Core", "app_configurations-locale", 7));
  std::vector<std::string> warnings;
  auto id = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.level.value >= platform::logging::Level::WARNING.value) warnings.push_back(r.message);
  });
  core::Locale locale = await(readAppLocale(preferences));
  platform::logging::LogHub::instance().removeListener(id);
  EXPECT_EQ(core::localeText(locale), "en-GB");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Could not read the app language: ", 0), 0u) << warnings[0];
}

}  // namespace
}  // namespace veltra::app
