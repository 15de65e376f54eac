// Laying formats over cells, where rules may be written, what an element's rules may test, and a table of bad
// stored inputs: each dropped or diagnosed with its reason, the other rules applied, nothing stored changed.

#include <gtest/gtest.h>

#include "cf_scripted_formula_service.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_element_config.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using Source = ConditionalFormattingValueSource;

GeneralConfigs cfConfigsWith(std::optional<std::string> delta, std::optional<ElementTextStyle> style = std::nullopt) {
  GeneralConfigs c;
  c.quillController = std::move(delta);
  c.textStyle = std::move(style);
  c.backgroundColor = Color(0xFF112233);
  return c;
}

TEST(CfRendering, FormatsLaidOverCopiesOfTheCellsLook) {
  const std::string boldRuns =
      R"([{"insert":"Ana","attributes":{"bold":true,"font":"lato","size":"20.0"}},{"insert":"\n","attributes":{"align":"left"}}])";
  ElementTextStyle boldStyle;
  boldStyle.font = "lato";
  boldStyle.bold = true;

  ConditionalFormattingFormat unbold;
  unbold.bold = false;
  auto original = cfConfigsWith(boldRuns, boldStyle);
  auto drawn = applyConditionalFormattingToConfigs(original, unbold);
  auto runs = Json::parse(*drawn.quillController);
  EXPECT_FALSE(runs[0]["attributes"].contains("bold"));
  EXPECT_EQ(runs[0]["attributes"]["font"], "lato");  // a run keeps its own font and size
  EXPECT_EQ(runs[0]["attributes"]["size"], "20.0");
  EXPECT_EQ(runs[1], Json::parse(boldRuns)[1]);  // line breaks keep their paragraph attributes
  EXPECT_EQ(drawn.textStyle->bold, false);
  EXPECT_EQ(original.quillController, boldRuns);  // the stored look is untouched

  ConditionalFormattingFormat background;
  background.backgroundColorHex = "#00FF00";
  auto coloured = applyConditionalFormattingToConfigs(original, background);
  EXPECT_EQ(coloured.quillController, boldRuns);
  EXPECT_EQ(coloured.backgroundColor, Color(0xFF00FF00));
  background.backgroundColorHex = "#zz";
  EXPECT_EQ(applyConditionalFormattingToConfigs(original, background).backgroundColor, Color(0xFF112233));

  ConditionalFormattingFormat red;
  red.textColorHex = "FF0000";
  red.strikethrough = true;
  auto mixed = applyConditionalFormattingToConfigs(cfConfigsWith(R"([5,{"insert":"x","foo":1}])"), red);
  auto mixedRuns = Json::parse(*mixed.quillController);
  ASSERT_EQ(mixedRuns.size(), 1u);
  EXPECT_EQ(mixedRuns[0]["attributes"]["color"], "FF0000");
  EXPECT_EQ(mixedRuns[0]["attributes"]["strike"], true);
  EXPECT_EQ(mixedRuns[0]["attributes"]["font"], "inter");  // from the default style: the cell had none
  EXPECT_FALSE(mixedRuns[0].contains("foo"));
  EXPECT_EQ(mixed.textStyle->font, "inter");
  EXPECT_EQ(mixed.textStyle->size, 12.0);
  EXPECT_EQ(mixed.textStyle->align, "center");

  // Unreadable text is drawn in the whole-cell style.
  auto broken = applyConditionalFormattingToConfigs(cfConfigsWith("{not json"), red);
  EXPECT_EQ(broken.quillController, updateControllerWithTextStyle(std::string("{not json"), *broken.textStyle));
  // A text colour that is not hexadecimal is skipped too.
  ConditionalFormattingFormat badText;
  badText.textColorHex = "#zz";
  auto skipped = applyConditionalFormattingToConfigs(original, badText);
  EXPECT_EQ(skipped.quillController, boldRuns);
  EXPECT_EQ(applyConditionalFormattingToConfigs(original, std::nullopt), original);
}

