#include "veltra/document_manager/document/record_selection_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <unordered_set>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/persistence/data_sources/events.h"
#include "veltra/persistence/data_sources/filters/filter_inputs.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace cds = persistence::data_sources;
using platform::async::Completer;
using platform::async::Future;
using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

const RecordSelectionTexts& recordSelectionTextsFor(const std::optional<core::Locale>& locale) {
  static const RecordSelectionTexts en{"Choose", "Filters", "Cancel", "Apply", "No data", "Reference", "Error: "};
  static const RecordSelectionTexts pt{"Escolher", "Filtros", "Cancelar", "Aplicar", "Sem dados", "Referência",
                                       "Error: "};
  return documentManagerTextsFor(locale)->localeName == "pt" ? pt : en;
}

namespace {

std::string recordLocaleName(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName == "pt" ? "pt_PT" : "en_GB";
}

std::string optionTexts(const std::vector<cds::MultipleOptionEntry>& options) {
  std::string out;
  for (const auto& option : options) {
    if (!out.empty()) out += ", ";
    out += option.value;
  }
  return out;
}

// A plain value's text: numbers as written, reals with at least one decimal, dates in the chip formats.
std::string plainValueText(const DynamicValue& value, rsd::ColumnType type, const std::optional<core::Locale>& locale) {
  if (value.isNull()) return "";
  if (value.is<std::string>()) return value.get<std::string>();
  if (value.is<std::int64_t>()) return std::to_string(value.get<std::int64_t>());
  if (value.is<double>()) return realText(value.get<double>());
  if (value.is<core::Date>()) {
    const auto& d = value.get<core::Date>();
    if (type == rsd::ColumnType::dateTime) {
      platform::intl::DateFormat format(kFilterChipDateAndTimeFormat, recordLocaleName(locale));
      return format.format(d.toDateTime());
    }
    platform::intl::DateFormat format(kFilterChipDateFormat, recordLocaleName(locale));
    return format.formatFields(d.year, static_cast<int>(d.month), static_cast<int>(d.day));
  }
  if (value.is<core::DateTime>()) {
    platform::intl::DateFormat format(type == rsd::ColumnType::date ? kFilterChipDateFormat : kFilterChipDateAndTimeFormat,
                                      recordLocaleName(locale));
    return format.format(value.get<core::DateTime>());
  }
  if (value.is<platform::tsid::Tsid>()) return value.get<platform::tsid::Tsid>().toString();
  if (value.is<bool>()) return value.get<bool>() ? "true" : "false";
  return "";
}

}  // namespace

rsd::DataViewCellPtr cellOfColumn(rsd::DataViewRow& row, rsd::Tsid columnId) {
  for (auto& cell : row.cells())
    if (cell && cell->columnId() == columnId) return cell;
  return nullptr;
}

RecordCellDisplay recordCellDisplay(const cds::DataSourceColumn& column, const rsd::DataViewCellPtr& cell,
                                    const std::optional<core::Locale>& locale) {
  RecordCellDisplay out;
  const rsd::ColumnType type = column.type.columnType;
  out.isCheck = type == rsd::ColumnType::boolean;
  if (!cell) return out;
  cds::CellValue value = cell->value();
  // A formula column shows its value; its error shows nothing.
  if (auto* virtualResult = std::get_if<std::shared_ptr<const cds::VirtualColumnResult>>(&value)) {
    if (!*virtualResult || (*virtualResult)->isError()) return out;
    value = std::get<cds::VirtualColumnValue>((*virtualResult)->result).value;
  }
  if (auto* options = std::get_if<std::vector<cds::MultipleOptionEntry>>(&value)) {
    switch (type) {
      case rsd::ColumnType::singleSelect:
        if (!options->empty()) out.text = options->front().value;
        return out;
      case rsd::ColumnType::multiSelect:
        out.text = optionTexts(*options);
        return out;
      default:
        return out;
    }
  }
  const auto& plain = std::get<DynamicValue>(value);
  switch (type) {
    case rsd::ColumnType::text:
    case rsd::ColumnType::number:
    case rsd::ColumnType::decimalNumber:
    case rsd::ColumnType::date:
    case rsd::ColumnType::dateTime:
      out.text = plainValueText(plain, type, locale);
      return out;
    case rsd::ColumnType::singleSelect:
    case rsd::ColumnType::multiSelect:
      // Options given as a list of entries' texts.
      if (plain.is<persistence::DynamicList>()) {
        std::string text;
        for (const auto& item : plain.get<persistence::DynamicList>()) {
          auto itemText = plainValueText(item, rsd::ColumnType::text, locale);
          if (itemText.empty()) continue;
          if (!text.empty()) text += ", ";
          text += itemText;
          if (type == rsd::ColumnType::singleSelect) break;
        }
        out.text = text;
      } else {
        out.text = plainValueText(plain, rsd::ColumnType::text, locale);
      }
      return out;
    case rsd::ColumnType::artifactCoordinateId:
      if (!plain.isNull()) out.text = recordSelectionTextsFor(locale).reference;
      return out;
    case rsd::ColumnType::boolean:
      if (plain.is<bool>()) out.checked = plain.get<bool>();
      return out;
    default:
      return out;
  }
}

