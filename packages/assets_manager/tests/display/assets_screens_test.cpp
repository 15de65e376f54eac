// The gallery and the chooser in real windows over a real encrypted file, driven by clicks and key presses: the
// search, a filter chip, selection with the pointer and Ctrl+A, a rename through the card's menu, deletion after the
// confirmation, the list view, files dropped by a drag from another window, and the chooser's Select.

#include <gdk/gdkkeysyms.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "veltra/assets_manager/views/asset_column_types.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/assets_manager/views/asset_pictures.h"
#include "veltra/assets_manager/views/assets_views.h"
#include "veltra/assets_manager/views/video_playback.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/platform/ui/drag_drop.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::assets_manager {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using Kind = AssetsManagerStateKind;
using tags::testing::keyed;
using testing::MediaFixtures;

class AssetsScreens : public tags::testing::ScreenTestWindow<testing::AssetsTestWindow> {
 protected:
  AssetsScreens() {
    window.set_default_size(1280, 800);
    auto tools = std::make_shared<FfmpegTools>(platform::process::Program::find("ffmpeg"),
                                               platform::process::Program::find("ffprobe"));
    makeService(tools, tools);
  }
  void openGallery() {
    show(buildAssetsGalleryView(assets, store, core::Locale("en", "GB")));
    view = dynamic_cast<AssetsGalleryView*>(page);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(until([&] { return view->bloc()->state().kind == Kind::gallery; })) << view->bloc()->state().typeName();
  }
  Asset imported(const std::string& kind, const std::string& name) {
    auto u = importOne(pick(MediaFixtures::get().path(kind), name));
    if (!u.newAsset) throw std::runtime_error("import failed");
    return *u.newAsset;
  }
  // A widget by key in the window or in any dialog it opened.
  Gtk::Widget* anywhere(const std::string& key) {
    if (auto* w = keyed(window, key)) return w;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) {
        if (auto* found = keyed(*w, key)) return found;
      }
    }
    return nullptr;
  }
  Gtk::Widget* tile(const Asset& a) { return keyed(window, "gallery_tile:" + a.id.toDecimal()); }
  const AssetsManagerState& state() { return view->bloc()->state(); }
  // Clicks the widget of the key once it is drawn where it stays.
  void clickPlaced(Gtk::Widget& root, const std::string& key, double x = -1, double y = -1) {
    Gtk::Widget* w = nullptr;
    ASSERT_TRUE(until([&] { return (w = keyed(root, key)) && w->get_mapped() && w->get_allocated_width() > 1; })) << key;
    settled(*w);
    w = keyed(root, key);
    ASSERT_NE(w, nullptr) << key;
    ut::click(*w, x, y);
  }
  void snapshot(Gtk::Widget& what, const std::string& name) {
    ut::drain();
    // Named per process, so that two runs at once never read each other's half-written picture.
    auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)).string();
    ASSERT_TRUE(ut::snapshot(what, png));
    auto stats = ut::imageStats(png);
    EXPECT_GT(stats.distinctColours, 20) << name;
    EXPECT_GT(stats.nonBackgroundShare, 0.02) << name;
  }
  // The menu of the button, opened by a click, and its item for the action.
  Gtk::MenuItem* menuItem(Gtk::Widget& button, AssetsActions action) {
    ut::click(button);
    ut::drain();
    GList* menus = gtk_menu_get_for_attach_widget(button.gobj());
    if (!menus) return nullptr;
    Gtk::Menu* menu = Glib::wrap(GTK_MENU(g_list_last(menus)->data));
    return dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "assets_action:" + std::to_string(static_cast<int>(action))));
  }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> store = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  AssetsGalleryView* view = nullptr;
};

