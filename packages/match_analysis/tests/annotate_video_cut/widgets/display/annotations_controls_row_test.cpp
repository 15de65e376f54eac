// The editor's controls row in a real window, fed by a stream of toolbar states: the tools band follows the
// creation and sends one event per press, the auto-tracking button's progress and cancel forms under the real
// pointer, play and pause, the view switch, the chroma-key menu's closing and the cuts library.

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <set>
#include <string>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_controls_row.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/async.h"
#include "annotate_video_cut/widgets/display/toolbar_test_support.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;
using persistence::AnnotationType;

struct Sent {
  std::vector<std::string> events;
  std::vector<AnnotationType> kinds;
};

EditorToolbarsEvents recording(Sent& sent) {
  EditorToolbarsEvents e;
  e.cancelCreation = [&] { sent.events.push_back("cancel"); };
  e.startCreation = [&](AnnotationType k) {
    sent.events.push_back("start");
    sent.kinds.push_back(k);
  };
  e.addPause = [&] { sent.events.push_back("pause annotation"); };
  e.showAutoTracking = [&] { sent.events.push_back("show tracking"); };
  e.cancelTracking = [&] { sent.events.push_back("cancel tracking"); };
  e.play = [&] { sent.events.push_back("play"); };
  e.pause = [&] { sent.events.push_back("pause"); };
  e.chromaMenuClosed = [&] { sent.events.push_back("chroma closed"); };
  e.showCutsLibrary = [&] { sent.events.push_back("cuts library"); };
  return e;
}

class ControlsRowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uit::initToolkit();
    core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  }
  ControlsRowTest() { loop.attach(); }
  ~ControlsRowTest() override {
    window.hide();
    uit::drain();
    loop.detach();
  }
  void push(const EditorToolbarsState& s) {
    int applied = row->statesApplied();
    states.add(s);
    ASSERT_TRUE(uit::iterateUntil([&] { return row->statesApplied() > applied; }, 20000));
  }
  void open(const char* language = "en", int width = 1500) {
    const auto& texts = std::string(language) == "pt" ? MatchAnalysisLocalizations::annotationToolbarsPortuguese()
                                                       : MatchAnalysisLocalizations::annotationToolbarsEnglish();
    row = std::make_unique<AnnotationsControlsRow>(states.stream(), EditorToolbarsState{}, controller,
                                                   core::lightColorScheme(), texts, recording(sent), nullptr,
                                                   &chromaPanel);
    window.set_default_size(width, 300);
    window.add(*row);
    window.show_all();
    ASSERT_TRUE(uit::iterateUntil([&] { return row->toolsBar().get_allocated_width() > width / 3; }, 20000));
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  platform::async::StreamController<EditorToolbarsState> states;
  std::shared_ptr<AnnotationsToolbarViewController> controller = std::make_shared<AnnotationsToolbarViewController>();
  Sent sent;
  Gtk::Label chromaPanel{"chroma settings"};
  Gtk::Window window;
  std::unique_ptr<AnnotationsControlsRow> row;
};

TEST_F(ControlsRowTest, TheToolsFollowTheCreationAndEachPressSendsOneEvent) {
  open();
  auto& bar = row->toolsBar();
  // Nothing being created: Select is the active tool and cannot be pressed; every other tool can.
  EXPECT_FALSE(bar.button(ToolbarTool::select).get_sensitive());
  EXPECT_EQ(bar.button(ToolbarTool::select).colours().background, core::lightColorScheme().primary);
  for (const auto& item : toolbarItems()) {
    if (item.kind != ToolbarItem::Kind::tool || item.tool == ToolbarTool::select) continue;
    EXPECT_TRUE(bar.button(item.tool).get_sensitive()) << static_cast<int>(item.tool);
  }
  EXPECT_EQ(bar.button(ToolbarTool::playerId).get_tooltip_text(), "Player ID");
  uit::click(bar.button(ToolbarTool::select));
  EXPECT_TRUE(sent.events.empty());

  uit::click(bar.button(ToolbarTool::arrow));
  ASSERT_EQ(sent.events, std::vector<std::string>{"start"});
  EXPECT_EQ(sent.kinds.back(), AnnotationType::arrow);

  EditorToolbarsState s;
  s.tools.creating = AnnotationType::arrow;
  push(s);
  EXPECT_FALSE(bar.button(ToolbarTool::arrow).get_sensitive());
  EXPECT_TRUE(bar.button(ToolbarTool::select).get_sensitive());
  EXPECT_EQ(bar.button(ToolbarTool::arrow).colours().icon, core::lightColorScheme().onPrimary);
  uit::click(bar.button(ToolbarTool::arrow));  // the active tool again: nothing
  uit::click(bar.button(ToolbarTool::playerId));
  EXPECT_EQ(sent.kinds.back(), AnnotationType::id);
  uit::click(bar.button(ToolbarTool::select));
  uit::click(bar.button(ToolbarTool::pause));
  EXPECT_EQ(sent.events, (std::vector<std::string>{"start", "start", "cancel", "pause annotation"}));
  // Pause changes no highlight.
  EXPECT_FALSE(bar.button(ToolbarTool::arrow).get_sensitive());

  std::string shot = testing::shotPath("editor_controls_row");
  ASSERT_TRUE(uit::snapshot(*row, shot));
  EXPECT_GT(uit::imageStats(shot).distinctColours, 8);
}

