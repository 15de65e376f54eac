// What the exercise previews compute without a display: how an exercise's area fits a preview, the scale its
// objects are drawn at, and the space an unbounded cell gets.

#include <gtest/gtest.h>

#include <limits>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/exercise_previews.h"

namespace veltra::exercises_editor {
namespace {

TEST(StaticPreviewFit, KeepsTheAreasProportionsInsideThePreviewLessItsLabels) {
  const Rect fortyByTwenty{0.25, 0.25, 0.25 + 40.0 / 120, 0.25 + 20.0 / 90};
  struct Case {
    const char* what;
    Rect shape;
    Size preview;
    double width, height, scale;
    bool tooSmall = false;
  } cases[] = {
      {"fits exactly; 2 px per metre / 5 is capped at 1", fortyByTwenty, {420, 220}, 400, 200, 1},
      {"tall and narrow: by its width", fortyByTwenty, {120, 420}, 100, 50, 0.5},
      {"wide and flat: by its height", fortyByTwenty, {820, 120}, 200, 100, 1},
      {"the whole field", Rect{0, 0, 1, 1}, {620, 470}, 600, 450, 1},
      {"small: objects shrink", Rect{0, 0, 1, 1}, {140, 110}, 120, 90, 0.2},
      {"40 x 40: too small to present", Rect{0, 0, 1, 1}, {40, 40}, 20, 15, 20.0 / 120 / 5, true},
      {"just over 20 pixels high still presents", fortyByTwenty, {64, 41}, 42, 21, 42.0 / 40 / 5, false},
      {"exactly 20 pixels high is too small", fortyByTwenty, {62, 40}, 40, 20, 40.0 / 40 / 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StaticPreviewFit f = staticPreviewFit(c.shape, c.preview);
    EXPECT_NEAR(f.width, c.width, 1e-9);
    EXPECT_NEAR(f.height, c.height, 1e-9);
    EXPECT_NEAR(f.scale, c.scale, 1e-9);
    EXPECT_EQ(f.tooSmall(), c.tooSmall);
  }
  const StaticPreviewFit whole = staticPreviewFit(Rect{0, 0, 1, 1}, {620, 470});
  EXPECT_EQ(formatMeasurement(whole.metresWide - 8) + "m", "112m");
  EXPECT_EQ(formatMeasurement(whole.metresHigh - 8) + "m", "82m");
  // A flat area of no height does not divide by zero into the picture.
  const StaticPreviewFit flat = staticPreviewFit(Rect{0.1, 0.5, 0.6, 0.5}, {420, 220});
  EXPECT_TRUE(std::isfinite(flat.width) && std::isfinite(flat.height));
  EXPECT_GE(flat.scale, 0);
  EXPECT_LE(flat.scale, 1);
}

TEST(AnimatedPreviewLayout, FitsTheAreaBetweenItsBarsAndScalesItsButtons) {
  const Rect whole{0, 0, 1, 1};
  struct Case {
    const char* what;
    Size space;
    bool staticVersion, duringStep;
    double width, height, scale, bar;
    bool tooSmall = false;
  } cases[] = {
      {"420 x 300: bars of 20 above and below", {420, 300}, false, false, 1040.0 / 3, 260, 1040.0 / 3 / 600, 20},
      {"the still version keeps a 20-pixel band instead", {420, 300}, true, false, 1120.0 / 3, 280, 1120.0 / 3 / 600,
       56.0 / 3},
      {"a step keeps the bars in the still version too", {420, 300}, true, true, 1040.0 / 3, 260, 1040.0 / 3 / 600,
       20},
      {"large: full scale, bars of 30", {1020, 900}, false, false, 1000, 750, 1, 30},
      {"40 x 40: an area of 13.3 x 10 is too small", {40, 40}, false, false, 40.0 / 3, 10, 40.0 / 3 / 600, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimatedPreviewLayout l = animatedPreviewLayout(whole, c.space, c.staticVersion, c.duringStep);
    EXPECT_NEAR(l.width, c.width, 1e-9);
    EXPECT_NEAR(l.height, c.height, 1e-9);
    EXPECT_NEAR(l.scale, c.scale, 1e-9);
    EXPECT_NEAR(l.bar, c.bar, 1e-9);
    EXPECT_EQ(l.tooSmall(), c.tooSmall);
  }
  // At about 0.578 the buttons shrink with the objects, within their bounds.
  const AnimatedPreviewLayout l = animatedPreviewLayout(whole, {420, 300}, false);
  EXPECT_NEAR(l.playWidth(), 23.1, 0.05);
  EXPECT_NEAR(l.frameButtonWidth(), 28.9, 0.05);
  EXPECT_NEAR(l.frameNumberSize(), 8.09, 0.005);
  EXPECT_NEAR(l.playIconWidth(), 17.3, 0.05);
  const AnimatedPreviewLayout tiny = animatedPreviewLayout(whole, {40, 40}, false);
  EXPECT_EQ(tiny.playWidth(), 20);
  EXPECT_EQ(tiny.frameButtonWidth(), 25);
  EXPECT_EQ(tiny.frameNumberSize(), 8);
  EXPECT_EQ(tiny.playIconWidth(), 15);
}

TEST(FittedExerciseSize, TheSpaceNarrowsToTheAreasProportionsLessTheSwitch) {
  const Rect sixtyByThirty{0, 0, 60.0 / 120, 30.0 / 90};
  const Rect thirtyBySixty{0, 0, 30.0 / 120, 60.0 / 90};
  struct Case {
    const char* what;
    Rect shape;
    bool withSwitch;
    double width, height;
  } cases[] = {
      {"60 x 30 m with the switch", sixtyByThirty, true, 400, 200},
      {"60 x 30 m without it", sixtyByThirty, false, 400, 200},
      {"30 x 60 m with the switch", thirtyBySixty, true, 130, 260},
      {"a flat area keeps the space", Rect{0.1, 0.5, 0.6, 0.5}, false, 400, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Size fitted = fittedExerciseSize(c.shape, Size{400, 300}, c.withSwitch);
    EXPECT_NEAR(fitted.width, c.width, 1e-9);
    EXPECT_NEAR(fitted.height, c.height, 1e-9);
  }
}

TEST(PreviewSize, AnUnboundedCellGets300By300) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(previewSize({inf, inf}), (Size{300, 300}));
  EXPECT_EQ(previewSize({420, inf}), (Size{420, 300}));
  EXPECT_EQ(previewSize({420, 220}), (Size{420, 220}));
}

}  // namespace
}  // namespace veltra::exercises_editor
