// The dossier page in a real window over a real encrypted file, driven by clicks and key presses: the empty
// dossier, creating a divider through the side sheet, the module and user sections, expanding a card with its
// folders and artifacts, the search, and the page as drawn in both languages.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dossier {
namespace {

namespace ut = platform::ui::testing;

using tags::testing::keyed;
using tags::testing::pointerDrag;
using ut::labelsUnder;

class DossierScreen : public tags::testing::ScreenTestWindow<testing::DossierTestWindow> {
 protected:
  void open(const std::string& language = "en") {
    show(buildDossierView(dossier, core::Locale(language)));
    view = dynamic_cast<DossierView*>(page);
    ASSERT_TRUE(until([&] { return view->loaded(); }));
  }
  void snapshot(const std::string& name) {
    ut::iterateFrames(window);
    auto png = (std::filesystem::temp_directory_path() / name).string();
    ASSERT_TRUE(ut::snapshot(window, png));
    auto stats = ut::imageStats(png);
    EXPECT_EQ(stats.width, window.get_allocated_width());
    EXPECT_GT(stats.distinctColours, 20);
  }
  // Scrolls the page until the widget is in sight: a card's actions row can push it below the window.
  void reveal(Gtk::Widget& widget) {
    for (Gtk::Widget* p = widget.get_parent(); p; p = p->get_parent()) {
      auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(p);
      if (!scroll || !scroll->get_child()) continue;
      int x = 0, y = 0;
      widget.translate_coordinates(*scroll->get_child(), 0, 0, x, y);
      auto adjustment = scroll->get_vadjustment();
      if (y < adjustment->get_value() || y + widget.get_allocated_height() > adjustment->get_value() + adjustment->get_page_size()) {
        adjustment->set_value(std::max(0.0, y - adjustment->get_page_size() / 2));
        ut::drain();
      }
      return;
    }
  }
  // Taps the row and waits until the page has drawn what it opened.
  void tap(const std::string& rowKey) {
    auto* row = keyed(window, rowKey);
    ASSERT_NE(row, nullptr) << rowKey;
    reveal(*row);
    settled(*row);
    std::size_t before = labelsUnder(*view).size();
    ut::click(*row);
    ASSERT_TRUE(until([&] { return labelsUnder(*view).size() > before; })) << rowKey;
  }
  void expand(Tsid dividerId) {
    auto* row = keyed(window, "dossier_divider_row:" + dividerId.toDecimal());
    ASSERT_NE(row, nullptr);
    settled(*row);
    ut::click(*row);
    ASSERT_TRUE(until([&] { return keyed(window, "dossier_divider_body:" + dividerId.toDecimal()) != nullptr; }));
  }

  // Presses the menu button and gives the entry of the open menu, or none.
  Gtk::MenuItem* menuEntry(const std::string& buttonKey, const std::string& itemKey) {
    auto* button = dynamic_cast<DossierMenuButton*>(keyed(window, buttonKey));
    if (!button) return nullptr;
    if (button->openMenu()) button->openMenu()->popdown();
    settled(*button);
    ut::click(*button);
    until([&] { return button->openMenu() && button->openMenu()->get_mapped(); });
    auto* menu = button->openMenu();
    return menu ? dynamic_cast<Gtk::MenuItem*>(keyed(*menu, itemKey)) : nullptr;
  }
  void choose(Gtk::MenuItem& entry) {
    auto* menu = dynamic_cast<Gtk::Menu*>(entry.get_parent());
    ASSERT_NE(menu, nullptr);
    menu->activate_item(entry, true);
    ut::drain();
  }

