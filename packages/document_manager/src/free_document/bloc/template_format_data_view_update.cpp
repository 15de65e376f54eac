// A DM data view given other columns once its elements exist: its formula columns, stored record and live view
// follow, and the cells and tables that show it are rebuilt. The one undo entry replays the switch between the
// two selections on the model current at replay, by element id.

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
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/page_state_utils.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
namespace lds = persistence::data_sources;
using Selection = OrderedMap<std::vector<Tsid>>;

std::vector<DataSourceColumnPtr> duColumnsOf(const lds::DataView& view) {
  if (const auto* base = dynamic_cast<const lds::BaseDataView*>(&view)) return base->columns();
  std::vector<DataSourceColumnPtr> out;
  for (const auto& c : view.allColumns)
    if (c && std::find(view.columnIds.begin(), view.columnIds.end(), c->id) != view.columnIds.end()) out.push_back(c);
  return out;
}

std::vector<Tsid> duAllIds(const Selection& selection) {
  std::vector<Tsid> out;
  for (const auto& ids : selection.values()) out.insert(out.end(), ids.begin(), ids.end());
  return out;
}

// Tables match by source table when both have one, else by id.
bool duMatches(const TableElement& a, const TableElement& b) {
  if (a.sourceTableId && b.sourceTableId) return *a.sourceTableId == *b.sourceTableId || a.id == b.id;
  return a.id == b.id;
}

NestedElements duCellsOf(const TableElement& table) {
  NestedElements cells;
  for (const auto& cell : table.cellMap.values()) cells.put(cell->id, cell);
  for (const auto& cell : table.headersMap.values()) cells.put(cell->id, cell);
  return cells;
}

std::vector<const TableElement*> duViewTables(const TopLevelElements& top, Tsid view) {
  std::vector<const TableElement*> out;
  for (const auto& e : top.values())
    if (e.ptr && e->kind() == ElementKind::table && e->dmDataViewId() == std::optional<Tsid>(view))
      out.push_back(static_cast<const TableElement*>(e.ptr.get()));
  return out;
}

// Storage of a data-view table going: the table row and its header rows (its body cells are the view's).
async::Future<void> duDeleteTableRows(FreeDocumentServicePrivate& service, TableElementPtr table) {
  auto gone = service.deleteTable(*table);
  if (!co_await gone) throw std::logic_error("Failed to delete table " + table->id.toString());
  for (const auto& header : table->headersMap.values()) {
    auto deleted = service.deleteCellElement(*header, false);
    co_await deleted;
  }
}

// The data-view update's undo entry; with a confirmed scope its redo is checked again before it removes.
class DuChange final : public CheckedRemoval {
 public:
  using Replay = std::function<async::Future<void>(DuChange&, const Emit&, bool redo)>;
  DuChange(EditorKey key, std::shared_ptr<const DMDataViewUndoData> data, std::set<Tsid> virtualColumnIds, Replay replay)
      : CheckedRemoval(key), data_(std::move(data)), virtualColumnIds_(std::move(virtualColumnIds)),
        replay_(std::move(replay)) {}
  RemovalScope scopeIn(const TemplateFormatState& state) const override {
    return removalScopeForDMDataViewUpdate(state.model(), data_->dmDataViewId, data_->newSelectedColumns,
                                           virtualColumnIds_);
  }
  async::Future<void> execute(const Emit& emit) override { return replay_(*this, emit, true); }
  async::Future<void> undo(const Emit& emit) override { return replay_(*this, emit, false); }
  const std::shared_ptr<const DMDataViewUndoData>& data() const { return data_; }
  std::optional<Selection> selectionToRestore;

 private:
  std::shared_ptr<const DMDataViewUndoData> data_;
  std::set<Tsid> virtualColumnIds_;
  Replay replay_;
};

std::string duRefusedText(bool pt) {
  return pt ? "A vista de dados não pode mostrar estas colunas; nada foi alterado."
            : "The data view cannot show these columns; nothing was changed.";
}

}  // namespace

async::Future<void> TemplateFormatBloc::onUpdateDMDataView(std::shared_ptr<const UpdateDMDataView> event,
                                                           TemplateFormatEmitter emit) {
  dataViewsLogger_.info("init: UpdateDMDataView - dmDataViewId: " + event->dmDataViewId.toString());
  if (!state().isFormatting()) {
    dataViewsLogger_.severe("update DM Data View called in state different from TemplateFormatting");
    co_return;
  }
  std::exception_ptr failure;
  bool refused = false;
  try {
    auto update = updateDMDataViewLocked(event, emit);
    co_await update;
  } catch (const lds::InvalidDataViewException&) {
    refused = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (refused) {
    dataViewsLogger_.severe("Error in UpdateDMDataView", platform::logging::errorText(failure));
    const bool pt = locale() && locale()->languageCode == "pt";
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), duRefusedText(pt), locale()));
    co_return;
  }
  reportDataViewFailure("UpdateDMDataView", failure, emit);
}

