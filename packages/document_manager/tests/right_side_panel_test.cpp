// What the right-side panel shows for a selection and what its inputs send, on hand-built models.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_geometry_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_multivalues_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_settings_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel_model.h"
#include "free_document_test_service.h"
#include "table_fixtures.h"

namespace veltra::document_manager {
namespace {

namespace dsrc = persistence::data_sources;

dsrc::DataSourceColumnPtr rpColumn(std::int64_t id, std::string name) {
  return std::make_shared<const dsrc::DataSourceColumn>(Tsid(id), Tsid(40), dsrc::DataSourceColumnType{}, std::move(name));
}

CellElement rpCell(std::int64_t id, std::optional<std::int64_t> view, std::optional<std::int64_t> header = std::nullopt,
                   bool isHeader = false) {
  auto c = CellElement::init({.containerId = Tsid(10), .id = Tsid(id), .rect = Rect::fromLTWH(0, 0, 50, 20)});
  c.configs.quillController = quillInitialConfigs(isHeader ? "Label " + std::to_string(id) : "v");
  if (view) {
    DataViewDetails d;
    d.dmDataViewId = Tsid(*view);
    d.dataViewColumnId = Tsid(id + 1000);
    d.isHeader = isHeader;
    d.columnMetadata = rpColumn(id + 1000, "Column " + std::to_string(id));
    c.dataViewDetails = d;
  }
  if (header) c.headerId = Tsid(*header);
  return c;
}

struct RpModel {
  std::shared_ptr<const FormatBlocModel> model;
  explicit RpModel(std::vector<TemplateElementPtr> elements, std::vector<bool> pages = {true}) {
    auto doc = testing::a4TestTemplate(Tsid(1), Tsid(2), Tsid(10), std::move(pages));
    TopLevelElements top;
    std::vector<Tsid> ids;
    for (auto& e : elements) {
      top.put(e->id, Shared<TemplateElement>(e));
      ids.push_back(e->id);
    }
    model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, {}, {}, ids, Tsid(10), doc, std::move(top)));
  }
  TemplateFormatState selecting(std::vector<std::int64_t> ids) const {
    TemplateFormatEditing editing;
    for (auto id : ids) editing.selectedElementIds.push_back(Tsid(id));
    return TemplateFormatState::formatting(model, editing);
  }
};

TEST(RightSidePanelContent, TheSelectionDecidesTheContentAndWhichCellsMakeTheRow) {
  auto table = std::make_shared<const TableElement>(test_tables::grid({100, 120}, 3));
  RpModel m({std::make_shared<const CellElement>(rpCell(1, 30)),                    // value of view 30
             std::make_shared<const CellElement>(rpCell(2, 30, std::nullopt, true)),  // its label
             std::make_shared<const CellElement>(rpCell(3, 31)),                    // another view's value
             std::make_shared<const CellElement>(rpCell(4, std::nullopt)),          // a plain box
             std::make_shared<const CellElement>(rpCell(5, 30, 2)),                 // value with label 2
             table});
  struct Case {
    const char* what;
    TemplateFormatState state;
    PanelContentKind kind;
    std::vector<std::int64_t> cells;
  };
  const std::vector<Case> cases{
      {"nothing selected", m.selecting({}), PanelContentKind::templateDefinitions, {}},
      {"a table", m.selecting({70}), PanelContentKind::dataTable, {}},
      {"a plain box alone", m.selecting({4}), PanelContentKind::dataRow, {4}},
      {"a label alone", m.selecting({2}), PanelContentKind::dataRow, {2}},
      {"a value with its label", m.selecting({2, 5}), PanelContentKind::dataRow, {5}},
      {"two values of one view", m.selecting({1, 5}), PanelContentKind::dataRow, {1, 5}},
      {"values of two views", m.selecting({1, 3}), PanelContentKind::nothing, {}},
      {"a plain box among bound cells", m.selecting({1, 4}), PanelContentKind::nothing, {}},
      {"a table among cells", m.selecting({1, 70}), PanelContentKind::nothing, {}},
      {"loading", TemplateFormatState::loading(), PanelContentKind::nothing, {}},
  };
  for (const auto& c : cases) {
    auto content = choosePanelContent(c.state);
    EXPECT_EQ(content.kind, c.kind) << c.what;
    std::vector<std::int64_t> cells;
    for (const auto& cell : content.cells) cells.push_back(cell->id.toLong());
    EXPECT_EQ(cells, c.cells) << c.what;
    if (c.kind == PanelContentKind::dataTable) {
      EXPECT_EQ(content.table->id, Tsid(70)) << c.what;
    }
  }
}

