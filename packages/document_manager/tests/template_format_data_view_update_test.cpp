// A DM data view given other columns after its elements exist, on a real encrypted file with user-defined tables:
// the cells of a dropped column go and come back with undo, a table is rebuilt in place and a newly selected table
// gets a table of its own, each undone and redone with the stored rows and the live view's columns compared; a
// selection the view refuses or an unknown view change nothing and say so, and no column at all removes the view's
// elements as far as confirmed. The rebuild of a table from the live rows keeps row order and ids, brings a
// restored row back at its index and cuts a manual listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "template_format_live_view_fixture.h"

#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

class TemplateFormatDataViewUpdateTest : public LiveViewEditorTest {
 protected:
  std::shared_ptr<CreateDMDataView> creation(DataViewDisplayType display, std::vector<Tsid> tables,
                                             std::vector<std::vector<Tsid>> columns, Point position = {40, 60}) {
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = display;
    e->position = position;
    e->selectedColumns = chosen(tables, columns);
    return e;
  }
  SelectedColumnsByTable chosen(std::vector<Tsid> tables, std::vector<std::vector<Tsid>> columns) {
    SelectedColumnsByTable out;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      std::vector<lvds::DataSourceColumnPtr> picked;
      for (Tsid c : columns[t]) picked.push_back(columnOf(tables[t], c));
      out.emplace_back(tableNamed(tables[t]), std::move(picked));
    }
    return out;
  }
  // Creates the view and waits for its elements; the history then starts empty.
  Tsid shown(std::shared_ptr<CreateDMDataView> e) {
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_TRUE(pumpUntilOutcome([&] { return !model().topLevelElements.empty() || !message().empty(); }));
    settle();
    EXPECT_EQ(message(), "");
    window->changeStack().clear();
    return model().templateDocument.dmDataViews.keys().at(0);
  }
  void update(Tsid view, SelectedColumnsByTable columns, VirtualColumnsByTable virtualColumns = {}) {
    window->changeStack().clear();
    auto e = std::make_shared<UpdateDMDataView>();
    e->dmDataViewId = view;
    e->selectedColumns = std::move(columns);
    e->virtualColumns = std::move(virtualColumns);
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_TRUE(pumpUntil([&] { return window->changeStack().canUndo() || !message().empty(); }));
    settle();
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
  std::vector<Tsid> selected(Tsid view) {
    std::vector<Tsid> out;
    for (const auto& ids : model().templateDocument.dmDataViews.find(view)->selectedColumns.values())
      out.insert(out.end(), ids.begin(), ids.end());
    return out;
  }
  std::vector<Tsid> cellColumns() {
    std::vector<Tsid> out;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell)
        out.push_back(static_cast<const CellElement&>(*e.ptr).dataViewDetails->dataViewColumnId);
    return out;
  }
  std::vector<const TableElement*> shownTables() {
    std::vector<const TableElement*> out;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(static_cast<const TableElement*>(e.ptr.get()));
    return out;
  }
  const CellElement* cellOf(Tsid column, bool header) {
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell) {
        const auto& c = static_cast<const CellElement&>(*e.ptr);
        if (c.dataViewDetails->dataViewColumnId == column && c.dataViewDetails->isHeader == header) return &c;
      }
    return nullptr;
  }
};

TEST_F(TemplateFormatDataViewUpdateTest, ADroppedColumnsCellsGoAndComeBackBelowTheLastCell) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  const auto live = model().getDataViewByDMDataViewId(view);
  const auto withBoth = storedRows();
  const Tsid keptValue = cellOf(playerName, false)->id;

  update(view, chosen({players}, {{playerName}}));
  ASSERT_EQ(message(), "");
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName}));
  EXPECT_EQ(cellOf(playerName, false)->id, keptValue);
  EXPECT_EQ(selected(view), std::vector<Tsid>{playerName});
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  const auto withName = storedRows();
  EXPECT_NE(withName, withBoth);

  // Back at the left of the remaining value cell, 10 below it: label, then value 35 lower.
  undo();
  EXPECT_EQ(selected(view), (std::vector<Tsid>{playerName, goalsColumn}));
  EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, goalsColumn}));
  const CellElement* back = cellOf(goalsColumn, true);
  ASSERT_TRUE(back);
  const Rect anchor = cellOf(playerName, false)->rect;
  EXPECT_EQ(back->rect, Rect::fromLTWH(anchor.left, anchor.bottom + 10, 100, 30));
  EXPECT_EQ(cellOf(goalsColumn, false)->rect.top, anchor.bottom + 10 + 35);
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 4);

  redo();
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName}));
  EXPECT_EQ(storedRows(), withName);
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
}

