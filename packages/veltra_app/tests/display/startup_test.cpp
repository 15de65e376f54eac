// The main window's start-up against the backend stand-in, in a real window under the display: the splash, the
// sign-in, the PIN set-up and the root view with its rail, each screen drawn and showing its texts.

#include <gtest/gtest.h>

#include "signed_in_shell.h"
#include "veltra/platform/embedding/first_screen.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "widgets/applications.h"
#include "veltra/match_analysis/routes.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/persistence_registration.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
namespace auth = authentication_controller;
using platform::oidc::testing::FollowingBrowser;

const std::string kUserData = screens::freshUserData("app-screens");

using screens::findWidget;
using screens::shows;

class StartupTest : public SignedInShellTest {};

TEST_F(StartupTest, SplashThenSignInThenTheRootViewWithItsRail) {
  auto shell = start();
  // Splash while the status check waits; the window has its title and no longer closes by itself.
  // Seen as soon as it shows: a quick start-up may replace it within the next iteration.
  std::optional<bool> splashIconLoaded;
  bool splashGone = false;
  ASSERT_TRUE(until([&] {
    if (auto* splash = dynamic_cast<SplashScreen*>(shell->view()); splash && !splashIconLoaded) {
      splashIconLoaded = splash->icon().loaded();
      splash->add_destroy_notify_callback(&splashGone, [](void* gone) -> void* {
        *static_cast<bool*>(gone) = true;
        return nullptr;
      });
    }
    return splashIconLoaded.has_value();
  }, 10000));
  EXPECT_EQ(splashIconLoaded, true);
  EXPECT_EQ(title(), core::appTitle(core::app_flavor::buildFlavourName()));
  EXPECT_TRUE(shell->windowManagement().preventsClose());
  // At once: the start-up goes on while the test waits.
  shot("1-splash", false);

  // Then the sign-in.
  ASSERT_TRUE(until([&] { return shell->app() && findWidget<auth::LoginScreen>(*shell->app()) != nullptr; }));
  auto& app = *shell->app();
  EXPECT_EQ(app.location(), "/login");
  // The splash that the view replaced is gone, not left running beside it.
  EXPECT_TRUE(until([&] { return splashGone; }, 2000));
  // Every built package registered, in order; the others are listed as not built.
  EXPECT_EQ(shell->registeredPackages(), (std::vector<std::string>{"core", "artifacts_references", "settings_manager",
                                                                   "assets_manager", "authentication_controller",
                                                                   "match_analysis", "persistence", "tags", "calendar",
                                                                   "dynamic_database_manager", "exercises_editor",
                                                                   "document_manager", "dossier", "flows",
                                                                   "aiml", "data_importer", "apps_builder"}));
  auto* login = findWidget<auth::LoginScreen>(app);
  ASSERT_TRUE(until([&] { return login->welcomeShown(); }));
  EXPECT_TRUE(shows(*login, "Login"));
  shot("2-login");

  // The browser signs the development user in; the only club is entered and a PIN is asked for.
  ui::click(login->loginButton());
  ASSERT_TRUE(until([&] {
    if (auto* tenants = findWidget<auth::TenantSelectionScreen>(app)) {
      if (auto* row = tenants->list().get_row_at_index(0)) ui::click(*row);
    }
    return findWidget<auth::PinCodeSetScreen>(app) != nullptr;
  }));
  EXPECT_EQ(app.location(), "/set-pin");
  auto* set = findWidget<auth::PinCodeSetScreen>(app);
  type(set->pinField().entry(), "13579");
  type(set->repeatField().entry(), "13579");
  ASSERT_TRUE(set->continueButton().get_sensitive());
  shot("3-set-pin");
  ui::click(set->continueButton());
  ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
  ASSERT_EQ(set->dialog()->result(), true);
  ui::click(set->dialog()->actionButton());

  // The root view: the rail with the session's entries, and the applications grid with the dossier's tile.
  ASSERT_TRUE(until([&] { return app.rootWidget() != nullptr; }));
  // The first synchronisation holds the window behind its dialog until the offline database is ready.
  if (app.synchronizationEvents().locked()) shot("4a-first-sync");
  ASSERT_TRUE(until([&] { return !app.synchronizationEvents().locked(); }, 60000));
  EXPECT_EQ(app.synchronizationEvents().lastEvent(), core::SyncEvent::unlock);
  EXPECT_EQ(app.location(), kApplicationsPath);
  auto& rail = app.rootWidget()->rail();
  EXPECT_TRUE(rail.expanded());
  EXPECT_EQ(rail.railWidth(), kRailExpandedWidth);
  ASSERT_FALSE(rail.entries().empty());
  EXPECT_TRUE(shows(rail, "Data Importer"));
  EXPECT_TRUE(shows(rail, "Tags"));
  EXPECT_TRUE(shows(rail, "End session"));
  // The dossier, match analysis, the documents, the exercise editor and the calendar are applications, not on the
  // rail: the rail leads to them through the grid, in the order of their entries.
  EXPECT_TRUE(shows(rail, "Applications"));
  auto* grid = findWidget<ApplicationsWidget>(app);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->tileRoutes(), (std::vector<std::string>{"dossier-dossier", "match_analysis-match-analysis",
                                                          "document_manager-setup", "exercises_editor-exercises-editor",
                                                          "calendar-calendar"}));
  shot("4-root-view");
  ui::click(*grid->preview("dossier-dossier"));
  ASSERT_TRUE(until([&] { return app.location() == "/dossier"; }));
  EXPECT_TRUE(until([&] { return shows(app, "Dossier") && shows(app, "Create divider"); }));
  shot("4b-dossier");

  // The match-analysis home through its route, in the signed-in window: no projects yet, beside the empty list.
  platform::async::unawaited(app.router().goNamed("match_analysis-match-analysis"));
  ASSERT_TRUE(until([&] { return app.location() == "/match-analysis"; }));
  EXPECT_TRUE(until([&] { return shows(app, "Create a new project.") && shows(app, "Projects list"); }));
  shot("4c-match-analysis");

  // A destination opens its module inside the same frame and becomes the selection.
  std::size_t importer = 0;
  while (importer < rail.entries().size() && rail.entries()[importer].id != "dataImporter") ++importer;
  ASSERT_LT(importer, rail.entries().size());
  ui::click(*rail.destination(importer));
  ASSERT_TRUE(until([&] { return app.location() == "/data-importer"; }));
  EXPECT_EQ(rail.selectedIndex(), importer);
  ui::click(rail.expandToggle());
  EXPECT_EQ(rail.railWidth(), kRailCollapsedWidth);
  shot("5-module-collapsed-rail");

  // The database designer from its rail entry.
  std::size_t designer = 0;
  while (designer < rail.entries().size() && rail.entries()[designer].id != "dynamicDatabaseManager") ++designer;
  ASSERT_LT(designer, rail.entries().size());
  EXPECT_EQ(rail.entries()[designer].label, std::optional<std::string>("Database"));
  ui::click(*rail.destination(designer));
  ASSERT_TRUE(until([&] { return app.location() == "/dynamic-database-manager"; }));
  EXPECT_EQ(rail.selectedIndex(), designer);
  ASSERT_TRUE(until([&] {
    auto* page = findWidget<dynamic_database_manager::DynamicDatabaseManagerView>(app);
    return page && page->bloc()->state().isLoaded();
  }));
  shot("6-database-designer");

  // Closing with no other window open: databases closed, the window goes and the process would end with 0.
  auto closing = shell->onWindowClose();
  ASSERT_TRUE(until([&] { return exitCode_.has_value(); }, 10000));
  EXPECT_EQ(exitCode_, 0);
  EXPECT_FALSE(shell->windowManagement().preventsClose());
}

