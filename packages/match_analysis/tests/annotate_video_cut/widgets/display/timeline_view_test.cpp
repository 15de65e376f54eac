// The annotation timeline in a real window: wheel zoom about the pointer, bar and trim drags and taps through the
// toolkit's own event dispatch, each reaching the owner as one callback.

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cmath>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_view.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

// A wheel step at (x, y) of the widget's own window, as the windowing system delivers a smooth scroll.
void scroll(Gtk::Widget& widget, double x, double y, double dx, double dy, GdkModifierType state) {
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_x = dx;
  event->scroll.delta_y = dy;
  event->scroll.state = state;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
  uit::drain();
}

// The window a press at (x, y) of `at` lands in, picked as the windowing system does: the topmost shown child under
// the point, searched again inside it; one that lets the pointer through is taken only through its own children.
GdkWindow* windowUnderPoint(GdkWindow* at, int x, int y) {
  for (GList* child = gdk_window_peek_children(at); child; child = child->next) {
    auto* w = static_cast<GdkWindow*>(child->data);
    if (!gdk_window_is_visible(w) || gdk_window_is_input_only(w)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(w, &cx, &cy);
    if (x < cx || y < cy || x >= cx + gdk_window_get_width(w) || y >= cy + gdk_window_get_height(w)) continue;
    if (GdkWindow* inner = windowUnderPoint(w, x - cx, y - cy); inner != w) return inner;
    if (!gdk_window_get_pass_through(w)) return w;
  }
  return at;
}

struct Stored {
  TrimEdge edge;
  double time;
};
struct BarTimes {
  std::int64_t id;
  long long start, end;
};

struct TimelineViewTest : ::testing::Test {
  static void SetUpTestSuite() { uit::initToolkit(); }

  TimelineViewTest() {
    loop.attach();
    AnnotationsTimelineView::Callbacks callbacks;
    callbacks.zoomChanged = [this](double z) { zooms.push_back(z); };
    callbacks.trimmed = [this](TrimEdge e, double t) { trims.push_back({e, t}); };
    callbacks.barPreview = [this](std::int64_t id, long long s, long long e) { previews.push_back({id, s, e}); };
    callbacks.barUpdated = [this](std::int64_t id, long long s, long long e) { updates.push_back({id, s, e}); };
    callbacks.tapped = [this](std::int64_t id, bool) { taps.push_back(id); };
    callbacks.longPressed = [this](std::int64_t id, bool) { holds.push_back(id); };
    callbacks.renamed = [this](std::int64_t id, const std::string& name) { renames.emplace_back(id, name); };
    callbacks.renameStopped = [this] { ++stops; };
    callbacks.pauseEdited = [this](platform::tsid::Tsid id, long long s, long long e) {
      pauseEdits.push_back({id.toLong(), s, e});
    };
    callbacks.pauseTapped = [this](platform::tsid::Tsid id) { pauseTaps.push_back(id.toLong()); };
    callbacks.seek = [this](double t) { seeks.push_back(t); };
    callbacks.scrub = [this](double t) { scrubs.push_back(t); };
    callbacks.edgeFrame = [this](double v, double) { edgeFrames.push_back(v); };
    callbacks.trimUnchanged = [this] { ++trimsUnchanged; };
    callbacks.reordered = [this](std::int64_t id, bool, std::int64_t index) { reorders.emplace_back(id, index); };
    view = std::make_unique<AnnotationsTimelineView>(testing::cut(10, 30, 100, {testing::pauseAt(20, 2, 9)}), 1.0,
                                                     TimelineTheme::dark(), testing::strings(), callbacks, 25.0);
    view->setRows({{1, false, "Arrow", 0xFFE04040, TimelineSpanValue{11, 13}, false},
                   {2, false, "Text", 0xFF40A0E0, TimelineSpanValue{14, 18}, true},
                   {3, false, "Circle", 0xFF60C060, TimelineSpanValue{22, 24}, false}});
    view->setPlayhead(std::chrono::milliseconds(12500));
    window.set_default_size(1400, 260);
    window.add(*view);
    window.show_all();
    EXPECT_TRUE(uit::iterateUntil([&] { return view->tracksArea().get_allocated_width() > 1200; }, 20000));
    uit::drain();
  }
  ~TimelineViewTest() override {
    window.hide();
    view.reset();
    loop.detach();
  }

  double rowY(int i) const { return TimelineMetrics::desktop().rowHeight * (i + 0.5); }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::unique_ptr<AnnotationsTimelineView> view;
  std::vector<double> zooms;
  std::vector<Stored> trims;
  std::vector<BarTimes> previews, updates;
  std::vector<std::int64_t> taps;
  std::vector<std::int64_t> holds;
  std::vector<std::pair<std::int64_t, std::string>> renames;
  int stops = 0;
  int trimsUnchanged = 0;
  std::vector<BarTimes> pauseEdits;
  std::vector<std::int64_t> pauseTaps;
  std::vector<double> seeks;
  std::vector<double> scrubs;
  std::vector<double> edgeFrames;
  std::vector<std::pair<std::int64_t, std::int64_t>> reorders;
};

// The widget named `name` in the row's header, if any.
Gtk::Widget* inHeader(Gtk::Widget& w, const std::string& name) {
  if (w.get_name() == name) return &w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (auto* child : c->get_children()) {
      if (auto* found = inHeader(*child, name)) return found;
    }
  }
  return nullptr;
}

