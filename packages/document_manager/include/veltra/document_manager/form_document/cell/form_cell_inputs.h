#pragma once
// The inputs of one value of a form, shared by the record's own fields and the cells of related rows: a
// three-state box for true/false, the date-time, select and reference cells for their columns. Each shows its cell
// container's value as far as its column can hold it, writes a chosen value through the container only when it
// differs from the one shown, and files its mandatory check with the page.

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/models/element_container.h"
#include "veltra/document_manager/form_document/cell/cell_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// ---- what a column can hold ----------------------------------------------------------------------------------------

// True/false as it is; none for no value. Any other kind of value is shown as none (and logged), never written.
std::optional<bool> booleanInputValue(const std::optional<DynamicValue>& value);
// A date-time as it is, a date at its local midnight; none for anything else.
std::optional<core::DateTime> dateTimeInputValue(const std::optional<DynamicValue>& value);
// The value a picked moment writes: its local date for a date column, the moment itself otherwise.
DynamicValue dateTimeWritten(persistence::ColumnType type, core::DateTime picked);
// An identifier as it is; none for anything else.
std::optional<Tsid> referenceInputValue(const std::optional<DynamicValue>& value);
// The option ids a cell shows: of the typed value when there is one, else of the view's value. Ids no option of
// the column has are dropped.
std::vector<Tsid> selectedOptionIds(const CellState& state, const std::vector<MultipleOptionEntry>& options);
// What chosen options write: the list of them for a multi-select column, the first one or none otherwise.
DynamicValue selectionWritten(persistence::ColumnType type, const std::vector<MultipleOptionEntry>& entries);

// What a column's cells and entries show while the form is laid out: its type's name, and for a multi-valued
// column " • Multi value · " and its limit in brackets ("∞" for none).
std::string columnTypeDescription(const ds::DataSourceColumn& column, bool portuguese);

// The value of one place of a multi-valued cell's list: none past its end or for no value; a lone value that is not a
// list counts as the list's only element.
std::optional<DynamicValue> multiValueElement(const std::optional<DynamicValue>& value, std::int64_t index);
// How many values a multi-valued cell holds: the typed list's when there is one, else the view's; none counts 0,
// a value that is not a list 1.
std::size_t multiValueCount(const CellState& state);
// The values a multi-valued entry shows an input for: one empty input for none or an empty list.
DynamicList multiValuesShown(const std::optional<DynamicValue>& value);

// The last check of each input of one table or record: whether any mandatory value is missing there now.
class FormErrorSink {
 public:
  void report(const std::string& cellId, bool hasError);
  bool anyError() const;
  // Called after each report that changed the answer; the message under the table sets it.
  std::function<void(bool anyError)> changed;

 private:
  std::map<std::string, bool> last_;
};

// Under a table or the record's fields while any mandatory value there is missing: an error icon and "Fill in the
// mandatory fields in this table", cut to the width it has.
class FormMandatoryMessage : public Gtk::Box {
 public:
  FormMandatoryMessage(std::shared_ptr<FormErrorSink> errors, bool portuguese);
  ~FormMandatoryMessage() override;
  const std::shared_ptr<FormErrorSink>& errors() const { return errors_; }
  Gtk::Label& text() { return text_; }

 private:
  std::shared_ptr<FormErrorSink> errors_;
  Gtk::Label text_;
};

// ---- inputs --------------------------------------------------------------------------------------------------------

struct FormInputArgs {
  FormViewContext context;
  std::shared_ptr<CellBloc> cell;
  ds::DataSourceColumnPtr column;
  bool readOnly = true;
  bool mandatory = false;  // checked when the page saves; an insertion row's cells never are
  int width = 240;
  int height = 40;
  bool inTable = false;  // a table's cell draws the borders: the input has none of its own
  // The value's place in a multi-valued column: the input shows that element of the cell's list and writes it
  // alone. None: the cell's whole value.
  std::optional<std::int64_t> valueIndex;
  // Where the input reports each check of a mandatory value, under its key; none: nowhere.
  std::shared_ptr<FormErrorSink> errors;
  // The table's cells settings a typed value is shown in (size and alignment); none: the toolkit's own.
  std::optional<ElementContainerCellsConfig> textLook;
};

