// The cuts library in a real window over an open project: cuts along the tag list, the empty view, every row
// action reaching the workspace's container (play, star, selection with the draft card, tag association through
// the tag menu, rename, delete after confirmation), and the draft's cuts deleted together.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <filesystem>
#include <functional>

#include "workspace_window.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/match_analysis/project_management/cuts_library_view.h"
#include "veltra/match_analysis/project_management/videos_library.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;

class CutsLibraryView : public testing::WorkspaceWindow {
 protected:
  Gtk::Widget* anywhere(const std::string& key) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible()) {
        if (auto* found = keyed(*w, key)) return found;
      }
    }
    return nullptr;
  }
  Tsid tagNamed(const std::string& name) {
    for (const auto& h : model().hierarchy()->videoCutTagHierarchies) {
      for (const auto& t : h.videoCutTags) {
        if (t.tag.displayName == name) return t.id;
      }
    }
    ADD_FAILURE() << "no tag " << name;
    return Tsid(0);
  }
  PlayableVideoCutPtr cutNamed(const std::string& name) {
    for (const auto& c : model().videoCutsList()) {
      if (c->videoCut.name == name) return c;
    }
    return nullptr;
  }
  Gtk::Widget* rowOf(const std::string& name) {
    auto c = cutNamed(name);
    return c ? keyed(*library, "cuts_library_cut_" + c->videoCut.id.toString()) : nullptr;
  }
  Gtk::Widget* inRow(const std::string& name, const std::string& key) {
    auto* row = rowOf(name);
    return row ? keyed(*row, key) : nullptr;
  }
  void press(Gtk::Widget* w) {
    ASSERT_NE(w, nullptr);
    platform::async::Loop::Scope scope(host.loop);
    if (auto* b = dynamic_cast<Gtk::Button*>(w)) {
      b->clicked();
    } else {
      // The pointer aims at where the row is drawn: laid out and no longer moving (a new cut rebuilds the list).
      turn([&] { return w->get_mapped() && w->get_allocated_width() > 1; }, "the row laid out");
      settled(*w);
      ut::click(*w);
    }
    ut::drain();
  }
  void addCut(const std::string& name, std::optional<std::string> tag, Duration start) {
    auto e = cutAt(start, start + 2s);
    if (tag) e.videoCutTagId = tagNamed(*tag);
    auto before = model().videoCuts().size();
    send(e);
    turn([&] { return model().videoCuts().size() == before + 1; }, "the new cut");
    auto added = model().videoCutsList().back();
    EditVideoCutName rename;
    rename.name = name;
    rename.videoCut = added;
    send(rename);
    turn([&] { return cutNamed(name) != nullptr; }, "the cut's name");
  }
  bool libraryShows(const std::string& text) { return ut::showsText(*library, text); }
  // The library of a project with its tag list, shown on the workspace's dark page or on a plain one; its
  // animations on the given clock.
  void showLibrary(bool darkPage, std::shared_ptr<platform::ui::FrameClock> clock = nullptr) {
    openWithTagList();
    {
      platform::async::Loop::Scope scope(host.loop);
      library = new CutsLibrary(bloc, nullptr, {}, nullptr, std::move(clock));
    }
    if (darkPage) core::applyAltTheme(GTK_WIDGET(library->gobj()));
    owned.reset(library);
    show(library);
  }
  CutsLibrary* library = nullptr;
};

