#include "veltra/document_manager/utils/conversion_from_persistence.h"

#include "known_value_cells.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/cell_values.h"

namespace veltra::document_manager {

namespace {

const persistence::ElementMetadata& metadataOf(const persistence::FreeDocElement& row) { return row.metadata; }

GeneralConfigs configsOf(const persistence::FreeDocElement& row) {
  try {
    return GeneralConfigs::fromJson(row.config.value);
  } catch (const DocumentJsonError& e) {
    throw DocumentJsonError("FreeDocElement", "config", std::string("of ") + row.id.toString() + ": " + e.what());
  }
}

std::optional<GeneralConfigs> configsFromText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return generalConfigsFromString(*text);
}

// The parts of a cell's conversion that need no live cell; the text of a bound cell comes after.
CellElement baseCell(const persistence::FreeDocElement& row, bool useColumnNameAsText, bool readOnly,
                     const CellConversionOptions& o, std::optional<std::string> cellKeyFromCell,
                     std::optional<std::string> rowIdFromCell) {
  const auto& m = metadataOf(row);
  GeneralConfigs configs = configsOf(row);
  configs.readOnly = readOnly;
  std::optional<DataViewDetails> details;
  std::optional<CellType> type;
  if (row.dmDataViewId) {
    DataViewDetails d;
    d.dmDataViewId = *row.dmDataViewId;
    if (!m.dataViewColumnId) {
      throw DocumentJsonError("ElementMetadata", "dataViewColumnId", "is missing on bound cell " + row.id.toString());
    }
    d.dataViewColumnId = *m.dataViewColumnId;
    d.isHeader = m.header.value_or(false);
    d.multiValueIndex = m.multivalueIndex;
    d.dataViewCell = o.cell;
    d.columnMetadata = o.column;
    d.cellKey = m.dataViewCellKey ? m.dataViewCellKey : cellKeyFromCell;
    d.cellKeyPersisted = o.cellKeyPersisted ? *o.cellKeyPersisted : m.dataViewCellKey.has_value();
    d.dataViewRowId = std::move(rowIdFromCell);
    details = std::move(d);
    if (!o.cell) {
      if (useColumnNameAsText) {
        if (o.columnName) configs = configs.replaceAllTextInController(*o.columnName);
      } else if (m.header.value_or(false) && !m.overridden.value_or(false) && o.columnName) {
        configs = configs.replaceAllTextInController(*o.columnName);
      }
    }
  }
  if (!type) {
    const auto& free = m.metadata;
    if (free && free->value.value("isFormula", Json(false)) == Json(true)) {
      type = CellType::artifactReference;
    } else if (free && free->value.contains("chart_type")) {
      type = CellType::chart;
    } else if (auto declared = declaredContentTypeFrom(free)) {
      type = declared;
    } else {
      type = CellType::text;
    }
  }
  std::optional<ReadOnlyReason> reason;
  if (o.activeTable && !*o.activeTable) {
    reason = ReadOnlyReason::missingTable;
  } else if (o.column && !o.column->isActive) {
    reason = ReadOnlyReason::missingColumn;
  } else if (o.unreachable.value_or(false)) {
    reason = ReadOnlyReason::missingRelation;
  } else if (readOnly) {
    reason = ReadOnlyReason::definedByUser;
  }
  CellElement c;
  c.id = row.id;
  c.configs = std::move(configs);
  c.rect = row.rect;
  c.containerId = row.containerId;
  c.pageIndex = m.pageIndex.value_or(0);
  c.dataViewDetails = std::move(details);
  c.type = *type;
  c.parentCellId = row.parentElement;
  c.overridden = m.overridden.value_or(false);
  c.headerId = m.headerId;
  c.metadata = m.metadata;
  c.referenceName = m.referenceName;
  c.readOnlyReason = reason;
  return c;
}

}  // namespace

DMDataSource convertDMDataSourceFromPersistence(const persistence::FreeDocDataSource& row) {
  DMDataSource d;
  d.id = row.id;
  d.name = row.name;
  d.tables = row.tablesIds.ids;
  if (std::find(d.tables.begin(), d.tables.end(), row.mainTableId) == d.tables.end()) d.tables.push_back(row.mainTableId);
  d.numberOfTables = static_cast<std::int64_t>(d.tables.size());
  d.sourceName = row.sourceName;
  d.mainTable = row.mainTableId;
  return d;
}

