// The open project's workspace as the signed-in window reaches it: the project route's page over the window's
// locator builds the workspace screen with the window's services, offers the tutorials once on opening, and
// shows them again from the Help menu.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>

#include <unistd.h>

#include <filesystem>

#include "../workspace_display/workspace_window.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/match_analysis/project_management/workspace_view.h"
#include "veltra/match_analysis/routes.h"
#include "veltra/match_analysis/tutorials/tutorials_dialog.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;

const router::Route* named(const router::RouteList& routes, const std::string& name) {
  for (const auto& r : routes) {
    if (r.name == name) return &r;
    if (const auto* found = named(r.routes, name)) return found;
  }
  return nullptr;
}

MAProjectManagementView* workspaceIn(Gtk::Widget& root) {
  if (auto* view = dynamic_cast<MAProjectManagementView*>(&root)) return view;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) {
      if (auto* found = workspaceIn(*child)) return found;
    }
  }
  return nullptr;
}

class WorkspaceRoute : public testing::WorkspaceWindow {
 protected:
  WorkspaceRoute() {
    dir = fs::temp_directory_path() / ("veltra-workspace-route-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    locator.registerSingleton<core::UserPreferences>(
        std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir / "prefs.json")));
    locator.registerSingleton<MatchAnalysisServicePrivate>(ma, "match_analysis-private-service");
    if (!locator.isRegistered<core::EventBroker>()) locator.registerSingleton<core::EventBroker>(host.broker);
    registerRoutesAndEntries(locator);
  }
  ~WorkspaceRoute() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<TutorialsDialog*>(w); d && d->get_visible()) d->response(Gtk::RESPONSE_CLOSE);
    }
    ut::drain();
    fs::remove_all(dir);
  }
  TutorialsDialog* tutorials() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<TutorialsDialog*>(w); d && d->get_mapped()) return d;
    }
    return nullptr;
  }
  fs::path dir;
};

TEST_F(WorkspaceRoute, TheProjectPageBuildsTheConnectedWorkspaceAndOffersTheTutorialsOnce) {
  openWithTagList();
  auto routes = locator.getAll<router::RouteList>();
  ASSERT_EQ(routes.size(), 1u);
  const auto* route = named(*routes[0], kProjectRouteName);
  ASSERT_TRUE(route && route->builder);
  router::RouteState state;
  state.pathParameters[kProjectIdParameter] = std::to_string(project.id.toLong());
  Gtk::Widget* page = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    page = route->builder(state);
  }
  ASSERT_NE(page, nullptr);
  showWithShortcuts(page);
  turn([&] { return workspaceIn(*page) && keyed(*page, "workspace_rail") != nullptr; }, "the workspace screen");
  auto* view = workspaceIn(*page);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->chooseVideos) << "the asset library's chooser";
  EXPECT_NE(view->assets, nullptr) << "the library's pictures";
  EXPECT_TRUE(view->onShowTutorials);

  // Opening the project offers the tutorials: nothing stored, so they show, unticked; ticked and closed, the choice
  // is kept.
  turn([&] { return tutorials() != nullptr; }, "the tutorials on opening");
  EXPECT_FALSE(tutorials()->doNotShowAgainBox().get_active());
  tutorials()->doNotShowAgainBox().clicked();
  EXPECT_TRUE(tutorials()->doNotShowAgain());
  tutorials()->closeButton().clicked();
  turn([&] { return tutorials() == nullptr; }, "the dialog closed");
  // Stored once closed, for the signed-in user.
  auto stored = std::make_shared<MatchAnalysisPreferences>(locator.get<core::UserPreferences>(),
                                                           [this] { return core::currentUserIdFrom(locator); });
  std::optional<Future<bool>> reading;
  turn([&] {
    if (reading && reading->isCompleted() && !reading->result()) return true;
    if (!reading || reading->isCompleted()) reading = stored->shouldShowTutorialsOnOpen();
    return false;
  }, "the choice stored");

  // The Help menu shows them again, ticked now.
  view->menus().showMenu();
  ut::drain();
  {
    platform::async::Loop::Scope scope(host.loop);
    dynamic_cast<Gtk::Button*>(keyed(*view, "workspace_rail_help"))->clicked();
  }
  turn([&] { return view->helpMenu() && view->helpMenu()->get_mapped(); }, "the help menu");
  {
    platform::async::Loop::Scope scope(host.loop);
    dynamic_cast<Gtk::Button*>(keyed(*view->helpMenu(), "workspace_help_tutorials"))->clicked();
  }
  turn([&] { return tutorials() != nullptr; }, "the tutorials from the menu");
  EXPECT_TRUE(tutorials()->doNotShowAgainBox().get_active()) << "the stored choice";
  tutorials()->closeButton().clicked();
  turn([&] { return tutorials() == nullptr; }, "closed again");
}

// The workspace needs a window 1000 wide: a narrower one shows the unsupported screen in its place, and widened
// again the window shows the workspace as it was, its container's state kept.
TEST_F(WorkspaceRoute, ANarrowWindowShowsTheUnsupportedScreenInPlaceOfTheWorkspace) {
  openWithTagList();
  auto routes = locator.getAll<router::RouteList>();
  const auto* route = named(*routes.at(0), kProjectRouteName);
  ASSERT_TRUE(route && route->builder);
  router::RouteState state;
  state.pathParameters[kProjectIdParameter] = std::to_string(project.id.toLong());
  Gtk::Widget* page = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    page = route->builder(state);
  }
  showWithShortcuts(page);
  turn([&] { return workspaceIn(*page) && workspaceIn(*page)->get_mapped(); }, "the workspace screen");
  turn([&] { return tutorials() != nullptr; }, "the tutorials on opening");
  tutorials()->closeButton().clicked();
  auto* view = workspaceIn(*page);
  core::AdaptiveScreenSupport* guard = nullptr;
  for (auto* w = view->get_parent(); w && !guard; w = w->get_parent()) guard = dynamic_cast<core::AdaptiveScreenSupport*>(w);
  ASSERT_NE(guard, nullptr);
  ASSERT_EQ(window.get_allocated_width(), 1000);
  EXPECT_TRUE(guard->showsChild());
  const auto stage = bloc->state().stage;
  window.resize(900, 700);
  turn([&] { return !guard->showsChild(); }, "the unsupported screen");
  EXPECT_FALSE(view->get_mapped());
  window.resize(1000, 700);
  turn([&] { return guard->showsChild() && view->get_mapped(); }, "the workspace again");
  EXPECT_EQ(bloc->state().stage, stage);
}

}  // namespace
}  // namespace veltra::match_analysis
