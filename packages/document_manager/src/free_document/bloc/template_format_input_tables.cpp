// Input tables: placed with empty cells, grown and shrunk by a column or a row. The selection an event was sent
// for is pinned by ids when it arrives and found again under the lock, so that an event queued behind another
// change acts on what the user had selected, or on nothing when it is gone.

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

class InputTableChange final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  InputTableChange(EditorKey key, Replay redo, Replay undo)
      : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

TableElementPtr itTableOf(const FormatBlocModel& model, std::optional<Tsid> id) {
  if (!id) return nullptr;
  const auto* found = model.topLevelElements.find(*id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) return nullptr;
  return std::static_pointer_cast<const TableElement>(found->ptr);
}

// The id of the first cell of the selected row; none without a selected row or cell there.
std::optional<Tsid> itSelectedRowCellId(const TableElement& t) {
  if (!t.selectedRowIndex || *t.selectedRowIndex < 0 || *t.selectedRowIndex >= static_cast<std::int64_t>(t.rows.size()))
    return std::nullopt;
  const auto& row = t.rows[static_cast<std::size_t>(*t.selectedRowIndex)];
  if (row.cells.empty()) return std::nullopt;
  return row.cells.front().id;
}

// The table with the row whose first cell is `cellId` selected; none when no row has it.
std::optional<TableElement> itWithRowSelected(const TableElement& t, Tsid cellId) {
  for (std::size_t i = 0; i < t.rows.size(); ++i)
    if (!t.rows[i].cells.empty() && t.rows[i].cells.front().id == cellId)
      return t.changeSelectedRowIndex(static_cast<std::int64_t>(i));
  return std::nullopt;
}

// The current table of the selection with its column selected where that column is now.
TableElementPtr itWithColumnSentFor(const FormatBlocModel& model, const InputTableSelection& selection) {
  TableElementPtr t = itTableOf(model, selection.selectedElementId);
  if (!t || !selection.columnId) return nullptr;
  auto it = std::find(t->columns.begin(), t->columns.end(), *selection.columnId);
  if (it == t->columns.end()) return nullptr;
  return std::make_shared<const TableElement>(
      t->changeSelectedColumnIndex(static_cast<std::int64_t>(it - t->columns.begin())));
}

TableElementPtr itWithRowSentFor(const FormatBlocModel& model, const InputTableSelection& selection) {
  TableElementPtr t = itTableOf(model, selection.selectedElementId);
  if (!t || !selection.selectedRowCellId) return nullptr;
  auto selected = itWithRowSelected(*t, *selection.selectedRowCellId);
  if (!selected) return nullptr;
  return std::make_shared<const TableElement>(std::move(*selected));
}

NestedElements itNested(const CellMap& cells) {
  NestedElements out;
  for (std::size_t i = 0; i < cells.size(); ++i) out.put(cells.keys()[i], cells.values()[i]);
  return out;
}

std::string itBadSizeMessage(bool pt) {
  return pt ? "Uma tabela tem de ter pelo menos uma linha e uma coluna, e no máximo 10000 células."
            : "A table needs at least one row and one column, and at most 10,000 cells.";
}

}  // namespace

InputTableSelection TemplateFormatBloc::inputTableSelection() const {
  InputTableSelection out;
  if (!state().isEditing()) return out;
  out.selectedElementId = state().selectedElementId();
  const TableElementPtr t = itTableOf(state().model(), out.selectedElementId);
  if (!t) return out;
  if (t->selectedColumnIndex && *t->selectedColumnIndex >= 0 &&
      *t->selectedColumnIndex < static_cast<std::int64_t>(t->columns.size()))
    out.columnId = t->columns[static_cast<std::size_t>(*t->selectedColumnIndex)];
  out.selectedRowCellId = itSelectedRowCellId(*t);
  return out;
}

