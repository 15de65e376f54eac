#pragma once
// The navigation-bar editor's page: the creation card while no bar exists, then the header with save, discard and
// the bar's settings, the entry tree with its form (submenus, entries to a screen or a document, icons from the
// asset chooser), and the device preview that draws the bar as the built app shows it.

#include <gtkmm/box.h>

#include <memory>

#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

inline constexpr const char* kNavigationBarRoutePath = "/navigation-bar";
inline constexpr const char* kNavigationBarRouteName = "NavigationBar-navigation-bar";

class NavigationBarPage;

class NavigationBarView : public Gtk::Box {
 public:
  NavigationBarView(std::shared_ptr<NavigationBarServicePrivate> service,
                    std::shared_ptr<EditorHandle<NavigationBarBloc>> handle, platform::locator::Locator* locator,
                    core::Locale locale);
  ~NavigationBarView() override;
  const std::shared_ptr<NavigationBarBloc>& bloc() const { return bloc_; }
  std::weak_ptr<bool> alive() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<NavigationBarBloc> bloc_;
  std::shared_ptr<EditorHandle<NavigationBarBloc>> handle_;
};

// The route "/navigation-bar" with its guard, and the public service under "service-NavigationBar".
void registerNavigationBar(platform::locator::Locator& mainLocator);

}  // namespace veltra::apps_builder