DMDataView convertDMDataViewFromPersistence(const persistence::FreeDocDataView& row) {
  DMDataView v;
  const auto& stored = row.selectedColumnsIds;
  for (std::size_t i = 0; i < stored.tablesList.size(); ++i) {
    auto it = stored.selectedColumns.find(static_cast<std::int64_t>(i));
    if (it == stored.selectedColumns.end()) {
      throw DocumentJsonError("TsidsMap", "selectedColumns", "has no columns for table position " + std::to_string(i));
    }
    v.selectedColumns.put(stored.tablesList[i], it->second);
  }
  v.id = row.id;
  v.artifactReferenceId = row.artifactReferenceId;
  v.dataViewMetadata = DMDataViewMetadata::fromJson(row.metadata.value);
  v.dmDataSourceId = row.dmDataSourceId;
  return v;
}

FreeDocument convertTemplateFromPersistence(const persistence::FreeDocument& row, Tsid rootContainerId,
                                            const std::vector<persistence::FreeDocDataView>& dataViewRows,
                                            const std::vector<persistence::FreeDocDataSource>& dataSourceRows) {
  FreeDocument d;
  for (const auto& s : dataSourceRows) d.dmDataSources.put(s.id, convertDMDataSourceFromPersistence(s));
  for (const auto& v : dataViewRows) d.dmDataViews.put(v.id, convertDMDataViewFromPersistence(v));
  d.id = row.id;
  d.ownerId = row.ownerId;
  d.name = row.name;
  d.format = row.format;
  d.creationDate = row.creationDate;
  d.units = row.units;
  d.artifactType = row.artifactType;
  d.height = static_cast<std::int64_t>(std::trunc(row.size.height));
  d.width = static_cast<std::int64_t>(std::trunc(row.size.width));
  d.logicalPixelsSize = logicalPixels(row.units, formatDpi(row.format), row.size.height, row.size.width);
  d.pagesPortrait = row.pages.portrait;
  d.pagesStructure = row.pages.structure;
  d.locked = row.pages.locked;
  d.rootContainerId = rootContainerId;
  return d;
}

CellElement convertStaticCellElementFromPersistence(const persistence::FreeDocElement& row, bool useColumnNameAsText,
                                                    bool readOnly, const CellConversionOptions& options) {
  CellConversionOptions o = options;
  o.cell = nullptr;
  return baseCell(row, useColumnNameAsText, readOnly, o, std::nullopt, std::nullopt);
}

platform::async::Future<CellElement> convertCellElementFromPersistence(persistence::FreeDocElement row,
                                                                       bool useColumnNameAsText, bool readOnly,
                                                                       CellConversionOptions options) {
  if (!row.dmDataViewId || !options.cell) {
    co_return convertStaticCellElementFromPersistence(row, useColumnNameAsText, readOnly, options);
  }
  std::optional<std::string> key;
  if (!row.metadata.dataViewCellKey) key = co_await options.cell->key();
  auto dataViewRow = options.cell->row();
  std::optional<std::string> rowId = dataViewRow ? std::optional<std::string>(dataViewRow->rowId()) : std::nullopt;
  CellElement cell = baseCell(row, useColumnNameAsText, readOnly, options, key, rowId);
  auto column = co_await options.cell->columnMetadata();
  CellValue value = options.cell->value();
  cell.type = convertColumnTypeFromPersistence(column ? column->type.columnType : ColumnType::dynamic, value);
  std::string text;
  const auto& index = row.metadata.multivalueIndex;
  if (!index) {
    text = stringFromSingleValue(cell.type, singleValueOf(value));
  } else {
    auto item = *index >= 0 ? itemOf(value, static_cast<std::size_t>(*index)) : std::nullopt;
    text = stringFromSingleValue(cell.type, item ? *item : SingleValue(std::monostate{}));
  }
  cell.configs = cell.configs.replaceAllTextInController(text);
  co_return cell;
}

WidthMap tableColumnWidths(const persistence::ElementMetadata& m, const std::vector<Tsid>& columns, Rect rect,
                           Tsid tableId, const platform::logging::Logger& logger, bool reorderStored) {
  const auto& stored = m.headersWidths;
  bool matched = false;
  if (stored) {
    std::set<Tsid> keys, ids(columns.begin(), columns.end());
    for (const auto& [id, w] : *stored) keys.insert(id);
    matched = keys == ids && keys.size() == stored->size();
  }
  if (!matched) logger.severe("Columns ids and ids used for headersWidths mismatched, so headersWidths were reset");
  if (matched) return reorderStored ? widthsInColumnOrder(*stored, columns) : *stored;
  if (!stored && m.headersProportions && !m.headersProportions->empty()) {
    WidthMap migrated;
    for (const auto& [id, p] : *m.headersProportions) migrated.emplace_back(id, p * (rect.right - rect.left));
    logger.info("Migrated headersProportions to headersWidths for table " + tableId.toString());
    return migrated;
  }
  WidthMap out;
  for (auto c : columns) out.emplace_back(c, 300.0);
  return out;
}

