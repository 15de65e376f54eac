#include "veltra/document_manager/form_document/widgets/form_transient.h"

#include <gtkmm/spinner.h>

#include <algorithm>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

constexpr double kTransientPageWidth = 1200;
constexpr double kTransientPageHeight = 800;
constexpr int kRootRowHeight = 40;
constexpr int kRootColumnWidth = kFormColumnMinWidth;
constexpr std::uint32_t kRootTickedBox = 0xE834, kRootEmptyBox = 0xE835, kRootUndecidedBox = 0xE909;

const platform::logging::Logger& transientLogger() {
  static const platform::logging::Logger logger("Transient form");
  return logger;
}

std::optional<FormPathWithUI> transientRootPath(const FormState& form) {
  if (!form.graph) return std::nullopt;
  for (const auto& path : form.graph->vertices())
    if (path.isRoot()) return FormPathWithUI{path, 0};
  return std::nullopt;
}

std::uint32_t transientArgb(core::Color c) { return c.value; }

}  // namespace

std::vector<ds::DataSourceColumnPtr> transientRootColumns(const ds::DataSourceTable& table) {
  std::vector<ds::DataSourceColumnPtr> out;
  for (const auto& column : table.columns())
    if (column->isActive && !column->isSystem) out.push_back(column);
  return out;
}

std::vector<ds::FilterColumn> transientFilterColumns(const ds::DataSourceTable& table) {
  std::vector<ds::FilterColumn> out;
  for (const auto& column : transientRootColumns(table)) {
    if (column->isMultiValue() || column->type.coordinate) continue;
    if (!ds::isFilterableColumnType(column->type.columnType)) continue;
    out.push_back({column->id, column->name, column->type.columnType, column->type.options});
  }
  return out;
}

std::shared_ptr<ds::AndFilterExpression> transientFormFilter(const std::vector<ds::ConditionalFilterExpressionPtr>& list) {
  if (list.empty()) return nullptr;
  std::vector<ds::FilterExpressionPtr> parts(list.begin(), list.end());
  return ds::AndFilterExpression::create(std::move(parts), false);
}

// ---- root rows -----------------------------------------------------------------------------------------------------

