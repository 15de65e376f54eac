#pragma once
// For display tests of module pages over a test window: the toolkit and theme set up once, a window with an overlay
// host that shows the page, ways to turn the toolkit and the window's loop until something holds or a widget stops
// moving, and a drag with the X server's own pointer (platform::ui::testing::pointerDrag).

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

#ifndef VELTRA_SOURCE_DIR
#error "display tests are built with VELTRA_SOURCE_DIR"
#endif

namespace veltra::tags::testing {

inline Gtk::Widget* keyed(Gtk::Widget& root, const std::string& key) { return core::findByKey(root, key); }

using platform::ui::testing::pointerDrag;

template <class Base>
class ScreenTestWindow : public Base {
 protected:
  static void SetUpTestSuite() {
    platform::ui::testing::initToolkit();
    core::installTheme(gdk_screen_get_default());
    core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  }
  ScreenTestWindow() {
    window.set_default_size(1000, 700);
    window.add(overlay);
  }
  ~ScreenTestWindow() override {
    overlay.closePopups();
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) w->hide();
    }
    if (page) overlay.remove();
    platform::ui::testing::drain();
    for (int i = 0; i < 20; ++i) this->host.loop.runOnce();
    window.hide();
  }
  // Puts the page in the window and shows it.
  void show(Gtk::Widget* shown) {
    page = shown;
    overlay.add(*page);
    window.show_all();
    platform::ui::testing::activate(window);
  }
  // The toolkit and the window's loop (with the database worker's answers) turned until `done` holds.
  bool until(platform::async::FunctionRef<bool()> done) {
    return platform::ui::testing::iterateWithUntil([this] { return this->host.loop.runOnce(); }, done, 10000);
  }
  // Until the widget stops moving (a sheet slides in, a scrim fades), so that a click lands where it is aimed.
  void settled(Gtk::Widget& widget) {
    int lastX = -1, lastY = -1, still = 0;
    for (int i = 0; i < 200 && still < 5; ++i) {
      platform::ui::testing::drain();
      this->host.loop.runOnce();
      int x = 0, y = 0;
      widget.translate_coordinates(window, 0, 0, x, y);
      still = (x == lastX && y == lastY) ? still + 1 : 0;
      lastX = x;
      lastY = y;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Gtk::Entry* entry(const std::string& key) { return dynamic_cast<Gtk::Entry*>(keyed(window, key)); }

  platform::async::Loop::Scope scope{this->host.loop};
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  Gtk::Widget* page = nullptr;
};

}  // namespace veltra::tags::testing
