#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_bloc.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/persistence/data_sources/events.h"
#include "veltra/persistence/data_sources/filters/filter_inputs.h"
#include "veltra/persistence/data_sources/filters/filter_references.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::document_manager {

namespace fcb_pds = persistence::data_sources;
using FcbKind = DataViewFilterConfigurationStateKind;
using FcbModel = DataViewFilterConfigurationBlocModel;
using platform::async::Future;

namespace {

bool fcbPortuguese(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName.rfind("pt", 0) == 0;
}

// The option id a stored list item names, if it names one.
std::optional<Tsid> fcbOptionId(const fcb_pds::FilterRawValue& item) {
  if (item.isOption()) return item.option().id;
  if (item.isTsid()) return item.tsid();
  if (item.isInteger()) return Tsid(item.integer());
  if (item.isText()) {
    try {
      return Tsid::fromDecimal(item.text());
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string unableToLoadDataViewDataText(const std::optional<core::Locale>& locale) {
  return fcbPortuguese(locale) ? "Não foi possível carregar a fonte de dados." : "Unable to load the data source.";
}

std::string unableToSetDataViewFilterText(const std::optional<core::Locale>& locale) {
  return fcbPortuguese(locale) ? "Não foi possível definir o filtro na fonte de dados."
                               : "Unable to set the filter on the data source.";
}

bool isKnownFilterResolverName(std::string_view name) {
  static constexpr std::array<std::string_view, 1> known{flows::kFormulaFilterResolverName};
  return std::find(known.begin(), known.end(), name) != known.end();
}

std::string unknownFilterResolverMessage(std::string_view name) {
  constexpr std::size_t shown = 64;
  const std::string cut(name.substr(0, shown));
  // Outside text: quoted, control characters escaped and broken bytes replaced, so the line says what came.
  std::string quoted = nlohmann::json(cut).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (name.size() > shown) quoted += "...";
  return "Unknown filter resolver " + quoted;
}

namespace {

// Refuses a value that names a resolver this window does not know: a stored one, or a range's bounds.
void fcbRequireKnownResolvers(const fcb_pds::FilterValuePtr& value) {
  if (auto resolved = std::dynamic_pointer_cast<fcb_pds::ResolvedFilterValue>(value)) {
    if (!isKnownFilterResolverName(resolved->resolverName()))
      throw std::invalid_argument(unknownFilterResolverMessage(resolved->resolverName()));
  } else if (auto range = std::dynamic_pointer_cast<fcb_pds::RangeFilterValue>(value)) {
    fcbRequireKnownResolvers(range->start());
    fcbRequireKnownResolvers(range->end());
  }
}

}  // namespace

bool DataViewFilterConfigurationBloc::canColumnBeDisplayed(const fcb_pds::DataSourceColumn& column) {
  // The same kinds the data sources' filter panels take.
  return persistence::data_sources::isFilterableColumnType(column.type.columnType);
}

std::shared_ptr<DataViewFilterConfigurationBloc> DataViewFilterConfigurationBloc::create(Inputs inputs) {
  std::shared_ptr<DataViewFilterConfigurationBloc> bloc(new DataViewFilterConfigurationBloc(std::move(inputs)));
  bloc->self_ = bloc;
  return bloc;
}

namespace {
std::shared_ptr<const FcbModel> fcbFirstModel(const DataViewFilterConfigurationBloc::Inputs& in) {
  FcbModel m;
  m.dataViewCoordinateId = in.dataViewCoordinateId;
  m.initialExpandedTableId = in.initialExpandedTableId;
  m.tablesInUse = in.tablesInUse;
  return std::make_shared<const FcbModel>(std::move(m));
}
}  // namespace

DataViewFilterConfigurationBloc::DataViewFilterConfigurationBloc(Inputs inputs)
    : Bloc(DataViewFilterConfigurationState{FcbKind::initial, fcbFirstModel(inputs), std::nullopt}),
      inputs_(std::move(inputs)) {
  namespace fc = filter_configuration;
  on<fc::LoadDataViewData>([this](const fc::LoadDataViewData&, Emitter& emit) { return onLoad(emit); },
                           platform::bloc::Transformer::droppable);
  onSync<fc::UpdateSelectedFilters>([this](const fc::UpdateSelectedFilters& e, Emitter& emit) {
    const std::set<Tsid> ids(e.columnIds.begin(), e.columnIds.end());
    put(FcbKind::addedNewFilter, state().m().updateSelectedFilters(e.tableId, ids), emit);
  });
  onSync<fc::RemoveFilter>([this](const fc::RemoveFilter& e, Emitter& emit) {
    put(FcbKind::filterRemoved, state().m().removeFilter(e.columnId, e.tableId), emit);
  });
  onSync<fc::UpdateFilterValue>([this](const fc::UpdateFilterValue& e, Emitter& emit) {
    const auto table = state().m().getTableById(e.tableId);
    if (!table) return;
    const auto* filter = table->filters.find(e.columnId);
    if (!filter) return;
    const auto changed = filter->copyWith(e.operator_, core::Wrapped<fcb_pds::FilterValuePtr>(e.value));
    put(FcbKind::filterValueUpdated, state().m().updateFilter(e.columnId, changed, e.tableId), emit);
  });
  onSync<fc::UpdateResolvedFilterMetadata>([this](const fc::UpdateResolvedFilterMetadata& e, Emitter& emit) {
    const auto table = state().m().getTableById(e.tableId);
    if (!table) return;
    const auto* filter = table->filters.find(e.columnId);
    if (!filter) return;
    const auto& c = e.configuration;
    const auto changed = filter->copyWith(c.operator_, std::nullopt, core::Wrapped<std::string>(c.metadata.resolverName),
                                          core::Wrapped<fcb_pds::DynamicFilterResolverMetadata>(c.metadata),
                                          core::Wrapped<fcb_pds::DynamicFilterResolverMetadata>(c.endMetadata));
    put(FcbKind::filterValueUpdated, state().m().updateFilter(e.columnId, changed, e.tableId), emit);
  });
  on<fc::SetDataViewFilter>([this](const fc::SetDataViewFilter&, Emitter& emit) { return onSet(emit); },
                            platform::bloc::Transformer::droppable);
  onSync<fc::CancelDataViewFilterConfiguration>(
      [this](const fc::CancelDataViewFilterConfiguration&, Emitter& emit) { put(FcbKind::cancelled, state().m(), emit); });
  on<fc::AddAiGeneratedFilters>(
      [this](const fc::AddAiGeneratedFilters& e, Emitter& emit) { return onAi(e.filters, emit); });
  on<fc::RefreshOfferedTables>([this](const fc::RefreshOfferedTables&, Emitter& emit) { return onRefresh(emit); },
                               platform::bloc::Transformer::sequential);
}

DataViewFilterConfigurationBloc::~DataViewFilterConfigurationBloc() {
  schemaNotices_.cancel().ignore();
  if (openView_) openView_->close();
}

Future<void> DataViewFilterConfigurationBloc::close() {
  schemaNotices_.cancel().ignore();
  if (openView_) {
    openView_->close();
    openView_.reset();
  }
  return Bloc::close();
}

void DataViewFilterConfigurationBloc::put(FcbKind kind, FcbModel model, Emitter& emit, bool failure) {
  std::optional<SnackbarMessage> message;
  if (failure)
    message = SnackbarMessage::now(kind == FcbKind::unableToLoadDataViewData ? unableToLoadDataViewDataText(inputs_.locale)
                                                                            : unableToSetDataViewFilterText(inputs_.locale));
  emit(DataViewFilterConfigurationState{kind, std::make_shared<const FcbModel>(std::move(model)), std::move(message)});
}

// The coroutine keeps only what outlives an await; the work between awaits is in plain functions, so that its
// frame stays small: the dialog opens on every click.
Future<void> DataViewFilterConfigurationBloc::onLoad(Emitter emit) {
  auto self = self_.lock();
  bool failed = false;
  try {
    // Nothing is changed yet: the state shares the model it has.
    emit(DataViewFilterConfigurationState{FcbKind::loadingDataViewData, state().model, std::nullopt});
    // One coroutine awaits the source, the view, the offered tables and the stored filters. Each await is a turn
    // of the event loop, so what is complete already (the source in hand, a view open elsewhere, filters read
    // before) is taken at once.
    auto finding = inputs_.service->dataSource();
    DataViewFiltersService::DataSourcePtr source;
    if (finding.isCompleted()) {
      source = finding.result();
    } else {
      source = co_await std::move(finding);
    }
    fcb_pds::DataViewPtr view;
    if (source) {
      auto fetching = source->getDataViewByCoordinateId(inputs_.dataViewCoordinateId);
      if (fetching.isCompleted()) {
        view = fetching.result();
      } else {
        view = co_await std::move(fetching);
      }
    }
    if (!view) {
      put(FcbKind::unableToLoadDataViewData, state().m(), emit, true);
      co_return;
    }
    keepOpen(view);
    // The stored filters are read from the file first: the offered tables come from the source's cached schema
    // and are worked out while that read runs, not after it.
    auto reading = view->getDisplayableConditionalFilters();
    auto relating = inputs_.service->getRelatedTables(source, view);
    auto offered = co_await std::move(relating);
    std::vector<fcb_pds::DisplayableConditionalFilterPtr> shown;
    if (reading.isCompleted()) {
      shown = reading.result();
    } else {
      shown = co_await std::move(reading);
    }
    auto stored = storedFiltersShown(shown, offered);
    std::map<Tsid, core::OrderedMap<DataViewTableColumnFilter>> filtersByTable;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      std::vector<std::string> missing;
      auto converting = convert(stored[i].first, stored[i].second, view, &missing);
      auto converted = co_await std::move(converting);
      noteShown(stored[i].first, stored[i].second->tableId, std::move(converted), std::move(missing), filtersByTable);
    }
    putLoaded(view, std::move(offered), std::move(filtersByTable), emit);
    followSchema(std::move(source));
  } catch (...) {
    failed = true;
  }
  if (failed) put(FcbKind::unableToLoadDataViewData, state().m(), emit, true);
}

void DataViewFilterConfigurationBloc::keepOpen(const fcb_pds::DataViewPtr& view) {
  // Kept open until the dialog closes: the filter is set on it later.
  if (openView_ && openView_ != view) openView_->close();
  openView_ = view;
}

std::vector<std::pair<fcb_pds::DisplayableConditionalFilter, fcb_pds::DataSourceColumnPtr>>
DataViewFilterConfigurationBloc::storedFiltersShown(const std::vector<fcb_pds::DisplayableConditionalFilterPtr>& shown,
                                                    const std::vector<DataViewFiltersService::TablePtr>& offered) {
  core::OrderedMap<fcb_pds::DisplayableConditionalFilterPtr> byColumn;
  for (const auto& d : shown)
    if (d && d->filter) byColumn.put(d->filter->columnId(), d);
  hiddenConditions_.clear();
  keptAsStored_.clear();
  missingOptions_.clear();
  std::vector<std::pair<fcb_pds::DisplayableConditionalFilter, fcb_pds::DataSourceColumnPtr>> out;
  if (byColumn.empty()) return out;
  // Only the stored filters' columns are looked up here; each table's filterable columns are read when its panel
  // or an edit first asks for them: a dialog over many tables opens on every click, mostly with few filters.
  std::map<Tsid, fcb_pds::DataSourceColumnPtr> allColumns;
  for (const auto& t : offered)
    for (auto& c : t->displayColumns())
      if (byColumn.contains(c->id)) allColumns.emplace(c->id, std::move(c));
  for (const auto& d : byColumn.values()) {
    const auto found = allColumns.find(d->filter->columnId());
    if (found == allColumns.end()) {
      // Not shown here, and not lost on confirm either.
      if (d->isEditable) hiddenConditions_.push_back(d->filter);
      continue;
    }
    out.emplace_back(*d, found->second);
  }
  return out;
}

void DataViewFilterConfigurationBloc::noteShown(const fcb_pds::DisplayableConditionalFilter& stored, Tsid tableId,
                                                DataViewTableColumnFilter converted, std::vector<std::string> missing,
                                                std::map<Tsid, core::OrderedMap<DataViewTableColumnFilter>>& byTable) {
  if (!missing.empty()) {
    // Shown with the options that remain, said so, and kept as stored until the user changes it.
    if (stored.isEditable) keptAsStored_[converted.columnId] = KeptAsStored{stored.filter, converted};
    missingOptions_[converted.columnId] = std::move(missing);
  }
  const Tsid columnId = converted.columnId;
  byTable[tableId].put(columnId, std::move(converted));
}

namespace {
// A table's name, read where the entry keeps it instead of read and then moved there.
struct FcbNameOf {
  const fcb_pds::DataSourceTable& table;
  operator std::string() const { return table.name(); }
};
}  // namespace

void DataViewFilterConfigurationBloc::putLoaded(const fcb_pds::DataViewPtr& view,
                                                std::vector<DataViewFiltersService::TablePtr> list,
                                                std::map<Tsid, core::OrderedMap<DataViewTableColumnFilter>> byTable,
                                                Emitter& emit) {
  // Straight into the model's map in the offered order, each table made where the map keeps it. The tables' columns
  // share the list.
  const auto offered = std::make_shared<const std::vector<DataViewFiltersService::TablePtr>>(std::move(list));
  DataViewFilterTables::Builder tables(offered->size());
  auto columns = DataViewTableColumns::ofEach(offered);
  for (std::size_t i = 0; i < offered->size(); ++i) {
    const auto& t = (*offered)[i];
    const Tsid id = t->id();
    const auto f = byTable.find(id);
    auto filters = f != byTable.end() ? std::move(f->second) : core::OrderedMap<DataViewTableColumnFilter>();
    tables.emplace(id, id, FcbNameOf{*t}, std::move(columns[i]), std::move(filters));
  }
  // Made where the state keeps it, with the edited and the loaded configuration sharing the map.
  auto loaded = std::make_shared<FcbModel>(state().m());
  loaded->dataView = view;
  loaded->tables = std::move(tables).done();
  loaded->initialTables = loaded->tables;
  loaded->missingOptions = missingOptions_;
  emit(DataViewFilterConfigurationState{FcbKind::dataViewDataLoaded, std::move(loaded), std::nullopt});
}

void DataViewFilterConfigurationBloc::followSchema(fcb_pds::DataSourcePtr source) {
  if (!source || schemaNotices_ || isClosed()) return;
  std::weak_ptr<DataViewFilterConfigurationBloc> weak = self_;
  try {
    schemaNotices_ = source->watch().listen([weak](fcb_pds::DataSourceEventPtr event) {
      // The source says so for a column or a table changed here or on another device, and for a database
      // replaced.
      if (!std::dynamic_pointer_cast<const fcb_pds::ColumnsUpdatedDataSourceEvent>(event) &&
          !std::dynamic_pointer_cast<const fcb_pds::TableNameUpdatedDataSourceEvent>(event))
        return;
      if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<filter_configuration::RefreshOfferedTables>();
    });
  } catch (const std::exception& e) {
    logger_.warning(std::string("Not following the source's schema changes: ") + e.what());
  }
}

Future<void> DataViewFilterConfigurationBloc::onRefresh(Emitter emit) {
  auto self = self_.lock();
  const auto view = state().m().dataView;
  if (!view) co_return;
  std::vector<DataViewFiltersService::TablePtr> offered;
  bool failed = false;
  try {
    auto relating = inputs_.service->getRelatedTables(view);
    offered = co_await std::move(relating);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // The columns read before stay: a failed read of the schema does not empty the dialog.
    logger_.warning("Unable to read the offered tables again after a schema change");
    co_return;
  }
  // One set of columns per table for the edited and the loaded configuration alike, read when first asked for.
  std::map<Tsid, std::pair<std::string, DataViewTableColumns>> fresh;
  for (const auto& t : offered)
    if (t) fresh.emplace(t->id(), std::pair{t->name(), DataViewTableColumns::of(t)});
  const auto renew = [&fresh](DataViewFilterTables tables) {
    for (const Tsid id : std::vector<Tsid>(tables.keys())) {
      const auto found = fresh.find(id);
      if (found == fresh.end()) continue;  // gone from the schema: kept as it was, with its filters
      auto* t = tables.edit(id);
      t->name = found->second.first;
      t->columns = found->second.second;
    }
    return tables;
  };
  auto model = state().m();
  model.tables = renew(model.tables);
  model.initialTables = renew(model.initialTables);
  put(FcbKind::offeredTablesUpdated, std::move(model), emit);
}

Future<DataViewTableColumnFilter> DataViewFilterConfigurationBloc::convert(fcb_pds::DisplayableConditionalFilter d,
                                                                          fcb_pds::DataSourceColumnPtr column,
                                                                          fcb_pds::DataViewPtr view,
                                                                          std::vector<std::string>* missing) {
  auto self = self_.lock();
  using C = persistence::ColumnType;
  const auto type = column->type.columnType;
  auto literal = std::dynamic_pointer_cast<fcb_pds::LiteralFilterValue>(d.filter->value());
  if ((type != C::singleSelect && type != C::multiSelect) || !literal || !literal->value().isList())
    co_return DataViewTableColumnFilter::fromDisplayable(d);
  auto builder = view->getFilterExpressionBuilder();
  auto listing = builder->getAvailableValues(column->id);
  const auto available = co_await listing;
  std::map<Tsid, fcb_pds::MultipleOptionEntry> entries;
  for (const auto& v : available)
    if (v.isOption()) entries.emplace(v.option().id, v.option());
  fcb_pds::FilterRawValue::List chosen;
  for (const auto& item : literal->value().list()) {
    const auto id = fcbOptionId(item);
    const auto entry = id ? entries.find(*id) : entries.end();
    if (entry == entries.end()) {
      logger_.warning("While converting filter value, multiple value not found for id " + item.toString() +
                      " in column " + column->id.toDecimal());
      if (missing) missing->push_back(id ? id->toDecimal() : item.toString());
      continue;
    }
    chosen.push_back(entry->second);
  }
  DataViewTableColumnFilter f = DataViewTableColumnFilter::createNew(d.filter->columnId(), d.filter->operator_());
  f.value = fcb_pds::LiteralFilterValue::fromObject(std::move(chosen));
  f.isEditable = d.isEditable;
  co_return f;
}

Future<void> DataViewFilterConfigurationBloc::onAi(std::vector<fcb_pds::ConditionalFilterExpressionPtr> filters,
                                                   Emitter emit) {
  auto self = self_.lock();
  const auto view = state().m().dataView;
  if (!view) co_return;
  std::optional<std::string> error;
  std::vector<std::pair<Tsid, DataViewTableColumnFilter>> converted;
  try {
    std::map<Tsid, fcb_pds::DataSourceColumnPtr> columns;
    for (const auto& t : state().m().tables.values())
      for (const auto& c : t.columns.values()) columns.emplace(c->id, c);
    for (const auto& condition : filters) {
      if (!condition) continue;
      const auto found = columns.find(condition->columnId());
      if (found == columns.end()) continue;
      auto converting = convert(fcb_pds::DisplayableConditionalFilter{condition, true}, found->second, view);
      auto filter = co_await converting;
      converted.emplace_back(found->second->tableId, std::move(filter));
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (error) {
    logger_.severe("Unable to add AI generated filters " + *error);
    co_return;
  }
  auto model = state().m();
  for (const auto& id : model.tables.keys()) model = model.removeAllFiltersForTable(id);
  for (const auto& [tableId, filter] : converted) model = model.addFilter(filter.columnId, filter, tableId);
  put(FcbKind::addedNewFilter, std::move(model), emit);
}

std::shared_ptr<fcb_pds::DynamicFilterResolver> DataViewFilterConfigurationBloc::resolver(const std::string& name) const {
  if (!isKnownFilterResolverName(name)) throw std::invalid_argument(unknownFilterResolverMessage(name));
  if (inputs_.resolvers) return inputs_.resolvers(name);
  return fcb_pds::FilterValueServices::resolver(name);
}

Future<fcb_pds::FilterValuePtr> DataViewFilterConfigurationBloc::commitBound(
    fcb_pds::FilterValuePtr previous, fcb_pds::DynamicFilterResolverMetadata metadata,
    std::shared_ptr<fcb_pds::DynamicFilterResolver> resolver, std::string resolverName, persistence::ValueType type,
    std::vector<std::pair<std::string, Tsid>>* created) {
  auto committing = resolver->commitArtifactByResolverMetadata(metadata);
  const Tsid coordinate = co_await committing;
  if (!metadata.artifactCoordinateId || *metadata.artifactCoordinateId != coordinate) created->emplace_back(resolverName, coordinate);
  std::optional<Tsid> reference;
  if (auto resolved = std::dynamic_pointer_cast<fcb_pds::ResolvedFilterValue>(previous))
    reference = resolved->artifactReferenceId();
  co_return fcb_pds::ResolvedFilterValue::create(resolverName, type, reference, coordinate);
}

Future<fcb_pds::FilterValuePtr> DataViewFilterConfigurationBloc::resolveValue(DataViewTableColumnFilter filter,
                                                                           std::vector<std::pair<std::string, Tsid>>* created) {
  auto self = self_.lock();
  if (!filter.hasPendingResolverMetadata()) co_return filter.value;
  const auto column = state().m().getColumnById(filter.columnId);
  if (!column)
    throw std::runtime_error("Column " + filter.columnId.toDecimal() + " not found for resolved filter");
  const auto& name = *filter.resolverName;
  auto found = resolver(name);
  if (!found) throw std::runtime_error("No filter resolver named " + name);
  const auto type = persistence::toValueType(column->type.columnType);
  if (filter.operator_ != filter_configuration::FilterOp::between) {
    auto bound = commitBound(filter.value, *filter.resolverMetadata, found, name, type, created);
    co_return co_await bound;
  }
  auto range = std::dynamic_pointer_cast<fcb_pds::RangeFilterValue>(filter.value);
  auto starting = commitBound(range ? range->start() : nullptr, *filter.resolverMetadata, found, name, type, created);
  auto start = co_await starting;
  auto ending = commitBound(range ? range->end() : nullptr, *filter.endResolverMetadata, found, name, type, created);
  auto end = co_await ending;
  co_return fcb_pds::RangeFilterValue::create(start, end);
}

Future<void> DataViewFilterConfigurationBloc::onSet(Emitter emit) {
  auto self = self_.lock();
  const auto view = state().m().dataView;
  if (!view) {
    put(FcbKind::unableToSetDataViewFilter, state().m(), emit, true);
    co_return;
  }
  setting_ = true;
  std::vector<std::pair<std::string, Tsid>> created;
  std::optional<std::string> error;
  try {
    // Every resolver the new filter would name is known, or nothing is committed or stored.
    for (const auto& filter : state().m().getEditableFilters()) {
      if (filter.hasPendingResolverMetadata()) {
        if (!isKnownFilterResolverName(*filter.resolverName))
          throw std::invalid_argument(unknownFilterResolverMessage(*filter.resolverName));
      } else {
        fcbRequireKnownResolvers(filter.value);
      }
    }
    for (const auto& hidden : hiddenConditions_) fcbRequireKnownResolvers(hidden->value());
    auto builder = view->getFilterExpressionBuilder();
    std::vector<fcb_pds::FilterExpressionPtr> conditions;
    for (const auto& filter : state().m().getEditableFilters()) {
      // A stored condition naming options that are gone is not cut down to the options shown unless changed.
      if (auto kept = keptAsStored_.find(filter.columnId); kept != keptAsStored_.end() && kept->second.shown == filter) {
        conditions.push_back(kept->second.stored);
        continue;
      }
      // Noted as each bound is committed, so that a later failure finds them.
      auto resolving = resolveValue(filter, &created);
      auto value = co_await resolving;
      auto building = builder->conditionalExpression(filter.columnId, filter.operator_, value);
      conditions.push_back(co_await building);
    }
    for (const auto& hidden : hiddenConditions_) conditions.push_back(hidden);
    fcb_pds::FilterExpressionPtr expression;
    if (conditions.size() == 1)
      expression = conditions.front();
    else if (conditions.size() > 1)
      expression = builder->and_(conditions);
    const auto old = view->filter;
    auto diffing = fcb_pds::ResolvedFilterValuesDiff::diff(old, expression);
    const auto diff = co_await diffing;
    auto storing = view->setFilter(expression);
    co_await storing;
    created.clear();  // stored: the new artifacts are in use now
    for (const auto& removed : diff.removed) {
      // A value of a resolver nobody here knows has no artifact this window may reach: it is only dropped.
      if (!isKnownFilterResolverName(removed->resolverName())) {
        logger_.warning("Not deleting the artifact of a dropped filter value: " +
                        unknownFilterResolverMessage(removed->resolverName()));
        continue;
      }
      auto deleting = removed->deleteResolverArtifact();
      co_await deleting;
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (error) {
    // Artifacts this attempt created are not referenced by any stored filter: remove them again.
    for (const auto& [name, coordinate] : created) {
      try {
        auto owner = resolver(name);
        if (!owner) continue;
        auto deleting = owner->delete_(coordinate);
        co_await deleting;
      } catch (...) {
        logger_.warning("Unable to delete the artifact " + coordinate.toDecimal() + " of a failed filter setting");
      }
    }
    setting_ = false;
    logger_.severe("Unable to set dataview filter " + *error);
    put(FcbKind::unableToSetDataViewFilter, state().m(), emit, true);
    co_return;
  }
  setting_ = false;
  put(FcbKind::dataViewFilterSetted, state().m(), emit);
}

}  // namespace veltra::document_manager
