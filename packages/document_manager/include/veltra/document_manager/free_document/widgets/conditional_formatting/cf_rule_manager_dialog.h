#pragma once
// The modal dialog in which the rules of one cell or table element are listed, ordered by dragging, switched on
// and off, deleted, added and edited. Every change is written back at once as the element's whole new metadata;
// changes made while a save runs are written by one more pass.

#include <gtkmm/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_element_config.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/flows/formulas/formula_bloc.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {
class ReorderableListView;
}

namespace veltra::document_manager {

struct CfFormulaTrial {
  bool parses = true;
  bool valid = false;  // true or false for the probe values
  bool unresolvableRowAnchor = false;
  bool anchorUnreadable = false;
};

// What the rule dialogs need of the document editor they work in.
class CfRuleEditorContext {
 public:
  virtual ~CfRuleEditorContext() = default;
  // The element whose rules are written, as the editor holds it when the manager opens.
  virtual TemplateElementPtr element() const = 0;
  // The element's complete new metadata, applied as one editor event (so one undo step takes it back).
  virtual platform::async::Future<void> updateMetadata(Tsid elementId, persistence::JsonObject metadata) = 0;
  // The formula rules' texts stored as formulas linked from the document; the rules come back carrying them.
  virtual platform::async::Future<std::vector<ConditionalFormattingRule>> commitFormulas(
      std::vector<ConditionalFormattingRule> rules) = 0;
  // A trial of a formula the user is typing, against probe values of what the rule tests.
  virtual platform::async::Future<CfFormulaTrial> tryFormula(std::string text, ConditionalFormattingScope scope) = 0;
  // The same knowing the column the rule tests (none for a cell's own rule); cfTryRuleFormula answers it.
  virtual platform::async::Future<CfFormulaTrial> tryFormulaFor(std::string text, ConditionalFormattingScope scope,
                                                                std::optional<std::string> testedColumnId) {
    (void)testedColumnId;
    return tryFormula(std::move(text), scope);
  }
  virtual bool portuguese() const { return false; }
  // What the formula language's own field needs; without it formulas are typed into a plain text field.
  virtual std::optional<flows::FormulaBloc::Services> formulaFieldServices() const { return std::nullopt; }
  // The document's formula contexts, for the field to name references by.
  virtual flows::FormulaContexts formulaContexts() const { return {}; }
};

// Opens the rule editor on a rule; none when it was cancelled.
using CfRuleEditorOpener = std::function<platform::async::Future<std::optional<ConditionalFormattingRule>>(
    Gtk::Window& parent, const ConditionalFormattingElementConfig& config, const ConditionalFormattingRule& rule)>;


class ConditionalFormattingManagerDialog : public Gtk::Dialog {
 public:
  ConditionalFormattingManagerDialog(Gtk::Window* parent, std::shared_ptr<CfRuleEditorContext> context,
                                     CfRuleEditorOpener openEditor);
  ~ConditionalFormattingManagerDialog() override;

  const std::vector<ConditionalFormattingRule>& rules() const;
  bool isSaving() const;
  // A stored set this version cannot write over is shown, not changed.
  bool isReadOnly() const;

  // The list's drop: the insertion point counts the dragged row's own place.
  void moveRule(int from, int insertion);
  void setRuleEnabled(int index, bool enabled);
  void deleteRule(int index);
  platform::async::Future<void> addRule();
  platform::async::Future<void> editRule(int index);
  // Completes once no save is running.
  platform::async::Future<void> settled();

  struct State;

 private:
  void rebuildCards();
  Gtk::Widget* buildCard(int index);

  std::shared_ptr<State> state_;
  core::ReorderableListView* list_ = nullptr;
};

}  // namespace veltra::document_manager
