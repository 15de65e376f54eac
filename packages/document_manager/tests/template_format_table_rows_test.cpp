// Rows of tables on a real encrypted file with user-defined tables: a row of a presented data-view table goes
// with its record and its undo makes the record again with its values at its index; rows of an input table go
// with their cells, the last one with the table; a data-view table's listing rebuilds it, stored both ways, and of
// two requests waiting for the editor only the newer one does its work.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"


namespace veltra::document_manager {
namespace {

using namespace live_testing;

const Tsid kTrView(30), kTrTable(900);

class TemplateFormatTableRowsTest : public LiveViewEditorTest {
 protected:
  // The players' view shown by a table of its records, stored; the history empty.
  void placeViewTable(bool presenting, TableListing listing = TableListing::dynamic, std::int64_t visible = 5) {
    live = showStoredView(kTrView, players, {playerName, goalsColumn});
    TableElement empty;
    empty.id = kTrTable;
    empty.containerId = kLvRoot;
    empty.configs = GeneralConfigs::table(false);
    empty.dmDataViewIdField = kTrView;
    empty.listing = listing;
    empty.maxNumberOfVisibleRows = visible;
    empty.rect = Rect::fromLTWH(20, 30, 400, 30);
    addRecordsTable(live, kTrView, players, empty,
                    presenting ? FreeDocumentArtifactType::instance : FreeDocumentArtifactType::template_);
    settle();
    if (presenting) send([&] { editor->add<LvPresent>(asInstance()); });
    window->changeStack().clear();
  }
  const TableElement* table(Tsid id = kTrTable) {
    if (!editor->state().isEditing()) return nullptr;
    const auto* e = model().topLevelElements.find(id);
    return e && e->ptr && e->ptr->kind() == ElementKind::table ? static_cast<const TableElement*>(e->ptr.get()) : nullptr;
  }
  // The record ids the table's rows show, "-" for the new-entry row.
  std::vector<std::string> rowIds() {
    std::vector<std::string> out;
    for (const auto& r : table()->rows)
      out.push_back(r.dataViewRow && !r.dataViewRow->transient() ? r.dataViewRow->rowId() : "-");
    return out;
  }
  // The name cell of the table's last row (the new-entry row of a presented table), null when it has none.
  CellElementPtr entryRowNameCell() {
    for (Tsid id : table()->rows.back().idCellsAndValues()) {
      const auto* found = model().nestedOrHiddenElements.find(id);
      if (found && found->get() && found->get()->dataViewDetails && found->get()->dataViewDetails->dataViewCell &&
          found->get()->dataViewDetails->dataViewColumnId == playerName)
        return found->get();
    }
    return nullptr;
  }
  // The players as the file holds them, read through a view of their own.
  std::vector<std::string> storedPlayers() {
    auto fresh = view({playerName, goalsColumn}, false);
    auto rows = run([&] { return fresh->getTabularRows(); });
    std::vector<std::string> out;
    const auto names = column(rows, players, playerName);
    const auto goals = column(rows, players, goalsColumn);
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(names[i] + ":" + goals[i]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The entry moves before the replay writes; the replay holds the editor's lock until it has shown its result.
  void undo() {
    const auto queued = window->changeStack().undoQueue().size();
    send([&] { window->requestUndo(); });
    EXPECT_TRUE(pumpUntilOutcome(
        [&] { return window->changeStack().undoQueue().size() + 1 == queued && testing::editorIdle(editor); }));
    settle();
  }
  void redo() {
    const auto queued = window->changeStack().undoQueue().size();
    send([&] { window->requestRedo(); });
    EXPECT_TRUE(pumpUntilOutcome(
        [&] { return window->changeStack().undoQueue().size() == queued + 1 && testing::editorIdle(editor); }));
    settle();
  }
  lvds::DataViewPtr live;
};

TEST_F(TemplateFormatTableRowsTest, ARemovedRecordRowComesBackWithItsValuesAtItsIndex) {
  struct Case {
    const char* what;
    std::size_t row;
    bool byRowId;
  };
  const Case cases[] = {{"first row, by index", 0, false}, {"second row, by its record", 1, true}};
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(true);
  const auto before = rowIds();
  const auto players = storedPlayers();
  ASSERT_EQ(before.size(), 3u) << "two records and the new-entry row";
  ASSERT_EQ(players, (std::vector<std::string>{"Ana:3", "Bia:5"}));
  for (const auto& c : cases) {
    const std::string gone = before[c.row];
    const double height = table()->rect.height();
    std::optional<std::int64_t> index;
    std::optional<std::string> rowId;
    if (c.byRowId) rowId = gone;
    else index = static_cast<std::int64_t>(c.row);
    auto without = before;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(c.row));
    send([&] { editor->add<table_rows::RemoveRowFromTable>(kTrTable, index, rowId); });
    ASSERT_TRUE(pumpUntil([&] { return window->changeStack().canUndo() && rowIds() == without; })) << c.what;
    settle();
    EXPECT_EQ(message(), "") << c.what;
    EXPECT_EQ(rowIds(), without) << c.what;
    EXPECT_EQ(storedPlayers().size(), 1u) << c.what;
    EXPECT_LT(table()->rect.height(), height) << c.what;
    for (const auto& r : table()->rows)
      for (Tsid cell : r.idCellsAndValues()) EXPECT_TRUE(model().nestedOrHiddenElements.contains(cell)) << c.what;
    // The record, made again under its id with its values, back where it stood.
    undo();
    EXPECT_TRUE(pumpUntil([&] { return rowIds() == before; })) << c.what;
    EXPECT_EQ(storedPlayers(), players) << c.what;
    EXPECT_DOUBLE_EQ(table()->rect.height(), height) << c.what;
    EXPECT_EQ(model().rowIndexByDMDataViewIdByDeletedRowId->count(gone), 0u) << c.what;
    redo();
    EXPECT_TRUE(pumpUntil([&] { return rowIds() == without; })) << c.what;
    EXPECT_EQ(storedPlayers().size(), 1u) << c.what;
    undo();
    EXPECT_TRUE(pumpUntil([&] { return rowIds() == before; })) << c.what;
    settle();
    window->changeStack().clear();
  }
}

// Typing into a presented table's new-entry row makes a record of it; the table then ends with a new entry row.
TEST_F(TemplateFormatTableRowsTest, ATypedEntryRowBecomesARecordAndANewEntryRowFollows) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(true);
  ASSERT_EQ(rowIds().size(), 3u) << "two records and the new-entry row";
  // The entry row's name cell, as its view sees it.
  CellElementPtr cell = entryRowNameCell();
  ASSERT_TRUE(cell);
  // The cell's view writes the value first, then tells the editor.
  run([&] { return cell->dataViewDetails->dataViewCell->updateValue(persistence::DynamicValue("Cris")); });
  FormattingChange change{.elementId = cell->id,
                          .quillController = R"([{"insert":"Cris\n"}])",
                          .valueWrittenToDataView = true,
                          .tableId = kTrTable};
  change.oldValue = Wrapped<persistence::DynamicValue>();
  send([&] { editor->add<UpdateFormattingConfigs>(change); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return rowIds().size() == 4 && testing::editorIdle(editor); }));
  settle();
  const auto ids = rowIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "-"), 1) << "one entry row";
  EXPECT_EQ(ids.back(), "-");
  const auto stored = storedPlayers();
  EXPECT_NE(std::find_if(stored.begin(), stored.end(), [](const std::string& p) { return p.rfind("Cris:", 0) == 0; }),
            stored.end())
      << "a record of the typed row";
  for (const auto& r : table()->rows)
    for (Tsid c : r.idCellsAndValues()) EXPECT_TRUE(model().nestedOrHiddenElements.contains(c));
}