void TemplateFormatBloc::registerInputTableHandlers() {
  on<AddInputTable>([this](const AddInputTable& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const AddInputTable>(e);
    return whileOpen(lock_, [this, event, emit] { return onAddInputTable(event, emit); });
  });
  on<AddColumnToRightOrLeft>([this](const AddColumnToRightOrLeft& e, TemplateFormatEmitter& emit) {
    const bool toRight = e.toRight;
    const InputTableSelection selection = inputTableSelection();
    return lock_->synchronized(
        [this, toRight, selection, emit] { return onAddColumnToRightOrLeft(toRight, selection, emit); });
  });
  on<AddRowOnBottomOrTop>([this](const AddRowOnBottomOrTop& e, TemplateFormatEmitter& emit) {
    const bool onBottom = e.onBottom;
    const InputTableSelection selection = inputTableSelection();
    return lock_->synchronized(
        [this, onBottom, selection, emit] { return onAddRowOnBottomOrTop(onBottom, selection, emit); });
  });
  on<DeleteSelectedColumn>([this](const DeleteSelectedColumn&, TemplateFormatEmitter& emit) {
    const InputTableSelection selection = inputTableSelection();
    return whileOpen(lock_, [this, selection, emit] { return onDeleteSelectedColumn(selection, emit); });
  });
}

async::Future<void> TemplateFormatBloc::onAddInputTable(std::shared_ptr<const AddInputTable> event,
                                                        TemplateFormatEmitter emit) {
  inputTableLogger_.info("init: AddInputTable");
  if (!state().isEditing()) {
    inputTableLogger_.warning("Add Input Table can only be called in formatting or presentation state");
    co_return;
  }
  if (event->columns < 1 || event->rows < 1 || event->columns > kInputTableMaxCells / event->rows) {
    inputTableLogger_.warning("AddInputTable refused: " + std::to_string(event->columns) + " columns, " +
                              std::to_string(event->rows) + " rows");
    emit(stateWithSnackbarMessage(state(), itBadSizeMessage(locale() && locale()->languageCode == "pt"), locale()));
    co_return;
  }
  // The identifiers may be read after the editor went: they come from the service, and nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto model = state().sharedModel();
    const FreeDocument& d = model->templateDocument;
    const Rect global = calculateCenteredRect(
        Rect::fromLTWH(0, 0, 125.0 * static_cast<double>(event->columns), 48.0 * static_cast<double>(event->rows)),
        event->position);
    const PageExtent page{d.logicalPixelsSize.width, d.logicalPixelsSize.height};
    const auto target = PageCoordinateUtils::determineTargetPage(0, global, state().gridSpacing(), page,
                                                                 pageExtentsOf(page, d.pagesPortrait));
    const int lastPage = static_cast<int>(d.pagesPortrait.size());
    const int pageIndex = std::clamp(target.pageIndex, 0, lastPage);
    auto grown = ensurePageExistsOnModel(model, pageIndex);
    model = co_await grown;
    if (alive.expired() || emit.isDone() || !state().isEditing()) co_return;
    const PageExtents pages = pageExtentsOf(page, model->templateDocument.pagesPortrait);
    const std::optional<double> spacing =
        state().gridEnabled() ? std::optional<double>(state().gridSpacing()) : std::nullopt;
    Rect rect = PageCoordinateUtils::adjustRectForPageVisibility(
        globalToPageCoordinatesWithPages(global, spacing, pageIndex, pages, kPageGap),
        pages[static_cast<std::size_t>(pageIndex)].height);
    // A new table does not cover what is there, as a new text box does not: beside or under it where there is room.
    {
      std::vector<Rect> taken;
      for (const auto& e : state().model().topLevelElements.values())
        if (e.ptr && e.ptr->pageIndex == pageIndex) taken.push_back(e.ptr->rect);
      const PageExtent& extent = pages[static_cast<std::size_t>(pageIndex)];
      rect = freePlaceNear(rect, taken, extent.width, extent.height);
    }
    NewTsid ids = [held = heldService()] { return held->getPersistenceId(); };
    auto building = createInputTable(model->rootContainerId, event->columns, event->rows, pageIndex, rect, ids, ids);
    TableElement table = co_await building;
    if (alive.expired() || emit.isDone()) co_return;
    table.configs = table.configs.replaceAllTextInController(seedTableText());
    auto ptr = std::make_shared<const TableElement>(std::move(table));
    std::vector<TableAndCells> tables{{ptr, itNested(ptr->cellMap)}};
    auto added = addTables(emit, std::move(tables), {.recordUndo = true});
    co_await added;
  } catch (...) {
    failure = std::current_exception();
  }
  // A table that could not be stored is not shown, and the user is told.
  if (failure && !alive.expired()) reportTableFailure("AddInputTable", failure, emit, std::nullopt);
}

