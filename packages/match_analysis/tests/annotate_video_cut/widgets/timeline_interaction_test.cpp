#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_interaction.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::cut;
using testing::pauseAt;
using testing::scene;

TEST(TimelinePointerZoomPanTest, ControlWheelZoomsAboutThePointerAndOtherWheelsPanOrPassOn) {
  auto s = scene(cut(10, 300, 400), 1000);  // 50 px a second, x 0 at 8.5 s
  TimelinePointerZoomPan tracks(*s, true);
  double under = s->timeAtX(200);
  EXPECT_TRUE(tracks.onScroll(200, {0, 100, true}));
  EXPECT_NEAR(s->pixelsPerSecond(), 35.83, 0.005);
  EXPECT_NEAR(s->timeAtX(200), under, 1e-9);
  EXPECT_TRUE(tracks.onScroll(200, {0, -100, false, true}));  // Meta counts as Control; up zooms in
  EXPECT_NEAR(s->pixelsPerSecond(), 50, 1e-9);

  struct Case {
    TimelineScroll scroll;
    bool claimed;
    double panPixels;
  } cases[] = {
      {{0, 40}, false, 0},                   // a plain vertical wheel scrolls the rows
      {{0, 40, false, false, true}, true, 40},  // with Shift it pans towards later times
      {{30, 10}, true, 30},
      {{10, 10}, false, 0},
      {{-20, 5}, true, -20},
      {{0, 0, false, false, true}, false, 0},
      {{NAN, 0}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scroll.dx) + "," + std::to_string(c.scroll.dy));
    auto t = scene(cut(10, 300, 400), 1000);
    t->panBy(1000);  // away from the clamp
    TimelinePointerZoomPan zp(*t, true);
    double before = t->viewStart();
    EXPECT_EQ(zp.onScroll(300, c.scroll), c.claimed);
    EXPECT_NEAR((t->viewStart() - before) * 50, c.panPixels, 1e-9);
    EXPECT_DOUBLE_EQ(t->pixelsPerSecond(), 50);
  }

  // Over the overview strip the zoom is about the middle of the track area.
  auto o = scene(cut(10, 300, 400), 1000);
  o->panBy(1000);
  TimelinePointerZoomPan overview(*o, false);
  double middle = o->timeAtX(500);
  overview.onScroll(20, {0, 100, true});
  EXPECT_NEAR(o->timeAtX(500), middle, 1e-9);

  // A burst of a thousand wheel steps stays within the zoom bounds.
  for (int i = 0; i < 1000; ++i) tracks.onScroll(200, {0, i % 2 ? 5000.0 : -3000.0, true});
  EXPECT_GE(s->pixelsPerSecond(), kTimelineMinPixelsPerSecond);
  EXPECT_LE(s->pixelsPerSecond(), kTimelineMaxPixelsPerSecond);
  EXPECT_TRUE(std::isfinite(s->viewStart()));
}

TEST(TimelinePointerZoomPanTest, APinchZoomsByEachStepsRatioAndASwipePansAgainstIt) {
  auto s = scene(cut(10, 300, 400), 1000);
  s->panBy(1000);
  TimelinePointerZoomPan zp(*s, true);
  zp.onPinchStart();
  zp.onPinchUpdate(100, 1.2);
  EXPECT_NEAR(s->pixelsPerSecond(), 60, 1e-9);
  zp.onPinchUpdate(100, 1.44);
  EXPECT_NEAR(s->pixelsPerSecond(), 72, 1e-9);
  zp.onPinchStart();
  zp.onPinchUpdate(100, 1.0);
  EXPECT_NEAR(s->pixelsPerSecond(), 72, 1e-9);
  double before = s->viewStart();
  zp.onPinchUpdate(100, 1.0, 20, 5);
  EXPECT_NEAR((s->viewStart() - before) * 72, -20, 1e-9);
  zp.onPinchUpdate(100, 1.0, 5, 20);  // vertical swipes do nothing
  EXPECT_NEAR((s->viewStart() - before) * 72, -20, 1e-9);
}

