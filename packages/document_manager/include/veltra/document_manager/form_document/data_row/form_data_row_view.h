#pragma once
// The record's own fields on a form's page: one entry per column of the root table, a label over its input. Text
// and number inputs are written through their cell's container once the user leaves them or presses Enter, the
// other kinds the moment a value is chosen, each only when the value changed; a mandatory input files its check
// with the page.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/form_document/cell/cell_bloc.h"
#include "veltra/document_manager/form_document/cell/form_cell_inputs.h"
#include "veltra/document_manager/form_document/table/form_column_label.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/platform/async/timer.h"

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
  bool rebindable() const override { return true; }
  bool typedOver() const override;

 private:
  bool missing() const override { return entry_.get_text().empty(); }
  void follow(const CellState& state) override;
  void showRebound(const CellState& state) override;
  void writeHeld() override { commit(); }
  bool holdsUnwritten() const override;

  std::string lastText_;
  // The text of the value the record gave it, not what was typed.
  std::string recordText_;
  bool autofocused_ = false;
  Gtk::Entry entry_;
};

// The input of a column of any type: text and numbers typed, the other kinds chosen; null for types that have none.
FormValueInput* makeFormValueInput(FormInputArgs args);

// The line under a multi-valued entry: how many values it takes ("∞" for no limit) and, until a limit is reached,
// how to add one.
std::string multiValueInfoText(std::int64_t limit, std::size_t count, bool portuguese);
// Whether a multi-valued entry showing `shown` values offers to add one more.
bool multiValueAddOffered(std::int64_t limit, std::size_t shown);

// How long the remove button of a value stays once the pointer (or, for text, the keyboard focus) left it.
inline constexpr auto kMultiValueHideDelay = std::chrono::milliseconds(200);

// One value of a multi-valued entry: its input and the button that removes the value. The button shows while the
// pointer is over the value (for text, while it has the keyboard focus) and goes 200 ms after it left, unless it
// came back; that lets the pointer reach the button.
class FormMultiValueSlot : public Gtk::EventBox {
 public:
  FormMultiValueSlot(FormValueInput* input, bool removable, std::function<void()> remove);
  ~FormMultiValueSlot() override;
  FormValueInput& input() { return *input_; }
  Gtk::Button& removeButton() { return remove_; }
  bool removeShown() const { return remove_.get_visible(); }
  bool removable() const { return removable_; }
  // What the pointer or the focus entering and leaving do.
  void reached();
  void left();

 private:
  bool followsFocus() const;

  FormValueInput* input_;
  bool removable_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button remove_;
  platform::async::Timer hide_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A multi-valued column's entry: one input per value of the cell's list (one empty input for none), the Add
// button while more may be added, and the line telling the limit. Each input writes its own place only; adding,
// removing and values arriving from the view build the inputs again when their number changed.
class FormMultiValueEntry : public Gtk::Box {
 public:
  // `args` as for a single input: the cell's container, its column (with its limit) and the flags.
  explicit FormMultiValueEntry(FormInputArgs args);
  ~FormMultiValueEntry() override;
  int valueCount() const { return static_cast<int>(slots_.size()); }
  FormValueInput* input(int index) const;
  FormMultiValueSlot* slot(int index) const;
  // Null while no value may be added.
  Gtk::Button* addButton() const { return add_.get_visible() ? const_cast<Gtk::Button*>(&add_) : nullptr; }
  Gtk::Label& info() { return info_; }

 private:
  void follow(const CellState& state);
  void build(const DynamicList& values);

  FormInputArgs args_;
  Gtk::FlowBox values_;
  std::vector<FormMultiValueSlot*> slots_;
  Gtk::Button add_;
  Gtk::FlowBoxChild addPlace_;
  Gtk::Box infoRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label info_;
  platform::async::StreamSubscription states_;
};

class FormDataRowView : public Gtk::Box {
 public:
  FormDataRowView(FormViewContext context, std::shared_ptr<TableBloc> table);
  ~FormDataRowView() override;
  // The inputs by column position; none where the column's type has no input.
  FormValueInput* input(int column) const;
  FormEntryTextField* textField(int column) const;
  // The entry of a multi-valued column; null for the others.
  FormMultiValueEntry* multiValueEntry(int column) const;
  FormColumnLabel* columnLabel(int column) const;
  Gtk::Label* label(int column) const;
  int entryCount() const { return static_cast<int>(labels_.size()); }
  // The message under the fields while a mandatory one is missing.
  FormMandatoryMessage& mandatoryMessage() { return *message_; }
  // Another record's container for the same table: the view stays and its entries follow the record shown. False
  // (a new view is needed) for another table, or while a refused value still shows its error.
  bool adopt(const std::shared_ptr<TableBloc>& table);
  const std::shared_ptr<TableBloc>& tableBloc() const { return table_; }
  // The entries, in the list they are dragged in while the layout may change.
  core::ReorderableListView* entriesList() const { return entries_; }

 private:
  void rebuild();
  void followTable();
  // The list's drop: the entry at `from` put before the one at `before` (the count: last), of columns `ids`.
  void dropEntry(const std::vector<Tsid>& ids, int from, int before);
  // Another record in the same build: each input follows the new record's cell. False where one cannot.
  bool rebindTo(const ds::DataViewTableRowPtr& row, const std::vector<ds::DataSourceColumnPtr>& columns);

  FormViewContext context_;
  std::shared_ptr<TableBloc> table_;
  std::vector<FormColumnLabel*> labels_;
  std::vector<FormValueInput*> fields_;
  std::vector<FormMultiValueEntry*> multiEntries_;
  std::vector<std::shared_ptr<CellBloc>> cells_;
  std::shared_ptr<FormErrorSink> errors_ = std::make_shared<FormErrorSink>();
  FormMandatoryMessage* message_ = nullptr;
  core::ReorderableListView* entries_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string shownKey_, shownBuild_;
  platform::async::StreamSubscription formStates_, configStates_, areaStates_, tableStates_;
};

}  // namespace veltra::document_manager
