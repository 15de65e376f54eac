#include <gtkmm.h>

#include "veltra/apps_builder/apps_builder.h"
#include "veltra/apps_builder/apps_builder_view.h"
#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/apps_builder/screens/screens_view.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"
#include "veltra/apps_builder/shared/unsaved_changes.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"

namespace veltra::apps_builder {

namespace {

constexpr std::uint32_t kWidgetsIcon = 0xE1BD;
constexpr std::uint32_t kWebAssetIcon = 0xE069;
constexpr std::uint32_t kMenuIcon = 0xE5D2;

}  // namespace

AppsBuilderView::AppsBuilderView(const AppsBuilderLocalizations& texts, std::function<void(const std::string&)> open)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24) {
  set_name("apps_builder_view");
  set_border_width(24);
  auto* heading = Gtk::make_managed<Gtk::Label>(texts.appsBuilder);
  heading->get_style_context()->add_class("headline-small");
  heading->set_halign(Gtk::ALIGN_START);
  pack_start(*heading, Gtk::PACK_SHRINK);
  // The module's two editors have routes of their own and no other way in: without these a user could never
  // reach them.
  if (open) {
    auto* editors = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    editors->set_halign(Gtk::ALIGN_START);
    auto addEditor = [&](const std::string& label, std::uint32_t icon, const char* key, std::string routeName) {
      auto* button = Gtk::make_managed<core::PrimaryIconButton>(
          label, core::IconData{icon, core::kOutlinedSymbolsFont, std::nullopt}, [open, routeName] { open(routeName); });
      button->set_name(key);
      editors->pack_start(*button, Gtk::PACK_SHRINK);
    };
    addEditor(texts.screens, kWebAssetIcon, "apps_builder_open_screens", kScreensRouteName);
    addEditor(texts.navigationBar, kMenuIcon, "apps_builder_open_navigation_bar", kNavigationBarRouteName);
    pack_start(*editors, Gtk::PACK_SHRINK);
  }
  show_all();
}

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  // 1. The module's page.
  platform::router::Route page;
  page.path = kAppsBuilderRoutePath;
  page.name = kAppsBuilderRouteName;
  page.builder = [locator](const platform::router::RouteState&) -> Gtk::Widget* {
    return Gtk::make_managed<AppsBuilderView>(*lookupAppsBuilderLocalizations(appsBuilderShownLocale(*locator)),
                                              [locator](const std::string& routeName) {
                                                if (!locator->isRegistered<platform::router::Router>()) return;
                                                locator->get<platform::router::Router>()->pushNamed(routeName).ignore();
                                              });
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(page)}));

  // 2. The module service.
  auto inner = std::make_shared<AppsBuilderServicePrivate>();
  mainLocator.registerLazySingleton<core::BaseService>(
      [inner] { return std::make_shared<AppsBuilderServicePublic>(inner); }, AppsBuilderService::serviceName);

  // 3. The texts.
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(core::Localization{
                       std::make_shared<AppsBuilderLocalizationsDelegate>(), kAppsBuilderLocalizationsName}));

  // 4. The rail entry, its label in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        auto texts = lookupAppsBuilderLocalizations(appsBuilderShownLocale(*locator));
        auto entry = std::make_shared<core::NavigationRailEntry>();
        entry->routeName = kAppsBuilderRouteName;
        entry->id = kAppsBuilderRailEntryId;
        entry->order = kAppsBuilderRailEntryOrder;
        entry->type = core::NavigationRailEntryType::menu;
        entry->label = texts->appsBuilder;
        entry->icon = core::IconData{kWidgetsIcon, core::kOutlinedSymbolsFont, std::nullopt};
        entry->selectedIcon = core::IconData{kWidgetsIcon, core::kFilledSymbolsFont, std::nullopt};
        return entry;
      },
      kAppsBuilderRailEntryId);

  // 5 and 6. The two editors.
  registerScreens(mainLocator);
  registerNavigationBar(mainLocator);
}

void registerScreens(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  // 1. The editor's route, its container published through one handle for the window's life.
  auto handle = std::make_shared<EditorHandle<ScreensBloc>>();
  platform::router::Route screens;
  screens.path = kScreensRoutePath;
  screens.name = kScreensRouteName;
  screens.builder = [locator, handle](const platform::router::RouteState&) -> Gtk::Widget* {
    return Gtk::make_managed<ScreensView>(ScreensServicePrivate::instance(*locator), handle, locator,
                                          appsBuilderShownLocale(*locator));
  };
  screens.onExit = [locator, handle](const platform::router::RouteState&) -> platform::async::Future<bool> {
    if (!handle->bloc || !handle->view) return platform::async::Future<bool>::value(true);
    return settleUnsavedScreenChanges(*handle->view, handle->viewAlive, handle->bloc,
                                      *lookupAppsBuilderLocalizations(appsBuilderShownLocale(*locator)));
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(screens)}));

  // 2. The service.
  auto shared = std::make_shared<std::shared_ptr<ScreensServicePublic>>();
  auto make = [shared, locator] {
    if (!*shared) *shared = std::make_shared<ScreensServicePublic>(ScreensServicePrivate::instance(*locator));
    return *shared;
  };
  mainLocator.registerLazySingleton<ScreensService>([make] { return make(); }, ScreensService::serviceName);
  mainLocator.registerLazySingleton<ScreensService>([make] { return make(); });
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, ScreensService::serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>([make] { return make(); },
                                                                    ScreensService::serviceName);
}

}  // namespace veltra::apps_builder
