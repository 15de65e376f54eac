#include "veltra/document_manager/free_document/utils/reconstruct_table.h"

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "veltra/core/shared/models/color.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/models/element_container.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "../../utils/known_value_cells.h"
#include "../models/all_configs.h"

namespace veltra::document_manager {

namespace {

namespace lds = persistence::data_sources;
using platform::async::Future;

std::optional<GeneralConfigs> rtConfigsOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return generalConfigsFromString(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<DataSourceColumnPtr> rtColumnsOf(const lds::DataView& view) {
  if (const auto* base = dynamic_cast<const lds::BaseDataView*>(&view)) return base->columns();
  std::vector<DataSourceColumnPtr> out;
  for (const auto& c : view.allColumns)
    if (c && std::find(view.columnIds.begin(), view.columnIds.end(), c->id) != view.columnIds.end()) out.push_back(c);
  return out;
}

// The cell's stored look, else the table's, taken by the cell in place: each of a table's many cells would be copied.
void rtTakeLook(CellElement& cell, const std::optional<GeneralConfigs>& configs, const GeneralConfigs& table) {
  if (!configs) {
    takeAllConfigs(cell.configs, table, true);
    return;
  }
  cell = cell.updateConfigs(ConfigChanges{.backgroundColor = Wrapped<Color>(configs->backgroundColor),
                                          .quillController = configs->quillController,
                                          .vAlignment = configs->vAlignment,
                                          .updateQuillButNotText = true});
}

// The number of grouped cells a multi-value cell's value asks for.
std::size_t rtValueCount(const CellValue& value) {
  if (const auto* dynamic = std::get_if<DynamicValue>(&value)) {
    if (dynamic->isNull()) return 1;
    if (dynamic->is<persistence::DynamicList>())
      return std::max<std::size_t>(1, dynamic->get<persistence::DynamicList>().size());
    throw std::runtime_error("cell value is not null nor a list");
  }
  if (const auto* options = std::get_if<std::vector<MultipleOptionEntry>>(&value))
    return std::max<std::size_t>(1, options->size());
  throw std::runtime_error("cell value is not null nor a list");
}

// A completed future's value taken at once and moved out (the caller's future is its only holder): a turn of the
// loop, or a copy, for each of a table's many rows, keys and ids would cost more than what it carries.
template <class T>
bool rtTake(Future<T>& f, T& out) {
  if (!f.isCompleted()) return false;
  if (f.hasError()) {
    f.ignore();
    std::rethrow_exception(f.errorPtr());
  }
  out = std::move(f.result());
  return true;
}

struct RtRowParts {
  const TableElement* old = nullptr;
  Tsid dmDataViewId;
  bool readOnly = false;
  std::map<Tsid, Tsid> internalByColumn;  // data-source column id -> table column id
  std::map<const lds::DataViewCell*, CellElement> oldByDataViewCell;
  const std::map<std::string, std::string>* cellConfigsByKey = nullptr;
  NewTsid newLocalId;
  // The old table's rows by their data-view row's id (the last of equal ids), each id read once: a row's id is
  // written out as JSON every time it is asked for.
  std::unordered_map<std::string, const TableElementRow*> oldRowById;
  // Each column's metadata, read for the first row that has the column and kept for the others.
  mutable std::map<Tsid, DataSourceColumnPtr> columnById;
  // The table's look, kept by the cells made on their first read.
  std::shared_ptr<const GeneralConfigs> look;
};

// A cell made for the table, in the order made: of cells of one id the last made is kept. A new cell in the
// table's look is held unmade (`later`) until it is read.
struct RtMadeCell {
  Tsid id;
  std::shared_ptr<CellElement> cell;
  Shared<CellElement> later{};
  bool lazy = false;
  bool kept() const { return cell || lazy; }
  // The cell to change in place: a held one is made now.
  CellElement& editable() {
    if (lazy) {
      cell = std::make_shared<CellElement>(*later);
      later = {};
      lazy = false;
    }
    return *cell;
  }
};

struct RtBuiltRow {
  std::vector<RtMadeCell> cells;
  TableElementRow row;
};

// What makes a cell of a data-view cell's value, its column read.
CellFromValueArgs rtValueArgs(const RtRowParts& p, const DataViewCellPtr& cell, const DataSourceColumnPtr& column, Tsid id,
                              std::optional<std::int64_t> index, std::optional<std::vector<Tsid>> grouped,
                              std::optional<Tsid> parent) {
  CellFromValueArgs a;
  a.dataViewCell = cell;
  a.dataViewColumnId = column->id;
  a.containerId = p.old->containerId;
  a.dmDataViewId = p.dmDataViewId;
  a.id = id;
  a.multiValueIndex = index;
  a.maxNumberOfValues = column->multipleValues;
  a.readOnly = p.readOnly;
  a.columnType = column->type.columnType;
  a.groupedIds = std::move(grouped);
  a.parentCellId = parent;
  return a;
}

// A cell's column: kept when already read; else read once (a wait on the loop, every row would pay it).
Future<DataSourceColumnPtr> rtColumnOf(const RtRowParts& p, DataViewCellPtr cell) {
  if (auto kept = p.columnById.find(cell->columnId()); kept != p.columnById.end()) co_return kept->second;
  auto reading = cell->columnMetadata();
  DataSourceColumnPtr column = co_await reading;
  if (!column) throw std::runtime_error("metadata not available");
  p.columnById.emplace(cell->columnId(), column);
  co_return column;
}

Future<RtBuiltRow> rtBuildRow(const RtRowParts& p, DataViewRowPtr dataRow, const std::string& rowId,
                              std::optional<std::string> rowConfigs) {
  const TableElementRow* oldRow = nullptr;
  if (auto found = p.oldRowById.find(rowId); found != p.oldRowById.end()) oldRow = found->second;
  RtBuiltRow out;
  const auto dvCells = dataRow->cells();
  out.row.cells.reserve(dvCells.size());
  out.cells.reserve(dvCells.size());
  for (const auto& dvCell : dvCells) {
    if (!dvCell) continue;
    const auto internal = p.internalByColumn.find(dvCell->columnId());
    if (internal == p.internalByColumn.end()) continue;  // a column the table does not show
    auto found = p.oldByDataViewCell.find(dvCell.get());
    const CellElement* oldCell = found == p.oldByDataViewCell.end() ? nullptr : &found->second;
    const TableElementCell* oldTableCell = nullptr;
    if (oldCell && oldRow)
      for (const auto& c : oldRow->cells)
        if (c.id == oldCell->id) oldTableCell = &c;
    std::optional<GeneralConfigs> configs = oldTableCell ? oldTableCell->configs : std::nullopt;
    // The cell's key, read once for its stored looks and for a new cell.
    std::optional<std::string> key;
    if (!configs && p.cellConfigsByKey) {
      auto keying = dvCell->key();
      std::string read;
      if (!rtTake(keying, read)) read = co_await std::move(keying);
      key = std::move(read);
      if (auto stored = p.cellConfigsByKey->find(*key); stored != p.cellConfigsByKey->end())
        configs = rtConfigsOf(stored->second);
    }
    // Made where the table keeps it: each of a table's many cells would be moved twice more on its way.
    std::shared_ptr<CellElement> made;
    if (!oldCell) {
      DataSourceColumnPtr column;
      if (auto kept = p.columnById.find(dvCell->columnId()); kept != p.columnById.end()) {
        column = kept->second;
      } else {
        auto reading = rtColumnOf(p, dvCell);
        column = co_await reading;
      }
      std::optional<std::vector<Tsid>> grouped;
      if (column->multipleValues) {
        grouped.emplace();
        const std::size_t values = rtValueCount(dvCell->value());
        for (std::size_t i = 0; i < values; ++i) grouped->push_back(newLocalTsid());
      }
      auto id = p.newLocalId();
      Tsid cellId;
      if (!rtTake(id, cellId)) cellId = co_await std::move(id);
      if (!key) {
        auto keying = dvCell->key();
        std::string read;
        if (!rtTake(keying, read)) read = co_await std::move(keying);
        key = std::move(read);
      }
      if (!configs) {
        // A new cell in the table's look: made when first read, most rows of a long table are not shown.
        out.row.cells.push_back(TableElementCell{cellId, internal->second, grouped, std::nullopt});
        out.cells.push_back({cellId, nullptr,
                             cellFromKnownValueInLookLater(
                                 rtValueArgs(p, dvCell, column, cellId, column->multipleValues, std::move(grouped),
                                             std::nullopt),
                                 column, std::move(*key), p.look),
                             true});
        continue;
      }
      // The cell the asynchronous conversion makes, made here: column and key are known.
      made = std::make_shared<CellElement>();
      fillCellElementFromKnownValue(
          rtValueArgs(p, dvCell, column, cellId, column->multipleValues, std::move(grouped), std::nullopt), column,
          std::move(*key), *made);
    } else {
      made = std::make_shared<CellElement>();
      CellElement& cell = *made;
      auto refreshing = replaceValueByCell(*oldCell, std::string(), dvCell);
      cell = co_await refreshing;
      const auto grouped = cell.groupedCellsIds.value_or(std::vector<Tsid>{});
      for (std::size_t j = 0; j < grouped.size(); ++j) {
        auto madeValue = std::make_shared<CellElement>();
        CellElement& value = *madeValue;
        if (const auto* kept = p.old->cellMap.find(grouped[j])) {
          DataViewCellPtr own = (*kept)->dataViewDetails ? (*kept)->dataViewDetails->dataViewCell : nullptr;
          auto again = replaceValueByCell(**kept, std::string(), own ? own : dvCell);
          value = co_await again;
        } else {
          auto reading = rtColumnOf(p, dvCell);
          const DataSourceColumnPtr column = co_await reading;
          auto building = createCellElementFromValue(
              rtValueArgs(p, dvCell, column, grouped[j], static_cast<std::int64_t>(j), std::nullopt, cell.id));
          value = co_await building;
          if (configs) rtTakeLook(value, configs, p.old->configs);
        }
        out.cells.push_back({value.id, std::move(madeValue)});
      }
    }
    CellElement& cell = *made;
    rtTakeLook(cell, configs, p.old->configs);
    out.row.cells.push_back(TableElementCell{cell.id, internal->second, cell.groupedCellsIds, configs});
    out.cells.push_back({cell.id, std::move(made)});
  }
  out.row.dataViewRow = dataRow;
  out.row.configs = oldRow ? oldRow->configs : rtConfigsOf(rowConfigs);
  co_return out;
}

Future<TableElement> rtTemplate(lds::DataViewPtr view, DMDataView dmView, TableElement old, std::set<Tsid> reachable,
                                std::int64_t visible, NewTsid newPersistenceId, NewTsid newLocalId) {
  TableFromDataViewOptions o;
  o.tableId = old.id;
  o.tableListing = old.listing;
  o.maxNumberOfRows = visible;
  std::map<Tsid, CellElement> headers;
  for (std::size_t i = 0; i < old.headersMap.size(); ++i) headers.emplace(old.headersMap.keys()[i], *old.headersMap.values()[i]);
  o.currentHeaders = std::move(headers);
  std::map<Tsid, double> widths(old.headersWidths.begin(), old.headersWidths.end());
  o.headersWidths = std::move(widths);
  o.readOnly = old.configs.readOnly;
  o.configs = old.configs;
  o.sourceTableName = old.sourceTableName;
  o.relationIndicatorColorIndex = old.relationIndicatorColorIndex;
  o.relationGroupId = old.relationGroupId;
  o.metadata = old.metadata;
  auto building = createTableInTemplateFromDataView(old.containerId, view, dmView, old.pageIndex, reachable, old.rect,
                                                    newPersistenceId, newLocalId, old.sourceTableId, o);
  TableElement built = co_await building;
  co_return built;
}

}  // namespace

Future<TableElement> reconstructTable(lds::DataViewPtr view, DMDataView dmView, Tsid rootTableId, TableElement old,
                                      NewTsid newPersistenceId, NewTsid newLocalId,
                                      FreeDocumentArtifactType artifactType, StoredTableLooks looks) {
  bool readOnly = view->readOnly || DMDataView::fromJson(dmView.toJson()).readOnly();
  if (!old.maxNumberOfVisibleRows) throw std::invalid_argument("reconstructTable: the table has no visible-row count");
  const std::int64_t visible = *old.maxNumberOfVisibleRows;
  auto reaching = view->getTablesIdsReachableFrom(rootTableId);
  const auto reachableList = co_await reaching;
  std::set<Tsid> reachable(reachableList.begin(), reachableList.end());
  // A view of one table other than the main one holds no path to it: its data source's relations do, as a load
  // reads them.
  if (auto source = view->dataSource()) {
    const auto own = co_await view->tablesSchema();
    if (own.size() == 1 && own.front() && !reachable.count(own.front()->id())) {
      const auto fromSource = co_await source->getTablesIdsReachableFrom(rootTableId);
      reachable.insert(fromSource.begin(), fromSource.end());
    }
  }
  if (artifactType != FreeDocumentArtifactType::instance) {
    auto rebuilt = rtTemplate(view, dmView, old, reachable, visible, newPersistenceId, newLocalId);
    TableElement table = co_await rebuilt;
    co_return table;
  }

  // Columns of the view, only those of the table's own source table when the view selects it.
  std::vector<DataSourceColumnPtr> columns = rtColumnsOf(*view);
  if (old.sourceTableId)
    if (const auto* kept = dmView.selectedColumns.find(*old.sourceTableId)) {
      std::vector<DataSourceColumnPtr> own;
      for (const auto& c : columns)
        if (std::find(kept->begin(), kept->end(), c->id) != kept->end()) own.push_back(c);
      columns = std::move(own);
    }
  auto schema = view->tablesSchema();
  const auto tables = co_await schema;
  const auto live = co_await liveTableIdsOf(view);
  const bool active = boundTableActive(tables, old.sourceTableId, reachable, live);
  // A view's one table that a broken relation cut off is still there, and only read.
  const bool cutOff = active && tables.size() == 1 && tables.front() && !reachable.count(tables.front()->id());
  if (!active || cutOff) readOnly = true;

  std::map<Tsid, CellElement> oldHeaderByColumn;
  for (const auto& h : old.headersMap.values())
    if (h->dataViewDetails) oldHeaderByColumn.emplace(h->dataViewDetails->dataViewColumnId, *h);
  CellMap headers;
  std::vector<Tsid> headerOrder;
  RtRowParts parts;
  parts.old = &old;
  parts.dmDataViewId = dmView.id;
  parts.readOnly = readOnly;
  parts.newLocalId = newLocalId;
  parts.look = std::make_shared<const GeneralConfigs>(old.configs);
  for (const auto& column : columns) {
    CellElement header;
    if (auto found = oldHeaderByColumn.find(column->id); found != oldHeaderByColumn.end()) {
      header = found->second;
    } else {
      auto id = newLocalId();
      const Tsid headerId = co_await id;
      GeneralConfigs look = GeneralConfigs::tableCells(false, column->name)
                                .copyWith(Wrapped<Color>(core::withOpacityExt(Color(0xFF1D1B20), 0.08)));
      header = CellElement::init({.containerId = old.containerId,
                                  .id = headerId,
                                  .rect = Rect::fromLTWH(0, 0, 100, 30),
                                  .type = CellType::text,
                                  .configs = look,
                                  .pageIndex = 0});
      header.dataViewDetails = DataViewDetails{
          .dmDataViewId = dmView.id, .dataViewColumnId = column->id, .isHeader = true, .columnMetadata = column};
    }
    if (!active || cutOff) {
      header.readOnlyReason = active ? ReadOnlyReason::missingRelation : ReadOnlyReason::missingTable;
      header.configs.readOnly = true;
    }
    parts.internalByColumn[column->id] = header.id;
    headerOrder.push_back(header.id);
    headers.put(header.id, Shared<CellElement>(std::move(header)));
  }

  for (const auto& c : old.cellMap.values())
    if (c->dataViewDetails && c->dataViewDetails->dataViewCell)
      parts.oldByDataViewCell.emplace(c->dataViewDetails->dataViewCell.get(), *c);
  if (looks.cellConfigsByDataViewCellKey) parts.cellConfigsByKey = &*looks.cellConfigsByDataViewCellKey;

  for (const auto& r : old.rows)
    if (r.dataViewRow) parts.oldRowById[r.dataViewRow->rowId()] = &r;

  auto reading = getDataViewRows(view, old.sourceTableId, !readOnly);
  // Taken, not copied: the future is the rows' last holder.
  const auto read = co_await std::move(reading);
  // The rows read, each with its id, and where rows of each id wait to be taken (in the order read).
  struct Pending {
    DataViewRowPtr row;
    std::string id;
    bool taken = false;
  };
  std::vector<Pending> pending;
  pending.reserve(read.size());
  std::unordered_map<std::string, std::deque<std::size_t>> pendingById;
  // A row's id is written out as JSON each time it is read: it is read only when an old row or a stored look may be
  // found by it (a new table's rows are none of these).
  const bool idsNeeded =
      !parts.oldRowById.empty() || looks.rowConfigsByDataViewRowId || looks.rowIndexByDMDataViewIdByDeletedRowId;
  for (const auto& r : read) {
    pending.push_back({r, r && idsNeeded ? r->rowId() : std::string()});
    if (r && idsNeeded) pendingById[pending.back().id].push_back(pending.size() - 1);
  }
  auto rowConfigsOf = [&looks](const std::string& rowId) -> std::optional<std::string> {
    if (!looks.rowConfigsByDataViewRowId) return std::nullopt;
    auto found = looks.rowConfigsByDataViewRowId->find(rowId);
    return found == looks.rowConfigsByDataViewRowId->end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  const bool manual = old.listing == TableListing::manual;

  std::vector<TableElementRow> rows;
  std::vector<RtMadeCell> made;
  made.reserve(pending.size() * std::max<std::size_t>(1, headerOrder.size()));
  for (const auto& oldRow : old.rows) {
    if (manual && static_cast<std::int64_t>(rows.size()) >= visible) break;
    if (!oldRow.dataViewRow) continue;
    auto waiting = pendingById.find(oldRow.dataViewRow->rowId());
    if (waiting == pendingById.end() || waiting->second.empty()) continue;
    Pending& at = pending[waiting->second.front()];
    waiting->second.pop_front();
    at.taken = true;
    const DataViewRowPtr dataRow = at.row;
    const std::string& rowId = at.id;
    auto building = rtBuildRow(parts, dataRow, rowId, rowConfigsOf(rowId));
    RtBuiltRow built;
    if (!rtTake(building, built)) built = co_await std::move(building);
    rows.push_back(std::move(built.row));
    for (auto& c : built.cells) made.push_back(std::move(c));
  }
  for (const auto& waiting : pending) {
    if (waiting.taken || !waiting.row) continue;
    const DataViewRowPtr& dataRow = waiting.row;
    const std::string& rowId = waiting.id;
    auto building = rtBuildRow(parts, dataRow, rowId, rowConfigsOf(rowId));
    RtBuiltRow built;
    if (!rtTake(building, built)) built = co_await std::move(building);
    std::optional<std::int64_t> index;
    if (looks.rowIndexByDMDataViewIdByDeletedRowId)
      if (auto byView = looks.rowIndexByDMDataViewIdByDeletedRowId->find(rowId);
          byView != looks.rowIndexByDMDataViewIdByDeletedRowId->end())
        if (auto recorded = byView->second.find(dmView.id); recorded != byView->second.end()) index = recorded->second;
    if (index) {
      const auto at = std::clamp<std::int64_t>(*index, 0, static_cast<std::int64_t>(rows.size()));
      rows.insert(rows.begin() + at, std::move(built.row));
    } else {
      rows.push_back(std::move(built.row));
    }
    for (auto& c : built.cells) made.push_back(std::move(c));
  }
  // The cells by id, as the table keeps them: of cells of one id, the last made.
  // New ids come in increasing order, so a fresh table's cells are sorted already; sorting them would still merge.
  const auto byId = [](const RtMadeCell& a, const RtMadeCell& b) { return a.id < b.id; };
  if (!std::is_sorted(made.begin(), made.end(), byId)) std::stable_sort(made.begin(), made.end(), byId);
  {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (i + 1 < made.size() && made[i + 1].id == made[i].id) continue;
      if (kept != i) made[kept] = std::move(made[i]);
      ++kept;
    }
    made.resize(kept);
  }
  auto madeCell = [&made](Tsid id) -> RtMadeCell* {
    auto at = std::lower_bound(made.begin(), made.end(), id, [](const RtMadeCell& c, Tsid key) { return c.id < key; });
    return at != made.end() && at->id == id && at->kept() ? &*at : nullptr;
  };
  if (manual && static_cast<std::int64_t>(rows.size()) > visible) {
    for (std::size_t r = static_cast<std::size_t>(visible); r < rows.size(); ++r)
      for (Tsid id : rows[r].idCellsAndValues())
        if (auto* c = madeCell(id)) *c = RtMadeCell{c->id, nullptr};
    rows.resize(static_cast<std::size_t>(visible));
  }
  if (!rows.empty() && rows.back().dataViewRow && rows.back().dataViewRow->transient()) {
    TableElementRow& last = rows.back();
    const auto* configsList = looks.cellsConfigs && !looks.cellsConfigs->empty() ? &looks.cellsConfigs->front() : nullptr;
    if (configsList) {
      bool any = false;
      for (std::size_t i = 0; i < last.cells.size() && i < configsList->size(); ++i) {
        auto configs = rtConfigsOf((*configsList)[i]);
        if (!configs) continue;
        any = true;
        last.cells[i].configs = configs;
        if (auto* c = madeCell(last.cells[i].id)) takeAllConfigs(c->editable().configs, *configs, false);
      }
      (void)any;
    }
    if (looks.rowsConfigs && !looks.rowsConfigs->empty())
      if (auto configs = rtConfigsOf(looks.rowsConfigs->front())) last.configs = configs;
  }

  // Column order: the old one as far as its columns remain, then the new ones.
  std::vector<Tsid> order;
  for (Tsid id : old.columns)
    if (headers.contains(id)) order.push_back(id);
  for (Tsid id : headerOrder)
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  std::vector<Tsid> distinct = order;
  std::sort(distinct.begin(), distinct.end());
  const bool orderDistinct = std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end();
  for (auto& row : rows) {
    // Rows built in the column order already (all of a fresh table's) keep their cells.
    bool inOrder = orderDistinct && row.cells.size() == order.size();
    for (std::size_t i = 0; inOrder && i < order.size(); ++i) inOrder = row.cells[i].columnId == order[i];
    if (inOrder) continue;
    std::vector<TableElementCell> sorted;
    for (Tsid column : order)
      for (const auto& c : row.cells)
        if (c.columnId == column) sorted.push_back(c);
    row.cells = std::move(sorted);
  }

  const auto shownBefore = std::min<std::int64_t>(static_cast<std::int64_t>(old.rows.size()), visible) + 1;
  const auto shownNow = std::min<std::int64_t>(static_cast<std::int64_t>(rows.size()), visible) + 1;
  const double height = old.rect.height() / static_cast<double>(shownBefore) * static_cast<double>(shownNow);

  TableElement t = old;
  t.rect = Rect::fromLTWH(old.rect.left, old.rect.top, old.rect.width(), height);
  t.configs.readOnly = readOnly;
  t.dmDataViewIdField = dmView.id;
  std::map<Tsid, Tsid> byColumn(parts.internalByColumn.begin(), parts.internalByColumn.end());
  t.dmColumnIdByDataViewColumnId = std::move(byColumn);
  t.headersMap = std::move(headers);
  t.columns = std::move(order);
  t.rows = std::move(rows);
  CellMap cellMap;
  cellMap.reserve(made.size());
  for (auto& c : made) {
    if (c.lazy) cellMap.put(c.id, std::move(c.later));
    else if (c.cell) cellMap.put(c.id, Shared<CellElement>(std::shared_ptr<const CellElement>(std::move(c.cell))));
  }
  t.cellMap = std::move(cellMap);
  if (!active) t.readOnlyReason = ReadOnlyReason::missingTable;
  else if (cutOff) t.readOnlyReason = ReadOnlyReason::missingRelation;
  t.selectedRowIndex.reset();
  t.selectedColumnIndex.reset();
  co_return t;
}

}  // namespace veltra::document_manager