TEST_F(AssetsScreens, TheGalleryIsSearchedFilteredSelectedRenamedAndDeletedThroughItsControls) {
  Asset apple = imported("png", "apple.png");
  Asset banana = imported("jpg", "Banana.jpg");
  Asset kick = imported("h264.mp4", "kick.mp4");
  openGallery();
  ASSERT_TRUE(until([&] { return tile(apple) && tile(banana) && tile(kick); }));
  EXPECT_NE(keyed(window, "gallery_add_card"), nullptr);
  snapshot(window, "veltra-assets-gallery.png");
  {
    // A video's card gives its length behind a play mark; a picture's strip gives its date and size.
    ASSERT_NE(keyed(window, "gallery_tile_duration:" + kick.id.toDecimal()), nullptr);
    EXPECT_NE(keyed(window, "gallery_tile_play:" + kick.id.toDecimal()), nullptr);
    EXPECT_EQ(keyed(window, "gallery_tile_play:" + apple.id.toDecimal()), nullptr);
    auto* info = dynamic_cast<Gtk::Label*>(keyed(*tile(apple), "gallery_tile_info:" + apple.id.toDecimal()));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(std::string(info->get_text()).find(" • "), std::string::npos) << info->get_text();
    auto* avatar = keyed(*tile(apple), "assets_user_avatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->get_allocated_width(), 24);
    // The people chip shows each owner with the same avatar.
    auto* people = dynamic_cast<core::MoreThanOneValueFilterView*>(keyed(window, "gallery_filter_people"));
    ASSERT_NE(people, nullptr);
    ut::click(people->body());
    ASSERT_TRUE(until([&] { return people->menuOpen() && people->menuEntry(0) != nullptr; }));
    EXPECT_NE(keyed(*people->menuEntry(0), "assets_user_avatar"), nullptr);
    people->closeMenu();
    ASSERT_TRUE(until([&] { return !people->menuOpen(); }));
  }
  {
    // A card drags out as a file, and a picture or a video also as its contents in its own format.
    auto offered = [](Gtk::Widget* w) {
      std::vector<std::string> types;
      GtkTargetList* list = gtk_drag_source_get_target_list(w->gobj());
      if (!list) return types;
      gint n = 0;
      GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &n);
      for (gint i = 0; i < n; ++i) types.emplace_back(entries[i].target);
      gtk_target_table_free(entries, n);
      return types;
    };
    EXPECT_EQ(offered(tile(apple)), (std::vector<std::string>{"text/uri-list", "image/png"}));
    EXPECT_EQ(offered(tile(banana)), (std::vector<std::string>{"text/uri-list", "image/jpeg"}));
    EXPECT_EQ(offered(tile(kick)), (std::vector<std::string>{"text/uri-list", "video/mp4"}));
  }
  {
    // Every card of the row lies inside the grid: the columns share its width, the last one is not cut.
    auto* grid = keyed(window, "gallery_grid");
    ASSERT_NE(grid, nullptr);
    for (Gtk::Widget* card : {keyed(window, "gallery_add_card"), tile(apple), tile(banana), tile(kick)}) {
      int x = 0, y = 0;
      ASSERT_TRUE(card->translate_coordinates(*grid, 0, 0, x, y));
      EXPECT_GE(x, 0) << card->get_name();
      EXPECT_LE(x + card->get_allocated_width(), grid->get_allocated_width()) << card->get_name();
    }
    // The filter chips' names are as readable on the dark page as its title.
    auto* chip = dynamic_cast<core::OneValueFilterView*>(keyed(window, "gallery_filter_type"));
    ASSERT_NE(chip, nullptr);
    Gtk::Label* name = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && !name && l->get_text() == "Type") name = l;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (auto* child : c->get_children()) find(*child);
      }
    };
    find(chip->body());
    ASSERT_NE(name, nullptr);
    auto fg = name->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    auto bg = core::darkColorScheme().surface;
    auto luminance = [](double r, double g, double b) {
      auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    double a = luminance(fg.get_red(), fg.get_green(), fg.get_blue());
    double b = luminance(((bg.value >> 16) & 0xFF) / 255.0, ((bg.value >> 8) & 0xFF) / 255.0, (bg.value & 0xFF) / 255.0);
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << "chip text contrast";
  }

  // The search keeps the names holding the text in any case.
  auto* search = entry("gallery_search");
  ASSERT_NE(search, nullptr);
  search->set_text("APP");
  ASSERT_TRUE(until([&] { return view->shownAssets().size() == 1 && !tile(banana); }));
  EXPECT_NE(tile(apple), nullptr);
  EXPECT_EQ(state().searchText, "APP");
  search->set_text("zzz");
  ASSERT_TRUE(until([&] { return keyed(window, "assets_no_results") != nullptr; }));
  EXPECT_TRUE(ut::showsText(*view, "No results"));
  search->set_text("");
  ASSERT_TRUE(until([&] { return view->shownAssets().size() == 3; }));

  // The type chip keeps the images; "Clear filters" brings the video back.
  auto* type = dynamic_cast<core::OneValueFilterView*>(keyed(window, "gallery_filter_type"));
  ASSERT_NE(type, nullptr);
  ut::click(type->body());
  // The entry takes a click once its pop-up is on screen and the entry has its place.
  ASSERT_TRUE(until([&] {
    auto* e = type->menuOpen() ? type->menuEntry(1) : nullptr;
    return e && e->get_mapped() && e->get_allocated_width() > 1 && e->get_allocated_height() > 1;
  }));
  ut::click(*type->menuEntry(1));
  ASSERT_TRUE(until([&] { return view->shownAssets().size() == 2 && !tile(kick); }));
  ASSERT_TRUE(state().filter && state().filter->type == AssetType::image);
  ut::click(*keyed(window, "gallery_filter_clear"));
  ASSERT_TRUE(until([&] { return view->shownAssets().size() == 3 && tile(kick); }));

  // A click selects a card and the bulk header takes the filters' place; Ctrl+A selects all, Escape none.
  clickPlaced(window, "gallery_tile:" + apple.id.toDecimal(), 150, 120);
  ASSERT_TRUE(until([&] { return state().chosenAssets.size() == 1 && keyed(window, "gallery_bulk_label"); }));
  EXPECT_TRUE(ut::showsText(*view, "1 selected file"));
  EXPECT_EQ(keyed(window, "gallery_filter_type"), nullptr);
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_a, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return state().chosenAssets.size() == 3 && ut::showsText(*view, "All files selected"); }));
  snapshot(window, "veltra-assets-gallery-selected.png");
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return state().chosenAssets.empty() && keyed(window, "gallery_filter_type"); }));

  // Rename through the card's menu: a bad name cannot be confirmed, a good one is given.
  auto* more = keyed(window, "gallery_tile_menu:" + apple.id.toDecimal());
  ASSERT_NE(more, nullptr);
  auto* edit = menuItem(*more, AssetsActions::editName);
  ASSERT_NE(edit, nullptr);
  // The enabled actions read on the menu's dark ground, as the disabled export does.
  {
    auto* menu = dynamic_cast<Gtk::Menu*>(edit->get_parent());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(until([&] { return menu->get_mapped() && edit->get_allocated_height() > 10; }));
    ut::iterateUntil([] { return false; }, 100);
    auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-gallery-card-menu.png")).string();
    ASSERT_TRUE(ut::snapshot(*menu, png));
    ut::PngPixels pixels(png);
    // Only the item's own text: the menu's frame and the other items are no part of it.
    Gtk::Widget* text = edit->get_child();
    ASSERT_NE(text, nullptr);
    int left = 0, top = 0;
    text->translate_coordinates(*menu, 0, 0, left, top);
    std::map<std::uint32_t, int> counts;
    for (int y = top; y < top + text->get_allocated_height(); ++y)
      for (int x = left; x < left + text->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [colour, n] : counts)
      if (n >= 3) best = std::max(best, ut::contrastRatio(colour, ground->first));
    EXPECT_GE(best, 4.5) << "the menu's \"Edit name\" does not read on its ground (" << left << "," << top << " "
                         << text->get_allocated_width() << "x" << text->get_allocated_height() << " of "
                         << menu->get_allocated_width() << "x" << menu->get_allocated_height() << ")";
  }
  edit->activate();
  Gtk::Entry* field = nullptr;
  ASSERT_TRUE(until([&] { return (field = dynamic_cast<Gtk::Entry*>(anywhere("generic_input_field_0"))) != nullptr; }));
  EXPECT_EQ(field->get_text(), "apple");
  field->set_text("bad/name");
  ut::drain();
  EXPECT_FALSE(anywhere("generic_input_confirm")->get_sensitive());
  field->set_text("golden apple");
  ASSERT_TRUE(until([&] { return anywhere("generic_input_confirm")->get_sensitive(); }));
  ut::click(*anywhere("generic_input_confirm"));
  auto nameOf = [&](Tsid id) {
    for (const auto& a : state().assetsList) {
      if (a.id == id) return a.name;
    }
    return std::string("<absent>");
  };
  ASSERT_TRUE(until([&] { return nameOf(apple.id) == "golden apple" && ut::showsText(*view, "golden apple.png"); }));

  // Delete with the key after a click: the confirmation names the file, and the card goes.
  clickPlaced(window, "gallery_tile:" + banana.id.toDecimal(), 150, 120);
  bool chose = until([&] { return state().chosenAssets.size() == 1 && ut::showsText(*view, "1 selected file"); });
  if (!chose) ut::snapshot(window, (fs::temp_directory_path() / "veltra-assets-select-fail.png").string());
  ASSERT_TRUE(chose) << state().typeName() << " " << state().chosenAssets.size();
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_Delete);
  Gtk::Widget* confirm = nullptr;
  ASSERT_TRUE(until([&] { return (confirm = anywhere("assets_delete_confirm")) != nullptr; }));
  auto* question = dynamic_cast<Gtk::Label*>(anywhere("confirm_dialog_message"));
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->get_text(), "Are you sure you want to delete \"Banana\"?");
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return state().assetsList.size() == 2 && !tile(banana); }));
  EXPECT_TRUE(state().chosenAssets.empty());
  EXPECT_EQ(assetRows("status = 'DELETED'"), 1);
  ASSERT_TRUE(until([&] { return overlay.currentSnackBar() && ut::showsText(*overlay.currentSnackBar(), "File deleted successfully"); }));

  // Backspace asks the same question as Delete; cancelling keeps the file.
  clickPlaced(window, "gallery_tile:" + kick.id.toDecimal(), 150, 120);
  ASSERT_TRUE(until([&] { return state().chosenAssets.size() == 1 && ut::showsText(*view, "1 selected file"); }));
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_BackSpace);
  Gtk::Widget* keep = nullptr;
  ASSERT_TRUE(until([&] { return (keep = anywhere("assets_delete_cancel")) != nullptr; }));
  question = dynamic_cast<Gtk::Label*>(anywhere("confirm_dialog_message"));
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->get_text(), "Are you sure you want to delete \"kick\"?");
  ut::click(*keep);
  ASSERT_TRUE(until([&] { return anywhere("assets_delete_cancel") == nullptr; }));
  EXPECT_EQ(state().assetsList.size(), 2u);
  EXPECT_EQ(assetRows("status = 'DELETED'"), 1);
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return state().chosenAssets.empty() && keyed(window, "assets_view_mode_list"); }));

  // The list view shows a row per asset with its state.
  ut::click(*keyed(window, "assets_view_mode_list"));
  ASSERT_TRUE(until([&] { return keyed(window, "gallery_list") && keyed(window, "gallery_row:" + kick.id.toDecimal()); }));
  EXPECT_EQ(state().viewMode, ViewMode::list);
  EXPECT_TRUE(ut::showsText(*view, "Local"));
  snapshot(window, "veltra-assets-gallery-list.png");
  {
    // The rows stand on the dark page, not on the toolkit's white list.
    Gtk::Widget* row = keyed(window, "gallery_row:" + kick.id.toDecimal());
    ASSERT_NE(row, nullptr);
    int rx = 0, ry = 0;
    row->translate_coordinates(window, row->get_allocated_width() * 85 / 100, row->get_allocated_height() / 2, rx, ry);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                               window.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
    surface->flush();
    const std::uint32_t drawn =
        reinterpret_cast<const std::uint32_t*>(surface->get_data() + static_cast<std::ptrdiff_t>(ry) * surface->get_stride())[rx];
    for (int shift : {0, 8, 16}) EXPECT_LT((drawn >> shift) & 0xff, 0x60u) << std::hex << drawn;
  }
  {
    // Beside the expanded rail of a 1280 px window the page is 950 px wide: the list and every row's menu fit in it.
    window.resize(950, 800);
    ASSERT_TRUE(until([&] { return window.get_allocated_width() == 950; }));
    ut::iterateUntil([] { return false; }, 200);
    Gtk::Widget* list = keyed(window, "gallery_list");
    ASSERT_NE(list, nullptr);
    int least = 0, natural = 0;
    list->get_preferred_width(least, natural);
    EXPECT_LE(least, 950);
    for (const auto& a : state().assetsList) {
      Gtk::Widget* menu = keyed(window, "gallery_row_menu:" + a.id.toDecimal());
      ASSERT_NE(menu, nullptr);
      int x = 0, y = 0;
      menu->translate_coordinates(window, menu->get_allocated_width(), 0, x, y);
      EXPECT_LE(x, 950) << a.nameWithExtension();
      EXPECT_GT(menu->get_allocated_width(), 1);
    }
    window.resize(1280, 800);
  }
  {
    // In a low window the rows scroll under the column titles, which stay where they are.
    window.resize(1280, 250);
    ut::iterateUntil([] { return false; }, 300);
    auto* rows = dynamic_cast<Gtk::ScrolledWindow*>(keyed(window, "gallery_list_rows"));
    Gtk::Widget* header = keyed(window, "gallery_list_header");
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(header, nullptr);
    auto adjustment = rows->get_vadjustment();
    ASSERT_GT(adjustment->get_upper() - adjustment->get_page_size(), 1.0) << "the rows do not overflow";
    auto top = [&](Gtk::Widget& w) {
      int x = 0, y = 0;
      w.translate_coordinates(window, 0, 0, x, y);
      return y;
    };
    Gtk::Widget* first = keyed(window, "gallery_row:" + state().assetsList.front().id.toDecimal());
    ASSERT_NE(first, nullptr);
    const int headerTop = top(*header), firstTop = top(*first);
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ut::iterateUntil([] { return false; }, 100);
    EXPECT_EQ(top(*header), headerTop);
    EXPECT_LT(top(*first), firstTop);
    adjustment->set_value(0);
    window.resize(1280, 800);
    ASSERT_TRUE(until([&] { return window.get_allocated_height() == 800; }));
  }
  {
    // The state chip stands out in its state's colours: the name on the chip's ground.
    Gtk::Widget* chip = keyed(window, "gallery_row_state:" + kick.id.toDecimal());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(until([&] { return chip->get_mapped() && chip->get_allocated_width() > 20; }));
    auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-gallery-state-chip.png")).string();
    ASSERT_TRUE(ut::snapshot(*chip, png));
    ut::PngPixels pixels(png);
    ASSERT_TRUE(pixels.ok());
    std::map<std::uint32_t, int> counts;
    for (int y = 0; y < chip->get_allocated_height(); ++y)
      for (int x = 0; x < chip->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(ground->first, backgroundColor(AssetState::local).value & 0xFFFFFF);
    int near = 0;
    const std::uint32_t ink = foregroundColor(AssetState::local).value & 0xFFFFFF;
    for (auto& [colour, n] : counts) {
      if (ut::contrastRatio(colour, ink) < 1.2) near += n;
    }
    EXPECT_GT(near, 10) << "the icon and the name are drawn in the state's foreground colour";
  }

  {
    // Date, size and owner stand back from the name in the outline colour; rows are parted by a line and tint under
    // the pointer; the check box is an outlined square, filled with the primary colour once ticked.
    const auto& scheme = core::darkColorScheme();
    auto rgb = [](const Gdk::RGBA& c) {
      auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
      return (channel(c.get_red()) << 16) | (channel(c.get_green()) << 8) | channel(c.get_blue());
    };
    const std::string id = kick.id.toDecimal();
    for (const char* key : {"gallery_row_date:", "gallery_row_size:", "gallery_row_owner:"}) {
      Gtk::Widget* cell = keyed(window, key + id);
      ASSERT_NE(cell, nullptr) << key;
      EXPECT_EQ(rgb(cell->get_style_context()->get_color(cell->get_state_flags())), scheme.outline.value & 0xFFFFFF)
          << key;
    }
    int parted = 0;
    for (const auto& a : state().assetsList) {
      auto* row = dynamic_cast<Gtk::ListBoxRow*>(keyed(window, "gallery_row:" + a.id.toDecimal()));
      ASSERT_NE(row, nullptr);
      if (row->get_index() > 0) {
        EXPECT_NE(dynamic_cast<Gtk::Separator*>(row->get_header()), nullptr) << row->get_index();
        ++parted;
      } else {
        EXPECT_EQ(row->get_header(), nullptr);
      }
    }
    EXPECT_EQ(parted, static_cast<int>(state().assetsList.size()) - 1);

    auto* row = keyed(window, "gallery_row:" + id);
    ut::hover(*row);
    ASSERT_TRUE(until([&] { return (row->get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0; }));
    GValue value = G_VALUE_INIT;
    gtk_style_context_get_property(row->get_style_context()->gobj(), "background-color", GTK_STATE_FLAG_PRELIGHT, &value);
    auto* tint = static_cast<GdkRGBA*>(g_value_get_boxed(&value));
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(rgb(Gdk::RGBA(tint)), scheme.onSurface.value & 0xFFFFFF);
    EXPECT_NEAR(tint->alpha, 0.08, 0.01);
    g_value_unset(&value);
    ut::leave(*row);

    auto inks = [&](Gtk::Widget& check, const std::string& name) {
      auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)).string();
      EXPECT_TRUE(ut::snapshot(check, png));
      ut::PngPixels pixels(png);
      std::map<std::uint32_t, int> counts;
      for (int y = 0; pixels.ok() && y < check.get_allocated_height(); ++y)
        for (int x = 0; x < check.get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
      return counts;
    };
    auto near = [](const std::map<std::uint32_t, int>& counts, std::uint32_t ink) {
      int n = 0;
      for (auto& [colour, c] : counts)
        if (ut::contrastRatio(colour, ink) < 1.1) n += c;
      return n;
    };
    Gtk::Widget* box = keyed(window, "gallery_row_check:" + id);
    ASSERT_NE(box, nullptr);
    auto empty = inks(*box, "gallery-row-check-empty.png");
    EXPECT_GT(near(empty, scheme.outline.value & 0xFFFFFF), 8) << "an empty box is drawn by its outline";
    EXPECT_EQ(near(empty, scheme.primary.value & 0xFFFFFF), 0);
    ut::click(*box);
    ASSERT_TRUE(until([&] {
      auto* now = dynamic_cast<Gtk::CheckButton*>(keyed(window, "gallery_row_check:" + id));
      return now && now->get_active() && now->get_mapped() && now->get_allocated_width() > 1;
    }));
    // The click rebuilds the rows: the box is found again once they are still.
    ut::iterateUntil([] { return false; }, 150);
    box = keyed(window, "gallery_row_check:" + id);
    ASSERT_NE(box, nullptr);
    auto ticked = inks(*box, "gallery-row-check-ticked.png");
    EXPECT_GT(near(ticked, scheme.primary.value & 0xFFFFFF), 20) << "a ticked box is filled with the primary colour";
  }

  EXPECT_TRUE(store->read("AssetsGalleryBloc").has_value()) << "the list view is kept in the snapshot";
}

