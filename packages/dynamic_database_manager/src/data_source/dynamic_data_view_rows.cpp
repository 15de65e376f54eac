#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <map>
#include <optional>
#include <type_traits>

#include "data_view_cell.h"

namespace veltra::dynamic_database_manager {

using persistence::DynamicList;

namespace {

std::shared_ptr<DynamicTableDataView> viewOrFail(const std::weak_ptr<DynamicTableDataView>& weak) {
  auto view = weak.lock();
  if (!view) throw ds::DataSourceStateError("The data view is closed");
  return view;
}

const platform::logging::Logger& tabularRowLog() {
  static const platform::logging::Logger log("DynamicDataViewRow");
  return log;
}

const platform::logging::Logger& tableRowLog() {
  static const platform::logging::Logger log("DynamicDataViewTableRow");
  return log;
}

// After an auto-saved value change failed. A row never stored may lack required values while it is being filled
// in: it keeps the value and nothing is thrown. A stored row shows its stored values again and the caller hears of
// it: the unique-constraint and nullable failures as they are, other failures as InvalidUpdateCellException.
// Programming errors (std::logic_error) pass unchanged.
void afterFailedAutoSave(const std::exception_ptr& failure, bool transient, const platform::logging::Logger& log,
                         const std::function<void()>& rollback, const std::function<std::string()>& rowIdText,
                         Tsid columnId) {
  try {
    std::rethrow_exception(failure);
  } catch (const ds::InvalidNullableValueException& e) {
    if (transient) {
      log.info(std::string("Row was not inserted due to a nullable constraint failure - ") + e.what());
      return;
    }
    rollback();
    throw;
  } catch (const ds::UniqueConstraintViolationException&) {
    rollback();
    throw;
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception&) {
    rollback();
    throw ds::InvalidUpdateCellException(columnId, rowIdText());
  }
}

// The save after a value change, its failure handled as above.
template <class Row>
Future<void> saveAfterChange(std::shared_ptr<Row> row, const platform::logging::Logger& log, Tsid columnId,
                             std::function<void()> rollback) {
  std::exception_ptr failure;
  try {
    auto saving = row->save();
    co_await saving;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) afterFailedAutoSave(failure, row->transient(), log, rollback, [row] { return row->rowId(); }, columnId);
}

// Fills the missing keys of every table into the values themselves: the ids a row is inserted with stay its ids.
Future<DynamicTableValues> withKeysFilled(std::shared_ptr<DynamicTableDataView> view, DynamicTableValues values) {
  for (auto& [table, tableValues] : values) {
    auto filling = fillPrimaryKeys(view, view->getPrimaryKeyColumns(table), tableValues);
    tableValues = co_await filling;
  }
  co_return values;
}

}  // namespace

// ---- saving and deleting ----

// The writes of tabular and table rows. What differs is chosen by kind: a tabular row holds values by table and
// writes over the view's joins, waiting among the view's new tabular rows for the notice of its insert; a table row
// holds one table's values, writes that table alone and keeps no formula values.
template <class Row>
struct RowWrites {
  static constexpr bool tabular = std::is_same_v<Row, DynamicDataViewTabularRow>;

  static JoinMetadata joinsOf(const DynamicTableDataView& view, const Row& row) {
    if constexpr (tabular) return view.joins();
    else return tableLevelJoins(row.tableId_);
  }

  // The row shows what was stored, its ids included, so that the next save updates the same row.
  static void takeStored(Row& row, persistence::DynamicTableRow stored) {
    if constexpr (tabular) {
      row.updateData(std::move(stored.values));
    } else {
      row.transient_ = false;
      if (auto values = stored.readTable(row.tableId_)) row.refresh(std::move(*values));
    }
  }

