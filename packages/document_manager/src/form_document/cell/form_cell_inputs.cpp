#include "veltra/document_manager/form_document/cell/form_cell_inputs.h"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

using persistence::ColumnType;

constexpr std::uint32_t kMandatoryErrorIcon = 0xE000;

const platform::logging::Logger& booleanInputLogger() {
  static const platform::logging::Logger logger("FormBooleanInput");
  return logger;
}

const char* valueKind(const DynamicValue& value) {
  if (value.is<std::string>()) return "text";
  if (value.is<std::int64_t>()) return "whole number";
  if (value.is<double>()) return "decimal number";
  if (value.is<Tsid>()) return "identifier";
  if (value.is<core::Date>()) return "date";
  if (value.is<core::DateTime>()) return "date-time";
  if (value.is<DynamicList>()) return "list";
  return "value";
}

void markError(Gtk::Widget& widget, bool error) {
  auto style = widget.get_style_context();
  if (error) {
    style->add_class("error");
  } else {
    style->remove_class("error");
  }
}

std::string cssColour(std::uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(argb & 0xFFFFFFu));
  return text;
}

// The outlined box of an entry's input, in the error colour while it shows an error.
void ensureInputStyles() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  installed = true;
  const auto& scheme = core::mainTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(".form-input-box { border: 1px solid " + cssColour(scheme.outline.value) +
                           "; border-radius: 5px; }\n.form-input-box.error { border-color: " +
                           cssColour(scheme.error.value) + "; }\n");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string cellKey(const CellState& state, const std::optional<std::int64_t>& index) {
  std::string row;
  try {
    row = state.rowId();
  } catch (const std::exception&) {
    row = "gone";
  }
  std::string key = state.pathId + "_" + row + "_" + state.columnId.toString();
  if (index) key += "_" + std::to_string(*index);
  return key;
}

std::vector<Tsid> idsOfWritten(const DynamicValue& value, const std::vector<MultipleOptionEntry>& options) {
  // What an input writes: option entries, alone or in a list.
  if (auto entry = dynamic_database_manager::readOptionEntry(value)) return {entry->id};
  if (value.is<DynamicList>()) {
    std::vector<Tsid> ids;
    bool entries = !value.get<DynamicList>().empty();
    for (const auto& item : value.get<DynamicList>()) {
      auto e = dynamic_database_manager::readOptionEntry(item);
      if (!e) {
        entries = false;
        break;
      }
      ids.push_back(e->id);
    }
    if (entries) return ids;
  }
  return selectedIdsFromValue(ds::CellValue(value), options);
}

}  // namespace

// ---- what a column can hold ----------------------------------------------------------------------------------------

std::optional<bool> booleanInputValue(const std::optional<DynamicValue>& value) {
  if (!value || value->isNull()) return std::nullopt;
  if (value->is<bool>()) return value->get<bool>();
  booleanInputLogger().warning(std::string("Unexpected boolean cell value type ") + valueKind(*value) + ": " +
                               persistence::describe(*value) + " — falling back to null.");
  return std::nullopt;
}

std::optional<core::DateTime> dateTimeInputValue(const std::optional<DynamicValue>& value) {
  if (!value) return std::nullopt;
  if (!value->is<core::DateTime>() && !value->is<core::Date>()) return std::nullopt;
  return dateTimeValueOf(ds::CellValue(*value), std::nullopt);
}

DynamicValue dateTimeWritten(ColumnType type, core::DateTime picked) {
  if (type == ColumnType::date) return DynamicValue(core::Date::fromDateTime(picked));
  return DynamicValue(picked);
}

std::optional<Tsid> referenceInputValue(const std::optional<DynamicValue>& value) {
  if (value && value->is<Tsid>()) return value->get<Tsid>();
  return std::nullopt;
}

std::vector<Tsid> selectedOptionIds(const CellState& state, const std::vector<MultipleOptionEntry>& options) {
  std::vector<Tsid> ids;
  if (state.kind != CellKind::presentation) return ids;
  if (state.transientValue) {
    ids = idsOfWritten(*state.transientValue, options);
  } else if (state.value) {
    if (const auto* plain = std::get_if<DynamicValue>(&*state.value)) {
      ids = idsOfWritten(*plain, options);
    } else {
      ids = selectedIdsFromValue(*state.value, options);
    }
  }
  // Only ids an option of the column has.
  std::vector<Tsid> known;
  for (Tsid id : ids)
    if (std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.id == id; }) &&
        std::find(known.begin(), known.end(), id) == known.end())
      known.push_back(id);
  return known;
}

