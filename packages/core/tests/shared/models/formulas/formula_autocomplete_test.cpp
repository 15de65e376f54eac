#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/models/formulas/test_formula_lexer.h"
#include "veltra/core/shared/models/formulas/formula_autocomplete.h"

namespace veltra::core {
namespace {

struct Field : FormulaTextController, FocusHandle {
  TextEditingValue current;
  int focusRequests = 0;
  TextEditingValue value() const override { return current; }
  void setValue(TextEditingValue v) override { current = std::move(v); }
  void requestFocus() override { ++focusRequests; }
};

// The caret position of "|" in the text, removed; no marker puts the caret at the end.
TextEditingValue withCaret(std::string marked) {
  auto at = marked.find('|');
  if (at == std::string::npos) {
    auto n = static_cast<std::int64_t>(marked.size());
    return {marked, n, n};
  }
  marked.erase(at, 1);
  auto n = static_cast<std::int64_t>(at);
  return {marked, n, n};
}

std::string marked(const TextEditingValue& v) {
  // Only ASCII texts use this, so byte and code point offsets agree.
  std::string text = v.text;
  text.insert(static_cast<std::size_t>(v.selectionEnd), "|");
  return text;
}

PathComponentPtr namedComponent(const std::string& n) { return std::make_shared<const NamedPathComponent>(n); }

enum class Kind { table, column, rowIndex, initial };

std::unique_ptr<FormulaAutocompleteOption> option(Kind kind, const std::string& text) {
  switch (kind) {
    case Kind::table:
      return std::make_unique<FormulaAutocompleteOptionTables>(text, namedComponent(text));
    case Kind::column:
      return std::make_unique<FormulaAutocompleteOptionColumns>(text, namedComponent(text));
    case Kind::rowIndex:
      return std::make_unique<FormulaAutocompleteOptionRowIndexes>(text, std::make_shared<const IndexPathComponent>(1));
    case Kind::initial:
      return std::make_unique<FormulaAutocompleteOptionInitialPaths>(text, namedComponent(text));
  }
  return nullptr;
}

TEST(FormulaAutocompleteInsertion, ReplacesQuotesQualifiesAndMovesTheCaret) {
  testing::TestFormulaLexer lexer;
  struct Case {
    const char* before;  // "|" marks the caret
    Kind kind;
    const char* option;
    const char* after;
  };
  const std::vector<Case> cases{
      {"=SUM(Ta", Kind::table, "Table", "=SUM(Table|"},
      {"=2 + Ta", Kind::table, "Table", "=2 + Table|"},
      {"=SUM('My Ta", Kind::table, "My Table", "=SUM('My Table'|"},
      {"=SUM(My Ta", Kind::table, "My Table", "=SUM('My Table'|"},
      {"=Sales", Kind::column, "Goals", "=Sales.Goals|"},
      {"=Sales.", Kind::column, "Goals", "=Sales.Goals|"},
      {"='Match stats'", Kind::column, "Goals", "='Match stats'.Goals|"},
      {"=Sales[i:2]", Kind::column, "Goals", "=Sales[i:2]Goals|"},
      {"=Sales[2]", Kind::column, "Goals", "=Sales[2].Goals|"},
      {"=Sales[", Kind::rowIndex, "2", "=Sales[2]|"},
      {"=Sales.[", Kind::rowIndex, "2", "=Sales[2]|"},
      {"=Sales[|]", Kind::rowIndex, "2", "=Sales[2]|"},
      {"=SUM(Go|als)", Kind::column, "Goals", "=SUM(Goals|)"},
      {"=SUM(go", Kind::column, "Goals", "=SUM(Goals|"},
      {"=SUM(Gõ", Kind::column, "Goals", "=SUM(Goals|"},
      {"=", Kind::initial, "Player's view", "='Player\\'s view'|"},
      {"=SUM(|'Old')", Kind::table, "New Table", "=SUM('New Table'|'Old')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Field field;
    field.current = withCaret(c.before);
    auto opt = option(c.kind, c.option);
    insertOption(lexer, field, *opt, field);
    EXPECT_EQ(marked(field.current), c.after);
    EXPECT_EQ(field.focusRequests, 1);
  }
}

TEST(FormulaAutocompleteInsertion, WithoutAValidSelectionAppendsWithoutReplacing) {
  testing::TestFormulaLexer lexer;
  for (auto [start, end] : {std::pair<std::int64_t, std::int64_t>{-1, -1}, {3, -1}, {-1, 3}}) {
    Field field;
    field.current = {"=SUM(Ta", start, end};
    insertOption(lexer, field, *option(Kind::table, "Table"), field);
    // Still joined to the path before it.
    EXPECT_EQ(marked(field.current), "=SUM(Ta.Table|");
  }
  // Nothing is sanitized either: the trailing point stays.
  Field field;
  field.current = {"=Sales.", -1, -1};
  insertOption(lexer, field, *option(Kind::column, "Goals"), field);
  EXPECT_EQ(marked(field.current), "=Sales.Goals|");
}

TEST(FormulaAutocompleteInsertion, KeepsTheTextAfterASelection) {
  testing::TestFormulaLexer lexer;
  Field field;
  field.current = {"=SUM(Xy) + 1", 5, 7};  // "Xy" selected
  insertOption(lexer, field, *option(Kind::column, "Goals"), field);
  EXPECT_EQ(marked(field.current), "=SUM(Goals|) + 1");
  // A selection beyond the text is held to its end.
  field.current = {"=Ta", 2, 40};
  insertOption(lexer, field, *option(Kind::table, "Table"), field);
  EXPECT_EQ(marked(field.current), "=Table|");
}

TEST(FormulaAutocompleteInsertion, CountsPositionsInCodePoints) {
  testing::TestFormulaLexer lexer;
  Field field;
  // A character beyond the basic plane is one position, as the field counts it.
  const std::string text = "='\U0001F3C6 Ta";  // caret at the end: 6 code points
  field.current = {text, 6, 6};
  insertOption(lexer, field, *option(Kind::table, "\U0001F3C6 Table"), field);
  EXPECT_EQ(field.current.text, "='\U0001F3C6 Table'");
  EXPECT_EQ(field.current.selectionEnd, 10);
}

// Operators are not path parts: they are never joined to the name before them with a point.
TEST(FormulaOperatorButtons, InsertNamesWithoutQuotesAndReplaceOnlyLongNames) {
  testing::TestFormulaLexer lexer;
  Field field;
  field.current = withCaret("=SU");
  insertOperatorName(lexer, field, field, "SUM");
  EXPECT_EQ(marked(field.current), "=SUM|");
  field.current = withCaret("=2 + su");
  insertOperatorName(lexer, field, field, "SUM");
  EXPECT_EQ(marked(field.current), "=2 + SUM|") << "the blank before the typed part stays";
  field.current = withCaret("=2 <");
  insertOperatorName(lexer, field, field, "<=");
  EXPECT_EQ(marked(field.current), "=2 <=|");
  field.current = withCaret("=A ");
  insertOperatorName(lexer, field, field, "+");
  EXPECT_EQ(marked(field.current), "=A +|");
  field.current = withCaret("=SUM(A");
  insertOperatorName(lexer, field, field, ")");
  EXPECT_EQ(marked(field.current), "=SUM(A)|");
  field.current = withCaret("=A.");
  insertOperatorName(lexer, field, field, "<=");
  EXPECT_EQ(marked(field.current), "=A.<=|");
}

TEST(SanitizeForParsing, ClosesWhatIsOpen) {
  struct Case {
    const char* text;
    bool closeParentheses;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"=IF(A.[", false, "=IF(A"},
      {"=IF(A.[", true, "=IF(A)"},
      {"='Tab", false, "='Tab'"},
      {"=\"Tab", false, "=\"Tab\""},
      {"=Tab\\'", false, "=Tab\\'"},
      {"=Tab\\\\'", false, "=Tab\\\\"},
      {"='Tab'", false, "='Tab'"},
      {"=SUM('", true, "=SUM()"},
      {"=A]]", false, "=A]]"},
      {"=A[1", false, "=A[1]"},
      {"=A[B[1", false, "=A[B[1]]"},
      {"='[x'", false, "='[x'"},
      {"=\"it's\" + A[", false, "=\"it's\" + A"},
      {"=\"it's\" + A[2", false, "=\"it's\" + A[2]"},
      {"=F(')'", true, "=F(')')"},
      {"", true, ""},
      {"..[[", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sanitizeForParsing(c.text, c.closeParentheses), c.expected);
  }
}

TEST(FormulaAutocompleteOptions, EqualityAndLabels) {
  FormulaAutocompleteOptionTables a("Sales", namedComponent("Sales"));
  FormulaAutocompleteOptionColumns sameValues("Sales", namedComponent("Sales"));
  FormulaAutocompleteOptionTables otherComponent("Sales", namedComponent("Sales 2024"));
  EXPECT_TRUE(a == sameValues);
  EXPECT_FALSE(a == otherComponent);
  FormulaAutocompleteOptionTextBoxes plain("Score", namedComponent("Score"));
  FormulaAutocompleteOptionTextBoxes prefixed("Score", namedComponent("Score"), "Header");
  EXPECT_FALSE(plain == prefixed);
  EXPECT_EQ(prefixed.insertParts(), (std::vector<std::string>{"Header", "Score"}));

  FormulaAutocompleteOptionInitialPaths initial("Document", namedComponent("Document"));
  EXPECT_EQ(initial.getAutoCompleteCategory(Locale("pt", "PT")), "Outros");
  EXPECT_EQ(initial.getAutoCompleteCategory(Locale("en", "GB")), "Others");
  FormulaAutocompleteOptionTables labelled("Sales", namedComponent("Sales"), [](const Locale&) { return std::string("Tables"); });
  EXPECT_EQ(labelled.getAutoCompleteCategory(Locale("en")), "Tables");
}

TEST(FormulaAutocompleteInsertion, PrefixedTextBoxesAreJoinedAndQuotedPartByPart) {
  testing::TestFormulaLexer lexer;
  Field field;
  field.current = withCaret("=Sco");
  FormulaAutocompleteOptionTextBoxes box("Score", namedComponent("Score"), "Page header");
  insertOption(lexer, field, box, field);
  EXPECT_EQ(marked(field.current), "='Page header'.Score|");
}

}  // namespace
}  // namespace veltra::core
