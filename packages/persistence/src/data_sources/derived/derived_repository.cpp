#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/persistence/data_sources/column_bound.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/database/daos/persistence/derived_data_view_dao.h"
#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"

namespace veltra::persistence::data_sources {

// ---- virtual-column service ---------------------------------------------------------------------------------

namespace {

Future<void> createColumnSteps(std::shared_ptr<DerivedDataViewRepository> repository, std::function<Future<Tsid>()> newId,
                               Tsid viewCoordinate, Tsid viewId, VirtualColumnDefinition definition, Tsid columnId,
                               std::shared_ptr<std::optional<VirtualColumnData>> out) {
  Tsid referenceId = co_await newId();
  co_await repository->insertArtifactReference(referenceId, viewCoordinate, definition.formulaArtifactCoordinateId);
  auto data = co_await repository->createVirtualColumn(referenceId, columnId, viewId, definition.name, definition.tableId);
  *out = std::move(data);
}

Future<VirtualDataSourceColumnPtr> createColumnOf(std::shared_ptr<DerivedDataViewRepository> repository,
                                                  std::function<Future<Tsid>()> newId, Tsid viewCoordinate, Tsid viewId,
                                                  VirtualColumnDefinition definition) {
  Tsid columnId = co_await newId();
  auto out = std::make_shared<std::optional<VirtualColumnData>>();
  std::function<Future<void>()> body = [repository, newId, viewCoordinate, viewId, definition, columnId, out]() {
    return createColumnSteps(repository, newId, viewCoordinate, viewId, definition, columnId, out);
  };
  co_await repository->transaction(body);
  co_return VirtualDataSourceColumn::fromVirtualColumnData(**out, definition.formulaArtifactCoordinateId);
}

Future<void> editColumnSteps(std::shared_ptr<DerivedDataViewRepository> repository, std::function<Future<Tsid>()> newId,
                             Tsid viewCoordinate, VirtualColumnDefinition definition, VirtualDataSourceColumnPtr column) {
  std::optional<Tsid> referenceId = column->artifactReferenceId;
  if (column->formulaArtifactCoordinateId != std::optional<Tsid>(definition.formulaArtifactCoordinateId)) {
    if (referenceId) co_await repository->deleteArtifactReference(*referenceId);
    Tsid fresh = co_await newId();
    co_await repository->insertArtifactReference(fresh, viewCoordinate, definition.formulaArtifactCoordinateId);
    referenceId = fresh;
  }
  co_await repository->updateVirtualColumn(column->id, referenceId, definition.name);
}

Future<void> deleteColumnSteps(std::shared_ptr<DerivedDataViewRepository> repository, VirtualDataSourceColumnPtr column) {
  if (column->artifactReferenceId) co_await repository->deleteArtifactReference(*column->artifactReferenceId);
  co_await repository->deleteVirtualColumn(column->id);
}

Future<std::vector<VirtualDataSourceColumnPtr>> columnsOfView(std::shared_ptr<DerivedDataViewRepository> repository,
                                                              Tsid viewId) {
  auto rows = co_await repository->getVirtualColumnsByDataViewId(viewId);
  std::vector<Tsid> referenceIds;
  for (const auto& r : rows)
    if (r.artifactReferenceId) referenceIds.push_back(*r.artifactReferenceId);
  std::map<Tsid, Tsid> destinations;
  if (!referenceIds.empty()) destinations = co_await repository->getReferenceDestinations(referenceIds);
  std::vector<VirtualDataSourceColumnPtr> out;
  for (const auto& r : rows) {
    std::optional<Tsid> formula;
    if (r.artifactReferenceId) {
      auto it = destinations.find(*r.artifactReferenceId);
      if (it != destinations.end()) formula = it->second;
    }
    out.push_back(VirtualDataSourceColumn::fromVirtualColumnData(r, formula));
  }
  co_return out;
}

}  // namespace

Future<VirtualDataSourceColumnPtr> DerivedDataViewVirtualColumnService::create(Tsid viewCoordinateId, Tsid dataViewId,
                                                                             VirtualColumnDefinition definition) {
  return createColumnOf(repository_, newId_, viewCoordinateId, dataViewId, std::move(definition));
}

Future<void> DerivedDataViewVirtualColumnService::edit(Tsid viewCoordinateId, VirtualColumnDefinition definition,
                                                      VirtualDataSourceColumnPtr column) {
  auto repository = repository_;
  auto newId = newId_;
  std::function<Future<void>()> body = [repository, newId, viewCoordinateId, definition, column]() {
    return editColumnSteps(repository, newId, viewCoordinateId, definition, column);
  };
  return repository_->transaction(body);
}

Future<void> DerivedDataViewVirtualColumnService::remove(VirtualDataSourceColumnPtr column) {
  auto repository = repository_;
  std::function<Future<void>()> body = [repository, column]() { return deleteColumnSteps(repository, column); };
  return repository_->transaction(body);
}

Future<std::vector<VirtualDataSourceColumnPtr>> DerivedDataViewVirtualColumnService::getVirtualColumnsByDataViewId(Tsid id) {
  return columnsOfView(repository_, id);
}

// ---- the database repository --------------------------------------------------------------------------------

namespace {

using Handle = std::shared_ptr<DatabaseHandle>;

// The stored filter goes through the filter model's own JSON form.
std::optional<persistence::FilterExpression> storedFilter(const FilterExpressionPtr& filter) {
  if (!filter) return std::nullopt;
  return persistence::FilterExpression::fromJson(nlohmann::ordered_json::parse(filter->toJson().dump()));
}

FilterExpressionPtr readFilter(const std::optional<persistence::FilterExpression>& stored) {
  if (!stored) return nullptr;
  return FilterExpression::fromJson(Json::parse(stored->toJson().dump()));
}

DerivedDataViewValues valuesOf(const DerivedDataViewRecord& r) {
  DerivedDataViewValues v;
  v.name = r.name;
  v.ownerId = r.ownerId;
  v.createdByArtifactCoordinateId = r.createdByArtifactCoordinateId;
  v.baseDataViewArtifactCoordinateId = r.baseDataViewArtifactCoordinateId;
  v.filterByCreatedByArtifactCoordinateId = r.filterByCreatedByArtifactCoordinateId;
  v.readOnly = r.readOnly;
  v.isExported = r.isExported;
  v.columns = r.columnIds;
  v.filterExpression = storedFilter(r.filter);
  v.isExportedByModule = r.isExportedByModule;
  return v;
}

DerivedDataViewRecord recordOf(const persistence::DerivedDataView& row) {
  if (auto fault = storedColumnsFault(row.columns.ids.size(), "a data view")) {
    throw InvalidDataViewException("Data view " + row.id.toDecimal() + " " + *fault);
  }
  DerivedDataViewRecord r;
  r.id = row.id;
  r.filter = readFilter(row.filterExpression);
  r.filterByCreatedByArtifactCoordinateId = row.filterByCreatedByArtifactCoordinateId;
  r.columnIds = row.columns.ids;
  r.readOnly = row.readOnly;
  r.createdByArtifactCoordinateId = row.createdByArtifactCoordinateId;
  r.baseDataViewArtifactCoordinateId = row.baseDataViewArtifactCoordinateId;
  r.isExported = row.isExported;
  r.isExportedByModule = row.isExportedByModule;
  r.name = row.name;
  r.ownerId = row.ownerId;
  r.status = row.status.value_or(kActiveStatus);
  return r;
}

VirtualColumnData dataOf(const persistence::DerivedDataViewVirtualColumn& row) {
  VirtualColumnData d;
  d.id = row.id;
  d.dataViewId = row.dataViewId;
  d.tableId = row.tableId;
  d.name = row.name;
  d.columnType = row.columnType;
  d.resolverName = row.resolverName;
  d.artifactReferenceId = row.artifactReferenceId;
  return d;
}

ArtifactCoordinateIdentity identityOf(Tsid viewId) {
  return ArtifactCoordinateIdentity{viewId, kDerivedDataViewArtifactType, "persistence"};
}

class DatabaseDerivedDataViewRepository final : public DerivedDataViewRepository,
                                                public std::enable_shared_from_this<DatabaseDerivedDataViewRepository> {
 public:
  DatabaseDerivedDataViewRepository(std::shared_ptr<DatabaseExecutor> executor, std::shared_ptr<core::EventBroker> broker,
                                    platform::locator::Locator* mainLocator)
      : base_(std::move(executor), {}, mainLocator), broker_(std::move(broker)) {}

  template <class R>
  Future<R> read(std::function<Future<R>(Handle)> body) {
    return base_.select<R>(std::move(body));
  }
  template <class R>
  Future<R> write(std::function<Future<R>(Handle)> body) {
    return base_.update<R>(std::move(body));
  }

  Future<std::optional<DerivedDataViewRecord>> getById(Tsid id) override {
    std::function<Future<std::optional<DerivedDataViewRecord>>(Handle)> body = [id](Handle db) {
      return db->accessObject<DerivedDataViewDao>()->getDerivedDataView(id).then(
          [](std::optional<persistence::DerivedDataView> row) -> std::optional<DerivedDataViewRecord> {
            if (!row) return std::nullopt;
            return recordOf(*row);
          });
    };
    return read(body);
  }

  Future<std::optional<Tsid>> getDataViewIdByArtifactCoordinateId(Tsid coordinateId) override {
    std::function<Future<std::optional<Tsid>>(Handle)> body = [coordinateId](Handle db) {
      return db->accessObject<ReferencesManagerDao>()->getArtifactCoordinateById(coordinateId).then(
          [](std::optional<ArtifactCoordinate> c) -> std::optional<Tsid> {
            if (!c || c->moduleArtifactType != kDerivedDataViewArtifactType) return std::nullopt;
            return c->artifactId;
          });
    };
    return read(body);
  }

  // The row, its coordinate and its owner's permission, together.
  Future<void> create(DerivedDataViewRecord record) override {
    std::function<Future<persistence::DerivedDataView>(Handle)> row = [record](Handle db) {
      return db->accessObject<DerivedDataViewDao>()->createDerivedDataView(record.id, valuesOf(record));
    };
    std::vector<ArtifactCoordinateDto> coordinates{
        ArtifactCoordinateDto(record.id, "persistence", kDerivedDataViewArtifactType, "/")};
    return base_.insertWithArtifact<ArtifactCoordinateDto, persistence::DerivedDataView>(std::move(coordinates), row,
                                                                                         {}, false)
        .then([](persistence::DerivedDataView) {});
  }

  Future<void> updateDataView(DerivedDataViewRecord record) override {
    auto broker = broker_;
    std::function<Future<void>(Handle)> body = [record](Handle db) {
      return db->accessObject<DerivedDataViewDao>()->updateDataView(record.id, valuesOf(record)).then([](std::int64_t) {});
    };
    Tsid id = record.id;
    return write(body).then([broker, id] { announce(broker, id); });
  }

  static void announce(const std::shared_ptr<core::EventBroker>& broker, Tsid id) {
    if (!broker) return;
    broker->notify(std::make_shared<TableUpdateEvent>(
        TableUpdateEventData::forTable(kDerivedDataViewTableName, TableUpdateAction::update, {{"id", id}})));
  }

  Future<void> exportDataViewById(Tsid id) override {
    std::function<Future<void>(Handle)> body = [id](Handle db) {
      return db->accessObject<DerivedDataViewDao>()->exportDataViewById(id).then([](std::int64_t) {});
    };
    return write(body);
  }

  Future<void> softDeleteDataView(Tsid id) override {
    auto broker = broker_;
    std::function<Future<void>(Handle)> body = [id](Handle db) {
      return db->accessObject<DerivedDataViewDao>()->softDeleteDataView(id).then([](std::int64_t) {});
    };
    return write(body).then([broker, id] { announce(broker, id); });
  }

  Future<std::optional<Tsid>> getArtifactCoordinateIdByDataViewId(Tsid id) override {
    std::function<Future<std::optional<Tsid>>(Handle)> body = [id](Handle db) {
      return db->accessObject<ReferencesManagerDao>()->getArtifactCoordinate(identityOf(id)).then(
          [](std::optional<ArtifactCoordinate> c) -> std::optional<Tsid> {
            if (!c) return std::nullopt;
            return c->id;
          });
    };
    return read(body);
  }

  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinatesByIds(std::vector<Tsid> ids) override {
    std::function<Future<std::vector<ArtifactCoordinate>>(Handle)> body = [ids](Handle db) {
      return db->accessObject<ReferencesManagerDao>()->getArtifactsCoordinatesByIds(ids);
    };
    return read(body);
  }

  static Future<std::vector<ExportedDataViewMetadata>> exportedSteps(Handle db) {
    auto rows = co_await db->accessObject<DerivedDataViewDao>()->getExportedDataViews();
    std::vector<ExportedDataViewMetadata> out;
    for (const auto& row : rows) {
      if (row.isExportedByModule != std::optional<std::string>(kDerivedDataSourceModule)) continue;
      auto coordinate = co_await db->accessObject<ReferencesManagerDao>()->getArtifactCoordinate(identityOf(row.id));
      if (!coordinate) continue;
      out.push_back({row.name, row.id, coordinate->id, row.createdByArtifactCoordinateId, row.columns.ids,
                     row.status.value_or(kActiveStatus)});
    }
    co_return out;
  }

  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    std::function<Future<std::vector<ExportedDataViewMetadata>>(Handle)> body = [](Handle db) { return exportedSteps(db); };
    return read(body);
  }

