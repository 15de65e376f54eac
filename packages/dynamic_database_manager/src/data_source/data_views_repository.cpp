#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/persistence/data_sources/column_bound.h"

#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/data_sources/service.h>
#include <veltra/persistence/models/references_manager/artifact_coordinate_dto.h>
#include <veltra/persistence/sync_controller/table_update_event.h>

namespace veltra::dynamic_database_manager {

using persistence::DatabaseHandle;
using persistence::DataViewsDao;

namespace {

// Stored filters and live ones share one JSON form.
std::optional<persistence::FilterExpression> storedFilter(const ds::FilterExpressionPtr& filter) {
  if (!filter) return std::nullopt;
  return persistence::FilterExpression::fromJson(nlohmann::ordered_json::parse(filter->toJson().dump()));
}

ds::FilterExpressionPtr liveFilter(const std::optional<persistence::FilterExpression>& stored) {
  if (!stored) return nullptr;
  return ds::FilterExpression::fromJson(persistence::Json::parse(stored->toJson().dump()));
}

persistence::DynamicDataViewValues valuesOf(const DynamicTableDataView& view) {
  persistence::DynamicDataViewValues v;
  v.name = view.name;
  v.ownerId = view.ownerId;
  v.createdByArtifactCoordinateId = view.createdByArtifactCoordinateId;
  v.filterByCreatedByArtifactCoordinateId = view.filterByCreatedByArtifactCoordinateId;
  v.readOnly = view.readOnly;
  v.isExported = view.isExported;
  v.columns = view.columnIds;
  v.relationIds = view.relationIds();
  v.filterExpression = storedFilter(view.filter);
  v.isExportedByModule = view.isExportedByModule;
  v.cloneMetadata = view.cloneMetadata;
  return v;
}

template <class R>
using DaoJob = std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>;

}  // namespace

void DataViewsRepository::announce(Tsid id, persistence::TableUpdateAction action) const {
  if (!broker_) return;
  persistence::TableUpdateEventData data{kDynamicDataViewTableName, kDynamicDatabaseModule,
                                         persistence::SchemaEntity::dataViews, action, {{"id", id}}, std::nullopt};
  broker_->notify(std::make_shared<persistence::TableUpdateEvent>(std::move(data)));
}

Future<void> DataViewsRepository::written(Future<std::int64_t> write, std::optional<Tsid> announced) {
  co_await std::move(write);
  if (announced) announce(*announced, persistence::TableUpdateAction::update);
}

Future<std::optional<DynamicDataViewDefinition>> DataViewsRepository::getDynamicTableDataView(Tsid id) {
  DaoJob<std::optional<persistence::DynamicTableDataView>> read = [id](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->getDynamicTableDataView(id);
  };
  auto row = co_await select(std::move(read));
  if (!row || (row->status && *row->status != ds::kActiveStatus)) co_return std::nullopt;
  if (auto fault = ds::storedColumnsFault(row->columns.ids.size(), "a data view")) {
    throw ds::InvalidDataViewException("Data view " + row->id.toDecimal() + " " + *fault);
  }
  DynamicDataViewDefinition d;
  d.id = row->id;
  d.columnIds = row->columns.ids;
  d.createdByArtifactCoordinateId = row->createdByArtifactCoordinateId;
  d.filterByCreatedByArtifactCoordinateId = row->filterByCreatedByArtifactCoordinateId;
  d.name = row->name;
  d.ownerId = row->ownerId;
  d.readOnly = row->readOnly;
  d.filter = liveFilter(row->filterExpression);
  d.relationIds = row->relationIds.ids;
  d.isExported = row->isExported;
  d.isExportedByModule = row->isExportedByModule;
  d.cloneMetadata = row->cloneMetadata;
  co_return d;
}

Future<void> DataViewsRepository::createDynamicTableDataView(const DynamicTableDataView& view) {
  const Tsid id = view.id;
  auto values = valuesOf(view);
  std::vector<persistence::ArtifactCoordinateDto> coordinates{
      persistence::ArtifactCoordinateDto(id, kDynamicDatabaseModule, kDynamicDataViewArtifactType, "/")};
  DaoJob<persistence::DynamicTableDataView> row = [id, values](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->createDynamicTableDataView(id, values);
  };
  co_await insertWithArtifact<persistence::ArtifactCoordinateDto, persistence::DynamicTableDataView>(
      std::move(coordinates), std::move(row));
}

Future<void> DataViewsRepository::updateDynamicDataView(const DynamicTableDataView& view) {
  if (view.transient) co_return;
  const Tsid id = view.id;
  auto values = valuesOf(view);
  DaoJob<std::int64_t> write = [id, values](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->updateDynamicDataView(id, values);
  };
  co_await update(std::move(write));
  announce(id, persistence::TableUpdateAction::update);
}

Future<void> DataViewsRepository::softDeleteDynamicTableDataView(Tsid id) {
  DaoJob<std::int64_t> write = [id](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->softDeleteDynamicTableDataView(id).then([] { return std::int64_t(1); });
  };
  // Refused while a live artifact still references the view: a document or formula over it would lose its rows.
  return written(remove(std::move(write), id), id);
}

Future<std::optional<Tsid>> DataViewsRepository::getDynamicTableDataViewCoordinateIdById(Tsid id) {
  DaoJob<std::optional<Tsid>> read = [id](std::shared_ptr<DatabaseHandle> db) -> Future<std::optional<Tsid>> {
    auto rows = co_await db->select(
        "SELECT id FROM references_manager__artifact_coordinates WHERE module = ? AND module_artifact_type = ? AND "
        "artifact_id = ? LIMIT 1",
        persistence::sqlArgs(std::string(kDynamicDatabaseModule), std::string(kDynamicDataViewArtifactType),
                             id.toLong()));
    if (rows.rows.empty()) co_return std::nullopt;
    co_return Tsid(std::get<std::int64_t>(rows.rows.front().values.at(0)));
  };
  return select(std::move(read));
}

Future<std::vector<ds::ExportedDataViewMetadata>> DataViewsRepository::getExportableDataViewsMetadata() {
  DaoJob<std::vector<persistence::DynamicTableDataView>> read = [](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->getExportedDataViews();
  };
  auto rows = co_await select(std::move(read));
  std::vector<ds::ExportedDataViewMetadata> out;
  // Deleted views stay listed with their status: a document built on one shows its table as deleted.
  for (const auto& r : rows) {
    // Exported by no module: no module offers it to pick.
    if (!r.isExported || !r.isExportedByModule) continue;
    auto coordinate = co_await getDynamicTableDataViewCoordinateIdById(r.id);
    if (!coordinate) continue;
    out.push_back({r.name, r.id, *coordinate, r.createdByArtifactCoordinateId, r.columns.ids,
                   r.status.value_or(ds::kActiveStatus)});
  }
  co_return out;
}

Future<std::string> DataViewsRepository::defaultDataViewName(std::string prefix, Tsid creator) {
  DaoJob<std::vector<persistence::DataViewNameAndCreator>> read = [](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->getDynamicTableDataViewNamesAndCreatedByArtifactCoordinateId();
  };
  co_return ds::defaultDataViewName(co_await select(std::move(read)), prefix, creator);
}

Future<void> DataViewsRepository::exportDynamicDataView(Tsid id) {
  DaoJob<std::int64_t> write = [id](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<DataViewsDao>(db)->exportDynamicDataView(id).then([] { return std::int64_t(1); });
  };
  return written(update(std::move(write)), std::nullopt);
}

namespace {

ds::VirtualColumnData virtualColumnOf(const persistence::DynamicTableDataViewVirtualColumn& row) {
  return ds::VirtualColumnData{row.id,         row.dataViewId,   row.tableId,          row.name,
                               row.columnType, row.resolverName, row.artifactReferenceId};
}

}  // namespace

Future<ds::VirtualColumnData> DataViewsRepository::createVirtualColumn(std::optional<Tsid> referenceId, Tsid dataViewId,
                                                                       Tsid id, std::string name, Tsid tableId) {
  DaoJob<persistence::DynamicTableDataViewVirtualColumn> write = [=](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<persistence::DataViewsVirtualColumnsDao>(db)->createVirtualColumn(id, dataViewId, tableId,
                                                                                            name, referenceId);
  };
  co_return virtualColumnOf(co_await insert(std::move(write)));
}

Future<void> DataViewsRepository::updateVirtualColumn(std::optional<Tsid> referenceId, Tsid id, std::string name) {
  DaoJob<std::int64_t> write = [=](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<persistence::DataViewsVirtualColumnsDao>(db)->updateVirtualColumn(
        id, platform::sql::Value<std::optional<Tsid>>(referenceId), name);
  };
  return written(update(std::move(write)), std::nullopt);
}

Future<void> DataViewsRepository::deleteVirtualColumn(Tsid id) {
  DaoJob<std::int64_t> write = [id](std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<persistence::DataViewsVirtualColumnsDao>(db)->deleteVirtualColumn(id);
  };
  return written(update(std::move(write)), std::nullopt);
}

Future<std::vector<ds::VirtualColumnData>> DataViewsRepository::getVirtualColumnsByDataViewId(Tsid dataViewId) {
  DaoJob<std::vector<persistence::DynamicTableDataViewVirtualColumn>> read = [dataViewId](
                                                                                 std::shared_ptr<DatabaseHandle> db) {
    return std::make_shared<persistence::DataViewsVirtualColumnsDao>(db)->getVirtualColumnsByDataViewId(dataViewId);
  };
  auto rows = co_await select(std::move(read));
  std::vector<ds::VirtualColumnData> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(virtualColumnOf(r));
  co_return out;
}

void useDataViewsRepository(const std::shared_ptr<DynamicTablesDataSource>& source,
                            std::shared_ptr<DataViewsRepository> repository) {
  std::weak_ptr<DynamicTablesDataSource> weak = source;
  source->setViewLoader([weak, repository](Tsid viewId) -> Future<std::shared_ptr<SharedDynamicDataView>> {
    auto definition = co_await repository->getDynamicTableDataView(viewId);
    auto s = weak.lock();
    if (!definition || !s) co_return nullptr;
    co_return co_await DynamicTableDataView::build(s, std::move(*definition), false);
  });
  source->setViewStore(std::move(repository));
}

}  // namespace veltra::dynamic_database_manager
