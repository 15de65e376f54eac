// The tags tab of the dashboard settings in a real window over a real encrypted file: the project's list first and
// preselected, the templates with their tag counts, Save only for a template, a tap that opens a list and the way
// back, and "Create Hierarchy" opening the new list.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/stack.h>
#include <gtkmm/radiobutton.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <algorithm>

#include "display/screen_window.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_ma_tags.h"
#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_row.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;
using W = DashboardSettingsMATagsWidget;

TEST(TagCounts, PluralsByLanguage) {
  EXPECT_EQ(tagCountText(0, false), "0 tags");
  EXPECT_EQ(tagCountText(1, false), "1 tag");
  EXPECT_EQ(tagCountText(2, false), "2 tags");
  EXPECT_EQ(tagCountText(0, true), "0 etiquetas");
  EXPECT_EQ(tagCountText(1, true), "1 etiqueta");
}

class DashboardTagsTab : public testing::ScreenWindow {
 protected:
  ~DashboardTagsTab() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  Tsid tagOf(const std::string& name) { return newTag(name).artifactCoordinateId; }
  void open(Tsid projectId) {
    bloc = std::make_shared<MATagsBloc>(ma, ma->projectTags(), ma->templateTags(), projectId);
    tab = Gtk::make_managed<W>(
        bloc, false, [this](Tsid id) { saved.push_back(id); }, [this] { ++closed; },
        [this](std::string title, std::string) {
          asked.push_back(title);
          return Future<bool>::value(true);
        });
    show(tab);
    bloc->send(LoadTagHierarchies{});
    ASSERT_TRUE(until([&] { return bloc->state().model.loadStatus() == MATagsLoadStatus::ready; }));
  }
  Gtk::Button& button(const std::string& key) {
    auto* b = dynamic_cast<Gtk::Button*>(keyed(window, key));
    if (!b) throw std::runtime_error("no button " + key);
    return *b;
  }
  // Clicks once the widget is on screen and has stopped moving (the tab's pages cross-fade).
  void press(Gtk::Widget& widget) {
    ASSERT_TRUE(until([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }));
    settled(widget);
    ut::click(widget);
  }
  // Clicks the widget of a key once it is on screen, looked up again while waiting: a list shown again may put new
  // rows in place of the ones it had, which stay unmapped.
  void pressKeyed(const std::string& key) {
    Gtk::Widget* widget = nullptr;
    ASSERT_TRUE(until([&] {
      widget = keyed(window, key);
      return widget && widget->get_mapped() && widget->get_allocated_width() > 1;
    })) << key;
    press(*widget);
  }
  // Types into the entry of the key with the keyboard, then Enter.
  void typeInto(const std::string& key, const std::string& text) {
    ASSERT_TRUE(until([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); })) << key;
    auto& entry = dynamic_cast<Gtk::Entry&>(*keyed(window, key));
    settled(entry);
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    for (char c : text) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ASSERT_TRUE(until([&] { return entry.get_text().find(text) != Glib::ustring::npos; })) << entry.get_text();
    ut::pressKey(window, GDK_KEY_Return);
  }
  const MATagsHierarchyDto& openList() { return *bloc->state().model.hierarchy(); }
  // The widget's letters against its ground in a snapshot: the ground is its commonest colour, the letters the
  // colour farthest from it in contrast.
  double bestContrastIn(const std::string& png, Gtk::Widget& widget) {
    ut::PngPixels pixels(png);
    int left = 0, top = 0;
    widget.translate_coordinates(window, 0, 0, left, top);
    std::map<std::uint32_t, int> counts;
    // Inside the border, which is drawn in a colour of its own.
    for (int y = top + 3; y < top + widget.get_allocated_height() - 3; ++y)
      for (int x = left + 3; x < left + widget.get_allocated_width() - 3; ++x) ++counts[pixels.at(x, y)];
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [c, n] : counts)
      if (n >= 3) best = std::max(best, ut::contrastRatio(c, ground->first));
    return best;
  }
  // A menu on the dark page: the alternative theme's menu fill, 16 above and below its entries, none at the sides.
  void expectDarkMenuStyle(Gtk::Popover& menu, Gtk::Widget& firstEntry, const std::string& name) {
    core::testing::expectMenuStyle(menu, firstEntry, core::menuStyle(core::ThemeContext(core::altTheme())),
                                   "ma-tags-" + name);
  }
  // An entry of a tag row's options menu, once the menu is on screen.
  Gtk::Widget& menuEntry(Tsid tagId, const std::string& key) {
    Gtk::Widget* found = nullptr;
    EXPECT_TRUE(until([&] {
      auto* header = keyed(window, VideoCutTagItem::rowKey(tagId));
      auto* row = header && header->get_parent() ? dynamic_cast<VideoCutTagItem*>(header->get_parent()->get_parent()) : nullptr;
      found = row && row->optionsMenu() ? core::findByKey(*row->optionsMenu(), key) : nullptr;
      return found && found->get_mapped();
    })) << key;
    if (!found) throw std::runtime_error("no menu entry " + key);
    return *found;
  }
  Gtk::RadioButton& radio(Tsid id) {
    auto* r = dynamic_cast<Gtk::RadioButton*>(keyed(window, W::radioKey(id)));
    if (!r) throw std::runtime_error("no radio for " + id.toDecimal());
    return *r;
  }

  std::shared_ptr<MATagsBloc> bloc;
  W* tab = nullptr;
  std::vector<Tsid> saved;
  std::vector<std::string> asked;
  int closed = 0;
};

