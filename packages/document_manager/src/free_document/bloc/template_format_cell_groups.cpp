// Groups of cells entering and leaving a template with their undo, and data-row column labels shown or hidden.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

class GroupChange final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  GroupChange(EditorKey key, Replay redo, Replay undo)
      : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

// Whether anything of `model` but the elements of `gone` still shows the DM data view (labels do not count).
bool groupStillShown(const FormatBlocModel& model, Tsid view, const std::set<Tsid>& gone) {
  for (const auto& cell : model.getCellElementsByDMDataViewId(view))
    if (!gone.count(cell->id) && !(cell->dataViewDetails && cell->dataViewDetails->isHeader)) return true;
  for (const auto& table : model.getTableElementsByDMDataViewId(view))
    if (!gone.count(table->id)) return true;
  return false;
}

TemplateFormatState groupShown(const TemplateFormatState& state, FormatBlocModel model, std::vector<Tsid> selection) {
  auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
  if (state.isFormatting()) return createFormattingState(shared, state, {.selectedElementIds = std::move(selection)});
  return state.copyWith({.model = std::move(shared), .selectedElementIds = std::move(selection)});
}

}  // namespace

void TemplateFormatBloc::registerCellGroupHandlers() {
  on<ToggleVisibilityOfColumnLabel>([this](const ToggleVisibilityOfColumnLabel& e, TemplateFormatEmitter& emit) {
    const Tsid id = e.headerId;
    const bool visible = e.visible;
    return whileOpen(lock_, [this, id, visible, emit] { return onToggleColumnLabel(id, visible, emit); });
  });
}

async::Future<void> TemplateFormatBloc::onToggleColumnLabel(Tsid headerId, bool visible, TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: UpdateVisualizationMode");
  if (!state().isFormatting()) {
    // A state error thrown from a handler would reach no one (the editor has no error hook): it is logged instead.
    dataRowLogger_.severe("ToggleVisibilityOfColumnLabel called in state different from TemplateFormatting");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto change = setColumnLabelVisible(headerId, visible, true, false, emit);
    co_await change;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !alive.expired()) reportTableFailure("ToggleVisibilityOfColumnLabel", failure, emit);
}

async::Future<void> TemplateFormatBloc::addCellGroup(TemplateFormatEmitter emit, std::vector<CellElementPtr> topLevel,
                                                     std::vector<CellElementPtr> nested, bool recordUndo,
                                                     bool replay) {
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), topLevel, nested]() -> async::Future<bool> {
      // Each container's list takes the group in one write: a large paste would otherwise rewrite it per cell.
      std::vector<std::pair<Tsid, std::vector<Tsid>>> listed;
      for (const auto& cell : topLevel) {
        auto created = held->createCellElement(*cell, false);
        if (!co_await created) throw GenericError();
        auto in = std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.first == cell->containerId; });
        if (in == listed.end()) listed.emplace_back(cell->containerId, std::vector<Tsid>{cell->id});
        else in->second.push_back(cell->id);
      }
      for (const auto& [container, ids] : listed) {
        auto appended = held->appendToOrderedList(container, ids);
        if (!co_await appended) throw GenericError();
      }
      for (const auto& cell : nested) {
        auto created = held->createCellElement(*cell, false);
        if (!co_await created) throw GenericError();
      }
      co_return true;
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  // Stored after the editor went: nothing of it is left to record in or show.
  if (alive.expired()) co_return;
  if (recordUndo) {
    changeStack().add(std::make_shared<GroupChange>(
        key_,
        [this, topLevel, nested](const TemplateFormatEmitter& em) { return addCellGroup(em, topLevel, nested, false, true); },
        [this, topLevel, nested](const TemplateFormatEmitter& em) { return removeCellGroup(em, topLevel, nested, true); }));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  FormatBlocModel model = state().model();
  std::vector<TemplateElementPtr> top(topLevel.begin(), topLevel.end());
  model = model.addTemplateElements(top);
  auto hidden = model.nestedOrHiddenElements;
  auto toDelete = model.dmDataViewsToDelete;
  for (const auto& cell : nested) {
    hidden.put(cell->id, Shared<CellElement>(cell));
    if (cell->dataViewDetails) toDelete.erase(cell->dataViewDetails->dmDataViewId);
  }
  model = model.replaceAllCellElements(std::move(hidden)).replaceAllDMDataViewsToDelete(std::move(toDelete));
  std::vector<Tsid> selection;
  for (const auto& cell : topLevel) selection.push_back(cell->id);
  emit(groupShown(state(), model.rebuildPages(), std::move(selection)));
}

async::Future<bool> TemplateFormatBloc::writeCellGroupRemoval(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                              std::vector<CellElementPtr> topLevel,
                                                              std::vector<CellElementPtr> nested,
                                                              std::function<std::string(const CellElement&)> failedText) {
  auto refused = [&](const CellElement& cell) {
    if (failedText) throw std::logic_error(failedText(cell));
    throw GenericError();
  };
  std::vector<std::pair<Tsid, std::vector<Tsid>>> listed;
  for (const auto& cell : topLevel) {
    auto deleted = held->deleteCellElement(*cell, false);
    if (!co_await deleted) refused(*cell);
    auto in = std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.first == cell->containerId; });
    if (in == listed.end()) listed.emplace_back(cell->containerId, std::vector<Tsid>{cell->id});
    else in->second.push_back(cell->id);
  }
  for (const auto& [container, ids] : listed) {
    auto taken = held->removeFromOrderedList(container, ids);
    if (!co_await taken) throw GenericError();
  }
  for (const auto& cell : nested) {
    auto deleted = held->deleteCellElement(*cell, false);
    if (!co_await deleted) refused(*cell);
  }
  co_return true;
}

