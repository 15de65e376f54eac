// Tables on the page canvas in a real window over an editor on a real encrypted file: an input table whose cell is
// clicked, typed into and left with Tab (the text stored, the next cell edited), a row picked with the row-select
// column and a row added; and a long data-view table whose grid builds widgets only for the rows on screen while
// its scroll bar moves, and whose header border drag sends the widths once when it settles; a data-view table's
// header typed into in place, its bound cells typed into or picked (dates, choices, references) in an instance, and tables that leave the
// document while their views hold typing or widths.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../chart_test_support.h"
#include "../table_fixtures.h"
#include "../template_format_editor_fixture.h"
#include "../template_format_outcome_wait.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/working_area/column_controls.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_box_controls.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/platform/ui/overlay_host.h"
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
    storeSquadDataView([this](auto&& access) { return run(access); }, *service, *references);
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
    editor = std::make_unique<FixtureEditor>(documents, service, TemplateFormatBloc::ConfirmContentTypeClear{}, editorLocator);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    area = std::make_unique<ScrollableArea>(*editor, ScrollableArea::Options{.textController = controller});
    window.set_default_size(1000, 900);
    host_.add(*area);
    window.add(host_);
    window.show_all();
    ASSERT_TRUE(until([&] { return area->tableView(kInput) && area->tableView(kLong); }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    if (area) host_.remove();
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
    ut::iterateUntilQuiet(host.loop, ms);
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
  // The window's registrations the editor sees; none: it sees none.
  platform::locator::Locator* editorLocator = nullptr;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<FilteredQuillController> controller = std::make_shared<FilteredQuillController>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  platform::ui::OverlayHost host_;
  std::int64_t lastId = 5000;
};

// The input table's middle row has no cell under its second column.
class GappedInputWindow : public TableCanvasWindow {
 protected:
  GappedInputWindow() {
    TableElement table = static_cast<const TableElement&>(*model->topLevelElements.find(kInput)->ptr);
    auto& cells = table.rows.at(1).cells;
    std::erase_if(cells, [](const TableElementCell& c) { return c.id == Tsid(1011); });
    model = std::make_shared<const FormatBlocModel>(model->replaceTemplateElement(std::make_shared<const TableElement>(table)));
  }
};

TEST_F(GappedInputWindow, TabGoesPastAColumnTheRowHasNoCellIn) {
  TableView& view = *area->tableView(kInput);
  auto* first = view.grid().cellWidget(1, 0);
  ASSERT_NE(first, nullptr);
  ut::click(*first);
  ASSERT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(1010) && view.editedCell() != nullptr; }));
  ut::activate(window);
  ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
  ut::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(1012); }))
      << "the row's next cell, past the gap";
  ASSERT_TRUE(until([&] {
    return view.editedCell() && view.editedCell()->element() == Tsid(1012) &&
           view.editedCell()->editor().textView().has_focus();
  }));
  ut::pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(1010); }))
      << "and back past it, not to " << editor->state().selectedCellElementId().value_or(Tsid(0)).toDecimal();
}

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
    return cell && cell->get()->configs.quillController.value_or("").find("Hi") != std::string::npos;
  }));
  settle();
  // What was typed is stored for that cell, never the next cell's text.
  const std::string stored = testing::storedValueText(
      sql("SELECT config FROM document_manager__free_doc_elements WHERE id = 1012").rows.at(0).values.at(0));
  EXPECT_NE(stored.find("Hi"), std::string::npos);
  EXPECT_EQ(stored.find("t20"), std::string::npos);
  EXPECT_EQ(stored.find("t12"), std::string::npos);
  shot("table-typed");

  // Above the selected column float its buttons: the first highlights the column's band, then the second deletes it.
  ASSERT_TRUE(until([&] { return area->columnControls() != nullptr; }));
  EXPECT_FALSE(area->columnControls()->deleteButton().get_visible());
  area->columnControls()->selectButton().clicked();
  ASSERT_TRUE(until([&] { return editor->state().highlightedRect().has_value(); }));
  EXPECT_DOUBLE_EQ(editor->state().highlightedRect()->width(), 120);
  EXPECT_DOUBLE_EQ(editor->state().highlightedRect()->height(), shown(kInput).rect.height());
  ASSERT_TRUE(until([&] { return area->columnControls()->deleteButton().get_visible(); }));
  shot("table-column-controls");
  area->columnControls()->deleteButton().clicked();
  ASSERT_TRUE(until([&] { return shown(kInput).columns.size() == 2u; }));
  ASSERT_TRUE(until([&] { return view.plan().columns.size() == 2u; }));

  // The row-select cell picks the row and clears the selected cell.
  ASSERT_TRUE(until([&] { return view.grid().cellWidget(2, 0) != nullptr && view.plan().rowSelect; }));
  ut::click(*view.grid().cellWidget(2, 0));
  ASSERT_TRUE(until([&] { return shown(kInput).selectedRowIndex == 2 && !editor->state().selectedCellElementId(); }));
  EXPECT_EQ(view.selectedRow, 2u);

  // A row added below shows at once, with its own cells.
  editor->add<AddRowOnBottomOrTop>(true);
  ASSERT_TRUE(until([&] { return view.grid().rowCount() == 4u; }));
  ut::iterateFrames(window, 2);
  EXPECT_NE(view.grid().cellWidget(3, 1), nullptr);
  EXPECT_EQ(shown(kInput).rows.size(), 4u);

  // The delete column's button removes its row.
  const Tsid firstOfRow0 = shown(kInput).rows[0].cells[0].id;
  const std::size_t last = view.grid().columns().size() - 1;
  ASSERT_EQ(view.plan().fields().back(), "delete");
  ut::click(*view.grid().cellWidget(0, last));
  ASSERT_TRUE(until([&] { return shown(kInput).rows.size() == 3u; }));
  EXPECT_NE(shown(kInput).rows[0].cells[0].id, firstOfRow0);
  ASSERT_TRUE(until([&] { return view.grid().rowCount() == 3u; }));
}

// Idle cells are light widgets without windows: the grid follows the pointer and the table marks the data cell
// under it, except in a template's data-view table, which takes no taps.
TEST_F(TableCanvasWindow, ThePointerOverAnIdleCellMarksItHoveredUntilItLeaves) {
  struct Case {
    Tsid table;
    std::size_t row, column;
    std::optional<Tsid> hovered;
  };
  const Case cases[] = {{kInput, 1, 2, Tsid(1012)}, {kInput, 2, 0, Tsid(1020)}, {kLong, 0, 1, std::nullopt}};
  for (const auto& c : cases) {
    TableView& view = *area->tableView(c.table);
    Gtk::Widget* cell = view.grid().cellWidget(c.row, c.column);
    ASSERT_NE(cell, nullptr) << c.row << "," << c.column;
    EXPECT_FALSE(cell->get_has_window());
    ut::hover(*cell);
    EXPECT_EQ(view.hoveredCell, c.hovered) << c.row << "," << c.column;
    ut::leave(view.grid().body(), 2, 2);
    EXPECT_FALSE(view.hoveredCell.has_value()) << c.row << "," << c.column;
  }
}

// The window shown whole again (show_all) once the views were built: the line a table without rows shows and the
// relation bar stay as each table's state left them, so no view grows.
TEST_F(TableCanvasWindow, AWindowShownWholeKeepsTheEmptyLineAndRelationBarAsTheTablesLeftThem) {
  const Tsid ids[] = {kInput, kLong};
  std::map<Tsid, int> heights;
  for (Tsid id : ids) heights[id] = area->tableView(id)->get_allocated_height();
  window.show_all();
  ut::iterateFrames(window, 3);
  for (Tsid id : ids) {
    TableView& view = *area->tableView(id);
    EXPECT_EQ(view.emptyLineVisible(), shown(id).rows.empty()) << id.toString();
    EXPECT_FALSE(view.relationBarVisible()) << id.toString();
    EXPECT_EQ(view.get_allocated_height(), heights[id]) << id.toString();
  }
}

TEST_F(TableCanvasWindow, ALongDataViewTableScrollsWithItsBarAndSendsResizedWidthsOnce) {
  TableView& view = *area->tableView(kLong);
  ASSERT_EQ(view.grid().rowCount(), 300u);
  EXPECT_GT(view.plan().headerHeight, 0);
  // In a template a data-view table takes no taps, shows no action columns, and the wheel does not scroll it.
  EXPECT_FALSE(view.plan().scrollable);
  EXPECT_EQ(view.readWarning(), nullptr);
  // Rules stored under "cf" of which one cannot be read: the table says so.
  TableElement ruled = shown(kLong);
  ruled.metadata = persistence::JsonObject(nlohmann::ordered_json::parse(
      R"({"cf":{"schemaVersion":1,"rules":[{"id":"N","scope":"spiral","future":{"x":1}}]}})"));
  editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(
      editor->state().model().replaceTemplateElement(std::make_shared<const TableElement>(ruled))));
  ASSERT_TRUE(until([&] { return view.readWarning() != nullptr; }));
  EXPECT_EQ(view.readWarning()->get_tooltip_text(), kRulesNotReadText);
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

