// The data grid's arithmetic: rows on screen for an offset, border drags that share width with the neighbours,
// where a dragged column lands, and moves of the current cell at the grid's edges.

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

#include "veltra/platform/ui/data_grid_geometry.h"

namespace veltra::platform::ui::data_grid {
namespace {

TEST(DataGridRows, OnlyTheRowsTouchingTheViewportShow) {
  struct Case {
    const char* label;
    double offset, viewport, rowHeight;
    std::size_t rows;
    RowSpan expected;
  };
  const Case cases[] = {
      {"top, exact fit", 0, 300, 30, 2000, {0, 10}},
      {"half a row scrolled shows one more", 15, 300, 30, 2000, {0, 11}},
      {"row boundary", 300, 300, 30, 2000, {10, 20}},
      {"past the end is clamped to the last page", 1e9, 300, 30, 2000, {1990, 2000}},
      {"negative offset is the top", -50, 300, 30, 2000, {0, 10}},
      {"fewer rows than the viewport holds", 0, 300, 30, 4, {0, 4}},
      {"no rows", 0, 300, 30, 0, {0, 0}},
      {"no viewport yet", 0, 0, 30, 100, {0, 0}},
      {"rows of no height", 0, 300, 0, 100, {0, 0}},
  };
  for (const auto& c : cases) {
    const RowSpan span = visibleRows(c.offset, c.viewport, c.rowHeight, c.rows);
    EXPECT_EQ(span.first, c.expected.first) << c.label;
    EXPECT_EQ(span.last, c.expected.last) << c.label;
  }
  EXPECT_DOUBLE_EQ(maxOffset(300, 30, 2000), 2000 * 30 - 300);
  EXPECT_DOUBLE_EQ(maxOffset(300, 30, 4), 0);
}

TEST(DataGridRows, ScrollingToARowMovesAsLittleAsItCan) {
  struct Case {
    const char* label;
    double offset;
    std::size_t row;
    double expected;
  };
  // Viewport 100, rows 30.
  const Case cases[] = {
      {"already whole", 0, 2, 0},
      {"above: its top at the top", 200, 3, 90},
      {"below: its bottom at the bottom", 0, 5, 80},
      {"partly below", 10, 3, 20},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(offsetShowing(c.offset, 100, 30, c.row), c.expected) << c.label;
}

TEST(DataGridColumns, PointsFallOnColumnsAndInnerBorders) {
  const std::vector<double> widths{100, 80, 120};
  EXPECT_EQ(columnLefts(widths), (std::vector<double>{0, 100, 180}));
  EXPECT_EQ(columnAt(widths, 0), 0u);
  EXPECT_EQ(columnAt(widths, 99.9), 0u);
  EXPECT_EQ(columnAt(widths, 100), 1u);
  EXPECT_EQ(columnAt(widths, 299), 2u);
  EXPECT_FALSE(columnAt(widths, 300).has_value());
  EXPECT_FALSE(columnAt(widths, -1).has_value());
  EXPECT_EQ(borderAt(widths, 103, 4), 0u);
  EXPECT_EQ(borderAt(widths, 177, 4), 1u);
  EXPECT_FALSE(borderAt(widths, 150, 4).has_value());
  // The grid's right edge has no neighbour to share with.
  EXPECT_FALSE(borderAt(widths, 300, 4).has_value());
}

TEST(DataGridColumns, ABorderDragPushesAndPullsTheNeighboursKeepingTheSum) {
  struct Case {
    const char* label;
    std::vector<double> widths;
    std::size_t index;
    double delta;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"grow takes from the right neighbour", {200, 200, 200}, 0, 50, {250, 150, 200}},
      {"grow past the neighbour's minimum pushes the next", {200, 100, 200}, 0, 70, {270, 80, 150}},
      {"grow stops when every column on the right is at its minimum", {200, 90, 85}, 0, 500, {215, 80, 80}},
      {"shrink gives to the right neighbour", {200, 200, 200}, 1, -60, {200, 140, 260}},
      {"shrink stops at the minimum", {200, 100, 200}, 1, -60, {200, 80, 220}},
      {"the last column has no border to drag", {200, 200}, 1, 40, {200, 200}},
      {"a non-finite move changes nothing", {200, 200}, 0, std::numeric_limits<double>::infinity(), {200, 200}},
  };
  for (const auto& c : cases) {
    const auto out = resizeByNeighbours(c.widths, c.index, c.delta, 80);
    ASSERT_EQ(out.size(), c.expected.size()) << c.label;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.label << " column " << i;
      EXPECT_GE(out[i], 80 - 1e-9) << c.label;
    }
    EXPECT_DOUBLE_EQ(totalWidth(out), totalWidth(c.widths)) << c.label;
  }
}

TEST(DataGridColumns, ADraggedColumnLandsWherePassingMiddlesPutIt) {
  struct Case {
    const char* label;
    std::size_t from;
    double x;
    std::size_t expected;
  };
  // Four columns of 100.
  const std::vector<double> widths{100, 100, 100, 100};
  const Case cases[] = {
      {"dropped near its start stays first", 0, 40, 0},
      {"past the second's middle of the rest", 0, 160, 2},
      {"to the far right", 0, 1000, 3},
      {"last to the far left", 3, -20, 0},
      {"second into the first's left half", 1, 30, 0},
      {"stays in place", 2, 230, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(dropIndex(widths, c.from, c.x), c.expected) << c.label;
}

TEST(DataGridCurrentCell, MovesStayInsideTheGrid) {
  struct Case {
    const char* label;
    std::optional<Cell> from;
    Move move;
    std::optional<Cell> expected;
  };
  const Case cases[] = {
      {"first move without a current cell starts at the corner", std::nullopt, Move::down, Cell{0, 0}},
      {"left edge", Cell{3, 0}, Move::left, Cell{3, 0}},
      {"right", Cell{3, 0}, Move::right, Cell{3, 1}},
      {"right edge", Cell{3, 2}, Move::right, Cell{3, 2}},
      {"top edge", Cell{0, 1}, Move::up, Cell{0, 1}},
      {"bottom edge", Cell{4, 1}, Move::down, Cell{4, 1}},
      {"row end", Cell{2, 0}, Move::rowEnd, Cell{2, 2}},
      {"last", Cell{2, 0}, Move::last, Cell{4, 2}},
      {"a cell left past the rows comes back inside", Cell{40, 9}, Move::up, Cell{3, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(moved(c.from, c.move, 5, 3), c.expected) << c.label;
  EXPECT_FALSE(moved(Cell{0, 0}, Move::down, 0, 3).has_value());
}

}  // namespace
}  // namespace veltra::platform::ui::data_grid
