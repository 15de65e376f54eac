#pragma once
// The cells of a data view's rows: tabular rows, table rows and the table rows of graph rows. A cell shows the
// row's formula result for its column when the row has one, else the row's value; a change goes to the row. A
// cell's value stream follows what its row hears of its stored values.

#include <memory>
#include <type_traits>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dynamic_database_manager {

inline const platform::logging::Logger& cellChangesLogger() {
  static const platform::logging::Logger logger("DataViewCell");
  return logger;
}

// The column of that id among the given ones.
inline DataSourceColumnPtr columnWithId(const std::vector<DataSourceColumnPtr>& columns, Tsid columnId) {
  for (const auto& c : columns)
    if (c->id == columnId) return c;
  return nullptr;
}

template <class Row>
class DataViewRowCell : public ds::DataViewCell, public ds::WatchedDataViewCell {
  static constexpr bool tabular = std::is_same_v<Row, DynamicDataViewTabularRow>;
  static constexpr bool inGraph = std::is_same_v<Row, DynamicDataViewGraphTableRow>;

 public:
  DataViewRowCell(std::weak_ptr<Row> row, std::weak_ptr<DynamicTableDataView> view, Tsid tableId, Tsid columnId)
      : row_(std::move(row)), view_(std::move(view)), tableId_(tableId), columnId_(columnId) {}
  std::shared_ptr<ds::DataViewRow> row() const override { return row_.lock(); }
  Tsid columnId() const override { return columnId_; }
  ds::CellValue value() const override { return valueOf(row_.lock(), view_, tableId_, columnId_); }
  // Holds neither the row nor the view: the stream ends when the row closes.
  Stream<ds::CellValue> watchValue() const override {
    auto row = row_.lock();
    if (!row) return Stream<ds::CellValue>::empty();
    return row->watchRowDataChanges().map(
        [row = row_, view = view_, table = tableId_, column = columnId_](const auto&) -> ds::CellValue {
          if constexpr (tabular) {
            // Ids only, at the finest level: the values are the clubs' and players' data and logs leave the device.
            if (auto shown = view.lock())
              cellChangesLogger().fine("Updated cell DvId: " + shown->id.toDecimal() + " - Column Id " +
                                       column.toDecimal());
          }
          return valueOf(row.lock(), view, table, column);
        });
  }
  // A graph's cell: the row id's JSON text, "-", the column id in decimal; the others: the row's ids and the column.
  Future<std::string> key() const override {
    auto row = row_.lock();
    if (!row) return Future<std::string>::failWith(ds::DataSourceStateError("The row is gone"));
    try {
      if constexpr (inGraph) return Future<std::string>::value(row->rowId() + "-" + columnId_.toDecimal());
      else if constexpr (tabular) return Future<std::string>::value(keyAfter(row->cellKeyPrefix()));
      else return Future<std::string>::value(cellKey(row->rowIdsForCellKeys(), columnId_));
    } catch (...) {
      return Future<std::string>::error(std::current_exception());
    }
  }
  // A graph's cell: among the view's shown columns of the row's table.
  Future<DataSourceColumnPtr> columnMetadata() const override {
    if constexpr (inGraph) {
      auto row = row_.lock();
      return Future<DataSourceColumnPtr>::value(row ? columnWithId(row->columns(), columnId_) : nullptr);
    } else {
      return Future<DataSourceColumnPtr>::value(column());
    }
  }
  Future<void> updateValue(DynamicValue value) override {
    auto row = row_.lock();
    if (!row) return Future<void>::failWith(ds::DataSourceStateError("The row is gone"));
    if constexpr (tabular) return row->updateValue(tableId_, columnId_, std::move(value));
    else return row->updateValue(columnId_, std::move(value));
  }

 private:
  DataSourceColumnPtr column() const { return columnOf(view_, columnId_); }
  static DataSourceColumnPtr columnOf(const std::weak_ptr<DynamicTableDataView>& view, Tsid columnId) {
    auto shown = view.lock();
    return shown ? columnWithId(shown->allColumns, columnId) : nullptr;
  }
  static ds::CellValue valueOf(const std::shared_ptr<Row>& row, const std::weak_ptr<DynamicTableDataView>& view,
                               Tsid tableId, Tsid columnId) {
    if (!row) return cellValueOf(columnOf(view, columnId), DynamicValue());
    if (auto result = row->virtualValue(columnId)) return result;
    if constexpr (tabular) return cellValueOf(columnOf(view, columnId), row->read(tableId, columnId));
    else return cellValueOf(columnOf(view, columnId), row->read(columnId));
  }

  // The row's part of the key followed by the column, made in one piece.
  std::string keyAfter(const std::string& prefix) const {
    const std::string column = columnId_.toString();
    std::string key;
    key.reserve(prefix.size() + column.size());
    key += prefix;
    key += column;
    return key;
  }

  std::weak_ptr<Row> row_;
  std::weak_ptr<DynamicTableDataView> view_;
  Tsid tableId_;
  Tsid columnId_;
};

// A row's cells, one per column of `columns` that `shown` keeps.
template <class Row, class Shown>
std::vector<ds::DataViewCellPtr> rowCells(const std::weak_ptr<Row>& row, const std::weak_ptr<DynamicTableDataView>& view,
                                          const std::vector<DataSourceColumnPtr>& columns, Shown shown) {
  std::vector<ds::DataViewCellPtr> out;
  for (const auto& c : columns)
    if (shown(*c)) out.push_back(std::make_shared<DataViewRowCell<Row>>(row, view, c->tableId, c->id));
  return out;
}

}  // namespace veltra::dynamic_database_manager