// A download under way shows how far it has got: the ring fills clockwise from the top, by the fraction.
TEST_F(AssetsScreens, TheProgressRingShowsHowFarADownloadHasGot) {
  Gtk::Window small;
  auto* ring = Gtk::manage(new AssetProgressRing(0.3, core::Color(0xFF2364AA)));
  small.add(*ring);
  small.show_all();
  ASSERT_TRUE(until([&] { return ring->get_mapped(); }));
  EXPECT_EQ(ring->get_allocated_width(), 20);
  EXPECT_EQ(ring->get_allocated_height(), 20);
  auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-progress-ring.png")).string();
  ASSERT_TRUE(ut::snapshot(*ring, png));
  ut::PngPixels pixels(png);
  ASSERT_TRUE(pixels.ok());
  auto inked = [&](int x, int y) { return ut::contrastRatio(pixels.at(x, y), 0x2364AA) < 1.5; };
  EXPECT_TRUE(inked(12, 1)) << "just right of the top";
  EXPECT_TRUE(inked(18, 9)) << "the right, a quarter round";
  EXPECT_FALSE(inked(10, 18)) << "the bottom, past 30%";
  EXPECT_FALSE(inked(1, 10)) << "the left";
  EXPECT_FALSE(inked(10, 10)) << "the middle";
}

