// The module's list of projects as the dossier keeps them, under a real display: on the home a click shows the
// project's summary beside the list, the list hides while a project is created and a row's delete action removes
// the project; in the editor screen the "Dossier" tile opens the drawer, a click there opens another project, and
// the deleted-project notice replaces the body once the open project is deleted.

#include <gtest/gtest.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/exercises_editor/ex_editor_dossier.h"
#include "veltra/exercises_editor/ex_editor_home.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/settings_manager/settings_manager_service.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

Gtk::Widget* named(Gtk::Widget& root, const std::string& name) { return testing::widgetNamed(root, name); }

class ExEditorDossier : public testing::ExercisesDisplayTest {
 protected:
  ExEditorDossier() {
    auto actions = std::make_shared<ExerciseActionsDependencies>();
    actions->service = service;
    actions->portuguese = [] { return false; };
    actions->isPortuguese = [](const core::Locale&) { return false; };
    actions->confirm = [this](Gtk::Widget&, core::GenericInputDialogOptions o) {
      questions.push_back(o.message.value_or(""));
      return Future<bool>::value(true);
    };
    actions->navigate = [](std::string, platform::router::Parameters, platform::router::Parameters) {
      return Future<bool>::value(true);
    };
    // The module as the references service finds it: its artifacts described and offered to other modules.
    publicService = std::make_shared<ExercisesEditorServicePublic>(service, actions);
    locator.registerSingleton<core::BaseServiceWithArtifacts>(publicService, ExEditorServicePrivate::serviceName);
    locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(
        publicService, ExEditorServicePrivate::actionsServiceName);
    dossier::DossierServicePrivate::Dependencies d;
    auto idSource = ids;
    d.repository = std::make_shared<dossier::DossierRepository>(host.logged, ids, &locator, [this] { return user; },
                                                                host.broker);
    d.references = references;
    d.settings = std::make_shared<settings_manager::SettingsManagerRepository>(
        host.logged, [idSource] { return idSource->getTsid(std::nullopt, false); });
    d.tags = []() -> std::shared_ptr<tags::TagsService> { return nullptr; };
    auto offered = publicService;
    d.exportedArtifacts = [offered](const std::string& module)
        -> std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> {
      if (module == "exercises_editor") return offered;
      return nullptr;
    };
    d.broker = host.broker;
    list.dossier = std::make_shared<dossier::DossierServicePrivate>(std::move(d));
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(core::Locale("en")));
    list.texts = texts;
    list.editorTexts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
    list.actions = actions;
    list.createProject = [this] { ++creations; };
  }
  ~ExEditorDossier() override {
    closeWindow();
    home.reset();
    screen.reset();
    ut::drain();
    bloc.reset();
    settle();
  }

  void showHome(bool newProject) {
    ExEditorHomeWidget::Dependencies deps;
    deps.bloc = blocDeps();
    deps.texts = list.editorTexts;
    deps.openProject = [](Tsid) {};
    deps.confirmCancel = [](Gtk::Widget&) { return Future<bool>::value(true); };
    auto projects = list;
    deps.projectList = [projects](std::shared_ptr<ExEditorBloc> b, Gtk::Widget& content) -> Gtk::Widget* {
      return Gtk::make_managed<DossierWidget>(std::move(b), projects, &content);
    };
    home = std::make_unique<ExEditorHomeWidget>(std::move(deps), newProject);
    show(*home);
  }
  // A project stored for this user; answers its coordinate id.
  Tsid project(std::int64_t id, const std::string& name) {
    run([&] { return service->createOrUpdateExerciseEditor(ExEditor::init(Tsid(id), name, user, Tsid(id + 1), Tsid(id + 2))); });
    return run([&] { return service->getProjectCoordinate(Tsid(id)); })->id;
  }
  static std::string rowKey(Tsid coordinate) { return "ex_project_row:" + coordinate.toDecimal(); }
  // The row, once it is laid out where a click reaches it.
  Gtk::Widget* placed(const std::string& name) {
    Gtk::Widget* w = nullptr;
    if (!until([&] { return (w = named(window, name)) && w->get_mapped() && w->get_allocated_width() > 1; })) return nullptr;
    ut::waitUntilStill(*w, window, [&] { return host.loop.runOnce(); });
    return w;
  }

  std::shared_ptr<ExercisesEditorServicePublic> publicService;
  ProjectListDependencies list;
  std::vector<std::string> questions;
  int creations = 0;
  std::unique_ptr<ExEditorHomeWidget> home;
  std::shared_ptr<ExEditorBloc> bloc;
  std::unique_ptr<ExEditorWidget> screen;
};

