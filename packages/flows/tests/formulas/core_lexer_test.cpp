// The generated lexer serves the core's formula helpers (autocomplete insertion, name quoting, path text).

#include <gtest/gtest.h>

#include "veltra/core/shared/models/formulas/formula_autocomplete.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {
namespace {

struct Field : core::FormulaTextController, core::FocusHandle {
  core::TextEditingValue current;
  core::TextEditingValue value() const override { return current; }
  void setValue(core::TextEditingValue v) override { current = std::move(v); }
  void requestFocus() override {}
};

core::TextEditingValue withCaret(std::string marked) {
  auto at = marked.find('|');
  if (at == std::string::npos) at = marked.size();
  else marked.erase(at, 1);
  auto n = static_cast<std::int64_t>(at);
  return {marked, n, n};
}

std::string marked(const core::TextEditingValue& v) {
  std::string text = v.text;
  text.insert(static_cast<std::size_t>(v.selectionEnd), "|");
  return text;
}

core::PathComponentPtr namedPart(const std::string& n) { return std::make_shared<const core::NamedPathComponent>(n); }

TEST(CoreFormulaHelpers, InsertAndQuoteWithTheGeneratedLexer) {
  struct Case {
    const char* before;
    bool column;
    const char* option;
    const char* after;
  } cases[] = {
      {"=SUM(Ta", false, "Table", "=SUM(Table|"},
      {"=SUM('My Ta", false, "My Table", "=SUM('My Table'|"},
      {"=Sales", true, "Goals", "=Sales.Goals|"},
      {"=Sales.", true, "Goals", "=Sales.Goals|"},
      {"='Match stats'", true, "Goals", "='Match stats'.Goals|"},
      {"=Sales[2]", true, "Goals", "=Sales[2].Goals|"},
      {"=SUM(Go|als)", true, "Goals", "=SUM(Goals|)"},
      {"=SUM(su", false, "sum", "=SUM('sum'|"},  // a keyword is quoted by the real lexer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Field field;
    field.current = withCaret(c.before);
    std::unique_ptr<core::FormulaAutocompleteOption> option;
    if (c.column) {
      option = std::make_unique<core::FormulaAutocompleteOptionColumns>(c.option, namedPart(c.option));
    } else {
      option = std::make_unique<core::FormulaAutocompleteOptionTables>(c.option, namedPart(c.option));
    }
    core::insertOption(flowFormulaLexer(), field, *option, field);
    EXPECT_EQ(marked(field.current), c.after);
  }
  std::vector<core::PathComponentPtr> path{namedPart("Sales"),
                                           std::make_shared<const core::ArtifactCoordinatePathComponent>(Tsid(5)),
                                           std::make_shared<const core::TsidPathComponent>(Tsid(7))};
  EXPECT_EQ(DataReference{path}.toFormulaString(), "Sales.ac_id:5.id:7");
  path = {namedPart("Sales"), std::make_shared<const core::IndexPathComponent>(2)};
  EXPECT_EQ(DataReference{path}.toFormulaString(), "Sales[i:2]");
  auto index = std::make_shared<const core::IndexPathComponent>(2);
  path = {namedPart("Sales"), core::NamedPathComponent::displayNameOf(index)};
  EXPECT_EQ(DataReference{path}.toFormulaString(), "Sales[3]");
  EXPECT_EQ(DataReference{}.toFormulaString(), "");
}

}  // namespace
}  // namespace veltra::flows
