#include "veltra/core/shared/services/locator_registry.h"

#include <gtest/gtest.h>

namespace veltra::core {
namespace {

using platform::locator::Locator;

struct Localization : Registable {
  explicit Localization(std::string n) : n(std::move(n)) {}
  std::string getLocatorInstanceName() const override { return n; }
  std::string n;
};

struct Entry {
  LocatorViewContext context;
  int serial;
};

struct TagsService : BaseService {
  explicit TagsService(int* made) { ++*made; }
  std::string moduleName() const override { return "tags"; }
  std::string getModuleShortName(const Locale&) const override { return "Tags"; }
};

TEST(LocatorRegistry, ListsTheNamesRegisteredThroughItPerTypeInOrder) {
  Locator locator;
  locator.registerSingleton<Localization>(std::make_shared<Localization>("plain"), "plain");
  EXPECT_EQ(LocatorRegistry::getAllByType<Localization>(locator), std::nullopt);

  auto pt = std::make_shared<Localization>("dossierLocalization");
  auto en = std::make_shared<Localization>("tagsLocalization");
  LocatorRegistry::registerSingletonWithType<Localization>(locator, pt);
  LocatorRegistry::registerSingletonWithType<Localization>(locator, en);
  EXPECT_EQ(LocatorRegistry::getAllByType<Localization>(locator),
            (std::vector<std::string>{"dossierLocalization", "tagsLocalization"}));
  EXPECT_EQ(locator.get<Localization>("tagsLocalization"), en);
  // Listed by the type it was registered as.
  EXPECT_EQ(LocatorRegistry::getAllByType<Registable>(locator), std::nullopt);
  LocatorRegistry::registerSingletonWithType(locator, std::static_pointer_cast<Registable>(pt));
  EXPECT_EQ(LocatorRegistry::getAllByType(locator), std::vector<std::string>{"dossierLocalization"});

  // Each window has its own registry.
  Locator other;
  EXPECT_EQ(LocatorRegistry::getAllByType<Localization>(other), std::nullopt);
}

TEST(LocatorRegistry, FactoriesWithAViewContextMakeANewObjectPerLookup) {
  Locator locator;
  int serial = 0;
  LocatorRegistry::registerFactoryParamWithType<Entry>(
      locator, [&](LocatorViewContext context) { return std::make_shared<Entry>(Entry{context, ++serial}); },
      "dataImporter");
  EXPECT_EQ(LocatorRegistry::getAllByType<Entry>(locator), std::vector<std::string>{"dataImporter"});
  auto* context = reinterpret_cast<Gtk::Widget*>(0x10);
  auto first = locator.getWithParams<Entry, LocatorViewContext, std::any>(context, {}, "dataImporter");
  auto second = locator.get<Entry>("dataImporter");
  EXPECT_EQ(first->context, context);
  EXPECT_EQ(second->context, nullptr);
  EXPECT_EQ(first->serial, 1);
  EXPECT_EQ(second->serial, 2);
}

TEST(LocatorRegistry, AServiceUnderANameAndATypeIsOneObjectMadeOnFirstLookup) {
  Locator locator;
  locator.setAllowMultipleUnnamed(true);
  int made = 0;
  LocatorRegistry::registerLazyService<TagsService>(locator, [&] { return std::make_shared<TagsService>(&made); },
                                                    "service-tags");
  EXPECT_EQ(made, 0);
  auto byName = locator.get<BaseService>("service-tags");
  auto byType = locator.get<TagsService>();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(byName.get(), static_cast<BaseService*>(byType.get()));

  int madeNamed = 0;
  LocatorRegistry::registerLazyNamedAndTyped<TagsService>(
      locator, [&] { return std::make_shared<TagsService>(&madeNamed); }, "tagsHelper");
  auto typed = locator.getAll<TagsService>();
  auto named = locator.get<TagsService>("tagsHelper");
  EXPECT_EQ(madeNamed, 1);
  EXPECT_EQ(typed.back(), named);
}

}  // namespace
}  // namespace veltra::core