  static Future<void> save(std::shared_ptr<Row> row) {
    auto view = viewOrFail(row->view_);
    view->assertDataViewIsValid();
    std::function<Future<void>()> write = [row]() { return row->transient_ ? insert(row) : update(row); };
    DynamicColumnValues values;
    if constexpr (tabular) values = row->dirtyDataByColumnId();
    else values = row->dirty_;
    auto writing = writeNamingUniqueViolations(view, std::move(values), std::move(write));
    co_await writing;
  }

  static Future<void> insert(std::shared_ptr<Row> row) {
    auto view = viewOrFail(row->view_);
    view->assertDataViewIsValid();
    row->validate();
    if constexpr (tabular) {
      view->pendingTabularRowsAdd(row);
    } else {
      // Formula values leave the row itself.
      stripVirtualColumns(*view, row->dirty_);
      view->trackTableRow(row);
    }
    std::exception_ptr failure;
    persistence::DynamicTableRow stored;
    try {
      if constexpr (tabular) {
        auto filling = withKeysFilled(view, row->dirty());
        row->dirty_ = co_await filling;
        row->valuesWritten();
      } else {
        auto filling = fillPrimaryKeys(view, view->getPrimaryKeyColumns(row->tableId_), row->dirty_);
        row->dirty_ = co_await filling;
      }
      auto building = row->toDynamicTableRow();
      auto written = co_await building;
      auto inserting = view->source()->services().rows->insertRow(std::move(written), joinsOf(*view, *row));
      stored = co_await inserting;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      view->onRowInsertFailed(row.get());
      std::rethrow_exception(failure);
    }
    takeStored(*row, std::move(stored));
  }

  static Future<void> update(std::shared_ptr<Row> row) {
    auto view = viewOrFail(row->view_);
    view->assertDataViewIsValid();
    if (row->transient_) throw std::invalid_argument("Row cannot be updated because it is transient");
    row->validate();
    auto building = row->toDynamicTableRow();
    auto written = co_await building;
    auto updating = view->source()->services().rows->updateRow(std::move(written), joinsOf(*view, *row));
    auto stored = co_await updating;
    takeStored(*row, std::move(stored));
  }

  static Future<void> deleteFromDatabase(std::shared_ptr<Row> row) {
    auto view = viewOrFail(row->view_);
    view->assertDataViewIsValid();
    // A row never stored has nothing in the database to delete.
    if (row->transient_) co_return;
    auto building = row->toDynamicTableRow();
    auto written = co_await building;
    auto deleting = view->source()->services().rows->deleteRow(std::move(written), joinsOf(*view, *row));
    co_await deleting;
  }

  // The row leaves the view's rows and its changes end.
  static void onDeleted(Row& row) {
    if (auto view = row.view_.lock()) view->onRowInsertFailed(&row);
    row.close();
  }

  static Future<void> deleteRow(std::shared_ptr<Row> row) {
    auto deleting = deleteFromDatabase(row);
    co_await deleting;
    onDeleted(*row);
  }
};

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

namespace {
DynamicColumnValues mergedTables(const DynamicTableValues& tables) {
  DynamicColumnValues out;
  for (const auto& [_, columns] : tables)
    for (const auto& [column, value] : columns) out[column] = value;
  return out;
}
}  // namespace

const DynamicColumnValues& DynamicDataViewTabularRow::dataByColumnId() const {
  if (!byColumn_) byColumn_ = mergedTables(values_);
  return *byColumn_;
}

DynamicColumnValues DynamicDataViewTabularRow::dirtyDataByColumnId() const { return mergedTables(dirty()); }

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

// The row id's values read as numbers, by key column in id order: built straight from the values, not through
// the row id's JSON, since every cell's key asks for them.
std::vector<Tsid> DynamicDataViewTabularRow::rowIdsForCellKeys() const {
  auto view = view_.lock();
  if (!view) return {};
  const auto& data = dirty();
  std::map<Tsid, std::optional<Tsid>> byColumn;  // the last value of a column listed twice, as in the row id
  for (const auto& c : view->keyColumns()) {
    auto table = data.find(c->tableId);
    if (table == data.end()) continue;
    auto value = table->second.find(c->id);
    if (value == table->second.end() || value->second.isNull()) continue;
    const auto& v = value->second;
    std::optional<Tsid> id;
    if (v.is<Tsid>()) {
      id = v.get<Tsid>();
    } else if (v.is<std::int64_t>()) {
      id = Tsid(v.get<std::int64_t>());
    } else {
      try {
        id = Tsid(std::stoll(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v)));
      } catch (const std::exception&) {
        // An id that is not a number yet has no place in a key.
      }
    }
    byColumn[c->id] = id;
  }
  std::vector<Tsid> out;
  for (const auto& [column, id] : byColumn) {
    if (id) out.push_back(*id);
  }
  return out;
}

