// Tables entering and leaving a template, with their undo, and what that does to the DM data views they show.

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"
#include "veltra/document_manager/free_document/utils/page_state_utils.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const TableElement* tblTableOf(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || (*found)->kind() != ElementKind::table) return nullptr;
  return static_cast<const TableElement*>(found->ptr.get());
}

TableAndCells tblWithCells(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  auto table = std::static_pointer_cast<const TableElement>(found->ptr);
  NestedElements cells;
  for (std::size_t i = 0; i < table->cellMap.size(); ++i) cells.put(table->cellMap.keys()[i], table->cellMap.values()[i]);
  for (const auto& cell : table->headersMap.values()) cells.put(cell->id, cell);
  return {std::move(table), std::move(cells)};
}

std::vector<Tsid> tblAllColumnIds(const DMDataView& view) {
  std::vector<Tsid> out;
  for (const auto& columns : view.selectedColumns.values()) out.insert(out.end(), columns.begin(), columns.end());
  return out;
}

PageLists tblPageListsOf(const FreeDocument& d) { return {d.pagesPortrait, d.pagesStructure}; }

// The template with pages up to each table's page: from `pages` while it has them, then plain new ones.
FreeDocument tblWithPagesFor(FreeDocument d, const std::vector<TableAndCells>& tables,
                             const std::optional<PageLists>& pages) {
  std::int64_t last = 0;
  for (const auto& t : tables) last = std::max(last, t.table->pageIndex);
  while (pages && static_cast<std::int64_t>(d.pagesPortrait.size()) <= last &&
         d.pagesPortrait.size() < pages->portrait.size()) {
    const auto i = d.pagesPortrait.size();
    d.pagesPortrait.push_back(pages->portrait[i]);
    if (d.pagesStructure.size() == i && i < pages->structure.size()) d.pagesStructure.push_back(pages->structure[i]);
  }
  if (static_cast<std::int64_t>(d.pagesPortrait.size()) <= last) d = d.ensurePageExists(static_cast<std::size_t>(last));
  return d;
}

// A DM data view widened for a further table showing it from another source table, or none when nothing changes.
std::optional<DMDataView> tblWidened(const FormatBlocModel& withTables, const TableElement& table,
                                     platform::logging::Logger& logger) {
  const auto id = table.dmDataViewId();
  if (!id) return std::nullopt;
  const DMDataView* view = withTables.templateDocument.dmDataViews.find(*id);
  if (!view || withTables.getTableElementsByDMDataViewId(*id).size() < 2) return std::nullopt;
  if (!table.sourceTableId) {
    if (table.dmColumnIdByDataViewColumnId && withTables.templateDocument.dmDataSources.contains(view->dmDataSourceId)) {
      const auto all = tblAllColumnIds(*view);
      bool known = false;
      for (const auto& [column, _] : *table.dmColumnIdByDataViewColumnId)
        known = known || std::find(all.begin(), all.end(), column) != all.end();
      if (!known)
        logger.warning("Cannot determine sourceTableId for table " + table.id.toString() +
                       " when adding to multi-table DataView");
    }
    return std::nullopt;
  }
  if (!table.dmColumnIdByDataViewColumnId || view->selectedColumns.contains(*table.sourceTableId)) return std::nullopt;
  auto selected = view->selectedColumns;
  std::vector<Tsid> columns;
  for (const auto& [column, _] : *table.dmColumnIdByDataViewColumnId) columns.push_back(column);
  selected.put(*table.sourceTableId, std::move(columns));
  return view->copyWith(std::nullopt, std::nullopt, std::move(selected));
}

// A table addition: its redo adds the tables again, its undo takes them out, both on the model current then.
class TblAdded final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  TblAdded(EditorKey key, Replay redo, Replay undo) : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