TEST_F(ControlsRowTest, AutoTrackingShowsItsProgressAndCancelsUnderThePointerOnlyWithASession) {
  open();
  auto& tracking = row->toolsBar().autoTracking();
  uit::click(tracking);
  ASSERT_EQ(sent.events, std::vector<std::string>{"show tracking"});

  // A job starting: no session yet, a spinning ring; hovering shows no close icon and a press does nothing.
  EditorToolbarsState s;
  s.tools.autoTrackingLoading = true;
  push(s);
  EXPECT_TRUE(tracking.icon().showsProgress());
  EXPECT_FALSE(tracking.icon().progress().has_value());
  // The icon inside is disabled; the ring keeps the on-surface-variant colour.
  const auto scheme = core::lightColorScheme();
  EXPECT_NE(tracking.icon().colour(), scheme.onSurfaceVariantOrOnSurface());
  EXPECT_EQ(tracking.icon().ringColour(), scheme.onSurfaceVariantOrOnSurface());
  uit::hover(tracking);
  EXPECT_TRUE(tracking.hovered());
  EXPECT_FALSE(tracking.icon().showsClose());
  uit::click(tracking);
  EXPECT_EQ(sent.events.size(), 1u);
  EXPECT_FALSE(tracking.get_can_focus());

  // Half done with a session: the ring holds the value; hovered, the button cancels.
  s.tools.trackingSession = true;
  s.tools.trackingProgress = 0.5;
  push(s);
  EXPECT_TRUE(tracking.icon().showsClose());
  uit::click(tracking);
  EXPECT_EQ(sent.events.back(), "cancel tracking");
  uit::leave(tracking);
  EXPECT_FALSE(tracking.hovered());
  EXPECT_TRUE(tracking.icon().showsProgress());
  EXPECT_EQ(tracking.icon().progress(), 0.5);
  std::string shot = testing::shotPath("editor_tracking_progress");
  ASSERT_TRUE(uit::snapshot(row->toolsBar(), shot));

  // Done, the overlay visible: highlighted, and a press hides it again.
  s.tools = {};
  s.tools.autoTrackingVisible = true;
  push(s);
  EXPECT_FALSE(tracking.icon().showsProgress());
  EXPECT_EQ(tracking.colours().background, core::lightColorScheme().primary);
  uit::click(tracking);
  EXPECT_EQ(sent.events.back(), "show tracking");
  EXPECT_EQ(sent.events.size(), 3u);
}