TEST_F(TimelineViewTest, WhilePlayingThePlayheadMovesOnBetweenThePlaybacksValuesAndStopsWithIt) {
  using std::chrono::microseconds;
  view->setPlayhead(std::chrono::milliseconds(12500), true);
  // The playback tells its position only every so often: the frames in between move the playhead on.
  EXPECT_TRUE(uit::iterateUntil([&] { return view->playhead() > std::chrono::milliseconds(12560); }, 2000));
  EXPECT_LE(view->playhead(), std::chrono::milliseconds(12500) + microseconds(TimelinePlayheadMotion::kMaxLeadUs));
  view->setPlayhead(std::chrono::milliseconds(13000), false);
  uit::iterateUntil([] { return false; }, 100);
  EXPECT_EQ(view->playhead(), std::chrono::milliseconds(13000));
}

TEST_F(TimelineViewTest, ARowsHeaderTellsWhereItLiesAgainstTheCut) {
  // The cut runs from anchor 10 to 32 (its 20 s of video and the 2 s pause).
  view->setRows({{1, false, "Arrow", 0xFFE04040, TimelineSpanValue{11, 13}, false},
                 {2, false, "Text", 0xFF40A0E0, TimelineSpanValue{8, 12}, false},
                 {3, false, "Circle", 0xFF60C060, TimelineSpanValue{40, 45}, false},
                 {4, true, "Group", 0xFF60C060, std::nullopt, false}});
  uit::drain();
  struct Case {
    int row;
    const char* chip;
    const char* mark;
    const char* tooltip;
  };
  for (const Case& c : {Case{0, "timeline_row_chip", nullptr, nullptr},
                        Case{1, "timeline_row_chip", "timeline_row_partly_outside", "Partly outside the cut"},
                        Case{2, "timeline_row_chip_outside", "timeline_row_outside",
                             "Outside the cut: doesn't play or export"},
                        Case{3, "timeline_row_chip", nullptr, nullptr}}) {
    SCOPED_TRACE(c.row);
    auto* row = view->names().get_row_at_index(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(inHeader(*row, c.chip), nullptr);
    for (const char* mark : {"timeline_row_partly_outside", "timeline_row_outside"}) {
      auto* shown = inHeader(*row, mark);
      if (c.mark && std::string(mark) == c.mark) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->get_tooltip_text(), c.tooltip);
      } else {
        EXPECT_EQ(shown, nullptr) << mark;
      }
    }
  }
  // A trim that takes the cut's in point to 12 leaves the first row partly outside.
  view->setStored(testing::cut(12, 30, 100, {testing::pauseAt(20, 2, 9)}));
  view->setRows(std::vector<TimelineRowItem>(view->rows()));
  uit::drain();
  EXPECT_NE(inHeader(*view->names().get_row_at_index(0), "timeline_row_partly_outside"), nullptr);
}