std::string cfDeltaOf(const std::string& text) { return Json::array({{{"insert", text + "\n"}}}).dump(); }

CellElement cfCell(std::int64_t id, std::optional<std::string> text = std::nullopt, CellType type = CellType::text) {
  return CellElement::init({.id = Tsid(id), .type = type, .configs = cfConfigsWith(text ? cfDeltaOf(*text) : cfDeltaOf(""))});
}

// A template's table over a data view: its rows are placeholder texts, its headers bound to the columns. Each column
// is typed as its data-view column, so that a rule written in the template meets the instance's values as they are.
TEST(CfElementConfig, ATemplatesDataViewTableIsTypedByItsColumns) {
  using persistence::ColumnType;
  struct Case {
    ColumnType column;
    CellType cellType;
    std::optional<ConditionalFormattingValueType> valueType;
  };
  const std::vector<Case> cases = {
      {ColumnType::number, CellType::number, ConditionalFormattingValueType::number},
      {ColumnType::text, CellType::text, ConditionalFormattingValueType::text},
      {ColumnType::date, CellType::date, ConditionalFormattingValueType::date},
      // Any value may come from a dynamic column: no value type.
      {ColumnType::dynamic, CellType::text, std::nullopt},
  };
  DVTableArgs args;
  args.containerId = Tsid(1);
  args.dmDataViewId = Tsid(30);
  args.id = Tsid(70);
  args.listing = TableListing::dynamic;
  args.maxRowsShown = 5;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Tsid dataViewColumn(110 + static_cast<std::int64_t>(c)), tableColumn(900 + static_cast<std::int64_t>(c));
    args.columns.emplace_back(dataViewColumn, tableColumn);
    args.widths[tableColumn] = 300;
    persistence::data_sources::DataSourceColumnType type;
    type.columnType = cases[c].column;
    args.columnsByTableColumnId[tableColumn] = std::make_shared<persistence::data_sources::DataSourceColumn>(
        dataViewColumn, Tsid(11), type, "Column " + std::to_string(c));
  }
  for (std::int64_t r = 1; r <= 5; ++r) {
    TableElementRow row;
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const Tsid cell(1000 + r * 10 + static_cast<std::int64_t>(c));
      args.textByCellId[cell] = "Column " + std::to_string(c) + " - " + std::to_string(r);
      row.cells.push_back({cell, Tsid(900 + static_cast<std::int64_t>(c)), std::nullopt, std::nullopt});
    }
    args.rows.push_back(std::move(row));
  }
  const TableElement table = createDVTableInTemplate(args);
  const auto config = ConditionalFormattingElementConfig::fromElement(table);
  ASSERT_EQ(config.columns.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(config.columns[c].cellType, cases[c].cellType);
    EXPECT_EQ(config.columns[c].valueType, cases[c].valueType);
  }
  // A new rule on the number column compares numbers.
  EXPECT_EQ(config.newRule().condition.valueType, ConditionalFormattingValueType::number);
}