TEST_F(TableCanvasWindow, AColumnDraggedByItsHeaderMovesAndWidthsLeftWaitingAreSentWhenTheCanvasGoes) {
  TableView& view = *area->tableView(kLong);
  editor->add<selection::ChangeSelectedElement>(kLong);
  ASSERT_TRUE(until([&] { return view.selected(); }));
  ut::iterateFrames(window, 2);
  // The first column's header dragged past the second's middle: the editor swaps them.
  ut::drag(view.grid().header(), 60, 10, view.grid().header(), 280, 10);
  // Waits on the outcome, not a time: the move is written to the file before the next edit may start, which a
  // loaded machine makes many times slower. The border below is dragged on the order the view shows.
  const int outcomeMs = static_cast<int>(std::chrono::milliseconds(testing::kOutcomeWait).count());
  ASSERT_TRUE(until(
      [&] {
        const auto* shownNow = area->tableView(kLong);
        return shown(kLong).columns.front() == Tsid(901) && shownNow && !shownNow->plan().columns.empty() &&
               shownNow->plan().columns.front().columnId == Tsid(901) && testing::editorIdle(editor);
      },
      outcomeMs));

  // A border drag, and the canvas closed before the wait ends: the widths still reach the editor.
  ut::iterateFrames(window, 2);
  ut::drag(area->tableView(kLong)->grid().header(), 150, 10, area->tableView(kLong)->grid().header(), 120, 10);
  ASSERT_TRUE(area->tableView(kLong)->pendingWidths().has_value());
  host_.remove();
  area.reset();
  ASSERT_TRUE(until([&] { return widthOf(shown(kLong).headersWidths, Tsid(901)) == 120.0; }, outcomeMs));
  EXPECT_EQ(widthOf(shown(kLong).headersWidths, Tsid(900)), 180.0);
}

// Each table is selected, left by a click on the page beside it, and clicked again on a cell, a header and the
// frame band around its grid: every click selects it again. A data-view table in a template takes no cell taps of
// its own, so its clicks must still reach the table.
TEST_F(TableCanvasWindow, ATableLeftForThePageIsSelectedAgainByItsCellHeaderOrBand) {
  struct Target {
    const char* name;
    std::function<Gtk::Widget*(TableView&)> widget;
    double x, y;  // in the widget, its centre when negative
  };
  const std::vector<Target> targets = {
      {"cell", [](TableView& v) { return v.grid().cellWidget(v.grid().shownRows().first, 0); }, -1, -1},
      {"header", [](TableView& v) { return v.grid().headerWidget(0); }, -1, -1},
      {"band", [](TableView& v) -> Gtk::Widget* { return &v; }, kTableFrame / 2, -1},
  };
  for (Tsid id : {kInput, kLong}) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(target.name) + " of table " + id.toDecimal());
      TableView& view = *area->tableView(id);
      editor->add<selection::ChangeSelectedElement>(id);
      ASSERT_TRUE(until([&] { return view.selected(); }));
      ut::iterateFrames(window, 2);
      // A click on the page well right of the table leaves it.
      int px = 0, py = 0;
      ASSERT_TRUE(view.translate_coordinates(area->layout(), view.get_allocated_width() + 150,
                                             view.get_allocated_height() / 2, px, py));
      ut::click(area->layout(), px, py);
      ASSERT_TRUE(until([&] { return !view.selected() && editor->state().selectedElementIds().empty(); }));
      ut::iterateFrames(window, 2);
      // A table shown without a header row has no header to click.
      if (std::string(target.name) == "header" && !(view.plan().headerHeight > 0)) continue;
      Gtk::Widget* widget = target.widget(view);
      ASSERT_NE(widget, nullptr);
      ut::click(*widget, target.x, target.y);
      EXPECT_TRUE(until([&] { return view.selected() && editor->state().selectedElementId() == id; }));
      settle(100);
    }
  }
  shot("table-selected-again");
}

// A table looks like a table: a line runs between every two cells, across and down, where the cells meet on
// screen; and selecting the table, then leaving it, moves none of its cells.
TEST_F(TableCanvasWindow, ATablesCellsAreDrawnWithTheirBordersAndSelectingItMovesNothing) {
  TableView& view = *area->tableView(kInput);
  auto& grid = view.grid();
  const std::size_t first = grid.shownRows().first;
  // Where the first two rows' first three data cells start in the window (a selected table's grid begins with its
  // row-select column).
  auto places = [&] {
    std::vector<std::pair<int, int>> out;
    const std::size_t offset = view.plan().rowSelect ? 1 : 0;
    for (std::size_t row = first; row < first + 2; ++row) {
      for (std::size_t column = 0; column < 3; ++column) {
        const auto origin = grid.cellOrigin(row, column + offset);
        int x = -1, y = -1;
        if (origin)
          grid.body().translate_coordinates(window, static_cast<int>(std::lround(origin->first)),
                                            static_cast<int>(std::lround(origin->second)), x, y);
        out.emplace_back(x, y);
      }
    }
    return out;
  };
  const auto before = places();
  for (const auto& [x, y] : before) ASSERT_GE(x, 0) << "a cell is not on screen";

  const auto picture = shot("table-borders");
  const ut::PngPixels pixels(picture);
  ASSERT_TRUE(pixels.ok());
  const auto [left, top] = before[0];
  const auto [secondLeft, secondTop] = before[1];
  const auto [thirdLeft, thirdTop] = before[2];
  const auto [belowLeft, belowTop] = before[3];
  const int w = secondLeft - left, h = belowTop - top;
  ASSERT_GT(w, 20);
  ASSERT_GT(h, 10);
  // The table's cells are white; its lines are the table's border colour, which stands out from white far more than
  // the page's grid paper does.
  const std::uint32_t white = 0xFFFFFF;
  auto darker = [&](int x, int y) { return ut::contrastRatio(pixels.at(x, y), white) > 1.4; };
  // Each line is looked for within two pixels of where the cells meet, at the middle of the edge they share.
  auto lineNear = [&](int x0, int y0, bool vertical) {
    for (int d = -2; d <= 2; ++d)
      if (darker(vertical ? x0 + d : x0, vertical ? y0 : y0 + d)) return true;
    return false;
  };
  struct Edge {
    const char* what;
    int x, y;
    bool vertical;
  };
  const std::vector<Edge> edges{
      {"between the first two cells of a row", secondLeft, top + h / 2, true},
      {"between the second and third cells of a row", thirdLeft, top + h / 2, true},
      {"between the second and third cells of the second row", thirdLeft, belowTop + h / 2, true},
      {"between the first two rows, under the first cell", left + w / 2, belowTop, false},
      {"between the first two rows, under the third cell", thirdLeft + w / 2, belowTop, false},
      {"on the left of the first cell", left, top + h / 2, true},
  };
  for (const auto& e : edges) EXPECT_TRUE(lineNear(e.x, e.y, e.vertical)) << e.what << " at " << e.x << "," << e.y;
  // Inside a cell, away from its centred text, there is nothing but the cell's white: no line, and no grid paper
  // showing through.
  for (int x = left + 3; x < left + w / 3; ++x)
    EXPECT_LT(ut::contrastRatio(pixels.at(x, top + h / 2), white), 1.05) << "inside the first cell at " << x;
  for (int y = top + 3; y < top + h - 3; ++y)
    EXPECT_LT(ut::contrastRatio(pixels.at(secondLeft + 4, y), white), 1.05) << "inside the second cell at " << y;
  // Under the last row there is one line, where the table ends: the rows fill the table, no strip is left between
  // the last row's line and the table's own border.
  {
    const std::size_t offset = view.plan().rowSelect ? 1 : 0;
    const std::size_t last = view.element()->rows.size() - 1;
    const auto origin = grid.cellOrigin(last, offset);
    ASSERT_TRUE(origin.has_value());
    int lastLeft = -1, lastTop = -1;
    grid.body().translate_coordinates(window, static_cast<int>(std::lround(origin->first)),
                                      static_cast<int>(std::lround(origin->second)), lastLeft, lastTop);
    int lines = 0;
    bool inLine = false;
    for (int y = lastTop + h - 5; y <= lastTop + h + 10; ++y) {
      const bool line = darker(lastLeft + w - 8, y);
      if (line && !inLine) ++lines;
      inLine = line;
    }
    EXPECT_EQ(lines, 1) << "lines found under the last row, from " << lastTop + h - 5;
  }

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    editor->add<selection::ChangeSelectedElement>(kInput);
    ASSERT_TRUE(until([&] { return view.selected(); }));
    ut::iterateFrames(window, 3);
    settle(100);
    EXPECT_EQ(places(), before) << "selecting the table moved its cells";
    if (round == 0) shot("table-selected-in-place");
    editor->add<selection::ClearSelection>();
    ASSERT_TRUE(until([&] { return !view.selected(); }));
    ut::iterateFrames(window, 3);
    settle(100);
    EXPECT_EQ(places(), before) << "leaving the table moved its cells";
  }

  // A cell's text stands where it stood once the cell is typed into: the editor's text is placed as the idle text
  // is, so nothing jumps when typing starts or ends.
  struct Ink {
    int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
  };
  auto inkOf = [&](const ut::PngPixels& shown, int x0, int y0) {
    Ink ink;
    // Inside the cell, clear of its lines and of the frame of a cell being typed into.
    for (int y = y0 + 4; y < y0 + h - 4; ++y)
      for (int x = x0 + 4; x < x0 + w - 4; ++x)
        if (ut::contrastRatio(shown.at(x, y), white) > 3) {
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
        }
    return ink;
  };
  const auto [cellLeft, cellTop] = before[4];  // the second row's second cell, "t11"
  const Ink idle = inkOf(pixels, cellLeft, cellTop);
  ASSERT_GE(idle.bottom, idle.top) << "no text in the idle cell";
  ut::activate(window);
  ut::click(*grid.cellWidget(first + 1, 1 + (view.plan().rowSelect ? 1 : 0)));
  ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(1011); }));
  ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
  // The text unselected, the caret hidden: only the glyphs are measured.
  ut::pressKey(window, GDK_KEY_End);
  view.editedCell()->editor().textView().set_cursor_visible(false);
  ut::iterateFrames(window, 3);
  settle(200);
  EXPECT_EQ(places()[4], before[4]) << "typing into the cell moved it";
  const ut::PngPixels editing(shot("table-cell-typed-into"));
  ASSERT_TRUE(editing.ok());
  const Ink typed = inkOf(editing, cellLeft, cellTop);
  ASSERT_GE(typed.bottom, typed.top) << "no text in the cell typed into";
  EXPECT_NEAR(typed.top, idle.top, 1) << "the text's top moved when typing started";
  EXPECT_NEAR(typed.bottom, idle.bottom, 1) << "the text's bottom moved when typing started";
  EXPECT_NEAR(typed.left, idle.left, 1) << "the text's start moved when typing started";
}

