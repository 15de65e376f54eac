#pragma once
// Relating existing rows of a related table to the record being written: the "Search" control under such a table
// opens the record-selection dialog over the related table's rows with the rows already linked marked; applying
// unlinks the unmarked ones and links the newly marked ones.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// What applying changes: rows are the same row when their row ids are equal; each list keeps its source's order.
struct AssociateChanges {
  std::vector<ds::DataViewTableRowPtr> rowsToLink;    // marked now, not linked before
  std::vector<ds::DataViewTableRowPtr> rowsToUnlink;  // linked before, no longer marked
};
AssociateChanges associateChanges(const rsd::Rows& selected, const rsd::Rows& initial);

// The related table's own name (a table carrying virtual columns answers for the table it wraps).
std::string associateTableName(const TableState& state);
// "Choose" and the table name.
std::string associateSubtitle(const std::string& tableName, bool portuguese);

// Whether the table's footer offers the control: a presented form whose record is being written, every parent
// table with a chosen row, and a table whose rows may be chosen as well as typed.
bool offersAssociation(const TableState& table, const FormState& form);

// The dialog's inputs over the table's container and the form's. Fails with StateError when the table is not
// presented or the form's record is not being written.
RecordSelectionDialogOptions associateDialogOptions(const FormViewContext& context,
                                                    const std::shared_ptr<TableBloc>& table);

// Opens the dialog over the window of `context` for that table; null when the table cannot be associated now
// (nothing is shown then). The dialog answers through its result once it closes.
RecordSelectionDialog* showAssociateDialog(Gtk::Widget& context, const FormViewContext& form,
                                           const std::shared_ptr<TableBloc>& table);

// The footer control: a search icon and "Search" in the primary colour.
class AssociateButton : public Gtk::Button {
 public:
  AssociateButton(FormViewContext context, std::shared_ptr<TableBloc> table);
  // The dialog the last press opened, while it is open.
  RecordSelectionDialog* dialog() const { return dialog_; }

 private:
  FormViewContext context_;
  std::shared_ptr<TableBloc> table_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label text_;
  RecordSelectionDialog* dialog_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~AssociateButton() override;
};

}  // namespace veltra::document_manager
