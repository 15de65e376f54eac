// The folder-hierarchies side sheet in a real window over a real encrypted file, driven by clicks and typing: the
// first folder created from the empty divider, search and collapsing in the tree, a rename refused for a sibling's
// name and then stored, a drop answered "Move" in the question, removal after the confirmation, and the sheet as
// drawn in both languages.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dossier/folder_hierarchies_view.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dossier::hierarchies {
namespace {

namespace fut = platform::ui::testing;

Gtk::Widget* byKey(Gtk::Widget& root, const std::string& key) { return core::findByKey(root, key); }

// The glyphs drawn under a widget, each with the colour it is painted in (-1 for the label's own).
struct DrawnGlyph {
  std::uint32_t codePoint;
  std::array<int, 3> colour;
  Gtk::Widget* widget;
};
void collectGlyphs(Gtk::Widget& root, std::vector<DrawnGlyph>& out) {
  if (auto* icon = dynamic_cast<core::IconLabel*>(&root)) {
    std::array<int, 3> colour{-1, -1, -1};
    if (PangoAttrList* attrs = gtk_label_get_attributes(icon->gobj())) {
      PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
      if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))) {
        colour = {fg->color.red / 257, fg->color.green / 257, fg->color.blue / 257};
      }
      pango_attr_iterator_destroy(it);
    }
    out.push_back({icon->icon().codePoint, colour, icon});
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) collectGlyphs(*child, out);
  }
}
std::vector<DrawnGlyph> glyphsUnder(Gtk::Widget& root) {
  std::vector<DrawnGlyph> out;
  collectGlyphs(root, out);
  return out;
}
std::array<int, 3> rgb(core::Color c) { return {c.red(), c.green(), c.blue()}; }

class FolderEditorScreen : public testing::DossierTestWindow {
 protected:
  static void SetUpTestSuite() {
    fut::initToolkit();
    core::installTheme(gdk_screen_get_default());
    core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  }
  FolderEditorScreen() {
    window.set_default_size(1000, 720);
    window.add(overlay);
    overlay.add(page);
    window.show_all();
    fut::activate(window);
  }
  ~FolderEditorScreen() override {
    overlay.closePopups();
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) w->hide();
    }
    overlay.remove();
    fut::drain();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
    window.hide();
  }
  void openSheet(Tsid dividerId) {
    body = openFolderHierarchiesSideSheet(page, dossier, dividerId);
    ASSERT_TRUE(until([&] { return body->bloc()->state().isLoaded(); }));
    settled(*body);
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      fut::drain();
      bool ran = host.loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      if (!ran) std::this_thread::yield();
    }
    fut::drain();
    return true;
  }
  void settled(Gtk::Widget& widget) {
    int lastX = -1, lastY = -1, still = 0;
    for (int i = 0; i < 200 && still < 5; ++i) {
      fut::drain();
      host.loop.runOnce();
      int x = 0, y = 0;
      widget.translate_coordinates(window, 0, 0, x, y);
      still = (x == lastX && y == lastY) ? still + 1 : 0;
      lastX = x;
      lastY = y;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A keyed widget in the main window or any shown dialog.
  Gtk::Widget* anywhere(const std::string& key) {
    if (auto* w = byKey(window, key)) return w;
    for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
      if (top != &window && top->get_visible()) {
        if (auto* w = byKey(*top, key)) return w;
      }
    }
    return nullptr;
  }
  void clickKey(const std::string& key) {
    Gtk::Widget* w = nullptr;
    ASSERT_TRUE(until([&] { return (w = anywhere(key)) != nullptr && w->get_mapped(); })) << key;
    settled(*w);
    fut::click(*w);
    fut::drain();
  }
  void chooseInMenu(Tsid folderId, const std::string& itemKey) {
    auto* more = byKey(window, "dossier_folder_hierarchy_menu:" + folderId.toDecimal());
    ASSERT_NE(more, nullptr);
    fut::click(*more);
    fut::drain();
    GList* menus = gtk_menu_get_for_attach_widget(more->gobj());
    ASSERT_NE(menus, nullptr);
    Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
    auto* item = dynamic_cast<Gtk::MenuItem*>(byKey(*menu, itemKey));
    ASSERT_NE(item, nullptr);
    item->activate();
    menu->popdown();
    fut::drain();
  }
  Gtk::Entry* nameEntry() {
    Gtk::Entry* entry = nullptr;
    until([&] { return (entry = dynamic_cast<Gtk::Entry*>(byKey(window, "dossier_folder_create_name"))) != nullptr; });
    return entry;
  }
  // The names of the shown rows, in order.
  std::vector<std::string> shownRows() {
    std::vector<std::string> out;
    if (!body->tree()) return out;
    for (const auto& r : body->tree()->rows().items()) {
      if (r.visible) out.push_back(r.name);
    }
    return out;
  }
  void snapshot(const std::string& name) {
    fut::iterateFrames(window);
    auto png = (std::filesystem::temp_directory_path() / name).string();
    ASSERT_TRUE(fut::snapshot(window, png));
    auto stats = fut::imageStats(png);
    EXPECT_EQ(stats.width, window.get_allocated_width());
    EXPECT_GT(stats.distinctColours, 20);
  }

  platform::async::Loop::Scope scope{host.loop};
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  HierarchiesModalSideSheetBodyWidget* body = nullptr;
};

