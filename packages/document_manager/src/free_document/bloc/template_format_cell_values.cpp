// A cell of a table bound to a data view: its look lives in the table's stored metadata, its value in the data
// view's row. The cell's view writes the value itself; the editor records one entry whose undo writes the value
// the cell held before back into the data view (and the old look into the table), and whose redo writes the value
// read right after the edit.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using persistence::DynamicValue;

// The plain value the cell's data-view cell holds now; none when it is not bound to one or holds no plain value.
std::optional<DynamicValue> presentValue(const CellElement& cell) {
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) return std::nullopt;
  const auto held = cell.dataViewDetails->dataViewCell->value();
  if (const auto* value = std::get_if<DynamicValue>(&held)) return *value;
  return std::nullopt;
}

}  // namespace

async::Future<void> TemplateFormatBloc::changeCellValue(CellElementPtr cell, DynamicValue value) {
  if (!cell || !cell->dataViewDetails || !cell->dataViewDetails->dataViewCell) co_return;
  if (presentValue(*cell) == value) co_return;
  auto model = state().isEditing() ? state().sharedModel() : nullptr;
  auto written = service().updateValueInDataView(*cell, model, value);
  co_await written;
}

async::Future<void> TemplateFormatBloc::applyDataViewTableCellSide(CellElementPtr cell, TableElementPtr table,
                                                                  bool saveTable, std::optional<DynamicValue> value,
                                                                  TemplateFormatEmitter emit) {
  std::exception_ptr error;
  if (value) {
    try {
      auto written = changeCellValue(cell, *value);
      co_await written;
    } catch (...) {
      error = std::current_exception();
    }
    if (error) throw ReplayNotSaved(error);
  }
  if (saveTable && !co_await guardedWrite(service().updateTemplateElement(table), error)) throw ReplayNotSaved(error);
  if (emit.isDone() || !state().isEditing()) co_return;
  NestedElements one;
  one.put(cell->id, Shared<CellElement>(cell));
  FormatBlocModel shown = state().model().replaceTemplateElement(table).addOrReplaceExistingCellElements(one);
  emitLayoutModel(std::make_shared<const FormatBlocModel>(std::move(shown)), emit);
}

async::Future<bool> TemplateFormatBloc::changeDataViewTableCell(CellElementPtr newCell, CellElementPtr oldCell,
                                                               TableElementPtr oldTable,
                                                               std::optional<Wrapped<DynamicValue>> previous,
                                                               bool valueWritten, TemplateFormatEmitter emit) {
  auto newTable = std::make_shared<const TableElement>(oldTable->saveOrUpdateCellElementsConfigs(*newCell));
  // A change of value alone (a new text, the rest of the look as it was) leaves the table's row as it is.
  GeneralConfigs lookOnly = newCell->configs;
  lookOnly.quillController = oldCell->configs.quillController;
  const bool valueOnly = valueWritten && lookOnly == oldCell->configs && plainText(*newCell) != plainText(*oldCell);
  const bool lookChanged = !valueOnly && !(*newTable == *oldTable);
  std::exception_ptr error;
  if (lookChanged && !co_await guardedWrite(service().updateTemplateElement(newTable), error))
    co_return saveFailed(error, false, emit);

  // The value the sender wrote, as the data view holds it now, and the one it replaced.
  std::optional<DynamicValue> after = valueWritten ? presentValue(*newCell) : std::nullopt;
  std::optional<DynamicValue> before;
  if (valueWritten && previous) before = previous->value.value_or(DynamicValue());
  if (!after || !before || *after == *before) {
    after.reset();
    before.reset();
  }
  if (lookChanged || after) {
    struct Sides {
      CellElementPtr oldCell, newCell;
      TableElementPtr oldTable, newTable;
      std::optional<DynamicValue> before, after;
    };
    auto sides = std::make_shared<const Sides>(Sides{oldCell, newCell, oldTable, newTable, before, after});
    changeStack().add(std::make_shared<FunctionChange<std::shared_ptr<const Sides>>>(
        key_, sides,
        [this, sides, lookChanged](const TemplateFormatEmitter& em) {
          return applyDataViewTableCellSide(sides->newCell, sides->newTable, lookChanged, sides->after, em);
        },
        [this, lookChanged](const std::shared_ptr<const Sides>& s, const TemplateFormatEmitter& em) {
          return applyDataViewTableCellSide(s->oldCell, s->oldTable, lookChanged, s->before, em);
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  NestedElements one;
  one.put(newCell->id, Shared<CellElement>(newCell));
  FormatBlocModel shown = state().model().replaceTemplateElement(newTable).addOrReplaceExistingCellElements(one);
  emitLayoutModel(std::make_shared<const FormatBlocModel>(std::move(shown)), emit);
  co_return true;
}

}  // namespace veltra::document_manager
