// The data importer's entry: its name in each language, one service behind its names, its registrations, its
// rail entry and its route.

#include <gtest/gtest.h>

#include "support/fake_app_configurations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/data_importer/data_importer.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"

namespace veltra::data_importer {
namespace {

using core::Locale;
using core::NavigationRailEntry;
using platform::router::RouteList;

TEST(DataImporterTest, TheModuleIsNamedInTheLocalesLanguageOnly) {
  platform::locator::Locator locator;
  registerPackage(locator);
  // By its type without a name, and among the module services by its name.
  auto service = locator.get<DataImporterService>();
  EXPECT_EQ(service, locator.get<core::BaseService>("service-data_importer"));
  EXPECT_EQ(service->moduleName(), "data_importer");
  struct Case {
    core::Locale locale;
    std::string name;
  };
  for (auto& c : std::vector<Case>{{core::Locale("en"), "Data Importer"},
                                   {core::Locale("en", std::string("GB")), "Data Importer"},
                                   {core::Locale("pt", std::string("PT")), "Importador de Dados"}}) {
    EXPECT_EQ(service->getModuleShortName(c.locale), c.name);
  }
  EXPECT_THROW(service->getModuleShortName(core::Locale("de")), UnsupportedLocaleError);
}

TEST(DataImporterLocalizationsTest, TheLanguageAloneChoosesTheTexts) {
  struct Case {
    Locale locale;
    std::string localeName;
    std::string moduleName;
  };
  for (const auto& c : std::vector<Case>{{Locale("en", "US"), "en", "Data Importer"},
                                         {Locale("pt", "BR"), "pt", "Importador de Dados"},
                                         {Locale("pt"), "pt", "Importador de Dados"}}) {
    SCOPED_TRACE(c.locale.languageCode);
    auto texts = lookupDataImporterLocalizations(c.locale);
    EXPECT_EQ(texts->localeName(), c.localeName);
    EXPECT_EQ(texts->moduleName(), c.moduleName);
  }
  try {
    lookupDataImporterLocalizations(Locale("fr", "FR"));
    ADD_FAILURE() << "French was found";
  } catch (const core::UnsupportedLocaleError& e) {
    EXPECT_STREQ(e.what(), "DataImporterLocalizations.delegate failed to load unsupported locale \"fr_FR\"");
  }
}

TEST(DataImporterLocalizationsTest, TheDelegateLoadsAtOnceAndViewsFindWhatWasLoaded) {
  DataImporterLocalizationsDelegate delegate;
  EXPECT_TRUE(delegate.isSupported(Locale("pt", "PT")));
  EXPECT_TRUE(delegate.isSupported(Locale("en")));
  EXPECT_FALSE(delegate.isSupported(Locale("fr")));
  EXPECT_FALSE(delegate.shouldReload());
  EXPECT_EQ(delegate.type(), std::type_index(typeid(DataImporterLocalizations)));

  auto loaded = delegate.load(Locale("pt", "PT"));
  ASSERT_TRUE(loaded.isCompleted());
  EXPECT_EQ(loaded.result()->moduleName(), "Importador de Dados");
  auto refused = delegate.load(Locale("fr"));
  ASSERT_TRUE(refused.isCompleted());
  EXPECT_TRUE(refused.hasError());
  refused.ignore();

  core::LoadedLocalizations view;
  EXPECT_EQ(DataImporterLocalizations::of(view), nullptr);
  EXPECT_THROW(dataImporterL10n(view), std::logic_error);
  view.add<DataImporterLocalizations>(loaded.result());
  EXPECT_EQ(dataImporterL10n(view).moduleName(), "Importador de Dados");
}

struct RegisteredFixture : ::testing::Test {
  platform::locator::Locator locator;
  std::shared_ptr<testing::FakeAppConfigurations> configurations = std::make_shared<testing::FakeAppConfigurations>();

  RegisteredFixture() {
    // As the shell configures it: every module adds an unnamed route list.
    locator.setAllowMultipleUnnamed(true);
    locator.registerSingleton<core::AppConfigurations>(configurations);
  }

  static NavigationRailEntry entryOf(platform::locator::Locator& from, const std::string& name) {
    return *from.getWithParams<NavigationRailEntry, core::LocatorViewContext, std::any>(nullptr, {}, name);
  }
  NavigationRailEntry railEntry() { return entryOf(locator, kRailEntryId); }

  // Another module's entry, registered the same way.
  void registerEntry(const std::string& id, std::int64_t order) {
    core::LocatorRegistry::registerFactoryParamWithType<NavigationRailEntry>(
        locator,
        [id, order](core::LocatorViewContext) {
          NavigationRailEntry entry;
          entry.id = id;
          entry.routeName = "other-" + id;
          entry.order = order;
          return std::make_shared<NavigationRailEntry>(entry);
        },
        id);
  }
};

TEST_F(RegisteredFixture, RegistrationMakesTheRoutesTextsAndRailEntryKnown) {
  RouteList earlier{platform::router::Route{"/applications", "Veltra-applications", {}, {}, {}, {}}};
  locator.registerSingleton<RouteList>(std::make_shared<RouteList>(earlier));
  registerPackage(locator);

  auto lists = locator.getAll<RouteList>();
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[1]->size(), 1u);
  EXPECT_EQ((*lists[1])[0].path, "/data-importer");
  EXPECT_EQ((*lists[1])[0].name, std::optional<std::string>("data_importer-data-importer"));
  EXPECT_TRUE((*lists[1])[0].builder);

