// Elements moved on the canvas, on a real encrypted file: each lands on its page in page coordinates, a drop below
// the last page adds one page however far below it was let go, undo stores the rows of before and redo those of
// after; bad rectangles change no row; a move of several is stored whole or not at all.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "template_format_layout_fixture.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"

namespace veltra::document_manager {
namespace {

using namespace layout_testing;

class TemplateFormatGeometryTest : public LayoutEditorTest {
 protected:
  PageExtent pageSize() {
    const auto& s = shownDocument().logicalPixelsSize;
    return {s.width, s.height};
  }
  // Where `rect` on page `page` of `pageCount` portrait pages lies on the canvas, as the working area draws it.
  Rect global(int page, Rect rect, std::size_t pageCount) {
    return pageToGlobalCoordinatesWithGridAlignment(page, rect, pageExtentsOf(pageSize(), std::vector<bool>(pageCount, true)),
                                                    editor->state().gridSpacing(), kPageGap);
  }
  static void expectNear(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.left, b.left, 1e-6);
    EXPECT_NEAR(a.top, b.top, 1e-6);
    EXPECT_NEAR(a.width(), b.width(), 1e-6);
    EXPECT_NEAR(a.height(), b.height(), 1e-6);
  }
};

TEST_F(TemplateFormatGeometryTest, AMovedElementLandsOnItsPageAndUndoRedoStoreTheRowsOfEachSide) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const double height = pageSize().height;
  struct Case {
    const char* what;
    std::function<Rect()> dropped;
    int page;
    Rect pageRect;
    std::size_t pagesAfter;
  };
  const Case cases[] = {
      {"on its page", [&] { return global(0, Rect::fromLTWH(50, 60, 100, 30), 2); }, 0, Rect::fromLTWH(50, 60, 100, 30), 2},
      {"onto the next page", [&] { return global(1, Rect::fromLTWH(40, 200, 100, 30), 2); }, 1,
       Rect::fromLTWH(40, 200, 100, 30), 2},
      {"below the last page: a page is added", [&] { return global(2, Rect::fromLTWH(40, 10, 100, 30), 3); }, 2,
       Rect::fromLTWH(40, 10, 100, 30), 3},
      {"1e7 below the last page: one page only, the box at its end",
       [&] { return Rect::fromLTWH(global(0, Rect::fromLTWH(40, 0, 1, 1), 2).left, 1e7, 100, 30); }, 2,
       Rect::fromLTWH(40, height - 30, 100, 30), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = storedRows();
    const auto entriesBefore = entries();
    const auto after = sendAndSettle([&] { editor->add<geometry::UpdateRect>(Tsid(101), c.dropped()); });
    ASSERT_EQ(entries(), entriesBefore + 1);
    EXPECT_NE(after, before);
    EXPECT_EQ(shown(101)->pageIndex, c.page);
    expectNear(shown(101)->rect, c.pageRect);
    EXPECT_EQ(shownDocument().pagesPortrait.size(), c.pagesAfter);
    EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(101)});
    expectUndoRedo(before, after);
    EXPECT_EQ(shown(101)->pageIndex, c.page);
    undo();
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(shown(101)->pageIndex, 0);
    EXPECT_EQ(shownDocument().pagesPortrait.size(), 2u);
  }
}

TEST_F(TemplateFormatGeometryTest, ADropBelowTheLastPageLogsEachStepOfItsPlacement) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  std::vector<std::string> trail;
  const auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "TemplateFormatElementConfigMixin" && r.message.rfind("UpdateRect: ", 0) == 0) {
      trail.push_back(r.message.substr(0, r.message.find_first_of("-=:", 12)));
    }
  });
  sendAndSettle([&] { editor->add<geometry::UpdateRect>(Tsid(101), global(2, Rect::fromLTWH(40, 10, 100, 30), 3)); });
  platform::logging::LogHub::instance().removeListener(listener);
  const std::vector<std::string> expected{
      "UpdateRect: elementId",       "UpdateRect: oldPageIndex",        "UpdateRect: STEP 1 ",
      "UpdateRect: Preliminary result ", "UpdateRect: STEP 2 ",         "UpdateRect: Creating pages up to index 2 (current",
      "UpdateRect: Pages created, new count",  "UpdateRect: STEP 3 ",  "UpdateRect: Final result ",
      "UpdateRect: Element updated successfully. Element is now on page 2, total pages"};
  EXPECT_EQ(trail, expected);
}