TEST_F(ControlsRowTest, PlaybackSwitchChromaMenuAndCutsLibrary) {
  open("pt");
  EXPECT_FALSE(row->skipBackButton().get_sensitive());
  EXPECT_FALSE(row->skipForwardButton().get_sensitive());
  EXPECT_EQ(row->playButton().get_tooltip_text(), "Reproduzir");
  uit::click(row->playButton());
  EditorToolbarsState s;
  s.playing = true;
  push(s);
  EXPECT_EQ(row->playGlyph(), AnnotationsControlsRow::kPauseGlyph);
  EXPECT_EQ(row->playButton().get_tooltip_text(), "Pausa");
  uit::click(row->playButton());
  s.playing = false;
  push(s);
  EXPECT_EQ(row->playButton().get_tooltip_text(), "Reproduzir");
  EXPECT_EQ(sent.events, (std::vector<std::string>{"play", "pause"}));

  // The switch: the other choice changes the view once; the chosen one does nothing.
  int changes = 0;
  controller->addListener([&] { ++changes; });
  EXPECT_EQ(controller->value(), AnnotationToolbarViewType::timeline);
  uit::click(row->viewSwitch().buttonOf(AnnotationToolbarViewType::editor));
  EXPECT_EQ(controller->value(), AnnotationToolbarViewType::editor);
  uit::click(row->viewSwitch().buttonOf(AnnotationToolbarViewType::editor));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(row->viewSwitch().labelColour(AnnotationToolbarViewType::editor),
            core::lightColorScheme().onInverseSurface);

  // The chroma-key menu: Escape closes it, which stops sampling and turns the preview off once.
  EXPECT_EQ(row->chromaButton().get_tooltip_text(), "Configurar Chroma Key");
  // Under the editor's dark theme it is a dark menu in the theme's menu style.
  core::testing::ScreenThemeForTest screenTheme;
  core::applyAltTheme(GTK_WIDGET(window.gobj()));
  // As the installed theme does for a pop-over anchored on a dark page.
  core::applyAltTheme(GTK_WIDGET(row->chromaMenu().gobj()));
  uit::click(row->chromaButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return row->chromaMenu().get_visible() && chromaPanel.get_mapped(); }, 20000));
  core::testing::expectMenuStyle(row->chromaMenu(), chromaPanel, core::menuStyle(core::ThemeContext(core::altTheme())),
                                 "ma-chroma-key");
  EXPECT_TRUE(controller->chromaMenu().isOpen());
  controller->eyedropper()->activate();
  uit::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(uit::iterateUntil([&] { return !row->chromaMenu().get_visible(); }, 20000));
  EXPECT_FALSE(controller->eyedropper()->isActive());
  EXPECT_EQ(sent.events.back(), "chroma closed");
  // Opened through the controller and closed by it: the same.
  controller->chromaMenu().open();
  ASSERT_TRUE(uit::iterateUntil([&] { return row->chromaMenu().get_visible(); }, 20000));
  controller->chromaMenu().close();
  ASSERT_TRUE(uit::iterateUntil([&] { return sent.events.size() == 4; }, 20000));

  EXPECT_EQ(row->cutsLibraryButton().get_tooltip_text(), "Biblioteca de Cortes");
  uit::click(row->cutsLibraryButton());
  EXPECT_EQ(sent.events.back(), "cuts library");
  EXPECT_EQ(row->toolsBar().button(ToolbarTool::lightBeam).get_tooltip_text(), "Feixe de luz");
}

TEST_F(ControlsRowTest, TabReachesEveryButtonThatCanBePressed) {
  open();
  uit::activate(window);
  row->playButton().grab_focus();
  ASSERT_TRUE(uit::iterateUntil([&] { return row->playButton().has_focus(); }, 20000));
  std::set<Gtk::Widget*> reached;
  for (int i = 0; i < 40; ++i) {
    uit::pressKey(window, GDK_KEY_Tab);
    if (auto* focus = window.get_focus()) reached.insert(focus);
  }
  auto& bar = row->toolsBar();
  for (const auto& item : toolbarItems()) {
    if (item.kind != ToolbarItem::Kind::tool || item.tool == ToolbarTool::select) continue;
    EXPECT_TRUE(reached.count(&bar.button(item.tool))) << static_cast<int>(item.tool);
  }
  std::vector<Gtk::Widget*> others{&row->chromaButton(), &row->cutsLibraryButton(),
                                   &row->viewSwitch().buttonOf(AnnotationToolbarViewType::editor)};
  for (Gtk::Widget* w : others) EXPECT_TRUE(reached.count(w));
  // The active tool and the skip buttons cannot be pressed, so they take no focus.
  EXPECT_FALSE(reached.count(&bar.button(ToolbarTool::select)));
  EXPECT_FALSE(reached.count(&row->skipBackButton()));
}

