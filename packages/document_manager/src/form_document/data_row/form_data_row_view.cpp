#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"

#include <glibmm/main.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::document_manager {

namespace {

using persistence::ColumnType;
using persistence::DynamicValue;

bool takesTextInput(ColumnType type) {
  return type == ColumnType::text || type == ColumnType::number || type == ColumnType::decimalNumber;
}

constexpr int kMinEntryWidth = 150;
constexpr std::uint32_t kValueRemoveIcon = 0xE872;
constexpr std::uint32_t kValueAddIcon = 0xE145;
constexpr std::uint32_t kValuesInfoIcon = 0xE88E;

int entryWidth(const UiConfigsState& configs, Tsid tableId, Tsid columnId) {
  try {
    if (const auto* w = configs.getColumnsWidth(tableId).find(columnId))
      return std::max<int>(kMinEntryWidth, static_cast<int>(*w));
  } catch (const std::out_of_range&) {
  }
  return 240;
}

std::string shortestDecimal(double v) {
  std::ostringstream out;
  out.precision(15);
  out << v;
  return out.str();
}

}  // namespace

std::string entryText(const std::optional<DynamicValue>& value) {
  if (!value || value->isNull()) return {};
  if (value->is<std::string>()) return value->get<std::string>();
  if (value->is<std::int64_t>()) return std::to_string(value->get<std::int64_t>());
  if (value->is<double>()) return shortestDecimal(value->get<double>());
  if (value->is<bool>()) return value->get<bool>() ? "true" : "false";
  return persistence::describe(*value);
}

DynamicValue parseEntryText(ColumnType type, const std::string& text) {
  switch (type) {
    case ColumnType::text:
      if (text.empty()) return DynamicValue{};
      return DynamicValue(text);
    case ColumnType::number: {
      std::int64_t v = 0;
      const char* end = text.data() + text.size();
      auto [at, ec] = std::from_chars(text.data(), end, v);
      if (ec != std::errc() || at != end || text.empty()) return DynamicValue{};
      return DynamicValue(v);
    }
    case ColumnType::decimalNumber: {
      // The point is the decimal separator, whichever one was typed.
      std::string canonical = text;
      for (char& c : canonical)
        if (c == ',') c = '.';
      double v = 0;
      const char* end = canonical.data() + canonical.size();
      auto [at, ec] = std::from_chars(canonical.data(), end, v);
      if (ec != std::errc() || at != end || canonical.empty() || !std::isfinite(v)) return DynamicValue{};
      return DynamicValue(v);
    }
    default:
      throw std::invalid_argument("Type " + persistence::toString(type) + " not supported by text field");
  }
}

// ---- text input ----------------------------------------------------------------------------------------------------