TEST_F(TimelineViewTest, RowsDroppedAtANewPlaceAskForThatPlaceAmongAllItems) {
  // The pause (id 9) stands between Arrow and Text among the current items.
  view->setVisibleItems({{1, false}, {9, false}, {2, false}, {3, false}});
  view->dropRow(2, 0);
  view->dropRow(0, 3);
  view->dropRow(0, 0);
  ASSERT_EQ(reorders.size(), 2u);
  EXPECT_EQ(reorders[0], (std::pair<std::int64_t, std::int64_t>{3, 0}));
  EXPECT_EQ(reorders[1], (std::pair<std::int64_t, std::int64_t>{1, 3}));
}

TEST_F(TimelineViewTest, APauseChipIsMovedOrResizedByItsDragTappedToSelectAndTheRulerSeeksElsewhere) {
  auto& scene = view->scene();
  // The 2 s pause at 20 s: its chip from x 575 to 675, in the ruler's lower half. Moved by a second it still
  // freezes the same video instant, so nothing is sent and the stored chip shows again.
  uit::drag(view->rulerArea(), 600, 21, view->rulerArea(), 650, 21);
  EXPECT_TRUE(pauseEdits.empty());
  EXPECT_FALSE(scene.pausePreview());
  // Moved by three seconds, past its own length, it goes.
  uit::drag(view->rulerArea(), 600, 21, view->rulerArea(), 750, 21);
  ASSERT_EQ(pauseEdits.size(), 1u);
  EXPECT_EQ(pauseEdits[0].id, 9);
  EXPECT_NEAR(pauseEdits[0].start, 23000, 20);
  EXPECT_NEAR(pauseEdits[0].end - pauseEdits[0].start, 2000, 1);
  EXPECT_FALSE(scene.readout());
  ASSERT_TRUE(scene.pausePreview());  // shown until the editor's cut comes back
  view->setStored(testing::cut(10, 30, 100, {testing::pauseAt(23, 2, 9)}));
  EXPECT_FALSE(scene.pausePreview());

  // Its end resizes it: the last pixels of the chip (now from x 725 to 825).
  uit::drag(view->rulerArea(), 822, 21, view->rulerArea(), 872, 21);
  ASSERT_EQ(pauseEdits.size(), 2u);
  EXPECT_EQ(pauseEdits[1].start, 23000);
  EXPECT_NEAR(pauseEdits[1].end, 26000, 20);
  view->dropPreviews();  // refused: the stored pause shows again
  EXPECT_FALSE(scene.pausePreview());

  uit::click(view->rulerArea(), 750, 21);
  ASSERT_EQ(pauseTaps.size(), 1u);
  EXPECT_EQ(pauseTaps[0], 9);
  uit::click(view->rulerArea(), 300, 10);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_NEAR(seeks[0], scene.timeAtX(300), 1e-9);
  EXPECT_EQ(pauseEdits.size(), 2u);

  // A drag on the empty ruler scrubs the playback along; it seeks nothing.
  uit::drag(view->rulerArea(), 300, 10, view->rulerArea(), 400, 10);
  ASSERT_FALSE(scrubs.empty());
  EXPECT_NEAR(scrubs.back(), scene.timeAtX(400), 1e-9);
  EXPECT_EQ(seeks.size(), 1u);

  // A chip dragged back onto its own place sends nothing and shows the stored pause again.
  {
    uit::PointerGesture gesture(view->rulerArea(), 750, 21);
    gesture.moveTo(950, 21);
    gesture.moveTo(750, 21);
    gesture.release();
    uit::drain();
  }
  EXPECT_EQ(pauseEdits.size(), 2u);
  EXPECT_FALSE(scene.pausePreview());

  // The pointer's cursor tells what a press would take hold of: the chip runs from x 725 to 825.
  TimelineRulerGeometry g(scene, TimelineTheme::dark(), testing::strings());
  struct Hover {
    double x, y;
    RulerCursor cursor;
  } hovers[] = {{750, 21, RulerCursor::click},
                {822, 21, RulerCursor::columnResize},
                {g.lineX(TrimEdge::trimIn) + 4, 14, RulerCursor::columnResize},
                {300, 10, RulerCursor::basic}};
  for (const auto& h : hovers) {
    SCOPED_TRACE(h.x);
    uit::hover(view->rulerArea(), h.x, h.y);
    EXPECT_EQ(view->rulerCursor(), h.cursor);
  }
}