  DossierView* view = nullptr;
};

TEST_F(DossierScreen, ADividerIsCreatedFromTheEmptyDossierThroughTheSideSheet) {
  open();
  ASSERT_NE(keyed(window, "dossier_empty"), nullptr);
  EXPECT_TRUE(ut::showsText(*view, "To add a divider, just click the create button"));

  ut::click(*keyed(window, "dossier_create_divider_button"));
  ASSERT_TRUE(until([&] { return entry("dossier_create_divider_name") && entry("dossier_create_divider_name")->get_mapped(); }));
  auto* name = entry("dossier_create_divider_name");
  // The empty state moves into the room the sheet leaves: none of its lines lies under the sheet.
  auto* sheet = overlay.sideSheetPanel(*overlay.sheetOf(*name));
  settled(*sheet);
  int sheetLeft = 0, top = 0;
  sheet->translate_coordinates(window, 0, 0, sheetLeft, top);
  ASSERT_LT(sheetLeft, window.get_allocated_width() / 2) << "a sheet wide enough to cover the centre";
  std::vector<Gtk::Label*> lines;
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) lines.push_back(label);
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : container->get_children()) collect(*child);
    }
  };
  collect(*keyed(window, "dossier_empty"));
  ASSERT_GE(lines.size(), 3u) << "icon, title and subtitle";
  for (auto* line : lines) {
    int x = 0, y = 0;
    line->translate_coordinates(window, 0, 0, x, y);
    EXPECT_GE(x, 0) << line->get_text();
    EXPECT_LE(x + line->get_allocated_width(), sheetLeft) << line->get_text();
  }
  snapshot("veltra-dossier-empty-beside-sheet.png");
  // Spaces only: the button does nothing and Enter keeps the sheet open.
  name->set_text("   ");
  ut::drain();
  EXPECT_FALSE(keyed(window, "dossier_create_divider_save")->get_sensitive());
  name->grab_focus();
  ut::pressKey(window, GDK_KEY_Return);
  ut::drain();
  EXPECT_EQ(overlay.openSideSheets(), 1u);
  // At most 70 characters.
  name->set_text(std::string(75, 'x'));
  EXPECT_EQ(name->get_text().size(), 70u);
  name->set_text("  Season 2026  ");
  ut::drain();
  settled(*keyed(window, "dossier_create_divider_save"));
  ut::click(*keyed(window, "dossier_create_divider_save"));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Season 2026"); }));
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  EXPECT_EQ(count("dossier__divider", "name = 'Season 2026'"), 1);
  EXPECT_NE(keyed(window, "dossier_user_dividers"), nullptr);
  EXPECT_EQ(keyed(window, "dossier_default_dividers"), nullptr);
  EXPECT_TRUE(ut::showsText(*view, "User dividers"));

  // Ctrl+N outside a text field opens the sheet too; Enter submits.
  view->grab_focus();
  ut::drain();
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return entry("dossier_create_divider_name") && entry("dossier_create_divider_name")->get_mapped(); }));
  entry("dossier_create_divider_name")->set_text("Opponents");
  entry("dossier_create_divider_name")->grab_focus();
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Opponents") && overlay.openSideSheets() == 0; }));
  EXPECT_EQ(count("dossier__divider"), 2);
}

