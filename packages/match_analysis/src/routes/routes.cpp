#include "veltra/match_analysis/routes.h"

#include <glibmm/main.h>
#include <gtkmm/spinner.h>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/match_analysis/assets_integration.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_widget.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_management/workspace_view.h"
#include "veltra/match_analysis/project_setup/ma_project_setup_view.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/tutorials/tutorials_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/instantiation_import_bloc.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

namespace router = platform::router;
using platform::locator::Locator;

Tsid projectIdFromRoute(const router::RouteState& state) {
  auto it = state.pathParameters.find(kProjectIdParameter);
  const std::string text = it == state.pathParameters.end() ? std::string("-1") : it->second;
  try {
    return Tsid::fromDecimal(text);
  } catch (const std::exception&) {
    // Our own navigation never writes another kind of pid; one typed by hand names no project.
    return Tsid(-1);
  }
}

core::NavigationRailEntry matchAnalysisRailEntry(bool portuguese) {
  core::NavigationRailEntry entry;
  entry.routeName = kHomeRouteName;
  entry.id = kRailEntryId;
  entry.order = 3;
  entry.type = core::NavigationRailEntryType::both;
  const char* name = portuguese ? "Análise de vídeo" : "Match Analysis";
  entry.title = name;
  entry.label = name;
  entry.description = portuguese ? "Utilize a análise do modelo de jogo, o editor de vídeo e o estudo de desempenho "
                                   "para uma análise detalhada da última partida."
                                 : "Use a game model breakdown, video editor and performance analysis deep dive into "
                                   "the last match.";
  entry.image = core::AssetImage{"assets/images/match_analysis.png", std::string(kModuleName)};
  constexpr std::uint32_t kSlideshowGlyph = 0xE41B;
  entry.icon = core::IconData{kSlideshowGlyph, core::kOutlinedSymbolsFont, std::nullopt};
  entry.selectedIcon = core::IconData{kSlideshowGlyph, core::kFilledSymbolsFont, std::nullopt};
  return entry;
}

core::ScreenElementGroup matchAnalysisScreenElementGroup(bool portuguese, core::ScreenElementBuilder home) {
  core::ScreenElement element;
  element.name = portuguese ? "Análise de vídeo" : "Match Analysis";
  element.builder = std::move(home);
  element.locatorInstanceName = "matchAnalysisModuleElement";
  core::ScreenElementGroup group;
  group.name = portuguese ? "Módulos" : "Modules";
  group.elements.push_back(std::move(element));
  group.locatorInstanceName = "matchAnalysisModuleElementGroup";
  return group;
}

// ---- project scope --------------------------------------------------------------------------------------------------

ProjectScopeState::ProjectScopeState(Tsid projectId, Hooks hooks)
    : projectId_(projectId), hooks_(std::move(hooks)),
      data_(hooks_.load ? hooks_.load(projectId) : Future<std::optional<MAProjectData>>::value(std::nullopt)) {
  if (hooks_.hideNavigationBar) hooks_.hideNavigationBar(true);
}

ProjectScopeState::~ProjectScopeState() {
  if (bloc_) bloc_->close().ignore();
  if (hooks_.hideNavigationBar) hooks_.hideNavigationBar(false);
}

std::shared_ptr<MAProjectManagementBloc> ProjectScopeState::bloc(const MAProjectData& data) {
  if (!madeBloc_ && hooks_.createBloc) {
    madeBloc_ = true;
    bloc_ = hooks_.createBloc(data);
  }
  return bloc_;
}

bool ProjectScopeState::takeTutorialsOffer() { return !std::exchange(tutorialsOffered_, true); }

std::shared_ptr<ProjectScopeState> ProjectScopes::scopeFor(Tsid projectId, const ProjectScopeState::Hooks& hooks) {
  for (auto it = scopes_.begin(); it != scopes_.end();) {
    it = it->second.expired() ? scopes_.erase(it) : std::next(it);
  }
  if (auto found = scopes_[projectId].lock()) return found;
  auto made = std::make_shared<ProjectScopeState>(projectId, hooks);
  scopes_[projectId] = made;
  return made;
}

