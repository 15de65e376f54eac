#pragma once
// The option sets of an option column: the sets of the database in two tabs (options typed by hand, options taken
// from a column of another table), one chosen for the column at once, and an editor that creates or changes a set.
// Everything it changes goes through the designer's state container.

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace veltra::dynamic_database_manager {

using persistence::ManualListingOption;

enum class OptionSource { manual, external };
// None for a set with both sources or neither.
std::optional<OptionSource> optionSourceOf(const DynamicMultipleOption& set);

// The options that the editor's rows give, in their order: rows without text are left out and the positions close
// up (0, 1, 2, ...); each option keeps its row's id.
std::vector<ManualListingOption> manualOptionsOf(const std::vector<std::pair<Tsid, std::string>>& rows);

// Whether the edited set may be saved: it has a name, at least one option or a source column, and differs from the
// set the editor was given.
bool optionSetSavable(const DynamicMultipleOption& edited, const DynamicMultipleOption& given);

// The row's button that opens the dialog: the name of the set linked to the column or draft, or "Options list".
Gtk::Button* optionSetButton(const DDMBlocModel& model, Tsid rowId, const std::string& localeName,
                             std::function<void()> onClick);

// Shows the dialog over the window of `context` for the selected option column or draft `row`.
void showOptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row);

}  // namespace veltra::dynamic_database_manager
