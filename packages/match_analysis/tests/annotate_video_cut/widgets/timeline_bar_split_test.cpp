#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_bar.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_split.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::cut;
using testing::pauseAt;
using testing::scene;

const TimelineMetrics& desktop = TimelineMetrics::desktop();

TEST(TimelineBarGeometryTest, BarsSplitAtTheCutsEdgesAndNarrowOnesKeepAGrabbableWidth) {
  auto s = scene(cut(10, 30, 100));  // in point at x 75, out point at x 1075
  TimelineBarValues barValues;
  barValues.start = 9;
  barValues.end = 11;
  Rect bar = TimelineBarGeometry::barRect(*s, desktop, barValues);
  EXPECT_EQ(bar, (Rect{25, 3, 100, 16}));
  auto pieces = TimelineBarGeometry::pieces(bar, 75, 1075);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].rect, (Rect{25, 3, 50, 16}));
  EXPECT_FALSE(pieces[0].inside);
  EXPECT_TRUE(pieces[0].roundStart);
  EXPECT_FALSE(pieces[0].roundEnd);
  EXPECT_TRUE(pieces[1].inside);
  EXPECT_FALSE(pieces[1].roundStart);
  EXPECT_TRUE(pieces[1].roundEnd);

  // Over both edges: three pieces; wholly inside: one, rounded at both ends.
  EXPECT_EQ(TimelineBarGeometry::pieces({0, 3, 2000, 16}, 75, 1075).size(), 3u);
  auto whole = TimelineBarGeometry::pieces({100, 3, 50, 16}, 75, 1075);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(whole[0].roundStart && whole[0].roundEnd && whole[0].inside);

  barValues.start = 12;
  barValues.end = 12.05;  // 2.5 px at 50 px a second
  bar = TimelineBarGeometry::barRect(*s, desktop, barValues);
  EXPECT_DOUBLE_EQ(bar.width, 6);
  EXPECT_DOUBLE_EQ(bar.center().x, (12.025 - 8.5) * 50);
  barValues.lifted = true;
  EXPECT_DOUBLE_EQ(TimelineBarGeometry::barRect(*s, desktop, barValues).top, 0);
  EXPECT_DOUBLE_EQ(TimelineBarGeometry::barRect(*s, TimelineMetrics::touch(), barValues).width, 10);
}

TEST(TimelineBarGeometryTest, TheLabelGoesOnTheWidestInsidePieceOfAtLeastFortyPixels) {
  auto piece = [](double w, bool inside) { return TimelineBarPiece{{0, 0, w, 16}, inside, false, false}; };
  struct Case {
    std::vector<TimelineBarPiece> pieces;
    std::optional<std::size_t> label;
  } cases[] = {
      {{piece(30, false), piece(70, true)}, 1},
      {{piece(30, false), piece(30, true)}, std::nullopt},
      {{piece(80, false), piece(20, true)}, 0},
      {{piece(50, false), piece(40, true), piece(60, false)}, 1},
      {{piece(50, false), piece(50, false)}, 0},
      {{}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TimelineBarGeometry::labelPiece(cases[i].pieces), cases[i].label);
  }
}

TEST(TimelineBarGeometryTest, APointerGrabsTheEdgesOfASelectedBarAndTheBodyOfAny) {
  using M = BarDragMode;
  struct Case {
    double x, left, right;
    bool selected;
    std::optional<M> mode;
  } cases[] = {
      {108, 100, 200, true, M::start},    {92, 100, 200, true, M::start},  {91.9, 100, 200, true, std::nullopt},
      {192, 100, 200, true, M::end},      {208, 100, 200, true, M::end},   {208.1, 100, 200, true, std::nullopt},
      {150, 100, 200, true, M::move},     {195, 100, 200, false, M::move}, {100, 100, 200, false, M::move},
      {99.9, 100, 200, false, std::nullopt},
      // Overlapping edge zones: the start wins.
      {105, 100, 110, true, M::start},    {110, 100, 110, true, M::end},
      // A 2 px bar is grabbable over 6 px about its middle.
      {98, 100, 102, false, M::move},     {104, 100, 102, false, M::move}, {97.9, 100, 102, false, std::nullopt},
      {104.1, 100, 102, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.left) + "-" + std::to_string(c.right));
    EXPECT_EQ(TimelineBarGeometry::hitMode(c.x, c.left, c.right, c.selected, desktop), c.mode);
  }
  // Touch screens grab the edges 22 px either side.
  EXPECT_EQ(TimelineBarGeometry::hitMode(78, 100, 200, true, TimelineMetrics::touch()), M::start);
}