FormEntryTextField::FormEntryTextField(FormInputArgs a) : FormValueInput(std::move(a)) {
  const auto& column = *args().column;
  entry_.set_name("dm_entry:" + column.id.toString());
  entry_.set_placeholder_text(args().context.portuguese() ? "Insira um valor" : "Insert value");
  entry_.set_editable(!readOnly());
  entry_.set_can_focus(!readOnly());
  entry_.set_size_request(args().width, args().height);
  if (args().inTable) {
    entry_.set_has_frame(false);
    entry_.set_width_chars(1);
  }
  if (const auto& look = args().textLook) {
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(look->fontSize * PANGO_SCALE)));
    attrs.insert(size);
    entry_.set_attributes(attrs);
    entry_.set_alignment(look->alignment == TextAlign::center                                 ? 0.5f
                         : look->alignment == TextAlign::right || look->alignment == TextAlign::end ? 1.0f
                                                                                                    : 0.0f);
  }
  if (auto formatters = persistence::inputFormatters(column.type.columnType)) {
    auto list = *formatters;
    core::applyInputFormatter(entry_, [list](const std::string& oldText, const std::string& newText) {
      return persistence::applyInputFormatters(list, oldText, newText);
    });
  }
  lastText_ = entryText(shownValue(args().cell->state()));
  recordText_ = lastText_;
  entry_.set_text(lastText_);
  entry_.signal_activate().connect([this] {
    commit();
    // In a table, Enter leaves the cell: the table's selection stays, the caret goes.
    if (args().inTable) {
      if (auto* window = dynamic_cast<Gtk::Window*>(entry_.get_toplevel())) window->unset_focus();
      entry_.select_region(entry_.get_position(), entry_.get_position());
    }
  });
  // A record's empty field is where typing starts, unless another field already holds the caret.
  if (!readOnly() && !args().inTable && lastText_.empty()) {
    entry_.signal_map().connect([this] {
      if (std::exchange(autofocused_, true)) return;
      auto* window = dynamic_cast<Gtk::Window*>(entry_.get_toplevel());
      if (!window) return;
      if (auto* focus = window->get_focus(); focus && (GTK_IS_EDITABLE(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj())))
        return;
      entry_.grab_focus_without_selecting();
    });
  }
  entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    commit();
    return false;
  });
  // What is typed in a record's own field counts at once: waiting for the focus to leave kept Save unavailable
  // while the last field held the cursor, so its press did nothing. A table's cells keep committing as they are
  // left (a first key in the insertion row would make the row and take the cell away, and Escape puts back what
  // the cell had): until then they only tell the page they hold typing, so Save is offered and writes it first.
  entry_.signal_changed().connect([this] {
    if (!args().inTable && entry_.has_focus()) commit();
    noteHeld();
  });
  entry_.signal_key_press_event().connect(
      [this](GdkEventKey* key) {
        if (key->keyval != GDK_KEY_Escape) return false;
        cancel();
        return true;
      },
      false);
  pack_start(entry_, true, true);
  listen();
}

void FormEntryTextField::commit() {
  if (readOnly()) return;
  const std::string text = entry_.get_text();
  if (args().mandatory) validate();
  // Only a value that changed is written: an unchanged one would offer Save for nothing.
  if (text == lastText_) return;
  // A record's mandatory field emptied shows its error and writes nothing; the page's check refuses the save
  // while it stays empty.
  if (!args().inTable && args().mandatory && text.empty()) return;
  lastText_ = text;
  send(parseEntryText(args().column->type.columnType, text));
  noteHeld();
}

bool FormEntryTextField::holdsUnwritten() const { return !readOnly() && entry_.get_text() != lastText_; }

void FormEntryTextField::cancel() {
  if (entry_.get_text() != lastText_) entry_.set_text(lastText_);
}

bool FormEntryTextField::typedOver() const { return !readOnly() && entry_.get_text() != recordText_; }

void FormEntryTextField::showRebound(const CellState& state) {
  lastText_ = entryText(shownValue(state));
  recordText_ = lastText_;
  entry_.set_text(lastText_);
}

void FormEntryTextField::follow(const CellState& state) {
  const std::string text = entryText(shownValue(state));
  if (text == entry_.get_text() || entry_.has_focus()) return;
  lastText_ = text;
  recordText_ = text;
  entry_.set_text(text);
}

FormValueInput* makeFormValueInput(FormInputArgs args) {
  if (takesTextInput(args.column->type.columnType)) return Gtk::make_managed<FormEntryTextField>(std::move(args));
  return makeFormChoiceInput(std::move(args));
}

// ---- multi-valued entries -----------------------------------------------------------------------------------------

std::string multiValueInfoText(std::int64_t limit, std::size_t count, bool portuguese) {
  const std::string shown = limit > 0 ? std::to_string(limit) : std::string("∞");
  std::string text = portuguese ? "Pode adicionar até " + shown + " campos." : "You can add up to " + shown + " fields.";
  if (multiValueAddOffered(limit, count))
    text += portuguese ? " Clique + Adicionar para inserir mais." : " Click + Add to insert more.";
  return text;
}

bool multiValueAddOffered(std::int64_t limit, std::size_t shown) {
  return limit <= 0 || static_cast<std::int64_t>(shown) < limit;
}