TEST_F(TimelineViewTest, ARenameKeepsEightyCharactersAndIsCommittedByEnterOrAClickElsewhere) {
  uit::activate(window);
  view->startRename({2, false});
  ASSERT_TRUE(view->renameEntry());
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry()->has_focus(); }, 20000));
  EXPECT_EQ(view->renameEntry()->get_text(), "Text");
  // The field keeps the row one row high.
  // Until laid out: a row not yet allocated reports a height of 1.
  const int rowHeight = static_cast<int>(TimelineMetrics::desktop().rowHeight);
  uit::iterateUntil([&] { return view->names().get_row_at_index(1)->get_allocated_height() == rowHeight; }, 20000);
  EXPECT_EQ(view->names().get_row_at_index(1)->get_allocated_height(), static_cast<int>(TimelineMetrics::desktop().rowHeight));
  // A pasted name of 100,000 characters keeps its first 80.
  std::string pasted(100000, 'n');
  pasted[0] = 'P';
  Gtk::Clipboard::get()->set_text(pasted);
  view->renameEntry()->select_region(0, -1);
  view->renameEntry()->paste_clipboard();
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry()->get_text().size() == 80; }, 20000));
  uit::pressKey(window, GDK_KEY_Return);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].first, 2);
  EXPECT_EQ(renames[0].second, "P" + std::string(79, 'n'));
  EXPECT_FALSE(view->renaming());

  // Unchanged: renaming stops without a change.
  view->startRename({1, false});
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry() && view->renameEntry()->has_focus(); }, 20000));
  uit::pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(renames.size(), 1u);

  // A click on the timeline commits what was typed.
  view->startRename({1, false});
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry() && view->renameEntry()->has_focus(); }, 20000));
  view->renameEntry()->set_text("Runner");
  uit::click(view->tracksArea(), view->scene().xOf(19), rowY(2));
  ASSERT_TRUE(uit::iterateUntil([&] { return renames.size() == 2; }, 20000));
  EXPECT_EQ(renames[1], (std::pair<std::int64_t, std::string>{1, "Runner"}));
  EXPECT_FALSE(view->renaming());
  uit::drain();
  EXPECT_EQ(renames.size(), 2u);

  // While a name is edited the rows do not scroll; after it, a plain wheel scrolls them.
  auto many = view->rows();
  for (std::int64_t id = 10; id < 30; ++id) many.push_back({id, false, "Run", 0xFF808080, TimelineSpanValue{11, 12}, false});
  view->setRows(many);
  auto adjustment = view->rowsScroller().get_vadjustment();
  ASSERT_TRUE(uit::iterateUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 1; }, 20000));
  view->startRename({1, false});
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry() && view->renameEntry()->has_focus(); }, 20000));
  scroll(view->tracksArea(), 300, rowY(0), 0, 1, GdkModifierType(0));
  uit::drain();
  EXPECT_EQ(adjustment->get_value(), 0);
  uit::pressKey(window, GDK_KEY_Return);
  EXPECT_FALSE(view->renaming());
  scroll(view->tracksArea(), 300, rowY(0), 0, 1, GdkModifierType(0));
  EXPECT_TRUE(uit::iterateUntil([&] { return adjustment->get_value() > 0; }, 5000));
}

// An annotation and a group may carry the same id: the row renamed is the one of the item's kind.
TEST_F(TimelineViewTest, ARenameEditsTheRowOfTheItemsKindWhenAGroupSharesTheId) {
  uit::activate(window);
  view->setRows({{5, false, "Arrow", 0xFFE04040, TimelineSpanValue{11, 13}, false},
                 {5, true, "Press", 0xFFD0BCFF, TimelineSpanValue{14, 18}, false}});
  view->startRename({5, true});
  ASSERT_TRUE(view->renameEntry());
  ASSERT_TRUE(uit::iterateUntil([&] { return view->renameEntry()->has_focus(); }, 20000));
  EXPECT_EQ(view->renameEntry()->get_text(), "Press");
  EXPECT_TRUE(view->renameEntry()->is_ancestor(*view->names().get_row_at_index(1)));
  // The group's own name, unchanged, stops renaming; the annotation's name would have been a change.
  uit::pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(renames.empty());
}