// One value's input. A mandatory input files its check with the page under its own key while it lives.
class FormValueInput : public Gtk::Box {
 public:
  explicit FormValueInput(FormInputArgs args);
  ~FormValueInput() override;
  // Shows the error when a mandatory value is missing; false then.
  bool validate();
  bool showsError() const { return error_; }
  bool readOnly() const { return args_.readOnly; }
  const std::string& key() const { return key_; }
  const ds::DataSourceColumnPtr& column() const { return args_.column; }
  // The widget that takes the keyboard focus.
  virtual Gtk::Widget& focusTarget() = 0;
  // The place of the value in a multi-valued column; none for a whole value.
  const std::optional<std::int64_t>& valueIndex() const { return args_.valueIndex; }
  // Fires with each change of the error shown.
  sigc::signal<void(bool)>& signalErrorShown() { return errorShown_; }
  // Follows another cell of the same column as an input built for it would: its value shows, and the check, the
  // error and what is written go to it. False, changing nothing, where the input is built for one cell only.
  bool rebind(std::shared_ptr<CellBloc> cell);
  virtual bool rebindable() const { return false; }
  // Whether it shows something typed over the record's value that the record may not hold yet (still in the
  // input, or on its way to the record).
  virtual bool typedOver() const { return false; }
  // Writes what the input still holds, then completes once the record has every write the input sent.
  Future<void> written();

 protected:
  // Writes what was typed and not written yet.
  virtual void writeHeld() {}
  // Whether it shows something typed that it has not written yet.
  virtual bool holdsUnwritten() const { return false; }
  // Tells the page whether the input holds typing the record has not taken yet: not written, or on its way.
  void noteHeld();
  // The value of the cell followed since a rebind; what was typed for the cell before goes.
  virtual void showRebound(const CellState&) {}
  // Whether the value shown now is missing.
  virtual bool missing() const = 0;
  // The container's value changed; the input shows it.
  virtual void follow(const CellState& state) = 0;
  // Starts following the container; called by each input once it is built.
  void listen();
  // Writes the value unless it is the one shown; the error mark follows what was chosen.
  void send(DynamicValue value);
  // What this input shows of the cell's state: the presented value, or its element for a multi-valued place.
  std::optional<DynamicValue> shownValue(const CellState& state) const;
  const FormInputArgs& args() const { return args_; }

 private:
  FormInputArgs args_;
  std::string key_;
  bool error_ = false;
  bool reported_ = false;
  sigc::signal<void(bool)> errorShown_;
  platform::async::StreamSubscription states_;
  // Writes sent and not yet in the record.
  int writing_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True, false or neither: a tap goes from neither to true, then between false and true.
class FormBooleanInput : public FormValueInput {
 public:
  explicit FormBooleanInput(FormInputArgs args);
  Gtk::CheckButton& box() { return box_; }
  const std::optional<bool>& value() const { return value_; }
  Gtk::Widget& focusTarget() override { return box_; }
  // What a tap does.
  void tap();

 private:
  bool missing() const override { return !value_; }
  void follow(const CellState& state) override;
  void show(std::optional<bool> value);

  Gtk::CheckButton box_;
  std::optional<bool> value_;
  bool showing_ = false;
};

class FormDateTimeInput : public FormValueInput {
 public:
  explicit FormDateTimeInput(FormInputArgs args);
  CellDateTimeWidget& cell() { return *cell_; }
  Gtk::Widget& focusTarget() override { return *cell_; }

 private:
  bool missing() const override { return !cell_->value(); }
  void follow(const CellState& state) override;
  CellDateTimeOptions options(std::optional<core::DateTime> value);

  std::unique_ptr<CellDateTimeWidget> cell_;
};

class FormSelectInput : public FormValueInput {
 public:
  explicit FormSelectInput(FormInputArgs args);
  CellSelectWidget& cell() { return *cell_; }
  Gtk::Widget& focusTarget() override { return *cell_; }

 private:
  bool missing() const override { return cell_->selectedValues().empty(); }
  void follow(const CellState& state) override;
  CellSelectOptions options(std::vector<Tsid> selected);

  std::unique_ptr<CellSelectWidget> cell_;
};

class FormReferenceInput : public FormValueInput {
 public:
  explicit FormReferenceInput(FormInputArgs args);
  CellReferenceWidget& cell() { return *cell_; }
  Gtk::Widget& focusTarget() override { return *cell_; }
  const std::optional<Tsid>& value() const { return value_; }

 private:
  bool missing() const override { return !value_; }
  void follow(const CellState& state) override;
  CellReferenceOptions options();

  std::optional<Tsid> value_;
  std::unique_ptr<CellReferenceWidget> cell_;
};

// The input of true/false, date, date-time, select and reference columns; null for the others.
FormValueInput* makeFormChoiceInput(FormInputArgs args);

}  // namespace veltra::document_manager
