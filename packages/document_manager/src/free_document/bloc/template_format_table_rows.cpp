// Rows of tables. A row of a data-view table goes with its record, and its undo creates the record again under the
// same row id with the values it had, back at its index; a row of an input table goes with its cells. The listing
// of a data-view table (how many rows it shows) rebuilds it from its view, stored both ways. Every step is applied
// by table id to the model current once its writes are done, so a refresh that arrived meanwhile is kept.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/get_map_row_indexes.h"
#include "veltra/document_manager/free_document/utils/map_to_list_of_records.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace async = platform::async;
namespace lds = persistence::data_sources;

// A data-view row as it was removed: enough to create its record again and show it where it stood.
struct TemplateFormatBloc::DataViewRowRemoval {
  std::string dataViewRowId;
  // Where each element showing the record had it.
  std::map<Tsid, std::int64_t> rowIndexByDMDataViewId;
  Tsid tableId;
  // The row's cell elements, by id.
  std::map<Tsid, CellElement> tableCells;
  // Data-view column id -> the stored value.
  std::map<Tsid, persistence::DynamicValue> values;
  // The table's height and number of rows with the row, which its return brings back.
  std::optional<double> heightBefore;
  std::size_t rowsBefore = 0;
};

namespace {

TableElementPtr trTableOf(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) return nullptr;
  return std::static_pointer_cast<const TableElement>(found->ptr);
}

std::optional<std::size_t> trRowOf(const TableElement& table, const std::string& rowId) {
  auto index = table.indexRelatedWithThisRowId(rowId);
  if (!index) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

// The stored values of a record for the columns its cells show; formula columns are computed, never written.
std::map<Tsid, persistence::DynamicValue> trStoredValues(const std::map<Tsid, CellElement>& cells) {
  std::map<Tsid, persistence::DynamicValue> out;
  for (const auto& [id, cell] : cells) {
    if (!cell.dataViewDetails || cell.dataViewDetails->isHeader || !cell.dataViewDetails->dataViewCell) continue;
    const Tsid column = cell.dataViewDetails->dataViewColumnId;
    if (std::dynamic_pointer_cast<const lds::VirtualDataSourceColumn>(cell.dataViewDetails->columnMetadata)) continue;
    const auto& dataViewCell = cell.dataViewDetails->dataViewCell;
    if (auto row = dataViewCell->row())
      if (const auto* base = dynamic_cast<const lds::BaseDataViewRow*>(row.get())) {
        const auto& data = base->dataByColumnId();
        if (auto found = data.find(column); found != data.end()) {
          out.insert_or_assign(column, found->second);
          continue;
        }
      }
    const auto value = dataViewCell->value();
    if (const auto* plain = std::get_if<persistence::DynamicValue>(&value)) out.insert_or_assign(column, *plain);
  }
  return out;
}

// The table without the row of `rowId` (its cells leave the table's map); unchanged when it has no such row.
TableElement trWithoutRow(const TableElement& table, const std::string& rowId, std::set<Tsid>& gone) {
  auto at = trRowOf(table, rowId);
  if (!at) return table;
  const auto ids = table.rows[*at].idCellsAndValues();
  gone.insert(ids.begin(), ids.end());
  return table.removeRow(ids);
}

std::string trBadCountMessage(bool pt) {
  return pt ? "O número de linhas mostradas tem de estar entre 1 e 1000."
            : "The number of rows shown must be between 1 and 1000.";
}

class TrRowChange final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  TrRowChange(EditorKey key, Replay redo, Replay undo) : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

}  // namespace

