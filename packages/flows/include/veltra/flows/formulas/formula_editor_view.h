#pragma once
// The basic formula editor: a one-line field where reference parts and operator words show as chips with a close
// button, the completions for the part being typed, and the live result (or the first error) below. Apply stores
// the formula through the editor's state container.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/flows/formulas/formula_bloc.h"
#include "veltra/flows/formulas/formula_editing.h"

namespace veltra::flows {

// The completions for the text before the caret: what may follow the last reference when the text ends in one
// (or in ".", "[", "]", ":", a number or a name), else what the contexts themselves offer followed by the kinds of
// data a formula can start from. A plain function: computing them needs no state.
Future<AutocompleteOptions> formulaCompletions(std::string textBeforeCaret,
                                               std::shared_ptr<ScopedDataReferenceResolver> resolver,
                                               FormulaContexts contexts, core::Locale locale);

// The completions list's row when nothing matches: its title and a hint that wraps within the list's width.
Gtk::ListBoxRow* noAttributesRow(bool portuguese);

// The operations the basic editor offers for the text typed so far: the operators longer than one character that
// begin with the last character, the aggregations and functions whose label begins with the fragment after the
// last operator, blank or bracket; a list that nothing matches is offered whole, as are all three when the text is
// empty or ends in a blank.
struct FormulaOperationLists {
  std::vector<std::string> scalars;
  std::vector<std::string> aggregates;
  std::vector<std::string> functions;
  bool matched = false;  // some list was narrowed
  friend bool operator==(const FormulaOperationLists&, const FormulaOperationLists&) = default;
};
FormulaOperationLists filterFormulaOperations(const std::string& text);

class FormulaEditorView : public Gtk::Box {
 public:
  FormulaEditorView(std::shared_ptr<FormulaBloc> bloc, std::shared_ptr<FormulaResolutionOrchestrator> orchestrator,
                    TextsSource texts = {});
  ~FormulaEditorView() override;

  // What the field holds (the real text).
  const std::string& text() const { return controller_.real().text; }
  // As if typed: replaces the text, the caret at its end.
  void setText(const std::string& text);
  FormulaEditingController& controller() { return controller_; }

  Gtk::TextView& field() { return field_; }
  Gtk::ListBox& completions() { return completions_; }
  Gtk::Label& result() { return result_; }
  // Beside a shown error: its kind's icon, its position, and the count of the others.
  core::IconLabel& errorIcon() { return errorIcon_; }
  Gtk::Label& errorPosition() { return errorPosition_; }
  Gtk::Label& errorCount() { return errorCount_; }
  Gtk::Button& applyButton() { return apply_; }
  // The chip widgets now in the field, in text order.
  const std::vector<Gtk::Widget*>& chipWidgets() const { return chipWidgets_; }
  const AutocompleteOptions& shownCompletions() const { return shown_; }
  // The buttons that insert an aggregate or a function at the caret.
  const std::vector<Gtk::Button*>& operationButtons() const { return operations_; }
  // The operations come in two pages; a move past either end is ignored.
  int operationPage() const { return operationPage_; }
  void moveOperationPage(int delta);
  Gtk::Button& previousOperations() { return previousOperations_; }
  Gtk::Button& nextOperations() { return nextOperations_; }
  // As a tap on the option.
  void choose(const core::FormulaAutocompleteOption& option);
  // Settles once the completions and the result for the current text are in.
  bool idle() const { return pending_ == 0; }
  // Shows a formula given in identifier form, as its readable text.
  void setStoredFormula(const std::string& stored);