TEST_F(TimelineViewTest, ControlWheelZoomsAboutThePointerAndWritesTheZoomOnceItIsQuiet) {
  auto& scene = view->scene();
  EXPECT_DOUBLE_EQ(scene.width(), view->rulerArea().get_allocated_width());
  double under = scene.timeAtX(200);
  scroll(view->tracksArea(), 200, rowY(1), 0, 2, GDK_CONTROL_MASK);  // two notches: 100 px
  EXPECT_NEAR(scene.pixelsPerSecond(), 35.83, 0.005);
  EXPECT_NEAR(scene.timeAtX(200), under, 1e-6);
  scroll(view->rulerArea(), 200, 10, 0, 2, GDK_CONTROL_MASK);
  EXPECT_NEAR(scene.timeAtX(200), under, 1e-6);
  ASSERT_TRUE(uit::iterateUntil([&] { return !zooms.empty(); }, 20000));
  EXPECT_EQ(zooms.size(), 1u);
  EXPECT_NEAR(zooms[0], scene.pixelsPerSecond() / 50, 1e-9);

  // A plain vertical wheel is the rows' own: the scene stays; with Shift it pans.
  double start = scene.viewStart();
  scroll(view->tracksArea(), 200, rowY(0), 0, 1, GdkModifierType(0));
  EXPECT_DOUBLE_EQ(scene.viewStart(), start);
  scroll(view->tracksArea(), 200, rowY(0), 0, 1, GDK_SHIFT_MASK);
  EXPECT_NEAR((scene.viewStart() - start) * scene.pixelsPerSecond(), 50, 1e-6);

  // A burst of wheel steps keeps the scene within its bounds and the window alive.
  for (int i = 0; i < 1000; ++i) scroll(view->tracksArea(), 300, rowY(2), 0, i % 3 ? -4 : 6, GDK_CONTROL_MASK);
  EXPECT_GE(scene.pixelsPerSecond(), kTimelineMinPixelsPerSecond);
  EXPECT_LE(scene.pixelsPerSecond(), kTimelineMaxPixelsPerSecond);
  EXPECT_TRUE(std::isfinite(scene.viewStart()));
}

TEST_F(TimelineViewTest, ADraggedBarReportsItsNewTimesOnceAndATapSelects) {
  auto& scene = view->scene();
  // The Arrow bar from 11 to 13 s: x 125 to 225 at 50 px a second from 8.5 s.
  ASSERT_DOUBLE_EQ(scene.xOf(11), 125);
  uit::drag(view->tracksArea(), 175, rowY(0), view->tracksArea(), 275, rowY(0));
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].id, 1);
  EXPECT_NEAR(updates[0].start, 13000, 20);
  EXPECT_NEAR(updates[0].end - updates[0].start, 2000, 1);
  EXPECT_FALSE(previews.empty());
  EXPECT_FALSE(scene.readout());
  // The bar keeps its dragged place while the editor stores it; a refusal shows the stored times again.
  EXPECT_NEAR(view->shownSpanOf(1)->start, 13, 0.02);
  view->dropPreviews();
  EXPECT_DOUBLE_EQ(view->shownSpanOf(1)->start, 11);
  // Stored, the new times come back with the rows.
  auto stored = view->rows();
  stored[0].span = TimelineSpanValue{13, 15};
  view->setRows(stored);
  EXPECT_DOUBLE_EQ(view->shownSpanOf(1)->start, 13);

  // The selected Text bar (14 to 18 s, x 275 to 475) resizes by its end.
  uit::drag(view->tracksArea(), 473, rowY(1), view->tracksArea(), 523, rowY(1));
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1].id, 2);
  EXPECT_EQ(updates[1].start, 14000);
  EXPECT_NEAR(updates[1].end, 19000, 20);

  uit::click(view->tracksArea(), scene.xOf(23), rowY(2));
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], 3);
  // Beside any bar nothing happens.
  uit::click(view->tracksArea(), scene.xOf(19), rowY(2));
  EXPECT_EQ(taps.size(), 1u);
  EXPECT_EQ(updates.size(), 2u);
}