// A cell view's whole configs sent unchanged still gives a presented table its new-entry row once the row typed
// into became a record.
TEST_F(TemplateFormatTableRowsTest, UnchangedConfigsOfARecordMadeFromTheEntryRowAddANewEntryRow) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(true);
  ASSERT_EQ(rowIds().size(), 3u) << "two records and the new-entry row";
  CellElementPtr cell = entryRowNameCell();
  ASSERT_TRUE(cell);
  run([&] { return cell->dataViewDetails->dataViewCell->updateValue(persistence::DynamicValue("Cris")); });
  send([&] { editor->add<UpdateConfigs>(cell->configs, cell->id, kTrTable); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return rowIds().size() == 4 && testing::editorIdle(editor); }));
  const auto ids = rowIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "-"), 1) << "one entry row";
  EXPECT_EQ(ids.back(), "-");
  EXPECT_FALSE(window->changeStack().canUndo()) << "nothing recorded";
}

TEST_F(TemplateFormatTableRowsTest, RowRemovalsThatCannotBeMadeChangeNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(true);
  const auto before = rowIds();
  const auto stored = storedRows();
  struct Case {
    const char* what;
    bool presenting;
    Tsid table;
    std::optional<std::int64_t> index;
    std::optional<std::string> rowId;
  };
  const Case cases[] = {
      {"a template's view table shows no records to remove", false, kTrTable, 0, std::nullopt},
      {"no such row", true, kTrTable, 7, std::nullopt},
      {"no such record", true, kTrTable, std::nullopt, std::string("[424242]")},
      {"the new-entry row has no record", true, kTrTable, 2, std::nullopt},
      {"no such table", true, Tsid(4242), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.presenting) send([&] { editor->add<LvPresent>(asInstance()); });
    else send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
    send([&] { editor->add<table_rows::RemoveRowFromTable>(c.table, c.index, c.rowId); });
    settle();
    EXPECT_EQ(rowIds(), before) << c.what;
    EXPECT_EQ(storedPlayers(), (std::vector<std::string>{"Ana:3", "Bia:5"})) << c.what;
    EXPECT_EQ(storedRows(), stored) << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
  }
}

