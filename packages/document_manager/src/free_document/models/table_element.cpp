#include "veltra/document_manager/free_document/models/table_element.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

namespace {

std::map<Tsid, double> widthsByColumn(const WidthMap& widths) { return {widths.begin(), widths.end()}; }

double widthSum(const WidthMap& widths) {
  double sum = 0;
  for (const auto& [id, w] : widths) sum += w;
  return sum;
}

const CellElement& cellIn(const CellMap& map, Tsid id) {
  const Shared<CellElement>* cell = map.find(id);
  if (!cell || !cell->get()) throw std::out_of_range("Table cell " + id.toString() + " has no cell element");
  return **cell;
}

}  // namespace

std::optional<double> widthOf(const WidthMap& widths, Tsid columnId) {
  for (const auto& [id, w] : widths) {
    if (id == columnId) return w;
  }
  return std::nullopt;
}

WidthMap widthsInColumnOrder(const WidthMap& widths, const std::vector<Tsid>& columns) {
  WidthMap out;
  for (auto c : columns) {
    if (auto w = widthOf(widths, c)) out.emplace_back(c, *w);
  }
  for (const auto& entry : widths) {
    if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.first == entry.first; })) {
      out.push_back(entry);
    }
  }
  return out;
}

// ---- cells and rows -------------------------------------------------------------------------------------------

std::vector<Tsid> TableElementCell::idCellAndValues() const {
  std::vector<Tsid> out{id};
  if (groupedCellsIds) out.insert(out.end(), groupedCellsIds->begin(), groupedCellsIds->end());
  return out;
}

TableElementCell TableElementCell::updateConfigsObject(std::optional<GeneralConfigs> c) const {
  TableElementCell out = *this;
  out.configs = std::move(c);
  return out;
}

std::vector<Tsid> TableElementRow::idCells() const {
  std::vector<Tsid> out;
  out.reserve(cells.size());
  for (const auto& c : cells) out.push_back(c.id);
  return out;
}

