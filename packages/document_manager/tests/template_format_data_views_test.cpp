// DM data views created over a template's data source on a real encrypted file with user-defined tables: shown as
// entry cells or list tables where the user asked, stored with the live view kept open, undone and redone; a
// creation that cannot finish leaves no view, no DM data view and no element behind and says why; renaming.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"

#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

class TemplateFormatDataViewsTest : public LiveViewEditorTest {
 protected:
  std::shared_ptr<CreateDMDataView> creation(DataViewDisplayType display, std::vector<Tsid> tables,
                                             std::vector<std::vector<Tsid>> columns, Point position = {40, 60}) {
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = display;
    e->position = position;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      std::vector<lvds::DataSourceColumnPtr> chosen;
      for (Tsid c : columns[t]) chosen.push_back(columnOf(tables[t], c));
      e->selectedColumns.emplace_back(tableNamed(tables[t]), std::move(chosen));
    }
    return e;
  }
  // Sends the creation and waits until its elements are shown or it failed.
  void create(std::shared_ptr<CreateDMDataView> e) {
    const auto views = model().templateDocument.dmDataViews.size();
    const auto elements = model().topLevelElements.size();
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    ASSERT_TRUE(pumpUntilOutcome([&] {
      return !message().empty() ||
             (model().templateDocument.dmDataViews.size() > views && model().topLevelElements.size() > elements);
    }));
    settle();
  }
  std::vector<const CellElement*> shownCells() {
    std::vector<const CellElement*> out;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell) out.push_back(static_cast<const CellElement*>(e.ptr.get()));
    return out;
  }
  std::vector<const TableElement*> shownTables() {
    std::vector<const TableElement*> out;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(static_cast<const TableElement*>(e.ptr.get()));
    return out;
  }
  std::int64_t activeViews() {
    return count("SELECT id FROM dynamic_database__dynamic_table_data_views WHERE status IS NULL OR status <> 'DELETED'");
  }
  std::int64_t dmViewRows() { return count("SELECT id FROM document_manager__free_doc_data_views"); }
  std::int64_t elementRows() { return count("SELECT id FROM document_manager__free_doc_elements"); }
};

TEST_F(TemplateFormatDataViewsTest, AnEntryViewIsShownAsLabelledCellPairsKeptLiveAndUndone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  create(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}));
  ASSERT_EQ(message(), "");
  ASSERT_EQ(model().templateDocument.dmDataViews.size(), 1u);
  const DMDataView view = model().templateDocument.dmDataViews.values()[0];
  EXPECT_EQ(view.dmDataSourceId, kLvSource);
  EXPECT_EQ(view.selectedColumns.keys(), std::vector<Tsid>{players});
  EXPECT_EQ(*view.selectedColumns.find(players), (std::vector<Tsid>{playerName, goalsColumn}));
  // The live view stays open in the model after the handler ended.
  auto live = model().getDataViewByDMDataViewId(view.id);
  ASSERT_TRUE(live);
  EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, goalsColumn}));
  auto rows = run([&] { return live->getTabularRows(); });
  EXPECT_EQ(rows.size(), 2u);

  // A label over each value cell, 85 px a column, all on the first page, all selected.
  struct Expected {
    Tsid column;
    bool header;
    Rect rect;
  };
  const Expected expected[] = {
      {playerName, false, Rect::fromLTWH(40, 95, 200, 40)},
      {playerName, true, Rect::fromLTWH(40, 60, 100, 30)},
      {goalsColumn, false, Rect::fromLTWH(40, 180, 200, 40)},
      {goalsColumn, true, Rect::fromLTWH(40, 145, 100, 30)},
  };
  const auto cells = shownCells();
  ASSERT_EQ(cells.size(), 4u);
  std::vector<Tsid> ids;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ids.push_back(cells[i]->id);
    ASSERT_TRUE(cells[i]->dataViewDetails) << i;
    EXPECT_EQ(cells[i]->dataViewDetails->dmDataViewId, view.id) << i;
    EXPECT_EQ(cells[i]->dataViewDetails->dataViewColumnId, expected[i].column) << i;
    EXPECT_EQ(cells[i]->dataViewDetails->isHeader, expected[i].header) << i;
    EXPECT_EQ(cells[i]->rect, expected[i].rect) << i;
    EXPECT_EQ(cells[i]->pageIndex, 0) << i;
  }
  EXPECT_EQ(editor->state().selectedElementIds(), ids);
  EXPECT_EQ(elementRows(), 4);
  EXPECT_EQ(dmViewRows(), 1);
  EXPECT_EQ(activeViews(), 1);
  const auto withCells = storedRows();

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return shownCells().empty() && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(elementRows(), 0);
  EXPECT_TRUE(model().dmDataViewsToDelete.contains(view.id));

  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return shownCells().size() == 4 && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(storedRows(), withCells);
  EXPECT_FALSE(model().dmDataViewsToDelete.contains(view.id));
}