// A press held at (x, y) of the widget until the view reports a long press (or well past the toolkit's long-press
// time), then released.
void hold(Gtk::Widget& widget, double x, double y, const std::vector<std::int64_t>& holds) {
  auto before = holds.size();
  uit::PointerGesture press(widget, x, y);
  int longPress = Gtk::Settings::get_default()->property_gtk_long_press_time().get_value();
  uit::iterateUntil([&] { return holds.size() > before; }, 2 * longPress + 200);
  press.release();
}

// The value of one integer attribute set on the whole of a label's text; -1 when it has none.
int labelAttribute(Gtk::Widget* label, PangoAttrType type) {
  PangoAttrList* attrs = gtk_label_get_attributes(GTK_LABEL(label->gobj()));
  if (!attrs) return -1;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  PangoAttribute* found = pango_attr_iterator_get(it, type);
  int value = found ? reinterpret_cast<PangoAttrInt*>(found)->value : -1;
  pango_attr_iterator_destroy(it);
  return value;
}

TEST_F(TimelineViewTest, AHeaderTapSelectsAHeldPressTogglesInMultipleSelectionAndTheCursorTellsWhatAPressTakes) {
  auto& scene = view->scene();
  const auto& m = TimelineMetrics::desktop();
  // The names at the bars' label size, bold only on the selected Text row, whose header takes a faint wash of the
  // selection colour over its stripe.
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    auto* label = inHeader(*view->names().get_row_at_index(i), "timeline_row_name");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(labelAttribute(label, PANGO_ATTR_ABSOLUTE_SIZE), static_cast<int>(m.barLabelFontSize * PANGO_SCALE));
    EXPECT_EQ(labelAttribute(label, PANGO_ATTR_WEIGHT), i == 1 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_MEDIUM);
  }
  const std::string png = "timeline_row_headers.png";
  ASSERT_TRUE(uit::snapshot(view->names(), png));
  platform::ui::testing::PngPixels headers(png);
  ASSERT_TRUE(headers.ok());
  auto channelsNear = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 2) return false;
    }
    return true;
  };
  int x = static_cast<int>(m.headerWidth) - 2;
  EXPECT_TRUE(channelsNear(headers.at(x, static_cast<int>(rowY(0))), 0x232327)) << std::hex << headers.at(x, static_cast<int>(rowY(0)));
  // 6 % of white over the odd stripe 0x26262B.
  EXPECT_TRUE(channelsNear(headers.at(x, static_cast<int>(rowY(1))), 0x333338)) << std::hex << headers.at(x, static_cast<int>(rowY(1)));

  auto rows = view->rows();
  rows.push_back({4, true, "Group", 0xFFC0A040, TimelineSpanValue{26, 28}, false});
  view->setRows(rows);
  auto& tracks = view->tracksArea();
  ASSERT_TRUE(uit::iterateUntil([&] { return tracks.get_allocated_height() >= 4 * m.rowHeight; }, 20000));
  // Each header exactly one row high, in line with its track.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* header = view->names().get_row_at_index(i);
    ASSERT_NE(header, nullptr);
    int x = 0, y = 0;
    header->translate_coordinates(tracks, 0, 0, x, y);
    EXPECT_EQ(header->get_allocated_height(), static_cast<int>(m.rowHeight));
    EXPECT_EQ(y, static_cast<int>(i * m.rowHeight));
  }

  // A tap on a row's name or grip selects as a tap on its bar does.
  auto* name = inHeader(*view->names().get_row_at_index(0), "timeline_row_name");
  ASSERT_NE(name, nullptr);
  uit::click(*name);
  auto* grip = inHeader(*view->names().get_row_at_index(2), "timeline_row_grip");
  ASSERT_NE(grip, nullptr);
  uit::click(*grip);
  EXPECT_EQ(taps, (std::vector<std::int64_t>{1, 3}));
  // A group's whole track answers a tap, beside its bar too.
  uit::click(tracks, scene.xOf(31), rowY(3));
  EXPECT_EQ(taps, (std::vector<std::int64_t>{1, 3, 4}));

  // Held still, a press on a header, a bar or a group's track toggles its item in multiple selection; it is
  // neither a tap nor a drag. Held beside a bar it does nothing.
  hold(*inHeader(*view->names().get_row_at_index(1), "timeline_row_name"), -1, -1, holds);
  hold(tracks, scene.xOf(12), rowY(0), holds);
  hold(tracks, scene.xOf(31), rowY(3), holds);
  EXPECT_EQ(holds, (std::vector<std::int64_t>{2, 1, 4}));
  hold(tracks, scene.xOf(19), rowY(2), holds);
  EXPECT_EQ(holds.size(), 3u);
  EXPECT_EQ(taps.size(), 3u);
  EXPECT_TRUE(updates.empty());

  // The pointer's cursor over the tracks: a bar's body is a place to click, the selected Text bar's ends resize,
  // a group's track is clicked anywhere, beside a bar there is nothing to take.
  struct Hover {
    double time;
    int row;
    RulerCursor cursor;
  };
  for (const Hover& h : {Hover{12, 0, RulerCursor::click}, Hover{18, 1, RulerCursor::columnResize},
                         Hover{14, 1, RulerCursor::columnResize}, Hover{16, 1, RulerCursor::click},
                         Hover{19, 2, RulerCursor::basic}, Hover{31, 3, RulerCursor::click}}) {
    SCOPED_TRACE(h.time);
    uit::hover(tracks, scene.xOf(h.time), rowY(h.row));
    EXPECT_EQ(view->tracksCursor(), h.cursor);
  }
  // The overview strip is a place to click, a row's grip a thing to grab.
  ASSERT_TRUE(view->overviewArea().get_window());
  EXPECT_TRUE(view->overviewArea().get_window()->get_cursor());
  ASSERT_TRUE(grip->get_window());
  EXPECT_TRUE(grip->get_window()->get_cursor());
}