TEST_F(TemplateFormatDataViewUpdateTest, AnAddedColumnGetsCellsAtTheInitialPosition) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName}}));
  // The new cells start next to the selection (the view's cells, whose corner is (40, 60)).
  update(view, chosen({players}, {{playerName, goalsColumn}}));
  ASSERT_EQ(message(), "");
  const CellElement* header = cellOf(goalsColumn, true);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->rect, Rect::fromLTWH(50, 70, 100, 30));
  EXPECT_EQ(cellOf(goalsColumn, false)->rect, Rect::fromLTWH(50, 105, 200, 40));
  // Selected: the view's cells, labels included.
  EXPECT_EQ(editor->state().selectedElementIds().size(), 4u);
  undo();
  EXPECT_FALSE(cellOf(goalsColumn, true));
  EXPECT_EQ(selected(view), std::vector<Tsid>{playerName});
}

TEST_F(TemplateFormatDataViewUpdateTest, ATableIsRebuiltInPlaceAndANewlySelectedTableGetsItsOwn) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::list, {players}, {{playerName, goalsColumn}}, {60, 80}));
  const auto live = model().getDataViewByDMDataViewId(view);
  ASSERT_EQ(shownTables().size(), 1u);
  const TableElement original = *shownTables()[0];

  // One column fewer: the same table, its kept column keeps its internal id.
  update(view, chosen({players}, {{playerName}}));
  ASSERT_EQ(message(), "");
  ASSERT_EQ(shownTables().size(), 1u);
  const TableElement& narrowed = *shownTables()[0];
  EXPECT_EQ(narrowed.id, original.id);
  EXPECT_EQ(narrowed.rect.left, original.rect.left);
  EXPECT_EQ(narrowed.rect.top, original.rect.top);
  ASSERT_EQ(narrowed.columns.size(), 1u);
  EXPECT_EQ(narrowed.columns[0], original.dmColumnIdByDataViewColumnId->at(playerName));
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  const auto afterNarrow = storedRows();

  undo();
  ASSERT_EQ(shownTables().size(), 1u);
  EXPECT_EQ(shownTables()[0]->columns.size(), 2u);
  EXPECT_EQ(shownTables()[0]->id, original.id);
  EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, goalsColumn}));
  redo();
  EXPECT_EQ(storedRows(), afterNarrow);

  // The clubs selected too: a table of their own, 50 below, showing the club column.
  update(view, chosen({players, clubs}, {{playerName}, {clubName}}));
  ASSERT_EQ(message(), "");
  const auto tables = shownTables();
  ASSERT_EQ(tables.size(), 2u);
  const TableElement& added = *tables[1];
  EXPECT_EQ(added.sourceTableId, std::optional<Tsid>(clubs));
  EXPECT_EQ(added.rect.top, tables[0]->rect.bottom + 50);
  EXPECT_EQ(added.rect.left, tables[0]->rect.left);
  EXPECT_EQ(added.dmColumnIdByDataViewColumnId->count(clubName), 1u);
  EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, clubName}));

  undo();
  EXPECT_EQ(shownTables().size(), 1u);
  EXPECT_EQ(selected(view), std::vector<Tsid>{playerName});
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  redo();
  ASSERT_EQ(shownTables().size(), 2u);
  EXPECT_EQ(shownTables()[1]->sourceTableId, std::optional<Tsid>(clubs));
  EXPECT_EQ(selected(view), (std::vector<Tsid>{playerName, clubName}));
}

