#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/calendar/calendar_service.h"
#include "veltra/calendar/calendar_view.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/persistence/id_generator/local_id_generator.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::calendar {

namespace {

constexpr const char* kPrivateServiceName = "calendar-private-service";

std::shared_ptr<CalendarServicePrivate> makeService(platform::locator::Locator* locator) {
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
  std::shared_ptr<persistence::IdGenerator> ids;
  if (locator->isRegistered<persistence::IdGenerator>()) ids = locator->get<persistence::IdGenerator>();
  else ids = std::make_shared<persistence::LocalIdGenerator>();
  std::function<Tsid()> currentUser = [locator] { return core::currentUserIdFrom(*locator); };
  std::shared_ptr<core::EventBroker> broker;
  if (locator->isRegistered<core::EventBroker>()) broker = locator->get<core::EventBroker>();
  CalendarServicePrivate::Dependencies deps;
  deps.repository = std::make_shared<CalendarRepository>(executor, ids, locator, currentUser, broker);
  deps.references = locator->get<artifacts_references::ReferencesService>();
  deps.broker = broker;
  deps.currentUserId = currentUser;
  deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
    if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return locator->get<core::AppConfigurations>()->locale();
  };
  deps.effectivePermissions = [locator](std::vector<Tsid> coordinates) {
    using Granted = CalendarServicePrivate::Granted;
    using Access = authentication_controller::AuthenticationManagementService;
    if (!locator->isRegistered<Access>(Access::serviceName)) return Future<Granted>::value(Granted{});
    return locator->get<Access>(Access::serviceName)->getEffectivePermissionsForArtifacts(std::move(coordinates));
  };
  return std::make_shared<CalendarServicePrivate>(std::move(deps));
}

core::Locale shownLocale(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}

}  // namespace

std::shared_ptr<CalendarServicePrivate> CalendarServicePrivate::instance(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  if (!mainLocator.isRegistered<CalendarServicePrivate>(kPrivateServiceName)) {
    mainLocator.registerLazySingleton<CalendarServicePrivate>([locator] { return makeService(locator); },
                                                              kPrivateServiceName);
  }
  return mainLocator.get<CalendarServicePrivate>(kPrivateServiceName);
}

core::NavigationRailEntry calendarRailEntry(const core::Locale& locale) {
  auto texts = lookupCalendarLocalizations(locale);
  core::NavigationRailEntry entry;
  entry.routeName = kCalendarRouteName;
  entry.id = kCalendarRailEntryId;
  entry.order = kCalendarRailEntryOrder;
  entry.type = core::NavigationRailEntryType::application;
  entry.label = texts->calendar();
  entry.title = texts->calendar();
  entry.description = texts->description();
  entry.image = core::AssetImage{"assets/images/calendar.png", std::string("calendar")};
  return entry;
}

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  // 1. The route; the page is made when the route is shown, the window's services being registered by then.
  auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  platform::router::Route page;
  page.path = kCalendarRoutePath;
  page.name = kCalendarRouteName;
  page.builder = [locator, storage](const platform::router::RouteState&) -> Gtk::Widget* {
    std::shared_ptr<platform::bloc::HydratedStorage> windowStorage = storage;
    if (locator->isRegistered<platform::bloc::HydratedStorage>()) {
      windowStorage = locator->get<platform::bloc::HydratedStorage>();
    }
    return buildCalendarView(CalendarServicePrivate::instance(*locator), windowStorage, shownLocale(*locator));
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(page)}));

  // 2. The texts.
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(core::Localization{
                       std::make_shared<CalendarLocalizationsDelegate>(), kCalendarLocalizationsName}));

  // 3 and 5. The public service, over the window's one private service.
  auto shared = std::make_shared<std::shared_ptr<CalendarServicePublic>>();
  auto make = [shared, locator] {
    if (!*shared) *shared = std::make_shared<CalendarServicePublic>(CalendarServicePrivate::instance(*locator));
    return *shared;
  };
  mainLocator.registerLazySingleton<CalendarService>([make] { return make(); }, CalendarService::serviceName);
  mainLocator.registerLazySingleton<CalendarService>([make] { return make(); });
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, CalendarService::serviceName);

  // 4. The rail entry, its label in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(calendarRailEntry(shownLocale(*locator)));
      },
      kCalendarRailEntryId);

  // 6. The place other modules call back once they created an artifact from a time slot.
  auto location = std::make_shared<std::shared_ptr<CalendarLocationThatSupportsActionsForRelatedArtifacts>>();
  auto makeLocation = [location, locator] {
    if (!*location) {
      *location = std::make_shared<CalendarLocationThatSupportsActionsForRelatedArtifacts>(
          CalendarServicePrivate::instance(*locator));
    }
    return *location;
  };
  mainLocator.registerLazySingleton<core::LocationThatSupportsActionsForRelatedArtifacts>(
      [makeLocation] { return makeLocation(); }, core::kCalendarRelatedArtifactsLocation);
  mainLocator.registerLazySingleton<CalendarLocationThatSupportsActionsForRelatedArtifacts>(
      [makeLocation] { return makeLocation(); }, core::kCalendarRelatedArtifactsLocation);
}

}  // namespace veltra::calendar
