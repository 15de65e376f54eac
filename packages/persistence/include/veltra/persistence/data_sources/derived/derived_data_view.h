#pragma once
// Derived data views: saved views over another data view (their base), narrowing its rows with a filter of their
// own and, when asked, with the artifact that created them. Rows are never copied: each wraps a base row. A view
// follows its base view's events, its stored row and its filter values, and announces each change once.

#include <veltra/platform/async/lock.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/derived/derived_rows.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/persistence/tables/references_manager__artifact_coordinates.h"

namespace veltra::core {
class BaseServiceWithArtifacts;
}

namespace veltra::persistence::data_sources {

class FilterValueWatcher;
class DerivedDataViewDataSource;

inline constexpr const char* kDerivedDataViewTableName = "persistence__derived_data_views";
inline constexpr const char* kDerivedDataViewArtifactType = "derived_data_view";
inline constexpr const char* kDerivedDataSourceModule = "document_manager";
inline constexpr const char* kDeletedStatus = "DELETED";

// The stored row of a derived view.
struct DerivedDataViewRecord {
  Tsid id;
  FilterExpressionPtr filter;
  bool filterByCreatedByArtifactCoordinateId = false;
  std::vector<Tsid> columnIds;
  bool readOnly = false;
  Tsid createdByArtifactCoordinateId;
  Tsid baseDataViewArtifactCoordinateId;
  bool isExported = false;
  std::optional<std::string> isExportedByModule;
  std::string name;
  Tsid ownerId;
  std::string status = kActiveStatus;
};

// Where derived views and their virtual columns are stored. It deals in stored records only: the data source
// turns a record into a view (so this needs no data source), a coordinate look-up yields the view's id, and
// references come back as the destinations their callers read.
class DerivedDataViewRepository {
 public:
  virtual ~DerivedDataViewRepository() = default;
  // Any status; none when absent.
  virtual Future<std::optional<DerivedDataViewRecord>> getById(Tsid id) = 0;
  // The view id of a derived view's artifact coordinate; none for other coordinates.
  virtual Future<std::optional<Tsid>> getDataViewIdByArtifactCoordinateId(Tsid coordinateId) = 0;
  // The row and its artifact coordinate, together.
  virtual Future<void> create(DerivedDataViewRecord record) = 0;
  // Every column but id and status; announces the update on the broker.
  virtual Future<void> updateDataView(DerivedDataViewRecord record) = 0;
  virtual Future<void> exportDataViewById(Tsid id) = 0;
  // Announces the change, so that open views of it learn it is gone.
  virtual Future<void> softDeleteDataView(Tsid id) = 0;
  virtual Future<std::optional<Tsid>> getArtifactCoordinateIdByDataViewId(Tsid id) = 0;
  // The coordinates among these identifiers that exist.
  virtual Future<std::vector<ArtifactCoordinate>> getArtifactCoordinatesByIds(std::vector<Tsid> ids) = 0;
  virtual Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() = 0;
  // One transaction around the body; a failure rolls all of it back.
  virtual Future<void> transaction(std::function<Future<void>()> body) = 0;

  virtual Future<VirtualColumnData> createVirtualColumn(Tsid artifactReferenceId, Tsid columnId, Tsid dataViewId,
                                                        std::string name, Tsid tableId) = 0;
  virtual Future<void> updateVirtualColumn(Tsid columnId, std::optional<Tsid> artifactReferenceId, std::string name) = 0;
  virtual Future<void> deleteVirtualColumn(Tsid columnId) = 0;
  virtual Future<std::vector<VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid dataViewId) = 0;
  virtual Future<void> insertArtifactReference(Tsid referenceId, Tsid sourceCoordinateId, Tsid destinationCoordinateId) = 0;
  virtual Future<void> deleteArtifactReference(Tsid referenceId) = 0;
  // Reference id to its destination coordinate, for the references that exist.
  virtual Future<std::map<Tsid, Tsid>> getReferenceDestinations(std::vector<Tsid> referenceIds) = 0;
};

