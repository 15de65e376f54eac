#include "veltra/document_manager/form_document/widgets/form_layout_settings.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>

#include <set>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

constexpr int kFormPanelWidth = 320;
constexpr int kFormPanelPadding = 16;
constexpr int kFormPanelDefaultWidth = 150;

const platform::logging::Logger& layoutPanelLogger() {
  static const platform::logging::Logger logger("Form layout settings");
  return logger;
}

void addLayoutPanelCss(Gtk::Widget& w, const char* c) { w.get_style_context()->add_class(c); }

void installLayoutPanelCss() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  installed = true;
  const auto& c = core::mainTheme().colorScheme;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".form-settings-panel { border-left: 1px solid " + core::cssColor(c.outlineVariant) +
                      "; background-color: " + core::cssColor(c.surface) + "; }\n" +
                      ".form-settings-divider { background-color: " + core::cssColor(c.outlineVariant) + "; }\n");
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Widget* layoutPanelDivider() {
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  addLayoutPanelCss(*divider, "form-settings-divider");
  return divider;
}

}  // namespace

FormTableLayout FormTableLayout::of(const UiConfigsState& state, Tsid tableId) {
  FormTableLayout layout;
  layout.cells = state.getCellsConfig(tableId);
  layout.headers = state.getHeadersConfig(tableId);
  layout.title = state.getTitleConfig(tableId);
  layout.maxRows = state.getMaxRows(tableId);
  layout.listing = state.getTableListing(tableId);
  if (const auto* widths = state.configs.columnsWidth.find(tableId)) layout.widths = *widths;
  layout.labels = state.getColumnsLabel(tableId);
  return layout;
}

std::vector<ds::DataSourceColumnPtr> formPanelColumns(const ds::DataSourceTable& table, const ds::DataView* dataView) {
  std::set<Tsid> chosen;
  if (dataView) {
    chosen.insert(dataView->columnIds.begin(), dataView->columnIds.end());
    for (const auto& column : dataView->allColumns)
      if (column->isVirtual) chosen.insert(column->id);
  }
  std::vector<ds::DataSourceColumnPtr> out;
  for (const auto& column : table.columns())
    if (chosen.count(column->id)) out.push_back(column);
  return out;
}

std::vector<ColumnWidthEntry> formPanelWidthEntries(const std::vector<ds::DataSourceColumnPtr>& columns,
                                                    const UiConfigsState& layout, Tsid tableId) {
  const auto* widths = layout.configs.columnsWidth.find(tableId);
  std::vector<ColumnWidthEntry> out;
  for (const auto& column : columns) {
    ColumnWidthEntry entry;
    entry.id = column->id;
    entry.name = layout.getColumnLabel(tableId, column->id).value_or(column->name);
    const auto* width = widths ? widths->find(column->id) : nullptr;
    entry.width = width ? static_cast<int>(*width) : kFormPanelDefaultWidth;
    out.push_back(std::move(entry));
  }
  return out;
}

flows::FormulaContexts formDataViewFormulaContexts(std::optional<Tsid> formId, Tsid dataViewCoordinateId,
                                                  bool portuguese) {
  flows::FormulaContexts contexts;
  if (formId) contexts.push_back(std::make_shared<const core::FormulaContext>(*formId, portuguese ? "Documento" : "Document"));
  contexts.push_back(std::make_shared<const ds::DataViewFormulaContext>(
      dataViewCoordinateId, portuguese ? "Visualização de dados" : "Data view"));
  return contexts;
}

namespace {

Future<std::optional<FormColumnsByTable>> runFormDataViewEdit(FormDataViewEditorServices services,
                                                             Gtk::Widget* context, FormState form) {
  if (!form.dataView) throw std::runtime_error(kFormDataViewWithoutCoordinate);
  auto asking = form.dataView->getArtifactCoordinateId();
  const std::optional<Tsid> coordinate = co_await asking;
  if (!coordinate) throw std::runtime_error(kFormDataViewWithoutCoordinate);
  flows::FormulaContexts contexts = formDataViewFormulaContexts(form.formId, *coordinate, services.portuguese);
  std::optional<DataViewFields> fields;
  if (services.open) {
    auto opened = services.open(*context, std::move(contexts), form.dmDataSource, form.dataView);
    fields = co_await opened;
  } else {
    auto opened = showCreateDataViewDialog(*context, std::move(contexts), form.dmDataSource, services.dialog,
                                           form.dataView);
    fields = co_await opened;
  }
  if (!fields) co_return std::nullopt;
  co_return FormColumnsByTable(fields->selectedColumns.begin(), fields->selectedColumns.end());
}

}  // namespace