TEST_F(DashboardTagsTab, TheProjectsListIsPreselectedAndOnlyATemplateCanBeSaved) {
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); });
  run([&] { return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, base.id, base.id, 0s, 0s, tagOf("Goal")); });
  auto project = newProject();
  auto projectList = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, base.id); });
  auto empty = run([&] { return templates->createMATemplateTagsHierarchy("Training"); });
  open(project.id);
  // A project with a list opens it: back to the lists first.
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily(); }));
  press(button(MATagHierarchyDetailsWidget::kBackKey));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial && keyed(window, W::rowKey(empty.id)); }));

  EXPECT_TRUE(ut::showsText(*tab, "Define tags"));
  EXPECT_TRUE(ut::showsText(*tab, "Hierarchies"));
  EXPECT_TRUE(ut::showsText(*tab, "1 tag"));
  EXPECT_TRUE(ut::showsText(*tab, "0 tags"));
  EXPECT_TRUE(radio(projectList.id).get_active()) << "the project's list is preselected";
  EXPECT_FALSE(button(W::kSaveKey).get_sensitive()) << "the project's own list is no choice";

  press(radio(empty.id));
  ASSERT_TRUE(until([&] { return button(W::kSaveKey).get_sensitive(); }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-dashboard-tags.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  auto stats = ut::imageStats(png);
  EXPECT_GT(stats.distinctColours, 20);
  press(button(W::kSaveKey));
  ASSERT_TRUE(until([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, (std::vector<Tsid>{empty.id}));

  // A tap on a row opens its list; Create Hierarchy opens a new one.
  auto* row = keyed(window, W::rowKey(base.id));
  ASSERT_TRUE(row);
  press(*row);
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily(); }));
  EXPECT_EQ(bloc->state().model.hierarchy()->id, base.id);
  EXPECT_TRUE(ut::showsText(*tab, "Match tags"));
  press(button(MATagHierarchyDetailsWidget::kBackKey));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial; }));
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  EXPECT_EQ(bloc->state().model.hierarchy()->name, "Tag list");
  EXPECT_EQ(closed, 0);
}

// A project without a list of its own and a single template: nothing shows chosen until the user picks the template,
// and picking it enables Save (the toolkit's group had shown the only radio chosen, so the pick changed nothing).
TEST_F(DashboardTagsTab, TheOnlyTemplateOfAProjectWithoutAListCanBeChosenAndSaved) {
  auto templates = ma->templateTags();
  auto only = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); });
  auto project = newProject();
  open(project.id);
  ASSERT_TRUE(until([&] { return keyed(window, W::radioKey(only.id)) != nullptr; }));
  EXPECT_FALSE(radio(only.id).get_active()) << "nothing is chosen yet";
  EXPECT_FALSE(button(W::kSaveKey).get_sensitive());
  press(radio(only.id));
  ASSERT_TRUE(until([&] { return button(W::kSaveKey).get_sensitive(); })) << "the pick enables Save";
  press(button(W::kSaveKey));
  ASSERT_TRUE(until([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, (std::vector<Tsid>{only.id}));
}

// After a first tag, the next "Add tag" opens a row at the first click, and the row keeps what is typed in it and
// the keys through the synchronisations that follow the first tag (a copy of the state that still says a tag was
// added), until its own tag is added.
TEST_F(DashboardTagsTab, TheNextTagsRowOpensAtTheFirstClickAndKeepsItsTypingThroughSynchronisations) {
  using D = MATagHierarchyDetailsWidget;
  auto project = newProject();
  open(project.id);
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  // The toolbar's buttons: an icon button over a plain label, which is no part of the button.
  for (const char* key : {D::kAddTagKey, D::kDeleteListKey}) {
    auto& pressed = button(key);
    EXPECT_TRUE(ut::labelsUnder(pressed).size() <= 1u) << key << ": the button holds its icon only";
    auto* column = pressed.get_parent();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(ut::labelsUnder(*column).size(), 2u) << key << ": its label stands under it";
  }
  EXPECT_TRUE(ut::showsText(*button(D::kAddTagKey).get_parent(), "Add tag"));
  press(button(D::kAddTagKey));
  typeInto(D::kNewTagKey, "attack");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTagHierarchy; }));
  ASSERT_TRUE(until([&] { return keyed(window, D::kNewTagKey) == nullptr; })) << "the first tag's row closes";

  int states = 0;
  auto counting = bloc->stream().listen([&](MATagsState) { ++states; });
  press(button(D::kAddTagKey));
  ASSERT_TRUE(until([&] { return keyed(window, D::kNewTagKey) && keyed(window, D::kNewTagKey)->has_focus(); }))
      << "one click opens the next row with the keys";
  for (char c : std::string("def")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNewTagKey)).get_text() == "def"; }));
  // Another device adds a template list meanwhile: its synchronisation brings a new copy of the state.
  for (const char* other : {"Set pieces", "Transitions"}) {
    SCOPED_TRACE(other);
    const int before = states;
    run([&] { return ma->templateTags()->createMATemplateTagsHierarchy(other); });
    MATagsSyncEvent sync;
    sync.tableUpdate = persistence::TableUpdateEventData("table", "match_analysis",
                                                         persistence::SchemaEntity::maTemplateTagsHierarchies,
                                                         persistence::TableUpdateAction::insert);
    bloc->send(std::move(sync));
    ASSERT_TRUE(until([&] { return states > before; }));
    ut::iterateUntil([] { return false; }, 100);
    auto* field = dynamic_cast<Gtk::Entry*>(keyed(window, D::kNewTagKey));
    ASSERT_NE(field, nullptr) << "the row is still open";
    EXPECT_EQ(std::string(field->get_text()), "def");
    EXPECT_TRUE(field->has_focus());
  }
  // "Add tag" asked again (from the keys: no tap outside the row) keeps the open row with what it holds and draws
  // it a new colour, which its tag then takes.
  auto openRow = [&]() -> VideoCutTagItem* {
    for (Gtk::Widget* w = keyed(window, D::kNewTagKey); w; w = w->get_parent()) {
      if (auto* row = dynamic_cast<VideoCutTagItem*>(w)) return row;
    }
    return nullptr;
  };
  auto* row = openRow();
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->color());
  const auto firstColour = *row->color();
  button(D::kAddTagKey).clicked();
  ut::iterateUntil([] { return false; }, 20);
  ASSERT_EQ(openRow(), row) << "the same row";
  EXPECT_EQ(std::string(dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNewTagKey)).get_text()), "def");
  ASSERT_TRUE(row->color());
  EXPECT_NE(row->color()->toArgb(), firstColour.toArgb()) << "a new colour";
  const auto drawn = *row->color();
  for (char c : std::string("ence")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return openList().videoCutTagHierarchies.size() == 2u; }));
  for (const auto& tree : openList().videoCutTagHierarchies) {
    if (tree.videoCutTags.at(0).tag.displayName == "defence") {
      EXPECT_EQ(tree.videoCutTags.at(0).colorRGBValue(), drawn.toArgb()) << "the tag takes the row's colour";
    }
  }
  std::vector<std::string> roots;
  for (const auto& tree : openList().videoCutTagHierarchies) roots.push_back(tree.videoCutTags.at(0).tag.displayName);
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{"attack", "defence"}));
  EXPECT_TRUE(until([&] { return keyed(window, D::kNewTagKey) == nullptr; })) << "its own tag ends the row";
  counting.cancel().ignore();
}

