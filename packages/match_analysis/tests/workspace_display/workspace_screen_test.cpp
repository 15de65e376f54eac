// The open project's screen in a real window: the stage follows the container (the player for the playing file),
// the rail and the side panel follow the menus, and a file that cannot be played, one table of bad files, gives
// the video-error stage with nothing stored changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <glib.h>
#include <gtkmm/button.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <iostream>

#include "workspace_window.h"
#include "veltra/match_analysis/testing/made_clips.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "annotate_video_cut/views/annotate_video_cut_widget.h"
#include "veltra/match_analysis/annotate_video_cut/annotate_video_cut_view.h"
#include "veltra/match_analysis/project_management/cuts_library_view.h"
#include "veltra/match_analysis/project_management/workspace_player_view.h"
#include "veltra/match_analysis/project_management/edit_video_cut_view.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/match_analysis/project_management/workspace_view.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;

class WorkspaceScreen : public testing::WorkspaceWindow {
 protected:
  // The pixel size a label's text is drawn at: its style's font, with the size of any span its markup gives.
  static double shownPixels(Gtk::Label& label) {
    auto style = label.get_style_context();
    Pango::FontDescription font = style->get_font(style->get_state());
    if (auto* layout = label.get_layout()->gobj()) {
      if (auto* attributes = pango_layout_get_attributes(layout)) {
        PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
        double scale = 1;
        if (auto* scaled = pango_attr_iterator_get(it, PANGO_ATTR_SCALE)) scale = reinterpret_cast<PangoAttrFloat*>(scaled)->value;
        if (auto* sized = pango_attr_iterator_get(it, PANGO_ATTR_SIZE)) font.set_size(reinterpret_cast<PangoAttrInt*>(sized)->value);
        pango_attr_iterator_destroy(it);
        font.set_size(static_cast<int>(font.get_size() * scale));
      }
    }
    // The style's pixels come back as points at the screen's 96 dots per inch.
    return font.get_size() / double(PANGO_SCALE) * (font.get_size_is_absolute() ? 1.0 : 96.0 / 72.0);
  }
  // The first label under `root` showing exactly `text`, outside buttons.
  static Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
    if (dynamic_cast<Gtk::Button*>(&root)) return nullptr;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) return label;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (auto* child : container->get_children())
        if (auto* found = labelShowing(*child, text)) return found;
    }
    return nullptr;
  }
  MAProjectManagementView* openScreen() {
    MAProjectManagementView* view = nullptr;
    {
      platform::async::Loop::Scope scope(host.loop);
      view = new MAProjectManagementView(bloc);
    }
    owned.reset(view);
    show(view);
    return view;
  }
  // Under the window's shortcut provider, with the window's broker: the workspace's keys act.
  MAProjectManagementView* openScreenWithKeys() {
    MAProjectManagementView* view = nullptr;
    {
      platform::async::Loop::Scope scope(host.loop);
      view = new MAProjectManagementView(bloc, host.broker);
    }
    showWithShortcuts(view);
    return view;
  }
  void key(guint keyval, GdkModifierType modifiers = GdkModifierType(0)) {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(window, keyval, modifiers);
  }
  WorkspaceVideoStage* videoStage(MAProjectManagementView& view) {
    return dynamic_cast<WorkspaceVideoStage*>(view.stage());
  }
  void press(Gtk::Widget* w) {
    ASSERT_NE(w, nullptr);
    platform::async::Loop::Scope scope(host.loop);
    dynamic_cast<Gtk::Button*>(w)->clicked();
    ut::drain();
  }
};

// The criticals and warnings the toolkit and its object system report while it lives: a widget freed twice or
// used after it went shows here first, long before anything crashes.
class ToolkitComplaints {
 public:
  ToolkitComplaints() {
    for (const char* domain : kDomains) {
      handlers_.push_back(g_log_set_handler(
          domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
          [](const gchar* from, GLogLevelFlags level, const gchar* message, gpointer self) {
            static_cast<ToolkitComplaints*>(self)->heard_.push_back(
                std::string(from) + ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ") + message);
          },
          this));
    }
  }
  ~ToolkitComplaints() {
    for (std::size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(kDomains[i], handlers_[i]);
  }
  ToolkitComplaints(const ToolkitComplaints&) = delete;
  ToolkitComplaints& operator=(const ToolkitComplaints&) = delete;
  const std::vector<std::string>& heard() const { return heard_; }
  std::string text() const {
    std::string all;
    for (const auto& line : heard_) all += line + "\n";
    return all;
  }

 private:
  static constexpr const char* kDomains[] = {"GLib-GObject", "Gtk"};
  std::vector<guint> handlers_;
  std::vector<std::string> heard_;
};

TEST_F(WorkspaceScreen, TheStagePlaysTheOpenFileAndTheRailOpensTheLibraries) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=5"));
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* player = videoStage(*view)->player();
  ASSERT_NE(player, nullptr);
  turn([&] { return player->get_mapped() && videoStage(*view)->videoPlayer()->snapshot() != nullptr; }, "a frame");
  EXPECT_EQ(videoStage(*view)->videoPlayer()->value().volume, 0.0) << "every video starts muted";

  // The first playback opens the rail with the videos library; the rail's toggle closes both.
  auto* rail = keyed(*view, "workspace_rail");
  auto* side = keyed(*view, "workspace_side_panel");
  ASSERT_TRUE(rail && side);
  turn([&] { return rail->get_visible() && view->menus().sidePanel().isShowing(SidePanelItem::videosLibrary); },
       "the videos library of the first playback");
  EXPECT_EQ(view->railToggle().get_tooltip_text(), "Close menu");
  // A library's header is a band 84 high whose title is as large as a title.
  auto headerOf = [&](const char* key) {
    SCOPED_TRACE(key);
    auto* header = keyed(*side, key);
    ASSERT_NE(header, nullptr);
    turn([&] { return header->get_mapped() && header->get_allocated_height() > 1; }, "the library's header");
    EXPECT_EQ(header->get_allocated_height(), 84);
    auto* title = keyed(*header, std::string(key) + "_title");
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->get_allocated_height(), 22);
  };
  headerOf("videos_library_header");
  EXPECT_TRUE(keyed(*view, "workspace_rail_cut")->get_sensitive()) << "a file plays: it can be cut";
  // The cut dashboard is the top panel: folded away while a library is open, slid down by "Cut", which closes the
  // menu and the library; a library opened again folds it.
  EXPECT_FALSE(player->topPanel().get_reveal_child()) << "the dashboard beside the first playback's library";
  press(keyed(*view, "workspace_rail_cut"));
  turn([&] { return player->topPanel().get_child_revealed() && player->tagsToolbar().has_focus(); },
       "the dashboard slid down, its toolbar with the focus");
  EXPECT_EQ(player->topPanel().get_transition_duration(), static_cast<guint>(WorkspacePlayerView::kTopPanelMs));
  turn([&] { return !side->get_visible() && !rail->get_visible(); }, "the menu and the library closed for cutting");
  press(&view->railToggle());
  turn([&] { return rail->get_visible(); }, "the menu again");
  press(keyed(*view, "workspace_rail_videos"));
  turn([&] { return !player->topPanel().get_reveal_child() && side->get_visible(); }, "the dashboard folded by the library");
  EXPECT_FALSE(keyed(*view, "workspace_rail_annotate")->get_sensitive()) << "only cuts are annotated";
  press(keyed(*view, "workspace_rail_cuts"));
  turn([&] { return keyed(*side, "cuts_library") && keyed(*side, "cuts_library")->get_mapped(); }, "the cuts library");
  EXPECT_EQ(keyed(*side, "videos_library"), nullptr) << "one library at a time";
  headerOf("cuts_library_header");
  // The panel keeps its share of the window: at most 400 beside a rail and a stage of at least 480.
  turn([&] { return side->get_allocated_width() >= 280; }, "the panel's width");
  EXPECT_LE(side->get_allocated_width(), 400);
  // In a window 1000 wide: the rail and its line take 91, the panel and its line 401, the stage the 508 left.
  ASSERT_EQ(window.get_allocated_width(), 1000);
  turn([&] { return side->get_allocated_width() == 400; }, "the panel at its widest");
  {
    auto* stage = videoStage(*view);
    int stageX = 0, stageY = 0;
    stage->translate_coordinates(window, 0, 0, stageX, stageY);
    EXPECT_EQ(rail->get_allocated_width(), 90);
    EXPECT_EQ(keyed(*view, "workspace_rail_divider")->get_allocated_width(), 1);
    EXPECT_EQ(keyed(*view, "workspace_side_panel_divider")->get_allocated_width(), 1);
    EXPECT_EQ(stageX, 492);
    EXPECT_EQ(stage->get_allocated_width(), 508);
  }
  // The open library's entry is marked, and it and the entry under the pointer keep their texts readable.
  {
    // As the application shows the workspace: under the dark theme.
    core::applyAltTheme(GTK_WIDGET(view->gobj()));
    ut::iterateUntil([] { return false; }, 60);
    auto* cuts = keyed(*view, "workspace_rail_cuts");
    EXPECT_TRUE(cuts->get_style_context()->has_class("selected"));
    auto readable = [&](Gtk::Widget& entry, const std::string& name) {
      auto png = (fs::temp_directory_path() / ("workspace-rail-" + name + "-" + std::to_string(::getpid()) + ".png")).string();
      if (!ut::snapshot(window, png)) return 0.0;
      ut::PngPixels pixels(png);
      int left = 0, top = 0;
      entry.translate_coordinates(window, 0, 0, left, top);
      const int inset = 6;
      std::map<std::uint32_t, int> counts;
      for (int y = top + inset; y < top + entry.get_allocated_height() - inset; ++y)
        for (int x = left + inset; x < left + entry.get_allocated_width() - inset; ++x) ++counts[pixels.at(x, y)];
      auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
      double best = 1;
      for (auto& [colour, n] : counts)
        if (n >= 3) best = std::max(best, ut::contrastRatio(colour, ground->first));
      return best;
    };
    EXPECT_GE(readable(*cuts, "selected"), 4.5);
    for (const char* key : {"workspace_rail_cuts", "workspace_rail_videos"}) {
      SCOPED_TRACE(key);
      auto* entry = keyed(*view, key);
      entry->set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
      ut::iterateUntil([] { return false; }, 60);
      EXPECT_GE(readable(*entry, std::string(key) + "-hovered"), 4.5);
      entry->unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
    }
  }