TEST_F(TemplateFormatTableRowsTest, InputTableRowsGoWithTheirCellsAndTheLastWithTheTable) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto anyTable = [&]() -> const TableElement* {
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) return static_cast<const TableElement*>(e.ptr.get());
    return nullptr;
  };
  auto elements = [&] { return count("SELECT id FROM document_manager__free_doc_elements"); };
  struct Case {
    const char* what;
    std::int64_t rows;
    std::int64_t removed;
    bool locked;
    std::int64_t rowsAfter;  // -1: the table went
  };
  const Case cases[] = {
      {"the middle of three", 3, 1, false, 2},
      {"the first of two", 2, 0, false, 1},
      {"the only row takes the table", 1, 0, false, -1},
      {"the only row of a locked instance stays", 1, 0, true, 1},
  };
  for (const auto& c : cases) {
    // Each case on a document that shows only its own table (earlier ones stay stored).
    send([&] { editor->add<LvShow>(firstModel); });
    send([&] { editor->add<AddInputTable>(Point{300, 300}, 2, c.rows); });
    ASSERT_TRUE(pumpUntil([&] { return anyTable() != nullptr; })) << c.what;
    settle();
    window->changeStack().clear();
    const TableElement placed = *anyTable();
    const auto storedBefore = storedRows();
    const auto elementsBefore = elements();
    auto shown = editor->state().sharedModel();
    if (c.locked) {
      FreeDocument d = shown->templateDocument;
      d.artifactType = FreeDocumentArtifactType::instance;
      d.locked = true;
      shown = std::make_shared<const FormatBlocModel>(shown->replaceTemplate(d));
    }
    send([&] { editor->add<LvPresent>(shown); });
    std::vector<Tsid> keptFirst;
    for (std::size_t r = 0; r < placed.rows.size(); ++r)
      if (static_cast<std::int64_t>(r) != c.removed) keptFirst.push_back(placed.rows[r].cells[0].id);
    send([&] { editor->add<table_rows::RemoveRowFromTable>(placed.id, c.removed); });
    settle();
    if (c.rowsAfter < 0) {
      EXPECT_EQ(table(placed.id), nullptr) << c.what;
      EXPECT_EQ(elements(), elementsBefore - 1 - static_cast<std::int64_t>(placed.cellMap.size() + placed.headersMap.size()))
          << c.what;
    } else {
      ASSERT_TRUE(table(placed.id)) << c.what;
      ASSERT_EQ(static_cast<std::int64_t>(table(placed.id)->rows.size()), c.rowsAfter) << c.what;
      std::vector<Tsid> first;
      for (const auto& r : table(placed.id)->rows) first.push_back(r.cells[0].id);
      if (!c.locked) {
        EXPECT_EQ(first, keptFirst) << c.what;
        EXPECT_EQ(elements(), elementsBefore - 2) << c.what;
        EXPECT_DOUBLE_EQ(table(placed.id)->rect.height(), placed.rect.height() - placed.rowHeight()) << c.what;
      }
    }
    if (c.locked) {
      EXPECT_EQ(storedRows(), storedBefore) << c.what;
      EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
      continue;
    }
    const auto storedAfter = storedRows();
    undo();
    EXPECT_EQ(storedRows(), storedBefore) << c.what;
    ASSERT_TRUE(table(placed.id)) << c.what;
    EXPECT_EQ(table(placed.id)->rows.size(), placed.rows.size()) << c.what;
    redo();
    EXPECT_EQ(storedRows(), storedAfter) << c.what;
    undo();
    window->changeStack().clear();
  }
}