FormMultiValueSlot::FormMultiValueSlot(FormValueInput* input, bool removable, std::function<void()> remove)
    : input_(input), removable_(removable) {
  // A window of its own: the pointer reaching the input or the button inside it is still over the value.
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  row_.pack_start(*input_, false, false);
  remove_.set_relief(Gtk::RELIEF_NONE);
  remove_.set_can_focus(false);
  remove_.set_valign(Gtk::ALIGN_CENTER);
  remove_.set_name("dm_entry_remove_value");
  auto* icon = Gtk::make_managed<core::IconLabel>(kValueRemoveIcon, 20, core::mainTheme().colorScheme.outline);
  icon->show();
  remove_.add(*icon);
  remove_.signal_clicked().connect([this, remove = std::move(remove)] {
    hide_.cancel();
    remove_.hide();
    if (remove) remove();
  });
  remove_.set_no_show_all(true);
  row_.pack_start(remove_, false, false);
  add(row_);
  if (followsFocus()) {
    input_->focusTarget().signal_focus_in_event().connect([this](GdkEventFocus*) {
      reached();
      return false;
    });
    input_->focusTarget().signal_focus_out_event().connect([this](GdkEventFocus*) {
      left();
      return false;
    });
  } else {
    signal_enter_notify_event().connect([this](GdkEventCrossing*) {
      reached();
      return false;
    });
    signal_leave_notify_event().connect([this](GdkEventCrossing* crossing) {
      // Onto the input or the button inside is still over the value.
      if (crossing->detail != GDK_NOTIFY_INFERIOR) left();
      return false;
    });
  }
}

FormMultiValueSlot::~FormMultiValueSlot() {
  *alive_ = false;
  hide_.cancel();
}

bool FormMultiValueSlot::followsFocus() const { return dynamic_cast<FormEntryTextField*>(input_) != nullptr; }

void FormMultiValueSlot::reached() {
  hide_.cancel();
  if (removable_ && !input_->readOnly()) remove_.show();
}

