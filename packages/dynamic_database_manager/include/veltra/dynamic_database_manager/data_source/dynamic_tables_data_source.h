#pragma once
// The user-defined tables as a data source: their schema as data-source tables, columns and relations, kept in two
// caches that any schema change empties; the module's table-update notices turned into data-source events; and one
// shared instance of each open data view with a use count.

#include <veltra/core/events_broker/event_broker.h>
#include <veltra/persistence/data_sources/data_source.h>
#include <veltra/persistence/data_sources/service.h>
#include <veltra/persistence/data_sources/virtual_columns.h>
#include <veltra/persistence/models/references_manager/artifact_coordinate_dto.h>
#include <veltra/platform/async/lock.h>
#include <veltra/platform/async/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/data_source/row_operations.h"
#include "veltra/dynamic_database_manager/dynamic_tables_service.h"

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;
using platform::async::Stream;

inline constexpr const char* kDynamicTablesDataSourceName = "dynamicTablesDataSource";
inline constexpr const char* kDynamicDataViewTableName = "dynamic_database__dynamic_table_data_views";
inline constexpr const char* kDynamicDataViewArtifactType = "data_view_dynamic_table";

// A user-defined table: its display columns are its columns but the system ones.
class DynamicDataSourceTable : public ds::PlainDataSourceTable {
 public:
  DynamicDataSourceTable(Tsid id, std::string name, std::vector<DataSourceColumnPtr> columns, std::string status,
                         bool system);
  bool system() const { return system_; }

 private:
  bool system_;
};
using DynamicDataSourceTablePtr = std::shared_ptr<const DynamicDataSourceTable>;

// A column property as a data-source column: its options when it is an option column, its reference target when it
// has a mapping.
std::shared_ptr<DynamicDataSourceColumn> toDataSourceColumn(
    const DynamicColumnProperty& column, std::vector<MultipleOptionEntry> options = {},
    std::optional<persistence::DynamicColumnMultipleOption> multipleOption = std::nullopt,
    const std::optional<DynamicReferencesMappingData>& mapping = std::nullopt);
ds::DataSourceRelation toDataSourceRelation(const persistence::DynamicRelationProperty& relation);

// The primary-key columns of a view's tables: per table in order of first appearance, its system "id" column, or
// else its system columns sorted by id.
std::vector<Tsid> primaryKeyColumnIds(const std::vector<DataSourceColumnPtr>& viewColumns);
// A row's id: the present values of those key columns.
ds::DynamicDataViewRowId rowIdOf(const std::vector<Tsid>& keyColumns, const persistence::DynamicColumnValues& values);
// The same id as its JSON text (`rowIdOf(...).toJsonString()`), written straight from the values.
std::string rowIdTextOf(const std::vector<Tsid>& keyColumns, const persistence::DynamicColumnValues& values);
// The same text added at the end of `out`.
void appendRowIdTextOf(std::string& out, const std::vector<Tsid>& keyColumns,
                       const persistence::DynamicColumnValues& values);

class DynamicTableVirtualColumnService;

// What the data source reads and tells.
struct DynamicDataSourceServices {
  std::shared_ptr<DynamicTablesService> tables;
  std::shared_ptr<MultipleOptionsQueryService> options;
  std::shared_ptr<DynamicTableRowOperations> rows;
  std::shared_ptr<core::EventBroker> broker;
  // The references service's lookup of a coordinate; none when absent.
  std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(Tsid)> coordinateById;
  // Ids of new views and rows.
  std::function<Future<Tsid>()> newId;
  std::function<Tsid()> currentUserId;
  // A POST of a JSON body to a backend path through the authenticated client: the status and the body.
  struct BackendAnswer {
    int status = 0;
    std::optional<std::string> body;
  };
  std::function<Future<BackendAnswer>(std::string path, std::string body)> postToBackend;
  // The stored virtual columns of views; without it views have none.
  std::shared_ptr<DynamicTableVirtualColumnService> virtualColumns;
  // The resolver registered under a name; none when there is no such resolver.
  std::function<std::shared_ptr<ds::VirtualColumnResolver>(const std::string&)> virtualColumnResolver;
};