TEST_F(TemplateFormatTableRowsTest, TheListingRebuildsTheTableStoredBothWays) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(false);
  auto select = [&] { send([&] { editor->add<selection::ChangeSelectedElement>(kTrTable); }); };
  select();
  const std::size_t rowsBefore = table()->rows.size();
  const auto storedBefore = storedRows();
  // A fixed listing of one row: the table is rebuilt with one row, stored so.
  send([&] { editor->add<table_rows::UpdateMaxVisibleEntries>(1); });
  send([&] { editor->add<table_rows::UpdateTableListing>(TableListing::manual); });
  ASSERT_TRUE(pumpUntil([&] { return table() && table()->listing == TableListing::manual; }));
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(table()->maxNumberOfVisibleRows, std::optional<std::int64_t>(1));
  const std::size_t rowsFixed = table()->rows.size();
  EXPECT_LT(rowsFixed, rowsBefore);
  EXPECT_EQ(table()->id, kTrTable);
  const auto storedFixed = storedRows();
  EXPECT_NE(storedFixed, storedBefore);
  const auto storedMeta = run([&] { return service->getMetadataByElementId(kTrTable); });
  ASSERT_TRUE(storedMeta);
  EXPECT_EQ(storedMeta->manual, std::optional<bool>(true));
  // Two entries; undoing both brings back the listing, shown and stored.
  undo();
  EXPECT_EQ(table()->listing, TableListing::dynamic);
  undo();
  EXPECT_EQ(table()->maxNumberOfVisibleRows, std::optional<std::int64_t>(5));
  EXPECT_EQ(table()->rows.size(), rowsBefore);
  EXPECT_EQ(storedRows(), storedBefore);
  redo();
  redo();
  EXPECT_EQ(table()->rows.size(), rowsFixed);
  EXPECT_EQ(storedRows(), storedFixed);

  // Counts a table cannot list: said, nothing changed.
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-3}, kTableMaxVisibleEntries + 1}) {
    send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
    select();
    send([&] { editor->add<table_rows::UpdateMaxVisibleEntries>(bad); });
    ASSERT_TRUE(pumpUntil([&] { return !message().empty(); })) << bad;
    settle();
    EXPECT_EQ(message(), "The number of rows shown must be between 1 and 1000.") << bad;
    EXPECT_EQ(storedRows(), storedFixed) << bad;
    EXPECT_EQ(table()->rows.size(), rowsFixed) << bad;
  }
}

