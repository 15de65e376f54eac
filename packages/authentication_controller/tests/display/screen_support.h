#pragma once
// What the screens' display tests share: the toolkit under the application's theme and pictures, and a window
// left alone once a test's dialogs and sheets are hidden.

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <mutex>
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

// GObject's complaints (a wrapper let go of an object already freed, and the like), counted from the first call on;
// the writer stays for the program's run and passes every message on to the default writer.
inline int& objectComplaints() {
  static int count = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
          for (gsize i = 0; i < n; ++i) {
            if (std::string(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
                std::string(static_cast<const char*>(fields[i].value)) == "GLib-GObject") {
              ++count;
            }
          }
          return g_log_writer_default(level, fields, n, nullptr);
        },
        nullptr, nullptr);
  });
  return count;
}

}  // namespace veltra::authentication_controller::test