TEST(TimelineBarGeometryTest, DragsKeepBarsAtOrAfterZeroAndAtLeastATenthOfASecondLong) {
  using M = BarDragMode;
  struct Case {
    M mode;
    double delta;
    TimelineSpanValue expected;
  } cases[] = {
      {M::move, -3, {0, 2}},      {M::move, 2.5, {3.5, 5.5}}, {M::start, -3, {0, 3}},
      {M::start, 5, {2.899, 3}},  {M::start, 0.5, {1.5, 3}},  {M::end, -5, {1, 1.101}},
      {M::end, 1, {1, 4}},        {M::move, NAN, {1, 3}},     {M::move, 0, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 100 + c.delta);
    auto got = TimelineBarGeometry::dragged(c.mode, {1, 3}, c.delta);
    EXPECT_NEAR(got.start, c.expected.start, 1e-9);
    EXPECT_NEAR(got.end, c.expected.end, 1e-9);
  }
  // A stored span shorter than the minimum cannot be dragged before zero by its start.
  auto tiny = TimelineBarGeometry::dragged(M::start, {0, 0.05}, 1);
  EXPECT_DOUBLE_EQ(tiny.start, 0);
  EXPECT_EQ(TimelineBarGeometry::millisecondsOf(1.2345), 1235);
  EXPECT_EQ(TimelineBarGeometry::millisecondsOf(NAN), 0);
}

TEST(TimelineBarGeometryTest, MoveReadoutsAndEdgeTooltipsTellWhereTheBarGoes) {
  auto en = testing::strings("en");
  auto pt = testing::strings("pt");
  auto t = cut(10, 30, 100);
  using Tone = TimelineReadoutTone;
  struct Case {
    TimelineSpanValue before, after;
    Tone tone;
    std::string text;
  } cases[] = {
      {{2, 4}, {12, 14}, Tone::backInCut, "\u22120:08.0 \u2192 0:02.0 \u00b7 back in the cut"},
      {{2, 4}, {8, 12}, Tone::backInCut, "\u22120:08.0 \u2192 \u22120:02.0 \u00b7 back in the cut"},
      {{12, 14}, {40, 42}, Tone::outsideCut, "0:02.0 \u2192 0:30.0 \u00b7 outside the cut"},
      {{12, 14}, {13, 15}, Tone::neutral, "0:02.0 \u2192 0:03.0"},
      {{40, 42}, {45, 47}, Tone::outsideCut, "0:30.0 \u2192 0:35.0 \u00b7 outside the cut"},
  };
  for (const auto& c : cases) {
    auto r = TimelineBarGeometry::moveReadout(t, en, c.before, c.after);
    EXPECT_EQ(r.tone, c.tone);
    EXPECT_EQ(r.text, c.text);
    EXPECT_DOUBLE_EQ(r.time, c.after.start);
  }
  EXPECT_EQ(TimelineBarGeometry::moveReadout(t, pt, {12, 14}, {40, 42}).text,
            "0:02.0 \u2192 0:30.0 \u00b7 fora do corte");

  // A cut from 12:00 with a 5 s pause frozen on 12:10.
  auto match = cut(720, 800, 900, {pauseAt(730, 5)});
  auto start = TimelineBarGeometry::edgeTooltip(match, en, BarDragMode::start, {723.2, 732});
  EXPECT_EQ(start.edge, TimelineBarEdge::start);
  EXPECT_EQ(start.text, "Start 0:03.2 \u00b7 match 12:03.2");
  auto end = TimelineBarGeometry::edgeTooltip(match, en, BarDragMode::end, {723.2, 732});
  EXPECT_EQ(end.edge, TimelineBarEdge::end);
  EXPECT_EQ(end.text, "End 0:12.0 \u00b7 frozen on 12:10.0");
  EXPECT_EQ(TimelineBarGeometry::edgeTooltip(match, pt, BarDragMode::end, {723.2, 732}).text,
            "Fim 0:12.0 \u00b7 congelado em 12:10.0");
  EXPECT_EQ(TimelineBarGeometry::edgeTooltip(match, pt, BarDragMode::start, {740, 742}).text,
            "In\u00edcio 0:20.0 \u00b7 partida 12:15.0");
}

