#include "veltra/core/shared/services/core_registration.h"

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/http_requests/internet_connection_checker.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::core {

using platform::async::Future;

namespace {

void registerAll(platform::locator::Locator* l, CorePackageOptions options) {
  auto preferences = options.preferences ? options.preferences : std::make_shared<UserPreferences>();
  WindowRole role = currentWindowRole();

  // 1. The broker first: every later service subscribes to it in its constructor.
  auto broker = makeEventBroker();
  l->registerSingleton<EventBroker>(broker);

  // 2. The status checker over the unauthenticated client that the start-up registered.
  auto client = l->get<platform::http::HttpClient>(kUnauthenticatedHttpClientName);
  auto configurations = l->get<ConfigurationsService>();
  InternetConnectionCheckerImp::BackendConfig backend = [configurations] {
    return configurations->getConfigs("backend");
  };
  bool host = role == WindowRole::host;
  auto checker = InternetConnectionCheckerImp::create(client, backend, host,
                                                      host ? options.startupStatus : std::nullopt);
  l->registerSingleton<InternetConnectionChecker>(checker);

  // 3. The modes; the main window's subscribe to the checker and the broker at once, which starts the polling.
  std::shared_ptr<ApplicationModes> modes;
  if (host) {
    modes = HostApplicationModes::create(*l, broker, checker, options.startupStatus, preferences);
  } else {
    modes = SecondaryApplicationModes::create(*l, broker, preferences);
  }
  l->registerSingleton<ApplicationModes>(modes);

  // 4. The authenticated client's manager: it subscribes to the broker and makes its first client.
  // Its registration completes at once; its result is taken here so that the order holds without waiting.
  auto manager = HttpClients::registerAuthenticatedHttpClient(*l);
  if (!manager.isCompleted()) throw std::logic_error("The authenticated client's manager was not registered at once");
  manager.result();

  // 5. Made when first asked for.
  l->registerLazySingleton<KeyboardShortcutsService>(
      [broker] { return std::make_shared<KeyboardShortcutsService>(broker); });

  // 6. The locale: registered at once, its stored value read in the background.
  auto appConfigurations = AppConfigurationsImp::create(preferences);
  platform::async::unawaited(appConfigurations->loadLocale());
  l->registerSingleton<AppConfigurations>(appConfigurations);

  // 7. What the screens keep when the session ends on its own.
  l->registerSingleton<SessionEndKeepers>(std::make_shared<SessionEndKeepers>());
}

}  // namespace

Future<void> registerPackage(platform::locator::Locator& locator, CorePackageOptions options) {
  try {
    registerAll(&locator, std::move(options));
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  return Future<void>::value();
}

}  // namespace veltra::core