// A table removal: its redo is checked again against what the user confirmed.
class TblRemoved final : public CheckedRemoval {
 public:
  using Replay = std::function<async::Future<void>(const TblRemoved&, const Emit&)>;
  TblRemoved(EditorKey key, std::vector<Tsid> ids, Replay redo, Replay undo)
      : CheckedRemoval(key), ids_(std::move(ids)), redo_(std::move(redo)), undo_(std::move(undo)) {}
  // Checked as removeTables takes it, data-bound parts included in either mode, so a redo is measured against what it
  // would really remove; a state without a model throws.
  RemovalScope scopeIn(const TemplateFormatState& state) const override {
    return removalScopeWith(state.model(), ids_, true);
  }
  const std::vector<Tsid>& ids() const { return ids_; }
  async::Future<void> execute(const Emit& emit) override { return redo_(*this, emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(*this, emit); }

 private:
  std::vector<Tsid> ids_;
  Replay redo_, undo_;
};

std::string tblQueryBoundMessage(bool pt) {
  return pt ? "O resultado da consulta tem mais de 1000 linhas ou 100 colunas; a tabela não foi criada."
            : "The query result has more than 1,000 rows or 100 columns; no table was created.";
}

}  // namespace

void TemplateFormatBloc::registerTableHandlers() {
  on<AddLLMQueryTable>([this](const AddLLMQueryTable& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const AddLLMQueryTable>(e);
    return whileOpen(lock_, [this, event, emit] { return onAddLLMQueryTable(event, emit); });
  });
  on<RemoveTable>([this](const RemoveTable& e, TemplateFormatEmitter& emit) {
    return onRemoveTable(std::make_shared<const RemoveTable>(e), emit);
  });
}

void TemplateFormatBloc::reportTableFailure(const char* event, std::exception_ptr error,
                                            const TemplateFormatEmitter& emit, std::optional<std::string> message) {
  tableLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  if (emit.isDone()) return;
  if (message) {
    emit(stateWithSnackbarMessage(state(), message, locale()));
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const DocumentManagerException&) {
    emitBasedOnDocManagerException(error, emit);
  } catch (...) {
    // State errors too: the user learns that the operation failed.
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::writeDMDataView(DMDataView view, Tsid dmDataSourceId, Tsid documentId,
                                                        bool replay) {
  const std::weak_ptr<const bool> alive = alive_;
  auto write = service().createOrUpdateDV(view, dmDataSourceId, documentId);
  const bool written = co_await write;
  if (written) co_return;
  if (!alive.expired()) tableLogger_.severe("Failed to persist DMDataView " + view.id.toString());
  if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
  throw GenericError();
}

async::Future<void> TemplateFormatBloc::addTables(TemplateFormatEmitter emit, std::vector<TableAndCells> tables,
                                                  TableAddition how) {
  if (tables.empty() || !state().isEditing()) co_return;
  const auto base = state().sharedModel();
  const FreeDocument grown = tblWithPagesFor(base->templateDocument, tables, how.pages);
  const bool pagesChanged = grown.pagesPortrait != base->templateDocument.pagesPortrait;

  // The DM data views widened by the new tables, stored with them.
  FormatBlocModel probe = *base;
  for (const auto& t : tables) probe = probe.addTable(t.table, t.cells);
  std::vector<std::pair<DMDataView, Tsid>> widened;  // view, its DM data source
  for (const auto& t : tables) {
    auto view = tblWidened(probe, *t.table, tableLogger_);
    if (!view) continue;
    if (!probe.templateDocument.dmDataSources.contains(view->dmDataSourceId)) {
      tableLogger_.severe("DMDataSource not found for dmDataSourceId=" + view->dmDataSourceId.toString());
      continue;
    }
    widened.emplace_back(*view, view->dmDataSourceId);
    probe = probe.replaceTemplate(probe.templateDocument.addOrUpdateDMDataView(*view));
  }

  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), tables, grown, pagesChanged,
                                                  widened]() -> async::Future<bool> {
      if (pagesChanged) {
        auto write = held->updateTemplate(grown);
        if (!co_await write) throw GenericError();
      }
      for (const auto& t : tables) {
        auto write = held->createTable(*t.table);
        if (!co_await write) throw std::logic_error("Failed to persist table " + t.table->id.toString());
      }
      for (const auto& [view, source] : widened) {
        auto write = held->createOrUpdateDV(view, source, grown.id);
        if (!co_await write) throw GenericError();
      }
      co_return true;
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (how.replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  // Stored after the editor went: nothing of it is left to record in or show.
  if (alive.expired()) co_return;
  if (pagesChanged)
    tableLogger_.info("AddTable: Restoring original template with " + std::to_string(grown.pagesPortrait.size()) +
                      " pages (current: " + std::to_string(base->templateDocument.pagesPortrait.size()) + ")");
  for (const auto& [view, source] : widened) {
    auto live = base->getDataViewByDMDataViewId(view.id);
    if (!live) {
      tableLogger_.warning("DataView not found in dataViewsByDMDataViewId for dmDataViewId=" + view.id.toString());
      continue;
    }
    auto set = live->setColumns(tblAllColumnIds(view));
    co_await set;
    if (alive.expired()) co_return;
  }

  // Shown on the model current now, so that what arrived meanwhile stays.
  if (emit.isDone() || !state().isEditing()) co_return;
  const auto current = state().sharedModel();
  FormatBlocModel model = *current;
  if (pagesChanged) {
    FreeDocument d = model.templateDocument;
    d.pagesPortrait = grown.pagesPortrait;
    d.pagesStructure = grown.pagesStructure;
    model = model.replaceTemplate(std::move(d)).rebuildPages();
  }
  std::vector<Tsid> ids;
  for (const auto& t : tables) {
    model = model.addTable(t.table, t.cells);
    ids.push_back(t.table->id);
  }
  for (const auto& [view, source] : widened) model = model.replaceTemplate(model.templateDocument.addOrUpdateDMDataView(view));
  if (how.recordUndo) {
    changeStack().add(std::make_shared<TblAdded>(
        key_,
        [this, tables](const TemplateFormatEmitter& em) {
          return addTables(em, tables, {.replay = true});
        },
        [this, ids](const TemplateFormatEmitter& em) { return removeTables(em, ids, {.replay = true}); }));
  }
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model)),
                         .selectedElementIds = how.selection.value_or(ids)}));
}

