// The twelve add buttons on a field's edges: the marking each creates, where it sits, and its zone's name.

#include <gtest/gtest.h>

#include "veltra/match_analysis/dashboard_settings/markings.h"

namespace veltra::match_analysis {
namespace {

TEST(MarkingButtons, TwelveButtonsOnTheEdgesCreateTheirMarkings) {
  using T = persistence::MarkingType;
  const double w = 800, h = 400;
  struct Expected {
    T type;
    double from, x, y, position;
    const char* zone;
  };
  const Expected expected[] = {
      {T::vertical, 0, 16, 0, 16 / w, "top_left"},          {T::horizontal, 0, 0, 16, 16 / h, "left_top"},
      {T::vertical, 1, w - 16, 0, (w - 16) / w, "top_right"}, {T::horizontal, 0, w, 16, 16 / h, "right_top"},
      {T::vertical, 0, 16, h, 16 / w, "bottom_left"},       {T::horizontal, 1, 0, h - 16, (h - 16) / h, "left_bottom"},
      {T::vertical, 1, w - 16, h, (w - 16) / w, "bottom_right"},
      {T::horizontal, 1, w, h - 16, (h - 16) / h, "right_bottom"},
      {T::vertical, 0.5, w / 2, 0, 0.5, "top_middle"},      {T::vertical, 0.5, w / 2, h, 0.5, "bottom_middle"},
      {T::horizontal, 0.5, 0, h / 2, 0.5, "left_middle"},   {T::horizontal, 0.5, w, h / 2, 0.5, "right_middle"},
  };
  auto buttons = markingButtons(w, h);
  ASSERT_EQ(buttons.size(), std::size(expected));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(expected[i].zone);
    EXPECT_EQ(buttons[i].type, expected[i].type);
    EXPECT_DOUBLE_EQ(buttons[i].from, expected[i].from);
    EXPECT_DOUBLE_EQ(buttons[i].x, expected[i].x);
    EXPECT_DOUBLE_EQ(buttons[i].y, expected[i].y);
    EXPECT_DOUBLE_EQ(buttons[i].position(), expected[i].position);
    EXPECT_EQ(buttons[i].zoneName(), expected[i].zone);
  }
}

}  // namespace
}  // namespace veltra::match_analysis
