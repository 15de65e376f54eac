#include "veltra/data_importer/data_importer.h"

#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/data_importer/data_importer_view.h"
#include "veltra/platform/locator/locator.h"
#include "window_locale.h"

namespace veltra::data_importer {

std::shared_ptr<core::AppConfigurations> appConfigurationsOf(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return nullptr;
  return locator.get<core::AppConfigurations>();
}

core::Locale shownLocale(const core::AppConfigurations* configurations) {
  core::Locale locale = configurations ? configurations->localeOrDefault() : core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locale);
}

std::shared_ptr<const DataImporterLocalizations> lookupDataImporterLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const DataImporterLocalizationsEn>();
  static const auto portuguese = std::make_shared<const DataImporterLocalizationsPt>();
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw UnsupportedLocaleError("DataImporterLocalizations.delegate failed to load unsupported locale \"" +
                               core::localeToString(locale) + "\"");
}

std::shared_ptr<const DataImporterLocalizations> DataImporterLocalizations::of(
    const core::LoadedLocalizations& context) {
  return context.get<DataImporterLocalizations>();
}

const DataImporterLocalizations& dataImporterL10n(const core::LoadedLocalizations& context) {
  auto found = DataImporterLocalizations::of(context);
  if (!found) throw std::logic_error("No DataImporterLocalizations are loaded for this view");
  return *found;
}

bool DataImporterLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const DataImporterLocalizations>> DataImporterLocalizationsDelegate::load(
    const core::Locale& locale) const {
  using Result = platform::async::Future<std::shared_ptr<const DataImporterLocalizations>>;
  try {
    return Result::value(lookupDataImporterLocalizations(locale));
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

platform::router::RouteList buildRoutes(platform::locator::Locator& locator) {
  platform::router::Route page;
  page.path = kRoutePath;
  page.name = kRouteName;
  // The locator outlives the routes registered in it; the settings are looked up when the page is made, since
  // the core may register them after the routes are built.
  page.builder = [&locator](const platform::router::RouteState&) -> Gtk::Widget* {
    return buildDataImporterView(appConfigurationsOf(locator));
  };
  return {std::move(page)};
}

core::NavigationRailEntry makeRailEntry(const core::Locale& locale) {
  core::NavigationRailEntry entry;
  entry.routeName = kRouteName;
  entry.id = kRailEntryId;
  entry.order = kRailEntryOrder;
  entry.type = core::NavigationRailEntryType::menu;
  entry.label = lookupDataImporterLocalizations(locale)->moduleName();
  entry.icon = core::outlinedUploadFileIcon();
  entry.selectedIcon = core::filledUploadFileIcon();
  return entry;
}

void registerPackage(platform::locator::Locator& mainLocator) {
  // 1. The routes, which the shell collects from every module.
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(buildRoutes(mainLocator)));

  // 2. One instance behind every name, so that nothing is made twice.
  auto shared = std::make_shared<std::shared_ptr<DataImporterServicePublic>>();
  auto make = [shared] {
    if (!*shared) *shared = std::make_shared<DataImporterServicePublic>(std::make_shared<DataImporterServicePrivate>());
    return *shared;
  };
  core::LocatorRegistry::registerLazyService<DataImporterService>(mainLocator, make, DataImporterService::serviceName());

  // 3. The texts.
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(core::Localization{
                       std::make_shared<DataImporterLocalizationsDelegate>(), kLocalizationsName}));

  // 4. The rail entry, made anew for every lookup so that its label follows the current language. The view
  // context carries no language of its own; the window's settings do.
  auto* locator = &mainLocator;
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        auto configurations = appConfigurationsOf(*locator);
        return std::make_shared<core::NavigationRailEntry>(makeRailEntry(shownLocale(configurations.get())));
      },
      kRailEntryId);
}

}  // namespace veltra::data_importer