// On the workspace's dark page a cut's options button shows its symbol at a contrast of 3 or more against the row:
// a symbol in the toolkit's own dark text colour was all but invisible there.
TEST_F(CutsLibraryView, TheRowsSymbolsStandOutOnTheDarkPage) {
  showLibrary(true);
  addCut("Loose", std::nullopt, 2s);
  turn([&] { return inRow("Loose", "cuts_library_cut_options") &&
                    inRow("Loose", "cuts_library_cut_options")->get_allocated_width() > 4; },
       "the row's options");
  ut::drain();
  auto shot = (fs::temp_directory_path() / ("cuts-library-dark-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  ut::PngPixels pixels(shot);
  ASSERT_TRUE(pixels.ok());
  auto* options = inRow("Loose", "cuts_library_cut_options");
  int x0 = 0, y0 = 0;
  options->translate_coordinates(window, 0, 0, x0, y0);
  std::map<std::uint32_t, int> counts;
  for (int y = y0; y < y0 + options->get_allocated_height(); ++y)
    for (int x = x0; x < x0 + options->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
  auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  double best = 1;
  for (auto& [colour, n] : counts) best = std::max(best, ut::contrastRatio(colour, ground->first));
  EXPECT_GE(best, 3.0) << std::hex << "ground " << ground->first;
}

// On the dark page the library's menus are dark menus in the theme's menu style, not the toolkit's light pop-overs.
TEST_F(CutsLibraryView, TheLibrarysMenusAreDarkMenusInTheThemesMenuStyle) {
  showLibrary(true);
  addCut("Goal one", "Goal", 2s);
  addCut("Loose", std::nullopt, 6s);
  turn([&] { return rowOf("Loose") && rowOf("Loose")->get_mapped() && rowOf("Goal one"); }, "the rows");
  // Pop-overs are not children of the library: the entry is looked up among everything the window shows.
  auto shown = [&](const std::string& key) {
    Gtk::Widget* found = nullptr;
    ut::eachMapped(window, [&](Gtk::Widget& w) {
      if (!found && w.get_name() == key) found = &w;
    });
    return found;
  };
  const core::MenuStyle expected = core::menuStyle(core::ThemeContext(core::altTheme()));
  struct Case {
    const char* what;
    std::function<Gtk::Widget*()> opener;
    const char* firstEntry;
  };
  const std::vector<Case> cases{
      {"watch", [&] { return keyed(*library, "cuts_library_watch"); }, "cuts_library_watch_favorites"},
      {"options", [&] { return inRow("Loose", "cuts_library_cut_options"); }, "cuts_library_edit_name"},
      {"play", [&] { return keyed(*library, "cuts_library_play"); }, "cuts_library_play_favorites"},
      // The tag menu that "Associate tag" opens from a cut's options.
      {"tags",
       [&]() -> Gtk::Widget* {
         press(inRow("Loose", "cuts_library_cut_options"));
         turn([&] { return shown("cuts_library_associate_tag") &&
                           shown("cuts_library_associate_tag")->get_allocated_height() > 1; }, "the options");
         return shown("cuts_library_associate_tag");
       },
       "ma_tags_menu_entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    press(c.opener());
    turn([&] { return shown(c.firstEntry) && shown(c.firstEntry)->get_allocated_height() > 1; }, c.what);
    Gtk::Widget& entry = *shown(c.firstEntry);
    auto* menu = dynamic_cast<Gtk::Popover*>(entry.get_ancestor(GTK_TYPE_POPOVER));
    ASSERT_NE(menu, nullptr);
    core::testing::expectMenuStyle(*menu, entry, expected, std::string("ma-cuts-library-") + c.what);

    menu->popdown();
    turn([&] { return !menu->get_mapped(); }, "the menu closed");
  }
}

// The library is built again on every state; it comes back where it was scrolled to, and a new one over the
// screen's offsets opens there too.
TEST_F(CutsLibraryView, TheLibraryKeepsItsScrollPositionAcrossNewCutsAndANewLibrary) {
  window.set_default_size(420, 300);
  openWithTagList();
  auto offsets = std::make_shared<LibraryScrollOffsets>();
  {
    platform::async::Loop::Scope scope(host.loop);
    library = new CutsLibrary(bloc, nullptr, {}, offsets);
  }
  owned.reset(library);
  show(library);
  for (int i = 0; i < 8; ++i) addCut("Cut " + std::to_string(i), i % 2 ? std::optional<std::string>("Goal") : std::nullopt, std::chrono::seconds(2 + 3 * i));
  auto adjustment = [&] {
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(keyed(*library, "cuts_library_list"));
    return scroll ? scroll->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
  };
  auto end = [&] { return adjustment()->get_upper() - adjustment()->get_page_size(); };
  turn([&] { return adjustment() && adjustment()->get_page_size() > 0 && end() > 60; }, "rows taller than the panel");
  double at = std::floor(end() / 2);
  adjustment()->set_value(at);
  EXPECT_DOUBLE_EQ(offsets->offset("cuts-library"), at);

  // A cut made meanwhile builds the list again, where it was.
  addCut("Late", std::nullopt, 40s);
  turn([&] { return rowOf("Late") && adjustment() && adjustment()->get_page_size() > 0; }, "the list with the new cut");
  ut::drain();
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), at);

  // A new library over the same offsets (the old one destroyed in its window).
  owned.reset();
  page = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    library = new CutsLibrary(bloc, nullptr, {}, offsets);
  }
  owned.reset(library);
  show(library);
  turn([&] { return adjustment() && adjustment()->get_page_size() > 0 && end() > 60; }, "the new library laid out");
  ut::drain();
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), at);
}