TableElement convertStaticTableElementFromPersistence(const std::map<Tsid, persistence::FreeDocElement>& cellRows,
                                                      const platform::logging::Logger& logger,
                                                      const persistence::FreeDocElement& tableRow) {
  const auto& m = tableRow.metadata;
  if (!m.matrixIds) throw DocumentJsonError("ElementMetadata", "matrixIds", "is missing on table " + tableRow.id.toString());
  if (!m.columnIds) throw DocumentJsonError("ElementMetadata", "columnIds", "is missing on table " + tableRow.id.toString());
  // Past the bounds a table would take minutes to build: it is refused before any of it is, whichever path asks.
  if (auto fault = storedTableSizeFault(m, tableRow.dmDataViewId.has_value())) {
    throw DocumentJsonError("TableElement", "metadata", "of " + tableRow.id.toDecimal() + " " + *fault);
  }
  TableElement t;
  // A cell named at several positions is converted once; each position then takes its own settings.
  std::map<Tsid, CellElement> converted;
  for (std::size_t i = 0; i < m.matrixIds->size(); ++i) {
    const auto& ids = (*m.matrixIds)[i];
    TableElementRow row;
    for (std::size_t j = 0; j < ids.size(); ++j) {
      auto found = cellRows.find(ids[j]);
      if (found == cellRows.end()) {
        throw DocumentJsonError("ElementMetadata", "matrixIds", "names cell " + ids[j].toString() + " that has no row");
      }
      std::optional<GeneralConfigs> own;
      if (m.cellsConfigs && i < m.cellsConfigs->size() && j < (*m.cellsConfigs)[i].size()) {
        own = configsFromText((*m.cellsConfigs)[i][j]);
      }
      auto once = converted.find(ids[j]);
      if (once == converted.end()) {
        once = converted.emplace(ids[j], convertStaticCellElementFromPersistence(found->second, false, false)).first;
      }
      CellElement cell = once->second;
      if (own) {
        cell = cell.updateConfigs(ConfigChanges{.backgroundColor = Wrapped<Color>(own->backgroundColor),
                                                .quillController = own->quillController,
                                                .vAlignment = own->vAlignment,
                                                .updateQuillButNotText = true});
      }
      if (j >= m.columnIds->size()) {
        throw DocumentJsonError("ElementMetadata", "columnIds", "has no column for position " + std::to_string(j));
      }
      row.cells.push_back(TableElementCell{cell.id, (*m.columnIds)[j], std::nullopt, own});
      t.cellMap.put(cell.id, Shared<CellElement>(std::move(cell)));
    }
    if (m.rowsConfigs && i < m.rowsConfigs->size()) row.configs = configsFromText((*m.rowsConfigs)[i]);
    t.rows.push_back(std::move(row));
  }
  t.id = tableRow.id;
  t.configs = configsOf(tableRow);
  t.rect = tableRow.rect;
  t.containerId = tableRow.containerId;
  t.pageIndex = m.pageIndex.value_or(0);
  t.columns = *m.columnIds;
  t.headersWidths = tableColumnWidths(m, t.columns, tableRow.rect, tableRow.id, logger, true);
  t.listing = m.manual.value_or(false) ? TableListing::manual : TableListing::dynamic;
  t.metadata = m.metadata;
  return t;
}

platform::async::Future<TableElement> convertTableElementFromPersistence(
    std::map<Tsid, persistence::FreeDocElement> cellRows, const platform::logging::Logger& logger,
    persistence::FreeDocElement tableRow) {
  co_return convertStaticTableElementFromPersistence(cellRows, logger, tableRow);
}

TableElement convertDVTableElementFromPersistence(
    const std::map<Tsid, CellElement>& cells, const std::map<Tsid, GeneralConfigs>& cellConfigs,
    const std::optional<std::vector<std::shared_ptr<DataViewRow>>>& dataViewRows,
    const persistence::FreeDocElement& tableRow, const OrderedMap<Shared<CellElement>>& headersByColumnId,
    const platform::logging::Logger& logger, const std::vector<std::vector<Tsid>>& bodyRowCellIds,
    const std::optional<std::map<std::string, std::string>>& rowConfigsByDataViewRowId,
    std::optional<ReadOnlyReason> readOnlyReason) {
  std::map<Tsid, Shared<CellElement>> shared;
  for (const auto& [id, cell] : cells) shared.emplace_hint(shared.end(), id, Shared<CellElement>(cell));
  return convertDVTableElementFromPersistence(shared, cellConfigs, dataViewRows, tableRow, headersByColumnId, logger,
                                              bodyRowCellIds, rowConfigsByDataViewRowId, readOnlyReason);
}

