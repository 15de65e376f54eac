#include "veltra/apps_builder/navigation_bar/navigation_bar_service.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::apps_builder {

namespace {

constexpr const char* kNavigationPrivateServiceName = "navigation-bar-private-service";

// One icon: its coordinate, its file made available here (downloaded when only the server has it), its asset and
// bytes; none when any of them cannot be had.
Future<std::optional<EntryIconData>> loadNavigationIcon(platform::locator::Locator* locator, Tsid coordinateId) {
  auto references = locator->get<artifacts_references::ReferencesService>();
  auto reading = references->getArtifactCoordinateById(coordinateId);
  auto coordinate = co_await reading;
  if (!coordinate) co_return std::nullopt;
  using Assets = assets_manager::AssetsManagerServiceInterface;
  if (!locator->isRegistered<core::BaseServiceWithArtifacts>(Assets::serviceName)) co_return std::nullopt;
  auto assets = std::dynamic_pointer_cast<Assets>(locator->get<core::BaseServiceWithArtifacts>(Assets::serviceName));
  if (!assets) co_return std::nullopt;
  try {
    co_await assets->getAssetLocationByCoordinateId(coordinateId);
  } catch (...) {
    co_return std::nullopt;
  }
  auto asset = co_await assets->getArtifactByCoordinateId(coordinateId);
  if (!asset) co_return std::nullopt;
  auto bytes = co_await assets->getAssetBytesByCoordinateId(coordinateId);
  co_return EntryIconData{*asset, *coordinate, bytes};
}

std::shared_ptr<NavigationBarServicePrivate> makeNavigationService(platform::locator::Locator* locator) {
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
  NavigationBarServicePrivate::Dependencies deps;
  deps.repository = std::make_shared<NavigationBarRepository>(executor, locator);
  deps.references = locator->get<artifacts_references::ReferencesService>();
  deps.loadIcon = [locator](Tsid id) { return loadNavigationIcon(locator, id); };
  return std::make_shared<NavigationBarServicePrivate>(std::move(deps));
}

}  // namespace

std::shared_ptr<NavigationBarServicePrivate> NavigationBarServicePrivate::instance(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  if (!mainLocator.isRegistered<NavigationBarServicePrivate>(kNavigationPrivateServiceName)) {
    mainLocator.registerLazySingleton<NavigationBarServicePrivate>([locator] { return makeNavigationService(locator); },
                                                                   kNavigationPrivateServiceName);
  }
  return mainLocator.get<NavigationBarServicePrivate>(kNavigationPrivateServiceName);
}

}  // namespace veltra::apps_builder