  Future<void> transaction(std::function<Future<void>()> body) override { return base_.transaction<void>(std::move(body)); }

  Future<VirtualColumnData> createVirtualColumn(Tsid referenceId, Tsid columnId, Tsid dataViewId, std::string name,
                                                Tsid tableId) override {
    std::function<Future<VirtualColumnData>(Handle)> body = [=](Handle db) {
      return db->accessObject<DerivedDataViewVirtualColumnsDao>()
          ->createVirtualColumn(columnId, dataViewId, tableId, name, referenceId)
          .then([](persistence::DerivedDataViewVirtualColumn row) { return dataOf(row); });
    };
    return write(body);
  }

  Future<void> updateVirtualColumn(Tsid columnId, std::optional<Tsid> referenceId, std::string name) override {
    std::function<Future<void>(Handle)> body = [=](Handle db) {
      return db->accessObject<DerivedDataViewVirtualColumnsDao>()->updateVirtualColumn(columnId, referenceId, name).then(
          [](std::int64_t) {});
    };
    return write(body);
  }

  Future<void> deleteVirtualColumn(Tsid columnId) override {
    std::function<Future<void>(Handle)> body = [=](Handle db) {
      return db->accessObject<DerivedDataViewVirtualColumnsDao>()->deleteVirtualColumn(columnId).then([](std::int64_t) {});
    };
    return write(body);
  }

