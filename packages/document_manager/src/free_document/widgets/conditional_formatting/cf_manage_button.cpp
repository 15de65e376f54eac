#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_manage_button.h"

#include <glibmm/main.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_formula_trial.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_editor_dialog.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

using platform::async::Future;

namespace {

constexpr std::uint32_t kCfmbPaintRoller = 0xE243;

}  // namespace

TemplateFormatCfRuleEditorContext::TemplateFormatCfRuleEditorContext(TemplateFormatBloc* editor,
                                                                     TemplateElementPtr element, CfRulesSaved onSave)
    : element_(std::move(element)), onSave_(std::move(onSave)) {
  if (!editor) return;
  formulas_ = editor->formulaService();
  if (const auto& service = editor->freeDocumentService()) references_ = service->dependencies().references;
  if (editor->state().isEditing()) documentCoordinateId_ = editor->state().model().documentArtifactCoordinateId;
  locale_ = editor->locale();
  locator_ = editor->locator();
}

Future<void> TemplateFormatCfRuleEditorContext::updateMetadata(Tsid elementId, persistence::JsonObject metadata) {
  (void)elementId;
  if (!onSave_) return Future<void>::value();
  return onSave_(std::move(metadata));
}

Future<std::vector<ConditionalFormattingRule>> TemplateFormatCfRuleEditorContext::commitFormulas(
    std::vector<ConditionalFormattingRule> rules) {
  CfFormulaArtifactOperations operations(documentCoordinateId_, formulas_, references_);
  auto committed = operations.commit(std::move(rules));
  co_return co_await committed;
}

const ConditionalFormattingElementConfig& TemplateFormatCfRuleEditorContext::config() {
  if (!config_) config_ = ConditionalFormattingElementConfig::fromElement(*element_);
  return *config_;
}

Future<CfFormulaTrial> TemplateFormatCfRuleEditorContext::tryFormula(std::string text, ConditionalFormattingScope scope) {
  return tryFormulaFor(std::move(text), scope, std::nullopt);
}

Future<CfFormulaTrial> TemplateFormatCfRuleEditorContext::tryFormulaFor(std::string text,
                                                                        ConditionalFormattingScope scope,
                                                                        std::optional<std::string> testedColumnId) {
  if (!element_) return Future<CfFormulaTrial>::value(CfFormulaTrial{});
  return cfTryRuleFormula(formulas_, std::move(text), scope, std::move(testedColumnId), config(), formulaContexts());
}

bool TemplateFormatCfRuleEditorContext::portuguese() const { return locale_ && locale_->languageCode == "pt"; }

std::optional<flows::FormulaBloc::Services> TemplateFormatCfRuleEditorContext::formulaFieldServices() const {
  if (!formulas_) return std::nullopt;
  // The formula language's own field wants its package's views; a window without them gets the plain field.
  if (locator_ && locator_->isRegistered<flows::FormulaService>()) {
    try {
      auto services = flows::formulaViewServices(*flows::flowsLocator(*locator_));
      services.formulas = formulas_;
      if (services.orchestrator) return services;
    } catch (...) {
      logCfFailure("formulaFieldServices", std::current_exception());
    }
  }
  return std::nullopt;
}

flows::FormulaContexts TemplateFormatCfRuleEditorContext::formulaContexts() const {
  flows::FormulaContexts contexts;
  auto document = DocumentFormulaContext::of(documentCoordinateId_, locale_.value_or(core::Locale("en", "GB")));
  if (document) contexts.push_back(std::make_shared<const core::FormulaContext>(document->id, document->displayName));
  return contexts;
}

Future<void> openConditionalFormattingManager(Gtk::Window* parent, std::shared_ptr<CfRuleEditorContext> context) {
  auto opener = cfRuleEditorOpener(context);
  auto holder = std::make_shared<std::unique_ptr<ConditionalFormattingManagerDialog>>(
      std::make_unique<ConditionalFormattingManagerDialog>(parent, std::move(context), std::move(opener)));
  auto done = std::make_shared<platform::async::Completer<void>>();
  (*holder)->signal_hide().connect([raw = std::weak_ptr(holder), done] {
    auto held = raw.lock();
    if (!held || !*held || done->isCompleted()) return;
    // The dialog goes once its own signal has returned.
    Glib::signal_idle().connect_once([held] { held->reset(); });
    done->complete();
  });
  (*holder)->show();
  // Kept alive until it is closed.
  (*holder)->signal_hide().connect([holder] {});
  return done->future();
}

ConditionalFormattingManageButton::ConditionalFormattingManageButton(TemplateFormatBloc* editor,
                                                                     TemplateElementPtr element, CfRulesSaved onSave,
                                                                     bool pt)
    : editor_(editor), element_(std::move(element)), onSave_(std::move(onSave)) {
  set_name("cf_manage_rules_button");
  set_relief(Gtk::RELIEF_NONE);
  add(*Gtk::manage(new core::IconLabel(kCfmbPaintRoller, 20)));
  set_tooltip_text(pt ? "Formatação condicional" : "Conditional formatting");
  signal_clicked().connect([this] {
    if (!element_) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    auto context = std::make_shared<TemplateFormatCfRuleEditorContext>(editor_, element_, onSave_);
    openConditionalFormattingManager(window, std::move(context)).ignore();
  });
}

ConditionalFormattingManageButton::~ConditionalFormattingManageButton() = default;

}  // namespace veltra::document_manager