async::Future<void> TemplateFormatBloc::updateDMDataViewLocked(std::shared_ptr<const UpdateDMDataView> event,
                                                               TemplateFormatEmitter emit) {
  const Tsid id = event->dmDataViewId;
  const auto current = state().sharedModel();
  const DMDataView* found = current->templateDocument.dmDataViews.find(id);
  if (!found) {
    dataViewsLogger_.severe("[UpdateDMDataView]: No DM Data View found for undo");
    throw std::logic_error("UpdateDMDataView: no DM data view " + id.toString());
  }
  const DMDataView before = *found;
  const bool nothingSelected = std::all_of(event->selectedColumns.begin(), event->selectedColumns.end(),
                                           [](const auto& entry) { return entry.second.empty(); });
  if (nothingSelected) {
    // Taking every column away removes the view's elements, as a removal of them all, checked against the
    // formulas that read them (outside the lock) unless the sender did.
    std::vector<Tsid> shown = current->elementIdsShowingDMDataView(id);
    dataViewsLogger_.info("UpdateDMDataView: no column left; removing the " + std::to_string(shown.size()) +
                          " elements that show the view");
    if (shown.empty()) co_return;
    if (event->checkedScope) add<RemoveSelectedElements>(std::move(shown), event->checkedScope);
    else confirmAndRemoveElements(std::move(shown)).ignore();
    co_return;
  }
  std::vector<std::pair<Tsid, DataSourceColumnPtr>> columnsById;
  auto byIdHas = [&columnsById](Tsid c) {
    return std::any_of(columnsById.begin(), columnsById.end(), [c](const auto& p) { return p.first == c; });
  };
  for (const auto& [table, columns] : event->selectedColumns)
    for (const auto& c : columns)
      if (c && !byIdHas(c->id)) columnsById.emplace_back(c->id, c);
  auto live = current->getDataViewByDMDataViewId(id);
  if (!live) throw std::logic_error("UpdateDMDataView: no live data view for " + id.toString());
  std::vector<Tsid> existingVirtual;
  for (const auto& c : duColumnsOf(*live))
    if (std::dynamic_pointer_cast<const lds::VirtualDataSourceColumn>(c)) existingVirtual.push_back(c->id);
  const std::set<Tsid> existingVirtualIds(existingVirtual.begin(), existingVirtual.end());
  std::set<Tsid> keptVirtual;
  for (const auto& [table, columns] : event->virtualColumns)
    for (const auto& c : columns)
      if (c.id) keptVirtual.insert(*c.id);

  if (event->checkedScope) {
    Selection proposed;
    for (const auto& [table, columns] : event->selectedColumns) {
      if (!table) continue;
      std::vector<Tsid> ids;
      for (const auto& c : columns)
        if (c) ids.push_back(c->id);
      proposed.put(table->id(), std::move(ids));
    }
    for (const auto& [table, columns] : event->virtualColumns) {
      if (!table) continue;
      std::vector<Tsid> ids = proposed.contains(table->id()) ? *proposed.find(table->id()) : std::vector<Tsid>{};
      for (const auto& c : columns)
        if (c.id) ids.push_back(*c.id);
      proposed.put(table->id(), std::move(ids));
    }
    std::set<Tsid> dropped;
    for (Tsid v : existingVirtual)
      if (!keptVirtual.count(v)) dropped.insert(v);
    if (!event->checkedScope->covers(removalScopeForDMDataViewUpdate(*current, id, proposed, existingVirtualIds, dropped)))
      throw std::logic_error("_onUpdateDMDataView: the formula warning did not check all the removal takes");
  }
  const DMDataSource* sourceRecord = current->templateDocument.dmDataSources.find(before.dmDataSourceId);
  if (!sourceRecord) throw std::logic_error("UpdateDMDataView: no data source " + before.dmDataSourceId.toString());
  const DMDataSource dataSource = *sourceRecord;
  auto formulas = context_.formulaService;
  const std::string module = live->dataSource() ? live->dataSource()->dataSourceName() : std::string();
  auto coordinateLookup = live->getArtifactCoordinateId();
  const std::optional<Tsid> viewCoordinate = co_await coordinateLookup;
  const bool virtualWork = !existingVirtual.empty() || !event->virtualColumns.empty();
  if (virtualWork && (!viewCoordinate || !formulas))
    throw std::logic_error("UpdateDMDataView: formula columns need the view's coordinate and the formula service");

  // What the rebuild changes, applied to the model current once everything is stored.
  struct Changes {
    Selection newSelection;
    DMDataView updated;
    std::vector<Tsid> removedTop, removedNested;
    std::vector<TemplateElementPtr> addedTop;
    NestedElements addedNested;
    std::vector<TableElementPtr> removedTables, addedTables;
    std::optional<FreeDocument> grownDocument;
    bool shownByTables = false;
  };
  auto changes = std::make_shared<Changes>();
  // The body runs on the service held here, never through the editor: the editor may be closed, and gone, while it
  // waits for the file or between its writes, and the body still stores the whole update or nothing.
  auto store = heldService();
  const NewTsid ids = [store] { return store->getPersistenceId(); };
  const auto artifactType = current->templateDocument.artifactType;
  const Point initial = calculateInitialPosition(state());

  std::function<async::Future<bool>()> body = [store, event, current, id, before, live, existingVirtual, keptVirtual,
                                               columnsById, dataSource, formulas, module, viewCoordinate, changes, ids,
                                               artifactType, initial]() mutable -> async::Future<bool> {
    for (Tsid v : existingVirtual) {
      if (keptVirtual.count(v)) continue;
      auto gone = formulas->deleteVirtualColumn(*viewCoordinate, v, module);
      co_await gone;
    }
    Selection virtualByTable;
    for (const auto& [table, columns] : event->virtualColumns) {
      if (!table) continue;
      std::vector<Tsid> made;
      for (const auto& c : columns) {
        const bool known = c.id && std::find(existingVirtual.begin(), existingVirtual.end(), *c.id) != existingVirtual.end();
        if (!known) {
          auto creating = formulas->createVirtualColumn(c.name, module, *viewCoordinate, c.formula, table->id());
          auto created = co_await creating;
          if (created.column) made.push_back(created.column->id);
          continue;
        }
        std::optional<std::string> formula = c.formula.empty() ? std::nullopt : std::optional<std::string>(c.formula);
        auto updating = formulas->updateVirtualColumn(*viewCoordinate, *c.id, module, c.name, formula);
        co_await updating;
        made.push_back(*c.id);
      }
      virtualByTable.put(table->id(), std::move(made));
    }
    Selection selection;
    for (const auto& [table, columns] : event->selectedColumns) {
      if (!table) continue;
      std::vector<Tsid> plain;
      for (const auto& c : columns)
        if (c) plain.push_back(c->id);
      selection.put(table->id(), std::move(plain));
    }
    for (std::size_t i = 0; i < virtualByTable.size(); ++i) {
      const Tsid table = virtualByTable.keys()[i];
      std::vector<Tsid> all = selection.contains(table) ? *selection.find(table) : std::vector<Tsid>{};
      for (Tsid v : virtualByTable.values()[i]) all.push_back(v);
      selection.put(table, std::move(all));
    }
    changes->newSelection = selection;
    changes->updated = before.copyWith(std::nullopt, std::nullopt, selection);
    auto write = store->createOrUpdateDV(changes->updated, changes->updated.dmDataSourceId, current->templateDocument.id);
    if (!co_await write) throw GenericError();

    std::vector<Tsid> plainIds;
    for (const auto& [c, _] : columnsById) plainIds.push_back(c);
    auto pointing = live->setColumns(plainIds);
    co_await pointing;
    for (const auto& c : duColumnsOf(*live))
      if (std::dynamic_pointer_cast<const lds::VirtualDataSourceColumn>(c) &&
          std::none_of(columnsById.begin(), columnsById.end(), [&c](const auto& p) { return p.first == c->id; }))
        columnsById.emplace_back(c->id, c);
    auto shows = [&columnsById](Tsid column) {
      return std::any_of(columnsById.begin(), columnsById.end(), [column](const auto& p) { return p.first == column; });
    };

    auto reaching = live->getTablesIdsReachableFrom(dataSource.mainTable);
    const auto reachableList = co_await reaching;
    const std::set<Tsid> reachable(reachableList.begin(), reachableList.end());
    std::set<Tsid> keptColumns;
    std::vector<TableElementPtr> keptTables;
    for (const auto& e : current->topLevelElements.values()) {
      if (!e.ptr || e->dmDataViewId() != std::optional<Tsid>(id)) continue;
      if (e->kind() == ElementKind::cell) {
        auto cell = std::static_pointer_cast<const CellElement>(e.ptr);
        if (!cell->dataViewDetails) continue;
        if (shows(cell->dataViewDetails->dataViewColumnId)) {
          keptColumns.insert(cell->dataViewDetails->dataViewColumnId);
          continue;
        }
        auto deleted = store->deleteCellElement(*cell, true);
        co_await deleted;
        changes->removedTop.push_back(cell->id);
        continue;
      }
      changes->shownByTables = true;
      auto table = std::static_pointer_cast<const TableElement>(e.ptr);
      auto removing = duDeleteTableRows(*store, table);
      co_await removing;
      for (Tsid part : table->cellsAndColumnsIdAndValues()) changes->removedNested.push_back(part);
      const bool sourceSelected = table->sourceTableId && selection.contains(*table->sourceTableId);
      if (!sourceSelected && dataSource.tables.size() > 1) {
        changes->removedTables.push_back(table);
        changes->removedTop.push_back(table->id);
        continue;
      }
      StoredTableLooks looks;
      looks.rowIndexByDMDataViewIdByDeletedRowId = current->rowIndexByDMDataViewIdByDeletedRowId;
      auto rebuilding = reconstructTable(live, changes->updated, dataSource.mainTable, *table, ids, ids, artifactType,
                                         looks);
      auto rebuilt = std::make_shared<const TableElement>(co_await rebuilding);
      auto storing = store->createTable(*rebuilt);
      if (!co_await storing) throw std::logic_error("Failed to persist table " + rebuilt->id.toString());
      changes->addedTop.push_back(rebuilt);
      const auto cells = duCellsOf(*rebuilt);
      for (std::size_t i = 0; i < cells.size(); ++i) changes->addedNested.put(cells.keys()[i], cells.values()[i]);
      keptTables.push_back(rebuilt);
    }

    if (changes->shownByTables && !keptTables.empty() && dataSource.tables.size() > 1) {
      // Tables newly selected get a table of their own below the view's.
      std::set<Tsid> represented;
      for (const auto& t : keptTables) {
        if (t->sourceTableId) {
          represented.insert(*t->sourceTableId);
        } else if (t->dmColumnIdByDataViewColumnId) {
          for (std::size_t i = 0; i < selection.size(); ++i) {
            const auto& cols = selection.values()[i];
            if (std::any_of(cols.begin(), cols.end(),
                            [&t](Tsid c) { return t->dmColumnIdByDataViewColumnId->count(c) > 0; })) {
              represented.insert(selection.keys()[i]);
              break;
            }
          }
        }
      }
      const TableElement& first = *keptTables.front();
      double y = 0;
      for (const auto& t : keptTables) y = std::max(y, t->rect.bottom);
      y += 50;
      auto naming = live->tablesSchema();
      const auto schema = co_await naming;
      for (std::size_t i = 0; i < selection.size(); ++i) {
        const Tsid table = selection.keys()[i];
        if (represented.count(table)) continue;
        const auto& cols = selection.values()[i];
        if (cols.empty() || std::none_of(cols.begin(), cols.end(), shows)) continue;
        std::optional<std::string> name;
        for (const auto& s : schema)
          if (s && s->id() == table) name = s->name();
        TableFromDataViewOptions options;
        options.readOnly = first.configs.readOnly;
        options.sourceTableName = name;
        options.relationIndicatorColorIndex = first.relationIndicatorColorIndex;
        options.relationGroupId = first.relationGroupId;
        auto building = createTableInTemplateFromDataView(first.containerId, live, changes->updated, first.pageIndex,
                                                          reachable, Rect::fromLTWH(first.rect.left, y, first.rect.width(), 0),
                                                          ids, ids, table, options);
        auto made = std::make_shared<const TableElement>(co_await building);
        auto storing = store->createTable(*made);
        if (!co_await storing) throw std::logic_error("Failed to persist table " + made->id.toString());
        changes->addedTop.push_back(made);
        changes->addedTables.push_back(made);
        const auto cells = duCellsOf(*made);
        for (std::size_t c = 0; c < cells.size(); ++c) changes->addedNested.put(cells.keys()[c], cells.values()[c]);
        y += made->rect.height() + 50;
      }
    }

    if (!changes->shownByTables) {
      for (const auto& c : current->nestedOrHiddenElements.values()) {
        if (!c.get() || !c->dataViewDetails || c->dataViewDetails->dmDataViewId != id) continue;
        if (shows(c->dataViewDetails->dataViewColumnId)) {
          keptColumns.insert(c->dataViewDetails->dataViewColumnId);
          continue;
        }
        auto deleted = store->deleteCellElement(*c, false);
        co_await deleted;
        changes->removedNested.push_back(c->id);
      }
      std::vector<DataSourceColumnPtr> fresh;
      for (const auto& [column, ptr] : columnsById)
        if (!keptColumns.count(column)) fresh.push_back(ptr);
      if (!fresh.empty()) {
        const FreeDocument& d = current->templateDocument;
        const int page = std::max(0, PageStateUtils::calculatePageIndexForElement(
                                         PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, initial));
        // The page the new cells need, written with them.
        const auto needed = static_cast<std::size_t>(std::min(page, static_cast<int>(d.pagesPortrait.size())));
        FreeDocument grown = d;
        if (needed >= d.pagesPortrait.size()) {
          grown = d.ensurePageExists(needed);
          auto growing = store->updateTemplate(grown);
          co_await growing;
          changes->grownDocument = grown;
        }
        const int onPage = std::min(page, static_cast<int>(grown.pagesPortrait.size()) - 1);
        auto building = createCellElementsInTemplateFromDataView(fresh, current->rootContainerId, id,
                                                                 CellOffset{initial.x, initial.y}, ids, onPage);
        auto cells = co_await building;
        for (auto& cell : cells) {
          auto created = store->createCellElement(cell, true);
          if (!co_await created) throw GenericError();
          changes->addedTop.push_back(std::make_shared<const CellElement>(std::move(cell)));
        }
      }
    }
    co_return true;
  };
  auto stored = store->transaction<bool>(std::move(body));
  co_await stored;
  if (emit.isDone()) co_return;

  auto reading = store->getContainerOrderedList(current->rootContainerId);
  const auto ordered = co_await reading;
  if (emit.isDone() || !state().isEditing()) co_return;

  // The changes on the model current now; its other bookkeeping (pending deletions, deleted rows) carries over.
  FormatBlocModel model = state().model();
  FreeDocument document = model.templateDocument.addOrUpdateDMDataView(changes->updated);
  if (changes->grownDocument) {
    document.pagesPortrait = changes->grownDocument->pagesPortrait;
    document.pagesStructure = changes->grownDocument->pagesStructure;
  }
  model = model.replaceTemplate(std::move(document));
  auto top = model.topLevelElements;
  auto nested = model.nestedOrHiddenElements;
  for (Tsid gone : changes->removedTop) top.erase(gone);
  for (Tsid gone : changes->removedNested) nested.erase(gone);
  for (const auto& e : changes->addedTop) top.put(e->id, Shared<TemplateElement>(e));
  for (std::size_t i = 0; i < changes->addedNested.size(); ++i)
    nested.put(changes->addedNested.keys()[i], changes->addedNested.values()[i]);
  model = model.replaceAllTemplateElements(std::move(top)).replaceAllCellElements(std::move(nested));
  if (ordered) model = model.updateOrderedList(*ordered);
  model = clearLastEmptyPages(model.rebuildPages());

  auto data = std::make_shared<const DMDataViewUndoData>(DMDataViewUndoData{
      id, before.selectedColumns, changes->newSelection, changes->removedTables, changes->addedTables});
  auto entry = std::make_shared<DuChange>(
      key_, data, existingVirtualIds,
      [this](DuChange& self, const TemplateFormatEmitter& em, bool redo) -> async::Future<void> {
        if (!redo) return processDMDataViewUpdate(em, false, self.data(), self.selectionToRestore);
        if (self.checkedScope) {
          if (!self.checkedScope->covers(self.scopeIn(state())))
            throw std::logic_error("_ColumnDropUpdate: the formula warning did not check all the replay takes");
          const DMDataView* now = state().model().templateDocument.dmDataViews.find(self.data()->dmDataViewId);
          self.selectionToRestore = now ? std::optional<Selection>(now->selectedColumns) : std::nullopt;
        }
        return processDMDataViewUpdate(em, true, self.data());
      });
  entry->checkedScope = event->checkedScope;
  if (event->checkedScope) {
    changeStack().add(entry);
  } else {
    // Without a confirmed removal the redo needs no second question.
    changeStack().add(std::make_shared<FunctionChange<std::shared_ptr<DuChange>>>(
        key_, entry, [entry](const TemplateFormatEmitter& em) { return entry->execute(em); },
        [](const std::shared_ptr<DuChange>& e, const TemplateFormatEmitter& em) { return e->undo(em); }));
  }

  std::vector<Tsid> selection;
  if (event->selectUpdatedElements) {
    if (auto table = model.getFirstOrNullTableElementByDMDataViewId(id)) {
      selection.push_back(table->id);
    } else {
      for (const auto& cell : model.getCellElementsAndHeadersByDMDataViewId(id))
        if (model.topLevelElements.contains(cell->id)) selection.push_back(cell->id);
    }
  } else {
    for (Tsid kept : state().selectedElementIds())
      if (model.topLevelElements.contains(kept)) selection.push_back(kept);
  }
  auto shown = std::make_shared<const FormatBlocModel>(std::move(model));
  if (state().isFormatting()) {
    emit(createFormattingState(shown, state(), {.selectedElementIds = std::move(selection)}));
  } else {
    emit(state().copyWith({.model = shown, .selectedElementIds = std::vector<Tsid>{}}));
  }
}

