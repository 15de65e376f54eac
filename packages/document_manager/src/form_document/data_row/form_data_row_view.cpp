#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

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

FormEntryTextField::FormEntryTextField(FormViewContext context, std::shared_ptr<CellBloc> cell,
                                       ds::DataSourceColumnPtr column, bool readOnly)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
      context_(std::move(context)),
      cell_(std::move(cell)),
      column_(std::move(column)),
      readOnly_(readOnly) {
  key_ = cell_->state().pathId + "/" + column_->id.toString();
  entry_.set_name("dm_entry:" + column_->id.toString());
  entry_.set_placeholder_text(context_.portuguese() ? "Insira um valor" : "Insert value");
  entry_.set_editable(!readOnly_);
  entry_.set_can_focus(!readOnly_);
  if (auto formatters = persistence::inputFormatters(column_->type.columnType)) {
    auto list = *formatters;
    core::applyInputFormatter(entry_, [list](const std::string& oldText, const std::string& newText) {
      return persistence::applyInputFormatters(list, oldText, newText);
    });
  }
  lastText_ = entryText(cell_->state().presentedValue());
  entry_.set_text(lastText_);
  entry_.signal_activate().connect([this] { commit(); });
  entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    commit();
    return false;
  });
  pack_start(entry_, false, false);
  if (!readOnly_ && !column_->isNullable && context_.validation) {
    context_.validation->add(key_, [this] { return validate(); });
  }
  cellStates_ = cell_->stream().listen([this](CellState s) { follow(s); });
}

FormEntryTextField::~FormEntryTextField() {
  cellStates_.cancel().ignore();
  if (context_.validation) context_.validation->remove(key_);
}

bool FormEntryTextField::validate() {
  error_ = !column_->isNullable && entry_.get_text().empty();
  if (error_) {
    entry_.get_style_context()->add_class("error");
  } else {
    entry_.get_style_context()->remove_class("error");
  }
  return !error_;
}

void FormEntryTextField::commit() {
  if (readOnly_) return;
  const std::string text = entry_.get_text();
  if (!column_->isNullable) validate();
  // Only a value that changed is written.
  if (text == lastText_) return;
  lastText_ = text;
  cell_->add<UpdateTransientValue>(parseEntryText(column_->type.columnType, text));
}

void FormEntryTextField::follow(const CellState& state) {
  const std::string text = entryText(state.presentedValue());
  if (text == entry_.get_text() || entry_.has_focus()) return;
  lastText_ = text;
  entry_.set_text(text);
}

// ---- data row ------------------------------------------------------------------------------------------------------

FormDataRowView::FormDataRowView(FormViewContext context, std::shared_ptr<TableBloc> table)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), context_(std::move(context)), table_(std::move(table)) {
  set_name("dm_data_row:" + table_->state().pathId());
  rebuild();
  formStates_ = context_.form->stream().listen([this](FormState) { rebuild(); });
}

FormDataRowView::~FormDataRowView() {
  formStates_.cancel().ignore();
  for (Gtk::Widget* child : get_children()) {
    remove(*child);
    delete child;
  }
  for (auto& cell : cells_) cell->close().ignore();
}

FormEntryTextField* FormDataRowView::textField(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[static_cast<std::size_t>(column)] : nullptr;
}

Gtk::Label* FormDataRowView::label(int column) const {
  return column >= 0 && column < static_cast<int>(labels_.size()) ? labels_[static_cast<std::size_t>(column)] : nullptr;
}

void FormDataRowView::rebuild() {
  const FormState& form = context_.form->state();
  const TableState& state = table_->state();
  const std::string key = std::to_string(static_cast<int>(form.mode)) + "|" +
                          std::to_string(static_cast<int>(form.recordMode)) + "|" + std::to_string(form.recordVersion) +
                          "|" + (form.currentRecord ? form.currentRecord->recordKey() : std::string());
  if (key == shownKey_) return;
  shownKey_ = key;
  for (Gtk::Widget* child : get_children()) {
    remove(*child);
    delete child;
  }
  for (auto& cell : cells_) cell->close().ignore();
  cells_.clear();
  labels_.clear();
  fields_.clear();

  std::vector<ds::DataSourceColumnPtr> columns = state.columns;
  if (!state.columnsIndexes.empty()) {
    std::stable_sort(columns.begin(), columns.end(), [&](const auto& a, const auto& b) {
      const auto* ia = state.columnsIndexes.find(a->id);
      const auto* ib = state.columnsIndexes.find(b->id);
      return (ia ? *ia : 0) < (ib ? *ib : 0);
    });
  }
  const bool presentation = form.mode == FormMode::presentation;
  const bool readOnly = !presentation || form.recordMode == RecordMode::view;
  const auto& configs = context_.uiConfigs ? context_.uiConfigs->state() : UiConfigsState{};
  ds::DataViewTableRowPtr row = presentation && form.currentRecord ? form.currentRecord->rootTableRow() : nullptr;
  for (const auto& column : columns) {
    auto* entry = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4);
    std::string text = configs.getColumnLabel(state.tableId(), column->id).value_or(column->name);
    if (!column->isNullable) text += " *";
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_name("dm_entry_label:" + column->id.toString());
    entry->pack_start(*label, false, false);
    labels_.push_back(label);
    FormEntryTextField* field = nullptr;
    ds::DataViewCellPtr cell = row ? cellOfColumn(*row, column->id) : nullptr;
    if (cell && takesTextInput(column->type.columnType)) {
      auto bloc = CellBloc::presentation(cell, state.pathId(), context_.form->records());
      cells_.push_back(bloc);
      field = Gtk::make_managed<FormEntryTextField>(context_, bloc, column, readOnly);
      entry->pack_start(*field, false, false);
    } else {
      // The kinds of input still to come show the value as text.
      auto* value = Gtk::make_managed<Gtk::Label>(cell ? recordCellDisplay(*column, cell, context_.locale).text : "");
      value->set_xalign(0);
      entry->pack_start(*value, false, false);
    }
    fields_.push_back(field);
    entry->set_size_request(240, -1);
    pack_start(*entry, false, false);
  }
  show_all();
}

}  // namespace veltra::document_manager
