#pragma once
// A data source with data views held in memory that offer only what virtual columns need: their columns, the
// creation, edit and deletion of virtual columns (each can be made to fail), and a count of closes.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "veltra/flows/formulas/data_reference_path_resolver.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::flows::testing {

namespace dsf = persistence::data_sources;

template <class T>
Future<T> notOffered() {
  return Future<T>::failWith(std::runtime_error("not offered by the fake view"));
}

class FakeDataView final : public dsf::BaseDataView {
 public:
  int closes = 0;
  bool failCreate = false;
  std::vector<dsf::VirtualColumnDefinition> created;
  std::vector<std::pair<Tsid, dsf::VirtualColumnDefinition>> edited;
  std::vector<Tsid> deleted;
  Tsid nextColumnId = Tsid(9000);

  Future<dsf::DataSourceColumnPtr> createVirtualColumn(const dsf::VirtualColumnDefinition& d) override {
    if (failCreate) return Future<dsf::DataSourceColumnPtr>::failWith(std::runtime_error("view refused the column"));
    created.push_back(d);
    dsf::VirtualColumnData data{nextColumnId, id, d.tableId, d.name, persistence::ColumnType::dynamic,
                                dsf::kFormulaVirtualColumnResolverName, Tsid(nextColumnId.toLong() + 1)};
    nextColumnId = Tsid(nextColumnId.toLong() + 2);
    auto column = dsf::VirtualDataSourceColumn::fromVirtualColumnData(data, d.formulaArtifactCoordinateId);
    allColumns.push_back(column);
    return Future<dsf::DataSourceColumnPtr>::value(column);
  }
  Future<dsf::DataSourceColumnPtr> editVirtualColumn(Tsid columnId, const dsf::VirtualColumnDefinition& d) override {
    edited.emplace_back(columnId, d);
    for (auto& c : allColumns) {
      auto v = std::dynamic_pointer_cast<const dsf::VirtualDataSourceColumn>(c);
      if (!v || v->id != columnId) continue;
      dsf::VirtualColumnData data{v->id, id, v->tableId, d.name, persistence::ColumnType::dynamic, v->resolverName,
                                  v->artifactReferenceId};
      c = dsf::VirtualDataSourceColumn::fromVirtualColumnData(data, d.formulaArtifactCoordinateId);
      return Future<dsf::DataSourceColumnPtr>::value(c);
    }
    return Future<dsf::DataSourceColumnPtr>::failWith(std::runtime_error("no such column"));
  }
  Future<void> deleteVirtualColumn(Tsid columnId) override {
    deleted.push_back(columnId);
    allColumns.erase(std::remove_if(allColumns.begin(), allColumns.end(),
                                    [&](const dsf::DataSourceColumnPtr& c) { return c->id == columnId; }),
                     allColumns.end());
    return Future<void>::value();
  }
  void close() override { ++closes; }
  // The view's columns with that name.
  std::vector<dsf::DataSourceColumnPtr> named(const std::string& name) const {
    std::vector<dsf::DataSourceColumnPtr> out;
    for (const auto& c : allColumns) {
      if (c->name == name) out.push_back(c);
    }
    return out;
  }

  Future<dsf::DataViewTableRowPtr> createTableDataRow(Tsid) override { return notOffered<dsf::DataViewTableRowPtr>(); }
  Future<std::vector<dsf::DataViewTableRowPtr>> getTableData(Tsid) override {
    return notOffered<std::vector<dsf::DataViewTableRowPtr>>();
  }
  Future<std::vector<dsf::DataViewGraphRowPtr>> getGraphRows(Tsid) override {
    return notOffered<std::vector<dsf::DataViewGraphRowPtr>>();
  }
  Future<dsf::DataViewGraphRowPtr> createGraphRow(Tsid) override { return notOffered<dsf::DataViewGraphRowPtr>(); }
  Future<std::vector<dsf::DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() override {
    return notOffered<std::vector<dsf::DisplayableConditionalFilterPtr>>();
  }
  std::vector<dsf::ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const override { return {}; }
  Future<dsf::FilterExpressionPtr> resolvedFilter(bool) override { return notOffered<dsf::FilterExpressionPtr>(); }
  Future<void> cloneFilterInto(std::shared_ptr<dsf::DataView>, std::map<Tsid, Tsid>) override {
    return notOffered<void>();
  }
  Future<void> remove(std::string) override { return notOffered<void>(); }
  Future<void> save(dsf::DataViewTabularRowPtr) override { return notOffered<void>(); }
  Future<std::vector<dsf::DataViewTabularRowPtr>> fetchFilteredTabularRows(dsf::FilterExpressionPtr) override {
    return notOffered<std::vector<dsf::DataViewTabularRowPtr>>();
  }
  Future<void> setName(std::string) override { return notOffered<void>(); }
  Future<std::shared_ptr<dsf::DataView>> copy(Tsid, std::string, std::map<Tsid, Tsid>,
                                              dsf::DataViewCopyOptions) override {
    return notOffered<std::shared_ptr<dsf::DataView>>();
  }
  Future<std::shared_ptr<dsf::DataView>> exportView() override { return notOffered<std::shared_ptr<dsf::DataView>>(); }
  Future<std::vector<dsf::DataViewTabularRowPtr>> fetchTabularRows(dsf::FilterExpressionPtr) override {
    return notOffered<std::vector<dsf::DataViewTabularRowPtr>>();
  }
  Future<std::vector<dsf::FlatDataViewColumn>> getFlatColumns() override {
    return notOffered<std::vector<dsf::FlatDataViewColumn>>();
  }
  Future<std::vector<dsf::DataSourceRelation>> relationsSchema() override {
    return notOffered<std::vector<dsf::DataSourceRelation>>();
  }
  Future<std::shared_ptr<dsf::TableGraph>> schemaGraph() override {
    return notOffered<std::shared_ptr<dsf::TableGraph>>();
  }
  Future<std::vector<dsf::ColumnValuePtr>> getValuesByColumnPath(dsf::FlatColumnPath, dsf::FilterExpressionPtr) override {
    return notOffered<std::vector<dsf::ColumnValuePtr>>();
  }
  Future<std::vector<dsf::DataViewTabularRowPtr>> getTabularRows() override {
    return notOffered<std::vector<dsf::DataViewTabularRowPtr>>();
  }
  Future<dsf::DataViewTableRowPtr> getTableDataRowByIndex(Tsid, std::int64_t, bool) override {
    return notOffered<dsf::DataViewTableRowPtr>();
  }
  Future<dsf::DataViewTabularRowPtr> createTabularRow(std::optional<std::string>, std::optional<bool>) override {
    return notOffered<dsf::DataViewTabularRowPtr>();
  }
  Stream<dsf::DataViewEventPtr> watch() override { return Stream<dsf::DataViewEventPtr>::empty(); }
  Future<void> setFilter(dsf::FilterExpressionPtr) override { return notOffered<void>(); }
  Future<void> setColumns(std::vector<Tsid>) override { return notOffered<void>(); }
  Future<std::vector<dsf::CellValue>> fetchColumnValues(Tsid, dsf::FilterExpressionPtr) override {
    return notOffered<std::vector<dsf::CellValue>>();
  }
  std::shared_ptr<dsf::DataSource> dataSource() const override { return nullptr; }
  Future<std::optional<Tsid>> getArtifactCoordinateId() override { return notOffered<std::optional<Tsid>>(); }
  Future<std::vector<dsf::DataSourceTablePtr>> tablesSchema() override {
    return notOffered<std::vector<dsf::DataSourceTablePtr>>();
  }
  std::shared_ptr<dsf::BaseFilterExpressionBuilder> getFilterExpressionBuilder() override { return nullptr; }
};