// Each item of a card's menu chosen as a click chooses it: the menu is deactivated first, then the item runs, and
// the gallery may rebuild its cards (the menu's button with them) before the menu's own clean-up comes.
TEST_F(AssetsScreens, EachItemOfACardsMenuRunsAndItsMenuGoesOnce) {
  Asset apple = imported("png", "apple.png");
  openGallery();
  ASSERT_TRUE(until([&] { return tile(apple) != nullptr; }));
  online = true;
  auto cancel = [&](const std::string& key) {
    Gtk::Widget* w = nullptr;
    ASSERT_TRUE(until([&] { return (w = anywhere(key)) != nullptr; })) << key;
    ut::click(*w);
    ASSERT_TRUE(until([&] { return anywhere(key) == nullptr; })) << key;
  };
  struct Case {
    AssetsActions action;
    std::function<bool()> shown;
    std::string cancelKey;
  };
  // The message the gallery raised (its snack bar is timed and may have gone on a slow machine).
  auto told = [&](const std::string& text) {
    return [this, text] { return state().message && state().message->message == text; };
  };
  std::vector<Case> cases{
      // Online with no storage to reach: the card shows the transfer under way (its menu rebuilt), then its failure.
      {AssetsActions::upload, told("[apple.png]: Error trying to upload file."), ""},
      {AssetsActions::editName, [&] { return anywhere("generic_input_field_0") != nullptr; }, "generic_input_cancel"},
      {AssetsActions::deleteAsset, [&] { return anywhere("assets_delete_confirm") != nullptr; }, "assets_delete_cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    // A gallery of its own for each item: the last one's card lost its button.
    overlay.remove();
    openGallery();
    ASSERT_TRUE(until([&] { return tile(apple) != nullptr; }));
    auto* more = keyed(window, "gallery_tile_menu:" + apple.id.toDecimal());
    ASSERT_NE(more, nullptr);
    auto* item = menuItem(*more, c.action);
    ASSERT_NE(item, nullptr);
    auto* menu = dynamic_cast<Gtk::Menu*>(item->get_parent());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(until([&] { return menu->get_mapped(); }));
    // As a click on the item does it: the menu closes, then the item is activated.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->gobj()), GTK_WIDGET(item->gobj()), TRUE);
    // The card is drawn again before the menu's clean-up comes, as a transfer's first state does in the window:
    // the button goes, and the menu attached to it with it.
    gtk_widget_destroy(GTK_WIDGET(more->gobj()));
    ASSERT_TRUE(until(c.shown)) << state().typeName() << " "
                                << (state().message ? state().message->message : std::string("no message"));
    // The menu's idle clean-up has run by now, whatever the cards became.
    ut::iterateUntil([] { return false; }, 150);
    if (!c.cancelKey.empty()) cancel(c.cancelKey);
    ASSERT_TRUE(until([&] { return state().kind == Kind::gallery; }));
  }
  // Export is offered but cannot be chosen.
  overlay.remove();
  openGallery();
  ASSERT_TRUE(until([&] { return tile(apple) != nullptr; }));
  auto* more = keyed(window, "gallery_tile_menu:" + apple.id.toDecimal());
  ASSERT_NE(more, nullptr);
  auto* exportItem = menuItem(*more, AssetsActions::exportAsset);
  ASSERT_NE(exportItem, nullptr);
  EXPECT_FALSE(exportItem->get_sensitive());
  // Every entry shows its action's icon before its label.
  auto* menu = dynamic_cast<Gtk::Menu*>(exportItem->get_parent());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(until([&] { return menu->get_mapped(); }));
  const std::map<AssetsActions, std::pair<std::uint32_t, std::string>> drawn{
      {AssetsActions::editName, {0xF097, "Edit name"}},
      {AssetsActions::upload, {0xF09B, "Upload"}},
      {AssetsActions::exportAsset, {0xE6B8, "Export"}},
      {AssetsActions::deleteAsset, {0xE92E, "Delete"}}};
  // The labels are in the large body text of the theme: the font of a body-large label placed beside them.
  const auto fontOf = [](Gtk::Widget& w) {
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "font", &font, nullptr);
    const int size = font ? pango_font_description_get_size(font) : -1;
    if (font) pango_font_description_free(font);
    return size;
  };
  for (const auto& [action, look] : drawn) {
    SCOPED_TRACE(look.second);
    auto* item = keyed(*menu, "assets_action:" + std::to_string(static_cast<int>(action)));
    ASSERT_NE(item, nullptr);
    auto* glyph = dynamic_cast<Gtk::Label*>(keyed(*item, "assets_action_icon"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->get_text(), Glib::ustring(1, static_cast<gunichar>(look.first)));
    const auto labels = ut::labelsUnder(*item);
    EXPECT_NE(std::find(labels.begin(), labels.end(), look.second), labels.end());
    auto* label = keyed(*item, "assets_action_label");
    ASSERT_NE(label, nullptr);
    auto* row = dynamic_cast<Gtk::Box*>(label->get_parent());
    ASSERT_NE(row, nullptr);
    auto* reference = Gtk::manage(new Gtk::Label("reference"));
    reference->get_style_context()->add_class("body-large");
    row->pack_start(*reference, false, false);
    EXPECT_EQ(fontOf(*label), fontOf(*reference));
    Gtk::Label plain("plain");
    row->pack_start(plain, false, false);
    EXPECT_NE(fontOf(plain), fontOf(*reference)) << "the menu's own text is not body-large";
    row->remove(plain);
  }
  EXPECT_EQ(assetRows("status = 'ACTIVE'"), 1);
}

TEST_F(AssetsScreens, FilesDraggedFromAnotherWindowAreImported) {
  openGallery();
  auto source = pick(MediaFixtures::get().path("png"), "dropped.png");
  Gtk::Window other;
  other.set_default_size(200, 120);
  other.move(1300, 100);
  Gtk::EventBox handle;
  handle.set_size_request(200, 120);
  handle.add(*Gtk::manage(new Gtk::Label("drag me")));
  platform::ui::offerFileDrags(handle, [source] { return std::vector<std::string>{source.path}; });
  other.add(handle);
  other.show_all();
  window.move(0, 0);
  ASSERT_TRUE(until([&] { return handle.get_mapped() && view->get_mapped(); }));
  ut::pointerDrag(handle, 100, 60, *view, 400, 400);
  bool imported = until([&] {
    return state().assetsList.size() == 1 && state().assetsList.front().name == "dropped" &&
           state().assetsImport.has_value() && !state().assetsImport->empty() && !state().assetsImport->front().inProgress;
  });
  if (!imported) ut::snapshot(window, (fs::temp_directory_path() / "veltra-assets-drop-fail.png").string());
  ASSERT_TRUE(imported) << state().assetsList.size();
  EXPECT_FALSE(view->isDragging());
  ASSERT_TRUE(until([&] { return keyed(window, "assets_import_feedback") != nullptr; }));
  EXPECT_TRUE(ut::showsText(window, "1 upload"));
  snapshot(window, "veltra-assets-gallery-drop.png");
  // The panel lies in the window's host above the page; its close button is pressed as a button.
  auto* closeImport = dynamic_cast<Gtk::Button*>(keyed(window, "assets_import_close"));
  ASSERT_NE(closeImport, nullptr);
  ASSERT_TRUE(closeImport->get_sensitive()) << "nothing runs any more";
  closeImport->clicked();
  ASSERT_TRUE(until([&] { return !state().assetsImport && !keyed(window, "assets_import_feedback"); }));
  other.hide();
}

// A container that failed to start: the gallery shows a bare title bar over the error and its retry, none of the
// working page's search and synchronisation.
TEST_F(AssetsScreens, AFailedGalleryShowsOnlyItsTitleBarOverTheError) {
  AssetsManagerBloc::Options options;
  options.locale = core::Locale("en", "GB");
  // A single asset's start-up without its coordinate fails.
  auto bloc = std::make_shared<AssetsManagerBloc>(std::move(options), assets);
  show(Gtk::manage(new AssetsGalleryView(bloc, assets, core::Locale("en", "GB"))));
  view = dynamic_cast<AssetsGalleryView*>(page);
  ASSERT_NE(view, nullptr);
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<AssetIndividualInitializer>();
  }
  ASSERT_TRUE(until([&] { return bloc->state().kind == Kind::error; })) << bloc->state().typeName();
  ASSERT_TRUE(until([&] { auto* r = keyed(window, "assets_error_retry"); return r && r->get_mapped(); }));
  auto* bar = keyed(window, "gallery_error_header");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->get_mapped());
  EXPECT_TRUE(ut::showsText(*bar, "Gallery"));
  for (const char* working : {"gallery_search", "gallery_auto_sync_toggle", "gallery_header_action"}) {
    auto* w = keyed(window, working);
    EXPECT_TRUE(w == nullptr || !w->get_mapped()) << working << " is still shown";
  }
}