TEST_F(DossierScreen, CardsShowTheirFoldersAndArtifactsAndTheSearchPrunesThem) {
  moduleDivider(501, "documents", user);
  run([&] {
    return settings->createModuleSetting(kModuleName, DossierServicePrivate::moduleDividerKey("documents"),
                                         DividerSettings{"Documents", true}.toJson());
  });
  auto season = divider("Season");
  auto empty = divider("Nothing yet");
  auto matches = folder(season.id, "Matches");
  auto away = folder(season.id, "Away games", matches.id);
  Tsid report = document(71, "Match report"), plan = document(72, "Training plan"), loose = document(73, "Budget");
  run([&] { return dossier->addArtifactToDivider(report, season.id, matches.id); });
  run([&] { return dossier->addArtifactToDivider(plan, season.id, away.id); });
  run([&] { return dossier->addArtifactToDivider(loose, season.id, std::nullopt); });
  auto urgent = newTag("Urgent");
  run([&] { return dossier->changeArtifactTags(report, std::set<Tsid>{}, std::set<Tsid>{urgent.artifactCoordinateId}); });
  open();

  EXPECT_TRUE(ut::showsText(*view, "Default dividers"));
  EXPECT_TRUE(ut::showsText(*view, "User dividers"));
  EXPECT_NE(keyed(window, "dossier_section_rule"), nullptr);
  EXPECT_TRUE(ut::showsText(*view, "Documents")) << "the forced module name";
  // Every card starts collapsed.
  EXPECT_FALSE(ut::showsText(*view, "Matches"));
  expand(empty.id);
  EXPECT_TRUE(ut::showsText(*view, "This divider does not yet contain artifacts"));
  expand(season.id);
  // Folders and the divider's own section start closed; a tap opens each.
  EXPECT_TRUE(ut::showsText(*view, "Matches"));
  EXPECT_FALSE(ut::showsText(*view, "Match report"));
  tap("dossier_folder_row:" + matches.id.toDecimal());
  tap("dossier_folder_row:" + away.id.toDecimal());
  tap("dossier_unorganized_row:" + season.id.toDecimal());
  for (const char* text : {"Matches", "Away games", "Match report", "Training plan", "Budget", "Unorganized", "Urgent"}) {
    EXPECT_TRUE(ut::showsText(*view, text)) << text;
  }
  snapshot("veltra-dossier-page.png");

  // The search keeps what matches and the folders that lead to it.
  auto* search = entry("dossier_search_field");
  ASSERT_NE(search, nullptr);
  search->set_text("TRAINING");
  ASSERT_TRUE(until([&] { return !ut::showsText(*view, "Match report"); }));
  EXPECT_TRUE(ut::showsText(*view, "Training plan"));
  EXPECT_TRUE(ut::showsText(*view, "Away games"));
  EXPECT_FALSE(ut::showsText(*view, "Nothing yet"));
  EXPECT_TRUE(ut::showsText(*view, "Default dividers")) << "the module divider offers the plan outside its folders";
  search->set_text("zzz");
  ASSERT_TRUE(until([&] { return keyed(window, "dossier_no_results") != nullptr; }));
  EXPECT_TRUE(ut::showsText(*view, "No results"));
  search->set_text("");
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Match report") && ut::showsText(*view, "Nothing yet"); }));
  // The tag filter keeps the artifacts carrying the tag and the dividers that hold them.
  auto* tagFilter = dynamic_cast<core::MoreThanOneValueFilterView*>(keyed(window, "dossier_tags_filter_chip"));
  ASSERT_NE(tagFilter, nullptr);
  // The chip's menu lists the tags found in the dossier, with a search field; ticking one filters the page.
  auto urgentBox = [&]() -> Gtk::CheckButton* {
    if (!tagFilter->menuOpen()) {
      settled(tagFilter->body());
      ut::click(tagFilter->body());
    }
    Gtk::CheckButton* box = nullptr;
    until([&] { return tagFilter->menuOpen() && (box = tagFilter->menuCheckbox(0)) && box->get_mapped(); });
    return box;
  };
  auto* urgentTick = urgentBox();
  ASSERT_NE(urgentTick, nullptr);
  EXPECT_TRUE(ut::showsText(*tagFilter->menu(), "Urgent"));
  ASSERT_NE(tagFilter->searchField(), nullptr);
  settled(*urgentTick);
  ut::click(*urgentTick);
  ASSERT_TRUE(until([&] { return !ut::showsText(*view, "Training plan"); }));
  EXPECT_TRUE(ut::showsText(*view, "Match report"));
  EXPECT_FALSE(ut::showsText(*view, "Nothing yet"));
  EXPECT_FALSE(ut::showsText(*view, "Budget"));
  EXPECT_TRUE(ut::showsText(*tagFilter, "Urgent")) << "the chip names the chosen tag";
  urgentTick = urgentBox();
  ASSERT_NE(urgentTick, nullptr);
  settled(*urgentTick);
  ut::click(*urgentTick);
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Training plan") && ut::showsText(*view, "Nothing yet"); }));
  tagFilter->closeMenu();
  // Collapsing hides the body again.
  settled(*keyed(window, "dossier_divider_row:" + season.id.toDecimal()));
  ut::click(*keyed(window, "dossier_divider_row:" + season.id.toDecimal()));
  ASSERT_TRUE(until([&] { return keyed(window, "dossier_divider_body:" + season.id.toDecimal()) == nullptr; }));
}