const std::string& DynamicDataViewTabularRow::cellKeyPrefix() const {
  auto view = view_.lock();
  const std::uint64_t generation = view ? view->keyColumnsGeneration() : 0;
  if (!keyPrefix_ || keyPrefixGeneration_ != generation) {
    std::string prefix;
    for (const auto& id : rowIdsForCellKeys()) {
      if (!prefix.empty()) prefix += '_';
      prefix += id.toString();
    }
    prefix += '-';
    keyPrefix_ = std::move(prefix);
    keyPrefixGeneration_ = generation;
  }
  return *keyPrefix_;
}

std::vector<ds::DataViewCellPtr> DynamicDataViewTabularRow::cells() {
  if (!cells_.empty()) return cells_;
  auto view = view_.lock();
  if (!view) return {};
  // Every row asks: a view of a few columns finds them in its list without the copy columns() makes.
  const auto& shown = view->columnIds;
  if (shown.size() > 32) {
    cells_ = rowCells(weak_from_this(), view_, view->columns(), [](const auto& c) { return !c.isSystem; });
    return cells_;
  }
  cells_ = rowCells(weak_from_this(), view_, view->allColumns, [&shown](const auto& c) {
    return !c.isSystem && (c.isVirtual || std::find(shown.begin(), shown.end(), c.id) != shown.end());
  });
  return cells_;
}

void DynamicDataViewTabularRow::updateData(DynamicTableValues values) {
  transient_ = false;
  values_ = std::move(values);
  dirty_.reset();
  valuesWritten();
  changes_.add(values_);
}

void DynamicDataViewTabularRow::close() {
  changes_.close();
}

Future<void> DynamicDataViewTabularRow::updateValue(Tsid tableId, Tsid columnId, DynamicValue value) {
  auto view = viewOrFail(view_);
  if (view->readOnly) throw ds::DataSourceStateError("The data view is read only");
  auto self = shared_from_this();
  if (!dirty_) dirty_ = values_;
  // Only the view's tables take values.
  if (auto table = dirty_->find(tableId); table != dirty_->end()) {
    table->second[columnId] = std::move(value);
    valuesWritten();
  }
  if (!autoSave_) co_return;
  auto saving = saveAfterChange(self, tabularRowLog(), columnId, [self] { self->rollbackDirtyData(); });
  co_await saving;
}

void DynamicDataViewTabularRow::rollbackDirtyData() {
  dirty_.reset();
  valuesWritten();
  changes_.add(values_);
}

void DynamicDataViewTabularRow::validate() const {
  auto view = viewOrFail(view_);
  validateTabularValues(*view, dirty());
}

Future<persistence::DynamicTableRow> DynamicDataViewTabularRow::toDynamicTableRow() const {
  return tabularRowToWrite(viewOrFail(view_), dirty());
}

persistence::DynamicPrimaryKeys DynamicDataViewTabularRow::primaryKeysByColumnId() const {
  auto view = viewOrFail(view_);
  persistence::DynamicPrimaryKeys keys;
  for (const auto& [table, values] : dirty()) keys[table] = primaryKeyByColumnId(*view, table, values);
  return keys;
}

std::size_t DynamicDataViewTabularRow::hashCode() const { return std::hash<std::string>{}(rowId()); }

