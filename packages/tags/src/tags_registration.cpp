#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/router/router.h"
#include "veltra/tags/tags_manager_view.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"

namespace veltra::tags {

namespace {

Future<void> storeOwnerPermission(std::shared_ptr<persistence::DatabaseExecutor> executor, Tsid coordinate, Tsid user) {
  static platform::tsid::TsidGenerator ids;
  // Owner rights only for the artifact whose insertion asks, from inside its transaction.
  if (persistence::artifactBeingCreated() != coordinate || !executor->insideTransaction()) {
    throw std::runtime_error("Owner permissions are written only for an artifact being created");
  }
  persistence::ArtifactPermission permission;
  permission.id = ids.next();
  permission.artifactCoordinateId = coordinate;
  permission.targetType = persistence::PermissionTargetType::user;
  permission.targetId = user;
  permission.permissions = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit,
                            persistence::ArtifactPermissionType::share};
  // Joins the transaction of the insertion that asks for it.
  std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
      [permission](std::shared_ptr<persistence::DatabaseHandle> db) {
        return db->accessObject<persistence::PermissionsDao>()->createOwnerPermission(permission);
      };
  co_await executor->transaction<std::int64_t>(std::move(insert));
}

}  // namespace

void ensureOwnerPermissionsFactory(platform::locator::Locator& mainLocator,
                                   std::shared_ptr<persistence::DatabaseExecutor> given) {
  if (mainLocator.isRegistered<Future<void>>(persistence::kCreatePermissionsName)) return;
  auto executor = std::make_shared<std::shared_ptr<persistence::DatabaseExecutor>>(std::move(given));
  auto* locator = &mainLocator;
  mainLocator.registerFactoryParam<Future<void>, Tsid, Tsid>(
      [executor, locator](Tsid coordinate, Tsid user) {
        if (!*executor) {
          *executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
        }
        return std::make_shared<Future<void>>(storeOwnerPermission(*executor, coordinate, user));
      },
      persistence::kCreatePermissionsName);
}

core::NavigationRailEntry tagsRailEntry(const core::Locale& locale) {
  core::NavigationRailEntry entry;
  entry.routeName = kTagsRouteName;
  entry.id = kTagsRailEntryId;
  entry.order = kTagsRailEntryOrder;
  entry.type = core::NavigationRailEntryType::menu;
  entry.label = lookupTagsLocalizations(locale)->tags();
  // The "tag" symbol.
  entry.icon = core::IconData{0xE9EF, core::kOutlinedSymbolsFont, std::nullopt};
  entry.selectedIcon = core::IconData{0xE9EF, core::kFilledSymbolsFont, std::nullopt};
  return entry;
}

namespace {
core::Locale shownLocale(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}
}  // namespace

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  // 1. The route; the page is made when the route is shown, the window's services being registered by then.
  auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  platform::router::Route page;
  page.path = kTagsRoutePath;
  page.name = kTagsRouteName;
  page.builder = [locator, storage](const platform::router::RouteState&) -> Gtk::Widget* {
    std::shared_ptr<platform::bloc::HydratedStorage> windowStorage = storage;
    if (locator->isRegistered<platform::bloc::HydratedStorage>()) {
      windowStorage = locator->get<platform::bloc::HydratedStorage>();
    }
    return buildTagsManagerView(TagsServicePrivate::instance(*locator), windowStorage, shownLocale(*locator));
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(page)}));

  auto shared = std::make_shared<std::shared_ptr<TagsServicePublic>>();
  auto make = [shared, locator] {
    if (!*shared) *shared = std::make_shared<TagsServicePublic>(TagsServicePrivate::instance(*locator));
    return *shared;
  };
  mainLocator.registerLazySingleton<TagsService>([make] { return make(); }, TagsService::serviceName);
  mainLocator.registerLazySingleton<TagsService>([make] { return make(); });
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, TagsService::serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>([make] { return make(); }, TagsService::serviceName);

  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(
                       core::Localization{std::make_shared<TagsLocalizationsDelegate>(), kTagsLocalizationsName}));
  ensureOwnerPermissionsFactory(mainLocator);

  // 4. The rail entry, its label in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(tagsRailEntry(shownLocale(*locator)));
      },
      kTagsRailEntryId);
}

}  // namespace veltra::tags