// Selection is per cell: the cell clicked is framed in the theme's primary colour while it is typed into, and the
// other cells of its row keep their own white, as the cells of other rows do.
TEST_F(TableCanvasWindow, AClickedCellIsFramedAndItsRowKeepsItsColour) {
  TableView& view = *area->tableView(kInput);
  ut::activate(window);
  ut::click(*view.grid().cellWidget(1, 1));
  ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(1011); }));
  ut::iterateFrames(window, 3);
  settle(200);
  auto& grid = view.grid();
  const std::size_t offset = view.plan().rowSelect ? 1 : 0;
  auto place = [&](std::size_t row, std::size_t column) {
    const auto origin = grid.cellOrigin(row, column + offset);
    int x = -1, y = -1;
    if (origin)
      grid.body().translate_coordinates(window, static_cast<int>(std::lround(origin->first)),
                                        static_cast<int>(std::lround(origin->second)), x, y);
    return std::pair{x, y};
  };
  const auto [left, top] = place(1, 0);
  const auto [selectedLeft, selectedTop] = place(1, 1);
  const auto [rightLeft, rightTop] = place(1, 2);
  const auto [belowLeft, belowTop] = place(2, 0);
  ASSERT_GE(left, 0);
  const int w = selectedLeft - left, h = belowTop - top;
  ASSERT_GT(w, 20);
  const ut::PngPixels pixels(shot("table-cell-selected"));
  ASSERT_TRUE(pixels.ok());
  const std::uint32_t white = 0xFFFFFF;
  // The row's other cells, and a cell of the next row, are white inside.
  for (const auto& [x, y] : {std::pair{left + w / 4, top + h / 2}, std::pair{rightLeft + w / 4, rightTop + h / 2},
                             std::pair{belowLeft + w / 4, belowTop + h / 2}})
    EXPECT_LT(ut::contrastRatio(pixels.at(x, y), white), 1.05) << "a cell shaded at " << x << "," << y;
  // The clicked cell's frame: a blue line near its left and its top edge.
  auto blueNear = [&](int x0, int y0, bool vertical) {
    for (int d = -2; d <= 3; ++d) {
      const std::uint32_t c = pixels.at(vertical ? x0 + d : x0, vertical ? y0 : y0 + d);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (b > 150 && b - r > 60 && b > g) return true;
    }
    return false;
  };
  EXPECT_TRUE(blueNear(selectedLeft, selectedTop + h / 2, true)) << "no frame on the clicked cell's left";
  EXPECT_TRUE(blueNear(selectedLeft + w / 2, selectedTop, false)) << "no frame on the clicked cell's top";
}

// The window's document as it opens once the long table's table was deleted in the data model, or once a broken
// relation cut it off.
template <ReadOnlyReason reason>
class ReadOnlyTableWindow : public TableCanvasWindow {
 protected:
  ReadOnlyTableWindow() {
    const auto* found = model->topLevelElements.find(kLong);
    EXPECT_TRUE(found && found->ptr);
    if (!found || !found->ptr) return;
    TableElement gone = static_cast<const TableElement&>(*found->ptr);
    gone.readOnlyReason = reason;
    // Its cells are read as bound to what is gone too, as loading reads them.
    CellMap cells;
    NestedElements nested;
    for (const auto& cell : gone.cellMap.values()) {
      CellElement marked = *cell;
      marked.readOnlyReason = reason;
      auto shared = std::make_shared<const CellElement>(marked);
      cells.put(marked.id, Shared<CellElement>(shared));
      nested.put(marked.id, shared);
    }
    gone.cellMap = cells;
    TopLevelElements changed;
    changed.put(kLong, Shared<TemplateElement>(std::make_shared<const TableElement>(gone)));
    model = std::make_shared<const FormatBlocModel>(
        model->addOrReplaceExistingTemplateElements(changed).addOrReplaceExistingCellElements(nested));
  }
};

using DeletedTableWindow = ReadOnlyTableWindow<ReadOnlyReason::missingTable>;
using CutOffTableWindow = ReadOnlyTableWindow<ReadOnlyReason::missingRelation>;

// The long table raised to show 40 rows hangs past its page's foot: the window draws none of it below the last row
// its page holds whole (above the note saying how many are left out), as a print of the page does; every row stays
// in the table.
class HangingTableWindow : public TableCanvasWindow {
 protected:
  HangingTableWindow() {
    const auto* found = model->topLevelElements.find(kLong);
    EXPECT_TRUE(found && found->ptr);
    if (!found || !found->ptr) return;
    TableElement raised = static_cast<const TableElement&>(*found->ptr);
    raised.maxNumberOfVisibleRows = 40;
    raised.rect = Rect::fromLTWH(80, 400, 300, 41 * 30);
    TopLevelElements changed;
    changed.put(kLong, Shared<TemplateElement>(std::make_shared<const TableElement>(raised)));
    model = std::make_shared<const FormatBlocModel>(model->addOrReplaceExistingTemplateElements(changed));
  }
};

TEST_F(HangingTableWindow, ATableHangingPastItsPagesFootIsDrawnOnlyAsFarAsItsPageHoldsIt) {
  TableView& view = *area->tableView(kLong);
  ASSERT_TRUE(until([&] { return view.drawnHeight().has_value(); })) << "the table is drawn whole past its page";
  EXPECT_EQ(shown(kLong).rows.size(), 300u) << "rows were lost";
  // Scrolled down to the page's foot.
  auto adjustment = area->get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  ut::iterateFrames(window, 3);
  settle(200);
  const ut::PngPixels pixels(shot("table-hanging-past-its-page"));
  ASSERT_TRUE(pixels.ok());
  int left = 0, top = 0;
  ASSERT_TRUE(view.grid().translate_coordinates(window, 0, 0, left, top));
  const int cut = top + *view.drawnHeight();
  // Under the cut, across the table's columns, the page as it is beside the table; above it, the table's lines.
  const std::uint32_t page = pixels.at(left + view.get_allocated_width() + 40, cut + 4);
  // The note at the page's foot, under the cut.
  std::function<Gtk::Widget*(Gtk::Widget&)> noteIn = [&](Gtk::Widget& w) -> Gtk::Widget* {
    if (std::string(w.get_name()).rfind("dm_table_rows_left_out:", 0) == 0) return &w;
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children())
        if (auto* found = noteIn(*child)) return found;
    return nullptr;
  };
  Gtk::Widget* note = noteIn(window);
  ASSERT_NE(note, nullptr);
  int noteX = 0, noteTop = 0;
  ASSERT_TRUE(note->translate_coordinates(window, 0, 0, noteX, noteTop));
  const int noteBottom = noteTop + note->get_allocated_height();
  ASSERT_GT(cut, 0);
  ASSERT_LE(cut, noteTop) << "rows drawn under the note";
  ASSERT_LT(noteBottom + 20, window.get_allocated_height()) << "the page's foot is not in view";
  int drawn = 0, below = 0;
  for (int x = left + 14; x < left + view.get_allocated_width() - 14; x += 3) {
    bool line = false;
    for (int y = cut - 4; y < cut; ++y) line = line || ut::contrastRatio(pixels.at(x, y), page) > 1.5;
    if (line) ++drawn;
    // Between the cut and the note, and under the sheet's foot.
    for (int y = cut + 1; y < noteTop; ++y)
      if (ut::contrastRatio(pixels.at(x, y), page) > 1.5) ++below;
    // Under the sheet, the canvas as it is beside the table, to the channel: the table's pale frame counts too.
    for (int y = noteBottom + 2; y < noteBottom + 20; y += 2) {
      const std::uint32_t a = pixels.at(x, y), b = pixels.at(left - 40, y);
      int most = 0;
      for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      if (most > 4) ++below;
    }
  }
  EXPECT_GT(drawn, 20) << "the last row drawn has no line at the cut";
  EXPECT_EQ(below, 0) << "part of the table is drawn below the last row its page holds";
}

