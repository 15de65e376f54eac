#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_configuration_view.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/widgets/ai_dialogs/ai_dialogs.h"
#include "veltra/persistence/data_sources/filters/filter_references.h"
#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace dvfv_ds = persistence::data_sources;
using platform::async::Future;
using platform::ui::connectHandler;
using DvfvKind = DataViewFilterConfigurationStateKind;

namespace {

void dvfvStyle(Gtk::Widget& w, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool dvfvPortuguese(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName.rfind("pt", 0) == 0;
}

bool dvfvActive(const DataViewTableColumnFilter& f) { return f.hasValue(); }

}  // namespace

// ---- texts ----

DataViewFiltersTexts dataViewFiltersTexts(bool pt) {
  DataViewFiltersTexts t;
  t.portuguese = pt;
  t.title = pt ? "Filtros da listagem" : "List filters";
  t.banner = pt ? "Serão considerados apenas os dados criados neste documento."
                : "Only data created in this document will be considered.";
  t.back = pt ? "Voltar" : "Back";
  t.confirm = pt ? "Confirmar" : "Confirm";
  t.document = pt ? "Documento" : "Document";
  return t;
}

// Names the table the element shows: a fixed "Players" would misname every other table.
std::string DataViewFiltersTexts::explanation(const std::optional<std::string>& tableName) const {
  if (!tableName || tableName->empty())
    return portuguese ? "Defina os filtros que serão aplicados aos dados apresentados nesta tabela"
                      : "Define the filters that will be applied to the data displayed in this table";
  return portuguese ? "Defina os filtros que serão aplicados aos dados apresentados na tabela " + *tableName
                    : "Define the filters that will be applied to the data displayed in the " + *tableName + " table";
}

std::string DataViewFiltersTexts::inUse(std::size_t count) const {
  return (portuguese ? "EM USO NO DOCUMENTO (" : "IN USE IN DOCUMENT (") + std::to_string(count) + ")";
}

std::string DataViewFiltersTexts::otherTables(std::size_t count) const {
  return (portuguese ? "OUTRAS TABELAS RELACIONADAS (" : "OTHER RELATED TABLES (") + std::to_string(count) + ")";
}

std::string DataViewFiltersTexts::missingOptions(const std::string& column, std::size_t count) const {
  const std::string n = std::to_string(count);
  if (portuguese)
    return "O filtro em \u201C" + column + "\u201D refere " + n +
           (count == 1 ? " opção que já não existe" : " opções que já não existem") +
           "; fica guardado como está até alterar este filtro.";
  return "The filter on \u201C" + column + "\u201D names " + n +
         (count == 1 ? " option that no longer exists" : " options that no longer exist") +
         "; it stays stored as it is until you change this filter.";
}

// ---- what the list shows ----

std::size_t activeFilterCount(const DataViewFilterTableData& table) {
  std::size_t n = 0;
  for (const auto& f : table.filters.values())
    if (dvfvActive(f)) ++n;
  return n;
}

std::vector<DataViewFilterTableData> sortTablesByActiveFilters(std::vector<DataViewFilterTableData> tables) {
  std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
    return activeFilterCount(a) > 0 && activeFilterCount(b) == 0;
  });
  return tables;
}

std::vector<DataViewFiltersGroup> dataViewFiltersGroups(const DataViewFilterConfigurationBlocModel& model,
                                                        const DataViewFiltersTexts& texts) {
  const auto tables = model.tablesList();
  std::vector<DataViewFiltersGroup> out;
  if (tables.size() <= 1) {
    if (!tables.empty()) out.push_back({std::nullopt, sortTablesByActiveFilters(tables)});
    return out;
  }
  std::vector<DataViewFilterTableData> inUse, others;
  for (const auto& t : tables) (model.tablesInUse.count(t.id) ? inUse : others).push_back(t);
  if (!inUse.empty()) out.push_back({texts.inUse(inUse.size()), std::move(inUse)});
  if (!others.empty()) {
    const auto count = others.size();
    out.push_back({texts.otherTables(count), sortTablesByActiveFilters(std::move(others))});
  }
  return out;
}

