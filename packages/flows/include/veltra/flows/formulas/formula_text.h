#pragma once
// Formula text tools: the lexer behind the shared path helpers, quoting of names, the editor's token list,
// canonical formatting and the parse checks.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/formulas/formula_lexer.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::flows {

// The generated formula lexer behind the core's path helpers.
class FlowFormulaLexer final : public core::FormulaLexer {
 public:
  std::vector<core::FormulaToken> tokenize(std::string_view text) const override;
};
const core::FormulaLexer& flowFormulaLexer();

// Whether the whole text is one identifier token.
bool isBareIdentifier(std::string_view text);
// Bare names unchanged (unless always quoted); others between single quotes with "\" before "'" and "\".
std::string quoteReferencePart(std::string_view text, bool alwaysQuote = false);
// A quoted name's text without its quotes; "\'" and "\\" become the escaped character, other backslashes stay.
std::string unquoteReferencePart(std::string_view quoted);

// One value per token type of the lexer, in token order, then unknown.
enum class FlowTokenType {
  or_, xor_, and_, not_, is_, null_, nan, true_, false_, sum, avg, min, max, stddev, count, numberValue, dateValue,
  exact, assign, eq, ne, lt, le, gt, ge, plus, minus, mult, div, mod, pow, sigil, op, cp, ob, cb, dot, comma, colon,
  if_, number, string, reference, identifier, whitespace, unknown,
};
// The lexer's token type of a value; none for unknown.
std::optional<int> lexerTokenOf(FlowTokenType type);
// Whether the formatter puts spaces around the token.
bool isSpaced(FlowTokenType type);
FlowTokenType toFlowTokenType(int lexerToken);

enum class FormulaTokenType { aggregateOperator, scalarOperator, referenceSeparator, number, pathComponent, text };
std::string formulaTokenTypeText(FormulaTokenType type);

// A piece of a formula text; start and end are inclusive code-point offsets, counted without the added "=".
struct FormulaToken {
  std::string text;
  FormulaTokenType type;
  std::int64_t start;
  std::int64_t end;
  friend bool operator==(const FormulaToken&, const FormulaToken&) = default;
};

// Tokens that cover every code point of the text exactly once, in order.
std::vector<FormulaToken> tokenizeFormula(std::string_view text);

class FormulaSemanticValidationException : public std::runtime_error {
 public:
  FormulaSemanticValidationException(std::string original, std::string formatted);
  const std::string original;
  const std::string formatted;
};

// The text with canonical spacing and without the leading "="; throws FormulaSemanticValidationException when the
// result would not parse to the same tree text.
std::string formatFormula(std::string_view text);

// The syntax errors of a formula text ("=" added when missing); empty when it parses.
std::vector<SyntaxError> syntaxErrorsOf(std::string_view text, const FlowsLocalizations& texts);
bool parsesWithoutErrors(std::string_view text);

}  // namespace veltra::flows
