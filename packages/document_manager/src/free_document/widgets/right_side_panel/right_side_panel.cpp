#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document/template_definitions_panel.h"
#include "veltra/document_manager/free_document/bloc/template_format_cell_groups_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_rows_events.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Future;
using platform::ui::connectHandler;

const char* rsText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

void rsCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Label* rsHeading(const std::string& text) {
  auto* l = Gtk::manage(new Gtk::Label());
  l->set_markup("<b>" + Glib::Markup::escape_text(text).raw() + "</b>");
  l->set_xalign(0);
  l->set_margin_top(12);
  l->set_margin_bottom(4);
  return l;
}

// Column widths are whole numbers from a narrow column to what a page can hold.
constexpr int kRsMinWidthPx = 30;
constexpr int kRsMaxWidthPx = 2000;

int rsInUnit(int px, persistence::Units unit) {
  return unit == persistence::Units::mm ? static_cast<int>(px / kPanelPxPerMm) : px;
}

}  // namespace

// ---- summary tile ----

DataViewSummaryTile::DataViewSummaryTile(const std::optional<DataViewSummary>& summary, bool showCount,
                                         bool countsColumns, std::function<void()> onTap, bool portuguese)
    : tappable_(summary.has_value() && static_cast<bool>(onTap)) {
  set_name("dm_data_view_info_tile");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->pack_start(*Gtk::manage(new core::IconLabel(0xF191, 22)), Gtk::PACK_SHRINK);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  title_.set_text(summary ? summary->dataSourceName : rsText(portuguese, "Data source", "Fonte de dados"));
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(title_, Gtk::PACK_SHRINK);
  if (summary && showCount) {
    count_.set_text(summaryCountText(summary->columnsCount, countsColumns, portuguese));
    count_.set_xalign(0);
    count_.get_style_context()->add_class("dim-label");
    texts->pack_start(count_, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, true, true);
  if (tappable_) row->pack_end(*Gtk::manage(new core::IconLabel(0xE5E1, 18)), Gtk::PACK_SHRINK);
  add(*row);
  rsCss(*this, "button { border: 1px solid rgba(116,119,127,0.3); border-radius: 8px; padding: 8px; }");
  // Without an action it reads as it is and ignores clicks.
  if (!tappable_) set_can_focus(false);
  if (tappable_) connectHandler(signal_clicked(), [onTap = std::move(onTap)] { onTap(); });
}

// ---- field list ----

namespace {

// The settings panel's own field list; the panel is built anew whenever what it shows changes.
Gtk::Widget* rsFieldsSection(std::vector<panel::FieldCard*>& cards, const std::vector<FieldCardData>& data,
                             TemplateFormatBloc& bloc, std::optional<Tsid> tableId, bool pt) {
  TemplateFormatBloc* editor = &bloc;
  std::vector<ColumnProperties> fields;
  for (const auto& d : data) {
    auto source = d.source;
    const std::string columnName = d.column->name;
    const Tsid cellId = d.cellId;
    const auto current = d.viewMode;
    FieldCardActions actions;
    actions.onName = [editor, source, columnName, tableId](const std::string& name) {
      if (auto e = fieldNameEdited(*source, columnName, name, tableId)) editor->add(std::move(e));
    };
    actions.onShowLabel = [editor, source](bool shown) { editor->add<ToggleVisibilityOfColumnLabel>(source->id, shown); };
    actions.onViewMode = [editor, cellId, current](MultiValueViewMode chosen) {
      if (auto e = viewModeChosen(cellId, current, chosen)) editor->add(std::move(e));
    };
    fields.push_back(fieldCardProperties(d, std::move(actions), pt));
  }
  auto* section = Gtk::manage(new panel::FieldsDetails(std::move(fields), core::Locale(pt ? "pt" : "en")));
  cards = section->cards();
  return section;
}

}  // namespace

// ---- data table ----

FreeDataTablePanel::FreeDataTablePanel(TemplateFormatBloc& bloc, TableElementPtr table, persistence::Units unit,
                                       OpenDataSourceEditor openEditor, bool portuguese,
                                       std::shared_ptr<RowHeightsBefore> rowHeightsBefore)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), bloc_(bloc), unit_(unit), openEditor_(std::move(openEditor)),
      portuguese_(portuguese) {
  set_name("dm_free_data_table_panel");
  // The model's current copy of the table, the given one while the model has none.
  table_ = table;
  const auto& state = bloc_.state();
  if (state.isFormatting() || state.isPresentation())
    if (const auto* current = state.model().topLevelElements.find(table->id);
        current && current->ptr && current->ptr->kind() == ElementKind::table)
      table_ = std::static_pointer_cast<const TableElement>(current->ptr);
  const bool pt = portuguese_;
  const auto structure = dataTableStructureOf(*table_, unit_, portuguese_);
  if (structure.bound && (state.isFormatting() || state.isPresentation())) {
    const Tsid viewId = *table_->dmDataViewId();
    if (auto summary = dataViewSummaryOf(state.model(), viewId)) {
      std::function<void()> tap;
      if (openEditor_) {
        auto sourceTable = table_->sourceTableId;
        tap = [this, viewId, sourceTable] { openEditor_(*this, viewId, DataViewDisplayType::list, sourceTable); };
      }
      tile_ = Gtk::manage(new DataViewSummaryTile(summary, true, true, std::move(tap), pt));
      pack_start(*tile_, Gtk::PACK_SHRINK);
    }
  }
  tableName_.set_xalign(0);
  tableName_.set_name("dm_table_name");
  pack_start(tableName_, Gtk::PACK_SHRINK);
  if (table_->sourceTableName) tableName_.set_markup("<b>" + Glib::Markup::escape_text(*table_->sourceTableName).raw() + "</b>");
  else fetchTableName();

  pack_start(*rsHeading(rsText(pt, "Structure", "Estrutura")), Gtk::PACK_SHRINK);
  const auto limits = rowHeightLimits(unit_);
  auto current = table_;
  TemplateFormatBloc* editor = &bloc_;
  const auto u = unit_;
  auto* rowHeight = Gtk::manage(new RowHeight(
      structure.rowHeight, unit_,
      [editor, current, u, rowHeightsBefore](int h) {
        const auto exact = rowHeightsBefore ? rowHeightsBefore->lineFor(*current, h, u) : std::nullopt;
        editor->add(rowHeightEntered(*current, h, u, exact));
      },
      std::nullopt, pt));
  (void)limits;
  rowHeight_ = &rowHeight->field();
  pack_start(*rowHeight, Gtk::PACK_SHRINK);
  if (structure.bound) {
    // The editor applies both to the selected table, which is the one shown here.
    listing_ = Gtk::manage(new panel::TableMaxLines(
        table_->listing, static_cast<int>(table_->maxNumberOfVisibleRows.value_or(1)),
        [editor](TableListing listing) { editor->add<table_rows::UpdateTableListing>(listing); },
        [editor](int rows) { editor->add<table_rows::UpdateMaxVisibleEntries>(rows); },
        core::Locale(pt ? "pt" : "en")));
    pack_start(*listing_, Gtk::PACK_SHRINK);
  }
  for (const auto& column : structure.columns) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* name = Gtk::manage(new Gtk::Label(column.name));
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    row->pack_start(*name, true, true);
    const Tsid id = column.columnId;
    auto* width = Gtk::manage(new SizeDefinition(
        column.width, unit_, [editor, current, id, u](int w) { editor->add(columnWidthEntered(*current, id, w, u)); },
        rsInUnit(kRsMinWidthPx, unit_), rsInUnit(kRsMaxWidthPx, unit_), "dm_table_column_width:" + std::to_string(id.toLong()), pt ? "pt" : "en"));
    width->set_size_request(86, -1);
    row->pack_end(*width, Gtk::PACK_SHRINK);
    widths_.emplace_back(id, width);
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  if (structure.bound)
    pack_start(*rsFieldsSection(cards_, dataTableFieldCards(*table_), bloc_, table_->id, pt), Gtk::PACK_SHRINK);
  show_all();
}