TEST(RightSidePanelDefinitions, TheFirstPageDecidesAndADocumentWithoutSourcesHasNoSummary) {
  RpModel landscapeFirst({}, {false, true});
  auto defs = templateDefinitionsOf(*landscapeFirst.model);
  EXPECT_EQ(defs.orientation, OrientationValue::landscape);
  EXPECT_EQ(defs.structure, persistence::StructureValue::fixed);
  EXPECT_FALSE(defs.summary.has_value());
  EXPECT_FALSE(defs.summaryDataViewId.has_value());
  RpModel portrait({}, {true, false});
  EXPECT_EQ(templateDefinitionsOf(*portrait.model).orientation, OrientationValue::portrait);
  EXPECT_FALSE(dataViewSummaryOf(*portrait.model, Tsid(30)).has_value());
  struct Case {
    std::int64_t n;
    bool columns;
    const char* english;
    const char* portuguese;
  };
  for (const auto& c : std::vector<Case>{{1, true, "1 Column", "1 Coluna"},
                                         {0, true, "0 Columns", "0 Colunas"},
                                         {7, true, "7 Columns", "7 Colunas"},
                                         {1, false, "1 Field", "1 Campo"},
                                         {3, false, "3 Fields", "3 Campos"}}) {
    EXPECT_EQ(summaryCountText(c.n, c.columns, false), c.english);
    EXPECT_EQ(summaryCountText(c.n, c.columns, true), c.portuguese);
  }
}

TEST(RightSidePanelFields, CardsFollowHeadersAndNamesAndViewModesSendOnlyChanges) {
  RpModel m({std::make_shared<const CellElement>(rpCell(2, 30, std::nullopt, true)),
             std::make_shared<const CellElement>(rpCell(5, 30, 2)),
             std::make_shared<const CellElement>(rpCell(6, 30)),
             std::make_shared<const CellElement>(rpCell(4, std::nullopt))});
  const auto& model = *m.model;
  auto cell = [&](std::int64_t id) { return std::static_pointer_cast<const CellElement>(model.topLevelElements.find(Tsid(id))->ptr); };
  auto cards = dataRowFieldCards(model, {cell(5), cell(6), cell(4)});
  // The plain box has no bound column, so no card.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].source->id, Tsid(2));
  EXPECT_TRUE(cards[0].canEditName);
  EXPECT_TRUE(cards[0].canToggleLabel);
  EXPECT_TRUE(cards[0].labelShown);
  EXPECT_EQ(cards[0].text, "Label 2");
  EXPECT_EQ(cards[1].source->id, Tsid(6));
  EXPECT_FALSE(cards[1].canEditName);
  EXPECT_FALSE(cards[1].canToggleLabel);

  const auto& header = *cell(2);
  auto same = std::dynamic_pointer_cast<const UpdateFormattingConfigs>(fieldNameEdited(header, "Column 2", "Column 2"));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->overridden, false);
  EXPECT_EQ(extractStoredDeltaPlainText(same->quillController, "t"), "Column 2");
  auto other = std::dynamic_pointer_cast<const UpdateFormattingConfigs>(fieldNameEdited(header, "Column 2", "Age", Tsid(70)));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->overridden.has_value());
  EXPECT_EQ(other->tableId, Tsid(70));
  EXPECT_EQ(extractStoredDeltaPlainText(other->quillController, "t"), "Age");
  EXPECT_EQ(fieldNameEdited(header, "Column 2", ""), nullptr);
  auto bare = header;
  bare.configs.quillController.reset();
  EXPECT_EQ(fieldNameEdited(bare, "Column 2", "Age"), nullptr);

  using M = MultiValueViewMode;
  EXPECT_EQ(viewModeChosen(Tsid(5), M::grouped, M::grouped), nullptr);
  EXPECT_EQ(viewModeChosen(Tsid(5), M::grouped, std::nullopt), nullptr);
  auto ungroup = std::dynamic_pointer_cast<const UngroupMultivalues>(viewModeChosen(Tsid(5), M::grouped, M::ungrouped));
  ASSERT_TRUE(ungroup);
  EXPECT_EQ(ungroup->cellId, Tsid(5));
  EXPECT_TRUE(std::dynamic_pointer_cast<const GroupMultivalues>(viewModeChosen(Tsid(5), std::nullopt, M::grouped)));
}

