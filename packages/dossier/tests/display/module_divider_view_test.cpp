// A module's side panel of its own artifacts, and a divider's actions row on the dossier page, in a real window over
// a real encrypted file: rows selected and double-tapped by clicks, the search with its "No results" panel, the
// list read again when the module's container changes, and an action run from the divider's row.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <array>
#include <filesystem>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dossier::module_divider {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

// The row drawn for the artifact's name: the clickable box around its label.
Gtk::Widget* rowNamed(Gtk::Widget& root, const std::string& name, Gtk::Widget* row = nullptr) {
  if (auto* box = dynamic_cast<Gtk::EventBox*>(&root)) row = box;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == name) return row;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = rowNamed(*child, name, row)) return found;
    }
  }
  return nullptr;
}

class ModuleDividerScreen : public tags::testing::ScreenTestWindow<testing::DossierTestWindow> {
 protected:
  std::shared_ptr<core::LoadedLocalizations> texts(const std::string& language = "en") {
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale(language)));
    loaded->add<DossierLocalizations>(lookupDossierLocalizations(core::Locale(language)));
    return loaded;
  }
  void clickRow(const std::string& name) {
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(until([&] { return (row = rowNamed(window, name)) && row->get_allocated_width() > 1; })) << name;
    ut::click(*row);
    ut::drain();
  }
};

TEST_F(ModuleDividerScreen, RowsAreSelectedAndDoubleTappedSearchedAndReadAgainWhenTheModuleChanges) {
  document(51, "Plan");
  Tsid report = document(52, "Report");
  auto urgent = newTag("Urgent");
  run([&] { return dossier->changeArtifactTags(report, std::set<Tsid>{}, std::set<Tsid>{urgent.artifactCoordinateId}); });
  auto source = std::make_shared<ModuleDividerBloc>(dossier);  // stands for the module's own container
  std::vector<Tsid> selected, doubled;
  ModuleDividerDossierOptions o;
  o.moduleName = "documents";
  o.artifactTypes = {"document"};
  o.onArtifactSelected = [&](Tsid id) { selected.push_back(id); };
  o.onArtifactDoubleTapped = [&](Tsid id) { doubled.push_back(id); };
  o.onCreate = [] { return Future<void>::value(); };
  o.createButtonText = "Add document";
  o.createButtonKey = "docs_create";
  o.searchFieldKey = "docs_search";
  o.controllerFactory = [source](std::shared_ptr<ModuleDividerBloc> bloc) -> std::unique_ptr<ModuleDividerControllerInterface> {
    return std::make_unique<SourceBlocModuleDividerController<ModuleDividerBloc>>("DocumentsBloc", source, bloc);
  };
  o.moduleTitle = "Documents";
  o.artifactsTitle = "Projects";
  o.emptyStateData = ModuleDividerDossierEmptyStateData{"Projects list", "No projects have been created yet."};
  o.mainContent = Gtk::manage(new Gtk::Label("The module's own view"));
  auto* view = Gtk::manage(new ModuleDividerDossierView(dossier, std::move(o), texts()));
  show(view);
  ASSERT_TRUE(until([&] { return rowNamed(window, "Plan") && rowNamed(window, "Report"); }));
  EXPECT_TRUE(ut::showsText(*view, "Documents"));
  EXPECT_TRUE(ut::showsText(*view, "Projects"));
  EXPECT_TRUE(ut::showsText(*view, "The module's own view"));
  EXPECT_NE(keyed(window, "docs_create"), nullptr);
  EXPECT_NE(keyed(window, "dossier_tag_chip:Urgent"), nullptr);

  // One click selects; a second on the same row at once is a double tap and selects nothing more.
  clickRow("Plan");
  ASSERT_TRUE(until([&] { return selected.size() == 1; }));
  clickRow("Plan");
  ASSERT_TRUE(until([&] { return doubled.size() == 1; }));
  EXPECT_EQ(selected.size(), 1u);
  EXPECT_EQ(view->selectedArtifactId(), selected.front());
  // Once the window has passed, the next click selects again.
  host.clock->advance(kDoubleTapWindow);
  settle(std::chrono::milliseconds(20));
  clickRow("Report");
  ASSERT_TRUE(until([&] { return selected.size() == 2; }));
  EXPECT_EQ(selected.back(), report);
  ut::iterateFrames(window);
  auto png = (std::filesystem::temp_directory_path() / "veltra-dossier-module-divider.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);

  // The search: spaces show all, a miss shows "No results".
  view->searchText()->setText("   ");
  ut::drain();
  EXPECT_NE(rowNamed(window, "Plan"), nullptr);
  view->searchText()->setText("rep");
  ASSERT_TRUE(until([&] { return rowNamed(window, "Plan") == nullptr && rowNamed(window, "Report") != nullptr; }));
  view->searchText()->setText("zzz");
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "No results"); }));
  view->searchText()->setText("");

  // Any state of the module's container reads the list again.
  document(53, "Minutes");
  {
    platform::async::Loop::Scope scope(host.loop);
    source->add<ModuleDividerInitializer>("elsewhere", std::vector<std::string>{});
  }
  ASSERT_TRUE(until([&] { return rowNamed(window, "Minutes") != nullptr; }));
  {
    platform::async::Loop::Scope scope(host.loop);
    source->close().ignore();
  }
}