async::Future<void> TemplateFormatBloc::processDMDataViewUpdate(TemplateFormatEmitter emit, bool redo,
                                                                std::shared_ptr<const DMDataViewUndoData> data,
                                                                std::optional<Selection> selectedColumnsToRestore) {
  const std::string direction = redo ? "redo" : "undo";
  dataViewsLogger_.info("UpdateDMDataView: Starting " + direction + " operation");
  // A replay whose editor is closed between its writes stops there; nothing of the editor is touched after it went.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!state().isEditing()) co_return;
    const FormatBlocModel& current = state().model();
    const DMDataView* found = current.templateDocument.dmDataViews.find(data->dmDataViewId);
    if (!found) {
      dataViewsLogger_.severe("UpdateDMDataView: DMDataView not found for " + direction);
      co_return;
    }
    const DMDataSource* source = current.templateDocument.dmDataSources.find(found->dmDataSourceId);
    if (!source) {
      dataViewsLogger_.severe("UpdateDMDataView: DMDataSource not found for " + direction);
      co_return;
    }
    const bool asTable = current.getFirstOrNullTableElementByDMDataViewId(data->dmDataViewId) != nullptr;
    dataViewsLogger_.info(std::string("UpdateDMDataView: DMDataView is used as ") +
                          (asTable ? "TableElement" : "CellElements"));
    const Selection selection =
        redo ? data->newSelectedColumns : selectedColumnsToRestore.value_or(data->previousSelectedColumns);
    const DMDataView written = found->copyWith(std::nullopt, std::nullopt, selection);
    auto writing = writeDMDataView(written, source->id, current.templateDocument.id, true);
    co_await writing;
    if (emit.isDone()) co_return;

    FormatBlocModel model = state().model();
    model = model.replaceTemplate(model.templateDocument.addOrUpdateDMDataView(written))
                .removeDMDataViewsFromDelete(data->dmDataViewId);
    if (auto live = model.getDataViewByDMDataViewId(data->dmDataViewId)) {
      auto pointing = live->setColumns(duAllIds(selection));
      co_await pointing;
      if (emit.isDone()) co_return;
    } else {
      dataViewsLogger_.severe("UpdateDMDataView: DataView not found for updating columns during " + direction + "!");
    }
    if (!emit.isDone()) emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
    if (asTable || !data->removedTables.empty()) {
      auto tables = replayDataViewTables(data, written, redo, emit);
      co_await tables;
    } else {
      auto cells = replayDataViewCells(data, redo, emit);
      co_await cells;
    }
    if (emit.isDone()) co_return;
    dataViewsLogger_.info("UpdateDMDataView: Successfully completed " + direction + " operation");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (alive.expired()) std::rethrow_exception(failure);
  // A C++ failure carries no stack trace: the one line names it.
  dataViewsLogger_.severe("UpdateDMDataView: Error in " + direction + " function: " +
                          platform::logging::errorText(failure));
  std::rethrow_exception(failure);
}