std::vector<Tsid> TableElementRow::idCellsAndValues() const {
  std::vector<Tsid> out;
  for (const auto& c : cells) {
    auto ids = c.idCellAndValues();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  return out;
}

TableElementRow TableElementRow::replaceCell(const TableElementCell& cell, std::size_t index) const {
  TableElementRow out = *this;
  out.cells.at(index) = cell;
  return out;
}

TableElementRow TableElementRow::replaceConfigsAndCells(std::optional<std::vector<TableElementCell>> newCells,
                                                        std::optional<GeneralConfigs> newConfigs) const {
  TableElementRow out = *this;
  if (newCells) out.cells = std::move(*newCells);
  if (newConfigs) out.configs = std::move(newConfigs);
  return out;
}

// ---- table ----------------------------------------------------------------------------------------------------

TableElement TableElement::copyWith(const CopyArgs& a) const {
  TableElement t = *this;
  if (a.cellMap) t.cellMap = *a.cellMap;
  if (a.columns) t.columns = *a.columns;
  if (a.configs) t.configs = *a.configs;
  if (a.headersMap) t.headersMap = *a.headersMap;
  if (a.headersWidths) t.headersWidths = *a.headersWidths;
  if (a.listing) t.listing = *a.listing;
  if (a.maxNumberOfVisibleRows) t.maxNumberOfVisibleRows = a.maxNumberOfVisibleRows;
  if (a.pageIndex) t.pageIndex = *a.pageIndex;
  if (a.rect) t.rect = *a.rect;
  if (a.rows) t.rows = *a.rows;
  t.metadata = core::applyWrapped(a.metadata, metadata);
  t.selectedColumnIndex = core::applyWrapped(a.selectedColumnIndex, selectedColumnIndex);
  t.selectedRowIndex = core::applyWrapped(a.selectedRowIndex, selectedRowIndex);
  return t;
}

std::int64_t TableElement::numVisibleRows() const {
  auto n = static_cast<std::int64_t>(rows.size());
  return maxNumberOfVisibleRows ? std::min(n, *maxNumberOfVisibleRows) : n;
}

double TableElement::heightForGridTable() const {
  return rect.height() - 2 * configs.border.width - static_cast<double>(numVisibleRows()) + 2;
}

double TableElement::lineHeight() const {
  auto n = static_cast<double>(numVisibleRows());
  return heightForGridTable() / (dmDataViewIdField ? n + 1 : n);
}

double TableElement::heightForLineHeight(double line) const {
  auto n = static_cast<double>(numVisibleRows());
  return line * (dmDataViewIdField ? n + 1 : n) + 2 * configs.border.width + n - 2;
}

double TableElement::rowHeight() const { return rect.height() / static_cast<double>(numVisibleRows()); }

bool TableElement::showScrollWhenSelected(bool selected) const {
  if (listing != TableListing::dynamic) return false;
  if (!selected) return true;
  return static_cast<std::int64_t>(rows.size()) > numVisibleRows();
}

std::vector<Tsid> TableElement::cellsIds() const {
  std::vector<Tsid> out;
  for (const auto& r : rows) {
    auto ids = r.idCells();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  return out;
}

std::vector<std::vector<Tsid>> TableElement::matrixIds() const {
  std::vector<std::vector<Tsid>> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.idCells());
  return out;
}

std::vector<Tsid> TableElement::cellsAndColumnsIdAndValues() const {
  std::vector<Tsid> out;
  for (const auto& r : rows) {
    auto ids = r.idCellsAndValues();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  out.insert(out.end(), columns.begin(), columns.end());
  return out;
}

TableElement TableElement::updateRect(Rect newRect) const {
  double oldWidth = rect.width();
  if (oldWidth == newRect.width() || !(oldWidth > 0)) return copyWith({.rect = newRect});
  double factor = newRect.width() / oldWidth;
  WidthMap widths;
  for (const auto& [id, w] : headersWidths) widths.emplace_back(id, std::max(30.0, w * factor));
  return copyWith({.headersWidths = widths, .rect = newRect.copyWith(std::nullopt, std::nullopt, widthSum(widths))});
}

TableElement TableElement::updateMetadata(std::optional<JsonObject> m) const {
  return copyWith({.metadata = Wrapped<JsonObject>(std::move(m))});
}

TableElement TableElement::changeSelectedRowIndex(std::optional<std::int64_t> index) const {
  return copyWith({.selectedRowIndex = Wrapped<std::int64_t>(index)});
}

TableElement TableElement::changeSelectedColumnIndex(std::optional<std::int64_t> index) const {
  return copyWith({.selectedColumnIndex = Wrapped<std::int64_t>(index)});
}

TableElement TableElement::resizeColumnsWidths(const WidthMap& widths) const {
  return copyWith({.headersWidths = widths, .rect = rect.copyWith(std::nullopt, std::nullopt, widthSum(widths))});
}

TableElement TableElement::reorderColumns(Tsid columnId, std::size_t index) const {
  auto it = std::find(columns.begin(), columns.end(), columnId);
  if (it == columns.end() || index >= columns.size()) return *this;
  auto from = static_cast<std::size_t>(it - columns.begin());
  auto newColumns = columns;
  std::swap(newColumns[from], newColumns[index]);
  std::vector<TableElementRow> newRows;
  newRows.reserve(rows.size());
  for (const auto& r : rows) {
    TableElementRow row = r;
    if (row.cells.size() > from && row.cells.size() > index) std::swap(row.cells[from], row.cells[index]);
    newRows.push_back(std::move(row));
  }
  return copyWith({.columns = newColumns, .headersWidths = widthsInColumnOrder(headersWidths, newColumns),
                   .rows = std::move(newRows)});
}

TableElement TableElement::updateOneHeader(const CellElement& header) const {
  auto headers = headersMap;
  headers.put(header.id, Shared<CellElement>(header));
  return copyWith({.headersMap = std::move(headers)});
}

TableElement TableElement::replaceCellElements(const std::vector<CellElement>& cells) const {
  auto map = cellMap;
  for (const auto& c : cells) map.put(c.id, Shared<CellElement>(c));
  return copyWith({.cellMap = std::move(map)});
}

TableElement TableElement::updateConfigs(const ConfigChanges& ch) const {
  auto restyle = [&](const CellElement& cell, bool withBorders, bool withStyle) {
    ConfigChanges c;
    c.updateQuillButNotText = true;
    c.quillController = ch.quillController;
    c.vAlignment = ch.vAlignment;
    if (withStyle) c.textStyle = ch.textStyle;
    if (ch.backgroundColor) c.backgroundColor = Wrapped<Color>();
    if (withBorders) {
      c.borderWidth = ch.borderWidth;
      c.borderColor = ch.borderColor;
      c.borderRadius = ch.borderRadius;
    }
    return Shared<CellElement>(cell.updateConfigs(c));
  };
  TableElement t = *this;
  if (!selectedRowIndex) {
    for (auto& row : t.rows) {
      if (row.dataViewRow) {
        for (auto& cell : row.cells) cell.configs.reset();
      }
      row.configs.reset();
    }
    CellMap cells, headers;
    for (std::size_t i = 0; i < cellMap.size(); ++i) cells.put(cellMap.keys()[i], restyle(*cellMap.values()[i], false, true));
    for (std::size_t i = 0; i < headersMap.size(); ++i) {
      headers.put(headersMap.keys()[i], restyle(*headersMap.values()[i], false, true));
    }
    t.cellMap = std::move(cells);
    t.headersMap = std::move(headers);
    t.configs = configs.copyWith(ch.backgroundColor, ch.borderColor, ch.borderRadius, ch.borderWidth,
                                 ch.quillController, std::nullopt, ch.textStyle, ch.vAlignment);
    return t;
  }
  auto index = static_cast<std::size_t>(*selectedRowIndex);
  if (index >= t.rows.size()) return t;
  TableElementRow& row = t.rows[index];
  if (row.dataViewRow) {
    for (auto& cell : row.cells) {
      if (cell.configs) {
        cell.configs = cell.configs->copyWith(ch.backgroundColor ? std::optional<Wrapped<Color>>(Wrapped<Color>())
                                                                 : std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, ch.quillController,
                                              std::nullopt, std::nullopt, ch.vAlignment);
      }
    }
  }
  if (row.configs) {
    row.configs = row.configs->copyWith(ch.backgroundColor, std::nullopt, std::nullopt, std::nullopt,
                                        ch.quillController, std::nullopt, std::nullopt, ch.vAlignment);
  } else if (ch.vAlignment || ch.backgroundColor || ch.quillController) {
    row.configs = GeneralConfigs::tableCells(false).copyWith(ch.backgroundColor, std::nullopt, std::nullopt,
                                                             std::nullopt, ch.quillController, std::nullopt,
                                                             std::nullopt, ch.vAlignment);
  }
  for (Tsid id : row.idCellsAndValues()) t.cellMap.put(id, restyle(cellIn(cellMap, id), true, false));
  return t;
}

// An absent column mapping equals an empty one: a table read back from storage always holds a mapping, so a manual
// table would otherwise differ from itself after a save and a load.
bool TableElement::isDataEqual(const TableElement& o) const {
  return id == o.id && rows == o.rows && configs == o.configs && rect == o.rect && containerId == o.containerId &&
         pageIndex == o.pageIndex && columns == o.columns &&
         dmColumnIdByDataViewColumnId.value_or(std::map<Tsid, Tsid>{}) ==
             o.dmColumnIdByDataViewColumnId.value_or(std::map<Tsid, Tsid>{}) &&
         cellMap == o.cellMap && headersMap == o.headersMap &&
         widthsByColumn(headersWidths) == widthsByColumn(o.headersWidths) && metadata == o.metadata &&
         dmDataViewIdField == o.dmDataViewIdField && listing == o.listing &&
         maxNumberOfVisibleRows == o.maxNumberOfVisibleRows;
}

bool TableElement::equals(const TemplateElement& other) const {
  if (other.kind() != ElementKind::table) return false;
  const auto& o = static_cast<const TableElement&>(other);
  return isDataEqual(o) && selectedRowIndex == o.selectedRowIndex && selectedColumnIndex == o.selectedColumnIndex;
}

TemplateElementPtr TableElement::updateConfigsOf(const ConfigChanges& changes) const {
  return std::make_shared<const TableElement>(updateConfigs(changes));
}
TemplateElementPtr TableElement::updateRectOf(Rect r) const {
  return std::make_shared<const TableElement>(updateRect(r));
}
TemplateElementPtr TableElement::updatePageIndexOf(std::int64_t index) const {
  return std::make_shared<const TableElement>(updatePageIndex(index));
}

std::optional<std::int64_t> TableElement::indexRelatedWithThisRowId(const std::optional<std::string>& rowId) const {
  if (!rowId) return std::nullopt;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].dataViewRow && rows[i].dataViewRow->rowId() == *rowId) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

persistence::ElementMetadata TableElement::metadataToPersistence(bool update) const {
  persistence::ElementMetadata m;
  m.metadata = metadata;
  m.columnIds = columns;
  m.headersWidths = headersWidths;
  m.manual = listing == TableListing::manual;
  m.visibleEntriesLength = maxNumberOfVisibleRows;
  m.matrixIds = matrixIds();
  m.pageIndex = pageIndex;
  m.sourceTableId = sourceTableId;
  m.sourceTableName = sourceTableName;
  m.relationIndicatorColorIndex = relationIndicatorColorIndex;
  m.relationGroupId = relationGroupId;
  m.everChanged = update;
  auto n = static_cast<std::int64_t>(rows.size());
  auto shown = maxNumberOfVisibleRows ? std::min(n, *maxNumberOfVisibleRows) : n;
  m.rowHeight = rect.height() / static_cast<double>(shown + 1);

  std::map<std::string, JsonObject> metadataByCellKey;
  if (!dmDataViewIdField) {
    std::vector<std::optional<std::string>> rowsConfigs;
    std::vector<std::vector<std::optional<std::string>>> cellsConfigs;
    for (const auto& row : rows) {
      rowsConfigs.push_back(generalConfigsToString(row.configs));
      std::vector<std::optional<std::string>> cells;
      for (const auto& cell : row.cells) {
        cells.push_back(generalConfigsToString(cell.configs));
        const CellElement& element = cellIn(cellMap, cell.id);
        if (element.dataViewDetails && element.dataViewDetails->cellKey && element.dataViewDetails->keyPersisted() &&
            element.metadata) {
          metadataByCellKey[*element.dataViewDetails->cellKey] = *element.metadata;
        }
      }
      cellsConfigs.push_back(std::move(cells));
    }
    m.rowsConfigs = std::move(rowsConfigs);
    m.cellsConfigs = std::move(cellsConfigs);
    m.metadataByCellKey = std::move(metadataByCellKey);
    return m;
  }

  std::vector<std::pair<std::string, std::string>> rowConfigs;
  std::map<std::string, std::string> cellConfigs;
  for (const auto& row : rows) {
    if (!row.dataViewRow || row.dataViewRow->transient()) continue;
    for (const auto& cell : row.cells) {
      const CellElement& element = cellIn(cellMap, cell.id);
      const auto& details = element.dataViewDetails;
      if (details && details->cellKey && element.metadata) metadataByCellKey[*details->cellKey] = *element.metadata;
      if (cell.configs) {
        if (!details || !details->cellKey) {
          throw std::logic_error("A styled table cell " + cell.id.toString() + " shows no data-view cell");
        }
        cellConfigs[*details->cellKey] = *generalConfigsToString(cell.configs);
      }
    }
    if (row.configs) {
      std::string rowId = row.dataViewRow->rowId();
      auto found = std::find_if(rowConfigs.begin(), rowConfigs.end(), [&](const auto& p) { return p.first == rowId; });
      if (found != rowConfigs.end()) {
        found->second = *generalConfigsToString(row.configs);
      } else {
        rowConfigs.emplace_back(rowId, *generalConfigsToString(row.configs));
      }
    }
  }
  m.metadataByCellKey = std::move(metadataByCellKey);
  if (!rowConfigs.empty()) m.rowConfigsByDataViewRowId = std::move(rowConfigs);
  if (!cellConfigs.empty()) m.cellConfigsByDataViewCellKey = std::move(cellConfigs);
  if (!rows.empty() && rows.back().dataViewRow && rows.back().dataViewRow->transient()) {
    std::vector<std::optional<std::string>> entry;
    for (const auto& cell : rows.back().cells) entry.push_back(generalConfigsToString(cell.configs));
    m.cellsConfigs = std::vector<std::vector<std::optional<std::string>>>{std::move(entry)};
    m.rowsConfigs = std::vector<std::optional<std::string>>{generalConfigsToString(rows.back().configs)};
  } else {
    m.cellsConfigs = std::vector<std::vector<std::optional<std::string>>>{};
    m.rowsConfigs = std::nullopt;
  }
  return m;
}

// ---- column identity ------------------------------------------------------------------------------------------

std::map<Tsid, Tsid> DataViewColumnIdentity::read(const std::optional<JsonObject>& metadata,
                                                  std::optional<Tsid> tableId) {
  std::map<Tsid, Tsid> out;
  if (!tableId || !metadata) return out;
  auto it = metadata->value.find("dataViewColumnIdentity");
  if (it == metadata->value.end() || !it->is_object()) return out;
  auto table = it->find("tableId");
  if (table == it->end() || !table->is_string() || table->get<std::string>() != tableId->toString()) return out;
  auto ids = it->find("idsByDataViewColumnId");
  if (ids == it->end() || !ids->is_object()) return out;
  for (auto e = ids->begin(); e != ids->end(); ++e) {
    if (!e.value().is_string()) continue;
    auto key = tryParseTsid(e.key());
    auto value = tryParseTsid(e.value().get<std::string>());
    if (key && value) out[*key] = *value;
  }
  return out;
}

JsonObject DataViewColumnIdentity::write(const std::optional<JsonObject>& metadata, const std::map<Tsid, Tsid>& ids,
                                         Tsid tableId) {
  auto merged = read(metadata, tableId);
  for (const auto& [k, v] : ids) merged[k] = v;
  Json byColumn = Json::object();
  for (const auto& [k, v] : merged) byColumn[k.toString()] = v.toString();
  Json copy = metadata ? metadata->value : Json::object();
  copy["dataViewColumnIdentity"] = Json{{"tableId", tableId.toString()}, {"idsByDataViewColumnId", std::move(byColumn)}};
  return JsonObject(std::move(copy));
}

std::optional<std::string> storedTableSizeFault(const persistence::ElementMetadata& metadata, bool overDataView) {
  return metadata.sizeFault(overDataView);
}

}  // namespace veltra::document_manager
