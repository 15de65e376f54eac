#include "veltra/flows/formulas/formula_text_field.h"

#include "formula_view_helpers.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::flows {

FormulaTextField::FormulaTextField(FormulaBloc::Services services, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), services_(std::move(services)), options_(std::move(options)) {
  static platform::tsid::TsidGenerator scopes;
  set_name("cf_formula_text_field_inline");
  ownsScope_ = !options_.artifactCoordinateId;
  scope_ = options_.artifactCoordinateId ? *options_.artifactCoordinateId : scopes.next();
  bloc_ = FormulaBloc::create(services_, options_.artifactCoordinateId, options_.contexts, scope_);
  show(bloc_->state());
  subscription_ = bloc_->stream().listen([this](FormulaState state) { show(state); });
}

FormulaTextField::~FormulaTextField() {
  subscription_.cancel().ignore();
  editor_.reset();
  // The spinner is the field's own. A managed field inside a closed dialog is destroyed by the toolkit first: this
  // box is gone by now and has no children to walk.
  delete spinner_;
  spinner_ = nullptr;
  bloc_->close().ignore();
  if (ownsScope_ && services_.orchestrator) services_.orchestrator->cleanScope(scope_).ignore();
}

// A centred spinner while a stored formula loads with nothing given to show, else the editor without actions.
void FormulaTextField::show(const FormulaState& state) {
  const bool waiting = state.kind == FormulaStateKind::loading && !options_.formula;
  if (waiting && !spinner_ && !editor_) {
    spinner_ = formula_views::makeSpinner();
    spinner_->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*spinner_, true, true);
    spinner_->show();
    return;
  }
  if (waiting || editor_) return;
  if (spinner_) {
    remove(*spinner_);
    delete spinner_;
    spinner_ = nullptr;
  }
  editor_ = std::make_unique<FormulaEditorView>(bloc_, services_.orchestrator, services_.texts);
  editor_->setShowActions(false);
  editor_->setShowAllErrors(options_.showAllErrors);
  editor_->onFormulaChanged = options_.onFormulaChanged;
  editor_->onValidationChanged = options_.onValidationChanged;
  if (options_.formula && !options_.formula->empty()) editor_->setStoredFormula(*options_.formula);
  pack_start(*editor_, true, true);
  editor_->show_all();
  if (options_.autofocus) editor_->field().grab_focus();
}

}  // namespace veltra::flows
