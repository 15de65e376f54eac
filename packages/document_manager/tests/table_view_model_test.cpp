// What a table's view shows, without widgets: its size and action columns by selection, document kind and lock,
// the widths a column drag sends, the fills of cells, headers and action cells, the relation bar, the tooltip's
// lines and icon colours, and where the column controls float.

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>
#include <tuple>

#include "table_fixtures.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"

namespace veltra::document_manager::working_area {
namespace {

TableElement inputTable(std::int64_t rows = 2) {
  TableElement t = test_tables::grid({100, 100}, rows, 30);
  t.rect = Rect::fromLTWH(10, 20, 200, 30.0 * static_cast<double>(rows));
  return t;
}

TableElement viewTable(std::int64_t rows = 2) {
  TableElement t = inputTable(rows);
  t.dmDataViewIdField = Tsid(30);
  return t;
}

TEST(TableViewSize, SelectionDocumentKindAndReadOnlyWidenTheGrid) {
  struct Case {
    const char* label;
    TableElement table;
    bool selected, instance;
    PageExtent expected;
  };
  TableElement readOnly = viewTable();
  readOnly.configs.readOnly = true;
  TableElement dynamicRows = viewTable(8);
  dynamicRows.listing = TableListing::dynamic;
  dynamicRows.maxNumberOfVisibleRows = 3;
  TableElement empty = viewTable(0);
  empty.rect = Rect::fromLTWH(0, 0, 200, 10);
  const Case cases[] = {
      {"input table, unselected", inputTable(), false, false, {200, 60}},
      {"input table, selected: both action columns", inputTable(), true, false, {300, 60}},
      {"data-view table in a template: none", viewTable(), true, false, {200, 60}},
      {"data-view table in an instance: both", viewTable(), true, true, {300, 60}},
      {"read-only data-view table in an instance: row select only", readOnly, true, true, {250, 60}},
      {"more rows than listed: room for the bar", dynamicRows, true, false, {212, 240}},
      {"no rows: the empty line, and never under 20", empty, false, false, {200, 70}},
  };
  for (const auto& c : cases) {
    const PageExtent e = tableGridExtent(c.table, c.selected, c.instance);
    EXPECT_DOUBLE_EQ(e.width, c.expected.width) << c.label;
    EXPECT_DOUBLE_EQ(e.height, c.expected.height) << c.label;
  }
}

// The frame around a lone selected table runs along the table's view as that view lays itself out: its action
// columns, its scroll bar, its empty line and its relation bar, in a template and in an instance.
TEST(TableViewSize, TheSelectionFrameRunsAlongWhatTheTableDraws) {
  struct Case {
    const char* label;
    TableElement table;
    bool presentation, related;
  };
  TableElement readOnly = viewTable();
  readOnly.configs.readOnly = true;
  TableElement dynamicRows = viewTable(8);
  dynamicRows.listing = TableListing::dynamic;
  dynamicRows.maxNumberOfVisibleRows = 3;
  TableElement dynamicInput = inputTable(8);
  dynamicInput.listing = TableListing::dynamic;
  dynamicInput.maxNumberOfVisibleRows = 3;
  // Elements are never under 20 x 20: an empty table keeps a header's height.
  TableElement emptyView = viewTable(0), emptyInput = inputTable(0);
  emptyView.rect = emptyInput.rect = Rect::fromLTWH(10, 20, 200, 30);
  const Case cases[] = {
      {"input table", inputTable(), false, false},
      {"data-view table in a template", viewTable(), false, false},
      {"data-view table in an instance", viewTable(), true, false},
      {"read-only data-view table in an instance", readOnly, true, false},
      {"more rows than listed, in an instance", dynamicRows, true, false},
      {"more rows than listed, in a template", dynamicRows, false, false},
      {"input table listing fewer than it holds", dynamicInput, false, false},
      {"no rows", emptyView, false, false},
      {"no rows, with its relation bar", emptyInput, false, true},
      {"related table in an instance", viewTable(), true, true},
  };
  for (const auto& c : cases) {
    const PageExtent drawn = tableGridExtent(c.table, true, c.presentation);
    const PageExtent frame = selectionFrameExtent(c.table.rect, tableFrameExtras(c.table, c.presentation, c.related));
    EXPECT_DOUBLE_EQ(frame.width, drawn.width + 2 * kTableFrame) << c.label;
    EXPECT_DOUBLE_EQ(frame.height, drawn.height + (c.related ? kRelationBarHeight : 0) + 2 * kTableFrame) << c.label;
  }
  // A read-only table presented has its row-select column only: 50 wider, not 100.
  EXPECT_DOUBLE_EQ(selectionFrameExtent(readOnly.rect, tableFrameExtras(readOnly, true, false)).width, 274);
  EXPECT_DOUBLE_EQ(selectionFrameExtent(readOnly.rect, tableFrameExtras(readOnly, false, false)).width, 224);
}

// A page is printed as drawn: every row a page leaves out, past its foot or past what a listing shows at once, is
// counted, and the rows counted as drawn lie whole above the note that says so.
TEST(TableViewRowsOnPage, RowsPastThePageOrTheListingAreCountedAndTheNoteStandsClear) {
  constexpr double kPage = 1000;
  struct Case {
    const char* label;
    TableElement table;
    std::size_t leftOut;
    std::optional<double> noteTop;  // none: no note
    std::size_t placeholdersLeftOut;  // the same rows in a template
    bool byListing = false;           // the note names the listing as the cause, not the page
  };
  auto at = [](TableElement t, double top) {
    t.rect = Rect::fromLTWH(10, top, t.rect.width(), t.rect.height());
    return t;
  };
  TableElement listed = at(viewTable(40), 100);
  listed.listing = TableListing::dynamic;
  listed.maxNumberOfVisibleRows = 10;
  listed.rect = Rect::fromLTWH(10, 100, 200, 11 * 30);
  TableElement listedLow = listed;
  listedLow.rect = Rect::fromLTWH(10, kPage - 11 * 30 - 5, 200, 11 * 30);
  const Case cases[] = {
      {"ten rows well inside", at(inputTable(10), 100), 0, std::nullopt, 0},
      {"thirty rows ending on the page's foot", at(inputTable(30), 100), 0, std::nullopt, 0},
      {"thirty-one rows: one past the foot and one under the note", at(inputTable(31), 100), 2, kPage - 22, 2},
      {"forty rows hanging far past the foot", at(inputTable(40), 100), 11, kPage - 22, 11},
      {"a table below the page's foot shows none", at(inputTable(3), 1100), 3, kPage - 22, 3},
      {"ten of forty listed, room under the table", listed, 30, 100 + 11 * 30, 0, true},
      {"ten of forty listed, the note over its last row (a template's ten fit)", listedLow, 31, kPage - 22, 0},
      {"no rows, nothing to leave out", at(inputTable(0), 100), 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const RowsOnPage rows = rowsOnPage(c.table, kPage);
    EXPECT_EQ(rows.rows, c.table.rows.size()) << c.label;
    // A template's placeholder rows count only as far as the table shows them.
    const RowsOnPage placeholders = rowsOnPage(c.table, kPage, true);
    EXPECT_EQ(placeholders.rows, std::min<std::size_t>(c.table.rows.size(), c.table.numVisibleRows())) << c.label;
    EXPECT_EQ(placeholders.leftOut(), c.placeholdersLeftOut) << c.label;
    EXPECT_EQ(rows.leftOut(), c.leftOut) << c.label;
    if (!c.noteTop) continue;
    EXPECT_EQ(rows.byListing, c.byListing) << c.label;
    EXPECT_EQ(rows.shown, c.table.numVisibleRows()) << c.label;
    EXPECT_NEAR(rows.noteTop, *c.noteTop, 1e-6) << c.label;
    EXPECT_LE(rows.noteTop + kLeftOutNoteHeight, kPage) << c.label << ": the note lies on the page";
    // The last row counted drawn ends above the note, the next one does not.
    const double shown = static_cast<double>(c.table.numVisibleRows());
    const double header = c.table.dmDataViewId() ? c.table.heightForGridTable() - c.table.lineHeight() * shown : 0;
    const double row = (c.table.rect.height() - header) / shown;
    const double bottomOfDrawn = c.table.rect.top + header + row * static_cast<double>(rows.drawn);
    if (rows.drawn > 0) EXPECT_LE(bottomOfDrawn, rows.noteTop + 1e-6) << c.label;
    if (rows.drawn < static_cast<std::size_t>(shown))
      EXPECT_GT(bottomOfDrawn + row, rows.noteTop) << c.label << ": one more row would reach under the note";
    // The table's drawing stops where its last whole row ends, only when the page cuts it: nothing of it hangs past
    // the sheet or lies under the note, and a table the page holds whole is drawn whole.
    const bool atTheFoot = rows.noteTop < c.table.rect.bottom;
    EXPECT_EQ(rows.drawnBottom.has_value(), atTheFoot) << c.label;
    if (!rows.drawnBottom) continue;
    EXPECT_NEAR(*rows.drawnBottom, bottomOfDrawn, 1e-6) << c.label;
    EXPECT_LE(*rows.drawnBottom, std::max(rows.noteTop, c.table.rect.top)) << c.label;
  }
  // Without a note nothing is cut.
  for (const auto& c : cases)
    if (!c.noteTop) EXPECT_FALSE(rowsOnPage(c.table, kPage).drawnBottom) << c.label;
}

TEST(TableViewRowsOnPage, TheNoteCountsInTheUsersLanguage) {
  const struct {
    std::size_t rows, drawn;
    bool byListing;
    bool portuguese;
    const char* text;
  } cases[] = {
      {40, 29, false, false, "11 of 40 rows do not fit on the page"},
      {40, 39, false, false, "1 of 40 rows does not fit on the page"},
      {1, 0, false, false, "1 of 1 row does not fit on the page"},
      {40, 29, false, true, "11 de 40 linhas não cabem na página"},
      {40, 39, false, true, "1 de 40 linhas não cabe na página"},
      // What the listing leaves out is told by its own bound, the page having room.
      {48, 5, true, false, "43 of 48 rows are not shown: the table shows at most 5"},
      {6, 5, true, false, "1 of 6 rows is not shown: the table shows at most 5"},
      {48, 5, true, true, "43 de 48 linhas não são mostradas: a tabela mostra no máximo 5"},
      {6, 5, true, true, "1 de 6 linhas não é mostrada: a tabela mostra no máximo 5"},
  };
  for (const auto& c : cases) {
    RowsOnPage rows;
    rows.rows = c.rows;
    rows.drawn = c.drawn;
    rows.byListing = c.byListing;
    rows.shown = 5;
    EXPECT_EQ(leftOutNoteText(rows, c.portuguese), c.text);
  }
}

TEST(TableViewGrid, ActionColumnsTitlesAndMovability) {
  NestedElements nested;
  CellElement header = CellElement::init({.id = Tsid(900), .configs = GeneralConfigs::tableCells(false, "Name")});
  nested.put(header.id, Shared<CellElement>(header));
  CellElement gone = CellElement::init(
      {.id = Tsid(901), .configs = GeneralConfigs::tableCells(false, "Age"), .readOnlyReason = ReadOnlyReason::missingColumn});
  nested.put(gone.id, Shared<CellElement>(gone));

  const GridPlan view = gridPlanOf(viewTable(), nested, {.selected = true, .rowActions = false, .isTemplate = true});
  EXPECT_EQ(view.fields(), (std::vector<std::string>{Tsid(900).toString(), Tsid(901).toString()}));
  EXPECT_EQ(view.columns[0].title, "Name");
  EXPECT_TRUE(view.columns[0].movable);
  // A column deleted from its source neither moves nor hides why: its header explains.
  EXPECT_FALSE(view.columns[1].movable);
  EXPECT_TRUE(view.columns[1].databaseTooltip);
  EXPECT_FALSE(view.scrollable);
  EXPECT_GT(view.headerHeight, 0);

  const GridPlan input = gridPlanOf(inputTable(), {}, {.selected = true, .rowActions = true, .isTemplate = true});
  EXPECT_EQ(input.fields().front(), "rowSelect");
  EXPECT_EQ(input.fields().back(), "delete");
  EXPECT_EQ(input.columns[1].title, "Column 2");
  EXPECT_DOUBLE_EQ(input.headerHeight, 0);

  // The last row of an input table takes the table with it: no delete column while the layout is locked.
  const GridPlan locked =
      gridPlanOf(inputTable(1), {}, {.selected = true, .rowActions = true, .isTemplate = false, .layoutLocked = true});
  EXPECT_TRUE(locked.rowSelect);
  EXPECT_FALSE(locked.deleteColumn);
  const GridPlan twoRows =
      gridPlanOf(inputTable(2), {}, {.selected = true, .rowActions = true, .isTemplate = false, .layoutLocked = true});
  EXPECT_TRUE(twoRows.deleteColumn);
}

TEST(TableViewGrid, ResizedWidthsAreScaledRoundedAndSentOnlyWhenTheyChange) {
  const Tsid a(900), b(901);
  struct Case {
    const char* label;
    WidthMap grid;
    std::optional<WidthMap> expected;
  };
  const WidthMap stored{{a, 100}, {b, 100}};
  const Case cases[] = {
      {"a drag that keeps the sum", {{a, 130.4}, {b, 69.6}}, WidthMap{{a, 130}, {b, 70}}},
      {"rounds to the stored widths: nothing", {{a, 100.3}, {b, 99.7}}, std::nullopt},
      {"off the rect by more than 0.5: scaled to fill it", {{a, 150}, {b, 100}}, WidthMap{{a, 120}, {b, 80}}},
      {"off by half a pixel only: not scaled", {{a, 120.25}, {b, 80.25}}, WidthMap{{a, 120}, {b, 80}}},
  };
  for (const auto& c : cases) EXPECT_EQ(widthsToSend(c.grid, 200, stored), c.expected) << c.label;
}

TEST(TableViewLooks, FillsAndLinesOfCellsHeadersAndActionCells) {
  const Color white(0xFFFFFFFF), rule(0xFF00FF00), own(0xFF336699), rowColour(0xFFEEEEEE);
  EXPECT_EQ(darkened(std::nullopt), Color(0xFFE6E6E6));
  EXPECT_EQ(darkened(Color(0xFF000000)), Color(0xFF000000));
  struct Case {
    const char* label;
    DataCellFacts facts;
    CellLook expected;
  };
  const Case cases[] = {
      {"a matched rule's colour wins over the cell's and the row's",
       {.matchedBackground = rule, .cellBackground = own, .rowBackground = rowColour}, {rule, CellBorder::right}},
      {"the cell's own colour over the row's", {.cellBackground = own, .rowBackground = rowColour}, {own, CellBorder::right}},
      {"no colour: no fill and no line", {}, {std::nullopt, CellBorder::none}},
      {"a missing column in a template shows the error colour", {.cellBackground = own, .missing = true},
       {kThemeError, CellBorder::right}},
      {"a missing column in an instance keeps its colour", {.cellBackground = own, .isTemplate = false, .missing = true},
       {own, CellBorder::right}},
      {"a hovered row darkens the cell's colour", {.cellBackground = white, .rowHovered = true},
       {darkened(white), CellBorder::right}},
      {"a hovered row without colours darkens the table's", {.tableBackground = own, .rowHovered = true},
       {darkened(own), CellBorder::right}},
      {"the selected row's cells", {.inSelectedRow = true}, {std::nullopt, CellBorder::topBottomRight}},
      {"the selected cell", {.cellBackground = own, .selectedCell = true}, {own, CellBorder::all}},
      {"a picked row darkens even the selected cell", {.cellBackground = own, .selectedCell = true, .inSelectedRow = true},
       {darkened(own), CellBorder::all}},
  };
  for (const auto& c : cases) {
    const CellLook look = dataCellLook(c.facts);
    EXPECT_EQ(look.fill, c.expected.fill) << c.label;
    EXPECT_EQ(look.border, c.expected.border) << c.label;
  }
  // Headers: hovered ones darken the fallback, the selected one keeps its colour and gets the frame.
  EXPECT_EQ(headerLook({.tableBackground = own, .hovered = true}).fill, darkened(own));
  EXPECT_EQ(headerLook({.tableBackground = own, .selected = true, .hovered = true}).fill, std::nullopt);
  EXPECT_EQ(headerLook({.selected = true}).border, CellBorder::all);
  EXPECT_EQ(headerLook({.isTemplate = true, .missing = true}).fill, kThemeError);
  // Action cells fill only while their row is hovered or picked.
  EXPECT_EQ(actionCellLook(std::nullopt, std::nullopt, false, false).fill, std::nullopt);
  EXPECT_EQ(actionCellLook(rowColour, own, true, false).fill, darkened(rowColour));
  EXPECT_EQ(actionCellLook(std::nullopt, own, false, true).border, CellBorder::topBottom);
}

TEST(TableViewRows, RowColoursAndTheUnsavedLastRow) {
  TableElement t = inputTable(3);
  t.configs.backgroundColor = Color(0xFFFFFFFF);
  GeneralConfigs rowConfigs = GeneralConfigs::tableCells(false);
  rowConfigs.backgroundColor = Color(0xFF336699);
  t.rows[1].configs = rowConfigs;
  EXPECT_EQ(rowColour(t, 0, std::nullopt, std::nullopt), Color(0xFFFFFFFF));
  EXPECT_EQ(rowColour(t, 1, std::nullopt, std::nullopt), Color(0xFF336699));
  EXPECT_EQ(rowColour(t, 1, 1, std::nullopt), darkened(Color(0xFF336699)));
  EXPECT_EQ(rowColour(t, 0, std::nullopt, 0), darkened(Color(0xFFFFFFFF)));
  EXPECT_EQ(rowColour(t, 9, 9, 9), Color(0xFFFFFFFF));
  // An input table's rows have no data-view row: every delete button works.
  EXPECT_FALSE(deleteDisabled(t, 2));
}

TEST(TableViewRelationBar, ShownForAGroupWithASelectedMemberAndWordedByWhatIsKnown) {
  TableElement a = viewTable(), b = viewTable(), lone = viewTable();
  a.id = Tsid(1);
  b.id = Tsid(2);
  lone.id = Tsid(3);
  for (auto* t : {&a, &b}) {
    t->relationGroupId = Tsid(77);
    t->relationIndicatorColorIndex = 3;
  }
  lone.relationIndicatorColorIndex = 3;
  lone.relationGroupId = Tsid(78);
  TopLevelElements elements;
  for (const auto& t : {a, b, lone}) elements.put(t.id, Shared<TemplateElement>(std::make_shared<const TableElement>(t)));
  EXPECT_TRUE(relationBarShown(a, elements, {Tsid(2)}));
  EXPECT_FALSE(relationBarShown(a, elements, {Tsid(3)}));
  EXPECT_FALSE(relationBarShown(lone, elements, {Tsid(3)}));

  EXPECT_EQ(relationColor(15), relationColor(0));
  EXPECT_EQ(relationColor(-1), relationColor(14));
  EXPECT_EQ(relationColor(10), Color(0xFFC30000));
  const auto full = relationBarText("Squad", "Players", false);
  EXPECT_EQ(full.name, "Squad");
  EXPECT_EQ(full.rest, ": Players - Related table");
  EXPECT_EQ(relationBarText(std::nullopt, "Players", false).rest, "Related table");
  EXPECT_EQ(relationBarText("Squad", std::nullopt, true).rest, "The relation to this table no longer exists.");
  EXPECT_FALSE(relationBarText("Squad", std::nullopt, true).name.has_value());
  // In Portuguese, every text of the bar and of the table's controls.
  EXPECT_EQ(relationBarText("Squad", "Players", false, true).rest, ": Players - Tabela relacionada");
  EXPECT_EQ(relationBarText("Squad", std::nullopt, true, true).rest, "Já não existe relação para esta tabela.");
  const auto& english = tableControlTexts(false);
  const auto& portuguese = tableControlTexts(true);
  EXPECT_EQ(english.deleteColumn, "Delete column");
  EXPECT_EQ(portuguese.deleteColumn, "Eliminar coluna");
  EXPECT_EQ(portuguese.selectColumn, "Selecionar coluna");
  EXPECT_EQ(portuguese.noData, "Sem dados");
  for (const auto* texts : {&english, &portuguese})
    for (const std::string* text : {&texts->deleteColumn, &texts->selectColumn, &texts->noData})
      EXPECT_FALSE(text->empty());
}

// The plain text of tooltip markup, and the foreground (0xRRGGBB) and its alpha (percent) at a byte of it.
struct ParsedMarkup {
  std::string text;
  std::vector<std::tuple<int, int, std::uint32_t, int>> colours;  // start, end, colour, alpha
  std::pair<std::uint32_t, int> at(std::size_t index) const {
    std::pair<std::uint32_t, int> out{0, 100};
    for (const auto& [start, end, colour, alpha] : colours)
      if (static_cast<int>(index) >= start && static_cast<int>(index) < end) out = {colour, alpha};
    return out;
  }
};
ParsedMarkup parseMarkup(const std::string& markup) {
  ParsedMarkup out;
  PangoAttrList* attributes = nullptr;
  char* text = nullptr;
  if (!pango_parse_markup(markup.c_str(), -1, 0, &attributes, &text, nullptr, nullptr)) return out;
  out.text = text;
  g_free(text);
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
  do {
    int start = 0, end = 0;
    pango_attr_iterator_range(it, &start, &end);
    auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND));
    auto* alpha = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND_ALPHA));
    if (fg) {
      const std::uint32_t rgb = (fg->color.red >> 8) << 16 | (fg->color.green >> 8) << 8 | (fg->color.blue >> 8);
      out.colours.emplace_back(start, end, rgb, alpha ? static_cast<int>(std::lround(alpha->value * 100.0 / 65535)) : 100);
    }
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  pango_attr_list_unref(attributes);
  return out;
}