TEST(TimelineZoomWriteBackTest, ZoomsAreWrittenOnceAfterAQuietPeriodAndTheirEchoIsIgnored) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  auto s = scene(cut(10, 300, 400), 1000);
  std::vector<double> writes;
  auto wb = TimelineZoomWriteBack::create(*s, clock, 1.0, [&](double z) { writes.push_back(z); });
  TimelinePointerZoomPan zp(*s, true);
  for (int i = 0; i < 3; ++i) {
    zp.onScroll(200, {0, 100, true});
    clock->advance(150);
  }
  clock->advance(200);  // 350 ms after the last step
  EXPECT_TRUE(writes.empty());
  clock->advance(60);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NEAR(writes[0], std::pow(std::exp(-100.0 / 300), 3), 1e-9);
  // Pans at the written zoom write nothing.
  s->panBy(30);
  clock->advance(1000);
  EXPECT_EQ(writes.size(), 1u);

  // The write coming back as the settings' zoom changes nothing; another zoom is applied.
  double ppsBefore = s->pixelsPerSecond();
  wb->onZoomConfigured(writes[0] + 5e-7);
  EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), ppsBefore);
  wb->onZoomConfigured(2);
  EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), 100);
  clock->advance(1000);
  EXPECT_EQ(writes.size(), 1u);

  // A pending write is dropped with the view.
  zp.onScroll(200, {0, 100, true});
  wb->dispose();
  clock->advance(1000);
  EXPECT_EQ(writes.size(), 1u);
}

TEST(TimelineZoomFieldTest, TheFieldKeepsDigitsOnlyAndSendsWhatItShows) {
  std::vector<double> sent;
  TimelineZoomField field(1.0, [&](double z) { sent.push_back(z); });
  EXPECT_EQ(field.text(), "100 %");
  struct Case {
    std::string typed;
    int caret;
    std::string shown;
    int caretAfter;
    std::optional<double> zoom;
  } cases[] = {
      {"150 %", 3, "150 %", 3, 1.5},
      {"15a0 %", 3, "150 %", 2, 1.5},
      {"abc", 3, " %", 0, std::nullopt},
      {"0 %", 1, "0 %", 1, 0.0},
      {"99999999 %", 8, "99999999 %", 8, 999999.99},
      {"1005 %", 4, "1005 %", 4, 10.05},
      {std::string(100000, '7'), 100000, std::string(100000, '7') + " %", 100000, 1e7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 12));
    sent.clear();
    field.userChanged(c.typed, c.caret);
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(field.caret(), c.caretAfter);
    if (c.zoom) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_NEAR(sent[0], *c.zoom, 1e-9);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }

  // Magnify and reduce step by 10 points; the field changes only when the settings answer.
  sent.clear();
  field.zoomConfigured(0.05);
  EXPECT_EQ(field.text(), "5 %");
  EXPECT_TRUE(sent.empty());
  field.reduce();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NEAR(sent[0], -0.05, 1e-12);
  EXPECT_EQ(field.text(), "5 %");
  field.magnify();
  EXPECT_NEAR(sent.back(), 0.15, 1e-12);
  field.userChanged("", 0);
  sent.clear();
  field.magnify();
  EXPECT_TRUE(sent.empty());
  // The next user change after a settings change is sent again.
  field.zoomConfigured(1.25);
  EXPECT_EQ(field.text(), "125 %");
  field.userChanged("1250 %", 4);
  EXPECT_NEAR(sent.back(), 12.5, 1e-12);
}

