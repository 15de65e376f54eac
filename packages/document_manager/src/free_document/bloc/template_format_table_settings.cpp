// How a table is shown: the selected row (editor state only), column widths and order (stored and recorded
// through the single-element edit), and the table's metadata (stored, never recorded).

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

// The top-level element `id`: null when there is none; throws when it is something other than a table, which
// no sender of these events can mean.
TableElementPtr tsTableOf(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr) return nullptr;
  if (found->ptr->kind() != ElementKind::table)
    throw std::logic_error("Element " + id.toString() + " is not a table");
  return std::static_pointer_cast<const TableElement>(found->ptr);
}

std::string tsBadWidthsMessage(bool pt) {
  return pt ? "As larguras das colunas têm de ser números positivos de colunas da tabela."
            : "Column widths must be positive numbers for columns of the table.";
}

}  // namespace

void TemplateFormatBloc::registerTableSettingsHandlers() {
  on<UpdateSelectedRowIndex>(
      [this](const UpdateSelectedRowIndex& e, TemplateFormatEmitter& emit) {
        return onUpdateSelectedRowIndex(std::make_shared<const UpdateSelectedRowIndex>(e), emit);
      },
      platform::bloc::Transformer::restartable);
  on<ResizeColumns>([this](const ResizeColumns& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const ResizeColumns>(e);
    return whileOpen(lock_, [this, event, emit] { return onResizeColumns(event, emit); });
  });
  on<ReorderColumn>([this](const ReorderColumn& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const ReorderColumn>(e);
    // The table selected when the event arrives.
    const std::optional<Tsid> target = state().isEditing() ? state().selectedElementId() : std::nullopt;
    return whileOpen(lock_, [this, event, target, emit] { return onReorderColumn(event, target, emit); });
  });
  on<UpdateTableMetadata>(
      [this](const UpdateTableMetadata& e, TemplateFormatEmitter& emit) {
        if (e.conditionalFormatting) {
          // Recorded like every other edit: under the editor's lock, in turn with undo and redo.
          const Tsid id = e.tableId;
          auto rules = *e.conditionalFormatting;
          return whileOpen(lock_, [this, id, rules, emit] {
            const auto* found = state().isEditing() ? state().model().topLevelElements.find(id) : nullptr;
            if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) {
              tableLogger_.severe("UpdateTableMetadata - no table element found with id " + id.toString());
              return async::Future<void>::value();
            }
            return changeElementRules(id, rules, emit);
          });
        }
        return onUpdateTableMetadata(std::make_shared<const UpdateTableMetadata>(e), emit);
      },
      platform::bloc::Transformer::sequential);
}

