#pragma once
// Saved views over another data view, and their virtual formula columns.

#include "veltra/persistence/database/daos/dynamic_database/data_views_dao.h"
#include "veltra/persistence/tables/persistence__derived_data_view_virtual_columns.h"
#include "veltra/persistence/tables/persistence__derived_data_views.h"

namespace veltra::persistence {

struct DerivedDataViewValues {
  std::string name;
  Tsid ownerId;
  Tsid createdByArtifactCoordinateId;
  Tsid baseDataViewArtifactCoordinateId;
  bool filterByCreatedByArtifactCoordinateId = false;
  bool readOnly = false;
  bool isExported = false;
  std::vector<Tsid> columns;
  std::optional<FilterExpression> filterExpression;
  std::optional<std::string> isExportedByModule;
};

class DerivedDataViewDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const DerivedDataViewsTable> derivedDataViews() const { return tables().derivedDataViews(); }

  Future<std::optional<DerivedDataView>> getDerivedDataView(Tsid id) const;
  Future<std::vector<DerivedDataView>> getExportedDataViews() const;
  Future<std::vector<DataViewNameAndCreator>> getDerivedDataViewNamesAndCreatedByArtifactCoordinateId() const;
  Future<DerivedDataView> createDerivedDataView(Tsid id, DerivedDataViewValues values) const;
  Future<std::int64_t> updateDataView(Tsid id, DerivedDataViewValues values) const;
  Future<std::int64_t> exportDataViewById(Tsid id) const;
  Future<std::int64_t> softDeleteDataView(Tsid id) const;
};

class DerivedDataViewVirtualColumnsDao
    : public VirtualColumnsDao<DerivedDataViewVirtualColumnsTable, DerivedDataViewVirtualColumnsCompanion> {
 public:
  using VirtualColumnsDao::VirtualColumnsDao;
  std::shared_ptr<const DerivedDataViewVirtualColumnsTable> derivedDataViewVirtualColumns() const {
    return tables().derivedDataViewVirtualColumns();
  }
  // Without a reference the stored one stays.
  Future<std::int64_t> updateVirtualColumn(Tsid id, std::optional<Tsid> artifactReferenceId, std::string name) const {
    platform::sql::Value<std::optional<Tsid>> reference;
    if (artifactReferenceId) reference = std::optional<Tsid>(*artifactReferenceId);
    return updateColumn(id, std::move(reference), std::move(name));
  }

 protected:
  std::shared_ptr<const DerivedDataViewVirtualColumnsTable> table() const override {
    return derivedDataViewVirtualColumns();
  }
};

}  // namespace veltra::persistence