TEST_F(AssetsScreens, TheChooserSearchesExactlySelectsAndReturnsTheChosenAssets) {
  Asset crest = imported("png", "crest.png");
  Asset logo = imported("jpg", "logo.jpg");
  window.show_all();
  AssetsChoiceOptions options;
  options.context = &window;
  options.assetsTypes = {AssetType::image};
  options.singleSelection = false;
  auto holder = std::make_unique<AssetsChoiceView>(options, std::vector<Tsid>{}, assets, core::Locale("en", "GB"));
  auto& chooser = *holder;
  auto result = chooser.result();
  auto& dialog = chooser.dialog();
  ASSERT_TRUE(until([&] { return chooser.bloc()->state().kind == Kind::choosing && chooser.shownAssets().size() == 2; }))
      << chooser.bloc()->state().typeName() << " " << chooser.bloc()->state().assetsList.size() << " shown "
      << chooser.shownAssets().size();
  EXPECT_EQ(dialog.get_allocated_width() >= 650, true);
  auto* title = dynamic_cast<Gtk::Label*>(keyed(dialog, "assets_choice_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "Add files");
  EXPECT_FALSE(keyed(dialog, "assets_choice_confirm")->get_sensitive()) << "nothing chosen yet";

  auto* search = dynamic_cast<Gtk::Entry*>(keyed(dialog, "assets_choice_search"));
  ASSERT_NE(search, nullptr);
  search->set_text("LOGO");
  ASSERT_TRUE(until([&] { return chooser.shownAssets().empty() && keyed(dialog, "assets_no_results"); }))
      << "the chooser's search is exact";
  search->set_text("logo");
  ASSERT_TRUE(until([&] { return chooser.shownAssets().size() == 1; }));
  search->set_text("");
  ASSERT_TRUE(until([&] { return chooser.shownAssets().size() == 2; }));

  clickPlaced(dialog, "assets_choice_tile:" + logo.id.toDecimal(), 100, 60);
  ASSERT_TRUE(until([&] {
    return chooser.bloc()->state().chosenAssets.size() == 1 && keyed(dialog, "assets_choice_confirm")->get_sensitive();
  })) << chooser.bloc()->state().chosenAssets.size() << " " << keyed(dialog, "assets_choice_confirm")->get_sensitive();
  snapshot(dialog, "veltra-assets-chooser.png");
  {
    // The import button is filled as Select is: both show the same ground.
    auto ground = [&](const std::string& key) {
      Gtk::Widget& button = *keyed(dialog, key);
      auto png = (fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + key + ".png")).string();
      EXPECT_TRUE(ut::snapshot(button, png));
      ut::PngPixels pixels(png);
      std::map<std::uint32_t, int> counts;
      for (int y = 0; y < button.get_allocated_height(); ++y)
        for (int x = 0; x < button.get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
      return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    EXPECT_EQ(ground("assets_choice_import"), ground("assets_choice_confirm"));
  }
  ut::click(*keyed(dialog, "assets_choice_confirm"));
  ASSERT_TRUE(until([&] { return result.isCompleted(); }));
  auto chosen = result.result();
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ(chosen->front().name, "logo");
  EXPECT_TRUE(chosen->front().coordinateId.has_value()) << "the coordinate is looked up";
  EXPECT_FALSE(dialog.get_visible());
  (void)crest;
}

TEST_F(AssetsScreens, TheChooserClosedWithoutSelectGivesNothing) {
  imported("png", "crest.png");
  window.show_all();
  AssetsChoiceOptions options;
  options.context = &window;
  options.videoExtensions = std::vector<VideoExtensions>{VideoExtensions::mp4};
  options.assetsTypes = {AssetType::video};
  AssetsChoiceView chooser(options, {}, assets, core::Locale("pt", "PT"));
  auto result = chooser.result();
  ASSERT_TRUE(until([&] { return chooser.bloc()->state().kind == Kind::choosing; }));
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(keyed(chooser.dialog(), "assets_choice_title"))->get_text(), "Adicionar vídeos");
  EXPECT_EQ(keyed(chooser.dialog(), "assets_choice_import")->get_tooltip_text(), "Importar vídeo");
  ASSERT_TRUE(until([&] { return keyed(chooser.dialog(), "assets_empty_library") != nullptr; }))
      << "no video in the library";
  auto* search = dynamic_cast<Gtk::Entry*>(keyed(chooser.dialog(), "assets_choice_search"));
  ASSERT_NE(search, nullptr);
  search->set_text("jogo");
  ASSERT_TRUE(until([&] { return keyed(chooser.dialog(), "assets_no_results") != nullptr; }))
      << "a search in an empty library finds nothing, it does not ask for files";
  search->set_text("");
  ASSERT_TRUE(until([&] { return keyed(chooser.dialog(), "assets_empty_library") != nullptr; }));
  {
    // The import button keeps its own height, centred in the header, not stretched over the header's height.
    Gtk::Widget& import = *keyed(chooser.dialog(), "assets_choice_import");
    int least = 0, natural = 0;
    import.get_preferred_height(least, natural);
    EXPECT_LE(import.get_allocated_height(), natural);
  }
  ut::click(*keyed(chooser.dialog(), "assets_choice_cancel"));
  ASSERT_TRUE(until([&] { return result.isCompleted(); }));
  EXPECT_FALSE(result.result().has_value());
}

// Leaving the chooser by its close button or by a press on the window beneath gives no assets, as Cancel does.
TEST_F(AssetsScreens, TheChooserLeftByItsCloseButtonOrAPressOutsideGivesNothing) {
  imported("png", "crest.png");
  window.show_all();
  AssetsChoiceOptions options;
  options.context = &window;
  for (const std::string way : {"assets_choice_close", "a press outside"}) {
    SCOPED_TRACE(way);
    AssetsChoiceView chooser(options, {}, assets, core::Locale("en", "GB"));
    auto result = chooser.result();
    ASSERT_TRUE(until([&] { return chooser.bloc()->state().kind == Kind::choosing; }));
    ASSERT_TRUE(until([&] { return chooser.dialog().get_mapped(); }));
    if (way == "a press outside") {
      ut::pressToplevel(window);
    } else {
      ut::click(*keyed(chooser.dialog(), way));
    }
    ASSERT_TRUE(until([&] { return result.isCompleted(); }));
    EXPECT_FALSE(result.result().has_value());
    EXPECT_FALSE(chooser.dialog().get_visible());
  }
}

// The chooser is a modal dialog, which holds the toolkit's grab: the desktop's file chooser that its import button
// opens must take clicks itself, not leave them to the dialog below it.
TEST_F(AssetsScreens, TheFileChooserOpenedFromTheChooserTakesClicks) {
  window.show_all();
  AssetsChoiceOptions options;
  options.context = &window;
  options.videoExtensions = std::vector<VideoExtensions>{VideoExtensions::mp4, VideoExtensions::mov};
  options.assetsTypes = {AssetType::video};
  AssetsChoiceView chooser(options, {}, assets, core::Locale("en", "GB"));
  ASSERT_TRUE(until([&] { return chooser.bloc()->state().kind == Kind::choosing; }));
  auto fileChooser = [] () -> Gtk::Dialog* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_mapped() && GTK_IS_FILE_CHOOSER_DIALOG(w->gobj())) return dynamic_cast<Gtk::Dialog*>(w);
    }
    return nullptr;
  };
  ut::click(*keyed(chooser.dialog(), "assets_choice_import"));
  ASSERT_TRUE(until([&] { return fileChooser() != nullptr; }));
  Gtk::Dialog& files = *fileChooser();
  EXPECT_EQ(files.get_title(), "Add videos");
  EXPECT_TRUE(files.get_modal());
  EXPECT_EQ(files.get_transient_for(), &chooser.dialog());
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(files.gobj()));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Supported files (*.mp4, *.mov)");
  auto* cancel = files.get_widget_for_response(Gtk::RESPONSE_CANCEL);
  ASSERT_NE(cancel, nullptr);
  ut::click(*cancel);
  EXPECT_TRUE(until([&] { return fileChooser() == nullptr; })) << "the file chooser took the click on Cancel";
  EXPECT_TRUE(chooser.dialog().get_visible()) << "the chooser below stays";
}