dvfv_ds::FiltersPanelState::Params tableFiltersPanelParams(const DataViewFilterTableData& table,
                                                            std::optional<Tsid> documentCoordinateId, bool portuguese) {
  dvfv_ds::FiltersPanelState::Params p;
  if (documentCoordinateId) {
    p.formulaContexts.push_back(
        std::make_shared<const core::FormulaContext>(*documentCoordinateId, dataViewFiltersTexts(portuguese).document));
  }
  for (const auto& c : table.columns.values()) p.columns.push_back({c->id, c->name, c->type.columnType, c->type.options});
  auto editable = std::make_shared<dvfv_ds::FiltersPanelState::List>();
  for (const auto& f : table.filters.values()) {
    if (f.hasPendingResolverMetadata()) {
      if (f.isEditable)
        p.resolvedFilters.push_back({f.columnId, {f.operator_, *f.resolverMetadata, f.endResolverMetadata}});
      continue;
    }
    if (!f.hasValue()) continue;
    auto condition = dvfv_ds::ConditionalFilterExpression::create(f.columnId, f.operator_, f.value);
    if (!f.isEditable) p.nonEditableFilters.push_back(condition);
    else if (table.columns.contains(f.columnId)) editable->push_back(condition);
  }
  p.filters = std::move(editable);
  p.allowDynamicValues = true;
  return p;
}

void sendFiltersChanged(DataViewFilterConfigurationBloc& bloc, const DataViewFilterTableData& table,
                        const dvfv_ds::FiltersPanelState::List& conditions) {
  namespace fc = filter_configuration;
  std::vector<Tsid> selection;
  for (const auto& c : conditions)
    if (c) selection.push_back(c->columnId());
  for (const auto& f : table.filters.values())
    if (f.hasPendingResolverMetadata()) selection.push_back(f.columnId);
  bloc.add<fc::UpdateSelectedFilters>(table.id, std::move(selection));
  for (const auto& c : conditions)
    if (c) bloc.add<fc::UpdateFilterValue>(table.id, c->columnId(), c->operator_(), c->value());
}

void sendResolvedFilterChanged(DataViewFilterConfigurationBloc& bloc, const DataViewFilterTableData& table,
                               Tsid columnId, const dvfv_ds::ResolvedFilterConfiguration& configuration) {
  namespace fc = filter_configuration;
  std::vector<Tsid> selection;
  for (const auto& f : table.filters.values())
    if (f.hasValue()) selection.push_back(f.columnId);
  if (std::find(selection.begin(), selection.end(), columnId) == selection.end()) selection.push_back(columnId);
  bloc.add<fc::UpdateSelectedFilters>(table.id, std::move(selection));
  bloc.add<fc::UpdateResolvedFilterMetadata>(table.id, columnId, configuration);
}

// ---- a table's section ----

namespace {

void dvfvWirePanel(dvfv_ds::FiltersPanelState::Params& p, std::weak_ptr<DataViewFilterConfigurationBloc> weak,
                   Tsid tableId) {
  // Each report reads the table as the container holds it now, not as the panel was built.
  auto current = [weak, tableId]() -> std::optional<DataViewFilterTableData> {
    auto bloc = weak.lock();
    if (!bloc || bloc->isClosed()) return std::nullopt;
    return bloc->state().m().getTableById(tableId);
  };
  p.onFiltersChanged = [weak, current](const dvfv_ds::FiltersPanelState::List& list) {
    auto bloc = weak.lock();
    auto table = current();
    if (bloc && table) sendFiltersChanged(*bloc, *table, list);
  };
  p.onResolvedFilterChanged = [weak, current](Tsid column, const dvfv_ds::ResolvedFilterConfiguration& c) {
    auto bloc = weak.lock();
    auto table = current();
    if (bloc && table) sendResolvedFilterChanged(*bloc, *table, column, c);
  };
  p.onResolvedFilterRemoved = [weak, tableId](Tsid column) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<filter_configuration::RemoveFilter>(tableId, column);
  };
}

}  // namespace