// A keyring that will ask for its password (or none at all) is told on the splash before it asks; the start
// goes on to the sign-in.
// A build whose one application is match analysis lands on it, and while no database is open the landing waits on
// the synchronisation's loading page. It moves on when a database opens, with no sign-in or synchronisation event
// (as an unlock by PIN without the backend opens it).
TEST_F(StartupTest, ALandingHeldUntilTheDatabaseOpensMovesOnWhenItOpens) {
  std::vector<PackageRegistration> table;
  for (const auto& p : packageRegistrations()) {
    const std::string name = p.package;
    if (name != "calendar" && name != "document_manager" && name != "dossier" && name != "exercises_editor") {
      table.push_back(p);
    }
  }
  packages_ = table;
  auto shell = start();
  signInToRoot(*shell);
  if (HasFatalFailure()) return;
  auto& app = *shell->app();
  auto landed = [&] { return app.location().rfind("/match-analysis", 0) == 0; };
  app.router().go("/sync-loading").ignore();
  ASSERT_TRUE(until([&] { return landed(); })) << app.location();
  const std::string home = app.location();

  auto connections = persistence::locatorPersistence(shell->locator())->get<persistence::DatabaseConnections>();
  bool closed = false;
  {
    auto closing = connections->closeDatabases();
    closing.then([&closed] { closed = true; }).ignore();
  }
  ASSERT_TRUE(until([&] { return closed; }));
  app.router().go("/sync-loading").ignore();
  ASSERT_TRUE(until([&] { return app.location() == "/sync-loading"; })) << app.location();
  ui::iterateUntil([] { return false; }, 500);
  EXPECT_EQ(app.location(), "/sync-loading");

  connections->createDatabaseConnection(persistence::DatabaseMode::offline).ignore();
  EXPECT_TRUE(until([&] { return app.location() == home; })) << app.location();
}

