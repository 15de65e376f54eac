#include "veltra/match_analysis/project_setup/ma_project_setup_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/editable.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_setup/sync_followers.h"
#include "veltra/match_analysis/shared_views.h"

namespace veltra::match_analysis {

namespace md = dossier::module_divider;

namespace {

struct ListTexts {
  const char *title, *projects, *emptyTitle, *emptyText, *addProject;
};
const ListTexts& listTexts(bool pt) {
  static const ListTexts en{"Match Analysis", "Projects", "Projects list", "No projects have been created yet.",
                            "Add project"};
  static const ListTexts ptTexts{"Análise de vídeo", "Projectos", "Lista de Projectos",
                                 "Ainda não foram criados projectos.", "Adicionar projeto"};
  return pt ? ptTexts : en;
}

// The list's header button belongs to a summary, or to the loading state that replaced one.
bool offersCreate(const ProjectsState& state) {
  return state.isSummary() || (state.stage == ProjectsStage::loadingProject && state.fromSummary);
}

std::shared_ptr<const core::LoadedLocalizations> englishCoreTexts() {
  auto loaded = std::make_shared<core::LoadedLocalizations>();
  loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
  return loaded;
}

}  // namespace

MatchAnalysisHomeWidget::MatchAnalysisHomeWidget(std::shared_ptr<ProjectsBloc> bloc, ProjectsHomeDependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(std::move(bloc)), deps_(std::move(dependencies)), pt_(bloc_->inPortuguese()) {
  set_name("ma_projects_home");
  if (!deps_.texts) deps_.texts = englishCoreTexts();
  MatchAnalysisHomeContent::Hooks hooks;
  std::weak_ptr<bool> alive = alive_;
  auto choose = deps_.chooseVideos;
  hooks.chooseVideos = [this, alive, choose](std::vector<Tsid> preselected) {
    if (!choose || alive.expired()) return Future<std::optional<std::vector<AssetDto>>>::value(std::nullopt);
    return choose(this, std::move(preselected));
  };
  const bool pt = pt_;
  hooks.confirm = [this, alive, pt](std::string title, std::string message) -> Future<bool> {
    if (alive.expired()) return Future<bool>::value(false);
    core::ConfirmDialogOptions o;
    o.title = std::move(title);
    o.message = std::move(message);
    o.cancelLabel = pt ? "Cancelar" : "Cancel";
    o.confirmLabel = pt ? "Confirmar" : "Confirm";
    o.cancelButtonKey = "ma_setup_cancel_no";
    o.confirmButtonKey = "ma_setup_cancel_yes";
    return core::showConfirmDialog(*this, std::move(o)).then([](std::optional<bool> a) { return a.value_or(false); });
  };
  hooks.notify = [this, alive](std::string text, core::SnackBarType type) {
    if (alive.expired()) return;
    try {
      core::FloatingSnackBar::showWithType(*this, text, type);
    } catch (const std::logic_error&) {
      // No message host above the home: nothing to show it in.
    }
  };
  auto open = deps_.openProject;
  hooks.openProject = [open](Tsid projectId) {
    if (open) open(projectId);
  };
  content_ = Gtk::make_managed<MatchAnalysisHomeContent>(bloc_, std::move(hooks));
  // The whole page is under the alternative theme, the dossier's list beside the panel too (its rows take the
  // theme of where they lie); the panel keeps the class of its own as it moves between list views.
  core::applyAltTheme(GTK_WIDGET(gobj()));
  core::applyAltTheme(GTK_WIDGET(content_->gobj()));
  // The panel moves into each new list view, so it outlives the one it is in.
  content_->reference();
  add_events(Gdk::KEY_PRESS_MASK);
  signal_key_press_event().connect(sigc::mem_fun(*this, &MatchAnalysisHomeWidget::onKey), false);
  listCreating_ = bloc_->state().isCreating();
  listHasCreate_ = offersCreate(bloc_->state());
  buildList();
  states_ = bloc_->stream().listen([this, alive](ProjectsState state) {
    if (!alive.expired()) onState(state);
  });
  follow();
  if (deps_.router) {
    routeListener_ = deps_.router->addListener([this, alive] {
      if (!alive.expired()) setOnScreen(routeShown());
    });
    setOnScreen(routeShown());
  }
}

MatchAnalysisHomeWidget::~MatchAnalysisHomeWidget() {
  alive_.reset();
  if (routeListener_) deps_.router->removeListener(*routeListener_);
  states_.cancel().ignore();
  if (sync_) sync_->cancel().ignore();
  if (content_) content_->unreference();
}

void MatchAnalysisHomeWidget::follow() {
  if (!deps_.sync || sync_) return;
  sync_ = followProjectsList(*deps_.sync, bloc_);
}

bool MatchAnalysisHomeWidget::routeShown() const {
  const auto& current = deps_.router->current();
  if (!current || !current->matched()) return true;
  return current->state.name == deps_.routeName;
}

void MatchAnalysisHomeWidget::setOnScreen(bool onScreen) {
  if (onScreen == onScreen_) return;
  onScreen_ = onScreen;
  if (!onScreen) {
    // Notices that come while another page is shown are dropped, not kept for later.
    if (sync_) sync_->cancel().ignore();
    sync_.reset();
    return;
  }
  const bool wasFollowing = deps_.sync != nullptr;
  follow();
  if (wasFollowing) bloc_->send(UpdateOnSynchronization{});
}

void MatchAnalysisHomeWidget::onState(const ProjectsState& state) {
  if (state.isCreating() != listCreating_ || offersCreate(state) != listHasCreate_) {
    listCreating_ = state.isCreating();
    listHasCreate_ = offersCreate(state);
    buildList();
  }
}

void MatchAnalysisHomeWidget::buildList() {
  if (!deps_.dossier) {
    if (!content_->get_parent()) pack_start(*content_, true, true);
    return;
  }
  if (auto* parent = dynamic_cast<Gtk::Container*>(content_->get_parent())) parent->remove(*content_);
  if (list_) discardChild(*list_);
  list_ = nullptr;
  const auto& t = listTexts(pt_);
  md::ModuleDividerDossierOptions o;
  o.moduleName = kModuleName;
  o.artifactTypes = {"project"};
  o.isCreatingArtifact = listCreating_;
  o.moduleTitle = t.title;
  o.artifactsTitle = t.projects;
  o.emptyStateData = md::ModuleDividerDossierEmptyStateData{t.emptyTitle, t.emptyText};
  o.searchFieldKey = kSearchKey;
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  o.onArtifactSelected = [this, alive, bloc](Tsid coordinateId) {
    if (alive.expired()) return;
    selected_ = coordinateId;
    ShowProjectSummary show;
    show.coordinateId = coordinateId;
    bloc->send(std::move(show));
  };
  auto openFromList = deps_.openFromList;
  o.onArtifactDoubleTapped = [this, alive, bloc, openFromList](Tsid coordinateId) {
    if (alive.expired()) return;
    bloc->send(CreateOrSelect{});
    if (!openFromList) return;
    openFromList(coordinateId, this).onComplete([this, alive](const Future<void>& done) {
      if (alive.expired() || !done.hasError() || !get_mapped()) return;
      try {
        std::rethrow_exception(done.errorPtr());
      } catch (const std::exception& e) {
        core::showErrorSnackBar(*this, e.what());
      }
    });
  };
  o.artifactActions.push_back(core::ActionModel(
      core::outlinedDeleteIcon(), core::outlinedDeleteIcon(), core::ArtifactActionType::menuAnchor, "delete",
      [](const core::Locale& l) { return lookupMatchAnalysisLocalizations(l)->deleteProject(); },
      [this, alive](Tsid coordinateId, std::optional<std::string> name, core::ViewContext*, std::optional<Tsid>,
                    std::optional<core::MetadataMap>) -> Future<void> {
        if (alive.expired()) return Future<void>::value();
        return deleteWithConfirmation(coordinateId, std::move(name));
      }));
  if (listHasCreate_) {
    o.onCreate = [bloc] {
      bloc->send(CreatingProject{});
      return Future<void>::value();
    };
    o.createButtonText = t.addProject;
    o.createButtonKey = kAddProjectKey;
  }
  o.controllerFactory = [bloc](std::shared_ptr<md::ModuleDividerBloc> divider)
      -> std::unique_ptr<md::ModuleDividerControllerInterface> {
    return std::make_unique<md::SourceBlocModuleDividerController<ProjectsBloc>>("MAProjectsModuleDividerController",
                                                                                 bloc, std::move(divider));
  };
  o.mainContent = content_;
  list_ = Gtk::make_managed<md::ModuleDividerDossierView>(deps_.dossier, std::move(o), deps_.texts);
  pack_start(*list_, true, true);
  list_->show_all();
}

Future<void> MatchAnalysisHomeWidget::deleteWithConfirmation(Tsid coordinateId, std::optional<std::string> name) {
  auto texts = lookupMatchAnalysisLocalizations(core::Locale(pt_ ? "pt" : "en"));
  core::ConfirmDialogOptions o;
  o.title = texts->deleteProject();
  o.message = texts->deleteProjectConfirmation(name.value_or("---"));
  o.cancelLabel = texts->cancel();
  o.confirmLabel = texts->confirm();
  o.isDanger = true;
  o.cancelButtonKey = kDeleteCancelKey;
  o.confirmButtonKey = kDeleteConfirmKey;
  auto bloc = bloc_;
  return core::showConfirmDialog(*this, std::move(o)).then([bloc, coordinateId](std::optional<bool> answer) {
    if (!answer.value_or(false)) return;
    DeleteProject remove;
    remove.coordinateId = coordinateId;
    bloc->send(std::move(remove));
  });
}

bool MatchAnalysisHomeWidget::onKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_BackSpace && event->keyval != GDK_KEY_KP_Delete) {
    return false;
  }
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window && dynamic_cast<Gtk::Editable*>(window->get_focus())) return false;  // typing
  const auto& state = bloc_->state();
  if (!selected_ || !state.isSummary() || !state.project) return false;
  deleteWithConfirmation(*selected_, state.project->name).ignore();
  return true;
}

MAProjectSetupView::MAProjectSetupView(ProjectsHomeDependencies dependencies) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("ma_project_setup_view");
  auto texts = dependencies.texts ? dependencies.texts : englishCoreTexts();
  bloc_ = std::make_shared<ProjectsBloc>(dependencies.service);
  bloc_->send(ProjectsLoadProjects{});
  home_ = Gtk::make_managed<MatchAnalysisHomeWidget>(bloc_, std::move(dependencies));
  pack_start(*Gtk::make_managed<core::AdaptiveScreenSupport>(1000, home_, *texts), true, true);
}

MAProjectSetupView::~MAProjectSetupView() { bloc_->close().ignore(); }

}  // namespace veltra::match_analysis
