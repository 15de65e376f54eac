#include <gtest/gtest.h>

#include <cmath>

#include "annotate_video_cut/widgets/ui/player_eyedropper_frame_source.h"

namespace veltra::match_analysis::annotate {
namespace {

TEST(PlayerEyedropperFrameSourceTest, SnapshotsAreTakenAtTheShownSizeAndNeverAboveTheVideos) {
  using Size = std::optional<std::pair<int, int>>;
  struct Case {
    bool initialized;
    int vw, vh;
    core::EyedropperSize region;
    double ratio;
    Size expected;
  } cases[] = {
      {true, 1920, 1080, {960, 540}, 1, std::pair{960, 540}},
      {true, 1920, 1080, {960, 540}, 2, std::pair{1920, 1080}},
      {true, 1920, 1080, {960, 540}, 3, std::pair{1920, 1080}},
      {true, 1920, 1080, {400, 540}, 1, std::pair{400, 225}},   // fitted by the narrower side
      {true, 1920, 1080, {0.2, 0.1}, 1, std::pair{1, 1}},       // at least a pixel
      {true, 1920, 1080, {0, 540}, 1, std::nullopt},
      {false, 1920, 1080, {960, 540}, 1, std::nullopt},
      {true, 0, 1080, {960, 540}, 1, std::nullopt},
      {true, 1920, 1080, {960, 540}, NAN, std::nullopt},
      {true, 1920, 1080, {INFINITY, 540}, 1, std::pair{960, 540}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.region.width) + "x" + std::to_string(c.region.height) + " @" +
                 std::to_string(c.ratio));
    EXPECT_EQ(eyedropperSnapshotSize(c.initialized, c.vw, c.vh, c.region, c.ratio), c.expected);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
