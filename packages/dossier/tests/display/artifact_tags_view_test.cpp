// An artifact's tag editor opened from its menu on the dossier page, in a real window over a real encrypted file:
// toggles held until applied, the create line offered only for a new valid name, a tag made there listed first, and
// the stored tags shown on the page.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/popover.h>

#include <filesystem>
#include <thread>

#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/dossier/artifact_tags_view.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dossier {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

class ArtifactTagsScreen : public tags::testing::ScreenTestWindow<testing::DossierTestWindow> {
 protected:
  // The page with the divider open and its artifacts outside folders shown.
  void openOn(Tsid dividerId) {
    show(buildDossierView(dossier, core::Locale("en")));
    view = dynamic_cast<DossierView*>(page);
    ASSERT_TRUE(until([&] { return view->loaded(); }));
    clickKeyed("dossier_divider_row:" + dividerId.toDecimal());
    ASSERT_TRUE(until([&] { return keyed(window, "dossier_unorganized_row:" + dividerId.toDecimal()) != nullptr; }));
    clickKeyed("dossier_unorganized_row:" + dividerId.toDecimal());
  }
  void clickKeyed(const std::string& key) {
    Gtk::Widget* w = nullptr;
    ASSERT_TRUE(until([&] { return (w = keyed(window, key)) && w->get_mapped(); })) << key;
    settled(*w);
    ut::click(*w);
    ut::drain();
  }
  // Opens the artifact's menu and picks "Tags"; waits for the editor's list.
  core::ManageAssociatedItemsWidget* openTags(Tsid artifact) {
    auto* button = dynamic_cast<DossierMenuButton*>(keyed(window, "dossier_artifact_menu:" + artifact.toDecimal()));
    if (!button) return nullptr;
    settled(*button);
    button->clicked();
    ut::drain();
    if (!until([&] { return button->openMenu() && button->openMenu()->get_mapped(); })) return nullptr;
    auto* menu = button->openMenu();
    auto* item = dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "dossier_artifact_menu_tags"));
    if (!item) return nullptr;
    EXPECT_TRUE(ut::showsText(*item, "Tags"));
    menu->activate_item(*item, true);
    if (!until([&] {
          return view->tagsEditor() && view->tagsEditor()->editor() && view->tagsEditor()->get_allocated_width() > 1;
        })) {
      return nullptr;
    }
    return view->tagsEditor()->editor();
  }
  core::ManageAssociatedItemsWidget* editor() { return view->tagsEditor() ? view->tagsEditor()->editor() : nullptr; }
  // The editor's lines are made again on every change: each is looked up once the last change is drawn.
  void toggle(Tsid tag) {
    settle(std::chrono::milliseconds(100));
    Gtk::Widget* line = nullptr;
    ASSERT_TRUE(until([&] { return (line = editor()->lineOf(tag)) && line->get_mapped() && line->get_allocated_width() > 1; }));
    ut::click(*line);
    ut::drain();
  }
  // A press delivered to the line's own window: the harness's click looks the window up from the toplevel, where
  // the page's windows under the popover can come first.
  void press(Gtk::Widget& line) {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(line.get_window()->gobj()));
    event->button.button = 1;
    event->button.x = line.get_allocated_width() / 2.0;
    event->button.y = line.get_allocated_height() / 2.0;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(line.gobj(), event);
    gdk_event_free(event);
    ut::drain();
  }
  void search(const std::string& text) {
    editor()->searchField().entry().set_text(text);
    ut::drain();
  }

  DossierView* view = nullptr;
};