std::vector<rsd::DataSourceColumnPtr> shownRecordColumns(const std::vector<rsd::DataSourceColumnPtr>& columns) {
  std::vector<rsd::DataSourceColumnPtr> out;
  for (const auto& column : columns)
    if (column && !column->isSystem) out.push_back(column);
  return out;
}

int minimumRecordTableWidth(std::size_t columnCount) {
  return kRecordColumnMinWidth * static_cast<int>(columnCount) + kRecordSelectionCellWidth;
}

// ---- selection -------------------------------------------------------------------------------------------------

RecordSelection::RecordSelection(bool singleSelection, rsd::Rows initial) : single_(singleSelection) {
  for (auto& row : initial)
    if (row && !isSelected(*row)) selected_.push_back(std::move(row));
  if (single_ && selected_.size() > 1) selected_.resize(1);
}

bool RecordSelection::isSelected(const rsd::DataViewRow& row) const {
  const std::string id = row.rowId();
  return std::any_of(selected_.begin(), selected_.end(), [&](const rsd::RowPtr& r) { return r->rowId() == id; });
}

void RecordSelection::rowSelected(bool selected, const rsd::RowPtr& row) {
  if (!row) return;
  const std::string id = row->rowId();
  if (selected) {
    if (single_) selected_.clear();
    if (!isSelected(*row)) selected_.push_back(row);
    return;
  }
  std::erase_if(selected_, [&](const rsd::RowPtr& r) { return r->rowId() == id; });
}

void RecordSelection::selectAll(bool on, const rsd::Rows& loaded) {
  selected_.clear();
  if (!on) return;
  for (const auto& row : loaded)
    if (row && !isSelected(*row)) selected_.push_back(row);
}

bool RecordSelection::allSelected(const rsd::Rows& loaded) const { return selected_.size() == loaded.size(); }

rsd::Rows RecordSelection::sortedForDisplay(const rsd::Rows& loaded) const {
  rsd::Rows out;
  out.reserve(loaded.size());
  std::unordered_set<std::string> chosen;
  for (const auto& row : selected_) chosen.insert(row->rowId());
  for (const auto& row : loaded)
    if (chosen.contains(row->rowId())) out.push_back(row);
  for (const auto& row : loaded)
    if (!chosen.contains(row->rowId())) out.push_back(row);
  return out;
}

bool RecordSelection::hasCondition(rsd::Tsid columnId) const {
  return std::any_of(conditions_.begin(), conditions_.end(),
                     [&](const rsd::ConditionalFilterExpressionPtr& c) { return c->columnId() == columnId; });
}

void RecordSelection::toggleFilter(rsd::Tsid columnId) {
  if (hasCondition(columnId)) {
    std::erase_if(conditions_, [&](const rsd::ConditionalFilterExpressionPtr& c) { return c->columnId() == columnId; });
    pending_.reset();
    return;
  }
  pending_ = columnId;
}

void RecordSelection::setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions) {
  conditions_ = std::move(conditions);
  pending_.reset();
}

rsd::FilterExpressionPtr RecordSelection::filterExpression(const rsd::BaseFilterExpressionBuilder& builder) const {
  if (conditions_.empty()) return nullptr;
  std::vector<rsd::FilterExpressionPtr> parts(conditions_.begin(), conditions_.end());
  return builder.and_(std::move(parts));
}

// ---- rows feed -------------------------------------------------------------------------------------------------

namespace {

bool changesRows(const rsd::DataViewEventPtr& event) {
  return dynamic_cast<const cds::RowsUpdatedDataViewEvent*>(event.get()) ||
         dynamic_cast<const cds::TableDataRowUpdatedDataViewEvent*>(event.get()) ||
         dynamic_cast<const cds::GraphRowUpdatedDataViewEvent*>(event.get());
}

std::string recordFetchErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

Future<void> runRecordFetch(RecordRowsFetch fetch, rsd::FilterExpressionPtr filter,
                            bool first, std::function<void(RecordRowsState)> done) {
  RecordRowsState next;
  try {
    auto pending = fetch(std::move(filter));
    if (first)
      pending = platform::async::withTimeout(std::move(pending), kRecordFirstFetchLimit,
                                             "No rows arrived within 10 seconds");
    auto rows = co_await pending;
    next.kind = RecordRowsState::Kind::loaded;
    next.rows = std::move(rows);
  } catch (...) {
    next.kind = RecordRowsState::Kind::failed;
    next.error = recordFetchErrorText(std::current_exception());
  }
  done(std::move(next));
}

}  // namespace

