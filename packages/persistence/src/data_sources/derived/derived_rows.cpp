#include "veltra/persistence/data_sources/derived/derived_rows.h"

#include <unordered_set>

#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::persistence::data_sources {

std::shared_ptr<const DerivedDataSourceColumn> DerivedDataSourceColumn::fromDataSourceColumn(DataSourceColumnPtr column) {
  return std::make_shared<const DerivedDataSourceColumn>(std::move(column));
}

bool DerivedDataSourceColumn::isCoordinateColumn() const {
  if (wrapped->isVirtual) return false;
  if (auto d = std::dynamic_pointer_cast<const DerivedDataSourceColumn>(wrapped)) return d->isCoordinateColumn();
  return wrapped->dynamicColumnType() == DynamicColumnType::artifactReferenceId;
}

bool isCreatedByArtifactCoordinateIdColumn(const DataSourceColumn& column) {
  if (column.isVirtual) return false;
  if (auto* d = dynamic_cast<const DerivedDataSourceColumn*>(&column)) return isCreatedByArtifactCoordinateIdColumn(*d->wrapped);
  return column.isSystem && column.name == kCreatedByArtifactCoordinateIdColumnName;
}

bool DerivedDataSourceColumn::isCreatedByArtifactCoordinateIdColumn() const {
  return data_sources::isCreatedByArtifactCoordinateIdColumn(*this);
}

bool DerivedDataSourceColumn::isAnOption() const {
  if (auto v = std::dynamic_pointer_cast<const VirtualDataSourceColumn>(wrapped)) return v->isAnOption();
  if (auto d = std::dynamic_pointer_cast<const DerivedDataSourceColumn>(wrapped)) return d->isAnOption();
  if (auto t = wrapped->dynamicColumnType()) return isAOption(*t);
  auto c = wrapped->type.columnType;
  return c == ColumnType::singleSelect || c == ColumnType::exclusiveSelect || c == ColumnType::multiSelect;
}

bool DerivedDataSourceColumn::equals(const DataSourceColumn& other) const {
  if (auto* o = dynamic_cast<const DerivedDataSourceColumn*>(&other)) return *wrapped == *o->wrapped;
  return false;
}

std::vector<DataSourceColumnPtr> TableWithVirtualColumns::displayColumns() const {
  auto out = wrapped->displayColumns();
  out.insert(out.end(), virtualColumns.begin(), virtualColumns.end());
  return out;
}

std::vector<DataSourceColumnPtr> TableWithVirtualColumns::columns() const {
  auto out = wrapped->columns();
  out.insert(out.end(), virtualColumns.begin(), virtualColumns.end());
  return out;
}

std::shared_ptr<DerivedDataView> DerivedDataViewTabularRow::view() const {
  auto v = view_.lock();
  if (!v) throw DataSourceStateError("The derived data view of this row is gone");
  return v;
}

std::shared_ptr<DataView> DerivedDataViewTabularRow::dataView() const { return view(); }

std::vector<DataViewCellPtr> DerivedDataViewTabularRow::cells() {
  auto v = view();
  std::unordered_set<Tsid> shown(v->columnIds.begin(), v->columnIds.end());
  std::vector<DataViewCellPtr> out;
  for (auto& cell : baseRow->cells())
    if (shown.count(cell->columnId())) out.push_back(std::move(cell));
  return out;
}

Future<void> DerivedDataViewTabularRow::save() { return view()->save(shared_from_this()); }

Future<void> DerivedDataViewTabularRow::remove() { return view()->remove(rowId()); }

const DynamicColumnValues& DerivedDataViewTabularRow::dataByColumnId() const {
  auto* base = dynamic_cast<const BaseDataViewRow*>(baseRow.get());
  if (!base) throw UnsupportedError("The base row holds no values by column");
  return base->dataByColumnId();
}

Future<void> DerivedDataViewTableRow::updateValue(Tsid columnId, DynamicValue value) {
  for (const auto& cell : cells()) {
    if (cell->columnId() != columnId) continue;
    auto column = std::find_if(row->dataView()->allColumns.begin(), row->dataView()->allColumns.end(),
                               [&](const DataSourceColumnPtr& c) { return c->id == columnId; });
    Tsid table = column != row->dataView()->allColumns.end() ? (*column)->tableId : tableId_;
    return row->updateValue(table, columnId, std::move(value));
  }
  return Future<void>::failWith(DataSourceArgumentError("Column " + columnId.toDecimal() + " not found in base row"));
}

}  // namespace veltra::persistence::data_sources
