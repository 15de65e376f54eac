#pragma once
// A base view held in memory, standing where a user-defined database view ends a chain of derived views: one
// table, rows keyed by an id column, filters evaluated on the rows, and row events as the database view sends them.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"

namespace veltra::persistence::data_sources::testing {

class MemoryView;

class MemoryRow : public BaseDataViewRow {
 public:
  MemoryRow(std::weak_ptr<MemoryView> view, Tsid idColumn, DynamicColumnValues values)
      : view_(std::move(view)), idColumn_(idColumn), values(std::move(values)) {}
  std::shared_ptr<DataView> dataView() const override;
  bool transient() const override { return false; }
  bool autoSave() const override { return false; }
  std::vector<DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return internalRowId().toJsonString(); }
  DynamicDataViewRowId internalRowId() const override {
    auto it = values.find(idColumn_);
    std::map<Tsid, DynamicValue> key{{idColumn_, it == values.end() ? DynamicValue() : it->second}};
    return DynamicDataViewRowId::fromValues(key);
  }
  Future<void> save() override;
  Future<void> remove() override;
  Future<void> updateValue(Tsid, Tsid columnId, DynamicValue value) override {
    values[columnId] = std::move(value);
    return Future<void>::value();
  }
  const DynamicColumnValues& dataByColumnId() const override { return values; }

  std::weak_ptr<MemoryView> view_;
  Tsid idColumn_;
  DynamicColumnValues values;
};

// Conditions of the filter model on the rows' values: equals, notEquals, isIn (literal lists), and, or.
inline bool matches(const FilterExpression& f, const DynamicColumnValues& values) {
  if (f.type() == FilterExpressionType::and_ || f.type() == FilterExpressionType::or_) {
    const auto& g = static_cast<const GroupFilterExpression&>(f);
    bool all = f.type() == FilterExpressionType::and_;
    for (const auto& e : g.expressions()) {
      bool m = matches(*e, values);
      if (all && !m) return false;
      if (!all && m) return true;
    }
    return all;
  }
  const auto& c = static_cast<const ConditionalFilterExpression&>(f);
  auto it = values.find(c.columnId());
  auto literal = std::dynamic_pointer_cast<const LiteralFilterValue>(c.value());
  if (!literal) return false;
  const auto& raw = literal->value();
  auto same = [&](const FilterRawValue& r) {
    if (it == values.end()) return false;
    const auto& v = it->second;
    if (v.is<std::string>() && r.isText()) return v.get<std::string>() == r.text();
    if (v.is<std::int64_t>() && r.isInteger()) return v.get<std::int64_t>() == r.integer();
    if (v.is<Tsid>() && r.isTsid()) return v.get<Tsid>() == r.tsid();
    if (v.is<bool>() && r.isBool()) return v.get<bool>() == r.boolean();
    return false;
  };
  switch (c.operator_()) {
    case ConditionalFilterExpressionOperator::equals: return same(raw);
    case ConditionalFilterExpressionOperator::notEquals: return !same(raw);
    case ConditionalFilterExpressionOperator::isIn:
      if (raw.isList()) {
        const auto& list = raw.list();
        return std::any_of(list.begin(), list.end(), same);
      }
      return same(raw);
    default: return false;
  }
}

class MemoryView : public BaseDataView {
 public:
  MemoryView(std::shared_ptr<DataSource> source, Tsid tableId, std::vector<DataSourceColumnPtr> columns)
      : source_(std::move(source)), table_(std::make_shared<PlainDataSourceTable>(tableId, "Players", columns)) {
    allColumns = columns;
    for (const auto& c : columns) columnIds.push_back(c->id);
    idColumn = columns.front()->id;
  }

  Tsid idColumn;
  std::vector<std::shared_ptr<MemoryRow>> rows;
  int fetches = 0;
  std::size_t rowsReturned = 0;  // over all fetches
  int closes = 0;