MAProjectScope::MAProjectScope(std::shared_ptr<ProjectScopeState> scope, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), scope_(std::move(scope)), options_(std::move(options)) {
  set_name("ma_project_scope");
  core::applyAltTheme(GTK_WIDGET(gobj()));
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name(kLoadingKey);
  spinner->set_size_request(48, 48);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  page_ = spinner;
  pack_start(*spinner, true, true);
  std::weak_ptr<bool> alive = alive_;
  scope_->data().onComplete([this, alive](const Future<std::optional<MAProjectData>>& done) {
    if (alive.expired()) return;
    std::optional<MAProjectData> data;
    if (!done.hasError()) {
      data = done.result();
    } else {
      try {
        std::rethrow_exception(done.errorPtr());
      } catch (const ProjectAccessDeniedException& e) {
        refusal_ = e.message;
      } catch (const std::exception&) {
        // Unreadable: left as missing.
      }
    }
    showLoaded(data);
  });
}

MAProjectScope::~MAProjectScope() { alive_.reset(); }

void MAProjectScope::showLoaded(const std::optional<MAProjectData>& data) {
  discardChild(*page_);
  page_ = nullptr;
  if (!data) {
    page_ = Gtk::make_managed<Gtk::Box>();
    pack_start(*page_, true, true);
    // Once this frame is drawn, so the message has a host and the pop leaves a settled route.
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive] {
      if (alive.expired()) return;
      if (refusal_ && options_.leaveRefusedProject) {
        options_.leaveRefusedProject(*this, *refusal_);
      } else if (options_.leaveMissingProject) {
        options_.leaveMissingProject(*this);
      }
    });
    return;
  }
  auto bloc = scope_->bloc(*data);
  page_ = options_.child ? options_.child(bloc, *data) : Gtk::make_managed<Gtk::Box>();
  pack_start(*page_, true, true);
  page_->show_all();
  if (scope_->takeTutorialsOffer() && options_.offerTutorials) {
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive] {
      if (!alive.expired() && get_mapped()) options_.offerTutorials(*this);
    });
  }
}

// ---- routes ---------------------------------------------------------------------------------------------------------

Routes::Routes(RoutesDependencies dependencies) {
  auto deps = std::make_shared<RoutesDependencies>(std::move(dependencies));
  router::Route settings;
  settings.path = "dashboard-settings";
  settings.name = kDashboardSettingsRouteName;
  settings.builder = [deps](const router::RouteState& state) -> Gtk::Widget* {
    return deps->dashboardSettings ? deps->dashboardSettings(projectIdFromRoute(state)) : nullptr;
  };
  router::Route project;
  project.path = "project/:pid";
  project.name = kProjectRouteName;
  project.builder = [deps](const router::RouteState& state) -> Gtk::Widget* {
    return deps->project ? deps->project(projectIdFromRoute(state)) : nullptr;
  };
  project.routes.push_back(std::move(settings));
  // The project scope: no path of its own; its pages share one scope per project id.
  router::Route scope;
  scope.routes.push_back(std::move(project));
  router::Route home;
  home.path = "/match-analysis";
  home.name = kHomeRouteName;
  home.builder = [deps](const router::RouteState&) -> Gtk::Widget* { return deps->home ? deps->home() : nullptr; };
  home.routes.push_back(std::move(scope));
  routes.push_back(std::move(home));
}

// ---- the window's pages ---------------------------------------------------------------------------------------------

