#pragma once
// Saved views over the user-defined tables, and their virtual formula columns.

#include "veltra/persistence/database/daos/dynamic_database/virtual_columns_dao.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_table_data_view_virtual_columns.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_table_data_views.h"

namespace veltra::persistence {

inline constexpr const char* kExportingModule = "document_manager";

struct DataViewNameAndCreator {
  Tsid createdByArtifactCoordinateId;
  std::string name;
  friend bool operator==(const DataViewNameAndCreator&, const DataViewNameAndCreator&) = default;
};

// What a view over the user-defined tables is made of.
struct DynamicDataViewValues {
  std::string name;
  Tsid ownerId;
  Tsid createdByArtifactCoordinateId;
  bool filterByCreatedByArtifactCoordinateId = false;
  bool readOnly = false;
  bool isExported = false;
  std::vector<Tsid> columns;
  std::vector<Tsid> relationIds;
  std::optional<FilterExpression> filterExpression;
  std::optional<CloneMetadata> cloneMetadata;
  std::optional<std::string> isExportedByModule;
};

class DataViewsDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const DynamicTableDataViewsTable> dynamicTableDataViews() const {
    return tables().dynamicTableDataViews();
  }

  Future<std::optional<DynamicTableDataView>> getDynamicTableDataView(Tsid id) const;
  Future<std::vector<DynamicTableDataView>> getExportedDataViews() const;
  Future<std::vector<DataViewNameAndCreator>> getDynamicTableDataViewNamesAndCreatedByArtifactCoordinateId() const;
  Future<DynamicTableDataView> createDynamicTableDataView(Tsid id, DynamicDataViewValues values) const;
  // Writes every column but the key and the status; nulls clear.
  Future<std::int64_t> updateDynamicDataView(Tsid id, DynamicDataViewValues values) const;
  Future<void> exportDynamicDataView(Tsid id) const;
  Future<void> softDeleteDynamicTableDataView(Tsid id) const;
};

class DataViewsVirtualColumnsDao
    : public VirtualColumnsDao<DynamicTableDataViewVirtualColumnsTable, DynamicTableDataViewVirtualColumnsCompanion> {
 public:
  using VirtualColumnsDao::VirtualColumnsDao;
  std::shared_ptr<const DynamicTableDataViewVirtualColumnsTable> dynamicTableDataViewVirtualColumns() const {
    return tables().dynamicTableDataViewVirtualColumns();
  }
  // A present null clears the reference; an absent one keeps it.
  Future<std::int64_t> updateVirtualColumn(Tsid id, platform::sql::Value<std::optional<Tsid>> artifactReferenceId,
                                           std::string name) const {
    return updateColumn(id, std::move(artifactReferenceId), std::move(name));
  }

 protected:
  std::shared_ptr<const DynamicTableDataViewVirtualColumnsTable> table() const override {
    return dynamicTableDataViewVirtualColumns();
  }
};

}  // namespace veltra::persistence
