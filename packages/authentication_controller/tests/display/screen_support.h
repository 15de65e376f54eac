#pragma once
// What the screens' display tests share: the toolkit under the application's theme and pictures, and a window
// left alone once a test's dialogs and sheets are hidden.

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <string>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller::test {

inline void setUpScreens() {
  platform::ui::testing::initToolkit();
  core::installTheme(gdk_screen_get_default());
  core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
}

// Hides every visible top-level window but `kept`.
inline void hideOtherWindows(Gtk::Window& kept) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w != &kept && w->get_visible()) w->hide();
  }
}

}  // namespace veltra::authentication_controller::test