TEST_F(FolderEditorScreen, TheFirstFolderIsCreatedFromTheEmptyDivider) {
  auto d = divider("Season");
  openSheet(d.id);
  ASSERT_NE(byKey(window, "dossier_folder_hierarchy_empty"), nullptr);
  EXPECT_TRUE(fut::showsText(window,
                             "To organize the folder hierarchy, you must add folders to the desired structure. To do "
                             "this, click on the create folder option"));
  snapshot("dossier_folder_hierarchy_empty.png");

  clickKey("dossier_folder_hierarchy_create");
  auto* entry = nameEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(fut::showsText(window, "Folder names must be unique within the same hierarchy level"));
  auto* confirm = byKey(window, "dossier_folder_create_confirm");
  ASSERT_NE(confirm, nullptr);
  entry->set_text("   ");
  fut::drain();
  EXPECT_FALSE(confirm->is_sensitive());
  entry->set_text("  Matches ");
  fut::drain();
  EXPECT_TRUE(confirm->is_sensitive());
  snapshot("dossier_folder_create.png");
  clickKey("dossier_folder_create_confirm");
  ASSERT_TRUE(until([&] { return shownRows() == std::vector<std::string>{"Matches"}; }));
  EXPECT_EQ(byKey(window, "dossier_folder_hierarchy_empty"), nullptr);
  EXPECT_EQ(reread(d.id).allFolders.front().name, "Matches");
}