async::Future<void> TemplateFormatBloc::onUpdateSelectedRowIndex(std::shared_ptr<const UpdateSelectedRowIndex> event,
                                                                 TemplateFormatEmitter emit) {
  tableLogger_.info("init: UpdateSelectedRowIndex");
  if (!state().isEditing()) co_return;
  std::exception_ptr failure;
  try {
    TableElementPtr table = tsTableOf(state().model(), event->tableId);
    if (!table) {
      tableLogger_.warning("[UpdateSelectedRowIndex] Table not found");
      co_return;
    }
    if (table->dmDataViewId() && state().isFormatting()) {
      tableLogger_.warning(
          "[UpdateSelectedRowIndex] trying to changed selected row for a table related to a data view in formatting "
          "state");
      co_return;
    }
    if (event->rowIndex == table->selectedRowIndex) {
      if (state().selectedCellElementId() || state().formatElementId()) {
        tableLogger_.info("Deselecting cell because row index is the same and a cell is selected");
        emit(state().copyWith({.selectedCellElementId = Wrapped<Tsid>(), .formatElementId = Wrapped<Tsid>()}));
      }
      co_return;
    }
    if (event->rowIndex && (*event->rowIndex < 0 || *event->rowIndex >= static_cast<std::int64_t>(table->rows.size()))) {
      tableLogger_.warning("[UpdateSelectedRowIndex] no row " + std::to_string(*event->rowIndex) + " in table " +
                           table->id.toString());
      co_return;
    }
    TemplateElementPtr changed =
        std::make_shared<const TableElement>(table->changeSelectedRowIndex(event->rowIndex).changeSelectedColumnIndex(
            std::nullopt));
    // Named, not temporaries in the co_await: the compiler frees such temporaries twice.
    ElementChange shown;
    shown.doubleTappedElementId = Wrapped<Tsid>();
    shown.selectedCellElementId = Wrapped<Tsid>();
    shown.formatElementId = Wrapped<Tsid>();
    auto change = changeTemplateElement(emit, std::move(changed), true, std::move(shown));
    co_await change;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    tableLogger_.severe("Error in UpdateSelectedRowIndex", platform::logging::errorText(failure));
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::onResizeColumns(std::shared_ptr<const ResizeColumns> event,
                                                        TemplateFormatEmitter emit) {
  tableLogger_.info("init: ResizeColumns");
  if (state().kind() == TemplateFormatKind::initial) {
    tableLogger_.warning("Resize column called in initial state");
    co_return;
  }
  if (!state().isEditing() || emit.isDone()) co_return;
  std::exception_ptr failure;
  try {
    TableElementPtr table = tsTableOf(state().model(), event->tableId);
    if (!table) {
      tableLogger_.warning("Element selected is not a table");
      co_return;
    }
    // Every width named must be a positive number for a column of the table; those not named stay.
    bool valid = true;
    for (const auto& [column, width] : event->widths)
      valid = valid && std::isfinite(width) && width > 0 &&
              std::find(table->columns.begin(), table->columns.end(), column) != table->columns.end();
    if (!valid) {
      tableLogger_.warning("ResizeColumns refused: a width is not a positive number of a column of table " +
                           table->id.toString());
      emit(stateWithSnackbarMessage(state(), tsBadWidthsMessage(locale() && locale()->languageCode == "pt"),
                                    locale()));
      co_return;
    }
    WidthMap widths;
    for (Tsid column : table->columns) {
      std::optional<double> width = widthOf(event->widths, column);
      if (!width) width = widthOf(table->headersWidths, column);
      if (width) widths.emplace_back(column, *width);
    }
    TemplateElementPtr before = table;
    ElementChange change;
    change.newTemplateElement = std::make_shared<const TableElement>(table->resizeColumnsWidths(widths));
    auto stored = changeTemplateElement(emit, std::move(before), false, std::move(change));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("ResizeColumns", failure, emit);
}

async::Future<void> TemplateFormatBloc::onReorderColumn(std::shared_ptr<const ReorderColumn> event,
                                                        std::optional<Tsid> target, TemplateFormatEmitter emit) {
  tableLogger_.info("init: ReorderColumn");
  if (!state().isEditing()) {
    tableLogger_.warning("ReorderColumn can only be called in formatting or presentation state");
    co_return;
  }
  if (!target || emit.isDone()) co_return;
  const auto* found = state().model().topLevelElements.find(*target);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) co_return;
  auto table = std::static_pointer_cast<const TableElement>(found->ptr);
  const auto& columns = table->columns;
  if (event->newIndex < 0 || event->newIndex >= static_cast<std::int64_t>(columns.size()) ||
      std::find(columns.begin(), columns.end(), event->columnId) == columns.end()) {
    tableLogger_.info("ReorderColumn: no column " + event->columnId.toString() + " or no place " +
                      std::to_string(event->newIndex) + " in table " + table->id.toString());
    co_return;
  }
  TableElement reordered = table->reorderColumns(event->columnId, static_cast<std::size_t>(event->newIndex));
  if (reordered.columns == columns) co_return;
  TemplateElementPtr before = table;
  ElementChange change;
  change.newTemplateElement = std::make_shared<const TableElement>(std::move(reordered));
  auto stored = changeTemplateElement(emit, std::move(before), false, std::move(change));
  co_await stored;
}

async::Future<void> TemplateFormatBloc::onUpdateTableMetadata(std::shared_ptr<const UpdateTableMetadata> event,
                                                              TemplateFormatEmitter emit) {
  tableLogger_.info("init: UpdateTableMetadata");
  if (state().kind() == TemplateFormatKind::initial) {
    tableLogger_.warning("UpdateTableMetadata called in initial state");
    co_return;
  }
  if (!state().isEditing() || emit.isDone()) co_return;
  std::exception_ptr failure;
  try {
    TableElementPtr table = tsTableOf(state().model(), event->tableId);
    if (!table) {
      tableLogger_.severe("UpdateTableMetadata - no table element found with id " + event->tableId.toString());
      co_return;
    }
    auto changed = std::make_shared<const TableElement>(table->updateMetadata(event->metadata));
    auto saved = service().updateMetadata(changed->id, changed->metadataToPersistence(true));
    if (!co_await saved) {
      tableLogger_.warning("UpdateTableMetadata failed to update metadata");
      if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
      co_return;
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    // Shown on the model current now; the rest of the table as it is then.
    const auto current = state().sharedModel();
    TableElementPtr now = tsTableOf(*current, changed->id);
    if (!now) co_return;
    TemplateElementPtr shown = std::make_shared<const TableElement>(now->updateMetadata(event->metadata));
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(current->replaceTemplateElement(shown))}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("UpdateTableMetadata", failure, emit);
}

}  // namespace veltra::document_manager
