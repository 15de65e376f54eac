#pragma once
// Small formula views other screens place: the result display (the evaluated result of the formula held by a state
// container, tapping it opens the edit menu), the stored formula shown as highlighted readable text that follows
// renames, and the editor of a formula-valued data-view filter.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/flows/formulas/formula_bloc.h"
#include "veltra/flows/formulas/formula_editor_view.h"
#include "veltra/flows/formulas/formula_text_field.h"

namespace veltra::flows {

inline constexpr int kFormulaEditMenuWidth = 530;

// Where the edit menu goes against its anchor, in the coordinates of the area it must stay in: below the anchor,
// or above it when it does not fit below and it fits above or the anchor lies in the lower half; aligned with the
// anchor's left edge, or its right edge when it would leave the area; no gap; at most 530 wide. Where it fits on
// neither side it takes the room of its side whole, and its content scrolls within that height.
struct FormulaEditMenuPlacement {
  bool above = false;
  bool alignedRight = false;
  int x = 0;
  int y = 0;
  int width = kFormulaEditMenuWidth;
  int height = 0;
  friend bool operator==(const FormulaEditMenuPlacement&, const FormulaEditMenuPlacement&) = default;
};
FormulaEditMenuPlacement placeFormulaEditMenu(int anchorX, int anchorY, int anchorWidth, int anchorHeight,
                                              int menuHeight, int areaWidth, int areaHeight);

// A button over any view that opens the edit menu: a pop-over with the editor on the container's formula, whose
// Apply hands the written text to `onApply` and closes the menu.
class FormulaEditMenuAnchor : public Gtk::Button {
 public:
  FormulaEditMenuAnchor(std::shared_ptr<FormulaBloc> bloc, std::shared_ptr<FormulaResolutionOrchestrator> orchestrator,
                        std::function<void(std::string)> onApply, TextsSource texts = {});
  ~FormulaEditMenuAnchor() override;

  void open();
  void close();
  // The editor, made on the first opening.
  FormulaEditorView* editMenu() { return editor_.get(); }
  Gtk::Popover* popover() { return popover_.get(); }
  // Where the menu was placed when last opened, in the window's coordinates.
  const FormulaEditMenuPlacement& placement() const { return placement_; }

 private:
  void place();

  std::shared_ptr<FormulaBloc> bloc_;
  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator_;
  std::function<void(std::string)> onApply_;
  TextsSource texts_;
  std::unique_ptr<Gtk::Popover> popover_;
  std::unique_ptr<FormulaEditorView> editor_;
  FormulaEditMenuPlacement placement_;
};

struct FormulaResultLoading {
  friend bool operator==(const FormulaResultLoading&, const FormulaResultLoading&) = default;
};
struct FormulaResultPending {
  friend bool operator==(const FormulaResultPending&, const FormulaResultPending&) = default;
};
struct FormulaResultFailed {
  std::vector<SemanticError> errors;
};
struct FormulaResultValue {
  FormulaValue value;
  // The value's text form; none when the value is absent.
  std::optional<std::string> text() const;
};
using FormulaResultPresentation =
    std::variant<FormulaResultLoading, FormulaResultPending, FormulaResultFailed, FormulaResultValue>;

// Loading while loading; failed with the errors when there are some; pending without a result; failed without
// errors for an unknown result with no value; else the value.
FormulaResultPresentation formulaResultPresentation(const std::optional<std::vector<SemanticError>>& errors,
                                                    bool loading, const std::optional<EvaluationResult>& result);
// What the container's state presents: its errors and result when loaded.
FormulaResultPresentation formulaResultPresentation(const FormulaState& state);

// How a failed result is drawn everywhere: the error colour and "Error" ("Erro" in Portuguese).
std::pair<std::uint32_t, std::string> formulaFailureAppearance(std::string_view languageCode);

// The result of the container's formula: a spinner while loading, "Error" when it failed, else a button with the
// value's text ("—" when there is none) that opens the edit menu; Apply there hands the written formula to
// `onApply`. With `resultBuilder`, every presentation is a button showing what it builds.
class ResultModeWidget : public Gtk::Box {
 public:
  using ResultBuilder = std::function<Gtk::Widget*(const FormulaResultPresentation&)>;
  ResultModeWidget(std::shared_ptr<FormulaBloc> bloc, std::shared_ptr<FormulaResolutionOrchestrator> orchestrator,
                   std::function<void(std::string)> onApply, ResultBuilder resultBuilder = {}, TextsSource texts = {});
  ~ResultModeWidget() override;