TEST_F(FolderEditorScreen, SearchCollapseAndARenameRefusedForASiblingsName) {
  auto d = divider("Season");
  auto a = folder(d.id, "Attack");
  auto pressing = folder(d.id, "Pressing", a.id);
  auto transitions = folder(d.id, "Transitions", a.id);
  folder(d.id, "Defence");
  auto drills = folder(d.id, "Drills", transitions.id);
  openSheet(d.id);
  ASSERT_EQ(shownRows(), (std::vector<std::string>{"Attack", "Pressing", "Transitions", "Drills", "Defence"}));

  // Each row's menu is made with the row's path: its ancestors from the root down, then the row.
  {
    std::map<std::string, std::vector<std::string>> paths;
    HierarchiesReorderableTree tree(
        *body->bloc()->state().model.divider, body->bloc()->texts(),
        [&](const ReorderableTreeItem& row, const std::vector<ReorderableTreeItem>& path) -> Gtk::Widget* {
          for (const auto& p : path) paths[row.name].push_back(p.name);
          return nullptr;
        },
        {});
    const std::map<std::string, std::vector<std::string>> expected{
        {"Attack", {"Attack"}},
        {"Pressing", {"Attack", "Pressing"}},
        {"Transitions", {"Attack", "Transitions"}},
        {"Drills", {"Attack", "Transitions", "Drills"}},
        {"Defence", {"Defence"}}};
    EXPECT_EQ(paths, expected);
  }
  // The switch that shows or hides a row: kept across the tree's changes, so that it fades in 150 ms.
  auto switchOf = [&](Tsid id) -> Gtk::Revealer* {
    for (Gtk::Widget* w = byKey(window, "dossier_folder_drag_handle:" + id.toDecimal()); w; w = w->get_parent()) {
      if (auto* r = dynamic_cast<Gtk::Revealer*>(w)) return r;
    }
    return nullptr;
  };
  Gtk::Revealer* pressingSwitch = switchOf(pressing.id);
  Gtk::Revealer* drillsSwitch = switchOf(drills.id);
  ASSERT_NE(pressingSwitch, nullptr);
  ASSERT_NE(drillsSwitch, nullptr);
  EXPECT_EQ(pressingSwitch->get_transition_duration(), 150u);
  EXPECT_TRUE(pressingSwitch->get_reveal_child());

  auto* search = dynamic_cast<Gtk::Entry*>(byKey(window, "dossier_folder_tree_search"));
  ASSERT_NE(search, nullptr);
  // The shared search field in its filled look, with a clear button while it holds text.
  auto* field = dynamic_cast<core::SearchWidget*>(search->get_parent());
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->get_style_context()->has_class("filled"));
  EXPECT_FALSE(field->clearButton().get_visible());
  search->set_text("TRANS");
  fut::drain();
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"Attack", "Transitions"}));
  // The rows the search hides are the same rows, switched off (and out of the list once the switch has run).
  ASSERT_EQ(switchOf(pressing.id), pressingSwitch);
  ASSERT_EQ(switchOf(drills.id), drillsSwitch);
  EXPECT_FALSE(pressingSwitch->get_reveal_child());
  EXPECT_FALSE(drillsSwitch->get_reveal_child());
  EXPECT_FALSE(pressingSwitch->get_parent()->get_visible());
  EXPECT_TRUE(field->clearButton().get_visible());
  field->clearButton().clicked();
  fut::drain();
  EXPECT_EQ(std::string(search->get_text()), "");
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"Attack", "Pressing", "Transitions", "Drills", "Defence"}));
  ASSERT_EQ(switchOf(pressing.id), pressingSwitch);
  EXPECT_TRUE(pressingSwitch->get_reveal_child());
  EXPECT_TRUE(pressingSwitch->get_parent()->get_visible());

  // A click on a folder's row collapses it.
  auto* attackRow = byKey(window, "dossier_folder_drag_handle:" + a.id.toDecimal());
  ASSERT_NE(attackRow, nullptr);
  settled(*attackRow);
  fut::click(*attackRow, 300, -1);
  ASSERT_TRUE(until([&] { return shownRows() == std::vector<std::string>{"Attack", "Defence"}; }));
  // Far enough from the first click not to count as a double click.
  attackRow = byKey(window, "dossier_folder_drag_handle:" + a.id.toDecimal());
  settled(*attackRow);
  fut::click(*attackRow, 360, -1);
  ASSERT_TRUE(until([&] { return shownRows().size() == 5; }));

  chooseInMenu(transitions.id, "dossier_folder_menu_edit");
  auto* entry = nameEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->get_text()), "Transitions");
  auto* confirm = byKey(window, "dossier_folder_create_confirm");
  EXPECT_FALSE(confirm->is_sensitive());  // the name as it is
  entry->set_text(" pressing ");
  fut::drain();
  clickKey("dossier_folder_create_confirm");
  ASSERT_TRUE(until([&] { return fut::showsText(window, "Chosen name is already in use. Please choose another name"); }));
  entry->set_text("Counter");
  fut::drain();
  clickKey("dossier_folder_create_confirm");
  ASSERT_TRUE(until([&] {
    return shownRows() == std::vector<std::string>{"Attack", "Pressing", "Counter", "Drills", "Defence"};
  }));
  snapshot("dossier_folder_hierarchy_tree.png");
}