  Future<std::vector<VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid dataViewId) override {
    std::function<Future<std::vector<VirtualColumnData>>(Handle)> body = [=](Handle db) {
      return db->accessObject<DerivedDataViewVirtualColumnsDao>()->getVirtualColumnsByDataViewId(dataViewId).then(
          [](std::vector<persistence::DerivedDataViewVirtualColumn> rows) {
            std::vector<VirtualColumnData> out;
            for (const auto& r : rows) out.push_back(dataOf(r));
            return out;
          });
    };
    return read(body);
  }

  Future<void> insertArtifactReference(Tsid referenceId, Tsid source, Tsid destination) override {
    std::function<Future<void>(Handle)> body = [=](Handle db) {
      return db->accessObject<ReferencesManagerDao>()
          ->insertReference(referenceId, source, destination, core::ArtifactReferenceType::moduleInternalUsage)
          .then([](ArtifactReference) {});
    };
    return write(body);
  }

  Future<void> deleteArtifactReference(Tsid referenceId) override {
    std::function<Future<void>(Handle)> body = [=](Handle db) {
      return db->accessObject<ReferencesManagerDao>()->deleteArtifactReferenceById(referenceId).then(
          [](std::optional<ArtifactReference>) {});
    };
    return write(body);
  }

  Future<std::map<Tsid, Tsid>> getReferenceDestinations(std::vector<Tsid> referenceIds) override {
    std::function<Future<std::map<Tsid, Tsid>>(Handle)> body = [=](Handle db) {
      return db->accessObject<ReferencesManagerDao>()->getReferencesByIds(referenceIds).then(
          [](std::vector<ArtifactReference> refs) {
            std::map<Tsid, Tsid> out;
            for (const auto& r : refs) out[r.id] = r.destinationArtifactCoordinateId;
            return out;
          });
    };
    return read(body);
  }

 private:
  BaseRepository base_;
  std::shared_ptr<core::EventBroker> broker_;
};

}  // namespace

std::shared_ptr<DerivedDataViewRepository> makeDerivedDataViewRepository(std::shared_ptr<DatabaseExecutor> executor,
                                                                         std::shared_ptr<core::EventBroker> broker,
                                                                         platform::locator::Locator* mainLocator) {
  return std::make_shared<DatabaseDerivedDataViewRepository>(std::move(executor), std::move(broker), mainLocator);
}

}  // namespace veltra::persistence::data_sources
