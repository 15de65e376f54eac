// Arrangement from the toolbar: the stacking order of the selected element (the root container's list, a later
// id in front), the grid and the guidelines (editor state only) and the lock of the document's layout. The order
// and the lock are saved before they show and are recorded only once saved.

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

// `side`'s order over the elements the list holds now: elements gone since are left out, those added since keep
// their place after the others.
std::vector<Tsid> arrangementOrderOver(const std::vector<Tsid>& current, const std::vector<Tsid>& side) {
  const std::set<Tsid> now(current.begin(), current.end());
  const std::set<Tsid> given(side.begin(), side.end());
  std::vector<Tsid> out;
  out.reserve(current.size());
  for (Tsid id : side)
    if (now.contains(id)) out.push_back(id);
  for (Tsid id : current)
    if (!given.contains(id)) out.push_back(id);
  return out;
}

}  // namespace

void TemplateFormatBloc::registerArrangementHandlers() {
  on<BringToFront>([this](const BringToFront& e, TemplateFormatEmitter& emit) {
    const auto selected = state().selectedElementId();
    return whileOpen(lock_, [this, all = e.allTheWay, selected, emit] { return onChangeOrder(true, all, selected, emit); });
  });
  on<SendToBack>([this](const SendToBack& e, TemplateFormatEmitter& emit) {
    const auto selected = state().selectedElementId();
    return whileOpen(lock_, [this, all = e.allTheWay, selected, emit] { return onChangeOrder(false, all, selected, emit); });
  });
  onSync<UpdateGrid>([this](const UpdateGrid& e, TemplateFormatEmitter& emit) {
    arrangementLogger_.info("init: UpdateGrid");
    if (!state().isEditing()) return;
    TemplateFormatState::CopyArgs args;
    if (e.toggleGrid) args.gridEnabled = !state().gridEnabled();
    if (e.spacing) args.gridSpacing = static_cast<double>(*e.spacing);
    emit(state().copyWith(args));
  });
  onSync<ToggleGuidelines>([this](const ToggleGuidelines&, TemplateFormatEmitter& emit) {
    arrangementLogger_.info("init: ToggleGuidelines");
    if (state().kind() == TemplateFormatKind::initial) {
      arrangementLogger_.warning("Toggle guidelines called in initial state");
      return;
    }
    if (!state().isEditing()) return;
    emit(state().copyWith({.guidelinesEnabled = !state().guidelinesEnabled()}));
  });
  on<ToggleDocumentLock>([this](const ToggleDocumentLock&, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, emit] { return onToggleDocumentLock(emit); });
  });
}

async::Future<void> TemplateFormatBloc::onChangeOrder(bool toFront, bool allTheWay, std::optional<Tsid> selected,
                                                      TemplateFormatEmitter emit) {
  const std::string event = toFront ? "BringToFront" : "SendToBack";
  arrangementLogger_.info("init: " + event);
  if (state().kind() == TemplateFormatKind::initial) {
    arrangementLogger_.warning(toFront ? "Bring To Front called in initial state" : "Send to back called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  if (!selected) {
    arrangementLogger_.warning("No element selected");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto before = state().model().orderedIds();
    auto at = std::find(before.begin(), before.end(), *selected);
    // Only the root container's own elements are stacked by its list.
    if (at == before.end()) {
      arrangementLogger_.info(event + ": element " + selected->toDecimal() + " is not in the root container's list");
      co_return;
    }
    auto order = before;
    const auto index = static_cast<std::size_t>(at - before.begin());
    if (allTheWay) {
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
      if (toFront) order.push_back(*selected);
      else order.insert(order.begin(), *selected);
    } else {
      const bool atEnd = toFront ? index + 1 == order.size() : index == 0;
      if (atEnd) {
        arrangementLogger_.info(event + ": the element is already " + (toFront ? "in front" : "at the back"));
        co_return;
      }
      std::swap(order[index], order[toFront ? index + 1 : index - 1]);
    }
    if (!co_await applyObjectsOrder(order, emit, false)) co_return;
    changeStack().add(std::make_shared<FunctionChange<std::vector<Tsid>>>(
        key_, before,
        [this, order](const TemplateFormatEmitter& em) { return applyObjectsOrder(order, em, true).then([](bool) {}); },
        [this](const std::vector<Tsid>& side, const TemplateFormatEmitter& em) {
          return applyObjectsOrder(side, em, true).then([](bool) {});
        }));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(arrangementLogger_, event, failure, emit);
}

async::Future<bool> TemplateFormatBloc::applyObjectsOrder(std::vector<Tsid> order, TemplateFormatEmitter emit,
                                                         bool replay) {
  const auto model = state().sharedModel();
  const Tsid root = model->templateDocument.rootContainerId;
  auto applied = arrangementOrderOver(model->orderedIds(), order);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  bool saved = false;
  try {
    saved = co_await service().updateOrderedList(root, std::move(applied));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Ended after the editor went: nothing of it is left to show the order in or to report to.
  if (alive.expired()) {
    if (!saved && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (!saved) {
    if (replay) throw ReplayNotSaved(failure);
    arrangementLogger_.severe("Failed to persist the element order",
                              failure ? platform::logging::errorText(failure) : std::string());
    if (emit.isDone()) co_return false;
    if (failure) emitSaveError(failure, emit);
    else emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
    co_return false;
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  const auto& now = state().model();
  emitLayoutModel(std::make_shared<const FormatBlocModel>(now.updateOrderedList(arrangementOrderOver(now.orderedIds(), order))),
                  emit);
  co_return true;
}

async::Future<void> TemplateFormatBloc::onToggleDocumentLock(TemplateFormatEmitter emit) {
  arrangementLogger_.info("init: ToggleDocumentLock");
  if (!state().isEditing()) {
    arrangementLogger_.warning("Toggle document lock called without a document");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const bool locked = !state().model().templateDocument.locked;
    if (!co_await applyDocumentLock(locked, emit, false)) co_return;
    changeStack().add(std::make_shared<FunctionChange<bool>>(
        key_, !locked,
        [this, locked](const TemplateFormatEmitter& em) { return applyDocumentLock(locked, em, true).then([](bool) {}); },
        [this](const bool& previous, const TemplateFormatEmitter& em) {
          return applyDocumentLock(previous, em, true).then([](bool) {});
        }));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(arrangementLogger_, "ToggleDocumentLock", failure, emit);
}

async::Future<bool> TemplateFormatBloc::applyDocumentLock(bool locked, TemplateFormatEmitter emit, bool replay) {
  const FreeDocument document = state().model().templateDocument.copyWith({}, {}, {}, {}, {}, locked);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  bool saved = false;
  try {
    saved = co_await service().updateTemplate(document);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (alive.expired()) {
    if (!saved && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (!saved) {
    if (replay) throw ReplayNotSaved(failure);
    arrangementLogger_.severe("Failed to persist the document lock",
                              failure ? platform::logging::errorText(failure) : std::string());
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
    co_return false;
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  const auto& now = state().model();
  emit(state().copyWith(
      {.model = std::make_shared<const FormatBlocModel>(now.replaceTemplate(now.templateDocument.copyWith({}, {}, {}, {}, {}, locked)))}));
  co_return true;
}

}  // namespace veltra::document_manager
