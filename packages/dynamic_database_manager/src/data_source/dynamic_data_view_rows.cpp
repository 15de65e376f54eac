#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

#include <algorithm>

namespace veltra::dynamic_database_manager {

using persistence::DynamicList;

namespace {

// Option cells read as their entries; every other value as it is.
ds::CellValue cellValueOf(const DataSourceColumnPtr& column, const DynamicValue& value) {
  if (!column || !isOptionColumn(*column)) return value;
  std::vector<MultipleOptionEntry> entries;
  if (auto one = readOptionEntry(value)) {
    entries.push_back(*one);
  } else if (value.is<DynamicList>()) {
    for (const auto& e : value.get<DynamicList>())
      if (auto entry = readOptionEntry(e)) entries.push_back(*entry);
  } else {
    return value;
  }
  return entries;
}

DataSourceColumnPtr columnOf(const std::shared_ptr<DynamicTableDataView>& view, Tsid columnId) {
  if (!view) return nullptr;
  for (const auto& c : view->allColumns)
    if (c->id == columnId) return c;
  return nullptr;
}

std::shared_ptr<DynamicTableDataView> viewOrFail(const std::weak_ptr<DynamicTableDataView>& weak) {
  auto view = weak.lock();
  if (!view) throw ds::DataSourceStateError("The data view is closed");
  return view;
}

class DynamicDataViewTabularCell : public ds::DataViewCell {
 public:
  DynamicDataViewTabularCell(std::weak_ptr<DynamicDataViewTabularRow> row, std::weak_ptr<DynamicTableDataView> view,
                             Tsid tableId, Tsid columnId)
      : row_(std::move(row)), view_(std::move(view)), tableId_(tableId), columnId_(columnId) {}
  std::shared_ptr<ds::DataViewRow> row() const override { return row_.lock(); }
  Tsid columnId() const override { return columnId_; }
  ds::CellValue value() const override {
    auto row = row_.lock();
    if (auto result = row ? row->virtualValue(columnId_) : nullptr) return result;
    return cellValueOf(columnOf(view_.lock(), columnId_), row ? row->read(tableId_, columnId_) : DynamicValue());
  }
  Future<std::string> key() const override {
    auto row = row_.lock();
    if (!row) return Future<std::string>::failWith(ds::DataSourceStateError("The row is gone"));
    return Future<std::string>::value(cellKey(row->rowIdsForCellKeys(), columnId_));
  }
  Future<DataSourceColumnPtr> columnMetadata() const override {
    return Future<DataSourceColumnPtr>::value(columnOf(view_.lock(), columnId_));
  }
  Future<void> updateValue(DynamicValue value) override {
    auto row = row_.lock();
    if (!row) return Future<void>::failWith(ds::DataSourceStateError("The row is gone"));
    return row->updateValue(tableId_, columnId_, std::move(value));
  }

 private:
  std::weak_ptr<DynamicDataViewTabularRow> row_;
  std::weak_ptr<DynamicTableDataView> view_;
  Tsid tableId_;
  Tsid columnId_;
};

class DynamicDataViewTableCell : public ds::DataViewCell {
 public:
  DynamicDataViewTableCell(std::weak_ptr<DynamicDataViewTableRow> row, std::weak_ptr<DynamicTableDataView> view,
                           Tsid columnId)
      : row_(std::move(row)), view_(std::move(view)), columnId_(columnId) {}
  std::shared_ptr<ds::DataViewRow> row() const override { return row_.lock(); }
  Tsid columnId() const override { return columnId_; }
  ds::CellValue value() const override {
    auto row = row_.lock();
    if (auto result = row ? row->virtualValue(columnId_) : nullptr) return result;
    return cellValueOf(columnOf(view_.lock(), columnId_), row ? row->read(columnId_) : DynamicValue());
  }
  Future<std::string> key() const override {
    auto row = row_.lock();
    if (!row) return Future<std::string>::failWith(ds::DataSourceStateError("The row is gone"));
    try {
      return Future<std::string>::value(cellKey(row->rowIdsForCellKeys(), columnId_));
    } catch (...) {
      return Future<std::string>::error(std::current_exception());
    }
  }
  Future<DataSourceColumnPtr> columnMetadata() const override {
    return Future<DataSourceColumnPtr>::value(columnOf(view_.lock(), columnId_));
  }
  Future<void> updateValue(DynamicValue value) override {
    auto row = row_.lock();
    if (!row) return Future<void>::failWith(ds::DataSourceStateError("The row is gone"));
    return row->updateValue(columnId_, std::move(value));
  }