TEST_F(TemplateFormatDataViewUpdateTest, AFormulaColumnKeepsItsFormulaWhenRenamedAndGoesWithItsCells) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto e = creation(DataViewDisplayType::entry, {players}, {{playerName}});
  e->virtualColumns.emplace_back(tableNamed(players), std::vector<FormulaVirtualColumn>{{"Double", "goals * 2"}});
  const Tsid view = shown(e);
  const auto live = model().getDataViewByDMDataViewId(view);
  ASSERT_EQ(selected(view).size(), 2u);
  const Tsid doubled = selected(view)[1];

  // Sent with an empty formula: renamed, the formula left as it is.
  VirtualColumnsByTable renamed;
  renamed.emplace_back(tableNamed(players), std::vector<FormulaVirtualColumn>{{"Twice", "", doubled}});
  update(view, chosen({players}, {{playerName}}), renamed);
  ASSERT_EQ(message(), "");
  EXPECT_EQ(virtualCalls.back(), "update Twice (formula kept)");
  EXPECT_EQ(selected(view), (std::vector<Tsid>{playerName, doubled}));
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName, doubled, doubled}));

  // Left out: deleted from the view, its cells with it.
  update(view, chosen({players}, {{playerName}}));
  ASSERT_EQ(message(), "");
  EXPECT_EQ(virtualCalls.back(), "delete");
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName}));
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  EXPECT_EQ(selected(view), std::vector<Tsid>{playerName});
}

TEST_F(TemplateFormatDataViewUpdateTest, AConfirmedDropTakesNoMoreThanConfirmedAndItsRedoIsCheckedAgain) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  const auto before = storedRows();
  auto drop = [&](RemovalScope scope) {
    auto e = std::make_shared<UpdateDMDataView>();
    e->dmDataViewId = view;
    e->selectedColumns = chosen({players}, {{playerName}});
    e->selectUpdatedElements = false;
    e->checkedScope = std::move(scope);
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
  };
  // Confirmed for nothing: refused before anything is written.
  drop(RemovalScope{});
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }));
  settle();
  EXPECT_EQ(message(), "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());

  send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
  drop(removalScopeForColumnDrop(model(), view, goalsColumn, {}));
  ASSERT_TRUE(pumpUntil([&] { return window->changeStack().canUndo(); }));
  settle();
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName}));
  const auto dropped = storedRows();
  undo();
  EXPECT_EQ(selected(view), (std::vector<Tsid>{playerName, goalsColumn}));
  EXPECT_EQ(cellColumns().size(), 4u);
  // Nothing reads the column: the redo runs without a question.
  redo();
  EXPECT_EQ(answers.asked, 0u);
  EXPECT_EQ(cellColumns(), (std::vector<Tsid>{playerName, playerName}));
  EXPECT_EQ(storedRows(), dropped);
}

TEST_F(TemplateFormatDataViewUpdateTest, SelectionsThatCannotBeShownChangeNothingAndSaySo) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  const auto live = model().getDataViewByDMDataViewId(view);
  // A column of a table the source does not know: the view cannot be made of it.
  auto ghost = std::make_shared<lvds::DataSourceColumn>(*columnOf(players, playerName));
  ghost->id = Tsid(998);
  ghost->tableId = Tsid(999);
  auto ghostTable = std::make_shared<const lvds::PlainDataSourceTable>(
      Tsid(999), "Ghost", std::vector<lvds::DataSourceColumnPtr>{ghost});
  const auto before = storedRows();
  struct Case {
    const char* what;
    Tsid view;
    std::function<SelectedColumnsByTable()> columns;
    std::string message;
  };
  const Case cases[] = {
      {"a table the view cannot join", view,
       [&] {
         auto columns = chosen({players}, {{playerName}});
         columns.emplace_back(ghostTable, std::vector<lvds::DataSourceColumnPtr>{ghost});
         return columns;
       },
       "The data view cannot show these columns; nothing was changed."},
      {"an unknown view", Tsid(4242), [&] { return chosen({players}, {{playerName}}); },
       "An error occurred in the intended operation."},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
    auto e = std::make_shared<UpdateDMDataView>();
    e->dmDataViewId = c.view;
    e->selectedColumns = c.columns();
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    ASSERT_TRUE(pumpUntil([&] { return !message().empty(); })) << c.what;
    settle();
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(storedRows(), before) << c.what;
    EXPECT_EQ(selected(view), (std::vector<Tsid>{playerName, goalsColumn})) << c.what;
    EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, goalsColumn})) << c.what;
    EXPECT_EQ(cellColumns().size(), 4u) << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
  }
}