TEST_F(CutsLibraryView, CutsFollowTheTagListAndEveryRowActionIsAnEventOfTheWorkspace) {
  showLibrary(false);
  turn([&] { return keyed(*library, "cuts_library_no_cuts") && keyed(*library, "cuts_library_no_cuts")->get_mapped(); },
       "the empty library");
  EXPECT_TRUE(libraryShows("Cuts Library"));
  EXPECT_TRUE(libraryShows("No cuts"));
  EXPECT_TRUE(libraryShows("You haven't made any cuts in the project yet"));
  EXPECT_EQ(keyed(*library, "cuts_library_play"), nullptr) << "no play button without cuts";
  EXPECT_EQ(keyed(*library, "workspace_panel_collapse"), nullptr) << "outside the side panel nothing to collapse";

  addCut("Goal one", "Goal", 2s);
  addCut("Shot one", "Shot", 6s);
  addCut("Loose", std::nullopt, 10s);
  turn([&] { return rowOf("Loose") && rowOf("Loose")->get_mapped() && rowOf("Shot one"); }, "the rows");
  EXPECT_TRUE(libraryShows("Others"));
  EXPECT_FALSE(libraryShows("Teams")) << "no cut has a team";
  EXPECT_FALSE(libraryShows("Players"));
  for (const char* text : {"Goal", "Attack", "Shot", "No tag", "Goal one", "Shot one", "Loose"}) {
    EXPECT_TRUE(libraryShows(text)) << text;
  }
  EXPECT_FALSE(libraryShows("Press")) << "a tag without cuts has no row";

  // A tap on a row plays the cut; its symbol is marked while it is the stage's playable.
  press(rowOf("Shot one"));
  turn([&] { return inRow("Shot one", "cuts_library_cut_playing") != nullptr; }, "the playing cut marked");
  EXPECT_EQ(inRow("Loose", "cuts_library_cut_playing"), nullptr);
  auto current = std::dynamic_pointer_cast<const PlayableVideoCut>(model().currentVideo());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->videoCut.name, "Shot one");

  // The star stores the favourite flag; the selection box fills the draft, whose card counts it.
  press(inRow("Goal one", "cuts_library_cut_star"));
  turn([&] { return cutNamed("Goal one")->videoCut.favorite; }, "the favourite stored");
  // A favourite's star is drawn filled, the others hollow.
  turn([&] { return inRow("Goal one", "filled") != nullptr; }, "the filled star");
  EXPECT_EQ(inRow("Loose", "filled"), nullptr);
  EXPECT_NE(inRow("Loose", "outlined"), nullptr);
  EXPECT_FALSE(keyed(*library, "cuts_library_draft"));
  press(inRow("Goal one", "cuts_library_cut_selected"));
  turn([&] { return keyed(*library, "cuts_library_draft_count") != nullptr; }, "the draft card");
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(keyed(*library, "cuts_library_draft_count"))->get_text(), "1 video selected");
  press(inRow("Loose", "cuts_library_cut_selected"));
  turn([&] { return model().selectedToPresentationDraft().size() == 2 && keyed(*library, "cuts_library_draft_count") &&
                    dynamic_cast<Gtk::Label*>(keyed(*library, "cuts_library_draft_count"))->get_text() ==
                        "2 videos selected"; },
       "two in the draft");

  // Options: a tagged cut can drop its tag; an untagged one is given one through the tag menu.
  auto shotId = cutNamed("Shot one")->videoCut.id;
  press(inRow("Shot one", "cuts_library_cut_options"));
  turn([&] { return library->optionsMenuOf(shotId) && library->optionsMenuOf(shotId)->get_mapped(); }, "the options");
  EXPECT_NE(keyed(*library->optionsMenuOf(shotId), "cuts_library_disassociate_tag"), nullptr);
  EXPECT_NE(keyed(*library->optionsMenuOf(shotId), "cuts_library_edit_cut_picture"), nullptr)
      << "Edit cut shows the module's picture";
  auto looseId = cutNamed("Loose")->videoCut.id;
  press(inRow("Loose", "cuts_library_cut_options"));
  turn([&] { return library->optionsMenuOf(looseId) && library->optionsMenuOf(looseId)->get_mapped(); },
       "the untagged cut's options");
  EXPECT_EQ(keyed(*library->optionsMenuOf(looseId), "cuts_library_disassociate_tag"), nullptr);
  // The row's own controls did what they do and nothing else: the cut that plays is still the one tapped.
  auto stillPlaying = std::dynamic_pointer_cast<const PlayableVideoCut>(model().currentVideo());
  ASSERT_TRUE(stillPlaying);
  EXPECT_EQ(stillPlaying->videoCut.name, "Shot one") << "a star, a selection box or the options played their cut";
  press(keyed(*library->optionsMenuOf(looseId), "cuts_library_associate_tag"));
  auto* tagMenu = library->tagMenuOf(looseId);
  ASSERT_NE(tagMenu, nullptr);
  turn([&] { return tagMenu->get_mapped(); }, "the tag menu");
  Gtk::Widget* press_ = nullptr;
  auto columns = tagMenu->columns();
  for (auto* e : columns.at(0)) {
    if (tagMenu->tagOf(*e)->tag.displayName == "Press") press_ = e;
  }
  ASSERT_NE(press_, nullptr);
  turn([&] { return press_->get_allocated_width() > 1; }, "the menu laid out");
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::click(*press_);
  }
  turn([&] { return cutNamed("Loose")->videoCut.videoCutTagId == tagNamed("Press"); }, "the cut under Press");
  turn([&] { return libraryShows("Press") && rowOf("Loose"); }, "the row under its new tag");
  EXPECT_FALSE(libraryShows("No tag")) << "nothing is left without a tag";

  // Rename: the dialog refuses a short name and sends a good one as typed.
  auto goalId = cutNamed("Goal one")->videoCut.id;
  press(inRow("Goal one", "cuts_library_cut_options"));
  turn([&] { return library->optionsMenuOf(goalId) && library->optionsMenuOf(goalId)->get_mapped(); }, "options");
  press(keyed(*library->optionsMenuOf(goalId), "cuts_library_edit_name"));
  Gtk::Entry* field = nullptr;
  turn([&] { return (field = dynamic_cast<Gtk::Entry*>(anywhere("generic_input_field_0"))) && field->get_mapped(); },
       "the rename dialog");
  EXPECT_EQ(field->get_text(), "Goal one");
  auto* save = anywhere("generic_input_confirm");
  ASSERT_NE(save, nullptr);
  field->set_text(" ab ");
  ut::drain();
  EXPECT_FALSE(save->get_sensitive()) << "two letters are too few";
  field->set_text(" Top goal ");
  ut::drain();
  ASSERT_TRUE(save->get_sensitive());
  press(save);
  turn([&] { return cutNamed("Top goal") != nullptr || cutNamed(" Top goal ") != nullptr; }, "the new name");

  auto shot = (fs::temp_directory_path() / ("cuts-library-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 20);

  // Delete: the draft's two cuts go together after the confirmation; a cancel keeps them.
  for (const char* answer : {"cuts_library_delete_cancel", "cuts_library_delete_confirm"}) {
    {
      platform::async::Loop::Scope scope(host.loop);
      library->deleteDraftCuts();
    }
    Gtk::Widget* button = nullptr;
    turn([&] { return (button = anywhere(answer)) && button->get_mapped(); }, answer);
    auto* message = dynamic_cast<Gtk::Label*>(anywhere("confirm_dialog_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->get_text().find("Loose"), std::string::npos) << message->get_text();
    press(button);
    if (std::string(answer) == "cuts_library_delete_cancel") {
      settle();
      EXPECT_EQ(model().videoCuts().size(), 3u);
    } else {
      turn([&] { return model().videoCuts().size() == 1; }, "the draft's cuts deleted");
    }
  }
  EXPECT_EQ(storedCuts(project.id).size(), 1u);
  EXPECT_EQ(storedCuts(project.id)[0].name, "Shot one");
}

// A tag row folds in place: its arrow turns back a quarter and its cuts fade out over 150 ms, then take no room;
// unfolded, the same rows turn and fade in again. Nothing of the library is rebuilt for it.
TEST_F(CutsLibraryView, ARowFoldsInPlaceWithATurningArrowAndFadingCuts) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  showLibrary(false, clock);
  addCut("Goal one", "Goal", 2s);
  turn([&] { return rowOf("Goal one") && rowOf("Goal one")->get_mapped(); }, "the cut's row");
  auto* row = rowOf("Goal one");
  CutsLibraryFold* fold = nullptr;
  for (auto* w = row->get_parent(); w && !fold; w = w->get_parent()) fold = dynamic_cast<CutsLibraryFold*>(w);
  ASSERT_NE(fold, nullptr);
  ASSERT_TRUE(fold->expanded()) << "tag rows start open";
  EXPECT_DOUBLE_EQ(fold->arrowTurn(), 1.0);
  for (bool folding : {true, false}) {
    SCOPED_TRACE(folding ? "folding" : "unfolding");
    press(&fold->header());
    EXPECT_EQ(fold->expanded(), !folding);
    clock->pump();  // the first frame fixes the start
    clock->advance(75);
    EXPECT_NEAR(fold->arrowTurn(), 0.5, 0.15) << "half turned";
    EXPECT_NEAR(fold->rows().get_opacity(), 0.5, 0.15) << "half faded";
    EXPECT_TRUE(fold->rows().get_visible()) << "still fading";
    clock->advance(100);
    EXPECT_DOUBLE_EQ(fold->arrowTurn(), folding ? 0.0 : 1.0);
    EXPECT_DOUBLE_EQ(fold->rows().get_opacity(), folding ? 0.0 : 1.0);
    EXPECT_EQ(fold->rows().get_visible(), !folding);
    EXPECT_EQ(rowOf("Goal one"), row) << "the same row, not a rebuilt one";
  }
  turn([&] { return row->get_mapped(); }, "the row shown again");
}

// A tag row's name shows its whole text as a tooltip only after the pointer has rested on it for a second; leaving
// before then shows none, and leaving takes a shown one away.
TEST_F(CutsLibraryView, ATagRowsNameShowsItsTooltipAfterASecondOfHovering) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  showLibrary(false, clock);
  addCut("Goal one", "Goal", 2s);
  turn([&] { return rowOf("Goal one") && rowOf("Goal one")->get_mapped(); }, "the cut's row");
  auto* area = keyed(*library, "cuts_library_tag_name_area");
  ASSERT_NE(area, nullptr);
  auto* name = dynamic_cast<Gtk::Label*>(keyed(*area, "cuts_library_tag_name"));
  ASSERT_NE(name, nullptr);
  const std::string text = name->get_text();
  ASSERT_FALSE(text.empty());
  auto cross = [&](GdkEventType type) {
    GdkEvent* e = gdk_event_new(type);
    e->crossing.window = GDK_WINDOW(g_object_ref(area->get_window()->gobj()));
    e->crossing.detail = GDK_NOTIFY_NONLINEAR;
    e->crossing.mode = GDK_CROSSING_NORMAL;
    gtk_widget_event(GTK_WIDGET(area->gobj()), e);
    gdk_event_free(e);
  };
  EXPECT_FALSE(name->get_has_tooltip()) << "no tooltip before any hovering";
  cross(GDK_ENTER_NOTIFY);
  clock->advance(CutsLibrary::kTooltipDelayMs - 100);
  EXPECT_FALSE(name->get_has_tooltip()) << "not before a second";
  cross(GDK_LEAVE_NOTIFY);
  clock->advance(500);
  EXPECT_FALSE(name->get_has_tooltip()) << "left before the second was up";
  cross(GDK_ENTER_NOTIFY);
  clock->advance(CutsLibrary::kTooltipDelayMs + 20);
  EXPECT_TRUE(name->get_has_tooltip());
  EXPECT_EQ(name->get_tooltip_text(), text);
  cross(GDK_LEAVE_NOTIFY);
  EXPECT_FALSE(name->get_has_tooltip());
}

// GObject's complaints (a wrapper let go of an object already freed), counted from the first call on; every message
// still goes on to the default writer.
int& cutsLibraryObjectComplaints() {
  static int count = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
          for (gsize i = 0; i < n; ++i) {
            if (std::string(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
                std::string(static_cast<const char*>(fields[i].value)) == "GLib-GObject") {
              ++count;
            }
          }
          return g_log_writer_default(level, fields, n, nullptr);
        },
        nullptr, nullptr);
  });
  return count;
}