  const FormulaResultPresentation& presentation() const { return presentation_; }
  // The shown text ("" for the spinner or a built view).
  std::string shownText() const;
  // The edit-menu anchor; none while loading or failed without a builder.
  FormulaEditMenuAnchor* anchor() { return anchor_; }
  Gtk::Spinner* spinner() { return spinner_; }
  // The edit menu, made on the first tap.
  FormulaEditorView* editMenu() { return anchor_ ? anchor_->editMenu() : nullptr; }
  Gtk::Popover* editMenuPopover() { return anchor_ ? anchor_->popover() : nullptr; }
  // How many times the shown view was made again.
  int redraws() const { return redraws_; }

 private:
  void show(const FormulaState& state);
  void build();

  std::shared_ptr<FormulaBloc> bloc_;
  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator_;
  std::function<void(std::string)> onApply_;
  ResultBuilder resultBuilder_;
  TextsSource texts_;
  platform::async::StreamSubscription subscription_;
  FormulaResultPresentation presentation_;
  bool drawn_ = false;
  int redraws_ = 0;
  Gtk::Widget* shown_ = nullptr;
  FormulaEditMenuAnchor* anchor_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Label* label_ = nullptr;
};

// A stored formula as highlighted readable text, following renames of what it refers to; the leading "=" is not
// shown. Without a scope it uses one of its own and cleans it when replaced or removed.
class FormulaTextView : public Gtk::Label {
 public:
  FormulaTextView(std::shared_ptr<FormulaResolutionOrchestrator> orchestrator, std::string formula,
              FormulaContexts contexts = {}, std::optional<Tsid> scope = {});
  ~FormulaTextView() override;

  // As a rebuild with new parameters: nothing happens when all are the same.
  void set(std::string formula, FormulaContexts contexts, std::optional<Tsid> scope);
  // The readable text shown, without highlighting.
  const std::string& shown() const { return shown_; }
  Tsid scope() const { return scope_; }
  // How many times the readable stream was made.
  int streamsMade() const { return streamsMade_; }

 private:
  void assignScope(std::optional<Tsid> scope);
  void releaseScope();
  void initStream();
  void display(const std::string& readable);

  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator_;
  std::string formula_;
  FormulaContexts contexts_;
  std::optional<Tsid> givenScope_;
  Tsid scope_;
  bool ownsScope_ = false;
  platform::async::StreamSubscription subscription_;
  std::string shown_;
  int streamsMade_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Edits the formula of a formula-valued filter and reports its metadata: every report with isValid true carries the
// formula that was just checked; while the text is invalid or being checked, the last valid one with isValid false.
class FormulaFilterEditor : public Gtk::Box {
 public:
  using OnChanged = std::function<void(FormulaDynamicFilterMetadata, bool isValid)>;
  FormulaFilterEditor(FormulaBloc::Services services, FormulaDynamicFilterMetadata metadata, FormulaContexts contexts,
                      OnChanged onChanged);

  FormulaTextField& field() { return field_; }
  // The last valid formula, in identifier form.
  const std::string& currentFormula() const { return current_; }

 private:
  void validationChanged(bool isValid, bool isValidating);

  FormulaDynamicFilterMetadata metadata_;
  OnChanged onChanged_;
  std::string current_;
  FormulaTextField field_;
};

}  // namespace veltra::flows