// A root tag the list already has is refused: its row closes, the list stays as it was and no empty row is left.
TEST_F(DashboardTagsTab, ARefusedRootTagClosesItsRow) {
  using D = MATagHierarchyDetailsWidget;
  auto project = newProject();
  open(project.id);
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  press(button(D::kAddTagKey));
  typeInto(D::kNewTagKey, "attack");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTagHierarchy; }));
  ASSERT_TRUE(until([&] { return keyed(window, D::kNewTagKey) == nullptr; }));
  press(button(D::kAddTagKey));
  typeInto(D::kNewTagKey, "attack");
  ASSERT_TRUE(until([&] {
    const auto& m = bloc->state().model.message();
    return m && m->type == core::SnackBarType::error;
  }));
  ut::iterateUntil([] { return false; }, 60);
  EXPECT_EQ(keyed(window, D::kNewTagKey), nullptr) << "the refused row is still open";
  EXPECT_EQ(openList().videoCutTagHierarchies.size(), 1u);
}

TEST_F(DashboardTagsTab, ANewListIsNamedAndGetsARootTagASubTagAndLosesItAgain) {
  using D = MATagHierarchyDetailsWidget;
  auto project = newProject();
  open(project.id);
  EXPECT_TRUE(ut::showsText(*tab, "You don't have any tag lists yet."));
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  // A new list opens with its name field.
  auto& name = dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNameKey));
  ASSERT_TRUE(until([&] { return name.get_mapped(); }));
  name.set_text("");
  typeInto(D::kNameKey, "drills");
  ASSERT_TRUE(until([&] { return openList().name == "drills"; }));
  EXPECT_TRUE(ut::showsText(*tab, "The list does not yet contain tags, to add you must click Add tag"));
  {
    // The list's name reads on the dark page the application shows it on.
    core::applyAltTheme(GTK_WIDGET(window.gobj()));
    platform::ui::setBackgroundColor(window, core::altTheme().pageBackground.value);
    std::function<Gtk::Label*(Gtk::Widget&)> nameLabel = [&](Gtk::Widget& w) -> Gtk::Label* {
      auto* label = dynamic_cast<Gtk::Label*>(&w);
      if (label && label->get_mapped() && label->get_text() == "drills") return label;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children())
          if (auto* found = nameLabel(*child)) return found;
      return nullptr;
    };
    Gtk::Label* shown = nullptr;
    ASSERT_TRUE(until([&] { return (shown = nameLabel(window)) != nullptr && shown->get_allocated_width() > 10; }));
    ut::iterateUntil([] { return false; }, 60);
    auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-list-name.png")).string();
    ASSERT_TRUE(ut::snapshot(window, png));
    ut::PngPixels pixels(png);
    int left = 0, top = 0;
    shown->translate_coordinates(window, 0, 0, left, top);
    std::map<std::uint32_t, int> counts;
    for (int y = top; y < top + shown->get_allocated_height(); ++y)
      for (int x = left; x < left + shown->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [c, n] : counts)
      if (n >= 3) best = std::max(best, ut::contrastRatio(c, ground->first));
    EXPECT_GE(best, 4.5) << std::hex << "ground " << ground->first;
    // Beside it, the back and edit buttons are icon buttons of the page: its ground in their corners, their
    // symbols standing out from it.
    for (const char* key : {D::kBackKey, D::kEditNameKey}) {
      SCOPED_TRACE(key);
      auto& b = button(key);
      int bx = 0, by = 0;
      ASSERT_TRUE(b.translate_coordinates(window, 3, 3, bx, by));
      EXPECT_LT(ut::contrastRatio(pixels.at(bx, by), ground->first), 1.2) << std::hex << pixels.at(bx, by);
      EXPECT_GE(bestContrastIn(png, b), 4.5);
    }
  }

  press(button(D::kAddTagKey));
  // A new row's name takes the keys as it opens, the root's and a sub-tag's alike.
  ASSERT_TRUE(until([&] { return keyed(window, D::kNewTagKey) && keyed(window, D::kNewTagKey)->has_focus(); }));
  typeInto(D::kNewTagKey, "attack");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTagHierarchy; }));
  ASSERT_EQ(openList().videoCutTagHierarchies.size(), 1u);
  Tsid root = openList().videoCutTagHierarchies[0].videoCutTags[0].id;
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(root)) != nullptr; }));
  press(button(D::addSubKey(root)));
  ASSERT_TRUE(until([&] { return keyed(window, D::kNewTagKey) && keyed(window, D::kNewTagKey)->has_focus(); }))
      << "the sub-tag's new row did not take the keys";
  typeInto(D::kNewTagKey, "cross");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTag; }));
  ASSERT_EQ(openList().numberOfTags(), 2u);
  Tsid cross;
  for (const auto& t : openList().videoCutTagHierarchies[0].videoCutTags) {
    if (t.id != root) cross = t.id;
  }
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(cross)) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*tab, "Cross") || ut::showsText(*tab, "cross"));
  // The sub-tag's indent stays inside its name: its times and inverse tag stand under the root's.
  auto columnOf = [&](const std::string& key) {
    auto* w = keyed(window, key);
    int x = 0, y = 0;
    if (w) w->translate_coordinates(window, 0, 0, x, y);
    return std::make_pair(x, w ? w->get_allocated_width() : -1);
  };
  using Row = VideoCutTagItem;
  ASSERT_TRUE(until([&] { return columnOf(Row::preKey(cross)).second > 1 && columnOf(Row::preKey(root)).second > 1; }));
  for (auto key : {&Row::preKey, &Row::postKey, &Row::inverseKey}) {
    EXPECT_EQ(columnOf(key(cross)), columnOf(key(root))) << key(cross);
  }
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-tag-editor.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);

  // Collapse all folds every row away under its root; expand all brings them back.
  auto crossShown = [&] {
    auto* row = keyed(window, D::rowKey(cross));
    return row && row->get_mapped();
  };
  EXPECT_TRUE(button(D::kCollapseAllKey).get_sensitive());
  press(button(D::kCollapseAllKey));
  ASSERT_TRUE(until([&] { return !crossShown(); }));
  EXPECT_TRUE(keyed(window, D::rowKey(root))->get_mapped());
  press(button(D::kExpandAllKey));
  ASSERT_TRUE(until([&] { return crossShown(); }));

  // Deleting is in the row's options menu, a dark menu in the theme's menu style.
  press(button(VideoCutTagItem::optionsKey(cross)));
  {
    Gtk::Widget& entry = menuEntry(cross, D::deleteKey(cross));
    Gtk::Widget* w = &entry;
    while (w && !dynamic_cast<Gtk::Popover*>(w)) w = w->get_parent();
    ASSERT_NE(w, nullptr);
    auto& column = dynamic_cast<Gtk::Container&>(*entry.get_parent());
    expectDarkMenuStyle(*dynamic_cast<Gtk::Popover*>(w), *column.get_children().front(), "row-options");
  }
  press(menuEntry(cross, D::deleteKey(cross)));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::deletedVideoCutTag; }));
  EXPECT_EQ(asked, (std::vector<std::string>{"Delete tag"}));
  EXPECT_EQ(openList().numberOfTags(), 1u);
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(cross)) == nullptr; }));
  auto stored = run([&] { return ma->templateTags()->getAllTemplateMATagsHierarchies(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "drills");
  EXPECT_EQ(stored[0].numberOfTags(), 1u);
}


// A new list's name field opens for typing and stays open until the user leaves it: the window's focus taken by no
// widget (as a page turning does) or a later state of the same list neither closes it nor stores the offered name;
// the user types straight away and Enter, or a click on another control, stores the typed name.
TEST_F(DashboardTagsTab, ANewListsNameFieldStaysOpenForTypingUntilTheUserLeavesIt) {
  using D = MATagHierarchyDetailsWidget;
  auto project = newProject();
  open(project.id);
  auto stored = [&] {
    auto lists = run([&] { return ma->templateTags()->getAllTemplateMATagsHierarchies(); });
    return lists.size() == 1 ? lists[0].name : std::string("(" + std::to_string(lists.size()) + " lists)");
  };
  auto& name = dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNameKey));
  auto* shownName = keyed(window, D::kEditNameKey);
  ASSERT_TRUE(shownName);
  struct Leaving {
    const char* how;
    std::string typed;
  };
  for (const auto& leaving :
       {Leaving{"enter", "drills"}, Leaving{"add tag", "set pieces"}, Leaving{"a click on the page", "corners"}}) {
    SCOPED_TRACE(leaving.how);
    press(button(W::kCreateKey));
    ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
    // The turn of the page has ended and the window has settled.
    ASSERT_TRUE(until([&] { return name.get_mapped(); }));
    settled(name);
    EXPECT_TRUE(name.has_focus()) << "the turn of the page took the field's focus";
    EXPECT_FALSE(shownName->get_visible()) << "the field closed";
    // A page turning while the field is focused hands the window's focus to no widget; the field gets it back.
    window.unset_focus();
    ASSERT_TRUE(until([&] { return name.has_focus(); })) << "the field did not get the focus back";
    EXPECT_TRUE(name.get_visible() && !shownName->get_visible()) << "a focus taken by no widget closed the field";
    // Another state of the same list, as a change of the stored lists brings, keeps the field as it is.
    MATagsSyncEvent listsChanged;
    listsChanged.tableUpdate = persistence::TableUpdateEventData::forTable(
        "match_analysis__ma_template_tags_hierarchies", persistence::TableUpdateAction::update, {});
    bloc->send(std::move(listsChanged));
    ut::iterateUntil([] { return false; }, 30);
    EXPECT_TRUE(name.get_visible() && name.has_focus()) << "a state of the same list closed the field";
    EXPECT_EQ(stored(), "Tag list") << "the offered name was stored again";
    // The offered name is selected: typing replaces it.
    for (char c : leaving.typed) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ASSERT_TRUE(until([&] { return name.get_text() == leaving.typed; })) << name.get_text();
    if (std::string(leaving.how) == "enter") {
      ut::pressKey(window, GDK_KEY_Return);
    } else if (std::string(leaving.how) == "add tag") {
      press(button(D::kAddTagKey));
    } else {
      // The empty list's note: nothing there takes the keys.
      std::function<Gtk::Widget*(Gtk::Widget&)> note = [&](Gtk::Widget& w) -> Gtk::Widget* {
        auto* label = dynamic_cast<Gtk::Label*>(&w);
        if (label && label->get_mapped() &&
            label->get_text() == "The list does not yet contain tags, to add you must click Add tag")
          return label;
        if (auto* box = dynamic_cast<Gtk::Container*>(&w))
          for (auto* child : box->get_children())
            if (auto* found = note(*child)) return found;
        return nullptr;
      };
      Gtk::Widget* empty = nullptr;
      ASSERT_TRUE(until([&] { return (empty = note(window)) != nullptr; }));
      press(*empty);
    }
    ASSERT_TRUE(until([&] { return stored() == leaving.typed; })) << stored();
    ASSERT_TRUE(until([&] { return shownName->get_visible() && !name.get_visible(); }));
    EXPECT_TRUE(ut::showsText(*tab, leaving.typed));
    // The list goes again so the next round starts from an empty page.
    press(button(D::kDeleteListKey));
    ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial && stored() == "(0 lists)"; }));
  }
}

