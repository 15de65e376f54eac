#pragma once
// A data view held in memory for the chart tests: rows of cells with their columns, a watch the test can fire,
// counts of reads and closes; and the columns and settings records a chart is made of.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager::chart_testing {

namespace cds = persistence::data_sources;
using platform::async::Future;
using platform::async::Stream;
using platform::async::StreamController;

template <class T>
Future<T> chartNotOffered() {
  return Future<T>::failWith(std::runtime_error("not offered by the chart's fake view"));
}

class FakeChartCell final : public cds::DataViewCell {
 public:
  FakeChartCell(cds::DataSourceColumnPtr column, cds::CellValue value, bool knowsColumn = true)
      : column_(std::move(column)), value_(std::move(value)), knowsColumn_(knowsColumn) {}
  std::shared_ptr<cds::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return column_->id; }
  cds::CellValue value() const override { return value_; }
  Future<std::string> key() const override { return Future<std::string>::value(column_->id.toDecimal()); }
  Future<cds::DataSourceColumnPtr> columnMetadata() const override {
    return Future<cds::DataSourceColumnPtr>::value(knowsColumn_ ? column_ : nullptr);
  }
  Future<void> updateValue(persistence::DynamicValue) override { return chartNotOffered<void>(); }

 private:
  cds::DataSourceColumnPtr column_;
  cds::CellValue value_;
  bool knowsColumn_;
};

class FakeChartRow final : public cds::BaseDataViewRow {
 public:
  std::vector<cds::DataViewCellPtr> cellList;
  persistence::DynamicColumnValues values;

  std::shared_ptr<cds::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return false; }
  std::vector<cds::DataViewCellPtr> cells() override { return cellList; }
  std::string rowId() const override { return "1"; }
  cds::DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return chartNotOffered<void>(); }
  Future<void> remove() override { return chartNotOffered<void>(); }
  Future<void> updateValue(Tsid, Tsid, persistence::DynamicValue) override { return chartNotOffered<void>(); }
  const persistence::DynamicColumnValues& dataByColumnId() const override { return values; }
};

class FakeChartDataView final : public cds::BaseDataView {
 public:
  std::vector<cds::DataViewTabularRowPtr> rows;
  std::vector<cds::FlatDataViewColumn> flatColumns;
  int reads = 0;
  int closes = 0;
  bool failReads = false;
  StreamController<cds::DataViewEventPtr> events = StreamController<cds::DataViewEventPtr>::broadcast();

  Future<std::vector<cds::DataViewTabularRowPtr>> getTabularRows() override {
    ++reads;
    if (failReads) return Future<std::vector<cds::DataViewTabularRowPtr>>::failWith(std::runtime_error("view unreadable"));
    return Future<std::vector<cds::DataViewTabularRowPtr>>::value(rows);
  }
  Future<std::vector<cds::FlatDataViewColumn>> getFlatColumns() override {
    if (failReads) return Future<std::vector<cds::FlatDataViewColumn>>::failWith(std::runtime_error("view unreadable"));
    return Future<std::vector<cds::FlatDataViewColumn>>::value(flatColumns);
  }
  Stream<cds::DataViewEventPtr> watch() override { return events.stream(); }
  void close() override { ++closes; }