DataViewFiltersTableDetail::DataViewFiltersTableDetail(const DataViewFilterTableData& table, bool initiallyExpanded,
                                                       std::shared_ptr<DataViewFilterConfigurationBloc> bloc,
                                                       std::shared_ptr<dvfv_ds::DynamicFilterResolver> resolver,
                                                       bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), table_(table), bloc_(bloc), resolver_(std::move(resolver)),
      portuguese_(portuguese), expanded_(initiallyExpanded || activeFilterCount(table) > 0) {
  set_name(table.id.toDecimal());
  get_style_context()->add_class("dm-filters-section");
  dvfvStyle(*this, ".dm-filters-section { border: 1px solid #C4C6D0; border-radius: 8px; }");
  header_.set_name("dm_filters_table_section:" + table.id.toDecimal());
  header_.set_relief(Gtk::RELIEF_NONE);
  header_.set_focus_on_click(false);
  name_.set_xalign(0);
  dvfvStyle(name_, "label { font-weight: 600; font-size: 15px; }");
  headerRow_.pack_start(name_, true, true);
  badgeBox_.set_name("dm_filters_badge");
  badgeBox_.pack_start(*Gtk::manage(new core::IconLabel(0xEF4F, 16)), Gtk::PACK_SHRINK);
  badgeCount_.set_size_request(20, 20);
  dvfvStyle(badgeCount_,
            "label { background-color: #1B6BB8; color: #FFFFFF; border-radius: 10px; font-size: 11px; "
            "font-weight: 600; min-width: 20px; min-height: 20px; }");
  badgeBox_.pack_start(badgeCount_, Gtk::PACK_SHRINK);
  badgeBox_.set_no_show_all(true);
  headerRow_.pack_start(badgeBox_, Gtk::PACK_SHRINK);
  headerRow_.pack_start(arrow_, Gtk::PACK_SHRINK);
  header_.add(headerRow_);
  pack_start(header_, Gtk::PACK_SHRINK);

  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_.set_transition_duration(200);
  pack_start(revealer_, Gtk::PACK_SHRINK);
  connectHandler(header_.signal_clicked(), [this] { toggle(); });
  show_all();
  if (expanded_) panel();
  revealer_.set_reveal_child(expanded_);
  refreshHeader();
}

DataViewFiltersTableDetail::~DataViewFiltersTableDetail() = default;

dvfv_ds::FiltersPanelView& DataViewFiltersTableDetail::panel() {
  if (panel_) return *panel_;
  auto params = tableFiltersPanelParams(table_, documentCoordinateId(), portuguese_);
  dvfvWirePanel(params, bloc_, table_.id);
  panel_ = std::make_unique<dvfv_ds::FiltersPanelView>(
      params, dvfv_ds::lookupPersistenceModuleLocalizations(core::Locale(portuguese_ ? "pt" : "en")), resolver_);
  panel_->addButton().set_name("dm_filters_add:" + table_.id.toDecimal());
  panel_->cleanButton().set_name("dm_filters_clear:" + table_.id.toDecimal());
  panel_->set_margin_start(12);
  panel_->set_margin_end(12);
  panel_->set_margin_bottom(12);
  revealer_.add(*panel_);
  panel_->show_all();
  return *panel_;
}

std::optional<Tsid> DataViewFiltersTableDetail::documentCoordinateId() const {
  auto bloc = bloc_.lock();
  return bloc ? bloc->documentArtifactCoordinateId() : std::nullopt;
}

void DataViewFiltersTableDetail::toggle() {
  expanded_ = !expanded_;
  if (expanded_) panel();
  revealer_.set_reveal_child(expanded_);
  refreshHeader();
}

void DataViewFiltersTableDetail::update(const DataViewFilterTableData& table) {
  // A folded section without its panel only keeps the data: the panel reads it when first built.
  const bool same = !panel_ || table == table_;
  table_ = table;
  if (!same) {
    auto params = tableFiltersPanelParams(table, documentCoordinateId(), portuguese_);
    dvfvWirePanel(params, bloc_, table.id);
    panel_->update(std::move(params));
  }
  refreshHeader();
}

void DataViewFiltersTableDetail::refreshHeader() {
  name_.set_text(table_.name);
  arrow_.set_markup("<span font_family=\"Material Icons\" size=\"large\">" +
                    Glib::Markup::escape_text(expanded_ ? "\uE5CE" : "\uE5CF").raw() + "</span>");
  const auto active = activeFilterCount(table_);
  badgeCount_.set_text(std::to_string(active));
  badgeBox_.set_visible(!expanded_ && active > 0);
  if (badgeBox_.get_visible()) badgeBox_.show_all();
}

