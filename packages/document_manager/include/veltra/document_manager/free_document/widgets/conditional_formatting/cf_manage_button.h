#pragma once
// Rules written from the open document's editor: the button of an element's floating menu that opens the rule
// manager, and what the rule dialogs need of that editor.

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <optional>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_manager_dialog.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::document_manager {

class TemplateFormatBloc;

// Receives the element's complete new metadata after every change of the manager; the manager waits for it.
using CfRulesSaved = std::function<platform::async::Future<void>(persistence::JsonObject metadata)>;

// The rule dialogs over the open document's editor: its formula service, references and document coordinate, read
// when the manager opens; the element as the editor holds it then; `onSave` turns new metadata into an editor event.
// Without an editor (none reachable) formulas are neither tried nor stored.
class TemplateFormatCfRuleEditorContext final : public CfRuleEditorContext {
 public:
  TemplateFormatCfRuleEditorContext(TemplateFormatBloc* editor, TemplateElementPtr element, CfRulesSaved onSave);

  TemplateElementPtr element() const override { return element_; }
  platform::async::Future<void> updateMetadata(Tsid elementId, persistence::JsonObject metadata) override;
  platform::async::Future<std::vector<ConditionalFormattingRule>> commitFormulas(
      std::vector<ConditionalFormattingRule> rules) override;
  platform::async::Future<CfFormulaTrial> tryFormula(std::string text, ConditionalFormattingScope scope) override;
  platform::async::Future<CfFormulaTrial> tryFormulaFor(std::string text, ConditionalFormattingScope scope,
                                                        std::optional<std::string> testedColumnId) override;
  bool portuguese() const override;
  std::optional<flows::FormulaBloc::Services> formulaFieldServices() const override;
  flows::FormulaContexts formulaContexts() const override;

  const std::optional<Tsid>& documentCoordinateId() const { return documentCoordinateId_; }

 private:
  const ConditionalFormattingElementConfig& config();

  TemplateElementPtr element_;
  CfRulesSaved onSave_;
  std::shared_ptr<flows::FormulaService> formulas_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::optional<Tsid> documentCoordinateId_;
  std::optional<core::Locale> locale_;
  platform::locator::Locator* locator_ = nullptr;
  std::optional<ConditionalFormattingElementConfig> config_;
};

// Shows the rule manager on the context's element, modal over `parent`; completes once it is closed.
platform::async::Future<void> openConditionalFormattingManager(Gtk::Window* parent,
                                                               std::shared_ptr<CfRuleEditorContext> context);

// The paint-roller button of an element's floating menu. A press opens the manager over the editor given (none:
// the dialogs go on without one) and completes when it is closed; the button may go meanwhile, the dialog stays.
class ConditionalFormattingManageButton : public Gtk::Button {
 public:
  ConditionalFormattingManageButton(TemplateFormatBloc* editor, TemplateElementPtr element, CfRulesSaved onSave,
                                    bool portuguese);
  ~ConditionalFormattingManageButton() override;

 private:
  TemplateFormatBloc* editor_;
  TemplateElementPtr element_;
  CfRulesSaved onSave_;
};

}  // namespace veltra::document_manager