// The main window starts unshown and is shown with its first screen, so that the user's first frame is that screen;
// only a keyring that makes the desktop ask for its password has it shown sooner, with the splash saying why.
TEST_F(StartupTest, TheSplashTellsWhyTheKeyringAsksAndTheWindowShowsWithItsFirstScreen) {
  struct Case {
    platform::secrets::KeyringState state;
    const char* says;
    bool shownWithTheSplash;
  } cases[] = {{platform::secrets::KeyringState::locked, "asking for its password", true},
               {platform::secrets::KeyringState::absent, "No keyring answers", false},
               {platform::secrets::KeyringState::open, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    store_->keyring = c.state;
    window_->hide();
    platform::embedding::awaitFirstScreen(window_->gobj());
    std::optional<bool> shownWithSplash, shownWithLogin;
    auto shown = window_->signal_show().connect([&] {
      if (shownWithSplash) return;
      shownWithSplash = findWidget<SplashScreen>(*window_) != nullptr;
      shownWithLogin = findWidget<auth::LoginScreen>(*window_) != nullptr;
    });
    auto shell = start();
    ASSERT_TRUE(until([&] { return shell->app() && findWidget<auth::LoginScreen>(*shell->app()) != nullptr; }));
    EXPECT_TRUE(until([&] { return window_->get_visible(); }, 2000));
    shown.disconnect();
    EXPECT_EQ(shownWithSplash, c.shownWithTheSplash);
    EXPECT_EQ(shownWithLogin, !c.shownWithTheSplash);
    if (std::string(c.says).empty()) {
      EXPECT_EQ(shell->keyringNotice(), "");
    } else {
      EXPECT_NE(shell->keyringNotice().find(c.says), std::string::npos) << shell->keyringNotice();
      EXPECT_NE(shell->keyringNotice().find("session"), std::string::npos);
    }
    shell->detach();
    shell_.reset();
    ui::iterateUntil([] { return false; }, 100);
  }
}

TEST_F(StartupTest, ARequiredUpdateHoldsTheStartUpUntilTheWindowCloses) {
  appVersion_ = nlohmann::json{{"minimum", "99.0.0"}, {"current", "99.0.0"}, {"updateUrl", " https://veltra.example/get "}};
  auto shell = start();
  ASSERT_TRUE(until([&] { return dynamic_cast<AppUpdateApp*>(shell->view()) != nullptr; }, 10000));
  auto* gate = dynamic_cast<AppUpdateApp*>(shell->view());
  EXPECT_TRUE(shows(*gate, "Update required"));
  EXPECT_TRUE(shows(*gate, "This version of the app is no longer supported. Please update to continue."));
  EXPECT_EQ(gate->notNowButton(), nullptr);
  shot("gate-required");
  // "Update" opens the address and the dialog stays; pressing again opens it again.
  ui::click(gate->updateButton());
  ui::click(gate->updateButton());
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://veltra.example/get", "https://veltra.example/get"}));
  ui::iterateUntil([] { return false; }, 300);
  EXPECT_EQ(shell->view(), gate);
  EXPECT_TRUE(shell->registeredPackages().empty());
  // Closing ends the process with 0, and nothing of the start-up after the gate runs.
  auto closing = shell->onWindowClose();
  ASSERT_TRUE(until([&] { return exitCode_.has_value(); }, 10000));
  EXPECT_EQ(exitCode_, 0);
  EXPECT_FALSE(shell->windowManagement().preventsClose());
  ui::iterateUntil([] { return false; }, 300);
  EXPECT_TRUE(shell->registeredPackages().empty());
  EXPECT_EQ(shell->app(), nullptr);
}

TEST_F(StartupTest, ARecommendedUpdateInTheUsersLanguageLetsTheStartUpGoOnAfterNotNow) {
  core::UserPreferences preferences;
  platform::async::Future<void> storing = preferences.setString("Core", "app_configurations-locale", "pt");
  ASSERT_TRUE(until([&] { return storing.isCompleted(); }));
  appVersion_ = nlohmann::json{{"minimum", "0.0.1"}, {"current", "99.0.0"}, {"updateUrl", "https://veltra.example/get"}};
  auto shell = start();
  ASSERT_TRUE(until([&] { return dynamic_cast<AppUpdateApp*>(shell->view()) != nullptr; }, 10000));
  auto* gate = dynamic_cast<AppUpdateApp*>(shell->view());
  EXPECT_TRUE(shows(*gate, "Nova versão disponível"));
  EXPECT_TRUE(shows(*gate, "Está disponível uma nova versão da aplicação. Recomendamos que atualize."));
  ASSERT_NE(gate->notNowButton(), nullptr);
  EXPECT_EQ(gate->notNowButton()->get_label(), "Agora não");
  EXPECT_EQ(gate->notNowButton()->get_name(), "appUpdateDialog.notNow");
  EXPECT_EQ(gate->updateButton().get_name(), "appUpdateDialog.update");
  shot("gate-recommended-pt");
  ui::click(gate->updateButton());
  EXPECT_EQ(opened_, std::vector<std::string>{"https://veltra.example/get"});
  EXPECT_EQ(shell->view(), gate);
  ui::click(*gate->notNowButton());
  // The splash again, then the rest of the start-up up to the sign-in.
  ASSERT_TRUE(until([&] { return shell->app() && findWidget<auth::LoginScreen>(*shell->app()) != nullptr; }));
  EXPECT_FALSE(shell->registeredPackages().empty());
  EXPECT_FALSE(exitCode_.has_value());
  platform::async::Future<void> removing = preferences.remove("Core", "app_configurations-locale");
  ASSERT_TRUE(until([&] { return removing.isCompleted(); }));
}

// A filter value computed by a formula keeps its reference from the data view through the window's own services:
// the start-up makes them reachable from values read from stored JSON, which know no window.
TEST_F(StartupTest, AResolvedFilterValueKeepsItsReferenceThroughTheWindowsServices) {
  auto shell = start();
  signInToRoot(*shell);
  if (HasFatalFailure()) return;
  namespace ds = persistence::data_sources;
  platform::async::Loop::Scope scope(loop_);
  auto settled = [&](auto future) {
    using Result = std::decay_t<decltype(future.result())>;
    std::optional<Result> out;
    bool done = false;
    future.onComplete([&](const auto& f) {
      if (!f.hasError()) out = f.result();
      done = true;
    });
    EXPECT_TRUE(until([&] { return done; }));
    return out;
  };
  auto awaited = [&](platform::async::Future<void> future) {
    bool done = false, failed = false;
    future.onComplete([&](const platform::async::Future<void>& f) {
      failed = f.hasError();
      done = true;
    });
    EXPECT_TRUE(until([&] { return done; }));
    return done && !failed;
  };
  EXPECT_EQ(ds::FilterValueServices::resolver(flows::kFormulaFilterResolverName),
            shell->locator().get<ds::DynamicFilterResolver>(flows::kFormulaFilterResolverName));
  auto references = shell->locator().get<artifacts_references::ReferencesService>();
  auto view = settled(references->createArtifactCoordinate(platform::tsid::Tsid(9001), "persistence", "derived_data_view", "/"));
  auto formula = settled(references->createArtifactCoordinate(platform::tsid::Tsid(9002), "flows", "formula", "/"));
  ASSERT_TRUE(view && formula);

  auto value = ds::ResolvedFilterValue::create(flows::kFormulaFilterResolverName, persistence::ValueType::dateTime,
                                               std::nullopt, formula->id);
  ASSERT_TRUE(awaited(value->createReference(view->id)));
  ASSERT_TRUE(value->artifactReferenceId());
  auto stored = settled(references->getArtifactReferenceById(*value->artifactReferenceId()));
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->sourceArtifactCoordinateId, view->id);
  EXPECT_EQ((*stored)->destinationArtifactCoordinateId, formula->id);

  // As read back from a stored filter: only the reference is known.
  auto read = ds::ResolvedFilterValue::create(flows::kFormulaFilterResolverName, persistence::ValueType::dateTime,
                                              value->artifactReferenceId());
  EXPECT_EQ(settled(read->resolveCoordinateId()), std::optional<std::optional<platform::tsid::Tsid>>(formula->id));
  ASSERT_TRUE(awaited(read->deleteReference()));
  EXPECT_FALSE(read->artifactReferenceId());
  auto gone = settled(references->getArtifactReferenceById(*value->artifactReferenceId()));
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

}  // namespace
}  // namespace veltra::app
