// The colour helpers: the opacity becomes an 8-bit alpha (clamped, halves away from zero, not a number opaque),
// red, green and blue stay; random colours are opaque and vary.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "veltra/core/shared/models/color.h"

namespace veltra::core {
namespace {

TEST(Colors, OpacityBecomesTheAlphaAndKeepsTheChannels) {
  struct Case {
    double opacity;
    std::uint8_t alpha;
  };
  const Color receiver(0x40C08001);
  for (const Case& c : std::vector<Case>{{0.5, 128},
                                         {0.0, 0},
                                         {1.0, 255},
                                         {-0.3, 0},
                                         {7.0, 255},
                                         {0.15, 38},
                                         {std::numeric_limits<double>::quiet_NaN(), 255},
                                         {-std::numeric_limits<double>::infinity(), 0},
                                         {std::numeric_limits<double>::infinity(), 255}}) {
    Color made = withOpacityExt(receiver, c.opacity);
    EXPECT_EQ(made.alpha(), c.alpha) << c.opacity;
    EXPECT_EQ(made.value & 0x00FFFFFFu, 0x00C08001u) << c.opacity;
  }
}

TEST(Colors, RandomColoursAreOpaqueAndDiffer) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    Color c = randomColor();
    EXPECT_EQ(c.alpha(), 255);
    seen.insert(c.value);
  }
  // 64 draws of 2^24 colours: equal ones more than twice would mean the generator repeats itself.
  EXPECT_GT(seen.size(), 60u);
}

}  // namespace
}  // namespace veltra::core