TEST_F(TemplateFormatGeometryTest, BadRectanglesAndUnknownIdsChangeNoRowAndRecordNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool message;
  };
  const Case cases[] = {
      {"a negative width", [&] { editor->add<geometry::UpdateRect>(Tsid(101), Rect{50, 50, 40, 80}); }, true},
      {"not a number", [&] { editor->add<geometry::UpdateRect>(Tsid(101), Rect{nan, 50, 90, 80}); }, true},
      {"1e12 wide", [&] { editor->add<geometry::UpdateRect>(Tsid(101), Rect::fromLTWH(0, 0, 1e12, 30)); }, true},
      {"1e12 tall, among several", [&] {
         editor->add<geometry::UpdateMultipleRects>(RectsById{{Tsid(101), Rect::fromLTWH(5, 5, 10, 10)},
                                                    {Tsid(102), Rect::fromLTWH(0, 0, 30, 1e12)}});
       }, true},
      {"an unknown id with nothing selected", [&] { editor->add<geometry::UpdateRect>(Tsid(555), Rect::fromLTWH(5, 5, 10, 10)); },
       false},
      {"the rect it has", [&] { editor->add<geometry::UpdateRect>(Tsid(101), shown(101)->rect); }, false},
  };
  const auto before = storedRows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(model);
    EXPECT_EQ(sendAndSettle(c.act), before);
    EXPECT_EQ(snackText(), c.message ? kLayoutGeneric : "");
    EXPECT_FALSE(undoable());
    EXPECT_EQ(shown(101)->rect, Rect::fromLTWH(10, 20, 100, 30));
  }
}

TEST_F(TemplateFormatGeometryTest, SeveralMovedElementsAreOneEntryAndUnknownIdsAreIgnored) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  const auto after = sendAndSettle([&] {
    editor->add<geometry::UpdateMultipleRects>(RectsById{{Tsid(101), global(1, Rect::fromLTWH(60, 70, 100, 30), 2)},
                                               {Tsid(555), Rect::fromLTWH(1, 1, 1, 1)},
                                               {Tsid(102), global(0, Rect::fromLTWH(-30, 80, 100, 30), 2)}});
  });
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(shown(101)->pageIndex, 1);
  expectNear(shown(101)->rect, Rect::fromLTWH(60, 70, 100, 30));
  EXPECT_EQ(shown(102)->pageIndex, 0);
  expectNear(shown(102)->rect, Rect::fromLTWH(0, 80, 100, 30));  // left of the page: moved in
  EXPECT_NE(after, before);
  expectUndoRedo(before, after);
  EXPECT_EQ(shown(102)->pageIndex, 0);
}

TEST_F(TemplateFormatGeometryTest, SeveralDroppedFarBelowTheLastPageAddOnePageAndTheUndoTakesItBack) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  const auto after = sendAndSettle([&] {
    editor->add<geometry::UpdateMultipleRects>(RectsById{{Tsid(101), global(2, Rect::fromLTWH(40, 10, 100, 30), 3)},
                                                         {Tsid(103), Rect::fromLTWH(40, 1e7, 100, 30)}});
  });
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(shownDocument().pagesPortrait.size(), 3u);
  EXPECT_EQ(shown(101)->pageIndex, 2);
  EXPECT_EQ(shown(103)->pageIndex, 2);
  expectNear(shown(103)->rect, Rect::fromLTWH(40, pageSize().height - 30, 100, 30));
  expectUndoRedo(before, after);
  undo();
  EXPECT_EQ(storedRows(), before);
  EXPECT_EQ(shownDocument().pagesPortrait.size(), 2u);
}