TEST(CfElementConfig, TablesCellsAndWhereRulesMayBeWritten) {
  TableElement table;
  table.id = Tsid(1);
  table.columns = {Tsid(10), Tsid(20), Tsid(30)};
  table.headersMap.put(Tsid(10), Shared<CellElement>(cfCell(110, " Goals ")));
  table.headersMap.put(Tsid(20), Shared<CellElement>(cfCell(120, "  ")));
  table.cellMap.put(Tsid(201), Shared<CellElement>(cfCell(201, "1", CellType::number)));
  table.cellMap.put(Tsid(302), Shared<CellElement>(cfCell(302, "x", CellType::date)));
  TableElementRow first, second;
  first.cells = {{Tsid(201), Tsid(10), {}, {}}, {Tsid(999), Tsid(30), {}, {}}};
  second.cells = {{Tsid(202), Tsid(10), {}, {}}, {Tsid(302), Tsid(30), {}, {}}};
  table.rows = {first, second};
  auto config = ConditionalFormattingElementConfig::fromElement(table);
  ASSERT_EQ(config.columns.size(), 3u);
  EXPECT_EQ(config.columns[0].label, "Goals");
  EXPECT_EQ(config.columns[1].label, "Column 2");
  EXPECT_EQ(config.columns[0].valueType, ConditionalFormattingValueType::number);
  EXPECT_EQ(config.columns[2].cellType, CellType::date);  // from the next row that has a cell element
  EXPECT_EQ(config.columns[1].cellType, CellType::text);
  EXPECT_EQ(config.columnIdByUniqueLabel("Goals"), Tsid(10).toString());
  EXPECT_TRUE(config.lostTestedColumn(ConditionalFormattingScope::row, Tsid(40).toString()));
  auto rule = config.newRule();
  EXPECT_EQ(rule.scope, ConditionalFormattingScope::column);
  EXPECT_EQ(rule.columnId, Tsid(10).toString());
  EXPECT_EQ(rule.id.size(), 13u);
  EXPECT_EQ(rule.condition.valueType, ConditionalFormattingValueType::number);
  EXPECT_EQ(rule.condition.values, std::vector<Json>{Json("")});

  auto box = cfCell(5, "12");
  box.metadata = persistence::JsonObject(Json{{"declared_content_type", "text"}});
  auto boxConfig = ConditionalFormattingElementConfig::fromElement(box);
  EXPECT_EQ(boxConfig.scopes, std::vector<ConditionalFormattingScope>{ConditionalFormattingScope::self});
  EXPECT_TRUE(boxConfig.declaresTextContent);
  EXPECT_FALSE(boxConfig.contentUnreadable);
  ASSERT_TRUE(boxConfig.valueSource);
  EXPECT_FALSE(boxConfig.valueSource->isDataBound);
  auto formulaCell = cfCell(6, "3");
  formulaCell.metadata = persistence::JsonObject(Json{{"artifactType", "formula"}});
  auto formulaConfig = ConditionalFormattingElementConfig::fromElement(formulaCell);
  EXPECT_EQ(formulaConfig.valueType, std::nullopt);
  EXPECT_EQ(formulaConfig.newRule().condition.valueType, std::nullopt);
  EXPECT_EQ(formulaConfig.valueSource->boundValue, flows::FormulaValue("3"));

  std::vector<TemplateElementPtr> elements{std::make_shared<TableElement>(table)};
  EXPECT_FALSE(cfMayBeAuthoredOn(cfCell(201), elements));
  EXPECT_TRUE(cfMayBeAuthoredOn(box, elements));
  auto header = box;
  header.dataViewDetails = DataViewDetails{};
  header.dataViewDetails->isHeader = true;
  EXPECT_FALSE(cfMayBeAuthoredOn(header, elements));
}

struct CfBadInputs : platform::async::testing::LoopFixture {};

