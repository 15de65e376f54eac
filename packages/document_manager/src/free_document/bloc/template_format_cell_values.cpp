// A cell of a table bound to a data view: its look lives in the table's stored metadata, its value (a select cell:
// its chosen option entries) in the data view's row. The cell's view writes the value itself; the editor records one
// entry whose undo writes what the cell held before back into the data view (and the old look into the table), and
// whose redo writes what it held right after the edit.

#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using persistence::DynamicValue;
using persistence::data_sources::MultipleOptionEntry;
using OptionEntries = std::vector<MultipleOptionEntry>;

bool isSelectCell(const CellElement& cell) {
  return cell.type == CellType::singleSelect || cell.type == CellType::multiSelect;
}

// The plain value the cell's data-view cell holds now; none when it is not bound to one or holds no plain value.
std::optional<DynamicValue> presentValue(const CellElement& cell) {
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) return std::nullopt;
  const auto held = cell.dataViewDetails->dataViewCell->value();
  if (const auto* value = std::get_if<DynamicValue>(&held)) return *value;
  return std::nullopt;
}

// The option entries the cell's data-view cell holds now, however the view hands them out (as entries, or as their
// stored form: one entry, or a list of them); none when it holds something that is no option.
std::optional<OptionEntries> presentOptions(const CellElement& cell) {
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) return std::nullopt;
  const auto held = cell.dataViewDetails->dataViewCell->value();
  if (const auto* entries = std::get_if<OptionEntries>(&held)) return *entries;
  const auto* value = std::get_if<DynamicValue>(&held);
  if (!value) return std::nullopt;
  if (value->isNull()) return OptionEntries{};
  if (auto one = dynamic_database_manager::readOptionEntry(*value)) return OptionEntries{*one};
  if (!value->is<persistence::DynamicList>()) return std::nullopt;
  OptionEntries out;
  for (const auto& item : value->get<persistence::DynamicList>()) {
    auto entry = dynamic_database_manager::readOptionEntry(item);
    if (!entry) return std::nullopt;
    out.push_back(*entry);
  }
  return out;
}

// What the cell holds now, in the form an undo or redo writes back.
DataViewCellContent presentContent(const CellElement& cell) {
  DataViewCellContent content;
  if (isSelectCell(cell)) content.options = presentOptions(cell);
  else content.value = presentValue(cell);
  return content;
}

// Whether `present` already shows `given`: a single-select cell compares its one entry with the first given.
bool holdsOptions(const CellElement& cell, const OptionEntries& present, const OptionEntries& given) {
  if (cell.type != CellType::singleSelect) return present == given;
  const std::optional<MultipleOptionEntry> now = present.empty() ? std::nullopt : std::optional(present.front());
  const std::optional<MultipleOptionEntry> wanted = given.empty() ? std::nullopt : std::optional(given.front());
  return now == wanted;
}

// The stored form of chosen entries: a multi-select cell's list of them, another's first or none.
DynamicValue optionsValue(const CellElement& cell, const OptionEntries& entries) {
  if (cell.type == CellType::multiSelect) {
    persistence::DynamicList list;
    for (const auto& e : entries) list.push_back(dynamic_database_manager::optionEntryValue(e));
    return DynamicValue(std::move(list));
  }
  return entries.empty() ? DynamicValue() : dynamic_database_manager::optionEntryValue(entries.front());
}

// A replay's write of a cell's value: its failure fails the replay.
async::Future<void> replayed(async::Future<void> written) {
  std::exception_ptr error;
  try {
    co_await written;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) throw ReplayNotSaved(error);
}

}  // namespace

async::Future<void> TemplateFormatBloc::changeCellValue(CellElementPtr cell, DataViewCellContent content) {
  if (!cell || !cell->dataViewDetails || !cell->dataViewDetails->dataViewCell || content.empty()) co_return;
  if (content.options) {
    const auto present = presentOptions(*cell);
    if (present && holdsOptions(*cell, *present, *content.options)) co_return;
    auto written = cell->dataViewDetails->dataViewCell->updateValue(optionsValue(*cell, *content.options));
    co_await written;
    co_return;
  }
  if (presentValue(*cell) == content.value) co_return;
  auto model = state().isEditing() ? state().sharedModel() : nullptr;
  auto written = service().updateValueInDataView(*cell, model, *content.value);
  co_await written;
}