TEST_F(DossierScreen, TheHeadersSearchBarKeepsToItsWidthOnAWideWindow) {
  open();
  auto* entry = keyed(window, "dossier_search_field");
  ASSERT_NE(entry, nullptr);
  window.resize(1800, 700);
  EXPECT_TRUE(until([&] { return window.get_width() >= 1800 && entry->get_parent()->get_allocated_width() == 500; }))
      << entry->get_parent()->get_allocated_width();
}

TEST_F(DossierScreen, ThePageSpeaksPortuguese) {
  auto season = divider("Época");
  open("pt");
  EXPECT_TRUE(ut::showsText(*view, "Separadores do utilizador"));
  expand(season.id);
  EXPECT_TRUE(ut::showsText(*view, "Sem artefactos"));
  EXPECT_TRUE(ut::showsText(*view, "Este separador ainda não contém artefactos"));
  ut::click(*keyed(window, "dossier_create_divider_button"));
  ASSERT_TRUE(until([&] { return entry("dossier_create_divider_name") && entry("dossier_create_divider_name")->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(window, "Criar separador"));
  EXPECT_TRUE(ut::showsText(window, "Nome do separador*"));
  EXPECT_TRUE(ut::showsText(window, "Adicionar"));
  snapshot("veltra-dossier-sheet-pt.png");
  auto rail = dossierRailEntry(core::Locale("pt"));
  EXPECT_EQ(rail.label, std::optional<std::string>("Dossier"));
  EXPECT_EQ(rail.title, std::optional<std::string>("Dossier"));
  EXPECT_EQ(rail.type, core::NavigationRailEntryType::application);
  EXPECT_EQ(rail.description, std::optional<std::string>("Crie projetos e mantenha todo o seu trabalho e informações "
                                                         "organizados num só lugar. Utilize etiquetas para otimizar a "
                                                         "pesquisa."));
  EXPECT_TRUE(std::filesystem::exists(std::string(VELTRA_SOURCE_DIR) + "/assets/packages/dossier/assets/images/dossier.png"));
}

TEST_F(DossierScreen, ArtifactsAreDraggedIntoFoldersByTheRulesAndTheRefusalsAreTold) {
  auto season = divider("Season");
  auto week1 = folder(season.id, "Week 1");
  auto week2 = folder(season.id, "Week 2");
  auto bare = divider("Bare");
  Tsid loose = document(71, "Loose notes");
  auto linksIn = [&](Tsid folderId) {
    return count("dossier__folder_to_artifacts", "folder_id = " + folderId.toDecimal());
  };
  open();
  tap("dossier_unorganized_row");
  expand(season.id);
  auto* row = keyed(window, "dossier_artifact:" + loose.toDecimal());
  ASSERT_NE(row, nullptr);
  auto* target = keyed(window, "dossier_folder_row:" + week1.id.toDecimal());
  settled(*target);
  // From the artifacts in no divider into a folder of a user's divider: moved without a question.
  pointerDrag(*row, 20, 10, *target, 200, 20);
  ASSERT_TRUE(until([&] { return linksIn(week1.id) == 1; }));
  // The page shows it in the folder, which opened.
  auto inFolder = [&](Tsid folderId) {
    auto* box = keyed(window, "dossier_folder:" + folderId.toDecimal());
    return box ? keyed(*box, "dossier_artifact:" + loose.toDecimal()) : nullptr;
  };
  ASSERT_TRUE(until([&] { return inFolder(week1.id) != nullptr && inFolder(week1.id)->get_mapped(); }));
  EXPECT_TRUE(FolderExpandedState::instance().isExpanded(FolderExpandedState::getFolderKey(season.id, week1.id)));

  // Onto a divider without folders: refused, with the reason.
  expand(bare.id);
  row = inFolder(week1.id);
  settled(*row);
  pointerDrag(*row, 20, 10, *keyed(window, "dossier_divider_row:" + bare.id.toDecimal()), 200, 20);
  ASSERT_TRUE(until([&] {
    return ut::showsText(window, "Cannot drag this artifact to divider \"Bare\". Please add folders to the divider first.");
  }));

  // From one folder to another: the user chooses, and Move leaves it only in the second.
  ASSERT_TRUE(until([&] { return inFolder(week1.id) != nullptr && inFolder(week1.id)->get_mapped(); }));
  row = inFolder(week1.id);
  settled(*row);
  pointerDrag(*row, 20, 10, *keyed(window, "dossier_folder_row:" + week2.id.toDecimal()), 200, 20);
  Gtk::Widget* move = nullptr;
  ASSERT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible() && (move = keyed(*w, "dossier_reorder_move"))) return true;
    }
    return false;
  }));
  EXPECT_TRUE(ut::showsText(*move->get_toplevel(), "Choose the behavior you want to apply to your action?"));
  auto png = (std::filesystem::temp_directory_path() / "veltra-dossier-move-or-copy.png").string();
  ASSERT_TRUE(ut::snapshot(*move->get_toplevel(), png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);
  settled(*move);
  ut::click(*move);
  ASSERT_TRUE(until([&] { return linksIn(week2.id) == 1 && linksIn(week1.id) == 0; }));
}