void TemplateFormatBloc::registerTableRowHandlers() {
  on<table_rows::RemoveRowFromTable>([this](const table_rows::RemoveRowFromTable& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const table_rows::RemoveRowFromTable>(e);
    return whileOpen(lock_, [this, event, emit] { return onRemoveRowFromTable(event, emit); });
  });
  // Of several waiting, only the newest does its work; each acts on the table selected when it arrived.
  on<table_rows::UpdateMaxVisibleEntries>([this](const table_rows::UpdateMaxVisibleEntries& e,
                                                 TemplateFormatEmitter& emit) {
    const auto generation = ++maxVisibleEntriesGeneration_;
    const std::optional<Tsid> target = state().isEditing() ? state().selectedElementId() : std::nullopt;
    const std::int64_t count = e.maxVisibleEntries;
    return whileOpen(lock_, [this, generation, target, count, emit]() -> async::Future<void> {
      tableLogger_.info("init: UpdateMaxVisibleEntries");
      if (generation != maxVisibleEntriesGeneration_) return async::Future<void>::value();
      if (state().kind() == TemplateFormatKind::initial) {
        tableLogger_.warning("Update Max Visible Entries called in initial state");
        return async::Future<void>::value();
      }
      if (count < 1 || count > kTableMaxVisibleEntries) {
        tableLogger_.warning("UpdateMaxVisibleEntries refused: " + std::to_string(count) + " rows");
        if (!emit.isDone() && state().isEditing())
          emit(stateWithSnackbarMessage(state(), trBadCountMessage(locale() && locale()->languageCode == "pt"),
                                        locale()));
        return async::Future<void>::value();
      }
      return changeTableListing(target, std::nullopt, count, "UpdateMaxVisibleEntries", emit);
    });
  });
  on<table_rows::UpdateTableListing>([this](const table_rows::UpdateTableListing& e, TemplateFormatEmitter& emit) {
    const auto generation = ++listingGeneration_;
    const std::optional<Tsid> target = state().isEditing() ? state().selectedElementId() : std::nullopt;
    const TableListing listing = e.listing;
    return whileOpen(lock_, [this, generation, target, listing, emit]() -> async::Future<void> {
      tableLogger_.info("init: UpdateTableListing");
      if (generation != listingGeneration_) return async::Future<void>::value();
      if (state().kind() == TemplateFormatKind::initial) {
        tableLogger_.warning("Update Table Listing called in initial state");
        return async::Future<void>::value();
      }
      return changeTableListing(target, listing, std::nullopt, "UpdateTableListing", emit);
    });
  });
}

async::Future<void> TemplateFormatBloc::onRemoveRowFromTable(std::shared_ptr<const table_rows::RemoveRowFromTable> event,
                                                             TemplateFormatEmitter emit) {
  tableLogger_.info("init: RemoveRowFromTable");
  if (!state().isEditing()) {
    tableLogger_.warning("Remove Row From Table called in a state different from presentation");
    co_return;
  }
  if (emit.isDone()) co_return;
  std::exception_ptr failure;
  try {
    const auto* found = state().model().topLevelElements.find(event->tableId);
    if (!found || !found->ptr) {
      tableLogger_.warning("RemoveRowFromTable: no table " + event->tableId.toString());
      co_return;
    }
    if (found->ptr->kind() != ElementKind::table)
      throw std::logic_error("RemoveRowFromTable: element " + event->tableId.toString() + " is not a table");
    auto table = std::static_pointer_cast<const TableElement>(found->ptr);
    if (!table->dmDataViewId()) {
      const std::int64_t rows = static_cast<std::int64_t>(table->rows.size());
      if (!event->rowIndex || *event->rowIndex < 0 || *event->rowIndex >= rows) {
        tableLogger_.warning("RemoveRowFromTable: no row " +
                             (event->rowIndex ? std::to_string(*event->rowIndex) : std::string("given")) +
                             " in table " + table->id.toString());
        co_return;
      }
      if (rows == 1) {
        if (state().layoutLocked()) {
          tableLogger_.info("Refused removing the last row of an input table: the document is locked");
          co_return;
        }
        auto removing = removeTables(emit, {table->id}, {.recordUndo = true});
        co_await removing;
        co_return;
      }
      auto removed = table->removeRowByIndex(static_cast<std::size_t>(*event->rowIndex));
      NestedElements cells;
      for (std::size_t i = 0; i < removed.cells.size(); ++i) cells.put(removed.cells.keys()[i], removed.cells.values()[i]);
      auto newTable = std::make_shared<const TableElement>(std::move(removed.table));
      auto removing = removeInputColumnOrRow(std::move(cells), emit, newTable, table, false);
      co_await removing;
      co_return;
    }
    // A template shows a view's shape, not its records: only a shown instance removes records.
    if (!state().isPresentation()) {
      tableLogger_.warning("RemoveRowFromTable: the rows of a data-view table are records, removed while presenting");
      co_return;
    }
    std::optional<std::int64_t> index = event->rowIndex;
    if (!index && event->dataViewRowId) index = table->indexRelatedWithThisRowId(event->dataViewRowId);
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(table->rows.size())) {
      tableLogger_.warning("RemoveRowFromTable: no such row in table " + table->id.toString());
      co_return;
    }
    auto removing = removeRowFromDataTable(true, emit, *index, table->id);
    co_await removing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("RemoveRowFromTable", failure, emit);
}