FormRootRowsView::FormRootRowsView(FormViewContext context, std::shared_ptr<TableBloc> rows)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(std::move(context)), rows_(std::move(rows)) {
  set_name("ddm_form_root_rows");
  const TableState& state = rows_->state();
  if (state.path.path.table) columns_ = transientRootColumns(*state.path.path.table);
  const auto& colors = core::mainTheme().colorScheme;
  platform::ui::DataGridStyle style;
  style.rowHeight = kRootRowHeight;
  style.headerHeight = kRootRowHeight;
  style.minColumnWidth = kRootColumnWidth;
  style.showVerticalScroll = true;
  auto* title = Gtk::make_managed<Gtk::Label>(state.path.path.table ? state.path.path.table->name() : std::string());
  title->set_xalign(0);
  title->get_style_context()->add_class("title-medium");
  title->set_margin_bottom(8);
  pack_start(*title, false, false);
  const auto locale = context_.locale;
  grid_ = Gtk::make_managed<platform::ui::DataGrid>(
      [this, locale](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
        RecordCellDisplay display;
        if (row < shown_.size() && column < columns_.size())
          display = recordCellDisplay(*columns_[column], cellOfColumn(*shown_[row], columns_[column]->id), locale);
        auto* box = dynamic_cast<core::IconLabel*>(recycled);
        // A true/false column shows its box ticked, empty or undecided, as the record's own entry does.
        if (display.isCheck) {
          const std::uint32_t glyph = !display.checked ? kRootUndecidedBox : *display.checked ? kRootTickedBox : kRootEmptyBox;
          if (!box) {
            box = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(glyph), 20);
            box->set_xalign(0);
            box->set_margin_start(10);
          } else {
            box->setIcon(core::outlinedIcon(glyph));
          }
          box->set_name(!display.checked ? "ddm_root_box:undecided" : *display.checked ? "ddm_root_box:ticked" : "ddm_root_box:empty");
          return box;
        }
        auto* label = box ? nullptr : dynamic_cast<Gtk::Label*>(recycled);
        if (!label) {
          label = Gtk::make_managed<Gtk::Label>();
          label->set_xalign(0);
          label->set_margin_start(10);
          label->set_ellipsize(Pango::ELLIPSIZE_END);
        }
        label->set_text(display.text);
        return label;
      },
      [this](std::size_t column) -> Gtk::Widget* {
        auto* label = Gtk::make_managed<Gtk::Label>(column < columns_.size() ? columns_[column]->name : std::string());
        label->set_xalign(0);
        label->set_margin_start(10);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        return label;
      },
      style);
  std::vector<platform::ui::DataGridColumn> gridColumns;
  for (const auto& column : columns_) {
    platform::ui::DataGridColumn c;
    c.field = column->id.toString();
    c.width = kRootColumnWidth;
    gridColumns.push_back(std::move(c));
  }
  grid_->setColumns(std::move(gridColumns));
  // The columns share the list's width, none narrower than their minimum; a new width lays them out again.
  std::weak_ptr<bool> sized = alive_;
  grid_->signal_size_allocate().connect([this, sized](Gtk::Allocation& allocation) {
    const double room = allocation.get_width() - platform::ui::DataGridStyle::kScrollBarWidth;
    const int width = transientColumnWidth(room, columns_.size());
    const auto& current = grid_->columns();
    if (std::all_of(current.begin(), current.end(), [&](const auto& c) { return static_cast<int>(c.width) == width; }))
      return;
    Glib::signal_idle().connect_once([this, sized, width] {
      if (!sized.lock() || !*sized.lock()) return;
      auto columns = grid_->columns();
      for (auto& c : columns) c.width = width;
      grid_->setColumns(std::move(columns));
    });
  });
  const std::uint32_t mark = transientArgb(colors.secondaryContainer);
  grid_->setRowColor([this, mark](std::size_t row) -> std::optional<std::uint32_t> {
    if (row < shown_.size() && marked_ && shown_[row]->rowId() == *marked_) return mark;
    return std::nullopt;
  });
  grid_->onActiveCellChanged = [this](platform::ui::data_grid::Cell cell) {
    if (!picking_) pick(cell.row);
  };
  pack_start(*grid_, true, true);
  follow(state);
  std::weak_ptr<bool> alive = alive_;
  states_ = rows_->stream().listen([this, alive](TableState s) {
    if (alive.lock()) follow(s);
  });
  show_all();
}

FormRootRowsView::~FormRootRowsView() {
  *alive_ = false;
  states_.cancel().ignore();
}

std::optional<std::size_t> FormRootRowsView::markedRow() const {
  if (!marked_) return std::nullopt;
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i]->rowId() == *marked_) return i;
  return std::nullopt;
}

void FormRootRowsView::pick(std::size_t row) {
  if (row >= shown_.size() || rows_->isClosed()) return;
  // A record being written is left through its own save or cancel.
  if (context_.form->state().recordMode != RecordMode::view) return;
  rows_->add<table::SelectRowAndColumn>(core::Wrapped<std::string>(shown_[row]->rowId()), std::nullopt);
}

void FormRootRowsView::follow(const TableState& state) {
  auto rows = state.rows.value_or(std::vector<ds::DataViewTableRowPtr>{});
  const bool sameRows = rows.size() == shown_.size() &&
                        std::equal(rows.begin(), rows.end(), shown_.begin(),
                                   [](const auto& a, const auto& b) { return a->rowId() == b->rowId(); });
  shown_ = std::move(rows);
  marked_ = state.selectedRowId;
  if (!sameRows) {
    grid_->setRowCount(shown_.size());
  }
  grid_->refresh();
  if (auto at = markedRow()) {
    picking_ = true;
    grid_->scrollToRow(*at);
    picking_ = false;
  }
}