TEST_F(CfBadInputs, EachDroppedOrDiagnosedTheOthersAppliedNothingStoredChanged) {
  auto service = std::make_shared<cf_testing::ScriptedFormulaService>();
  ConditionalFormattingEvaluator evaluator(service);
  // Text this deep is refused by the JSON reader itself; a value built in memory (as sync may hand one over) is not.
  Json deep = 1;
  for (int i = 0; i < 1100; ++i) deep = Json::array({deep});
  std::string longFormula(100 * 1024, 'x');
  struct Case {
    const char* name;
    Json entry;
    std::string dropReason;  // empty: read, then diagnosed
    std::string diagnostic;
  };
  std::vector<Case> cases = {
      {"enabled a text", R"({"id":"B","enabled":"yes"})", "field enabled is text, expected boolean", ""},
      {"values a map", R"({"id":"B","condition":{"values":{}}})", "field values is object, expected list", ""},
      {"format a list", R"({"id":"B","format":[]})", "field format is list, expected object", ""},
      {"nested past the bound", Json{{"id", "B"}, {"condition", {{"values", deep}}}},
       "ConditionalFormattingRule: is nested too deeply", ""},
      {"a 100 KB formula without artifact",
       R"({"id":"B","scope":"self","type":"formula","formula":")" + longFormula + R"("})", "", "formulaMissing"},
      {"SQL text in a formula",
       R"({"id":"B","scope":"self","type":"formula","formula":"'; DROP TABLE flows__formulas; --"})", "",
       "formulaMissing"},
      {"row anchor to a missing column",
       R"({"id":"B","scope":"row","conditionColumnId":"GONE","condition":{"operator":"isBlank"}})", "", ""},
      {"operand not a number", R"({"id":"B","scope":"self","condition":{"values":["many"],"valueType":"number"}})", "",
       "invalidRuleValue"},
  };
  const std::string good =
      R"({"id":"G","scope":"self","condition":{"operator":"isNotBlank"},"format":{"backgroundColorHex":"#zz","textColorHex":"00FF00"}})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = c.entry.is_string() ? Json::parse(c.entry.get<std::string>()) : c.entry;
    auto stored = persistence::JsonObject(Json{{"cf", {{"rules", Json::array({entry, Json::parse(good)})}}}});
    auto copy = stored;
    auto set = ConditionalFormattingRuleSet::fromMetadata(stored, c.name);
    ASSERT_TRUE(set);
    if (!c.dropReason.empty()) {
      ASSERT_EQ(set->droppedEntries.size(), 1u);
      EXPECT_EQ(set->droppedEntries[0].reason, c.dropReason);
    }
    auto e = evaluator.evaluateCell("K", *set, Source::dataBound(flows::FormulaValue("Ana")),
                                    {{"C", Source::dataBound(flows::FormulaValue(1))}});
    ASSERT_TRUE(e.matchedRule);
    EXPECT_EQ(e.matchedRule->id, "G");
    std::string diagnostics;
    for (const auto& d : e.diagnostics) diagnostics += cfFailureKindName(d.kind);
    EXPECT_EQ(diagnostics, c.diagnostic);
    auto drawn = applyConditionalFormattingToConfigs(cfConfigsWith(cfDeltaOf("Ana")), e.matchedRule->format);
    EXPECT_EQ(drawn.backgroundColor, Color(0xFF112233));
    EXPECT_EQ(Json::parse(*drawn.quillController)[0]["attributes"]["color"], "00FF00");
    EXPECT_EQ(stored, copy);
    // Written back, an unread entry stays as it was stored.
    auto rewritten = set->writeToMetadata(stored);
    EXPECT_EQ(ConditionalFormattingRuleSet::fromMetadata(rewritten, c.name), set);
    if (!c.dropReason.empty()) {
      EXPECT_EQ(rewritten.value["cf"]["rules"][0], stored.value["cf"]["rules"][0]);
    }
  }
  // Ten thousand rules: the walk stops at the first match, the last one here.
  Json many = Json::array();
  for (int i = 0; i < 10000; ++i) {
    many.push_back(Json::parse(R"({"scope":"self","condition":{"operator":"isBlank"}})"));
    many.back()["id"] = "R" + std::to_string(i);
  }
  many.back()["condition"]["operator"] = "isNotBlank";
  auto big = ConditionalFormattingRuleSet::fromJson(Json{{"rules", many}});
  auto e = evaluator.evaluateCell("K", big, Source::dataBound(flows::FormulaValue("x")));
  ASSERT_TRUE(e.matchedRule);
  EXPECT_EQ(e.matchedRule->id, "R9999");
  EXPECT_EQ(service->evaluations, 0);
}

}  // namespace
}  // namespace veltra::document_manager
