#pragma once

// Input formatters: each looks at a field's text before and after an edit and answers the text the field takes,
// the way a number field keeps only digits or a bounded length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltra::document_manager {

// Offsets count Unicode code points.
struct TextEditingValue {
  std::string text;
  std::size_t selectionBase = 0;
  std::size_t selectionExtent = 0;

  static TextEditingValue withCaretAtEnd(std::string text);
  bool operator==(const TextEditingValue&) const = default;
};

class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const = 0;
};

using TextInputFormatters = std::vector<std::shared_ptr<const TextInputFormatter>>;

// Keeps the characters of `allowed` only (ASCII).
class AllowedCharactersFormatter : public TextInputFormatter {
 public:
  explicit AllowedCharactersFormatter(std::string allowed) : allowed_(std::move(allowed)) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const override;

 private:
  std::string allowed_;
};

// At most `maxLength` characters: a full field keeps its text, a longer text is cut.
class LengthLimitingFormatter : public TextInputFormatter {
 public:
  explicit LengthLimitingFormatter(std::size_t maxLength) : maxLength_(maxLength) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const override;

 private:
  std::size_t maxLength_;
};

// A whole number at or above the minimum: an empty field is allowed, a text that is no whole number keeps the old
// value, a smaller number becomes the minimum.
class MinValueTextFormatter : public TextInputFormatter {
 public:
  explicit MinValueTextFormatter(std::int64_t minimum) : minimum_(minimum) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const override;

 private:
  std::int64_t minimum_;
};

// A signed number as it is being typed: an empty text, an optional minus sign and digits, and for decimals at most one
// "." among them; any other edit keeps the old value.
class SignedNumberFormatter : public TextInputFormatter {
 public:
  explicit SignedNumberFormatter(bool decimal) : decimal_(decimal) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const override;

 private:
  bool decimal_;
};

// What cells of numbers and of decimal numbers accept: signed digits, at most 19 characters; signed decimal digits,
// at most 17.
TextInputFormatters numberInputFormatters();
TextInputFormatters decimalNumberInputFormatters();

}  // namespace veltra::document_manager
