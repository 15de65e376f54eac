#pragma once
// A window with the application's theme and an overlay host at its root, an event loop of the test's own, and
// the English texts: where the display tests of the shared views put their widgets.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::core::testing {

struct WindowFixture : ::testing::Test {
  static void SetUpTestSuite() {
    platform::ui::testing::initToolkit();
    installTheme(gdk_screen_get_default());
  }
  WindowFixture() {
    auto loaded = std::make_shared<LoadedLocalizations>();
    loaded->add<CoreLocalizations>(lookupCoreLocalizations(Locale("en")));
    texts = loaded;
    window.set_default_size(900, 600);
    window.add(host);
    window.show_all();
    platform::ui::testing::iterateUntil([&] { return host.get_allocated_width() >= 900; });
  }
  ~WindowFixture() override {
    host.closePopups();
    // Dialogs a test left open.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) w->hide();
    }
    platform::ui::testing::drain();
    window.hide();
  }
  void show(Gtk::Widget& content) {
    host.add(content);
    host.show_all();
    platform::ui::testing::iterateUntil([&] { return content.get_mapped() && content.get_allocated_width() > 1; });
  }
  // The toolkit's pending work and the loop's, until both are idle.
  void run() {
    for (int i = 0; i < 3; ++i) {
      platform::ui::testing::drain();
      loop.runUntilIdle();
    }
    platform::ui::testing::drain();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<const LoadedLocalizations> texts;
  Gtk::Window window;
  platform::ui::OverlayHost host;
};

}  // namespace veltra::core::testing