namespace {

core::Locale configuredLocale(Locator& locator) {
  if (locator.isRegistered<core::AppConfigurations>()) {
    if (auto locale = locator.get<core::AppConfigurations>()->locale()) return *locale;
  }
  return core::Locale("en", "GB");
}

bool portugueseIn(Locator& locator) {
  return lookupMatchAnalysisLocalizations(configuredLocale(locator))->localeName() == "pt";
}

std::shared_ptr<router::Router> routerOf(Locator& locator) {
  return locator.isRegistered<router::Router>() ? locator.get<router::Router>() : nullptr;
}

std::shared_ptr<core::EventBroker> brokerOf(Locator& locator) {
  return locator.isRegistered<core::EventBroker>() ? locator.get<core::EventBroker>() : nullptr;
}

std::shared_ptr<MatchAnalysisSynchronization> syncOf(Locator& locator) {
  const char* name = "match_analysis-synchronization";
  if (!locator.isRegistered<MatchAnalysisSynchronization>(name)) {
    auto broker = brokerOf(locator);
    if (!broker) return nullptr;
    locator.registerSingleton<MatchAnalysisSynchronization>(std::make_shared<MatchAnalysisSynchronization>(broker), name);
  }
  return locator.get<MatchAnalysisSynchronization>(name);
}

std::shared_ptr<const core::LoadedLocalizations> pageTexts(Locator& locator) {
  const core::Locale locale = configuredLocale(locator);
  auto texts = std::make_shared<core::LoadedLocalizations>();
  try {
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  } catch (const std::exception&) {
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
  }
  try {
    texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(locale));
  } catch (const std::exception&) {
    texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(core::Locale("en")));
  }
  return texts;
}

// Leaves the page: back to the one below it, or to the home when nothing is below.
void leavePage(Locator* locator) {
  auto r = routerOf(*locator);
  if (!r) return;
  r->pop().then([r](bool popped) {
    if (!popped) r->goNamed(kHomeRouteName).ignore();
  }).ignore();
}

Gtk::Widget* homePage(Locator* locator) {
  ProjectsHomeDependencies deps;
  deps.service = MatchAnalysisServicePrivate::instance(*locator);
  const char* dossierName = "dossier-private-service";
  if (locator->isRegistered<dossier::DossierServicePrivate>(dossierName)) {
    deps.dossier = locator->get<dossier::DossierServicePrivate>(dossierName);
  }
  deps.texts = pageTexts(*locator);
  deps.sync = syncOf(*locator);
  deps.router = routerOf(*locator);
  deps.routeName = kHomeRouteName;
  deps.chooseVideos = [locator](Gtk::Widget* context, std::vector<Tsid> preselected) {
    return locator->get<AssetsManagerIntegration>()->chooseVideos(context, std::move(preselected), false);
  };
  deps.openProject = [locator](Tsid projectId) {
    if (auto r = routerOf(*locator)) MatchAnalysisRouter::instance().goToProject(r, projectId).ignore();
  };
  auto service = deps.service;
  deps.openFromList = [service](Tsid coordinateId, Gtk::Widget* context) {
    return service->openProjectAction(coordinateId, context);
  };
  return Gtk::make_managed<MAProjectSetupView>(std::move(deps));
}

std::shared_ptr<ProjectScopeState> scopeOf(Locator* locator, Tsid projectId) {
  const char* name = "match_analysis-project-scopes";
  if (!locator->isRegistered<ProjectScopes>(name)) {
    locator->registerSingleton<ProjectScopes>(std::make_shared<ProjectScopes>(), name);
  }
  auto service = MatchAnalysisServicePrivate::instance(*locator);
  ProjectScopeState::Hooks hooks;
  hooks.load = [service](Tsid id) { return loadMAProjectData(service, id); };
  hooks.createBloc = [service](MAProjectData data) { return createMAProjectManagementBloc(service, std::move(data)); };
  std::weak_ptr<core::EventBroker> broker = brokerOf(*locator);
  hooks.hideNavigationBar = [broker](bool hidden) {
    if (auto b = broker.lock()) b->publish<core::NavBarEvent>(hidden ? core::NavBarEventType::hide : core::NavBarEventType::show);
  };
  return locator->get<ProjectScopes>(name)->scopeFor(projectId, hooks);
}