// A row of the open list edited in place: its times through the numeric fields, its inverse tag through the
// picker (the tag's own catalogue tag refused), ended by a tap outside the row; allow-cuts only with sub-tags.
TEST_F(DashboardTagsTab, ARowEditsItsTimesAndInverseInPlaceAndAllowsCutsOnlyWithSubTags) {
  using R = VideoCutTagItem;
  auto templates = ma->templateTags();
  auto list = run([&] { return templates->createMATemplateTagsHierarchy("Drills"); });
  auto attack = run([&] {
    return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list.id, list.id, 0s, 75s, tagOf("Attack"));
  });
  auto defence = run([&] {
    return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, list.id, list.id, 0s, 0s, tagOf("Defence"));
  });
  const Tsid attackTag = attack.videoCutTags.at(0).id, defenceTag = defence.videoCutTags.at(0).id;
  auto project = newProject();
  open(project.id);
  pressKeyed(W::rowKey(list.id));
  ASSERT_TRUE(until([&] { return keyed(window, R::preKey(attackTag)) && keyed(window, R::preKey(attackTag))->get_mapped(); }));
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(keyed(window, R::preKey(attackTag)))->get_text(), "01:15");
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(keyed(window, R::inverseKey(attackTag)))->get_text(), "-");

  auto storedAttack = [&] {
    for (const auto& l : run([&] { return templates->getAllTemplateMATagsHierarchies(); })) {
      for (const auto& h : l.videoCutTagHierarchies) {
        for (const auto& t : h.videoCutTags) {
          if (t.id == attackTag) return t;
        }
      }
    }
    throw std::runtime_error("attack is gone");
  };
  // Without sub-tags the switch cannot be used.
  press(button(R::optionsKey(attackTag)));
  EXPECT_FALSE(menuEntry(attackTag, R::allowCutsKey(attackTag)).get_sensitive());
  press(menuEntry(attackTag, R::editKey(attackTag)));
  ASSERT_TRUE(until([&] { return dynamic_cast<Gtk::Entry*>(keyed(window, R::preKey(attackTag))) != nullptr; }));
  auto entry = [&](const std::string& key) -> Gtk::Entry& { return *dynamic_cast<Gtk::Entry*>(keyed(window, key)); };
  EXPECT_EQ(entry(R::preKey(attackTag)).get_text(), "75") << "whole seconds while editing";

  // The post-time field: emptied it shows 0, leading zeros go, past 600 is 600, letters are refused.
  auto& post = entry(R::postKey(attackTag));
  ASSERT_TRUE(until([&] { return post.get_mapped(); }));
  settled(post);
  post.grab_focus();
  ASSERT_TRUE(until([&] { return post.has_focus(); }));
  post.set_text("");
  EXPECT_EQ(post.get_text(), "0");
  post.set_position(-1);
  struct Typed {
    char key;
    const char* shows;
  };
  for (auto [key, shows] : {Typed{'0', "0"}, Typed{'7', "7"}, Typed{'0', "70"}, Typed{'0', "600"}, Typed{'x', "600"}}) {
    ut::drain();
    post.set_position(-1);
    ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(key)));
    ASSERT_TRUE(until([&] { return post.get_text() == shows; })) << "after " << key << ": " << post.get_text();
  }

  // The picker refuses the tag's own catalogue tag and takes another.
  press(button(R::inverseKey(attackTag)));
  MATagsHierarchyPopupMenu* menu = nullptr;
  ASSERT_TRUE(until([&] {
    auto* picker = dynamic_cast<VideoCutTagsMenu*>(keyed(window, R::inverseKey(attackTag))->get_parent());
    menu = picker ? picker->menu() : nullptr;
    return menu && menu->menuOpen() && !menu->columns().empty() && menu->columns()[0].size() == 2;
  }));
  Gtk::Widget *own = nullptr, *other = nullptr;
  const auto columns = menu->columns();
  for (auto* e : columns[0]) (menu->tagOf(*e)->id == attackTag ? own : other) = e;
  ASSERT_TRUE(own && other);
  EXPECT_FALSE(menu->isEntryEnabled(*own));
  EXPECT_TRUE(menu->isEntryEnabled(*other));
  press(*other);
  ASSERT_TRUE(until([&] { return !menu->menuOpen(); }));
  EXPECT_EQ(storedAttack().postTime, 0s) << "nothing is sent while the row is being edited";

  // A tap outside the row ends the edit: the times and the new inverse are stored.
  ut::click(*tab, 10, tab->get_allocated_height() - 10);
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::editedVideoCutTag; }));
  auto edited = storedAttack();
  EXPECT_EQ(edited.preTime, 75s);
  EXPECT_EQ(edited.postTime, 600s);
  ASSERT_TRUE(edited.inverseTag);
  EXPECT_EQ(edited.inverseTag->id, defenceTag);
  ASSERT_TRUE(until([&] {
    auto* shown = dynamic_cast<Gtk::Label*>(keyed(window, R::inverseKey(attackTag)));
    return shown && shown->get_text() == "Defence";
  }));

  // A template's list keeps no allow-cuts flag: its switch stays off, sub-tags or not.
  press(button(R::addSubKey(attackTag)));
  typeInto(R::kNewTagKey, "cross");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTag; }));
  ASSERT_TRUE(until([&] { return keyed(window, R::optionsKey(attackTag)) && keyed(window, R::optionsKey(attackTag))->get_sensitive(); }));
  press(button(R::optionsKey(attackTag)));
  EXPECT_FALSE(menuEntry(attackTag, R::allowCutsKey(attackTag)).get_sensitive());
}

