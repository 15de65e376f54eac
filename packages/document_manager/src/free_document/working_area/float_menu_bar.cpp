#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/reference_lookups.h"
#include "veltra/flows/formulas/formula_service.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_cell_groups_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/widgets/document_dataview_selector/document_dataview_selector.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_manage_button.h"
#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_configuration_view.h"
#include "veltra/document_manager/free_document/working_area/cell_name_view.h"

namespace veltra::document_manager::working_area {

namespace async = platform::async;

namespace {

constexpr core::Color kRemoveRed{0xFFBA1A1A};

void fmbStyle(Gtk::Widget& widget, const std::string& cssClass, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_class(cssClass);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string entryName(EditTypes type) {
  switch (type) {
    case EditTypes::dataViewName: return "dataViewName";
    case EditTypes::column: return "column";
    case EditTypes::edit: return "edit";
    case EditTypes::editReference: return "editReference";
    case EditTypes::remove: return "remove";
    case EditTypes::addValue: return "addValue";
    case EditTypes::group: return "group";
    case EditTypes::ungroup: return "ungroup";
    case EditTypes::filters: return "filters";
    case EditTypes::selectAllElements: return "selectAllElements";
    case EditTypes::selectAllMultivaluesForIndex: return "selectAllMultivaluesForIndex";
    case EditTypes::duplicateDataRow: return "duplicateDataRow";
    case EditTypes::addOneMultivalueForEachColumn: return "addOneMultivalueForEachColumn";
    case EditTypes::chooseRecord: return "chooseRecord";
    case EditTypes::formulaCell: return "formulaCell";
    case EditTypes::staticReferenceName: return "staticReferenceName";
    case EditTypes::contentType: return "contentType";
    case EditTypes::conditionalFormatting: return "conditionalFormatting";
    case EditTypes::configureChart: return "configureChart";
    case EditTypes::columnDeleted: return "columnDeleted";
    case EditTypes::tableDeleted: return "tableDeleted";
    case EditTypes::relationDeletedTableMessage: return "relationDeletedTableMessage";
    case EditTypes::relationDeletedColumnMessage: return "relationDeletedColumnMessage";
  }
  return "entry";
}

// The keys the table's own entries have always had, by which scripted checks find them.
std::string itemKey(EditTypes type, bool table) {
  if (table) {
    if (type == EditTypes::remove) return "dm_table_delete";
    if (type == EditTypes::edit) return "dm_table_dataview_settings";
    if (type == EditTypes::filters) return "dm_table_filter";
  }
  return "float_menu_" + entryName(type);
}

const CellElement* fmbCell(const TemplateElementPtr& element) {
  return element && element->kind() == ElementKind::cell ? static_cast<const CellElement*>(element.get()) : nullptr;
}

const platform::logging::Logger& chooseLogger() {
  static const platform::logging::Logger logger("WorkingArea._showChooseRecordDialog");
  return logger;
}

}  // namespace

namespace ds = persistence::data_sources;

async::Future<std::optional<std::string>> showChooseRecordDialog(Gtk::Widget& context,
                                                                 std::shared_ptr<ds::DataView> dataView,
                                                                 DMDataView dmDataView, CellElementPtr cell,
                                                                 std::optional<core::Locale> locale,
                                                                 std::function<bool()> stillShown) {
  (void)dmDataView;
  auto* anchor = &context;
  std::vector<ds::DataSourceColumnPtr> columns = dataView->allColumns;
  std::vector<ds::DataViewTabularRowPtr> preselected;
  const std::optional<std::string> current = cell->dataViewDetails ? cell->dataViewDetails->dataViewRowId : std::nullopt;
  if (current && !current->empty()) {
    chooseLogger().info("Choose Record: Current row ID is " + *current);
    auto loading = dataView->fetchTabularRows({});
    const auto rows = co_await loading;
    for (const auto& row : rows) {
      if (row && row->rowId() == *current) {
        preselected.push_back(row);
        chooseLogger().info("Choose Record: Pre-selected row found");
        break;
      }
    }
    if (preselected.empty()) chooseLogger().warning("Choose Record: Row with ID " + *current + " not found");
  } else {
    chooseLogger().info("Choose Record: No current row ID (new DataRow)");
  }
  if (stillShown && !stillShown()) co_return std::nullopt;
  std::function<async::Future<std::vector<ds::DataViewTabularRowPtr>>(ds::FilterExpressionPtr)> fetch =
      [dataView](ds::FilterExpressionPtr filter) { return dataView->fetchFilteredTabularRows(std::move(filter)); };
  auto builder = dataView->getFilterExpressionBuilder();
  auto events = std::optional<async::Stream<ds::DataViewEventPtr>>(dataView->watch());
  auto chosen = RecordSelectionDialog::show<ds::DataViewTabularRow>(*anchor, recordSelectionTextsFor(locale).choose,
                                                                      dataView->name, columns, preselected, builder,
                                                                      fetch, events, locale);
  auto answer = co_await chosen;
  if (!answer || answer->empty() || (stillShown && !stillShown())) co_return std::nullopt;
  co_return answer->front()->rowId();
}

// ---- bar ----

FloatMenuOptions::FloatMenuOptions(Content content, std::function<void(EditTypes, Gtk::Widget&)> onTap,
                                   std::function<void(EditTypes, const std::string&)> onName)
    : content_(std::move(content)), onTap_(std::move(onTap)), onName_(std::move(onName)) {
  row_.set_size_request(-1, static_cast<int>(kFloatMenuHeight));
  add(row_);
  set_visible_window(false);
  // The box draws the bar: a white card with a soft edge, 8 of inner space on its left.
  fmbStyle(row_, "float-menu-options",
           "box.float-menu-options { background-color: #FFFFFF; border-radius: 4px; padding-left: 8px; "
           "border: 1px solid #E3E5E8; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.16); }");
  bool first = true;
  for (EditTypes type : content_.plan.entries) {
    Gtk::Widget* item = buildItem(type);
    if (!item) continue;
    if (!first) {
      auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
      fmbStyle(*divider, "float-menu-divider", "separator.float-menu-divider { background-color: #EBE1D9; min-width: 1px; }");
      divider->set_margin_top(8);
      divider->set_margin_bottom(8);
      row_.pack_start(*divider, false, false);
    }
    first = false;
    item->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_start(*item, false, false, 4);
    items_[type] = item;
  }
  show_all();
}

FloatMenuOptions::~FloatMenuOptions() = default;

Gtk::Widget* FloatMenuOptions::item(EditTypes type) const {
  auto found = items_.find(type);
  return found == items_.end() ? nullptr : found->second;
}

void FloatMenuOptions::press(EditTypes type) {
  if (auto* found = dynamic_cast<Gtk::Button*>(item(type))) found->clicked();
}

Gtk::Widget* FloatMenuOptions::buildItem(EditTypes type) {
  const bool pt = content_.portuguese;
  const bool table = content_.element && content_.element->kind() == ElementKind::table;
  const std::string key = itemKey(type, table);
  if (isEditTypeNotice(type)) {
    auto* notice = Gtk::manage(new core::IconLabel(editTypeIcon(type), 20, core::mainTheme().colorScheme.error));
    notice->set_tooltip_text(editTypeTooltip(type, pt));
    notice->set_margin_start(8);
    notice->set_margin_end(8);
    notice->set_name(key);
    return notice;
  }
  switch (type) {
    case EditTypes::dataViewName: {
      if (!content_.plan.dmDataView) return nullptr;
      DataViewNameOptions options;
      options.icon = editTypeIcon(type);
      options.dataViewId = content_.plan.dmDataView->id;
      options.name = content_.dataViewName;
      options.portuguese = pt;
      options.onRename = [this](const std::string& name) { onName_(EditTypes::dataViewName, name); };
      auto* view = Gtk::manage(new DataViewNameWidget(std::move(options)));
      view->set_name(key);
      return view;
    }
    case EditTypes::column: {
      auto* text = Gtk::manage(new Gtk::Label());
      text->set_text(columnLabelOf(content_.element.get(), pt));
      auto* label = Gtk::manage(new FloatMenuLabel(editTypeIcon(type), *text));
      label->set_margin_start(4);
      label->set_name(key);
      return label;
    }
    case EditTypes::formulaCell: {
      // The formula's name, renamed where it is shown; the name reaches the cell through the formula service.
      const CellElement* cell = fmbCell(content_.element);
      if (!cell) return nullptr;
      FormulaCellName formula;
      if (cell->reference) {
        const Tsid coordinate = cell->reference->destinationArtifactCoordinateId;
        auto load = content_.formulaName;
        formula.load = [load, coordinate]() -> async::Future<std::optional<std::string>> {
          if (!load) return async::Future<std::optional<std::string>>::value(std::nullopt);
          return load(coordinate);
        };
      }
      auto* view = Gtk::manage(new FormulaCellNameWidget(
          *cell, std::move(formula), [this](const std::string& name) { onName_(EditTypes::formulaCell, name); },
          content_.validateName, pt));
      view->set_name(key);
      return view;
    }
    case EditTypes::staticReferenceName: {
      const CellElement* cell = fmbCell(content_.element);
      if (!cell) return nullptr;
      auto* view = Gtk::manage(new StaticCellNameWidget(
          *cell, [this](const std::string& name) { onName_(EditTypes::staticReferenceName, name); },
          content_.validateName, pt));
      view->set_name(key);
      return view;
    }
    case EditTypes::contentType: {
      const CellElement* cell = fmbCell(content_.element);
      if (!cell || !content_.onContentType) break;
      auto report = content_.onContentType;
      auto* chooser = Gtk::manage(new ContentTypeManageButton(
          *cell, [report](std::optional<CellType> type) { report(ContentTypeChoice{true, type, std::nullopt}); },
          [report](std::optional<std::int64_t> places) { report(ContentTypeChoice{false, std::nullopt, places}); }, pt));
      chooser->set_name(key);
      return chooser;
    }
    case EditTypes::conditionalFormatting: {
      if (!content_.onRulesSaved || !content_.element) break;
      return Gtk::manage(new ConditionalFormattingManageButton(content_.editor, content_.element,
                                                               content_.onRulesSaved, pt));
    }
    default: break;
  }
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  const std::optional<core::Color> colour =
      type == EditTypes::remove ? std::optional<core::Color>(kRemoveRed) : std::nullopt;
  button->add(*Gtk::manage(new core::IconLabel(editTypeIcon(type), 20, colour)));
  button->set_tooltip_text(editTypeTooltip(type, pt));
  button->set_name(key);
  button->signal_clicked().connect([this, type, button] { onTap_(type, *button); });
  return button;
}

// ---- host ----

FloatingMenuHost::FloatingMenuHost(TemplateFormatBloc& editor, Gtk::Layout& layout) : editor_(editor), layout_(layout) {}

FloatingMenuHost::~FloatingMenuHost() {
  alive_.reset();
  chartDialog_.reset();
  for (auto& bar : bars_)
    if (bar->get_parent()) layout_.remove(*bar);
}

FloatMenuOptions* FloatingMenuHost::bar(FloatingMenuKind kind) const {
  for (const auto& b : bars_)
    if (b->plan().kind == kind) return b.get();
  return nullptr;
}

TemplateElementPtr FloatingMenuHost::elementOf(Tsid id) const {
  const auto& state = editor_.state();
  if (!state.isEditing()) return nullptr;
  const auto* found = state.model().topLevelElements.find(id);
  return found ? found->ptr : nullptr;
}

std::shared_ptr<persistence::data_sources::DataView> FloatingMenuHost::liveViewOf(const FloatingMenuPlan& plan) const {
  const auto& state = editor_.state();
  if (!plan.dmDataView || !state.isEditing()) return nullptr;
  return state.model().getDataViewByDMDataViewId(plan.dmDataView->id);
}

void FloatingMenuHost::show(const std::vector<FloatingMenuPlan>& plans, double shift) {
  auto same = [](const FloatingMenuPlan& a, const FloatingMenuPlan& b) {
    return a.kind == b.kind && a.elementId == b.elementId && a.entries == b.entries && a.dmDataView == b.dmDataView &&
           a.dataSource == b.dataSource && a.namesInUse == b.namesInUse;
  };
  const bool keep = plans.size() == bars_.size() &&
                    std::equal(plans.begin(), plans.end(), bars_.begin(),
                               [&](const FloatingMenuPlan& p, const auto& bar) { return same(p, bar->plan()); });
  auto place = [&](FloatMenuOptions& bar, const FloatingMenuPlan& plan, bool fresh) {
    const int x = static_cast<int>(std::lround(plan.position.x + shift));
    const int y = static_cast<int>(std::lround(plan.position.y));
    if (fresh) layout_.put(bar, x, y);
    else layout_.move(bar, x, y);
  };
  if (keep) {
    for (std::size_t i = 0; i < plans.size(); ++i) place(*bars_[i], plans[i], false);
    return;
  }
  for (auto& bar : bars_)
    if (bar->get_parent()) layout_.remove(*bar);
  // The bar whose handler asked for this rebuild may still be running it: it goes on the next turn.
  auto retired = std::make_shared<std::vector<std::unique_ptr<FloatMenuOptions>>>(std::move(bars_));
  Glib::signal_idle().connect_once([retired] { retired->clear(); });
  bars_.clear();
  const auto& state = editor_.state();
  const bool pt = editor_.locale() && editor_.locale()->languageCode == "pt";
  for (const auto& plan : plans) {
    FloatMenuOptions::Content content;
    content.plan = plan;
    content.element = elementOf(plan.elementId);
    content.portuguese = pt;
    if (auto view = liveViewOf(plan)) content.dataViewName = view->name;
    if (plan.kind == FloatingMenuKind::formulaCell) {
      const auto names = plan.namesInUse;
      const core::Locale locale = editor_.locale().value_or(core::Locale("en", "GB"));
      content.validateName = [names, locale](const std::string& name) -> std::optional<std::string> {
        auto error = validateStaticReferenceName(name, names);
        if (!error) return std::nullopt;
        return referenceNameErrorText(*error, locale);
      };
    }
    (void)state;
    auto alive = std::weak_ptr<bool>(alive_);
    content.formulaName = [service = std::weak_ptr<flows::FormulaService>(editor_.formulaService())](
                              Tsid coordinate) -> async::Future<std::optional<std::string>> {
      auto formulas = service.lock();
      if (!formulas) return async::Future<std::optional<std::string>>::value(std::nullopt);
      return formulas->getArtifactMetadataByCoordinateId(coordinate).then(
          [](std::optional<core::ArtifactMetadata> m) -> std::optional<std::string> {
            if (!m) return std::nullopt;
            return m->name();
          });
    };
    if (!hooks_.contentType && content.element && content.element->kind() == ElementKind::cell) {
      const Tsid id = plan.elementId;
      content.onContentType = [this, alive, id](ContentTypeChoice choice) {
        if (alive.lock()) applyContentType(id, choice);
      };
    }
    if (!hooks_.conditionalFormatting && content.element &&
        (content.element->kind() == ElementKind::cell || content.element->kind() == ElementKind::table)) {
      const Tsid id = plan.elementId;
      const bool table = content.element->kind() == ElementKind::table;
      content.editor = &editor_;
      content.onRulesSaved = [this, alive, id, table](JsonObject metadata) {
        if (alive.lock()) applyRules(id, table, metadata);
        return async::Future<void>::value();
      };
    }
    auto bar = std::make_unique<FloatMenuOptions>(
        std::move(content),
        [this, alive, plan](EditTypes type, Gtk::Widget& item) {
          if (alive.lock()) tap(plan, type, item);
        },
        [this, alive, plan](EditTypes type, const std::string& text) {
          if (alive.lock()) name(plan, type, text);
        });
    place(*bar, plan, true);
    bar->show();
    bars_.push_back(std::move(bar));
  }
}

void FloatingMenuHost::name(const FloatingMenuPlan& plan, EditTypes type, const std::string& text) {
  if (type == EditTypes::dataViewName && plan.dmDataView) {
    editor_.add<UpdateDataViewName>(plan.dmDataView->id, text);
  } else if (type == EditTypes::staticReferenceName) {
    editor_.add<UpdateCellReferenceName>(plan.elementId, text);
  } else if (type == EditTypes::formulaCell) {
    // Only a cell holding its formula's reference renames it; nothing goes to the editor.
    auto element = elementOf(plan.elementId);
    if (!element || element->kind() != ElementKind::cell) return;
    const auto& cell = static_cast<const CellElement&>(*element);
    if (!isFormulaCell(cell)) return;
    const Tsid formula = cell.reference->destinationArtifactCoordinateId;
    if (hooks_.renameFormula) {
      hooks_.renameFormula(formula, text).ignore();
    } else if (const auto& formulas = editor_.formulaService()) {
      formulas->renameFormula(formula, text).ignore();
    } else {
      logger_.info("No formula service to rename the formula");
    }
  }
}

void FloatingMenuHost::applyContentType(Tsid cellId, const ContentTypeChoice& choice) {
  if (choice.declare) {
    FormattingChange change;
    change.elementId = cellId;
    change.declaredContentType = Wrapped<CellType>(choice.type);
    editor_.add<UpdateFormattingConfigs>(std::move(change));
    return;
  }
  auto event = std::make_shared<UpdateCellMetadata>();
  event->cellId = cellId;
  event->decimalPlaces = choice.decimalPlaces;
  editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
}

void FloatingMenuHost::applyReference(CellElementPtr cell, const ReferenceChoice& choice) {
  // A bound cell points where its value does; its own reference only says which column it shows.
  const std::optional<Tsid> old = referencedArtifactOf(*cell);
  // The same artifact with the same metadata changes nothing.
  if (old == choice.artifactCoordinateId && choice.metadata == cell->metadata) return;
  std::optional<Tsid> tableId;
  if (cell->dataViewDetails && editor_.state().isEditing())
    if (auto table = editor_.state().model().getFirstOrNullTableElementByDMDataViewId(cell->dataViewDetails->dmDataViewId))
      tableId = table->id;
  if (old == choice.artifactCoordinateId) {
    auto event = std::make_shared<UpdateCellMetadata>();
    event->cellId = cell->id;
    event->metadata = choice.metadata;
    event->tableId = tableId;
    editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
    return;
  }
  auto event = std::make_shared<UpdateCellReference>();
  event->cellId = cell->id;
  event->artifactCoordinateId = choice.artifactCoordinateId;
  event->tableId = tableId;
  event->metadata = choice.metadata;
  editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellReference>(event)));
}

