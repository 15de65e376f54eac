#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::cut;
using testing::pauseAt;
using testing::scene;

TEST(TimelineSceneTest, PanningIsHeldToHalfAScreenBeforeTheVideoAndAfterItsEnd) {
  struct Case {
    double anchorEnd, low, high;
  } cases[] = {{100, -5, 95}, {4, -5, -1}, {0, -5, -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchorEnd);
    auto s = scene(cut(0, c.anchorEnd, c.anchorEnd), 500);
    s->panBy(-1e7);
    EXPECT_DOUBLE_EQ(s->viewStart(), c.low);
    s->panBy(1e9);
    EXPECT_DOUBLE_EQ(s->viewStart(), c.high);
  }
  // Before the first layout the view clamps with no visible seconds.
  TimelineScene unlaid(cut(0, 100, 100), 1);
  unlaid.panBy(-1e6);
  EXPECT_DOUBLE_EQ(unlaid.viewStart(), 0);
}

TEST(TimelineSceneTest, ZoomKeepsTheTimeUnderTheFocalPointAndStaysWithinItsBounds) {
  auto s = scene(cut(11.5, 60, 100), 500);  // view starts at 10
  ASSERT_DOUBLE_EQ(s->viewStart(), 10);
  s->zoomBy(2, 100);
  EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), 100);
  EXPECT_DOUBLE_EQ(s->viewStart(), 11);
  EXPECT_DOUBLE_EQ(s->timeAtX(100), 12);

  struct Case {
    double zoom, pixels;
  } cases[] = {{20, 400}, {0.0001, 0.05}, {8, 400}, {0.001, 0.05}, {1, 50}, {0.5, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    s->setZoom(c.zoom);
    EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), c.pixels);
  }
  // Input that is no zoom at all leaves the view as it was.
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    s->setZoom(bad);
    s->zoomBy(bad, 10);
    s->zoomBy(2, bad);
    EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), 25);
  }
  s->zoomBy(0, 10);
  s->zoomBy(-3, 10);
  EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), 25);
  s->zoomBy(1e12, 10);
  EXPECT_DOUBLE_EQ(s->pixelsPerSecond(), 400);
}

