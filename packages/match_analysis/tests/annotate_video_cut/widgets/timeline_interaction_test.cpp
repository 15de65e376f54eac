#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_interaction.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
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