TEST_F(ArtifactTagsScreen, TagsAreToggledAppliedTogetherAndMadeFromTheSearchText) {
  auto season = divider("Season");
  Tsid report = document(91, "Report");
  run([&] { return dossier->addArtifactToDivider(report, season.id, std::nullopt); });
  auto urgent = newTag("Urgent");
  auto later = newTag("Later");
  run([&] { return dossier->changeArtifactTags(report, std::set<Tsid>{}, std::set<Tsid>{urgent.artifactCoordinateId}); });
  openOn(season.id);
  auto* tags = openTags(report);
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ(view->tagsEditor()->get_allocated_width(), manage_artifacts::kArtifactTagsPanelWidth);
  {
    // The tags' sub-menu of the artifact's menu is a menu in the theme's menu style.
    auto* menu = dynamic_cast<Gtk::Popover*>(view->tagsEditor()->get_ancestor(GTK_TYPE_POPOVER));
    ASSERT_NE(menu, nullptr);
    core::testing::expectMenuStyle(*menu, *view->tagsEditor(), core::menuStyle(core::ThemeContext()),
                                   "dossier-artifact-tags");
  }
  EXPECT_TRUE(ut::showsText(*view->tagsEditor(), "Associate tag"));
  ASSERT_NE(tags->lineOf(urgent.artifactCoordinateId), nullptr);
  EXPECT_TRUE(tags->lineOf(urgent.artifactCoordinateId)->selected());
  EXPECT_FALSE(tags->lineOf(later.artifactCoordinateId)->selected());
  ASSERT_NE(tags->applyButton(), nullptr);
  EXPECT_FALSE(tags->applyButton()->get_sensitive());

  // Toggled twice: nothing pending, nothing to apply.
  toggle(later.artifactCoordinateId);
  EXPECT_TRUE(editor()->applyButton()->get_sensitive());
  toggle(later.artifactCoordinateId);
  EXPECT_FALSE(editor()->applyButton()->get_sensitive());
  EXPECT_TRUE(until([&] { return view->tagsEditor()->state().model.changedTagsCoordinateIds.empty(); }));

  // No create line for an existing name in another case or with accents, nor for spaces only.
  for (const char* text : {"LATER", "ürgent", "   "}) {
    search(text);
    ASSERT_NE(view->tagsEditor(), nullptr) << text;
    EXPECT_EQ(editor()->createLine(), nullptr) << text;
  }
  search("Review");
  settle(std::chrono::milliseconds(100));
  ASSERT_NE(editor()->createLine(), nullptr);
  press(*editor()->createLine());
  ASSERT_NE(view->tagsEditor(), nullptr);
  ASSERT_TRUE(until([&] { return view->tagsEditor() && view->tagsEditor()->state().model.allTags.size() == 3; }));
  const auto made = view->tagsEditor()->state().model.allTags.front();
  EXPECT_EQ(made.displayName, "Review");
  EXPECT_EQ(count("tags__tags", "display_name = 'Review'"), 1);
  search("");
  ASSERT_TRUE(until([&] { return editor()->lineOf(made.artifactCoordinateId) != nullptr; }));
  EXPECT_FALSE(editor()->lineOf(made.artifactCoordinateId)->selected());

  // Urgent off, Later and Review on, stored at once by the apply button.
  toggle(urgent.artifactCoordinateId);
  toggle(later.artifactCoordinateId);
  toggle(made.artifactCoordinateId);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ut::drain();
  auto png = (std::filesystem::temp_directory_path() / "veltra-dossier-artifact-tags.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);
  EXPECT_EQ(storedTags(season.id, report), std::set<std::string>{"Urgent"});
  auto* apply = editor()->applyButton();
  ASSERT_TRUE(apply->get_sensitive());
  apply->clicked();
  ASSERT_TRUE(until([&] { return storedTags(season.id, report) == std::set<std::string>{"Later", "Review"}; }));
  // The count changed: the editor starts afresh, with nothing pending.
  ASSERT_TRUE(until([&] {
    return editor() && editor()->get_name() == "dossier_artifact_tags_editor:" + report.toDecimal() + ":2";
  }));
  EXPECT_EQ(editor()->searchField().entry().get_text(), "");
  EXPECT_FALSE(editor()->applyButton()->get_sensitive());
  // The page reads the dividers again and shows the new chips.
  EXPECT_TRUE(until([&] { return keyed(window, "dossier_tag_chip:Review") && !keyed(window, "dossier_tag_chip:Urgent"); }));
}

}  // namespace
}  // namespace veltra::dossier