void FormMultiValueSlot::left() {
  hide_.cancel();
  if (!remove_.get_visible()) return;
  if (!platform::async::Loop::currentOrNull()) {
    remove_.hide();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  hide_ = platform::async::Timer::run(kMultiValueHideDelay, [this, alive] {
    if (auto live = alive.lock(); live && *live) remove_.hide();
  });
}

FormMultiValueEntry::FormMultiValueEntry(FormInputArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), args_(std::move(args)) {
  set_name("dm_multi_entry:" + args_.column->id.toString());
  values_.set_selection_mode(Gtk::SELECTION_NONE);
  values_.set_row_spacing(16);
  values_.set_column_spacing(16);
  values_.set_homogeneous(false);
  values_.set_max_children_per_line(64);
  values_.set_valign(Gtk::ALIGN_CENTER);
  values_.set_halign(Gtk::ALIGN_FILL);
  values_.set_hexpand(true);
  pack_start(values_, false, false);
  const bool pt = args_.context.portuguese();
  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  const auto primary = core::mainTheme().colorScheme.primary;
  addRow->pack_start(*Gtk::make_managed<core::IconLabel>(kValueAddIcon, 18, primary), false, false);
  auto* addText = Gtk::make_managed<Gtk::Label>(pt ? "Adicionar" : "Add");
  addText->override_color(Gdk::RGBA(core::cssColor(primary)));
  addRow->pack_start(*addText, false, false);
  add_.add(*addRow);
  add_.set_relief(Gtk::RELIEF_NONE);
  add_.set_valign(Gtk::ALIGN_CENTER);
  add_.set_halign(Gtk::ALIGN_START);
  add_.set_name("dm_entry_add_value");
  add_.set_no_show_all(true);
  addRow->show_all();
  addPlace_.add(add_);
  add_.signal_clicked().connect([this] {
    if (!args_.readOnly) args_.cell->add<AddMultiValueTransient>();
  });
  infoRow_.pack_start(*Gtk::make_managed<core::IconLabel>(kValuesInfoIcon, 20, core::mainTheme().colorScheme.outline),
                      false, false);
  info_.set_xalign(0);
  info_.set_line_wrap(true);
  info_.get_style_context()->add_class("dim-label");
  info_.set_name("dm_entry_values_info");
  infoRow_.pack_start(info_, false, false);
  pack_start(infoRow_, false, false);
  follow(args_.cell->state());
  states_ = args_.cell->stream().listen([this](CellState s) { follow(s); });
}

FormMultiValueEntry::~FormMultiValueEntry() { states_.cancel().ignore(); }

FormValueInput* FormMultiValueEntry::input(int index) const {
  auto* s = slot(index);
  return s ? &s->input() : nullptr;
}

FormMultiValueSlot* FormMultiValueEntry::slot(int index) const {
  return index >= 0 && index < valueCount() ? slots_[static_cast<std::size_t>(index)] : nullptr;
}

void FormMultiValueEntry::build(const DynamicList& values) {
  const std::size_t before = slots_.size();
  for (Gtk::Widget* child : values_.get_children()) {
    values_.remove(*child);
    if (child != &addPlace_) delete child;
  }
  slots_.clear();
  const bool removable = values.size() > 1;
  for (std::size_t i = 0; i < values.size(); ++i) {
    FormInputArgs a = args_;
    a.valueIndex = static_cast<std::int64_t>(i);
    FormValueInput* input = makeFormValueInput(std::move(a));
    if (!input) continue;
    std::weak_ptr<CellBloc> cell = args_.cell;
    auto* slot = Gtk::make_managed<FormMultiValueSlot>(input, removable, [cell, i] {
      if (auto live = cell.lock(); live && !live->isClosed())
        live->add<RemoveMultiValueTransient>(static_cast<std::int64_t>(i));
    });
    slots_.push_back(slot);
    auto* place = Gtk::make_managed<Gtk::FlowBoxChild>();
    place->add(*slot);
    values_.add(*place);
  }
  values_.add(addPlace_);
  for (Gtk::Widget* child : values_.get_children()) {
    // The values take the keyboard focus, not the places the flow gives them.
    child->set_can_focus(false);
    child->set_valign(Gtk::ALIGN_CENTER);
  }
  values_.show_all();
  // A value just added is where the user types next.
  if (before > 0 && slots_.size() > before && !args_.readOnly) slots_.back()->input().focusTarget().grab_focus();
}

void FormMultiValueEntry::follow(const CellState& state) {
  const DynamicList values = multiValuesShown(state.presentedValue());
  if (values.size() != slots_.size()) build(values);
  const std::int64_t limit = args_.column->multipleValues.value_or(0);
  add_.set_visible(!args_.readOnly && multiValueAddOffered(limit, slots_.size()));
  info_.set_text(multiValueInfoText(limit, slots_.size(), args_.context.portuguese()));
}

// ---- data row ------------------------------------------------------------------------------------------------------

FormDataRowView::FormDataRowView(FormViewContext context, std::shared_ptr<TableBloc> table)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), context_(std::move(context)), table_(std::move(table)) {
  set_name("dm_data_row:" + table_->state().pathId());
  message_ = Gtk::make_managed<FormMandatoryMessage>(errors_, context_.portuguese());
  pack_end(*message_, false, false);
  rebuild();
  formStates_ = context_.form->stream().listen([this](FormState) { rebuild(); });
  if (context_.uiConfigs) configStates_ = context_.uiConfigs->stream().listen([this](UiConfigsState) { rebuild(); });
  if (context_.workingArea) areaStates_ = context_.workingArea->stream().listen([this](WorkingAreaState) { rebuild(); });
  followTable();
}

// The table's own state holds the entries' order: a moved entry is drawn in its new place.
void FormDataRowView::followTable() {
  std::weak_ptr<bool> alive = alive_;
  tableStates_ = table_->stream().listen([this, alive](TableState) {
    if (auto live = alive.lock(); live && *live) rebuild();
  });
}