// ---- the dialog's view ----

DataViewFiltersConfigurationView::DataViewFiltersConfigurationView(DataViewFiltersInputs inputs,
                                                                   std::function<void(bool)> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), inputs_(std::move(inputs)), onClose_(std::move(onClose)),
      texts_(dataViewFiltersTexts(dvfvPortuguese(inputs_.locale))) {
  set_name("dm_filters_dialog");
  set_margin_start(24);
  set_margin_end(24);
  set_margin_top(20);
  set_margin_bottom(20);

  DataViewFilterConfigurationBloc::Inputs in;
  in.dataViewCoordinateId = inputs_.dataViewCoordinateId;
  in.documentArtifactCoordinateId = inputs_.documentArtifactCoordinateId;
  in.initialExpandedTableId = inputs_.initialExpandedTableId;
  in.service = inputs_.service;
  in.tablesInUse = inputs_.tablesInUse;
  in.locale = inputs_.locale;
  in.resolvers = inputs_.resolvers;
  bloc_ = DataViewFilterConfigurationBloc::create(std::move(in));
  try {
    resolver_ = inputs_.resolvers ? inputs_.resolvers("formula_filter_resolver")
                                  : dvfv_ds::FilterValueServices::resolver("formula_filter_resolver");
  } catch (...) {
    resolver_ = nullptr;
  }

  title_.set_text(texts_.title);
  title_.set_xalign(0);
  title_.set_name("dm_filters_title");
  dvfvStyle(title_, "label { font-size: 22px; font-weight: 500; }");
  headerRow_.pack_start(title_, true, true);
  ai_.set_name("dm_filters_ai");
  ai_.set_relief(Gtk::RELIEF_NONE);
  ai_.set_focus_on_click(false);
  ai_.set_size_request(40, 40);
  dvfvStyle(ai_, "button { border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0; "
                 "background-image: linear-gradient(to right, #BB57FD, #4B21F7); }");
  try {
    ai_.add(*core::ColoredSvg::fromAsset("assets/packages/document_manager/icons/ai_icon.svg", core::Color(0xFFFFFFFF), 22, 22));
  } catch (const std::exception&) {
    ai_.add(*Gtk::manage(new core::IconLabel(0xE65F, 22)));
  }
  headerRow_.pack_start(ai_, Gtk::PACK_SHRINK);
  aiMenu_.set_relative_to(ai_);
  aiMenu_.set_position(Gtk::POS_BOTTOM);
  aiMenu_.set_name("dm_filters_ai_menu");
  dvfvStyle(aiMenu_, "popover { background: transparent; box-shadow: none; border: none; padding: 0; }");
  close_.set_name("dm_filters_close");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.add(*Gtk::manage(new core::IconLabel(0xE5CD, 24)));
  headerRow_.pack_start(close_, Gtk::PACK_SHRINK);
  pack_start(headerRow_, Gtk::PACK_SHRINK);

  explanation_.set_xalign(0);
  explanation_.set_line_wrap(true);
  explanation_.set_name("dm_filters_explanation");
  explanation_.set_text(texts_.explanation(std::nullopt));
  pack_start(explanation_, Gtk::PACK_SHRINK);
  banner_.set_name("dm_filters_banner");
  banner_.pack_start(*Gtk::manage(new core::IconLabel(0xE88E, 18)), Gtk::PACK_SHRINK);
  auto* bannerText = Gtk::manage(new Gtk::Label(texts_.banner));
  bannerText->set_xalign(0);
  banner_.pack_start(*bannerText, true, true);
  dvfvStyle(banner_, "box { background-color: #E8F0FA; border-radius: 8px; padding: 8px 12px; }");
  pack_start(banner_, Gtk::PACK_SHRINK);
  missing_.set_name("dm_filters_missing");
  missing_.set_xalign(0);
  missing_.set_line_wrap(true);
  dvfvStyle(missing_, "label { background-color: #FFF4E5; color: #6B3A00; border-radius: 8px; padding: 8px 12px; }");
  missing_.set_no_show_all(true);
  pack_start(missing_, Gtk::PACK_SHRINK);

  auto* empty = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  body_.add(*empty, "empty");
  spinner_.set_size_request(36, 36);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_name("dm_filters_loading");
  body_.add(spinner_, "loading");
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  list_.set_valign(Gtk::ALIGN_START);
  list_.set_margin_end(8);
  scroller_.add(list_);
  body_.add(scroller_, "list");
  pack_start(body_, true, true);

  back_.set_label(texts_.back);
  back_.set_name("dm_filters_cancel");
  confirm_.set_label(texts_.confirm);
  confirm_.set_name("dm_filters_apply");
  confirm_.get_style_context()->add_class("suggested-action");
  confirm_.set_sensitive(false);
  footer_.pack_end(confirm_, Gtk::PACK_SHRINK);
  footer_.pack_end(back_, Gtk::PACK_SHRINK);
  pack_start(footer_, Gtk::PACK_SHRINK);

  connectHandler(back_.signal_clicked(), [this] {
    if (!bloc_->isClosed()) bloc_->add<filter_configuration::CancelDataViewFilterConfiguration>();
  });
  connectHandler(confirm_.signal_clicked(), [this] {
    if (bloc_->isClosed() || bloc_->isSettingFilter() || !bloc_->state().m().canApplyFilters()) return;
    confirm_.set_sensitive(false);
    bloc_->add<filter_configuration::SetDataViewFilter>();
  });
  connectHandler(close_.signal_clicked(), [this] { close(false); });
  connectHandler(ai_.signal_clicked(), [this] {
    if (aiMenu_.get_visible()) aiMenu_.popdown();
    else if (aiContent_) aiMenu_.popup();
  });

  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](DataViewFilterConfigurationState state) {
    if (auto live = alive.lock(); live && *live) show(state);
  });
  show_all();
  // Only the document's own data count unless its view takes all data.
  banner_.set_visible(!inputs_.allData);
  ai_.hide();
  show(bloc_->state());
  bloc_->add<filter_configuration::LoadDataViewData>();
}

