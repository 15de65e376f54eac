// Removing a selection: what it takes is worked out once from the model, stored in one transaction through the
// routines that own each kind of element (tables, cell groups, multi-value cells), and recorded as one entry whose
// undo puts all of it back in the order it was stored.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/free_document_delete_actions.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {

namespace async = platform::async;

// What one removal took, as it was before: enough for the undo to bring it back by id on the model current then.
struct TemplateFormatBloc::SelectionRemoval {
  std::vector<TableAndCells> tables;
  std::vector<CellElementPtr> topLevelCells;
  std::vector<CellElementPtr> nestedCells;
  std::optional<MultivalueRemoval> multivalues;
  std::vector<Tsid> touchedDMDataViews;
  OrderedMap<DMDataView> priorViews;
  PageLists priorPages;
  std::vector<Tsid> priorOrder;
  // Which kinds were stored (all in one transaction): the undo brings back only those.
  bool tablesStored = false, cellsStored = false, multivaluesStored = false, dataViewsStored = false;
  // How far an undo that the file refused half way got: the next one goes on from there, so that what came back
  // is not written a second time (which the file refuses, so that the rest never came back).
  mutable bool viewsRestored = false, tablesRestored = false, cellsRestored = false, multivaluesRestored = false;
};

namespace {

const CellElement* rmTopLevelCell(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || (*found)->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(found->ptr.get());
}

// Everything a selection removal takes, worked out on one model.
struct RmPlan {
  std::vector<Tsid> tableIds;
  std::vector<TableAndCells> tables;
  std::vector<CellElementPtr> topLevelCells, nestedCells;
  std::vector<Tsid> multivalueIds;
  // Selected labels of data rows: they go along but alone make no removal.
  std::size_t selectedHeaders = 0;
  bool removesSomething() const {
    return !tables.empty() || topLevelCells.size() + nestedCells.size() > selectedHeaders || !multivalueIds.empty();
  }
};

// A table with its cells and headers as the document holds them (a nested copy is newer than the table's own).
TableAndCells rmTableWithCells(const FormatBlocModel& model, const TableElement& table) {
  TableElement copy = table;
  NestedElements cells;
  auto fresh = [&](OrderedMap<Shared<CellElement>>& map) {
    for (const auto& cell : map.values()) {
      const auto* nested = model.nestedOrHiddenElements.find(cell->id);
      const Shared<CellElement> current = nested && nested->get() ? *nested : cell;
      map.put(cell->id, current);
      cells.put(cell->id, current);
    }
  };
  fresh(copy.cellMap);
  fresh(copy.headersMap);
  return {std::make_shared<const TableElement>(std::move(copy)), std::move(cells)};
}

}  // namespace

