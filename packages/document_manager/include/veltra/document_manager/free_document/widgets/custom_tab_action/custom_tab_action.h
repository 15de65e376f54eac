#pragma once
// Tab and Shift+Tab in a document data table: from one editable cell to the next or previous one, skipping the
// delete and row-selection columns, with no wrapping at either end. A cell being edited hands editing on.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltra::document_manager {

// What the action needs of a data grid. Columns and rows are those shown, in shown order (after filtering).
class TabNavigableGrid {
 public:
  struct Column {
    std::string field;
    bool editable = false;
  };
  struct Position {
    std::optional<int> columnIndex;
    std::optional<int> rowIndex;
  };

  virtual ~TabNavigableGrid() = default;
  virtual bool hasCurrentCell() const = 0;
  virtual Position currentPosition() const = 0;
  virtual std::vector<Column> shownColumns() const = 0;
  virtual int shownRowCount() const = 0;
  virtual bool rowHasCell(int rowIndex, const std::string& field) const = 0;
  virtual void setCurrentCell(int rowIndex, int columnIndex) = 0;
  virtual bool editing() const = 0;
  virtual void setEditing(bool editing) = 0;
};

struct CellPosition {
  int rowIndex = 0;
  int columnIndex = 0;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

class CustomTabAction {
 public:
  explicit CustomTabAction(std::set<std::string> skippedFields = {"delete", "rowSelect"});

  // One Tab press (backwards with Shift held).
  void execute(bool shiftHeld, TabNavigableGrid& grid) const;

  std::optional<CellPosition> findFirstEditableCell(const TabNavigableGrid& grid) const;
  std::optional<CellPosition> nextEditableCell(const TabNavigableGrid& grid) const;
  std::optional<CellPosition> previousEditableCell(const TabNavigableGrid& grid) const;

 private:
  bool editable(const TabNavigableGrid& grid, const std::vector<TabNavigableGrid::Column>& columns, int row,
                int column) const;

  std::set<std::string> skipped_;
};

}  // namespace veltra::document_manager
