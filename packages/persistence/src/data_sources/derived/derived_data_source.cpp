#include <veltra/platform/logging/logging.h>

#include <algorithm>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"

namespace veltra::persistence::data_sources {

namespace {

DerivedDataViewArgs argsOf(const DerivedDataViewRecord& r, std::shared_ptr<DerivedDataViewDataSource> source,
                           bool watching) {
  DerivedDataViewArgs a;
  a.createdByArtifactCoordinateId = r.createdByArtifactCoordinateId;
  a.baseDataViewArtifactCoordinateId = r.baseDataViewArtifactCoordinateId;
  a.columnIds = r.columnIds;
  a.dataSource = std::move(source);
  a.filterByCreatedByArtifactCoordinateId = r.filterByCreatedByArtifactCoordinateId;
  a.filter = r.filter;
  a.id = r.id;
  a.initializeWatchingChanges = watching;
  a.isExported = r.isExported;
  a.isExportedByModule = r.isExportedByModule;
  a.name = r.name;
  a.ownerId = r.ownerId;
  a.readOnly = r.readOnly;
  return a;
}

template <class T>
Future<T> unimplemented(const std::string& text) {
  return Future<T>::failWith(UnimplementedError(text));
}

}  // namespace

bool DerivedDataViewDataSource::isValidDataView(const DataView& base, const std::vector<Tsid>& columnIds) {
  for (const auto& id : columnIds)
    if (std::find(base.columnIds.begin(), base.columnIds.end(), id) == base.columnIds.end()) return false;
  return true;
}

Tsid DerivedDataViewDataSource::validateDataViewCoordinateId(const std::vector<Tsid>& ids) {
  if (ids.size() != 1) throw DataSourceArgumentError("Table ids to create a Derived Data View should be 1");
  return ids.front();
}

Stream<DataSourceEventPtr> DerivedDataViewDataSource::watch() {
  if (!syncListener_) {
    std::weak_ptr<DerivedDataViewDataSource> weak = self();
    SynchronizationEventListenerOptions options;
    options.moduleToListenTo = "persistence";
    syncListener_ = std::make_unique<SynchronizationEventListener>(
        services.broker,
        [weak](const TableUpdateEventData& data) {
          if (auto source = weak.lock()) source->onSyncEvent(data);
        },
        std::set<SchemaEntity>{SchemaEntity::dataViews, SchemaEntity::derivedVirtualColumns}, kDerivedDataSourceModule,
        "data-source-sync-events-listener", options);
  }
  return events_.stream();
}

void DerivedDataViewDataSource::onSyncEvent(const TableUpdateEventData& data) {
  if (data.schemaEntity == SchemaEntity::derivedVirtualColumns) {
    events_.add(std::make_shared<ColumnsUpdatedDataSourceEvent>());
    return;
  }
  auto id = data.primaryKey.find("id");
  if (data.tableName == kDerivedDataViewTableName && data.action != TableUpdateAction::insert &&
      id != data.primaryKey.end() && events_.hasListener())
    events_.add(std::make_shared<DataViewUpdatedDataSourceEvent>(id->second));
}

Future<std::optional<QueryDataResult>> DerivedDataViewDataSource::queryDataFromText(std::string) {
  return unimplemented<std::optional<QueryDataResult>>("Querying data from text is not supported for derived data views");
}

Future<std::vector<DataSourceTablePtr>> DerivedDataViewDataSource::getMandatoryRelationships(DataSourceTablePtr) {
  return unimplemented<std::vector<DataSourceTablePtr>>("Mandatory relationships are not supported for derived data views");
}

Future<std::vector<Tsid>> DerivedDataViewDataSource::getTablesIdsReachableFrom(Tsid tableId) {
  return Future<std::vector<Tsid>>::value({tableId});
}

Future<std::vector<DataSourceRelation>> DerivedDataViewDataSource::schemaRelations() {
  return Future<std::vector<DataSourceRelation>>::value({});
}

Future<std::vector<ExportedDataViewMetadata>> DerivedDataViewDataSource::getExportedDataViewsMetadata() {
  return services.repository->getExportedDataViewsMetadata();
}

Future<void> DerivedDataViewDataSource::softDeleteDataView(Tsid dataViewId) {
  return services.repository->softDeleteDataView(dataViewId);
}

namespace {

Future<DerivedDataViewPtr> byIdOf(std::shared_ptr<DerivedDataViewDataSource> self, Tsid id, bool watching) {
  auto record = co_await self->services.repository->getById(id);
  if (!record) co_return nullptr;
  co_return co_await DerivedDataView::from(argsOf(*record, self, watching));
}

Future<DataViewPtr> byCoordinateOf(std::shared_ptr<DerivedDataViewDataSource> self, Tsid coordinateId, bool watching) {
  auto viewId = co_await self->services.repository->getDataViewIdByArtifactCoordinateId(coordinateId);
  if (!viewId) co_return nullptr;
  co_return co_await self->getDataViewById(*viewId, watching);
}

std::vector<DataSourcePtr> registered(const DerivedDataViewServices& services) {
  std::vector<DataSourcePtr> out;
  if (!services.registry) return out;
  for (auto& [module, sources] : services.registry->getAllDataSources())
    for (auto& s : sources) out.push_back(s);
  return out;
}

Future<DataViewPtr> baseOf(std::shared_ptr<DerivedDataViewDataSource> self, Tsid coordinateId) {
  for (auto& source : registered(self->services)) {
    auto view = co_await source->getDataViewByCoordinateId(coordinateId);
    if (view) co_return view;
  }
  co_return nullptr;
}

Future<DataViewPtr> createOf(std::shared_ptr<DerivedDataViewDataSource> self, std::vector<Tsid> tableIds,
                             std::vector<Tsid> columnIds, Tsid createdBy, std::string prefix, bool filterBy,
                             bool transient) {
  Tsid base = DerivedDataViewDataSource::validateDataViewCoordinateId(tableIds);
  auto name = co_await DataSource::getDefaultDataViewNameForPrefix(self->services.names, prefix, createdBy);
  Tsid id = co_await self->services.newId();
  Tsid owner = self->services.currentUserId ? self->services.currentUserId() : Tsid(-1);
  auto view = co_await DerivedDataView::create(createdBy, base, withoutDuplicates(columnIds), self, filterBy, id, name, owner);
  if (!transient) {
    auto repository = self->services.repository;
    auto record = view->record();
    std::function<Future<void>()> body = [repository, record]() { return repository->create(record); };
    try {
      co_await repository->transaction(body);
    } catch (...) {
      view->close();
      throw;
    }
  }
  co_return view;
}

Future<std::vector<DataSourceTablePtr>> schemaTablesOf(std::shared_ptr<DerivedDataViewDataSource> self) {
  std::vector<DataSourceTablePtr> tables;
  for (auto& source : registered(self->services)) {
    if (!std::dynamic_pointer_cast<BaseDataSource>(source)) continue;
    auto exported = co_await source->getExportedDataViewsMetadata();
    for (auto& m : exported) {
      auto columns = co_await source->getColumnsByIds(m.columnIds);
      std::vector<DataSourceColumnPtr> wrapped;
      for (auto& c : columns) wrapped.push_back(DerivedDataSourceColumn::fromDataSourceColumn(c));
      tables.push_back(std::make_shared<DerivedDataSourceTable>(m.artifactCoordinateId, m.name, std::move(wrapped),
                                                                m.dataViewId, m.createdByArtifactCoordinateId, m.status));
    }
  }
  co_return tables;
}

// The names of the creating artifacts, by coordinate id, from the modules' services; none where a service has no
// name for one, is not registered or fails (that module's names only are lost).
Future<std::map<Tsid, std::optional<std::string>>> creatorNamesOf(std::shared_ptr<DerivedDataViewDataSource> self,
                                                                  std::vector<Tsid> creators) {
  std::map<Tsid, std::optional<std::string>> names;
  for (const auto& id : creators) names[id] = std::nullopt;
  auto coordinates = co_await self->services.repository->getArtifactCoordinatesByIds(creators);
  std::vector<std::pair<std::string, std::vector<ArtifactCoordinateDto>>> byModule;
  for (const auto& c : coordinates) {
    auto group = std::find_if(byModule.begin(), byModule.end(), [&](const auto& g) { return g.first == c.module; });
    if (group == byModule.end()) group = byModule.insert(byModule.end(), {c.module, {}});
    group->second.push_back(ArtifactCoordinateDto::from(c));
  }
  for (auto& [module, group] : byModule) {
    try {
      auto service = self->services.moduleService ? self->services.moduleService(module) : nullptr;
      if (!service) continue;
      auto metadata = co_await service->getArtifactMetadataByCoordinates(group);
      for (const auto& c : group) {
        auto found = metadata.find(c.id);
        if (found != metadata.end()) names[c.id] = found->second.name();
      }
    } catch (const std::exception&) {
      // That module's artifacts stay without a name.
    }
  }
  co_return names;
}

// The tables grouped by the name of the artifact that created their views; groups of one name, or of none, merged
// in the order first seen.
Future<CategorizedTables> categorizedOf(std::shared_ptr<DerivedDataViewDataSource> self) {
  auto tables = co_await self->getSchemaTables();
  std::vector<std::pair<Tsid, std::vector<DataSourceTablePtr>>> groups;
  for (auto& t : tables) {
    auto derived = std::dynamic_pointer_cast<const DerivedDataSourceTable>(t);
    Tsid creator = derived ? derived->createdByArtifactCoordinateId : Tsid(0);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == creator; });
    if (group == groups.end()) group = groups.insert(groups.end(), {creator, {}});
    group->second.push_back(t);
  }
  if (groups.empty()) co_return CategorizedTables{{std::nullopt, {}}};
  std::vector<Tsid> creators;
  for (const auto& g : groups) creators.push_back(g.first);
  auto names = co_await creatorNamesOf(self, creators);
  CategorizedTables out;
  for (auto& [creator, members] : groups) {
    const auto& name = names[creator];
    auto entry = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (entry == out.end()) entry = out.insert(out.end(), {name, {}});
    entry->second.insert(entry->second.end(), members.begin(), members.end());
  }
  co_return out;
}