// A bound table whose table was deleted in the data model says so on its page, beside its rows and never over
// them: each row shown reads its text on the colour of what is missing, which is its background. A table still there
// says nothing.
TEST_F(DeletedTableWindow, ABoundTableWhoseTableWasDeletedSaysSoBesideItsRowsOnTheirRed) {
  ASSERT_TRUE(until([&] { return area->deletedTableNote(kLong) != nullptr; }));
  const Gtk::Label* note = area->deletedTableNote(kLong);
  EXPECT_EQ(std::string(note->get_text()), "The table has been deleted from the data model.");
  ut::iterateFrames(window, 3);
  settle(200);
  EXPECT_TRUE(note->get_mapped());
  EXPECT_GT(note->get_allocated_width(), 100);
  EXPECT_FALSE(note->get_layout()->is_ellipsized()) << "the note's words are cut";
  EXPECT_EQ(area->deletedTableNote(kInput), nullptr);
  TableView& view = *area->tableView(kLong);
  auto& grid = view.grid();
  int noteX = 0, noteY = 0;
  ASSERT_TRUE(const_cast<Gtk::Label*>(note)->translate_coordinates(window, 0, 0, noteX, noteY));
  const int noteBottom = noteY + note->get_allocated_height();
  const ut::PngPixels pixels(shot("table-deleted-note"));
  ASSERT_TRUE(pixels.ok());
  const auto span = grid.shownRows();
  ASSERT_GT(span.last, span.first);
  int bodyLeft = 0, bodyBottom = 0;
  grid.body().translate_coordinates(window, 0, grid.body().get_allocated_height(), bodyLeft, bodyBottom);
  int checked = 0;
  for (std::size_t r = span.first; r < span.last; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const auto origin = grid.cellOrigin(r, 0);
    const auto next = grid.cellOrigin(r, 1);
    ASSERT_TRUE(origin && next);
    int left = 0, top = 0;
    grid.body().translate_coordinates(window, static_cast<int>(std::lround(origin->first)),
                                      static_cast<int>(std::lround(origin->second)), left, top);
    const int w = static_cast<int>(std::lround(next->first - origin->first)), h = static_cast<int>(view.plan().rowHeight);
    if (top + h > bodyBottom) continue;  // built beyond what the grid shows
    ++checked;
    EXPECT_TRUE(top >= noteBottom || top + h <= noteY) << "the note covers the row";
    // The cell's corner is the error red; its middle holds ink darker than that red: the text on it.
    EXPECT_LT(ut::contrastRatio(pixels.at(left + 3, top + h / 2), 0xBA1A1A), 1.1) << "the cell is not filled red";
    bool ink = false;
    for (int x = left + w / 4; x < left + 3 * w / 4 && !ink; ++x)
      for (int y = top + h / 4; y < top + 3 * h / 4 && !ink; ++y)
        ink = ut::contrastRatio(pixels.at(x, y), 0xBA1A1A) > 2.0;
    EXPECT_TRUE(ink) << "no text reads on the cell's red";
  }
  EXPECT_GE(checked, 5) << "the rows the table shows were not all looked at";
}

// A bound table that a broken relation cut off still shows its cells and never says its table was deleted.
TEST_F(CutOffTableWindow, ABoundTableCutOffByABrokenRelationDoesNotSayItsTableWasDeleted) {
  TableView& view = *area->tableView(kLong);
  editor->add<selection::ChangeSelectedElement>(kLong);
  ASSERT_TRUE(until([&] { return view.selected(); }));
  ut::iterateFrames(window, 3);
  settle(200);
  EXPECT_EQ(area->deletedTableNote(kLong), nullptr);
  EXPECT_FALSE(ut::showsText(window, "The table has been deleted from the data model."));
  EXPECT_NE(view.grid().cellWidget(0, 0), nullptr) << "its cells are not shown";
  shot("table-cut-off-by-a-relation");
}

// Keys typed right after a click on a cell all reach its editor, whether they come before the editor is built or
// after it is built but before the window is next idle. The cell's own text is selected on entry, so the keys
// replace it.
TEST_F(TableCanvasWindow, KeysTypedRightAfterAClickOnACellAllReachItsEditor) {
  TableView& view = *area->tableView(kInput);
  ut::activate(window);
  struct Case {
    const char* when;
    std::size_t row, column;
    bool editorFirst;
    std::string typed;
  };
  const std::vector<Case> cases{
      {"before the editor is built", 1, 2, false, "12"},
      {"after the editor is built, before the window is idle", 2, 1, true, "7 a"},
      {"before the editor is built, once the table is selected", 0, 0, false, "x9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    const Tsid id(1000 + static_cast<std::int64_t>(c.row * 10 + c.column));
    const std::size_t gridColumn = c.column + (view.plan().rowSelect ? 1 : 0);
    auto* target = view.grid().cellWidget(c.row, gridColumn);
    ASSERT_NE(target, nullptr);
    auto editing = [&] { return view.editedCell() && view.editedCell()->element() == id; };
    ut::click(*target);
    if (c.editorFirst) {
      // Only the editor's own work runs: the toolkit's idle callbacks wait, as they do under load.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!editing() && std::chrono::steady_clock::now() < end)
        if (!host.loop.runOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(editing());
    } else {
      ASSERT_FALSE(editing());
    }
    for (char k : c.typed) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(k)));
    ASSERT_TRUE(until([&] { return editing() && view.editedCell()->editor().textView().has_focus(); }));
    // Typed once more after the editor surely has the focus: it goes on after what came first.
    ut::pressKey(window, GDK_KEY_exclam);
    const std::string expected = c.typed + "!";
    EXPECT_TRUE(until([&] { return controller->plainText().substr(0, controller->plainText().find('\n')) == expected; }))
        << controller->plainText();
  }
  // Leaving the last cell stores it; each typed text replaced its cell's own.
  ut::click(*view.grid().cellWidget(1, 1 + (view.plan().rowSelect ? 1 : 0)));
  for (const auto& c : cases) {
    const Tsid id(1000 + static_cast<std::int64_t>(c.row * 10 + c.column));
    EXPECT_TRUE(until([&] {
      const auto* cell = shown(kInput).cellMap.find(id);
      const std::string text = cell ? cell->get()->configs.quillController.value_or("") : "";
      return text.find(c.typed + "!") != std::string::npos && text.find("t" + std::to_string(c.row) + std::to_string(c.column)) == std::string::npos;
    })) << c.when;
  }
}

// A row or column added while a cell is still being typed into: the typing is stored first, so the cell keeps it,
// and undo takes back the added row or column before the typing, in the order they were made.
TEST_F(TableCanvasWindow, TypingOpenWhileARowOrColumnIsAddedIsKeptAndUndoneAfterIt) {
  TableView& view = *area->tableView(kInput);
  ut::activate(window);
  struct Case {
    const char* change;
    std::size_t row, column;
    std::function<void()> send;
    std::size_t rows, columns;  // the table's size once changed
  };
  const std::vector<Case> cases{
      {"a row below", 0, 1, [&] { editor->add<AddRowOnBottomOrTop>(true); }, 4, 3},
      {"a row above", 2, 0, [&] { editor->add<AddRowOnBottomOrTop>(false); }, 4, 3},
      {"a column to the left", 1, 2, [&] { editor->add<AddColumnToRightOrLeft>(false); }, 3, 4},
      {"a column to the right", 1, 0, [&] { editor->add<AddColumnToRightOrLeft>(true); }, 3, 4},
  };
  auto textOf = [&](Tsid id) {
    const auto* cell = shown(kInput).cellMap.find(id);
    return cell ? cell->get()->configs.quillController.value_or("") : std::string();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const Tsid id(1000 + static_cast<std::int64_t>(c.row * 10 + c.column));
    const std::string before = textOf(id);
    const std::size_t gridColumn = c.column + (view.plan().rowSelect ? 1 : 0);
    ASSERT_TRUE(until([&] { return view.grid().cellWidget(c.row, gridColumn) != nullptr; }));
    ut::click(*view.grid().cellWidget(c.row, gridColumn));
    ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == id; }));
    ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
    typeText("90");
    ASSERT_TRUE(until([&] { return controller->plainText().rfind("90", 0) == 0; })) << controller->plainText();
    c.send();
    ASSERT_TRUE(until([&] {
      return shown(kInput).rows.size() == c.rows && shown(kInput).columns.size() == c.columns;
    }));
    EXPECT_NE(textOf(id).find("90"), std::string::npos) << textOf(id);
    // The first undo takes the added row or column away and leaves the typing.
    documents->requestUndo();
    ASSERT_TRUE(until([&] { return shown(kInput).rows.size() == 3u && shown(kInput).columns.size() == 3u; }));
    settle(200);
    EXPECT_NE(textOf(id).find("90"), std::string::npos) << textOf(id);
    // The second takes the typing back.
    documents->requestUndo();
    EXPECT_TRUE(until([&] { return textOf(id) == before; })) << textOf(id);
    EXPECT_EQ(shown(kInput).rows.size(), 3u);
  }
}

