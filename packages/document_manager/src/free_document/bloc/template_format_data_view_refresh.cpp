// Elements kept in step with the live data views they show. A view shown by tables refreshes each of them: a new
// definition rebuilds the table, a deleted record takes its row out, an inserted one adds a row, an updated one
// shows its new values. Otherwise the view's data row follows its record: to the new-entry row when the record
// is deleted and back when it comes again, rebound when the view changes. Nothing here is recorded for undo; every
// step is applied by id to the model current when its reads are done, so an edit made meanwhile stays.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/data_view_refresh_follower.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/map_to_list_of_records.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"

namespace veltra::document_manager {

namespace async = platform::async;
namespace lds = persistence::data_sources;

namespace {

// The three kinds of row event, as one.
struct DrRowsChange {
  lds::DataViewOperationType operation;
  std::optional<std::string> rowId;
};

std::optional<DrRowsChange> drRowsChangeOf(const lds::DataViewEvent& event) {
  if (const auto* rows = dynamic_cast<const lds::RowsUpdatedDataViewEvent*>(&event))
    return DrRowsChange{rows->operationType, rows->rowId};
  if (const auto* rows = dynamic_cast<const lds::TableDataRowUpdatedDataViewEvent*>(&event))
    return DrRowsChange{rows->operationType, rows->rowId};
  if (const auto* rows = dynamic_cast<const lds::GraphRowUpdatedDataViewEvent*>(&event))
    return DrRowsChange{rows->operationType, rows->rowId};
  return std::nullopt;
}

// A view that no longer fits the user's tables.
class DrInvalidDataView final : public DMSnackBarException {
 public:
  explicit DrInvalidDataView(std::string name) : DMSnackBarException("InvalidElementRelatedToDataView"), name_(std::move(name)) {}
  std::string snackBarMessage(const std::optional<core::Locale>& configured) const override {
    const bool pt = configured && configured->languageCode == "pt";
    return (pt ? "Fonte de dados inválida: " : "Invalid data view: ") + name_;
  }

 private:
  std::string name_;
};

TableElementPtr drTableOf(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) return nullptr;
  return std::static_pointer_cast<const TableElement>(found->ptr);
}

NestedElements drCellsOf(const TableElement& table) {
  NestedElements cells;
  for (std::size_t i = 0; i < table.cellMap.size(); ++i) cells.put(table.cellMap.keys()[i], table.cellMap.values()[i]);
  for (const auto& cell : table.headersMap.values()) cells.put(cell->id, cell);
  return cells;
}

// The data row of a DM data view: its cells on the pages (charts aside, labels included) and its hidden ones.
struct DrDataRow {
  std::map<Tsid, CellElement> top, nested;
  std::vector<Tsid> topOrder;
};

DrDataRow drDataRowOf(const FormatBlocModel& model, Tsid dmView) {
  DrDataRow row;
  for (const auto& e : model.topLevelElements.values()) {
    if (!e.ptr || e->kind() != ElementKind::cell) continue;
    const auto& cell = static_cast<const CellElement&>(*e.ptr);
    if (!cell.dataViewDetails || cell.dataViewDetails->dmDataViewId != dmView || cell.type == CellType::chart) continue;
    row.top.insert_or_assign(cell.id, cell);
    row.topOrder.push_back(cell.id);
  }
  for (const auto& c : model.nestedOrHiddenElements.values())
    if (c.get() && c->dataViewDetails && c->dataViewDetails->dmDataViewId == dmView) row.nested.insert_or_assign(c->id, *c);
  return row;
}

std::set<std::string> drRowIds(const DrDataRow& row) {
  std::set<std::string> out;
  for (const auto& [id, cell] : row.top)
    if (cell.dataViewDetails && cell.dataViewDetails->dataViewRowId) out.insert(*cell.dataViewDetails->dataViewRowId);
  return out;
}

CellOffset drOffsetOf(const DrDataRow& row) {
  const Rect& r = row.top.at(row.topOrder.front()).rect;
  return CellOffset{r.left + 10, r.top + 10};
}

// The model with a rebound group: cells kept where they are (shown or hidden), new ones shown, the group's cells
// the new row does not need gone.
FormatBlocModel drWithGroup(const FormatBlocModel& model, const DrDataRow& before, const std::map<Tsid, CellElement>& cells) {
  TopLevelElements top = model.topLevelElements;
  NestedElements nested = model.nestedOrHiddenElements;
  std::vector<Tsid> goneTop;
  for (const auto& [id, _] : before.top)
    if (!cells.count(id)) goneTop.push_back(id);
  std::set<Tsid> goneNested;
  for (const auto& [id, _] : before.nested)
    if (!cells.count(id)) goneNested.insert(id);
  for (const auto& [id, cell] : cells) {
    auto ptr = std::make_shared<const CellElement>(cell);
    if (nested.contains(id)) nested.put(id, Shared<CellElement>(ptr));
    else top.put(id, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(ptr)));
  }
  FormatBlocModel out = model.replaceAllTemplateElements(std::move(top)).replaceAllCellElements(std::move(nested));
  if (!goneTop.empty()) out = out.deleteTemplateElementsFromRootContainer(goneTop);
  if (!goneNested.empty()) out = out.deleteCellElements(goneNested);
  return out.rebuildPages();
}