DynamicValue selectionWritten(ColumnType type, const std::vector<MultipleOptionEntry>& entries) {
  if (type == ColumnType::multiSelect) {
    if (entries.empty()) return DynamicValue();
    DynamicList list;
    for (const auto& e : entries) list.push_back(dynamic_database_manager::optionEntryValue(e));
    return DynamicValue(std::move(list));
  }
  return entries.empty() ? DynamicValue() : dynamic_database_manager::optionEntryValue(entries.front());
}

std::optional<DynamicValue> multiValueElement(const std::optional<DynamicValue>& value, std::int64_t index) {
  if (!value || value->isNull() || index < 0) return std::nullopt;
  if (!value->is<DynamicList>()) {
    if (index == 0) return value;
    return std::nullopt;
  }
  const auto& list = value->get<DynamicList>();
  if (static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
  return list[static_cast<std::size_t>(index)];
}

std::size_t multiValueCount(const CellState& state) {
  const auto value = state.presentedValue();
  if (!value || value->isNull()) return 0;
  if (value->is<DynamicList>()) return value->get<DynamicList>().size();
  return 1;
}

DynamicList multiValuesShown(const std::optional<DynamicValue>& value) {
  if (!value || value->isNull()) return DynamicList{DynamicValue()};
  if (!value->is<DynamicList>()) return DynamicList{*value};
  if (value->get<DynamicList>().empty()) return DynamicList{DynamicValue()};
  return value->get<DynamicList>();
}

void FormErrorSink::report(const std::string& cellId, bool hasError) {
  const bool before = anyError();
  last_[cellId] = hasError;
  const bool after = anyError();
  if (before != after && changed) changed(after);
}

bool FormErrorSink::anyError() const {
  return std::any_of(last_.begin(), last_.end(), [](const auto& entry) { return entry.second; });
}

FormMandatoryMessage::FormMandatoryMessage(std::shared_ptr<FormErrorSink> errors, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), errors_(std::move(errors)) {
  set_name("dm_mandatory_message");
  set_margin_top(8);
  const auto colour = core::mainTheme().colorScheme.error;
  pack_start(*Gtk::make_managed<core::IconLabel>(kMandatoryErrorIcon, 20, colour), false, false);
  text_.set_text(portuguese ? "Preencha os campos obrigatórios nesta tabela" : "Fill in the mandatory fields in this table");
  text_.set_xalign(0);
  text_.set_ellipsize(Pango::ELLIPSIZE_END);
  text_.override_color(Gdk::RGBA(core::cssColor(colour)));
  pack_start(text_, true, true);
  show_all_children();
  set_no_show_all(true);
  set_visible(errors_->anyError());
  errors_->changed = [this](bool any) { set_visible(any); };
}

FormMandatoryMessage::~FormMandatoryMessage() { errors_->changed = nullptr; }

std::string columnTypeDescription(const ds::DataSourceColumn& column, bool portuguese) {
  std::string text = persistence::typeName(column.type.columnType, portuguese ? "pt" : "en");
  if (column.multipleValues) {
    const std::int64_t limit = *column.multipleValues;
    text += portuguese ? " • Multi valor · " : " • Multi value · ";
    text += "[" + (limit > 0 ? std::to_string(limit) : std::string("∞")) + "]";
  }
  return text;
}

// ---- the common part -----------------------------------------------------------------------------------------------

FormValueInput::FormValueInput(FormInputArgs args)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      args_(std::move(args)),
      key_(cellKey(args_.cell->state(), args_.valueIndex)) {
  get_style_context()->add_class("form-input");
  // The cells inside expand into the input's box only, never the page around it.
  set_vexpand(false);
  const auto type = args_.column->type.columnType;
  if (!args_.inTable && type != ColumnType::boolean && type != ColumnType::text && type != ColumnType::number &&
      type != ColumnType::decimalNumber) {
    ensureInputStyles();
    get_style_context()->add_class("form-input-box");
  }
  if (!args_.readOnly && args_.mandatory && args_.context.validation)
    args_.context.validation->add(key_, [this] { return validate(); });
  if (!args_.readOnly && args_.context.validation) args_.context.validation->addFlush(this, [this] { return written(); });
}

FormValueInput::~FormValueInput() {
  *alive_ = false;
  if (!args_.readOnly && args_.context.validation) args_.context.validation->removeFlush(this);
  states_.cancel().ignore();
  if (!args_.readOnly && args_.mandatory && args_.context.validation) args_.context.validation->remove(key_);
  // A gone input leaves no error behind it.
  if (reported_ && args_.errors) args_.errors->report(key_, false);
}

void FormValueInput::listen() {
  states_ = args_.cell->stream().listen([this](CellState s) { follow(s); });
}

bool FormValueInput::validate() {
  const bool before = error_;
  error_ = args_.mandatory && !args_.readOnly && missing();
  markError(focusTarget(), error_);
  markError(*this, error_);
  if (args_.errors && (args_.mandatory || reported_)) {
    reported_ = true;
    args_.errors->report(key_, error_);
  }
  if (before != error_) errorShown_.emit(error_);
  return !error_;
}

bool FormValueInput::rebind(std::shared_ptr<CellBloc> cell) {
  if (!cell || args_.valueIndex || !rebindable() || cell->state().columnId != args_.column->id) return false;
  states_.cancel().ignore();
  const bool checked = !args_.readOnly && args_.mandatory && args_.context.validation;
  if (checked) args_.context.validation->remove(key_);
  // The old cell's error goes with it, as it would with the input.
  if (reported_ && args_.errors) args_.errors->report(key_, false);
  reported_ = false;
  if (error_) {
    error_ = false;
    markError(focusTarget(), false);
    markError(*this, false);
    errorShown_.emit(false);
  }
  args_.cell = std::move(cell);
  key_ = cellKey(args_.cell->state(), args_.valueIndex);
  if (checked) args_.context.validation->add(key_, [this] { return validate(); });
  showRebound(args_.cell->state());
  listen();
  return true;
}

Future<void> FormValueInput::written() {
  writeHeld();
  return args_.cell->settled();
}

void FormValueInput::noteHeld() {
  if (!args_.readOnly && args_.context.validation)
    args_.context.validation->holding(this, writing_ > 0 || holdsUnwritten());
}

std::optional<DynamicValue> FormValueInput::shownValue(const CellState& state) const {
  if (args_.valueIndex) return multiValueElement(state.presentedValue(), *args_.valueIndex);
  return state.presentedValue();
}

void FormValueInput::send(DynamicValue value) {
  if (args_.readOnly) return;
  const DynamicValue shown = shownValue(args_.cell->state()).value_or(DynamicValue());
  // The value shown already counts what was typed before: the same again is not written.
  if (value == shown) {
    if (error_) validate();
    return;
  }
  if (args_.valueIndex) {
    args_.cell->add<UpdateMultiValueTransient>(*args_.valueIndex, std::move(value));
  } else {
    args_.cell->add<UpdateTransientValue>(std::move(value));
  }
  // On its way: Save stays offered until the record has it.
  ++writing_;
  noteHeld();
  std::weak_ptr<bool> alive = alive_;
  args_.cell->settled().onComplete([this, alive](const Future<void>&) {
    if (auto live = alive.lock(); !live || !*live) return;
    --writing_;
    noteHeld();
  });
  if (error_) validate();
}

// ---- true/false ----------------------------------------------------------------------------------------------------

FormBooleanInput::FormBooleanInput(FormInputArgs a) : FormValueInput(std::move(a)) {
  box_.set_name("dm_entry_bool:" + args().column->id.toString());
  box_.set_size_request(-1, args().height);
  box_.set_sensitive(!args().readOnly);
  box_.signal_toggled().connect([this] {
    if (!showing_) tap();
  });
  pack_start(box_, false, false);
  show(booleanInputValue(shownValue(args().cell->state())));
  listen();
}

void FormBooleanInput::show(std::optional<bool> value) {
  value_ = value;
  showing_ = true;
  box_.set_inconsistent(!value);
  box_.set_active(value.value_or(false));
  showing_ = false;
}

void FormBooleanInput::tap() {
  if (readOnly()) {
    show(value_);
    return;
  }
  const bool next = tappedCheckbox(value_);
  show(next);
  send(DynamicValue(next));
}

void FormBooleanInput::follow(const CellState& state) { show(booleanInputValue(shownValue(state))); }

// ---- date and date-time --------------------------------------------------------------------------------------------

FormDateTimeInput::FormDateTimeInput(FormInputArgs a) : FormValueInput(std::move(a)) {
  cell_ = std::make_unique<CellDateTimeWidget>(options(dateTimeInputValue(shownValue(args().cell->state()))));
  cell_->set_name("dm_entry_date:" + args().column->id.toString());
  cell_->set_size_request(args().width, args().height);
  pack_start(*cell_, false, false);
  listen();
}

CellDateTimeOptions FormDateTimeInput::options(std::optional<core::DateTime> value) {
  CellDateTimeOptions o;
  const ColumnType type = args().column->type.columnType;
  o.onChanged = [this, type](core::DateTime picked) { send(dateTimeWritten(type, picked)); };
  o.enabled = !args().readOnly;
  o.isDateTime = type == ColumnType::dateTime;
  o.textAlign = "left";
  o.initialValue = value;
  o.isRequired = args().mandatory;
  o.locale = args().context.locale;
  return o;
}

void FormDateTimeInput::follow(const CellState& state) {
  auto value = dateTimeInputValue(shownValue(state));
  if (value == cell_->value()) return;
  cell_->update(options(value));
}

// ---- select --------------------------------------------------------------------------------------------------------

FormSelectInput::FormSelectInput(FormInputArgs a) : FormValueInput(std::move(a)) {
  cell_ = std::make_unique<CellSelectWidget>(
      options(selectedOptionIds(args().cell->state(), args().column->type.options)));
  cell_->set_name("dm_entry_select:" + args().column->id.toString());
  pack_start(*cell_, false, false);
  listen();
}

CellSelectOptions FormSelectInput::options(std::vector<Tsid> selected) {
  CellSelectOptions o;
  const ColumnType type = args().column->type.columnType;
  o.isMultiSelect = type == ColumnType::multiSelect;
  o.selectedIds = std::move(selected);
  o.options = args().column->type.options;
  o.onChanged = [this, type](std::vector<MultipleOptionEntry> entries) {
    std::vector<Tsid> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    // The same choice again writes nothing.
    if (ids == selectedOptionIds(args().cell->state(), args().column->type.options)) {
      if (showsError()) validate();
      return;
    }
    send(selectionWritten(type, entries));
  };
  o.enabled = !args().readOnly;
  o.size = CellSize{static_cast<double>(args().width), static_cast<double>(args().height)};
  o.isRequired = args().mandatory;
  o.locale = args().context.locale;
  return o;
}

void FormSelectInput::follow(const CellState& state) {
  auto ids = selectedOptionIds(state, args().column->type.options);
  if (ids == cell_->selectedValues()) return;
  cell_->update(options(std::move(ids)));
}

// ---- reference -----------------------------------------------------------------------------------------------------

FormReferenceInput::FormReferenceInput(FormInputArgs a) : FormValueInput(std::move(a)) {
  value_ = referenceInputValue(shownValue(args().cell->state()));
  cell_ = std::make_unique<CellReferenceWidget>(options());
  cell_->set_name("dm_entry_reference:" + args().column->id.toString());
  cell_->set_size_request(args().width, args().height);
  pack_start(*cell_, false, false);
  listen();
}

CellReferenceOptions FormReferenceInput::options() {
  CellReferenceOptions o;
  if (const auto& target = args().column->type.coordinate) {
    o.moduleName = target->moduleName;
    o.artifactType = target->artifactType.value_or(target->type);
    o.artifactSubtype = target->type;
  }
  o.referenceId = value_;
  o.isInteractive = !args().readOnly;
  o.readOnly = args().readOnly;
  // A press anywhere chooses: also on a reference whose artifact is gone, which draws nothing to press.
  o.layoutLocked = !args().readOnly;
  o.isRequired = args().mandatory;
  o.onChanged = [this](std::optional<Tsid> id) {
    value_ = id;
    cell_->update(options());
    send(id ? DynamicValue(*id) : DynamicValue());
  };
  if (args().context.references) o.services = *args().context.references;
  return o;
}

void FormReferenceInput::follow(const CellState& state) {
  auto value = referenceInputValue(shownValue(state));
  if (value == value_) return;
  value_ = value;
  cell_->update(options());
}

// ---- by column type ------------------------------------------------------------------------------------------------

FormValueInput* makeFormChoiceInput(FormInputArgs args) {
  switch (args.column->type.columnType) {
    case ColumnType::boolean:
      return Gtk::make_managed<FormBooleanInput>(std::move(args));
    case ColumnType::date:
    case ColumnType::dateTime:
      return Gtk::make_managed<FormDateTimeInput>(std::move(args));
    case ColumnType::singleSelect:
    case ColumnType::multiSelect:
      return Gtk::make_managed<FormSelectInput>(std::move(args));
    case ColumnType::artifactCoordinateId:
      return Gtk::make_managed<FormReferenceInput>(std::move(args));
    default:
      return nullptr;
  }
}

}  // namespace veltra::document_manager