async::Future<void> TemplateFormatBloc::onAddColumnToRightOrLeft(bool toRight, InputTableSelection selection,
                                                                 TemplateFormatEmitter emit) {
  inputTableLogger_.info("init: AddColumnToRight");
  if (!state().isEditing()) {
    inputTableLogger_.warning("AddColumnToRight  can only be called in formatting or presentation state");
    co_return;
  }
  // Identifiers are read after an await, perhaps once the editor went: nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    TableElementPtr t = itWithColumnSentFor(state().model(), selection);
    if (!t) {
      inputTableLogger_.info("AddColumnToRight: no column selected when it was sent");
      co_return;
    }
    if (t->columns.size() >= kMaxTableColumns) {
      inputTableLogger_.warning("AddColumnToRight refused: the table holds " + std::to_string(t->columns.size()) +
                                " columns");
      emit(stateWithSnackbarMessage(state(), TableTooLargeException().snackBarMessage(locale()), locale()));
      co_return;
    }
    std::function<async::Future<Tsid>()> ids = [held = heldService()] { return held->getPersistenceId(); };
    auto asking = t->addColumnToRightOrLeft(toRight, ids, ids);
    auto result = co_await asking;
    if (alive.expired()) co_return;
    if (result) {
      auto newTable = std::make_shared<const TableElement>(std::move(result->table));
      auto adding = addInputColumnOrRow(itNested(result->cells), emit, newTable, t, false);
      co_await adding;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !alive.expired()) reportTableFailure("AddColumnToRightOrLeft", failure, emit);
}

async::Future<void> TemplateFormatBloc::onAddRowOnBottomOrTop(bool onBottom, InputTableSelection selection,
                                                              TemplateFormatEmitter emit) {
  inputTableLogger_.info("init: AddRowOnBottomOrTop");
  if (!state().isEditing()) {
    inputTableLogger_.warning("AddRowOnBottomOrTop  can only be called in formatting or presentation state");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!itTableOf(state().model(), selection.selectedElementId)) co_return;
    if (!selection.selectedRowCellId) {
      inputTableLogger_.severe("AddRowOnBottomOrTop: no row selected");
      co_return;
    }
    TableElementPtr t = itWithRowSentFor(state().model(), selection);
    if (!t) {
      inputTableLogger_.info("AddRowOnBottomOrTop: the row it was sent for is gone");
      co_return;
    }
    if (t->dmDataViewId()) {
      inputTableLogger_.warning("AddRowOnBottomOrTop called for table related to data view");
      co_return;
    }
    if (t->rows.size() >= kMaxTableRows) {
      inputTableLogger_.warning("AddRowOnBottomOrTop refused: the table holds " + std::to_string(t->rows.size()) +
                                " rows");
      emit(stateWithSnackbarMessage(state(), TableTooLargeException().snackBarMessage(locale()), locale()));
      co_return;
    }
    std::function<async::Future<Tsid>()> ids = [held = heldService()] { return held->getPersistenceId(); };
    auto asking = t->addRowOnTopOrBottom(onBottom, ids);
    auto result = co_await asking;
    if (alive.expired()) co_return;
    if (result) {
      auto newTable = std::make_shared<const TableElement>(std::move(result->table));
      auto adding = addInputColumnOrRow(itNested(result->cells), emit, newTable, t, false);
      co_await adding;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !alive.expired()) reportTableFailure("AddRowOnBottomOrTop", failure, emit);
}