// A module on the dark page shows its projects on dark rows: placed under the alternative theme, the rows take
// that theme's fills, the one selected too.
TEST_F(ModuleDividerScreen, RowsTakeTheThemeOfWhereTheViewLies) {
  document(55, "Drills");
  document(56, "Warm-up");
  ModuleDividerDossierOptions o;
  o.moduleName = "documents";
  o.artifactTypes = {"document"};
  o.onArtifactSelected = [](Tsid) {};
  o.mainContent = Gtk::manage(new Gtk::Label("The module's own view"));
  auto* view = Gtk::manage(new ModuleDividerDossierView(dossier, std::move(o), texts()));
  auto* dark = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  core::applyAltTheme(GTK_WIDGET(dark->gobj()));
  dark->pack_start(*view, true, true);
  show(dark);
  auto background = [](Gtk::Widget& w) {
    GdkRGBA* c = nullptr;
    gtk_style_context_get(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "background-color", &c, nullptr);
    std::array<int, 3> out{static_cast<int>(c->red * 255 + 0.5), static_cast<int>(c->green * 255 + 0.5),
                           static_cast<int>(c->blue * 255 + 0.5)};
    gdk_rgba_free(c);
    return out;
  };
  auto rgb = [](core::Color c) { return std::array<int, 3>{c.red(), c.green(), c.blue()}; };
  const auto& scheme = core::altTheme().colorScheme;
  ASSERT_NE(rgb(scheme.surfaceContainerHigh), rgb(core::mainTheme().colorScheme.surfaceContainerHigh));
  Gtk::Widget* plain = nullptr;
  ASSERT_TRUE(until([&] {
    return (plain = rowNamed(window, "Warm-up")) && background(*plain) == rgb(scheme.surfaceContainerHigh);
  })) << "an unselected row on the dark page";
  clickRow("Drills");
  Gtk::Widget* chosen = nullptr;
  ASSERT_TRUE(until([&] {
    return (chosen = rowNamed(window, "Drills")) && background(*chosen) == rgb(scheme.secondaryContainer);
  })) << "the selected row on the dark page";
}