TEST_F(TemplateFormatDataViewsTest, AViewKeptOnlyForAnUndoGoesWhenTheEditorClosesAndTheDocumentsCachesAreDropped) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  create(creation(DataViewDisplayType::entry, {players}, {{playerName}}));
  ASSERT_EQ(message(), "");
  const DMDataView view = model().templateDocument.dmDataViews.values()[0];
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return shownCells().empty() && testing::editorIdle(editor); }));
  settle();
  ASSERT_TRUE(model().dmDataViewsToDelete.contains(view.id));
  ASSERT_EQ(dmViewRows(), 1);
  ASSERT_EQ(activeViews(), 1);
  auto withCoordinate = std::make_shared<const FormatBlocModel>(
      model().copyWith({.documentArtifactCoordinateId = documentCoordinate}));
  send([&] { editor->add<LvShow>(withCoordinate); });
  settle();

  send([&] {
    editor->close().ignore();
    editor.reset();
  });
  awaitEarlierWrites();
  settle();
  // Nothing can bring the view back once its editor is gone: its row and its live view go.
  EXPECT_EQ(dmViewRows(), 0);
  EXPECT_EQ(activeViews(), 0);
  EXPECT_EQ(formulaService->cleanedCaches, std::vector<Tsid>{documentCoordinate});
}

TEST_F(TemplateFormatDataViewsTest, TheSourceAndActionTypesAreStoredAndReachTheLiveView) {
  struct Case {
    DataViewSourceType source;
    DataViewActionType action;
    bool allData, readOnly, oneRecord;
  };
  const Case cases[] = {
      {DataViewSourceType::all, DataViewActionType::readAndWrite, true, false, false},
      {DataViewSourceType::single, DataViewActionType::readOnly, false, true, true},
  };
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  std::size_t made = 0;
  for (const auto& c : cases) {
    auto e = creation(DataViewDisplayType::entry, {players}, {{playerName}}, {40, 60 + 200.0 * static_cast<double>(made)});
    e->sourceType = c.source;
    e->actionType = c.action;
    create(e);
    ++made;
    ASSERT_EQ(model().templateDocument.dmDataViews.size(), made) << message();
    const DMDataView& view = model().templateDocument.dmDataViews.values().back();
    EXPECT_EQ(view.allData(), c.allData);
    EXPECT_EQ(view.readOnly(), c.readOnly);
    EXPECT_EQ(model().getDataViewByDMDataViewId(view.id)->filterByCreatedByArtifactCoordinateId, c.oneRecord);
    // Stored as shown.
    auto stored = run([&] { return service->getDMDataViewsByDMDataSourceId(kLvSource); });
    ASSERT_TRUE(stored.contains(view.id));
    EXPECT_EQ(*stored.find(view.id), view);
  }
}

