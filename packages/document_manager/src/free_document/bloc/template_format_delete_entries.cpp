// A removal a handler starts (a data view left with no column): what it takes is checked against the formulas that
// read it, asked outside the editor's lock, and only then handed to the editor with the scope the user confirmed.

#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

async::Future<void> TemplateFormatBloc::confirmAndRemoveElements(std::vector<Tsid> ids) {
  std::optional<RemovalScope> scope;
  // The editor may go while the user answers: nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    RemovalCheck::ScopeOf scopeOf = [ids](const TemplateFormatState& s) {
      if (!s.isEditing()) throw FormatException();
      return removalScopeWith(s.model(), ids, s.isFormatting());
    };
    auto check = checkRemoval(std::move(scopeOf));
    scope = co_await check;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) {
    platform::logging::Logger("FreeDocumentDeleteActions").severe("Error deleting", platform::logging::errorText(failure));
    co_return;
  }
  if (scope && !isClosed()) add<RemoveSelectedElements>(ids, std::move(*scope));
}

}  // namespace veltra::document_manager
