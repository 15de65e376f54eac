#pragma once
// The record's own fields on a form's page: one entry per column of the root table, a label over its input. Text
// and number inputs are written through their cell's container once the user leaves them or presses Enter, and only
// when the value changed; a mandatory input files its check with the page.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/cell/cell_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// The text an input shows for a value; empty for none.
std::string entryText(const std::optional<persistence::DynamicValue>& value);
// The value typed: text as it is (none when empty), whole and decimal numbers parsed, none when they do not parse.
// Fails with std::invalid_argument "Type <name> not supported by text field" for other types.
persistence::DynamicValue parseEntryText(persistence::ColumnType type, const std::string& text);

class FormEntryTextField : public Gtk::Box {
 public:
  FormEntryTextField(FormViewContext context, std::shared_ptr<CellBloc> cell, ds::DataSourceColumnPtr column,
                     bool readOnly);
  ~FormEntryTextField() override;
  Gtk::Entry& entry() { return entry_; }
  bool showsError() const { return error_; }
  // What leaving the input does.
  void commit();
  bool validate();

 private:
  void follow(const CellState& state);

  FormViewContext context_;
  std::shared_ptr<CellBloc> cell_;
  ds::DataSourceColumnPtr column_;
  std::string key_;
  bool readOnly_;
  bool error_ = false;
  std::string lastText_;
  Gtk::Entry entry_;
  platform::async::StreamSubscription cellStates_;
};

class FormDataRowView : public Gtk::Box {
 public:
  FormDataRowView(FormViewContext context, std::shared_ptr<TableBloc> table);
  ~FormDataRowView() override;
  // The inputs by column position; none where the column's type has another kind of input.
  FormEntryTextField* textField(int column) const;
  Gtk::Label* label(int column) const;
  int entryCount() const { return static_cast<int>(labels_.size()); }

 private:
  void rebuild();

  FormViewContext context_;
  std::shared_ptr<TableBloc> table_;
  std::vector<Gtk::Label*> labels_;
  std::vector<FormEntryTextField*> fields_;
  std::vector<std::shared_ptr<CellBloc>> cells_;
  std::string shownKey_;
  platform::async::StreamSubscription formStates_;
};

}  // namespace veltra::document_manager
