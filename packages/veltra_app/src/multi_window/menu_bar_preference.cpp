#include "multi_window/menu_bar_preference.h"

namespace veltra::app {

MenuBarPreference menuBarPreferenceOf(std::shared_ptr<WindowPreferences> preferences) {
  MenuBarPreference p;
  p.alwaysVisible = [preferences] { return preferences->menuBarAlwaysVisible(); };
  p.load = [preferences] { return preferences->loadMenuBarAlwaysVisible(); };
  p.setAlwaysVisible = [preferences](bool value) { return preferences->setMenuBarAlwaysVisible(value); };
  p.addListener = [preferences](std::function<void()> listener) { return preferences->addListener(std::move(listener)); };
  p.removeListener = [preferences](MenuBarPreference::ListenerId id) { preferences->removeListener(id); };
  return p;
}

}  // namespace veltra::app