std::shared_ptr<RecordRowsFeed> RecordRowsFeed::create(RecordRowsFetch fetch,
                                                       std::optional<platform::async::Stream<rsd::DataViewEventPtr>> events,
                                                       std::function<void(const RecordRowsState&)> onState) {
  std::shared_ptr<RecordRowsFeed> feed(new RecordRowsFeed());
  feed->fetch_ = std::move(fetch);
  feed->onState_ = std::move(onState);
  if (events) {
    std::weak_ptr<RecordRowsFeed> weak = feed;
    feed->subscription_ = events->listen(
        [weak](rsd::DataViewEventPtr event) {
          auto self = weak.lock();
          if (!self || self->closed_ || !changesRows(event)) return;
          if (self->running_) {
            self->again_ = true;
            return;
          }
          if (self->firstDone_) self->run(false);
        },
        [](std::exception_ptr) {});
  }
  return feed;
}

RecordRowsFeed::~RecordRowsFeed() {
  if (subscription_) platform::async::unawaited(subscription_.cancel());
}

void RecordRowsFeed::start(rsd::FilterExpressionPtr filter) {
  if (closed_) return;
  ++generation_;
  filter_ = std::move(filter);
  firstDone_ = false;
  again_ = false;
  state_ = RecordRowsState{};
  report();
  run(true);
}

void RecordRowsFeed::close() {
  closed_ = true;
  ++generation_;
  if (subscription_) platform::async::unawaited(subscription_.cancel());
  subscription_ = {};
}

void RecordRowsFeed::run(bool first) {
  running_ = true;
  ++fetches_;
  const std::uint64_t generation = generation_;
  std::weak_ptr<RecordRowsFeed> weak = weak_from_this();
  auto done = [weak, generation, first](RecordRowsState next) {
    auto self = weak.lock();
    // A newer filter, or a closed feed, owns what is shown now.
    if (!self || self->closed_ || generation != self->generation_) return;
    self->running_ = false;
    if (first && next.kind == RecordRowsState::Kind::loaded) self->firstDone_ = true;
    self->state_ = std::move(next);
    self->report();
    if (self->again_ && self->firstDone_) {
      self->again_ = false;
      self->run(false);
    }
  };
  platform::async::unawaited(runRecordFetch(fetch_, filter_, first, std::move(done)));
}

void RecordRowsFeed::report() {
  if (onState_ && !closed_) onState_(state_);
}

// ---- dialog ----------------------------------------------------------------------------------------------------

class RecordSelectionDialogView : public Gtk::Dialog {
 public:
  RecordSelectionDialogView(Gtk::Widget& context, RecordSelectionDialogOptions options);
  ~RecordSelectionDialogView() override;