async::Future<void> TemplateFormatBloc::applyDataViewTableCellSide(CellElementPtr cell, TableElementPtr table,
                                                                  bool saveTable, DataViewCellContent content,
                                                                  TemplateFormatEmitter emit) {
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  if (!content.empty()) {
    auto written = replayed(changeCellValue(cell, std::move(content)));
    co_await written;
    if (alive.expired()) co_return;
  }
  if (saveTable && !co_await guardedWrite(service().updateTemplateElement(table), error)) {
    if (!alive.expired()) configLogger_.severe("Failed to update metadata for table " + table->id.toDecimal());
    throw ReplayNotSaved(error);
  }
  if (alive.expired() || emit.isDone() || !state().isEditing()) co_return;
  auto shown = showDataViewTableCell(cell, table);
  FormatBlocModel model = co_await shown;
  if (alive.expired() || emit.isDone() || !state().isEditing()) co_return;
  emitLayoutModel(std::make_shared<const FormatBlocModel>(std::move(model)), emit);
}

async::Future<FormatBlocModel> TemplateFormatBloc::showDataViewTableCell(CellElementPtr cell, TableElementPtr table) {
  NestedElements one;
  one.put(cell->id, Shared<CellElement>(cell));
  FormatBlocModel shown = state().model().replaceTemplateElement(table).addOrReplaceExistingCellElements(one);
  if (table->readOnlyReason) co_return shown;
  // A value typed into the new-entry row made a record of it: the table takes a new entry row. Without one the
  // edit still shows.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto entry = addEmptyRowIfNeeded(table, shown);
    auto [withRow, grown] = co_await entry;
    shown = std::move(withRow);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !alive.expired())
    configLogger_.severe("No new entry row for table " + table->id.toString(), platform::logging::errorText(failure));
  co_return shown;
}

std::pair<DataViewCellContent, DataViewCellContent> TemplateFormatBloc::writtenSides(const CellElement& cell,
                                                                                   DataViewCellContent previous) {
  DataViewCellContent before, after = presentContent(cell);
  if (isSelectCell(cell)) before.options = std::move(previous.options);
  else before.value = std::move(previous.value);
  if (after.empty() || before.empty() || after == before) return {};
  return {std::move(before), std::move(after)};
}

async::Future<void> TemplateFormatBloc::replayElementWithContent(TemplateFormatEmitter emit, TemplateElementPtr element,
                                                                 bool skipElementSave, PageLists pages,
                                                                 DataViewCellContent content) {
  const std::weak_ptr<const bool> alive = alive_;
  CellElementPtr cell;
  if (state().isEditing())
    if (const auto* found = state().model().topLevelElements.find(element->id);
        found && found->ptr && found->ptr->kind() == ElementKind::cell)
      cell = std::static_pointer_cast<const CellElement>(found->ptr);
  if (!cell && element->kind() == ElementKind::cell) cell = std::static_pointer_cast<const CellElement>(element);
  auto written = replayed(changeCellValue(cell, std::move(content)));
  co_await written;
  if (alive.expired()) co_return;
  auto saved = changeTemplateElement(emit, element, skipElementSave, {.replay = true, .pages = std::move(pages)});
  co_await saved;
}

async::Future<bool> TemplateFormatBloc::changeDataViewTableCell(CellElementPtr newCell, CellElementPtr oldCell,
                                                               TableElementPtr oldTable, DataViewCellContent previous,
                                                               bool valueWritten, TemplateFormatEmitter emit) {
  auto newTable = std::make_shared<const TableElement>(oldTable->saveOrUpdateCellElementsConfigs(*newCell));
  // A change of value alone (a new text, the rest of the look as it was) leaves the table's row as it is.
  GeneralConfigs lookOnly = newCell->configs;
  lookOnly.quillController = oldCell->configs.quillController;
  const bool valueOnly = valueWritten && lookOnly == oldCell->configs && plainText(*newCell) != plainText(*oldCell);
  const bool lookChanged = !valueOnly && !(*newTable == *oldTable);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  if (lookChanged && !co_await guardedWrite(service().updateTemplateElement(newTable), error)) {
    if (alive.expired()) co_return endedAfterClose(error, false);
    configLogger_.severe("Failed to update metadata for table " + newTable->id.toDecimal());
    co_return saveFailed(error, false, emit);
  }
  if (alive.expired()) co_return false;

  // What the sender wrote, as the data view holds it now, and what it replaced: a select cell's entries, another
  // cell's value. A side the sender did not give is not written back.
  DataViewCellContent after, before;
  if (valueWritten) std::tie(before, after) = writtenSides(*newCell, std::move(previous));
  if (lookChanged || !after.empty()) {
    struct Sides {
      CellElementPtr oldCell, newCell;
      TableElementPtr oldTable, newTable;
      DataViewCellContent before, after;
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
  auto shown = showDataViewTableCell(newCell, newTable);
  FormatBlocModel model = co_await shown;
  if (alive.expired()) co_return false;
  if (emit.isDone() || !state().isEditing()) co_return true;
  emitLayoutModel(std::make_shared<const FormatBlocModel>(std::move(model)), emit);
  co_return true;
}

}  // namespace veltra::document_manager