TEST_F(TemplateFormatDataViewUpdateTest, ClearingEveryColumnRemovesTheViewsElementsAsConfirmed) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  const auto before = storedRows();
  ASSERT_EQ(cellColumns().size(), 4u);
  auto clear = [&](std::optional<RemovalScope> confirmed) {
    auto e = std::make_shared<UpdateDMDataView>();
    e->dmDataViewId = view;
    e->checkedScope = std::move(confirmed);
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
  };
  // Sent having confirmed nothing: the removal refuses to take more, and nothing goes.
  clear(RemovalScope{});
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }));
  settle();
  EXPECT_EQ(message(), "An error occurred in the intended operation.");
  EXPECT_EQ(cellColumns().size(), 4u);
  EXPECT_EQ(storedRows(), before);

  // Sent unchecked (the data-source dialog): checked here, nothing reads the cells, so nothing is asked.
  send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
  clear(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return window->changeStack().canUndo(); }));
  settle();
  EXPECT_EQ(answers.asked, 0u);
  EXPECT_TRUE(cellColumns().empty());
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 0);
  const auto removed = storedRows();
  undo();
  EXPECT_EQ(cellColumns().size(), 4u);
  EXPECT_EQ(storedRows(), before);
  redo();
  EXPECT_TRUE(cellColumns().empty());
  EXPECT_EQ(storedRows(), removed);
}

// The rebuild of an instance's table from the live rows of a read-only view (no new-entry row).
class ReconstructTableTest : public LiveViewEditorTest {
 protected:
  ReconstructTableTest() {
    view = run([&] { return source->createDataView({}, {playerName, goalsColumn}, documentCoordinate, "Doc", false); });
    openedViews.push_back(view);
    dm.id = Tsid(30);
    dm.dmDataSourceId = kLvSource;
    dm.selectedColumns.put(players, {playerName, goalsColumn});
    dm.dataViewMetadata.readOnly = true;
  }
  TableElement rebuild(const TableElement& old, StoredTableLooks looks = {}) {
    NewTsid ids = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    return run([&] {
      return reconstructTable(view, dm, players, old, ids, ids, FreeDocumentArtifactType::instance, looks);
    });
  }
  TableElement empty(TableListing listing, std::int64_t visible, double height) {
    TableElement t;
    t.id = Tsid(900);
    t.containerId = kLvRoot;
    t.configs = GeneralConfigs::table(false);
    t.dmDataViewIdField = dm.id;
    t.listing = listing;
    t.maxNumberOfVisibleRows = visible;
    t.rect = Rect::fromLTWH(20, 30, 400, height);
    return t;
  }
  static std::vector<std::string> rowIds(const TableElement& t) {
    std::vector<std::string> out;
    for (const auto& r : t.rows) out.push_back(r.dataViewRow ? r.dataViewRow->rowId() : "-");
    return out;
  }
  lvds::DataViewPtr view;
  DMDataView dm;
};

TEST_F(ReconstructTableTest, RowsKeepTheirOrderAndIdsAndARestoredRowReturnsToItsIndex) {
  const TableElement first = rebuild(empty(TableListing::dynamic, 5, 30));
  ASSERT_EQ(first.rows.size(), 2u);
  ASSERT_EQ(first.columns.size(), 2u);
  EXPECT_TRUE(first.configs.readOnly);
  // Row and column identity survive a rebuild of an unchanged view.
  const TableElement again = rebuild(first);
  EXPECT_EQ(rowIds(again), rowIds(first));
  EXPECT_EQ(again.columns, first.columns);
  EXPECT_EQ(again.headersMap.keys(), first.headersMap.keys());
  for (std::size_t r = 0; r < first.rows.size(); ++r) EXPECT_EQ(again.rows[r].cells.size(), 2u);

  // The table without its second row; that row, recorded at index 0 for this view, comes back first.
  TableElement without = first;
  const std::string second = first.rows[1].dataViewRow->rowId();
  without.rows.pop_back();
  auto indexes = std::make_shared<DeletedRowIndexes>();
  (*indexes)[second][dm.id] = 0;
  StoredTableLooks looks;
  looks.rowIndexByDMDataViewIdByDeletedRowId = indexes;
  const TableElement restored = rebuild(without, looks);
  EXPECT_EQ(rowIds(restored), (std::vector<std::string>{second, rowIds(first)[0]}));
  // Without a recorded index it goes last.
  EXPECT_EQ(rowIds(rebuild(without)), rowIds(first));
}