// An edit ends by Enter in a time field as by a tap outside the row, and a tap that leaves the list at once (Back)
// still keeps what was typed.
TEST_F(DashboardTagsTab, ALongListScrollsUnderItsHeaderAndTheWindowKeepsItsHeight) {
  using R = VideoCutTagItem;
  auto templates = ma->templateTags();
  auto list = run([&] { return templates->createMATemplateTagsHierarchy("Many"); });
  Tsid last;
  for (int i = 0; i < 40; ++i) {
    auto tree = run([&] {
      return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list.id, list.id, 0s, 0s,
                                                   tagOf("Tag " + std::to_string(i)));
    });
    last = tree.videoCutTags.at(0).id;
  }
  auto project = newProject();
  open(project.id);
  ut::drain();
  const int height = window.get_allocated_height();
  pressKeyed(W::rowKey(list.id));
  ASSERT_TRUE(until([&] { return keyed(window, R::preKey(last)) != nullptr; }));
  ut::iterateUntil([] { return false; }, 200);
  EXPECT_EQ(window.get_allocated_height(), height) << "the tags scroll, the window keeps its size";
  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(keyed(window, MATagHierarchyDetailsWidget::kTableScrollKey));
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->get_vadjustment()->get_upper(), scroll->get_vadjustment()->get_page_size());
  EXPECT_TRUE(keyed(window, MATagHierarchyDetailsWidget::kBackKey)->get_mapped()) << "the header stays on screen";
}

