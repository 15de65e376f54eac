// A tag button's colours from its one colour, the flash, the pulse ring's and the toast's key frames.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_management/tag_colors.h"

namespace veltra::match_analysis {
namespace {

TEST(TagColors, TheForegroundContrastsMoreAndTheKeycapFollowsTheTagColour) {
  auto white = TagColors::from(0xFFFFFFFF), black = TagColors::from(0xFF000000);
  EXPECT_EQ(white.foreground, 0xFF1A1A1Au);
  EXPECT_EQ(black.foreground, 0xFFFFFFFFu);
  // Towards black leaves black as it is: the fill moves towards the light foreground instead.
  EXPECT_EQ(black.keycap.fill, 0xFF1D1D1Du);
  EXPECT_EQ(white.keycap.fill, 0xFFE5E5E5u) << "towards white changes nothing, so towards the dark text";
  auto blue = TagColors::from(0xFF1E88E5);
  EXPECT_EQ(blue.background, 0xFF1E88E5u);
  EXPECT_EQ(blue.keycap.bottomEdge, lerpColor(0xFF1E88E5, 0xFF000000, 0.36));
  EXPECT_EQ(blue.keycap.edge, withOpacity(blue.keycap.bottomEdge, 0.3));
  EXPECT_EQ(blue.keycap.label, blue.foreground);
  EXPECT_EQ(blue.firedKeycap, (TagKeycapColors{blue.foreground, blue.foreground, blue.foreground, 0xFF1E88E5}));
  EXPECT_EQ(blue.pressedOverlay, withOpacity(blue.foreground, 0.12));
  // A tie (opacity plays no part in the contrast) chooses the light foreground.
  TagShortcutTheme tie;
  tie.lightForeground = 0x80000000;
  tie.darkForeground = 0xFF000000;
  EXPECT_EQ(TagColors::from(0xFF1E88E5, tie).foreground, 0x80000000u);
  EXPECT_EQ(TagColors::from(0xFF1E88E5), blue) << "the cached value";
}

TEST(TagColors, LightnessContrastOfKnownPairsAndOfNearlyEqualColours) {
  struct Case {
    std::uint32_t text, background;
    double expected;
  } cases[] = {
      {0xFF000000, 0xFFFFFFFF, 106.04},  // dark text on white
      {0xFFFFFFFF, 0xFF000000, 107.88},  // light text on black, as a magnitude
      {0xFF808080, 0xFF808080, 0.0},
      {0xFF808080, 0xFF808081, 0.0},     // screen luminances 0.0005 apart or less
      {0x00000000, 0xFFFFFFFF, 106.04},  // opacity plays no part
  };
  for (const auto& c : cases) EXPECT_NEAR(lightnessContrast(c.text, c.background), c.expected, 0.02);
}

TEST(TagColors, BrighteningScalesTheChannelsClampedAndKeepsOpacityAndTheOverlay) {
  auto orange = TagColors::from(0x80FF8000);
  auto bright = orange.brightened(1.3);
  EXPECT_EQ(bright.background, 0x80FFA600u) << "red clamps at 1, green 128 becomes 166, the opacity stays";
  EXPECT_EQ(bright.pressedOverlay, orange.pressedOverlay);
  EXPECT_EQ(orange.brightened(1), orange);
  EXPECT_DOUBLE_EQ(flashFactor(0, false), 1.3);
  EXPECT_DOUBLE_EQ(flashFactor(1, false), 1.0);
  EXPECT_GT(flashFactor(0.5, false), 1.0);
  EXPECT_DOUBLE_EQ(flashFactor(0, true), 1.0) << "no flash with reduced motion";
}

TEST(TagColors, ThePulseAndTheToastFollowTheirKeyFrames) {
  struct Pulse {
    double t;
    bool reduced;
    double width, opacity;
  } pulses[] = {{0, false, 0, 0.95}, {0.25, false, 4, 0.85}, {1, false, 12, 0}, {0.6, true, 2, 0.95}};
  for (const auto& p : pulses) {
    auto f = pulseAt(p.t, p.reduced);
    EXPECT_NEAR(f.width, p.width, 1e-6) << p.t;
    EXPECT_NEAR(f.opacity, p.opacity, 1e-6) << p.t;
  }
  EXPECT_GT(pulseAt(0.1, false).width, 2.0) << "eased out: more than linear early on";
  struct Toast {
    double ms;
    bool reduced;
    double opacity, offset;
  } toasts[] = {{0, false, 0, -6},      {90, false, 0.5, -99}, {180, false, 1, 0}, {1000, false, 1, 0},
                {1620, false, 0.5, 0}, {1800, false, 0, 0},   {90, true, 0.5, 0}};
  for (const auto& c : toasts) {
    auto f = toastAt(c.ms, c.reduced);
    EXPECT_NEAR(f.opacity, c.opacity, 1e-6) << c.ms;
    if (c.offset != -99) {
      EXPECT_NEAR(f.offset, c.offset, 1e-6) << c.ms;
    }
  }
  EXPECT_LT(toastAt(90, false).offset, 0.0);
  EXPECT_GT(toastAt(90, false).offset, -3.0) << "eased out: more than half way down at half the time";
}

TEST(TagColors, ThemesInterpolate) {
  TagShortcutTheme a, b;
  b.lightForeground = 0xFF000000;
  b.flashPeakBrightness = 1.5;
  auto mid = a.lerp(b, 0.5);
  EXPECT_EQ(mid.lightForeground, 0xFF808080u);
  EXPECT_DOUBLE_EQ(mid.flashPeakBrightness, 1.4);
  EXPECT_EQ(a.lerp(std::nullopt, 0.5), a);
}

}  // namespace
}  // namespace veltra::match_analysis