class FakeDataSource final : public dsf::DataSource {
 public:
  explicit FakeDataSource(std::string name) : name_(std::move(name)) {}
  std::map<Tsid, std::shared_ptr<FakeDataView>> views;  // by coordinate id
  std::vector<bool> watchingAsked;

  Future<dsf::DataViewPtr> getDataViewByCoordinateId(Tsid coordinateId, bool initializeWatchingChanges) override {
    watchingAsked.push_back(initializeWatchingChanges);
    auto it = views.find(coordinateId);
    return Future<dsf::DataViewPtr>::value(it == views.end() ? nullptr : it->second);
  }
  std::string dataSourceName() const override { return name_; }
  std::string moduleName() const override { return "test"; }

  Stream<dsf::DataSourceEventPtr> watch() override { return Stream<dsf::DataSourceEventPtr>::empty(); }
  Future<std::optional<dsf::QueryDataResult>> queryDataFromText(std::string) override {
    return notOffered<std::optional<dsf::QueryDataResult>>();
  }
  Future<std::vector<dsf::ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return notOffered<std::vector<dsf::ExportedDataViewMetadata>>();
  }
  Future<dsf::CategorizedTables> categorizedSchemaTables() override { return notOffered<dsf::CategorizedTables>(); }
  Future<std::vector<dsf::DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid) override {
    return notOffered<std::vector<dsf::DisplayableConditionalFilterPtr>>();
  }
  Future<std::vector<dsf::ConditionalFilterExpressionPtr>> createFiltersFromText(
      std::string, std::vector<dsf::DataSourceColumnPtr>) override {
    return notOffered<std::vector<dsf::ConditionalFilterExpressionPtr>>();
  }
  Future<std::vector<dsf::DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid>) override {
    return notOffered<std::vector<dsf::DataSourceColumnPtr>>();
  }
  Future<std::vector<dsf::DataSourceTablePtr>> getMandatoryRelationships(dsf::DataSourceTablePtr) override {
    return notOffered<std::vector<dsf::DataSourceTablePtr>>();
  }
  Future<std::vector<dsf::FlatDataViewColumn>> getFlatColumns(Tsid, std::optional<std::vector<Tsid>>) override {
    return notOffered<std::vector<dsf::FlatDataViewColumn>>();
  }
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid) override { return notOffered<std::vector<Tsid>>(); }
  Future<void> softDeleteDataView(Tsid) override { return notOffered<void>(); }
  Future<dsf::DataViewPtr> createDataView(std::vector<Tsid>, std::vector<Tsid>, Tsid, std::string, bool,
                                          bool) override {
    return notOffered<dsf::DataViewPtr>();
  }
  Future<std::vector<dsf::DataSourceRelation>> schemaRelations() override {
    return notOffered<std::vector<dsf::DataSourceRelation>>();
  }
  Future<std::vector<dsf::DataSourceTablePtr>> getSchemaTables() override {
    return notOffered<std::vector<dsf::DataSourceTablePtr>>();
  }

 private:
  std::string name_;
};

class FakeDataSources final : public dsf::DataSourceService {
 public:
  std::vector<std::shared_ptr<FakeDataSource>> sources;
  dsf::DataSourcePtr getDataSource(const std::string& name) override {
    for (const auto& s : sources) {
      if (s->dataSourceName() == name) return s;
    }
    throw dsf::DataSourceStateError("No data source named " + name);
  }
  std::vector<std::pair<std::string, std::vector<dsf::DataSourcePtr>>> getAllDataSources() override { return {}; }
  std::vector<dsf::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {}; }
};

}  // namespace veltra::flows::testing