  // The text Apply is measured against: Apply needs a different, non-empty text without blocking errors.
  void setInitialFormula(const std::string& text);
  // Validation: pending from each change until 300 ms after the last one, then its message errors (an empty or
  // unreadable text) and positioned errors. Syntax errors, a circular reference and message errors block Apply.
  bool validating() const { return validating_; }
  // The wait after the last change for every editor made from now on (300 ms). Test programs that type and wait
  // for hundreds of checks shorten it.
  static void setValidationDelay(std::chrono::milliseconds delay);
  const std::vector<std::string>& messageErrors() const { return messageErrors_; }
  const std::vector<ValidationError>& validationErrors() const { return validationErrors_; }
  bool hasBlockingErrors() const;
  // Every error shows (default), or only syntax errors.
  void setShowAllErrors(bool all);
  // Cancel and Apply show (default) or not; without them the pro mode has no bottom section.
  void setShowActions(bool show);
  // The container's edit mode, followed: basic shows chips and the completions and operations, pro plain text.
  FormulaEditMode mode() const { return mode_; }
  Gtk::Button& basicToggle() { return basic_; }
  Gtk::Button& proToggle() { return pro_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Widget& bottomSection() { return bottom_; }
  // At most `most` pixels tall (none: as tall as it asks): the attributes and operations scroll between the formula
  // and the buttons, which stay in sight.
  void boundHeight(int most);

  // Apply hands the written text (trimmed) here when set, else the container stores it; then onClose.
  std::function<void(std::string)> onApply;
  // Cancel, and after Apply.
  std::function<void()> onClose;
  // A valid text in identifier form, reported before its validation.
  std::function<void(std::string)> onFormulaChanged;
  // Whether the text is valid (converts, with no errors) and whether it is being checked.
  std::function<void(bool isValid, bool isValidating)> onValidationChanged;

 private:
  static constexpr int kOperationPages = 2;
  void buildOperations(bool pt);
  void fillOperationPages(const FormulaOperationLists& lists);
  void render();
  void readField();
  // After a change of the text; `validate` false for the text the editor opens with, which nobody has written yet.
  void refresh(bool validate = true);
  std::string emptyFormulaMessage() const;
  void showCompletions(AutocompleteOptions options);
  void showValidation(const std::optional<EvaluationOutcome>& outcome);
  void showMessage(const std::string& message, bool error);
  // The first error with its icon and position, and how many more there are.
  void showErrorItem(const ValidationError& error, std::size_t more);
  void updateActions();
  void updateBorder();
  void applyMode();
  void apply();
  Future<void> evaluateCurrent(std::uint64_t generation);
  Future<void> completeCurrent(std::uint64_t generation);

  std::shared_ptr<FormulaBloc> bloc_;
  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator_;
  TextsSource texts_;
  FormulaEditingController controller_;
  Gtk::Box fieldBox_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::TextView field_;
  Gtk::ListBox completions_;
  Gtk::Label result_;
  core::IconLabel errorIcon_{0xE000, 16};
  Gtk::Label errorPosition_;
  Gtk::Label errorCount_;
  Gtk::Button apply_;
  std::vector<Gtk::Widget*> chipWidgets_;
  AutocompleteOptions shown_;
  Gtk::Label attributesTitle_;
  Gtk::Box operationsSection_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack operationPages_;
  Gtk::Button previousOperations_;
  Gtk::Button nextOperations_;
  int operationPage_ = 0;
  std::optional<FormulaOperationLists> operationLists_;
  std::vector<Gtk::Button*> operations_;
  bool rendering_ = false;
  bool renderQueued_ = false;
  int pending_ = 0;
  std::uint64_t generation_ = 0;
  Glib::RefPtr<Gtk::CssProvider> resultCss_ = Gtk::CssProvider::create();
  Glib::RefPtr<Gtk::CssProvider> fieldCss_ = Gtk::CssProvider::create();
  Gtk::Box modeBox_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button basic_;
  Gtk::Button pro_;
  Gtk::ScrolledWindow middle_;
  Gtk::Box bottom_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button cancel_;
  Gtk::Label applyLabel_;
  Gtk::Spinner applySpinner_;
  Glib::RefPtr<Gtk::CssProvider> basicCss_ = Gtk::CssProvider::create();
  Glib::RefPtr<Gtk::CssProvider> proCss_ = Gtk::CssProvider::create();
  sigc::connection validation_;
  bool validating_ = false;
  bool showAllErrors_ = true;
  bool showingError_ = false;
  std::vector<std::string> messageErrors_;
  // The first message error's place in the text, when it has one (a reference that names nothing).
  std::optional<ValidationError> messagePlace_;
  std::vector<ValidationError> validationErrors_;
  std::optional<EvaluationOutcome> outcome_;
  std::string initial_;
  FormulaEditMode mode_ = FormulaEditMode::basic;
  platform::async::StreamSubscription modeSubscription_;
  platform::async::StreamSubscription stateSubscription_;
  platform::async::StreamSubscription readableSubscription_;
  bool edited_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::flows
