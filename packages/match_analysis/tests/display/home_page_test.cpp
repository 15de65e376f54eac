// The projects home page in a real window over a real encrypted file: the module's projects listed by the dossier,
// a tap showing a project's summary with the list's "Add project", the setup form taking the whole page, Delete
// asking before it deletes the selected project, a double tap opening it, the page's narrow-window screen, and table
// changes dropped while another route covers the home.

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <unistd.h>

#include <filesystem>

#include "display/screen_window.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_setup/ma_project_setup_view.h"
#include "veltra/match_analysis/project_setup/home_content.h"
#include "veltra/match_analysis/project_setup/project_summary.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/settings_manager/settings_manager_service.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using HomeW = MatchAnalysisHomeWidget;

class HomePage : public testing::ScreenWindow {
 protected:
  HomePage() {
    auto idSource = ids;
    settings = std::make_shared<settings_manager::SettingsManagerRepository>(
        host.logged, [idSource] { return idSource->getTsid(std::nullopt, false); });
    dossier::DossierServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<dossier::DossierRepository>(host.logged, ids, &locator, [this] { return user; }, host.broker);
    deps.references = references;
    deps.settings = settings;
    deps.tags = [service = service]() -> std::shared_ptr<tags::TagsService> { return service; };
    auto* l = &locator;
    deps.exportedArtifacts = [l](const std::string& module)
        -> std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> {
      if (module != kModuleName) return nullptr;
      return l->get<core::ServiceWithArtifactsAvailableForExternalModules>(MatchAnalysisService::artifactsServiceName);
    };
    deps.allExportedArtifacts = [l] {
      return std::vector<std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>>{
          l->get<core::ServiceWithArtifactsAvailableForExternalModules>(MatchAnalysisService::artifactsServiceName)};
    };
    deps.broker = host.broker;
    deps.currentUserIsAdmin = [] { return std::optional<bool>(false); };
    deps.configuredLocale = [this] { return configuredLocale; };
    dossierService = std::make_shared<dossier::DossierServicePrivate>(std::move(deps));
  }
  ~HomePage() override {
    if (page) {
      overlay.remove();
      page = nullptr;
    }
    for (int i = 0; i < 50 && view && view->bloc().use_count() > 1; ++i) {
      ut::drain();
      host.loop.runOnce();
    }
  }
  void open() {
    ProjectsHomeDependencies deps;
    deps.service = ma;
    deps.dossier = dossierService;
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(core::Locale("en")));
    deps.texts = texts;
    deps.openProject = [this](Tsid id) { openedProjects.push_back(id); };
    deps.openFromList = [this](Tsid coordinateId, Gtk::Widget*) {
      openedFromList.push_back(coordinateId);
      return Future<void>::value();
    };
    deps.sync = sync;
    deps.router = router;
    deps.routeName = "test-home";
    view = Gtk::make_managed<MAProjectSetupView>(std::move(deps));
    show(view);
  }
  Gtk::Widget& widget(const std::string& key) {
    auto* w = keyed(window, key);
    if (!w) throw std::runtime_error("no widget " + key);
    return *w;
  }
  bool listed(Tsid coordinate) { return keyed(window, rowKey(coordinate)) != nullptr; }
  static std::string rowKey(Tsid coordinate) { return "ma_project_row:" + coordinate.toDecimal(); }
  void press(const std::string& key) {
    ASSERT_TRUE(until([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); })) << key;
    settled(widget(key));
    ut::click(widget(key));
  }
  // A flat button of the dark page: its corner shows the page, its symbol stands out from it.
  void expectIconButtonOnTheDarkPage(Gtk::Widget& button, ut::PngPixels& pixels) {
    int x = 0, y = 0;
    ASSERT_TRUE(button.translate_coordinates(window, 3, 3, x, y));
    const std::uint32_t ground = pixels.at(x, y);
    const int light = std::max({int(ground >> 16 & 0xff), int(ground >> 8 & 0xff), int(ground & 0xff)});
    EXPECT_LT(light, 0x60) << "inside the button's corner: 0x" << std::hex << ground;
    double best = 1;
    int left = 0, top = 0;
    button.translate_coordinates(window, 0, 0, left, top);
    for (int py = top; py < top + button.get_allocated_height(); ++py)
      for (int px = left; px < left + button.get_allocated_width(); ++px)
        best = std::max(best, ut::contrastRatio(pixels.at(px, py), ground));
    EXPECT_GE(best, 4.5) << "the symbol stands out from the page";
  }
  Gtk::Widget* dialogButton(const char* key) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w == &window || !w->get_visible()) continue;
      if (auto* found = keyed(*w, key)) return found;
    }
    return nullptr;
  }

  std::shared_ptr<settings_manager::SettingsManagerService> settings;
  std::shared_ptr<dossier::DossierServicePrivate> dossierService;
  MAProjectSetupView* view = nullptr;
  std::vector<Tsid> openedProjects, openedFromList;
  std::shared_ptr<MatchAnalysisSynchronization> sync;
  std::shared_ptr<platform::router::Router> router;
};