// A tap on an artifact's row opens it, from the row, for the artifact; a press on the row's menu button opens the
// menu and nothing else, and a row whose module offers no primary action opens nothing.
TEST_F(DossierScreen, ATapOnAnArtifactsRowRunsItsPrimaryActionAndItsMenuButtonDoesNot) {
  documents->openFirst = true;
  divider("Season");
  Tsid report = document(71, "Report");
  open();
  // The section may stand open already, as the page remembers it.
  if (!keyed(window, "dossier_artifact_row:" + report.toDecimal())) tap("dossier_unorganized_row");
  auto* row = keyed(window, "dossier_artifact_row:" + report.toDecimal());
  ASSERT_NE(row, nullptr);
  settled(*row);
  ut::click(*row, 40, row->get_allocated_height() / 2.0);
  ASSERT_TRUE(until([&] { return documents->opened.size() == 1; }));
  EXPECT_EQ(documents->opened.front(), report);
  EXPECT_EQ(documents->openedFor.front(), std::optional<Tsid>(report)) << "run for the artifact it was tapped on";
  EXPECT_NE(documents->openedFrom.front(), nullptr);

  auto* item = menuEntry("dossier_artifact_menu:" + report.toDecimal(), "dossier_artifact_menu_open");
  ASSERT_NE(item, nullptr) << "the menu offers the same open";
  ut::drain();
  EXPECT_EQ(documents->opened.size(), 1u) << "the menu button opened the menu only";
  dynamic_cast<Gtk::Menu*>(item->get_parent())->popdown();
  ut::drain();

  documents->openFirst = false;
  Tsid plain = document(72, "Plain");
  view->reload();
  ASSERT_TRUE(until([&] { return keyed(window, "dossier_artifact_row:" + plain.toDecimal()) != nullptr; }));
  auto* other = keyed(window, "dossier_artifact_row:" + plain.toDecimal());
  settled(*other);
  ut::click(*other, 40, other->get_allocated_height() / 2.0);
  settled(*other);
  EXPECT_EQ(documents->opened.size(), 1u) << "no primary action, nothing run";
}