Future<std::vector<DataSourceColumnPtr>> columnsByIdsOf(std::shared_ptr<DerivedDataViewDataSource> self,
                                                        std::vector<Tsid> ids) {
  for (auto& source : registered(self->services)) {
    if (source.get() == self.get() || !std::dynamic_pointer_cast<BaseDataSource>(source)) continue;
    auto columns = co_await source->getColumnsByIds(ids);
    if (columns.empty()) continue;
    std::vector<DataSourceColumnPtr> wrapped;
    for (auto& c : columns) wrapped.push_back(DerivedDataSourceColumn::fromDataSourceColumn(c));
    co_return wrapped;
  }
  co_return std::vector<DataSourceColumnPtr>{};
}

Future<std::vector<FlatDataViewColumn>> flatColumnsOf(std::shared_ptr<DerivedDataViewDataSource> self, Tsid coordinateId) {
  auto base = co_await self->getBaseDataView(coordinateId);
  if (!base) throw InvalidDataViewException();
  std::vector<FlatDataViewColumn> flat;
  try {
    flat = co_await base->getFlatColumns();
  } catch (...) {
    base->close();
    throw;
  }
  base->close();
  co_return flat;
}

Future<std::vector<DisplayableConditionalFilterPtr>> displayableOf(std::shared_ptr<DerivedDataViewDataSource> self,
                                                                   Tsid viewId) {
  auto view = co_await self->getDataViewById(viewId, false);
  std::vector<DisplayableConditionalFilterPtr> out;
  if (!view) co_return out;
  std::vector<DataViewPtr> chain;
  for (DataViewPtr current = view->baseDataView; current;) {
    chain.push_back(current);
    auto derived = std::dynamic_pointer_cast<DerivedDataView>(current);
    current = derived ? derived->baseDataView : nullptr;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& c : (*it)->getFlatConditionalFilterExpression())
      out.push_back(std::make_shared<const DisplayableConditionalFilter>(DisplayableConditionalFilter{c, false}));
  for (auto& c : view->getFlatConditionalFilterExpression())
    out.push_back(std::make_shared<const DisplayableConditionalFilter>(DisplayableConditionalFilter{c, true}));
  view->close();
  co_return out;
}