async::Future<void> TemplateFormatBloc::replayDataViewCells(std::shared_ptr<const DMDataViewUndoData> data, bool redo,
                                                            TemplateFormatEmitter emit) {
  const auto target = duAllIds(redo ? data->newSelectedColumns : data->previousSelectedColumns);
  const auto present = duAllIds(redo ? data->previousSelectedColumns : data->newSelectedColumns);
  const std::set<Tsid> targetSet(target.begin(), target.end()), presentSet(present.begin(), present.end());
  std::set<Tsid> toRemove, toRecreate;
  for (Tsid c : presentSet)
    if (!targetSet.count(c)) toRemove.insert(c);
  for (Tsid c : targetSet)
    if (!presentSet.count(c)) toRecreate.insert(c);
  const Tsid id = data->dmDataViewId;

  if (!toRemove.empty()) {
    std::vector<CellElementPtr> top, hidden;
    const FormatBlocModel& model = state().model();
    for (const auto& e : model.topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell) {
        auto cell = std::static_pointer_cast<const CellElement>(e.ptr);
        if (cell->dataViewDetails && cell->dataViewDetails->dmDataViewId == id &&
            toRemove.count(cell->dataViewDetails->dataViewColumnId))
          top.push_back(cell);
      }
    for (const auto& c : model.nestedOrHiddenElements.values())
      if (c.get() && c->dataViewDetails && c->dataViewDetails->dmDataViewId == id &&
          toRemove.count(c->dataViewDetails->dataViewColumnId))
        hidden.push_back(c.get());
    if (!top.empty() || !hidden.empty()) {
      dataViewsLogger_.info("UpdateDMDataView: Removing " + std::to_string(top.size() + hidden.size()) +
                            " cells for columns");
      try {
        auto removing = removeCellGroup(emit, top, hidden, true);
        co_await removing;
      } catch (...) {
        dataViewsLogger_.severe("UpdateDMDataView: Error removing cells: " +
                                platform::logging::errorText(std::current_exception()));
        throw;
      }
    }
  }
  if (toRecreate.empty() || emit.isDone() || !state().isEditing()) co_return;
  try {
    auto recreating = recreateDataViewCells(id, toRecreate, emit);
    co_await recreating;
  } catch (...) {
    dataViewsLogger_.severe("UpdateDMDataView: Error recreating cells: " +
                            platform::logging::errorText(std::current_exception()));
    throw;
  }
}