DataViewFiltersConfigurationView::~DataViewFiltersConfigurationView() {
  *alive_ = false;
  states_.cancel().ignore();
  aiMenu_.popdown();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

void DataViewFiltersConfigurationView::close(bool set) {
  if (closed_) return;
  closed_ = true;
  aiMenu_.popdown();
  if (!bloc_->isClosed()) bloc_->close().ignore();
  auto done = onClose_;
  if (done) done(set);
}

void DataViewFiltersConfigurationView::show(const DataViewFilterConfigurationState& state) {
  if (closed_) return;
  if (state.message) {
    lastMessage_ = state.message->text;
    try {
      core::FloatingSnackBar::showWithType(*this, lastMessage_, core::SnackBarType::error);
    } catch (const std::logic_error&) {
      core::FloatingSnackBar::showWithTypeGlobal(lastMessage_);
    }
  }
  if (state.kind == DvfvKind::cancelled) return close(false);
  if (state.kind == DvfvKind::dataViewFilterSetted) return close(true);

  const auto& model = state.m();
  std::string missing;
  for (const auto& [columnId, ids] : model.missingOptions) {
    const auto column = model.getColumnById(columnId);
    if (!missing.empty()) missing += "\n";
    missing += texts_.missingOptions(column ? column->name : columnId.toDecimal(), ids.size());
  }
  missing_.set_text(missing);
  missing_.set_visible(!missing.empty());
  if (model.initialExpandedTableId)
    if (auto table = model.getTableById(*model.initialExpandedTableId)) explanation_.set_text(texts_.explanation(table->name));
  switch (state.kind) {
    case DvfvKind::initial:
    case DvfvKind::unableToLoadDataViewData:
      spinner_.stop();
      body_.set_visible_child("empty");
      break;
    case DvfvKind::loadingDataViewData:
      spinner_.start();
      body_.set_visible_child("loading");
      break;
    default:
      spinner_.stop();
      rebuildList(model);
      body_.set_visible_child("list");
      break;
  }
  confirm_.set_sensitive(!bloc_->isSettingFilter() && model.canApplyFilters());
  refreshAi(model);
}

void DataViewFiltersConfigurationView::rebuildList(const DataViewFilterConfigurationBlocModel& model) {
  const auto groups = dataViewFiltersGroups(model, texts_);
  std::vector<Tsid> order;
  std::vector<std::string> labels;
  for (const auto& g : groups) {
    if (g.label) labels.push_back(*g.label);
    for (const auto& t : g.tables) order.push_back(t.id);
  }
  // The same sections in the same places only take the new data: their folding and open menus survive.
  if (order == shownOrder_ && labels == groupLabels()) {
    for (const auto& g : groups)
      for (const auto& t : g.tables)
        if (auto* s = section(t.id)) s->update(t);
    return;
  }
  std::map<Tsid, std::unique_ptr<DataViewFiltersTableDetail>> kept;
  for (auto& s : sections_) {
    list_.remove(*s);
    const Tsid id = s->tableId();
    kept.emplace(id, std::move(s));
  }
  sections_.clear();
  for (auto& l : labels_) list_.remove(*l);
  for (auto& g : gaps_) list_.remove(*g);
  labels_.clear();
  gaps_.clear();
  bool first = true;
  for (const auto& g : groups) {
    if (g.label) {
      if (!first) {
        auto gap = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        gap->set_size_request(-1, 12);
        list_.pack_start(*gap, Gtk::PACK_SHRINK);
        gaps_.push_back(std::move(gap));
      }
      auto label = std::make_unique<Gtk::Label>(*g.label);
      label->set_xalign(0);
      dvfvStyle(*label, "label { font-size: 12px; font-weight: 600; color: #44474E; letter-spacing: 1px; }");
      list_.pack_start(*label, Gtk::PACK_SHRINK);
      labels_.push_back(std::move(label));
    }
    first = false;
    for (const auto& t : g.tables) {
      std::unique_ptr<DataViewFiltersTableDetail> s;
      if (auto found = kept.find(t.id); found != kept.end()) {
        s = std::move(found->second);
        s->update(t);
      } else {
        s = std::make_unique<DataViewFiltersTableDetail>(t, model.initialExpandedTableId == t.id, bloc_, resolver_,
                                                         texts_.portuguese);
      }
      list_.pack_start(*s, Gtk::PACK_SHRINK);
      sections_.push_back(std::move(s));
    }
  }
  shownOrder_ = std::move(order);
  list_.show_all();
  for (auto& s : sections_) s->update(*model.getTableById(s->tableId()));
}

void DataViewFiltersConfigurationView::refreshAi(const DataViewFilterConfigurationBlocModel& model) {
  const auto& service = bloc_->service();
  const bool possible = model.dataView && service && service->dmDataSource() && inputs_.connectivity;
  if (!possible) {
    ai_.hide();
    aiMenu_.popdown();
    return;
  }
  if (!aiContent_ || model.dataView != lastAiView_) {
    aiMenu_.popdown();
    if (aiContent_) aiMenu_.remove();
    lastAiView_ = model.dataView;
    aiContent_ = std::make_unique<AiFilterMenuContent>(
        service->dmDataSource(), model.dataView, service->dataSourceService(),
        [this] {
          if (aiMenu_.get_visible()) aiMenu_.popdown();
        },
        bloc_, texts_.portuguese);
    aiMenu_.add(*aiContent_);
    aiContent_->show_all();
  }
  // Asked anew with every state: the backend may have come or gone.
  std::weak_ptr<bool> alive = alive_;
  inputs_.connectivity().then([this, alive](bool reachable) {
    auto live = alive.lock();
    if (!live || !*live || closed_) return;
    ai_.set_visible(reachable);
    if (!reachable) aiMenu_.popdown();
  }).ignore();
}

std::vector<DataViewFiltersTableDetail*> DataViewFiltersConfigurationView::sections() const {
  std::vector<DataViewFiltersTableDetail*> out;
  for (const auto& s : sections_) out.push_back(s.get());
  return out;
}

DataViewFiltersTableDetail* DataViewFiltersConfigurationView::section(Tsid tableId) const {
  for (const auto& s : sections_)
    if (s->tableId() == tableId) return s.get();
  return nullptr;
}

std::vector<std::string> DataViewFiltersConfigurationView::groupLabels() const {
  std::vector<std::string> out;
  for (const auto& l : labels_) out.push_back(l->get_text());
  return out;
}

bool DataViewFiltersConfigurationView::loadingShown() const { return body_.get_visible_child_name() == "loading"; }

// ---- the dialog ----

namespace {

// Kept by the view's close action until the dialog has gone.
struct DvfvRun {
  std::unique_ptr<core::DialogWithScaffoldMessager> dialog;
  platform::async::Completer<bool> done;
  bool finished = false;
};

}  // namespace

Future<bool> showDataViewFiltersDialog(Gtk::Widget& context, DataViewFiltersInputs inputs) {
  auto run = std::make_shared<DvfvRun>();
  auto finish = [run](bool set) {
    auto r = run;
    if (r->finished) return;
    r->finished = true;
    r->done.complete(set);
    if (r->dialog) r->dialog->hide();
    // The dialog goes once its handlers have returned.
    Glib::signal_idle().connect_once([r] { r->dialog.reset(); });
  };
  auto* view = Gtk::manage(new DataViewFiltersConfigurationView(std::move(inputs), finish));
  // A tap outside closes it without storing, as the close icon.
  run->dialog = std::make_unique<core::DialogWithScaffoldMessager>(view, true);
  auto& dialog = *run->dialog;
  dialog.set_name("dm_filters_dialog_window");
  dialog.set_title(dataViewFiltersTexts(false).title);
  dialog.set_modal(true);
  int width = 1250, height = 750;
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel()); top && top->get_is_toplevel()) {
    dialog.set_transient_for(*top);
    if (top->get_width() > 200) width = std::min(width, std::max(600, top->get_width() - 32));
    if (top->get_height() > 200) height = std::min(height, std::max(400, top->get_height() - 32));
  }
  dialog.set_default_size(width, height);
  dvfvStyle(dialog, "dialog, window { background-color: #FFFFFF; border-radius: 16px; }");
  // Escape and the window's close store nothing, as the close icon.
  connectHandler(dialog.signal_response(), [view](int) { view->close(false); });
  dialog.show_all();
  dialog.present();
  return run->done.future();
}