TEST_F(ReconstructTableTest, TheNewEntryRowTakesItsStoredLooksAndALeavingColumnTakesItsCells) {
  // Editable: the rows end with a new-entry row, which takes the stored looks of that row and its first cell.
  dm.dataViewMetadata.readOnly = false;
  auto editable = run([&] { return source->createDataView({}, {playerName, goalsColumn}, documentCoordinate, "Doc", false); });
  openedViews.push_back(editable);
  view = editable;
  const GeneralConfigs rowLook = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF112233)));
  const GeneralConfigs cellLook = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF445566)));
  StoredTableLooks looks;
  looks.rowsConfigs = std::vector<std::optional<std::string>>{rowLook.toJson().dump()};
  looks.cellsConfigs = std::vector<std::vector<std::optional<std::string>>>{{cellLook.toJson().dump(), std::nullopt}};
  const TableElement built = rebuild(empty(TableListing::dynamic, 5, 30), looks);
  ASSERT_EQ(built.rows.size(), 3u);
  ASSERT_TRUE(built.rows.back().dataViewRow && built.rows.back().dataViewRow->transient());
  ASSERT_TRUE(built.rows.back().configs);
  EXPECT_EQ(built.rows.back().configs->backgroundColor, rowLook.backgroundColor);
  ASSERT_TRUE(built.rows.back().cells[0].configs);
  EXPECT_EQ(built.rows.back().cells[0].configs->backgroundColor, cellLook.backgroundColor);
  EXPECT_FALSE(built.rows.back().cells[1].configs);
  EXPECT_FALSE(built.rows.front().configs) << "stored rows keep no new-entry look";

  // The goals leave the view: their header and every cell of theirs go.
  run([&] { return view->setColumns({playerName}); });
  dm.selectedColumns.put(players, {playerName});
  const TableElement narrowed = rebuild(built);
  EXPECT_EQ(narrowed.columns, std::vector<Tsid>{built.columns[0]});
  EXPECT_EQ(narrowed.headersMap.size(), 1u);
  for (const auto& r : narrowed.rows) EXPECT_EQ(r.cells.size(), 1u);
  std::size_t cells = 0;
  for (const auto& r : narrowed.rows) cells += r.cells.size();
  EXPECT_EQ(narrowed.cellMap.size(), cells);
}

TEST_F(ReconstructTableTest, HeightFollowsTheRowsShownAndAManualListingIsCut) {
  struct Case {
    const char* what;
    TableListing listing;
    std::int64_t visible, oldRows;
    double height, expectedHeight;
    std::size_t expectedRows;
  };
  // 180 high with 5 old rows of 5 shown, now 2 rows: 180 / 6 x 3 = 90. A manual listing of 1 keeps 1 row.
  const Case cases[] = {
      {"dynamic, 5 of 5 down to 2", TableListing::dynamic, 5, 5, 180, 90, 2},
      {"manual cut to 1", TableListing::manual, 1, 1, 60, 60, 1},
      {"dynamic, 1 shown", TableListing::dynamic, 1, 1, 60, 60, 2},
  };
  const TableElement live = rebuild(empty(TableListing::dynamic, 5, 30));
  for (const auto& c : cases) {
    TableElement old = empty(c.listing, c.visible, c.height);
    // Old rows: the live ones first, then rows of records gone from the view.
    for (std::int64_t r = 0; r < c.oldRows; ++r) {
      TableElementRow row;
      if (r < static_cast<std::int64_t>(live.rows.size())) {
        row = live.rows[static_cast<std::size_t>(r)];
      } else {
        row.dataViewRow = run([&] { return view->createTabularRow(); });
      }
      old.rows.push_back(row);
    }
    const TableElement rebuilt = rebuild(old);
    EXPECT_EQ(rebuilt.rows.size(), c.expectedRows) << c.what;
    EXPECT_DOUBLE_EQ(rebuilt.rect.height(), c.expectedHeight) << c.what;
    EXPECT_EQ(rebuilt.rect.left, 20) << c.what;
    EXPECT_EQ(rebuilt.id, old.id) << c.what;
    // The cells of the rows kept, no more.
    std::size_t cells = 0;
    for (const auto& r : rebuilt.rows) cells += r.cells.size();
    EXPECT_EQ(rebuilt.cellMap.size(), cells) << c.what;
  }
}

