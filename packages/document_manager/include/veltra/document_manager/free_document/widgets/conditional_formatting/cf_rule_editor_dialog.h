#pragma once
// The modal dialog in which one rule is written: what it tests, how (a comparison with entered values or a true/false
// formula, tried 300 ms after the last key) and the look it lays over the cell. Save gives the new rule; Cancel none.

#include <gtkmm/dialog.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_manager_dialog.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/platform/async/timer.h"

namespace Gtk {
class ComboBoxText;
class Entry;
class Label;
class ToggleButton;
class Box;
class Button;
class DrawingArea;
class Popover;
}  // namespace Gtk

namespace veltra::flows {
class FormulaTextField;
}
namespace veltra::core {
template <class T>
class SlidingSegmentedButton;
}

namespace veltra::document_manager {

class CfFormatPreviewSwatch;

inline constexpr int kCfFormulaTrialDelayMs = 300;

// A chip's token for a column of the row: "$row." and the label, always quoted.
std::string cfRowAnchorFor(const std::string& label);

// The manager's way to open this editor.
CfRuleEditorOpener cfRuleEditorOpener(std::shared_ptr<CfRuleEditorContext> context);

class ConditionalFormattingRuleEditorDialog : public Gtk::Dialog {
 public:
  ConditionalFormattingRuleEditorDialog(Gtk::Window& parent, std::shared_ptr<CfRuleEditorContext> context,
                                        ConditionalFormattingElementConfig config, ConditionalFormattingRule rule);
  ~ConditionalFormattingRuleEditorDialog() override;

  // Shows the dialog until it closes; the rule when Save was pressed.
  static platform::async::Future<std::optional<ConditionalFormattingRule>> edit(
      Gtk::Window& parent, std::shared_ptr<CfRuleEditorContext> context, ConditionalFormattingElementConfig config,
      ConditionalFormattingRule rule);

  bool canSave() const;
  std::optional<ConditionalFormattingRule> result() const { return result_; }
  // The rule as the controls stand.
  ConditionalFormattingRule buildRule() const;
  // The same as Save stores it: a formula's references to data outside the element by identifier.
  platform::async::Future<ConditionalFormattingRule> storedRule() const;
  bool isSaving() const { return saving_; }
  int trialsStarted() const { return trials_; }
  // The message under the formula field, empty when there is none.
  std::string formulaMessage() const;
  // Whether the progress bar under the formula field shows that a trial is pending or running.
  bool showsTrialProgress() const;
  // The formula as it stands in the field; a token as the chips insert it (over the selection, else at the end).
  std::string formulaText() const;
  void insertFormulaToken(const std::string& token);
  // The formula language's field, when the editor has what it needs.
  flows::FormulaTextField* formulaTextField() const { return formulaField_; }
  // The date a date value's button shows (day/month/year), empty while that value is not picked as a date.
  std::string dateValueShown(int index) const;
  // The date picker of the first or second value.
  Gtk::Popover& datePopover(int index) const { return *datePopovers_[index]; }

 private:
  void refresh();
  void fillOperators();
  void scheduleTrial();
  void formulaEdited();
  void restoreReadableFormula(std::string opening);
  std::optional<std::string> testedColumnId() const;
  std::optional<ConditionalFormattingValueType> testedKind() const;
  // The type of the value the rule tests: the cell's own, or its tested column's.
  CellType valueType() const;
  TextInputFormatters valueInputFormatters() const;
  void targetChanged(CellType before);
  void save();

  std::shared_ptr<CfRuleEditorContext> context_;
  ConditionalFormattingElementConfig config_;
  ConditionalFormattingRule rule_;
  bool pt_ = false;
  ConditionalFormattingScope scope_;
  std::optional<std::string> columnId_, conditionColumnId_;
  ConditionalFormattingRuleType type_;
  ConditionalFormattingOperator op_;
  ConditionalFormattingFormat format_;
  std::optional<ConditionalFormattingRule> result_;
  // What the rule tested when the dialog opened, and whether its operator had to be replaced then: an unchanged
  // comparison keeps its stored value type.
  std::pair<std::optional<std::string>, ConditionalFormattingScope> initialTarget_;
  bool operatorResetOnOpen_ = false;
  bool saving_ = false;

  // Formula trials: the last one started wins; older answers are dropped.
  platform::async::Timer trialTimer_;
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool trialRunning_ = false;
  bool formulaValid_ = false;
  bool formulaTouched_ = false;
  std::string formulaProblem_;
  int trials_ = 0;
  bool filling_ = false;

  core::SlidingSegmentedButton<ConditionalFormattingRuleType>* typeToggle_ = nullptr;
  Gtk::ComboBoxText* operators_ = nullptr;
  Gtk::Box* operatorPart_ = nullptr;
  Gtk::Entry* value1_ = nullptr;
  Gtk::Entry* value2_ = nullptr;
  std::string acceptedValues_[2];
  bool filteringValue_ = false;
  Gtk::Entry* formula_ = nullptr;
  flows::FormulaTextField* formulaField_ = nullptr;
  std::string lastFormulaText_;
  Gtk::Label* message_ = nullptr;
  Gtk::ProgressBar* trialProgress_ = nullptr;
  sigc::connection trialPulse_;
  Gtk::Box* valuePart_ = nullptr;
  Gtk::Box* columnPart_ = nullptr;
  Gtk::Box* conditionColumnPart_ = nullptr;
  Gtk::Box* formulaPart_ = nullptr;
  CfFormatPreviewSwatch* preview_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* dateButton1_ = nullptr;
  Gtk::Button* dateButton2_ = nullptr;
  std::unique_ptr<Gtk::Popover> datePopovers_[2];
};

}  // namespace veltra::document_manager
