// The description's closing flight: from the panel's box to the toggle's along an ease-in-out path, shrinking to
// the target's shorter side and fading out.

#include <gtest/gtest.h>

#include <cmath>

#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"
#include "veltra/platform/ui/animation.h"

namespace veltra::match_analysis::annotate {
namespace {

TEST(DescriptionFlight, TheGhostShrinksIntoTheTargetAndFades) {
  platform::ui::Rect panel{0, 100, 402, 200}, toggle{1000, 10, 40, 32};
  struct Case {
    const char* name;
    platform::ui::Rect from, to;
    double t;
    double centreX, centreY, scale, opacity;
  };
  const double endScale = 32.0 / 402.0;
  // Halfway in time the ghost is as far along the path as the ease-in-out curve says; the fade (ease-in) lags.
  const double along = platform::ui::curves::easeInOutCubic.transform(0.5);
  const double fadeHalf = 1 - platform::ui::curves::easeIn.transform(0.5);
  auto mid = [along](double a, double b) { return a + (b - a) * along; };
  for (const auto& c : std::vector<Case>{
           {"start: the panel itself", panel, toggle, 0, 201, 200, 1, 1},
           {"end: on the toggle, its shorter side, gone", panel, toggle, 1, 1020, 26, endScale, 0},
           {"halfway", panel, toggle, 0.5, mid(201, 1020), mid(200, 26), mid(1, endScale), fadeHalf},
           {"past the end is the end", panel, toggle, 7, 1020, 26, endScale, 0},
           {"NaN is the end", panel, toggle, std::nan(""), 1020, 26, endScale, 0},
           {"a panel without size ends at scale 0", {5, 5, 0, 0}, toggle, 1, 1020, 26, 0, 0},
       }) {
    auto f = descriptionFlightFrame(c.from, c.to, c.t);
    EXPECT_NEAR(f.centreX, c.centreX, 1e-6) << c.name;
    EXPECT_NEAR(f.centreY, c.centreY, 1e-6) << c.name;
    EXPECT_NEAR(f.scale, c.scale, 1e-6) << c.name;
    EXPECT_NEAR(f.opacity, c.opacity, 1e-6) << c.name;
    EXPECT_DOUBLE_EQ(f.width, c.from.width) << c.name << ": laid out at the panel's size";
  }
  EXPECT_GT(fadeHalf, 0.5);
  // The path eases: a quarter of the time covers less than a quarter of the way.
  auto early = descriptionFlightFrame(panel, toggle, 0.25);
  EXPECT_LT(early.centreX - 201, (1020 - 201) * 0.25);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
