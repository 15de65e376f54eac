// The screens editor in the signed-in main window: the first screen made from layout 3 (the bar compact beside the rail), a divider dragged to its
// lower stop and saved; a later change makes leaving ask (Cancel stays, Discard goes); after a restart of the window
// the saved screen is back with its divider where it was saved, not where the discarded change put it.

#include <gtest/gtest.h>

#include "signed_in_shell.h"
#include "veltra/apps_builder/apps_builder.h"
#include "veltra/apps_builder/screens/screens_view.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::app {
namespace {

using AppsBuilderShellTest = SignedInShellTest;
namespace ab = apps_builder;

class ScreensInTheShell {
 public:
  ScreensInTheShell(Gtk::Window& window, VeltraApp& app) : window_(window), app_(app) {}

  // The dialogs are toplevels of their own, transient for the main window.
  Gtk::Widget* find(const std::string& key) const {
    if (auto* w = core::findByKey(window_, key)) return w;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w == &window_ || !w->get_visible()) continue;
      if (auto* found = core::findByKey(*w, key)) return found;
    }
    return nullptr;
  }
  Gtk::Widget* shown(const std::string& key) const {
    Gtk::Widget* w = nullptr;
    const bool mapped = ui::iterateUntil([&] {
      w = find(key);
      return w && w->get_mapped() && w->get_sensitive();
    }, 30000);
    EXPECT_TRUE(mapped) << key;
    if (mapped) ui::iterateUntil([] { return false; }, 150);  // sheets and dialogs end their slide-in first
    return mapped ? w : nullptr;
  }
  ab::ScreensView* open() {
    app_.router().go(ab::kScreensRoutePath).ignore();
    ab::ScreensView* view = nullptr;
    const bool loaded = ui::iterateUntil([&] {
      view = screens::findWidget<ab::ScreensView>(app_);
      return view && view->bloc() && view->bloc()->state().isLoaded();
    }, 30000);
    EXPECT_TRUE(loaded);
    return loaded ? view : nullptr;
  }

 private:
  Gtk::Window& window_;
  VeltraApp& app_;
};

const ab::ScreensBlocModel& modelOf(const ab::ScreensView& view) { return *view.bloc()->state().model; }
std::vector<ab::ScreenContainer> containersOf(const ab::ScreensView& view) {
  const auto& m = modelOf(view);
  return m.selectedScreenId ? m.draft.containersOf(*m.selectedScreenId) : std::vector<ab::ScreenContainer>{};
}