  auto shot = (fs::temp_directory_path() / ("workspace-screen-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 100);
  {
    // The exit entry's icon is drawn in the theme's primary colour, the other entries' icons are not.
    ut::PngPixels pixels(shot);
    auto primaryPixels = [&](const char* key) {
      auto* icon = keyed(*view, key);
      int left = 0, top = 0;
      icon->translate_coordinates(window, 0, 0, left, top);
      const std::uint32_t primary = core::altTheme().colorScheme.primary.value & 0xFFFFFF;
      int n = 0;
      for (int y = top; y < top + icon->get_allocated_height(); ++y)
        for (int x = left; x < left + icon->get_allocated_width(); ++x) n += pixels.at(x, y) == primary;
      return n;
    };
    EXPECT_GT(primaryPixels("workspace_rail_exit_icon"), 10);
    EXPECT_EQ(primaryPixels("workspace_rail_videos_icon"), 0);
  }

  // A container's message shows once as a snack bar: a whole file sent to the cuts library says so, by the cut's
  // automatic name.
  SendVideoToCutLibrary send_;
  send_.videoFile = model().currentVideo();
  send(send_);
  turn([&] { return overlay.currentSnackBar() && overlay.currentSnackBar()->get_mapped(); }, "the message's snack bar");
  auto* message = dynamic_cast<Gtk::Label*>(keyed(*overlay.currentSnackBar(), "snack_bar_message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(message->get_text()), "Match_imported added to cuts library");
  // The player's controls stand in the header, past the rail's toggle; the bar stands where the window's snack
  // bars go, at the bottom edge of the message host, centred under the stage, and hides none of the controls nor
  // the rail and the panel.
  auto boxOf = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(overlay, 0, 0, x, y);
    return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
  };
  auto& controls = player->playerControls();
  EXPECT_TRUE(controls.is_ancestor(view->header())) << "the controls lie in the workspace's header";
  EXPECT_FALSE(controls.is_ancestor(*view->stage())) << "nothing of the controls is left under the video";
  {
    auto c = boxOf(controls), h = boxOf(view->header()), t = boxOf(view->railToggle());
    EXPECT_GE(c.get_x(), t.get_x() + t.get_width()) << "past the rail's toggle";
    EXPECT_GE(c.get_y(), h.get_y());
    EXPECT_LE(c.get_y() + c.get_height(), h.get_y() + h.get_height());
    // REC is a button 32 high, centred in the row.
    auto rec = boxOf(controls.recordButton());
    EXPECT_EQ(rec.get_height(), 32) << "the REC button";
    EXPECT_NEAR(rec.get_y() + rec.get_height() / 2.0, c.get_y() + c.get_height() / 2.0, 1);
  }
  // The host's gap under a snack bar.
  const int gap = 16;
  // Looked up at every turn: a bar shown elsewhere leaves after its time.
  Gdk::Rectangle lastBar, lastStage;
  turn([&] {
    Gtk::Widget* bar = overlay.currentSnackBar();
    if (!bar) return true;
    auto b = boxOf(*bar), s = boxOf(*view->stage());
    lastBar = b;
    lastStage = s;
    // Centred under the stage; a stage narrower than the bar (the narrowest window with the panel open) leaves
    // it against the host's right edge.
    const int hostW = overlay.get_allocated_width();
    const int x = std::clamp(s.get_x() + (s.get_width() - b.get_width()) / 2, 0, std::max(0, hostW - b.get_width()));
    return b.get_height() > 1 && b.get_y() + b.get_height() == overlay.get_allocated_height() - gap &&
           std::abs(b.get_x() - x) <= 1;
  }, "the snack bar at the host's bottom edge under the stage");
  ASSERT_NE(overlay.currentSnackBar(), nullptr)
      << "the snack bar left before it stood at the host's bottom edge: last at " << lastBar.get_x() << ","
      << lastBar.get_y() << " " << lastBar.get_width() << "x" << lastBar.get_height() << ", the stage at "
      << lastStage.get_x() << " " << lastStage.get_width() << " wide, the host " << overlay.get_allocated_width()
      << "x" << overlay.get_allocated_height();
  {
    auto withBar = (fs::temp_directory_path() / ("workspace-message-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, withBar));
    if (!std::getenv("VELTRA_KEEP_SNAPSHOTS")) fs::remove(withBar);
  }
  std::vector<Gtk::Widget*> kept{&view->railToggle(), rail, &view->header(), &controls.previousButton(),
                                 &controls.playButton(), &controls.nextButton(), &controls.preTimeField(),
                                 &controls.recordButton(), &controls.postTimeField(), &controls.progressBar(),
                                 &controls.positionText(), &controls.speedButton()};
  // Of the panel, what the user acts on: at the narrowest window the bar may lie over the panel's edge, never over
  // one of its buttons.
  std::function<void(Gtk::Widget&)> buttonsOf = [&](Gtk::Widget& w) {
    if (!w.get_mapped()) return;
    if (dynamic_cast<Gtk::Button*>(&w)) kept.push_back(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) buttonsOf(*child);
    }
  };
  const auto beforePanel = kept.size();
  buttonsOf(*side);
  EXPECT_GT(kept.size(), beforePanel + 1) << "the panel's buttons";
  for (Gtk::Widget* covered : kept) {
    ASSERT_NE(covered, nullptr);
    ASSERT_TRUE(covered->get_mapped()) << covered->get_name();
    auto b = boxOf(*overlay.currentSnackBar()), c = boxOf(*covered);
    EXPECT_FALSE(b.intersects(c)) << covered->get_name() << " at " << c.get_x() << "," << c.get_y() << " "
                                  << c.get_width() << "x" << c.get_height() << " under the bar at " << b.get_x()
                                  << "," << b.get_y();
  }

  // The panel header's collapse button hides the panel and leaves the rail.
  auto* collapse = keyed(*side, "workspace_panel_collapse");
  ASSERT_NE(collapse, nullptr);
  EXPECT_EQ(collapse->get_tooltip_text(), "Collapse list");
  press(collapse);
  turn([&] { return !side->get_visible() && !view->menus().sidePanel().openItem(); }, "the panel collapsed");
  EXPECT_TRUE(rail->get_visible());
  press(keyed(*view, "workspace_rail_videos"));
  turn([&] { return side->get_visible(); }, "the videos library again");

  press(&view->railToggle());
  turn([&] { return !rail->get_visible() && !side->get_visible(); }, "rail and panel closed");
  EXPECT_EQ(view->railToggle().get_tooltip_text(), "Open menu");
}

// With the desktop's animations on: the rail and the panel slide open from zero width, the panel keeps its library
// while it slides shut and takes the keyboard focus once open, another library fades in over the open one with
// no change of width, and a panel shown again before it has shut keeps the new library.
TEST_F(WorkspaceScreen, TheRailAndThePanelSlideAndTheClosingPanelKeepsItsLibraryUntilShut) {
  struct Animations {
    Animations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
    ~Animations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr); }
  } animations;
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=5"));
  auto* view = openScreen();
  auto* rail = keyed(*view, "workspace_rail");
  auto* railSlide = keyed(*view, "workspace_rail_slide");
  auto* side = keyed(*view, "workspace_side_panel");
  auto* panelSlide = keyed(*view, "workspace_side_panel_slide");
  ASSERT_TRUE(rail && railSlide && side && panelSlide);
  // Every width the two columns were given on the way, frame by frame.
  std::vector<int> railWidths, panelWidths;
  auto watching = [&](std::function<bool()> done) {
    return [&, done] {
      railWidths.push_back(railSlide->get_mapped() ? railSlide->get_allocated_width() : 0);
      panelWidths.push_back(panelSlide->get_mapped() ? panelSlide->get_allocated_width() : 0);
      return done();
    };
  };
  auto between = [](const std::vector<int>& widths, int low, int high) {
    return std::any_of(widths.begin(), widths.end(), [&](int w) { return w > low && w < high; });
  };
  turn(watching([&] {
         return view->menus().sidePanel().isShowing(SidePanelItem::videosLibrary) && railSlide->get_mapped() &&
                railSlide->get_allocated_width() == 91 && panelSlide->get_allocated_width() > 280;
       }),
       "the rail and the videos library of the first playback, open");
  // The player is on the stage, its dashboard folded away while the library is open.
  turn([&] {
    return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player &&
           !videoStage(*view)->player()->topPanel().get_reveal_child();
  }, "the player with its dashboard folded");
  EXPECT_EQ(rail->get_allocated_width(), 90);

  // Another library while one is open: it fades in over the first, the panel keeping its width.
  const int open = panelSlide->get_allocated_width();
  panelWidths.clear();
  press(keyed(*view, "workspace_rail_cuts"));
  EXPECT_NE(keyed(*side, "videos_library"), nullptr) << "the videos library under the fade";
  turn(watching([&] { return keyed(*side, "videos_library") == nullptr; }), "the videos library gone after the fade");
  ASSERT_NE(keyed(*side, "cuts_library"), nullptr);
  EXPECT_TRUE(std::all_of(panelWidths.begin(), panelWidths.end(), [&](int w) { return w == open; }));
  turn([&] { return side->has_focus(); }, "the focus in the panel of the new library");

  // Collapsed: the library stays on the shrinking panel, and goes with it once shut.
  panelWidths.clear();
  bool keptWhileNarrowing = false;
  press(keyed(*side, "workspace_panel_collapse"));
  EXPECT_FALSE(view->menus().sidePanel().openItem());
  turn(watching([&] {
         int w = panelSlide->get_mapped() ? panelSlide->get_allocated_width() : 0;
         if (w > 0 && w < open && keyed(*side, "cuts_library") && !keptWhileNarrowing) {
           keptWhileNarrowing = true;
           ut::snapshot(window, (fs::temp_directory_path() /
                                 ("workspace-panel-closing-" + std::to_string(::getpid()) + ".png")).string());
         }
         return !side->get_visible();
       }),
       "the panel shut");
  EXPECT_TRUE(keptWhileNarrowing) << "the library stayed while the panel slid shut";
  EXPECT_TRUE(between(panelWidths, 0, open));
  EXPECT_EQ(keyed(*side, "cuts_library"), nullptr) << "nothing left in the shut panel";
  EXPECT_TRUE(rail->get_visible());

  // Shown again from the rail: it slides open and takes the keyboard focus.
  panelWidths.clear();
  press(keyed(*view, "workspace_rail_videos"));
  turn(watching([&] { return side->has_focus(); }), "the focus in the opened panel");
  EXPECT_TRUE(between(panelWidths, 0, open)) << "the panel grew from nothing";
  EXPECT_EQ(panelSlide->get_allocated_width(), open);

  // Hidden (by Escape, the panel holding the focus) and shown again before it has shut: the late clearing leaves
  // the new library.
  key(GDK_KEY_Escape);
  EXPECT_FALSE(view->menus().sidePanel().openItem()) << "Escape in the focused panel closes it";
  press(keyed(*view, "workspace_rail_cuts"));
  turn([&] { return side->has_focus() && panelSlide->get_allocated_width() == open; }, "the panel open again");
  ut::iterateUntil([] { return false; }, 300);
  EXPECT_TRUE(side->get_visible());
  EXPECT_NE(keyed(*side, "cuts_library"), nullptr);
  EXPECT_EQ(keyed(*side, "videos_library"), nullptr);
  {
    // The panel's surface, below the empty library's text, in the workspace's surface-container colour.
    auto png = (fs::temp_directory_path() / ("workspace-panel-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, png));
    ut::PngPixels pixels(png);
    int x = 0, y = 0;
    side->translate_coordinates(window, 12, side->get_allocated_height() - 12, x, y);
    EXPECT_EQ(pixels.at(x, y), core::altTheme().colorScheme.surfaceContainer.value & 0xFFFFFF);
  }

  // The rail's toggle: both columns slide shut and are hidden.
  railWidths.clear();
  press(&view->railToggle());
  turn(watching([&] { return !rail->get_visible() && !side->get_visible(); }), "rail and panel shut");
  EXPECT_TRUE(between(railWidths, 0, 91)) << "the rail shrank";
  railWidths.clear();
  press(&view->railToggle());
  turn(watching([&] { return railSlide->get_allocated_width() == 91; }), "the rail open again");
  EXPECT_TRUE(between(railWidths, 0, 91)) << "the rail grew from nothing";
  EXPECT_EQ(rail->get_allocated_width(), 90);
}

// A project the user may only view: its file plays on the stage, and the screen offers nothing that changes the
// project: no recording in the header, no cutting, annotating or dashboard settings on the rail, no adding,
// renaming or deleting in the videos library, no annotating, marking or options in the cuts library.
TEST_F(WorkspaceScreen, AProjectTheUserMayOnlyViewPlaysWithoutAnyEditTool) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=5"));
  SendVideoToCutLibrary cut;
  turn([&] { return model().currentVideo() != nullptr; }, "the file");
  cut.videoFile = model().currentVideo();
  send(cut);
  turn([&] { return !model().videoCuts().empty(); }, "a cut of the file");
  bloc->setReadOnly(true);
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* player = videoStage(*view)->player();
  turn([&] { return player->get_mapped() && videoStage(*view)->videoPlayer()->snapshot() != nullptr; }, "a frame");
  EXPECT_TRUE(player->playButton().get_mapped());
  const std::string playTip = player->playButton().get_tooltip_text();
  EXPECT_TRUE(playTip == "Play" || playTip == "Pause") << playTip;
  EXPECT_FALSE(player->recordButton().get_mapped()) << "recording makes cuts";
  EXPECT_FALSE(player->preTimeField().get_mapped());
  auto shown = [&](Gtk::Widget& root, const char* key) {
    auto* w = keyed(root, key);
    return w && w->get_mapped();
  };
  if (!shown(*view, "workspace_rail_videos")) press(&view->railToggle());
  turn([&] { return shown(*view, "workspace_rail_videos"); }, "the rail");
  for (const char* key : {"workspace_rail_cut", "workspace_rail_annotate", "workspace_rail_settings"}) {
    EXPECT_FALSE(shown(*view, key)) << key;
  }
  EXPECT_TRUE(shown(*view, "workspace_rail_presentation")) << "presenting the cuts is watching them";
  auto* side = keyed(*view, "workspace_side_panel");
  if (!view->menus().sidePanel().isShowing(SidePanelItem::videosLibrary)) press(keyed(*view, "workspace_rail_videos"));
  turn([&] { return keyed(*side, "videos_library") && keyed(*side, "videos_library")->get_mapped(); },
       "the videos library");
  turn([&] { return shown(*side, "videos_library_name"); }, "the file in the library");
  for (const char* key : {"videos_library_add", "videos_library_options"}) EXPECT_FALSE(shown(*side, key)) << key;
  press(keyed(*view, "workspace_rail_cuts"));
  turn([&] { return shown(*side, "cuts_library_cut_name"); }, "the cut in the cuts library");
  for (const char* key : {"cuts_library_cut_annotate", "cuts_library_cut_star", "cuts_library_cut_options"}) {
    EXPECT_FALSE(shown(*side, key)) << key;
  }
  EXPECT_TRUE(shown(*side, "cuts_library_cut_selected")) << "choosing cuts to present stays";
  auto shot = (fs::temp_directory_path() / ("workspace-read-only-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  std::cout << "read-only workspace: " << shot << std::endl;
}

// At the signed-in window's page size, the playing file's stage, its picture and its controls lie inside the
// window beside the rail and the open videos library, for a wide and a narrow picture.
TEST_F(WorkspaceScreen, ThePlayerFitsBesideTheOpenLibraryAtTheWindowsPageSize) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=640x360:rate=25:duration=3", "wide.mp4"));
  window.resize(1280, 658);
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* player = videoStage(*view)->player();
  auto* side = keyed(*view, "workspace_side_panel");
  ASSERT_TRUE(player && side);
  turn([&] { return side->get_mapped() && side->get_allocated_width() >= 280 && window.get_allocated_width() == 1280; },
       "the videos library beside the stage");
  for (int i = 0; i < 20; ++i) turn([] { return true; }, "a turn");
  auto right = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(window, 0, 0, x, y);
    return std::pair{x + w.get_allocated_width(), y + w.get_allocated_height()};
  };
  std::vector<std::pair<const char*, Gtk::Widget*>> parts = {
      {"the stage", videoStage(*view)}, {"the player", player}, {"the tags toolbar", &player->tagsToolbar()},
      {"Play", &player->playButton()}, {"the progress bar", &player->progressBar()}};
  for (auto [name, w] : parts) {
    SCOPED_TRACE(name);
    auto [r, b] = right(*w);
    EXPECT_LE(r, window.get_allocated_width());
    EXPECT_LE(b, window.get_allocated_height());
  }
}

TEST_F(WorkspaceScreen, AFileThatCannotBePlayedGivesTheVideoErrorStageAndNothingStoredChanges) {
  auto folder = fs::temp_directory_path() / ("workspace-bad-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto good = testing::madeClip("testsrc2=size=160x120:rate=25:duration=2");
  auto audio = (folder / "audio.mp4").string();
  ASSERT_TRUE(assets_manager::testing::runProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi",
                                                   "-i", "sine=frequency=440:duration=2", "-c:a", "aac", audio}));
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string goodBytes = bytesOf(good);
  openWithTagList();
  struct Case {
    const char* what;
    std::string bytes;  // what the project's file holds when the stage opens it
  };
  for (const Case& c : std::vector<Case>{{"truncated MP4", goodBytes.substr(0, 1000)},
                                         {"empty file", ""},
                                         {"text named .mp4", "this is not a video, only words\n"},
                                         {"audio only", bytesOf(audio)}}) {
    SCOPED_TRACE(c.what);
    if (page) {
      overlay.remove();
      page = nullptr;
      owned.reset();
      ut::drain();
    }
    auto path = model().currentVideo()->assetLocation->path;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    auto filesBefore = run([&] { return ma->getProjectVideoFiles(project.id); }).size();
    // The failure is logged at severe level under the player's name, with the reason.
    std::vector<platform::logging::LogRecord> logged;
    const auto listening = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
      if (r.loggerName == "VideoPlayerWidget") logged.push_back(r);
    });
    auto* view = openScreen();
    turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::error; },
         "the video-error stage");
    platform::logging::LogHub::instance().removeListener(listening);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "Error initializing video");
    EXPECT_EQ(logged[0].level, platform::logging::Level::SEVERE);
    EXPECT_TRUE(logged[0].error && !logged[0].error->empty());
    auto* text = dynamic_cast<Gtk::Label*>(keyed(*view, "workspace_video_error_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_text(), "Unable to load project video.");
    settle();
    // Drawn as the dark workspace draws its stages: the error colour on the high surface container, the text as
    // large as a title.
    {
      const auto& scheme = core::altTheme().colorScheme;
      auto* stage = keyed(*view, "workspace_video_error_stage");
      ASSERT_NE(stage, nullptr);
      auto png = (fs::temp_directory_path() / ("workspace-video-error-" + std::to_string(::getpid()) + ".png")).string();
      ASSERT_TRUE(ut::snapshot(*stage, png));
      ut::PngPixels pixels(png);
      ASSERT_TRUE(pixels.ok());
      EXPECT_EQ(pixels.at(2, 2), scheme.surfaceContainerHigh.value & 0xFFFFFFu);
      int errorPixels = 0;
      for (int y = 0; y < stage->get_allocated_height(); ++y)
        for (int x = 0; x < stage->get_allocated_width(); ++x) errorPixels += pixels.at(x, y) == (scheme.error.value & 0xFFFFFFu);
      EXPECT_GT(errorPixels, 100);
      EXPECT_GE(text->get_allocated_height(), 22);
    }
    EXPECT_EQ(state().stage, WorkspaceStage::playVideo);
    EXPECT_EQ(run([&] { return ma->getProjectVideoFiles(project.id); }).size(), filesBefore);
    EXPECT_TRUE(storedCuts(project.id).empty());
    EXPECT_EQ(model().videosFiles().size(), 1u);
  }
  fs::remove_all(folder);
}