async::Future<bool> TemplateFormatBloc::writeTablesRemoval(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                           std::vector<TableAndCells> removed,
                                                           std::optional<FreeDocument> shrunk) {
  for (const auto& t : removed) {
    auto gone = held->deleteTable(*t.table);
    if (!co_await gone) throw std::logic_error("Failed to delete table " + t.table->id.toString());
    // A cell row left behind would outlive its table: a refused delete stops the whole removal.
    for (const auto& cell : t.table->headersMap.values()) {
      auto deleted = held->deleteCellElement(*cell.get(), false);
      if (!co_await deleted) throw std::logic_error("Failed to delete header cell " + cell->id.toString());
    }
    if (!t.table->dmDataViewId())
      for (const auto& cell : t.table->cellMap.values()) {
        auto deleted = held->deleteCellElement(*cell.get(), false);
        if (!co_await deleted) throw std::logic_error("Failed to delete table cell " + cell->id.toString());
      }
  }
  if (shrunk) {
    auto write = held->updateTemplate(*shrunk);
    if (!co_await write) throw GenericError();
  }
  co_return true;
}

async::Future<void> TemplateFormatBloc::removeTables(TemplateFormatEmitter emit, std::vector<Tsid> tableIds,
                                                     TableRemoval how) {
  if (!state().isEditing()) co_return;
  const auto base = state().sharedModel();
  std::vector<Tsid> ids;
  std::vector<TableAndCells> removed;
  for (Tsid id : tableIds) {
    if (!tblTableOf(*base, id) || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    removed.push_back(tblWithCells(*base, id));
  }
  if (ids.empty()) {
    tableLogger_.info("RemoveTable: none of the tables is in the document");
    co_return;
  }
  const RemovalScope scope = removalScopeWith(*base, ids, true);
  if (how.checkedScope && !how.checkedScope->covers(scope))
    throw std::logic_error(ids.size() == 1
                               ? "_removeTable: the formula warning did not check all the removal takes"
                               : "_removeMultipleTables: the formula warning did not check all the removal takes");

  FormatBlocModel without = *base;
  for (const auto& t : removed) without = without.deleteTemplateElement(t.table->id, t.table->containerId);
  without = clearLastEmptyPages(without);
  const FreeDocument shrunk = without.templateDocument;
  const bool pagesChanged = shrunk.pagesPortrait != base->templateDocument.pagesPortrait;

  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), removed, shrunk, pagesChanged] {
      return writeTablesRemoval(held, removed, pagesChanged ? std::optional<FreeDocument>(shrunk) : std::nullopt);
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (how.replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  // Stored after the editor went: nothing of it is left to record in or show.
  if (alive.expired()) co_return;
  if (pagesChanged)
    tableLogger_.info("RemoveTable: Pages removed (" + std::to_string(base->templateDocument.pagesPortrait.size()) +
                      " -> " + std::to_string(shrunk.pagesPortrait.size()) + "), persisting template");

  // The DM data view side, on the model current now.
  const auto current = state().sharedModel();
  FormatBlocModel model = *current;
  for (const auto& t : removed)
    if (tblTableOf(model, t.table->id)) model = model.deleteTemplateElement(t.table->id, t.table->containerId);
  model = clearLastEmptyPages(model);
  auto narrowed = applyDataViewRemoval(std::move(model), scope, base->templateDocument.dmDataViews,
                                       base->templateDocument.dmDataSources, base->templateDocument.id);
  model = co_await narrowed;
  if (alive.expired()) co_return;
  auto shown = std::make_shared<const FormatBlocModel>(std::move(model));
  if (how.checkedScope) {
    auto rows = deleteDMDataViewRows(scope, shown);
    co_await rows;
    if (alive.expired()) co_return;
  }
  if (!how.replay && (!scope.droppedColumns.empty() || !scope.dmDataViewIdsToDelete.empty()))
    evaluator_->onExternalDataChanged();

  if (how.recordUndo) {
    const OrderedMap<DMDataView> priorViews = base->templateDocument.dmDataViews;
    const std::vector<Tsid> touched(scope.affectedDMDataViewIds.begin(), scope.affectedDMDataViewIds.end());
    const PageLists priorPages = tblPageListsOf(base->templateDocument);
    auto entry = std::make_shared<TblRemoved>(
        key_, ids,
        [this](const TblRemoved& self, const TemplateFormatEmitter& em) {
          return removeTables(em, self.ids(), {.replay = true, .checkedScope = self.checkedScope});
        },
        [this, removed, priorViews, touched, priorPages](const TblRemoved&, const TemplateFormatEmitter& em) {
          const std::weak_ptr<const bool> still = alive_;
          return restoreDMDataViews(touched, priorViews, em).then([this, still, removed, priorPages, em] {
            if (still.expired()) return async::Future<void>::value();
            // Stored and put back from the last removed to the first; selected in the order they were removed.
            std::vector<TableAndCells> lastFirst(removed.rbegin(), removed.rend());
            std::vector<Tsid> selection;
            for (const auto& t : removed) selection.push_back(t.table->id);
            return addTables(em, std::move(lastFirst), {.replay = true, .pages = priorPages, .selection = selection});
          });
        });
    entry->checkedScope = how.checkedScope;
    changeStack().add(entry);
  }
  if (!emit.isDone() && state().isEditing())
    emit(state().copyWith({.model = std::move(shown), .selectedElementIds = std::vector<Tsid>{}}));
}

async::Future<FormatBlocModel> TemplateFormatBloc::applyDataViewRemoval(FormatBlocModel model, RemovalScope scope,
                                                                        OrderedMap<DMDataView> priorViews,
                                                                        OrderedMap<DMDataSource> priorSources,
                                                                        Tsid documentId) {
  // Each write may end after the editor went: the rest is left, the model handed back as it stands.
  const std::weak_ptr<const bool> alive = alive_;
  auto toDelete = model.dmDataViewsToDelete;
  for (Tsid id : scope.dmDataViewIdsToDelete)
    if (const auto* view = priorViews.find(id)) toDelete.put(id, *view);
  model = model.replaceAllDMDataViewsToDelete(std::move(toDelete));

  std::vector<Tsid> order;
  std::map<Tsid, std::set<Tsid>> dropped;
  for (const auto& [column, view] : scope.droppedColumns) {
    if (!dropped.count(view)) order.push_back(view);
    dropped[view].insert(column);
  }
  for (Tsid id : order) {
    const DMDataView* old = priorViews.find(id);
    if (!old) continue;
    const DMDataView narrowed = old->withoutColumns(dropped[id]);
    const DMDataSource* source = priorSources.find(old->dmDataSourceId);
    if (!source) {
      tableLogger_.severe("DMDataSource not found for dmDataSourceId=" + old->dmDataSourceId.toString());
    } else {
      auto write = writeDMDataView(narrowed, source->id, documentId, false);
      co_await write;
      if (alive.expired()) co_return model;
    }
    if (auto live = model.getDataViewByDMDataViewId(id)) {
      bool refused = false;
      try {
        auto set = live->setColumns(tblAllColumnIds(narrowed));
        co_await set;
      } catch (const persistence::data_sources::InvalidDataViewException&) {
        refused = true;
      }
      if (alive.expired()) co_return model;
      if (refused) {
        std::string columns;
        for (Tsid c : dropped[id]) columns += (columns.empty() ? "" : ", ") + c.toString();
        tableLogger_.warning("DataView " + id.toString() + " refused the projection without " + columns +
                             "; it keeps its columns");
        if (source) {
          auto write = writeDMDataView(*old, source->id, documentId, false);
          co_await write;
          if (alive.expired()) co_return model;
        }
        auto back = live->setColumns(tblAllColumnIds(*old));
        co_await back;
        if (alive.expired()) co_return model;
        continue;
      }
    } else {
      tableLogger_.warning("DataView not found in dataViewsByDMDataViewId for dmDataViewId=" + id.toString());
    }
    if (model.templateDocument.dmDataViews.contains(id))
      model = model.replaceTemplate(model.templateDocument.addOrUpdateDMDataView(narrowed));
  }
  co_return model;
}

async::Future<void> TemplateFormatBloc::deleteDMDataViewRows(RemovalScope scope,
                                                             std::shared_ptr<const FormatBlocModel> model) {
  std::set<Tsid> used;
  for (const auto& e : model->topLevelElements.values())
    if (e.ptr)
      if (auto id = e->dmDataViewId()) used.insert(*id);
  for (const auto& e : model->nestedOrHiddenElements.values())
    if (e.get())
      if (auto id = e->dmDataViewId()) used.insert(*id);
  const std::weak_ptr<const bool> alive = alive_;
  for (Tsid id : scope.dmDataViewIdsToDelete) {
    if (used.count(id)) continue;
    auto deleted = service().dependencies().repository->deleteDMDataViewRow(id);
    const bool found = co_await deleted;
    if (alive.expired()) co_return;
    if (!found) tableLogger_.warning("No DMDataView row " + id.toString() + " to delete");
  }
}

async::Future<void> TemplateFormatBloc::restoreDMDataViews(std::vector<Tsid> ids, OrderedMap<DMDataView> priorViews,
                                                           TemplateFormatEmitter emit) {
  if (ids.empty() || !state().isEditing()) co_return;
  const std::weak_ptr<const bool> alive = alive_;
  std::vector<DMDataView> restored;
  const FreeDocument document = state().model().templateDocument;
  for (Tsid id : ids) {
    const DMDataView* view = priorViews.find(id);
    if (!view) continue;
    if (!document.dmDataSources.contains(view->dmDataSourceId)) {
      tableLogger_.severe("_restoreDMDataViews: DMDataSource not found for dmDataSourceId=" +
                          view->dmDataSourceId.toString());
    } else {
      auto write = writeDMDataView(*view, view->dmDataSourceId, document.id, true);
      co_await write;
      if (alive.expired()) co_return;
    }
    restored.push_back(*view);
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  FormatBlocModel model = state().model();
  for (const auto& view : restored) {
    model = model.removeDMDataViewsFromDelete(view.id);
    if (auto live = model.getDataViewByDMDataViewId(view.id)) {
      auto set = live->setColumns(tblAllColumnIds(view));
      co_await set;
      if (alive.expired()) co_return;
    }
    model = model.replaceTemplate(model.templateDocument.addOrUpdateDMDataView(view));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::onAddLLMQueryTable(std::shared_ptr<const AddLLMQueryTable> event,
                                                           TemplateFormatEmitter emit) {
  tableLogger_.info("init: AddLLMQueryTable");
  if (!state().isEditing()) {
    tableLogger_.warning("Add LLM Query Table can only be called in formatting or presentation state");
    co_return;
  }
  const bool pt = locale() && locale()->languageCode == "pt";
  const std::size_t columns = event->rows.empty() ? 0 : event->rows.front().size();
  if (event->rows.size() > kQueryTableMaxRows || columns > kQueryTableMaxColumns ||
      event->columnNames.size() > kQueryTableMaxColumns) {
    tableLogger_.warning("AddLLMQueryTable refused: " + std::to_string(event->rows.size()) + " rows, " +
                         std::to_string(columns) + " columns");
    emit(stateWithSnackbarMessage(state(), tblQueryBoundMessage(pt), locale()));
    co_return;
  }
  std::exception_ptr failure;
  try {
    const FormatBlocModel& model = state().model();
    Rect rect = Rect::fromLTWH(0, 0, 200.0 * static_cast<double>(columns),
                               40.0 * static_cast<double>(event->rows.size() + 1));
    rect = calculateCenteredRect(rect, event->position);
    const PageExtent page{model.templateDocument.logicalPixelsSize.width,
                          model.templateDocument.logicalPixelsSize.height};
    const int pageIndex = std::max(0, PageStateUtils::calculatePageIndexFromPosition(
                                              page, Point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}));
    rect = PageCoordinateUtils::globalToPageCoordinates(rect, pageIndex, page);
    NewTsid newId = [this] { return service().getPersistenceId(); };
    auto build = createTableFromLLMQuery(event->columnNames, model.rootContainerId, pageIndex, event->rows, rect,
                                         newId, newId);
    TableElement table = co_await build;
    auto ptr = std::make_shared<const TableElement>(std::move(table));
    NestedElements cells;
    for (std::size_t i = 0; i < ptr->cellMap.size(); ++i) cells.put(ptr->cellMap.keys()[i], ptr->cellMap.values()[i]);
    for (const auto& cell : ptr->headersMap.values()) cells.put(cell->id, cell);
    std::vector<TableAndCells> tables{{ptr, std::move(cells)}};
    auto added = addTables(emit, std::move(tables), {.recordUndo = true});
    co_await added;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    tableLogger_.severe("Error creating LLM query table", platform::logging::errorText(failure));
    // The same words in every language.
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), "Error creating table from query results", locale()));
  }
}