// Editing the name of a list that already exists starts from its name: a key typed at its end extends it, and
// another list opened afterwards shows its own name, not what was typed for the first.
TEST_F(DashboardTagsTab, EditingAnExistingListsNameStartsFromThatName) {
  using D = MATagHierarchyDetailsWidget;
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Base"); });
  auto spare = run([&] { return templates->createMATemplateTagsHierarchy("Spare"); });
  auto project = newProject();
  open(project.id);
  auto storedName = [&](Tsid id) {
    for (const auto& l : run([&] { return templates->getAllTemplateMATagsHierarchies(); }))
      if (l.id == id) return l.name;
    return std::string("(gone)");
  };
  struct Case {
    Tsid list;
    std::string name;
  };
  for (const auto& c : {Case{base.id, "Base"}, Case{spare.id, "Spare"}}) {
    SCOPED_TRACE(c.name);
    pressKeyed(W::rowKey(c.list));
    ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().model.hierarchy() &&
                                   openList().id == c.list; }));
    pressKeyed(D::kEditNameKey);
    auto& name = dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNameKey));
    ASSERT_TRUE(until([&] { return name.get_mapped() && name.has_focus(); }));
    EXPECT_EQ(name.get_text(), c.name);
    ut::pressKey(window, GDK_KEY_End);
    ut::pressKey(window, gdk_unicode_to_keyval('2'));
    ASSERT_TRUE(until([&] { return name.get_text() == c.name + "2"; })) << name.get_text();
    ut::pressKey(window, GDK_KEY_Return);
    ASSERT_TRUE(until([&] { return storedName(c.list) == c.name + "2"; })) << storedName(c.list);
    press(button(D::kBackKey));
    ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial; }));
  }
}

TEST_F(DashboardTagsTab, AListsOptionsDeleteItAfterAQuestionAndDeletingTheProjectsListClosesTheSettings) {
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Base"); });
  auto spare = run([&] { return templates->createMATemplateTagsHierarchy("Spare"); });
  auto project = newProject();
  auto own = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, base.id); });
  open(project.id);
  int gone = 0;
  tab->onProjectListGone = [&] { ++gone; };

  // A project with a list opens it: back to the lists first.
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily(); }));
  press(button(MATagHierarchyDetailsWidget::kBackKey));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial && keyed(window, W::rowKey(spare.id)); }));
  EXPECT_EQ(gone, 0);

  // A template list deleted from its row's options, after the question; on the dark page the application shows the
  // tab on, the options are a dark menu in the theme's menu style.
  core::applyAltTheme(GTK_WIDGET(window.gobj()));
  pressKeyed(W::optionsKey(spare.id));
  Gtk::Popover* menu = nullptr;
  ASSERT_TRUE(until([&] { return (menu = tab->optionsMenuOf(spare.id)) && menu->get_mapped(); }));
  auto* remove = dynamic_cast<Gtk::Button*>(keyed(*menu, W::deleteListKey(spare.id)));
  ASSERT_NE(remove, nullptr);
  expectDarkMenuStyle(*menu, *remove, "list-options");
  EXPECT_EQ(remove->get_label(), "Delete list");
  EXPECT_EQ(keyed(window, W::optionsKey(spare.id))->get_tooltip_text(), "More options");
  press(*remove);
  ASSERT_TRUE(until([&] { return keyed(window, W::rowKey(spare.id)) == nullptr; })) << "the list is gone";
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "Delete list");
  EXPECT_EQ(gone, 0) << "the project's own list is still there";

  // The project's own list deleted in the editor: back on the lists, the settings close for the workspace.
  pressKeyed(W::rowKey(own.id));
  pressKeyed(MATagHierarchyDetailsWidget::kDeleteListKey);
  ASSERT_TRUE(until([&] { return gone == 1; })) << "the settings close once the project's list is gone";
}