  // The root view finds the record by listing the type and looking each name up.
  auto names = core::LocatorRegistry::getAllByType<core::Localization>(locator);
  ASSERT_EQ(names, std::optional<std::vector<std::string>>(std::vector<std::string>{"DataImporterLocalizations"}));
  auto record = locator.get<core::Localization>("DataImporterLocalizations");
  EXPECT_EQ(record->name, "DataImporterLocalizations");
  ASSERT_NE(record->delegate, nullptr);
  EXPECT_EQ(record->delegate->type(), std::type_index(typeid(DataImporterLocalizations)));

  EXPECT_EQ(core::LocatorRegistry::getAllByType<NavigationRailEntry>(locator),
            std::optional<std::vector<std::string>>(std::vector<std::string>{"dataImporter"}));
}

TEST_F(RegisteredFixture, TheRailEntryIsAMenuEntryWhoseLabelFollowsTheCurrentLanguage) {
  registerPackage(locator);
  NavigationRailEntry entry = railEntry();
  EXPECT_EQ(entry.id, "dataImporter");
  EXPECT_EQ(entry.routeName, "data_importer-data-importer");
  EXPECT_EQ(entry.order, 99);
  EXPECT_EQ(entry.type, core::NavigationRailEntryType::menu);
  EXPECT_TRUE(core::showsInRail(entry));
  EXPECT_FALSE(core::showsInApplicationsGrid(entry));
  const core::IconData outlined{0xE9FC, core::kOutlinedSymbolsFont, std::nullopt};
  const core::IconData filled{0xE9FC, core::kFilledSymbolsFont, std::nullopt};
  EXPECT_EQ(entry.icon, outlined);
  EXPECT_EQ(entry.selectedIcon, filled);
  EXPECT_FALSE(entry.title || entry.description || entry.image);

  struct Case {
    std::optional<Locale> locale;
    std::string label;
  };
  // No locale yet: English. A language without texts settles on English as the views do.
  for (const auto& c : std::vector<Case>{{std::nullopt, "Data Importer"},
                                         {Locale("pt", "PT"), "Importador de Dados"},
                                         {Locale("en", "GB"), "Data Importer"},
                                         {Locale("pt", "BR"), "Importador de Dados"},
                                         {Locale("de", "DE"), "Data Importer"}}) {
    if (c.locale) configurations->setLocale(*c.locale);
    EXPECT_EQ(railEntry().label, c.label);
  }

  // Before the core registers the window's settings, the entry is still made, in English.
  platform::locator::Locator bare;
  registerPackage(bare);
  EXPECT_EQ(entryOf(bare, kRailEntryId).label, "Data Importer");
}

TEST_F(RegisteredFixture, TheRailEntrySortsAfterEveryEntryBelowNinetyNine) {
  registerEntry("applications", 0);
  registerEntry("late", 99);  // registered earlier with the same order: stays before
  registerPackage(locator);
  registerEntry("dossier", 13);
  registerEntry("calendar", 2);
  registerEntry("almostLast", 98);

  std::vector<NavigationRailEntry> entries;
  auto names = core::LocatorRegistry::getAllByType<NavigationRailEntry>(locator);
  ASSERT_TRUE(names);
  for (const auto& name : *names) {
    entries.push_back(entryOf(locator, name));
  }
  std::vector<std::string> ids;
  for (const auto& entry : core::orderedEntries(entries)) ids.push_back(entry.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"applications", "calendar", "dossier", "almostLast", "late", "dataImporter"}));
}

struct DataImporterRouteTest : platform::async::testing::LoopFixture {};

TEST_F(DataImporterRouteTest, TheRouteResolvesByPathAndByNameAmongOtherModulesRoutes) {
  platform::locator::Locator locator;
  locator.setAllowMultipleUnnamed(true);
  locator.registerSingleton<RouteList>(std::make_shared<RouteList>(
      RouteList{platform::router::Route{"/applications", "Veltra-applications", {}, {}, {}, {}}}));
  registerPackage(locator);

  // The shell puts every module's routes inside one grouping route.
  platform::router::Route shell;
  for (const auto& list : locator.getAll<RouteList>()) {
    shell.routes.insert(shell.routes.end(), list->begin(), list->end());
  }
  auto router = platform::router::Router::create({shell});

  EXPECT_EQ(router->namedLocation(kRouteName), "/data-importer");
  auto found = router->match("/data-importer");
  EXPECT_EQ(found.state.name, std::optional<std::string>(kRouteName));
  EXPECT_EQ(found.chain.size(), 2u);
  EXPECT_TRUE(found.route().builder);
  EXPECT_TRUE(await(router->goNamed(kRouteName)));
  EXPECT_EQ(router->current()->state.uri, "/data-importer");
  EXPECT_THROW(router->match("/data-importer/x"), platform::router::RouteNotFoundError);
}

}  // namespace
}  // namespace veltra::data_importer