async::Future<void> TemplateFormatBloc::onRemoveTable(std::shared_ptr<const RemoveTable> event,
                                                      TemplateFormatEmitter emit) {
  tableLogger_.info("init: RemoveTable");
  if (!state().isFormatting()) {
    tableLogger_.warning("Remove table called in state different from TemplateFormatting");
    co_return;
  }
  if (emit.isDone()) co_return;
  auto locked = whileOpen(lock_, [this, event, emit] { return removeTableLocked(event, emit); });
  co_await locked;
}

async::Future<void> TemplateFormatBloc::removeTableLocked(std::shared_ptr<const RemoveTable> event,
                                                          TemplateFormatEmitter emit) {
  if (emit.isDone() || !state().isFormatting()) co_return;
  if (!tblTableOf(state().model(), event->tableId)) {
    tableLogger_.warning("RemoveTable: no table " + event->tableId.toString() + " to remove");
    co_return;
  }
  std::vector<Tsid> ids{event->tableId};
  for (Tsid other : event->otherTableIds)
    if (tblTableOf(state().model(), other)) ids.push_back(other);
  std::exception_ptr failure;
  try {
    auto removal = removeTables(emit, std::move(ids), {.recordUndo = true, .checkedScope = event->checkedScope});
    co_await removal;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("RemoveTable", failure, emit);
}

}  // namespace veltra::document_manager
