#pragma once
// The record's own fields on a form's page: one entry per column of the root table, a label over its input. Text
// and number inputs are written through their cell's container once the user leaves them or presses Enter, the
// other kinds the moment a value is chosen, each only when the value changed; a mandatory input files its check
// with the page.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/cell/cell_bloc.h"
#include "veltra/document_manager/form_document/cell/form_cell_inputs.h"
#include "veltra/document_manager/form_document/table/form_column_label.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// The text an input shows for a value; empty for none.
std::string entryText(const std::optional<persistence::DynamicValue>& value);
// The value typed: text as it is (none when empty), whole and decimal numbers parsed, none when they do not parse.
// Fails with std::invalid_argument "Type <name> not supported by text field" for other types.
persistence::DynamicValue parseEntryText(persistence::ColumnType type, const std::string& text);

// A one-line input of text and numbers. Enter and leaving it write what was typed, once, and only when it
// changed; Escape puts back the text it had.
class FormEntryTextField : public FormValueInput {
 public:
  explicit FormEntryTextField(FormInputArgs args);
  Gtk::Entry& entry() { return entry_; }
  Gtk::Widget& focusTarget() override { return entry_; }
  // What leaving the input does.
  void commit();
  // What Escape does.
  void cancel();

 private:
  bool missing() const override { return entry_.get_text().empty(); }
  void follow(const CellState& state) override;

  std::string lastText_;
  Gtk::Entry entry_;
};

// The input of a column of any type: text and numbers typed, the other kinds chosen; null for types that have none.
FormValueInput* makeFormValueInput(FormInputArgs args);

class FormDataRowView : public Gtk::Box {
 public:
  FormDataRowView(FormViewContext context, std::shared_ptr<TableBloc> table);
  ~FormDataRowView() override;
  // The inputs by column position; none where the column's type has no input.
  FormValueInput* input(int column) const;
  FormEntryTextField* textField(int column) const;
  FormColumnLabel* columnLabel(int column) const;
  Gtk::Label* label(int column) const;
  int entryCount() const { return static_cast<int>(labels_.size()); }

 private:
  void rebuild();

  FormViewContext context_;
  std::shared_ptr<TableBloc> table_;
  std::vector<FormColumnLabel*> labels_;
  std::vector<FormValueInput*> fields_;
  std::vector<std::shared_ptr<CellBloc>> cells_;
  std::string shownKey_;
  platform::async::StreamSubscription formStates_, configStates_, areaStates_;
};

}  // namespace veltra::document_manager