TEST_F(TemplateFormatDataViewsTest, AListViewIsOneTablePerSourceTableStackedInOneRelationGroup) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // Over players only: one table of the players, which take part in a relation.
  create(creation(DataViewDisplayType::list, {players}, {{playerName, goalsColumn}}, {60, 80}));
  ASSERT_EQ(shownTables().size(), 1u) << message();
  const TableElement& single = *shownTables()[0];
  EXPECT_EQ(single.sourceTableId, std::optional<Tsid>(players));
  EXPECT_EQ(single.rect.left, 60);
  EXPECT_EQ(single.rect.top, 80);
  EXPECT_EQ(single.rect.width(), 400);
  EXPECT_EQ(single.listing, TableListing::dynamic);
  EXPECT_EQ(single.columns.size(), 2u);
  EXPECT_FALSE(single.relationGroupId);
  EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{single.id});

  // Over players and clubs: two tables, the second 50 below the first, in one group of colour 0.
  create(creation(DataViewDisplayType::list, {players, clubs}, {{playerName}, {clubName}}, {60, 400}));
  const auto tables = shownTables();
  ASSERT_EQ(tables.size(), 3u) << message();
  const TableElement& first = *tables[1];
  const TableElement& second = *tables[2];
  EXPECT_EQ(first.sourceTableId, std::optional<Tsid>(players));
  EXPECT_EQ(second.sourceTableId, std::optional<Tsid>(clubs));
  ASSERT_TRUE(first.relationGroupId);
  EXPECT_EQ(first.relationGroupId, second.relationGroupId);
  EXPECT_EQ(first.relationIndicatorColorIndex, std::optional<std::int64_t>(0));
  EXPECT_EQ(second.rect.top, first.rect.bottom + 50);
  EXPECT_EQ(first.rect.width(), 400);
  // A third grouped view takes the next colour.
  create(creation(DataViewDisplayType::list, {players, clubs}, {{goalsColumn}, {clubName}}, {500, 900}));
  ASSERT_EQ(shownTables().size(), 5u) << message();
  EXPECT_EQ(shownTables()[3]->relationIndicatorColorIndex, std::optional<std::int64_t>(1));
  EXPECT_EQ(dmViewRows(), 3);
}

TEST_F(TemplateFormatDataViewsTest, CellsFallingBelowTheLastPageBringOnePageAndStayOnIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const double pageHeight = model().templateDocument.logicalPixelsSize.height;
  // The first value lies mostly on page 0 and stays where it was put; the last one lies below the page and brings
  // a page; whatever starts in the gap is kept on a page.
  const double y = pageHeight - 60;
  create(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}, {40, y}));
  ASSERT_EQ(shownCells().size(), 4u) << message();
  EXPECT_EQ(model().templateDocument.pagesPortrait.size(), 2u);
  const auto cells = shownCells();
  EXPECT_EQ(cells[0]->pageIndex, 0);
  EXPECT_EQ(cells[0]->rect.top, y + 35);
  EXPECT_EQ(cells[2]->pageIndex, 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_GE(cells[i]->rect.top, 0) << i;
    EXPECT_LT(cells[i]->rect.top, pageHeight) << i;
  }
  // Far below: one page more, not five, the cells clamped onto it.
  create(creation(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}}, {40, 5 * pageHeight}));
  EXPECT_EQ(model().templateDocument.pagesPortrait.size(), 3u);
  std::size_t onLast = 0;
  for (const auto* cell : shownCells()) {
    EXPECT_LE(cell->pageIndex, 2);
    if (cell->pageIndex != 2) continue;
    ++onLast;
    EXPECT_LE(cell->rect.bottom, pageHeight);
    EXPECT_GE(cell->rect.top, 0);
  }
  EXPECT_EQ(onLast, 4u);
}

TEST_F(TemplateFormatDataViewsTest, AVirtualColumnIsCreatedOnTheNewViewAndSelected) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto e = creation(DataViewDisplayType::entry, {players}, {{playerName}});
  e->virtualColumns.emplace_back(tableNamed(players), std::vector<FormulaVirtualColumn>{{"Double", "goals * 2"}});
  create(e);
  ASSERT_EQ(message(), "");
  EXPECT_EQ(virtualCalls, std::vector<std::string>{"Double = goals * 2"});
  const DMDataView& view = model().templateDocument.dmDataViews.values()[0];
  const auto& selected = *view.selectedColumns.find(players);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0], playerName);
  // Its cells show the formula column too.
  EXPECT_EQ(shownCells().size(), 4u);
  EXPECT_EQ(liveColumns(model().getDataViewByDMDataViewId(view.id)).size(), 2u);
}

// Two virtual columns are both made inside the creation's transaction, each in a transaction of its own.
TEST_F(TemplateFormatDataViewsTest, TwoVirtualColumnsAreBothMadeAndSelected) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto e = creation(DataViewDisplayType::entry, {players}, {{playerName}});
  e->virtualColumns.emplace_back(tableNamed(players),
                                 std::vector<FormulaVirtualColumn>{{"Double", "goals * 2"}, {"Triple", "goals * 3"}});
  create(e);
  ASSERT_EQ(message(), "");
  EXPECT_EQ(virtualCalls, (std::vector<std::string>{"Double = goals * 2", "Triple = goals * 3"}));
  const DMDataView& view = model().templateDocument.dmDataViews.values()[0];
  EXPECT_EQ(view.selectedColumns.find(players)->size(), 3u);
  EXPECT_EQ(shownCells().size(), 6u);
}

