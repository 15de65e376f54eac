// Tables on the page canvas in a real window over an editor on a real encrypted file: an input table whose cell is
// clicked, typed into and left with Tab (the text stored, the next cell edited), a row picked with the row-select
// column and a row added; and a long data-view table whose grid builds widgets only for the rows on screen while
// its scroll bar moves, and whose header border drag sends the widths once when it settles.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../table_fixtures.h"
#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kInput(71), kLong(72);

// Tables of the fixture's cells: ids from `firstCell` on, each reading "t<row><column>".
TableElement fixtureTable(Tsid id, std::vector<double> widths, std::int64_t rows, double rowHeight, Rect place,
                          std::int64_t firstCell) {
  TableElement t = test_tables::grid(std::move(widths), rows, rowHeight);
  t.id = id;
  t.containerId = Tsid(kFixtureRoot);
  t.rect = Rect::fromLTWH(place.left, place.top, t.rect.width(), t.rect.height());
  CellMap cells;
  for (auto& row : t.rows) {
    for (auto& cell : row.cells) {
      const std::int64_t r = (cell.id.toLong() - 100) / 10, c = (cell.id.toLong() - 100) % 10;
      const Tsid renamed(firstCell + (cell.id.toLong() - 100));
      auto element = CellElement::init(
          {.containerId = Tsid(kFixtureRoot),
           .id = renamed,
           .configs = GeneralConfigs::tableCells(false, "t" + std::to_string(r) + std::to_string(c))});
      cell.id = renamed;
      cells.put(renamed, Shared<CellElement>(std::move(element)));
    }
  }
  t.cellMap = cells;
  return t;
}

class TableCanvasWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TableCanvasWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    model = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true}, {});
    // An input table of three columns and three rows; a data-view table of 300 rows listing six at a time.
    TableElement input = fixtureTable(kInput, {120, 120, 120}, 3, 30, Rect::fromLTWH(80, 80, 0, 0), 1000);
    EXPECT_TRUE(run([&] { return service->createTable(input); }).has_value());
    // The DM data view the long table shows, stored, as its row refers to it.
    DMDataSource dm;
    dm.id = Tsid(20);
    dm.name = "Squad";
    dm.mainTable = Tsid(40);
    dm.tables = {Tsid(40)};
    dm.numberOfTables = 1;
    EXPECT_TRUE(run([&] { return service->createDMDataSource(dm, Tsid(kFixtureDoc)); }));
    auto target = run([&] { return references->createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); });
    auto reference = run([&] {
      return references->createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
    });
    DMDataView dataView;
    dataView.id = Tsid(30);
    dataView.dmDataSourceId = dm.id;
    dataView.artifactReferenceId = reference.id;
    dataView.selectedColumns.put(Tsid(40), {Tsid(110)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(dataView, dm.id, Tsid(kFixtureDoc)); }));
    TableElement rows = fixtureTable(kLong, {150, 150}, 300, 30, Rect::fromLTWH(80, 400, 0, 0), 100000);
    rows.dmDataViewIdField = Tsid(30);
    rows.listing = TableListing::dynamic;
    rows.maxNumberOfVisibleRows = 6;
    rows.rect = Rect::fromLTWH(80, 400, 300, 7 * 30);
    EXPECT_TRUE(run([&] { return service->createTable(rows); }).has_value());
    for (const auto& table : {input, rows}) {
      NestedElements cells;
      for (const auto& c : table.cellMap.values()) cells.put(c->id, c);
      model = std::make_shared<const FormatBlocModel>(model->addTable(std::make_shared<const TableElement>(table), cells));
    }
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<FixtureEditor>(documents, service);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    area = std::make_unique<ScrollableArea>(*editor, ScrollableArea::Options{.textController = controller});
    window.set_default_size(1000, 900);
    window.add(*area);
    window.show_all();
    ASSERT_TRUE(until([&] { return area->tableView(kInput) && area->tableView(kLong); }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    area.reset();
    ut::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  bool until(ut::Condition done, int ms = 5000) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, ms);
  }
  void settle(int ms = 400) {
    ut::iterateWithUntil([this] { return host.loop.runOnce(); }, [] { return false; }, ms);
  }
  const TableElement& shown(Tsid id) {
    return static_cast<const TableElement&>(*editor->state().model().topLevelElements.find(id)->ptr);
  }
  std::string shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window, 3);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    return path;
  }
  void typeText(const std::string& text) {
    for (char c : text) {
      ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
      ut::drain();
    }
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<FilteredQuillController> controller = std::make_shared<FilteredQuillController>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  std::int64_t lastId = 5000;
};