TEST_F(DashboardTagsTab, AnEditedTimeIsKeptWhenEnterEndsTheEditOrBackLeavesTheList) {
  using R = VideoCutTagItem;
  auto templates = ma->templateTags();
  auto list = run([&] { return templates->createMATemplateTagsHierarchy("Set pieces"); });
  auto corner = run([&] {
    return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list.id, list.id, 0s, 0s, tagOf("Corner"));
  });
  const Tsid cornerTag = corner.videoCutTags.at(0).id;
  auto stored = [&] {
    for (const auto& l : run([&] { return templates->getAllTemplateMATagsHierarchies(); })) {
      for (const auto& h : l.videoCutTagHierarchies) {
        for (const auto& t : h.videoCutTags) {
          if (t.id == cornerTag) return t;
        }
      }
    }
    throw std::runtime_error("the corner tag is gone");
  };
  auto project = newProject();
  open(project.id);
  struct Ending {
    const char* how;
    std::string field;
    char typed;
    std::chrono::seconds pre, post;
  };
  for (const auto& ending : {Ending{"enter", R::preKey(cornerTag), '5', 5s, 0s},
                             Ending{"back", R::postKey(cornerTag), '9', 5s, 9s}}) {
    SCOPED_TRACE(ending.how);
    // The list shown again after a stored change may put a new row in place of the one pressed, which then takes no
    // press: the row is pressed again only when it is a new one.
    Gtk::Widget* pressedRow = nullptr;
    ASSERT_TRUE(until([&] {
      auto* options = keyed(window, R::optionsKey(cornerTag));
      if (options && options->get_mapped()) return true;
      auto* row = keyed(window, W::rowKey(list.id));
      if (row && row != pressedRow && row->get_mapped() && row->get_allocated_width() > 1) {
        pressedRow = row;
        pressKeyed(W::rowKey(list.id));
      }
      return false;
    }));
    press(button(R::optionsKey(cornerTag)));
    press(menuEntry(cornerTag, R::editKey(cornerTag)));
    Gtk::Entry* field = nullptr;
    ASSERT_TRUE(until([&] {
      field = dynamic_cast<Gtk::Entry*>(keyed(window, ending.field));
      return field && field->get_mapped();
    }));
    settled(*field);
    field->grab_focus();
    ASSERT_TRUE(until([&] { return field->has_focus(); }));
    field->set_position(-1);
    ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(ending.typed)));
    ASSERT_TRUE(until([&] { return field->get_text() == std::string(1, ending.typed); })) << field->get_text();
    if (std::string(ending.how) == "enter") {
      ut::pressKey(window, GDK_KEY_Return);
    } else {
      press(button(MATagHierarchyDetailsWidget::kBackKey));
    }
    ASSERT_TRUE(until([&] {
      auto now = stored();
      return now.preTime == ending.pre && now.postTime == ending.post;
    })) << "pre " << stored().preTime.count() << ", post " << stored().postTime.count();
    if (std::string(ending.how) == "enter") {
      // The row leaves its form.
      ASSERT_TRUE(until([&] { return dynamic_cast<Gtk::Label*>(keyed(window, R::preKey(cornerTag))) != nullptr; }));
      press(button(MATagHierarchyDetailsWidget::kBackKey));
    }
    ASSERT_TRUE(until([&] { return keyed(window, W::rowKey(list.id)) && keyed(window, W::rowKey(list.id))->get_mapped(); }));
  }
}

// In a project's list the switch works on a tag with sub-tags and sends only the flag.
TEST_F(DashboardTagsTab, AProjectListSwitchesAllowCutsOfATagWithSubTags) {
  using R = VideoCutTagItem;
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Drills"); });
  auto root = run([&] {
    return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, base.id, base.id, 5s, 3s, tagOf("Attack"));
  });
  run([&] {
    return templates->addVideoCutTag(std::nullopt, base.id, 0, root.videoCutTags.at(0).id, 0s, 0s, tagOf("Cross"),
                                     root.tagHierarchy.artifactCoordinateId, root.id);
  });
  auto project = newProject();
  auto projectList = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, base.id); });
  open(project.id);
  // A project with a list opens it.
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && openList().id == projectList.id; }));
  auto storedRoot = [&] {
    auto list = run([&] { return ma->projectTags()->getMAProjectHierarchyByProjectId(project.id); });
    for (const auto& h : list->videoCutTagHierarchies) {
      for (const auto& t : h.videoCutTags) {
        if (t.tag.displayName == "Attack") return t;
      }
    }
    throw std::runtime_error("no root");
  };
  const auto before = storedRoot();
  ASSERT_TRUE(until([&] { return keyed(window, R::optionsKey(before.id)) != nullptr; }));
  press(button(R::optionsKey(before.id)));
  auto& allow = menuEntry(before.id, R::allowCutsKey(before.id));
  EXPECT_TRUE(allow.get_sensitive());
  press(allow);
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::editedVideoCutTag; }));
  auto after = storedRoot();
  EXPECT_NE(after.allowCuts, before.allowCuts);
  EXPECT_EQ(after.preTime, 3s) << "only the flag changes";
  EXPECT_EQ(after.postTime, 5s);
}