  RecordSelectionDialog facade{this};
  RecordSelectionDialogOptions options;
  const RecordSelectionTexts& texts;
  std::vector<rsd::DataSourceColumnPtr> columns;
  RecordSelection selection;
  std::shared_ptr<RecordRowsFeed> feed;
  rsd::Rows shown;
  std::shared_ptr<Completer<std::optional<rsd::Rows>>> completer = std::make_shared<Completer<std::optional<rsd::Rows>>>();
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // The table's model: the tick, the row's place in `shown`, then per column its text, or its box and whether
  // the box is undecided.
  Gtk::TreeModelColumnRecord record;
  Gtk::TreeModelColumn<bool> tickColumn;
  Gtk::TreeModelColumn<int> indexColumn;
  std::vector<std::unique_ptr<Gtk::TreeModelColumn<Glib::ustring>>> textColumns;
  std::vector<std::unique_ptr<Gtk::TreeModelColumn<bool>>> checkColumns;
  std::vector<std::unique_ptr<Gtk::TreeModelColumn<bool>>> undecidedColumns;
  Glib::RefPtr<Gtk::ListStore> store;

  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label title;
  Gtk::Label subtitle;
  Gtk::Box filterRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::MenuButton filters;
  Gtk::Box filtersContent{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label filtersLabel;
  Gtk::Label badgeLabel;
  Gtk::Popover filterMenu;
  Gtk::ListBox filterList;
  Gtk::Box panelHolder{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<cds::FiltersPanelView> panel;
  Gtk::Stack stack;
  Gtk::Spinner spinner;
  Gtk::Label message;
  Gtk::ScrolledWindow scroller;
  Gtk::TreeView tree;
  Gtk::CheckButton* allBox = nullptr;
  std::vector<core::IconLabel*> filterIcons;
  Gtk::Label applyError;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancelButton;
  Gtk::Button applyButton;
  bool applying = false;

  void buildTable();
  void showRows(const RecordRowsState& state);
  void refreshTicks();
  void refreshFilters();
  void refreshFilterMenu();
  void restartFeed() { feed->start(selection.filterExpression(*options.filterExpressionBuilder)); }
  void finish(std::optional<rsd::Rows> result);
  void toggleRow(std::size_t row);
  void toggleSelectAll();
  void toggleColumnFilter(std::size_t index);
  void setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions);
  void chooseFilterColumn(rsd::Tsid id);
  void apply();
};

namespace {

std::vector<cds::FilterColumn> filterColumnsOf(const std::vector<rsd::DataSourceColumnPtr>& columns) {
  std::vector<cds::FilterColumn> out;
  for (const auto& c : columns)
    if (cds::isFilterableColumnType(c->type.columnType)) out.push_back({c->id, c->name, c->type.columnType, c->type.options});
  return out;
}

Future<void> applyAndClose(RecordSelectionDialogView* view, std::shared_ptr<bool> alive,
                           std::function<Future<void>(rsd::Rows, rsd::Rows)> onApply, rsd::Rows selected, rsd::Rows initial) {
  std::optional<std::string> failure;
  try {
    auto pending = onApply(selected, std::move(initial));
    co_await pending;
  } catch (...) {
    failure = recordFetchErrorText(std::current_exception());
  }
  if (!*alive) co_return;
  view->applying = false;
  if (failure) {
    view->applyError.set_text(view->texts.errorPrefix + *failure);
    view->applyError.show();
    view->applyButton.set_sensitive(true);
    view->cancelButton.set_sensitive(true);
    co_return;
  }
  view->finish(std::move(selected));
}

}  // namespace

RecordSelectionDialogView::RecordSelectionDialogView(Gtk::Widget& context, RecordSelectionDialogOptions opts)
    : options(std::move(opts)),
      texts(recordSelectionTextsFor(options.locale)),
      columns(shownRecordColumns(options.columns)),
      selection(options.singleSelection, options.initialSelection) {
  if (!options.filterExpressionBuilder) throw std::invalid_argument("A record selection needs a filter builder");
  if (!options.fetchRows) throw std::invalid_argument("A record selection needs a way to fetch rows");
  set_title(options.title);
  get_style_context()->add_class("record-selection-dialog");
  int width = 1145, height = 800;
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel())) {
    width = std::min(width, std::max(400, top->get_width() - 48));
    height = std::min(height, std::max(320, top->get_height() - 48));
  }
  set_default_size(width, height);
  platform::ui::presentModalDialog(*this, &context);
  connectHandler(signal_delete_event(), [this](GdkEventAny*) {
    finish(std::nullopt);
    return true;
  });
  // A tap outside answers nothing, as Cancel does, except while Apply is under way.
  core::closeOnTapOutside(*this);
  connectHandler(signal_response(), [this](int) {
    if (!applying) finish(std::nullopt);
  });

  auto* shortcuts = Gtk::manage(new core::AppDialogShortcuts([this] { apply(); }, {}, [this] { finish(std::nullopt); },
                                                             [c = completer] { return !c->isCompleted(); }));
  column.set_margin_start(24);
  column.set_margin_end(24);
  column.set_margin_top(24);
  column.set_margin_bottom(24);

  title.set_text(options.title);
  title.get_style_context()->add_class("title-large");
  title.set_halign(Gtk::ALIGN_START);
  subtitle.set_text(options.subtitle);
  subtitle.set_name("dm_record_selection_subtitle");
  subtitle.get_style_context()->add_class("title-medium");
  subtitle.get_style_context()->add_class("muted");
  subtitle.set_halign(Gtk::ALIGN_START);
  column.pack_start(title, Gtk::PACK_SHRINK);
  column.pack_start(subtitle, Gtk::PACK_SHRINK);
  column.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  // The filter button: its menu offers the filterable columns without a condition.
  filtersLabel.set_text(texts.filters);
  badgeLabel.get_style_context()->add_class("badge");
  filtersContent.pack_start(*Gtk::manage(new core::IconLabel(core::icons::filter, 18)), Gtk::PACK_SHRINK);
  filtersContent.pack_start(filtersLabel, Gtk::PACK_SHRINK);
  filtersContent.pack_start(badgeLabel, Gtk::PACK_SHRINK);
  filters.add(filtersContent);
  filters.set_name("dm_record_selection_filters");
  filters.get_style_context()->add_class("tonal-button");
  filterList.set_selection_mode(Gtk::SELECTION_NONE);
  filterList.set_activate_on_single_click(true);
  filterMenu.add(filterList);
  for (const char* cssClass : {"menu", "document-menu"}) filterMenu.get_style_context()->add_class(cssClass);
  filters.set_popover(filterMenu);
  connectHandler(filterList.signal_row_activated(), [this](Gtk::ListBoxRow* row) {
    auto offered = filterColumnsOf(columns);
    std::erase_if(offered, [&](const cds::FilterColumn& c) { return selection.hasCondition(c.id); });
    const int index = row ? row->get_index() : -1;
    if (index < 0 || index >= static_cast<int>(offered.size())) return;
    filterMenu.popdown();
    chooseFilterColumn(offered[static_cast<std::size_t>(index)].id);
  });
  filterRow.set_halign(Gtk::ALIGN_END);
  filterRow.pack_end(filters, Gtk::PACK_SHRINK);
  column.pack_start(filterRow, Gtk::PACK_SHRINK);

  cds::FiltersPanelState::Params params;
  params.columns = filterColumnsOf(columns);
  params.filters = std::make_shared<const cds::FiltersPanelState::List>();
  panel = std::make_unique<cds::FiltersPanelView>(params, cds::lookupPersistenceModuleLocalizations(
                                                              core::Locale(documentManagerTextsFor(options.locale)->localeName)));
  panelHolder.pack_start(*panel, Gtk::PACK_SHRINK);
  panelHolder.set_no_show_all(true);
  column.pack_start(panelHolder, Gtk::PACK_SHRINK);

  buildTable();
  spinner.set_halign(Gtk::ALIGN_CENTER);
  spinner.set_valign(Gtk::ALIGN_CENTER);
  spinner.set_size_request(32, 32);
  message.set_halign(Gtk::ALIGN_CENTER);
  message.set_valign(Gtk::ALIGN_CENTER);
  message.set_line_wrap(true);
  message.set_name("dm_record_selection_message");
  scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller.add(tree);
  stack.add(spinner, "loading");
  stack.add(message, "message");
  stack.add(scroller, "table");
  column.pack_start(stack, Gtk::PACK_EXPAND_WIDGET);

  applyError.get_style_context()->add_class("error");
  applyError.set_halign(Gtk::ALIGN_END);
  applyError.set_no_show_all(true);
  column.pack_start(applyError, Gtk::PACK_SHRINK);
  cancelButton.set_label(texts.cancel);
  cancelButton.set_name("dm_record_selection_cancel");
  cancelButton.get_style_context()->add_class("text-button");
  applyButton.set_label(texts.apply);
  applyButton.set_name("dm_record_selection_apply");
  applyButton.get_style_context()->add_class("primary-button");
  connectHandler(cancelButton.signal_clicked(), [this] { finish(std::nullopt); });
  connectHandler(applyButton.signal_clicked(), [this] { apply(); });
  buttons.set_halign(Gtk::ALIGN_END);
  buttons.pack_start(cancelButton, Gtk::PACK_SHRINK);
  buttons.pack_start(applyButton, Gtk::PACK_SHRINK);
  column.pack_start(buttons, Gtk::PACK_SHRINK);

  shortcuts->add(column);
  get_content_area()->pack_start(*shortcuts, true, true);
  show_all();
  refreshFilters();

  std::weak_ptr<bool> weakAlive = alive;
  feed = RecordRowsFeed::create(options.fetchRows, options.dataViewEvents, [this, weakAlive](const RecordRowsState& state) {
    if (auto live = weakAlive.lock(); live && *live) showRows(state);
  });
  restartFeed();
  tree.grab_focus();
}