// Over the access objects, in the window's offline database with change logging; updates announced on the broker.
std::shared_ptr<DerivedDataViewRepository> makeDerivedDataViewRepository(std::shared_ptr<DatabaseExecutor> executor,
                                                                         std::shared_ptr<core::EventBroker> broker,
                                                                         platform::locator::Locator* mainLocator);

// Creates, edits and deletes a derived view's virtual columns together with their formula references.
class DerivedDataViewVirtualColumnService {
 public:
  DerivedDataViewVirtualColumnService(std::shared_ptr<DerivedDataViewRepository> repository,
                                      std::function<Future<Tsid>()> newId)
      : repository_(std::move(repository)), newId_(std::move(newId)) {}

  Future<VirtualDataSourceColumnPtr> create(Tsid viewCoordinateId, Tsid dataViewId, VirtualColumnDefinition definition);
  Future<void> edit(Tsid viewCoordinateId, VirtualColumnDefinition definition, VirtualDataSourceColumnPtr column);
  Future<void> remove(VirtualDataSourceColumnPtr column);
  Future<std::vector<VirtualDataSourceColumnPtr>> getVirtualColumnsByDataViewId(Tsid dataViewId);

 private:
  std::shared_ptr<DerivedDataViewRepository> repository_;
  std::function<Future<Tsid>()> newId_;
};

// What derived views and their source share.
struct DerivedDataViewServices {
  std::shared_ptr<DerivedDataViewRepository> repository;
  std::shared_ptr<DerivedDataViewVirtualColumnService> virtualColumns;
  std::shared_ptr<DataSourcesRepository> names;
  std::shared_ptr<DataSourceService> registry;
  std::shared_ptr<core::EventBroker> broker;
  std::function<Future<Tsid>()> newId;
  std::function<Tsid()> currentUserId;
  // Resolvers of virtual columns by name.
  std::function<std::shared_ptr<VirtualColumnResolver>(const std::string&)> virtualColumnResolver;
  // A builder for conditions on the columns of a dynamic table view.
  std::function<std::shared_ptr<BaseFilterExpressionBuilder>()> dynamicFilterBuilder;
  // The module's service registered under "service-" and its name, for the names of artifacts; null when none is.
  std::function<std::shared_ptr<core::BaseServiceWithArtifacts>(const std::string& module)> moduleService;
};

struct DerivedDataViewArgs {
  Tsid createdByArtifactCoordinateId;
  Tsid baseDataViewArtifactCoordinateId;
  std::vector<Tsid> columnIds;
  std::shared_ptr<DerivedDataViewDataSource> dataSource;
  bool filterByCreatedByArtifactCoordinateId = false;
  FilterExpressionPtr filter;
  Tsid id;
  bool initializeWatchingChanges = true;
  bool isExported = false;
  std::optional<std::string> isExportedByModule;
  std::string name;
  Tsid ownerId;
  bool readOnly = false;
};

class DerivedDataView : public BaseDataView {
 public:
  // Loads the base view and checks that it shows every column; InvalidDataViewException otherwise.
  static Future<std::shared_ptr<DerivedDataView>> from(DerivedDataViewArgs args);
  static Future<std::shared_ptr<DerivedDataView>> create(Tsid createdByArtifactCoordinateId,
                                                         Tsid baseDataViewArtifactCoordinateId,
                                                         std::vector<Tsid> columnIds,
                                                         std::shared_ptr<DerivedDataViewDataSource> dataSource,
                                                         bool filterByCreatedByArtifactCoordinateId, Tsid id,
                                                         std::string name, Tsid ownerId);

  explicit DerivedDataView(const DerivedDataViewArgs& args, DataViewPtr base);
  ~DerivedDataView() override;

  Tsid baseDataViewArtifactCoordinateId;
  DataViewPtr baseDataView;
  bool isValid() const { return valid_; }
  DerivedDataViewRecord record() const;

