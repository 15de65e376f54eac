// Which floating menus a selection gets, with which entries in which order, and where they float: one A4 page
// with an input table, a bound table, boxes of every kind and the cells of two data rows (one of them a column of
// several values), shown while editing, presenting and presenting a locked instance.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart_test_support.h"
#include "free_document_test_service.h"
#include "table_fixtures.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"
#include "veltra/document_manager/free_document/working_area/floating_menus.h"

namespace veltra::document_manager::working_area {
namespace {

using E = EditTypes;
namespace fds = persistence::data_sources;

const Tsid kInputTable(1), kBoundTable(2), kTextBox(3), kNumberBox(4), kFormula(5), kValueA(6), kValueB(7),
    kHeader(8), kRowCellA(9), kRowCellB(10), kNamed(11), kReferenceCell(12);
const Tsid kValuesView(30), kRowView(31), kSource(20), kRoot(90);

enum class Mode { editing, presenting, lockedInstance };

struct Page {
  // `valueColumnAllows`: how many values the multi-value column takes (its header's column); `related` how many
  // of its value cells lie on the page; `grouped` whether the first value cell is grouped.
  std::optional<std::int64_t> valueColumnAllows = 5;
  int related = 2;
  bool grouped = false;
  std::optional<ReadOnlyReason> boundTableReason{};
  bool rowViewReadOnly = false;
  bool liveViews = true;
};

std::shared_ptr<CellElement> cell(Tsid id, Rect rect, CellType type = CellType::text) {
  return std::make_shared<CellElement>(CellElement::init({.containerId = kRoot, .id = id, .rect = rect, .type = type}));
}

DataViewDetails bound(Tsid view, Tsid column, std::optional<std::int64_t> index = std::nullopt) {
  DataViewDetails d;
  d.dmDataViewId = view;
  d.dataViewColumnId = column;
  d.multiValueIndex = index;
  return d;
}

std::shared_ptr<const FormatBlocModel> pageModel(const Page& p, Mode mode) {
  FreeDocument d = testing::a4TestTemplate(Tsid(1), Tsid(78), kRoot, {true});
  d.logicalPixelsSize = d.computedLogicalPixelsSize();
  if (mode == Mode::lockedInstance) {
    d.locked = true;
    d.artifactType = FreeDocumentArtifactType::instance;
  }
  DMDataSource source;
  source.id = kSource;
  source.name = "Squad";
  source.mainTable = Tsid(40);
  source.tables = {Tsid(40)};
  d = d.addOrUpdateDMDataSource(source);
  for (Tsid id : {kValuesView, kRowView}) {
    DMDataView view;
    view.id = id;
    view.dmDataSourceId = kSource;
    view.selectedColumns.put(Tsid(40), {Tsid(110), Tsid(111)});
    view.dataViewMetadata.readOnly = id == kRowView && p.rowViewReadOnly;
    d = d.addOrUpdateDMDataView(view);
  }

  TopLevelElements top;
  NestedElements nested;
  auto put = [&](std::shared_ptr<const TemplateElement> e) { top.put(e->id, Shared<TemplateElement>(e)); };
  auto input = std::make_shared<TableElement>(test_tables::grid({150, 150}, 3));
  input->id = kInputTable;
  input->rect = Rect::fromLTWH(40, 600, 300, 90);
  put(input);
  auto table = std::make_shared<TableElement>(test_tables::grid({150, 150}, 3));
  table->id = kBoundTable;
  table->rect = Rect::fromLTWH(400, 600, 300, 90);
  table->dmDataViewIdField = kValuesView;
  table->readOnlyReason = p.boundTableReason;
  table->listing = TableListing::dynamic;
  put(table);
  put(cell(kTextBox, Rect::fromLTWH(100, 100, 120, 40)));
  put(cell(kNumberBox, Rect::fromLTWH(300, 100, 120, 40), CellType::number));
  auto formula = cell(kFormula, Rect::fromLTWH(500, 100, 120, 40));
  formula->metadata = JsonObject(nlohmann::ordered_json{{"artifactType", "formula"}});
  artifacts_references::ArtifactReferenceDto reference;
  reference.destinationArtifactCoordinateId = Tsid(700);
  formula->reference = reference;
  put(formula);
  auto named = cell(kNamed, Rect::fromLTWH(100, 900, 120, 40));
  named->referenceName = "Total";
  put(named);

  // The multi-value column of the values view: a header that says how many values the column takes, and its cells.
  auto header = cell(kHeader, Rect::fromLTWH(100, 200, 120, 30));
  header->dataViewDetails = bound(kValuesView, Tsid(110));
  header->dataViewDetails->isHeader = true;
  header->dataViewDetails->columnMetadata = std::make_shared<const fds::DataSourceColumn>(
      Tsid(110), Tsid(40), fds::DataSourceColumnType{}, "Goals", true, p.valueColumnAllows);
  nested.put(kHeader, Shared<CellElement>(header));
  for (int i = 0; i < p.related; ++i) {
    auto value = cell(i == 0 ? kValueA : kValueB, Rect::fromLTWH(100 + 130.0 * i, 240, 120, 40));
    value->dataViewDetails = bound(kValuesView, Tsid(110), i);
    value->headerId = kHeader;
    if (i == 0 && p.grouped) value->groupedCellsIds = std::vector<Tsid>{kValueB};
    put(value);
  }
  auto reference2 = cell(kReferenceCell, Rect::fromLTWH(500, 240, 120, 40), CellType::artifactReference);
  reference2->dataViewDetails = bound(kValuesView, Tsid(111));
  reference2->reference = reference;
  put(reference2);
  // The row view: two plain cells, its whole data row.
  auto rowA = cell(kRowCellA, Rect::fromLTWH(100, 400, 120, 40));
  rowA->dataViewDetails = bound(kRowView, Tsid(110));
  put(rowA);
  auto rowB = cell(kRowCellB, Rect::fromLTWH(300, 420, 120, 40));
  rowB->dataViewDetails = bound(kRowView, Tsid(111));
  put(rowB);

  OpenDataViews views;
  if (p.liveViews)
    for (Tsid id : {kValuesView, kRowView}) views.put(id, std::make_shared<chart_testing::FakeChartDataView>());
  ElementContainer root;
  root.id = kRoot;
  root.childObjects = top.keys();
  OrderedMap<ElementContainer> containers;
  containers.put(kRoot, root);
  return std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration(nested, containers, views, root.childObjects, kRoot, d, top));
}

TemplateFormatState stateOf(const Page& p, Mode mode, std::vector<Tsid> selected) {
  auto model = pageModel(p, mode);
  TemplateFormatEditing args;
  args.selectedElementIds = std::move(selected);
  args.gridEnabled = false;
  return mode == Mode::editing ? TemplateFormatState::formatting(model, args)
                               : TemplateFormatState::presentation(model, {}, std::nullopt, args);
}

std::vector<FloatingMenuPlan> menusOf(const TemplateFormatState& state) {
  return floatingMenusOf(state, state.model().topLevelElements, extentsOf(state.model().pages), CanvasGrid{});
}

struct MenuCase {
  const char* label;
  Page page;
  Mode mode;
  std::vector<Tsid> selected;
  // Each menu shown, by kind, with its entries in order.
  std::vector<std::pair<FloatingMenuKind, std::vector<E>>> menus;
};

TEST(FloatingMenus, EachSelectionGetsItsMenusWithTheirEntriesInOrder) {
  using K = FloatingMenuKind;
  const Page plain;
  Page sourceGone;
  sourceGone.boundTableReason = ReadOnlyReason::missingTable;
  Page full;
  full.valueColumnAllows = 2;
  Page unlimited;
  unlimited.valueColumnAllows = std::nullopt;
  Page groupedValues;
  groupedValues.grouped = true;
  Page alone;
  alone.related = 1;
  Page choosable;
  choosable.rowViewReadOnly = true;
  Page noLiveViews;
  noLiveViews.liveViews = false;

  const std::vector<MenuCase> cases{
      {"input table alone", plain, Mode::editing, {kInputTable}, {{K::table, {E::conditionalFormatting}}}},
      {"bound table whose source table went",
       sourceGone,
       Mode::editing,
       {kBoundTable},
       {{K::table, {E::dataViewName, E::tableDeleted, E::filters, E::edit, E::conditionalFormatting, E::remove}}}},
      {"bound table in presentation",
       plain,
       Mode::presenting,
       {kBoundTable},
       {{K::table, {E::dataViewName, E::filters, E::conditionalFormatting}}}},
      {"bound table without its live view",
       noLiveViews,
       Mode::editing,
       {kBoundTable},
       {{K::table, {E::filters, E::edit, E::conditionalFormatting, E::remove}}}},
      {"table of a locked instance", plain, Mode::lockedInstance, {kInputTable}, {}},
      {"plain text box: named, no value-box menu",
       plain,
       Mode::editing,
       {kTextBox},
       {{K::formulaCell, {E::staticReferenceName, E::contentType, E::conditionalFormatting}}}},
      {"number box", plain, Mode::editing, {kNumberBox}, {{K::valueBox, {E::contentType, E::conditionalFormatting}}}},
      {"number box of a locked instance", plain, Mode::lockedInstance, {kNumberBox}, {}},
      {"formula cell: one bar",
       plain,
       Mode::editing,
       {kFormula},
       {{K::formulaCell, {E::formulaCell, E::conditionalFormatting}}}},
      {"formula cell of a locked instance", plain, Mode::lockedInstance, {kFormula}, {}},
      {"whole data row of two cells",
       plain,
       Mode::editing,
       {kRowCellA, kRowCellB},
       {{K::dataRowCells, {E::dataViewName, E::edit, E::duplicateDataRow, E::remove}}}},
      {"one value of a column that takes more",
       plain,
       Mode::editing,
       {kValueA},
       {{K::dataRowColumn,
         {E::dataViewName, E::column, E::addValue, E::addOneMultivalueForEachColumn, E::group,
          E::selectAllMultivaluesForIndex, E::selectAllElements, E::conditionalFormatting, E::remove}}}},
      {"a full column offers no further value",
       full,
       Mode::editing,
       {kValueA},
       {{K::dataRowColumn,
         {E::dataViewName, E::column, E::addOneMultivalueForEachColumn, E::group, E::selectAllMultivaluesForIndex,
          E::selectAllElements, E::conditionalFormatting, E::remove}}}},
      {"a column without a bound always takes one more",
       unlimited,
       Mode::editing,
       {kValueA},
       {{K::dataRowColumn,
         {E::dataViewName, E::column, E::addValue, E::addOneMultivalueForEachColumn, E::group,
          E::selectAllMultivaluesForIndex, E::selectAllElements, E::conditionalFormatting, E::remove}}}},
      {"grouped values",
       groupedValues,
       Mode::editing,
       {kValueA},
       {{K::dataRowColumn,
         {E::dataViewName, E::column, E::addOneMultivalueForEachColumn, E::ungroup, E::selectAllMultivaluesForIndex,
          E::selectAllElements, E::conditionalFormatting, E::remove}}}},
      {"a value among others in presentation",
       plain,
       Mode::presenting,
       {kValueA},
       {{K::dataRowColumn, {E::dataViewName, E::column, E::addValue, E::conditionalFormatting, E::remove}}}},
      {"a value standing alone in presentation keeps it",
       alone,
       Mode::presenting,
       {kValueA},
       {{K::dataRowColumn, {E::dataViewName, E::column, E::addValue, E::conditionalFormatting}}}},
      {"reference cell", plain, Mode::editing, {kReferenceCell},
       {{K::dataRowColumn,
         {E::dataViewName, E::column, E::editReference, E::selectAllElements, E::conditionalFormatting, E::remove}}}},
      {"row cell in a read-only view presented: choose", choosable, Mode::presenting, {kRowCellA},
       {{K::dataRowColumn, {E::dataViewName, E::column, E::chooseRecord, E::conditionalFormatting}}}},
      {"locked instance: only choosing is left", choosable, Mode::lockedInstance, {kRowCellA},
       {{K::dataRowColumn, {E::column, E::chooseRecord}}}},
      {"locked instance without choosing: nothing", plain, Mode::lockedInstance, {kRowCellA}, {}},
      {"two boxes: no single-element menu", plain, Mode::editing, {kTextBox, kNumberBox}, {}},
  };
  for (const auto& c : cases) {
    const auto menus = menusOf(stateOf(c.page, c.mode, c.selected));
    std::vector<std::pair<FloatingMenuKind, std::vector<E>>> shown;
    for (const auto& m : menus) shown.emplace_back(m.kind, m.entries);
    EXPECT_EQ(shown, c.menus) << c.label;
  }
}

TEST(FloatingMenus, BarsFloatJustAboveWhatTheyActOnAndNeverAboveTheContent) {
  const Page plain;
  struct Case {
    const char* label;
    std::vector<Tsid> selected;
    Rect rectOnPage;  // moved to the top edge of the page when given a zero top
    double gap;        // how far the bar's top lies above the element's surface top
    bool clampedToZero;
  };
  // One A4 page centred on the surface: surface x = page x, surface y = page y.
  const auto state = stateOf(plain, Mode::editing, {kNumberBox});
  const auto pages = extentsOf(state.model().pages);
  for (const Case& c : std::vector<Case>{{"value box", {kNumberBox}, Rect::fromLTWH(300, 100, 120, 40), 12, false},
                                         {"table", {kInputTable}, Rect::fromLTWH(40, 600, 300, 90), 12, false},
                                         {"text box", {kTextBox}, Rect::fromLTWH(100, 100, 120, 40), 20, false},
                                         {"text box at the page's top", {kTextBox}, Rect::fromLTWH(100, 5, 120, 40),
                                          20, true},
                                         {"data-row column", {kValueA}, Rect::fromLTWH(100, 240, 120, 40), 12, false},
                                         {"data row", {kRowCellA, kRowCellB}, Rect::fromLTWH(100, 400, 320, 60),
                                          kFloatMenuHeight - kCanvasMargin, false}}) {
    auto s = stateOf(plain, Mode::editing, c.selected);
    TopLevelElements current = s.model().topLevelElements;
    // The working copy, as a gesture leaves it, is what the bar follows.
    const Tsid moved = c.selected.front();
    current.put(moved, Shared<TemplateElement>(current.find(moved)->ptr->updateRectOf(
                           c.selected.size() == 1 ? c.rectOnPage : current.find(moved)->ptr->rect)));
    const auto menus = floatingMenusOf(s, current, pages, CanvasGrid{});
    ASSERT_EQ(menus.size(), 1u) << c.label;
    const Rect surface = surfaceRectOf(0, c.rectOnPage, pages, CanvasGrid{});
    EXPECT_NEAR(menus[0].position.x, surface.left + kCanvasMargin, 1e-9) << c.label;
    if (c.clampedToZero) EXPECT_EQ(menus[0].position.y, 0) << c.label;
    else EXPECT_NEAR(menus[0].position.y, surface.top - c.gap, 1e-9) << c.label;
  }
  // Nothing floats over an element whose page is not shown.
  auto s = stateOf(plain, Mode::editing, {kNumberBox});
  TopLevelElements current = s.model().topLevelElements;
  current.put(kNumberBox, Shared<TemplateElement>(current.find(kNumberBox)->ptr->updatePageIndexOf(3)));
  EXPECT_TRUE(floatingMenusOf(s, current, pages, CanvasGrid{}).empty());
}

TEST(FloatingMenus, AStaticNameMayNotTakeAnotherCellsName) {
  const auto menus = menusOf(stateOf(Page{}, Mode::editing, {kTextBox}));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].namesInUse, (std::set<std::string>{"Total"}));
  const auto own = menusOf(stateOf(Page{}, Mode::editing, {kNamed}));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].namesInUse.empty());
}