TEST_F(ExEditorDossier, OnTheHomeAClickShowsTheSummaryAndARowsDeleteActionRemovesTheProject) {
  const Tsid tuesday = project(960001, "Tuesday drills");
  const Tsid match = project(960011, "Match preparation");
  showHome(false);
  Gtk::Widget* row = placed(rowKey(match));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(placed(rowKey(tuesday)), nullptr);
  EXPECT_TRUE(ut::showsText(*home, "Exercise editor"));
  EXPECT_TRUE(ut::showsText(*home, "Create or select a project"));
  EXPECT_NE(named(window, "ex_project_search"), nullptr);

  ut::click(*row);
  ASSERT_TRUE(until([&] { return home->shownContent() == "summary" && home->settled(); }));
  const auto* summary = std::get_if<ProjectSummary>(&home->provider().bloc()->state());
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->model.exEditor.id, Tsid(960011));
  EXPECT_TRUE(ut::showsText(*home, "Open project"));
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercises-home-dossier.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);

  // The create button asks for the creation route.
  Gtk::Widget* create = placed("ex_create_project");
  ASSERT_NE(create, nullptr);
  ut::click(*create);
  ASSERT_TRUE(until([&] { return creations == 1; }));

  // The row's menu deletes after the question, through the home's container; the list follows.
  Gtk::Widget* more = placed("ex_project_menu:" + tuesday.toDecimal());
  ASSERT_NE(more, nullptr);
  ut::click(*more);
  Gtk::Menu* menu = nullptr;
  Gtk::MenuItem* item = nullptr;
  ASSERT_TRUE(until([&] {
    GList* menus = gtk_menu_get_for_attach_widget(more->gobj());
    menu = menus ? Glib::wrap(GTK_MENU(g_list_last(menus)->data)) : nullptr;
    if (!menu || !menu->get_mapped()) return false;
    for (auto* child : menu->get_children())
      if (child->get_name() == "dossier_artifact_menu_delete") item = dynamic_cast<Gtk::MenuItem*>(child);
    return item != nullptr;
  }));
  // What a press on the entry does: the menu closes and runs it.
  menu->activate_item(*item, true);
  ASSERT_TRUE(until([&] { return named(window, rowKey(tuesday)) == nullptr; }));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Are you sure you want to delete the project \"Tuesday drills\"?");
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 1);
  EXPECT_NE(named(window, rowKey(match)), nullptr);
}

TEST_F(ExEditorDossier, TheListHidesWhileAProjectIsCreatedAndComesBackAfter) {
  const Tsid only = project(961001, "Only one");
  showHome(true);
  ASSERT_TRUE(until([&] { return home->shownContent() == "form" && home->form() && home->settled(); }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  Gtk::Widget* hidden = named(window, rowKey(only));
  EXPECT_TRUE(hidden == nullptr || !hidden->get_mapped());
  Gtk::Widget* cancel = placed("ex_project_create_cancel");
  ASSERT_NE(cancel, nullptr);
  ut::click(*cancel);
  ASSERT_TRUE(until([&] { return home->shownContent() == "prompt"; }));
  EXPECT_NE(placed(rowKey(only)), nullptr);
}

TEST_F(ExEditorDossier, TheEditorsDrawerOpensAnotherProjectAndADeletedOneLeavesTheNotice) {
  project(962001, "First");
  const Tsid second = project(962011, "Second");
  bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, blocDeps(), 600, 1000);
  bloc->add<ExEditorInitializer>(false, Tsid(962001));
  screen = std::make_unique<ExEditorWidget>(bloc, list);
  window.add(*screen);
  window.show_all();
  ut::activate(window);
  ASSERT_TRUE(until([&] { return screen->shownBody() == "editor" && screen->editor().dossierButton(); }));
  EXPECT_EQ(screen->drawer(), nullptr);

  Gtk::Widget* tile = placed("ex_tool_dossier");
  ASSERT_NE(tile, nullptr);
  ut::click(*tile);
  ASSERT_TRUE(until([&] { return screen->drawer() != nullptr; }));
  EXPECT_TRUE(screen->drawerOpen());
  EXPECT_EQ(screen->drawer()->projectName().get_text(), "First");
  Gtk::Widget* row = placed(rowKey(second));
  ASSERT_NE(row, nullptr);
  // The drawer is as wide as its list.
  EXPECT_LE(row->get_allocated_width(), 388);
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercises-editor-drawer.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));

  ut::click(*row);
  ASSERT_TRUE(until([&] {
    const auto* model = modelOf(bloc->state());
    return model && model->exEditor.id == Tsid(962011) && screen->drawer() &&
           screen->drawer()->projectName().get_text() == "Second";
  }));
  EXPECT_EQ(screen->shownBody(), "editor");

  // The scrim closes the drawer while a project is loaded.
  ut::click(screen->frame().scrim(), 1000, 300);
  ASSERT_TRUE(until([&] { return screen->drawer() == nullptr; }));
  EXPECT_FALSE(screen->drawerOpen());

  bloc->add<DeleteExEditor>(second);
  ASSERT_TRUE(until([&] { return screen->shownBody() == "deleted"; }));
  EXPECT_TRUE(ut::showsText(*screen, "Project deleted"));
  EXPECT_TRUE(ut::showsText(*screen, "This project has been deleted. Please select another project from the dossier."));
}

TEST_F(ExEditorDossier, TheEditorScreenTellsEachFailedDeletionAndKeepsTheOpenProject) {
  project(963001, "Open");
  const Tsid other = project(963011, "Other");
  bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, blocDeps(), 600, 1000);
  bloc->add<ExEditorInitializer>(false, Tsid(963001));
  screen = std::make_unique<ExEditorWidget>(bloc, list);
  window.add(*screen);
  window.show_all();
  ASSERT_TRUE(until([&] { return screen->shownBody() == "editor" && modelOf(bloc->state()); }));
  // Another user, who may not delete these projects, tries twice: each refusal is told once.
  user = Tsid(31337);
  bloc->add<DeleteExEditor>(other);
  ASSERT_TRUE(until([&] { return screen->failuresShown() == 1; }));
  bloc->add<DeleteExEditor>(other);
  ASSERT_TRUE(until([&] { return screen->failuresShown() == 2; }));
  settle();
  EXPECT_EQ(screen->failuresShown(), 2);
  EXPECT_EQ(screen->shownBody(), "editor");
  const auto* model = modelOf(bloc->state());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->exEditor.id, Tsid(963001));
}

}  // namespace
}  // namespace veltra::exercises_editor