TEST_F(HomePage, TheListShowsTheProjectsAndATapShowsOneWithTheListsAddButton) {
  auto derby = newProject("Derby");
  auto cup = newProject("Cup final");
  open();
  const Tsid derbyRow = projectCoordinate(derby.id), cupRow = projectCoordinate(cup.id);
  ASSERT_TRUE(until([&] { return listed(derbyRow) && listed(cupRow); }));
  EXPECT_TRUE(ut::showsText(*view, "Match Analysis"));
  EXPECT_TRUE(ut::showsText(*view, "Projects"));
  EXPECT_EQ(keyed(window, HomeW::kAddProjectKey), nullptr) << "no header button before a project is shown";

  press(rowKey(cupRow));
  ASSERT_TRUE(until([&] {
    const auto& s = view->bloc()->state();
    return s.isSummary() && s.project->id == cup.id && keyed(window, HomeW::kAddProjectKey);
  }));
  EXPECT_EQ(view->home().selectedCoordinate(), std::optional<Tsid>(cupRow));
  ASSERT_TRUE(until([&] { return listed(derbyRow) && keyed(window, rowKey(derbyRow))->get_mapped(); }))
      << "the list with its button, loaded again";
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-home-page.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);
  {
    // The projects list lies on the dark page too: its panel below the rows is drawn in the dark theme.
    auto* list = view->home().list();
    ASSERT_TRUE(list);
    int x = 0, y = 0;
    ASSERT_TRUE(list->translate_coordinates(window, 12, list->get_allocated_height() - 12,
                                            x, y));
    ut::PngPixels pixels(png);
    ASSERT_TRUE(pixels.ok());
    const std::uint32_t rgb = pixels.at(x, y);
    const int brightest = std::max({int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)});
    EXPECT_LT(brightest, 0x60) << "the list's panel at (" << x << ", " << y << ") is 0x" << std::hex << rgb;
    // The summary's pencils are icon buttons on the dark page, not light boxes around a pencil.
    for (const char* key : {ProjectSummary::kEditNameKey, ProjectSummary::kEditObservationsKey}) {
      SCOPED_TRACE(key);
      expectIconButtonOnTheDarkPage(widget(key), pixels);
    }
  }

  // The header button sets a project up; the list gives the form the whole page and loses its button.
  press(HomeW::kAddProjectKey);
  ASSERT_TRUE(until([&] { return view->bloc()->state().isCreating() && keyed(window, MatchAnalysisHomeContent::kNameKey); }));
  ASSERT_TRUE(until([&] { return keyed(window, HomeW::kAddProjectKey) == nullptr; }));
  {
    SCOPED_TRACE("the form's back button");
    auto& back = widget(MatchAnalysisHomeContent::kBackKey);
    ASSERT_TRUE(until([&] { return back.get_mapped() && back.get_allocated_width() > 1; }));
    settled(back);
    auto formPng = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-home-form.png")).string();
    ASSERT_TRUE(ut::snapshot(window, formPng));
    ut::PngPixels pixels(formPng);
    ASSERT_TRUE(pixels.ok());
    expectIconButtonOnTheDarkPage(back, pixels);
  }
  auto* list = view->home().list();
  ASSERT_TRUE(list);
  auto* row = keyed(window, rowKey(cupRow));
  EXPECT_TRUE(!row || !row->get_mapped() || row->get_allocated_width() <= 1) << "the list is collapsed";
}