TableElement convertDVTableElementFromPersistence(
    const std::map<Tsid, Shared<CellElement>>& cells, const std::map<Tsid, GeneralConfigs>& cellConfigs,
    const std::optional<std::vector<std::shared_ptr<DataViewRow>>>& dataViewRows,
    const persistence::FreeDocElement& tableRow, const OrderedMap<Shared<CellElement>>& headersByColumnId,
    const platform::logging::Logger& logger, const std::vector<std::vector<Tsid>>& bodyRowCellIds,
    const std::optional<std::map<std::string, std::string>>& rowConfigsByDataViewRowId,
    std::optional<ReadOnlyReason> readOnlyReason) {
  const auto& m = tableRow.metadata;
  TableElement t;
  t.configs = configsOf(tableRow);
  if (readOnlyReason) t.configs.readOnly = true;
  t.columns = headersByColumnId.keys();
  std::map<Tsid, Tsid> byDataViewColumn;
  for (std::size_t i = 0; i < headersByColumnId.size(); ++i) {
    const auto& header = headersByColumnId.values()[i];
    if (header.get() && header->dataViewDetails) byDataViewColumn[header->dataViewDetails->dataViewColumnId] = t.columns[i];
  }
  if (!bodyRowCellIds.empty()) {
    const auto& first = bodyRowCellIds.front();
    for (std::size_t j = 0; j < first.size() && j < t.columns.size(); ++j) {
      auto found = cells.find(first[j]);
      if (found != cells.end() && found->second->dataViewDetails) {
        byDataViewColumn[found->second->dataViewDetails->dataViewColumnId] = t.columns[j];
      }
    }
  }
  for (std::size_t r = 0; r < bodyRowCellIds.size(); ++r) {
    TableElementRow row;
    for (std::size_t j = 0; j < bodyRowCellIds[r].size(); ++j) {
      Tsid id = bodyRowCellIds[r][j];
      auto found = cells.find(id);
      if (found == cells.end()) throw std::out_of_range("Body cell " + id.toString() + " has no cell element");
      auto own = cellConfigs.find(id);
      const Shared<CellElement>& cell = found->second;
      row.cells.push_back(TableElementCell{id, j < t.columns.size() ? t.columns[j] : Tsid(), cell->groupedCellsIds,
                                           own == cellConfigs.end() ? std::nullopt
                                                                    : std::optional<GeneralConfigs>(own->second)});
      t.cellMap.put(id, cell);
      if (cell->groupedCellsIds) {
        for (Tsid g : *cell->groupedCellsIds) {
          if (auto grouped = cells.find(g); grouped != cells.end()) t.cellMap.put(g, grouped->second);
        }
      }
    }
    if (dataViewRows && r < dataViewRows->size()) {
      row.dataViewRow = (*dataViewRows)[r];
      if (rowConfigsByDataViewRowId && row.dataViewRow) {
        if (auto c = rowConfigsByDataViewRowId->find(row.dataViewRow->rowId()); c != rowConfigsByDataViewRowId->end()) {
          row.configs = generalConfigsFromString(c->second);
        }
      }
    }
    t.rows.push_back(std::move(row));
  }
  t.headersWidths = tableColumnWidths(m, t.columns, tableRow.rect, tableRow.id, logger, false);
  Rect rect = tableRow.rect;
  auto n = static_cast<double>(t.rows.size());
  if (!m.rowHeight) {
    if (!m.visibleEntriesLength) {
      throw DocumentJsonError("ElementMetadata", "visibleEntriesLength", "is missing on table " + tableRow.id.toString());
    }
    auto v = static_cast<double>(*m.visibleEntriesLength);
    if (n < v && !m.everChanged.value_or(false)) {
      rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, (n + 1) * (rect.height() / (v + 1)));
    }
  } else {
    double v = m.visibleEntriesLength ? static_cast<double>(*m.visibleEntriesLength) : n;
    rect = rect.copyWith(std::nullopt, std::nullopt, std::nullopt, (std::min(n, v) + 1) * *m.rowHeight);
  }
  t.id = tableRow.id;
  t.containerId = tableRow.containerId;
  t.headersMap = headersByColumnId;
  t.listing = m.manual.value_or(false) ? TableListing::manual : TableListing::dynamic;
  t.pageIndex = m.pageIndex.value_or(0);
  t.rect = rect;
  t.dmDataViewIdField = tableRow.dmDataViewId;
  t.dmColumnIdByDataViewColumnId = std::move(byDataViewColumn);
  t.metadata = m.metadata;
  t.maxNumberOfVisibleRows = m.visibleEntriesLength.value_or(1);
  t.sourceTableId = m.sourceTableId;
  t.sourceTableName = m.sourceTableName;
  t.relationIndicatorColorIndex = m.relationIndicatorColorIndex;
  t.relationGroupId = m.relationGroupId;
  t.readOnlyReason = readOnlyReason;
  return t;
}

}  // namespace veltra::document_manager