void FloatingMenuHost::applyRules(Tsid elementId, bool table, const JsonObject& metadata) {
  // Only the rule set travels: a rule set that does not read sends nothing, and what else the element's metadata
  // holds stays as the editor has it when the change arrives.
  auto rules = ConditionalFormattingRuleSet::fromMetadata(metadata, elementId.toString());
  if (!rules) return;
  if (table) {
    const auto element = elementOf(elementId);
    if (!element || element->kind() != ElementKind::table) return;
    editor_.add<UpdateTableMetadata>(elementId, std::move(*rules));
    return;
  }
  auto event = std::make_shared<UpdateCellMetadata>();
  event->cellId = elementId;
  event->conditionalFormatting = std::move(*rules);
  editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
}

void FloatingMenuHost::configureChart(Tsid cellId, Gtk::Widget& anchor) {
  FloatingMenuPlan plan;
  plan.kind = FloatingMenuKind::chartCell;
  plan.elementId = cellId;
  plan.entries = {EditTypes::configureChart};
  tap(plan, EditTypes::configureChart, anchor);
}

void FloatingMenuHost::tap(const FloatingMenuPlan& plan, EditTypes type, Gtk::Widget& item) {
  auto alive = std::weak_ptr<bool>(alive_);
  auto element = elementOf(plan.elementId);
  auto cell = element && element->kind() == ElementKind::cell ? std::static_pointer_cast<const CellElement>(element)
                                                              : nullptr;
  auto missing = [this, type] { logger_.info("No dialog for the floating menu's " + editTypeTooltip(type, false)); };
  switch (type) {
    case EditTypes::remove:
      if (plan.kind == FloatingMenuKind::table && plan.dataSource && element &&
          element->kind() == ElementKind::table) {
        auto removing = confirmAndRemoveDataViewTable(editor_, item, *plan.dataSource,
                                                      std::static_pointer_cast<const TableElement>(element),
                                                      hooks_.deletions);
        removing.ignore();
      } else if (plan.kind == FloatingMenuKind::dataRowCells) {
        auto removing = confirmAndRemoveSelectedElements(editor_);
        removing.ignore();
      } else if (plan.kind == FloatingMenuKind::dataRowColumn) {
        try {
          confirmAndRemoveIndividualCell(editor_, plan.elementId);
        } catch (const std::logic_error& error) {
          logger_.warning(error.what());
        }
      }
      return;
    case EditTypes::addValue: editor_.add<AddIndividualMultivalueCell>(plan.elementId); return;
    case EditTypes::group: editor_.add<GroupMultivalues>(plan.elementId); return;
    case EditTypes::ungroup: editor_.add<UngroupMultivalues>(plan.elementId); return;
    case EditTypes::duplicateDataRow:
      if (plan.dataSource && plan.dmDataView) editor_.add<DuplicateDMDataRow>(*plan.dataSource, *plan.dmDataView);
      return;
    case EditTypes::addOneMultivalueForEachColumn:
      if (plan.dmDataView && cell)
        editor_.add<AddOneMultivalueForEachColumn>(*plan.dmDataView,
                                                   cell->dataViewDetails ? cell->dataViewDetails->multiValueIndex.value_or(0) : 0);
      return;
    case EditTypes::selectAllMultivaluesForIndex: editor_.add<SelectAllMultivaluesByIndex>(); return;
    case EditTypes::selectAllElements: editor_.add<SelectAllDataRow>(); return;
    case EditTypes::edit: {
      if (hooks_.editDataSource) return hooks_.editDataSource(item, plan, liveViewOf(plan));
      if (!plan.dataSource || !plan.dmDataView || !editor_.state().isEditing()) return missing();
      // The data-source dialog at its columns, over the view the menu shows: a table's as a list, a row's as entries.
      auto service = editor_.freeDocumentService();
      DsDialogServices services;
      services.dataSources = service ? service->dependencies().dataSources : nullptr;
      services.references = service ? service->dependencies().references : nullptr;
      services.formulas = editor_.formulaService();
      services.portuguese = editor_.locale() && editor_.locale()->languageCode == "pt";
      DsDialogInputs inputs;
      inputs.documentCoordinateId = editor_.state().model().documentArtifactCoordinateId;
      inputs.dataSource = *plan.dataSource;
      inputs.existing = plan.dmDataView;
      inputs.initialStep = DsSteps::columns;
      inputs.dataView = liveViewOf(plan);
      if (plan.kind == FloatingMenuKind::table && element && element->kind() == ElementKind::table) {
        inputs.sourceTableId = static_cast<const TableElement&>(*element).sourceTableId;
        inputs.initialDisplayType = DataViewDisplayType::list;
      } else {
        inputs.initialDisplayType = DataViewDisplayType::entry;
      }
      showDsDialog(layout_, editor_, std::move(inputs), std::move(services)).ignore();
      return;
    }
    case EditTypes::filters:
      if (hooks_.openFilters) return hooks_.openFilters(item, plan, liveViewOf(plan));
      if (!plan.dataSource || !plan.dmDataView) return missing();
      showTableFiltersDialog(layout_, editor_, element, *plan.dataSource, *plan.dmDataView, liveViewOf(plan),
                             [alive] { return !alive.expired(); })
          .ignore();
      return;
    case EditTypes::conditionalFormatting: {
      if (!hooks_.conditionalFormatting || !element) return missing();
      auto edited = hooks_.conditionalFormatting(item, element);
      const bool table = element->kind() == ElementKind::table;
      const Tsid id = element->id;
      edited.then([this, alive, table, id](std::optional<JsonObject> metadata) {
        if (alive.lock() && metadata) applyRules(id, table, *metadata);
      }).ignore();
      return;
    }
    case EditTypes::contentType: {
      if (!hooks_.contentType || !cell) return missing();
      auto chosen = hooks_.contentType(item, cell);
      const Tsid id = cell->id;
      chosen.then([this, alive, id](std::optional<ContentTypeChoice> choice) {
        if (alive.lock() && choice) applyContentType(id, *choice);
      }).ignore();
      return;
    }
    case EditTypes::chooseRecord: {
      auto view = liveViewOf(plan);
      if (!cell || !view || !plan.dmDataView) return missing();
      auto chosen = hooks_.chooseRecord ? hooks_.chooseRecord(item, view, *plan.dmDataView, cell)
                                        : showChooseRecordDialog(layout_, view, *plan.dmDataView, cell, editor_.locale(),
                                                                 [alive] { return !alive.expired(); });
      const Tsid dmDataViewId = plan.dmDataView->id;
      chosen.then([this, alive, dmDataViewId](std::optional<std::string> rowId) {
        if (!alive.lock()) return;
        if (!rowId) {
          logger_.info("No row selected");
          return;
        }
        editor_.add<UpdateDataRowWithRecord>(*rowId, dmDataViewId);
      }).ignore();
      return;
    }
    case EditTypes::editReference: {
      if (!cell) return missing();
      auto chosen = hooks_.editReference ? hooks_.editReference(item, cell)
                                         : showEditReferenceDialog(layout_, referenceServicesOf(editor_), cell,
                                                                   [alive] { return !alive.expired(); });
      chosen.then([this, alive, cell](std::optional<ReferenceChoice> choice) {
        if (alive.lock() && choice) applyReference(cell, *choice);
      }).ignore();
      return;
    }
    case EditTypes::configureChart: {
      if (!cell || cell->type != CellType::chart || !editor_.state().isEditing()) return missing();
      auto* top = dynamic_cast<Gtk::Window*>(layout_.get_toplevel());
      if (!top || !top->get_is_toplevel()) return missing();
      auto service = editor_.freeDocumentService();
      ConfigureChartOptions options;
      options.dataViews = hooks_.chartDataViews;
      if (!options.dataViews && service)
        options.dataViews = [service](Tsid id) { return service->getDataViewByDMDataViewId(id); };
      if (!options.dataViews) return missing();
      options.loadItems = service ? dataViewItemsLoaderOf(service) : DataViewItemsLoader{};
      const core::Locale locale = editor_.locale().value_or(core::Locale("en", "GB"));
      options.colorTexts = core::lookupCoreLocalizations(locale);
      options.portuguese = locale.languageCode == "pt";
      // The dialog goes with its answer; Apply has sent the one update by then.
      if (chartDialog_) chartDialog_->hide();
      auto dialog = std::make_unique<ConfigureChartDialog>(*top, *cell, editor_.state().model().templateDocument.id,
                                                           editor_, std::move(options));
      dialog->set_name("float_menu_chart_configuration");
      Gtk::Dialog* shown = dialog.get();
      // The dialog goes on the next turn after its answer: its own handler is still running then.
      dialog->signal_response().connect([this, alive, shown](int) {
        shown->hide();
        Glib::signal_idle().connect_once([this, alive, shown] {
          if (alive.lock() && chartDialog_.get() == shown) chartDialog_.reset();
        });
      });
      chartDialog_ = std::move(dialog);
      chartDialog_->show();
      return;
    }
    default: return;
  }
}

}  // namespace veltra::document_manager::working_area
