#include "veltra/flows/formulas/formula_visual_text.h"

#include <algorithm>

#include "utils/code_points.h"

namespace veltra::flows {
namespace {

std::int64_t codePointCount(std::string_view text) {
  return static_cast<std::int64_t>(detail::codePointOffsets(text).size()) - 1;
}

}  // namespace

bool isTouched(const FormulaToken& token, FormulaSelection selection) {
  return selection.valid() && selection.start <= token.end + 1 && selection.end >= token.start;
}

std::string shownText(const FormulaToken& token, FormulaSelection selection) {
  if (isTouched(token, selection)) return token.text;
  if (token.type == FormulaTokenType::referenceSeparator) return {};
  if (token.type == FormulaTokenType::pathComponent || token.type == FormulaTokenType::aggregateOperator) {
    return std::string(kChipPlaceholder);
  }
  return token.text;
}

std::string visualFormulaText(std::string_view real, FormulaSelection selection) {
  std::string out;
  for (const auto& token : tokenizeFormula(real)) out += shownText(token, selection);
  return out;
}

std::int64_t realToVisualIndex(std::int64_t index, std::string_view real, FormulaSelection selection) {
  if (index < 0) return -1;
  std::int64_t visual = 0;
  for (const auto& token : tokenizeFormula(real)) {
    const std::string shown = shownText(token, selection);
    if (shown.empty()) continue;
    if (token.start >= index) return visual;
    if (shown != token.text) {
      if (index < token.end + 1) return visual;  // inside a chip: the chip's place
      visual += 1;
    } else {
      if (index < token.end + 1) return visual + index - token.start;
      visual += codePointCount(token.text);
    }
  }
  return visual;
}

std::int64_t visualToRealIndex(std::int64_t index, std::string_view real, FormulaSelection selection) {
  if (index < 1) return 0;
  std::int64_t visual = 0;
  for (const auto& token : tokenizeFormula(real)) {
    const std::string shown = shownText(token, selection);
    if (shown.empty()) continue;  // a hidden dot moves only the real index
    if (index <= visual) return token.start;
    if (shown != token.text) {
      visual += 1;
    } else {
      const std::int64_t length = codePointCount(token.text);
      if (index < visual + length) return token.start + index - visual;
      visual += length;
    }
  }
  return codePointCount(real);
}

FormulaSelection realToVisualSelection(FormulaSelection selection, std::string_view real) {
  if (!selection.valid()) return selection;
  const auto a = realToVisualIndex(selection.start, real, selection);
  const auto b = realToVisualIndex(selection.end, real, selection);
  return FormulaSelection{std::min(a, b), std::max(a, b)};
}

FormulaSelection visualToRealSelection(FormulaSelection visual, std::string_view real, FormulaSelection selection) {
  if (!visual.valid()) return visual;
  const auto a = visualToRealIndex(visual.start, real, selection);
  const auto b = visualToRealIndex(visual.end, real, selection);
  return FormulaSelection{std::min(a, b), std::max(a, b)};
}

std::optional<std::uint32_t> formulaTokenColour(FormulaTokenType type) {
  switch (type) {
    case FormulaTokenType::aggregateOperator: return 0xFF2A5B5Bu;
    case FormulaTokenType::number: return 0xFF2364AAu;
    case FormulaTokenType::pathComponent: return 0xFF97781Cu;
    default: return std::nullopt;
  }
}

std::vector<FormulaHighlightSpan> highlightFormula(std::string_view text) {
  std::vector<FormulaHighlightSpan> out;
  for (auto& token : tokenizeFormula(text)) {
    out.push_back(FormulaHighlightSpan{std::move(token.text), token.type, formulaTokenColour(token.type)});
  }
  return out;
}

}  // namespace veltra::flows
