#include "veltra/document_manager/utils/text_input_formatters.h"

#include <charconv>

#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::document_manager {
namespace {

using platform::ui::rich_text::codePointCount;

constexpr std::size_t kNumberLength = 19;
constexpr std::size_t kDecimalNumberLength = 17;

}  // namespace

TextEditingValue TextEditingValue::withCaretAtEnd(std::string text) {
  const std::size_t end = codePointCount(text);
  return {std::move(text), end, end};
}

TextEditingValue AllowedCharactersFormatter::formatEditUpdate(const TextEditingValue&,
                                                              const TextEditingValue& newValue) const {
  std::string kept;
  std::size_t base = 0;
  std::size_t extent = 0;
  std::size_t point = 0;
  for (std::size_t i = 0; i < newValue.text.size();) {
    std::size_t next = i + 1;
    while (next < newValue.text.size() && (static_cast<unsigned char>(newValue.text[next]) & 0xC0) == 0x80) ++next;
    const bool keep = next == i + 1 && allowed_.find(newValue.text[i]) != std::string::npos;
    if (keep) kept += newValue.text[i];
    // Offsets past removed characters move back with them.
    if (keep && point < newValue.selectionBase) ++base;
    if (keep && point < newValue.selectionExtent) ++extent;
    ++point;
    i = next;
  }
  return {std::move(kept), base, extent};
}

TextEditingValue SignedNumberFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                        const TextEditingValue& newValue) const {
  const std::string& t = newValue.text;
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') continue;
    if (decimal_ && t[i] == '.' && !point) {
      point = true;
      continue;
    }
    return oldValue;
  }
  return newValue;
}

TextEditingValue LengthLimitingFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                           const TextEditingValue& newValue) const {
  if (codePointCount(newValue.text) <= maxLength_) return newValue;
  if (codePointCount(oldValue.text) == maxLength_ && oldValue.selectionBase == oldValue.selectionExtent) return oldValue;
  TextEditingValue cut{newValue.text.substr(0, platform::ui::rich_text::byteOffset(newValue.text, maxLength_)), newValue.selectionBase,
                       newValue.selectionExtent};
  cut.selectionBase = std::min(cut.selectionBase, maxLength_);
  cut.selectionExtent = std::min(cut.selectionExtent, maxLength_);
  return cut;
}

TextEditingValue MinValueTextFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                         const TextEditingValue& newValue) const {
  if (newValue.text.empty()) return newValue;
  std::int64_t number = 0;
  const char* begin = newValue.text.data();
  const char* end = begin + newValue.text.size();
  const auto [stop, error] = std::from_chars(begin, end, number);
  if (error != std::errc() || stop != end) return oldValue;
  if (number >= minimum_) return newValue;
  return TextEditingValue::withCaretAtEnd(std::to_string(minimum_));
}

TextInputFormatters numberInputFormatters() {
  return {std::make_shared<SignedNumberFormatter>(false), std::make_shared<LengthLimitingFormatter>(kNumberLength)};
}

TextInputFormatters decimalNumberInputFormatters() {
  return {std::make_shared<SignedNumberFormatter>(true),
          std::make_shared<LengthLimitingFormatter>(kDecimalNumberLength)};
}

}  // namespace veltra::document_manager