TEST(TimelinePauseDragTest, APauseMovesBetweenItsNeighboursAndAResizeShiftsTheLaterOnes) {
  auto a = pauseAt(10, 2, 1), b = pauseAt(20, 3, 2), c = pauseAt(30, 1, 3);
  auto s = scene(cut(5, 60, 100, {a, b, c}));
  struct Room {
    TimelinePauseRef pause;
    double lower;
    std::optional<double> upper;
  } rooms[] = {{a, 0, 20}, {b, 12, 30}, {c, 23, std::nullopt}};
  for (const auto& r : rooms) {
    auto room = pauseRoomAround(s->stored(), *r.pause);
    EXPECT_DOUBLE_EQ(room.lower, r.lower);
    EXPECT_EQ(room.upper, r.upper);
  }

  struct Move {
    double delta, start;
  } moves[] = {{5, 25}, {100, 30}, {-100, 12}, {NAN, 20}};
  for (const auto& m : moves) {
    auto step = pauseDragStep(*s, {b, 20, false}, m.delta);
    EXPECT_DOUBLE_EQ(step.preview->start(), m.start);
    EXPECT_DOUBLE_EQ(step.preview->duration(), 3);
    EXPECT_EQ(step.preview->id(), b->id());
    EXPECT_EQ(step.readout.tone, TimelineReadoutTone::freeze);
    EXPECT_FALSE(step.othersRemap);
  }
  // The readout tells the move in cut time, from the in point at 5 s.
  EXPECT_EQ(pauseDragStep(*s, {b, 20, false}, 5).readout.text, "0:15.0 \u2192 0:20.0");

  auto grow = pauseDragStep(*s, {b, 20, true}, 1.5);
  EXPECT_DOUBLE_EQ(grow.preview->start(), 20);
  EXPECT_DOUBLE_EQ(grow.preview->duration(), 4.5);
  EXPECT_EQ(grow.readout.text, "3.0s \u2192 4.5s");
  EXPECT_DOUBLE_EQ(grow.readout.time, 24.5);
  ASSERT_TRUE(grow.othersRemap);
  EXPECT_NEAR(grow.othersRemap(30, false), 31.5, 1e-6);  // the later pause shifts with the change
  EXPECT_NEAR(grow.othersRemap(10, false), 10, 1e-6);
  s->previewPause(grow.preview, grow.othersRemap);
  EXPECT_NEAR(s->timeline().pauses()[2]->start(), 31.5, 1e-6);
  EXPECT_DOUBLE_EQ(pauseDragStep(*s, {b, 20, true}, -10).preview->duration(), kMinimumPauseSeconds);
}

TEST(TimelinePauseDragTest, ADragEndsInAnEditOnlyWhenThePlacedPauseChangesItsTimes) {
  auto a = pauseAt(10, 2, 1), b = pauseAt(20, 3, 2), c = pauseAt(30, 1, 3);
  auto stored = cut(5, 60, 100, {a, b, c});
  struct Case {
    const char* what;
    double start, duration;
    bool changes;
  } cases[] = {
      {"moved past its own length", 24, 3, true},
      // Inside its own span the pause still freezes the same video instant: placed, it stays where it was.
      {"moved by less than its length", 21, 3, false},
      {"moved by less than the timeline's epsilon", 20 + 4e-7, 3, false},
      {"released where it started", 20, 3, false},
      {"made longer", 20, 4.5, true},
      {"shortened by less than the epsilon", 20, 3 - 4e-7, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(pauseDragChangesTimes(stored, *b, *b->copyWith(k.start, k.duration)), k.changes);
  }
}

TEST(TimelineRulerCursorTest, TheCursorTellsWhatAPressOnTheRulerWouldTakeHoldOf) {
  // The IN line at x 75 with its tab to 83; the 2 s chip from x 575 to 675 in the lower half, its last 6 px and
  // 2 px beyond them resize it.
  auto s = scene(cut(10, 30, 100, {pauseAt(20, 2, 7)}));
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  TimelineRulerGeometry g(*s, theme, texts);
  struct Case {
    Vec2 point;
    RulerCursor cursor;
  } cases[] = {{{80, 10}, RulerCursor::columnResize}, {{669, 20}, RulerCursor::columnResize},
               {{676.9, 28.4}, RulerCursor::columnResize}, {{600, 20}, RulerCursor::click},
               {{668.9, 20}, RulerCursor::click}, {{600, 10}, RulerCursor::basic}, {{300, 10}, RulerCursor::basic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    EXPECT_EQ(rulerCursorAt(g, c.point), c.cursor);
  }
}

using TrimFrameThrottleTest = platform::async::testing::LoopFixture;

TEST_F(TrimFrameThrottleTest, EdgeFramesShowAtMostEverySixtyMillisecondsAndTheLastOneAlways) {
  using namespace std::chrono_literals;
  std::vector<platform::async::TimePoint> shown;
  TrimFrameThrottle throttle([&] { shown.push_back(loop.now()); });
  auto start = loop.now();
  throttle.request();  // the first at once
  ASSERT_EQ(shown.size(), 1u);
  // A steady drag: a move every 10 ms for 200 ms.
  for (int i = 0; i < 20; ++i) {
    loop.advance(10ms);
    throttle.request();
  }
  loop.advance(200ms);
  ASSERT_GE(shown.size(), 4u);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 1], 60ms);
  // The last move (at 200 ms) shows within 60 ms of it.
  EXPECT_LE(shown.back() - (start + 200ms), 60ms);
  EXPECT_GE(shown.back(), start + 200ms);
  // A new drag after the end shows its first frame at once.
  throttle.cancel();
  throttle.request();
  EXPECT_EQ(shown.back(), loop.now());
}