TEST_F(TimelineViewTest, ATrimDragMovesTheInPointByFramesAndReportsItAtTheEnd) {
  auto& scene = view->scene();
  TimelineRulerGeometry g(scene, TimelineTheme::dark(), testing::strings());
  double x = g.lineX(TrimEdge::trimIn) + 4;  // on the IN tab
  uit::drag(view->rulerArea(), x, 14, view->rulerArea(), x + 101, 14);
  ASSERT_EQ(trims.size(), 1u);
  EXPECT_EQ(trims[0].edge, TrimEdge::trimIn);
  EXPECT_NEAR(trims[0].time, 10 + 101 / 50.0, 0.021);
  // The picture followed the edge (the first frame at once), never more often than the drag moved.
  ASSERT_FALSE(edgeFrames.empty());
  EXPECT_LE(edgeFrames.size(), 10u);
  // Snapped to a frame at 25 a second.
  EXPECT_NEAR(trims[0].time * 25, std::round(trims[0].time * 25), 1e-6);
  // The preview holds until the stored cut comes back with the new point.
  EXPECT_NEAR(scene.timeline().inPoint(), trims[0].time, 1e-9);
  view->setStored(testing::cut(trims[0].time, 30, 100));
  EXPECT_FALSE(scene.trimIn());
  EXPECT_DOUBLE_EQ(scene.timeline().inPoint(), trims[0].time);

  // A drag released where it started stores nothing and leaves no preview; the picture, moved to the edge's
  // frames on the way, goes back to the playhead.
  EXPECT_EQ(trimsUnchanged, 0);
  x = g.lineX(TrimEdge::trimOut) - 4;
  {
    std::size_t framesBefore = edgeFrames.size();
    uit::PointerGesture gesture(view->rulerArea(), x, 14);
    gesture.moveTo(x - 40, 14);
    gesture.moveTo(x, 14);
    gesture.release();
    uit::drain();
    EXPECT_GT(edgeFrames.size(), framesBefore);
  }
  EXPECT_EQ(trims.size(), 1u);
  EXPECT_FALSE(scene.isTrimmed());
  EXPECT_EQ(trimsUnchanged, 1);
  // A refused trim shows the stored cut again.
  x = g.lineX(TrimEdge::trimOut) - 4;
  uit::drag(view->rulerArea(), x, 14, view->rulerArea(), x - 50, 14);
  ASSERT_EQ(trims.size(), 2u);
  EXPECT_NEAR(trims[1].time, 29, 0.041);
  view->dropPreviews();
  EXPECT_DOUBLE_EQ(scene.timeline().outPoint(), 30);

  auto png = std::string("annotations_timeline.png");
  ASSERT_TRUE(uit::snapshot(window, png));
  auto stats = uit::imageStats(png);
  EXPECT_GT(stats.distinctColours, 20);
  EXPECT_GT(stats.nonBackgroundShare, 0.3);
}

