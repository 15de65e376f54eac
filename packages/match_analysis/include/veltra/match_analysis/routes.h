#pragma once
// How the module enters the application: its route tree (the projects home, and under the project scope a
// project's workspace and its dashboard settings), its rail entry and its element for built screens.

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/models/screen_element.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/platform/router/router.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::match_analysis {

inline constexpr const char* kHomeRouteName = "match_analysis-match-analysis";
inline constexpr const char* kRailEntryId = "matchAnalysis";

// The project of a route: its "pid" parameter as a decimal number, -1 when there is none.
Tsid projectIdFromRoute(const platform::router::RouteState& state);

// The rail entry in the module's English or Portuguese texts.
core::NavigationRailEntry matchAnalysisRailEntry(bool portuguese);
// The group "Modules" with the projects home as its one element, in the texts of that language.
core::ScreenElementGroup matchAnalysisScreenElementGroup(bool portuguese, core::ScreenElementBuilder home);

// One open project, shared by the pages of the same project id: its data read once, the workspace container made
// once (on first use) and closed with the last page. The navigation bar is hidden while it lives.
class ProjectScopeState {
 public:
  struct Hooks {
    std::function<Future<std::optional<MAProjectData>>(Tsid projectId)> load;
    std::function<std::shared_ptr<MAProjectManagementBloc>(MAProjectData data)> createBloc;
    // Tells the shell to hide (true) or show (false) its navigation bar.
    std::function<void(bool hidden)> hideNavigationBar;
  };
  ProjectScopeState(Tsid projectId, Hooks hooks);
  ~ProjectScopeState();
  ProjectScopeState(const ProjectScopeState&) = delete;
  ProjectScopeState& operator=(const ProjectScopeState&) = delete;

  Tsid projectId() const { return projectId_; }
  const Future<std::optional<MAProjectData>>& data() const { return data_; }
  // Made from the loaded data on the first call.
  std::shared_ptr<MAProjectManagementBloc> bloc(const MAProjectData& data);
  const std::shared_ptr<MAProjectManagementBloc>& existingBloc() const { return bloc_; }
  // True the first time only.
  bool takeTutorialsOffer();

 private:
  Tsid projectId_;
  Hooks hooks_;
  Future<std::optional<MAProjectData>> data_;
  std::shared_ptr<MAProjectManagementBloc> bloc_;
  bool madeBloc_ = false;
  bool tutorialsOffered_ = false;
};

// The scopes of a window by project id, held weakly: a page finds the scope of its project while another page of
// the same project still holds it, and a new one otherwise.
class ProjectScopes {
 public:
  std::shared_ptr<ProjectScopeState> scopeFor(Tsid projectId, const ProjectScopeState::Hooks& hooks);

 private:
  std::map<Tsid, std::weak_ptr<ProjectScopeState>> scopes_;
};

// The view around a project's page: the loading page until the data is read, then the page; a project that does
// not exist (or cannot be read) is left with "Project not found.", one the user may not view with why.
class MAProjectScope : public Gtk::Box {
 public:
  static constexpr const char* kLoadingKey = "ma_project_loading";
  struct Options {
    // Builds the page over the project's container.
    std::function<Gtk::Widget*(std::shared_ptr<MAProjectManagementBloc> bloc, const MAProjectData& data)> child;
    // Shows the error message and leaves the route.
    std::function<void(Gtk::Widget& context)> leaveMissingProject;
    // Shows why the user may not open the project and leaves the route.
    std::function<void(Gtk::Widget& context, const std::string& message)> leaveRefusedProject;
    // Offered once per scope when the project has opened.
    std::function<void(Gtk::Widget& context)> offerTutorials;
  };
  MAProjectScope(std::shared_ptr<ProjectScopeState> scope, Options options);
  ~MAProjectScope() override;
  const std::shared_ptr<ProjectScopeState>& scope() const { return scope_; }
  Gtk::Widget* page() const { return page_; }

 private:
  void showLoaded(const std::optional<MAProjectData>& data);

  std::shared_ptr<ProjectScopeState> scope_;
  Options options_;
  Gtk::Widget* page_ = nullptr;
  // Why the load was refused, when it was.
  std::optional<std::string> refusal_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the route table needs from the window.
struct RoutesDependencies {
  std::function<Gtk::Widget*()> home;
  std::function<Gtk::Widget*(Tsid projectId)> project;
  std::function<Gtk::Widget*(Tsid projectId)> dashboardSettings;
};

// The module's one top-level route: "/match-analysis", with a grouping node (the project scope) around
// "project/:pid" and its "dashboard-settings".
class Routes {
 public:
  explicit Routes(RoutesDependencies dependencies);
  platform::router::RouteList routes;
};

// The routes, the rail entry, the screen-element group and the module's services and texts in the window's
// locator, with pages built over that window's services.
void registerRoutesAndEntries(platform::locator::Locator& mainLocator);

}  // namespace veltra::match_analysis
