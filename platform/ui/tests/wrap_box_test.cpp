// Words and controls laid out as a sentence: as many on a line as fit, the next on a new line, each line's items
// centred on it, an item wider than the line cut to it.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "veltra/platform/ui/wrap_box.h"

namespace veltra::platform::ui {

// Found by the test framework next to the type.
void PrintTo(const WrapPlace& p, std::ostream* os) {
  *os << "{" << p.x << "," << p.y << " " << p.width << "x" << p.height << "}";
}

namespace {

TEST(WrapLayout, ItemsFillALineBeforeTheNextAndSitCentredOnIt) {
  struct Case {
    const char* label;
    std::vector<WrapItem> items;
    int lineWidth;
    std::vector<WrapPlace> expected;
    int height;
  };
  const Case cases[] = {
      {"one line, the lower item centred", {{40, 20}, {30, 10}}, 100, {{0, 0, 40, 20}, {44, 5, 30, 10}}, 20},
      {"exactly full still one line", {{48, 20}, {48, 20}}, 100, {{0, 0, 48, 20}, {52, 0, 48, 20}}, 20},
      {"one unit more wraps", {{48, 20}, {49, 20}}, 100, {{0, 0, 48, 20}, {0, 24, 49, 20}}, 44},
      {"three lines, each centred on its own tallest",
       {{60, 30}, {50, 10}, {30, 10}, {90, 16}},
       100,
       {{0, 0, 60, 30}, {0, 34, 50, 10}, {54, 34, 30, 10}, {0, 48, 90, 16}},
       64},
      {"wider than the line: cut to it, on its own line", {{30, 20}, {150, 20}, {10, 20}}, 100,
       {{0, 0, 30, 20}, {0, 24, 100, 20}, {0, 48, 10, 20}}, 68},
      {"nothing to lay out", {}, 100, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapLayout(c.items, c.lineWidth, 4, 4), c.expected) << c.label;
    EXPECT_EQ(wrapHeight(c.items, c.lineWidth, 4, 4), c.height) << c.label;
  }
}

}  // namespace
}  // namespace veltra::platform::ui