TEST_F(TemplateFormatDataViewsTest, ACreationThatCannotFinishLeavesNothingAndSaysWhy) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  struct Case {
    const char* what;
    std::function<void(CreateDMDataView&)> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"unknown data source", [](CreateDMDataView& e) { e.dataSource.sourceName = "elsewhere"; },
       "The data source \"elsewhere\" is not available."},
      {"virtual column refused",
       [this](CreateDMDataView& e) {
         e.virtualColumns.emplace_back(tableNamed(players), std::vector<FormulaVirtualColumn>{{"Broken", "(("}});
         formulaService->onCreateVirtualColumn = [](std::string, std::string, Tsid coordinate, std::string,
                                                    Tsid) -> Future<flows::VirtualColumnWithFormula> {
           return Future<flows::VirtualColumnWithFormula>::failWith(
               std::runtime_error("DataView not found: " + coordinate.toDecimal()));
         };
       },
       "An error occurred in the intended operation."},
      {"the document lost its coordinate",
       [this](CreateDMDataView&) {
         execute("DELETE FROM references_manager__artifact_coordinates WHERE id = " + documentCoordinate.toDecimal());
       },
       "The document has no coordinate; no data view was created."},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
    auto e = creation(DataViewDisplayType::entry, {players}, {{playerName}});
    c.spoil(*e);
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    ASSERT_TRUE(pumpUntil([&] { return !message().empty(); })) << c.what;
    settle();
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_TRUE(model().templateDocument.dmDataViews.empty()) << c.what;
    EXPECT_TRUE(model().dataViewsByDMDataViewId.empty()) << c.what;
    EXPECT_TRUE(shownCells().empty()) << c.what;
    EXPECT_EQ(storedRows(), before) << c.what;
    EXPECT_EQ(activeViews(), 0) << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
  }
}

// The creation's writes wait on the file while the editor is closed: they run on the service, and what they made is
// taken back once the editor is found gone, as a creation that cannot finish leaves nothing.
TEST_F(TemplateFormatDataViewsTest, ACreationWhoseEditorIsClosedWhileItWaitsOnTheFileLeavesNothing) {
  const DataViewDisplayType displays[] = {DataViewDisplayType::entry, DataViewDisplayType::list};
  for (const auto display : displays) {
    SCOPED_TRACE(display == DataViewDisplayType::entry ? "entry cells" : "a list table");
    if (!editor) {
      send([&] {
        editor = std::make_unique<LiveViewEditor>(window, service, formulaService, answers);
        editor->add<LvShow>(firstModel);
      });
    }
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    const auto before = storedRows();
    auto e = creation(display, {players}, {{playerName, goalsColumn}});
    closeWhileWaiting([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_EQ(dmViewRows(), 0);
    EXPECT_EQ(activeViews(), 0);
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(window->changeStack().canUndo()) << "a closed editor records nothing";
  }
}

TEST_F(TemplateFormatDataViewsTest, RenamingReachesTheLiveViewAndAnUnknownViewIsLeftAlone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  create(creation(DataViewDisplayType::entry, {players}, {{playerName}}));
  const Tsid id = model().templateDocument.dmDataViews.keys()[0];
  auto live = model().getDataViewByDMDataViewId(id);
  ASSERT_TRUE(live);
  const std::string before = live->name;
  EXPECT_FALSE(before.empty());

  send([&] { editor->add<UpdateDataViewName>(Tsid(424242), "Nobody"); });
  settle();
  EXPECT_EQ(live->name, before);

  send([&] { editor->add<UpdateDataViewName>(id, "Squad list"); });
  ASSERT_TRUE(pumpUntil([&] { return live->name == "Squad list"; }));
  settle();
  EXPECT_EQ(count("SELECT id FROM dynamic_database__dynamic_table_data_views WHERE name = 'Squad list'"), 1);
  EXPECT_EQ(message(), "");
}

}  // namespace
}  // namespace veltra::document_manager