TEST_F(ModuleDividerScreen, ADividersActionsRowRunsAnActionOfferedThroughIt) {
  auto season = divider("Season");
  Tsid tmpl = document(54, "Template");
  run([&] { return dossier->insertDividerAction("open", season.id, tmpl); });
  show(buildDossierView(dossier, core::Locale("en")));
  auto* page = dynamic_cast<DossierView*>(this->page);
  ASSERT_TRUE(until([&] { return page->loaded(); }));
  auto* row = keyed(window, "dossier_divider_row:" + season.id.toDecimal());
  ASSERT_NE(row, nullptr);
  settled(*row);
  ut::click(*row);
  Gtk::Widget* button = nullptr;
  ASSERT_TRUE(until([&] { return (button = keyed(window, "dossier_divider_action:open")) && button->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(*button, "Open Template"));
  settled(*button);
  ut::click(*button);
  ASSERT_TRUE(until([&] { return documents->opened.size() == 1; }));
  EXPECT_EQ(documents->opened.front(), tmpl);
  // The action opens its screen from the button, for the divider: without a widget the documents' actions did
  // nothing at all.
  EXPECT_EQ(documents->openedFrom.front(), button);
  EXPECT_EQ(documents->openedFor.front(), run([&] { return dossier->getDividerCoordinateId(season.id); }));
  EXPECT_EQ(documents->openedAs.front(), std::optional<std::string>("Open Template"));
  // What the action changed shows once it completes: the page reads the dossier again.
  documents->whileOpening = [&](Tsid) { documents->names[tmpl] = "Plan"; };
  ut::click(*button);
  ASSERT_TRUE(until([&] {
    auto* again = keyed(window, "dossier_divider_action:open");
    return documents->opened.size() == 2 && again && again->get_mapped() && ut::showsText(*again, "Open Plan");
  }));
}

// A reload whose only change is the name an action shows still reaches the row: the action's own equality leaves
// names out, and a page that took the two dossiers for the same kept the old label.
TEST_F(ModuleDividerScreen, AnActionRenamedAndNothingElseShowsItsNewNameAfterAReload) {
  auto season = divider("Season");
  Tsid tmpl = document(57, "Template");
  run([&] { return dossier->insertDividerAction("open", season.id, tmpl); });
  show(buildDossierView(dossier, core::Locale("en")));
  auto* page = dynamic_cast<DossierView*>(this->page);
  ASSERT_TRUE(until([&] { return page->loaded(); }));
  auto* row = keyed(window, "dossier_divider_row:" + season.id.toDecimal());
  ASSERT_NE(row, nullptr);
  settled(*row);
  ut::click(*row);
  auto shows = [&](const std::string& label) {
    auto* button = keyed(window, "dossier_divider_action:open");
    return button && button->get_mapped() && ut::showsText(*button, label);
  };
  ASSERT_TRUE(until([&] { return shows("Open Template"); }));
  documents->openNames[tmpl] = "Use as template";
  page->reload();
  EXPECT_TRUE(until([&] { return shows("Use as template"); })) << "the page kept the action's old name";
}

TEST_F(ModuleDividerScreen, ARowsMenuRunsItsActionFromTheMenuButton) {
  Tsid plan = document(55, "Plan");
  std::vector<Tsid> deleted;
  std::vector<core::ViewContext*> deletedFrom;
  core::ActionModel remove(core::IconData{0xE92E, core::kOutlinedSymbolsFont, std::nullopt}, core::IconData{},
                           core::ArtifactActionType::menuAnchor, "delete",
                           [](const core::Locale&) { return std::string("Delete"); },
                           [&](Tsid coordinate, std::optional<std::string>, core::ViewContext* from,
                               std::optional<Tsid>, std::optional<core::MetadataMap>) {
                             deleted.push_back(coordinate);
                             deletedFrom.push_back(from);
                             return Future<void>::value();
                           });
  ModuleDividerDossierOptions o;
  o.moduleName = "documents";
  o.artifactTypes = {"document"};
  o.artifactActions = {remove};
  o.searchFieldKey = "docs_search";
  o.mainContent = Gtk::manage(new Gtk::Label("The module's own view"));
  auto* view = Gtk::manage(new ModuleDividerDossierView(dossier, std::move(o), texts()));
  show(view);
  Gtk::Widget* row = nullptr;
  ASSERT_TRUE(until([&] { return (row = rowNamed(window, "Plan")) != nullptr && row->get_mapped(); }));
  DossierMenuButton* more = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* button = dynamic_cast<DossierMenuButton*>(&w)) more = button;
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : container->get_children()) find(*child);
    }
  };
  find(*row);
  ASSERT_NE(more, nullptr) << "the row's menu is the dossier's menu button";
  settled(*more);
  ut::click(*more);
  Gtk::MenuItem* item = nullptr;
  ASSERT_TRUE(until([&] {
    auto* menu = more->openMenu();
    if (!menu) return false;
    for (auto* child : menu->get_children()) {
      if (child->get_name() == "dossier_artifact_menu_delete") item = dynamic_cast<Gtk::MenuItem*>(child);
    }
    return item != nullptr;
  }));
  more->openMenu()->activate_item(*item, true);
  ASSERT_TRUE(until([&] { return deleted.size() == 1; }));
  EXPECT_EQ(deleted.front(), plan);
  // The action opens its question from the button: without a widget a module's actions do nothing.
  EXPECT_EQ(deletedFrom.front(), more);
  EXPECT_EQ(more->openMenu(), nullptr);
}

}  // namespace
}  // namespace veltra::dossier::module_divider