TEST(FloatingMenus, TheColumnLabelNamesTheColumnElseTheText) {
  auto withColumn = cell(Tsid(1), Rect::fromLTWH(0, 0, 50, 20));
  withColumn->dataViewDetails = bound(kValuesView, Tsid(110));
  withColumn->dataViewDetails->columnMetadata =
      std::make_shared<const fds::DataSourceColumn>(Tsid(110), Tsid(40), fds::DataSourceColumnType{}, "Goals");
  auto plainText = cell(Tsid(2), Rect::fromLTWH(0, 0, 50, 20));
  auto blank = cell(Tsid(3), Rect::fromLTWH(0, 0, 50, 20));
  blank->configs.quillController = R"([{"insert":"\n"}])";
  EXPECT_EQ(columnLabelOf(withColumn.get()), "Goals");
  EXPECT_EQ(columnLabelOf(plainText.get()), "Texto");
  EXPECT_EQ(columnLabelOf(blank.get()), "Column");
  EXPECT_EQ(columnLabelOf(blank.get(), true), "Coluna");
  EXPECT_EQ(columnLabelOf(nullptr), "Column");
}


TEST(FloatingMenus, RemovingADataViewTableTakesTheTablesItLeavesWithoutAWayToTheMainTable) {
  // Players (main) - Contracts - Clubs: without Contracts, Clubs cannot be reached.
  const Tsid players(40), contracts(41), clubs(42);
  DMDataSource source;
  source.id = kSource;
  source.mainTable = players;
  source.tables = {players, contracts, clubs};
  auto relation = [](Tsid a, Tsid b) {
    fds::DataSourceRelation r;
    r.sourceTableId = a;
    r.targetTableId = b;
    return r;
  };
  const std::vector<fds::DataSourceRelation> relations{relation(players, contracts), relation(clubs, contracts)};
  auto model = pageModel(Page{}, Mode::editing);
  TopLevelElements top = model->topLevelElements;
  auto tableOf = [&](Tsid id, Tsid sourceTable, std::string name) {
    auto t = std::make_shared<TableElement>(test_tables::grid({150}, 1));
    t->id = id;
    t->sourceTableId = sourceTable;
    t->sourceTableName = std::move(name);
    top.put(id, Shared<TemplateElement>(std::shared_ptr<const TemplateElement>(t)));
    return t;
  };
  auto onContracts = tableOf(Tsid(60), contracts, "Contracts");
  auto onClubs = tableOf(Tsid(61), clubs, "Clubs <b>");
  auto again = tableOf(Tsid(62), clubs, "Clubs <b>");
  auto onPlayers = tableOf(Tsid(63), players, "Players");
  const auto shown = model->copyWith({.topLevelElements = top});
  auto ids = [](const std::vector<TableElementPtr>& tables) {
    std::vector<Tsid> out;
    for (const auto& t : tables) out.push_back(t->id);
    return out;
  };
  EXPECT_EQ(ids(orphanedDataViewTables(shown, source, *onContracts, relations)), (std::vector<Tsid>{Tsid(61), Tsid(62)}));
  EXPECT_TRUE(orphanedDataViewTables(shown, source, *onClubs, relations).empty());
  EXPECT_EQ(ids(orphanedDataViewTables(shown, source, *onPlayers, relations)),
            (std::vector<Tsid>{Tsid(60), Tsid(61), Tsid(62)}))
      << "without the main table nothing is reached";
  DMDataSource single = source;
  single.tables = {players};
  EXPECT_TRUE(orphanedDataViewTables(shown, single, *onContracts, relations).empty());

  const auto question = orphanedTablesQuestion(orphanedDataViewTables(shown, source, *onContracts, relations), false);
  EXPECT_EQ(question.title, "Remove table");
  EXPECT_EQ(question.message.value_or(""),
            "By removing this table, you are also removing the following tables:\n\n\u2022 Clubs <b>");
  EXPECT_TRUE(question.isDanger);
}

}  // namespace
}  // namespace veltra::document_manager::working_area
