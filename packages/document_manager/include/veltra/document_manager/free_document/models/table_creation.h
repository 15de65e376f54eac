#pragma once
// New tables with all their cells: a table over a DM data view, an empty input grid, and a fixed table of the
// results of a natural-language query.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

// A new identifier: the identifier generator's, or the free-document service's for a table.
using NewTsid = std::function<platform::async::Future<Tsid>()>;

struct DVTableArgs {
  Tsid containerId{};
  std::map<Tsid, DataSourceColumnPtr> columnsByTableColumnId{};
  Tsid dmDataViewId{};
  std::optional<std::map<Tsid, CellElement>> headersToKeep{};
  std::optional<std::map<Tsid, double>> fractionWidths{};
  std::map<Tsid, double> widths{};
  Tsid id{};
  // (data-view column id, table column id), in column order.
  std::vector<std::pair<Tsid, Tsid>> columns{};
  std::map<Tsid, std::string> textByCellId{};
  TableListing listing = TableListing::dynamic;
  std::map<Tsid, std::int64_t> multipleValuesByColumn{};
  std::int64_t maxRowsShown = 0;
  std::int64_t pageIndex = 0;
  bool readOnly = false;
  std::optional<ReadOnlyReason> readOnlyReason{};
  Rect rect{};
  std::optional<Tsid> relationGroupId{};
  std::optional<std::int64_t> relationIndicatorColorIndex{};
  std::vector<TableElementRow> rows{};
  std::optional<Tsid> sourceTableId{};
  std::optional<std::string> sourceTableName{};
  std::optional<GeneralConfigs> configs{};
  std::optional<JsonObject> metadata{};
};

// Needs a row when the rect's height is 0 (the height is measured on the first row's header).
TableElement createDVTableInTemplate(const DVTableArgs& args);

platform::async::Future<TableElement> createInputTable(Tsid containerId, std::int64_t columns, std::int64_t rows,
                                                       std::int64_t pageIndex, Rect rect, NewTsid newCellId,
                                                       NewTsid newTableId);

// A copy of a table that is bound to no data view, as a paste places it: new ids for the table, each of its columns
// and each of its cells, the same texts, looks and widths, nothing selected, at `rect` on `pageIndex` of the
// document whose root container is `containerId`. The column ids each copied cell and width stands under follow the
// new ones; `columnIds` receives old column id -> new one (for rules that name columns), `cellIds` old cell id ->
// new one. Throws std::invalid_argument for a table bound to a data view.
platform::async::Future<TableElement> copyInputTable(TableElement original, Tsid containerId, std::int64_t pageIndex,
                                                     Rect rect, NewTsid newId, std::map<Tsid, Tsid>* columnIds = nullptr,
                                                     std::map<Tsid, Tsid>* cellIds = nullptr);

// One query result: key -> value, keys in the order of the first result.
using QueryResult = std::vector<std::pair<std::string, DynamicValue>>;
// Throws std::invalid_argument for no results ("Cannot create table from empty query results") or a key without
// a title.
platform::async::Future<TableElement> createTableFromLLMQuery(std::vector<std::pair<std::string, std::string>> titles,
                                                              Tsid containerId, std::int64_t pageIndex,
                                                              std::vector<QueryResult> results, Rect rect,
                                                              NewTsid newCellId, NewTsid newTableId);

std::string formatCellValueAsString(const DynamicValue& value);

}  // namespace veltra::document_manager