Future<void> DynamicDataViewTabularRow::save() { return RowWrites<DynamicDataViewTabularRow>::save(shared_from_this()); }

Future<void> DynamicDataViewTabularRow::deleteFromDatabase() {
  return RowWrites<DynamicDataViewTabularRow>::deleteFromDatabase(shared_from_this());
}

void DynamicDataViewTabularRow::onDeleted() { RowWrites<DynamicDataViewTabularRow>::onDeleted(*this); }

Future<void> DynamicDataViewTabularRow::deleteRow() {
  return RowWrites<DynamicDataViewTabularRow>::deleteRow(shared_from_this());
}

Future<void> DynamicDataViewTabularRow::remove() { return deleteRow(); }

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
  cells_ = rowCells(weak_from_this(), view_, view->columns(),
                    [this](const auto& c) { return !c.isSystem && c.tableId == tableId_; });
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
  if (view->readOnly) throw ds::DataSourceStateError("The data view is read only");
  auto self = shared_from_this();
  self->dirty_[columnId] = std::move(value);
  auto saving = saveAfterChange(self, tableRowLog(), columnId, [self] { self->rollbackDirtyData(); });
  co_await saving;
}

void DynamicDataViewTableRow::rollbackDirtyData() {
  dirty_ = data_;
  changes_.add(data_);
}

void DynamicDataViewTableRow::validate() const { validateTableValues(*viewOrFail(view_), tableId_, dirty_); }

Future<persistence::DynamicTableRow> DynamicDataViewTableRow::toDynamicTableRow() const {
  return tableRowToWrite(viewOrFail(view_), tableId_, dirty_);
}

std::map<Tsid, Tsid> DynamicDataViewTableRow::primaryKeyByColumnId() const {
  return dynamic_database_manager::primaryKeyByColumnId(*viewOrFail(view_), tableId_, dirty_);
}

std::size_t DynamicDataViewTableRow::hashCode() const { return tableRowHash(tableId_, rowId()); }

Future<void> DynamicDataViewTableRow::save() { return RowWrites<DynamicDataViewTableRow>::save(shared_from_this()); }

Future<void> DynamicDataViewTableRow::deleteFromDatabase() {
  return RowWrites<DynamicDataViewTableRow>::deleteFromDatabase(shared_from_this());
}

void DynamicDataViewTableRow::onDeleted() { RowWrites<DynamicDataViewTableRow>::onDeleted(*this); }

Future<void> DynamicDataViewTableRow::deleteRow() { return RowWrites<DynamicDataViewTableRow>::deleteRow(shared_from_this()); }

Future<void> DynamicDataViewTableRow::remove() { return deleteRow(); }

// ---- the view's side ----

void DynamicTableDataView::onRowInsertFailed(const ds::DataViewRow* row) {
  if (const auto* tabular = dynamic_cast<const DynamicDataViewTabularRow*>(row)) forgetPendingTabularRow(tabular);
  else if (const auto* table = dynamic_cast<const DynamicDataViewTableRow*>(row)) forgetPendingTableRow(table);
}

void DynamicTableDataView::trackTableRow(DynamicDataViewTableRowPtr row) {
  if (std::find(pendingTableRows_.begin(), pendingTableRows_.end(), row) == pendingTableRows_.end())
    pendingTableRows_.push_back(std::move(row));
}

Future<void> DynamicTableDataView::deleteRows(std::vector<std::shared_ptr<DeletableDataViewRow>> rows) {
  auto self = this->self();
  self->assertValid();
  std::function<Future<void>()> body = [rows]() -> Future<void> {
    for (const auto& row : rows) {
      auto deleting = row->deleteFromDatabase();
      co_await deleting;
    }
  };
  auto deleting = self->source_->services().tables->repository()->transaction<void>(std::move(body));
  co_await deleting;
  // Rows of a batch that was rolled back stay as they were.
  for (const auto& row : rows) row->onDeleted();
}

}  // namespace veltra::dynamic_database_manager