// A table taken out of the document (another device removed it) while one of its cells is typed into, or while a
// border drag waits: nothing typed or waiting is written, and the editor reports nothing.
TEST_F(TableCanvasWindow, ATableLeavingTheDocumentDropsWhatItsViewHeldUnwritten) {
  std::vector<std::string> messages;
  auto watch = editor->stream().listen([&](TemplateFormatState s) {
    if (s.isEditing() && s.snackbarMessage()) messages.push_back(s.snackbarMessage()->text);
  });
  auto storedRow = [&](std::int64_t id) {
    return testing::storedValueText(
        sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id)).rows.at(0).values.at(0));
  };
  // A cell typed into, then its table taken away.
  TableView& input = *area->tableView(kInput);
  ut::click(*input.grid().cellWidget(1, 2));
  ASSERT_TRUE(until([&] { return input.editedCell() != nullptr; }));
  ut::activate(window);
  ASSERT_TRUE(until([&] { return input.editedCell()->editor().textView().has_focus(); }));
  typeText("Gone");
  ASSERT_NE(controller->plainText().find("Gone"), std::string::npos);
  const std::string cellBefore = storedRow(1012), longBefore = storedRow(kLong.toLong());
  const auto entries = documents->changeStack().undoQueue().size();
  editor->add<ShowFixtureModel>(
      std::make_shared<const FormatBlocModel>(editor->state().model().deleteTemplateElementsFromRootContainer({kInput})));
  ASSERT_TRUE(until([&] { return !area->tableView(kInput); }));
  settle();
  EXPECT_EQ(storedRow(1012), cellBefore);
  EXPECT_TRUE(messages.empty()) << messages.front();

  // A border drag left waiting, then its table taken away before the wait ends.
  ut::drag(area->tableView(kLong)->grid().header(), 150, 10, area->tableView(kLong)->grid().header(), 190, 10);
  ASSERT_TRUE(area->tableView(kLong)->pendingWidths().has_value());
  editor->add<ShowFixtureModel>(
      std::make_shared<const FormatBlocModel>(editor->state().model().deleteTemplateElementsFromRootContainer({kLong})));
  ASSERT_TRUE(until([&] { return !area->tableView(kLong); }));
  // Past the resize wait.
  settle(700);
  EXPECT_EQ(storedRow(kLong.toLong()), longBefore);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), entries);
  EXPECT_TRUE(messages.empty()) << messages.front();
  watch.cancel().ignore();
}

// The long table's two columns with header elements bound to its data view, stored: "Name" and "Age".
class HeaderTableWindow : public TableCanvasWindow {
 protected:
  HeaderTableWindow() {
    TableElement table = static_cast<const TableElement&>(*model->topLevelElements.find(kLong)->ptr);
    NestedElements headers;
    const char* titles[] = {"Name", "Age"};
    for (std::size_t c = 0; c < 2; ++c) {
      DataViewDetails details;
      details.dmDataViewId = Tsid(30);
      details.dataViewColumnId = Tsid(110 + static_cast<std::int64_t>(c));
      details.isHeader = true;
      CellElement header = CellElement::init({.containerId = Tsid(kFixtureRoot),
                                              .id = table.columns[c],
                                              .configs = GeneralConfigs::tableCells(false, titles[c])});
      header = header.copyWith({.dataViewDetails = details});
      EXPECT_TRUE(run([&] { return service->createCellElement(header, false); }).has_value());
      table.headersMap.put(header.id, Shared<CellElement>(header));
      headers.put(header.id, Shared<CellElement>(header));
    }
    model = std::make_shared<const FormatBlocModel>(
        model->replaceTemplateElement(std::make_shared<const TableElement>(table)).addOrReplaceExistingCellElements(headers));
  }
  const CellElement* header(Tsid id) {
    const auto* found = editor->state().model().nestedOrHiddenElements.find(id);
    return found && found->get() ? found->get().get() : nullptr;
  }
  std::string storedHeader(Tsid id) {
    return testing::storedValueText(
        sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + id.toDecimal()).rows.at(0).values.at(0));
  }
};

TEST_F(HeaderTableWindow, ASelectedHeaderIsTypedIntoInPlaceAndStoredWhenLeft) {
  TableView& view = *area->tableView(kLong);
  ASSERT_EQ(view.plan().columns.at(0).title, "Name");
  editor->add<selection::ChangeSelectedElement>(kLong);
  ASSERT_TRUE(until([&] { return view.selected(); }));
  ut::iterateFrames(window, 2);
  EXPECT_EQ(view.editedCell(), nullptr);

  // A tap on the first header selects it inside the table and opens its text where it is drawn.
  ut::click(*view.grid().headerWidget(0));
  ASSERT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(900); }));
  ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(900); }));
  EXPECT_EQ(view.grid().headerWidget(0), view.editedCell());
  EXPECT_EQ(controller->plainText(), "Name\n");
  ut::activate(window);
  ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
  const auto entries = documents->changeStack().undoQueue().size();
  typeText("Player");
  // Typing stores nothing until the header is left.
  settle();
  EXPECT_EQ(controller->plainText(), "Player\n");
  EXPECT_EQ(header(Tsid(900))->configs.quillController.value_or("").find("Player"), std::string::npos);
  shot("table-header-typed");

  // Tapping the other header leaves the first: its text is stored as one step, marked as the user's own label,
  // and the second header takes typing with its own text.
  ut::click(*view.grid().headerWidget(1));
  ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(901); }));
  ASSERT_TRUE(until([&] {
    return header(Tsid(900)) && header(Tsid(900))->configs.quillController.value_or("").find("Player") != std::string::npos;
  }));
  settle();
  EXPECT_EQ(controller->plainText(), "Age\n");
  EXPECT_TRUE(header(Tsid(900))->overridden);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);
  EXPECT_NE(storedHeader(Tsid(900)).find("Player"), std::string::npos);
  EXPECT_EQ(storedHeader(Tsid(901)).find("Player"), std::string::npos);
  EXPECT_EQ(view.plan().columns.at(0).title, "Player");

  // A header whose column left the data source is selected but never typed into; one whose table went still is.
  for (auto [reason, edits] : {std::pair{ReadOnlyReason::missingColumn, false}, std::pair{ReadOnlyReason::missingTable, true}}) {
    SCOPED_TRACE(static_cast<int>(reason));
    CellElement missing = *header(Tsid(900));
    missing.readOnlyReason = reason;
    NestedElements changed;
    changed.put(missing.id, Shared<CellElement>(missing));
    editor->add<ShowFixtureModel>(
        std::make_shared<const FormatBlocModel>(editor->state().model().addOrReplaceExistingCellElements(changed)));
    editor->add<selection::ChangeSelectedCellElement>(Tsid(901), std::nullopt, std::nullopt, kLong);
    ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(901); }));
    editor->add<selection::ChangeSelectedCellElement>(Tsid(900), std::nullopt, std::nullopt, kLong);
    ASSERT_TRUE(until([&] { return editor->state().selectedCellElementId() == Tsid(900); }));
    settle();
    EXPECT_EQ(view.editedCell() != nullptr, edits);
  }

  // Undo puts the first header's label back.
  documents->requestUndo();
  ASSERT_TRUE(until([&] { return header(Tsid(900))->configs.quillController.value_or("").find("Name") != std::string::npos; }));
}

