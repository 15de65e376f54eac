// The trial of a rule formula being typed, on the real formula language: which formulas may be saved and what the
// editor says of the others, for a table's columns, a text column, a box declared as text and an unreadable box.

#include <gtest/gtest.h>

#include "../../flows/tests/formulas/storage_fixture.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_formula_trial.h"

namespace veltra::document_manager {
namespace {

using Scope = ConditionalFormattingScope;

class CfFormulaTrials : public flows::testing::FormulaStorage {
 protected:
  static ConditionalFormattingElementConfig table() {
    ConditionalFormattingElementConfig config;
    config.scopes = {Scope::column, Scope::row};
    config.columns = {{"C1", "Score", CellType::number, ConditionalFormattingValueType::number},
                      {"C2", "Name", CellType::text, ConditionalFormattingValueType::text},
                      {"C3", "Twice", CellType::text, ConditionalFormattingValueType::text},
                      {"C4", "Twice", CellType::date, ConditionalFormattingValueType::date}};
    return config;
  }
  static ConditionalFormattingElementConfig box(bool declaredText, bool unreadable) {
    ConditionalFormattingElementConfig config;
    config.scopes = {Scope::self};
    config.cellType = CellType::text;
    config.declaresTextContent = declaredText;
    config.contentUnreadable = unreadable;
    config.valueSource = ConditionalFormattingValueSource::dataBound(flows::FormulaValue(std::string("test")));
    return config;
  }
  // parses, valid, unresolvable row anchor, unreadable anchor
  std::string trial(std::string text, Scope scope, std::optional<std::string> column,
                    const ConditionalFormattingElementConfig& config) {
    auto t = run([&] { return cfTryRuleFormula(service, text, scope, column, config, {}); });
    std::string out;
    for (bool b : {t.parses, t.valid, t.unresolvableRowAnchor, t.anchorUnreadable}) out += b ? '1' : '0';
    return out;
  }
};

TEST_F(CfFormulaTrials, AFormulaMaySaveOnlyWhenItsReferencesArePlacedAndItAnswersTrueOrFalse) {
  struct Case {
    const char* text;
    Scope scope;
    std::optional<std::string> column;
    bool tableConfig;  // else a box holding text
    const char* expected;
  };
  const Case cases[] = {
      {"$value > 3", Scope::column, "C1", true, "1100"},
      {"$value + 1", Scope::column, "C1", true, "1000"},                    // a number, not true or false
      {"$value > (", Scope::column, "C1", true, "0000"},                    // does not parse
      {"$row.'Score' > 3 AND $value == 1", Scope::row, "C1", true, "1100"},  // a label names one column
      {"$row.'C1' > 3", Scope::row, "C1", true, "1100"},                    // an id is taken as it is
      {"$row.'Twice' == \"a\"", Scope::row, "C1", true, "1010"},            // two columns share the label
      {"$row.'Nobody' == 1", Scope::row, "C1", true, "1010"},
      {"$value > 3", Scope::column, "C2", true, "1100"},  // a text column may hold numbers: the number probe
      {"1 == 1", Scope::self, std::nullopt, false, "1100"},
      {"$value > 3", Scope::self, std::nullopt, false, "1100"},
  };
  for (const auto& c : cases) {
    auto config = c.tableConfig ? table() : box(false, false);
    EXPECT_EQ(trial(c.text, c.scope, c.column, config), c.expected) << c.text;
  }
  // A box declared as text gets no number probe; an unreadable box cannot check "$value" but other formulas.
  EXPECT_EQ(trial("$value > 3", Scope::self, std::nullopt, box(true, false)), "1000");
  EXPECT_EQ(trial("$value == \"test\"", Scope::self, std::nullopt, box(true, false)), "1100");
  EXPECT_EQ(trial("$value > 3", Scope::self, std::nullopt, box(false, true)), "1001");
  EXPECT_EQ(trial("2 > 1", Scope::self, std::nullopt, box(false, true)), "1100");
  // Without the formula language nothing can be saved.
  auto none = run([&] { return cfTryRuleFormula(nullptr, "$value > 3", Scope::self, std::nullopt, box(false, false), {}); });
  EXPECT_FALSE(none.valid);
}

}  // namespace
}  // namespace veltra::document_manager
