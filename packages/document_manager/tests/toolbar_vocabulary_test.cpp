// The floating menu's edit types and Tab navigation between the editable cells of a data table.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/custom_tab_action/custom_tab_action.h"
#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"

namespace veltra::document_manager {
namespace {

TEST(EditTypesVocabulary, EveryValueHasAGlyphAndDistinctTextsInBothLanguages) {
  std::set<std::string> english, portuguese;
  for (auto type : kAllEditTypes) {
    auto icon = editTypeIcon(type);
    EXPECT_NE(icon.codePoint, 0u);
    EXPECT_FALSE(editTypeTooltip(type, false).empty());
    EXPECT_FALSE(editTypeTooltip(type, true).empty());
    english.insert(editTypeTooltip(type, false));
    portuguese.insert(editTypeTooltip(type, true));
    // Notices are drawn from the rounded font, actions from the outlined one.
    EXPECT_EQ(icon.fontFamily, isEditTypeNotice(type) ? kRoundedSymbolsFont : core::kOutlinedSymbolsFont);
  }
  EXPECT_EQ(english.size(), kAllEditTypes.size());
  EXPECT_EQ(portuguese.size(), kAllEditTypes.size());
}

TEST(EditTypesVocabulary, OnlyTheFourBindingNoticesAreNotices) {
  std::vector<EditTypes> notices;
  for (auto type : kAllEditTypes)
    if (isEditTypeNotice(type)) notices.push_back(type);
  EXPECT_EQ(notices, (std::vector<EditTypes>{EditTypes::columnDeleted, EditTypes::tableDeleted,
                                             EditTypes::relationDeletedTableMessage,
                                             EditTypes::relationDeletedColumnMessage}));
  for (auto type : notices) EXPECT_EQ(editTypeIcon(type).codePoint, editTypeIcon(EditTypes::tableDeleted).codePoint);
}

// A grid of shown columns and rows; a row may lack a column's cell.
class LetterGrid final : public TabNavigableGrid {
 public:
  std::vector<Column> columns;
  std::vector<std::set<std::string>> rows;  // fields that have a cell
  std::optional<CellPosition> current;
  bool editingNow = false;
  int editingSets = 0;

  bool hasCurrentCell() const override { return current.has_value(); }
  Position currentPosition() const override {
    if (!current) return {};
    return {current->columnIndex, current->rowIndex};
  }
  std::vector<Column> shownColumns() const override { return columns; }
  int shownRowCount() const override { return static_cast<int>(rows.size()); }
  bool rowHasCell(int row, const std::string& field) const override {
    return rows[static_cast<std::size_t>(row)].contains(field);
  }
  void setCurrentCell(int row, int column) override { current = CellPosition{row, column}; }
  bool editing() const override { return editingNow; }
  void setEditing(bool e) override {
    editingNow = e;
    ++editingSets;
  }
};

// rowSelect | name | age (read-only) | team | delete, three rows; the middle row has no team cell.
LetterGrid teamGrid() {
  LetterGrid g;
  g.columns = {{"rowSelect", true}, {"name", true}, {"age", false}, {"team", true}, {"delete", true}};
  std::set<std::string> all{"rowSelect", "name", "age", "team", "delete"};
  std::set<std::string> noTeam{"rowSelect", "name", "age", "delete"};
  g.rows = {all, noTeam, all};
  return g;
}

TEST(CustomTabActionMoves, FromCellToCellSkippingColumnsThatAreNeverVisited) {
  struct Case {
    const char* what;
    CellPosition from;
    bool shift;
    CellPosition to;
  };
  const std::vector<Case> cases{
      {"next in the row", {0, 1}, false, {0, 3}},
      {"last editable of a row to the next row's first", {0, 3}, false, {1, 1}},
      {"a row without the column's cell is skipped past", {1, 1}, false, {2, 1}},
      {"last of the last row stays", {2, 3}, false, {2, 3}},
      {"from a skipped column onwards", {2, 4}, false, {2, 4}},
      {"back in the row", {0, 3}, true, {0, 1}},
      {"back to the previous row's last", {2, 1}, true, {1, 1}},
      {"first of the first row stays", {0, 1}, true, {0, 1}},
      {"back from the delete column", {0, 4}, true, {0, 3}},
  };
  CustomTabAction action;
  for (const auto& c : cases) {
    auto grid = teamGrid();
    grid.current = c.from;
    action.execute(c.shift, grid);
    EXPECT_EQ(grid.current, std::optional<CellPosition>(c.to)) << c.what;
  }
}

TEST(CustomTabActionMoves, EditingIsHandedOnAndNeverSwitchedOnOrOff) {
  CustomTabAction action;
  for (bool editing : {false, true}) {
    auto grid = teamGrid();
    grid.current = CellPosition{0, 1};
    grid.editingNow = editing;
    action.execute(false, grid);
    EXPECT_EQ(grid.current, std::optional<CellPosition>(CellPosition{0, 3}));
    EXPECT_EQ(grid.editingNow, editing);
    // Stuck at the end, editing stays as it was too.
    action.execute(false, grid);
    action.execute(false, grid);
    action.execute(false, grid);
    EXPECT_EQ(grid.current, std::optional<CellPosition>(CellPosition{2, 3}));
    EXPECT_EQ(grid.editingNow, editing);
  }
}

TEST(CustomTabActionMoves, WithNoCurrentCellTheFirstEditableCellOfTheFirstRow) {
  CustomTabAction action;
  auto grid = teamGrid();
  grid.editingNow = true;
  action.execute(true, grid);
  EXPECT_EQ(grid.current, std::optional<CellPosition>(CellPosition{0, 1}));
  EXPECT_EQ(grid.editingSets, 0);
  EXPECT_TRUE(grid.editingNow);

  auto empty = teamGrid();
  empty.rows.clear();
  action.execute(false, empty);
  EXPECT_FALSE(empty.current.has_value());

  // Only the first row is looked at: no editable cell there selects nothing.
  auto readOnlyFirst = teamGrid();
  readOnlyFirst.rows[0] = {"rowSelect", "age", "delete"};
  action.execute(false, readOnlyFirst);
  EXPECT_FALSE(readOnlyFirst.current.has_value());
}

TEST(CustomTabActionMoves, APositionMissingAnIndexMovesNothing) {
  class Half final : public TabNavigableGrid {
   public:
    int moves = 0;
    bool hasCurrentCell() const override { return true; }
    Position currentPosition() const override { return {2, std::nullopt}; }
    std::vector<Column> shownColumns() const override { return {{"a", true}, {"b", true}, {"c", true}}; }
    int shownRowCount() const override { return 2; }
    bool rowHasCell(int, const std::string&) const override { return true; }
    void setCurrentCell(int, int) override { ++moves; }
    bool editing() const override { return false; }
    void setEditing(bool) override {}
  } grid;
  CustomTabAction action;
  action.execute(false, grid);
  action.execute(true, grid);
  EXPECT_EQ(grid.moves, 0);
}

}  // namespace
}  // namespace veltra::document_manager