async::Future<void> TemplateFormatBloc::removeRowFromDataTable(bool recordUndo, TemplateFormatEmitter emit,
                                                               std::int64_t rowIndex, Tsid tableId) {
  if (!state().isEditing()) co_return;
  const FormatBlocModel& model = state().model();
  TableElementPtr table = trTableOf(model, tableId);
  if (!table || rowIndex < 0 || rowIndex >= static_cast<std::int64_t>(table->rows.size())) co_return;
  const TableElementRow& row = table->rows[static_cast<std::size_t>(rowIndex)];
  if (!row.dataViewRow) {
    tableLogger_.warning("No data view row assign to row of index " + std::to_string(rowIndex));
    co_return;
  }
  // The new-entry row holds no record yet.
  if (row.dataViewRow->transient()) {
    tableLogger_.info("RemoveRowFromTable: row " + std::to_string(rowIndex) + " holds no record");
    co_return;
  }
  auto removal = std::make_shared<DataViewRowRemoval>();
  removal->dataViewRowId = row.dataViewRow->rowId();
  removal->tableId = tableId;
  for (Tsid id : row.idCellsAndValues()) {
    if (const auto* nested = model.nestedOrHiddenElements.find(id); nested && nested->get())
      removal->tableCells.insert_or_assign(id, *nested->get());
    else if (const auto* own = table->cellMap.find(id); own && own->get())
      removal->tableCells.insert_or_assign(id, **own);
  }
  removal->values = trStoredValues(removal->tableCells);
  removal->heightBefore = table->rect.height();
  removal->rowsBefore = table->rows.size();
  if (recordUndo) removal->rowIndexByDMDataViewId = getMapRowIndeByDMDataViewId(removal->dataViewRowId, model.topLevelElements);
  auto removing = removeDataViewRow(removal, recordUndo, recordUndo, false, emit);
  co_await removing;
}

