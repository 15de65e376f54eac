#pragma once
// The arithmetic of the data grid, apart from its widgets: which rows are on screen for a scroll offset, where
// columns start, which column or column border a point falls on, how a column border drag shares width with the
// neighbours, where a dragged column lands, and how the current cell moves.

#include <cstddef>
#include <optional>
#include <vector>

namespace veltra::platform::ui::data_grid {

// Rows [first, last) that show at least one pixel.
struct RowSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t size() const { return last - first; }
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

RowSpan visibleRows(double offset, double viewport, double rowHeight, std::size_t rows);
// The largest scroll offset: the last row's bottom at the viewport's bottom; 0 when everything fits.
double maxOffset(double viewport, double rowHeight, std::size_t rows);
// The offset nearest to `offset` at which the whole row shows (the viewport's own when it is taller than one row).
double offsetShowing(double offset, double viewport, double rowHeight, std::size_t row);

std::vector<double> columnLefts(const std::vector<double>& widths);
double totalWidth(const std::vector<double>& widths);
// The column under x; none left of the first or right of the last.
std::optional<std::size_t> columnAt(const std::vector<double>& widths, double x);
// The column whose right border lies within `tolerance` of x. The last column's border is no handle: it has no
// neighbour to share with.
std::optional<std::size_t> borderAt(const std::vector<double>& widths, double x, double tolerance);

// Column `index`'s right border moved by `delta`: it grows by taking from the columns on its right, nearest first,
// each down to `minimum`, and shrinks (down to `minimum`) by giving to its right neighbour. The sum stays.
std::vector<double> resizeByNeighbours(std::vector<double> widths, std::size_t index, double delta, double minimum);

// Where a column dragged from `from` lands when the pointer is at x: the index whose slot holds x after the
// dragged one is taken out, clamped to the columns.
std::size_t dropIndex(const std::vector<double>& widths, std::size_t from, double x);

enum class Move { left, right, up, down, rowStart, rowEnd, first, last };

struct Cell {
  std::size_t row = 0;
  std::size_t column = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cell a move goes to, staying inside rows x columns; none for an empty grid.
std::optional<Cell> moved(std::optional<Cell> current, Move move, std::size_t rows, std::size_t columns);

}  // namespace veltra::platform::ui::data_grid