TEST_F(DossierScreen, MenusRenameAndDeleteADividerAndTakeAnArtifactOutOfAFolder) {
  auto season = divider("Season");
  auto week = folder(season.id, "Week 1");
  auto old = divider("Old");
  Tsid report = document(71, "Report");
  run([&] { return dossier->addArtifactToDivider(report, season.id, week.id); });
  open();
  Gtk::Menu* shown = nullptr;
  auto menuItem = [&](const std::string& buttonKey, const std::string& itemKey) -> Gtk::MenuItem* {
    // A menu left open holds the pointer: it closes first.
    if (shown) shown->deactivate();
    ut::drain();
    auto* button = keyed(window, buttonKey);
    if (!button) return nullptr;
    settled(*button);
    // Pressed as the button is: a menu just closed may still hold the pointer.
    dynamic_cast<Gtk::Button*>(button)->clicked();
    ut::drain();
    GList* menus = gtk_menu_get_for_attach_widget(button->gobj());
    if (!menus) return nullptr;
    shown = Glib::wrap(GTK_MENU(g_list_last(menus)->data));
    return dynamic_cast<Gtk::MenuItem*>(keyed(*shown, itemKey));
  };
  auto dialogButton = [&](const std::string& key) {
    Gtk::Widget* found = nullptr;
    until([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w != &window && w->get_visible() && (found = keyed(*w, key))) return true;
      }
      return false;
    });
    return found;
  };

  // Share is never offered; the user's own divider can be edited and deleted.
  ASSERT_NE(menuItem("dossier_divider_menu:" + old.id.toDecimal(), "dossier_divider_menu_share"), nullptr);
  EXPECT_FALSE(menuItem("dossier_divider_menu:" + old.id.toDecimal(), "dossier_divider_menu_share")->get_sensitive());
  auto* edit = menuItem("dossier_divider_menu:" + season.id.toDecimal(), "dossier_divider_menu_edit");
  ASSERT_NE(edit, nullptr);
  shown->activate_item(*edit, true);
  ASSERT_TRUE(until([&] { return entry("dossier_edit_divider_name") && entry("dossier_edit_divider_name")->get_mapped(); }));
  EXPECT_EQ(entry("dossier_edit_divider_name")->get_text(), "Season");
  EXPECT_EQ(keyed(window, "dossier_edit_divider_force_name"), nullptr) << "only for an administrator's module divider";
  entry("dossier_edit_divider_name")->set_text("  Season 2027 ");
  ut::drain();
  // Enter in the field submits.
  entry("dossier_edit_divider_name")->activate();
  ASSERT_TRUE(until([&] { return count("dossier__divider", "name = 'Season 2027'") == 1; }));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Season 2027"); }));

  auto* remove = menuItem("dossier_divider_menu:" + old.id.toDecimal(), "dossier_divider_menu_delete");
  ASSERT_NE(remove, nullptr);
  shown->activate_item(*remove, true);
  auto* confirm = dialogButton("dossier_delete_divider_confirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(ut::showsText(*confirm->get_toplevel(),
                            "Are you sure you want to delete this divider, artifacts will remain in the unorganized "
                            "section."));
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return !ut::showsText(*view, "Old"); }));
  EXPECT_EQ(count("dossier__divider", "status = 'DELETED'"), 1);

  // Out of the folder, after a confirmation: the report stays in the divider, outside its folders.
  expand(season.id);
  tap("dossier_folder_row:" + week.id.toDecimal());
  auto* out = menuItem("dossier_artifact_menu:" + report.toDecimal(), "dossier_artifact_menu_remove_from_folder");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(ut::showsText(*out, "Remove from this folder"));
  shown->activate_item(*out, true);
  confirm = dialogButton("dossier_remove_artifact_confirm");
  ASSERT_NE(confirm, nullptr);
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return count("dossier__folder_to_artifacts") == 0; }));
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 1);
}