TEST(TimelineReorderTest, ADroppedRowStandsBeforeTheItemNowAtItsPlaceCountingPausesWithoutRows) {
  // Rows A, B, C; the current items A, P, B, C with a pause P that has no row.
  TimelineItemKey a{1, false}, b{2, false}, c{3, false}, p{9, false}, g{1, true};
  std::vector<TimelineItemKey> rows{a, b, c}, items{a, p, b, c};
  struct Case {
    std::int64_t from, to;
    std::optional<std::int64_t> index;
  } cases[] = {
      {2, 0, 0},             // C to the top
      {0, 3, 3},             // A below C: others are P, B, C
      {0, 0, std::nullopt},  // onto its own place
      {0, 1, std::nullopt},  // just below itself is its own place too
      {1, 0, 0},             // B above A
      {0, 2, 2},             // A between B and C: before C among P, B, C
      {5, 0, std::nullopt},  // no such row
      {1, 99, 3},            // far below the end: last
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
    EXPECT_EQ(timelineReorderIndex(rows, items, k.from, k.to), k.index);
  }
  // A group and an annotation with the same id are different items.
  std::vector<TimelineItemKey> mixed{a, g}, mixedItems{a, g};
  EXPECT_EQ(timelineReorderIndex(mixed, mixedItems, 1, 0), 0);
}

TEST(TimelinePlayheadMotionTest, WhilePlayingThePlayheadMovesOnBetweenValuesAndStopsWithThePlayback) {
  using std::chrono::microseconds;
  TimelinePlayheadMotion motion;
  motion.onValue(microseconds(2'000'000), true, 1'000'000);
  struct Case {
    std::int64_t now;
    std::int64_t shown;
  };
  // Frames after a value: the clock's time since it, up to the lead; never behind it.
  for (auto [now, shown] : {Case{1'000'000, 2'000'000}, Case{1'016'000, 2'016'000}, Case{1'150'000, 2'150'000},
                            Case{1'900'000, 2'300'000}, Case{900'000, 2'000'000}}) {
    EXPECT_EQ(motion.at(now), microseconds(shown)) << now;
  }
  // The next value takes over; paused, the playhead stays on the value.
  motion.onValue(microseconds(2'140'000), true, 1'150'000);
  EXPECT_EQ(motion.at(1'166'000), microseconds(2'156'000));
  motion.onValue(microseconds(2'200'000), false, 1'200'000);
  EXPECT_FALSE(motion.playing());
  EXPECT_EQ(motion.at(1'400'000), microseconds(2'200'000));
}

TEST(TimelineRowsPagerTest, ThePagerTellsWhichRowsAreInView) {
  struct Case {
    int total, visible;
    double offset;
    bool pt;
    std::string label;
  } cases[] = {
      {0, 8, 0, false, "0"},           {5, 8, 0, false, "All 5"},       {5, 5, 0, true, "Todas 5"},
      {50, 8, 44, false, "3\u201310 / 50"}, {50, 8, 1012, false, "47\u201350 / 50"}, {50, 8, 0, false, "1\u20138 / 50"},
      {50, 8, NAN, false, "1\u20138 / 50"},
  };
  for (const auto& c : cases) EXPECT_EQ(timelineRowsPagerLabel(c.total, c.visible, c.offset, 22, c.pt), c.label);
}

TEST(TimelineOverviewTest, AClickOnTheStripCentresOnTheAnchorTimeOfThatVideoTime) {
  auto t = cut(100, 200, 600, {pauseAt(60, 5)});  // a 5 s pause frozen at video time 60 s
  EXPECT_DOUBLE_EQ(timelineOverviewTimeAt(t, 100, 400), 155);
  EXPECT_DOUBLE_EQ(timelineOverviewTimeAt(t, 20, 400), 30);
  EXPECT_DOUBLE_EQ(timelineOverviewTimeAt(t, 20, 0), 0);
  auto s = scene(t, 1000);
  s->centreOn(timelineOverviewTimeAt(t, 100, 400));
  EXPECT_NEAR(s->viewStart() + s->visibleSeconds() / 2, 155, 1e-9);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
