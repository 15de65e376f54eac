// The tags manager in a real window over a real encrypted file, driven by clicks and key presses: creating tags
// through the sheet and the shortcut, the duplicate check, the search, deletion after confirmation, and the page as
// drawn.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <string>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/tags_manager_view.h"
#include "veltra/tags/testing/screen_test_window.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::tags {
namespace {

namespace ut = platform::ui::testing;

using testing::keyed;

using ut::labelsUnder;

class TagsManagerScreen : public testing::ScreenTestWindow<testing::TagsTestWindow> {
 protected:
  TagsManagerScreen() {
    show(buildTagsManagerView(service, std::make_shared<platform::bloc::MemoryHydratedStorage>(), core::Locale("en")));
    view = dynamic_cast<TagsManagerView*>(page);
  }
  // Submitted with the save button, or with Enter in the name field.
  void createThroughSheet(const std::string& name, bool byEnter = false) {
    ASSERT_TRUE(until([&] { return entry("tags_create_name") && entry("tags_create_name")->get_mapped(); }))
        << overlay.openSideSheets() << " " << (entry("tags_create_name") != nullptr);
    entry("tags_create_name")->set_text(name);
    ut::drain();
    if (byEnter) {
      entry("tags_create_name")->grab_focus();
      ut::pressKey(window, GDK_KEY_Return);
    } else {
      settled(*keyed(window, "tags_create_save"));
      ut::click(*keyed(window, "tags_create_save"));
    }
    bool created = until([&] { return bloc().state().model.tags.size() > 0 && ut::showsText(*view, name); });
    if (!created) ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-tags-fail.png").string());
    ASSERT_TRUE(created)
        << bloc().state().model.tags.size() << " sensitive " << keyed(window, "tags_create_save")->get_sensitive()
        << " sheets " << overlay.openSideSheets();
    ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  }
  TagsBloc& bloc() { return *view->bloc(); }
  // What the container holds and the page shows, for a failure's message.
  std::string described() {
    const TagsState& state = bloc().state();
    std::string out = std::string(state.typeName()) + ", search \"" + state.searchText + "\", tags:";
    for (const auto& [id, tag] : state.model.tags) out += " " + tag.displayName;
    out += "; shown:";
    for (const auto& text : labelsUnder(*view)) out += " [" + text + "]";
    return out;
  }

  TagsManagerView* view = nullptr;
};

TEST_F(TagsManagerScreen, TagsAreCreatedSearchedAndDeletedThroughTheScreen) {
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(until([&] { return bloc().state().isLoaded(); })) << bloc().state().typeName();
  ASSERT_NE(keyed(window, "tags_empty_state"), nullptr);
  EXPECT_TRUE(ut::showsText(*view, "No tags created yet"));
  EXPECT_TRUE(keyed(window, "tags_assistant")->get_visible());

  // The header's button opens the sheet.
  ut::click(*keyed(window, "tags_create_button"));
  createThroughSheet("Pressing");
  EXPECT_EQ(keyed(window, "tags_empty_state"), nullptr);
  EXPECT_TRUE(keyed(window, "tags_assistant")->get_visible()) << "the assistant stays after the first tag";

  // Ctrl+N outside a text field opens it too.
  view->grab_focus();
  ut::drain();
  ASSERT_EQ(window.get_focus(), view) << (window.get_focus() ? window.get_focus()->get_name() : "none");
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  createThroughSheet("Árvore", true);

  // Another tag's name in other case and accents: the sheet says so and its button does nothing.
  view->grab_focus();
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return entry("tags_create_name") && entry("tags_create_name")->get_mapped(); }));
  entry("tags_create_name")->set_text("ARVORE");
  ut::drain();
  auto* error = dynamic_cast<Gtk::Label*>(keyed(window, "tags_create_name_error"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->get_text(), "The tag name you chose already exists. Enter another name.");
  EXPECT_FALSE(keyed(window, "tags_create_save")->get_sensitive());
  ut::pressKey(window, GDK_KEY_Return);
  ut::drain();
  EXPECT_EQ(overlay.openSideSheets(), 1u) << "Enter with another tag's name keeps the sheet open";
  auto* cancel = keyed(window, "tags_create_cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->get_sensitive());
  EXPECT_TRUE(cancel->get_mapped());
  cancel->grab_focus();
  ut::pressKey(window, GDK_KEY_space);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; })) << overlay.openSideSheets();
  EXPECT_EQ(count("tags__tags"), 2);

  // The search keeps the matches, without accents or case; nothing matching shows the no-results state.
  auto* search = entry("tags_search");
  ASSERT_NE(search, nullptr);
  search->set_text("arv");
  ASSERT_TRUE(until([&] { return !ut::showsText(*view, "Pressing"); })) << described();
  EXPECT_TRUE(ut::showsText(*view, "Árvore")) << described();
  search->set_text("zzz");
  ASSERT_TRUE(until([&] { return keyed(window, "tags_no_results") != nullptr; }));
  EXPECT_TRUE(ut::showsText(*view, "No results"));
  search->set_text("");
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Pressing") && ut::showsText(*view, "Árvore"); }));

  // The page as drawn, once the last sheet's scrim is gone.
  settled(*keyed(window, "tags_create_button"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ut::drain();
  auto png = (std::filesystem::temp_directory_path() / "veltra-tags-manager.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  auto stats = ut::imageStats(png);
  EXPECT_EQ(stats.width, window.get_allocated_width());
  EXPECT_GT(stats.distinctColours, 20);
  EXPECT_GT(stats.nonBackgroundShare, 0.02);

  // Delete through the row's menu and the confirmation.
  Tsid pressing;
  for (const auto& [id, t] : bloc().state().model.tags) {
    if (t.displayName == "Pressing") pressing = id;
  }
  auto* more = keyed(window, "tags_more:" + pressing.toDecimal());
  ASSERT_NE(more, nullptr);
  ut::click(*more);
  ut::drain();
  GList* menus = gtk_menu_get_for_attach_widget(more->gobj());
  ASSERT_NE(menus, nullptr);
  Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
  ASSERT_NE(menu, nullptr);
  auto* remove = dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "tags_menu_delete"));
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(ut::showsText(*remove, "Delete"));
  EXPECT_TRUE(ut::showsText(*remove, "\uE872")) << "the delete icon before the text";
  remove->activate();
  Gtk::Widget* confirm = nullptr;
  ASSERT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible() && (confirm = keyed(*w, "tags_delete_confirm"))) return true;
    }
    return false;
  }));
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return !ut::showsText(*view, "Pressing"); }));
  EXPECT_EQ(count("tags__tags", "status = 'DELETED'"), 1);
  EXPECT_TRUE(ut::showsText(*view, "Árvore"));
}

