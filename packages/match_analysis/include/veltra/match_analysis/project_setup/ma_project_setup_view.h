#pragma once
// The projects home: the module's projects as the dossier lists them on the left, the panel of the projects
// container on the right (prompt, setup form, loading, summary). The page owns the container and shows the home
// only in windows at least 1000 wide.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_setup/home_content.h"
#include "veltra/match_analysis/project_setup/projects_bloc.h"
#include "veltra/platform/router/router.h"

namespace veltra::core {
class LoadedLocalizations;
}
namespace veltra::dossier {
class DossierServicePrivate;
}
namespace veltra::dossier::module_divider {
class ModuleDividerDossierView;
}

namespace veltra::match_analysis {

class MatchAnalysisSynchronization;

struct ProjectsHomeDependencies {
  std::shared_ptr<MatchAnalysisServicePrivate> service;
  // The dossier's list of the module's projects; none: the panel alone.
  std::shared_ptr<dossier::DossierServicePrivate> dossier;
  // Core and dossier texts, for the list and the narrow-window screen.
  std::shared_ptr<const core::LoadedLocalizations> texts;
  // Table changes reload the home while it is on screen; none: no reloads.
  std::shared_ptr<MatchAnalysisSynchronization> sync;
  // The asset library's choice of videos, the preselected ones kept in the answer; none when cancelled.
  std::function<Future<std::optional<std::vector<AssetDto>>>(Gtk::Widget* context, std::vector<Tsid> preselected)>
      chooseVideos;
  // Opens a project's workspace over the home.
  std::function<void(Tsid projectId)> openProject;
  // The module's open action for a listed project (by its coordinate); fails with the message to show.
  std::function<Future<void>(Tsid coordinateId, Gtk::Widget* context)> openFromList;
  // The window's router and the home's route name: while another route is shown (a workspace pushed over the
  // home) table changes are dropped, and the home reloads once when it is shown again. None: always on screen.
  std::shared_ptr<platform::router::Router> router;
  std::string routeName;
};

class MatchAnalysisHomeWidget : public Gtk::Box {
 public:
  // Not "ma_project_create": that names the home's own centred create button, shown in the same window.
  static constexpr const char* kAddProjectKey = "ma_home_add_project";
  static constexpr const char* kSearchKey = "ma_project_search";
  static constexpr const char* kDeleteCancelKey = "ma_delete_project_cancel";
  static constexpr const char* kDeleteConfirmKey = "ma_delete_project_confirm";

  MatchAnalysisHomeWidget(std::shared_ptr<ProjectsBloc> bloc, ProjectsHomeDependencies dependencies);
  ~MatchAnalysisHomeWidget() override;

  MatchAnalysisHomeContent& content() { return *content_; }
  dossier::module_divider::ModuleDividerDossierView* list() const { return list_; }
  const std::optional<Tsid>& selectedCoordinate() const { return selected_; }
  // Whether the home's route is the one shown: off, table changes are dropped; back on, the home reloads once.
  void setOnScreen(bool onScreen);
  bool onScreen() const { return onScreen_; }

 private:
  void onState(const ProjectsState& state);
  void buildList();
  void follow();
  // Whether the router shows the home's route; taken as shown when it cannot tell.
  bool routeShown() const;
  Future<void> deleteWithConfirmation(Tsid coordinateId, std::optional<std::string> name);
  bool onKey(GdkEventKey* event);

  std::shared_ptr<ProjectsBloc> bloc_;
  ProjectsHomeDependencies deps_;
  bool pt_ = false;
  MatchAnalysisHomeContent* content_ = nullptr;
  dossier::module_divider::ModuleDividerDossierView* list_ = nullptr;
  bool listCreating_ = false;
  bool listHasCreate_ = false;
  std::optional<Tsid> selected_;
  bool onScreen_ = true;
  platform::async::StreamSubscription states_;
  std::optional<platform::async::StreamSubscription> sync_;
  std::optional<platform::router::Router::ListenerId> routeListener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The page of the home route: the container made, loaded at once and closed with the page.
class MAProjectSetupView : public Gtk::Box {
 public:
  explicit MAProjectSetupView(ProjectsHomeDependencies dependencies);
  ~MAProjectSetupView() override;
  const std::shared_ptr<ProjectsBloc>& bloc() const { return bloc_; }
  MatchAnalysisHomeWidget& home() { return *home_; }

 private:
  std::shared_ptr<ProjectsBloc> bloc_;
  MatchAnalysisHomeWidget* home_ = nullptr;
};

}  // namespace veltra::match_analysis