  Future<cds::DataSourceColumnPtr> editVirtualColumn(Tsid, const cds::VirtualColumnDefinition&) override {
    return chartNotOffered<cds::DataSourceColumnPtr>();
  }
  Future<void> deleteVirtualColumn(Tsid) override { return chartNotOffered<void>(); }
  Future<cds::DataSourceColumnPtr> createVirtualColumn(const cds::VirtualColumnDefinition&) override {
    return chartNotOffered<cds::DataSourceColumnPtr>();
  }
  Future<cds::DataViewTableRowPtr> createTableDataRow(Tsid) override { return chartNotOffered<cds::DataViewTableRowPtr>(); }
  Future<std::vector<cds::DataViewTableRowPtr>> getTableData(Tsid) override {
    return chartNotOffered<std::vector<cds::DataViewTableRowPtr>>();
  }
  Future<std::vector<cds::DataViewGraphRowPtr>> getGraphRows(Tsid) override {
    return chartNotOffered<std::vector<cds::DataViewGraphRowPtr>>();
  }
  Future<cds::DataViewGraphRowPtr> createGraphRow(Tsid) override { return chartNotOffered<cds::DataViewGraphRowPtr>(); }
  Future<std::vector<cds::DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() override {
    return chartNotOffered<std::vector<cds::DisplayableConditionalFilterPtr>>();
  }
  std::vector<cds::ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const override { return {}; }
  Future<cds::FilterExpressionPtr> resolvedFilter(bool) override { return chartNotOffered<cds::FilterExpressionPtr>(); }
  Future<void> cloneFilterInto(std::shared_ptr<cds::DataView>, std::map<Tsid, Tsid>) override {
    return chartNotOffered<void>();
  }
  Future<void> remove(std::string) override { return chartNotOffered<void>(); }
  Future<void> save(cds::DataViewTabularRowPtr) override { return chartNotOffered<void>(); }
  Future<std::vector<cds::DataViewTabularRowPtr>> fetchFilteredTabularRows(cds::FilterExpressionPtr) override {
    return chartNotOffered<std::vector<cds::DataViewTabularRowPtr>>();
  }
  Future<void> setName(std::string) override { return chartNotOffered<void>(); }
  Future<std::shared_ptr<cds::DataView>> copy(Tsid, std::string, std::map<Tsid, Tsid>, cds::DataViewCopyOptions) override {
    return chartNotOffered<std::shared_ptr<cds::DataView>>();
  }
  Future<std::shared_ptr<cds::DataView>> exportView() override {
    return chartNotOffered<std::shared_ptr<cds::DataView>>();
  }
  Future<std::vector<cds::DataViewTabularRowPtr>> fetchTabularRows(cds::FilterExpressionPtr) override {
    return chartNotOffered<std::vector<cds::DataViewTabularRowPtr>>();
  }
  Future<std::vector<cds::DataSourceRelation>> relationsSchema() override {
    return chartNotOffered<std::vector<cds::DataSourceRelation>>();
  }
  Future<std::shared_ptr<cds::TableGraph>> schemaGraph() override {
    return chartNotOffered<std::shared_ptr<cds::TableGraph>>();
  }
  Future<std::vector<cds::ColumnValuePtr>> getValuesByColumnPath(cds::FlatColumnPath, cds::FilterExpressionPtr) override {
    return chartNotOffered<std::vector<cds::ColumnValuePtr>>();
  }
  Future<cds::DataViewTableRowPtr> getTableDataRowByIndex(Tsid, std::int64_t, bool) override {
    return chartNotOffered<cds::DataViewTableRowPtr>();
  }
  Future<cds::DataViewTabularRowPtr> createTabularRow(std::optional<std::string>, std::optional<bool>) override {
    return chartNotOffered<cds::DataViewTabularRowPtr>();
  }
  Future<void> setFilter(cds::FilterExpressionPtr) override { return chartNotOffered<void>(); }
  Future<void> setColumns(std::vector<Tsid>) override { return chartNotOffered<void>(); }
  Future<std::vector<cds::CellValue>> fetchColumnValues(Tsid, cds::FilterExpressionPtr) override {
    return chartNotOffered<std::vector<cds::CellValue>>();
  }
  std::shared_ptr<cds::DataSource> dataSource() const override { return nullptr; }
  Future<std::optional<Tsid>> getArtifactCoordinateId() override { return chartNotOffered<std::optional<Tsid>>(); }
  // The tables the view spans, when a test gives them.
  std::vector<cds::DataSourceTablePtr> tables;
  Future<std::vector<cds::DataSourceTablePtr>> tablesSchema() override {
    if (!tables.empty()) return Future<std::vector<cds::DataSourceTablePtr>>::value(tables);
    return chartNotOffered<std::vector<cds::DataSourceTablePtr>>();
  }
  std::shared_ptr<cds::BaseFilterExpressionBuilder> getFilterExpressionBuilder() override { return nullptr; }
};

// Table 7 "Players" and its columns.
inline const Tsid kChartTable(7);

inline cds::DataSourceColumnPtr chartColumn(std::int64_t id, std::string name, persistence::ColumnType type,
                                            bool system = false) {
  cds::DataSourceColumnType t;
  t.columnType = type;
  if (type == persistence::ColumnType::artifactCoordinateId) {
    t.coordinate = cds::DataSourceColumnCoordinate{"flows", std::string("formula"), "formula"};
  }
  return std::make_shared<const cds::DataSourceColumn>(Tsid(id), kChartTable, t, std::move(name), true, std::nullopt,
                                                       system);
}

inline ChartDataViewColumnData chartColumnData(const cds::DataSourceColumnPtr& column, std::uint32_t color = 0xFF1F4FD8) {
  ChartDataViewColumnData out;
  out.columnPath.elements = {{kChartTable, cds::PathElementType::table, "Players"},
                             {column->id, cds::PathElementType::column, column->name}};
  out.displayName = column->name;
  out.color = Color(color);
  return out;
}

// The same column reached from table 6 "Matches" through its relation to the players: each row then shows a record
// of the players that other rows may show too.
inline const Tsid kChartRowsTable(6);
inline ChartDataViewColumnData chartRelatedColumnData(const cds::DataSourceColumnPtr& column,
                                                      std::uint32_t color = 0xFF1F4FD8) {
  ChartDataViewColumnData out = chartColumnData(column, color);
  out.columnPath.elements.insert(out.columnPath.elements.begin(),
                                 {{kChartRowsTable, cds::PathElementType::table, "Matches"},
                                  {Tsid(60), cds::PathElementType::relation, "player"}});
  return out;
}

}  // namespace veltra::document_manager::chart_testing