TEST_F(AssetsScreens, TheVideoOfACoordinateIsShownWithItsPlayer) {
  Asset kick = imported("h264.mp4", "kick.mp4");
  auto coordinate = run([&] { return assets->getArtifactCoordinate(kick.id); });
  ASSERT_TRUE(coordinate);
  show(Gtk::manage(new AssetsVideoView(coordinate->id, assets, core::Locale("en", "GB"), 280, 400)));
  auto* video = dynamic_cast<AssetsVideoView*>(page);
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(until([&] { return video->player() != nullptr && video->player()->get_mapped(); }))
      << video->bloc()->state().typeName();
  EXPECT_EQ(video->player()->phase(), VideoWidget::Phase::notLoaded) << "the video waits for the user";
  EXPECT_EQ(keyed(window, "assets_video_unavailable"), nullptr);
}


TEST_F(AssetsScreens, CardsAndTheAddCardAnswerThePointer) {
  Asset crest = imported("png", "crest.png");
  openGallery();
  Gtk::Widget* card = nullptr;
  ASSERT_TRUE(until([&] { return (card = tile(crest)) && card->get_mapped(); }));
  settled(*card);
  card = tile(crest);
  auto* add = keyed(window, "gallery_add_card");
  ASSERT_TRUE(add && add->get_mapped());
  for (Gtk::Widget* target : {card, add}) {
    auto hovered = [target] { return target->get_style_context()->has_class("assets-hovered"); };
    EXPECT_FALSE(hovered()) << target->get_name();
    ASSERT_TRUE(target->get_window());
    auto cursor = target->get_window()->get_cursor();
    ASSERT_TRUE(cursor) << target->get_name() << " shows the click cursor";
    EXPECT_EQ(cursor->get_cursor_type(), Gdk::HAND2);
    // Low on the card (over its information strip), where the box's own window is under the pointer.
    double y = target->get_allocated_height() - 10;
    ut::hover(*target, 20, y);
    EXPECT_TRUE(until(hovered)) << target->get_name();
    ut::leave(*target, 20, y);
    EXPECT_TRUE(until([&] { return !hovered(); })) << target->get_name();
  }
  ut::hover(*card, 20, card->get_allocated_height() - 10);
  ASSERT_TRUE(until([&] { return card->get_style_context()->has_class("assets-hovered"); }));
  snapshot(*view, "assets-gallery-hovered-card.png");
  // The card's menu button shows while the pointer is over the card, and stays while its menu is open even after
  // the pointer has left the card (the open menu takes it).
  auto* more = keyed(*card, "gallery_tile_menu:" + crest.id.toDecimal());
  ASSERT_NE(more, nullptr);
  const double low = card->get_allocated_height() - 10;
  EXPECT_EQ(more->get_opacity(), 1.0) << "hovered";
  ut::leave(*card, 20, low);
  EXPECT_EQ(more->get_opacity(), 0.0) << "left";
  ut::hover(*card, 20, low);
  EXPECT_EQ(more->get_opacity(), 1.0) << "hovered again";
  auto* item = menuItem(*more, AssetsActions::editName);
  ASSERT_NE(item, nullptr);
  auto* menu = dynamic_cast<Gtk::Menu*>(item->get_parent());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(until([&] { return menu->get_mapped(); }));
  ut::leave(*card, 20, low);
  EXPECT_EQ(more->get_opacity(), 1.0) << "left with the menu open";
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu->gobj()));
  ut::drain();
  // The released pointer may come back over the card for a moment; once it is away the button goes.
  ut::leave(*card, 20, low);
  EXPECT_EQ(more->get_opacity(), 0.0) << "menu closed, pointer away";
}

TEST_F(AssetsScreens, ACardsHiddenMenuButtonTakesNoKeyboardFocusAndAChosenCardsDoes) {
  Asset crest = imported("png", "crest.png");
  Asset apple = imported("jpg", "apple.jpg");
  openGallery();
  ASSERT_TRUE(until([&] { return tile(crest) && tile(apple) && tile(crest)->get_mapped(); }));
  settled(*tile(crest));
  const std::string crestMenu = "gallery_tile_menu:" + crest.id.toDecimal();
  const std::string appleMenu = "gallery_tile_menu:" + apple.id.toDecimal();
  // The names of what Tab reaches, once round the window and more.
  auto tabStops = [&] {
    std::vector<std::string> stops;
    view->grab_focus();
    for (int i = 0; i < 40; ++i) {
      ut::pressKey(window, GDK_KEY_Tab);
      ut::drain();
      Gtk::Widget* focus = window.get_focus();
      stops.push_back(focus ? std::string(focus->get_name()) : "");
    }
    return stops;
  };
  auto reaches = [](const std::vector<std::string>& stops, const std::string& name) {
    return std::find(stops.begin(), stops.end(), name) != stops.end();
  };
  // Nothing chosen, the pointer away: the buttons are hidden and Tab passes them by.
  auto stops = tabStops();
  EXPECT_FALSE(reaches(stops, crestMenu));
  EXPECT_FALSE(reaches(stops, appleMenu));
  EXPECT_EQ(keyed(window, crestMenu)->get_opacity(), 0.0);

  // The crest chosen, the pointer gone again: its button shows and Tab reaches it, the other card's stays out.
  clickPlaced(window, "gallery_tile:" + crest.id.toDecimal(), 150, 120);
  ASSERT_TRUE(until([&] { return state().chosenAssets.size() == 1 && keyed(window, "gallery_bulk_label"); }));
  settled(*tile(crest));
  ut::leave(*tile(crest), 20, tile(crest)->get_allocated_height() - 10);
  ut::drain();
  EXPECT_EQ(keyed(window, crestMenu)->get_opacity(), 1.0);
  EXPECT_EQ(keyed(window, appleMenu)->get_opacity(), 0.0);
  stops = tabStops();
  EXPECT_FALSE(reaches(stops, appleMenu));
  ASSERT_TRUE(reaches(stops, crestMenu));
  // Focused by the keyboard, Enter opens its menu.
  view->grab_focus();
  for (int i = 0; i < 40 && window.get_focus() && window.get_focus()->get_name() != crestMenu; ++i) {
    ut::pressKey(window, GDK_KEY_Tab);
    ut::drain();
  }
  auto* more = keyed(window, crestMenu);
  ASSERT_TRUE(more && more->has_focus());
  snapshot(*tile(crest), "assets-card-menu-focused.png");
  ut::pressKey(window, GDK_KEY_Return);
  GList* menus = nullptr;
  ASSERT_TRUE(until([&] {
    menus = gtk_menu_get_for_attach_widget(more->gobj());
    return menus && gtk_widget_get_mapped(GTK_WIDGET(g_list_last(menus)->data));
  }));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(g_list_last(menus)->data));
  ut::drain();
}

