#pragma once
// The basic editor's text controller: it keeps the real formula text and offers the field a visual text in which
// each untouched reference part and operator word is one placeholder (drawn as a chip) and untouched dots take no
// room. Edits and caret moves made in visual offsets are carried back into the real text. Offsets count code
// points.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/flows/formulas/formula_visual_text.h"

namespace veltra::flows {

struct FormulaEditingValue {
  std::string text;
  FormulaSelection selection;
  friend bool operator==(const FormulaEditingValue& a, const FormulaEditingValue& b) {
    return a.text == b.text && a.selection.start == b.selection.start && a.selection.end == b.selection.end;
  }
};

// A chip of the visual text: its token and how many chips with the same text come before it.
struct FormulaChip {
  FormulaToken token;
  int occurrence = 0;
};

// A chip's label: "[12]" shows 12; quoted names show without quotes and escapes ('A'.'B' shows A.B).
std::string chipDisplayText(std::string_view tokenText);
// The token a chip stands for in the current tokens: the one at its start with its text and type, else the
// occurrence-th of that text and type, else the first; none when no token has its text and type.
std::optional<FormulaToken> resolveChipTokenToDelete(int occurrence, std::int64_t start, std::string_view text,
                                                     FormulaTokenType type, const std::vector<FormulaToken>& tokens);

class FormulaEditingController {
 public:
  explicit FormulaEditingController(std::string text = {}, FormulaSelection selection = {});

  const FormulaEditingValue& real() const { return real_; }
  void setReal(FormulaEditingValue value);

  FormulaEditingValue visual() const;
  // A changed text replaces the real characters behind the changed visual ones; otherwise only the selection moves.
  // Once the field has been drawn, the value is read against what it drew: keys that land before it is drawn again
  // change the drawn text, not the visual text of the newer real value (chips and dots come and go with the caret).
  void setVisual(const FormulaEditingValue& value);
  // The field now shows the visual text of the current real value.
  void markShown() { shown_ = real_; }
  // The untouched chip tokens, in text order.
  std::vector<FormulaChip> chips() const;

  // The chip's close button: deletes the token it stands for (a reference from that part on).
  void deleteChip(int occurrence, std::int64_t start, const std::string& text, FormulaTokenType type);
  void deleteToken(const FormulaToken& token);
  // Inserts at the real caret (replacing the selection), the caret after the insertion.
  void insertAtCaret(std::string_view text);

  // Called after every change of the real value.
  std::function<void()> onChanged;

 private:
  void applyVisualTextChange(const FormulaEditingValue& value);
  void changed();

  FormulaEditingValue real_;
  std::optional<FormulaEditingValue> shown_;
};

}  // namespace veltra::flows