std::function<Future<std::optional<FormColumnsByTable>>(Gtk::Widget&, const FormState&)> formDataViewEditor(
    FormDataViewEditorServices services) {
  return [services](Gtk::Widget& context, const FormState& form) {
    return runFormDataViewEdit(services, &context, form);
  };
}

// ---- content -------------------------------------------------------------------------------------------------------

FormDocumentContent::FormDocumentContent(FormViewContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(std::move(context)) {
  set_name("dm_form_settings_content");
  std::weak_ptr<bool> alive = alive_;
  areaStates_ = context_.workingArea->stream().listen([this, alive](WorkingAreaState s) {
    if (alive.lock()) followArea(s);
  });
  if (context_.uiConfigs) {
    layoutStates_ = context_.uiConfigs->stream().listen([this, alive](UiConfigsState s) {
      if (alive.lock()) followLayout(s);
    });
  }
  formStates_ = context_.form->stream().listen([this, alive](FormState s) {
    if (alive.lock()) followForm(s);
  });
  rebuild();
}

FormDocumentContent::~FormDocumentContent() {
  *alive_ = false;
  areaStates_.cancel().ignore();
  layoutStates_.cancel().ignore();
  formStates_.cancel().ignore();
}

void FormDocumentContent::followArea(const WorkingAreaState& state) {
  lock(state.isPreview);
  if (state.selectedFormComponent != component_ || state.selectedFormComponentId != componentId_) {
    rebuild();
    return;
  }
  // The document panel alone shows the structure and the orientation.
  if (shown_ == Shown::templateDefinitions && state.stored &&
      (state.stored->structure != structure_ || state.stored->orientation != orientation_)) {
    rebuild();
  }
}

void FormDocumentContent::followLayout(const UiConfigsState& state) {
  if ((shown_ != Shown::dataTable && shown_ != Shown::dataRow) || !tableId_) return;
  if (FormTableLayout::of(state, *tableId_) != layout_) rebuild();
}

void FormDocumentContent::followForm(const FormState& state) {
  if (state.dataView != dataView_ || state.name != name_) rebuild();
}

void FormDocumentContent::lock(bool locked) {
  if (body_) body_->set_sensitive(!locked);
}

void FormDocumentContent::clear() {
  if (body_) {
    remove(*body_);
    body_ = nullptr;
  }
  templateDefinitions_ = nullptr;
  tile_ = nullptr;
  heading_ = nullptr;
  structureTable_ = nullptr;
  structureHeightWidth_ = nullptr;
  title_ = nullptr;
  labels_ = nullptr;
  data_ = nullptr;
  fields_ = nullptr;
  tableId_.reset();
  layout_.reset();
  shown_ = Shown::nothing;
}

void FormDocumentContent::rebuild() {
  clear();
  const WorkingAreaState& area = context_.workingArea->state();
  const FormState& form = context_.form->state();
  component_ = area.selectedFormComponent;
  componentId_ = area.selectedFormComponentId;
  structure_ = area.stored ? std::optional(area.stored->structure) : std::nullopt;
  orientation_ = area.stored ? std::optional(area.stored->orientation) : std::nullopt;
  dataView_ = form.dataView;
  name_ = form.name;
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  body_->set_margin_start(kFormPanelPadding);
  body_->set_margin_end(kFormPanelPadding);
  body_->set_margin_top(8);
  body_->set_margin_bottom(kFormPanelPadding);
  pack_start(*body_, false, false);
  ++builds_;
  if (!component_ || !componentId_) {
    buildTemplateDefinitions();
  } else if (*component_ == FormComponent::ramification) {
    buildRamificationPanel();
  } else {
    const auto table = area.getTableById(*componentId_);
    if (table && table->path.isRoot()) {
      buildDataRowPanel(*componentId_);
    } else {
      buildDataTablePanel(*componentId_);
    }
  }
  lock(area.isPreview);
  body_->show_all();
}

void FormDocumentContent::buildTemplateDefinitions() {
  shown_ = Shown::templateDefinitions;
  const WorkingAreaState& area = context_.workingArea->state();
  // A transient form has no page to set.
  if (!area.stored) return;
  std::weak_ptr<WorkingAreaBloc> weakArea = context_.workingArea;
  std::weak_ptr<bool> alive = alive_;
  templateDefinitions_ = Gtk::make_managed<panel::TemplateDefinitionsPanel>(
      context_.form->state().name, std::nullopt,
      [this, alive] {
        if (alive.lock()) editDataView().ignore();
      },
      area.stored->structure,
      [weakArea](persistence::StructureValue value) {
        if (auto a = weakArea.lock()) a->add<UpdateStructure>(value);
      },
      area.stored->orientation,
      [weakArea](OrientationValue value) {
        if (auto a = weakArea.lock()) a->add<UpdateOrientation>(value);
      },
      context_.locale);
  tile_ = &templateDefinitions_->tile();
  body_->pack_start(*templateDefinitions_, false, false);
}

void FormDocumentContent::buildRamificationPanel() {
  shown_ = Shown::ramification;
  std::weak_ptr<bool> alive = alive_;
  tile_ = Gtk::make_managed<panel::DataViewInfoTile>(
      std::nullopt,
      [this, alive] {
        if (alive.lock()) editDataView().ignore();
      },
      false, false, context_.locale);
  body_->pack_start(*tile_, false, false);
  heading_ = Gtk::make_managed<Gtk::Label>(context_.portuguese() ? "Bloco tabelas relacionadas"
                                                                 : "Related tables block");
  heading_->set_xalign(0);
  heading_->get_style_context()->add_class("title-medium");
  Pango::AttrList attrs;
  auto weight = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(600));
  attrs.insert(weight);
  heading_->set_attributes(attrs);
  heading_->set_name("dm_form_settings_ramification");
  body_->pack_start(*heading_, false, false);
}