FreeDataTablePanel::~FreeDataTablePanel() { *alive_ = false; }

SizeDefinition* FreeDataTablePanel::columnWidth(Tsid columnId) {
  for (auto& [id, w] : widths_)
    if (id == columnId) return w;
  return nullptr;
}

void FreeDataTablePanel::fetchTableName() {
  const auto& state = bloc_.state();
  if (!table_->dmDataViewId() || !(state.isFormatting() || state.isPresentation())) return;
  const Tsid viewId = *table_->dmDataViewId();
  const auto* open = state.model().dataViewsByDMDataViewId.find(viewId);
  if (!open || !*open) return;
  std::weak_ptr<bool> alive = alive_;
  auto schema = (*open)->tablesSchema();
  schema.onComplete([this, alive, viewId](const Future<std::vector<persistence::data_sources::DataSourceTablePtr>>& f) {
    if (!alive.lock()) return;
    try {
      const auto& tables = f.result();
      if (tables.size() == 1 && tables.front())
        tableName_.set_markup("<b>" + Glib::Markup::escape_text(tables.front()->name()).raw() + "</b>");
    } catch (const std::exception& e) {
      logger_.warning("Error fetching table name for DataView " + std::to_string(viewId.toLong()), e.what());
    }
  });
}

// ---- data row ----