Future<bool> showTableFiltersDialog(Gtk::Widget& context, TemplateFormatBloc& editor, TemplateElementPtr table,
                                   DMDataSource dataSource, DMDataView dmDataView, dvfv_ds::DataViewPtr liveView,
                                   std::function<bool()> stillShown) {
  if (!liveView) co_return false;
  auto looking = liveView->getArtifactCoordinateId();
  const auto coordinate = co_await looking;
  if (!coordinate) co_return false;
  if (stillShown && !stillShown()) co_return false;
  const auto& service = editor.freeDocumentService();
  auto registry = service ? service->dependencies().dataSources : nullptr;
  dvfv_ds::DataSourcePtr source;
  try {
    if (registry) source = registry->getDataSource(dataSource.sourceName);
  } catch (...) {
    source = nullptr;
  }
  if (!source) co_return false;
  DataViewFiltersInputs inputs;
  inputs.dataViewCoordinateId = *coordinate;
  inputs.documentArtifactCoordinateId = editor.state().model().documentArtifactCoordinateId;
  inputs.initialExpandedTableId = dataSource.mainTable;
  if (table && table->kind() == ElementKind::table)
    if (const auto& own = static_cast<const TableElement&>(*table).sourceTableId) inputs.initialExpandedTableId = own;
  for (const Tsid id : dmDataView.tableIds()) inputs.tablesInUse.insert(id);
  inputs.allData = dmDataView.allData();
  inputs.locale = editor.locale();
  if (auto* locator = editor.locator(); locator && locator->isRegistered<core::ApplicationModes>()) {
    auto modes = locator->get<core::ApplicationModes>();
    inputs.connectivity = [modes] { return modes->hasBackendConnectivity(); };
  }
  inputs.service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
      Future<dvfv_ds::DataSourcePtr>::value(source), dataSource, registry);
  auto showing = showDataViewFiltersDialog(context, std::move(inputs));
  co_return co_await showing;
}

}  // namespace veltra::document_manager