TEST_F(TagsManagerScreen, TheEditSheetSendsOnlyWhatChangedAndRefusesAnotherTagsName) {
  newTag("Alpha");
  TagDto beta = newTag("Beta");
  ASSERT_TRUE(until([&] { return bloc().state().isLoaded() && bloc().state().model.tags.size() == 2; }));
  // Opened from the row's menu (which closes before its item acts, as the toolkit's menus do).
  const std::string moreKey = "tags_more:" + beta.id.toDecimal();
  ASSERT_TRUE(until([&] {
    return ut::showsText(*view, "Alpha") && ut::showsText(*view, "Beta") && keyed(window, moreKey) &&
           keyed(window, moreKey)->get_mapped();
  }));
  // The list is built again as the tags arrive: the button is taken once it stays put.
  settled(*keyed(window, moreKey));
  Gtk::Widget* more = keyed(window, moreKey);
  ASSERT_NE(more, nullptr);
  ut::click(*more);
  ASSERT_TRUE(until([&] { return gtk_menu_get_for_attach_widget(more->gobj()) != nullptr; }));
  GList* menus = gtk_menu_get_for_attach_widget(more->gobj());
  ASSERT_NE(menus, nullptr);
  Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
  auto* edit = dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "tags_menu_edit"));
  ASSERT_NE(edit, nullptr);
  menu->popdown();
  edit->activate();
  ASSERT_TRUE(until([&] { return entry("tags_edit_name") && entry("tags_edit_name")->get_mapped(); }));
  // The cursor is in the name field, and the cards keep the sheet's margins: 24 from both of its edges, as the
  // header's title and close button are.
  EXPECT_TRUE(until([&] { return window.get_focus() == entry("tags_edit_name"); }));
  auto* close = keyed(window, "tags_edit_close");
  ASSERT_NE(close, nullptr);
  settled(*close);
  Gtk::Widget* card = entry("tags_edit_name");
  while (card && !dynamic_cast<Gtk::Frame*>(card)) card = card->get_parent();
  ASSERT_NE(card, nullptr);
  int cardLeft = 0, cardRight = 0, closeRight = 0, y = 0;
  card->translate_coordinates(window, 0, 0, cardLeft, y);
  card->translate_coordinates(window, card->get_allocated_width(), 0, cardRight, y);
  close->translate_coordinates(window, close->get_allocated_width(), 0, closeRight, y);
  EXPECT_EQ(closeRight, window.get_allocated_width() - 24);
  EXPECT_EQ(cardLeft, window.get_allocated_width() - 600 + 24);
  EXPECT_EQ(cardRight, closeRight);
  const auto png = (std::filesystem::temp_directory_path() / "veltra-tags-edit-sheet.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);
  entry("tags_edit_name")->set_text("alpha");
  ut::drain();
  EXPECT_FALSE(keyed(window, "tags_edit_save")->get_sensitive());
  entry("tags_edit_name")->set_text("BETA");
  ut::drain();
  EXPECT_TRUE(keyed(window, "tags_edit_save")->get_sensitive());
  ut::click(*keyed(window, "tags_palette_color:FF2296F3"));
  ut::drain();
  ut::click(*keyed(window, "tags_edit_save"));
  ASSERT_TRUE(until([&] { return bloc().state().model.tags.at(beta.id).displayName == "BETA"; }));
  EXPECT_EQ(bloc().state().model.tags.at(beta.id).color, core::Color(0xFF2296F3));

  // The rules on their own.
  std::set<std::string> others{"alpha"};
  EXPECT_EQ(tagEditFor(beta, "Beta", beta.color, others), (TagEdit{}));
  EXPECT_EQ(tagEditFor(beta, " Beta ", core::Color(0xFF000000), others), (TagEdit{std::nullopt, core::Color(0xFF000000)}));
  EXPECT_EQ(tagEditFor(beta, "ALPHA", beta.color, others), std::nullopt);
  EXPECT_EQ(tagEditFor(beta, "  ", beta.color, others), std::nullopt);
  EXPECT_TRUE(tagNameAccepted("béta", {"beta"}, std::string("beta")));
  EXPECT_FALSE(tagNameAccepted("Béta", {"beta"}, std::nullopt));
  EXPECT_EQ(tagPalette().size(), 19u);
  EXPECT_EQ(tagPalette().front(), core::Color(0xFFF44235));
}

}  // namespace
}  // namespace veltra::tags
