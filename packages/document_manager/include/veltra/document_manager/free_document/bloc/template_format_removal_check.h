#pragma once
// Every removal of the editor is checked first against the formulas that would lose what they read. The dialog is
// asynchronous and the document may change while it is open, so the check repeats until two passes agree; the
// scope the user finally confirmed travels with the removal, which refuses to take more than it.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

struct RemovalCheck {
  // Asks the user about formulas that would break; true goes on.
  using Ask = std::function<platform::async::Future<bool>(const std::vector<DependentFormula>&, const FormatBlocModel&)>;
  // What the removal would take in a state; a state without a model raises FormatException.
  using ScopeOf = std::function<RemovalScope(const TemplateFormatState&)>;
  using CurrentState = std::function<TemplateFormatState()>;
  // Whether the removal is still wanted (the dialog that asked for it still open, the editor not closed).
  using Wanted = std::function<bool()>;
  // The formulas that read what a scope takes, over the document of a model.
  using DependentsOf = std::function<platform::async::Future<std::vector<DependentFormula>>(
      RemovalScope, std::shared_ptr<const FormatBlocModel>)>;
};

// The confirmed scope, or none when the removal must not run: declined, no longer wanted, or the state lost its
// model. The user is asked again only about formulas not yet acknowledged. Failures of the functions propagate.
platform::async::Future<std::optional<RemovalScope>> checkRemoval(RemovalCheck::Ask ask, RemovalCheck::ScopeOf scopeOf,
                                                                  RemovalCheck::CurrentState current,
                                                                  RemovalCheck::DependentsOf dependentsOf,
                                                                  RemovalCheck::Wanted wanted = {});

}  // namespace veltra::document_manager
