// The settings panel's rules: texts of the listing and access modes in both languages, the data-view tile's count,
// the size bounds in both units, when a column width is reported, the maximum-rows field, and the field cards.

#include <gtest/gtest.h>

#include "veltra/document_manager/document/template_definitions.h"

namespace veltra::document_manager {
namespace {

using persistence::ColumnType;
namespace cds = persistence::data_sources;

TEST(TemplateDefinitionsTest, ModesTilesAndBounds) {
  const std::optional<core::Locale> en = core::Locale("en"), pt = core::Locale("pt");
  EXPECT_EQ(tableListingLabel(TableListing::dynamic, pt), "Sem limite");
  EXPECT_EQ(tableListingLabel(TableListing::manual, en), "Fixed");
  EXPECT_EQ(tableListingExtraBehaviour(TableListing::dynamic, en), "The rest can be accessed by scrolling.");
  EXPECT_EQ(tableListingExtraBehaviour(TableListing::manual, pt), "");
  EXPECT_EQ(tableListingMaxNumberDescription(pt), "Mostra no máximo");
  EXPECT_EQ(actionTypeTitle(ActionType::readOnly, pt), "Modo de visualização");
  EXPECT_EQ(actionTypeTitle(ActionType::readAndWrite, en), "Write mode");
  EXPECT_EQ(initialActionType(true), ActionType::readOnly);
  EXPECT_EQ(initialActionType(false), ActionType::readAndWrite);

  struct Count {
    int count;
    bool columns;
    std::optional<core::Locale> locale;
    std::string text;
  };
  const std::vector<Count> counts{{0, true, en, "0 Columns"}, {1, true, en, "1 Column"}, {5, true, en, "5 Columns"},
                                  {0, false, en, "0 Fields"},  {1, false, en, "1 Field"},  {1, true, pt, "1 Coluna"},
                                  {2, false, pt, "2 Campos"},  {0, true, pt, "0 Colunas"}};
  for (const auto& c : counts) EXPECT_EQ(dataViewCountText(c.count, c.columns, c.locale), c.text);
  EXPECT_EQ(dataViewTileTitle(std::nullopt, en), "Data source");
  EXPECT_EQ(dataViewTileTitle(DataViewFigures{3, std::nullopt, std::nullopt}, pt), "Fonte de dados");
  EXPECT_EQ(dataViewTileTitle(DataViewFigures{3, "Players", std::nullopt}, pt), "Players");

  EXPECT_EQ(columnWidthBounds(persistence::Units::px), (SizeBounds{30, 2000}));
  EXPECT_EQ(columnWidthBounds(persistence::Units::mm), (SizeBounds{7, 529}));

  std::vector<std::tuple<int, int, Tsid>> widths;
  auto record = [&](int n, int p, Tsid id) { widths.emplace_back(n, p, id); };
  const ColumnWidthEntry entry{Tsid(8), "Goals", 120};
  EXPECT_FALSE(reportColumnWidth(120, entry, record));
  EXPECT_TRUE(widths.empty());
  EXPECT_TRUE(reportColumnWidth(150, entry, record));
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(widths[0], std::make_tuple(150, 120, Tsid(8)));
}

TEST(TemplateDefinitionsTest, MaximumRowsFieldOnLeaving) {
  struct Case {
    std::string typed;
    std::optional<std::string> shown;
    std::optional<int> reported;
  };
  const std::vector<Case> cases{{"", "1", 1}, {"007", "7", 7}, {"12", "12", 12}, {"0", "1", 1},
                                {"1a", std::nullopt, std::nullopt}, {"99999999999", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    auto edit = maxRowsOnFocusLost(c.typed);
    EXPECT_EQ(edit.text, c.shown) << c.typed;
    EXPECT_EQ(edit.value, c.reported) << c.typed;
  }
}

TEST(TemplateDefinitionsTest, FieldCardsFromColumns) {
  cds::DataSourceColumnType type;
  type.columnType = ColumnType::text;
  const cds::DataSourceColumn mandatoryMulti(Tsid(31), Tsid(3), type, "notes", false, 3);
  auto p = ColumnProperties::fromDataViewColumn(mandatoryMulti, false, [](std::string) {}, "Remarks");
  EXPECT_EQ(fieldCardSubtitle(p, core::Locale("en")), "Text · Mandatory · Multi value");
  EXPECT_EQ(fieldCardSubtitle(p, core::Locale("pt")), "Text · Obrigatório · Multi valor");
  EXPECT_FALSE(p.customLabel.has_value());  // no custom label without the flag
  EXPECT_EQ(p.nameFieldKey, "dm_table_field_name:31");
  EXPECT_FALSE(p.onToggleShowLabel);
  EXPECT_FALSE(p.onViewModeChanged);

  auto pt = ColumnProperties::fromDataViewColumn(mandatoryMulti, true, {}, "Remarks", {}, core::Locale("pt"));
  EXPECT_EQ(pt.typeName, "Texto");
  EXPECT_EQ(pt.customLabel, "Remarks");

  // The show-label pair only together; the view-mode function only with a mode.
  ColumnProperties::Extras onlyToggle;
  onlyToggle.onToggleShowLabel = [](bool) {};
  EXPECT_FALSE(ColumnProperties::fromDataViewColumn(mandatoryMulti, false, {}, std::nullopt, onlyToggle).onToggleShowLabel);
  ColumnProperties::Extras both = onlyToggle;
  both.headerElementIsVisible = true;
  both.onViewModeChanged = [](MultivaluesViewMode) {};
  auto withToggle = ColumnProperties::fromDataViewColumn(mandatoryMulti, false, {}, std::nullopt, both);
  EXPECT_TRUE(withToggle.onToggleShowLabel);
  EXPECT_EQ(withToggle.headerElementIsVisible, true);
  EXPECT_FALSE(withToggle.onViewModeChanged);
  both.multivaluesViewMode = MultivaluesViewMode::grouped;
  EXPECT_TRUE(ColumnProperties::fromDataViewColumn(mandatoryMulti, false, {}, std::nullopt, both).onViewModeChanged);

  EXPECT_EQ(confirmedFieldName("", "notes"), "notes");
  EXPECT_EQ(confirmedFieldName("Notes", "notes"), "Notes");

  ColumnProperties a, b;
  a.name = b.name = "notes";
  b.customLabel = "Remarks";
  EXPECT_EQ(fieldCardTextAfterRebuild("notes", a, b), "Remarks");   // a new label
  EXPECT_EQ(fieldCardTextAfterRebuild("Remarks", b, b), "Remarks");  // nothing changed
  ColumnProperties renamed = a;
  renamed.name = "comments";
  EXPECT_EQ(fieldCardTextAfterRebuild("notes", a, renamed), "comments");
  EXPECT_EQ(fieldCardTextAfterRebuild("typed", a, a), "notes");  // no label: the name
}

}  // namespace
}  // namespace veltra::document_manager
