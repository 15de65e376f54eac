#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

#include <algorithm>
#include <map>

namespace veltra::dynamic_database_manager {

Future<ds::VirtualColumnData> DynamicTableVirtualColumnRepository::createVirtualColumn(
    std::optional<Tsid> referenceId, Tsid newId, Tsid dataViewId, const ds::VirtualColumnDefinition& definition) {
  return views_->createVirtualColumn(referenceId, dataViewId, newId, definition.name, definition.tableId);
}

Future<std::vector<ds::VirtualColumnData>> DynamicTableVirtualColumnRepository::getVirtualColumnsByDataViewId(
    Tsid dataViewId) {
  return views_->getVirtualColumnsByDataViewId(dataViewId);
}

Future<std::optional<Tsid>> DynamicTableVirtualColumnService::createArtifactReference(Tsid formulaCoordinateId,
                                                                                     Tsid viewCoordinateId) {
  auto reference = co_await references_->createReference(formulaCoordinateId, viewCoordinateId,
                                                         core::ArtifactReferenceType::moduleInternalUsage, false);
  co_return reference.id;
}

Future<std::optional<artifacts_references::ArtifactReferenceDto>> DynamicTableVirtualColumnService::deleteArtifactReference(
    Tsid referenceId) {
  return references_->deleteReferenceById(referenceId);
}

Future<ds::VirtualDataSourceColumnPtr> DynamicTableVirtualColumnService::create(Tsid viewCoordinateId, Tsid dataViewId,
                                                                              ds::VirtualColumnDefinition definition) {
  const Tsid id = co_await newId_();
  auto repository = repository_;
  auto self = shared_from_this();
  std::function<Future<ds::VirtualColumnData>()> body = [self, repository, viewCoordinateId, dataViewId, definition,
                                                         id]() -> Future<ds::VirtualColumnData> {
    auto reference = co_await self->createArtifactReference(definition.formulaArtifactCoordinateId, viewCoordinateId);
    co_return co_await repository->createVirtualColumn(reference, id, dataViewId, definition);
  };
  auto stored = co_await repository_->views()->inTransaction(std::move(body));
  co_return ds::VirtualDataSourceColumn::fromVirtualColumnData(stored, definition.formulaArtifactCoordinateId);
}

Future<void> DynamicTableVirtualColumnService::releaseReference(ds::VirtualDataSourceColumnPtr column) {
  if (!column->artifactReferenceId) co_return;
  for (const auto& other : co_await repository_->getVirtualColumnsByDataViewId(column->dataViewId))
    if (other.id != column->id && other.artifactReferenceId == column->artifactReferenceId) co_return;
  co_await deleteArtifactReference(*column->artifactReferenceId);
}

Future<void> DynamicTableVirtualColumnService::edit(Tsid viewCoordinateId, ds::VirtualColumnDefinition definition,
                                                    ds::VirtualDataSourceColumnPtr column) {
  auto self = shared_from_this();
  std::function<Future<void>()> body = [self, viewCoordinateId, definition, column]() -> Future<void> {
    std::optional<Tsid> reference = column->artifactReferenceId;
    if (column->formulaArtifactCoordinateId != std::optional<Tsid>(definition.formulaArtifactCoordinateId)) {
      co_await self->releaseReference(column);
      reference = co_await self->createArtifactReference(definition.formulaArtifactCoordinateId, viewCoordinateId);
    }
    co_await self->repository_->views()->updateVirtualColumn(reference, column->id, definition.name);
  };
  co_await repository_->views()->inTransaction(std::move(body));
}

Future<void> DynamicTableVirtualColumnService::remove(ds::VirtualDataSourceColumnPtr column) {
  auto self = shared_from_this();
  std::function<Future<void>()> body = [self, column]() -> Future<void> {
    co_await self->releaseReference(column);
    co_await self->repository_->views()->deleteVirtualColumn(column->id);
  };
  co_await repository_->views()->inTransaction(std::move(body));
}

Future<std::vector<ds::VirtualDataSourceColumnPtr>> DynamicTableVirtualColumnService::getVirtualColumnsByDataViewId(
    Tsid dataViewId) {
  auto rows = co_await repository_->getVirtualColumnsByDataViewId(dataViewId);
  std::vector<Tsid> referenceIds;
  for (const auto& r : rows)
    if (r.artifactReferenceId) referenceIds.push_back(*r.artifactReferenceId);
  std::map<Tsid, Tsid> destinations;
  if (!referenceIds.empty())
    for (const auto& reference : co_await references_->getReferences(referenceIds))
      destinations[reference.id] = reference.destinationArtifactCoordinateId;
  std::vector<ds::VirtualDataSourceColumnPtr> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    std::optional<Tsid> formula;
    if (r.artifactReferenceId)
      if (auto it = destinations.find(*r.artifactReferenceId); it != destinations.end()) formula = it->second;
    out.push_back(ds::VirtualDataSourceColumn::fromVirtualColumnData(r, formula));
  }
  co_return out;
}

}  // namespace veltra::dynamic_database_manager
