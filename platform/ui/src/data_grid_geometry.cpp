#include "veltra/platform/ui/data_grid_geometry.h"

#include <algorithm>
#include <cmath>

namespace veltra::platform::ui::data_grid {

RowSpan visibleRows(double offset, double viewport, double rowHeight, std::size_t rows) {
  if (rows == 0 || !(rowHeight > 0) || !(viewport > 0)) return {};
  offset = std::clamp(offset, 0.0, maxOffset(viewport, rowHeight, rows));
  const auto first = static_cast<std::size_t>(std::floor(offset / rowHeight));
  // A row whose top sits exactly at the viewport's bottom shows nothing.
  const auto end = static_cast<std::size_t>(std::ceil((offset + viewport) / rowHeight));
  return {std::min(first, rows), std::min(end, rows)};
}

double maxOffset(double viewport, double rowHeight, std::size_t rows) {
  if (!(rowHeight > 0)) return 0;
  return std::max(0.0, static_cast<double>(rows) * rowHeight - std::max(viewport, 0.0));
}

double offsetShowing(double offset, double viewport, double rowHeight, std::size_t row) {
  const double top = static_cast<double>(row) * rowHeight;
  const double bottom = top + rowHeight;
  if (top < offset || viewport <= rowHeight) return top;
  if (bottom > offset + viewport) return bottom - viewport;
  return offset;
}

std::vector<double> columnLefts(const std::vector<double>& widths) {
  std::vector<double> lefts;
  lefts.reserve(widths.size());
  double x = 0;
  for (double w : widths) {
    lefts.push_back(x);
    x += w;
  }
  return lefts;
}

double totalWidth(const std::vector<double>& widths) {
  double sum = 0;
  for (double w : widths) sum += w;
  return sum;
}

std::optional<std::size_t> columnAt(const std::vector<double>& widths, double x) {
  if (x < 0) return std::nullopt;
  double right = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    right += widths[i];
    if (x < right) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> borderAt(const std::vector<double>& widths, double x, double tolerance) {
  double right = 0;
  for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
    right += widths[i];
    if (std::abs(x - right) <= tolerance) return i;
  }
  return std::nullopt;
}

std::vector<double> resizeByNeighbours(std::vector<double> widths, std::size_t index, double delta, double minimum) {
  if (index + 1 >= widths.size() || delta == 0 || !std::isfinite(delta)) return widths;
  if (delta > 0) {
    // Push: the right-hand columns give what they have above the minimum, nearest first.
    double wanted = delta;
    for (std::size_t j = index + 1; j < widths.size() && wanted > 0; ++j) {
      const double spare = std::max(0.0, widths[j] - minimum);
      const double taken = std::min(spare, wanted);
      widths[j] -= taken;
      wanted -= taken;
    }
    widths[index] += delta - wanted;
  } else {
    // Pull: the column gives down to the minimum, all to its right neighbour.
    const double given = std::min(-delta, std::max(0.0, widths[index] - minimum));
    widths[index] -= given;
    widths[index + 1] += given;
  }
  return widths;
}

std::size_t dropIndex(const std::vector<double>& widths, std::size_t from, double x) {
  if (widths.empty()) return 0;
  from = std::min(from, widths.size() - 1);
  std::vector<double> others;
  for (std::size_t i = 0; i < widths.size(); ++i)
    if (i != from) others.push_back(widths[i]);
  // The dragged column goes before the first remaining column whose middle lies right of the pointer.
  double left = 0;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (x < left + others[i] / 2) return i;
    left += others[i];
  }
  return others.size();
}

std::optional<Cell> moved(std::optional<Cell> current, Move move, std::size_t rows, std::size_t columns) {
  if (rows == 0 || columns == 0) return std::nullopt;
  if (!current) return Cell{0, 0};
  Cell c{std::min(current->row, rows - 1), std::min(current->column, columns - 1)};
  switch (move) {
    case Move::left:
      if (c.column > 0) --c.column;
      break;
    case Move::right:
      if (c.column + 1 < columns) ++c.column;
      break;
    case Move::up:
      if (c.row > 0) --c.row;
      break;
    case Move::down:
      if (c.row + 1 < rows) ++c.row;
      break;
    case Move::rowStart:
      c.column = 0;
      break;
    case Move::rowEnd:
      c.column = columns - 1;
      break;
    case Move::first:
      c = {0, 0};
      break;
    case Move::last:
      c = {rows - 1, columns - 1};
      break;
  }
  return c;
}

}  // namespace veltra::platform::ui::data_grid