TEST_F(TimelineViewTest, AFlagDraggedPastTheViewTakesTheViewAlong) {
  auto& scene = view->scene();
  TimelineRulerGeometry g(scene, TimelineTheme::dark(), testing::strings());
  const double width = view->rulerArea().get_allocated_width();
  ASSERT_LT(scene.viewEnd(), 40);
  double x = g.lineX(TrimEdge::trimOut) - 4;
  uit::drag(view->rulerArea(), x, 14, view->rulerArea(), width + 400, 14);
  ASSERT_EQ(trims.size(), 1u);
  EXPECT_GT(trims[0].time, 30);
  EXPECT_GE(scene.viewEnd() + 1e-6, scene.timeline().anchorOut()) << "the moved out flag stays in view";
}

// The trim tabs are painted by an overlay over the ruler: a press on a tab, picked by the windowing system, must
// reach the ruler's window, and the ruler must start where the tracks and the overlay do.
TEST_F(TimelineViewTest, APressOnATrimTabReachesTheRulerLinedUpWithTheTracks) {
  int rulerX = 0, rulerY = 0, tracksX = 0, tracksY = 0;
  ASSERT_TRUE(view->rulerArea().translate_coordinates(window, 0, 0, rulerX, rulerY));
  ASSERT_TRUE(view->tracksArea().translate_coordinates(window, 0, 0, tracksX, tracksY));
  EXPECT_EQ(rulerX, tracksX);
  TimelineRulerGeometry g(view->scene(), TimelineTheme::dark(), testing::strings());
  for (TrimEdge edge : {TrimEdge::trimIn, TrimEdge::trimOut}) {
    int x = static_cast<int>(g.lineX(edge)) + (edge == TrimEdge::trimIn ? 4 : -4);
    GdkWindow* hit = windowUnderPoint(window.get_window()->gobj(), window.get_allocation().get_x() + rulerX + x,
                                      window.get_allocation().get_y() + rulerY + 14);
    EXPECT_EQ(hit, view->rulerArea().get_window()->gobj()) << (edge == TrimEdge::trimIn ? "IN" : "OUT");
  }
}

// The overview strip, the ruler and the tracks span one width from one left edge, with a group open or not: the
// header's and the summary's labels keep their margins inside the header column.
TEST_F(TimelineViewTest, TheOverviewStripAndTheRulerLineUpWithTheTracks) {
  for (bool group : {false, true}) {
    view->setShowingGroup(group);
    uit::drain();
    int tracksX = 0, tracksY = 0;
    ASSERT_TRUE(view->tracksArea().translate_coordinates(window, 0, 0, tracksX, tracksY));
    const int tracksWidth = view->tracksArea().get_allocated_width();
    for (Gtk::Widget* area : {static_cast<Gtk::Widget*>(&view->overviewArea()), static_cast<Gtk::Widget*>(&view->rulerArea())}) {
      int x = 0, y = 0;
      ASSERT_TRUE(area->translate_coordinates(window, 0, 0, x, y));
      EXPECT_EQ(x, tracksX) << area->get_name() << (group ? " with a group open" : "");
      EXPECT_EQ(area->get_allocated_width(), tracksWidth) << area->get_name() << (group ? " with a group open" : "");
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