async::Future<void> TemplateFormatBloc::removeDataViewRow(std::shared_ptr<const DataViewRowRemoval> removal,
                                                          bool recordUndo, bool deleteRow, bool replay,
                                                          TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return;
  // Each step may end after the editor went: the removal stops there, what was written stays.
  const std::weak_ptr<const bool> alive = alive_;
  TableElementPtr table = trTableOf(state().model(), removal->tableId);
  if (!table) {
    tableLogger_.warning("RemoveRowFromTable: table " + removal->tableId.toString() + " is gone");
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  if (deleteRow) {
    if (auto at = trRowOf(*table, removal->dataViewRowId)) {
      auto deleting = service().removeRowFromTableRelatedToDataView(table->rows[*at].dataViewRow);
      if (replay) {
        std::exception_ptr failure;
        try {
          co_await deleting;
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) throw ReplayNotSaved(failure);
      } else {
        co_await deleting;
      }
    }
  }
  if (alive.expired()) co_return;
  // The record is gone: from here on the removal can be undone, whatever becomes of the table's own write.
  if (recordUndo) {
    changeStack().add(std::make_shared<TrRowChange>(
        key_,
        [this, removal](const TemplateFormatEmitter& em) { return removeDataViewRow(removal, false, true, true, em); },
        [this, removal](const TemplateFormatEmitter& em) {
          return addRowToTableRelatedToDataView(em, removal, nullptr, true);
        }));
  }

  // The table without the row, on the model current now; an empty entry row where the table takes one.
  auto shape = [removal](const FormatBlocModel& on, std::set<Tsid>& gone) -> TableElementPtr {
    TableElementPtr now = trTableOf(on, removal->tableId);
    if (!now) return nullptr;
    for (const auto& [id, _] : removal->tableCells) gone.insert(id);
    return std::make_shared<const TableElement>(trWithoutRow(*now, removal->dataViewRowId, gone));
  };
  std::set<Tsid> gone;
  TableElementPtr stored = shape(state().model(), gone);
  if (!stored) co_return;
  FormatBlocModel withEntry = state().model();
  if (!stored->readOnlyReason) {
    auto entry = addEmptyRowIfNeeded(stored, withEntry);
    auto [model, withRow] = co_await entry;
    if (alive.expired()) co_return;
    withEntry = std::move(model);
    stored = withRow;
  }
  auto write = service().updateTemplateElement(stored);
  const bool written = co_await write;
  if (alive.expired()) {
    if (!written && replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  if (!written) {
    tableLogger_.severe("RemoveRowFromTable: failed to store table " + stored->id.toString());
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    throw GenericError();
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  // Applied again to the model current now; the entry row added above stays when the table still needs it.
  std::set<Tsid> goneNow;
  TableElementPtr shown = shape(state().model(), goneNow);
  if (!shown) co_return;
  if (stored->rows.size() > shown->rows.size() && !stored->rows.empty() && stored->rows.back().dataViewRow &&
      stored->rows.back().dataViewRow->transient() && shouldAddEmptyLine(*shown))
    shown = stored;
  FormatBlocModel model = state().model().replaceTemplateElement(shown).deleteCellElements(goneNow);
  model = model.addMapEntriesToRowDeletedMap(removal->rowIndexByDMDataViewId, removal->dataViewRowId);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::addRowToTableRelatedToDataView(
    TemplateFormatEmitter emit, std::shared_ptr<const DataViewRowRemoval> removal,
    std::shared_ptr<const DataViewRowCells> built, bool replay) {
  if (!state().isEditing()) co_return;
  // Each step may end after the editor went: the restore stops there, what was written stays.
  const std::weak_ptr<const bool> alive = alive_;
  TableElementPtr table = trTableOf(state().model(), removal->tableId);
  if (!table || !table->dmDataViewId()) {
    tableLogger_.warning("Add row: table " + removal->tableId.toString() + " is gone");
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  auto live = state().model().getDataViewByDMDataViewId(*table->dmDataViewId());
  if (!live) {
    tableLogger_.warning("DataView not found in dataViewsByDMDataViewId for dmDataViewId=" +
                         table->dmDataViewId()->toString());
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  const std::string rowId = built ? built->dataViewRow->rowId() : removal->dataViewRowId;
  // The row's own cells bind to the record; the further value cells of a multi-value cell come back as they were.
  std::map<Tsid, CellElement> templateCells;
  std::set<Tsid> members;
  for (const auto& [id, cell] : removal->tableCells)
    for (Tsid member : cell.groupedCellsIds.value_or(std::vector<Tsid>{})) members.insert(member);
  for (const auto& [id, cell] : removal->tableCells)
    if (!members.count(id)) templateCells.insert_or_assign(id, cell);
  // A record the view holds already comes with its cells; a removed one is made again, with its values.
  DataViewRowCells made;
  if (built) {
    made = *built;
  } else {
    std::optional<std::map<Tsid, persistence::DynamicValue>> values = removal->values;
    std::exception_ptr failure;
    try {
      auto creating = service().createRowForTableInDataView(templateCells, live, nullptr, rowId, values);
      made = co_await creating;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (replay) throw ReplayNotSaved(failure);
      std::rethrow_exception(failure);
    }
    if (alive.expired()) co_return;
  }
  CellMap newCells;
  for (auto& [id, cell] : made.newCells) newCells.put(id, Shared<CellElement>(std::make_shared<const CellElement>(cell)));
  NestedElements restored;
  for (const auto& [id, cell] : removal->tableCells)
    if (members.count(id)) restored.put(id, Shared<CellElement>(std::make_shared<const CellElement>(cell)));
  for (std::size_t i = 0; i < newCells.size(); ++i) restored.put(newCells.keys()[i], newCells.values()[i]);

  // The row in the table as the model holds it then: a row a refresh put there for the record meanwhile gives way.
  const Tsid dmView = *table->dmDataViewId();
  const auto index = removal->rowIndexByDMDataViewId.find(dmView);
  auto place = [&](const FormatBlocModel& on, std::set<Tsid>& gone) -> TableElementPtr {
    TableElementPtr now = trTableOf(on, removal->tableId);
    if (!now) return nullptr;
    TableElement without = trWithoutRow(*now, rowId, gone);
    std::optional<std::size_t> at;
    if (index != removal->rowIndexByDMDataViewId.end()) at = static_cast<std::size_t>(std::max<std::int64_t>(0, index->second));
    TableElement with = without.addRowRelatedToDataView(made.dataViewRow, at, newCells);
    // Back to the rows it had with the row: back to the height it had then.
    if (removal->heightBefore && with.rows.size() == removal->rowsBefore)
      with.rect = with.rect.copyWith(std::nullopt, std::nullopt, std::nullopt, *removal->heightBefore);
    return std::make_shared<const TableElement>(std::move(with));
  };
  std::set<Tsid> gone;
  TableElementPtr stored = place(state().model(), gone);
  if (!stored) co_return;
  auto write = service().updateTemplateElement(stored);
  const bool written = co_await write;
  if (alive.expired()) {
    if (!written && replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  if (!written) {
    tableLogger_.severe("Add row: failed to store table " + stored->id.toString());
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    throw GenericError();
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  std::set<Tsid> goneNow;
  TableElementPtr shown = place(state().model(), goneNow);
  if (!shown) co_return;
  for (const auto& id : restored.keys()) goneNow.erase(id);
  FormatBlocModel model =
      state().model().deleteCellElements(goneNow).replaceTemplateElement(shown).addOrReplaceExistingCellElements(restored);
  // The other elements that showed the record still come back at their index when it reaches them.
  auto left = removal->rowIndexByDMDataViewId;
  left.erase(dmView);
  model = model.removeRowIndexByDMDataViewIdMap(dmView, rowId).addMapEntriesToRowDeletedMap(left, rowId);
  if (auto entry = model.rowIndexByDMDataViewIdByDeletedRowId->find(rowId);
      entry != model.rowIndexByDMDataViewIdByDeletedRowId->end() && entry->second.empty())
    model = model.removeRowIdFromDeletedRows(rowId);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

async::Future<void> TemplateFormatBloc::addRowToTableBloc(std::shared_ptr<lds::DataViewRow> dataViewRow,
                                                          TemplateFormatEmitter emit, Tsid tableId) {
  if (!state().isEditing()) co_return;
  TableElementPtr table = trTableOf(state().model(), tableId);
  if (!table || !table->dmDataViewId()) co_return;
  const Tsid dmView = *table->dmDataViewId();
  const DMDataView* dm = state().model().templateDocument.dmDataViews.find(dmView);
  auto live = state().model().getDataViewByDMDataViewId(dmView);
  if (!dm || !live) throw std::logic_error("Add row: no DM data view or live view for " + dmView.toString());
  auto building = service().addRowToTableRelatedToDataView(live, *dm, *table, dataViewRow);
  DataViewRowCells made = co_await building;
  auto removal = std::make_shared<DataViewRowRemoval>();
  removal->dataViewRowId = dataViewRow->rowId();
  removal->tableId = tableId;
  removal->tableCells = made.newCells;
  // A record that a removal here took, coming back from elsewhere, returns to its place.
  const auto& deleted = *state().model().rowIndexByDMDataViewIdByDeletedRowId;
  if (auto byView = deleted.find(removal->dataViewRowId); byView != deleted.end())
    if (auto at = byView->second.find(dmView); at != byView->second.end())
      removal->rowIndexByDMDataViewId.emplace(dmView, at->second);
  auto adding = addRowToTableRelatedToDataView(emit, removal, std::make_shared<const DataViewRowCells>(std::move(made)),
                                               false);
  co_await adding;
}

async::Future<std::pair<FormatBlocModel, TableElementPtr>> TemplateFormatBloc::addEmptyRowIfNeeded(
    TableElementPtr table, FormatBlocModel model) {
  if (!shouldAddEmptyLine(*table)) co_return std::pair{std::move(model), std::move(table)};
  const DMDataView* dm = model.templateDocument.dmDataViews.find(*table->dmDataViewId());
  auto live = model.getDataViewByDMDataViewId(*table->dmDataViewId());
  if (!dm || !live) throw std::logic_error("Empty row: no DM data view or live view for " + table->dmDataViewId()->toString());
  const std::weak_ptr<const bool> alive = alive_;
  auto building = service().addRowToTableRelatedToDataView(live, *dm, *table);
  DataViewRowCells made = co_await building;
  if (alive.expired()) co_return std::pair{std::move(model), std::move(table)};
  CellMap cells;
  for (auto& [id, cell] : made.newCells) cells.put(id, Shared<CellElement>(std::make_shared<const CellElement>(cell)));
  const bool lastHadLook = !table->rows.empty() && table->rows.back().configs.has_value();
  auto grown = std::make_shared<const TableElement>(
      table->addRowRelatedToDataView(made.dataViewRow, table->rows.size(), cells));
  if (lastHadLook) {
    auto saved = service().updateMetadata(grown->id, grown->metadataToPersistence(true));
    co_await saved;
  }
  FormatBlocModel withRow = model.replaceTemplateElement(grown);
  co_return std::pair{std::move(withRow), std::move(grown)};
}

async::Future<void> TemplateFormatBloc::changeTableListing(std::optional<Tsid> target, std::optional<TableListing> listing,
                                                           std::optional<std::int64_t> maxVisible, const char* event,
                                                           TemplateFormatEmitter emit) {
  if (!state().isEditing() || emit.isDone()) co_return;
  TableElementPtr table = target ? trTableOf(state().model(), *target) : nullptr;
  if (!table) {
    tableLogger_.warning("Element selected is not a table");
    co_return;
  }
  if (!table->dmDataViewId()) {
    tableLogger_.info(std::string(event) + ": table " + table->id.toString() + " lists no data view");
    co_return;
  }
  const TableListing beforeListing = table->listing;
  const std::optional<std::int64_t> beforeCount = table->maxNumberOfVisibleRows;
  if ((listing && *listing == beforeListing) || (maxVisible && beforeCount == maxVisible)) co_return;
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto applying = applyTableListing(table->id, listing, maxVisible, false, emit);
    co_await applying;
  } catch (...) {
    failure = std::current_exception();
  }
  // Closed meanwhile: neither reported nor recorded, the history went with the editor.
  if (alive.expired()) co_return;
  if (failure) {
    reportTableFailure(event, failure, emit);
    co_return;
  }
  const Tsid id = table->id;
  // The undo gives back the height the table had, the redo the one it was given.
  const Rect oldRect = table->rect;
  std::optional<Rect> newRect;
  if (state().isEditing())
    if (TableElementPtr now = trTableOf(state().model(), id)) newRect = now->rect;
  std::optional<TableListing> oldListing, newListing;
  std::optional<std::int64_t> oldCount, newCount;
  if (listing) {
    oldListing = beforeListing;
    newListing = listing;
  } else {
    oldCount = beforeCount;
    newCount = maxVisible;
  }
  changeStack().add(std::make_shared<TrRowChange>(
      key_,
      [this, id, newListing, newCount, newRect](const TemplateFormatEmitter& em) {
        return applyTableListing(id, newListing, newCount, true, em, newRect);
      },
      [this, id, oldListing, oldCount, oldRect](const TemplateFormatEmitter& em) {
        return applyTableListing(id, oldListing, oldCount, true, em, oldRect);
      }));
}

async::Future<void> TemplateFormatBloc::applyTableListing(Tsid tableId, std::optional<TableListing> listing,
                                                          std::optional<std::int64_t> maxVisible, bool replay,
                                                          TemplateFormatEmitter emit, std::optional<Rect> rect) {
  if (!state().isEditing()) co_return;
  const FormatBlocModel& model = state().model();
  TableElementPtr table = trTableOf(model, tableId);
  if (!table || !table->dmDataViewId()) {
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    co_return;
  }
  TableElement changed = *table;
  if (listing) changed.listing = *listing;
  if (maxVisible) changed.maxNumberOfVisibleRows = *maxVisible;
  const Tsid dmView = *table->dmDataViewId();
  const DMDataView* dm = model.templateDocument.dmDataViews.find(dmView);
  const DMDataSource* source = dm ? model.templateDocument.dmDataSources.find(dm->dmDataSourceId) : nullptr;
  auto live = model.getDataViewByDMDataViewId(dmView);
  if (!dm || !source || !live) {
    tableLogger_.severe("Table listing: no DM data view, data source or live view for " + dmView.toString());
    if (replay) throw ReplayNotSaved(std::make_exception_ptr(GenericError()));
    throw GenericError();
  }
  const DMDataView view = *dm;
  const Tsid root = source->mainTable;
  const auto artifactType = model.templateDocument.artifactType;
  StoredTableLooks looks;
  looks.rowIndexByDMDataViewIdByDeletedRowId = model.rowIndexByDMDataViewIdByDeletedRowId;
  auto store = heldService();
  auto metadata = store->getMetadataByElementId(table->id);
  const auto stored = co_await metadata;
  // Nothing is written yet: an editor closed meanwhile is left as it was.
  if (emit.isDone()) co_return;
  if (stored) {
    looks.rowConfigsByDataViewRowId = recordListToMap(stored->rowConfigsByDataViewRowId);
    looks.cellConfigsByDataViewCellKey = stored->cellConfigsByDataViewCellKey;
    looks.cellsConfigs = stored->cellsConfigs;
    looks.rowsConfigs = stored->rowsConfigs;
  }
  NewTsid ids = [store] { return store->getPersistenceId(); };
  auto rebuilding = reconstructTable(live, view, root, changed, ids, ids, artifactType, looks);
  TableElement rebuilt = co_await rebuilding;
  if (emit.isDone()) co_return;
  // More or fewer rows shown keep their height, never below the least a row may be given: the table grows or
  // shrinks instead of crushing its rows into one another.
  if (rect) {
    // Only its height: the table may have been moved since.
    rebuilt.rect = Rect::fromLTWH(rebuilt.rect.left, rebuilt.rect.top, rebuilt.rect.width(), rect->height());
  } else if (rebuilt.numVisibleRows() > 0) {
    const double line = std::max(table->numVisibleRows() > 0 ? table->lineHeight() : 0.0, kMinimumTableRowHeight);
    const double height = rebuilt.heightForLineHeight(line);
    if (std::abs(height - rebuilt.rect.height()) > 0.01)
      rebuilt.rect = Rect::fromLTWH(rebuilt.rect.left, rebuilt.rect.top, rebuilt.rect.width(), height);
  }
  auto replacing = replaceDataViewTable(table, std::move(rebuilt), replay, emit);
  co_await replacing;
}

}  // namespace veltra::document_manager