// ---- body ----------------------------------------------------------------------------------------------------------

FormTransientBody::FormTransientBody(FormViewContext context, Gtk::Widget& entries)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), context_(std::move(context)) {
  set_name("ddm_form_transient_body");
  const auto root = transientRootPath(context_.form->state());
  ds::FiltersPanelState::Params params;
  if (root && root->path.table) params.columns = transientFilterColumns(*root->path.table);
  params.filters = std::make_shared<const ds::FiltersPanelState::List>();
  std::weak_ptr<FormBloc> weakForm = context_.form;
  // The form reads its records again for every filter sent: only a changed list is sent.
  auto sent = std::make_shared<std::vector<std::string>>();
  params.onFiltersChanged = [weakForm, sent](const ds::FiltersPanelState::List& list) {
    std::vector<std::string> texts;
    for (const auto& condition : list) texts.push_back(condition->toJson().dump());
    if (texts == *sent) return;
    *sent = texts;
    // The panel's conditions hold their values as literals: the filter builder binds them.
    if (auto form = weakForm.lock(); form && !form->isClosed()) form->add<UpdateDataViewFilter>(transientFormFilter(list));
  };
  filters_ = std::make_unique<ds::FiltersPanelView>(
      params, ds::lookupPersistenceModuleLocalizations(context_.locale.value_or(core::Locale("en", "GB"))));
  // As high as its chips laid out at the width it has, up to the panel's own limit. The scrolled panel asks its
  // chips for their height without a width, which stacks them one per line and leaves an empty band under them.
  filters_->set_propagate_natural_height(false);
  filters_->set_max_content_height(ds::FiltersPanelView::kMaxHeight);
  filters_->set_min_content_height(ds::FiltersPanelView::kChipHeight);
  std::weak_ptr<bool> fitted = alive_;
  filters_->signal_size_allocate().connect([this, fitted](Gtk::Allocation&) {
    const int height = filtersHeight();
    if (height == filters_->get_min_content_height()) return;
    Glib::signal_idle().connect_once([this, fitted] {
      if (auto alive = fitted.lock(); !alive || !*alive) return;
      const int now = filtersHeight();
      if (now != filters_->get_min_content_height()) filters_->set_min_content_height(now);
    });
  });
  filters_->addButton().set_name("ddm_add_filters");
  filters_->cleanButton().set_name("ddm_clear_filters");
  pack_start(*filters_, false, false);

  if (root && context_.form->records()) {
    const auto columns = root->path.table ? transientRootColumns(*root->path.table) : std::vector<ds::DataSourceColumnPtr>{};
    rows_ = TableBloc::root(columns, context_.form->records(), *root);
    rootRows_ = Gtk::make_managed<FormRootRowsView>(context_, rows_);
    left_.pack_start(*rootRows_, true, true);
  }
  left_.set_margin_start(12);
  left_.set_margin_top(8);
  split_ = std::make_unique<core::VerticalSplitView>(left_, entries, 0.5, 0.2, 0.8);
  pack_start(*split_, true, true);
  show_all();
}

FormTransientBody::~FormTransientBody() {
  *alive_ = false;
  if (rows_) rows_->close().ignore();
}

int FormTransientBody::filtersHeight() {
  const int least = ds::FiltersPanelView::kChipHeight;
  Gtk::Widget* chips = filters_->get_child();
  if (auto* viewport = dynamic_cast<Gtk::Bin*>(chips); viewport && viewport->get_child()) chips = viewport->get_child();
  const int width = chips ? chips->get_allocated_width() : 0;
  if (!chips || width <= 1) return least;
  int minimum = 0, natural = 0;
  chips->get_preferred_height_for_width(width, minimum, natural);
  return std::clamp(natural, least, ds::FiltersPanelView::kMaxHeight);
}

// ---- screen --------------------------------------------------------------------------------------------------------