// Showing more rows grows the table, fewer shrinks it: each row keeps its height, and a row drawn lower than the
// least a row may be given (the table was placed only 30 high for five rows) is raised to it.
TEST_F(TemplateFormatTableRowsTest, ShowingMoreOrFewerRowsKeepsEachRowsHeight) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(false);
  ASSERT_LT(table()->lineHeight(), kMinimumTableRowHeight) << "the fixture's rows start crushed";
  auto select = [&] { send([&] { editor->add<selection::ChangeSelectedElement>(kTrTable); }); };
  struct Step {
    std::int64_t shown;
    const char* what;
  };
  std::optional<double> line;
  std::vector<double> heights;
  for (const Step step : {Step{2, "down to two: raised to the least height"}, Step{4, "up to four"},
                          Step{1, "down to one"}, Step{3, "up to three"}}) {
    select();
    send([&] { editor->add<table_rows::UpdateMaxVisibleEntries>(step.shown); });
    ASSERT_TRUE(pumpUntil([&] { return table() && table()->maxNumberOfVisibleRows == step.shown; })) << step.what;
    settle();
    EXPECT_EQ(message(), "") << step.what;
    const TableElement& now = *table();
    EXPECT_EQ(now.numVisibleRows(), step.shown) << step.what;
    EXPECT_GE(now.lineHeight(), kMinimumTableRowHeight - 1e-6) << step.what;
    if (line) EXPECT_NEAR(now.lineHeight(), *line, 1e-6) << step.what << ": the rows keep their height";
    line = now.lineHeight();
    heights.push_back(now.rect.height());
  }
  EXPECT_GT(heights[1], heights[0]);
  EXPECT_LT(heights[2], heights[1]);
  // Undone, the table is as tall as it was at each step before.
  undo();
  EXPECT_NEAR(table()->rect.height(), heights[2], 1e-6);
  undo();
  EXPECT_NEAR(table()->rect.height(), heights[1], 1e-6);
}

TEST_F(TemplateFormatTableRowsTest, OfTwoListingsWaitingForTheEditorOnlyTheNewerIsMade) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(false);
  send([&] { editor->add<selection::ChangeSelectedElement>(kTrTable); });
  send([&] { editor->add<table_rows::UpdateTableListing>(TableListing::manual); });
  ASSERT_TRUE(pumpUntil([&] { return table()->listing == TableListing::manual; }));
  settle();
  window->changeStack().clear();
  async::Completer<void> held;
  send([&] {
    editor->lock().synchronized([f = held.future()] { return f; }).ignore();
    editor->add<table_rows::UpdateMaxVisibleEntries>(1);
    editor->add<table_rows::UpdateMaxVisibleEntries>(2);
  });
  settle();
  EXPECT_EQ(table()->maxNumberOfVisibleRows, std::optional<std::int64_t>(5)) << "both wait";
  send([&] { held.complete(); });
  ASSERT_TRUE(pumpUntil([&] { return window->changeStack().canUndo(); }));
  settle();
  EXPECT_EQ(table()->maxNumberOfVisibleRows, std::optional<std::int64_t>(2));
  EXPECT_EQ(table()->rows.size(), 2u);
  // One rebuild, one entry: a single undo goes back to five.
  undo();
  EXPECT_EQ(table()->maxNumberOfVisibleRows, std::optional<std::int64_t>(5));
  EXPECT_FALSE(window->changeStack().canUndo());
}

// A listing whose editor is closed while it waits on the file: nothing of the editor is touched after it went, and
// the table, not yet written then, is stored as it was.
TEST_F(TemplateFormatTableRowsTest, AListingWhoseEditorIsClosedWhileItWaitsOnTheFileLeavesItAlone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeViewTable(false);
  send([&] { editor->add<selection::ChangeSelectedElement>(kTrTable); });
  settle();
  const auto storedBefore = storedRows();
  closeWhileWaiting([&] { editor->add<table_rows::UpdateTableListing>(TableListing::manual); });
  // It had not written before the editor went: it writes nothing after.
  EXPECT_EQ(storedRows(), storedBefore);
  EXPECT_FALSE(window->changeStack().canUndo()) << "a closed editor records nothing";
}

}  // namespace
}  // namespace veltra::document_manager