class DataViewsRepository;

// One path of the nearest-path search: table, relation, table, ..., the reached table last.
struct DynamicTableRelationPath {
  struct Element {
    Tsid id;
    bool isRelation = false;
    std::optional<ds::DataSourceRelation> relation;  // for a relation element
    ds::DataSourceTablePtr table;                     // the graph's vertex, for a table element
  };
  std::vector<Element> elements;
  Tsid tableId;  // the selected table the path reaches
  std::vector<ds::DataSourceRelation> relations() const {
    std::vector<ds::DataSourceRelation> out;
    for (const auto& e : elements)
      if (e.relation) out.push_back(*e.relation);
    return out;
  }
};

// A view the data source shares among its holders.
class SharedDynamicDataView {
 public:
  virtual ~SharedDynamicDataView() = default;
  virtual Tsid sharedId() const = 0;
  // Ends the view for every holder.
  virtual void closeShared() = 0;
  virtual void startWatching() = 0;
  virtual ds::DataViewPtr asDataView() = 0;
};

class DynamicTablesDataSource : public ds::BaseDataSource {
 public:
  explicit DynamicTablesDataSource(DynamicDataSourceServices services) : services_(std::move(services)) {}
  ~DynamicTablesDataSource() override;

  // The broker subscription for log-in, log-out and synchronisation, the schema watch and the periodic cache reset.
  void start();
  static constexpr std::chrono::seconds kCacheLifetime{300};

  const DynamicDataSourceServices& services() const { return services_; }