TEST_F(ControlsRowTest, ANarrowRowScrollsItsToolsSideways) {
  open("en", 900);
  auto& bar = row->toolsBar();
  auto adjustment = bar.scroller().get_hadjustment();
  // Laid out once the end arrows have taken their room.
  ASSERT_TRUE(uit::iterateUntil([&] {
    return adjustment->get_upper() > adjustment->get_page_size() + 100 && bar.moreArrow().get_mapped();
  }, 20000));
  uit::waitUntilStill(bar, window, [] { return gtk_events_pending() && gtk_main_iteration_do(FALSE); });
  EXPECT_LT(bar.get_allocated_width(), 900);
  // The plain wheel, which only turns down, scrolls the tools sideways to their end and no further.
  // The wheel as the display delivers it: to the widget under the pointer, through its ancestors.
  auto* viewport = dynamic_cast<Gtk::Viewport*>(bar.scroller().get_child());
  ASSERT_NE(viewport, nullptr);
  auto wheel = [&](GdkScrollDirection direction) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(gtk_viewport_get_bin_window(viewport->gobj())));
    e->scroll.direction = direction;
    e->scroll.x = 10;
    e->scroll.y = 10;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  double last = adjustment->get_upper() - adjustment->get_page_size();
  // A tool past the band's end that gets the keyboard focus is scrolled into sight.
  bar.button(ToolbarTool::pause).grab_focus();
  EXPECT_DOUBLE_EQ(adjustment->get_value(), last);
  bar.button(ToolbarTool::text).grab_focus();
  EXPECT_LT(adjustment->get_value(), last);
  adjustment->set_value(0);
  wheel(GDK_SCROLL_DOWN);
  EXPECT_GT(adjustment->get_value(), 0);
  for (int i = 0; i < 40; ++i) wheel(GDK_SCROLL_DOWN);
  EXPECT_DOUBLE_EQ(adjustment->get_value(), last);
  wheel(GDK_SCROLL_UP);
  EXPECT_LT(adjustment->get_value(), last);
  wheel(GDK_SCROLL_DOWN);
  // Scrolled to its end, the last tool can be pressed.
  testing::pressWhenLaidOut(bar.button(ToolbarTool::pause), window);
  EXPECT_EQ(sent.events, std::vector<std::string>{"pause annotation"});
}

// Where the band is narrower than its tools, its end arrows are the visible way to every tool: each press pages
// the tools, each arrow can be pressed only while tools lie its way, and a band wide enough shows no arrow.
TEST_F(ControlsRowTest, TheBandsArrowsBringEveryToolIntoSight) {
  struct Case {
    int width;
    bool overflows;
  };
  open("en", 2000);
  // The same row as its window is made narrower and wider again.
  for (Case c : {Case{2000, false}, Case{900, true}, Case{2000, false}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 300);
    ASSERT_TRUE(uit::iterateUntil([&] { return window.get_allocated_width() == c.width; }, 20000));
    auto& bar = row->toolsBar();
    auto adjustment = bar.scroller().get_hadjustment();
    uit::waitUntilStill(bar, window, [] { return gtk_events_pending() && gtk_main_iteration_do(FALSE); });
    for (int i = 0; i < 10; ++i) gtk_main_iteration_do(FALSE);
    ASSERT_EQ(bar.moreArrow().get_visible(), c.overflows);
    ASSERT_EQ(bar.backArrow().get_visible(), c.overflows);
    // Inside the band's window on the tools, whole.
    auto inSight = [&](ToolbarTool tool) {
      int x = 0, y = 0;
      Gtk::Widget& button = bar.button(tool);
      if (!button.translate_coordinates(bar.scroller(), 0, 0, x, y)) return false;
      return x >= 0 && x + button.get_allocated_width() <= bar.scroller().get_allocated_width();
    };
    if (!c.overflows) {
      for (ToolbarTool t : {ToolbarTool::select, ToolbarTool::autoTracking, ToolbarTool::pause}) EXPECT_TRUE(inSight(t));
      continue;
    }
    EXPECT_TRUE(inSight(ToolbarTool::select));
    EXPECT_FALSE(inSight(ToolbarTool::pause));
    EXPECT_FALSE(bar.backArrow().get_sensitive());
    EXPECT_TRUE(bar.moreArrow().get_sensitive());
    int presses = 0;
    while (bar.moreArrow().get_sensitive() && presses < 20) {
      const double before = adjustment->get_value();
      uit::click(bar.moreArrow());
      ++presses;
      ASSERT_TRUE(uit::iterateUntil([&] { return adjustment->get_value() > before; }, 20000));
      for (int i = 0; i < 5; ++i) gtk_main_iteration_do(FALSE);
    }
    EXPECT_LT(presses, 20);
    EXPECT_TRUE(inSight(ToolbarTool::autoTracking));
    EXPECT_TRUE(inSight(ToolbarTool::pause));
    EXPECT_TRUE(bar.backArrow().get_sensitive());
    while (bar.backArrow().get_sensitive() && presses < 40) {
      uit::click(bar.backArrow());
      ++presses;
      for (int i = 0; i < 5; ++i) gtk_main_iteration_do(FALSE);
    }
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 0);
    EXPECT_TRUE(inSight(ToolbarTool::select));
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