FormDataRowView::~FormDataRowView() {
  *alive_ = false;
  tableStates_.cancel().ignore();
  formStates_.cancel().ignore();
  configStates_.cancel().ignore();
  areaStates_.cancel().ignore();
  // The entries are managed: they go with the box, which may already be going with its parent.
  for (auto& cell : cells_) cell->close().ignore();
}

FormValueInput* FormDataRowView::input(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[static_cast<std::size_t>(column)] : nullptr;
}

FormMultiValueEntry* FormDataRowView::multiValueEntry(int column) const {
  return column >= 0 && column < static_cast<int>(multiEntries_.size()) ? multiEntries_[static_cast<std::size_t>(column)]
                                                                        : nullptr;
}

FormEntryTextField* FormDataRowView::textField(int column) const {
  return dynamic_cast<FormEntryTextField*>(input(column));
}

FormColumnLabel* FormDataRowView::columnLabel(int column) const {
  return column >= 0 && column < static_cast<int>(labels_.size()) ? labels_[static_cast<std::size_t>(column)] : nullptr;
}

Gtk::Label* FormDataRowView::label(int column) const {
  auto* shown = columnLabel(column);
  return shown ? &shown->label() : nullptr;
}

bool FormDataRowView::adopt(const std::shared_ptr<TableBloc>& table) {
  if (!table) return false;
  if (table == table_) return true;
  if (errors_->anyError() || table->state().pathId() != table_->state().pathId()) return false;
  tableStates_.cancel().ignore();
  table_ = table;
  followTable();
  // The entries are built again only where the record, its mode or the columns changed.
  rebuild();
  return true;
}

bool FormDataRowView::rebindTo(const ds::DataViewTableRowPtr& row, const std::vector<ds::DataSourceColumnPtr>& columns) {
  if (!row || columns.size() != fields_.size() || cells_.size() != fields_.size()) return false;
  const TableState& state = table_->state();
  std::vector<ds::DataViewCellPtr> found;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    FormValueInput* field = fields_[i];
    if (!field || multiEntries_[i] || !field->rebindable() || field->column()->id != columns[i]->id) return false;
    auto cell = cellOfColumn(*row, columns[i]->id);
    if (!cell) return false;
    found.push_back(std::move(cell));
  }
  std::vector<std::shared_ptr<CellBloc>> cells;
  for (std::size_t i = 0; i < found.size(); ++i) {
    cells.push_back(CellBloc::presentation(found[i], state.pathId(), context_.form->records()));
    if (!fields_[i]->rebind(cells.back())) throw std::logic_error("an input refused the cell of its own column");
  }
  for (auto& cell : cells_) cell->close().ignore();
  cells_ = std::move(cells);
  return true;
}

