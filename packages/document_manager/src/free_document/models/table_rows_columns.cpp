#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {

namespace {

double sumOf(const WidthMap& widths) {
  double sum = 0;
  for (const auto& [id, w] : widths) sum += w;
  return sum;
}

// An empty cell with the table's look.
CellElement emptyCell(const TableElement& t, Tsid id) {
  CellElement c = CellElement::init({.containerId = t.containerId, .id = id, .configs = GeneralConfigs::tableCells(false, ""),
                                     .pageIndex = t.pageIndex});
  return c.updateAllConfigs(t.configs, true);
}

}  // namespace

TableElementRow TableElementRow::updateConfigs(std::optional<VerticalAlignment> vAlignment,
                                               std::optional<Wrapped<Color>> backgroundColor,
                                               std::optional<std::string> quillController) const {
  TableElementRow row = *this;
  if (row.dataViewRow) {
    for (auto& cell : row.cells) {
      if (!cell.configs) continue;
      cell.configs = cell.configs->copyWith(backgroundColor ? std::optional<Wrapped<Color>>(Wrapped<Color>()) : std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, quillController, std::nullopt,
                                            std::nullopt, vAlignment);
    }
  }
  if (row.configs) {
    row.configs = row.configs->copyWith(backgroundColor, std::nullopt, std::nullopt, std::nullopt, quillController,
                                        std::nullopt, std::nullopt, vAlignment);
  } else if (vAlignment || backgroundColor || quillController) {
    row.configs = GeneralConfigs::tableCells(false).copyWith(backgroundColor, std::nullopt, std::nullopt, std::nullopt,
                                                             quillController, std::nullopt, std::nullopt, vAlignment);
  }
  return row;
}

TableElementRow TableElementRow::resetConfigs() const {
  TableElementRow row = *this;
  if (row.dataViewRow) {
    for (auto& cell : row.cells) cell.configs.reset();
  }
  row.configs.reset();
  return row;
}

TableElement TableElement::addRowRelatedToDataView(std::shared_ptr<DataViewRow> dataViewRow,
                                                   std::optional<std::size_t> index, const CellMap& newCells) const {
  if (!dmColumnIdByDataViewColumnId) throw std::logic_error("addRow: missing column details");
  TableElementRow row;
  row.dataViewRow = std::move(dataViewRow);
  for (const auto& cell : newCells.values()) {
    if (!cell->dataViewDetails) throw std::logic_error("addRow: a new cell shows no data-view column");
    auto column = dmColumnIdByDataViewColumnId->find(cell->dataViewDetails->dataViewColumnId);
    if (column == dmColumnIdByDataViewColumnId->end()) throw std::logic_error("addRow: a new cell's column is not in the table");
    row.cells.push_back({cell->id, column->second, cell->groupedCellsIds, std::nullopt});
  }
  std::size_t at;
  if (index) {
    at = std::min(*index, rows.size());
  } else if (readOnlyReason == ReadOnlyReason::definedByUser) {
    at = rows.size();
  } else {
    at = rows.size() <= 1 ? 0 : rows.size() - 1;
  }
  TableElement t = *this;
  if (!maxNumberOfVisibleRows || static_cast<std::int64_t>(rows.size()) < *maxNumberOfVisibleRows) {
    t.rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, rect.height() + lineHeight());
  }
  t.rows.insert(t.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  for (std::size_t i = 0; i < newCells.size(); ++i) t.cellMap.put(newCells.keys()[i], newCells.values()[i]);
  return t;
}

TableElement TableElement::removeRow(const std::vector<Tsid>& cellIds) const {
  if (cellIds.empty()) return *this;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto ids = rows[i].idCellsAndValues();
    if (std::find(ids.begin(), ids.end(), cellIds.front()) == ids.end()) continue;
    TableElement t = *this;
    for (Tsid id : ids) t.cellMap.erase(id);
    if (!maxNumberOfVisibleRows || *maxNumberOfVisibleRows >= static_cast<std::int64_t>(rows.size())) {
      t.rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, rect.height() - lineHeight());
    }
    t.rows.erase(t.rows.begin() + static_cast<std::ptrdiff_t>(i));
    return t;
  }
  return *this;
}