async::Future<void> TemplateFormatBloc::onDeleteSelectedColumn(InputTableSelection selection,
                                                               TemplateFormatEmitter emit) {
  inputTableLogger_.info("init: DeleteSelectedColumn");
  if (!state().isEditing()) {
    inputTableLogger_.warning("DeleteSelectedColumn can only be called in formatting or presentation state");
    co_return;
  }
  std::exception_ptr failure;
  try {
    TableElementPtr t = itWithColumnSentFor(state().model(), selection);
    if (!t) {
      inputTableLogger_.info("DeleteSelectedColumn: no column selected when it was sent");
      co_return;
    }
    if (t->columns.size() == 1) {
      std::vector<Tsid> ids{t->id};
      auto removing = removeTables(emit, std::move(ids), {.recordUndo = true});
      co_await removing;
    } else if (auto result = t->removeSelectedColumn()) {
      auto newTable = std::make_shared<const TableElement>(std::move(result->table));
      auto removing = removeInputColumnOrRow(itNested(result->cells), emit, newTable, t, false);
      co_await removing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("DeleteSelectedColumn", failure, emit);
}

async::Future<void> TemplateFormatBloc::addInputColumnOrRow(NestedElements cells, TemplateFormatEmitter emit,
                                                            TableElementPtr newTable, TableElementPtr table,
                                                            bool replay) {
  TableElementPtr stored = newTable ? newTable : table;
  // The write may end after the editor went: nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), cells, stored]() -> async::Future<bool> {
      // Stored as a table's own cells are when the table is created: named by its rows, no parent element.
      for (const auto& cell : cells.values()) {
        auto created = held->createCellElement(*cell, false, std::nullopt);
        if (!co_await created) throw std::logic_error("Failed to persist cell " + cell->id.toString());
      }
      auto write = held->updateTemplateElement(stored, true);
      if (!co_await write) throw std::logic_error("Failed to persist table " + stored->id.toString());
      co_return true;
    };
    auto transaction = service().transaction<bool>(std::move(store));
    co_await transaction;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  if (alive.expired()) co_return;
  // Recorded once stored: a change that failed leaves no entry behind.
  if (newTable) {
    changeStack().add(std::make_shared<InputTableChange>(
        key_,
        [this, cells, newTable](const TemplateFormatEmitter& em) {
          return addInputColumnOrRow(cells, em, nullptr, newTable, true);
        },
        [this, cells, table](const TemplateFormatEmitter& em) {
          return removeInputColumnOrRow(cells, em, nullptr, table, true);
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  FormatBlocModel model = state().model().replaceTemplateElement(stored).addOrReplaceExistingCellElements(cells);
  auto shown = std::make_shared<const FormatBlocModel>(std::move(model));
  if (state().isFormatting()) emit(createFormattingState(std::move(shown), state()));
  else emit(state().copyWith({.model = std::move(shown)}));
}

async::Future<void> TemplateFormatBloc::removeInputColumnOrRow(NestedElements cells, TemplateFormatEmitter emit,
                                                               TableElementPtr newTable, TableElementPtr table,
                                                               bool replay) {
  TableElementPtr stored = newTable ? newTable : table;
  // The write may end after the editor went: nothing of it is touched then.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    std::function<async::Future<bool>()> store = [held = heldService(), cells, stored]() -> async::Future<bool> {
      auto write = held->updateTemplateElement(stored, true);
      if (!co_await write) throw std::logic_error("Failed to persist table " + stored->id.toString());
      for (const auto& cell : cells.values()) {
        auto deleted = held->deleteCellElement(*cell, false);
        if (!co_await deleted) throw std::logic_error("Failed to delete cell " + cell->id.toString());
      }
      co_return true;
    };
    auto transaction = service().transaction<bool>(std::move(store));
    co_await transaction;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  if (alive.expired()) co_return;
  if (newTable) {
    changeStack().add(std::make_shared<InputTableChange>(
        key_,
        [this, cells, newTable](const TemplateFormatEmitter& em) {
          return removeInputColumnOrRow(cells, em, nullptr, newTable, true);
        },
        [this, cells, table](const TemplateFormatEmitter& em) {
          return addInputColumnOrRow(cells, em, nullptr, table, true);
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  std::set<Tsid> gone;
  for (const auto& cell : cells.values()) gone.insert(cell->id);
  FormatBlocModel model = state().model().replaceTemplateElement(stored).deleteCellElements(gone);
  auto shown = std::make_shared<const FormatBlocModel>(std::move(model));
  if (state().isFormatting()) emit(createFormattingState(std::move(shown), state()));
  else emit(state().copyWith({.model = std::move(shown)}));
}

}  // namespace veltra::document_manager