RecordSelectionDialogView::~RecordSelectionDialogView() {
  *alive = false;
  if (feed) feed->close();
}

void RecordSelectionDialogView::buildTable() {
  record.add(tickColumn);
  record.add(indexColumn);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    textColumns.push_back(std::make_unique<Gtk::TreeModelColumn<Glib::ustring>>());
    checkColumns.push_back(std::make_unique<Gtk::TreeModelColumn<bool>>());
    undecidedColumns.push_back(std::make_unique<Gtk::TreeModelColumn<bool>>());
    record.add(*textColumns.back());
    record.add(*checkColumns.back());
    record.add(*undecidedColumns.back());
  }
  store = Gtk::ListStore::create(record);
  tree.set_model(store);
  tree.set_name("dm_record_selection_table");
  tree.set_enable_search(false);
  tree.set_headers_visible(true);
  tree.set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_HORIZONTAL);
  tree.get_selection()->set_mode(Gtk::SELECTION_NONE);

  // The selection column: radios for one row, boxes with a select-all box in the header otherwise.
  auto* tickRenderer = Gtk::manage(new Gtk::CellRendererToggle());
  tickRenderer->set_radio(selection.singleSelection());
  tickRenderer->set_activatable(false);
  tickRenderer->set_property("height", 56);
  auto* tickView = Gtk::manage(new Gtk::TreeViewColumn());
  tickView->pack_start(*tickRenderer, false);
  tickView->add_attribute(tickRenderer->property_active(), tickColumn);
  tickView->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  tickView->set_fixed_width(kRecordSelectionCellWidth);
  if (!selection.singleSelection()) {
    allBox = Gtk::manage(new Gtk::CheckButton());
    allBox->set_name("dm_record_selection_all");
    allBox->show();
    tickView->set_widget(*allBox);
    tickView->set_clickable(true);
    connectHandler(tickView->signal_clicked(), [this] { toggleSelectAll(); });
  }
  tree.append_column(*tickView);

  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* name = Gtk::manage(new Gtk::Label(columns[i]->name));
    name->get_style_context()->add_class("title-medium");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* icon = Gtk::manage(new core::IconLabel(core::icons::filter, 18));
    // An active filter: the filled glyph on the secondary container.
    core::addWidgetCss(*icon, "label.filter-active { background-color: " +
                                  core::cssColor(core::mainTheme().colorScheme.secondaryContainer) +
                                  "; border-radius: 4px; }");
    filterIcons.push_back(icon);
    header->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    header->pack_end(*icon, Gtk::PACK_SHRINK);
    header->show_all();
    auto* view = Gtk::manage(new Gtk::TreeViewColumn());
    view->set_widget(*header);
    view->set_clickable(true);
    view->set_resizable(true);
    view->set_expand(true);
    view->set_min_width(kRecordColumnMinWidth);
    view->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    view->set_fixed_width(kRecordColumnMinWidth);
    if (columns[i]->type.columnType == rsd::ColumnType::boolean) {
      auto* box = Gtk::manage(new Gtk::CellRendererToggle());
      box->set_activatable(false);
      box->set_alignment(0.0f, 0.5f);
      view->pack_start(*box, false);
      view->add_attribute(box->property_active(), *checkColumns[i]);
      view->add_attribute(box->property_inconsistent(), *undecidedColumns[i]);
    } else {
      auto* text = Gtk::manage(new Gtk::CellRendererText());
      text->property_ellipsize() = Pango::ELLIPSIZE_END;
      text->set_property("height", 56);
      view->pack_start(*text, true);
      view->add_attribute(text->property_text(), *textColumns[i]);
    }
    connectHandler(view->signal_clicked(), [this, i] { toggleColumnFilter(i); });
    tree.append_column(*view);
  }
  tree.set_size_request(minimumRecordTableWidth(columns.size()), -1);
  // The header row is as high as the rows under it.
  for (auto* column : tree.get_columns())
    if (auto* button = column->get_button())
      core::addWidgetCss(*button, "button { min-height: 56px; padding-top: 0; padding-bottom: 0; }");

  // A press anywhere on a row flips it; the keyboard: Space flips the cursor row, Enter applies.
  tree.add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(
      tree.signal_button_press_event(),
      [this](GdkEventButton* e) {
        if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
        auto bin = tree.get_bin_window();
        if (!bin || e->window != bin->gobj()) return false;
        Gtk::TreeModel::Path path;
        Gtk::TreeViewColumn* at = nullptr;
        int cx = 0, cy = 0;
        if (!tree.get_path_at_pos(static_cast<int>(e->x), static_cast<int>(e->y), path, at, cx, cy)) return false;
        tree.grab_focus();
        tree.set_cursor(path);
        toggleRow(static_cast<std::size_t>(path[0]));
        return true;
      },
      false);
  connectHandler(
      tree.signal_key_press_event(),
      [this](GdkEventKey* e) {
        if (e->keyval == GDK_KEY_space) {
          Gtk::TreeModel::Path path;
          Gtk::TreeViewColumn* at = nullptr;
          tree.get_cursor(path, at);
          if (!path.empty()) toggleRow(static_cast<std::size_t>(path[0]));
          return true;
        }
        if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) {
          apply();
          return true;
        }
        return false;
      },
      false);
}