TEST(TableViewTooltip, TheMarkupEscapesTheUsersTextsAndGivesEachLineItsTone) {
  const core::ColorScheme& scheme = core::lightColorScheme();
  const auto rgb = [](core::Color c) { return c.value & 0xFFFFFFu; };
  const auto database = parseMarkup(databaseTooltipMarkup(databaseTooltip(true, "a<b>", "Age & years", {}), scheme));
  ASSERT_EQ(database.text, "The column has been deleted from the data source\n\nDatabase   a<b>\n\nTable   Age & years");
  struct Case {
    std::string part;
    std::uint32_t colour;
    int alpha;
  };
  for (const auto& c : {Case{"The column", rgb(scheme.error), 100}, Case{"Database", rgb(scheme.outline), 65},
                        Case{"a<b>", rgb(scheme.onSurfaceVariantOrOnSurface()), 75}, Case{"Table", rgb(scheme.outline), 65},
                        Case{"Age & years", rgb(scheme.onSurface), 100}}) {
    const auto where = database.text.find(c.part);
    ASSERT_NE(where, std::string::npos) << c.part;
    EXPECT_EQ(database.at(where), std::make_pair(c.colour, c.alpha)) << c.part;
  }
  const auto diagnostics = parseMarkup(diagnosticsTooltipMarkup("Rule 1 is not applied: \"<x>\" & more.", scheme));
  EXPECT_EQ(diagnostics.text, "Rule 1 is not applied: \"<x>\" & more.");
  EXPECT_EQ(diagnostics.at(0), std::make_pair(rgb(scheme.onSurfaceVariantOrOnSurface()), 100));
}