void FormDataRowView::rebuild() {
  const FormState& form = context_.form->state();
  const TableState& state = table_->state();
  // How the entries are built, and which record's values they show.
  std::string build = std::to_string(static_cast<int>(form.mode)) + "|" +
                      std::to_string(static_cast<int>(form.recordMode)) + "|" + std::to_string(context_.locked());
  // A moved entry builds the row again.
  for (const auto& c : state.columnsInDisplayOrder())
    build += "|" + c->id.toString() + "=" +
             (context_.uiConfigs ? context_.uiConfigs->state().getColumnLabel(state.tableId(), c->id).value_or("") : "");
  const std::string key = build + "|" + std::to_string(form.recordVersion) + "|" +
                          (form.currentRecord ? form.currentRecord->recordKey() : std::string());
  if (key == shownKey_) return;

  std::vector<ds::DataSourceColumnPtr> columns = state.columnsInDisplayOrder();
  // Another record shown as the one before: the entries stay and follow its cells. Only while values are read,
  // never typed: a record being written builds its inputs anew.
  if (build == shownBuild_ && form.mode == FormMode::presentation && form.recordMode == RecordMode::view &&
      form.currentRecord && rebindTo(form.currentRecord->rootTableRow(), columns)) {
    shownKey_ = key;
    return;
  }
  shownKey_ = key;
  shownBuild_ = build;
  for (Gtk::Widget* child : get_children()) {
    if (child == message_) continue;
    remove(*child);
    delete child;
  }
  entries_ = nullptr;
  for (auto& cell : cells_) cell->close().ignore();
  cells_.clear();
  labels_.clear();
  fields_.clear();
  multiEntries_.clear();

  const bool presentation = form.mode == FormMode::presentation;
  const bool readOnly = !presentation || form.recordMode == RecordMode::view;
  const auto& configs = context_.uiConfigs ? context_.uiConfigs->state() : UiConfigsState{};
  ds::DataViewTableRowPtr row = presentation && form.currentRecord ? form.currentRecord->rootTableRow() : nullptr;
  const bool locked = context_.locked();
  std::vector<Gtk::Widget*> built;
  for (const auto& column : columns) {
    auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    FormColumnLabel::Changed changed;
    if (!context_.locked() && context_.uiConfigs) {
      std::weak_ptr<UiConfigsBloc> store = context_.uiConfigs;
      changed = [store, tableId = state.tableId(), columnId = column->id, name = column->name](const std::string& text) {
        if (auto live = store.lock()) live->add<UpdateTableColumnLabel>(tableId, columnId, text, name);
      };
    }
    std::function<void()> started;
    if (context_.workingArea) {
      std::weak_ptr<WorkingAreaBloc> area = context_.workingArea;
      started = [area, pathId = state.pathId()] {
        if (auto live = area.lock()) live->add<SelectEntry>(pathId);
      };
    }
    auto* label = Gtk::make_managed<FormColumnLabel>(
        configs.getColumnLabel(state.tableId(), column->id).value_or(column->name), !column->isNullable,
        std::move(changed), std::move(started));
    const auto headers = configs.getHeadersConfig(state.tableId());
    label->setLook(headers);
    label->set_name("dm_entry_label:" + column->id.toString());
    // The label row: the label at the top (or nothing when labels are at the side), then the entry's handle while
    // the layout may change; max(40, 1.5 x the label size) high, 1.5 x while locked.
    auto* labelRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    labelRow->set_name("dm_entry_label_row:" + column->id.toString());
    const double lineHeight = 1.5 * headers.fontSize;
    labelRow->set_size_request(-1, static_cast<int>(std::lround(locked ? lineHeight : std::max(40.0, lineHeight))));
    entry->pack_start(*labelRow, false, false);
    // Labels at the side: the label, at most half the entry's width, then the value beside it.
    Gtk::Box* fieldRow = entry;
    if (headers.headersPosition == HeaderPosition::side) {
      fieldRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      fieldRow->set_name("dm_entry_side:" + column->id.toString());
      label->set_hexpand(false);
      label->label().set_hexpand(false);
      // The whole text's width, as its look draws it (the label itself shrinks to any width).
      auto measured = label->label().create_pango_layout(label->label().get_text());
      auto attributes = label->label().get_attributes();
      measured->set_attributes(attributes);
      int textWidth = 0, textHeight = 0;
      measured->get_pixel_size(textWidth, textHeight);
      label->set_size_request(std::min(textWidth + 2, entryWidth(configs, state.tableId(), column->id) / 2), -1);
      fieldRow->pack_start(*label, false, false);
      labelRow->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
      entry->pack_start(*fieldRow, false, false);
    } else {
      label->set_valign(Gtk::ALIGN_CENTER);
      labelRow->pack_start(*label, true, true);
    }
    if (!locked) {
      auto* handle = formDragIndicator(("dm_entry_drag:" + column->id.toString()).c_str());
      handle->set_valign(Gtk::ALIGN_CENTER);
      // The press stays with the entries' list: the frame around them would claim it for a click.
      handle->signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
      labelRow->pack_end(*handle, false, false);
    }
    labels_.push_back(label);
    FormValueInput* field = nullptr;
    FormMultiValueEntry* values = nullptr;
    ds::DataViewCellPtr cell = row ? cellOfColumn(*row, column->id) : nullptr;
    const auto type = column->type.columnType;
    const bool multiValued = column->isMultiValue() && type != ColumnType::singleSelect &&
                             type != ColumnType::multiSelect && type != ColumnType::tsid &&
                             type != ColumnType::dynamic && type != ColumnType::exclusiveSelect;
    // The cell's inputs: one per value for a multi-valued column, else one.
    std::shared_ptr<CellBloc> bloc;
    FormInputArgs args;
    if (cell) {
      bloc = CellBloc::presentation(cell, state.pathId(), context_.form->records());
      args.context = context_;
      args.cell = bloc;
      args.column = column;
      args.readOnly = readOnly;
      args.mandatory = !column->isNullable;
      args.width = entryWidth(configs, state.tableId(), column->id);
      args.height = std::max(32, static_cast<int>(configs.getCellsConfig(state.tableId()).linesHeight));
      args.errors = errors_;
      args.textLook = configs.getCellsConfig(state.tableId());
    }
    if (cell && multiValued) {
      values = Gtk::make_managed<FormMultiValueEntry>(std::move(args));
      cells_.push_back(bloc);
      fieldRow->pack_start(*values, false, false);
    } else if (cell) {
      field = makeFormValueInput(std::move(args));
      if (field) {
        cells_.push_back(bloc);
        fieldRow->pack_start(*field, false, false);
      } else {
        bloc->close().ignore();
      }
    }
    if (!presentation) {
      // Laid out, an entry tells its column's type, in the place its value takes.
      auto* description = Gtk::make_managed<Gtk::Label>(columnTypeDescription(*column, context_.portuguese()));
      description->set_xalign(0);
      description->set_ellipsize(Pango::ELLIPSIZE_END);
      description->get_style_context()->add_class("dim-label");
      description->set_name("dm_entry_type:" + column->id.toString());
      fieldRow->pack_start(*description, false, false);
    } else if (!field && !values) {
      // Identifier and formula columns have no input: their value shows as text.
      auto* value = Gtk::make_managed<Gtk::Label>(cell ? recordCellDisplay(*column, cell, context_.locale).text : "");
      value->set_xalign(0);
      fieldRow->pack_start(*value, false, false);
    }
    fields_.push_back(field);
    multiEntries_.push_back(values);
    entry->set_size_request(240, -1);
    built.push_back(entry);
  }
  // The entries in a list they are dragged in by their handles; a drop moves the column in the table's order.
  std::vector<Tsid> ids;
  for (const auto& c : columns) ids.push_back(c->id);
  std::weak_ptr<bool> alive = alive_;
  entries_ = Gtk::make_managed<core::ReorderableListView>(
      Gtk::ORIENTATION_VERTICAL, 12, [this, alive, ids](int from, int before) {
        // Not from inside the list's own drag: the new order builds the list again.
        Glib::signal_idle().connect_once([this, alive, ids, from, before] {
          if (auto live = alive.lock(); live && *live) dropEntry(ids, from, before);
        });
      });
  entries_->set_name("dm_data_row_entries");
  entries_->setDragStartTest(
      [this](int, Gtk::Widget& entry, double x, double y) { return !context_.locked() && onFormDragHandle(entry, x, y); });
  entries_->rebuild(static_cast<int>(built.size()), [&built](int i) { return built[static_cast<std::size_t>(i)]; });
  pack_start(*entries_, false, false);
  show_all();
}

void FormDataRowView::dropEntry(const std::vector<Tsid>& ids, int from, int before) {
  if (context_.locked() || from < 0 || from >= static_cast<int>(ids.size())) return;
  // The list counts the dragged entry's own place: past it, one less.
  const int to = std::clamp(before > from ? before - 1 : before, 0, static_cast<int>(ids.size()) - 1);
  if (to == from) return;
  table_->add<table::ReorderColumn>(ids[static_cast<std::size_t>(from)], from, to, ids);
}

}  // namespace veltra::document_manager