void RecordSelectionDialogView::showRows(const RecordRowsState& state) {
  switch (state.kind) {
    case RecordRowsState::Kind::loading:
      spinner.start();
      stack.set_visible_child("loading");
      return;
    case RecordRowsState::Kind::failed:
      spinner.stop();
      message.get_style_context()->remove_class("muted");
      message.set_text(texts.errorPrefix + state.error);
      stack.set_visible_child("message");
      refreshTicks();
      return;
    case RecordRowsState::Kind::loaded:
      break;
  }
  spinner.stop();
  shown = selection.sortedForDisplay(state.rows);
  // Filled while detached, so the view lays out once.
  tree.unset_model();
  store->clear();
  for (std::size_t r = 0; r < shown.size(); ++r) {
    auto row = *store->append();
    row[tickColumn] = selection.isSelected(*shown[r]);
    row[indexColumn] = static_cast<int>(r);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      auto display = recordCellDisplay(*columns[c], cellOfColumn(*shown[r], columns[c]->id), options.locale);
      if (display.isCheck) {
        row[*checkColumns[c]] = display.checked.value_or(false);
        row[*undecidedColumns[c]] = !display.checked.has_value();
      } else {
        row[*textColumns[c]] = display.text;
      }
    }
  }
  tree.set_model(store);
  // Taking the model away drops the keyboard focus; Enter and Space must still reach the table.
  if (!get_focus() || get_focus() == &tree) tree.grab_focus();
  if (shown.empty()) {
    message.get_style_context()->add_class("muted");
    message.set_text(texts.noData);
    stack.set_visible_child("message");
  } else {
    stack.set_visible_child("table");
  }
  refreshTicks();
}