// The tab lies on the module's dark page: the lists of hierarchies are no light panel on it.
// Opened, the tab stands on its lists at once: its editor is not the page shown first, to fade into the lists once
// the first state arrives.
TEST_F(DashboardTagsTab, TheTabOpensOnItsListsWithoutShowingTheEditorFirst) {
  auto project = newProject();
  bloc = std::make_shared<MATagsBloc>(ma, ma->projectTags(), ma->templateTags(), project.id);
  tab = Gtk::make_managed<W>(bloc, false, [](Tsid) {}, [] {}, [](std::string, std::string) {
    return Future<bool>::value(true);
  });
  show(tab);
  Gtk::Stack* stack = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (!stack) stack = dynamic_cast<Gtk::Stack*>(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w); c && !stack)
      for (auto* child : c->get_children()) find(*child);
  };
  find(*tab);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->get_visible_child_name(), "lists");
  bloc->send(LoadTagHierarchies{});
  ASSERT_TRUE(until([&] { return bloc->state().model.loadStatus() == MATagsLoadStatus::ready; }));
  EXPECT_EQ(stack->get_visible_child_name(), "lists");
  EXPECT_FALSE(stack->get_transition_running());
}

TEST_F(DashboardTagsTab, TheHierarchiesListLiesOnTheDarkPage) {
  auto templates = ma->templateTags();
  auto only = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); });
  auto project = newProject();
  const std::uint32_t page = core::altTheme().pageBackground.value & 0xFFFFFFu;
  // Under the dark theme, as the workspace shows it.
  core::applyAltTheme(GTK_WIDGET(window.gobj()));
  platform::ui::setBackgroundColor(window, core::altTheme().pageBackground.value);
  open(project.id);
  ASSERT_TRUE(until([&] { return keyed(window, W::rowKey(only.id)) != nullptr; }));
  Gtk::Widget* list = keyed(window, W::rowKey(only.id));
  while (list && !dynamic_cast<Gtk::ListBox*>(list)) list = list->get_parent();
  ASSERT_NE(list, nullptr);
  settled(*list);
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-dashboard-tags-page.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  int x = 0, y = 0;
  // The list's ground at its right end, above the first row's content.
  list->translate_coordinates(window, list->get_allocated_width() - 4, 3, x, y);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  auto ground = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot) +
                                                        y * cairo_image_surface_get_stride(shot) + x * 4) & 0xFFFFFFu;
  cairo_surface_destroy(shot);
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 16) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(ground, page)) << "the list's ground is " << std::hex << ground << " on the page's " << page;
  // The list's entry, its name and its count of tags, reads on that ground.
  EXPECT_GE(bestContrastIn(png, *keyed(window, W::rowKey(only.id))), 4.5);
}


// Folding a row turns its arrow a quarter back and fades its sub-rows out over 150 ms, keeping the same rows for
// the next unfolding; the new sub-tag's row fades in and, once left, fades out before it goes.
TEST_F(DashboardTagsTab, ARowFoldsItsSubRowsWithATurningArrowAndKeepsThem) {
  auto tagOf = [](std::int64_t id, const std::string& name) {
    VideoCutTagDto t;
    t.id = Tsid(id);
    t.tag.id = Tsid(id * 10);
    t.tag.displayName = name;
    return t;
  };
  using Node = persistence::TreeNode<VideoCutTagDto>;
  auto root = std::make_shared<Node>(tagOf(1, "attack"), std::vector<persistence::TreeNodePtr<VideoCutTagDto>>{
                                                              Node::init(tagOf(2, "cross")), Node::init(tagOf(3, "shot"))});
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  auto controller = std::make_shared<VideoCutTagItemController>();
  VideoCutTagItem::Options options;
  options.node = root;
  options.videoCutTagHierarchyId = Tsid(7);
  options.controller = controller;
  options.clock = clock;
  auto* row = Gtk::make_managed<VideoCutTagItem>(std::move(options));
  show(row);
  ASSERT_TRUE(until([&] { return row->subRows().get_mapped(); }));
  const auto rowsBefore = row->subRows().get_children();
  ASSERT_EQ(rowsBefore.size(), 2u);
  EXPECT_DOUBLE_EQ(row->arrowTurn(), 1);

  controller->collapse();
  clock->pump();  // the animation's first frame fixes its start
  clock->advance(75);
  EXPECT_GT(row->arrowTurn(), 0.2);
  EXPECT_LT(row->arrowTurn(), 0.8);
  EXPECT_GT(row->subRows().get_opacity(), 0.2);
  EXPECT_LT(row->subRows().get_opacity(), 0.8);
  EXPECT_TRUE(row->subRows().get_visible()) << "the rows stay while they fade";
  clock->advance(100);
  EXPECT_DOUBLE_EQ(row->arrowTurn(), 0);
  EXPECT_FALSE(row->subRows().get_visible());

  controller->expand();
  EXPECT_TRUE(row->subRows().get_visible());
  clock->advance(200);
  EXPECT_DOUBLE_EQ(row->arrowTurn(), 1);
  EXPECT_DOUBLE_EQ(row->subRows().get_opacity(), 1);
  EXPECT_EQ(row->subRows().get_children(), rowsBefore) << "unfolding made new rows";

  // The add button opens the new sub-tag's row, faded in; leaving it empty fades it out before it goes.
  auto* add = dynamic_cast<Gtk::Button*>(keyed(window, VideoCutTagItem::addSubKey(Tsid(1))));
  ASSERT_NE(add, nullptr);
  press(*add);
  ASSERT_TRUE(until([&] { return row->newSubTagRow() != nullptr; }));
  EXPECT_EQ(row->mode(), VideoCutTagItemMode::addingSubTag);
  EXPECT_LT(row->newSubTagRowOpacity(), 1);
  clock->advance(200);
  EXPECT_DOUBLE_EQ(row->newSubTagRowOpacity(), 1);
  row->newSubTagRow()->tappedOutside();
  ASSERT_TRUE(until([&] { return row->mode() == VideoCutTagItemMode::list; }));
  EXPECT_NE(row->newSubTagRow(), nullptr) << "the left row went before it faded";
  clock->advance(200);
  EXPECT_EQ(row->newSubTagRow(), nullptr);
  EXPECT_EQ(row->subRows().get_children(), rowsBefore);
}

}  // namespace
}  // namespace veltra::match_analysis