MAProjectScope::Options scopeOptions(Locator* locator) {
  MAProjectScope::Options options;
  options.leaveMissingProject = [locator](Gtk::Widget& context) {
    try {
      core::FloatingSnackBar::showWithType(context, lookupMatchAnalysisLocalizations(configuredLocale(*locator))->projectNotFound(),
                                           core::SnackBarType::error);
    } catch (const std::logic_error&) {
      // No message host above the page.
    }
    leavePage(locator);
  };
  options.leaveRefusedProject = [locator](Gtk::Widget& context, const std::string& message) {
    try {
      core::FloatingSnackBar::showWithType(context, message, core::SnackBarType::error);
    } catch (const std::logic_error&) {
      // No message host above the page.
    }
    leavePage(locator);
  };
  // Once per project scope, after its first frame, while the user still wants them.
  options.offerTutorials = [locator](Gtk::Widget& context) {
    presentMatchAnalysisTutorials(context, *locator, true).ignore();
  };
  return options;
}

Gtk::Widget* projectPage(Locator* locator, Tsid projectId) {
  auto options = scopeOptions(locator);
  options.child = [locator](std::shared_ptr<MAProjectManagementBloc> bloc, const MAProjectData& data) -> Gtk::Widget* {
    auto* view = Gtk::make_managed<MAProjectManagementView>(bloc, brokerOf(*locator), syncOf(*locator));
    Tsid projectId = data.project.id;
    view->onConfigureDashboard = [locator, projectId] {
      if (auto r = routerOf(*locator)) MatchAnalysisRouter::instance().goToDashboardSettings(r, projectId).ignore();
    };
    view->onLeaveProject = [locator] { leavePage(locator); };
    connectWorkspaceServices(*view, *locator);
    if (locator->isRegistered<core::SessionEndKeepers>()) view->keepWorkOnSessionEnd(locator->get<core::SessionEndKeepers>());
    // A window narrower than the workspace needs shows the unsupported screen instead; the container keeps its
    // state meanwhile.
    return Gtk::make_managed<core::AdaptiveScreenSupport>(1000, view, *pageTexts(*locator));
  };
  return Gtk::make_managed<MAProjectScope>(scopeOf(locator, projectId), std::move(options));
}

Gtk::Widget* dashboardSettingsPage(Locator* locator, Tsid projectId) {
  auto options = scopeOptions(locator);
  options.child = [locator](std::shared_ptr<MAProjectManagementBloc> bloc, const MAProjectData& data) -> Gtk::Widget* {
    DashboardSettingsDependencies deps;
    deps.service = MatchAnalysisServicePrivate::instance(*locator);
    deps.workspace = std::move(bloc);
    deps.sync = syncOf(*locator);
    deps.onBack = [locator] { leavePage(locator); };
    deps.texts = pageTexts(*locator);
    deps.importSource = [locator]() -> std::shared_ptr<TeamImportSource> {
      if (!locator->isRegistered<DocumentManagerDataSourceIntegration>()) return nullptr;
      return documentsImportSource(locator->get<DocumentManagerDataSourceIntegration>());
    };
    deps.assets = assets_manager::AssetsManagerServicePrivate::instance(*locator);
    return Gtk::make_managed<DashboardSettingsWidget>(data.project.id, std::move(deps));
  };
  return Gtk::make_managed<MAProjectScope>(scopeOf(locator, projectId), std::move(options));
}

}  // namespace

void registerRoutesAndEntries(Locator& mainLocator) {
  auto* locator = &mainLocator;
  RoutesDependencies deps;
  deps.home = [locator] { return homePage(locator); };
  deps.project = [locator](Tsid projectId) { return projectPage(locator, projectId); };
  deps.dashboardSettings = [locator](Tsid projectId) { return dashboardSettingsPage(locator, projectId); };
  Routes table(std::move(deps));
  mainLocator.registerSingleton<router::RouteList>(std::make_shared<router::RouteList>(std::move(table.routes)));
  // The rail entry follows the language of each request; the element keeps the one configured now.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(matchAnalysisRailEntry(portugueseIn(*locator)));
      },
      kRailEntryId);
  core::LocatorRegistry::registerSingletonWithType<core::ScreenElementGroup>(
      mainLocator, std::make_shared<core::ScreenElementGroup>(matchAnalysisScreenElementGroup(
                       portugueseIn(mainLocator), [locator] { return homePage(locator); })));
}

}  // namespace veltra::match_analysis