TEST(TimelineSplitTest, TheHeightModelKeepsTheVideoItsMinimumAndTheBandAtLeastOneRow) {
  const auto& touch = TimelineMetrics::touch();
  EXPECT_DOUBLE_EQ(desktop.panelHeightFor(5), 178);
  EXPECT_DOUBLE_EQ(touch.panelHeightFor(5), 250);
  EXPECT_DOUBLE_EQ(desktop.resizeHitAboveEdge(), 4);
  EXPECT_DOUBLE_EQ(touch.resizeHitAboveEdge(), 0);
  struct Case {
    TimelineMetrics metrics;
    double available, chrome, band5, maxRows, rowsFor200, video5;
  } cases[] = {
      {desktop, 600, 69, 179, (600 - 240 - 69) / 22.0, (200 - 69) / 22.0, 421},
      {touch, 800, 81, 251, (800 - 240 - 81) / 34.0, (200 - 81) / 34.0, 549},
      {desktop, 200, 69, 179, 1, 1, 21},
      {desktop, 0, 69, 179, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    TimelineHeightModel m{c.metrics, c.available};
    EXPECT_DOUBLE_EQ(m.bandChrome(), c.chrome);
    EXPECT_DOUBLE_EQ(m.bandHeightFor(5), c.band5);
    EXPECT_DOUBLE_EQ(m.maxRows(), c.maxRows);
    EXPECT_DOUBLE_EQ(m.rowsFor(200), c.rowsFor200);
    EXPECT_DOUBLE_EQ(m.videoHeightFor(5), c.video5);
    EXPECT_DOUBLE_EQ(m.effectiveRows(0.2), 1);
    EXPECT_DOUBLE_EQ(m.effectiveRows(1e9), c.maxRows);
  }
  TimelineHeightModel m{desktop, 600};
  EXPECT_DOUBLE_EQ(m.videoHeightFor(m.maxRows()), 240);
}

TEST(TimelineSplitTest, TheLayoutPutsTheBandOnTopAndTheEdgeStraddlingItsLowerLine) {
  auto timeline = layoutTimelineSplit(desktop, 5, true, 1000, 600);
  EXPECT_EQ(timeline.band, (Rect{0, 0, 1000, 179}));
  EXPECT_EQ(timeline.stage, (Rect{0, 179, 1000, 421}));
  ASSERT_TRUE(timeline.edge);
  EXPECT_EQ(*timeline.edge, (Rect{0, 175, 1000, 425}));

  auto toolbar = layoutTimelineSplit(desktop, 5, false, 1000, 600, 60);
  EXPECT_EQ(toolbar.band, (Rect{0, 0, 1000, 60}));
  EXPECT_EQ(toolbar.stage, (Rect{0, 60, 1000, 540}));
  EXPECT_FALSE(toolbar.edge);
  // A tall toolbar gets no more than the rows' height.
  EXPECT_DOUBLE_EQ(layoutTimelineSplit(desktop, 5, false, 1000, 600, 400).band.height, 179);
  // Too low a split: one row, and the video gets what is left.
  auto low = layoutTimelineSplit(desktop, 5, true, 1000, 120);
  EXPECT_DOUBLE_EQ(low.band.height, 91);
  EXPECT_DOUBLE_EQ(low.stage.height, 29);
  EXPECT_DOUBLE_EQ(layoutTimelineSplit(desktop, 5, true, 1000, 50).band.height, 50);
  EXPECT_DOUBLE_EQ(layoutTimelineSplit(desktop, NAN, true, 1000, 600).band.height, 179);
  // Not laid out yet: no height, and the edge starts at the top rather than above it.
  auto unsized = layoutTimelineSplit(desktop, 5, true, 1000, 0);
  ASSERT_TRUE(unsized.edge);
  EXPECT_EQ(*unsized.edge, (Rect{0, 0, 1000, 0}));
}

TEST(TimelineSplitTest, DragsMaximizeAndResetCommitOnceAndShowTheirCountMeanwhile) {
  std::vector<double> commits;
  TimelineResizeSplitState split("en", [&](double rows) { commits.push_back(rows); });
  ASSERT_DOUBLE_EQ(split.currentRows(), 5);
  EXPECT_FALSE(split.readout());

  // Down 30 px from 5 rows: followed at once, sent once at the end.
  split.dragStart(desktop, 600);
  EXPECT_TRUE(split.dragUpdate(10));
  EXPECT_TRUE(split.dragUpdate(20));
  EXPECT_FALSE(split.dragUpdate(0));
  EXPECT_NEAR(split.currentRows(), 5 + 30 / 22.0, 1e-12);
  EXPECT_TRUE(commits.empty());
  split.dragEnd();
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_NEAR(commits[0], 6.363636, 1e-6);
  EXPECT_NEAR(split.currentRows(), 6.363636, 1e-6);  // shown until the editor's state arrives
  split.setVisibleRows(commits[0]);
  EXPECT_DOUBLE_EQ(split.currentRows(), commits[0]);

  // Back to 5 rows, then dragged to 3.4 rows: the readout tells rows, panel and video heights.
  split.setVisibleRows(5);
  split.dragStart(desktop, 600);
  split.dragUpdate(-35.2);
  EXPECT_NEAR(split.currentRows(), 3.4, 1e-9);
  EXPECT_EQ(*split.readout(), "3 rows \u00b7 timeline 143 px \u00b7 video 456 px");
  split.dragUpdate(-1000);
  EXPECT_DOUBLE_EQ(split.currentRows(), 1);
  EXPECT_EQ(*split.readout(), "Minimum \u00b7 ruler + 1 row");
  split.dragCancel();
  EXPECT_DOUBLE_EQ(split.currentRows(), 5);
  EXPECT_EQ(commits.size(), 1u);
  EXPECT_FALSE(split.readout());

  // Maximize and restore; a drag ends the maximized state.
  split.toggleMaximize(desktop, 600);
  EXPECT_TRUE(split.maximized());
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_NEAR(commits[1], 13.2272727, 1e-6);
  split.setVisibleRows(commits[1]);
  split.toggleMaximize(desktop, 600);
  EXPECT_FALSE(split.maximized());
  EXPECT_DOUBLE_EQ(commits.at(2), 5);
  split.setVisibleRows(5);
  split.toggleMaximize(desktop, 600);
  split.setVisibleRows(commits.back());
  split.dragStart(desktop, 600);
  split.dragUpdate(-22);
  split.dragEnd();
  EXPECT_FALSE(split.maximized());
  split.setVisibleRows(commits.back());

  // Reset sends 5 rows, and nothing when there already.
  std::size_t before = commits.size();
  split.reset();
  EXPECT_EQ(commits.size(), before + 1);
  EXPECT_DOUBLE_EQ(commits.back(), 5);
  split.setVisibleRows(5);
  split.reset();
  EXPECT_EQ(commits.size(), before + 1);
  // Before the first layout the split has room for one row only.
  split.toggleMaximize(desktop, 0);
  EXPECT_DOUBLE_EQ(commits.back(), 1);
}

TEST(TimelineSplitTest, ThePortugueseReadoutCountsLinesAndNamesTheVideo) {
  TimelineResizeSplitState split("pt", nullptr);
  split.dragStart(desktop, 600);
  split.dragUpdate(-35.2);
  EXPECT_EQ(*split.readout(), "3 linhas \u00b7 timeline 143 px \u00b7 v\u00eddeo 456 px");
  split.dragUpdate(-1000);
  EXPECT_EQ(*split.readout(), "M\u00ednimo \u00b7 r\u00e9gua + 1 linha");
  split.dragUpdate(1035.2 - 77);  // the band at 102 px: 1.5 rows
  EXPECT_EQ(*split.readout(), "1 linha \u00b7 timeline 101 px \u00b7 v\u00eddeo 498 px");
}

TEST(TimelineThemeTest, VariantsFollowTheSurfaceAndMetricsFollowThePlatform) {
  auto dark = TimelineTheme::of(std::nullopt, 0xFF121212, false, "Inter");
  EXPECT_EQ(dark.surface, TimelineTheme::dark().surface);
  EXPECT_EQ(dark.metrics, TimelineMetrics::desktop());
  EXPECT_EQ(dark.fontFamily, "Inter");
  auto light = TimelineTheme::of(std::nullopt, 0xFFFFFFFF, true, "");
  EXPECT_EQ(light.surface, TimelineTheme::light().surface);
  EXPECT_TRUE(light.metrics.isTouch());
  EXPECT_FALSE(light.fontFamily);
  // A workspace that sets the dark variant gets it on a white surface too.
  EXPECT_EQ(TimelineTheme::of(TimelineTheme::dark(), 0xFFFFFFFF, false, "").rowBackground,
            TimelineTheme::dark().rowBackground);

  auto a = TimelineTheme::dark().copyWith("A", TimelineMetrics::desktop());
  auto b = TimelineTheme::light().copyWith("B", TimelineMetrics::touch());
  EXPECT_EQ(a.lerp(&b, 0.4).fontFamily, "A");
  EXPECT_FALSE(a.lerp(&b, 0.4).metrics.isTouch());
  EXPECT_EQ(a.lerp(&b, 0.5).fontFamily, "B");
  EXPECT_TRUE(a.lerp(&b, 0.5).metrics.isTouch());
  EXPECT_EQ(a.lerp(&a, 0.5).barBorder, std::nullopt);
  EXPECT_EQ(a.lerp(nullptr, 0.7), a);
  EXPECT_EQ(a.lerp(&b, 0).surface, a.surface);
  EXPECT_EQ(a.lerp(&b, 1).surface, b.surface);
  EXPECT_NEAR(a.lerp(&b, 0.5).outsideBorderShade, 0.775, 1e-12);

  EXPECT_EQ(TimelineTheme::shade(0x80C86432, 0.5), 0x80643219u);
  EXPECT_EQ(TimelineTheme::shade(0x80C86432, 1.0), 0x80C86432u);
  EXPECT_EQ(TimelineTheme::light().outsideFillOf(0xFF112233), 0x1F112233u);
  EXPECT_EQ(TimelineTheme::dark().outsideLabelOf(0xFF112233), 0xFF112233u);

  EXPECT_EQ(testing::strings("pt").overviewCut("01:00", "01:30"), "corte 01:00 \u2013 01:30");
  EXPECT_EQ(testing::strings("en").overviewCut("01:00", "01:30"), "cut 01:00 \u2013 01:30");
  EXPECT_EQ(testing::strings("pt").pauseOff("2.0s"), "2.0s \u00b7 desligada");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
