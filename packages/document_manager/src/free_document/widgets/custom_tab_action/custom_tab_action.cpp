#include "veltra/document_manager/free_document/widgets/custom_tab_action/custom_tab_action.h"

namespace veltra::document_manager {

CustomTabAction::CustomTabAction(std::set<std::string> skippedFields) : skipped_(std::move(skippedFields)) {}

bool CustomTabAction::editable(const TabNavigableGrid& grid, const std::vector<TabNavigableGrid::Column>& columns,
                               int row, int column) const {
  const auto& c = columns[static_cast<std::size_t>(column)];
  return c.editable && !skipped_.contains(c.field) && grid.rowHasCell(row, c.field);
}

std::optional<CellPosition> CustomTabAction::findFirstEditableCell(const TabNavigableGrid& grid) const {
  if (grid.shownRowCount() < 1) return std::nullopt;
  const auto columns = grid.shownColumns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c)
    if (editable(grid, columns, 0, c)) return CellPosition{0, c};
  return std::nullopt;
}

std::optional<CellPosition> CustomTabAction::nextEditableCell(const TabNavigableGrid& grid) const {
  const auto at = grid.currentPosition();
  if (!at.columnIndex || !at.rowIndex) return std::nullopt;
  const auto columns = grid.shownColumns();
  const int width = static_cast<int>(columns.size());
  const int rows = grid.shownRowCount();
  for (int r = *at.rowIndex; r < rows; ++r) {
    for (int c = r == *at.rowIndex ? *at.columnIndex + 1 : 0; c < width; ++c)
      if (c >= 0 && editable(grid, columns, r, c)) return CellPosition{r, c};
  }
  return std::nullopt;
}

std::optional<CellPosition> CustomTabAction::previousEditableCell(const TabNavigableGrid& grid) const {
  const auto at = grid.currentPosition();
  if (!at.columnIndex || !at.rowIndex) return std::nullopt;
  const auto columns = grid.shownColumns();
  const int width = static_cast<int>(columns.size());
  const int rows = grid.shownRowCount();
  for (int r = std::min(*at.rowIndex, rows - 1); r >= 0; --r) {
    for (int c = r == *at.rowIndex ? *at.columnIndex - 1 : width - 1; c >= 0; --c)
      if (c < width && editable(grid, columns, r, c)) return CellPosition{r, c};
  }
  return std::nullopt;
}

void CustomTabAction::execute(bool shiftHeld, TabNavigableGrid& grid) const {
  if (!grid.hasCurrentCell()) {
    if (auto first = findFirstEditableCell(grid)) grid.setCurrentCell(first->rowIndex, first->columnIndex);
    return;
  }
  const bool wasEditing = grid.editing();
  auto target = shiftHeld ? previousEditableCell(grid) : nextEditableCell(grid);
  if (target) grid.setCurrentCell(target->rowIndex, target->columnIndex);
  grid.setEditing(wasEditing);
}

}  // namespace veltra::document_manager