FreeDataRowPanel::FreeDataRowPanel(TemplateFormatBloc& bloc, std::vector<CellElementPtr> cells,
                                   OpenDataSourceEditor openEditor, bool pt)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  set_name("dm_free_data_row_panel");
  const auto& state = bloc.state();
  const auto& model = state.model();
  std::optional<DataViewSummary> summary;
  std::function<void()> tap;
  if (!cells.empty() && cells.front()->dataViewDetails) {
    const Tsid viewId = cells.front()->dataViewDetails->dmDataViewId;
    summary = dataViewSummaryOf(model, viewId);
    if (openEditor) tap = [this, openEditor, viewId] { openEditor(*this, viewId, DataViewDisplayType::entry, std::nullopt); };
  }
  tile_ = Gtk::manage(new DataViewSummaryTile(summary, true, false, std::move(tap), pt));
  pack_start(*tile_, Gtk::PACK_SHRINK);
  pack_start(*rsFieldsSection(cards_, dataRowFieldCards(model, cells), bloc, std::nullopt, pt), Gtk::PACK_SHRINK);
  show_all();
}

// ---- template definitions ----

TemplateDefinitionsSection::TemplateDefinitionsSection(TemplateFormatBloc& bloc, OpenDataSourceEditor openEditor,
                                                       bool pt)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  set_name("dm_template_definitions");
  const auto defs = templateDefinitionsOf(bloc.state().model());
  pack_start(*rsHeading(rsText(pt, "Name", "Nome")), Gtk::PACK_SHRINK);
  name_.set_text(defs.name);
  name_.set_xalign(0);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(name_, Gtk::PACK_SHRINK);
  std::function<void()> tap;
  if (defs.summaryDataViewId && openEditor) {
    const Tsid viewId = *defs.summaryDataViewId;
    tap = [this, openEditor, viewId] { openEditor(*this, viewId, std::nullopt, std::nullopt); };
  }
  tile_ = Gtk::manage(new DataViewSummaryTile(defs.summary, false, true, std::move(tap), pt));
  pack_start(*tile_, Gtk::PACK_SHRINK);
  TemplateFormatBloc* editor = &bloc;
  structure_ = Gtk::manage(new TemplateDropdownMenu<persistence::StructureValue>(
      {{rsText(pt, "Fixed", "Fixa"), persistence::StructureValue::fixed},
       {rsText(pt, "Adjustable", "Ajustável"), persistence::StructureValue::adjustable}},
      280, rsText(pt, "Page structure", "Estrutura da página"),
      [editor](const persistence::StructureValue& s) { editor->add(structureChosen(s)); }, defs.structure));
  orientation_ = Gtk::manage(new TemplateDropdownMenu<OrientationValue>(
      {{rsText(pt, "Portrait", "Vertical"), OrientationValue::portrait},
       {rsText(pt, "Landscape", "Horizontal"), OrientationValue::landscape}},
      280, rsText(pt, "Page orientation", "Orientação da página"),
      [editor](const OrientationValue& o) { editor->add(orientationChosen(o)); }, defs.orientation));
  pack_start(*structure_, Gtk::PACK_SHRINK);
  pack_start(*orientation_, Gtk::PACK_SHRINK);
  show_all();
}