TEST_F(TableCanvasWindow, AnInputTableCellTypedIntoIsStoredAndTabEditsTheNext) {
  TableView& view = *area->tableView(kInput);
  ASSERT_EQ(view.grid().rowCount(), 3u);
  EXPECT_EQ(view.grid().columns().size(), 3u);
  EXPECT_DOUBLE_EQ(view.plan().headerHeight, 0);
  // Unselected: no action columns, the rect's size with the frame around.
  EXPECT_DOUBLE_EQ(view.extent().width, 360 + 24);
  EXPECT_FALSE(view.relationBarVisible());

  // A click on a cell of the unselected table selects the table with that cell, and the cell takes typing.
  auto* target = view.grid().cellWidget(1, 2);
  ASSERT_NE(target, nullptr);
  ut::click(*target);
  ASSERT_TRUE(until([&] {
    return editor->state().selectedElementId() == kInput && editor->state().selectedCellElementId() == Tsid(1012);
  }));
  ASSERT_TRUE(until([&] { return view.editedCell() != nullptr; }));
  EXPECT_EQ(shown(kInput).selectedRowIndex, 1);
  EXPECT_EQ(shown(kInput).selectedColumnIndex, 2);
  // Selected: the row-select column first, the delete column last, 100 wider.
  EXPECT_EQ(view.plan().fields().front(), "rowSelect");
  EXPECT_EQ(view.plan().fields().back(), "delete");
  EXPECT_DOUBLE_EQ(view.extent().width, 360 + 100 + 24);
  EXPECT_EQ(view.grid().columns().size(), 5u);

  ut::activate(window);
  ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
  typeText("Hi");
  ut::pressKey(window, GDK_KEY_Tab);
  // Tab stores the typed text and goes on to the next row's first cell, past the action columns.
  ASSERT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(1020); }));
  ASSERT_TRUE(until([&] {
    const auto* cell = shown(kInput).cellMap.find(Tsid(1012));
    return cell && cell->ptr->configs.quillController.value_or("").find("Hi") != std::string::npos;
  }));
  settle();
  // What was typed is stored for that cell, never the next cell's text.
  const std::string stored = testing::storedValueText(
      sql("SELECT config FROM document_manager__free_doc_elements WHERE id = 1012").rows.at(0).values.at(0));
  EXPECT_NE(stored.find("Hi"), std::string::npos);
  EXPECT_EQ(stored.find("t20"), std::string::npos);
  EXPECT_EQ(stored.find("t12"), std::string::npos);
  shot("table-typed");

  // The row-select cell picks the row and clears the selected cell.
  ut::click(*view.grid().cellWidget(2, 0));
  ASSERT_TRUE(until([&] { return shown(kInput).selectedRowIndex == 2 && !editor->state().selectedCellElementId(); }));
  EXPECT_EQ(view.selectedRow, 2u);

  // A row added below shows at once, with its own cells.
  editor->add<AddRowOnBottomOrTop>(true);
  ASSERT_TRUE(until([&] { return view.grid().rowCount() == 4u; }));
  ut::iterateFrames(window, 2);
  EXPECT_NE(view.grid().cellWidget(3, 1), nullptr);
  EXPECT_EQ(shown(kInput).rows.size(), 4u);
}

TEST_F(TableCanvasWindow, ALongDataViewTableScrollsWithItsBarAndSendsResizedWidthsOnce) {
  TableView& view = *area->tableView(kLong);
  ASSERT_EQ(view.grid().rowCount(), 300u);
  EXPECT_GT(view.plan().headerHeight, 0);
  // In a template a data-view table takes no taps, shows no action columns, and the wheel does not scroll it.
  EXPECT_FALSE(view.plan().scrollable);
  editor->add<selection::ChangeSelectedElement>(kLong);
  ASSERT_TRUE(until([&] { return view.selected(); }));
  ut::iterateFrames(window, 2);
  EXPECT_TRUE(view.grid().scrollBar().get_visible());
  EXPECT_EQ(view.grid().columns().size(), 2u);

  // The bar is dragged to the end and back to the middle: only the rows on screen ever have widgets.
  auto adjustment = view.grid().scrollBar().get_adjustment();
  for (double share : {1.0, 0.5, 0.0}) {
    adjustment->set_value(share * (adjustment->get_upper() - adjustment->get_page_size()));
    ut::iterateFrames(window, 2);
    const auto span = view.grid().shownRows();
    // Six rows listed: a partly shown one at each end at most.
    EXPECT_LE(span.size(), 8u) << share;
    EXPECT_NE(view.grid().cellWidget(span.first, 0), nullptr);
    EXPECT_EQ(view.grid().cellWidget(span.last, 0), nullptr);
    if (share == 1.0) {
      EXPECT_EQ(span.last, 300u);
      shot("table-scrolled-end");
    }
  }

  // The border between the two columns dragged 40 px right: one ResizeColumns after the wait, the widths kept to
  // the rect's width.
  const auto undoBefore = documents->changeStack().undoQueue().size();
  ut::drag(view.grid().header(), 150, 10, view.grid().header(), 190, 10);
  ASSERT_TRUE(view.pendingWidths().has_value());
  ASSERT_TRUE(until([&] { return widthOf(shown(kLong).headersWidths, Tsid(900)) == 190.0; }, 3000));
  EXPECT_EQ(widthOf(shown(kLong).headersWidths, Tsid(901)), 110.0);
  EXPECT_DOUBLE_EQ(shown(kLong).rect.width(), 300);
  EXPECT_FALSE(view.pendingWidths().has_value());
  settle();
  EXPECT_LE(documents->changeStack().undoQueue().size(), undoBefore + 1);
}

}  // namespace
}  // namespace veltra::document_manager::working_area
