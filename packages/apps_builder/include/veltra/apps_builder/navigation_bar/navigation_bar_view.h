#pragma once
// The navigation-bar editor's page: the creation card while no bar exists, then the header with save, discard and
// the bar's settings, the entry tree with its form (submenus, entries to a screen or a document, icons from the
// asset chooser), and the device preview that draws the bar as the built app shows it.

#include <gtkmm/box.h>

#include <memory>

#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"
#include "veltra/apps_builder/shared/editor_bloc_provider.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

inline constexpr const char* kNavigationBarRoutePath = "/navigation-bar";
inline constexpr const char* kNavigationBarRouteName = "NavigationBar-navigation-bar";

class NavigationBarPage;

class NavigationBarView : public EditorBlocProvider<NavigationBarBloc> {
 public:
  NavigationBarView(std::shared_ptr<NavigationBarServicePrivate> service,
                    std::shared_ptr<EditorHandle<NavigationBarBloc>> handle, platform::locator::Locator* locator,
                    core::Locale locale);
};

// The route "/navigation-bar" with its guard, and the public service under "service-NavigationBar".
void registerNavigationBar(platform::locator::Locator& mainLocator);

}  // namespace veltra::apps_builder