async::Future<void> TemplateFormatBloc::recreateDataViewCells(Tsid id, std::set<Tsid> toRecreate,
                                                              TemplateFormatEmitter emit) {
  auto live = state().model().getDataViewByDMDataViewId(id);
  if (!live) {
    dataViewsLogger_.warning("UpdateDMDataView: DataView not found for dmDataViewId: " + id.toString());
    co_return;
  }
  std::vector<DataSourceColumnPtr> columns;
  for (const auto& c : duColumnsOf(*live))
    if (toRecreate.count(c->id)) columns.push_back(c);
  if (columns.empty()) {
    dataViewsLogger_.info("UpdateDMDataView: No columns to recreate");
    co_return;
  }
  dataViewsLogger_.info("UpdateDMDataView: Recreating " + std::to_string(columns.size()) +
                        " cells for dmDataViewId: " + id.toString());
  const auto remaining = state().model().getCellElementsByDMDataViewId(id);
  CellOffset anchor{100, 100};
  if (!remaining.empty()) anchor = CellOffset{remaining.back()->rect.left, remaining.back()->rect.bottom + 10};
  auto store = heldService();
  NewTsid ids = [store] { return store->getPersistenceId(); };
  std::vector<CellElementPtr> created;
  try {
    auto building =
        createCellElementsInTemplateFromDataView(columns, state().model().rootContainerId, id, anchor, ids, 0);
    const auto built = co_await building;
    if (emit.isDone()) co_return;
    for (const auto& cell : built) {
      const std::string expected = id.toString();
      if (!cell.dataViewDetails || cell.dataViewDetails->dmDataViewId != id) {
        const std::string found = cell.dataViewDetails ? cell.dataViewDetails->dmDataViewId.toString() : "null";
        throw std::logic_error("Cell " + cell.id.toString() + " has incorrect dmDataViewId: " + found +
                               ", expected: " + expected);
      }
      if (cell.dataViewDetails->dataViewColumnId == Tsid{})
        throw std::logic_error("Cell " + cell.id.toString() + " missing columnId in dataViewDetails");
      created.push_back(std::make_shared<const CellElement>(cell));
    }
    // Stored all together or not at all; a replay that fails to store keeps its entry.
    auto adding = addCellGroup(emit, created, {}, false, true);
    co_await adding;
    if (emit.isDone()) co_return;
    for (const auto& cell : created) {
      auto reading = store->getDocElementById(cell->id);
      const auto row = co_await reading;
      if (emit.isDone()) co_return;
      if (!row || row->dmDataViewId != std::optional<Tsid>(id)) {
        const std::string why =
            row ? "Persisted cell " + cell->id.toString() + " has incorrect dmDataViewId: " +
                      (row->dmDataViewId ? row->dmDataViewId->toString() : std::string("null")) + ", expected: " +
                      id.toString()
                : "Cell " + cell->id.toString() + " not found in database after creation";
        dataViewsLogger_.severe("UpdateDMDataView: " + why);
        throw ReplayNotSaved(std::make_exception_ptr(std::runtime_error(why)));
      }
    }
  } catch (...) {
    dataViewsLogger_.severe("UpdateDMDataView: Transaction failed during cell recreation: " +
                            platform::logging::errorText(std::current_exception()));
    throw;
  }
  dataViewsLogger_.info("UpdateDMDataView: Successfully recreated " + std::to_string(created.size()) + " cells");
}

