#include "veltra/core/shared/app_configurations/app_configurations.h"

#include <gtest/gtest.h>

#include "shared/support/core_fixture.h"

namespace veltra::core {
namespace {

struct AppConfigurationsTest : testing::CoreFixture {
  std::shared_ptr<AppConfigurationsImp> configurations = AppConfigurationsImp::create(preferences);
  std::vector<CrossWindowChange> sent;
  int notified = 0;
  AppConfigurationsTest() {
    configurations->addListener([this] { ++notified; });
  }
  std::optional<std::string> stored() { return await(preferences->getString("Core", "app_configurations-locale")); }
};

TEST_F(AppConfigurationsTest, ALocaleChangeIsNotifiedSentAndStoredOnce) {
  configurations->setCrossWindowChannel([this](const CrossWindowChange& c) { sent.push_back(c); });
  configurations->setLocale(Locale("pt", "PT"));
  loop.runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(sent, (std::vector<CrossWindowChange>{{"app_configurations-locale", std::nullopt, "pt-PT"}}));
  EXPECT_EQ(stored(), std::optional<std::string>("pt-PT"));

  // The same locale again: nothing at all.
  configurations->setLocale(Locale("pt", "PT"));
  loop.runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(logged("UserPreferences", platform::logging::Level::FINE).size(), 2u);  // one write, one read
}

TEST_F(AppConfigurationsTest, PeerChangesApplyWithoutEcho) {
  configurations->setCrossWindowChannel([this](const CrossWindowChange& c) { sent.push_back(c); });
  const std::vector<CrossWindowChange> ignored = {
      {"menu_bar_always_visible", true, std::nullopt},
      {"app_configurations-locale", true, std::nullopt},
  };
  for (const auto& change : ignored) configurations->applyFromPeer(change);
  EXPECT_EQ(configurations->locale(), std::nullopt);
  EXPECT_EQ(configurations->localeOrDefault(), Locale("en", "GB"));

  configurations->applyFromPeer({"app_configurations-locale", std::nullopt, "pt-PT"});
  configurations->applyFromPeer({"app_configurations-locale", std::nullopt, "pt-PT"});
  loop.runUntilIdle();
  EXPECT_EQ(configurations->locale(), Locale("pt", "PT"));
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(AppConfigurationsTest, TheStoredLocaleIsLoadedAndAnnounced) {
  await(configurations->loadLocale());
  EXPECT_EQ(configurations->locale(), std::nullopt);
  EXPECT_EQ(notified, 1);  // notified even with nothing stored
  await(preferences->setString("Core", "app_configurations-locale", "pt"));
  await(configurations->loadLocale());
  EXPECT_EQ(configurations->locale(), Locale("pt"));
  EXPECT_EQ(notified, 2);
}

TEST(LocaleText, WritesAndReadsLanguageAndCountry) {
  const std::vector<std::pair<Locale, std::string>> forms = {
      {Locale("en", "GB"), "en-GB"}, {Locale("pt", "PT"), "pt-PT"}, {Locale("pt"), "pt"}, {Locale("de", ""), "de"}};
  for (const auto& [locale, text] : forms) EXPECT_EQ(localeText(locale), text);
  EXPECT_EQ(localeFromText("en-GB"), Locale("en", "GB"));
  EXPECT_EQ(localeFromText("pt"), Locale("pt"));
}

TEST(LocaleProvider, ResolvesToASupportedLocale) {
  const auto& provider = LocaleProvider::instance();
  EXPECT_EQ(provider.supportedLocales(), (std::vector<Locale>{Locale("en", "GB"), Locale("pt", "PT")}));
  const std::vector<std::pair<Locale, Locale>> cases = {
      {Locale("pt", "BR"), Locale("pt", "PT")}, {Locale("en", "US"), Locale("en", "GB")},
      {Locale("fr", "FR"), Locale("en", "GB")}, {Locale("pt", "PT"), Locale("pt", "PT")},
      {Locale("PT"), Locale("pt", "PT")},       {Locale(""), Locale("en", "GB")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(provider.resolve(in), out) << localeText(in);
  EXPECT_EQ(LocaleProvider::canonicalLanguage("iw"), "he");
}

TEST_F(AppConfigurationsTest, TheProviderChangesTheWindowsLocale) {
  locator.registerSingleton<AppConfigurations>(configurations);
  LocaleProvider::I().changeLocale(locator, Locale("pt", "PT"));
  EXPECT_EQ(configurations->locale(), Locale("pt", "PT"));
  loop.runUntilIdle();
}

}  // namespace
}  // namespace veltra::core