  Future<DataViewTableRowPtr> createTableDataRow(Tsid tableId) override;
  Future<std::vector<DataViewTableRowPtr>> getTableData(Tsid tableId) override;
  Future<std::vector<DataViewGraphRowPtr>> getGraphRows(Tsid tableId) override;
  Future<DataViewGraphRowPtr> createGraphRow(Tsid tableId) override;
  Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() override;
  std::vector<ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const override;
  Future<FilterExpressionPtr> resolvedFilter(bool includeArtifactCoordinateIdFilter = true) override;
  Future<void> cloneFilterInto(std::shared_ptr<DataView> target, std::map<Tsid, Tsid> idMap) override;
  Future<void> remove(std::string rowId) override;
  Future<void> save(DataViewTabularRowPtr row) override;
  Future<std::vector<DataViewTabularRowPtr>> fetchFilteredTabularRows(FilterExpressionPtr filterToAdd = {}) override;
  Future<void> setName(std::string name) override;
  Future<std::shared_ptr<DataView>> copy(Tsid createdByArtifactCoordinateId, std::string moduleName,
                                         std::map<Tsid, Tsid> idMap, DataViewCopyOptions options = {}) override;
  Future<std::shared_ptr<DataView>> exportView() override;
  Future<std::vector<DataViewTabularRowPtr>> fetchTabularRows(FilterExpressionPtr filter = {}) override;
  Future<std::vector<FlatDataViewColumn>> getFlatColumns() override;
  Future<std::vector<DataSourceRelation>> relationsSchema() override;
  Future<std::shared_ptr<TableGraph>> schemaGraph() override;
  Future<std::vector<ColumnValuePtr>> getValuesByColumnPath(FlatColumnPath path, FilterExpressionPtr filter) override;
  Future<std::vector<DataViewTabularRowPtr>> getTabularRows() override;
  Future<DataSourceColumnPtr> editVirtualColumn(Tsid columnId, const VirtualColumnDefinition& definition) override;
  Future<void> deleteVirtualColumn(Tsid columnId) override;
  Future<DataSourceColumnPtr> createVirtualColumn(const VirtualColumnDefinition& definition) override;
  Future<DataViewTableRowPtr> getTableDataRowByIndex(Tsid tableId, std::int64_t index,
                                                     bool enrichWithVirtualColumns) override;
  Future<DataViewTabularRowPtr> createTabularRow(std::optional<std::string> rowId = std::nullopt,
                                                 std::optional<bool> autoSave = std::nullopt) override;
  Stream<DataViewEventPtr> watch() override { return stream_; }
  Future<void> setFilter(FilterExpressionPtr filter) override;
  Future<void> setColumns(std::vector<Tsid> columnIds) override;
  Future<std::vector<CellValue>> fetchColumnValues(Tsid columnId, FilterExpressionPtr filter = {}) override;
  std::shared_ptr<DataSource> dataSource() const override;
  Future<std::optional<Tsid>> getArtifactCoordinateId() override;
  Future<std::vector<DataSourceTablePtr>> tablesSchema() override;
  std::shared_ptr<BaseFilterExpressionBuilder> getFilterExpressionBuilder() override;
  void close() override;

  // The selected or virtual columns, each wrapped.
  std::vector<DataSourceColumnPtr> derivedColumns() const;

  FilterExpressionPtr combineFilter(FilterExpressionPtr a, FilterExpressionPtr b);
  FilterExpressionPtr combineFilterWithArtifactCoordinateId();
  FilterExpressionPtr buildArtifactCoordinateIdFilter();

  // Change following (started by from and copy when asked).
  Future<void> initWatchChanges();
  // Row events between the cache and the rows now in the view (deletes first, then inserts); replaces the cache.
  Future<std::vector<DataViewEventPtr>> detectRowsChanges(std::optional<std::vector<DerivedDataViewTabularRowPtr>> newRows = std::nullopt);
  // The same for one row id: only the rows of that id are fetched and compared with the cache, which must exist.
  Future<std::vector<DataViewEventPtr>> detectRowChanges(std::string rowId, FilterExpressionPtr rowFilter);
  // The condition that selects the rows of a row id on the base view; null when the id's columns or values do not
  // allow one (then the whole row set is compared).
  FilterExpressionPtr rowIdFilter(const std::string& rowId) const;
  void resetRows() { rows_.reset(); }
  bool hasCachedRows() const { return rows_.has_value(); }

