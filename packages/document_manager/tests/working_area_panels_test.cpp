// The free-document frame's panel state (widths, the settings panel, notifications), the rule by which the
// shared rich-text controller takes the selected element's stored text without overwriting what is being typed, and
// the record of the selection the working area keeps between editor states.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/working_area/panel_state.h"

#include "free_document_test_service.h"
#include "table_fixtures.h"

namespace veltra::document_manager::working_area {
namespace {

TEST(PanelState, TheSettingsShowOnlyWhileFormattingABoundCellOrATable) {
  PanelStateManager panels;
  int told = 0;
  panels.addListener([&] { ++told; });
  EXPECT_EQ(panels.leftPanelWidth(), 300);
  EXPECT_EQ(panels.rightPanelWidth(), 0);

  panels.initialize(true);
  EXPECT_TRUE(panels.isInitialized());
  EXPECT_TRUE(panels.showSettings());
  panels.initialize(false);  // only the first counts
  EXPECT_TRUE(panels.showSettings());
  EXPECT_EQ(told, 1);

  struct Case {
    bool hasSelectedCell, isTable, isFormatting, shown;
  };
  const Case cases[] = {{true, false, true, true},   {false, true, true, true},  {true, true, true, true},
                        {false, false, true, false}, {true, false, false, false}, {false, true, false, false}};
  for (const auto& c : cases) {
    const int before = told;
    panels.updateFromTemplateState(c.hasSelectedCell, c.isTable, c.isFormatting);
    EXPECT_EQ(panels.showSettings(), c.shown) << c.hasSelectedCell << c.isTable << c.isFormatting;
    EXPECT_EQ(panels.rightPanelWidth(), c.shown ? 320 : 0);
    EXPECT_EQ(told, before + 1);  // told also when nothing changed
  }

  panels.toggleCollapsed();
  EXPECT_TRUE(panels.isCollapsed());
  EXPECT_EQ(panels.leftPanelWidth(), 14);
  panels.toggleCollapsed();
  EXPECT_EQ(panels.leftPanelWidth(), 300);
  // A listener that removes itself while told does not stop the others.
  int second = 0;
  std::uint64_t self = 0;
  self = panels.addListener([&] { panels.removeListener(self); });
  panels.addListener([&] { ++second; });
  panels.toggleCollapsed();
  panels.toggleCollapsed();
  EXPECT_EQ(second, 2);
}

TEST(PanelState, TheControllerTakesStoredTextButNeverOverTyping) {
  const std::string plan = R"([{"insert":"Plan\n"}])";
  const std::string boldPlan = R"([{"insert":"Plan","attributes":{"bold":true}},{"insert":"\n"}])";
  const std::string typed = R"([{"insert":"Plan for Sunday\n"}])";
  const std::string other = R"([{"insert":"Squad\n"}])";
  struct Case {
    const char* label;
    bool same;
    std::optional<std::string> stored, last;
    std::string controller;
    std::optional<std::string> loaded;
  };
  const Case cases[] = {
      {"another element: its text", false, other, plan, plan, other},
      {"another element without text: kept", false, std::nullopt, plan, plan, std::nullopt},
      {"same element, same text", true, plan, plan, plan, std::nullopt},
      {"same element, the controller already holds it", true, boldPlan, plan, boldPlan, std::nullopt},
      {"same element, a formatting change", true, boldPlan, plan, plan, boldPlan},
      {"same element while the user types", true, boldPlan, plan, typed, std::nullopt},
      {"same element, nothing remembered", true, boldPlan, std::nullopt, plan, std::nullopt},
      {"same element, the remembered text does not read", true, boldPlan, std::string("not json"), plan,
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(controllerTextToLoad(c.same, c.stored, c.last, c.controller), c.loaded) << c.label;
}

CellElementPtr selectionCell(std::int64_t id, const std::string& text) {
  auto cell = CellElement::init({.containerId = Tsid(10), .id = Tsid(id), .rect = Rect::fromLTWH(0, 0, 50, 20)});
  cell.configs.quillController = text;
  return std::make_shared<const CellElement>(std::move(cell));
}

TEST(WorkingAreaSelection, ACopyClearsByFlagReplacesByValueAndElseKeeps) {
  const auto cell = selectionCell(40, "a");
  const WorkingAreaSelectionState full{Tsid(1), Tsid(2), Tsid(3), cell, 4};
  using Changes = WorkingAreaSelectionState::Changes;
  struct Case {
    const char* what;
    Changes changes;
    WorkingAreaSelectionState expected;
  };
  const std::vector<Case> cases{
      {"nothing given", {}, full},
      {"values given", {.selectedCellElementId = Tsid(11), .selectedElementId = Tsid(13), .selectedRowIndex = 0},
       {Tsid(11), Tsid(2), Tsid(13), cell, 0}},
      {"every flag set", {.clearSelectedCellElementId = true, .clearDoubleTappedElementId = true,
                          .clearSelectedElementId = true, .clearCellElementToFormat = true, .clearSelectedRowIndex = true},
       {}},
      {"a flag beats a value", {.doubleTappedElementId = Tsid(22), .clearDoubleTappedElementId = true},
       {Tsid(1), std::nullopt, Tsid(3), cell, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(full.copyWith(c.changes), c.expected) << toString(full.copyWith(c.changes));
  }
  // Cells compare by what they hold, not by where they are.
  EXPECT_EQ(full, (WorkingAreaSelectionState{Tsid(1), Tsid(2), Tsid(3), selectionCell(40, "a"), 4}));
  EXPECT_NE(full, (WorkingAreaSelectionState{Tsid(1), Tsid(2), Tsid(3), selectionCell(40, "b"), 4}));
  EXPECT_NE(full, full.copyWith({.selectedRowIndex = 5}));
  EXPECT_EQ(toString(WorkingAreaSelectionState{}),
            "WorkingAreaSelectionState(selectedCellElementId: null, doubleTappedElementId: null, selectedElementId: "
            "null, cellElementToFormat: null, selectedRowIndex: null)");
  EXPECT_EQ(toString(full),
            "WorkingAreaSelectionState(selectedCellElementId: 1, doubleTappedElementId: 2, selectedElementId: 3, "
            "cellElementToFormat: CellElement(id: 40), selectedRowIndex: 4)");
}

TEST(WorkingAreaSelection, TheRecordFollowsTheEditorStateAndTheRowOnlyWhileItsTableStaysSelected) {
  const auto nested = selectionCell(40, R"([{"insert":"Goals\n"}])");
  auto makeState = [&](std::optional<std::int64_t> row, TemplateFormatEditing editing) {
    auto table = test_tables::grid({100, 120}, 3).changeSelectedRowIndex(row);
    auto doc = testing::a4TestTemplate(Tsid(1), Tsid(2), Tsid(10), {true});
    TopLevelElements top;
    top.put(table.id, Shared<TemplateElement>(std::make_shared<const TableElement>(table)));
    auto box = selectionCell(5, R"([{"insert":"Plan\n"}])");
    top.put(box->id, Shared<TemplateElement>(box));
    NestedElements cells;
    cells.put(nested->id, Shared<CellElement>(*nested));
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration(std::move(cells), {}, {}, {table.id, box->id}, Tsid(10), doc, std::move(top)));
    return TemplateFormatState::formatting(model, std::move(editing));
  };
  WorkingAreaSelectionState record;
  record = record.followed(makeState(std::nullopt, {.selectedElementIds = {Tsid(70)}}));
  EXPECT_EQ(record, (WorkingAreaSelectionState{std::nullopt, std::nullopt, Tsid(70), nullptr, std::nullopt}));
  // The same table, now with a selected row, and one of its cells chosen for formatting.
  record = record.followed(makeState(2, {.selectedElementIds = {Tsid(70)}, .selectedCellElementId = Tsid(100),
                                         .doubleTappedElementId = Tsid(70), .formatElementId = Tsid(40)}));
  EXPECT_EQ(record, (WorkingAreaSelectionState{Tsid(100), Tsid(70), Tsid(70), nested, 2})) << toString(record);
  // Another element: the row stays what the record held, the rest follows the state.
  record = record.followed(makeState(std::nullopt, {.selectedElementIds = {Tsid(5)}}));
  EXPECT_EQ(record, (WorkingAreaSelectionState{std::nullopt, std::nullopt, Tsid(5), nullptr, 2})) << toString(record);
  // Nothing selected: only the row is left; out of the editing states the record is empty.
  record = record.followed(makeState(std::nullopt, {}));
  EXPECT_EQ(record, (WorkingAreaSelectionState{std::nullopt, std::nullopt, std::nullopt, nullptr, 2}));
  EXPECT_EQ(record.followed(TemplateFormatState::loading()), WorkingAreaSelectionState{});
}

}  // namespace
}  // namespace veltra::document_manager::working_area