TEST_F(WorkspaceScreen, AProjectWithoutVideosShowsItsOnboardingWhoseSecondStepFollowsTheDashboard) {
  project = newProject("Derby");
  open(project);
  turn([&] { return state().stage == WorkspaceStage::noVideos; }, "the project without videos");
  auto* view = openScreen();
  int adds = 0, configures = 0;
  view->onAddVideos = [&] { ++adds; };
  view->onConfigureDashboard = [&] { ++configures; };
  turn([&] { return keyed(*view, "project_onboarding") && keyed(*view, "project_onboarding")->get_mapped(); },
       "the onboarding");
  EXPECT_TRUE(ut::showsText(*view, "There are no videos in this project yet"));
  EXPECT_TRUE(ut::showsText(*view, "What do you want to do?"));
  EXPECT_TRUE(ut::showsText(*view, "Click Add Videos to get started."));
  EXPECT_NE(keyed(*view, "onboarding_step_open"), nullptr);
  EXPECT_EQ(keyed(*view, "onboarding_step_done"), nullptr) << "nothing configured yet";
  {
    // Each step's label lies 12 below its track, in the medium body style.
    auto* step = dynamic_cast<Gtk::Box*>(keyed(*view, "onboarding_step_open"));
    ASSERT_NE(step, nullptr);
    auto parts = step->get_children();
    ASSERT_EQ(parts.size(), 2u);
    turn([&] { return parts[0]->get_allocated_height() > 1 && parts[1]->get_allocated_height() > 1; },
         "the step laid out");
    int trackY = 0, labelY = 0, x = 0;
    ASSERT_TRUE(parts[0]->translate_coordinates(*step, 0, 0, x, trackY));
    ASSERT_TRUE(parts[1]->translate_coordinates(*step, 0, 0, x, labelY));
    EXPECT_EQ(labelY - (trackY + parts[0]->get_allocated_height()), 12);
    auto* label = dynamic_cast<Gtk::Label*>(parts[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(shownPixels(*label), core::mainTheme().textTheme.bodyMedium.fontSize, 0.5);
  }
  {
    // The heading and the cards write in the theme's text styles, each at its own size.
    const auto& styles = core::altTheme().textTheme;
    struct Styled {
      const char* text;
      const char* within;
      double px;
    };
    for (const Styled& c : {Styled{"Derby", "project_onboarding", styles.headlineLarge.fontSize},
                            Styled{"There are no videos in this project yet", "project_onboarding",
                                   styles.bodyLarge.fontSize},
                            Styled{"What do you want to do?", "project_onboarding", styles.headlineLarge.fontSize},
                            Styled{"Configure Dashboard", "onboarding_configure_dashboard_card",
                                   styles.titleLarge.fontSize},
                            Styled{"Click Dashboard settings to configure.", "onboarding_configure_dashboard_card",
                                   styles.bodyMedium.fontSize}}) {
      SCOPED_TRACE(c.text);
      auto* label = labelShowing(*keyed(*view, c.within), c.text);
      ASSERT_NE(label, nullptr);
      EXPECT_NEAR(shownPixels(*label), c.px, 0.5);
    }
  }
  press(keyed(*view, "onboarding_add_videos"));
  press(keyed(*view, "onboarding_configure_dashboard"));
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(configures, 1);

  // A tag list configures the dashboard: the second step is done, and that alone rebuilds the onboarding.
  auto templates = ma->templateTags();
  Tsid list = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); }).id;
  SetProjectHierarchy set;
  set.hierarchyId = list;
  send(set);
  turn([&] { return keyed(*view, "onboarding_step_done") != nullptr; }, "the configured step");
  EXPECT_EQ(state().stage, WorkspaceStage::noVideos);
  auto shot = (fs::temp_directory_path() / ("workspace-onboarding-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 20);
}

TEST_F(WorkspaceScreen, TheEmptyStagesTitleTheirTextInTheLargeTitleStyle) {
  const auto& texts = *lookupMatchAnalysisLocalizations(core::Locale("en"));
  struct Case {
    std::function<Gtk::Widget*()> make;
    const char* text;
  };
  for (const Case& c : {Case{[&] { return makeProjectWithNoVideos(texts, [] {}); }, "Upload a video"},
                        Case{[&] { return makeProjectWithNoVideoSelected(texts, [] {}); }, "Select a video"}}) {
    SCOPED_TRACE(c.text);
    if (page) {
      overlay.remove();
      page = nullptr;
      ut::drain();
    }
    show(c.make());
    core::applyAltTheme(GTK_WIDGET(page->gobj()));
    turn([&] { return page->get_mapped(); }, "the stage");
    auto* label = labelShowing(*page, c.text);
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(shownPixels(*label), core::altTheme().textTheme.titleLarge.fontSize, 0.5);
  }
}

TEST_F(WorkspaceScreen, TheOnboardingKeepsToItsWidthAndPutsTheSecondCardUnderTheFirstWhenNarrow) {
  struct Case {
    int windowWidth;
    bool sideBySide;
  };
  for (Case c : {Case{1280, true}, Case{620, false}}) {
    SCOPED_TRACE(c.windowWidth);
    if (page) {
      overlay.remove();
      page = nullptr;
      ut::drain();
    }
    window.resize(c.windowWidth, 900);
    show(makeProjectOnboarding(*lookupMatchAnalysisLocalizations(core::Locale("en")), "Derby", false, [] {}, [] {}));
    auto* column = keyed(*page, "onboarding_column");
    auto* first = keyed(*page, "onboarding_add_videos_card");
    auto* second = keyed(*page, "onboarding_configure_dashboard_card");
    ASSERT_TRUE(column && first && second);
    turn([&] { return second->get_mapped() && window.get_allocated_width() == c.windowWidth; }, "the cards");
    for (int i = 0; i < 5; ++i) turn([] { return true; }, "a turn");
    EXPECT_LE(column->get_allocated_width(), std::min(697, c.windowWidth));
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    first->translate_coordinates(window, 0, 0, x1, y1);
    second->translate_coordinates(window, 0, 0, x2, y2);
    if (c.sideBySide) {
      EXPECT_EQ(y1, y2);
      EXPECT_GE(x2, x1 + first->get_allocated_width() + 17);
    } else {
      EXPECT_GE(y2, y1 + first->get_allocated_height() + 17);
      EXPECT_EQ(x1, x2);
    }
    EXPECT_EQ(first->get_allocated_width(), 340);
    EXPECT_EQ(first->get_allocated_height(), 350);
    EXPECT_LE(x2 + second->get_allocated_width(), window.get_allocated_width());
    auto shot = (fs::temp_directory_path() /
                 ("onboarding-" + std::to_string(c.windowWidth) + "-" + std::to_string(::getpid()) + ".png"))
                    .string();
    ASSERT_TRUE(ut::snapshot(window, shot));
  }
}

TEST_F(WorkspaceScreen, TheWorkspaceKeysActThroughItsScopeAndTheRailsFooterHelpsAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=10"));
  auto* view = openScreenWithKeys();
  int leaves = 0, configures = 0, tutorials = 0;
  view->onLeaveProject = [&] { ++leaves; };
  view->onConfigureDashboard = [&] { ++configures; };
  view->onShowTutorials = [&] { ++tutorials; };
  // What reaches the broker, as the editors and the presentation would hear it.
  std::vector<std::type_index> heard;
  core::KeyboardEventSubscriber listener("match_analysis", "WorkspaceScreenTest");
  listener.listenToKeyboardEvents(host.broker, *view, [&](std::type_index i) { heard.push_back(i); });
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* player = videoStage(*view)->player();
  auto video_ = videoStage(*view)->videoPlayer();
  // "Cut" brings the dashboard down; its toolbar takes the focus.
  press(keyed(*view, "workspace_rail_cut"));
  turn([&] { return player->tagsToolbar().has_focus() && view->shortcutsScope().isRegistered(); },
       "the toolbar's focus inside the workspace, and its keys in force");

  key(GDK_KEY_space);
  turn([&] { return video_->value().isPlaying; }, "play from Space");
  key(GDK_KEY_space);
  turn([&] { return !video_->value().isPlaying; }, "pause from Space");
  Duration before = video_->value().position;
  key(GDK_KEY_Right, GDK_SHIFT_MASK);
  turn([&] { return !video_->value().isSeeking && video_->value().position > before + 4500ms; }, "5 s on");
  EXPECT_LT(video_->value().position, before + 5500ms);
  key(GDK_KEY_a, GDK_CONTROL_MASK);
  turn([&] { return leaves == 1; }, "Ctrl+A leaves");
  turn([&] { return std::count(heard.begin(), heard.end(), std::type_index(typeid(ExitProjectIntent))) == 1; },
       "the exit announced on the broker");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), std::type_index(typeid(ToggleVideoPlayIntent))), 2);

  // With the caret in a text field, no workspace key acts: the keys are text.
  player->preTimeField().grab_focus();
  ut::drain();
  Duration at = video_->value().position;
  key(GDK_KEY_space);
  key(GDK_KEY_Left);
  key(GDK_KEY_a, GDK_CONTROL_MASK);
  for (int i = 0; i < 20; ++i) {
    platform::async::Loop::Scope scope(host.loop);
    ut::drain();
    host.loop.runOnce();
  }
  EXPECT_FALSE(video_->value().isPlaying);
  EXPECT_EQ(video_->value().position, at);
  EXPECT_EQ(leaves, 1);

  // Escape with the focus in the side panel closes it; once closed, Escape does nothing more. ("Cut" closed the
  // menu and the first playback's library: both opened again.)
  press(&view->railToggle());
  press(keyed(*view, "workspace_rail_videos"));
  auto* side = keyed(*view, "workspace_side_panel");
  turn([&] { return view->menus().sidePanel().isShowing(SidePanelItem::videosLibrary) && side->get_mapped(); },
       "the videos library");
  auto* collapse = keyed(*side, "workspace_panel_collapse");
  ASSERT_NE(collapse, nullptr);
  collapse->grab_focus();
  ut::drain();
  key(GDK_KEY_Escape);
  turn([&] { return !side->get_visible() && !view->menus().sidePanel().openItem(); }, "Escape closes the panel");
  EXPECT_TRUE(keyed(*view, "workspace_rail")->get_visible()) << "the rail stays";

  // The rail: the dashboard settings, Help's menu with its two entries, and leaving.
  press(keyed(*view, "workspace_rail_settings"));
  EXPECT_EQ(configures, 1);
  EXPECT_FALSE(keyed(*view, "workspace_rail_settings")->get_style_context()->has_class("selected"));
  press(keyed(*view, "workspace_rail_help"));
  ASSERT_NE(view->helpMenu(), nullptr);
  turn([&] { return view->helpMenu()->get_mapped(); }, "the help menu");
  EXPECT_TRUE(ut::showsText(*view->helpMenu(), "View tutorials"));
  EXPECT_TRUE(ut::showsText(*view->helpMenu(), "Keyboard shortcuts"));
  auto shot = (fs::temp_directory_path() / ("workspace-help-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  {
    // On the workspace's dark page, as its route shows it, Help's menu is a dark menu in the theme's menu style.
    core::applyAltTheme(GTK_WIDGET(view->gobj()));
    press(keyed(*view, "workspace_rail_help"));
    turn([&] { return !view->helpMenu() || !view->helpMenu()->get_visible(); }, "the menu closed by its entry");
    press(keyed(*view, "workspace_rail_help"));
    turn([&] { return view->helpMenu() && view->helpMenu()->get_mapped(); }, "the help menu under the dark theme");
    core::testing::expectMenuStyle(*view->helpMenu(), *keyed(*view->helpMenu(), "workspace_help_tutorials"),
                                   core::menuStyle(core::ThemeContext(core::altTheme())), "ma-workspace-help");
  }
  press(keyed(*view->helpMenu(), "workspace_help_tutorials"));
  EXPECT_EQ(tutorials, 1);
  turn([&] { return !view->helpMenu() || !view->helpMenu()->get_visible(); }, "the menu closed by its entry");
  press(keyed(*view, "workspace_rail_help"));
  turn([&] { return view->helpMenu()->get_mapped(); }, "the help menu again");
  press(keyed(*view->helpMenu(), "workspace_help_shortcuts"));
  turn([&] { return shortcuts->helpDialog() && shortcuts->helpDialog()->get_mapped(); }, "the shortcuts help");
  ASSERT_NE(shortcuts->helpDialog(), nullptr);
  EXPECT_TRUE(ut::showsText(*shortcuts->helpDialog(), "Forward 5s"));
  shortcuts->helpDialog()->response(Gtk::RESPONSE_CLOSE);
  ut::drain();
  press(keyed(*view, "workspace_rail_exit"));
  EXPECT_EQ(leaves, 2);
  listener.disposeKeyboardEvents();
}