  // The steps of the operations above, used by their coroutines; not for other callers.
  std::shared_ptr<DerivedDataView> self() { return std::static_pointer_cast<DerivedDataView>(shared_from_this()); }
  const DerivedDataViewServices& services() const;
  const DerivedDataViewServices& servicesPublic() const { return services(); }
  std::shared_ptr<DerivedDataViewRepository> repositoryOf() const { return services().repository; }
  std::shared_ptr<DerivedDataViewVirtualColumnService> virtualColumnService() const;
  std::shared_ptr<VirtualColumnResolver> resolverFor(const std::string& name) const;
  void notify(DataViewEventPtr event);
  void notifyPublic(DataViewEventPtr event) { notify(std::move(event)); }
  bool hasListener() const;
  bool isCached(const std::string& rowId) const;
  std::vector<DataViewEventPtr> removeCachedRows(const std::optional<std::string>& rowId);
  std::vector<DataViewTabularRowPtr> cachedRows() const;
  Future<std::vector<DerivedDataViewTabularRowPtr>> fetchRows(FilterExpressionPtr filterToAdd);
  Future<std::vector<DerivedDataViewTabularRowPtr>> fetchRowsPublic(FilterExpressionPtr filterToAdd);
  Future<std::vector<DerivedDataViewTabularRowPtr>> fetchFilteredRowsForReconcile();
  DerivedDataViewTabularRowPtr wrap(DataViewTabularRowPtr baseRow);
  void validateIfDataViewIsValid();
  void validatePublic() { validateIfDataViewIsValid(); }
  void ensureIsValid();
  void markInvalid();
  void markValid() { valid_ = true; }
  Future<void> storeIfKept();
  Future<void> storePublic() { return storeIfKept(); }
  Future<void> storeFilterChange(FilterExpressionPtr newFilter, FilterExpressionPtr old,
                                 std::function<Future<std::optional<Tsid>>()> coordinate);
  static Future<void> storeFilterChangeOf(std::shared_ptr<DerivedDataView> self, FilterExpressionPtr newFilter,
                                          FilterExpressionPtr old,
                                          std::function<Future<std::optional<Tsid>>()> coordinate);
  static Future<void> storeCopy(std::shared_ptr<DerivedDataView> copy, bool cloneFilter,
                                std::map<Tsid, Tsid> newIdsByOldIds, std::map<Tsid, Tsid> idMap,
                                FilterExpressionPtr filter);
  Future<void> restartFilterWatcher();
  Future<void> restartFilterWatcherPublic() { return restartFilterWatcher(); }
  Future<void> startFollowing();
  Future<void> handleBaseEvent(DataViewEventPtr event);
  static Future<void> onBaseDataViewEvent(std::weak_ptr<DerivedDataView> weak, DataViewEventPtr event);
  static Future<void> onDataSourceEvent(std::weak_ptr<DerivedDataView> weak, DataSourceEventPtr event);
  Future<void> onRowsUpdatedEvent(DataViewOperationType operation, std::optional<std::string> rowId);
  Future<void> handleColumnsUpdateEvent();
  Future<void> reloadStoredRow();
  Future<void> resetDataView(std::shared_ptr<DerivedDataView> copy);
  void onFilterValuesChanged();

 private:

  std::shared_ptr<DerivedDataViewDataSource> dataSource_;
  platform::async::StreamController<DataViewEventPtr> events_ =
      platform::async::StreamController<DataViewEventPtr>::broadcast();
  Stream<DataViewEventPtr> stream_ = events_.stream();
  std::optional<platform::async::StreamSubscription> dataSourceSubscription_;
  std::optional<platform::async::StreamSubscription> baseDataViewSubscription_;
  std::shared_ptr<FilterValueWatcher> filterWatcher_;
  // Each watched value reports its current result first; those first results are no change.
  std::size_t filterWatchFirstResults_ = 0;
  bool valid_ = true;
  bool closed_ = false;
  // The rows in the view's order, with their row ids computed once (at the first lookup) and counted.
  struct RowCache {
    // Declared, so that the optional below sees it constructible before this class is complete.
    RowCache() {}
    std::vector<DerivedDataViewTabularRowPtr> rows;
    void assign(std::vector<DerivedDataViewTabularRowPtr> newRows, std::vector<std::string> newIds);
    // Row ids are computed when first looked up.
    void assign(std::vector<DerivedDataViewTabularRowPtr> newRows);
    void append(DerivedDataViewTabularRowPtr row, std::string id);
    // Drops every row of the id; how many there were.
    std::size_t erase(const std::string& id);
    bool contains(const std::string& id) const;
    const std::vector<std::string>& ids() const;