  Stream<ds::DataSourceEventPtr> watch() override;
  Future<std::optional<ds::QueryDataResult>> queryDataFromText(std::string question) override;
  Future<std::vector<ds::ExportedDataViewMetadata>> getExportedDataViewsMetadata() override;
  Future<ds::CategorizedTables> categorizedSchemaTables() override;
  Future<std::vector<ds::DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid dataViewId) override;
  Future<std::vector<ds::ConditionalFilterExpressionPtr>> createFiltersFromText(
      std::string text, std::vector<DataSourceColumnPtr> columns) override;
  Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid> columnIds) override;
  Future<std::vector<ds::DataSourceTablePtr>> getMandatoryRelationships(ds::DataSourceTablePtr table) override;
  Future<std::vector<ds::FlatDataViewColumn>> getFlatColumns(
      Tsid id, std::optional<std::vector<Tsid>> columnIdsToInclude = std::nullopt) override;
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid tableId) override;
  Future<void> softDeleteDataView(Tsid dataViewId) override;
  std::string moduleName() const override { return kDynamicDatabaseModule; }
  Future<ds::DataViewPtr> createDataView(std::vector<Tsid> sourceIds, std::vector<Tsid> columnIds,
                                         Tsid createdByArtifactCoordinateId, std::string namePrefix,
                                         bool filterByCreatedByArtifactCoordinateId, bool transient = false) override;
  Future<std::vector<ds::DataSourceRelation>> schemaRelations() override;
  Future<std::vector<ds::DataSourceTablePtr>> getSchemaTables() override { return getSchemaTables(false); }
  Future<std::vector<ds::DataSourceTablePtr>> getSchemaTables(bool activeOnly);
  Future<ds::DataViewPtr> getDataViewByCoordinateId(Tsid artifactCoordinateId,
                                                    bool initializeWatchingChanges = true) override;
  std::string dataSourceName() const override { return kDynamicTablesDataSourceName; }

  // ---- caches ----
  // Every table, system ones included; callers during a computation share it, a failed one is not kept.
  Future<std::vector<DynamicDataSourceTablePtr>> cachedAllTables();
  // Every relation, active and deleted.
  Future<std::vector<ds::DataSourceRelation>> cachedSchemaRelations();
  // A table's joins along the given relations, read once until the schema changes: linking and reading rows ask
  // for them for every row.
  Future<JoinMetadata> cachedTableJoins(Tsid tableId, std::vector<Tsid> relationIds);
  bool tableJoinsCached(Tsid tableId, const std::vector<Tsid>& relationIds) const {
    return tableJoins_.count({tableId, relationIds}) != 0;
  }
  // Also drops the stored views' filters, the tables' joins and the coordinates open views were found by.
  void invalidateCaches();
  // A stored view's filter is written: what was kept of it is read again.
  void forgetStoredFilters(Tsid viewId);
  bool tablesCached() const { return tablesCache_->value.has_value(); }
  bool relationsCached() const { return relationsCache_->value.has_value(); }
  // The tables holding any of the columns, ordered by the given ids, each once.
  Future<std::vector<ds::DataSourceTablePtr>> findTablesWithColumns(std::vector<Tsid> columnIds);

  // ---- graph ----
  // Tables keyed by id, relations on the edges. The plain graph leaves the junction tables of many-to-many
  // relations out and runs each edge from the relation's source to its target, but a many-to-one edge from its
  // target (the one side) to its source, as a one-to-many edge runs. The full graph keeps the junction tables and has
  // an edge along every foreign key, from the key's table to the table it points to; it fails on a key whose
  // relation is unknown.
  Future<std::shared_ptr<ds::TableGraph>> getTablesGraph(bool includeSoftDeletedTables = true, bool fullGraph = false);
  // The tables holding the columns and the relations between them (only the given relations when some are given);
  // a full graph keeps the junction tables of the relations kept.
  Future<std::shared_ptr<ds::TableGraph>> getGraphByColumnIdsAndRelationIds(
      std::vector<Tsid> columnIds, bool activeOnly = false, std::optional<std::vector<Tsid>> relationIds = std::nullopt,
      bool fullGraph = false);
  // The chosen tables with every table connected to them.
  Future<std::shared_ptr<ds::TableGraph>> findGraphWithTablesAndTablesRelated(std::vector<Tsid> tableIds);
  // Fails naming the first chosen table that has no relation to another chosen one.
  Future<void> validateTablesConnected(std::vector<Tsid> tableIds);
  Future<std::vector<ds::ConditionalFilterExpressionPtr>> createFiltersFromTables(std::string text,
                                                                                  std::vector<Tsid> tableIds);
  static bool isDataViewValid(const ds::TableGraph& graph, const std::vector<Tsid>& columnIds,
                              const std::vector<Tsid>& relationIds);
  // The shortest relation paths from `startTableId` to the nearest of `selectedTableIds` (breadth first over the
  // plain graph, soft-deleted tables included): every path to the first selected table found, one per relation
  // linking it; none when no selected table can be reached. The start table itself is never a match.
  Future<std::optional<std::vector<DynamicTableRelationPath>>> findNearestPathsToOneOfSelectedTables(
      std::vector<Tsid> selectedTableIds, Tsid startTableId);

  // ---- shared views ----
  void addDataView(std::shared_ptr<SharedDynamicDataView> view);
  // Releases one use; false when the view is not shared here.
  bool closeDataView(Tsid viewId);
  std::optional<int> usageCount(Tsid viewId) const;

  // The handling of one table-update notice (public for the listener).
  Future<void> onSyncEvent(persistence::TableUpdateEventData data);
  void onLoggedOut();
  void onLoggedIn();
  void onSyncStart();
  void onSyncEnd();

 protected:
  // Loads a stored view by id; none when absent. Set by the data views (the view type lives beside them).
  std::function<Future<std::shared_ptr<SharedDynamicDataView>>(Tsid viewId)> loadView_;

 public:
  void setViewLoader(std::function<Future<std::shared_ptr<SharedDynamicDataView>>(Tsid viewId)> load) {
    loadView_ = std::move(load);
  }
  // Where views are kept; without one only transient views can be made.
  void setViewStore(std::shared_ptr<DataViewsRepository> store) { store_ = std::move(store); }
  const std::shared_ptr<DataViewsRepository>& viewStore() const { return store_; }

 private:
  std::shared_ptr<DataViewsRepository> store_;

 public:

 private:
  std::shared_ptr<DynamicTablesDataSource> self() {
    return std::static_pointer_cast<DynamicTablesDataSource>(shared_from_this());
  }
  Future<std::vector<DynamicDataSourceTablePtr>> computeAllTables();
  Future<std::vector<DynamicDataSourceTablePtr>> buildTables(std::vector<DynamicTable> tables,
                                                             std::vector<DynamicColumnProperty> columns,
                                                             std::vector<DynamicReferencesMappingData> mappings);
  Future<void> cacheTablesForColumnIds(std::vector<Tsid> columnIds);
  void watchSchemaChanges();
  void watchNames();
  void emit(ds::DataSourceEventPtr event);

  DynamicDataSourceServices services_;
  template <class T>
  struct Cache {
    std::optional<Future<T>> value;
    std::uint64_t generation = 0;
  };
  template <class T>
  static Future<T> cached(const std::shared_ptr<Cache<T>>& cache, const std::function<Future<T>()>& compute);
  std::shared_ptr<Cache<std::vector<DynamicDataSourceTablePtr>>> tablesCache_ =
      std::make_shared<Cache<std::vector<DynamicDataSourceTablePtr>>>();
  std::shared_ptr<Cache<std::vector<ds::DataSourceRelation>>> relationsCache_ =
      std::make_shared<Cache<std::vector<ds::DataSourceRelation>>>();
  std::map<Tsid, std::string> tableNamesById_;
  std::map<Tsid, std::string> columnNamesById_;
  bool loggedOut_ = false;
  bool syncing_ = false;
  bool started_ = false;
  platform::async::StreamController<ds::DataSourceEventPtr> events_ =
      platform::async::StreamController<ds::DataSourceEventPtr>::broadcast();
  std::unique_ptr<ds::SynchronizationEventListener> syncListener_;
  std::optional<platform::async::StreamSubscription> schemaSubscription_;
  std::optional<platform::async::StreamSubscription> authSubscription_;
  std::vector<platform::async::StreamSubscription> nameSubscriptions_;
  platform::async::Timer cacheTimer_;
  struct SharedEntry {
    std::shared_ptr<SharedDynamicDataView> view;
    int usageCount = 1;
  };
  std::map<Tsid, SharedEntry> sharedDataViews_;
  platform::async::FifoLock dataViewsLock_;
  // The shared view `viewId`, counted once more for `coordinateId`; nothing when it is not shared.
  std::optional<ds::DataViewPtr> shareOpenView(Tsid coordinateId, Tsid viewId, bool watching);
  // A coordinate always names the same view: the coordinates the shared views were found by, kept while they stay
  // shared, so that opening one again asks the file nothing.
  std::map<Tsid, Tsid> viewIdByCoordinate_;
  // The tables whose rows are the options of a cached option column.
  std::set<Tsid> optionSourceTables_;
  // The stored views' filters as read, kept only while this source hears every change of the stored views.
  Future<std::vector<ds::DisplayableConditionalFilterPtr>> readDisplayableFilters(Tsid dataViewId);
  std::map<Tsid, Future<std::vector<ds::DisplayableConditionalFilterPtr>>> storedFilters_;
  std::uint64_t storedFiltersGeneration_ = 0;
  std::map<std::pair<Tsid, std::vector<Tsid>>, Future<JoinMetadata>> tableJoins_;
  std::uint64_t tableJoinsGeneration_ = 0;
};

}  // namespace veltra::dynamic_database_manager