bool drShowsChanged(const CellElement& before, const CellElement& after) {
  return !(before.configs == after.configs) || before.type != after.type;
}

}  // namespace

void TemplateFormatBloc::registerDataViewRefreshHandlers() {
  on<UpdateElementsFromDataViewEvent>(
      [this](const UpdateElementsFromDataViewEvent& e, TemplateFormatEmitter& emit) {
        auto event = std::make_shared<const UpdateElementsFromDataViewEvent>(e);
        return whileOpen(context_.moduleLock, [this, event, emit] { return refreshFromDataView(event, emit); });
      },
      platform::bloc::Transformer::sequential);
}

void TemplateFormatBloc::reportRefreshFailure(std::exception_ptr failure, const TemplateFormatEmitter& emit) {
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    refreshLogger_.warning("Error in UpdateElementFromDataViewEvent", platform::logging::errorText(failure));
    if (!emit.isDone()) emitBasedOnDocManagerException(failure, emit);
  } catch (...) {
    refreshLogger_.severe("Error in UpdateElementFromDataViewEvent", platform::logging::errorText(failure));
    if (!emit.isDone() && state().isEditing()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::refreshFromDataView(std::shared_ptr<const UpdateElementsFromDataViewEvent> event,
                                                            TemplateFormatEmitter emit) {
  refreshLogger_.info("init: UpdateElementsFromDataViewEvent");
  // A refresh may outlive its editor: nothing of it is touched once it went.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!emit.isDone() && state().isEditing() && event->dataView && event->dataViewEvent) {
      std::vector<Tsid> tables;
      for (const auto& t : state().model().getTableElementsByDMDataViewId(event->dmDataViewId)) tables.push_back(t->id);
      if (!tables.empty()) {
        // Each table on its own: one that fails says so and the others still follow.
        for (Tsid table : tables) {
          std::exception_ptr tableFailure;
          try {
            auto refreshing = refreshTable(event, table, emit);
            co_await refreshing;
          } catch (...) {
            tableFailure = std::current_exception();
          }
          if (alive.expired()) co_return;
          if (tableFailure) reportRefreshFailure(tableFailure, emit);
        }
      } else if (drDataRowOf(state().model(), event->dmDataViewId).top.empty()) {
        refreshLogger_.severe("No element found for dmDataViewId: " + event->dmDataViewId.toString());
      } else {
        auto refreshing = refreshDataRow(event, emit);
        co_await refreshing;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  // Formulas over the view's records read new values, whatever became of the elements.
  evaluator_->onExternalDataChanged();
  if (failure) reportRefreshFailure(failure, emit);
}

async::Future<void> TemplateFormatBloc::refreshTable(std::shared_ptr<const UpdateElementsFromDataViewEvent> event,
                                                     Tsid tableId, TemplateFormatEmitter emit) {
  refreshLogger_.info("init: _updateTablesFromDataViewEvent");
  const auto& happened = *event->dataViewEvent;
  if (auto rows = drRowsChangeOf(happened)) {
    if (!rows->rowId) co_return;
    const std::string rowId = *rows->rowId;
    switch (rows->operation) {
      case lds::DataViewOperationType::delete_: {
        TableElementPtr table = drTableOf(state().model(), tableId);
        if (!table) co_return;
        // The record is gone already: the row goes without a second deletion, and nothing is recorded.
        if (auto at = table->indexRelatedWithThisRowId(rowId)) {
          auto removing = removeRowFromDataTable(false, emit, *at, tableId);
          co_await removing;
        }
        co_return;
      }
      case lds::DataViewOperationType::update: {
        auto showing = showRecordValuesInTable(rowId, tableId, emit);
        co_await showing;
        co_return;
      }
      case lds::DataViewOperationType::insert: {
        TableElementPtr table = drTableOf(state().model(), tableId);
        if (!table || table->indexRelatedWithThisRowId(rowId)) co_return;
        // Only the record is looked for: no new-entry row is made for the search.
        auto reading = getDataViewRows(event->dataView, table->sourceTableId, false);
        const auto read = co_await reading;
        std::shared_ptr<lds::DataViewRow> found;
        for (const auto& r : read)
          if (r && !r->transient() && r->rowId() == rowId) {
            found = r;
            break;
          }
        if (!found) co_return;
        // The table may have shown the record meanwhile (an undo of its removal, say).
        table = drTableOf(state().model(), tableId);
        if (!table || table->indexRelatedWithThisRowId(rowId)) co_return;
        auto adding = addRowToTableBloc(found, emit, tableId);
        co_await adding;
        co_return;
      }
    }
    co_return;
  }
  if (dynamic_cast<const lds::InvalidDataViewStateEvent*>(&happened)) {
    refreshLogger_.severe("Invalid DataViewUpdateEvent");
    throw DrInvalidDataView(event->dataView->name);
  }
  const auto* updated = dynamic_cast<const lds::DataViewUpdatedDataViewEvent*>(&happened);
  if (!updated) co_return;
  // A new name alone leaves the tables as they are.
  if (updated->fields.size() == 1 && updated->changed(lds::DataViewFieldKind::name)) co_return;
  auto rebuilding = rebuildTableFromView(event->dataView, tableId, emit);
  co_await rebuilding;
}

async::Future<void> TemplateFormatBloc::rebuildTableFromView(lds::DataViewPtr view, Tsid tableId,
                                                             TemplateFormatEmitter emit) {
  const FormatBlocModel& model = state().model();
  TableElementPtr table = drTableOf(model, tableId);
  if (!table || !table->dmDataViewId()) co_return;
  const DMDataView* dm = model.templateDocument.dmDataViews.find(*table->dmDataViewId());
  if (!dm) throw std::logic_error("Refresh: no DM data view " + table->dmDataViewId()->toString());
  const DMDataSource* source = model.templateDocument.dmDataSources.find(dm->dmDataSourceId);
  if (!source) throw std::logic_error("Refresh: no DM data source " + dm->dmDataSourceId.toString());
  const DMDataView dmView = *dm;
  const Tsid root = source->mainTable;
  const auto artifactType = model.templateDocument.artifactType;
  StoredTableLooks looks;
  looks.rowIndexByDMDataViewIdByDeletedRowId = model.rowIndexByDMDataViewIdByDeletedRowId;
  // The editor may be closed while the looks or the identifiers are read: the identifiers come from the service,
  // and nothing of the editor is touched once it went.
  const std::weak_ptr<const bool> alive = alive_;
  auto reading = service().getMetadataByElementId(tableId);
  const auto stored = co_await reading;
  if (alive.expired()) co_return;
  if (stored) {
    looks.rowConfigsByDataViewRowId = recordListToMap(stored->rowConfigsByDataViewRowId);
    looks.cellConfigsByDataViewCellKey = stored->cellConfigsByDataViewCellKey;
    looks.cellsConfigs = stored->cellsConfigs;
    looks.rowsConfigs = stored->rowsConfigs;
  }
  NewTsid ids = [held = heldService()] { return held->getPersistenceId(); };
  auto rebuilding = reconstructTable(view, dmView, root, *table, ids, ids, artifactType, looks);
  auto rebuilt = std::make_shared<const TableElement>(co_await rebuilding);
  if (alive.expired() || emit.isDone() || !state().isEditing()) co_return;
  // Shown, not stored, in place of the table as the model holds it now.
  FormatBlocModel now = state().model();
  TableElementPtr current = drTableOf(now, tableId);
  if (!current) co_return;
  std::set<Tsid> parts;
  for (Tsid part : current->cellsAndColumnsIdAndValues()) parts.insert(part);
  now = now.deleteCellElements(parts).addTable(rebuilt, drCellsOf(*rebuilt));
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(now))}));
}