 private:
  std::weak_ptr<DynamicDataViewTableRow> row_;
  std::weak_ptr<DynamicTableDataView> view_;
  Tsid columnId_;
};

}  // namespace

// ---- tabular rows ----

DynamicDataViewTabularRow::DynamicDataViewTabularRow(std::weak_ptr<DynamicTableDataView> view,
                                                     DynamicTableValues values, bool autoSave, bool transient)
    : view_(std::move(view)), values_(std::move(values)), autoSave_(autoSave), transient_(transient) {}

DynamicDataViewTabularRow::~DynamicDataViewTabularRow() { close(); }

std::shared_ptr<ds::DataView> DynamicDataViewTabularRow::dataView() const { return view_.lock(); }

DynamicValue DynamicDataViewTabularRow::read(Tsid tableId, Tsid columnId) const {
  const auto& data = dirty();
  auto table = data.find(tableId);
  if (table == data.end()) return {};
  auto value = table->second.find(columnId);
  return value == table->second.end() ? DynamicValue() : value->second;
}

const DynamicColumnValues& DynamicDataViewTabularRow::dataByColumnId() const {
  if (!byColumn_) {
    byColumn_.emplace();
    for (const auto& [_, columns] : dirty())
      for (const auto& [column, value] : columns) (*byColumn_)[column] = value;
  }
  return *byColumn_;
}

ds::DynamicDataViewRowId DynamicDataViewTabularRow::internalRowId() const {
  auto view = view_.lock();
  ds::DynamicDataViewRowId id;
  if (!view) return id;
  // Straight from the per-table values: no merged copy for the many rows that are only compared.
  const auto& data = dirty();
  for (const auto& c : view->keyColumns()) {
    auto table = data.find(c->tableId);
    if (table == data.end()) continue;
    DynamicColumnValues one;
    auto value = table->second.find(c->id);
    if (value == table->second.end() || value->second.isNull()) continue;
    one[c->id] = value->second;
    for (auto& [k, v] : rowIdOf({c->id}, one).idByColumn) id.idByColumn[k] = std::move(v);
  }
  return id;
}

std::vector<Tsid> DynamicDataViewTabularRow::rowIdsForCellKeys() const {
  std::vector<Tsid> out;
  for (const auto& [column, value] : internalRowId().idByColumn) {
    if (!value.is_string()) continue;
    try {
      out.push_back(Tsid(std::stoll(value.get<std::string>())));
    } catch (const std::exception&) {
      // An id that is not a number yet has no place in a key.
    }
  }
  return out;
}

std::vector<ds::DataViewCellPtr> DynamicDataViewTabularRow::cells() {
  if (!cells_.empty()) return cells_;
  auto view = view_.lock();
  if (!view) return {};
  for (const auto& c : view->columns())
    if (!c->isSystem)
      cells_.push_back(std::make_shared<DynamicDataViewTabularCell>(weak_from_this(), view_, c->tableId, c->id));
  return cells_;
}

void DynamicDataViewTabularRow::updateData(DynamicTableValues values) {
  transient_ = false;
  values_ = std::move(values);
  dirty_.reset();
  byColumn_.reset();
  changes_.add(values_);
}

void DynamicDataViewTabularRow::close() {
  changes_.close();
}

Future<void> DynamicDataViewTabularRow::updateValue(Tsid tableId, Tsid columnId, DynamicValue value) {
  auto view = viewOrFail(view_);
  if (view->readOnly) return Future<void>::failWith(ds::DataSourceStateError("The data view is read only"));
  if (!dirty_) dirty_ = values_;
  (*dirty_)[tableId][columnId] = std::move(value);
  byColumn_.reset();
  if (autoSave_) return save();
  return Future<void>::value();
}

Future<void> DynamicDataViewTabularRow::save() {
  auto view = viewOrFail(view_);
  auto self = shared_from_this();
  const bool inserting = transient_;
  if (inserting) view->pendingTabularRowsAdd(self);
  std::exception_ptr failure;
  persistence::DynamicTableRow stored;
  try {
    auto row = view->toTableRow(dirty());
    auto rows = view->source()->services().rows;
    if (inserting) stored = co_await rows->insertRow(std::move(row), view->joins());
    else stored = co_await rows->updateRow(std::move(row), view->joins());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (inserting) view->forgetPendingTabularRow(self.get());
    std::rethrow_exception(failure);
  }
  // The row now shows what was stored, its ids included, so that the next save updates the same row.
  self->updateData(std::move(stored.values));
}

Future<void> DynamicDataViewTabularRow::remove() {
  auto view = viewOrFail(view_);
  if (transient_) co_return;
  auto rows = view->source()->services().rows;
  co_await rows->deleteRow(view->toTableRow(values_), view->joins());
}

// ---- table rows ----

DynamicDataViewTableRow::DynamicDataViewTableRow(Tsid tableId, DynamicColumnValues values,
                                                 std::weak_ptr<DynamicTableDataView> view, bool transient)
    : tableId_(tableId), data_(values), dirty_(std::move(values)), view_(std::move(view)), transient_(transient) {}

DynamicDataViewTableRow::~DynamicDataViewTableRow() { close(); }

std::shared_ptr<ds::DataView> DynamicDataViewTableRow::dataView() const { return view_.lock(); }

DynamicValue DynamicDataViewTableRow::read(Tsid columnId) const {
  auto found = dirty_.find(columnId);
  return found == dirty_.end() ? DynamicValue() : found->second;
}

ds::DynamicDataViewRowId DynamicDataViewTableRow::internalRowId() const {
  auto view = view_.lock();
  if (!view) return {};
  std::vector<Tsid> keys;
  for (const auto& c : view->keyColumns())
    if (c->tableId == tableId_) keys.push_back(c->id);
  return rowIdOf(keys, data_);
}

std::vector<Tsid> DynamicDataViewTableRow::rowIdsForCellKeys() const {
  auto view = view_.lock();
  if (!view) return {};
  std::vector<Tsid> columns;
  for (const auto& c : view->getPrimaryKeyColumns(tableId_)) columns.push_back(c->id);
  std::sort(columns.begin(), columns.end());
  std::vector<Tsid> out;
  for (const auto& c : columns) {
    auto v = read(c);
    if (!v.is<Tsid>()) throw ds::DataSourceStateError("The row has no id in column " + c.toDecimal() + " yet");
    out.push_back(v.get<Tsid>());
  }
  return out;
}

std::vector<ds::DataViewCellPtr> DynamicDataViewTableRow::cells() {
  if (!cells_.empty()) return cells_;
  auto view = view_.lock();
  if (!view) return {};
  for (const auto& c : view->columns())
    if (!c->isSystem && c->tableId == tableId_)
      cells_.push_back(std::make_shared<DynamicDataViewTableCell>(weak_from_this(), view_, c->id));
  return cells_;
}

void DynamicDataViewTableRow::refresh(DynamicColumnValues values) {
  transient_ = false;
  data_ = values;
  dirty_ = std::move(values);
  changes_.add(data_);
}

void DynamicDataViewTableRow::close() {
  changes_.close();
}

Future<void> DynamicDataViewTableRow::updateValue(Tsid columnId, DynamicValue value) {
  auto view = viewOrFail(view_);
  if (view->readOnly) return Future<void>::failWith(ds::DataSourceStateError("The data view is read only"));
  dirty_[columnId] = std::move(value);
  return save();
}

Future<void> DynamicDataViewTableRow::save() {
  auto view = viewOrFail(view_);
  auto self = shared_from_this();
  DynamicTableValues tables;
  tables[tableId_] = dirty_;
  auto row = view->toTableRow(tables);
  JoinMetadata alone{{}, {tableId_}};
  auto rows = view->source()->services().rows;
  persistence::DynamicTableRow stored;
  if (transient_) stored = co_await rows->insertRow(std::move(row), alone);
  else stored = co_await rows->updateRow(std::move(row), alone);
  if (auto values = stored.readTable(tableId_)) self->refresh(std::move(*values));
}

Future<void> DynamicDataViewTableRow::remove() {
  auto view = viewOrFail(view_);
  if (transient_) {
    view->forgetPendingTableRow(this);
    co_return;
  }
  DynamicTableValues tables;
  tables[tableId_] = data_;
  auto rows = view->source()->services().rows;
  JoinMetadata alone{{}, {tableId_}};
  co_await rows->deleteRow(view->toTableRow(tables), std::move(alone));
}

}  // namespace veltra::dynamic_database_manager