// The fill colour the toolbar sends goes where the toolbar points: the cell typed into alone, its row's other cells
// and the row itself untouched, the table's row and column buttons still offered; the cell's editor, and a bound
// table's header typed into, show the fill under their text at once; a row picked next takes the fill as a row, and
// a cell clicked after the typed one is no longer the one filled.
TEST_F(HeaderTableWindow, TheFillWhileACellIsTypedIntoGoesToThatCellAndARowPickedTakesItAsARow) {
  TableView& view = *area->tableView(kInput);
  ut::activate(window);
  auto fill = [&](Color colour) {
    const auto inputs = toolbarInputsFor(editor->state(), {});
    const auto id = inputs.selectedElement ? std::optional<Tsid>(inputs.selectedElement->id) : std::nullopt;
    auto event = boxChangeEvent(BoxProperty::fill, colour, 0, id, inputs.selectedElementIds);
    ASSERT_TRUE(event);
    editor->add(event);
  };
  auto cellFill = [&](std::int64_t id) {
    const auto* cell = shown(kInput).cellMap.find(Tsid(id));
    return cell && cell->get() ? cell->get()->configs.backgroundColor : std::nullopt;
  };
  auto rowFill = [&](std::size_t row) {
    const auto& configs = shown(kInput).rows.at(row).configs;
    return configs ? configs->backgroundColor : std::nullopt;
  };
  auto windowPlace = [&](const Gtk::Widget& w) {
    int x = -1, y = -1;
    const_cast<Gtk::Widget&>(w).translate_coordinates(window, 0, 0, x, y);
    return std::pair{x, y};
  };
  const Color red(0xFFF44336), green(0xFF4CAF50), blue(0xFF2196F3), amber(0xFFFFC107);

  struct Case {
    const char* what;
    Tsid table;
    Tsid typed;
    Color colour;
    std::uint32_t rgb;
    std::function<Gtk::Widget*(TableView&)> clicked;
    std::function<const Gtk::Widget*(TableView&)> neighbour;  // an idle place beside it, which stays white
    std::function<std::optional<Color>()> filled;
  };
  const std::vector<Case> cases{
      {"a bound table's header", kLong, Tsid(900), amber, 0xFFC107,
       [](TableView& v) { return v.grid().headerWidget(0); }, [](TableView& v) { return v.grid().headerWidget(1); },
       [&] { return header(Tsid(900)) ? header(Tsid(900))->configs.backgroundColor : std::nullopt; }},
      // Last, so that the steps below go on from it.
      {"an input table's cell", kInput, Tsid(1011), red, 0xF44336,
       [](TableView& v) { return v.grid().cellWidget(1, 1); }, [](TableView& v) { return v.grid().cellWidget(1, 3); },
       [&] { return cellFill(1011); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableView& typedIn = *area->tableView(c.table);
    // A header is typed into once its table is selected; an input table's cell at the first click.
    if (c.table == kLong) {
      editor->add<selection::ChangeSelectedElement>(kLong);
      ASSERT_TRUE(until([&] { return typedIn.selected(); }));
      ut::iterateFrames(window, 2);
    }
    ut::click(*c.clicked(typedIn));
    ASSERT_TRUE(until([&] { return typedIn.editedCell() && typedIn.editedCell()->element() == c.typed; }));
    ASSERT_TRUE(until([&] { return editor->state().formatElementId() == c.typed; }));
    fill(c.colour);
    ASSERT_TRUE(until([&] { return c.filled() == c.colour; })) << "what is typed into was not filled";
    settle(200);
    // On screen too: the editor shows the fill under its text, its neighbour stays white.
    ASSERT_TRUE(typedIn.editedCell());
    const auto [typedLeft, typedTop] = windowPlace(*typedIn.editedCell());
    const auto [nextLeft, nextTop] = windowPlace(*c.neighbour(typedIn));
    ASSERT_GE(typedLeft, 0);
    const ut::PngPixels pixels(shot(std::string("table-typed-") + (c.table == kLong ? "header" : "cell") + "-filled"));
    ASSERT_TRUE(pixels.ok());
    EXPECT_LT(ut::contrastRatio(pixels.at(typedLeft + 12, typedTop + 8), c.rgb), 1.1) << "the typed place shows no fill";
    EXPECT_LT(ut::contrastRatio(pixels.at(nextLeft + 12, nextTop + 8), 0xFFFFFF), 1.05) << "its neighbour is shaded";
  }
  EXPECT_TRUE(toolbarVisibility(toolbarInputsFor(editor->state(), {})).showInputTableAddOptions);
  EXPECT_EQ(cellFill(1010), std::nullopt);
  EXPECT_EQ(cellFill(1012), std::nullopt);
  EXPECT_EQ(rowFill(1), std::nullopt);

  // The next cell clicked: the fill follows the click, not the cell typed before.
  ASSERT_TRUE(until([&] { return view.plan().rowSelect && view.grid().cellWidget(1, 3) != nullptr; }));
  ut::click(*view.grid().cellWidget(1, 3));
  ASSERT_TRUE(until([&] { return view.editedCell() && view.editedCell()->element() == Tsid(1012); }));
  ASSERT_TRUE(until([&] { return editor->state().formatElementId() == Tsid(1012); }));
  fill(green);
  ASSERT_TRUE(until([&] { return cellFill(1012) == green; }));
  EXPECT_EQ(cellFill(1011), red);

  // The row picked by its select column: the whole row takes the fill.
  ut::click(*view.grid().cellWidget(2, 0));
  ASSERT_TRUE(until([&] { return shown(kInput).selectedRowIndex == 2 && !editor->state().formatElementId(); }));
  fill(blue);
  EXPECT_TRUE(until([&] { return rowFill(2) == blue; })) << "the picked row was not filled";
  EXPECT_EQ(cellFill(1021), std::nullopt);
}

// A live data-view cell holding one value: what is written becomes what it holds, unless it refuses.
struct TableHeldCell final : persistence::data_sources::DataViewCell {
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(110); }
  persistence::data_sources::CellValue value() const override { return held; }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(persistence::DynamicValue v) override {
    if (refuse) return Future<void>::error(std::make_exception_ptr(std::runtime_error("the row is locked")));
    held = std::move(v);
    ++writes;
    return Future<void>::value();
  }
  persistence::DynamicValue held;
  int writes = 0;
  bool refuse = false;
};

struct TableStoredRow final : persistence::data_sources::DataViewRow {
  std::shared_ptr<persistence::data_sources::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return true; }
  std::vector<persistence::data_sources::DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return R"({"40":7})"; }
  persistence::data_sources::DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return Future<void>::value(); }
  Future<void> remove() override { return Future<void>::value(); }
};

// The long table in an instance, its first row's two cells bound to live cells: a text and a number.
class BoundTableWindow : public TableCanvasWindow {
 protected:
  BoundTableWindow() {
    FreeDocument document = model->templateDocument;
    document.artifactType = FreeDocumentArtifactType::instance;
    auto shown = model->replaceTemplate(document);
    TableElement table = static_cast<const TableElement&>(*shown.topLevelElements.find(kLong)->ptr);
    table.rows[0].dataViewRow = std::make_shared<TableStoredRow>();
    NestedElements bound;
    for (std::size_t c = 0; c < 2; ++c) {
      const Tsid id = table.rows[0].cells[c].id;
      DataViewDetails details;
      details.dmDataViewId = Tsid(30);
      details.dataViewColumnId = Tsid(110 + static_cast<std::int64_t>(c));
      details.dataViewCell = cells[c];
      details.cellKey = "k" + std::to_string(c);
      details.cellKeyPersisted = true;
      CellElement cell = table.cellMap.at(id)->copyWith(
          {.dataViewDetails = details, .type = c == 0 ? CellType::text : CellType::number});
      table.cellMap.put(id, Shared<CellElement>(cell));
      bound.put(id, Shared<CellElement>(cell));
    }
    cells[0]->held = persistence::DynamicValue(std::string("t00"));
    cells[1]->held = persistence::DynamicValue(std::int64_t{1});
    model = std::make_shared<const FormatBlocModel>(
        shown.replaceTemplateElement(std::make_shared<const TableElement>(table)).addOrReplaceExistingCellElements(bound));
  }
  void typeInto(std::size_t column, const std::string& text) {
    TableView& view = *area->tableView(kLong);
    auto* target = view.grid().cellWidget(0, column + (view.plan().rowSelect ? 1 : 0));
    ASSERT_NE(target, nullptr);
    ut::click(*target);
    ASSERT_TRUE(until([&] { return view.editedCell() != nullptr && view.editedCell()->get_mapped(); }));
    ut::activate(window);
    // A click into the text it already edits puts the caret there, as the editor has the focus.
    view.editedCell()->editor().textView().grab_focus();
    ASSERT_TRUE(until([&] { return view.editedCell()->editor().textView().has_focus(); }));
    view.editedCell()->editor().textView().get_buffer()->select_range(
        view.editedCell()->editor().textView().get_buffer()->begin(),
        view.editedCell()->editor().textView().get_buffer()->end());
    typeText(text);
    // Leaving the cell for the row's other one stores it.
    editor->add<selection::ChangeSelectedCellElement>(Tsid(100000 + 1 - static_cast<std::int64_t>(column)), 0,
                                                      1 - static_cast<std::int64_t>(column));
    settle();
  }
  std::shared_ptr<TableHeldCell> cells[2] = {std::make_shared<TableHeldCell>(), std::make_shared<TableHeldCell>()};
};

TEST_F(BoundTableWindow, ATypedBoundCellWritesItsDataViewFirstAndARefusedWriteSaysSo) {
  TableView& view = *area->tableView(kLong);
  // In an instance, the data-view table's grid scrolls and its row-select and delete columns show when selected.
  EXPECT_TRUE(view.plan().scrollable);

  typeInto(0, "Ann");
  EXPECT_EQ(cells[0]->held, persistence::DynamicValue(std::string("Ann")));
  ASSERT_TRUE(until([&] {
    const auto* c = editor->state().model().nestedOrHiddenElements.find(Tsid(100000));
    return c && c->get()->configs.quillController.value_or("").find("Ann") != std::string::npos;
  }));

  // A number cell takes the number, not its text.
  typeInto(1, "42");
  EXPECT_EQ(cells[1]->held, persistence::DynamicValue(std::int64_t{42}));

  // A data view that refuses the write: the value stays, nothing else is stored, and the user is told.
  cells[0]->refuse = true;
  const int writesBefore = cells[0]->writes;
  const auto entries = documents->changeStack().undoQueue().size();
  typeInto(0, "Bob");
  EXPECT_EQ(cells[0]->held, persistence::DynamicValue(std::string("Ann")));
  EXPECT_EQ(cells[0]->writes, writesBefore);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), entries);
  EXPECT_TRUE(until([&] { return ut::showsText(window, "An error occurred updating the value."); }));
  shot("table-bound-refused");
}