void RecordSelectionDialogView::refreshTicks() {
  for (auto& row : store->children()) {
    const int index = row[indexColumn];
    if (index >= 0 && static_cast<std::size_t>(index) < shown.size()) {
      const bool ticked = selection.isSelected(*shown[static_cast<std::size_t>(index)]);
      if (row[tickColumn] != ticked) row[tickColumn] = ticked;
    }
  }
  if (allBox) {
    const auto& loaded = feed ? feed->state().rows : shown;
    const bool all = !loaded.empty() && selection.allSelected(loaded);
    // Only whether every loaded row is selected: a partial selection shows an empty box, not the dash.
    allBox->set_active(all);
    allBox->set_inconsistent(false);
  }
}

void RecordSelectionDialogView::refreshFilters() {
  const auto count = selection.conditions().size();
  badgeLabel.set_text(count ? std::to_string(count) : "");
  badgeLabel.set_visible(count > 0);
  const auto& scheme = core::mainTheme().colorScheme;
  for (std::size_t i = 0; i < columns.size() && i < filterIcons.size(); ++i) {
    const bool active = selection.hasCondition(columns[i]->id);
    filterIcons[i]->setIcon(active ? core::IconData{core::icons::filter, core::kFilledSymbolsFont, std::nullopt}
                                   : core::outlinedIcon(core::icons::filter));
    filterIcons[i]->setColor(active ? scheme.primary : scheme.onSurfaceVariantOrOnSurface());
    auto style = filterIcons[i]->get_style_context();
    if (active)
      style->add_class("filter-active");
    else
      style->remove_class("filter-active");
  }
  refreshFilterMenu();
  cds::FiltersPanelState::Params params;
  params.columns = filterColumnsOf(columns);
  params.filters = std::make_shared<const cds::FiltersPanelState::List>(selection.conditions());
  params.newFilterColumnId = selection.pendingColumn();
  std::weak_ptr<bool> weakAlive = alive;
  params.onFiltersChanged = [this, weakAlive](const cds::FiltersPanelState::List& list) {
    // After the panel is done with its own update.
    auto copy = list;
    onIdleOnce([this, weakAlive, copy] {
      if (auto live = weakAlive.lock(); live && *live) setConditions(copy);
    });
  };
  panel->update(std::move(params));
  const bool showPanel = count > 0 || selection.pendingColumn().has_value();
  panelHolder.set_visible(showPanel);
  if (showPanel) panel->show();
}

void RecordSelectionDialogView::refreshFilterMenu() {
  for (auto* child : filterList.get_children()) {
    filterList.remove(*child);
    delete child;
  }
  for (const auto& c : filterColumnsOf(columns)) {
    if (selection.hasCondition(c.id)) continue;
    auto* label = Gtk::manage(new Gtk::Label(c.name));
    label->set_halign(Gtk::ALIGN_START);
    label->set_margin_start(12);
    label->set_margin_end(12);
    label->set_margin_top(8);
    label->set_margin_bottom(8);
    auto* row = new Gtk::ListBoxRow();
    row->set_name("dm_record_selection_filter_column:" + c.id.toString());
    row->add(*label);
    filterList.append(*row);
  }
  filterList.show_all();
}

void RecordSelectionDialogView::finish(std::optional<rsd::Rows> result) {
  if (completer->isCompleted()) return;
  completer->complete(std::move(result));
  feed->close();
  hide();
  onIdleOnce([this] { delete this; });
}

void RecordSelectionDialogView::toggleRow(std::size_t index) {
  if (index >= shown.size() || applying) return;
  const auto& row = shown[index];
  selection.rowSelected(!selection.isSelected(*row), row);
  refreshTicks();
}

void RecordSelectionDialogView::toggleSelectAll() {
  if (selection.singleSelection() || applying) return;
  const auto& loaded = feed->state().rows;
  selection.selectAll(!(!loaded.empty() && selection.allSelected(loaded)), loaded);
  refreshTicks();
}

