#include "veltra/document_manager/free_document/models/table_creation.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/core/shared/models/color.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/models/element_container.h"

namespace veltra::document_manager {

namespace {

CellElement tableCell(Tsid id, Tsid containerId, std::int64_t pageIndex, Rect rect, const std::string& text,
                      CellType type, bool readOnly) {
  return CellElement::init({.containerId = containerId,
                            .id = id,
                            .rect = rect,
                            .type = type,
                            .configs = GeneralConfigs::tableCells(readOnly, text),
                            .pageIndex = pageIndex});
}

std::optional<GeneralConfigs> withoutBackground(std::optional<GeneralConfigs> configs) {
  if (configs) configs->backgroundColor.reset();
  return configs;
}

bool inactive(const DataSourceColumnPtr& column) { return column && !column->isActive; }

}  // namespace

TableElement createDVTableInTemplate(const DVTableArgs& a) {
  TableElement t;
  const auto tableLook = withoutBackground(a.configs);
  const Rect cellRect = Rect::fromLTWH(0, 0, 100, 30);
  auto columnOf = [&](Tsid tableColumn) -> DataSourceColumnPtr {
    auto it = a.columnsByTableColumnId.find(tableColumn);
    return it == a.columnsByTableColumnId.end() ? nullptr : it->second;
  };
  if (!a.rows.empty()) {
    const auto& first = a.rows.front();
    for (std::size_t j = 0; j < first.cells.size() && j < a.columns.size(); ++j) {
      auto [dataViewColumn, tableColumn] = a.columns[j];
      DataSourceColumnPtr column = columnOf(tableColumn);
      std::optional<ReadOnlyReason> reason = a.readOnlyReason;
      if (!reason && !a.readOnly && inactive(column)) reason = ReadOnlyReason::missingColumn;
      CellElement header;
      if (a.headersToKeep && a.headersToKeep->count(tableColumn)) {
        header = a.headersToKeep->at(tableColumn);
        header.readOnlyReason = reason;
        header.configs.readOnly = reason.has_value();
      } else {
        std::string name = column ? column->name : "";
        GeneralConfigs look = GeneralConfigs::tableCells(false, name).copyWith(
            Wrapped<Color>(core::withOpacityExt(Color(0xFF1D1B20), 0.08)));
        header = CellElement::init({.containerId = a.containerId,
                                    .id = tableColumn,
                                    .rect = cellRect,
                                    .configs = look,
                                    .pageIndex = a.pageIndex,
                                    .readOnlyReason = reason});
        header.dataViewDetails = DataViewDetails{.dmDataViewId = a.dmDataViewId,
                                                 .dataViewColumnId = dataViewColumn,
                                                 .isHeader = true,
                                                 .columnMetadata = column};
        if (tableLook) header = header.updateAllConfigs(tableLook, true);
      }
      t.headersMap.put(tableColumn, Shared<CellElement>(std::move(header)));
    }
  }
  double tallest = 0;
  for (const auto& row : a.rows) {
    for (std::size_t j = 0; j < row.cells.size() && j < a.columns.size(); ++j) {
      const auto& cell = row.cells[j];
      auto [dataViewColumn, tableColumn] = a.columns[j];
      DataSourceColumnPtr column = columnOf(tableColumn);
      auto text = a.textByCellId.find(cell.id);
      CellElement body = tableCell(cell.id, a.containerId, a.pageIndex, cellRect,
                                   text == a.textByCellId.end() ? "" : text->second, CellType::text, true);
      body.dataViewDetails = DataViewDetails{.dmDataViewId = a.dmDataViewId, .dataViewColumnId = dataViewColumn};
      if (auto multiple = a.multipleValuesByColumn.find(tableColumn); multiple != a.multipleValuesByColumn.end()) {
        body.dataViewDetails->multiValueIndex = multiple->second;
        body.groupedCellsIds = std::vector<Tsid>{newLocalTsid()};
      }
      if (inactive(column)) {
        body.readOnlyReason = ReadOnlyReason::missingColumn;
      } else if (a.readOnly) {
        body.readOnlyReason = a.readOnlyReason;
      }
      if (tableLook) body = body.updateAllConfigs(tableLook, true);
      tallest = std::max(tallest, body.rect.height());
      t.cellMap.put(body.id, Shared<CellElement>(std::move(body)));
    }
  }
  double widthSum = 0;
  for (const auto& [id, w] : a.widths) widthSum += w;
  double width = a.rect.width() == 0 ? widthSum : a.rect.width();
  double height = a.rect.height();
  if (height == 0) {
    if (t.headersMap.empty()) throw std::invalid_argument("A data-view table of no rows has no height to measure");
    auto rowsShown = static_cast<double>(a.listing == TableListing::dynamic
                                             ? std::min<std::int64_t>(static_cast<std::int64_t>(a.rows.size()), a.maxRowsShown)
                                             : static_cast<std::int64_t>(a.rows.size()));
    height = t.headersMap.values().front()->rect.height() + tallest * rowsShown;
  }
  WidthMap widths;
  for (const auto& [dataViewColumn, tableColumn] : a.columns) {
    double w = 0;
    if (auto it = a.widths.find(tableColumn); it != a.widths.end()) w = it->second;
    if (a.fractionWidths) {
      if (auto f = a.fractionWidths->find(tableColumn); f != a.fractionWidths->end()) w = f->second * width;
    } else if (a.rect.width() > 0 && a.rect.width() != widthSum && widthSum > 0) {
      w = w * a.rect.width() / widthSum;
    }
    widths.emplace_back(tableColumn, w);
  }
  std::map<Tsid, Tsid> byDataViewColumn;
  for (const auto& [dataViewColumn, tableColumn] : a.columns) {
    byDataViewColumn[dataViewColumn] = tableColumn;
    t.columns.push_back(tableColumn);
  }
  t.id = a.id;
  t.containerId = a.containerId;
  t.pageIndex = a.pageIndex;
  t.rect = Rect::fromLTWH(a.rect.left, a.rect.top, width, height);
  t.headersWidths = std::move(widths);
  t.dmColumnIdByDataViewColumnId = byDataViewColumn;
  t.configs = a.configs ? *a.configs : GeneralConfigs::table(a.readOnly);
  t.metadata = DataViewColumnIdentity::write(a.metadata, byDataViewColumn, a.id);
  t.listing = a.listing;
  t.rows = a.rows;
  t.dmDataViewIdField = a.dmDataViewId;
  t.readOnlyReason = a.readOnlyReason;
  t.sourceTableId = a.sourceTableId;
  t.sourceTableName = a.sourceTableName;
  t.relationGroupId = a.relationGroupId;
  t.relationIndicatorColorIndex = a.relationIndicatorColorIndex;
  t.maxNumberOfVisibleRows = a.maxRowsShown;
  return t;
}

platform::async::Future<TableElement> createInputTable(Tsid containerId, std::int64_t columns, std::int64_t rows,
                                                       std::int64_t pageIndex, Rect rect, NewTsid newCellId,
                                                       NewTsid newTableId) {
  TableElement t;
  for (std::int64_t r = 0; r < rows; ++r) {
    TableElementRow row;
    for (std::int64_t c = 0; c < columns; ++c) {
      if (r == 0) {
        t.columns.push_back(co_await newCellId());
        t.headersWidths.emplace_back(t.columns.back(), 125.0);
      }
      Tsid id = co_await newCellId();
      row.cells.push_back({id, t.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
      t.cellMap.put(id, Shared<CellElement>(tableCell(id, containerId, pageIndex, Rect{}, "", CellType::text, false)));
    }
    t.rows.push_back(std::move(row));
  }
  double width = rect.width() == 0 ? 125.0 * static_cast<double>(columns) : rect.width();
  t.id = co_await newTableId();
  t.containerId = containerId;
  t.pageIndex = pageIndex;
  t.rect = Rect::fromLTWH(rect.left, rect.top, width, rect.height());
  t.configs = GeneralConfigs::table(false);
  t.listing = TableListing::manual;
  co_return t;
}

platform::async::Future<TableElement> copyInputTable(TableElement original, Tsid containerId, std::int64_t pageIndex,
                                                     Rect rect, NewTsid newId, std::map<Tsid, Tsid>* columnIds,
                                                     std::map<Tsid, Tsid>* cellIds) {
  if (original.dmDataViewId()) throw std::invalid_argument("Only a table bound to no data view is copied whole");
  std::map<Tsid, Tsid> columns, cells;
  auto columnOf = [&](Tsid old) -> platform::async::Future<Tsid> {
    if (auto it = columns.find(old); it != columns.end()) co_return it->second;
    const Tsid made = co_await newId();
    columns.emplace(old, made);
    co_return made;
  };
  TableElement t = original;
  t.columns.clear();
  for (Tsid c : original.columns) t.columns.push_back(co_await columnOf(c));
  t.rows.clear();
  CellMap body;
  for (const auto& row : original.rows) {
    TableElementRow copied = row;
    copied.dataViewRow = nullptr;
    copied.cells.clear();
    for (const auto& cell : row.cells) {
      TableElementCell c = cell;
      c.id = co_await newId();
      c.columnId = co_await columnOf(cell.columnId);
      c.groupedCellsIds.reset();
      cells.emplace(cell.id, c.id);
      if (const auto* held = original.cellMap.find(cell.id); held && held->get()) {
        CellElement element = held->get()->copyWith({.id = c.id, .pageIndex = pageIndex});
        element.containerId = containerId;
        body.put(c.id, Shared<CellElement>(std::move(element)));
      }
      copied.cells.push_back(std::move(c));
    }
    t.rows.push_back(std::move(copied));
  }
  t.cellMap = std::move(body);
  CellMap headers;
  for (Tsid key : original.headersMap.keys()) {
    const auto& header = original.headersMap.at(key);
    if (!header.get()) continue;
    const Tsid column = co_await columnOf(key);
    const Tsid headerId = header.get()->id == key ? column : co_await newId();
    CellElement element = header.get()->copyWith({.id = headerId, .pageIndex = pageIndex});
    element.containerId = containerId;
    headers.put(column, Shared<CellElement>(std::move(element)));
  }
  t.headersMap = std::move(headers);
  t.headersWidths.clear();
  for (const auto& [column, width] : original.headersWidths) t.headersWidths.emplace_back(co_await columnOf(column), width);
  t.id = co_await newId();
  t.containerId = containerId;
  t.pageIndex = pageIndex;
  t.rect = rect;
  t.selectedRowIndex.reset();
  t.selectedColumnIndex.reset();
  t.dmColumnIdByDataViewColumnId.reset();
  if (columnIds) *columnIds = columns;
  if (cellIds) *cellIds = cells;
  co_return t;
}

std::string formatCellValueAsString(const DynamicValue& value) {
  if (value.isNull()) return "";
  if (value.is<core::DateTime>()) {
    return stringFromSingleValue(CellType::dateTime, SingleValue(value));
  }
  if (value.is<persistence::DynamicList>()) {
    std::string out;
    const auto& list = value.get<persistence::DynamicList>();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ", ";
      out += formatCellValueAsString(list[i]);
    }
    return out;
  }
  return stringFromSingleValue(CellType::text, SingleValue(value));
}

platform::async::Future<TableElement> createTableFromLLMQuery(std::vector<std::pair<std::string, std::string>> titles,
                                                              Tsid containerId, std::int64_t pageIndex,
                                                              std::vector<QueryResult> results, Rect rect,
                                                              NewTsid newCellId, NewTsid newTableId) {
  if (results.empty()) throw std::invalid_argument("Cannot create table from empty query results");
  const auto& first = results.front();
  if (first.size() < titles.size()) throw std::invalid_argument("The query results have fewer keys than titles");
  TableElement t;
  std::vector<std::string> keys;
  for (std::size_t j = 0; j < titles.size(); ++j) {
    keys.push_back(first[j].first);
    t.columns.push_back(co_await newCellId());
    t.headersWidths.emplace_back(t.columns.back(), 200.0);
  }
  auto titleOf = [&](const std::string& key) {
    for (const auto& [k, title] : titles) {
      if (k == key) return title;
    }
    throw std::invalid_argument("No title for the query result key " + key);
  };
  auto addRow = [&](std::vector<std::pair<std::string, CellType>> texts, std::vector<Tsid> ids) {
    TableElementRow row;
    for (std::size_t j = 0; j < texts.size(); ++j) {
      row.cells.push_back({ids[j], t.columns[j], std::nullopt, std::nullopt});
      t.cellMap.put(ids[j], Shared<CellElement>(tableCell(ids[j], containerId, pageIndex, Rect{}, texts[j].first,
                                                          texts[j].second, false)));
    }
    t.rows.push_back(std::move(row));
  };
  {
    std::vector<std::pair<std::string, CellType>> texts;
    std::vector<Tsid> ids;
    for (const auto& key : keys) {
      texts.emplace_back(titleOf(key), CellType::text);
      ids.push_back(co_await newCellId());
    }
    addRow(std::move(texts), std::move(ids));
  }
  for (const auto& result : results) {
    std::vector<std::pair<std::string, CellType>> texts;
    std::vector<Tsid> ids;
    for (const auto& key : keys) {
      DynamicValue value;
      for (const auto& [k, v] : result) {
        if (k == key) value = v;
      }
      CellType type = CellType::text;
      if (value.is<bool>()) type = CellType::boolean;
      if (value.is<std::int64_t>()) type = CellType::number;
      if (value.is<double>()) type = CellType::decimalNumber;
      texts.emplace_back(formatCellValueAsString(value), type);
      ids.push_back(co_await newCellId());
    }
    addRow(std::move(texts), std::move(ids));
  }
  t.id = co_await newTableId();
  t.containerId = containerId;
  t.pageIndex = pageIndex;
  t.rect = rect;
  t.configs = GeneralConfigs::table(false);
  t.listing = TableListing::manual;
  t.maxNumberOfVisibleRows = static_cast<std::int64_t>(results.size()) + 1;
  co_return t;
}

}  // namespace veltra::document_manager
