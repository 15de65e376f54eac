#pragma once
// The confirmation asked before a removal that formulas read.

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "veltra/document_manager/free_document/utils/dependent_formula_warning.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

// Yes only when the user confirms; closing or cancelling is no.
platform::async::Future<bool> showDependentFormulaLabelsWarning(Gtk::Widget& context, DependentFormulasWarning warning);

struct DependentFormulasWarningServices {
  std::shared_ptr<artifacts_references::ReferencesService> references;
  FreeDocumentAccess::EffectivePermissions permissions;
  DocumentManagerLocalizations texts;
};

// Locates the dependents in `model` (a failure to locate is logged and leaves them unlocated), hides those the
// user may not read behind a count, and asks. No when `context` went away meanwhile.
platform::async::Future<bool> showDependentFormulasWarning(Gtk::Widget& context, std::vector<DependentFormula> dependents,
                                                           FormatBlocModel model,
                                                           DependentFormulasWarningServices services);

}  // namespace veltra::document_manager