namespace {

class RmEntry final : public CheckedRemoval {
 public:
  using Redo = std::function<async::Future<void>(const RmEntry&, const Emit&)>;
  using Undo = std::function<async::Future<void>(const Emit&)>;
  RmEntry(EditorKey key, std::vector<Tsid> ids, Redo redo, Undo undo)
      : CheckedRemoval(key), ids_(std::move(ids)), redo_(std::move(redo)), undo_(std::move(undo)) {}
  RemovalScope scopeIn(const TemplateFormatState& state) const override {
    if (!state.isEditing()) throw FormatException();
    return removalScopeWith(state.model(), ids_, state.isFormatting());
  }
  const std::vector<Tsid>& ids() const { return ids_; }
  async::Future<void> execute(const Emit& emit) override { return redo_(*this, emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  std::vector<Tsid> ids_;
  Redo redo_;
  Undo undo_;
};

}  // namespace

void TemplateFormatBloc::registerRemovalHandlers() {
  on<RemoveSelectedElements>([this](const RemoveSelectedElements& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const RemoveSelectedElements>(e);
    return whileOpen(lock_, [this, event, emit] { return onRemoveSelectedElements(event, emit); });
  });
}

async::Future<void> TemplateFormatBloc::onRemoveSelectedElements(std::shared_ptr<const RemoveSelectedElements> event,
                                                                 TemplateFormatEmitter emit) {
  if (emit.isDone()) co_return;
  selectionLogger_.info("init: RemoveSelectedElements");
  if (state().kind() == TemplateFormatKind::initial) {
    selectionLogger_.warning("Remove selected elements called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  if (event->elementIds.empty()) {
    selectionLogger_.warning("No elements selected for deletion");
    co_return;
  }
  selectionLogger_.info("Removing " + std::to_string(event->elementIds.size()) + " selected elements");
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto removal = removeSelectedElements(true, event->checkedScope, event->elementIds, emit);
    co_await removal;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !alive.expired()) reportLayoutFailure(selectionLogger_, "RemoveSelectedElements", failure, emit);
}

async::Future<void> TemplateFormatBloc::removeSelectedElements(bool record, std::optional<RemovalScope> checkedScope,
                                                               std::vector<Tsid> elementIds,
                                                               TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return;
  const bool replay = !record;
  const bool isTemplate = state().isFormatting();
  const auto base = state().sharedModel();
  const FormatBlocModel& model = *base;
  const std::set<Tsid> selected(elementIds.begin(), elementIds.end());
  const RemovalScope scope = removalScopeWith(model, elementIds, isTemplate);

  RmPlan plan;
  std::set<Tsid> taken;
  auto take = [&](const CellElementPtr& cell, bool visible) {
    if (!cell || !taken.insert(cell->id).second) return;
    (visible ? plan.topLevelCells : plan.nestedCells).push_back(cell);
  };
  // The label of a removed data cell goes with it, where it was (shown or hidden).
  auto takeHeaderOf = [&](const CellElement& cell) {
    if (!cell.headerId || selected.count(*cell.headerId)) return;
    if (const auto* top = rmTopLevelCell(model, *cell.headerId))
      take(std::static_pointer_cast<const CellElement>(model.topLevelElements.find(top->id)->ptr), true);
    else if (const auto* hidden = model.nestedOrHiddenElements.find(*cell.headerId); hidden && hidden->get())
      take(hidden->get(), false);
  };
  for (Tsid id : elementIds) {
    const auto* found = model.topLevelElements.find(id);
    if (!found || !found->ptr) {
      selectionLogger_.warning("Element " + id.toString() + " not found in topLevelElements");
      continue;
    }
    if ((*found)->kind() == ElementKind::table) {
      const auto& table = static_cast<const TableElement&>(*found->ptr);
      if (table.dmDataViewId() && !isTemplate) continue;
      if (std::find(plan.tableIds.begin(), plan.tableIds.end(), id) != plan.tableIds.end()) continue;
      plan.tableIds.push_back(id);
      plan.tables.push_back(rmTableWithCells(model, table));
      continue;
    }
    if ((*found)->kind() != ElementKind::cell) continue;
    auto cell = std::static_pointer_cast<const CellElement>(found->ptr);
    if (!cell->dataViewDetails) {
      take(cell, true);
    } else if (isTemplate && cell->dataViewDetails->isHeader) {
      if (!taken.count(id)) ++plan.selectedHeaders;
      take(cell, true);
    } else if (isTemplate) {
      takeHeaderOf(*cell);
      for (Tsid grouped : cell->groupedCellsIds.value_or(std::vector<Tsid>{}))
        if (const auto* g = model.nestedOrHiddenElements.find(grouped); g && g->get()) takeHeaderOf(*g->get());
    } else {
      const auto related = model.relatedCellElements(id).value_or(std::vector<CellElementPtr>{});
      if (related.size() >= 2) {
        const auto chosen = std::count_if(related.begin(), related.end(),
                                          [&](const CellElementPtr& r) { return r && selected.count(r->id); });
        if (static_cast<std::size_t>(chosen) < related.size()) {
          // Its label goes and comes back with it; a value whose label cannot be found stays.
          const auto* hidden = cell->headerId ? model.nestedOrHiddenElements.find(*cell->headerId) : nullptr;
          const bool labelled = cell->headerId && (rmTopLevelCell(model, *cell->headerId) || (hidden && hidden->get()));
          if (labelled) plan.multivalueIds.push_back(id);
          else selectionLogger_.warning("Header not found for multivalue cell " + id.toString());
        } else
          selectionLogger_.warning("Cannot delete all multivalue cells for column " +
                                   cell->dataViewDetails->dataViewColumnId.toString() + ". Skipping cell " +
                                   id.toString());
      } else if (cell->type == CellType::chart) {
        take(cell, true);
      }
    }
  }
  // The data cells of the scope, where they are now; labels and free cells were taken above.
  // Cells of removed tables go with their table.
  for (const auto& t : plan.tables)
    for (const auto& cell : t.cells.values()) taken.insert(cell->id);
  if (isTemplate)
    for (const auto& cell : scope.cells) {
      if (!cell || !cell->dataViewDetails || taken.count(cell->id)) continue;
      if (model.topLevelElements.contains(cell->id)) take(cell, true);
      else if (model.nestedOrHiddenElements.contains(cell->id)) take(cell, false);
    }

  if (checkedScope && !checkedScope->covers(scope)) {
    selectionLogger_.warning("_removeSelectedElements: the formula warning did not check all the removal takes");
    throw GenericError();
  }
  if (!plan.removesSomething()) {
    selectionLogger_.warning("No textboxes, tables, data cells, or multivalues found in selection to delete");
    co_return;
  }

  auto done = std::make_shared<SelectionRemoval>();
  done->tables = plan.tables;
  done->topLevelCells = plan.topLevelCells;
  done->nestedCells = plan.nestedCells;
  done->touchedDMDataViews.assign(scope.affectedDMDataViewIds.begin(), scope.affectedDMDataViewIds.end());
  for (const auto& [column, view] : scope.droppedColumns)
    if (std::find(done->touchedDMDataViews.begin(), done->touchedDMDataViews.end(), view) == done->touchedDMDataViews.end())
      done->touchedDMDataViews.push_back(view);
  done->priorViews = model.templateDocument.dmDataViews;
  done->priorPages = {model.templateDocument.pagesPortrait, model.templateDocument.pagesStructure};
  done->priorOrder = model.orderedIds();
  if (!plan.multivalueIds.empty()) done->multivalues = planMultivalueRemoval(model, plan.multivalueIds);

  // Every write of the removal is one transaction: a refused write leaves every row as it was, the model is shown
  // as before, and nothing is recorded.
  const std::weak_ptr<const bool> alive = alive_;
  const std::vector<Tsid> priorSelection = state().selectedElementIds();
  std::function<std::string(const CellElement&)> failedText = [selected](const CellElement& cell) {
    const bool header = cell.dataViewDetails && cell.dataViewDetails->isHeader;
    std::string text;
    if (header) text = selected.count(cell.id) ? "Failed to delete selected header " : "Failed to delete header cell ";
    else if (!cell.dataViewDetails || cell.type == CellType::chart) text = "Failed to delete textbox ";
    else text = "Failed to delete data cell ";
    text += cell.id.toString();
    platform::logging::Logger("TemplateFormatSelectionMixin").severe(text);
    return text;
  };
  std::exception_ptr failure;
  try {
    // The value lists of multi-value cells are written last: nothing of this transaction can be refused after
    // them, so a refusal never leaves a list changed in memory that the file no longer holds.
    auto lists = newMultivalueListWrites();
    std::function<async::Future<bool>()> writes = [this, alive, emit, plan, done, replay, failedText, base, lists,
                                                   held = heldService(),
                                                   pagesBefore = model.templateDocument.pagesPortrait.size()]()
        -> async::Future<bool> {
      // An editor that went meanwhile stops the removal at the step it was at: what that step wrote stays. Gone
      // before any step, everything asked for is still written, on the service alone, on the model it was
      // planned on.
      auto gone = [&] { return alive.expired(); };
      if (gone()) {
        FormatBlocModel after = *base;
        if (!plan.tables.empty()) {
          auto tables = writeTablesRemoval(held, plan.tables, std::nullopt);
          co_await tables;
          for (const auto& t : plan.tables) after = after.deleteTemplateElement(t.table->id, t.table->containerId);
        }
        if (!plan.topLevelCells.empty() || !plan.nestedCells.empty()) {
          auto cells = writeCellGroupRemoval(held, plan.topLevelCells, plan.nestedCells, failedText);
          co_await cells;
          for (const auto& cell : plan.topLevelCells)
            if (after.topLevelElements.contains(cell->id)) after = after.deleteTemplateElement(cell->id, cell->containerId);
          std::set<Tsid> nestedIds;
          for (const auto& cell : plan.nestedCells) nestedIds.insert(cell->id);
          after = after.deleteCellElements(nestedIds);
        }
        if (done->multivalues) {
          auto values = writeMultivalueChange(held, std::make_shared<const FormatBlocModel>(after),
                                              done->multivalues->change, lists);
          co_await values;
          after = modelAfterMultivalueChange(after, *done->multivalues->change);
        }
        const FormatBlocModel now = clearLastEmptyPages(after);
        if (now.templateDocument.pagesPortrait.size() != pagesBefore) {
          auto write = held->updateTemplate(now.templateDocument);
          if (!co_await write) throw std::logic_error("Failed to persist template pages after element removal");
        }
        auto written = writeMultivalueLists(lists);
        co_await written;
        co_return false;
      }
      if (!plan.tableIds.empty()) {
        auto tables = removeTables(emit, plan.tableIds, {.replay = replay});
        co_await tables;
        if (gone()) co_return false;
      }
      if (!plan.topLevelCells.empty() || !plan.nestedCells.empty()) {
        auto cells = removeCellGroup(emit, plan.topLevelCells, plan.nestedCells, replay, failedText);
        co_await cells;
        if (gone()) co_return false;
      }
      if (done->multivalues) {
        auto values =
            applyMultivalueChange(emit, done->multivalues->change, done->multivalues->inverse, false, replay, lists);
        co_await values;
        if (gone()) {
          auto written = writeMultivalueLists(lists);
          co_await written;
          co_return false;
        }
      }
      // The pages nothing lies on any more.
      if (state().isEditing()) {
        const FormatBlocModel now = clearLastEmptyPages(state().model());
        if (now.templateDocument.pagesPortrait.size() != pagesBefore) {
          auto write = service().updateTemplate(now.templateDocument);
          const bool written = co_await write;
          if (written && gone()) {
            auto values = writeMultivalueLists(lists);
            co_await values;
            co_return false;
          }
          if (gone()) throw std::logic_error("Failed to persist template pages after element removal");
          if (!written) {
            selectionLogger_.severe("Failed to persist template after removing pages");
            throw std::logic_error("Failed to persist template pages after element removal");
          }
        }
      }
      auto written = writeMultivalueLists(lists);
      co_await written;
      co_return true;
    };
    auto stored = service().transaction<bool>(std::move(writes));
    co_await stored;
    if (alive.expired()) co_return;
    done->tablesStored = !plan.tableIds.empty();
    done->cellsStored = !plan.topLevelCells.empty() || !plan.nestedCells.empty();
    done->multivaluesStored = done->multivalues.has_value();
    // The DM data view side of the whole scope, on the model current now.
    if (state().isEditing()) {
      FormatBlocModel now = clearLastEmptyPages(state().model());
      done->dataViewsStored = true;
      auto narrowed = applyDataViewRemoval(std::move(now), scope, model.templateDocument.dmDataViews,
                                           model.templateDocument.dmDataSources, model.templateDocument.id);
      now = co_await narrowed;
      if (alive.expired()) co_return;
      auto shown = std::make_shared<const FormatBlocModel>(std::move(now));
      auto rows = deleteDMDataViewRows(scope, shown);
      co_await rows;
      if (alive.expired()) co_return;
      if (!scope.droppedColumns.empty() || !scope.dmDataViewIdsToDelete.empty()) evaluator_->onExternalDataChanged();
      if (!emit.isDone() && state().isEditing())
        emit(state().copyWith({.model = std::move(shown), .selectedElementIds = std::vector<Tsid>{}}));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Its history went with the editor: nothing is left to record in or show.
  if (alive.expired()) co_return;
  // Rolled back: what the steps showed goes back to the model of before.
  if (failure && !done->tablesStored && !done->cellsStored && !done->multivaluesStored && !emit.isDone() &&
      state().isEditing())
    emit(state().copyWith({.model = base, .selectedElementIds = priorSelection}));
  const bool storedAny = done->tablesStored || done->cellsStored || done->multivaluesStored;
  if (record && storedAny) {
    auto entry = std::make_shared<RmEntry>(
        key_, elementIds,
        [this](const RmEntry& self, const TemplateFormatEmitter& em) {
          return removeSelectedElements(false, self.checkedScope, self.ids(), em);
        },
        [this, done](const TemplateFormatEmitter& em) { return restoreSelectedElements(done, em); });
    entry->checkedScope = checkedScope;
    changeStack().add(entry);
  }
  if (failure) std::rethrow_exception(failure);
}

async::Future<void> TemplateFormatBloc::restoreSelectedElements(std::shared_ptr<const SelectionRemoval> removal,
                                                                TemplateFormatEmitter emit) {
  if (!removal->tablesStored && !removal->cellsStored && !removal->multivaluesStored) {
    selectionLogger_.warning("No textboxes, tables, data cells, or multivalues to restore");
    co_return;
  }
  if (!state().isEditing()) co_return;
  // Each step may end after the editor went: the restore stops there, what was stored stays.
  const std::weak_ptr<const bool> alive = alive_;
  // The pages first, so that the elements come back onto them.
  {
    const FreeDocument now = state().model().templateDocument;
    if (now.pagesPortrait.size() < removal->priorPages.portrait.size()) {
      FreeDocument grown = now;
      grown.pagesPortrait = removal->priorPages.portrait;
      grown.pagesStructure = removal->priorPages.structure;
      auto write = service().updateTemplate(grown);
      const bool written = co_await write;
      if (alive.expired()) co_return;
      if (!written) {
        selectionLogger_.severe("Failed to restore template pages");
        throw ReplayNotSaved(std::make_exception_ptr(std::logic_error("Failed to persist template pages during restore")));
      }
      if (!emit.isDone() && state().isEditing())
        emitLayoutModel(std::make_shared<const FormatBlocModel>(state().model().replaceTemplate(grown).rebuildPages()),
                        emit);
    }
  }
  if (removal->dataViewsStored && !removal->viewsRestored) {
    auto views = restoreDMDataViews(removal->touchedDMDataViews, removal->priorViews, emit);
    co_await views;
    if (alive.expired()) co_return;
    removal->viewsRestored = true;
  }
  if (removal->tablesStored && !removal->tablesRestored) {
    auto tables = addTables(emit, removal->tables, {.replay = true, .pages = removal->priorPages});
    co_await tables;
    if (alive.expired()) co_return;
    removal->tablesRestored = true;
  }
  if (removal->cellsStored && !removal->cellsRestored) {
    auto cells = addCellGroup(emit, removal->topLevelCells, removal->nestedCells, false, true);
    co_await cells;
    if (alive.expired()) co_return;
    removal->cellsRestored = true;
  }
  if (removal->multivaluesStored && removal->multivalues && !removal->multivaluesRestored) {
    auto values = applyMultivalueChange(emit, removal->multivalues->inverse, removal->multivalues->change, false, true);
    co_await values;
    if (alive.expired()) co_return;
    removal->multivaluesRestored = true;
  }
  // Stored again at the end of their lists: the root list takes the order it had.
  if (state().isEditing() && state().model().orderedIds() != removal->priorOrder) {
    auto order = applyObjectsOrder(removal->priorOrder, emit, true);
    co_await order;
    if (alive.expired()) co_return;
  }
  // Whole again: a later undo of the same removal, after its redo, brings everything back once more.
  removal->viewsRestored = removal->tablesRestored = removal->cellsRestored = removal->multivaluesRestored = false;
}

}  // namespace veltra::document_manager

namespace veltra::document_manager {

async::Future<void> TemplateFormatBloc::deleteSelection() {
  if (deleting_ || isClosed() || !state().isEditing() || state().layoutLocked() || readOnly_) co_return;
  if (!canDeleteSelectedElements(state())) co_return;
  deleting_ = true;
  const std::vector<Tsid> ids = state().selectedElementIds();
  std::optional<RemovalScope> scope;
  std::exception_ptr failure;
  // The editor may go while the user answers: nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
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
  deleting_ = false;
  if (failure) {
    platform::logging::Logger("FreeDocumentDeleteActions").severe("Error deleting", platform::logging::errorText(failure));
    if (!isClosed()) add<TellDeletionFailed>();
    co_return;
  }
  if (scope && !isClosed()) add<RemoveSelectedElements>(ids, std::move(*scope));
}

}  // namespace veltra::document_manager