async::Future<void> TemplateFormatBloc::removeCellGroup(TemplateFormatEmitter emit,
                                                        std::vector<CellElementPtr> topLevel,
                                                        std::vector<CellElementPtr> nested, bool replay,
                                                        std::function<std::string(const CellElement&)> failedText) {
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), topLevel, nested, failedText] {
      return writeCellGroupRemoval(held, topLevel, nested, failedText);
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  // Stored after the editor went: nothing of it is left to record in or show.
  if (alive.expired()) co_return;
  if (emit.isDone() || !state().isEditing()) co_return;
  const FormatBlocModel& current = state().model();
  std::set<Tsid> gone, views;
  for (const auto* list : {&topLevel, &nested})
    for (const auto& cell : *list) {
      gone.insert(cell->id);
      if (cell->dataViewDetails) views.insert(cell->dataViewDetails->dmDataViewId);
    }
  FormatBlocModel model = current;
  for (const auto& cell : topLevel)
    if (model.topLevelElements.contains(cell->id)) model = model.deleteTemplateElement(cell->id, cell->containerId);
  std::set<Tsid> nestedIds;
  for (const auto& cell : nested) nestedIds.insert(cell->id);
  model = model.deleteCellElements(nestedIds);
  auto toDelete = model.dmDataViewsToDelete;
  for (Tsid view : views)
    if (!groupStillShown(current, view, gone))
      if (const auto* dmView = current.templateDocument.dmDataViews.find(view)) toDelete.put(view, *dmView);
  model = model.replaceAllDMDataViewsToDelete(std::move(toDelete));
  std::vector<Tsid> selection;
  for (Tsid id : state().selectedElementIds())
    if (!gone.count(id) || nestedIds.count(id)) selection.push_back(id);
  emit(groupShown(state(), clearLastEmptyPages(model.rebuildPages()), std::move(selection)));
}

async::Future<void> TemplateFormatBloc::setColumnLabelVisible(Tsid headerId, bool visible, bool record, bool replay,
                                                              TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return;
  const FormatBlocModel& current = state().model();
  const bool where = visible ? current.nestedOrHiddenElements.contains(headerId)
                             : current.topLevelElements.contains(headerId);
  if (!where) {
    dataRowLogger_.severe("Header element not found");
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(std::logic_error("Header element not found")));
    throw std::logic_error("Header element not found");
  }
  std::vector<Tsid> order = current.orderedIds();
  order.erase(std::remove(order.begin(), order.end(), headerId), order.end());
  if (visible) order.push_back(headerId);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto write = service().updateOrderedList(current.rootContainerId, order);
    if (!co_await write) throw GenericError();
  } catch (...) {
    failure = std::current_exception();
  }
  // An editor closed while the list was written is not touched: its history went with it.
  if (alive.expired()) {
    if (failure && replay) throw ReplayNotSaved(failure);
    co_return;
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  if (record) {
    changeStack().add(std::make_shared<GroupChange>(
        key_,
        [this, headerId, visible](const TemplateFormatEmitter& em) {
          return setColumnLabelVisible(headerId, visible, false, true, em);
        },
        [this, headerId, visible](const TemplateFormatEmitter& em) {
          return setColumnLabelVisible(headerId, !visible, false, true, em);
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  // Moved on the model current now, by id.
  FormatBlocModel model = state().model();
  auto top = model.topLevelElements;
  auto hidden = model.nestedOrHiddenElements;
  std::vector<Tsid> selection = state().selectedElementIds();
  if (visible) {
    const auto* label = hidden.find(headerId);
    if (!label) co_return;
    top.put(headerId, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(label->get())));
    hidden.erase(headerId);
    if (std::find(selection.begin(), selection.end(), headerId) == selection.end()) selection.push_back(headerId);
  } else {
    const auto* label = top.find(headerId);
    if (!label || label->ptr->kind() != ElementKind::cell) co_return;
    hidden.put(headerId, Shared<CellElement>(std::static_pointer_cast<const CellElement>(label->ptr)));
    top.erase(headerId);
    selection.erase(std::remove(selection.begin(), selection.end(), headerId), selection.end());
  }
  std::vector<Tsid> shownOrder = model.orderedIds();
  shownOrder.erase(std::remove(shownOrder.begin(), shownOrder.end(), headerId), shownOrder.end());
  if (visible) shownOrder.push_back(headerId);
  model = model.replaceAllTemplateElements(std::move(top))
              .replaceAllCellElements(std::move(hidden))
              .updateOrderedList(std::move(shownOrder))
              .rebuildPages();
  emit(groupShown(state(), std::move(model), std::move(selection)));
}

}  // namespace veltra::document_manager
