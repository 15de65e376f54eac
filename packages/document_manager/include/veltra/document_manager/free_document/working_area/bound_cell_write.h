#pragma once
// A value a cell view picked for a bound cell goes into the data-view cell the cell is bound to, before the editor
// hears of it. The table's grid cells and the cells standing on a page write through here alike.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"

namespace Gtk {
class Widget;
}

namespace veltra::document_manager {
class TemplateFormatBloc;
class FormatBlocModel;
struct CellSelectOptions;
}

namespace veltra::document_manager::working_area {

struct BoundWrite {
  // After the data view took the value, with what the cell held before (none: not a plain value).
  std::function<void(std::optional<persistence::DynamicValue> before)> written;
  // After a refusal has been told; the view shows again what the cell still holds.
  std::function<void()> refused;
};

// Writes `value` into the cell's data-view cell. A refused write changes nothing and is told in one line from the
// window of `teller`: a value the column already holds and forbids twice by the duplicate-value message, any other
// refusal by the general one. Nothing runs once `alive` has gone or the editor no longer edits.
void writeBoundValue(TemplateFormatBloc& editor, Gtk::Widget& teller, std::weak_ptr<bool> alive, const CellElement& cell,
                     persistence::DynamicValue value, BoundWrite then);

// The options a bound select offers: its column's, as the live data view lists them; else those its value holds.
std::vector<persistence::data_sources::MultipleOptionEntry> boundSelectOptions(const CellElement& cell,
                                                                               const FormatBlocModel& model);
// What a bound select holds now: its entries, an empty list for none.
std::vector<persistence::data_sources::MultipleOptionEntry> boundHeldOptions(
    const CellElement& cell, const std::vector<persistence::data_sources::MultipleOptionEntry>& options);

// A bound select's widget as the cell holds it now: its kind, the options offered and held, its look, whether its
// column asks for a value. Size, opening and the change handler are the caller's.
void fillBoundSelectOptions(CellSelectOptions& options, const CellElement& cell, const FormatBlocModel& model,
                            const TemplateFormatBloc& editor);

// The value a select of `type` writes for the options chosen, and the text the cell shows for them.
struct ChosenOptions {
  persistence::DynamicValue value;
  std::string text;
};
ChosenOptions chosenOptionsValue(CellType type, const std::vector<persistence::data_sources::MultipleOptionEntry>& chosen);

}  // namespace veltra::document_manager::working_area