TEST(TableViewTooltip, LinesByModeAndIconsVisibleOnTheirBackground) {
  flows::SemanticError e1, e2;
  e1.message = "Unknown name X.";
  e2.message = "Unknown name X.";
  const std::vector<CfDiagnostic> two{{1, CfFailureKind::formulaMissing, {}}, {3, CfFailureKind::engineError, {e1, e2}}};
  EXPECT_EQ(diagnosticsTooltip(false, two),
            "Rule 1 is not applied: its formula cannot be found.\n\nRule 3 is not applied: Unknown name X.");
  EXPECT_EQ(diagnosticsTooltip(false, {}), "The column has been deleted from the data source");
  EXPECT_EQ(diagnosticsTooltip(true, {{2, CfFailureKind::notTrueOrFalse, {}}}),
            "The column has been deleted from the data source\n\nRule 2 is not applied: its formula does not result in "
            "true/false.");

  std::string text;
  for (const auto& line : databaseTooltip(true, "age", "Age (years)", {})) text += line.text;
  EXPECT_EQ(text, "The column has been deleted from the data source\n\nDatabase   age\n\nTable   Age (years)");
  EXPECT_THROW(databaseTooltip(false, "age", "Age", two), std::logic_error);
  // In Portuguese, every kind of reason and the database lines.
  const std::vector<CfDiagnostic> everyKind{{1, CfFailureKind::formulaMissing, {}},
                                            {2, CfFailureKind::formulaUnparseable, {}},
                                            {3, CfFailureKind::unreadableInput, {}},
                                            {4, CfFailureKind::invalidRuleValue, {}},
                                            {5, CfFailureKind::notTrueOrFalse, {}},
                                            {6, CfFailureKind::evaluationFailed, {}},
                                            {7, CfFailureKind::comparisonNotOffered, {}}};
  EXPECT_EQ(diagnosticsTooltip(true, everyKind, true),
            "A coluna foi eliminada da fonte de dados\n\n"
            "A regra 1 não é aplicada: a sua fórmula não foi encontrada.\n\n"
            "A regra 2 não é aplicada: a sua fórmula tem um erro de sintaxe.\n\n"
            "A regra 3 não é aplicada: não foi possível ler o conteúdo da célula.\n\n"
            "A regra 4 não é aplicada: um valor guardado na regra não é válido para o seu tipo.\n\n"
            "A regra 5 não é aplicada: a sua fórmula não resulta em verdadeiro/falso.\n\n"
            "A regra 6 não é aplicada: não foi possível avaliá-la.\n\n"
            "A regra 7 não é aplicada: a comparação da regra não é compatível com o tipo da caixa.");
  EXPECT_EQ(diagnosticsTooltip(false, {}, true), "A coluna foi eliminada da fonte de dados");
  text.clear();
  for (const auto& line : databaseTooltip(false, "idade", "Idade (anos)", {}, true)) text += line.text;
  EXPECT_EQ(text, "Base de dados   idade\n\nTabela   Idade (anos)");

  // The icon starts half-transparent; too faint on its circle, it is moved most of the way to black on a light
  // cell and to white on a dark one. A translucent cell colour is resolved over white first.
  const auto onWhite = tooltipColours(Color(0xFFFFFFFF), false);
  EXPECT_LT(onWhite.icon.red(), 0x10);
  const auto onDark = tooltipColours(Color(0xFF101010), false);
  EXPECT_GT(onDark.icon.red(), 0xE0);
  const auto onHalf = tooltipColours(Color(0x80000000), false);
  EXPECT_EQ(onHalf.circle.alpha(), 0xFF);
  EXPECT_NEAR(onHalf.circle.red(), 127, 1);
  EXPECT_EQ(tooltipColours(std::nullopt, true).circle, kThemeError);
  // Without a cell colour the circle takes the theme's highest surface container; a missing column in a template
  // takes the theme's error colours, in the light and the dark theme alike.
  for (const core::ColorScheme* scheme : {&core::lightColorScheme(), &core::darkColorScheme()}) {
    const auto plain = tooltipColours(std::nullopt, false, *scheme);
    EXPECT_EQ(plain.circle, scheme->surfaceContainerHighest);
    EXPECT_EQ(plain.icon.alpha(), 128) << "the icon starts half-transparent";
    const auto missing = tooltipColours(std::nullopt, true, *scheme);
    EXPECT_EQ(missing.circle, scheme->error);
    EXPECT_EQ(missing.icon, scheme->onError);
  }
}