Future<std::vector<ConditionalFilterExpressionPtr>> fromTextOf(std::shared_ptr<DerivedDataViewDataSource> self,
                                                               std::string text,
                                                               std::vector<DataSourceColumnPtr> columns) {
  // The single table is the base view's coordinate, carried as the table of the columns given.
  std::vector<Tsid> tableIds;
  for (const auto& c : columns)
    if (std::find(tableIds.begin(), tableIds.end(), c->tableId) == tableIds.end()) tableIds.push_back(c->tableId);
  Tsid coordinate = DerivedDataViewDataSource::validateDataViewCoordinateId(tableIds);
  auto base = co_await self->getBaseDataView(coordinate);
  if (!base) throw DataSourceStateError("Base Data View not found for [" + coordinate.toDecimal() + "]");
  if (!std::dynamic_pointer_cast<BaseDataView>(base)) {
    base->close();
    co_return std::vector<ConditionalFilterExpressionPtr>{};
  }
  auto baseColumns = std::static_pointer_cast<BaseDataView>(base)->columns();
  auto source = base->dataSource();
  auto result = co_await source->createFiltersFromText(text, baseColumns);
  base->close();
  co_return result;
}

}  // namespace

Future<DerivedDataViewPtr> DerivedDataViewDataSource::getDataViewById(Tsid id, bool watching) {
  return byIdOf(self(), id, watching);
}
Future<DataViewPtr> DerivedDataViewDataSource::getDataViewByCoordinateId(Tsid coordinateId, bool watching) {
  return byCoordinateOf(self(), coordinateId, watching);
}
Future<DataViewPtr> DerivedDataViewDataSource::getBaseDataView(Tsid coordinateId) { return baseOf(self(), coordinateId); }
Future<DataViewPtr> DerivedDataViewDataSource::createDataView(std::vector<Tsid> sourceIds, std::vector<Tsid> columnIds,
                                                              Tsid createdBy, std::string prefix, bool filterBy,
                                                              bool transient) {
  return createOf(self(), std::move(sourceIds), std::move(columnIds), createdBy, std::move(prefix), filterBy, transient);
}
Future<std::vector<DataSourceTablePtr>> DerivedDataViewDataSource::getSchemaTables() { return schemaTablesOf(self()); }
Future<CategorizedTables> DerivedDataViewDataSource::categorizedSchemaTables() { return categorizedOf(self()); }
Future<std::vector<DataSourceColumnPtr>> DerivedDataViewDataSource::getColumnsByIds(std::vector<Tsid> ids) {
  return columnsByIdsOf(self(), std::move(ids));
}
Future<std::vector<FlatDataViewColumn>> DerivedDataViewDataSource::getFlatColumns(Tsid id, std::optional<std::vector<Tsid>>) {
  return flatColumnsOf(self(), id);
}
Future<std::vector<DisplayableConditionalFilterPtr>> DerivedDataViewDataSource::getDisplayableFiltersForDataView(Tsid id) {
  return displayableOf(self(), id);
}
Future<std::vector<ConditionalFilterExpressionPtr>> DerivedDataViewDataSource::createFiltersFromText(
    std::string text, std::vector<DataSourceColumnPtr> columns) {
  return fromTextOf(self(), std::move(text), std::move(columns));
}

}  // namespace veltra::persistence::data_sources