TEST_F(AssetsScreens, AnEmbeddedPictureShowsItsAssetOrWhatStandsInForAFileNotHere) {
  Asset crest = imported("png", "crest.png");
  Asset kick = imported("h264.mp4", "kick.mp4");
  Asset gone = imported("jpg", "gone.jpg");
  auto coordinateOf = [&](const Asset& a) {
    auto c = run([&] { return assets->getArtifactCoordinate(a.id); });
    if (!c) throw std::runtime_error("no coordinate");
    return c->id;
  };
  Asset never = imported("svg", "never.svg");
  // In the storage only: its file leaves this device, and the row says it was uploaded.
  fs::remove(fs::path(userFolder) / gone.assetFilePath());
  sql("UPDATE assets_manager__assets SET uploaded_to_cloud = 1 WHERE id = " + gone.id.toDecimal());
  // Never uploaded and not here: only the device that imported it has the file.
  fs::remove(fs::path(userFolder) / never.assetFilePath());
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  auto* image = Gtk::manage(new AssetsView(coordinateOf(crest), assets, core::Locale("en", "GB"), 160, 160, PictureFit::contain));
  auto* video = Gtk::manage(new AssetsView(coordinateOf(kick), assets, core::Locale("en", "GB"), 160, 240));
  auto* missing = Gtk::manage(new AssetsView(coordinateOf(gone), assets, core::Locale("pt", "PT"), 200, 240));
  auto* tiny = Gtk::manage(new AssetsView(coordinateOf(gone), assets, core::Locale("en", "GB"), 60, 60));
  auto* elsewhere = Gtk::manage(new AssetsView(coordinateOf(never), assets, core::Locale("en", "GB"), 200, 240));
  row->pack_start(*image, false, false);
  row->pack_start(*video, false, false);
  row->pack_start(*missing, false, false);
  row->pack_start(*tiny, false, false);
  row->pack_start(*elsewhere, false, false);
  show(row);
  auto mappedIn = [](Gtk::Widget& root, const std::string& key) {
    auto* w = keyed(root, key);
    return w && w->get_mapped() && w->get_allocated_width() > 1;
  };
  ASSERT_TRUE(until([&] { return mappedIn(*image, "assets_individual_picture"); })) << image->bloc()->state().typeName();
  ASSERT_TRUE(until([&] { return mappedIn(*video, "assets_individual_picture"); })) << "the video shows its thumbnail";
  ASSERT_TRUE(until([&] { return mappedIn(*missing, "assets_unavailable_large"); }));
  ASSERT_TRUE(until([&] { return mappedIn(*tiny, "assets_unavailable_small"); }));
  EXPECT_EQ(image->individual().shown()->id, crest.id);
  EXPECT_EQ(keyed(*image, "assets_unavailable"), nullptr);
  EXPECT_TRUE(ut::showsText(*missing, "Imagem\n indisponível")) << "the placeholder speaks the view's language";
  EXPECT_TRUE(ut::showsText(*missing, "gone.jpg"));
  {
    // The text is scaled into its share of the 200 by 240 box: (240 - 32) / 2 high and the width, less the margins.
    auto* message = keyed(*missing, "assets_unavailable_message");
    ASSERT_NE(message, nullptr);
    int w = 0, h = 0;
    message->get_preferred_width(w, w);
    message->get_preferred_height(h, h);
    EXPECT_LE(w, 200 - 16 + 2);
    EXPECT_LE(h, (240 - 32) / 2 - 16 + 2);
    EXPECT_TRUE(w >= 0.9 * (200 - 16) || h >= 0.9 * ((240 - 32) / 2 - 16)) << w << " x " << h << " fills one side";
  }
  auto* download = keyed(*missing, "assets_unavailable_download");
  ASSERT_NE(download, nullptr);
  EXPECT_FALSE(download->get_sensitive()) << "offline, nothing can be fetched";
  // A file never uploaded cannot be fetched: no button, and where the file is.
  ASSERT_TRUE(until([&] { return mappedIn(*elsewhere, "assets_unavailable_large"); }));
  EXPECT_EQ(keyed(*elsewhere, "assets_unavailable_download"), nullptr);
  EXPECT_TRUE(ut::showsText(*elsewhere, "This file is not available.\nPlease check another device."));
  EXPECT_TRUE(ut::showsText(*elsewhere, "never.svg"));
  snapshot(*row, "assets-embedded-pictures.png");
  {
    // While the user's folder is not known yet, a small ring in the picture's centre; then the picture.
    // The view's own container has its answer at once; the picture's question, asked once that container has
    // the asset, waits.
    std::vector<platform::async::Completer<std::string>> asked;
    AssetsView* later = nullptr;
    userBaseDir = [&]() -> Future<std::string> {
      if (!later || later->bloc()->state().kind != Kind::gallery) return Future<std::string>::value(userFolder);
      asked.emplace_back();
      return asked.back().future();
    };
    later = Gtk::manage(new AssetsView(coordinateOf(crest), assets, core::Locale("en", "GB"), 160, 160,
                                       PictureFit::contain));
    row->pack_start(*later, false, false);
    later->show_all();
    const bool waited = until([&] { return mappedIn(*later, "assets_individual_waiting"); });
    userBaseDir = nullptr;
    ASSERT_TRUE(waited) << later->bloc()->state().typeName();
    ASSERT_FALSE(asked.empty());
    auto* ring = keyed(*later, "assets_individual_waiting");
    EXPECT_EQ(ring->get_allocated_width(), 18);
    EXPECT_EQ(ring->get_allocated_height(), 18);
    int x = 0, y = 0;
    ring->translate_coordinates(*later, 0, 0, x, y);
    EXPECT_NEAR(x + 9, later->get_allocated_width() / 2.0, 1);
    EXPECT_NEAR(y + 9, later->get_allocated_height() / 2.0, 1);
    EXPECT_EQ(keyed(*later, "assets_individual_picture"), nullptr);
    for (auto& c : asked) c.complete(userFolder);
    ASSERT_TRUE(until([&] { return mappedIn(*later, "assets_individual_picture"); }));
    EXPECT_EQ(keyed(*later, "assets_individual_waiting"), nullptr);
  }
}