TEST_F(DossierScreen, TagsThatDoNotFitAreCountedByOneChip) {
  auto season = divider("Season");
  Tsid report = document(71, "Report");
  run([&] { return dossier->addArtifactToDivider(report, season.id, std::nullopt); });
  std::set<Tsid> added;
  for (int i = 0; i < 8; ++i) added.insert(newTag("Opponent analysis " + std::to_string(i)).artifactCoordinateId);
  run([&] { return dossier->changeArtifactTags(report, std::set<Tsid>{}, added); });
  open();
  expand(season.id);
  tap("dossier_unorganized_row:" + season.id.toDecimal());
  ASSERT_TRUE(until([&] {
    auto* count = dynamic_cast<Gtk::Label*>(keyed(window, "dossier_tag_count"));
    return count && count->get_mapped() && count->get_text().find(" tags") != Glib::ustring::npos;
  }));
  auto* count = dynamic_cast<Gtk::Label*>(keyed(window, "dossier_tag_count"));
  auto* chips = keyed(window, "dossier_tag_chips");
  ASSERT_NE(chips, nullptr);
  // What is shown fits the row's last third, and every tag is either shown or counted.
  int shown = 0;
  for (auto* child : dynamic_cast<Gtk::Container*>(chips)->get_children()) {
    if (child != count && child->get_visible()) ++shown;
  }
  int hidden = std::stoi(count->get_text().substr(1));
  EXPECT_EQ(shown + hidden, 8);
  EXPECT_GT(hidden, 0);
  EXPECT_LE(chips->get_allocated_width(), 1000 / 3);
  // Tag chips write in the surface colour on the tag's own; the count chip is a surface chip outlined.
  auto colour = [](Gtk::Widget& w, const char* property) {
    GdkRGBA* c = nullptr;
    gtk_style_context_get(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, property, &c, nullptr);
    std::array<int, 3> out{static_cast<int>(c->red * 255 + 0.5), static_cast<int>(c->green * 255 + 0.5),
                           static_cast<int>(c->blue * 255 + 0.5)};
    gdk_rgba_free(c);
    return out;
  };
  auto rgb = [](core::Color c) { return std::array<int, 3>{c.red(), c.green(), c.blue()}; };
  const auto& scheme = core::mainTheme().colorScheme;
  auto* first = keyed(window, "dossier_tag_chip:Opponent analysis 0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(colour(*first, "color"), rgb(scheme.surface));
  EXPECT_EQ(colour(*count, "color"), rgb(scheme.onSurface));
  EXPECT_EQ(colour(*count, "background-color"), rgb(scheme.surface));
  EXPECT_EQ(colour(*count, "border-top-color"), rgb(scheme.outline));
  GtkBorder border{};
  gtk_style_context_get_border(count->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, &border);
  EXPECT_EQ(border.left, 1);
  snapshot("veltra-dossier-tag-chips.png");
}

// A line as wide as its chips keeps them all; one pixel less and the last tag is counted instead. The last chip
// has no gap after it: counted with one, a line that fitted exactly lost its last tag.
TEST_F(DossierScreen, ChipsThatFitExactlyStayAndOnePixelLessCountsTheLastOne) {
  class Sized : public Gtk::Box {
   public:
    int width = 900;

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = width; }
  };
  std::vector<tags::TagDto> tags;
  for (const char* name : {"Alpha", "Beta", "Set pieces and corners"}) {
    tags::TagDto tag;
    tag.displayName = name;
    tag.color = core::Color(0xFF3366AAu);
    tags.push_back(tag);
  }
  auto* line = overflowTagsList(tags, lookupDossierLocalizations(core::Locale("en")));
  auto* sized = Gtk::manage(new Sized());
  sized->pack_start(*line, true, true);
  sized->set_halign(Gtk::ALIGN_START);
  sized->set_valign(Gtk::ALIGN_START);
  show(sized);
  auto chip = [&](const std::string& name) { return keyed(window, "dossier_tag_chip:" + name); };
  auto* count = dynamic_cast<Gtk::Label*>(keyed(window, "dossier_tag_count"));
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(until([&] { return chip("Set pieces and corners")->get_mapped() && chip("Set pieces and corners")->get_allocated_width() > 1; }));
  auto quiet = [&] {
    for (int i = 0; i < 10; ++i) {
      ut::iterateFrames(window);
      ut::drain();
      host.loop.runOnce();
    }
  };
  auto shown = [&] {
    std::vector<std::string> out;
    for (const char* name : {"Alpha", "Beta", "Set pieces and corners"}) {
      if (chip(name)->get_visible()) out.push_back(name);
    }
    return out;
  };
  quiet();
  int left = 0, right = 0, y = 0;
  chip("Alpha")->translate_coordinates(*line, 0, 0, left, y);
  chip("Set pieces and corners")->translate_coordinates(*line, chip("Set pieces and corners")->get_allocated_width(), 0, right, y);
  const int exact = right - left;
  struct Case {
    int width;
    std::vector<std::string> chips;
    bool counted;
  };
  for (const Case& c : std::vector<Case>{{exact, {"Alpha", "Beta", "Set pieces and corners"}, false},
                                         {exact - 1, {"Alpha", "Beta"}, true},
                                         {exact, {"Alpha", "Beta", "Set pieces and corners"}, false}}) {
    sized->width = c.width;
    sized->queue_resize();
    quiet();
    EXPECT_EQ(shown(), c.chips) << "a line " << c.width << " wide, the chips needing " << exact;
    EXPECT_EQ(count->get_visible(), c.counted) << c.width;
    if (c.counted) EXPECT_EQ(count->get_text(), "+1 tag");
  }
}

