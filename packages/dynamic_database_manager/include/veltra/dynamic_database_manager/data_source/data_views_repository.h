#pragma once
// Where views over user-defined tables are kept: one row each with its artifact coordinate, updates announced on
// the event broker so that open copies of a view follow them.

#include <veltra/core/events_broker/event_broker.h>
#include <veltra/persistence/database/daos/dynamic_database/data_views_dao.h>
#include <veltra/persistence/data_sources/virtual_columns.h>
#include <veltra/persistence/database/repository/base_repository.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager {

class DataViewsRepository : public persistence::BaseRepository {
 public:
  // The main locator makes the coordinates of new views and the owner's permission on them.
  DataViewsRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                      std::shared_ptr<core::EventBroker> broker, platform::locator::Locator* mainLocator)
      : BaseRepository(std::move(executor), {}, mainLocator), broker_(std::move(broker)) {}

  // An active view's definition; none for an unknown or deleted one.
  Future<std::optional<DynamicDataViewDefinition>> getDynamicTableDataView(Tsid id);
  // The row and its coordinate, together.
  Future<void> createDynamicTableDataView(const DynamicTableDataView& view);
  // Every stored field; nothing for a transient view.
  Future<void> updateDynamicDataView(const DynamicTableDataView& view);
  // Fails with ArtifactHasReferencesException, the row left active, while something alive references the view.
  Future<void> softDeleteDynamicTableDataView(Tsid id);
  Future<std::optional<Tsid>> getDynamicTableDataViewCoordinateIdById(Tsid id);
  Future<std::vector<ds::ExportedDataViewMetadata>> getExportableDataViewsMetadata();
  // The prefix, "-" and one more than the highest number among the artifact's views so named: a count would
  // repeat a surviving name once an earlier view is deleted.
  Future<std::string> defaultDataViewName(std::string prefix, Tsid createdByArtifactCoordinateId);
  // Offered to the documents: only the two export marks change; nothing is announced.
  Future<void> exportDynamicDataView(Tsid id);

  // Virtual-column rows, each through a transaction (a caller's open one joined).
  Future<ds::VirtualColumnData> createVirtualColumn(std::optional<Tsid> referenceId, Tsid dataViewId, Tsid id,
                                                    std::string name, Tsid tableId);
  // The name and the reference (none clears it); the view and the table stay.
  Future<void> updateVirtualColumn(std::optional<Tsid> referenceId, Tsid id, std::string name);
  Future<void> deleteVirtualColumn(Tsid id);
  Future<std::vector<ds::VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid dataViewId);
  // One transaction around the body; a failure rolls all of it back.
  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }

 private:
  void announce(Tsid id, persistence::TableUpdateAction action) const;
  // Completes once the write has, the view's update announced when one is named: one coroutine for the writes.
  Future<void> written(Future<std::int64_t> write, std::optional<Tsid> announced);
  std::shared_ptr<core::EventBroker> broker_;
};

// The data source's view loading and storing through the repository.
void useDataViewsRepository(const std::shared_ptr<DynamicTablesDataSource>& source,
                            std::shared_ptr<DataViewsRepository> repository);

}  // namespace veltra::dynamic_database_manager