// The compact card of the project workspace's video library: the picture, the state icon in the top-left corner and
// a frame showing the choice; nothing for an asset without a record.
TEST_F(AssetsScreens, TheCompactCardShowsThePictureTheStateInItsCornerAndAFrameThatShowsTheChoice) {
  Asset kick = imported("h264.mp4", "kick.mp4");
  Asset gone = imported("jpg", "gone.jpg");
  fs::remove(fs::path(userFolder) / gone.assetFilePath());
  sql("UPDATE assets_manager__assets SET uploaded_to_cloud = 1 WHERE id = " + gone.id.toDecimal());
  auto dtoOf = [&](const Asset& a) {
    auto c = run([&] { return assets->getArtifactCoordinate(a.id); });
    if (!c) throw std::runtime_error("no coordinate");
    AssetDto d = a.dto();
    d.coordinateId = c->id;
    return d;
  };
  AssetDto unknown = kick.dto();
  unknown.coordinateId = Tsid(987654321);
  AssetDto noCoordinate = kick.dto();
  noCoordinate.coordinateId.reset();
  struct Case {
    const char* name;
    AssetDto asset;
    bool selected;
    AssetRepresentationView::Shows shows;
    bool thumbnail;
  };
  const auto primary = core::mainTheme().colorScheme.primary, outline = core::mainTheme().colorScheme.outline;
  const std::vector<Case> cases{
      {"a video here, chosen", dtoOf(kick), true, AssetRepresentationView::Shows::card, true},
      {"a video here", dtoOf(kick), false, AssetRepresentationView::Shows::card, true},
      {"an image whose file is not here", dtoOf(gone), false, AssetRepresentationView::Shows::card, false},
      {"a coordinate no asset has", unknown, false, AssetRepresentationView::Shows::nothing, false},
      {"no coordinate", noCoordinate, false, AssetRepresentationView::Shows::nothing, false},
  };
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  std::vector<AssetRepresentationView*> cards;
  int taps = 0;
  for (const auto& c : cases) {
    cards.push_back(Gtk::manage(new AssetRepresentationView(c.asset, assets, c.selected, [&taps] { ++taps; })));
    row->pack_start(*cards.back(), false, false);
  }
  show(row);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto* card = cards[i];
    ASSERT_TRUE(until([&] { return card->shows() != AssetRepresentationView::Shows::pending; }));
    EXPECT_EQ(card->shows(), cases[i].shows);
    if (cases[i].shows != AssetRepresentationView::Shows::card) {
      EXPECT_EQ(card->get_child(), nullptr);
      continue;
    }
    EXPECT_EQ(card->showsThumbnail(), cases[i].thumbnail);
    auto* frame = keyed(*card, "asset_representation_frame");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(until([&] { return frame->get_mapped() && frame->get_allocated_width() > 1; }));
    EXPECT_EQ(frame->get_allocated_width(), 160);
    EXPECT_EQ(frame->get_allocated_height(), 106);
    auto style = frame->get_style_context();
    EXPECT_EQ(style->get_border(Gtk::STATE_FLAG_NORMAL).get_top(), cases[i].selected ? 2 : 1);
    auto colour = style->get_border_color(Gtk::STATE_FLAG_NORMAL);
    const auto expected = cases[i].selected ? primary : outline;
    EXPECT_EQ(static_cast<int>(colour.get_red() * 255 + 0.5), static_cast<int>((expected.value >> 16) & 0xFF));
    EXPECT_EQ(static_cast<int>(colour.get_blue() * 255 + 0.5), static_cast<int>(expected.value & 0xFF));
    auto* state = keyed(*card, "asset_representation_state");
    ASSERT_NE(state, nullptr) << "the state icon";
    int x = 0, y = 0;
    ASSERT_TRUE(state->translate_coordinates(*frame, 0, 0, x, y));
    EXPECT_LT(x, 16);
    EXPECT_LT(y, 16) << "in the top-left corner";
    EXPECT_EQ(keyed(*card, "asset_representation_type") == nullptr, cases[i].thumbnail);
  }
  snapshot(*row, "assets-compact-cards.png");

  ut::click(*keyed(*cards[1], "asset_representation_frame"));
  ut::drain();
  EXPECT_EQ(taps, 1);
  // The same asset again keeps the card; another one is asked for.
  cards[1]->setAsset(cases[1].asset);
  EXPECT_EQ(cards[1]->shows(), AssetRepresentationView::Shows::card);
  cards[1]->setAsset(dtoOf(gone));
  EXPECT_EQ(cards[1]->shows(), AssetRepresentationView::Shows::pending);
  ASSERT_TRUE(until([&] { return cards[1]->shows() == AssetRepresentationView::Shows::card; }));
  EXPECT_FALSE(cards[1]->showsThumbnail());
}

TEST_F(AssetsScreens, APictureWhoseStoredFolderLeavesTheUserFolderIsNeverRead) {
  Asset crest = imported("png", "crest.png");
  // A row of another device names a folder outside the user's, where a picture of that name is waiting.
  const fs::path outside = fs::path(userFolder).parent_path() / ("outside-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  fs::copy_file(fs::path(userFolder) / crest.assetFilePath(), outside / (crest.contentHash + ".png"),
                fs::copy_options::overwrite_existing);
  sql("UPDATE assets_manager__assets SET path = ? WHERE id = ?",
      persistence::sqlArgs("assets/../../" + outside.filename().string(), crest.id.toLong()));
  auto coordinate = run([&] { return assets->getArtifactCoordinate(crest.id); });
  ASSERT_TRUE(coordinate);
  auto* shown = Gtk::manage(new AssetsView(coordinate->id, assets, core::Locale("en", "GB"), 200, 240));
  show(shown);
  EXPECT_TRUE(until([&] {
    auto* w = keyed(*shown, "assets_unavailable_large");
    return w && w->get_mapped();
  }));
  EXPECT_EQ(keyed(*shown, "assets_individual_picture"), nullptr) << "the picture outside was drawn";
  fs::remove_all(outside);
}

// The embedded picture draws the library's formats whatever the case of the stored extension, and nothing for a
// format it does not draw, even when a file of that name is there.
TEST_F(AssetsScreens, AnEmbeddedPictureDrawsOnlyTheLibrarysFormats) {
  struct Case {
    const char* fixture;
    const char* storedExtension;
    bool drawn;
  };
  const Case cases[] = {{"png", "PNG", true}, {"svg", "SVG", true}, {"jpg", "bmp", false}};
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  std::vector<std::pair<Asset, AssetsView*>> views;
  for (const auto& c : cases) {
    Asset asset = imported(c.fixture, std::string("pic.") + c.fixture);
    const fs::path folder = fs::path(userFolder) / asset.path;
    fs::rename(fs::path(userFolder) / asset.assetFilePath(), folder / (asset.contentHash + "." + c.storedExtension));
    sql("UPDATE assets_manager__assets SET encoding = ? WHERE id = ?",
        persistence::sqlArgs(std::string(c.storedExtension), asset.id.toLong()));
    auto coordinate = run([&] { return assets->getArtifactCoordinate(asset.id); });
    ASSERT_TRUE(coordinate);
    views.emplace_back(asset, Gtk::manage(new AssetsView(coordinate->id, assets, core::Locale("en", "GB"), 120, 120)));
    row->pack_start(*views.back().second, false, false);
  }
  show(row);
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(cases[i].storedExtension);
    auto& [asset, shown] = views[i];
    ASSERT_TRUE(until([&] {
      const auto& s = shown->individual().shown();
      return s && s->id == asset.id;
    }));
    if (cases[i].drawn) {
      EXPECT_TRUE(until([&] {
        auto* w = keyed(*shown, "assets_individual_picture");
        return w && w->get_mapped();
      }));
    } else {
      for (int k = 0; k < 5; ++k) ut::drain();
      EXPECT_EQ(keyed(*shown, "assets_individual_picture"), nullptr);
      EXPECT_EQ(keyed(*shown, "assets_unavailable_large"), nullptr) << "the file is there";
      EXPECT_EQ(keyed(*shown, "assets_unavailable_small"), nullptr) << "the file is there";
    }
  }
}

TEST_F(AssetsScreens, AChosenItemTellsItsNameAndDateInTheConfiguredLanguage) {
  core::Locale shown("en", "GB");
  auto service = assets;
  AssetsColumnType image(AssetType::image, [service] { return service; }, [&shown] { return shown; });
  const core::IconData icon{0xE3F4, core::kOutlinedSymbolsFont, std::nullopt};
  const core::DateTime march5{std::chrono::milliseconds(1709640000000)};  // 5 March 2024, 12:00 UTC
  struct Case {
    core::Locale locale;
    std::optional<core::DateTime> date;
    core::ArtifactPreviewData told;
  };
  const std::vector<Case> cases{
      {core::Locale("en", "GB"), march5, {{"Name", "crest"}, {"Date", "5 março"}}},
      {core::Locale("pt", "PT"), march5, {{"Nome", "crest"}, {"Data", "5 março"}}},
      {core::Locale("en", "GB"), std::nullopt, {{"Name", "crest"}, {"Date", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::localeToString(c.locale) + (c.date ? " dated" : " undated"));
    shown = c.locale;
    const core::ArtifactMetadata item(Tsid(77), "crest", "assets_manager", icon, Tsid(1), c.date);
    std::vector<std::tuple<core::ArtifactPreviewData, std::optional<core::MetadataMap>, Tsid>> chosen;
    std::unique_ptr<Gtk::Widget> made(image.selectableItemBuilder(
        item, [&](const core::ArtifactPreviewData& d, const std::optional<core::MetadataMap>& m, Tsid id) {
          chosen.emplace_back(d, m, id);
        }));
    auto* card = dynamic_cast<core::SelectableItemBuilder*>(made.get());
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isSelected());
    ASSERT_NE(card->dateLabel(), nullptr) << "an undated item shows today";
    ASSERT_TRUE(card->tap());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(std::get<0>(chosen[0]), c.told);
    EXPECT_EQ(std::get<1>(chosen[0]), std::nullopt);
    EXPECT_EQ(std::get<2>(chosen[0]), Tsid(77));
  }
}

}  // namespace
}  // namespace veltra::assets_manager
