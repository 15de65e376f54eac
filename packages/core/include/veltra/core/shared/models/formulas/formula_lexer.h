#pragma once
// What the formula helpers need of the formula lexer: token kinds and offsets. Offsets count code points, as
// do all text positions of the formula helpers, so that they agree for any text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::core {

namespace formula_tokens {
inline constexpr int OB = 35;          // "["
inline constexpr int CB = 36;          // "]"
inline constexpr int DOT = 37;         // "."
inline constexpr int NUMBER = 41;
inline constexpr int REFERENCE = 43;   // a name between single quotes
inline constexpr int IDENTIFIER = 44;
inline constexpr int END_OF_INPUT = -1;
}  // namespace formula_tokens

struct FormulaToken {
  int type = formula_tokens::END_OF_INPUT;
  std::size_t start = 0;  // first code point
  std::size_t stop = 0;   // last code point, inclusive
};

class FormulaLexer {
 public:
  virtual ~FormulaLexer() = default;
  // Every token of the UTF-8 text in order, without the end of input.
  virtual std::vector<FormulaToken> tokenize(std::string_view text) const = 0;
};

// Whether the whole text lexes as exactly one identifier.
bool isBareIdentifier(std::string_view text, const FormulaLexer& lexer);

// The name as a formula writes it: bare when it is a bare identifier and quoting is not forced, otherwise
// between single quotes with "\" before every "'" and "\".
std::string quoteReferencePart(std::string_view name, const FormulaLexer& lexer, bool alwaysQuote = false);

}  // namespace veltra::core