TEST(TimelineSceneTest, FitRevealAndCentreMoveTheViewOnlyWhenTheyMust) {
  auto fit = scene(cut(10, 30, 100), 460);
  fit->fitCut();
  EXPECT_DOUBLE_EQ(fit->pixelsPerSecond(), 20);
  EXPECT_DOUBLE_EQ(fit->viewStart(), 8.5);

  struct Case {
    double t, viewStart;
  } cases[] = {{50, 40}, {5, 5}, {15, 10}, {20, 10}, {10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    auto s = scene(cut(11.5, 60, 100), 500);  // shows 10 to 20
    s->reveal(c.t);
    EXPECT_DOUBLE_EQ(s->viewStart(), c.viewStart);
  }
  TimelineScene unlaid(cut(10, 30, 100), 1);
  unlaid.fitCut();
  unlaid.reveal(80);
  EXPECT_DOUBLE_EQ(unlaid.pixelsPerSecond(), 50);
  EXPECT_DOUBLE_EQ(unlaid.viewStart(), 8.5);

  auto c = scene(cut(10, 30, 100), 500);
  c->centreOn(50);
  EXPECT_DOUBLE_EQ(c->viewStart(), 45);
}

TEST(TimelineSceneTest, TrimPreviewSnapsToFramesAndLastsUntilTheStoredPointsMove) {
  struct Case {
    std::optional<double> frameRate;
    double to, expected;
  } cases[] = {{25, 12.33, 12.32}, {std::nullopt, 12.33, 12.33}, {0, 12.33, 12.33}, {30000.0 / 1001, 12.0, 12.012},
               {25, -4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto s = scene(cut(10, 30, 100));
    s->startTrimDrag(TrimEdge::trimIn);
    s->updateTrim(TrimEdge::trimIn, c.frameRate, c.to);
    EXPECT_NEAR(*s->trimIn(), c.expected, 1e-9);
    EXPECT_DOUBLE_EQ(*s->trimOut(), 30);
    EXPECT_NEAR(s->timeline().inPoint(), c.expected, 1e-9);
    EXPECT_TRUE(s->isTrimmed());
  }

  auto s = scene(cut(10, 30, 100));
  s->startTrimDrag(TrimEdge::trimOut);
  EXPECT_DOUBLE_EQ(s->trimDrag()->startValue, 30);
  s->updateTrim(TrimEdge::trimOut, std::nullopt, 5);  // before the in point: kept half a second after it
  EXPECT_DOUBLE_EQ(s->timeline().outPoint(), 10.5);
  s->updateTrim(TrimEdge::trimOut, std::nullopt, NAN);
  EXPECT_DOUBLE_EQ(s->timeline().outPoint(), 10.5);
  s->endTrimDrag();
  // The same points again keep the preview; new ones replace it.
  s->setStored(cut(10, 30, 100, {pauseAt(50, 1)}));
  EXPECT_DOUBLE_EQ(s->timeline().outPoint(), 10.5);
  s->setStored(cut(10, 10.5, 100));
  EXPECT_FALSE(s->trimIn());
  EXPECT_FALSE(s->isTrimmed());
}

TEST(TimelineSceneTest, TheShownTimelineIsBuiltOnceBetweenChangesAndNotifiesItsListeners) {
  auto p1 = pauseAt(20, 2, 1), p2 = pauseAt(40, 3, 2);
  auto s = scene(cut(10, 60, 100, {p1, p2}));
  int notified = 0;
  int id = s->addListener([&] { ++notified; });
  const CutTimeline* built = &s->timeline();
  s->panBy(30);
  s->zoomBy(1.5, 10);
  s->setReadout(TimelineReadout{12, "x", TimelineReadoutTone::neutral});
  EXPECT_EQ(&s->timeline(), built);
  EXPECT_EQ(s->timeline().pauses()[0], p1);
  EXPECT_EQ(notified, 3);

  // Dragging the first pause later moves the second as the remap says.
  s->previewPause(p1->copyWith(25.0), [](double t, bool) { return t + 10; });
  ASSERT_EQ(s->timeline().pauses().size(), 2u);
  EXPECT_DOUBLE_EQ(s->timeline().pauses()[0]->start(), 25);
  EXPECT_DOUBLE_EQ(s->timeline().pauses()[1]->start(), 50);
  EXPECT_DOUBLE_EQ(s->timeline().pauses()[1]->duration(), 3);
  EXPECT_EQ(notified, 4);
  s->clearPausePreview();
  EXPECT_EQ(s->timeline().pauses()[0], p1);

  // A timeline equal to the stored one changes nothing; pauses compare by identity.
  auto plain = scene(cut(10, 30, 100));
  int plainNotified = 0;
  plain->addListener([&] { ++plainNotified; });
  plain->setStored(cut(10, 30, 100));
  EXPECT_EQ(plainNotified, 0);
  s->setStored(cut(10, 60, 100, {pauseAt(20, 2, 1), pauseAt(40, 3, 2)}));
  EXPECT_EQ(notified, 6);
  s->removeListener(id);
  s->panBy(1);
  EXPECT_EQ(notified, 6);
}

struct TickRule {
  double zoom, step, labelEvery;
};

TEST(TimelineTickPlannerTest, TicksFollowTheZoomFromAThousandthToEightfold) {
  const TickRule rules[] = {{0.001, 60, 60}, {0.01, 60, 60}, {0.07, 60, 60}, {0.08, 15, 15}, {0.2, 15, 15},
                            {0.24, 2, 2},    {0.5, 2, 2},    {0.6, 1, 1},    {1, 1, 1},      {1.99, 1, 1},
                            {2, 0.5, 1},     {8, 0.5, 1}};
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.zoom);
    auto s = scene(cut(7.25, 3000, 3600), 1000);
    s->setZoom(rule.zoom);
    s->centreOn(1500);
    double from = s->viewStart(), to = s->viewEnd();
    auto ticks = TimelineTickPlanner::plan(s->timeline(), s->pixelsPerSecond(), from, to);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.front().time, from);
    EXPECT_GE(ticks.back().time, to);
    EXPECT_LE(ticks.size(), 1000 / (s->pixelsPerSecond() * rule.step) + 3);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      if (i > 0) {
        EXPECT_NEAR(ticks[i].time - ticks[i - 1].time, rule.step, 1e-9);
      }
      // Aligned on the in point; labels exactly on the label rhythm, whichever side of the in point.
      double steps = (ticks[i].time - 7.25) / rule.step;
      EXPECT_NEAR(steps, std::round(steps), 1e-6);
      double labels = (ticks[i].time - 7.25) / rule.labelEvery;
      bool onRhythm = std::fabs(labels - std::round(labels)) < 1e-6;
      EXPECT_EQ(ticks[i].label.has_value(), onRhythm) << ticks[i].time;
    }
  }
}