TableElement::WithCells TableElement::removeRowByIndex(std::size_t index) const {
  const TableElementRow& row = rows.at(index);
  WithCells out{{}, *this};
  for (Tsid id : row.idCells()) {
    if (const auto* cell = cellMap.find(id)) out.cells.put(id, *cell);
    out.table.cellMap.erase(id);
  }
  out.table.rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, rect.height() - rowHeight());
  out.table.rows.erase(out.table.rows.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

platform::async::Future<std::optional<TableElement::WithCells>> TableElement::addRowOnTopOrBottom(
    bool below, std::function<platform::async::Future<Tsid>()> newId) const {
  if (!selectedRowIndex) co_return std::nullopt;
  TableElement t = *this;
  std::int64_t selected = *selectedRowIndex;
  std::size_t at = static_cast<std::size_t>(below ? selected + 1 : std::max<std::int64_t>(selected, 0));
  at = std::min(at, rows.size());
  WithCells out;
  TableElementRow row;
  for (Tsid column : columns) {
    Tsid id = co_await newId();
    row.cells.push_back({id, column, std::nullopt, std::nullopt});
    out.cells.put(id, Shared<CellElement>(emptyCell(t, id)));
  }
  if (selected >= 0 && static_cast<std::size_t>(selected) < rows.size()) row.configs = rows[static_cast<std::size_t>(selected)].configs;
  t.rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, rect.height() + rowHeight());
  t.rows.insert(t.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  for (std::size_t i = 0; i < out.cells.size(); ++i) t.cellMap.put(out.cells.keys()[i], out.cells.values()[i]);
  out.table = std::move(t);
  co_return out;
}

platform::async::Future<std::optional<TableElement::WithCells>> TableElement::addColumnToRightOrLeft(
    bool right, std::function<platform::async::Future<Tsid>()> newCellId,
    std::function<platform::async::Future<Tsid>()> newColumnId) const {
  if (!selectedColumnIndex) co_return std::nullopt;
  TableElement t = *this;
  Tsid column = co_await newColumnId();
  std::int64_t selected = *selectedColumnIndex;
  auto selectedIndex = static_cast<std::size_t>(std::max<std::int64_t>(selected, 0));
  Tsid selectedColumn = selectedIndex < columns.size() ? columns[selectedIndex] : Tsid();
  WidthMap widths;
  for (const auto& entry : headersWidths) {
    widths.push_back(entry);
    if (entry.first == selectedColumn) widths.emplace_back(column, entry.second);
  }
  std::size_t at = right ? static_cast<std::size_t>(selected + 1) : selectedIndex;
  at = std::min(at, columns.size());
  if (!right) t.selectedColumnIndex = static_cast<std::int64_t>(selectedIndex) + 1;
  t.columns.insert(t.columns.begin() + static_cast<std::ptrdiff_t>(at), column);
  t.headersWidths = widthsInColumnOrder(widths, t.columns);
  t.rect = rect.copyWith(std::nullopt, std::nullopt, sumOf(widths));
  WithCells out;
  for (auto& row : t.rows) {
    Tsid id = co_await newCellId();
    row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(std::min(at, row.cells.size())),
                     TableElementCell{id, column, std::nullopt, std::nullopt});
    out.cells.put(id, Shared<CellElement>(emptyCell(t, id)));
  }
  for (std::size_t i = 0; i < out.cells.size(); ++i) t.cellMap.put(out.cells.keys()[i], out.cells.values()[i]);
  out.table = std::move(t);
  co_return out;
}

std::optional<TableElement::WithCells> TableElement::removeSelectedColumn() const {
  if (!selectedColumnIndex) return std::nullopt;
  auto index = static_cast<std::size_t>(*selectedColumnIndex);
  if (index >= columns.size()) return std::nullopt;
  Tsid column = columns[index];
  WithCells out{{}, *this};
  TableElement& t = out.table;
  std::erase_if(t.headersWidths, [&](const auto& e) { return e.first == column; });
  t.rect = rect.copyWith(std::nullopt, std::nullopt, sumOf(t.headersWidths));
  t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto& row : t.rows) {
    std::vector<TableElementCell> kept;
    for (const auto& cell : row.cells) {
      if (cell.columnId != column) {
        kept.push_back(cell);
        continue;
      }
      if (const auto* element = cellMap.find(cell.id)) out.cells.put(cell.id, *element);
      t.cellMap.erase(cell.id);
    }
    row.cells = std::move(kept);
  }
  t.selectedColumnIndex.reset();
  return out;
}

TableElement TableElement::saveOrUpdateCellElementsConfigs(const CellElement& cell) const {
  TableElement t = *this;
  for (auto& row : t.rows) {
    auto found = std::find_if(row.cells.begin(), row.cells.end(), [&](const auto& c) { return c.id == cell.id; });
    if (found != row.cells.end()) {
      found->configs = cell.configs;
      break;
    }
  }
  t.cellMap.put(cell.id, Shared<CellElement>(cell));
  return t;
}

const GeneralConfigs& TableElement::selectedConfigs() const {
  if (selectedRowIndex && *selectedRowIndex >= 0 && static_cast<std::size_t>(*selectedRowIndex) < rows.size()) {
    const auto& row = rows[static_cast<std::size_t>(*selectedRowIndex)];
    if (row.configs) return *row.configs;
  }
  return configs;
}

}  // namespace veltra::document_manager