TEST_F(DossierScreen, AFolderThatAnotherWindowWroteShowsOnTheOpenPage) {
  auto season = divider("Season");
  open();
  expand(season.id);
  EXPECT_FALSE(ut::showsText(*view, "From the other window"));
  transaction<persistence::DossierDao>(
      [&](auto dao) { return dao->insertFolderToDivider(season.id, Tsid(777), "From the other window", std::nullopt); },
      &secondary);
  // What the window's broker hears from its peer when the other window writes.
  host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
      "dossier__folder", persistence::TableUpdateAction::insert, {{"id", Tsid(777)}}));
  ASSERT_TRUE(until([&] {
    host.clock->advance(std::chrono::milliseconds(20));
    return ut::showsText(*view, "From the other window");
  }));
}

TEST_F(DossierScreen, TheMenusOpenTheFolderSheetsAndThePageFollowsWhatTheyStored) {
  auto season = divider("Season");
  auto week = folder(season.id, "Week 1");
  open();
  expand(season.id);

  // "Manage folders": the hierarchies sheet of this divider; a folder made there is on the page once it closes.
  auto* manage = menuEntry("dossier_divider_menu:" + season.id.toDecimal(), "dossier_divider_menu_manage_folders");
  ASSERT_NE(manage, nullptr);
  EXPECT_TRUE(manage->get_sensitive());
  EXPECT_TRUE(ut::showsText(*manage, "Manage folders"));
  choose(*manage);
  ASSERT_TRUE(until([&] { return keyed(window, "dossier_folder_hierarchy_create") != nullptr; }));
  EXPECT_NE(keyed(window, "dossier_folder_hierarchy_menu:" + week.id.toDecimal()), nullptr) << "the divider's tree";
  auto* create = keyed(window, "dossier_folder_hierarchy_create");
  settled(*create);
  snapshot("veltra-dossier-manage-folders.png");
  ut::click(*create);
  ASSERT_TRUE(until([&] { return entry("dossier_folder_create_name") && entry("dossier_folder_create_name")->get_mapped(); }));
  entry("dossier_folder_create_name")->set_text("Opponents");
  ut::drain();
  entry("dossier_folder_create_name")->activate();
  ASSERT_TRUE(until([&] { return count("dossier__folder", "name = 'Opponents'") == 1; }));
  // Closing the sheet reads the divider again.
  auto* close = keyed(window, "dossier_folder_hierarchy_close");
  ASSERT_NE(close, nullptr);
  settled(*close);
  ut::click(*close);
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Opponents"); }));

  // A folder's own menu: a sub-folder under it, its siblings' names checked in the sheet.
  auto* sub = menuEntry("dossier_folder_menu:" + week.id.toDecimal(), "dossier_folder_menu_create_subfolder");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(ut::showsText(*sub, "Create sub-folder"));
  choose(*sub);
  ASSERT_TRUE(until([&] { return entry("dossier_folder_create_name") && entry("dossier_folder_create_name")->get_mapped(); }));
  entry("dossier_folder_create_name")->set_text("Scouting");
  ut::drain();
  entry("dossier_folder_create_name")->activate();
  ASSERT_TRUE(until([&] { return count("dossier__folder", "name = 'Scouting' AND parent_id IS NOT NULL") == 1; }));
  // The sheet closes on success, and the divider is read again.
  ASSERT_TRUE(until([&] { return entry("dossier_folder_create_name") == nullptr; }));
  ASSERT_TRUE(until([&] { return view->loaded() && keyed(window, "dossier_folder_expand:" + week.id.toDecimal()); }));
  tap("dossier_folder_row:" + week.id.toDecimal());
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Scouting"); }));
  snapshot("veltra-dossier-sub-folder.png");
}

}  // namespace
}  // namespace veltra::dossier