// The row's second cell bound to a date (or a date and time): selecting it opens the shared date cell's calendar over
// it, and each pick writes its data view first, then the cell's text; a refused write keeps the value and says so.
TEST_F(BoundTableWindow, ABoundDateCellOfAPresentedTableIsPickedAndEachPickWritten) {
  struct Case {
    CellType type;
    persistence::DynamicValue picked;
    std::string text;
  };
  const core::DateTime noon = core::toLocalDateTime({core::Date(2024, 3, 9), 12, 30});
  const Case cases[] = {
      {CellType::date, persistence::DynamicValue(core::Date(2024, 3, 9)), "09/03/2024"},
      {CellType::dateTime, persistence::DynamicValue(noon), "09/03/2024 12:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cellTypeText(c.type));
    const Tsid id(100001);
    cells[1]->held = persistence::DynamicValue(core::Date(2024, 3, 5));
    cells[1]->refuse = false;
    TableElement table = static_cast<const TableElement&>(*model->topLevelElements.find(kLong)->ptr);
    CellElement dated = table.cellMap.at(id)->copyWith({.type = c.type});
    table.cellMap.put(id, Shared<CellElement>(dated));
    NestedElements changed;
    changed.put(id, Shared<CellElement>(dated));
    editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(
        model->replaceTemplateElement(std::make_shared<const TableElement>(table)).addOrReplaceExistingCellElements(changed)));
    ASSERT_TRUE(until([&] { return !editor->state().selectedElementId(); }));
    settle();
    TableView& view = *area->tableView(kLong);
    ut::click(*view.grid().cellWidget(0, 1));
    ASSERT_TRUE(until([&] { return view.pickedCell() != nullptr; }));
    auto* picker = dynamic_cast<CellDateTimeWidget*>(view.pickedCell());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(view.grid().cellWidget(0, view.plan().rowSelect ? 2 : 1), view.pickedCell());
    ASSERT_TRUE(until([&] { return picker->pickerOpen() && picker->picker(); }));
    EXPECT_EQ(picker->picker()->selected().date, core::Date(2024, 3, 5));
    settle();
    if (c.type == CellType::date) shot("table-date-picker");
    const auto entries = documents->changeStack().undoQueue().size();
    picker->picker()->setInitial(noon);
    picker->picker()->pickDay(core::Date(2024, 3, 9));
    ASSERT_TRUE(until([&] { return cells[1]->held == c.picked; }));
    ASSERT_TRUE(until([&] {
      const auto* shown = editor->state().model().nestedOrHiddenElements.find(id);
      return shown && storedPlainText(shown->get()->configs.quillController) == c.text;
    }));
    settle();
    EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);

    // Refused: the value stays, nothing is stored, and the user is told.
    cells[1]->refuse = true;
    const int writes = cells[1]->writes;
    picker->picker()->pickDay(core::Date(2024, 3, 20));
    EXPECT_TRUE(until([&] { return ut::showsText(window, "An error occurred updating the value."); }));
    settle();
    EXPECT_EQ(cells[1]->held, c.picked);
    EXPECT_EQ(cells[1]->writes, writes);
    EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);
    // Another cell selected closes the calendar and shows the cell idle again.
    editor->add<selection::ChangeSelectedCellElement>(Tsid(100000), 0, 0);
    ASSERT_TRUE(until([&] { return view.pickedCell() == nullptr; }));
  }
}

}  // namespace
}  // namespace veltra::document_manager::working_area

namespace veltra::document_manager::working_area {
namespace {

using persistence::data_sources::MultipleOptionEntry;

// The long table's first row with its second cell of `type`, bound as the fixture binds it, its column described by
// `column`.
void showSecondCellAs(FixtureEditor& editor, const FormatBlocModel& model, CellType type,
                      persistence::data_sources::DataSourceColumnPtr column) {
  const Tsid id(100001);
  TableElement table = static_cast<const TableElement&>(*model.topLevelElements.find(kLong)->ptr);
  CellElement cell = table.cellMap.at(id)->copyWith({.type = type});
  cell.dataViewDetails->columnMetadata = std::move(column);
  table.cellMap.put(id, Shared<CellElement>(cell));
  NestedElements changed;
  changed.put(id, Shared<CellElement>(cell));
  editor.add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(
      model.replaceTemplateElement(std::make_shared<const TableElement>(table)).addOrReplaceExistingCellElements(changed)));
}

persistence::DynamicValue optionsHeld(CellType type, const std::vector<MultipleOptionEntry>& entries) {
  if (type == CellType::singleSelect)
    return entries.empty() ? persistence::DynamicValue() : dynamic_database_manager::optionEntryValue(entries.front());
  persistence::DynamicList list;
  for (const auto& e : entries) list.push_back(dynamic_database_manager::optionEntryValue(e));
  return persistence::DynamicValue(std::move(list));
}

// The second cell bound to a single or a multiple choice among its column's options: selecting it opens the options
// over it; a pick writes the data view first, then the cell's text, as one step that undo takes back from both; a
// pick the data view refuses keeps the value, shows the cell as it was and says so.
TEST_F(BoundTableWindow, ABoundSelectCellOfAPresentedTableIsPickedWrittenAndUndone) {
  const MultipleOptionEntry keeper{Tsid(801), "Keeper"}, back{Tsid(802), "Back"}, wing{Tsid(803), "Wing"};
  persistence::data_sources::DataSourceColumnType options;
  options.columnType = persistence::ColumnType::singleSelect;
  options.options = {keeper, back, wing};
  auto column = std::make_shared<persistence::data_sources::DataSourceColumn>(Tsid(111), Tsid(40), options, "Position");
  struct Case {
    CellType type;
    std::size_t tapped;                         // the option row tapped
    std::vector<MultipleOptionEntry> chosen;    // what the cell holds after it
    std::string text;
    std::size_t refusedTap;
  };
  const Case cases[] = {
      {CellType::singleSelect, 2, {wing}, "Wing", 1},
      {CellType::multiSelect, 1, {keeper, back}, "Keeper, Back", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cellTypeText(c.type));
    const Tsid id(100001);
    const persistence::DynamicValue before = optionsHeld(c.type, {keeper});
    cells[1]->held = before;
    cells[1]->refuse = false;
    showSecondCellAs(*editor, *model, c.type, column);
    ASSERT_TRUE(until([&] { return !editor->state().selectedElementId(); }));
    settle();
    TableView& view = *area->tableView(kLong);
    ut::click(*view.grid().cellWidget(0, 1));
    ASSERT_TRUE(until([&] { return dynamic_cast<CellSelectWidget*>(view.pickedCell()) != nullptr; }));
    auto* picker = dynamic_cast<CellSelectWidget*>(view.pickedCell());
    ASSERT_TRUE(until([&] { return picker->menuOpen(); }));
    // The picker keeps to its cell: the row under it stays in view.
    {
      const auto* slot = view.grid().cellWidget(0, view.plan().rowSelect ? 2 : 1);
      ASSERT_NE(slot, nullptr);
      EXPECT_TRUE(picker->is_ancestor(*const_cast<Gtk::Widget*>(slot)));
      EXPECT_LE(slot->get_allocated_height(), static_cast<int>(std::ceil(view.grid().style().rowHeight)));
    }
    const auto rows = picker->menuRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<std::string, bool>{"Keeper", true}));
    EXPECT_EQ(rows[2], (std::pair<std::string, bool>{"Wing", false}));
    settle();
    if (c.type == CellType::multiSelect) shot("table-select-menu");

    const auto entries = documents->changeStack().undoQueue().size();
    picker->tapOption(c.tapped);
    ASSERT_TRUE(until([&] { return cells[1]->held == optionsHeld(c.type, c.chosen); }));
    ASSERT_TRUE(until([&] {
      const auto* shown = editor->state().model().nestedOrHiddenElements.find(id);
      return shown && storedPlainText(shown->get()->configs.quillController) == c.text;
    }));
    settle();
    EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);

    // Refused: the value stays, nothing is stored, the cell shows what it holds, and the user is told.
    cells[1]->refuse = true;
    const int writes = cells[1]->writes;
    picker = dynamic_cast<CellSelectWidget*>(view.pickedCell());
    ASSERT_NE(picker, nullptr);
    if (!picker->menuOpen()) picker->openMenu();
    picker->tapOption(c.refusedTap);
    EXPECT_TRUE(until([&] { return ut::showsText(window, "An error occurred updating the value."); }));
    settle();
    EXPECT_EQ(cells[1]->held, optionsHeld(c.type, c.chosen));
    EXPECT_EQ(cells[1]->writes, writes);
    EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);
    auto* reshown = dynamic_cast<CellSelectWidget*>(view.pickedCell());
    ASSERT_NE(reshown, nullptr);
    std::vector<Tsid> held;
    for (const auto& e : c.chosen) held.push_back(e.id);
    EXPECT_EQ(reshown->selectedValues(), held);
    EXPECT_FALSE(reshown->menuOpen());

    // Undo writes the choice it replaced back into the data view.
    cells[1]->refuse = false;
    documents->requestUndo();
    ASSERT_TRUE(until([&] { return cells[1]->held == before; }));
    editor->add<selection::ChangeSelectedCellElement>(Tsid(100000), 0, 0);
    ASSERT_TRUE(until([&] { return view.pickedCell() == nullptr; }));
  }
}

// A module's column type listing two exercises to reference; the cell shows a label of what it references.
class TvExerciseType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  TvExerciseType() : DynamicArtifactForReferenceColumnType("exercises_editor", "container", "container") {}
  std::string artifactDisplayName() const override { return "Exercise"; }
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata&) override {
    return new Gtk::Label("Exercise " + container.artifactCoordinateId.toDecimal());
  }
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected, bool) override {
    return new Gtk::Label(item.name());
  }
  Future<std::vector<core::ArtifactMetadata>> artifactsCategoryItems() override {
    return Future<std::vector<core::ArtifactMetadata>>::value(items);
  }
  std::vector<core::ArtifactMetadata> items;
};

class TvExerciseSubtypes final : public core::ArtifactSubtypeResolver {
 public:
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return Future<std::optional<std::string>>::value(std::string("container"));
  }
};

Gtk::Window* tvReferenceDialog() {
  GList* all = gtk_window_list_toplevels();
  Gtk::Window* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_widget_get_name(GTK_WIDGET(w->data)) == std::string("dm_cell_reference_dialog"))
      found = static_cast<Gtk::Window*>(Glib::wrap(GTK_WIDGET(w->data)));
  g_list_free(all);
  return found;
}

