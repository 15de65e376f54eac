#pragma once
// Cells a widget paints itself, with no widget of their own (a data grid's idle cells, the parts of a painted list
// row), as the widget probe reports them: each cell's box in the widget's own coordinates, the text it shows, its
// tooltip and the name its widget would have had.

#include <functional>
#include <string>
#include <vector>

namespace veltra::platform::ui {

struct PaintedCell {
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
  std::string tooltip;
  std::string name;
};
using PaintedCells = std::function<std::vector<PaintedCell>()>;

// The object data under which such a widget keeps a PaintedCells that lists them.
inline constexpr const char* kPaintedCellsKey = "veltra-painted-cells";

}  // namespace veltra::platform::ui