TEST_F(HomePage, DeleteAsksBeforeItDeletesTheSelectedProjectAndDoesNothingWithoutOne) {
  auto derby = newProject("Derby");
  open();
  const Tsid derbyRow = projectCoordinate(derby.id);
  ASSERT_TRUE(until([&] { return listed(derbyRow); }));
  view->home().content().grab_focus();
  ut::pressKey(window, GDK_KEY_Delete);
  ut::drain();
  EXPECT_EQ(dialogButton(HomeW::kDeleteConfirmKey), nullptr) << "nothing selected: nothing asked";

  press(rowKey(derbyRow));
  ASSERT_TRUE(until([&] { return view->bloc()->state().isSummary(); }));
  view->home().content().grab_focus();
  ut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(until([&] { return dialogButton(HomeW::kDeleteCancelKey) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*dynamic_cast<Gtk::Window*>(dialogButton(HomeW::kDeleteCancelKey)->get_toplevel()),
                            "Are you sure you want to delete the project \"Derby\"?"));
  ut::click(*dialogButton(HomeW::kDeleteCancelKey));
  ASSERT_TRUE(until([&] { return dialogButton(HomeW::kDeleteCancelKey) == nullptr; }));
  ut::drain();
  EXPECT_TRUE(run([&] { return ma->getProject(derby.id); })) << "cancelled: kept";

  view->home().content().grab_focus();
  ut::pressKey(window, GDK_KEY_BackSpace);
  ASSERT_TRUE(until([&] { return dialogButton(HomeW::kDeleteConfirmKey) != nullptr; }));
  ut::click(*dialogButton(HomeW::kDeleteConfirmKey));
  ASSERT_TRUE(until([&] { return !run([&] { return ma->getProject(derby.id); }); }));
  ASSERT_TRUE(until([&] { return !listed(derbyRow); })) << "the list follows the container";
}

TEST_F(HomePage, ADoubleTapOpensTheProjectAndANarrowWindowShowsTheUnsupportedScreen) {
  auto derby = newProject("Derby");
  open();
  const Tsid derbyRow = projectCoordinate(derby.id);
  ASSERT_TRUE(until([&] { return listed(derbyRow); }));
  // Two taps as the row's handler makes them, back to back: well inside the double-tap window on any machine.
  view->home().list()->tapArtifact(derbyRow);
  view->home().list()->tapArtifact(derbyRow);
  ASSERT_TRUE(until([&] { return openedFromList.size() == 1; }));
  EXPECT_EQ(openedFromList[0], derbyRow);

  auto* guard = dynamic_cast<core::AdaptiveScreenSupport*>(view->get_children().at(0));
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->showsChild());
  window.resize(800, 600);
  ASSERT_TRUE(until([&] { return !guard->showsChild(); }));
}

TEST_F(HomePage, TableChangesAreDroppedWhileAnotherRouteCoversTheHomeWhichReloadsOnceShownAgain) {
  newProject("Derby");
  platform::router::Route workspace;
  workspace.path = "project/:pid";
  workspace.name = "test-workspace";
  platform::router::Route home;
  home.path = "/match-analysis";
  home.name = "test-home";
  home.routes.push_back(workspace);
  router = platform::router::Router::create({home});
  sync = std::make_shared<MatchAnalysisSynchronization>(host.broker);
  ASSERT_TRUE(run([&] { return router->go("/match-analysis"); }));
  open();
  auto& home_ = view->home();
  auto listed = [&] { return view->bloc()->state().projects.size(); };
  ASSERT_TRUE(until([&] { return listed() == 1; }));
  EXPECT_TRUE(home_.onScreen());
  auto changed = [&] {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<core::DatabaseUpdateEvent>();
  };

  newProject("Cup");
  changed();
  ASSERT_TRUE(until([&] { return listed() == 2; })) << "shown, the home follows the change";

  ASSERT_TRUE(run([&] { return router->push("/match-analysis/project/1"); }));
  EXPECT_FALSE(home_.onScreen());
  newProject("Final");
  changed();
  EXPECT_FALSE(ut::iterateWithUntil([&] { return host.loop.runOnce(); }, [&] { return listed() == 3; }, 1500))
      << "covered, the change is dropped";

  ASSERT_TRUE(run([&] { return router->pop(); }));
  EXPECT_TRUE(home_.onScreen());
  ASSERT_TRUE(until([&] { return listed() == 3; })) << "shown again, the home reloads";
}

}  // namespace
}  // namespace veltra::match_analysis