// Leaving a project takes the library away with every menu it made (the play menu, the draft's watch menu, a row's
// options with their tag menu): its owner deletes it, or the toolkit destroys it with the page around it, which
// takes the rows and their menus before the library's own destructor runs.
TEST_F(CutsLibraryView, TheLibraryGoesWithEveryMenuItOpened) {
  openWithTagList();
  for (bool withItsPage : {true, false}) {
    SCOPED_TRACE(withItsPage ? "destroyed with its page" : "deleted by its owner");
    auto* around = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
    {
      platform::async::Loop::Scope scope(host.loop);
      library = Gtk::make_managed<CutsLibrary>(bloc);
    }
    around->pack_start(*library, true, true);
    owned.reset(around);
    show(around);
    if (model().videoCuts().empty()) {
      addCut("Goal one", "Goal", 2s);
      addCut("Loose", std::nullopt, 6s);
    }
    turn([&] { return rowOf("Loose") && rowOf("Loose")->get_mapped(); }, "the rows");
    press(inRow("Loose", "cuts_library_cut_selected"));
    turn([&] { return keyed(*library, "cuts_library_draft_count") != nullptr; }, "the draft card");
    press(keyed(*library, "cuts_library_play"));
    auto looseId = cutNamed("Loose")->videoCut.id;
    // Opened twice: the second menu takes the first one's place.
    for (int i = 0; i < 2; ++i) {
      press(inRow("Loose", "cuts_library_cut_options"));
      turn([&] { return library->optionsMenuOf(looseId) && library->optionsMenuOf(looseId)->get_mapped(); },
           "the options");
    }
    press(keyed(*library->optionsMenuOf(looseId), "cuts_library_associate_tag"));
    ASSERT_NE(library->tagMenuOf(looseId), nullptr);
    turn([&] { return library->tagMenuOf(looseId)->get_mapped(); }, "the tag menu");
    // Unticked again, so the next round starts from an empty draft.
    press(inRow("Loose", "cuts_library_cut_selected"));
    turn([&] { return model().selectedToPresentationDraft().empty(); }, "the draft emptied");

    int before = cutsLibraryObjectComplaints();
    if (withItsPage) {
      owned.reset();
    } else {
      delete library;
      owned.reset();
    }
    page = nullptr;
    library = nullptr;
    ut::drain();
    EXPECT_EQ(cutsLibraryObjectComplaints(), before) << "a menu was released after the toolkit had freed it";
  }
}

}  // namespace
}  // namespace veltra::match_analysis
