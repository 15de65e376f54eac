#pragma once
// The editor's view of a formula text: pieces collapsed into one placeholder each (where the basic editor draws
// chips), the mapping of indexes between the real and the shown text, and the colours of the highlighted text.
// Indexes count code points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {

// U+200B, zero width space: stands for a collapsed piece.
inline constexpr std::string_view kChipPlaceholder = "\u200B";

// A caret is a selection with start == end; negative ends make it invalid.
struct FormulaSelection {
  std::int64_t start = -1;
  std::int64_t end = -1;
  bool valid() const { return start >= 0 && end >= 0; }
};

// Whether the selection touches the token (a caret just before or after it does).
bool isTouched(const FormulaToken& token, FormulaSelection selection);
// What a token shows: nothing for an untouched dot, the placeholder for an untouched reference part or operator
// word, else its own text.
std::string shownText(const FormulaToken& token, FormulaSelection selection);

std::string visualFormulaText(std::string_view real, FormulaSelection selection);
std::int64_t realToVisualIndex(std::int64_t index, std::string_view real, FormulaSelection selection);
std::int64_t visualToRealIndex(std::int64_t index, std::string_view real, FormulaSelection selection);
// Both ends mapped; an invalid selection comes back unchanged.
FormulaSelection realToVisualSelection(FormulaSelection selection, std::string_view real);
FormulaSelection visualToRealSelection(FormulaSelection visual, std::string_view real, FormulaSelection selection);

// One span of highlighted text; no colour means the view's colour for content on surfaces (operators and dots) or
// the caller's text colour (plain text).
struct FormulaHighlightSpan {
  std::string text;
  FormulaTokenType type;
  std::optional<std::uint32_t> argb;
};
std::optional<std::uint32_t> formulaTokenColour(FormulaTokenType type);
std::vector<FormulaHighlightSpan> highlightFormula(std::string_view text);

}  // namespace veltra::flows