async::Future<void> TemplateFormatBloc::showRecordValuesInTable(std::string rowId, Tsid tableId,
                                                                TemplateFormatEmitter emit) {
  TableElementPtr table = drTableOf(state().model(), tableId);
  if (!table) co_return;
  auto at = table->indexRelatedWithThisRowId(rowId);
  if (!at) co_return;
  std::vector<CellElement> changed;
  // Every bound cell of the row, formula columns or not: a cell widget follows its value only while its row is on
  // screen (the grid builds no others), and printing and the PDF read the model, so the model follows the record.
  for (const auto& cell : table->rows[static_cast<std::size_t>(*at)].cells) {
    const auto* element = table->cellMap.find(cell.id);
    if (!element || !element->get() || !(*element)->dataViewDetails || !(*element)->dataViewDetails->dataViewCell) continue;
    const CellElement before = **element;
    auto reading = replaceValueByCell(before, std::nullopt, nullptr, &refreshLogger_);
    CellElement after = co_await reading;
    if (drShowsChanged(before, after)) changed.push_back(std::move(after));
  }
  if (changed.empty() || emit.isDone() || !state().isEditing()) co_return;
  TableElementPtr current = drTableOf(state().model(), tableId);
  if (!current) co_return;
  TableElement shown = *current;
  NestedElements cells;
  for (const auto& cell : changed) {
    if (!shown.cellMap.contains(cell.id)) continue;
    shown = shown.saveOrUpdateCellElementsConfigs(cell);
    cells.put(cell.id, Shared<CellElement>(std::make_shared<const CellElement>(cell)));
  }
  if (cells.size() == 0) co_return;
  FormatBlocModel model = state()
                              .model()
                              .replaceTemplateElement(std::make_shared<const TableElement>(std::move(shown)))
                              .addOrReplaceExistingCellElements(cells);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::refreshDataRow(std::shared_ptr<const UpdateElementsFromDataViewEvent> event,
                                                       TemplateFormatEmitter emit) {
  refreshLogger_.info("init: UpdateDataRowsFromDataViewEvent");
  const Tsid dmView = event->dmDataViewId;
  const auto& happened = *event->dataViewEvent;
  const DrDataRow row = drDataRowOf(state().model(), dmView);
  if (row.top.empty()) co_return;
  if (auto rows = drRowsChangeOf(happened)) {
    if (!rows->rowId && rows->operation == lds::DataViewOperationType::insert) {
      // A view that holds no rows yet tells of an insertion without its row: the record this data row waits for
      // may be the one, which the view's rows (read now, and followed by id from then on) tell.
      std::vector<std::string> waited;
      for (const auto& [deletedRow, byView] : *state().model().rowIndexByDMDataViewIdByDeletedRowId)
        if (byView.count(dmView)) waited.push_back(deletedRow);
      if (waited.empty()) co_return;
      auto reading = event->dataView->getTabularRows();
      const auto present = co_await reading;
      for (const auto& r : present)
        if (r && std::find(waited.begin(), waited.end(), r->rowId()) != waited.end()) rows->rowId = r->rowId();
    }
    if (!rows->rowId) co_return;
    const std::string rowId = *rows->rowId;
    const auto ids = drRowIds(row);
    if (rows->operation == lds::DataViewOperationType::update) {
      auto showing = showRecordValuesInDataRow(rowId, dmView, emit);
      co_await showing;
      co_return;
    }
    auto live = state().model().getDataViewByDMDataViewId(dmView);
    if (!live) throw std::logic_error("Refresh: no live view for " + dmView.toString());
    const auto& deleted = *state().model().rowIndexByDMDataViewIdByDeletedRowId;
    const auto remembered = deleted.find(rowId);
    const bool shownBefore = remembered != deleted.end() && remembered->second.count(dmView);
    if (rows->operation == lds::DataViewOperationType::delete_ ||
        (rows->operation == lds::DataViewOperationType::insert && !shownBefore)) {
      if (ids.size() != 1) {
        refreshLogger_.severe("Problem with data row updated");
        co_return;
      }
      if (*ids.begin() != rowId) co_return;
    }
    // A new filter lets go of the rows the view handed out: it comes first, and the cells bind to rows read after.
    if (rows->operation == lds::DataViewOperationType::delete_) {
      // The record the row showed is gone: the row shows the new-entry row and remembers the record.
      auto clearing = event->dataView->setFilter(nullptr);
      co_await clearing;
      auto moving = service().replaceRowByAnotherOne(row.top, live, drOffsetOf(row), row.nested, std::nullopt);
      const auto moved = co_await moving;
      if (!moved || emit.isDone() || !state().isEditing()) co_return;
      FormatBlocModel model = drWithGroup(state().model(), row, moved->newCells);
      model = model.addMapEntriesToRowDeletedMap({{dmView, 0}}, rowId);
      emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
      co_return;
    }
    if (rows->operation != lds::DataViewOperationType::insert) co_return;
    auto builder = event->dataView->getFilterExpressionBuilder();
    if (!shownBefore) {
      // The row's own record came (again) into the view: the view goes back to that record alone.
      auto filtering = event->dataView->setFilter(builder ? builder->byRowId(rowId) : nullptr);
      co_await filtering;
      if (emit.isDone() || !state().isEditing()) co_return;
      FormatBlocModel model = state().model().addDataViewsByDMDataViewIdEntry(event->dataView, dmView);
      emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
      // The cells take the record's row as the filtered view hands it out now.
      auto rebinding = rebindDataRowCells(dmView, event->dataView, rowId, emit);
      co_await rebinding;
      co_return;
    }
    // The record the row showed before it was deleted is back: so is the row, on that record alone.
    auto filtering = event->dataView->setFilter(builder ? builder->byRowId(rowId) : nullptr);
    co_await filtering;
    auto moving = service().replaceRowByAnotherOne(row.top, live, drOffsetOf(row), row.nested, rowId);
    const auto moved = co_await moving;
    if (!moved) co_return;
    for (const auto& [id, cell] : moved->newCells) {
      auto saving = service().updateMetadata(id, cell.metadataToPersistence());
      co_await saving;
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    FormatBlocModel model = drWithGroup(state().model(), row, moved->newCells)
                                .removeRowIndexByDMDataViewIdMap(dmView, rowId);
    if (auto entry = model.rowIndexByDMDataViewIdByDeletedRowId->find(rowId);
        entry != model.rowIndexByDMDataViewIdByDeletedRowId->end() && entry->second.empty())
      model = model.removeRowIdFromDeletedRows(rowId);
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
    co_return;
  }
  if (dynamic_cast<const lds::InvalidDataViewStateEvent*>(&happened)) {
    refreshLogger_.severe("Invalid DataViewUpdateEvent");
    throw DrInvalidDataView(event->dataView->name);
  }
  if (!dynamic_cast<const lds::DataViewUpdatedDataViewEvent*>(&happened)) co_return;
  // A row on the new-entry row (its record deleted) stays there, waiting for its record: the view's other records
  // are not its own.
  for (const auto& [deletedRow, byView] : *state().model().rowIndexByDMDataViewIdByDeletedRowId)
    if (byView.count(dmView)) co_return;
  for (const auto& [id, cell] : row.top)
    if (cell.dataViewDetails && cell.dataViewDetails->dataViewCell && !cell.dataViewDetails->isHeader) {
      auto shown = cell.dataViewDetails->dataViewCell->row();
      if (!shown || shown->transient()) co_return;
    }
  const auto ids = drRowIds(row);
  if (ids.size() != 1) {
    refreshLogger_.severe("DataViewUpdatedDataViewEvent: Multiple or no row IDs found in dataRowElements");
    co_return;
  }
  const std::string rowId = *ids.begin();
  if (!event->dataView->filter)
    if (auto builder = event->dataView->getFilterExpressionBuilder()) {
      auto filtering = event->dataView->setFilter(builder->byRowId(rowId));
      co_await filtering;
    }
  auto moving = service().replaceRowByAnotherOne(row.top, event->dataView, drOffsetOf(row), row.nested, rowId, true);
  const auto moved = co_await moving;
  if (!moved) {
    auto rebinding = rebindDataRowCells(dmView, event->dataView, rowId, emit);
    co_await rebinding;
    co_return;
  }
  for (const auto& [id, cell] : moved->newCells) {
    auto saving = service().updateMetadata(id, cell.metadataToPersistence());
    co_await saving;
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  FormatBlocModel model = drWithGroup(state().model(), row, moved->newCells);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::showRecordValuesInDataRow(std::string rowId, Tsid dmView,
                                                                  TemplateFormatEmitter emit) {
  const DrDataRow row = drDataRowOf(state().model(), dmView);
  std::vector<CellElement> top, nested;
  const std::map<Tsid, CellElement>* groups[] = {&row.top, &row.nested};
  std::vector<CellElement>* outs[] = {&top, &nested};
  for (std::size_t g = 0; g < 2; ++g) {
    for (const auto& [id, cell] : *groups[g]) {
      if (!cell.dataViewDetails || cell.dataViewDetails->isHeader || !cell.dataViewDetails->dataViewCell ||
          cell.dataViewDetails->dataViewRowId != std::optional<std::string>(rowId))
        continue;
      auto reading = replaceValueByCell(cell, std::nullopt, nullptr, &refreshLogger_);
      CellElement after = co_await reading;
      if (drShowsChanged(cell, after)) outs[g]->push_back(std::move(after));
    }
  }
  if ((top.empty() && nested.empty()) || emit.isDone() || !state().isEditing()) co_return;
  TopLevelElements shownTop;
  for (const auto& cell : top)
    if (state().model().topLevelElements.contains(cell.id))
      shownTop.put(cell.id, Shared<TemplateElement>(std::make_shared<const CellElement>(cell)));
  NestedElements shownNested;
  for (const auto& cell : nested)
    if (state().model().nestedOrHiddenElements.contains(cell.id))
      shownNested.put(cell.id, Shared<CellElement>(std::make_shared<const CellElement>(cell)));
  FormatBlocModel model =
      state().model().addOrReplaceExistingTemplateElements(shownTop).addOrReplaceExistingCellElements(shownNested);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::rebindDataRowCells(Tsid dmView, lds::DataViewPtr view, std::string rowId,
                                                           TemplateFormatEmitter emit) {
  auto reading = view->getTabularRows();
  const auto rows = co_await reading;
  std::shared_ptr<lds::DataViewTabularRow> found;
  for (const auto& r : rows)
    if (r && r->rowId() == rowId) {
      found = r;
      break;
    }
  if (!found) co_return;
  std::map<Tsid, lds::DataViewCellPtr> byColumn;
  for (const auto& cell : found->cells()) byColumn.emplace(cell->columnId(), cell);
  if (emit.isDone() || !state().isEditing()) co_return;
  const DrDataRow now = drDataRowOf(state().model(), dmView);
  auto rebound = [&](const CellElement& cell) -> std::optional<CellElement> {
    if (!cell.dataViewDetails || cell.dataViewDetails->isHeader) return std::nullopt;
    auto to = byColumn.find(cell.dataViewDetails->dataViewColumnId);
    if (to == byColumn.end() || to->second == cell.dataViewDetails->dataViewCell) return std::nullopt;
    CellElement copy = cell;
    copy.dataViewDetails->dataViewCell = to->second;
    return copy;
  };
  TopLevelElements top;
  NestedElements nested;
  for (const auto& [id, cell] : now.top)
    if (auto r = rebound(cell)) top.put(id, Shared<TemplateElement>(std::make_shared<const CellElement>(*r)));
  for (const auto& [id, cell] : now.nested)
    if (auto r = rebound(cell)) nested.put(id, Shared<CellElement>(std::make_shared<const CellElement>(*r)));
  if (top.size() == 0 && nested.size() == 0) co_return;
  FormatBlocModel model = state().model().addOrReplaceExistingTemplateElements(top).addOrReplaceExistingCellElements(nested);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

// ---- the follower --------------------------------------------------------------------------------------------

struct DataViewRefreshFollower::Followed {
  lds::DataViewPtr view;
  async::StreamSubscription subscription;
  ~Followed() { subscription.cancel().ignore(); }
};

DataViewRefreshFollower::DataViewRefreshFollower(TemplateFormatBloc& editor) : editor_(editor) {
  states_ = editor_.stream().listen([this](TemplateFormatState) { follow(); });
  follow();
}

DataViewRefreshFollower::~DataViewRefreshFollower() {
  states_.cancel().ignore();
  views_.clear();
}

void DataViewRefreshFollower::follow() {
  // Only the formatting and presentation states say which views are shown; the others (loading, an error) leave
  // the subscriptions as they are.
  if (!editor_.isClosed() && !editor_.state().isEditing()) return;
  std::map<Tsid, lds::DataViewPtr> wanted;
  if (!editor_.isClosed()) {
    const FormatBlocModel& model = editor_.state().model();
    for (std::size_t i = 0; i < model.dataViewsByDMDataViewId.size(); ++i) {
      const Tsid id = model.dataViewsByDMDataViewId.keys()[i];
      const auto& view = model.dataViewsByDMDataViewId.values()[i];
      // A view waiting to be deleted is no longer followed, but stays open: an undo can bring its DM data view
      // back, and the document shows the same view again.
      if (view && !model.dmDataViewsToDelete.contains(id)) wanted.emplace(id, view);
    }
  }
  for (auto it = views_.begin(); it != views_.end();) {
    auto want = wanted.find(it->first);
    if (want == wanted.end() || want->second != it->second->view) it = views_.erase(it);
    else ++it;
  }
  for (const auto& [id, view] : wanted) {
    if (views_.count(id)) continue;
    auto followed = std::make_unique<Followed>();
    followed->view = view;
    std::weak_ptr<lds::DataView> weak = view;
    const Tsid dmView = id;
    followed->subscription = view->watch().listen([this, weak, dmView](lds::DataViewEventPtr event) {
      auto shown = weak.lock();
      if (!shown || editor_.isClosed()) return;
      editor_.add<UpdateElementsFromDataViewEvent>(shown, std::move(event), dmView);
    });
    views_.emplace(id, std::move(followed));
  }
}

}  // namespace veltra::document_manager