TEST_F(FolderEditorScreen, ADropAsksCopyOrMoveAndARemovalNeedsTheConfirmation) {
  configuredLocale = core::Locale("pt", "PT");
  auto d = divider("Época");
  auto a = folder(d.id, "Ataque");
  auto a1 = folder(d.id, "Pressão", a.id);
  auto b = folder(d.id, "Defesa");
  folder(d.id, "Bloco", b.id);
  openSheet(d.id);
  ASSERT_EQ(shownRows(), (std::vector<std::string>{"Ataque", "Pressão", "Defesa", "Bloco"}));

  // Pressão dropped above Bloco: another parent, so the question comes first.
  body->tree()->dropRow(1, 3);
  ASSERT_TRUE(until([&] { return anywhere("dossier_reorder_move") != nullptr; }));
  EXPECT_TRUE(fut::showsText(*dynamic_cast<Gtk::Window*>(anywhere("dossier_reorder_move")->get_toplevel()),
                             "Escolha o comportamento que deseja aplicar à sua ação?"));
  clickKey("dossier_reorder_move");
  ASSERT_TRUE(until([&] {
    auto stored = reread(d.id);
    auto* moved = stored.folder(a1.id);
    return moved && moved->parentId == std::optional<Tsid>(b.id);
  }));
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"Ataque", "Defesa", "Pressão", "Bloco"}));
  snapshot("dossier_folder_hierarchy_pt.png");

  chooseInMenu(a.id, "dossier_folder_menu_remove");
  ASSERT_TRUE(until([&] { return anywhere("dossier_folder_remove_cancel") != nullptr; }));
  EXPECT_TRUE(fut::showsText(*dynamic_cast<Gtk::Window*>(anywhere("dossier_folder_remove_cancel")->get_toplevel()),
                             "Tem a certeza de que pretende remover a pasta da hierarquia?"));
  clickKey("dossier_folder_remove_cancel");
  settled(*body);
  auto kept = reread(d.id);
  EXPECT_NE(kept.folder(a.id), nullptr);
  chooseInMenu(a.id, "dossier_folder_menu_remove");
  clickKey("dossier_folder_remove_confirm");
  ASSERT_TRUE(until([&] { return shownRows() == std::vector<std::string>{"Defesa", "Pressão", "Bloco"}; }));
  auto after = reread(d.id);
  EXPECT_EQ(after.folder(a.id), nullptr);
}