  std::shared_ptr<MemoryRow> row(DynamicColumnValues values) {
    return std::make_shared<MemoryRow>(std::static_pointer_cast<MemoryView>(shared_from_this()), idColumn,
                                       std::move(values));
  }
  // Changes as the database view reports them.
  void insert(DynamicColumnValues values) {
    rows.push_back(row(std::move(values)));
    events_.add(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::insert, rows.back()->rowId()));
  }
  void update(std::size_t index, Tsid columnId, DynamicValue value) {
    rows[index]->values[columnId] = std::move(value);
    events_.add(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::update, rows[index]->rowId()));
  }
  void erase(std::size_t index) {
    auto id = rows[index]->rowId();
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    events_.add(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::delete_, id));
  }
  void announce(DataViewEventPtr e) { events_.add(std::move(e)); }

  std::vector<DataViewTabularRowPtr> select(const FilterExpressionPtr& f) {
    ++fetches;
    std::vector<DataViewTabularRowPtr> out;
    for (const auto& r : rows)
      if (!f || matches(*f, r->values)) out.push_back(r);
    rowsReturned += out.size();
    return out;
  }

  Future<DataViewTableRowPtr> createTableDataRow(Tsid) override { return no<DataViewTableRowPtr>(); }
  Future<std::vector<DataViewTableRowPtr>> getTableData(Tsid) override { return no<std::vector<DataViewTableRowPtr>>(); }
  Future<std::vector<DataViewGraphRowPtr>> getGraphRows(Tsid) override { return no<std::vector<DataViewGraphRowPtr>>(); }
  Future<DataViewGraphRowPtr> createGraphRow(Tsid) override { return no<DataViewGraphRowPtr>(); }
  Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() override {
    return Future<std::vector<DisplayableConditionalFilterPtr>>::value({});
  }
  std::vector<ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const override { return {}; }
  Future<FilterExpressionPtr> resolvedFilter(bool) override { return Future<FilterExpressionPtr>::value(filter); }
  Future<void> cloneFilterInto(std::shared_ptr<DataView>, std::map<Tsid, Tsid>) override { return no<void>(); }
  Future<void> remove(std::string rowId) override {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->rowId() == rowId; });
    if (it != rows.end()) erase(static_cast<std::size_t>(it - rows.begin()));
    return Future<void>::value();
  }
  Future<void> save(DataViewTabularRowPtr row) override {
    auto memory = std::static_pointer_cast<MemoryRow>(row);
    auto it = std::find(rows.begin(), rows.end(), memory);
    if (it == rows.end()) {
      rows.push_back(memory);
      events_.add(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::insert, memory->rowId()));
    } else {
      events_.add(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::update, memory->rowId()));
    }
    return Future<void>::value();
  }
  Future<std::vector<DataViewTabularRowPtr>> fetchFilteredTabularRows(FilterExpressionPtr filterToAdd) override {
    FilterExpressionPtr f = filter;
    if (f && filterToAdd) f = BaseFilterExpressionBuilder().and_({f, filterToAdd});
    else if (filterToAdd) f = filterToAdd;
    return Future<std::vector<DataViewTabularRowPtr>>::value(select(f));
  }
  Future<void> setName(std::string n) override {
    name = std::move(n);
    return Future<void>::value();
  }
  Future<std::shared_ptr<DataView>> copy(Tsid, std::string, std::map<Tsid, Tsid>, DataViewCopyOptions) override {
    return no<std::shared_ptr<DataView>>();
  }
  Future<std::shared_ptr<DataView>> exportView() override { return no<std::shared_ptr<DataView>>(); }
  Future<std::vector<DataViewTabularRowPtr>> fetchTabularRows(FilterExpressionPtr f) override {
    return Future<std::vector<DataViewTabularRowPtr>>::value(select(f));
  }
  Future<std::vector<FlatDataViewColumn>> getFlatColumns() override {
    std::vector<FlatDataViewColumn> out;
    for (const auto& c : allColumns)
      out.push_back({c, FlatColumnPath{{{table_->id(), PathElementType::table, table_->name()},
                                        {c->id, PathElementType::column, c->name}}}});
    return Future<std::vector<FlatDataViewColumn>>::value(out);
  }
  Future<std::vector<DataSourceRelation>> relationsSchema() override {
    return Future<std::vector<DataSourceRelation>>::value({});
  }
  Future<std::shared_ptr<TableGraph>> schemaGraph() override { return no<std::shared_ptr<TableGraph>>(); }
  Future<std::vector<ColumnValuePtr>> getValuesByColumnPath(FlatColumnPath, FilterExpressionPtr) override {
    return no<std::vector<ColumnValuePtr>>();
  }
  Future<std::vector<DataViewTabularRowPtr>> getTabularRows() override { return fetchFilteredTabularRows(nullptr); }
  Future<DataSourceColumnPtr> editVirtualColumn(Tsid, const VirtualColumnDefinition&) override {
    return no<DataSourceColumnPtr>();
  }
  Future<void> deleteVirtualColumn(Tsid) override { return no<void>(); }
  Future<DataSourceColumnPtr> createVirtualColumn(const VirtualColumnDefinition&) override {
    return no<DataSourceColumnPtr>();
  }
  Future<DataViewTableRowPtr> getTableDataRowByIndex(Tsid, std::int64_t, bool) override { return no<DataViewTableRowPtr>(); }
  Future<DataViewTabularRowPtr> createTabularRow(std::optional<std::string>, std::optional<bool>) override {
    return Future<DataViewTabularRowPtr>::value(row({}));
  }
  Stream<DataViewEventPtr> watch() override { return events_.stream(); }
  Future<void> setFilter(FilterExpressionPtr f) override {
    filter = std::move(f);
    return Future<void>::value();
  }
  Future<void> setColumns(std::vector<Tsid> ids) override {
    columnIds = std::move(ids);
    return Future<void>::value();
  }
  Future<std::vector<CellValue>> fetchColumnValues(Tsid columnId, FilterExpressionPtr f) override {
    std::vector<CellValue> out;
    for (const auto& r : select(f)) {
      const auto& values = std::static_pointer_cast<MemoryRow>(r)->values;
      auto it = values.find(columnId);
      out.emplace_back(it == values.end() ? DynamicValue() : it->second);
    }
    return Future<std::vector<CellValue>>::value(out);
  }
  std::shared_ptr<DataSource> dataSource() const override { return source_.lock(); }
  Future<std::optional<Tsid>> getArtifactCoordinateId() override { return Future<std::optional<Tsid>>::value(std::nullopt); }
  Future<std::vector<DataSourceTablePtr>> tablesSchema() override {
    return Future<std::vector<DataSourceTablePtr>>::value({table_});
  }
  std::shared_ptr<BaseFilterExpressionBuilder> getFilterExpressionBuilder() override {
    return std::make_shared<BaseFilterExpressionBuilder>();
  }
  void close() override { ++closes; }

 private:
  template <class T>
  static Future<T> no() {
    return Future<T>::failWith(UnsupportedError("not offered by the in-memory view"));
  }
  std::weak_ptr<DataSource> source_;  // the source holds the view
  DataSourceTablePtr table_;
  platform::async::StreamController<DataViewEventPtr> events_ =
      platform::async::StreamController<DataViewEventPtr>::broadcast();
};

inline std::shared_ptr<DataView> MemoryRow::dataView() const { return view_.lock(); }
inline Future<void> MemoryRow::save() { return Future<void>::failWith(UnsupportedError("rows are saved through the view")); }
inline Future<void> MemoryRow::remove() { return view_.lock()->remove(rowId()); }

}  // namespace veltra::persistence::data_sources::testing