async::Future<void> TemplateFormatBloc::replayDataViewTables(std::shared_ptr<const DMDataViewUndoData> data,
                                                             DMDataView written, bool redo,
                                                             TemplateFormatEmitter emit) {
  try {
    auto replaying = replayDataViewTablesOnce(std::move(data), std::move(written), redo, emit);
    co_await replaying;
  } catch (...) {
    dataViewsLogger_.severe("UpdateDMDataView: Error handling TableElement update: " +
                            platform::logging::errorText(std::current_exception()));
    throw;
  }
}

async::Future<void> TemplateFormatBloc::replayDataViewTablesOnce(std::shared_ptr<const DMDataViewUndoData> data,
                                                                 DMDataView written, bool redo,
                                                                 TemplateFormatEmitter emit) {
  dataViewsLogger_.info("UpdateDMDataView: Handling TableElement update");
  const Tsid id = data->dmDataViewId;
  auto live = state().model().getDataViewByDMDataViewId(id);
  if (!live) {
    dataViewsLogger_.warning("UpdateDMDataView: DataView not found for dmDataViewId: " + id.toString());
    co_return;
  }
  const DMDataSource* source = state().model().templateDocument.dmDataSources.find(written.dmDataSourceId);
  if (!source) co_return;
  const Tsid root = source->mainTable;
  const auto artifactType = state().model().templateDocument.artifactType;
  std::vector<TableElementPtr> existing;
  for (const auto* t : duViewTables(state().model().topLevelElements, id))
    existing.push_back(std::static_pointer_cast<const TableElement>(state().model().topLevelElements.find(t->id)->ptr));
  const auto& toRestore = redo ? data->addedTables : data->removedTables;
  const auto& toRemove = redo ? data->removedTables : data->addedTables;
  auto store = heldService();
  NewTsid ids = [store] { return store->getPersistenceId(); };

  for (const auto& recorded : toRestore) {
    auto rebuilding = reconstructTable(live, written, root, *recorded, ids, ids, artifactType);
    auto rebuilt = std::make_shared<const TableElement>(co_await rebuilding);
    if (emit.isDone()) co_return;
    std::vector<TableAndCells> tables{{rebuilt, duCellsOf(*rebuilt)}};
    auto adding = addTables(emit, std::move(tables), {.replay = true});
    co_await adding;
    if (emit.isDone()) co_return;
    dataViewsLogger_.info("UpdateDMDataView: Restored table " + rebuilt->id.toString() + " (sourceTableId: " +
                          (recorded->sourceTableId ? recorded->sourceTableId->toString() : std::string("null")) + ")");
  }
  for (const auto& recorded : toRemove) {
    std::optional<Tsid> match;
    for (const auto* t : duViewTables(state().model().topLevelElements, id))
      if (!match && duMatches(*t, *recorded)) match = t->id;
    if (!match) continue;
    auto removing = removeTables(emit, {*match}, {.replay = true});
    co_await removing;
    if (emit.isDone()) co_return;
    dataViewsLogger_.info("UpdateDMDataView: Removed table " + match->toString() + " (sourceTableId: " +
                          (recorded->sourceTableId ? recorded->sourceTableId->toString() : std::string("null")) + ")");
  }
  for (const auto& table : existing) {
    auto in = [&table](const std::vector<TableElementPtr>& list) {
      return std::any_of(list.begin(), list.end(), [&table](const TableElementPtr& t) { return duMatches(*table, *t); });
    };
    if (in(toRestore) || in(toRemove)) continue;
    if (table->sourceTableId) {
      const auto* a = data->previousSelectedColumns.find(*table->sourceTableId);
      const auto* b = data->newSelectedColumns.find(*table->sourceTableId);
      if (a && b && *a == *b) {
        dataViewsLogger_.info("UpdateDMDataView: Skipping table " + table->id.toString() + " - columns unchanged");
        continue;
      }
    }
    StoredTableLooks looks;
    looks.rowIndexByDMDataViewIdByDeletedRowId = state().model().rowIndexByDMDataViewIdByDeletedRowId;
    auto rebuilding = reconstructTable(live, written, root, *table, ids, ids, artifactType, looks);
    TableElement rebuilt = co_await rebuilding;
    if (emit.isDone()) co_return;
    auto replacing = replaceDataViewTable(table, std::move(rebuilt), true, emit);
    co_await replacing;
    if (emit.isDone()) co_return;
  }
  dataViewsLogger_.info("UpdateDMDataView: Successfully handled TableElement update");
}

async::Future<void> TemplateFormatBloc::replaceDataViewTable(TableElementPtr old, TableElement rebuilt, bool replay,
                                                             TemplateFormatEmitter emit) {
  auto made = std::make_shared<const TableElement>(std::move(rebuilt));
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), old, made]() -> async::Future<bool> {
      auto removing = duDeleteTableRows(*held, old);
      co_await removing;
      auto storing = held->createTable(*made);
      if (!co_await storing) throw std::logic_error("Failed to persist table " + made->id.toString());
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
  if (emit.isDone() || !state().isEditing()) co_return;
  FormatBlocModel model = state().model();
  if (const auto* shown = model.topLevelElements.find(old->id); shown && shown->ptr &&
                                                                  (*shown)->kind() == ElementKind::table) {
    std::set<Tsid> parts;
    for (Tsid part : static_cast<const TableElement&>(**shown).cellsAndColumnsIdAndValues()) parts.insert(part);
    model = model.deleteCellElements(parts);
  }
  model = model.addTable(made, duCellsOf(*made));
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

}  // namespace veltra::document_manager