TEST(TimelineTickPlannerTest, LabelsTellCutTimeFreezeOffsetsAndMatchTime) {
  // Cut from 10 to 30 s of video with a 4 s pause frozen on 20 s: the cut ends at anchor 34.
  auto t = cut(10, 30, 100, {pauseAt(20, 4)});
  auto labelAt = [&](double pps, double time) -> std::optional<TimelineTick> {
    for (auto& tick : TimelineTickPlanner::plan(t, pps, time - 0.01, time + 0.01)) {
      if (std::fabs(tick.time - time) < 1e-9) return tick;
    }
    return std::nullopt;
  };
  using K = TimelineTickLabelKind;
  struct Case {
    double pps, time;
    std::optional<std::string> label;
    std::optional<K> kind;
  } cases[] = {
      {50, 5, "00:05", K::match},    {50, 10, "0:00", K::cut},      {50, 15, "0:05", K::cut},
      {50, 22, "+2s", K::freeze},    {30, 22, "+2s", K::freeze},    {29, 22, std::nullopt, std::nullopt},
      {50, 24, "0:14", K::cut},      {50, 34, "0:24", K::cut},      {50, 36, "00:32", K::match},
      {120, 15, "0:05", K::cut},     {120, 15.5, std::nullopt, std::nullopt},
      {3, 10 + 60 * 2, "02:06", K::match}, {3, 10 - 60, "00:00", K::match},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pps) + " " + std::to_string(c.time));
    auto tick = labelAt(c.pps, c.time);
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->label, c.label);
    EXPECT_EQ(tick->kind, c.kind);
  }
  for (double bad : {double(NAN), double(INFINITY), 0.0, -4.0}) EXPECT_TRUE(TimelineTickPlanner::plan(t, bad, 0, 100).empty());
  EXPECT_TRUE(TimelineTickPlanner::plan(t, 50, 0, 1e12).empty());
}

