#pragma once
// Number fields of the toolbar and the side panel: digits only, and a number above the field's bound becomes the
// bound, with the caret after it.

#include <gtkmm/entry.h>

#include <cstddef>
#include <optional>
#include <string>

namespace veltra::document_manager {

struct FormattedEdit {
  std::string text;
  std::size_t caret = 0;  // in characters
  friend bool operator==(const FormattedEdit&, const FormattedEdit&) = default;
};

struct LimitRangeTextInputFormatter {
  int bound = 70;
  // The edit to keep: the new text, or the bound's text when the new text is an integer above it.
  FormattedEdit formatEditUpdate(const FormattedEdit& oldValue, const FormattedEdit& newValue) const;
};

// Only the digits of the text.
std::string digitsOnly(const std::string& text);
// A whole decimal number, or nothing (empty, signs, anything else).
std::optional<long long> decimalInteger(const std::string& text);

// Filters what is typed or pasted into the entry: the digits only, then the bound.
void attachLimitRange(Gtk::Entry& entry, int bound);

}  // namespace veltra::document_manager
