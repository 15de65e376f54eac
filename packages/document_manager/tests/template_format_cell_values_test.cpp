// Cells of a table bound to a data view, on a real encrypted file: a value the cell's view wrote is taken back
// into the data view by the undo and written again by the redo, a value alone stores no table row, a new look does
// and is taken back with it, and a data view that refuses the write back keeps the entry.

#include <gtest/gtest.h>

#include "table_fixtures.h"
#include "template_format_data_view_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"

namespace veltra::document_manager {
namespace {

using dv_testing::DataViewEditorTest;
using persistence::DynamicValue;

// A live data-view cell holding one value: what is written becomes what it holds.
struct HeldDataViewCell final : persistence::data_sources::DataViewCell {
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(110); }
  persistence::data_sources::CellValue value() const override { return held; }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(DynamicValue v) override {
    if (refuse) return Future<void>::error(std::make_exception_ptr(std::runtime_error("the row is locked")));
    held = v;
    written.push_back(std::move(v));
    return Future<void>::value();
  }
  DynamicValue held;
  std::vector<DynamicValue> written;
  bool refuse = false;
};

// A stored row of the view: the table keeps its cells' look under their keys only for such rows.
struct StoredDataViewRow final : persistence::data_sources::DataViewRow {
  std::shared_ptr<persistence::data_sources::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return true; }
  std::vector<persistence::data_sources::DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return R"({"40":7})"; }
  persistence::data_sources::DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return Future<void>::value(); }
  Future<void> remove() override { return Future<void>::value(); }
};

std::string cellValueText(const std::string& text) { return R"([{"insert":")" + text + R"(\n"}])"; }

class TemplateFormatCellValuesTest : public DataViewEditorTest {
 protected:
  void SetUp() override {
    DataViewEditorTest::SetUp();
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    TableElement t = test_tables::grid({100, 100}, 1);
    t.containerId = Tsid(dv_testing::kDvRoot);
    t.dmDataViewIdField = Tsid(30);
    t.rect = Rect::fromLTWH(50, 50, 200, 30);
    t.rows[0].dataViewRow = std::make_shared<StoredDataViewRow>();
    live->held = DynamicValue("Old");
    DataViewDetails binding;
    binding.dmDataViewId = Tsid(30);
    binding.dataViewColumnId = Tsid(110);
    binding.dataViewCell = live;
    // The table keeps a cell's look under the data-view cell's key.
    binding.cellKey = "k";
    binding.cellKeyPersisted = true;
    CellElement cell = t.cellMap.at(Tsid(100))->copyWith({.dataViewDetails = binding});
    cell.configs.quillController = cellValueText("Old");
    t = t.saveOrUpdateCellElementsConfigs(cell);
    ASSERT_TRUE(run([&] { return service->createTable(t); }).has_value());
    // Saved once since it was made, as an edited table is: the stored "changed since made" mark stays set.
    auto table = std::make_shared<const TableElement>(t);
    ASSERT_TRUE(run([&] { return service->updateTemplateElement(table); }));
    NestedElements cells;
    for (const auto& c : t.cellMap.values()) cells.put(c->id, c);
    auto shown = std::make_shared<const FormatBlocModel>(
        editor->state().model().addTable(std::make_shared<const TableElement>(t), cells));
    send([&] { editor->add<dv_testing::DvShow>(shown); });
  }
  std::size_t undoEntries() { return window->changeStack().undoQueue().size(); }
  std::string shownText() {
    return editor->state().model().nestedOrHiddenElements.at(Tsid(100))->configs.quillController.value_or("");
  }
  // The cell's view writes the value first, then tells the editor.
  void typed(const std::string& text, std::optional<Color> background = std::nullopt) {
    const DynamicValue before = live->held;
    live->held = DynamicValue(text);
    FormattingChange change{.elementId = Tsid(100),
                            .quillController = cellValueText(text),
                            .backgroundColor = background,
                            .valueWrittenToDataView = true,
                            .tableId = Tsid(70)};
    change.previousValue = before.isNull() ? Wrapped<DynamicValue>() : Wrapped<DynamicValue>(before);
    send([&] { editor->add<UpdateFormattingConfigs>(change); });
  }
  void replay(bool undo) {
    send([&] {
      if (undo) window->requestUndo();
      else window->requestRedo();
    });
  }
  std::shared_ptr<HeldDataViewCell> live = std::make_shared<HeldDataViewCell>();
};

TEST_F(TemplateFormatCellValuesTest, TheValueGoesBackIntoTheDataViewAndTheLookIntoTheTable) {
  struct Case {
    const char* what;
    std::optional<Color> background;
    bool tableStored;
  };
  const Case cases[] = {
      {"a value with a new background: the table row too", Color(0xFF0A141E), true},
      {"a value alone: no table row is written", std::nullopt, false},
  };
  std::string value = "Old";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = storedRows();
    const std::string next = value + "+";
    typed(next, c.background);
    EXPECT_EQ(undoEntries(), 1u);
    EXPECT_TRUE(live->written.empty()) << "the view wrote the value already";
    const auto rowsAfter = storedRows();
    EXPECT_EQ(rowsAfter != rowsBefore, c.tableStored);
    EXPECT_EQ(shownText(), cellValueText(next));

    replay(true);
    EXPECT_EQ(live->written, std::vector<DynamicValue>{DynamicValue(value)});
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(shownText(), cellValueText(value));
    replay(false);
    EXPECT_EQ(live->written, (std::vector<DynamicValue>{DynamicValue(value), DynamicValue(next)}));
    EXPECT_EQ(storedRows(), rowsAfter);
    EXPECT_EQ(shownText(), cellValueText(next));
    live->written.clear();
    window->changeStack().clear();
    value = next;
  }
}

TEST_F(TemplateFormatCellValuesTest, AnEmptyPreviousValueIsWrittenBackAndARefusedWriteKeepsTheEntry) {
  live->held = DynamicValue();
  typed("First");
  replay(true);
  EXPECT_EQ(live->written, std::vector<DynamicValue>{DynamicValue()}) << "the cell was empty before";
  replay(false);
  ASSERT_EQ(undoEntries(), 1u);
  live->written.clear();
  live->refuse = true;
  replay(true);
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(undoEntries(), 1u) << "the undo can be tried again";
  EXPECT_FALSE(window->changeStack().canRedo());
  EXPECT_EQ(live->held, DynamicValue("First"));
}

}  // namespace
}  // namespace veltra::document_manager