TEST_F(TemplateFormatGeometryTest, AMoveOfSeveralThatCannotAllBeStoredStoresNone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto top = model->topLevelElements;
  top.put(Tsid(999), Shared<TemplateElement>(std::make_shared<const CellElement>(
                         layoutCell(999, Rect::fromLTWH(20, 100, 50, 50), 0))));
  show(std::make_shared<const FormatBlocModel>(model->replaceAllTemplateElements(top)));
  const auto before = storedRows();
  const auto after = sendAndSettle([&] {
    editor->add<geometry::UpdateMultipleRects>(RectsById{{Tsid(101), global(0, Rect::fromLTWH(300, 300, 100, 30), 2)},
                                               {Tsid(999), global(0, Rect::fromLTWH(400, 400, 50, 50), 2)}});
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(snackText(), kLayoutGeneric);
  EXPECT_EQ(shown(101)->rect, Rect::fromLTWH(10, 20, 100, 30));
  EXPECT_FALSE(undoable());
}

TEST_F(TemplateFormatGeometryTest, AMoveWhosePagesCannotBeStoredStoresNeitherTheElementNorThePages) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // Any write of the document's row fails; the elements' rows can still be written.
  sql("CREATE TRIGGER refuse_pages BEFORE UPDATE ON document_manager__free_documents BEGIN "
      "SELECT RAISE(ABORT, 'pages refused'); END");
  struct Case {
    const char* what;
    std::function<Rect()> dropped;
  };
  const Case cases[] = {
      {"below the last page", [&] { return global(2, Rect::fromLTWH(40, 10, 100, 30), 3); }},
      {"1e7 below the last page", [&] { return Rect::fromLTWH(40, 1e7, 100, 30); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = storedRows();
    const auto shownBefore = shown(101)->rect;
    const auto after = sendAndSettle([&] { editor->add<geometry::UpdateRect>(Tsid(101), c.dropped()); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(snackText(), kLayoutGeneric);
    EXPECT_EQ(shown(101)->rect, shownBefore);
    EXPECT_EQ(shownDocument().pagesPortrait.size(), 2u);
    EXPECT_FALSE(undoable());
  }
  // A move that needs no page is stored as ever.
  sendAndSettle([&] { editor->add<geometry::UpdateRect>(Tsid(101), global(0, Rect::fromLTWH(60, 70, 100, 30), 2)); });
  EXPECT_EQ(shown(101)->rect, Rect::fromLTWH(60, 70, 100, 30));
  EXPECT_TRUE(undoable());
}

TEST_F(TemplateFormatGeometryTest, ATextBoxMovedWhileTypedIntoKeepsTheTypedTextOnlyWhenSelected) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const std::string typed = R"([{"insert":"Typed meanwhile\n"}])";
  struct Case {
    const char* what;
    std::vector<Tsid> selected;
    bool kept;
  };
  const Case cases[] = {{"the box is selected", {Tsid(101)}, true}, {"another box is selected", {Tsid(102)}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(model, c.selected);
    sendAndSettle([&] { editor->add<geometry::UpdateRect>(Tsid(101), Rect::fromLTWH(70, 80, 100, 30), typed); });
    const auto& text = shown(101)->configs.quillController;
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("Typed meanwhile") != std::string::npos, c.kept);
    const auto rows = sql("SELECT config FROM document_manager__free_doc_elements WHERE id = 101").rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(testing::storedValueText(rows[0].values[0]).find("Typed meanwhile") != std::string::npos, c.kept);
    undo();
  }
}

TEST_F(TemplateFormatGeometryTest, AChartCellsConfigurationIsStoredAndShownWithoutAnEntry) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  TableElement table;
  table.id = Tsid(104);
  table.containerId = Tsid(kLayoutRoot);
  table.configs = GeneralConfigs::table(false);
  table.rect = Rect::fromLTWH(10, 300, 200, 60);
  auto top = model->topLevelElements;
  top.put(table.id, Shared<TemplateElement>(std::make_shared<const TableElement>(table)));
  const auto withTable = std::make_shared<const FormatBlocModel>(model->replaceAllTemplateElements(top));
  // The DM data view whose rows the chart shows.
  DMDataSource source;
  source.id = Tsid(20);
  source.name = "Squad";
  source.sourceName = "dynamic_database";
  source.mainTable = Tsid(900);
  source.tables = {Tsid(900)};
  source.numberOfTables = 1;
  ASSERT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(kLayoutDoc)); }));
  const auto plan = run([&] { return service->getCoordinateIdByArtifactId(Tsid(kLayoutDoc), kFreeTemplateArtifactType); });
  ASSERT_TRUE(plan);
  const Tsid viewCoordinate =
      run([&] { return references->createArtifactCoordinate(Tsid(700), "dynamic_database", "data_view", "/", false); }).id;
  DMDataView view;
  view.id = Tsid(30);
  view.artifactReferenceId = run([&] { return references->createReference(viewCoordinate, *plan, std::nullopt, false); }).id;
  view.dmDataSourceId = source.id;
  view.selectedColumns.put(Tsid(900), {Tsid(901)});
  ASSERT_TRUE(run([&] { return service->createOrUpdateDV(view, source.id, Tsid(kLayoutDoc)); }));
  const persistence::JsonObject bar(nlohmann::ordered_json{{"chart_type", "bar"}});
  const DataViewDetails details{.dmDataViewId = view.id, .dataViewColumnId = Tsid(901)};
  struct Case {
    const char* what;
    std::int64_t id;
    const char* message;
    bool stored;
  };
  const Case cases[] = {
      {"a cell", 101, "", true},
      {"a table", 104, kLayoutGeneric, false},
      {"an unknown id", 555, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(withTable);
    const auto before = storedRows();
    const auto after = sendAndSettle([&] { editor->add<geometry::UpdateCellChartInfo>(Tsid(c.id), bar, details); });
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(after != before, c.stored);
    EXPECT_FALSE(undoable());
    if (c.stored) {
      const auto& cell = static_cast<const CellElement&>(*shown(c.id));
      ASSERT_TRUE(cell.metadata);
      EXPECT_EQ(*cell.metadata, bar);
      EXPECT_EQ(cell.type, CellType::text);
      const auto rows = sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = 101").rows;
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_NE(testing::storedValueText(rows[0].values[0]).find("chart_type"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