// ---- the panel ----

TemplateFormatRightSidePanel::TemplateFormatRightSidePanel(TemplateFormatBloc& bloc, persistence::Units unit,
                                                           bool portuguese, OpenDataSourceEditor openEditor)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(bloc), unit_(unit), portuguese_(portuguese),
      openEditor_(std::move(openEditor)) {
  set_name("dm_right_side_panel");
  set_size_request(320, -1);
  rsCss(*this, "box#dm_right_side_panel { background-color: #FFFFFF; border-left: 1px solid #C4C6D0; }");
  title_.set_markup(std::string("<span size=\"large\"><b>") + rsText(portuguese, "Settings", "Definições") +
                    "</b></span>");
  title_.set_xalign(0);
  title_.set_margin_start(16);
  title_.set_margin_top(12);
  title_.set_margin_bottom(8);
  pack_start(title_, Gtk::PACK_SHRINK);
  content_.set_margin_start(16);
  content_.set_margin_end(16);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(content_);
  pack_start(scroller_, true, true);
  std::weak_ptr<bool> alive = alive_;
  subscription_ = bloc_.stream().listen([this, alive](TemplateFormatState s) {
    if (alive.lock()) onState(s);
  });
  onState(bloc_.state());
  show_all();
}

TemplateFormatRightSidePanel::~TemplateFormatRightSidePanel() {
  *alive_ = false;
  subscription_.cancel().ignore();
}

void TemplateFormatRightSidePanel::onState(const TemplateFormatState& state) {
  auto content = choosePanelContent(state);
  std::optional<TemplateDefinitions> defs;
  if (content.kind == PanelContentKind::templateDefinitions) defs = templateDefinitionsOf(state.model());
  // The same content stays: a field being typed in keeps its text.
  auto sameCells = [&] {
    if (content.cells.size() != shown_.cells.size()) return false;
    for (std::size_t i = 0; i < content.cells.size(); ++i)
      if (!(content.cells[i] == shown_.cells[i] || *content.cells[i] == *shown_.cells[i])) return false;
    return true;
  };
  const bool same = content.kind == shown_.kind &&
                    (content.table == shown_.table || (content.table && shown_.table && *content.table == *shown_.table)) &&
                    sameCells() &&
                    (!defs || (shownDefinitions_ && defs->name == shownDefinitions_->name &&
                               defs->summary == shownDefinitions_->summary &&
                               defs->structure == shownDefinitions_->structure &&
                               defs->orientation == shownDefinitions_->orientation));
  if (same && (dataTable_ || dataRow_ || definitions_ || content.kind == PanelContentKind::nothing)) return;
  for (auto* child : content_.get_children()) {
    content_.remove(*child);
    delete child;
  }
  dataTable_ = nullptr;
  dataRow_ = nullptr;
  definitions_ = nullptr;
  shown_ = content;
  shownDefinitions_ = defs;
  switch (content.kind) {
    case PanelContentKind::templateDefinitions:
      definitions_ = Gtk::manage(new TemplateDefinitionsSection(bloc_, openEditor_, portuguese_));
      content_.pack_start(*definitions_, Gtk::PACK_SHRINK);
      break;
    case PanelContentKind::dataTable:
      dataTable_ =
          Gtk::manage(new FreeDataTablePanel(bloc_, content.table, unit_, openEditor_, portuguese_, rowHeightsBefore_));
      content_.pack_start(*dataTable_, Gtk::PACK_SHRINK);
      break;
    case PanelContentKind::dataRow:
      dataRow_ = Gtk::manage(new FreeDataRowPanel(bloc_, content.cells, openEditor_, portuguese_));
      content_.pack_start(*dataRow_, Gtk::PACK_SHRINK);
      break;
    case PanelContentKind::nothing:
      break;
  }
  content_.show_all();
}

}  // namespace veltra::document_manager
