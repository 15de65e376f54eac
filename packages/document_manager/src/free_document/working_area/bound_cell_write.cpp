#include "veltra/document_manager/free_document/working_area/bound_cell_write.h"

#include <gtkmm/widget.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <vector>
#include <utility>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::document_manager::working_area {

namespace {

using persistence::data_sources::MultipleOptionEntry;
using BoundOptionList = std::vector<MultipleOptionEntry>;

constexpr const char* kBoundWriteFailed = "An error occurred updating the value.";

platform::async::Future<void> writeThenTell(TemplateFormatBloc* editor, Gtk::Widget* teller, std::weak_ptr<bool> alive,
                                      Tsid cell, std::function<platform::async::Future<void>()> write,
                                      std::optional<persistence::DynamicValue> before, BoundWrite then) {
  const platform::logging::Logger logger("Bound cell write");
  std::optional<std::string> refusal;
  try {
    auto pending = write();
    co_await pending;
  } catch (const persistence::data_sources::UniqueConstraintViolationException& violation) {
    logger.warning("The value of cell " + cell.toDecimal() + " was refused", violation.what());
    refusal = DuplicateValueException(violation).snackBarMessage(editor->locale());
  } catch (const std::exception& e) {
    logger.warning("The value of cell " + cell.toDecimal() + " was refused", e.what());
    refusal = kBoundWriteFailed;
  }
  if (!alive.lock() || !editor->state().isEditing()) co_return;
  if (refusal) {
    if (auto* host = platform::ui::OverlayHost::of(*teller))
      core::FloatingSnackBar::showOn(*host, *refusal, core::SnackBarType::error);
    if (then.refused) then.refused();
    co_return;
  }
  if (then.written) then.written(std::move(before));
}

}  // namespace

// The options a bound select offers: its column's, as the live data view lists them; else those its value holds.
BoundOptionList boundSelectOptions(const CellElement& cell, const FormatBlocModel& model) {
  const auto& details = *cell.dataViewDetails;
  if (auto view = model.getDataViewByDMDataViewId(details.dmDataViewId))
    for (const auto& column : view->allColumns)
      if (column && column->id == details.dataViewColumnId && !column->type.options.empty()) return column->type.options;
  if (details.columnMetadata && !details.columnMetadata->type.options.empty()) return details.columnMetadata->type.options;
  const auto held = details.dataViewCell->value();
  if (const auto* entries = std::get_if<BoundOptionList>(&held)) return *entries;
  const persistence::DynamicValue* plain = std::get_if<persistence::DynamicValue>(&held);
  if (const auto* formula = std::get_if<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(&held);
      formula && *formula)
    if (const auto* result = std::get_if<persistence::data_sources::VirtualColumnValue>(&(*formula)->result))
      plain = &result->value;
  BoundOptionList out;
  if (!plain || plain->isNull()) return out;
  if (auto one = dynamic_database_manager::readOptionEntry(*plain)) return {*one};
  if (plain->is<persistence::DynamicList>())
    for (const auto& item : plain->get<persistence::DynamicList>())
      if (auto entry = dynamic_database_manager::readOptionEntry(item)) out.push_back(*entry);
  return out;
}

// What a bound select held before a pick, as the undo writes it back: its entries, an empty list for none.
BoundOptionList boundHeldOptions(const CellElement& cell, const BoundOptionList& options) {
  const auto held = cell.dataViewDetails->dataViewCell->value();
  if (const auto* entries = std::get_if<BoundOptionList>(&held)) return *entries;
  if (const auto* plain = std::get_if<persistence::DynamicValue>(&held)) {
    if (plain->isNull()) return {};
    if (auto one = dynamic_database_manager::readOptionEntry(*plain)) return {*one};
    if (plain->is<persistence::DynamicList>()) {
      BoundOptionList out;
      for (const auto& item : plain->get<persistence::DynamicList>())
        if (auto entry = dynamic_database_manager::readOptionEntry(item)) out.push_back(*entry);
      return out;
    }
  }
  return selectedEntries(options, selectedIdsFromValue(held, options));
}

ChosenOptions chosenOptionsValue(CellType type, const BoundOptionList& chosen) {
  // A single select holds its one entry, a multiple select the list.
  ChosenOptions out;
  if (type == CellType::multiSelect) {
    persistence::DynamicList list;
    for (const auto& entry : chosen) {
      list.push_back(dynamic_database_manager::optionEntryValue(entry));
      out.text += (out.text.empty() ? "" : ", ") + entry.value;
    }
    out.value = persistence::DynamicValue(std::move(list));
  } else if (!chosen.empty()) {
    out.value = dynamic_database_manager::optionEntryValue(chosen.front());
    out.text = chosen.front().value;
  }
  return out;
}

void writeBoundValue(TemplateFormatBloc& editor, Gtk::Widget& teller, std::weak_ptr<bool> alive, const CellElement& cell,
                     persistence::DynamicValue value, BoundWrite then) {
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) return;
  auto target = cell.dataViewDetails->dataViewCell;
  const auto held = target->value();
  std::optional<persistence::DynamicValue> before;
  if (const auto* shown = std::get_if<persistence::DynamicValue>(&held)) before = *shown;
  std::function<platform::async::Future<void>()> write;
  if (const auto index = cell.dataViewDetails->multiValueIndex) {
    // One member of a group: the row keeps the whole list, the others' values as the group shows them now.
    std::vector<persistence::DynamicValue> values;
    if (editor.state().isEditing())
      if (auto others = editor.state().model().otherRelatedCellValues(cell.id))
        for (auto& [at, other] : *others) values.push_back(other.value_or(persistence::DynamicValue()));
    const auto at = std::min(static_cast<std::size_t>(std::max<std::int64_t>(*index, 0)), values.size());
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
    write = [type = cell.type, target, values = std::move(values)] {
      return updateObjectListByCellType(type, target, values);
    };
  } else {
    write = [target, value = std::move(value)] { return target->updateValue(value); };
  }
  writeThenTell(&editor, &teller, std::move(alive), cell.id, std::move(write), std::move(before), std::move(then))
      .ignore();
}

void fillBoundSelectOptions(CellSelectOptions& options, const CellElement& cell, const FormatBlocModel& model,
                            const TemplateFormatBloc& editor) {
  options.isMultiSelect = cell.type == CellType::multiSelect;
  options.options = boundSelectOptions(cell, model);
  std::vector<Tsid> held;
  for (const auto& entry : boundHeldOptions(cell, options.options)) held.push_back(entry.id);
  options.selectedIds = std::move(held);
  options.cellElement = cell;
  options.configs = cell.configs;
  options.locale = editor.locale();
  if (const auto& column = cell.dataViewDetails->columnMetadata) options.isRequired = !column->isNullable;
}

}  // namespace veltra::document_manager::working_area