FormTransient::FormTransient(ds::DataViewPtr dataView, Tsid rootTableId, FormTransientDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      dataView_(std::move(dataView)),
      rootTableId_(rootTableId),
      deps_(std::move(deps)) {
  set_name("ddm_form_transient");
  // A page destroyed with its route loses its children to the toolkit before this object goes: forget them then.
  signal_remove().connect([this](Gtk::Widget* child) {
    if (child != shown_) return;
    shown_ = nullptr;
    page_ = nullptr;
    failure_ = nullptr;
  });
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  shown_ = spinner;
  pack_start(*spinner, true, true);
  show_all();
  load().ignore();
}

FormTransient::~FormTransient() {
  *alive_ = false;
  if (shown_) remove(*shown_);
  shown_ = nullptr;
  if (context_.workingArea) context_.workingArea->close().ignore();
  if (context_.uiConfigs) context_.uiConfigs->close().ignore();
  if (context_.form) context_.form->close().ignore();
}

void FormTransient::fail() {
  if (shown_) remove(*shown_);
  const bool pt = deps_.locale && core::canonicalLanguageCode(deps_.locale->languageCode) == "pt";
  failure_ = Gtk::make_managed<Gtk::Label>(pt ? "Ocorreu um erro a carregar o formulário."
                                              : "An error occurred loading the form.");
  failure_->set_name("ddm_form_loading_error");
  shown_ = failure_;
  pack_start(*failure_, true, true);
  failure_->show();
}

Future<void> FormTransient::load() {
  std::weak_ptr<bool> alive = alive_;
  std::shared_ptr<const FormPathGraph> graph;
  std::vector<DataSourceRelation> relations;
  try {
    if (!dataView_) throw std::invalid_argument("No data view");
    auto schemaLoading = dataView_->schemaGraph();
    auto schema = co_await schemaLoading;
    graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, rootTableId_));
    if (auto source = dataView_->dataSource()) {
      auto relationsLoading = source->schemaRelations();
      relations = co_await relationsLoading;
    } else {
      auto relationsLoading = dataView_->relationsSchema();
      relations = co_await relationsLoading;
    }
  } catch (const std::exception& e) {
    transientLogger().warning(std::string("Failed to load the transient form: ") + e.what());
    graph.reset();
  }
  if (!alive.lock()) co_return;
  if (!graph) {
    fail();
    co_return;
  }
  FormBlocServices services;
  services.locale = deps_.locale;
  services.importSessions = deps_.importSessions;
  context_.form = FormBloc::transient(dataView_, rootTableId_, graph, relations, std::move(services));
  context_.workingArea = WorkingAreaBloc::transient(*graph, FormUiConfigs{});
  context_.uiConfigs = UiConfigsBloc::readOnly(FormUiConfigs{});
  context_.locale = deps_.locale;
  context_.clock = deps_.clock;
  context_.header.back = deps_.back;
  context_.header.broker = deps_.broker;
  context_.header.confirm = deps_.confirm;
  context_.references = deps_.references;
  if (shown_) remove(*shown_);
  // The page is as high as the window: its header with the record's actions stays in view while the entries and
  // the root rows scroll in their own lists. A window narrower than the page scrolls it sideways.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  page_ = Gtk::make_managed<FormPage>(context_, kTransientPageWidth, kTransientPageHeight, true);
  page_->sheet().set_size_request(static_cast<int>(kTransientPageWidth), -1);
  page_->sheet().set_halign(Gtk::ALIGN_FILL);
  gtk_box_set_child_packing(page_->gobj(), page_->sheet().Gtk::Widget::gobj(), TRUE, TRUE, 0, GTK_PACK_START);
  page_->set_margin_start(static_cast<int>(kFormPageMargin));
  page_->set_margin_end(static_cast<int>(kFormPageMargin));
  page_->set_margin_top(static_cast<int>(kFormPageMargin));
  page_->set_margin_bottom(static_cast<int>(kFormPageMargin));
  scroller->add(*page_);
  shown_ = scroller;
  pack_start(*scroller, true, true);
  scroller->show_all();
}

}  // namespace veltra::document_manager
