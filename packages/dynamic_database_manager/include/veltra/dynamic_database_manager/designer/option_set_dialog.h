#pragma once
// The option sets of an option column: the sets of the database in two tabs (options typed by hand, options taken
// from a column of another table), one chosen for the column at once, and an editor that creates or changes a set.
// Everything it changes goes through the designer's state container.

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include "veltra/dynamic_database_manager/designer/option_set_rules.h"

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

// The row's button that opens the dialog: the name of the set linked to the column or draft, or "Options list".
Gtk::Button* optionSetButton(const DDMBlocModel& model, Tsid rowId, const std::string& localeName,
                             std::function<void()> onClick);

// Shows the dialog over the window of `context` for the selected option column or draft `row`.
void showOptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row);

}  // namespace veltra::dynamic_database_manager
