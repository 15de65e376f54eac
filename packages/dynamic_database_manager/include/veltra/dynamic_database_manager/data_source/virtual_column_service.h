#pragma once
// The virtual (formula) columns of stored views over the user-defined tables: one row each, tied to its formula by
// an artifact reference from the view's coordinate to the formula's. The formula itself belongs to the formula
// module; only the row and the reference are written here.

#include <veltra/artifacts_references/references.h>
#include <veltra/persistence/data_sources/virtual_columns.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"

namespace veltra::dynamic_database_manager {

class DynamicTableVirtualColumnRepository {
 public:
  explicit DynamicTableVirtualColumnRepository(std::shared_ptr<DataViewsRepository> views) : views_(std::move(views)) {}

  Future<ds::VirtualColumnData> createVirtualColumn(std::optional<Tsid> referenceId, Tsid newId, Tsid dataViewId,
                                                    const ds::VirtualColumnDefinition& definition);
  Future<std::vector<ds::VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid dataViewId);
  const std::shared_ptr<DataViewsRepository>& views() const { return views_; }

 private:
  std::shared_ptr<DataViewsRepository> views_;
};

class DynamicTableVirtualColumnService : public std::enable_shared_from_this<DynamicTableVirtualColumnService> {
 public:
  DynamicTableVirtualColumnService(std::function<Future<Tsid>()> newId,
                                   std::shared_ptr<DynamicTableVirtualColumnRepository> repository,
                                   std::shared_ptr<artifacts_references::ReferencesService> references)
      : newId_(std::move(newId)), repository_(std::move(repository)), references_(std::move(references)) {}

  // The reference from the view to the formula (an existing one is reused); its id.
  Future<std::optional<Tsid>> createArtifactReference(Tsid formulaCoordinateId, Tsid viewCoordinateId);
  // The deleted reference, or none when there was none.
  Future<std::optional<artifacts_references::ArtifactReferenceDto>> deleteArtifactReference(Tsid referenceId);

  // Each in one transaction: the reference and the row together or neither.
  Future<ds::VirtualDataSourceColumnPtr> create(Tsid viewCoordinateId, Tsid dataViewId,
                                                ds::VirtualColumnDefinition definition);
  Future<void> edit(Tsid viewCoordinateId, ds::VirtualColumnDefinition definition,
                    ds::VirtualDataSourceColumnPtr column);
  Future<void> remove(ds::VirtualDataSourceColumnPtr column);
  // In stored order; a column whose reference is gone has no formula.
  Future<std::vector<ds::VirtualDataSourceColumnPtr>> getVirtualColumnsByDataViewId(Tsid dataViewId);

 private:
  // Drops the column's reference unless another column of its view still uses it: columns of one view over one
  // formula share a reference.
  Future<void> releaseReference(ds::VirtualDataSourceColumnPtr column);

  std::function<Future<Tsid>()> newId_;
  std::shared_ptr<DynamicTableVirtualColumnRepository> repository_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
};

}  // namespace veltra::dynamic_database_manager