TEST_F(AppsBuilderShellTest, AScreenMadeInTheWindowIsGuardedWhenLeftAndBackAfterARestart) {
  auto shell = start();
  signInToRoot(*shell);
  if (HasFatalFailure()) return;
  ScreensInTheShell editor(*window_, *shell->app());
  auto* view = editor.open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(modelOf(*view).screens.empty());

  auto* add = editor.shown("add_first_screen");
  ASSERT_NE(add, nullptr);
  ui::click(*add);
  auto* name = dynamic_cast<Gtk::Entry*>(editor.shown("screen_name"));
  ASSERT_NE(name, nullptr);
  name->set_text("Home");
  ui::click(*editor.shown("layout_3"));
  ui::click(*editor.shown("screen_form_confirm"));
  ASSERT_TRUE(until([&] { return modelOf(*view).screens.size() == 1 && containersOf(*view).size() == 5; }));

  // The page beside the rail is narrower than 1200: the actions show only their icons, and everything fits.
  ASSERT_TRUE(until([&] {
    auto* save = editor.find("save_screen");
    return save && save->get_mapped() && save->get_tooltip_text() == "Save";
  }));
  ASSERT_NE(editor.shown("visibility_menu"), nullptr);
  ASSERT_NE(editor.shown("more_menu"), nullptr);
  ASSERT_TRUE(until([&] {
    int x = 0, y = 0;
    auto* more = editor.find("more_menu");
    if (!more) return false;
    more->translate_coordinates(*window_, more->get_allocated_width(), 0, x, y);
    return x <= window_->get_allocated_width();
  }));

  // The boundary between the two lower containers, dragged far left, stops at a quarter; saved.
  const auto lowerLeft = containersOf(*view)[3];
  auto* handle = editor.shown("resize_handle_" + lowerLeft.id.toString());
  auto* preview = editor.shown("screen_preview");
  ASSERT_TRUE(handle && preview);
  ui::drag(*handle, -1, -1, *preview, 5, preview->get_allocated_height() - 60);
  auto leftShare = [&] { return modelOf(*view).draft.screenContainers.at(lowerLeft.id).rect.leftPercentage; };
  ASSERT_TRUE(until([&] { return leftShare() == 0.25; })) << leftShare();
  ui::click(*editor.shown("save_screen"));
  ASSERT_TRUE(until([&] { return !view->bloc()->hasChanges(); }));
  shot("apps-builder-1-saved");

  // Dragged to the other stop, unsaved: leaving for another page asks, and Cancel stays.
  handle = editor.shown("resize_handle_" + lowerLeft.id.toString());
  ui::drag(*handle, -1, -1, *preview, preview->get_allocated_width() - 5, preview->get_allocated_height() - 60);
  ASSERT_TRUE(until([&] { return leftShare() == 0.75; })) << leftShare();
  ASSERT_TRUE(view->bloc()->hasChanges());
  shell->app()->router().go(dossier::kDossierRoutePath).ignore();
  auto* cancel = editor.shown("unsaved_changes_cancel");
  ASSERT_NE(cancel, nullptr);
  shot("apps-builder-2-asks");
  ui::click(*cancel);
  ASSERT_TRUE(until([&] { return editor.find("unsaved_changes_dialog") == nullptr; }));
  ui::iterateUntil([] { return false; }, 300);
  EXPECT_EQ(shell->app()->location(), ab::kScreensRoutePath);
  EXPECT_EQ(screens::findWidget<ab::ScreensView>(*shell->app()), view);
  EXPECT_TRUE(view->bloc()->hasChanges());
  EXPECT_EQ(leftShare(), 0.75);

  // Asked again, Discard leaves the page.
  shell->app()->router().go(dossier::kDossierRoutePath).ignore();
  auto* discard = editor.shown("unsaved_changes_discard");
  ASSERT_NE(discard, nullptr);
  ui::click(*discard);
  ASSERT_TRUE(until([&] { return shell->app()->location() == dossier::kDossierRoutePath; }))
      << shell->app()->location();
  ASSERT_TRUE(until([&] { return screens::findWidget<ab::ScreensView>(*shell->app()) == nullptr; }));

  // A restart of the window: the PIN opens the session again, and the screen is back as it was saved.
  shell->detach();
  shell_.reset();
  shell.reset();
  ui::iterateUntil([] { return false; }, 200);
  auto again = start();
  authentication_controller::PinCodeEnterScreen* enter = nullptr;
  ASSERT_TRUE(until([&] {
    enter = again->app() ? screens::findWidget<authentication_controller::PinCodeEnterScreen>(*again->app()) : nullptr;
    return enter && enter->get_mapped();
  }));
  type(enter->field().entry(), "13579");
  ui::click(enter->enterButton());
  ASSERT_TRUE(until([&] { return again->app()->rootWidget() != nullptr; }));
  // The first unlock is what counts: a re-sync started once the backend answers may lock again right after it.
  bool unlocked = false;
  ASSERT_TRUE(until([&] { return unlocked = unlocked || !again->app()->synchronizationEvents().locked(); }, 60000));
  ScreensInTheShell reopened(*window_, *again->app());
  view = reopened.open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(modelOf(*view).screens.size(), 1u);
  const auto& screen = modelOf(*view).screens.at(modelOf(*view).screens.keys().front());
  EXPECT_EQ(screen.name, "Home");
  EXPECT_TRUE(screen.isMain);
  ASSERT_EQ(containersOf(*view).size(), 5u);
  EXPECT_EQ(leftShare(), 0.25);
  EXPECT_FALSE(view->bloc()->hasChanges());
  ASSERT_NE(reopened.shown("resize_handle_" + lowerLeft.id.toString()), nullptr);
  // The synchronisation's dialog of the new session closes on its own.
  EXPECT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (dynamic_cast<Gtk::Dialog*>(w) && w->get_visible()) return false;
    }
    return !platform::ui::dimmedByDialog(*window_);
  }));
  shot("apps-builder-3-after-restart");
}

}  // namespace
}  // namespace veltra::app