// The one field card of both editors' panels, as the free-document panel fills it from a card's data.
TEST(RightSidePanelFields, ACardsPropertiesOfferOnlyWhatTheFieldAllows) {
  using M = MultiValueViewMode;
  const auto plain = std::make_shared<const dsrc::DataSourceColumn>(Tsid(71), Tsid(40), dsrc::DataSourceColumnType{},
                                                                    "age", true);
  const auto multi = std::make_shared<const dsrc::DataSourceColumn>(Tsid(72), Tsid(40), dsrc::DataSourceColumnType{},
                                                                    "tags", false, 3);
  struct Case {
    const char* what;
    dsrc::DataSourceColumnPtr column;
    bool overridden, canEditName, canToggleLabel, labelShown;
    std::optional<M> mode;
    std::optional<std::string> customLabel;
    bool name, toggle;
    std::optional<bool> visible;
    std::optional<M> shownMode;
    bool viewModes;
    const char* subtitleEnd;
  };
  const std::vector<Case> cases = {
      {"a header's field, renamed", multi, true, true, true, false, M::ungrouped, "Labels", true, true, false,
       M::ungrouped, true, " · Mandatory · Multi value"},
      {"a header's field under the column's own name", plain, false, true, true, true, std::nullopt, std::nullopt, true,
       true, true, std::nullopt, false, ""},
      {"a value without a header", multi, false, false, false, false, M::grouped, std::nullopt, false, false,
       std::nullopt, M::grouped, true, " · Multi value"},
      {"a table's header", plain, true, true, false, true, std::nullopt, "Years", true, false, std::nullopt,
       std::nullopt, false, ""},
      {"a multi-value field with no mode yet", multi, false, true, true, true, std::nullopt, std::nullopt, true, true,
       true, std::nullopt, false, " · Multi value"},
      {"a single value whose cell carries a mode", plain, false, true, true, true, M::grouped, std::nullopt, true, true,
       true, std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FieldCardData data;
    data.cellId = Tsid(5);
    data.column = c.column;
    data.text = "Labels";
    if (c.customLabel) data.text = *c.customLabel;
    data.overridden = c.overridden;
    data.canEditName = c.canEditName;
    data.canToggleLabel = c.canToggleLabel;
    data.labelShown = c.labelShown;
    data.viewMode = c.mode;
    std::vector<std::string> names;
    std::vector<bool> toggles;
    std::vector<M> modes;
    FieldCardActions actions{[&](std::string n) { names.push_back(n); }, [&](bool b) { toggles.push_back(b); },
                             [&](M m) { modes.push_back(m); }};
    const auto p = fieldCardProperties(data, actions, false);
    EXPECT_EQ(p.name, c.column->name);
    EXPECT_EQ(p.customLabel, c.customLabel);
    EXPECT_EQ(p.nameFieldKey, "dm_table_field_name:" + c.column->id.toDecimal());
    EXPECT_EQ(static_cast<bool>(p.onNameChanged), c.name);
    EXPECT_EQ(static_cast<bool>(p.onToggleShowLabel), c.toggle);
    EXPECT_EQ(p.headerElementIsVisible, c.visible);
    EXPECT_EQ(p.multivaluesViewMode, c.shownMode);
    EXPECT_EQ(static_cast<bool>(p.onViewModeChanged), c.viewModes);
    const std::string subtitle = fieldCardSubtitle(p, std::nullopt);
    EXPECT_EQ(subtitle.substr(subtitle.size() - std::string(c.subtitleEnd).size()), c.subtitleEnd);
    // What the card is given reaches the panel's own actions.
    if (p.onNameChanged) p.onNameChanged("Renamed");
    if (p.onToggleShowLabel) p.onToggleShowLabel(false);
    if (p.onViewModeChanged) p.onViewModeChanged(M::grouped);
    EXPECT_EQ(names, c.name ? std::vector<std::string>{"Renamed"} : std::vector<std::string>{});
    EXPECT_EQ(toggles, c.toggle ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(modes, c.viewModes ? std::vector<M>{M::grouped} : std::vector<M>{});
  }
  // The type's name follows the panel's language.
  FieldCardData portuguese;
  portuguese.column = multi;
  EXPECT_NE(fieldCardSubtitle(fieldCardProperties(portuguese, {}, true), core::Locale("pt")).find("Multi valor"),
            std::string::npos);
  EXPECT_EQ(fieldCardProperties(portuguese, {}, true).typeName,
            ColumnProperties::fromDataViewColumn(*multi, false, {}, std::nullopt, {}, core::Locale("pt")).typeName);
}

TEST(DataTablePanel, AnEnteredRowHeightReadsBackAsEnteredWhateverRowsShowAndBordersAre) {
  struct Case {
    const char* what;
    persistence::Units unit;
    int entered;
    std::int64_t rows;
    std::optional<std::int64_t> maxVisible;
    bool bound;
    double border;
  };
  const std::vector<Case> cases{
      {"px, every row shown", persistence::Units::px, 40, 4, std::nullopt, false, 1},
      {"px, fewer rows shown than there are", persistence::Units::px, 40, 9, 3, false, 1},
      {"mm, data-view table with its header line", persistence::Units::mm, 10, 4, std::nullopt, true, 1},
      {"mm, capped data-view table, thick border", persistence::Units::mm, 12, 20, 5, true, 4},
  };
  for (const auto& c : cases) {
    auto t = test_tables::grid({100, 120}, c.rows);
    t.maxNumberOfVisibleRows = c.maxVisible;
    if (c.bound) t.dmDataViewIdField = Tsid(30);
    t.configs.border.width = c.border;
    auto event = std::dynamic_pointer_cast<const geometry::UpdateRect>(rowHeightEntered(t, c.entered, c.unit));
    ASSERT_TRUE(event) << c.what;
    EXPECT_EQ(event->id, t.id) << c.what;
    auto resized = t.updateRect(event->rect);
    const double wanted = c.unit == persistence::Units::mm ? c.entered * 3.7795275591 : c.entered;
    EXPECT_NEAR(resized.lineHeight(), wanted, 1e-9) << c.what;
    EXPECT_EQ(dataTableStructureOf(resized, c.unit).rowHeight, c.entered) << c.what;
    // Only the height changes.
    EXPECT_EQ(event->rect.left, t.rect.left) << c.what;
    EXPECT_EQ(event->rect.width(), t.rect.width()) << c.what;
  }
}

// A table whose rows are of a height between two whole numbers shows the nearer one; raised and set back to that
// number, it is as tall as it was, in either unit, and entering the shown number alone changes nothing.
TEST(DataTablePanel, ARowHeightRaisedAndSetBackLeavesTheTableAsTallAsItWas) {
  struct Case {
    const char* what;
    persistence::Units unit;
    double tableHeight;
    int raiseBy;
    bool bound;
  };
  const std::vector<Case> cases{
      {"px, a line of a fraction", persistence::Units::px, 200, 20, true},
      {"px, plain table", persistence::Units::px, 157.3, 7, false},
      {"mm, data-view table", persistence::Units::mm, 251.9, 3, true},
  };
  for (const auto& c : cases) {
    auto t = test_tables::grid({100, 120}, 5);
    if (c.bound) t.dmDataViewIdField = Tsid(30);
    t.rect = Rect::fromLTWH(20, 30, t.rect.width(), c.tableHeight);
    const int shown = dataTableStructureOf(t, c.unit).rowHeight;
    auto apply = [&](const TableElement& table, int entered, RowHeightsBefore& before) {
      const auto exact = before.lineFor(table, entered, c.unit);
      auto event = std::dynamic_pointer_cast<const geometry::UpdateRect>(rowHeightEntered(table, entered, c.unit, exact));
      return table.updateRect(event->rect);
    };
    RowHeightsBefore before;
    auto raised = apply(t, shown + c.raiseBy, before);
    EXPECT_EQ(dataTableStructureOf(raised, c.unit).rowHeight, shown + c.raiseBy) << c.what;
    EXPECT_GT(raised.rect.height(), t.rect.height()) << c.what;
    auto back = apply(raised, shown, before);
    EXPECT_NEAR(back.rect.height(), t.rect.height(), 1e-9) << c.what;
    EXPECT_EQ(back.rect.top, t.rect.top) << c.what;
    // The field left with the number it shows: the table keeps its height.
    RowHeightsBefore untouched;
    EXPECT_NEAR(apply(t, shown, untouched).rect.height(), t.rect.height(), 1e-9) << c.what;
  }
}

TEST(DataTablePanel, ColumnsAreNamedByBindingTextOrPlaceAndWidthsGoInWholePixels) {
  auto t = test_tables::grid({100, 0, 75.6}, 2);
  t.headersWidths.erase(t.headersWidths.begin() + 1);  // the second column has no width
  auto bound = rpCell(800, 30, std::nullopt, true);
  bound.dataViewDetails->columnMetadata = rpColumn(1800, "Goals");
  t.headersMap.put(t.columns[0], Shared<CellElement>(bound));
  auto typed = rpCell(801, std::nullopt, std::nullopt, true);
  t.headersMap.put(t.columns[2], Shared<CellElement>(typed));
  struct Case {
    persistence::Units unit;
    std::vector<TableColumnEntry> columns;
  };
  const std::vector<Case> cases{
      {persistence::Units::px, {{t.columns[0], "Goals", 100}, {t.columns[1], "Column 2", 0}, {t.columns[2], "Label 801", 76}}},
      {persistence::Units::mm, {{t.columns[0], "Goals", 26}, {t.columns[1], "Column 2", 0}, {t.columns[2], "Label 801", 20}}},
  };
  for (const auto& c : cases) EXPECT_EQ(dataTableStructureOf(t, c.unit).columns, c.columns);
  // A Portuguese user reads the unnamed column's place in Portuguese; named ones keep their names.
  const std::vector<TableColumnEntry> portuguese{
      {t.columns[0], "Goals", 26}, {t.columns[1], "Coluna 2", 0}, {t.columns[2], "Label 801", 20}};
  EXPECT_EQ(dataTableStructureOf(t, persistence::Units::mm, true).columns, portuguese);
  auto mm = std::dynamic_pointer_cast<const ResizeColumns>(columnWidthEntered(t, t.columns[2], 20, persistence::Units::mm));
  ASSERT_TRUE(mm);
  EXPECT_EQ(mm->tableId, t.id);
  EXPECT_EQ(widthOf(mm->widths, t.columns[2]), std::round(20 * 3.7795275591));
  EXPECT_EQ(widthOf(mm->widths, t.columns[0]), 100);
  auto px = std::dynamic_pointer_cast<const ResizeColumns>(columnWidthEntered(t, t.columns[1], 140, persistence::Units::px));
  ASSERT_TRUE(px);
  EXPECT_EQ(widthOf(px->widths, t.columns[1]), 140);
  EXPECT_EQ(px->widths.size(), 3u);
  // A table without a data view offers no field cards; a bound header does.
  EXPECT_EQ(dataTableFieldCards(t).size(), 1u);
  EXPECT_FALSE(dataTableFieldCards(t).front().canToggleLabel);
}

}  // namespace
}  // namespace veltra::document_manager
