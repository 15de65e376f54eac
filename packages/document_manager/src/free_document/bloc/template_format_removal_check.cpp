#include "veltra/document_manager/free_document/bloc/template_format_removal_check.h"

#include <chrono>
#include <set>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {

namespace async = platform::async;

async::Future<std::optional<RemovalScope>> checkRemoval(RemovalCheck::Ask ask, RemovalCheck::ScopeOf scopeOf,
                                                        RemovalCheck::CurrentState current,
                                                        RemovalCheck::DependentsOf dependentsOf,
                                                        RemovalCheck::Wanted wanted) {
  std::set<Tsid> acknowledged;
  std::optional<RemovalScope> previous;
  for (;;) {
    const TemplateFormatState state = current();
    if (!state.isEditing()) co_return std::nullopt;
    if (wanted && !wanted()) co_return std::nullopt;
    std::optional<RemovalScope> scope = scopeOf(state);
    if (previous && previous->covers(*scope)) co_return previous;
    const auto model = state.sharedModel();
    // Named, not temporaries of the awaited call: the compiler destroys such temporaries twice in a coroutine.
    RemovalScope asked = *scope;
    auto search = dependentsOf(std::move(asked), model);
    auto dependents = co_await search;
    bool unseen = false;
    for (const auto& dependent : dependents) unseen = unseen || !acknowledged.count(dependent.id);
    if (unseen) {
      if (wanted && !wanted()) co_return std::nullopt;
      auto answer = ask(dependents, *model);
      const bool ok = co_await answer;
      if (!ok) co_return std::nullopt;
      for (const auto& dependent : dependents) acknowledged.insert(dependent.id);
      // The state may have changed while the user answered: the next pass starts afresh.
      scope.reset();
    }
    // Lets state changes queued meanwhile land before the next pass reads the state.
    auto landed = async::delay(std::chrono::milliseconds(0));
    co_await landed;
    previous = std::move(scope);
  }
}

async::Future<std::optional<RemovalScope>> TemplateFormatBloc::checkRemoval(RemovalCheck::ScopeOf scopeOf,
                                                                            RemovalCheck::Wanted wanted) {
  RemovalCheck::Ask ask = confirmDependentFormulas_;
  if (!ask) ask = [](const std::vector<DependentFormula>&, const FormatBlocModel&) {
    return async::Future<bool>::value(false);
  };
  RemovalCheck::DependentsOf dependentsOf = [this](RemovalScope scope, std::shared_ptr<const FormatBlocModel> model) {
    return removalDependents(std::move(scope), std::move(model));
  };
  // The user may answer after the editor went: the check then sees no document and asks nothing more.
  const std::weak_ptr<const bool> alive = alive_;
  RemovalCheck::Wanted stillWanted = [this, alive, wanted = std::move(wanted)] {
    return !alive.expired() && !isClosed() && (!wanted || wanted());
  };
  RemovalCheck::CurrentState current = [this, alive] {
    return alive.expired() ? TemplateFormatState::initial() : state();
  };
  return document_manager::checkRemoval(std::move(ask), std::move(scopeOf), std::move(current),
                                        std::move(dependentsOf), std::move(stillWanted));
}

async::Future<std::vector<DependentFormula>> TemplateFormatBloc::removalDependents(
    RemovalScope scope, std::shared_ptr<const FormatBlocModel> model) {
  auto references = context_.service ? service().dependencies().references : nullptr;
  return removalFormulaDependents(std::move(scope), model->templateDocument.dmDataViews, context_.formulaService,
                                  std::move(references));
}

async::Future<void> TemplateFormatBloc::redoCheckedRemoval(std::shared_ptr<CheckedRemoval> entry,
                                                           TemplateFormatEmitter emit) {
  redoAsking_ = true;
  const std::weak_ptr<const bool> alive = alive_;
  std::optional<RemovalScope> scope;
  std::exception_ptr failure;
  try {
    RemovalCheck::ScopeOf scopeOf = [entry](const TemplateFormatState& s) { return entry->scopeIn(s); };
    auto check = checkRemoval(std::move(scopeOf));
    scope = co_await check;
  } catch (...) {
    failure = std::current_exception();
  }
  // Closed while the user answered: the entry went with the editor's history.
  if (alive.expired()) co_return;
  redoAsking_ = false;
  if (failure) {
    if (!isClosed()) reportReplayFailure("Redo", failure, emit);
    co_return;
  }
  if (!scope || isClosed()) {
    persistenceLogger_.info("Redo of a delete not run: declined or closed");
    co_return;
  }
  auto locked = lock_->synchronized(
      [this, entry, confirmed = std::move(*scope), emit] { return redoConfirmedLocked(entry, confirmed, emit); });
  co_await locked;
}

async::Future<void> TemplateFormatBloc::redoConfirmedLocked(std::shared_ptr<CheckedRemoval> entry,
                                                            RemovalScope confirmed, TemplateFormatEmitter emit) {
  // The history or the document may have moved on while the user answered.
  if (isClosed() || changeStack().nextRedo(key_) != entry || !state().isEditing() ||
      !confirmed.covers(entry->scopeIn(state()))) {
    persistenceLogger_.info("Redo of a delete not run: closed, no longer next, or it now removes more than was checked");
    co_return;
  }
  entry->checkedScope = std::move(confirmed);
  auto redo = redoLocked(emit);
  co_await redo;
}

}  // namespace veltra::document_manager