   private:
    void index() const;
    mutable bool indexed_ = false;
    mutable std::vector<std::string> ids_;
    mutable std::unordered_map<std::string, std::size_t> counts_;
  };
  friend Future<std::vector<DataViewEventPtr>> detectChangesOf(std::shared_ptr<DerivedDataView>,
                                                               std::optional<std::vector<DerivedDataViewTabularRowPtr>>,
                                                               bool);
  friend Future<std::vector<DataViewEventPtr>> detectRowChangesOf(std::shared_ptr<DerivedDataView>, std::string,
                                                                  FilterExpressionPtr);
  std::optional<RowCache> rows_;
  platform::async::FifoLock lock_;
};
using DerivedDataViewPtr = std::shared_ptr<DerivedDataView>;

// The data source of derived views: its tables are the exported views of every source.
class DerivedDataViewDataSource : public BaseDataSource {
 public:
  explicit DerivedDataViewDataSource(DerivedDataViewServices services) : services(std::move(services)) {}

  DerivedDataViewServices services;

  Stream<DataSourceEventPtr> watch() override;
  Future<std::optional<QueryDataResult>> queryDataFromText(std::string question) override;
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override;
  Future<CategorizedTables> categorizedSchemaTables() override;
  Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid dataViewId) override;
  Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(std::string text,
                                                                            std::vector<DataSourceColumnPtr> columns) override;
  Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid> columnIds) override;
  Future<std::vector<DataSourceTablePtr>> getMandatoryRelationships(DataSourceTablePtr table) override;
  Future<std::vector<FlatDataViewColumn>> getFlatColumns(Tsid id, std::optional<std::vector<Tsid>> columnIdsToInclude = std::nullopt) override;
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid tableId) override;
  Future<void> softDeleteDataView(Tsid dataViewId) override;
  std::string moduleName() const override { return kDerivedDataSourceModule; }
  Future<DataViewPtr> createDataView(std::vector<Tsid> sourceIds, std::vector<Tsid> columnIds,
                                     Tsid createdByArtifactCoordinateId, std::string namePrefix,
                                     bool filterByCreatedByArtifactCoordinateId, bool transient = false) override;
  Future<std::vector<DataSourceRelation>> schemaRelations() override;
  Future<std::vector<DataSourceTablePtr>> getSchemaTables() override;
  Future<DataViewPtr> getDataViewByCoordinateId(Tsid artifactCoordinateId, bool initializeWatchingChanges = true) override;
  std::string dataSourceName() const override { return kDerivedDataSourceName; }

  // None when absent; a soft-deleted row loads (open views treat it as gone).
  Future<DerivedDataViewPtr> getDataViewById(Tsid id, bool initializeWatchingChanges = true);
  // The first source of the registry that knows a view with that coordinate; null when none does.
  Future<DataViewPtr> getBaseDataView(Tsid artifactCoordinateId);
  // Every column id is among the base view's column ids.
  static bool isValidDataView(const DataView& base, const std::vector<Tsid>& columnIds);
  // Exactly one id; "Table ids to create a Derived Data View should be 1" otherwise.
  static Tsid validateDataViewCoordinateId(const std::vector<Tsid>& ids);

 private:
  std::shared_ptr<DerivedDataViewDataSource> self() {
    return std::static_pointer_cast<DerivedDataViewDataSource>(shared_from_this());
  }
  void onSyncEvent(const TableUpdateEventData& data);
  platform::async::StreamController<DataSourceEventPtr> events_ =
      platform::async::StreamController<DataSourceEventPtr>::broadcast();
  std::unique_ptr<SynchronizationEventListener> syncListener_;
};

}  // namespace veltra::persistence::data_sources