TEST(TimelineTimeFormatTest, TimesAreWrittenAsTheTimelineShowsThem) {
  using F = TimelineTimeFormat;
  struct Case {
    std::string got, expected;
  } cases[] = {
      {F::seconds(2), "2.0s"},
      {F::seconds(0.25), "0.3s"},
      {F::cutTime(75.4), "1:15"},
      {F::cutTime(-3), "0:00"},
      {F::cutTime(59.5), "1:00"},
      {F::cutTime(NAN), "0:00"},
      {F::matchTime(75.4), "01:15"},
      {F::matchTime(6000), "100:00"},
      {F::freezeOffset(2.6), "+3s"},
      {F::freezeOffset(2.5), "+3s"},
      {F::delta(-0.34), "\u22120.3s"},
      {F::delta(2), "+2.0s"},
      {F::delta(0), "+0.0s"},
      {F::matchTimePrecise(75.46), "01:15.5"},
      {F::matchTimePrecise(-5), "00:00.0"},
      {F::matchTimePrecise(3599.96), "60:00.0"},
      {F::cutTimePrecise(75.46), "1:15.5"},
      {F::cutTimePrecise(-0.06), "\u22120:00.1"},
      {F::cutTimePrecise(-0.04), "0:00.0"},
      {F::cutTimePrecise(-62.5), "\u22121:02.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // Absurd inputs still give text.
  EXPECT_FALSE(F::matchTimePrecise(1e300).empty());
  EXPECT_EQ(F::cutTimePrecise(INFINITY), "0:00.0");
}

TEST(TimelineRulerGeometryTest, TrimTabsAndPauseChipsAnswerHitsWithinTheirMargins) {
  auto s = scene(cut(10, 30, 100, {pauseAt(20, 2, 7), pauseAt(28, 0.05, 8)}));
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  TimelineRulerGeometry g(*s, theme, texts);
  // The in line at (10 - 8.5) x 50 = 75; the out line at the cut's anchor end 32.05 s.
  EXPECT_DOUBLE_EQ(g.lineX(TrimEdge::trimIn), 75);
  EXPECT_NEAR(g.lineX(TrimEdge::trimOut), (32.05 - 8.5) * 50, 1e-9);
  EXPECT_EQ(g.tabRect(TrimEdge::trimIn), (Rect{75, 0, 8, 28}));

  double outX = g.lineX(TrimEdge::trimOut);
  struct Hit {
    Vec2 point;
    std::optional<TrimEdge> edge;
  } hits[] = {{{71, 0}, TrimEdge::trimIn},       {{86.9, 31.9}, TrimEdge::trimIn}, {{87, 10}, std::nullopt},
              {{70.9, 10}, std::nullopt},        {{80, -4.1}, std::nullopt},       {{80, 32}, std::nullopt},
              {{outX + 3.9, 5}, TrimEdge::trimOut}, {{outX - 12, 5}, TrimEdge::trimOut}, {{outX + 4, 5}, std::nullopt}};
  for (const auto& h : hits) {
    SCOPED_TRACE(std::to_string(h.point.x) + "," + std::to_string(h.point.y));
    EXPECT_EQ(g.trimEdgeAt(h.point), h.edge);
  }

  // The 2 s chip from x 575 to 675, 11 high in the ruler's lower half; its last 6 px (plus margin) resize it.
  auto chip = g.pauseChipRect(*s->timeline().pauses()[0]);
  EXPECT_EQ(chip, (Rect{575, 15.5, 100, 11}));
  // A 0.05 s pause is two tabs wide, not 2.5 px.
  EXPECT_DOUBLE_EQ(g.pauseChipRect(*s->timeline().pauses()[1]).width, 16);
  struct PauseCase {
    Vec2 point;
    std::optional<std::int64_t> id;
    bool atEnd;
  } pauses[] = {{{573, 20}, 7, false}, {{668.9, 20}, 7, false}, {{669, 20}, 7, true}, {{676.9, 28.4}, 7, true},
                {{677, 20}, std::nullopt, false}, {{600, 13.4}, std::nullopt, false}, {{600, 10}, std::nullopt, false}};
  for (const auto& c : pauses) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    auto hit = g.pauseAt(c.point);
    ASSERT_EQ(hit.has_value(), c.id.has_value());
    if (hit) {
      EXPECT_EQ(hit->pause->id(), platform::tsid::Tsid(*c.id));
      EXPECT_EQ(hit->atEnd, c.atEnd);
    }
  }
}

TEST(TimelineRulerGeometryTest, ThePlayheadFlagDropsBelowATrimFlagItWouldCoverOrStandsBesideItsLine) {
  // A flag 80 wide centred on x 100 spans 60 to 140 in a ruler 28 high: the upper lane is y 1 to 13, the lower 15 to 27.
  // Beside its line it spans 18 to 98 (before it) or 102 to 182 (after it).
  const Rect nearFlag{120, 1, 50, 12}, farFlag{300, 1, 50, 12}, justClear{142.5, 1, 50, 12}, withinGrowth{141, 1, 50, 12};
  const Rect leftFlag{20, 1, 50, 12};
  const Rect chipBelow{90, 15.5, 40, 11}, chipElsewhere{400, 15.5, 40, 11}, wideChipBelow{10, 15.5, 200, 11};
  const Rect chipAfterTheLine{105, 15.5, 40, 11};
  struct Case {
    const char* name;
    std::vector<Rect> trimFlags, pauseChips;
    double left, top;
  } cases[] = {
      {"nothing near", {}, {}, 60, 1},
      {"a trim flag under it", {nearFlag}, {}, 60, 15},
      {"a trim flag to the left", {leftFlag}, {}, 60, 15},
      {"a trim flag away from it", {farFlag}, {}, 60, 1},
      {"a trim flag within the 2 px margin", {withinGrowth}, {}, 60, 15},
      {"a trim flag just clear of the margin", {justClear}, {}, 60, 1},
      {"a pause chip below but no trim flag", {}, {chipBelow}, 60, 1},
      {"a trim flag and a chip elsewhere", {nearFlag, farFlag}, {chipElsewhere}, 60, 15},
      // A pause from the trim edge: both lanes over the line are taken.
      {"a trim flag after the line and a chip below: before the line", {nearFlag}, {chipBelow}, 18, 1},
      {"a trim flag before the line and a chip below: after it", {leftFlag}, {chipBelow}, 102, 1},
      {"trim flags on both sides, a chip after the line: the lower lane before it", {leftFlag, nearFlag},
       {chipAfterTheLine}, 18, 15},
      {"trim flags on both sides over a chip as wide as all: over the line", {leftFlag, nearFlag}, {wideChipBelow}, 60,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rect r = TimelineRulerGeometry::placePlayheadFlag(100, 80, 28, c.trimFlags, c.pauseChips);
    EXPECT_EQ(r, (Rect{c.left, c.top, 80, 12}));
  }
}

TEST(TimelineRulerGeometryTest, FlagsStandBetweenTheLinesWhenTheyFitAndOutsideWhenNot) {
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  auto wide = scene(cut(10, 30, 100));
  TimelineRulerGeometry g(*wide, theme, texts);
  auto flags = g.flags();
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0].painter.text(), "IN 00:10.0");
  EXPECT_EQ(flags[1].painter.text(), "OUT 00:30.0");
  double inW = flags[0].painter.width() + 8, outW = flags[1].painter.width() + 8;
  EXPECT_GT(flags[0].painter.width(), 20);
  EXPECT_EQ(flags[0].rect, (Rect{75 + 8 + 2, 1, inW, 12}));
  EXPECT_DOUBLE_EQ(flags[1].rect.right(), 1075 - 8 - 2);
  EXPECT_DOUBLE_EQ(flags[1].rect.width, outW);

  // 20 s at 2 px a second: the lines are 40 px apart and the flags go outside them.
  auto narrow = scene(cut(10, 30, 100), 1200, 0.04);
  TimelineRulerGeometry n(*narrow, theme, texts);
  auto outside = n.flags();
  EXPECT_DOUBLE_EQ(outside[0].rect.right(), n.lineX(TrimEdge::trimIn) - 2);
  EXPECT_DOUBLE_EQ(outside[1].rect.left, n.lineX(TrimEdge::trimOut) + 2);

  // While the in edge is dragged its flag tells how far it moved.
  wide->startTrimDrag(TrimEdge::trimIn);
  wide->updateTrim(TrimEdge::trimIn, std::nullopt, 12);
  EXPECT_EQ(g.flagLabel(TrimEdge::trimIn), "IN 00:12.0 \u00b7 +2.0s");
  EXPECT_EQ(g.flagLabel(TrimEdge::trimOut), "OUT 00:30.0");
  wide->updateTrim(TrimEdge::trimIn, std::nullopt, 9.66);
  EXPECT_EQ(g.flagLabel(TrimEdge::trimIn), "IN 00:09.7 \u00b7 \u22120.3s");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