// A table built afresh (no old rows to match) still finds the looks stored for its rows by their ids.
TEST_F(ReconstructTableTest, AFreshTableTakesTheLooksStoredForItsRowsByTheirIds) {
  const TableElement first = rebuild(empty(TableListing::dynamic, 5, 30));
  ASSERT_EQ(first.rows.size(), 2u);
  const GeneralConfigs rowLook = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF778899)));
  StoredTableLooks looks;
  looks.rowConfigsByDataViewRowId =
      std::map<std::string, std::string>{{first.rows[1].dataViewRow->rowId(), rowLook.toJson().dump()}};
  const TableElement built = rebuild(empty(TableListing::dynamic, 5, 30), looks);
  ASSERT_EQ(rowIds(built), rowIds(first));
  EXPECT_FALSE(built.rows[0].configs);
  ASSERT_TRUE(built.rows[1].configs);
  EXPECT_EQ(built.rows[1].configs->backgroundColor, rowLook.backgroundColor);
}

// A table built afresh: each value cell shows its value in the table's look, the same configs as a new table cell
// showing the value and then taking the look with its text kept, whatever the text holds and whichever look.
TEST_F(ReconstructTableTest, AFreshTablesCellsShowTheirValuesInTheTablesLook) {
  const Tsid fc = club("Other");
  const std::vector<std::string> names{"end\n\n", "Zé \"Maestro\" \\ Ñ", "", "{\"insert\":\"x\"}", "a\nb"};
  for (std::size_t i = 0; i < names.size(); ++i) player(names[i], fc, static_cast<std::int64_t>(10 + i));
  GeneralConfigs bold = GeneralConfigs::table(false);
  bold.quillController =
      R"([{"insert":"Tabela","attributes":{"bold":true,"size":14}},{"insert":"\n","attributes":{"align":"right"}}])";
  bold.textStyle.reset();
  GeneralConfigs framed = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF336699)));
  framed.border.width = 3;
  framed.vAlignment = VerticalAlignment::bottom;
  GeneralConfigs noDelta = GeneralConfigs::table(false);
  noDelta.quillController.reset();
  for (const GeneralConfigs& look : {GeneralConfigs::table(false), bold, framed, noDelta}) {
    TableElement old = empty(TableListing::dynamic, 10, 30);
    old.configs = look;
    const TableElement built = rebuild(old);
    ASSERT_EQ(built.rows.size(), 2u + names.size());
    std::size_t checked = 0;
    for (const auto& row : built.rows) {
      for (const auto& at : row.cells) {
        const auto* found = built.cellMap.find(at.id);
        ASSERT_NE(found, nullptr);
        const CellElement& cell = **found;
        ASSERT_TRUE(cell.dataViewDetails && cell.dataViewDetails->dataViewCell);
        const auto live = cell.dataViewDetails->dataViewCell;
        const auto column = run([live] { return live->columnMetadata(); });
        const CellType type = convertColumnTypeFromPersistence(column->type.columnType, live->value());
        const std::string text = stringFromSingleValue(type, singleValueOf(live->value()));
        const CellElement fresh =
            CellElement::init({.configs = GeneralConfigs::tableCells(true).replaceAllTextInController(text)});
        const GeneralConfigs expected = fresh.updateAllConfigs(look, true).configs;
        EXPECT_EQ(cell.configs, expected) << "text " << text;
        EXPECT_EQ(cell.type, type) << "text " << text;
        EXPECT_EQ(cell.readOnlyReason, ReadOnlyReason::definedByUser);
        EXPECT_EQ(cell.dataViewDetails->cellKey, run([live] { return live->key(); }));
        ++checked;
      }
    }
    EXPECT_EQ(checked, built.rows.size() * 2);
    // The table keeps its cells by id, in order.
    EXPECT_TRUE(std::is_sorted(built.cellMap.keys().begin(), built.cellMap.keys().end()));
    EXPECT_EQ(built.cellMap.size(), checked);
  }
}