void FormDocumentContent::buildDataTablePanel(const std::string& pathId) { buildTablePanel(pathId, false); }

void FormDocumentContent::buildDataRowPanel(const std::string& pathId) { buildTablePanel(pathId, true); }

void FormDocumentContent::buildTablePanel(const std::string& pathId, bool isRoot) {
  shown_ = isRoot ? Shown::dataRow : Shown::dataTable;
  const auto found = context_.workingArea->state().getTableById(pathId);
  if (!found || !found->path.table) return;
  const FormState& form = context_.form->state();
  const UiConfigsState layout = context_.uiConfigs ? context_.uiConfigs->state() : UiConfigsState{};
  const ds::DataSourceTable& table = *found->path.table;
  const Tsid tableId = found->path.tableId();
  tableId_ = tableId;
  layout_ = FormTableLayout::of(layout, tableId);
  const auto columns = formPanelColumns(table, form.dataView.get());
  const auto widths = formPanelWidthEntries(columns, layout, tableId);
  bool singleRow = false;
  if (!isRoot && form.graph) {
    if (auto constraints = getTableConstraintsFromGraph(*form.graph, form.dataSourceRelations, pathId)) {
      singleRow = constraints->singleRow;
    }
  }

  std::weak_ptr<UiConfigsBloc> weak = context_.uiConfigs;
  auto send = [weak](auto event) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<decltype(event)>(std::move(event));
  };
  auto cellsEvent = [tableId] { return UpdateTableCellsConfig(tableId); };

  DataViewFigures figures;
  figures.count = static_cast<int>(columns.size());
  figures.title = table.name();
  tile_ = Gtk::make_managed<panel::DataViewInfoTile>(figures, std::function<void()>{}, true, !isRoot, context_.locale);
  body_->pack_start(*tile_, false, false);

  auto onHeight = [send, cellsEvent](int height) {
    auto e = cellsEvent();
    e.linesHeight = height;
    send(std::move(e));
  };
  auto onWidth = [send, tableId](int width, int, Tsid column) { send(UpdateTableColumnWidth(tableId, column, width)); };
  if (isRoot) {
    structureHeightWidth_ = Gtk::make_managed<panel::StructureHeightWidth>(
        static_cast<int>(layout_->cells.linesHeight), onHeight, onWidth, widths, context_.locale);
    body_->pack_start(*structureHeightWidth_, false, false);
  } else {
    panel::StructureTableOptions o;
    o.units = persistence::Units::px;
    o.rowHeight = static_cast<int>(layout_->cells.linesHeight);
    o.onRowHeight = onHeight;
    o.showListing = true;
    if (singleRow) {
      o.listing = TableListing::manual;
      o.maxRows = 1;
    } else {
      o.listing = layout_->listing.value_or(TableListing::dynamic);
      o.maxRows = static_cast<int>(layout_->maxRows);
      o.onListing = [send, tableId](TableListing listing) { send(UpdateTableListing(tableId, listing)); };
      o.onMaxRows = [send, tableId](int rows) { send(UpdateTableMaxRows(tableId, rows)); };
    }
    o.onColumnWidth = onWidth;
    o.columnWidths = widths;
    structureTable_ = Gtk::make_managed<panel::StructureTable>(std::move(o), context_.locale);
    body_->pack_start(*structureTable_, false, false);
  }

  body_->pack_start(*layoutPanelDivider(), false, false);
  panel::TitleSettingsOptions t;
  t.config = layout_->title;
  auto titleEvent = [tableId] { return UpdateTableTitleConfig(tableId); };
  t.onShowTitle = [send, titleEvent](bool v) { auto e = titleEvent(); e.showTitle = v; send(std::move(e)); };
  t.onFontSize = [send, titleEvent](double v) { auto e = titleEvent(); e.fontSize = v; send(std::move(e)); };
  t.onBold = [send, titleEvent](bool v) { auto e = titleEvent(); e.bold = v; send(std::move(e)); };
  t.onItalic = [send, titleEvent](bool v) { auto e = titleEvent(); e.italic = v; send(std::move(e)); };
  t.onUnderline = [send, titleEvent](bool v) { auto e = titleEvent(); e.underline = v; send(std::move(e)); };
  t.onAlignment = [send, titleEvent](TextAlign v) { auto e = titleEvent(); e.textAlign = v; send(std::move(e)); };
  title_ = Gtk::make_managed<panel::TitleSettings>(std::move(t), context_.locale);
  body_->pack_start(*title_, false, false);

  body_->pack_start(*layoutPanelDivider(), false, false);
  panel::FieldLabelsSettingsOptions h;
  h.config = layout_->headers;
  auto headersEvent = [tableId] { return UpdateTableHeadersConfig(tableId); };
  h.showPosition = isRoot;
  if (isRoot) {
    h.onPosition = [send, headersEvent](HeaderPosition v) {
      auto e = headersEvent();
      e.headersPosition = v;
      send(std::move(e));
    };
  }
  h.onFontSize = [send, headersEvent](double v) { auto e = headersEvent(); e.fontSize = v; send(std::move(e)); };
  h.onBold = [send, headersEvent](bool v) { auto e = headersEvent(); e.bold = v; send(std::move(e)); };
  h.onItalic = [send, headersEvent](bool v) { auto e = headersEvent(); e.italic = v; send(std::move(e)); };
  h.onUnderline = [send, headersEvent](bool v) { auto e = headersEvent(); e.underline = v; send(std::move(e)); };
  h.onAlignment = [send, headersEvent](TextAlign v) { auto e = headersEvent(); e.alignment = v; send(std::move(e)); };
  labels_ = Gtk::make_managed<panel::FieldLabelsSettings>(std::move(h), context_.locale);
  body_->pack_start(*labels_, false, false);

  body_->pack_start(*layoutPanelDivider(), false, false);
  panel::FieldDataSettingsOptions d;
  d.config = layout_->cells;
  d.onFontSize = [send, cellsEvent](double v) { auto e = cellsEvent(); e.fontSize = v; send(std::move(e)); };
  d.onAlignment = [send, cellsEvent](TextAlign v) { auto e = cellsEvent(); e.alignment = v; send(std::move(e)); };
  data_ = Gtk::make_managed<panel::FieldDataSettings>(std::move(d), context_.locale);
  body_->pack_start(*data_, false, false);

  body_->pack_start(*layoutPanelDivider(), false, false);
  std::vector<ColumnProperties> properties;
  for (const auto& column : columns) {
    const auto label = layout.getColumnLabel(tableId, column->id);
    const std::string columnName = column->name;
    const Tsid columnId = column->id;
    properties.push_back(ColumnProperties::fromDataViewColumn(
        *column, label.has_value(),
        [send, tableId, columnId, columnName](std::string text) {
          send(UpdateTableColumnLabel(tableId, columnId, std::move(text), columnName));
        },
        label, {}, context_.locale));
  }
  fields_ = Gtk::make_managed<panel::FieldsDetails>(std::move(properties), context_.locale);
  body_->pack_start(*fields_, false, false);
}

