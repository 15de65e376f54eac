// A window over an open project's workspace container, for the workspace's screens: the page a test shows goes
// first when the test ends (its views hold the container, which the fixture then closes and lets finish).

#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/made_clips.h"
#include "veltra/match_analysis/testing/workspace_container.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis::testing {

class WorkspaceWindow : public tags::testing::ScreenTestWindow<WorkspaceContainer> {
 protected:
  ~WorkspaceWindow() override {
    // The page goes while it is still in the window, as the application's pages do: a page taken out of its window
    // first left its pop-overs to the toolkit, which released them once more when the page was destroyed.
    if (owned && page == owned.get()) {
      owned.reset();
      page = nullptr;
    }
    if (page) {
      overlay.remove();
      page = nullptr;
    }
    owned.reset();
    shortcuts.reset();
    platform::ui::testing::drain();
  }
  // Shows a page the test owns, so that it goes (with the container it holds) when the test ends.
  void showOwned(Gtk::Widget* shown) {
    owned.reset(shown);
    show(shown);
  }
  // Shows a page the test owns inside the window's shortcut provider, as the application shows its screens; the
  // intents that nothing near the focus takes go to the window's broker.
  void showWithShortcuts(Gtk::Widget* shown) {
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    loaded->add<MatchAnalysisLocalizations>(lookupMatchAnalysisLocalizations(core::Locale("en")));
    shortcuts = std::make_unique<core::KeyboardShortcutsProvider>(
        std::make_shared<core::KeyboardShortcutsService>(host.broker), loaded);
    shortcuts->add(*shown);
    owned.reset(shown);
    show(shortcuts.get());
  }
  // A clip made from `lavfiSource`, imported as `name` and opened on the stage with the tag list.
  void openWithTagListOnAClip(const std::string& lavfiSource, const std::string& name = "match.mp4") {
    auto update = importOne(pick(madeClip(lavfiSource), name));
    ASSERT_TRUE(update.newAsset);
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    ASSERT_TRUE(coordinate);
    openWithTagList(coordinate->id);
  }
  // The toolkit and the window's loop until `done` holds; generous, for a loaded machine.
  void turn(match_analysis::testing::FunctionRef<bool()> done, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    platform::async::Loop::Scope scope(host.loop);
    platform::async::testing::IdlePause pause;
    while (!done()) {
      platform::ui::testing::drain();
      bool ran = host.loop.runOnce();
      if (!ran) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for: " << what;
      }
      pause.after(ran || gtk_events_pending());
    }
    platform::ui::testing::drain();
  }
  std::unique_ptr<core::KeyboardShortcutsProvider> shortcuts;
  std::unique_ptr<Gtk::Widget> owned;
};

}  // namespace veltra::match_analysis::testing