TEST_F(WorkspaceScreen, EditingACutMovesItsPointsOnTheRangeBarAndBackToVideoShowsTheFileAtTheNewInPoint) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=6"));
  window.resize(1280, 720);
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  send(cutAt(1s, 3s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");
  const auto cut = model().videoCuts().values().front();
  StartEditingVideoCut start;
  start.videoCut = cut;
  send(start);
  EditVideoCutWidget* edit = nullptr;
  turn([&] { return (edit = dynamic_cast<EditVideoCutWidget*>(view->stage())) && edit->ready(); }, "the cut's editor");
  EXPECT_EQ(state().stage, WorkspaceStage::editingVideoCut);
  EXPECT_TRUE(edit->toolbar().is_ancestor(view->header())) << "the toolbar lies in the workspace's header";
  auto* range = edit->rangeBar();
  ASSERT_NE(range, nullptr);
  // A minute either side of the cut, within the 6-second video.
  EXPECT_EQ(range->range().windowStart, Duration(0));
  EXPECT_EQ(range->range().windowEnd, std::chrono::duration_cast<Duration>(edit->videoPlayer()->value().duration));
  auto* position = dynamic_cast<Gtk::Label*>(keyed(*view, EditVideoCutWidget::kPositionKey));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->get_text(), "00:01 / " + toMmss(std::chrono::duration_cast<std::chrono::microseconds>(range->range().windowEnd)));
  turn([&] { return range->get_allocated_width() > 100; }, "the range bar laid out");
  // The player reports its position a few times a second; between two reports the playhead moves on the frame clock.
  {
    auto clock = std::make_shared<platform::ui::FakeFrameClock>();
    auto player = edit->videoPlayer();
    std::unique_ptr<RangeVideoPlayerProgressIndicator> playhead;
    {
      platform::async::Loop::Scope scope(host.loop);
      playhead = std::make_unique<RangeVideoPlayerProgressIndicator>(player, range->range(), nullptr, clock);
      player->play();
    }
    const auto from = player->value().position;
    turn([&] { return player->value().isPlaying && player->value().position > from; }, "a report while playing");
    clock->pump();  // the first frame fixes the start
    const auto reported = player->value().position;
    const auto shown = playhead->shownPosition();
    clock->advance(100);
    ASSERT_EQ(player->value().position, reported) << "no report in between";
    EXPECT_GE(playhead->shownPosition() - shown, 80ms);
    EXPECT_LE(playhead->shownPosition() - shown, 120ms);
    {
      platform::async::Loop::Scope scope(host.loop);
      player->pause();
    }
    turn([&] { return !player->value().isPlaying; }, "paused again");
  }
  // The toolbar from left to right: previous and next never react; the settings sit between the time and close.
  EXPECT_FALSE(keyed(*view, "edit_video_cut_previous")->get_sensitive());
  EXPECT_FALSE(keyed(*view, "edit_video_cut_next")->get_sensitive());
  int settingsX = 0, closeX = 0, y = 0;
  keyed(*view, EditVideoCutWidget::kSettingsKey)->translate_coordinates(window, 0, 0, settingsX, y);
  keyed(*view, EditVideoCutWidget::kCloseKey)->translate_coordinates(window, 0, 0, closeX, y);
  int positionX = 0;
  position->translate_coordinates(window, 0, 0, positionX, y);
  EXPECT_LT(positionX, settingsX);
  EXPECT_LT(settingsX, closeX);
  // On the workspace's dark page, as its route shows it, the speed menu is a dark menu in the theme's menu style.
  core::applyAltTheme(GTK_WIDGET(view->gobj()));
  press(keyed(*view, EditVideoCutWidget::kSettingsKey));
  VideoPlayerSettingsMenu* speeds = nullptr;
  turn([&] {
    ut::eachMapped(window, [&](Gtk::Widget& w) {
      if (!speeds) speeds = dynamic_cast<VideoPlayerSettingsMenu*>(&w);
    });
    return speeds && speeds->speedRow().get_allocated_height() > 1;
  }, "the cut's speed menu");
  auto* speedMenu = dynamic_cast<Gtk::Popover*>(speeds->get_ancestor(GTK_TYPE_POPOVER));
  ASSERT_NE(speedMenu, nullptr);
  core::testing::expectMenuStyle(*speedMenu, speeds->speedRow(), core::menuStyle(core::ThemeContext(core::altTheme())),
                                 "ma-edit-cut-speed");
  speedMenu->popdown();
  turn([&] { return !speedMenu->get_mapped(); }, "the cut's speed menu closed");

  // The out handle a second later, in two steps: one stored update carrying the newest points, the editor kept.
  const double perSecond = range->get_allocated_width() / 6.0;
  {
    platform::async::Loop::Scope scope(host.loop);
    range->moveHandle(true, perSecond / 2);
    range->moveHandle(true, perSecond / 2);
  }
  {
    platform::async::Loop::Scope scope(host.loop);
    host.loop.advance(std::chrono::milliseconds(499));
  }
  settle();
  EXPECT_EQ(storedCuts(project.id).at(0).end, std::chrono::duration_cast<Duration>(3s)) << "nothing before 500 ms";
  {
    platform::async::Loop::Scope scope(host.loop);
    host.loop.advance(std::chrono::milliseconds(1));
  }
  turn([&] { return storedCuts(project.id).at(0).end > std::chrono::duration_cast<Duration>(3900ms); }, "the new out point");
  EXPECT_LT(storedCuts(project.id).at(0).end, std::chrono::duration_cast<Duration>(4100ms));
  for (int i = 0; i < 10; ++i) turn([] { return true; }, "a turn");
  EXPECT_EQ(view->stage(), edit) << "the cut's new times keep the editor and its handles";
  // Dragged towards each other, the points stop half a second apart.
  {
    platform::async::Loop::Scope scope(host.loop);
    range->moveHandle(false, perSecond * 2.8);
  }
  EXPECT_EQ(range->range().start, std::chrono::duration_cast<Duration>(1s)) << "a cut under 0.5 s is refused";
  auto shot = (fs::temp_directory_path() / ("workspace-edit-cut-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));

  press(keyed(*view, EditVideoCutWidget::kBackToVideoKey));
  turn([&] { return state().stage == WorkspaceStage::playVideo && videoStage(*view) != nullptr; }, "the whole video");
  EXPECT_TRUE(std::dynamic_pointer_cast<const PlayableVideoFile>(model().currentVideo()) != nullptr);
  ASSERT_TRUE(state().startVideoAtPosition.has_value());
  EXPECT_EQ(*state().startVideoAtPosition, std::chrono::duration_cast<Duration>(1s));
  EXPECT_FALSE(edit = dynamic_cast<EditVideoCutWidget*>(view->stage()));
  EXPECT_EQ(keyed(*view, "edit_video_cut_toolbar"), nullptr) << "the toolbar went with the editor";
}

// A cut played on the stage stops at its out point rather than running on to the end of its file; a video file
// left for another playable keeps its place for the next time it plays.
TEST_F(WorkspaceScreen, ACutStopsAtItsOutPointAndALeftFileKeepsItsPlace) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=6"));
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  const Tsid fileId = model().videosFiles().values().front()->videoFile.id;
  auto* fileStage = videoStage(*view);
  {
    platform::async::Loop::Scope scope(host.loop);
    fileStage->videoPlayer()->seekTo(std::chrono::duration_cast<Duration>(2500ms)).ignore();
  }
  turn([&] { return fileStage->videoPlayer()->value().position >= std::chrono::duration_cast<Duration>(2400ms); },
       "the file at 2.5 s");
  EXPECT_FALSE(model().positionCache().positionOf(fileId)) << "nothing kept before the file is left";
  send(cutAt(1s, 2s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");
  PlayVideoCut play;
  play.videoCut = model().videoCuts().values().front();
  play.videoCutId = play.videoCut->videoCut.id;
  send(play);
  turn([&] {
    auto* stage = videoStage(*view);
    return stage && stage != fileStage && stage->shows() == WorkspaceVideoStage::Shows::player;
  }, "the cut on the stage");
  ASSERT_TRUE(model().positionCache().positionOf(fileId)) << "the left file keeps its place";
  EXPECT_GE(*model().positionCache().positionOf(fileId), std::chrono::duration_cast<Duration>(2400ms));
  auto player = videoStage(*view)->videoPlayer();
  turn([&] { return player->value().isPlaying; }, "the cut playing");
  turn([&] { return !player->value().isPlaying && player->value().position >= std::chrono::duration_cast<Duration>(2s); },
       "the cut stopped at its out point");
  for (int i = 0; i < 20; ++i) turn([] { return true; }, "a turn");
  EXPECT_FALSE(player->value().isPlaying);
  EXPECT_LT(player->value().position, std::chrono::duration_cast<Duration>(3s)) << "it ran on past its out point";
}

// What the user picks while the player is on screen plays at once; a player newly shown keeps a file paused.
TEST_F(WorkspaceScreen, WhatIsPickedWhileThePlayerShowsPlaysAtOnce) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=6"));
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* fileStage = videoStage(*view);
  for (int i = 0; i < 10; ++i) turn([] { return true; }, "a turn");
  EXPECT_FALSE(fileStage->videoPlayer()->value().isPlaying) << "a file opened with the workspace waits";
  auto file = model().videosFiles().values().front();
  send(cutAt(1s, 3s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");

  struct Pick {
    const char* what;
    std::function<void()> send;
  };
  const Pick picks[] = {
      {"a cut", [&] {
         PlayVideoCut play;
         play.videoCut = model().videoCuts().values().front();
         play.videoCutId = play.videoCut->videoCut.id;
         send(play);
       }},
      {"the file again", [&] {
         PlayVideoFile play;
         play.videoFile = file;
         play.videoFileId = file->videoFile.id;
         send(play);
       }},
  };
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.what);
    auto* before = videoStage(*view);
    pick.send();
    turn([&] {
      auto* stage = videoStage(*view);
      return stage && stage != before && stage->shows() == WorkspaceVideoStage::Shows::player;
    }, "the new playable on the stage");
    auto player = videoStage(*view)->videoPlayer();
    turn([&] { return player->value().isPlaying; }, "playing at once");
    platform::async::Loop::Scope scope(host.loop);
    player->pause();
  }
  // One cut of the video after another: the open player only seeks to the next one and plays it.
  send(cutAt(4s, 5s));
  turn([&] { return model().videoCuts().size() == 2; }, "the second cut");
  auto playCut = [&](Duration start) {
    for (const auto& cut : model().videoCuts().values()) {
      if (cut->startPosition() != start) continue;
      PlayVideoCut play;
      play.videoCut = cut;
      play.videoCutId = cut->videoCut.id;
      send(play);
      return;
    }
    ADD_FAILURE() << "no cut at " << start.count();
  };
  auto* before = videoStage(*view);
  playCut(std::chrono::duration_cast<Duration>(1s));
  turn([&] {
    auto* stage = videoStage(*view);
    return stage && stage != before && stage->shows() == WorkspaceVideoStage::Shows::player &&
           stage->videoPlayer()->value().isPlaying;
  }, "the first cut playing");
  auto* cutStage = videoStage(*view);
  auto cutPlayer = cutStage->videoPlayer();
  playCut(std::chrono::duration_cast<Duration>(4s));
  turn([&] {
    return cutPlayer->value().isPlaying && cutPlayer->value().position >= std::chrono::duration_cast<Duration>(4s);
  }, "the second cut playing on the same player");
  EXPECT_EQ(videoStage(*view), cutStage);
  EXPECT_EQ(videoStage(*view)->videoPlayer(), cutPlayer);
}

// Each playable gets a player of its own; a speed chosen in the menu is not lost with it.
TEST_F(WorkspaceScreen, ASpeedChosenInTheMenuHoldsForTheNextPlayable) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=4"));
  auto* view = openScreen();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  auto* fileStage = videoStage(*view);
  EXPECT_EQ(fileStage->videoPlayer()->value().playbackSpeed, 1.0) << "a first player at the normal speed";
  auto& menu = fileStage->player()->playerControls().speedMenu();
  press(&menu.speedRow());
  press(&menu.rowOf(2));
  turn([&] { return fileStage->videoPlayer()->value().playbackSpeed == 0.5; }, "the file at half speed");
  send(cutAt(1s, 2s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");
  PlayVideoCut play;
  play.videoCut = model().videoCuts().values().front();
  play.videoCutId = play.videoCut->videoCut.id;
  send(play);
  turn([&] {
    auto* stage = videoStage(*view);
    return stage && stage != fileStage && stage->shows() == WorkspaceVideoStage::Shows::player;
  }, "the cut on the stage");
  auto* cutStage = videoStage(*view);
  EXPECT_EQ(cutStage->videoPlayer()->value().playbackSpeed, 0.5);
  EXPECT_EQ(cutStage->player()->playerControls().speedMenu().selectedLabel().get_text(), "Slow");
}

TEST_F(WorkspaceScreen, AnnotatingACutPutsItsEditorOnTheStageAndAFileBringsThePlayerBack) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=4"));
  // With the window's broker, as the application opens it: the editor follows its tables through it.
  auto* view = openScreenWithKeys();
  turn([&] { return videoStage(*view) && videoStage(*view)->shows() == WorkspaceVideoStage::Shows::player; },
       "the player on the stage");
  send(cutAt(1s, 3s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");
  AnnotateVideoCut annotate;
  annotate.videoCutId = model().videoCuts().entries().front().first;
  send(annotate);
  turn([&] { return dynamic_cast<AnnotateVideoCutView*>(view->stage()) != nullptr; }, "the cut's editor");
  auto* editor = dynamic_cast<AnnotateVideoCutView*>(view->stage());
  EXPECT_EQ(state().stage, WorkspaceStage::annotatingVideoCut);
  EXPECT_TRUE(keyed(*view, "workspace_rail_annotate")->get_sensitive()) << "a cut is on the stage";
  // The editor's entry is the marked one, also beside the cuts library it opens.
  auto marked = [&](const char* key) { return keyed(*view, key)->get_style_context()->has_class("selected"); };
  EXPECT_TRUE(marked("workspace_rail_annotate"));
  {
    platform::async::Loop::Scope scope(host.loop);
    view->menus().showVideoCutsLibrary();
  }
  turn([&] { return view->menus().sidePanel().isShowing(SidePanelItem::cutsLibrary); }, "the cuts library");
  EXPECT_TRUE(marked("workspace_rail_annotate"));
  EXPECT_FALSE(marked("workspace_rail_cuts")) << "one entry marked at a time";
  turn([&] { return editor->editor() != nullptr; }, "the editor loaded");
  using Shows = annotate::AnnotateVideoCutWidgetWidget::Shows;
  turn([&] { return editor->editor()->shows() != Shows::loading; }, "the cut's video open in the editor");
  ASSERT_EQ(editor->editor()->shows(), Shows::editor);
  // The editor's controls row stands in the workspace's header past the rail's toggle, not on the stage, and the
  // editor's keys act while one of its controls holds the focus.
  auto* row = keyed(view->header(), "annotate_video_cut_controls_row");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->is_ancestor(*editor));
  turn([&] { return row->get_mapped() && row->get_allocated_width() > 0; }, "the controls row shown");
  int rowX = 0, rowY = 0;
  row->translate_coordinates(view->header(), 0, 0, rowX, rowY);
  EXPECT_GE(rowX, 90) << "past the rail's toggle";
  EXPECT_LE(rowY + row->get_allocated_height(), view->header().get_allocated_height()) << "inside the header";
  EXPECT_EQ(view->header().get_allocated_height(), 60) << "the band as high with the editor's row as without";
  EXPECT_NE(core::findIntentAction(row, typeid(core::DeleteSelectionIntent)), nullptr);
  // As the application shows the workspace: under the dark theme.
  core::applyAltTheme(GTK_WIDGET(view->gobj()));
  ut::iterateUntil([] { return false; }, 60);
  auto shot = (fs::temp_directory_path() / ("workspace-annotate-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));

  PlayVideoFile play;
  play.videoFile = model().videosFiles().values().front();
  play.videoFileId = play.videoFile->videoFile.id;
  send(play);
  turn([&] { return videoStage(*view) != nullptr; }, "the player back on the stage");
  turn([&] { return keyed(view->header(), "annotate_video_cut_controls_row") == nullptr; },
       "the header without the editor's row");
  EXPECT_FALSE(marked("workspace_rail_annotate"));
  EXPECT_TRUE(marked("workspace_rail_cuts")) << "the open library's entry once the editor left";

  send(StartPresentation{});
  turn([&] { return state().stage == WorkspaceStage::presentation && marked("workspace_rail_presentation"); },
       "the presentation's entry marked");
  EXPECT_FALSE(marked("workspace_rail_cuts"));
}


// Going from the player to the annotation editor and back takes the player's controls out of the header with their
// speed menu, open or closed, and closing the window with the menu open takes them with it: every time the menu
// goes once, and the toolkit reports nothing.
TEST_F(WorkspaceScreen, ThePlayersSpeedMenuGoesOnceWhenTheEditorTakesTheStageOrTheWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(openWithTagListOnAClip("testsrc2=size=320x240:rate=25:duration=4"));
  ToolkitComplaints complaints;
  auto* view = openScreenWithKeys();
  auto playerShown = [&](MAProjectManagementView& on) {
    return videoStage(on) && videoStage(on)->shows() == WorkspaceVideoStage::Shows::player;
  };
  turn([&] { return playerShown(*view); }, "the player on the stage");
  send(cutAt(1s, 3s));
  turn([&] { return model().videoCuts().size() == 1; }, "the cut");
  const Tsid cutId = model().videoCuts().entries().front().first;
  auto openSpeedMenu = [&](MAProjectManagementView& on) {
    auto& controls = videoStage(on)->player()->playerControls();
    press(&controls.speedButton());
    turn([&] { return controls.speedPopover().get_visible() && controls.speedMenu().speedRow().get_mapped(); },
         "the speed menu open");
  };
  for (bool menuOpen : {true, false}) {
    SCOPED_TRACE(menuOpen ? "the speed menu open" : "the speed menu closed");
    if (menuOpen) {
      // On the workspace's dark page, as its route shows it.
      core::applyAltTheme(GTK_WIDGET(view->gobj()));
      openSpeedMenu(*view);
      auto& controls = videoStage(*view)->player()->playerControls();
      core::testing::expectMenuStyle(controls.speedPopover(), controls.speedMenu().speedRow(),
                                     core::menuStyle(core::ThemeContext(core::altTheme())), "ma-player-speed");
    }
    AnnotateVideoCut annotate;
    annotate.videoCutId = cutId;
    send(annotate);
    turn([&] { return dynamic_cast<AnnotateVideoCutView*>(view->stage()) != nullptr; }, "the cut's editor");
    auto* editor = dynamic_cast<AnnotateVideoCutView*>(view->stage());
    turn([&] { return editor->editor() && keyed(view->header(), "annotate_video_cut_controls_row"); },
         "the editor's row in the header");
    EXPECT_EQ(keyed(view->header(), "video_player_speed_button"), nullptr) << "the player's controls left";
    PlayVideoFile play;
    play.videoFile = model().videosFiles().values().front();
    play.videoFileId = play.videoFile->videoFile.id;
    send(play);
    turn([&] { return playerShown(*view); }, "the player back on the stage");
    turn([&] { return keyed(view->header(), "annotate_video_cut_controls_row") == nullptr; },
         "the header without the editor's row");
    ASSERT_NE(keyed(view->header(), "video_player_speed_button"), nullptr) << "the player's controls back";
  }
  EXPECT_TRUE(complaints.heard().empty()) << "switching stages:\n" << complaints.text();

  // A window of its own, closed while the menu is open: the toolkit destroys the workspace inside it.
  const auto before = complaints.heard().size();
  auto* closing = new Gtk::Window();
  closing->set_default_size(1000, 700);
  MAProjectManagementView* inside = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    inside = Gtk::manage(new MAProjectManagementView(bloc, host.broker));
  }
  closing->add(*inside);
  closing->show_all();
  ut::activate(*closing);
  turn([&] { return playerShown(*inside); }, "the player in the second window");
  openSpeedMenu(*inside);
  {
    platform::async::Loop::Scope scope(host.loop);
    delete closing;
    ut::drain();
  }
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  EXPECT_EQ(complaints.heard().size(), before) << "closing the window:\n" << complaints.text();
}

}  // namespace
}  // namespace veltra::match_analysis
