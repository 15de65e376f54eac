#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/core_localizations_delegate.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/l10n/registered_localizations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::core {
namespace {

TEST(CoreLocalizations, LookupGoesByCanonicalLanguageOnly) {
  struct Case {
    Locale locale;
    const char* localeName;
    const char* search;
  };
  const std::vector<Case> cases{
      {Locale("pt", "BR"), "pt", "Pesquisar"},
      {Locale("pt", "PT"), "pt", "Pesquisar"},
      {Locale("en", "US"), "en", "Search"},
      {Locale("en"), "en", "Search"},
      {Locale("EN", "GB"), "en", "Search"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(localeToString(c.locale));
    auto texts = lookupCoreLocalizations(c.locale);
    EXPECT_EQ(texts->localeName(), c.localeName);
    EXPECT_EQ(texts->search(), c.search);
  }
  for (const Locale& unsupported : {Locale("fr", "FR"), Locale("iw"), Locale("")}) {
    try {
      lookupCoreLocalizations(unsupported);
      ADD_FAILURE() << localeToString(unsupported) << " was accepted";
    } catch (const UnsupportedLocaleError& e) {
      std::string expected =
          "CoreLocalizations.delegate failed to load unsupported locale \"" + localeToString(unsupported) + "\"";
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    }
  }
}

TEST(CoreLocalizations, TextsOfBothLanguages) {
  auto en = lookupCoreLocalizations(Locale("en"));
  auto pt = lookupCoreLocalizations(Locale("pt"));
  EXPECT_EQ(en->createItem("Goalkeepers"), "Create \"Goalkeepers\"");
  EXPECT_EQ(pt->createItem("Guarda-redes"), "Criar \"Guarda-redes\"");
  EXPECT_EQ(en->or_(), "or");
  EXPECT_EQ(pt->maintenanceMode(),
            "O modo online não está disponível neste momento, porque a aplicação está em manutenção!");
  EXPECT_EQ(pt->selectAll(), "Selecionar tudo");
  EXPECT_EQ(en->maximizeWindowToContinue(), "Maximise the window to continue");
  // Keys looked up by name at run time.
  EXPECT_EQ(pt->textByKey("name"), "Nome");
  EXPECT_EQ(en->textByKey("table"), "Table");
  EXPECT_EQ(pt->textByKey("or"), "ou");
  EXPECT_EQ(en->textByKey("nonexistent"), std::nullopt);
  // Every key has a text in both languages, and the two differ where the words do.
  for (const char* key : {"search", "name", "others", "keyboardShortcuts", "languageName", "languageShortName"}) {
    ASSERT_TRUE(en->textByKey(key)) << key;
    ASSERT_TRUE(pt->textByKey(key)) << key;
    EXPECT_NE(*en->textByKey(key), *pt->textByKey(key)) << key;
  }
}

TEST(LocaleHelpers, StringFormsAndNames) {
  EXPECT_EQ(convertToString(Locale("pt", "PT")), "pt-PT");
  EXPECT_EQ(convertToString(Locale("en", "")), "en");
  EXPECT_EQ(convertToString(Locale("en")), "en");
  EXPECT_EQ(convertToString(Locale("iw", "BU")), "he-MM");
  EXPECT_EQ(convertToString(Locale("in", "ZR")), "id-CD");
  EXPECT_EQ(localeFromString("pt-PT"), Locale("pt", "PT"));
  EXPECT_EQ(localeFromString("en"), Locale("en"));
  EXPECT_EQ(localeFromString("en-GB-oxendict"), Locale("en", "GB"));
  EXPECT_EQ(localeFlagAsset(Locale("pt", "PT")), "assets/flags/pt-PT.svg");
  EXPECT_EQ(localeName(Locale("pt", "PT")), "Português");
  EXPECT_EQ(localeShortName(Locale("en", "GB")), "ENG");
  EXPECT_THROW(localeName(Locale("de")), UnsupportedLocaleError);
}

struct DelegateTest : platform::async::testing::LoopFixture {};

TEST_F(DelegateTest, LoadsAtOnceAndFindsTheTextsOfAView) {
  CoreLocalizationsDelegate delegate;
  EXPECT_TRUE(delegate.isSupported(Locale("pt", "BR")));
  EXPECT_FALSE(delegate.isSupported(Locale("es", "ES")));
  EXPECT_FALSE(delegate.shouldReload());
  auto loaded = delegate.load(Locale("pt", "PT"));
  EXPECT_TRUE(loaded.isCompleted());
  EXPECT_EQ(loaded.result()->localeName(), "pt");
  auto refused = delegate.load(Locale("fr"));
  EXPECT_THROW(await(refused), UnsupportedLocaleError);

  LoadedLocalizations view;
  EXPECT_EQ(coreLocalizationsOf(view), nullptr);
  EXPECT_THROW(l10n(view), std::logic_error);
  auto erased = await(delegate.loadErased(Locale("en")));
  view.addErased(delegate.type(), erased);
  EXPECT_EQ(l10n(view).close(), "Close");

  Localization record{std::make_shared<CoreLocalizationsDelegate>(), "CoreLocalizations"};
  EXPECT_EQ(record.delegate->type(), std::type_index(typeid(CoreLocalizations)));
}

// A module's texts, as a module registers them; English only.
struct ModuleTexts {
  std::string title;
};
class ModuleTextsDelegate final : public LocalizationsDelegate<ModuleTexts> {
 public:
  bool isSupported(const Locale& locale) const override { return canonicalLanguageCode(locale.languageCode) == "en"; }
  platform::async::Future<std::shared_ptr<const ModuleTexts>> load(const Locale&) const override {
    return platform::async::Future<std::shared_ptr<const ModuleTexts>>::value(
        std::make_shared<const ModuleTexts>(ModuleTexts{"Create project"}));
  }
};

TEST_F(DelegateTest, TheWindowsTextsGainEveryRegisteredModulesOwnForItsLanguage) {
  platform::locator::Locator locator;
  LocatorRegistry::registerSingletonWithType<Localization>(
      locator, std::make_shared<Localization>(Localization{std::make_shared<ModuleTextsDelegate>(), "ModuleTexts"}));
  for (const auto& [locale, found] : std::vector<std::pair<Locale, bool>>{{Locale("en", "GB"), true},
                                                                        {Locale("pt", "PT"), false}}) {
    SCOPED_TRACE(locale.languageCode);
    auto view = std::make_shared<LoadedLocalizations>();
    view->add<CoreLocalizations>(lookupCoreLocalizations(locale));
    addRegisteredLocalizations(locator, locale, view);
    loop.runUntilIdle();
    auto texts = view->get<ModuleTexts>();
    ASSERT_EQ(texts != nullptr, found);
    if (found) EXPECT_EQ(texts->title, "Create project");
    EXPECT_NE(coreLocalizationsOf(*view), nullptr) << "the core's texts stay";
  }
  // A window without registered records keeps what it has.
  platform::locator::Locator empty;
  auto view = std::make_shared<LoadedLocalizations>();
  addRegisteredLocalizations(empty, Locale("en"), view);
  loop.runUntilIdle();
  EXPECT_EQ(view->get<ModuleTexts>(), nullptr);
}

}  // namespace
}  // namespace veltra::core
