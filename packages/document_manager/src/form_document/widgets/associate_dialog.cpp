#include "veltra/document_manager/form_document/widgets/associate_dialog.h"

#include <set>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kAssociateSearchIcon = 0xE8B6;

std::shared_ptr<NewRecord> associateRecordOf(const FormViewContext& context) {
  auto record = std::dynamic_pointer_cast<NewRecord>(context.form->state().currentRecord);
  if (!record) throw platform::async::StateError("No record is being created or edited");
  return record;
}

}  // namespace

AssociateChanges associateChanges(const rsd::Rows& selected, const rsd::Rows& initial) {
  std::set<std::string> before, after;
  for (const auto& row : initial) before.insert(row->rowId());
  for (const auto& row : selected) after.insert(row->rowId());
  AssociateChanges changes;
  std::set<std::string> seen;
  for (const auto& row : selected) {
    if (before.count(row->rowId()) || !seen.insert(row->rowId()).second) continue;
    if (auto tableRow = std::dynamic_pointer_cast<ds::DataViewTableRow>(row)) changes.rowsToLink.push_back(tableRow);
  }
  seen.clear();
  for (const auto& row : initial) {
    if (after.count(row->rowId()) || !seen.insert(row->rowId()).second) continue;
    if (auto tableRow = std::dynamic_pointer_cast<ds::DataViewTableRow>(row)) changes.rowsToUnlink.push_back(tableRow);
  }
  return changes;
}

std::string associateTableName(const TableState& state) {
  return state.path.path.table ? state.path.path.table->name() : std::string();
}

std::string associateSubtitle(const std::string& tableName, bool portuguese) {
  return std::string(portuguese ? "Escolher" : "Choose") + " " + tableName;
}

bool offersAssociation(const TableState& table, const FormState& form) {
  return form.mode == FormMode::presentation && table.isPresentation() && table.unselectedParentTableNames.empty() &&
         table.mode == TableElementMode::associateAndInsert &&
         (form.recordMode == RecordMode::edit || form.recordMode == RecordMode::newRecord);
}

RecordSelectionDialogOptions associateDialogOptions(const FormViewContext& context,
                                                    const std::shared_ptr<TableBloc>& table) {
  const TableState& state = table->state();
  if (!state.isPresentation()) throw platform::async::StateError("The table is not presented");
  auto record = associateRecordOf(context);
  const auto dataView = context.form->state().dataView;
  const std::string name = associateTableName(state);
  RecordSelectionDialogOptions options;
  options.title = name;
  options.subtitle = associateSubtitle(name, context.portuguese());
  if (state.path.path.table) {
    for (const auto& column : state.path.path.table->columns())
      if (column->isActive) options.columns.push_back(column);
  }
  options.singleSelection = state.singleRow;
  std::set<std::string> initial;
  for (const auto& row : record->getLinkedRows(state.pathId()))
    if (initial.insert(row->rowId()).second) options.initialSelection.push_back(row);
  if (dataView) {
    options.filterExpressionBuilder = dataView->getFilterExpressionBuilder();
    options.dataViewEvents = dataView->watch();
  }
  // The record that was being written when the dialog opened answers, even if the form moved on meanwhile.
  std::weak_ptr<NewRecord> weakRecord = record;
  const Tsid tableId = state.tableId();
  options.fetchRows = [weakRecord, tableId](rsd::FilterExpressionPtr filter) -> Future<rsd::Rows> {
    auto shown = weakRecord.lock();
    if (!shown) return Future<rsd::Rows>::failWith(platform::async::StateError("The record is no longer written"));
    return shown->getTableRows(tableId, std::move(filter)).then([](std::vector<ds::DataViewTableRowPtr> rows) {
      return rsd::Rows(rows.begin(), rows.end());
    });
  };
  std::weak_ptr<TableBloc> weakTable = table;
  options.onApply = [weakTable](rsd::Rows selected, rsd::Rows initialRows) -> Future<void> {
    auto changes = associateChanges(selected, initialRows);
    if (auto target = weakTable.lock(); target && !target->isClosed()) {
      target->add<table::LinkDataTableRows>(std::move(changes.rowsToLink), std::move(changes.rowsToUnlink));
    }
    return Future<void>::value();
  };
  options.locale = context.locale;
  return options;
}

RecordSelectionDialog* showAssociateDialog(Gtk::Widget& context, const FormViewContext& form,
                                           const std::shared_ptr<TableBloc>& table) {
  if (!table || !offersAssociation(table->state(), form.form->state())) return nullptr;
  RecordSelectionDialogOptions options;
  try {
    options = associateDialogOptions(form, table);
  } catch (const platform::async::StateError&) {
    return nullptr;
  }
  if (!context.get_toplevel() || !context.get_toplevel()->get_is_toplevel()) return nullptr;
  return &RecordSelectionDialog::open(context, std::move(options));
}

AssociateButton::AssociateButton(FormViewContext context, std::shared_ptr<TableBloc> table)
    : context_(std::move(context)), table_(std::move(table)) {
  set_name("dm_form_table_associate");
  set_relief(Gtk::RELIEF_NONE);
  set_halign(Gtk::ALIGN_START);
  const auto& colors = core::mainTheme().colorScheme;
  row_.set_margin_start(8);
  row_.pack_start(*Gtk::make_managed<core::IconLabel>(kAssociateSearchIcon, 18, colors.primary), false, false);
  text_.set_text(context_.portuguese() ? "Pesquisar" : "Search");
  text_.get_style_context()->add_class("label-large");
  text_.override_color(Gdk::RGBA(core::cssColor(colors.primary)));
  row_.pack_start(text_, false, false);
  add(row_);
  show_all();
  std::weak_ptr<bool> alive = alive_;
  signal_clicked().connect([this, alive] {
    dialog_ = showAssociateDialog(*this, context_, table_);
    if (!dialog_) return;
    dialog_->result().then([this, alive](std::optional<rsd::Rows>) {
      if (alive.lock()) dialog_ = nullptr;
    }).ignore();
  });
}

AssociateButton::~AssociateButton() { *alive_ = false; }

}  // namespace veltra::document_manager
