#include "veltra/flows/formulas/formula_editing.h"

#include <algorithm>

#include "utils/code_points.h"

namespace veltra::flows {
namespace {

std::vector<std::string> codePoints(std::string_view text) {
  const auto offsets = detail::codePointOffsets(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    out.emplace_back(text.substr(offsets[i], offsets[i + 1] - offsets[i]));
  }
  return out;
}

std::int64_t length(std::string_view text) { return static_cast<std::int64_t>(detail::codePointOffsets(text).size()) - 1; }

bool isChipType(FormulaTokenType type) {
  return type == FormulaTokenType::pathComponent || type == FormulaTokenType::aggregateOperator;
}

// The code points [start, end) of the text.
std::string slice(std::string_view text, std::int64_t start, std::int64_t end) {
  return detail::codePointSlice(text, detail::codePointOffsets(text), start, end - 1);
}

}  // namespace

std::string chipDisplayText(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return std::string(text.substr(1, text.size() - 2));
  const auto offsets = detail::codePointOffsets(text);
  std::string out;
  std::int64_t copied = 0;
  for (const auto& token : flowFormulaLexer().tokenize(text)) {
    if (token.type != core::formula_tokens::REFERENCE) continue;
    const auto start = static_cast<std::int64_t>(token.start), stop = static_cast<std::int64_t>(token.stop);
    out += detail::codePointSlice(text, offsets, copied, start - 1);
    out += unquoteReferencePart(detail::codePointSlice(text, offsets, start, stop));
    copied = stop + 1;
  }
  out += detail::codePointSlice(text, offsets, copied, static_cast<std::int64_t>(offsets.size()) - 2);
  return out;
}

std::optional<FormulaToken> resolveChipTokenToDelete(int occurrence, std::int64_t start, std::string_view text,
                                                     FormulaTokenType type, const std::vector<FormulaToken>& tokens) {
  std::vector<FormulaToken> candidates;
  for (const auto& t : tokens) {
    if (!isChipType(t.type) || t.text != text || t.type != type) continue;
    if (t.start == start) return t;
    candidates.push_back(t);
  }
  if (occurrence >= 0 && occurrence < static_cast<int>(candidates.size())) return candidates[occurrence];
  if (!candidates.empty()) return candidates.front();
  return std::nullopt;
}

FormulaEditingController::FormulaEditingController(std::string text, FormulaSelection selection)
    : real_{std::move(text), selection} {}

void FormulaEditingController::setReal(FormulaEditingValue value) {
  real_ = std::move(value);
  // Not from the field: what it shows is made anew from this value.
  shown_.reset();
  changed();
}

void FormulaEditingController::changed() {
  if (onChanged) onChanged();
}

FormulaEditingValue FormulaEditingController::visual() const {
  return FormulaEditingValue{visualFormulaText(real_.text, real_.selection),
                             realToVisualSelection(real_.selection, real_.text)};
}

void FormulaEditingController::setVisual(const FormulaEditingValue& value) {
  const FormulaEditingValue before = real_;
  // The field's text is what it drew, with every key typed since: read it against that.
  if (shown_) real_ = *shown_;
  const auto drawn = visual();
  if (value.text != drawn.text) {
    applyVisualTextChange(value);
  } else if (value.selection.start != drawn.selection.start || value.selection.end != drawn.selection.end) {
    real_.selection = visualToRealSelection(value.selection, real_.text, real_.selection);
  }
  if (!(real_ == before)) changed();
}

void FormulaEditingController::applyVisualTextChange(const FormulaEditingValue& value) {
  const auto old = codePoints(visual().text);
  const auto now = codePoints(value.text);
  const auto oldLength = static_cast<std::int64_t>(old.size());
  const auto newLength = static_cast<std::int64_t>(now.size());
  std::int64_t p = 0;
  while (p < oldLength && p < newLength && old[p] == now[p]) ++p;
  std::int64_t o = oldLength - 1, n = newLength - 1;
  while (o >= p && n >= p && old[o] == now[n]) {
    --o;
    --n;
  }
  const std::int64_t realStart = visualToRealIndex(p, real_.text, real_.selection);
  const std::int64_t realEnd =
      o + 1 < oldLength ? visualToRealIndex(o + 1, real_.text, real_.selection) : length(real_.text);
  std::string inserted;
  for (std::int64_t i = p; i <= n; ++i) inserted += now[i];
  real_.text = slice(real_.text, 0, realStart) + inserted + slice(real_.text, realEnd, length(real_.text));
  const std::int64_t shift = realStart - p;
  real_.selection = value.selection.valid()
                        ? FormulaSelection{value.selection.start + shift, value.selection.end + shift}
                        : value.selection;
}

std::vector<FormulaChip> FormulaEditingController::chips() const {
  std::vector<FormulaChip> out;
  for (const auto& token : tokenizeFormula(real_.text)) {
    if (!isChipType(token.type) || isTouched(token, real_.selection)) continue;
    const int before = static_cast<int>(
        std::count_if(out.begin(), out.end(), [&](const FormulaChip& c) { return c.token.text == token.text; }));
    out.push_back(FormulaChip{token, before});
  }
  return out;
}

void FormulaEditingController::deleteChip(int occurrence, std::int64_t start, const std::string& text,
                                          FormulaTokenType type) {
  if (auto token = resolveChipTokenToDelete(occurrence, start, text, type, tokenizeFormula(real_.text))) {
    deleteToken(*token);
  }
}

void FormulaEditingController::deleteToken(const FormulaToken& token) {
  const auto tokens = tokenizeFormula(real_.text);
  auto found = std::find_if(tokens.begin(), tokens.end(), [&](const FormulaToken& t) { return t.start == token.start; });
  const FormulaToken& target = found != tokens.end() ? *found : token;
  std::int64_t start = target.start, end = target.end + 1;
  if (found != tokens.end() && target.type == FormulaTokenType::pathComponent) {
    // The parts after it go too: deleting a reference's first part deletes the whole reference.
    for (auto it = found + 1; it != tokens.end(); ++it) {
      if (it->type != FormulaTokenType::pathComponent && it->type != FormulaTokenType::referenceSeparator) break;
      end = it->end + 1;
    }
  }
  const std::int64_t total = length(real_.text);
  if (start < 0 || end > total || end < start) return;
  real_.text = slice(real_.text, 0, start) + slice(real_.text, end, total);
  real_.selection = FormulaSelection{start, start};
  shown_.reset();
  changed();
}

void FormulaEditingController::insertAtCaret(std::string_view text) {
  const std::int64_t total = length(real_.text);
  std::int64_t start = real_.selection.valid() ? std::min(real_.selection.start, real_.selection.end) : total;
  std::int64_t end = real_.selection.valid() ? std::max(real_.selection.start, real_.selection.end) : total;
  start = std::clamp<std::int64_t>(start, 0, total);
  end = std::clamp<std::int64_t>(end, start, total);
  real_.text = slice(real_.text, 0, start) + std::string(text) + slice(real_.text, end, total);
  const std::int64_t caret = start + length(text);
  real_.selection = FormulaSelection{caret, caret};
  shown_.reset();
  changed();
}

}  // namespace veltra::flows
