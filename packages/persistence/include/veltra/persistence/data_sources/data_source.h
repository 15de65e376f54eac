#pragma once
// A data source offers tables, columns and relations, and creates, stores and finds saved data views. Consumers
// reach sources only through the registry (service.h) and program against this contract.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/data_sources/schema.h"

namespace veltra::persistence::data_sources {

class DataSourcesRepository;

// Category (absent for none) to its tables, categories in order.
using CategorizedTables = std::vector<std::pair<std::optional<std::string>, std::vector<DataSourceTablePtr>>>;

class DataSource : public std::enable_shared_from_this<DataSource> {
 public:
  virtual ~DataSource() = default;

  // The same broadcast stream every call; starts following storage on first use.
  virtual Stream<DataSourceEventPtr> watch() = 0;
  virtual Future<std::optional<QueryDataResult>> queryDataFromText(std::string question) = 0;
  virtual Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() = 0;
  virtual Future<CategorizedTables> categorizedSchemaTables() = 0;
  virtual Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid dataViewId) = 0;
  virtual Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(
      std::string text, std::vector<DataSourceColumnPtr> columns) = 0;
  virtual Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid> columnIds) = 0;
  // The tables the table points to through a direct relation whose linking column is not nullable.
  virtual Future<std::vector<DataSourceTablePtr>> getMandatoryRelationships(DataSourceTablePtr table) = 0;
  virtual Future<std::vector<FlatDataViewColumn>> getFlatColumns(
      Tsid id, std::optional<std::vector<Tsid>> columnIdsToInclude = std::nullopt) = 0;
  virtual Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid tableId) = 0;
  virtual Future<void> softDeleteDataView(Tsid dataViewId) = 0;
  virtual std::string moduleName() const = 0;
  virtual Future<DataViewPtr> createDataView(std::vector<Tsid> sourceIds, std::vector<Tsid> columnIds,
                                             Tsid createdByArtifactCoordinateId, std::string namePrefix,
                                             bool filterByCreatedByArtifactCoordinateId, bool transient = false) = 0;
  virtual Future<std::vector<DataSourceRelation>> schemaRelations() = 0;
  virtual Future<std::vector<DataSourceTablePtr>> getSchemaTables() = 0;
  // Null when no stored view has the coordinate.
  virtual Future<DataViewPtr> getDataViewByCoordinateId(Tsid artifactCoordinateId,
                                                        bool initializeWatchingChanges = true) = 0;
  // The registry key.
  virtual std::string dataSourceName() const = 0;

  // Schema queries every source shares, over getSchemaTables and schemaRelations.
  Future<SubSchema> getSchema();
  SubSchema getSubSchema(const std::vector<Tsid>& tableIds, const std::vector<DataSourceRelation>& relations) const {
    return subSchemaOf(tableIds, relations);
  }
  Future<TableNeighbours> getTableNeighbours(Tsid tableId);
  Future<std::vector<TablePath>> getPathsBetweenTables(DataSourceTablePtr from, DataSourceTablePtr to);
  Future<graph_detail::OrderedMap<Tsid, std::vector<TablePath>>> getAllPossiblePathsWithTables(
      std::vector<DataSourceTablePtr> tables, DataSourceTablePtr start);

  // prefix, "-" and the next free number among the views the artifact made (both kinds of stored view).
  static Future<std::string> getDefaultDataViewNameForPrefix(std::shared_ptr<DataSourcesRepository> repository,
                                                             std::string prefix, Tsid createdByArtifactCoordinateId);
};
using DataSourcePtr = std::shared_ptr<DataSource>;

class BaseDataSource : public DataSource {
 public:
  // Why a view over these tables with these selected columns cannot be written; absent when it can.
  static std::optional<ReadOnlyStatus> readOnlyStatus(const std::vector<DataSourceTablePtr>& tables,
                                                      const std::vector<Tsid>& columnIds);
  // The first table that no relation targets, else the first table; NoSuchElementError for no tables.
  static Tsid findRootTable(const std::vector<DataSourceTablePtr>& tables,
                            const std::vector<DataSourceRelation>& relations);
};

}  // namespace veltra::persistence::data_sources