TEST(TableViewReadWarning, SitsNearTheHeadersRightEndBelowTheOutline) {
  const Point at = readWarningPlace({50, 120, 80}, 2, 30);
  EXPECT_DOUBLE_EQ(at.x, 2 + 250 - 22);
  EXPECT_DOUBLE_EQ(at.y, 30 + 4 + 4);
}

TEST(TableViewColumnControls, FloatOverTheSelectedColumnOfAnInputTable) {
  TableElement t = inputTable();
  t.headersWidths = {{Tsid(900), 120}, {Tsid(901), 80}};
  t.selectedColumnIndex = 1;
  const Rect place = Rect::fromLTWH(100, 200, 200, 60);
  const auto controls = columnControlsPlace(t, place, false);
  ASSERT_TRUE(controls.has_value());
  // Column left = 100 + 120 + 32; centred on its 80: 252 + 40 - 15; above the table: 200 + 32 - 64.
  EXPECT_DOUBLE_EQ(controls->box.left, 277);
  EXPECT_DOUBLE_EQ(controls->box.top, 168);
  EXPECT_DOUBLE_EQ(controls->box.width(), 30);
  EXPECT_DOUBLE_EQ(controls->column.left, 252);
  EXPECT_DOUBLE_EQ(controls->column.width(), 80);
  EXPECT_DOUBLE_EQ(controls->column.height(), 60);
  EXPECT_FALSE(columnControlsPlace(t, place, true).has_value());
  TableElement noColumn = t;
  noColumn.selectedColumnIndex.reset();
  EXPECT_FALSE(columnControlsPlace(noColumn, place, false).has_value());
  TableElement bound = t;
  bound.dmDataViewIdField = Tsid(30);
  EXPECT_FALSE(columnControlsPlace(bound, place, false).has_value());
}

}  // namespace
}  // namespace veltra::document_manager::working_area
