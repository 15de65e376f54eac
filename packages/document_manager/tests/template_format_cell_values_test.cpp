// Cells bound to a data view, on a real encrypted file: a value the cell's view wrote is taken back into the data
// view by the undo and written again by the redo, in a table or on the page; in a table a value alone stores no
// table row, a new look does and is taken back with it, and a data view that refuses the write back keeps the entry.

#include <gtest/gtest.h>

#include "table_fixtures.h"
#include "template_format_data_view_fixture.h"
#include "template_format_outcome_wait.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

namespace veltra::document_manager {
namespace {

using dv_testing::DataViewEditorTest;
using persistence::DynamicValue;
using persistence::data_sources::MultipleOptionEntry;

// A live data-view cell holding one value, or for an option column the entries chosen: what is written becomes what
// it holds, entries read back from their stored form as a view hands them out.
struct HeldDataViewCell final : persistence::data_sources::DataViewCell {
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(110); }
  persistence::data_sources::CellValue value() const override {
    if (options) return *options;
    return held;
  }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(DynamicValue v) override {
    if (refuse) return Future<void>::error(std::make_exception_ptr(std::runtime_error("the row is locked")));
    if (options) {
      options->clear();
      if (auto one = dynamic_database_manager::readOptionEntry(v)) options->push_back(*one);
      if (v.is<persistence::DynamicList>())
        for (const auto& item : v.get<persistence::DynamicList>())
          if (auto entry = dynamic_database_manager::readOptionEntry(item)) options->push_back(*entry);
    }
    held = v;
    written.push_back(std::move(v));
    return Future<void>::value();
  }
  DynamicValue held;
  std::optional<std::vector<persistence::data_sources::MultipleOptionEntry>> options;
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
    // Its one record fills it: no new-entry row is wanted.
    t.listing = TableListing::manual;
    t.maxNumberOfVisibleRows = 1;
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
    change.oldValue = before.isNull() ? Wrapped<DynamicValue>() : Wrapped<DynamicValue>(before);
    send([&] { editor->add<UpdateFormattingConfigs>(change); });
  }
  // The cell's select view writes the entries first, then tells the editor what the cell held before.
  void chose(CellType type, std::vector<MultipleOptionEntry> after,
             std::optional<std::vector<MultipleOptionEntry>> before) {
    auto cell = std::make_shared<const CellElement>(
        editor->state().model().nestedOrHiddenElements.at(Tsid(100))->copyWith({.type = type}));
    NestedElements one;
    one.put(cell->id, Shared<CellElement>(cell));
    send([&] {
      editor->add<dv_testing::DvShow>(
          std::make_shared<const FormatBlocModel>(editor->state().model().addOrReplaceExistingCellElements(one)));
    });
    live->options = after;
    std::string label;
    for (const auto& e : after) label += (label.empty() ? "" : ", ") + e.value;
    FormattingChange change{.elementId = Tsid(100),
                            .quillController = cellValueText(label),
                            .valueWrittenToDataView = true,
                            .tableId = Tsid(70)};
    change.oldSelectValues = std::move(before);
    send([&] { editor->add<UpdateFormattingConfigs>(change); });
    ASSERT_TRUE(pumpUntil([&] { return shownText() == cellValueText(label) && testing::editorIdle(editor); },
                          testing::kOutcomeWait));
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

// A select cell's chosen entries go back as the data view stores them: one entry (or none) for a single-select cell,
// the list for a multi-select one; an undo whose sender gave no earlier entries has nothing to write back.
TEST_F(TemplateFormatCellValuesTest, ASelectCellsEntriesGoBackIntoTheDataViewInTheirStoredForm) {
  const MultipleOptionEntry home{Tsid(901), "Home"}, away{Tsid(902), "Away"};
  const auto stored = [](const MultipleOptionEntry& e) { return dynamic_database_manager::optionEntryValue(e); };
  using Entries = std::vector<MultipleOptionEntry>;
  struct Case {
    const char* what;
    CellType type;
    std::optional<Entries> before;
    Entries after;
    // What the undo writes; none: the edit records nothing to take back.
    std::optional<DynamicValue> undoWrites;
    DynamicValue redoWrites;
  };
  const Case cases[] = {
      {"one option for another", CellType::singleSelect, Entries{home}, {away}, stored(home), stored(away)},
      {"a first option, none before", CellType::singleSelect, Entries{}, {home}, DynamicValue(), stored(home)},
      {"an option added to a multi-select cell", CellType::multiSelect, Entries{home}, {home, away},
       DynamicValue(persistence::DynamicList{stored(home)}),
       DynamicValue(persistence::DynamicList{stored(home), stored(away)})},
      {"no earlier entries given", CellType::singleSelect, std::nullopt, {away}, std::nullopt, DynamicValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->changeStack().clear();
    live->written.clear();
    chose(c.type, c.after, c.before);
    EXPECT_TRUE(live->written.empty()) << "the view wrote the entries already";
    if (!c.undoWrites) {
      EXPECT_EQ(undoEntries(), 0u);
      continue;
    }
    ASSERT_EQ(undoEntries(), 1u);
    replay(true);
    ASSERT_TRUE(pumpUntil([&] { return live->written.size() == 1 && testing::editorIdle(editor); },
                          testing::kOutcomeWait));
    EXPECT_EQ(live->written.back(), *c.undoWrites);
    EXPECT_EQ(*live->options, c.before.value_or(Entries{}));
    replay(false);
    ASSERT_TRUE(pumpUntil([&] { return live->written.size() == 2 && testing::editorIdle(editor); },
                          testing::kOutcomeWait));
    EXPECT_EQ(live->written.back(), c.redoWrites);
    EXPECT_EQ(*live->options, c.after);
  }
}

// A select cell that shows no data-view cell cannot have had its options written: the edit is refused with the
// generic message, nothing is changed or recorded.
TEST_F(TemplateFormatCellValuesTest, OptionsWrittenForASelectCellWithoutADataViewCellAreRefused) {
  CellElement unbound = editor->state().model().nestedOrHiddenElements.at(Tsid(100))->copyWith({.type = CellType::singleSelect});
  unbound.dataViewDetails->dataViewCell = nullptr;
  NestedElements one;
  one.put(unbound.id, Shared<CellElement>(std::make_shared<const CellElement>(unbound)));
  send([&] {
    editor->add<dv_testing::DvShow>(
        std::make_shared<const FormatBlocModel>(editor->state().model().addOrReplaceExistingCellElements(one)));
  });
  const auto rowsBefore = storedRows();
  FormattingChange change{.elementId = Tsid(100),
                          .quillController = cellValueText("Away"),
                          .valueWrittenToDataView = true,
                          .tableId = Tsid(70)};
  change.oldSelectValues = std::vector<MultipleOptionEntry>{};
  send([&] { editor->add<UpdateFormattingConfigs>(change); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(shownText(), cellValueText("Old"));
  EXPECT_EQ(undoEntries(), 0u);
  EXPECT_EQ(storedRows(), rowsBefore);
}

// A select cell on the page, bound to the data view: the entry its view wrote goes back into the data view with the
// undo, with the cell's text, and is written again by the redo.
TEST_F(TemplateFormatCellValuesTest, APageCellsEntryGoesBackIntoTheDataViewWithItsText) {
  const MultipleOptionEntry home{Tsid(901), "Home"}, away{Tsid(902), "Away"};
  auto held = std::make_shared<HeldDataViewCell>();
  held->options = std::vector<MultipleOptionEntry>{home};
  DataViewDetails binding;
  binding.dmDataViewId = Tsid(30);
  binding.dataViewColumnId = Tsid(110);
  binding.dataViewCell = held;
  binding.cellKey = "k";
  binding.cellKeyPersisted = true;
  CellElement cell = CellElement::init({.containerId = Tsid(dv_testing::kDvRoot),
                                        .id = Tsid(120),
                                        .rect = Rect::fromLTWH(50, 200, 120, 30),
                                        .type = CellType::singleSelect,
                                        .dataViewDetails = binding});
  cell.configs.quillController = cellValueText("Home");
  ASSERT_EQ(run([&] { return service->createCellElement(cell, true); }), cell.id);
  auto shown = std::make_shared<const FormatBlocModel>(
      editor->state().model().addTemplateElements({std::make_shared<const CellElement>(cell)}));
  send([&] { editor->add<dv_testing::DvShow>(shown); });
  auto text = [&] {
    const auto* found = editor->state().model().topLevelElements.find(Tsid(120));
    return found && found->ptr ? found->ptr->configs.quillController.value_or("") : std::string();
  };

  held->options = std::vector<MultipleOptionEntry>{away};
  FormattingChange change{.elementId = Tsid(120), .quillController = cellValueText("Away"), .valueWrittenToDataView = true};
  change.oldSelectValues = std::vector<MultipleOptionEntry>{home};
  send([&] { editor->add<UpdateFormattingConfigs>(change); });
  ASSERT_TRUE(pumpUntil([&] { return text() == cellValueText("Away") && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  ASSERT_EQ(undoEntries(), 1u);
  EXPECT_TRUE(held->written.empty()) << "the view wrote the entry already";

  replay(true);
  ASSERT_TRUE(pumpUntil([&] { return text() == cellValueText("Home") && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  EXPECT_EQ(held->written, std::vector<DynamicValue>{dynamic_database_manager::optionEntryValue(home)});
  EXPECT_EQ(*held->options, std::vector<MultipleOptionEntry>{home});
  replay(false);
  ASSERT_TRUE(pumpUntil([&] { return text() == cellValueText("Away") && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  EXPECT_EQ(held->written.size(), 2u);
  EXPECT_EQ(*held->options, std::vector<MultipleOptionEntry>{away});
}

}  // namespace
}  // namespace veltra::document_manager
