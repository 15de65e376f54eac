#include "veltra/core/shared/configs/user_preferences.h"

#include <gtest/gtest.h>

#include "shared/support/core_fixture.h"

namespace veltra::core {
namespace {

using platform::logging::Level;

TEST(UserPreferencesKey, NamesModuleKeyUserAndTenantInThatOrder) {
  struct Case {
    PreferenceOwner owner;
    const char* key;
  };
  const std::vector<Case> cases = {
      {{}, "Core-device-id"},
      {{Tsid(9), Tsid(7)}, "Core-device-id-7-9"},
      {{Tsid(9), std::nullopt}, "Core-device-id-9"},
      {{std::nullopt, Tsid(7)}, "Core-device-id-7"},
      {{Tsid(-1), Tsid(std::numeric_limits<std::int64_t>::max())}, "Core-device-id-9223372036854775807--1"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserPreferences::preferenceKey("Core", "device-id", c.owner), c.key);
}

TEST(UserPreferencesTrace, LongTextsAreCutAt200Characters) {
  std::string exact(200, 'a');
  EXPECT_EQ(UserPreferences::describe(exact), exact);
  EXPECT_EQ(UserPreferences::describe(exact + "b"), exact + "\xE2\x80\xA6 (truncated, 201 chars)");
  EXPECT_EQ(UserPreferences::describe(std::nullopt), "null");
  // Characters, not bytes: a text of 201 two-byte letters is cut after 200 whole letters.
  std::string letters;
  for (int i = 0; i < 201; ++i) letters += "\xC3\xA9";
  EXPECT_EQ(UserPreferences::describe(letters), letters.substr(0, 400) + "\xE2\x80\xA6 (truncated, 201 chars)");
}

struct UserPreferencesTest : testing::CoreFixture {};

TEST_F(UserPreferencesTest, ValuesAreStoredUnderTheirKeysAndTraced) {
  PreferenceOwner owner{Tsid(9), Tsid(7)};
  await(preferences->setBool("Core", "forced-offline-mode", true, owner));
  await(preferences->setString("Core", "app_configurations-locale", "pt-PT"));
  await(preferences->setInt("Core", "offline-schema-version", 19, owner));
  EXPECT_EQ(await(store->getBool("Core-forced-offline-mode-7-9")), std::optional<bool>(true));
  EXPECT_EQ(await(preferences->getString("Core", "app_configurations-locale")), std::optional<std::string>("pt-PT"));
  EXPECT_EQ(await(preferences->getInt("Core", "offline-schema-version", owner)), std::optional<std::int64_t>(19));
  EXPECT_EQ(await(preferences->getBool("Core", "forced-offline-mode")), std::nullopt);  // another owner
  EXPECT_TRUE(await(preferences->containsKey("Core", "forced-offline-mode", owner)));
  await(preferences->remove("Core", "forced-offline-mode", owner));
  EXPECT_FALSE(await(preferences->containsKey("Core", "forced-offline-mode", owner)));

  auto fine = logged("UserPreferences", Level::FINE);
  std::vector<std::string> expected = {
      "setBool \"Core-forced-offline-mode-7-9\" = true",
      "setString \"Core-app_configurations-locale\" = pt-PT",
      "setInt \"Core-offline-schema-version-7-9\" = 19",
      "getString \"Core-app_configurations-locale\" -> pt-PT",
      "getInt \"Core-offline-schema-version-7-9\" -> 19",
      "getBool \"Core-forced-offline-mode\" -> null",
      "containsKey \"Core-forced-offline-mode-7-9\" -> true",
      "remove \"Core-forced-offline-mode-7-9\"",
      "containsKey \"Core-forced-offline-mode-7-9\" -> false",
  };
  EXPECT_EQ(fine, expected);

  await(preferences->clearAll());
  EXPECT_TRUE(await(store->keys()).empty());
  EXPECT_EQ(logged("UserPreferences", Level::INFO),
            std::vector<std::string>{"clearAll: every stored preference was removed"});
}

TEST_F(UserPreferencesTest, AFailedWriteReachesTheCallerUntraced) {
  std::filesystem::create_directory(store->file());  // the file cannot be replaced any more
  EXPECT_THROW(await(preferences->setString("Core", "device-id", "x")), platform::prefs::PreferencesWriteError);
  EXPECT_TRUE(logged("UserPreferences", Level::FINE).empty());
}

}  // namespace
}  // namespace veltra::core