void RecordSelectionDialogView::toggleColumnFilter(std::size_t index) {
  if (index >= columns.size()) return;
  const rsd::Tsid id = columns[index]->id;
  if (!cds::isFilterableColumnType(columns[index]->type.columnType)) return;
  const bool had = selection.hasCondition(id);
  selection.toggleFilter(id);
  refreshFilters();
  if (had) restartFeed();
}

void RecordSelectionDialogView::setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions) {
  selection.setConditions(std::move(conditions));
  refreshFilters();
  restartFeed();
}

void RecordSelectionDialogView::chooseFilterColumn(rsd::Tsid id) {
  selection.choosePendingColumn(id);
  refreshFilters();
}

void RecordSelectionDialogView::apply() {
  if (completer->isCompleted() || applying) return;
  if (!options.onApply) {
    finish(selection.selected());
    return;
  }
  applying = true;
  applyError.hide();
  applyButton.set_sensitive(false);
  cancelButton.set_sensitive(false);
  platform::async::unawaited(
      applyAndClose(this, alive, options.onApply, selection.selected(), options.initialSelection));
}

// ---- facade ----------------------------------------------------------------------------------------------------

RecordSelectionDialog& RecordSelectionDialog::open(Gtk::Widget& context, RecordSelectionDialogOptions options) {
  auto* view = new RecordSelectionDialogView(context, std::move(options));
  return view->facade;
}

Future<std::optional<rsd::Rows>> RecordSelectionDialog::result() const { return view_->completer->future(); }
const RecordSelection& RecordSelectionDialog::selection() const { return view_->selection; }
const RecordRowsState& RecordSelectionDialog::rowsState() const { return view_->feed->state(); }
const rsd::Rows& RecordSelectionDialog::shownRows() const { return view_->shown; }
Gtk::Widget& RecordSelectionDialog::window() { return *view_; }
Gtk::TreeView& RecordSelectionDialog::table() { return view_->tree; }
Gtk::Button& RecordSelectionDialog::applyButton() { return view_->applyButton; }
Gtk::Button& RecordSelectionDialog::cancelButton() { return view_->cancelButton; }
Gtk::MenuButton& RecordSelectionDialog::filtersButton() { return view_->filters; }
Gtk::CheckButton* RecordSelectionDialog::selectAllBox() { return view_->allBox; }
Gtk::Stack& RecordSelectionDialog::body() { return view_->stack; }

std::string RecordSelectionDialog::bodyMessage() const {
  return view_->stack.get_visible_child_name() == "message" ? std::string(view_->message.get_text()) : std::string();
}

std::string RecordSelectionDialog::cellText(std::size_t row, std::size_t column) const {
  auto children = view_->store->children();
  if (row >= children.size() || column >= view_->columns.size()) return "";
  auto it = children[static_cast<unsigned>(row)];
  if (view_->columns[column]->type.columnType == rsd::ColumnType::boolean) {
    if (it[*view_->undecidedColumns[column]]) return "▣";
    return it[*view_->checkColumns[column]] ? "☑" : "☐";
  }
  return Glib::ustring(it[*view_->textColumns[column]]).raw();
}

bool RecordSelectionDialog::rowTicked(std::size_t row) const {
  auto children = view_->store->children();
  if (row >= children.size()) return false;
  return children[static_cast<unsigned>(row)][view_->tickColumn];
}

std::optional<int> RecordSelectionDialog::badge() const {
  if (!view_->badgeLabel.get_visible()) return std::nullopt;
  return std::stoi(view_->badgeLabel.get_text());
}

bool RecordSelectionDialog::columnFilterActive(std::size_t column) const {
  if (column >= view_->filterIcons.size()) return false;
  const auto* icon = view_->filterIcons[column];
  return icon->get_style_context()->has_class("filter-active") && icon->icon().fontFamily == core::kFilledSymbolsFont;
}

bool RecordSelectionDialog::filtersPanelShown() const { return view_->panelHolder.get_visible(); }

void RecordSelectionDialog::toggleRow(std::size_t row) { view_->toggleRow(row); }
void RecordSelectionDialog::toggleSelectAll() { view_->toggleSelectAll(); }
void RecordSelectionDialog::toggleColumnFilter(std::size_t column) { view_->toggleColumnFilter(column); }
void RecordSelectionDialog::setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions) {
  view_->setConditions(std::move(conditions));
}
void RecordSelectionDialog::chooseFilterColumn(rsd::Tsid columnId) { view_->chooseFilterColumn(columnId); }
void RecordSelectionDialog::apply() { view_->apply(); }
void RecordSelectionDialog::cancel() { view_->finish(std::nullopt); }

}  // namespace veltra::document_manager