Gtk::Button* tvDialogButton(Gtk::Widget& root, const std::string& name, const std::string& tooltip = {}) {
  Gtk::Button* found = nullptr;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (!found && w.get_name() == name && (tooltip.empty() || w.get_tooltip_text() == tooltip) && w.is_visible())
      found = dynamic_cast<Gtk::Button*>(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) walk(*child);
  };
  walk(root);
  return found;
}

// The bound cell references an exercise registered by its module: selected, it shows the exercise; another one
// picked in the selection dialog goes into the data view and the cell as one step that undo takes back; a write the
// data view refuses leaves the reference and the editor says so.
class BoundReferenceWindow : public BoundTableWindow {
 protected:
  BoundReferenceWindow() {
    first = run([&] { return references->createArtifactCoordinate(Tsid(61), "exercises_editor", "container", "", false); }).id;
    second = run([&] { return references->createArtifactCoordinate(Tsid(62), "exercises_editor", "container", "", false); }).id;
    type->items = {core::ArtifactMetadata(first, "Rondo", "exercises_editor", core::outlinedIcon(0xE52F)),
                   core::ArtifactMetadata(second, "Pressing", "exercises_editor", core::outlinedIcon(0xE52F))};
    locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(type, type->getLocatorInstanceName());
    locator.registerSingleton<core::ArtifactSubtypeResolver>(std::make_shared<TvExerciseSubtypes>(),
                                                             core::ArtifactSubtypeResolver::getInstanceName("exercises_editor"));
    editorLocator = &locator;
  }
  void TearDown() override {
    if (auto* left = tvReferenceDialog()) left->hide();
    BoundTableWindow::TearDown();
  }
  // Opens the dialog from the cell's edit button and adds the exercise of that name.
  void pick(CellReferenceWidget& cell, const std::string& name) {
    ASSERT_TRUE(until([&] { return cell.showsEditButton(); }));
    cell.editButton()->clicked();
    ASSERT_TRUE(until([&] { return tvReferenceDialog() && tvDialogButton(*tvReferenceDialog(), "dm_cell_reference_tile", name); }));
    ut::click(*tvDialogButton(*tvReferenceDialog(), "dm_cell_reference_tile", name));
    ut::click(*tvDialogButton(*tvReferenceDialog(), "dm_cell_reference_add"));
    ASSERT_TRUE(until([&] { return tvReferenceDialog() == nullptr; }));
  }
  std::shared_ptr<TvExerciseType> type = std::make_shared<TvExerciseType>();
  Tsid first, second;
};

TEST_F(BoundReferenceWindow, ABoundReferenceCellIsRepointedInOneStepAndARefusedWriteLeavesIt) {
  persistence::data_sources::DataSourceColumnType referencing;
  referencing.columnType = persistence::ColumnType::artifactCoordinateId;
  referencing.coordinate = persistence::data_sources::DataSourceColumnCoordinate{"exercises_editor", "container", "artifact"};
  cells[1]->held = persistence::DynamicValue(first);
  showSecondCellAs(*editor, *model,
                   CellType::artifactReference,
                   std::make_shared<persistence::data_sources::DataSourceColumn>(Tsid(111), Tsid(40), referencing, "Drill"));
  ASSERT_TRUE(until([&] { return !editor->state().selectedElementId(); }));
  settle();
  TableView& view = *area->tableView(kLong);
  ut::click(*view.grid().cellWidget(0, 1));
  ASSERT_TRUE(until([&] { return dynamic_cast<CellReferenceWidget*>(view.pickedCell()) != nullptr; }));
  auto* cell = dynamic_cast<CellReferenceWidget*>(view.pickedCell());
  ASSERT_TRUE(until([&] { return cell->shownState() == "artifact"; }));
  EXPECT_TRUE(ut::showsText(*cell, "Exercise " + first.toDecimal()));
  settle();
  shot("table-reference-cell");

  const auto entries = documents->changeStack().undoQueue().size();
  pick(*cell, "Pressing");
  ASSERT_TRUE(until([&] { return cells[1]->held == persistence::DynamicValue(second); }));
  ASSERT_TRUE(until([&] { return documents->changeStack().undoQueue().size() == entries + 1; }));
  cell = dynamic_cast<CellReferenceWidget*>(view.pickedCell());
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(until([&] { return ut::showsText(*cell, "Exercise " + second.toDecimal()); }));

  // The same exercise again changes nothing.
  pick(*cell, "Pressing");
  settle();
  EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);

  // Refused: the reference stays, no step is recorded, and the editor says so.
  cells[1]->refuse = true;
  const int writes = cells[1]->writes;
  pick(*cell, "Rondo");
  EXPECT_TRUE(until([&] { return editor->state().snackbarMessage().has_value(); }));
  settle();
  EXPECT_EQ(cells[1]->held, persistence::DynamicValue(second));
  EXPECT_EQ(cells[1]->writes, writes);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), entries + 1);

  cells[1]->refuse = false;
  documents->requestUndo();
  ASSERT_TRUE(until([&] { return cells[1]->held == persistence::DynamicValue(first); }));
}

}  // namespace
}  // namespace veltra::document_manager::working_area

namespace veltra::document_manager::working_area {
namespace {

// The first header carries a label of the user's own, so its tooltip tells the database's name beside it; the
// window makes PDFs through its export.
class ExportingHeaderWindow : public HeaderTableWindow {
 protected:
  ExportingHeaderWindow() {
    CellElement relabelled = *model->nestedOrHiddenElements.find(Tsid(900))->get();
    relabelled.overridden = true;
    NestedElements changed;
    changed.put(relabelled.id, Shared<CellElement>(relabelled));
    model = std::make_shared<const FormatBlocModel>(model->addOrReplaceExistingCellElements(changed));
    ExportPdfService::Dependencies deps;
    deps.capture = [this](std::string) {
      held = std::make_shared<platform::async::Completer<std::optional<Bytes>>>();
      return held->future();
    };
    deps.nextFrame = [] { return Future<void>::value(); };
    deps.currentProfile = [] { return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt); };
    deps.worker = std::make_shared<platform::async::Worker>("table_pdf");
    pdf = std::make_shared<ExportPdfService>(std::move(deps));
    dmLocator(locator).registerSingleton<ExportPdfService>(pdf);
    editorLocator = &locator;
  }
  Gtk::Widget* tooltipOf(Tsid column) {
    Gtk::Widget* found = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (!found && w.get_name() == "dm_table_header_tooltip:" + column.toDecimal()) found = &w;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(*area->tableView(kLong));
    return found;
  }
  std::shared_ptr<platform::async::Completer<std::optional<Bytes>>> held;
  std::shared_ptr<ExportPdfService> pdf;
};

// The relabelled header's binding names no column: its tooltip reads the name from the data view it points to.
class DatabaseNameHeaderWindow : public ExportingHeaderWindow {
 protected:
  DatabaseNameHeaderWindow() {
    CellElement relabelled = *model->nestedOrHiddenElements.find(Tsid(900))->get();
    DataViewDetails details = *relabelled.dataViewDetails;
    details.dmDataViewId = Tsid(31);
    relabelled = relabelled.copyWith({.dataViewDetails = details});
    NestedElements changed;
    changed.put(relabelled.id, Shared<CellElement>(relabelled));
    auto named = std::make_shared<chart_testing::FakeChartDataView>();
    named->tables = {std::make_shared<persistence::data_sources::PlainDataSourceTable>(
        Tsid(40), "Players", std::vector{chart_testing::chartColumn(110, "player_name", persistence::ColumnType::text)})};
    OpenDataViews views = model->dataViewsByDMDataViewId;
    views.put(Tsid(31), named);
    model = std::make_shared<const FormatBlocModel>(
        model->addOrReplaceExistingCellElements(changed).copyWith({.dataViewsByDMDataViewId = views}));
  }
};

TEST_F(DatabaseNameHeaderWindow, AHeaderWithoutTheColumnsNameReadsItWhenThePointerComes) {
  ASSERT_TRUE(until([&] { return tooltipOf(Tsid(900)) != nullptr; }));
  auto* icon = tooltipOf(Tsid(900));
  EXPECT_EQ(icon->get_tooltip_text().find("player_name"), std::string::npos) << "nothing is read before the pointer comes";
  ut::hover(*icon);
  EXPECT_TRUE(until([&] { return tooltipOf(Tsid(900))->get_tooltip_text().find("Database   player_name") != std::string::npos; }))
      << tooltipOf(Tsid(900))->get_tooltip_text();
}

TEST_F(ExportingHeaderWindow, AHeadersTooltipStaysOffThePageWhileAPdfIsMade) {
  ASSERT_TRUE(until([&] { return tooltipOf(Tsid(900)) != nullptr; }));
  EXPECT_EQ(tooltipOf(Tsid(901)), nullptr) << "a header showing its own column's name explains nothing";
  EXPECT_TRUE(tooltipOf(Tsid(900))->get_visible());
  shot("table-header-tooltip");

  auto exported = pdf->buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  ASSERT_TRUE(pdf->isExporting());
  settle();
  EXPECT_FALSE(tooltipOf(Tsid(900))->get_visible()) << "a tooltip must not reach the PDF";

  held->complete(std::nullopt);
  ASSERT_TRUE(until([&] { return exported.isCompleted(); }));
  EXPECT_TRUE(until([&] { return tooltipOf(Tsid(900))->get_visible(); }));
}

}  // namespace
}  // namespace veltra::document_manager::working_area