Future<void> FormDocumentContent::editDataView() {
  if (!context_.editDataView) co_return;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<FormBloc> weakForm = context_.form;
  std::optional<FormColumnsByTable> chosen;
  try {
    auto editing = context_.editDataView(*this, context_.form->state());
    chosen = co_await editing;
  } catch (const std::exception& e) {
    layoutPanelLogger().warning(std::string("The form's fields could not be edited: ") + e.what());
    if (alive.lock()) core::FloatingSnackBar::showWithTypeGlobal(e.what());
    co_return;
  }
  auto form = weakForm.lock();
  if (!chosen || !form || form->isClosed()) co_return;
  form->add<UpdateDataView>(std::move(*chosen));
}

// ---- panel ---------------------------------------------------------------------------------------------------------

FormRightSidePanel::FormRightSidePanel(FormViewContext context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  installLayoutPanelCss();
  set_name("dm_form_settings_panel");
  addLayoutPanelCss(*this, "form-settings-panel");
  set_size_request(kFormPanelWidth, -1);
  title_.set_text(context.portuguese() ? "Definições" : "Settings");
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title-large");
  title_.set_margin_start(kFormPanelPadding);
  title_.set_margin_top(kFormPanelPadding);
  pack_start(title_, false, false);
  content_ = Gtk::make_managed<FormDocumentContent>(std::move(context));
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*content_);
  pack_start(scroller_, true, true);
  show_all();
}

}  // namespace veltra::document_manager
