#pragma once
// The deletions the floating menus and the data-source panel start: each asks what must be asked (orphaned tables,
// the data source's deletion, the formulas that would break), then adds one event carrying the scope the user
// confirmed. One deletion per editor at a time; a failure is logged and shown as the generic error.

#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"

namespace veltra::document_manager::working_area {

// The relations between the tables of a document data source, as its registered data source gives them.
using RelationsLoader = std::function<platform::async::Future<std::vector<persistence::data_sources::DataSourceRelation>>(
    const DMDataSource&)>;
// The registered data source's own relations, through the editor's service; none without a service or source.
RelationsLoader relationsLoaderOf(const TemplateFormatBloc& editor);

// The data-view tables a table's removal takes along with it: those showing a table of the data source that loses
// its way to the main table. In model order.
std::vector<TableElementPtr> orphanedDataViewTables(const FormatBlocModel& model, const DMDataSource& source,
                                                    const TableElement& table,
                                                    const std::vector<persistence::data_sources::DataSourceRelation>& relations);
// The question asked before they go along: "By removing this table, ..." and the names, one per line.
core::ConfirmDialogOptions orphanedTablesQuestion(const std::vector<TableElementPtr>& tables, bool portuguese);
core::ConfirmDialogOptions deleteDataSourceQuestion(bool portuguese);

// Asks the question when there is one; true to go on.
using Confirm = std::function<platform::async::Future<bool>(Gtk::Widget&, core::ConfirmDialogOptions)>;
Confirm confirmByDialog();

struct DeleteActionsContext {
  Confirm confirm = confirmByDialog();
  RelationsLoader relations{};  // the editor's own when none
};

platform::async::Future<void> confirmAndRemoveDataViewTable(TemplateFormatBloc& editor, Gtk::Widget& context,
                                                            DMDataSource dataSource, TableElementPtr table,
                                                            DeleteActionsContext how = {});
platform::async::Future<void> confirmAndRemoveSelectedElements(TemplateFormatBloc& editor);
// Fails with std::logic_error for a cell that is not a cell of a data row.
void confirmAndRemoveIndividualCell(TemplateFormatBloc& editor, Tsid cellId);
// The selection's ids checked against the formulas that read them and removed, whether or not the selection is one
// the toolbar may delete: the Delete key's way for a single cell of a data row.
platform::async::Future<void> confirmAndRemoveSelection(TemplateFormatBloc& editor, Gtk::Widget& context);

// What the Delete key does with the selection. Nothing while the layout is locked; a data-view table goes as
// `confirmAndRemoveDataViewTable` (nothing when its view or data source is gone); a cell bound to nothing, or a chart,
// as the selection; a header of a data row, or one of several values, as `confirmAndRemoveIndividualCell`; any other
// data-bound cell as the selection while formatting and not at all in a presentation; anything else as
// `confirmAndRemoveSelectedElements`.
enum class KeyboardDeleteRoute { nothing, dataViewTable, selectedElements, selection, individualCell };
KeyboardDeleteRoute keyboardDeleteRouteOf(const TemplateFormatState& state);
platform::async::Future<void> handleFreeDocumentKeyboardDelete(TemplateFormatBloc& editor, Gtk::Widget& context,
                                                               DeleteActionsContext how = {});

platform::async::Future<void> confirmAndDeleteDMDataSource(TemplateFormatBloc& editor, Gtk::Widget& context,
                                                           Tsid dmDataSourceId, DeleteActionsContext how = {});

}  // namespace veltra::document_manager::working_area