TEST_F(FolderEditorScreen, FolderGlyphsAreDrawnInTheOnSurfaceVariantColour) {
  const auto& scheme = core::mainTheme().colorScheme;
  const auto variant = rgb(scheme.onSurfaceVariantOrOnSurface());
  auto d = divider("Season");
  openSheet(d.id);
  auto* empty = byKey(window, "dossier_folder_hierarchy_empty");
  ASSERT_NE(empty, nullptr);
  auto emptyGlyphs = glyphsUnder(*empty);
  ASSERT_EQ(emptyGlyphs.size(), 1u);
  EXPECT_EQ(emptyGlyphs[0].codePoint, icons::kFolder);
  EXPECT_EQ(emptyGlyphs[0].colour, variant);
  snapshot("dossier_folder_hierarchy_colours_empty.png");

  auto a = folder(d.id, "Attack");
  folder(d.id, "Pressing", a.id);
  folder(d.id, "Defence");
  body->bloc()->add<RefreshHierarchies>();
  ASSERT_TRUE(until([&] { return shownRows() == std::vector<std::string>{"Attack", "Pressing", "Defence"}; }));
  settled(*body);
  fut::iterateFrames(window);
  // Every row's folder glyph, not the drag indicator or the arrow; in its level's column whether or not the row
  // has an expanded arrow in front of it.
  std::vector<int> folderColumns;
  for (const auto& glyph : glyphsUnder(*body->tree())) {
    if (glyph.codePoint != icons::kFolder) continue;
    EXPECT_EQ(glyph.colour, variant);
    int x = 0, y = 0;
    glyph.widget->translate_coordinates(*body->tree(), 0, 0, x, y);
    folderColumns.push_back(x);
  }
  ASSERT_EQ(folderColumns.size(), 3u);
  EXPECT_EQ(folderColumns[1], folderColumns[0] + 24);  // Pressing, under the expanded Attack
  EXPECT_EQ(folderColumns[2], folderColumns[0]);       // Defence, a root without sub-folders

  // The sub-folder entry of a row's menu shows the folder glyph too.
  auto* more = byKey(window, "dossier_folder_hierarchy_menu:" + a.id.toDecimal());
  ASSERT_NE(more, nullptr);
  fut::click(*more);
  fut::drain();
  GList* menus = gtk_menu_get_for_attach_widget(more->gobj());
  ASSERT_NE(menus, nullptr);
  Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
  struct Entry {
    const char* key;
    std::uint32_t glyph;
  };
  for (Entry e : {Entry{"dossier_folder_menu_edit", icons::kEdit},
                  Entry{"dossier_folder_menu_create_subfolder", icons::kFolder},
                  Entry{"dossier_folder_menu_remove", icons::kDelete}}) {
    auto* item = byKey(*menu, e.key);
    ASSERT_NE(item, nullptr) << e.key;
    auto glyphs = glyphsUnder(*item);
    ASSERT_FALSE(glyphs.empty()) << e.key;
    EXPECT_EQ(glyphs.front().codePoint, e.glyph) << e.key;
  }
  menu->popdown();
  fut::drain();

  // The copy-or-move question shows the folder glyph in the same colour.
  body->tree()->dropRow(1, 2);
  ASSERT_TRUE(until([&] { return anywhere("dossier_reorder_move") != nullptr; }));
  auto* dialog = dynamic_cast<Gtk::Window*>(anywhere("dossier_reorder_move")->get_toplevel());
  ASSERT_NE(dialog, nullptr);
  auto dialogGlyphs = glyphsUnder(*dialog);
  ASSERT_FALSE(dialogGlyphs.empty());
  EXPECT_EQ(dialogGlyphs.front().codePoint, icons::kFolder);
  EXPECT_EQ(dialogGlyphs.front().colour, variant);
  GdkRGBA* fill = nullptr;
  gtk_style_context_get(dialog->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "background-color", &fill, nullptr);
  ASSERT_NE(fill, nullptr);
  const auto container = rgb(scheme.surfaceContainerHigh);
  EXPECT_EQ((std::array<int, 3>{static_cast<int>(std::lround(fill->red * 255)), static_cast<int>(std::lround(fill->green * 255)),
                                static_cast<int>(std::lround(fill->blue * 255))}),
            container);
  gdk_rgba_free(fill);
  // Copy is the text button, without the outlined button's frame; Move is the filled one.
  auto* copyButton = anywhere("dossier_reorder_copy");
  ASSERT_NE(copyButton, nullptr);
  GtkBorder frame{};
  gtk_style_context_get_border(copyButton->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, &frame);
  EXPECT_EQ(frame.top + frame.bottom + frame.left + frame.right, 0);
  EXPECT_FALSE(copyButton->get_style_context()->has_class("secondary-button"));
  EXPECT_TRUE(anywhere("dossier_reorder_move")->get_style_context()->has_class("primary-button"));
  fut::iterateFrames(*dialog);
  const auto dialogPng = (std::filesystem::temp_directory_path() / "dossier_reorder_dialog.png").string();
  ASSERT_TRUE(fut::snapshot(*dialog, dialogPng));
  EXPECT_GT(fut::imageStats(dialogPng).distinctColours, 10);
  clickKey("dossier_reorder_copy");
}

}  // namespace
}  // namespace veltra::dossier::hierarchies