// A fresh table's body cells are made when first read. A cell first read after its row took other values shows
// what the row held when the table was made, as a cell made at once does: the new values come with the view's
// refresh, which compares the cells it had with the new ones. Copies of the table share what was made, and
// comparing them makes nothing.
TEST_F(ReconstructTableTest, ABodyCellIsMadeOnItsFirstReadWithWhatItsRowHeldWhenTheTableWasMade) {
  const Tsid fc = club("Other");
  for (std::int64_t i = 0; i < 6; ++i) player("P" + std::to_string(i), fc, 20 + i);
  const GeneralConfigs look = GeneralConfigs::table(false);
  TableElement old = empty(TableListing::dynamic, 3, 30);
  old.configs = look;
  const TableElement built = rebuild(old);
  ASSERT_EQ(built.rows.size(), 8u);
  ASSERT_TRUE(built.dmColumnIdByDataViewColumnId);
  for (const auto& header : built.headersMap.values()) EXPECT_TRUE(header.made());
  for (const auto& cell : built.cellMap.values()) EXPECT_FALSE(cell.made());

  // What each body cell must show, from its data-view cell as it is now.
  struct Expected {
    CellType type;
    GeneralConfigs configs;
    lvds::DataViewCellPtr live;
  };
  std::map<Tsid, Expected> expected;
  for (const auto& row : built.rows) {
    for (const auto& live : row.dataViewRow->cells()) {
      const Tsid column = built.dmColumnIdByDataViewColumnId->at(live->columnId());
      const auto at = std::find_if(row.cells.begin(), row.cells.end(), [&](const auto& c) { return c.columnId == column; });
      ASSERT_NE(at, row.cells.end());
      const auto metadata = run([live] { return live->columnMetadata(); });
      const CellType type = convertColumnTypeFromPersistence(metadata->type.columnType, live->value());
      const std::string text = stringFromSingleValue(type, singleValueOf(live->value()));
      const CellElement fresh =
          CellElement::init({.configs = GeneralConfigs::tableCells(true).replaceAllTextInController(text)});
      expected.insert_or_assign(at->id, Expected{type, fresh.updateAllConfigs(look, true).configs, live});
    }
  }
  ASSERT_EQ(expected.size(), built.cellMap.size());

  // Every row takes other values before any of its cells is read, as a change heard from the file makes it.
  for (const auto& row : built.rows) {
    auto tabular = std::dynamic_pointer_cast<dynamic_database_manager::DynamicDataViewTabularRow>(row.dataViewRow);
    ASSERT_TRUE(tabular);
    auto values = tabular->values();
    values[players][playerName] = persistence::DynamicValue(std::string("Changed"));
    values[players][goalsColumn] = persistence::DynamicValue(std::int64_t(999));
    tabular->updateData(values);
  }

  // Half the rows read: those cells are made, with the values held before; the others stay unmade.
  const TableElement copy = built;
  for (std::size_t r = 0; r < built.rows.size(); r += 2) {
    for (const auto& at : built.rows[r].cells) {
      const Shared<CellElement>& held = built.cellMap.at(at.id);
      const CellElement& cell = *held;
      const Expected& want = expected.at(at.id);
      EXPECT_EQ(cell.id, at.id);
      EXPECT_EQ(cell.configs, want.configs) << "row " << r;
      EXPECT_EQ(cell.type, want.type) << "row " << r;
      EXPECT_EQ(cell.dataViewDetails->dataViewCell, want.live) << "the cell stays bound to its live cell";
      EXPECT_EQ(cell.dataViewDetails->cellKey, run([live = want.live] { return live->key(); }));
      EXPECT_TRUE(copy.cellMap.at(at.id).made()) << "a copy shares the cell made";
      EXPECT_EQ(copy.cellMap.at(at.id).get(), held.get());
    }
  }
  EXPECT_TRUE(copy.cellMap == built.cellMap);
  EXPECT_TRUE(copy.isDataEqual(built));
  for (std::size_t r = 1; r < built.rows.size(); r += 2)
    for (const auto& at : built.rows[r].cells) EXPECT_FALSE(built.cellMap.at(at.id).made()) << "row " << r;
}

// An update whose editor is closed while its transaction waits on the file is stored whole, and nothing of the
// editor is touched after it went.
TEST_F(TemplateFormatDataViewUpdateTest, AnUpdateWhoseEditorIsClosedWhileItWaitsOnTheFileIsStoredWhole) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = shown(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  const auto live = model().getDataViewByDMDataViewId(view);
  auto e = std::make_shared<UpdateDMDataView>();
  e->dmDataViewId = view;
  e->selectedColumns = chosen({players}, {{playerName}});
  closeWhileWaiting([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 2) << "the dropped column's cells went";
  EXPECT_FALSE(window->changeStack().canUndo()) << "a closed editor records nothing";
}

}  // namespace
}  // namespace veltra::document_manager
