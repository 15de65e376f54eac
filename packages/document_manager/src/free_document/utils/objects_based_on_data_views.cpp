#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"

#include <algorithm>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"

namespace veltra::document_manager {

namespace ds = persistence::data_sources;

namespace {

CellSize defaultValueSize(const DataSourceColumnPtr& column) {
  if (column && column->type.columnType == ColumnType::artifactCoordinateId) return {300, 150};
  return {200, 40};
}

// The view's columns by id: the selected and virtual ones a base view lists, else every column it knows.
std::map<Tsid, DataSourceColumnPtr> columnsById(const ds::DataView& view) {
  std::map<Tsid, DataSourceColumnPtr> out;
  if (auto base = dynamic_cast<const ds::BaseDataView*>(&view)) {
    for (const auto& c : base->columns()) out.emplace(c->id, c);
    return out;
  }
  for (const auto& c : view.allColumns) {
    if (c) out.emplace(c->id, c);
  }
  return out;
}

}  // namespace

bool boundTableActive(const std::vector<ds::DataSourceTablePtr>& tables, std::optional<Tsid> sourceTableId,
                      const std::set<Tsid>& reachableTableIds, const std::set<Tsid>& liveTableIds) {
  if (tables.size() == 1) {
    const auto& only = tables.front();
    return only && only->isActive() && (reachableTableIds.count(only->id()) > 0 || liveTableIds.count(only->id()) > 0);
  }
  if (!sourceTableId) return false;
  for (const auto& t : tables)
    if (t && t->id() == *sourceTableId) return t->isActive();
  return false;
}

platform::async::Future<std::set<Tsid>> liveTableIdsOf(ds::DataViewPtr view) {
  std::set<Tsid> out;
  auto source = view ? view->dataSource() : nullptr;
  if (!source) co_return out;
  for (const auto& t : co_await source->getSchemaTables())
    if (t && t->isActive()) out.insert(t->id());
  co_return out;
}

platform::async::Future<CellFromColumn> createCellElementFromColumn(DataSourceColumnPtr column, Tsid containerId,
                                                                   Tsid dmDataViewId, NewTsid newPersistenceId,
                                                                   CellType cellType, double y, double x,
                                                                   CellFromColumnOptions o) {
  const CellSize valueDefault = defaultValueSize(column);
  const std::string name = column ? column->name : "";
  Tsid headerId = co_await newPersistenceId();

  const CellSize headerSize = o.headerSizeToOverride.value_or(CellSize{100, 30});
  const double headerLeft = o.headerPosition ? o.headerPosition->dx : x;
  const double headerTop = o.headerPosition ? o.headerPosition->dy : y;
  CellElement header = CellElement::init({.containerId = containerId,
                                          .id = headerId,
                                          .rect = Rect::fromLTWH(headerLeft, headerTop, headerSize.width,
                                                                 headerSize.height),
                                          .type = CellType::text,
                                          .configs = GeneralConfigs::dataRowLabel(name),
                                          .pageIndex = o.headerPageIndex.value_or(o.pageIndex)});
  header.dataViewDetails = DataViewDetails{.dmDataViewId = dmDataViewId,
                                           .dataViewColumnId = column ? column->id : Tsid{},
                                           .isHeader = true,
                                           .columnMetadata = column,
                                           .cellKeyPersisted = o.notTransient};
  if (o.headerConfigsToOverride) header = header.updateAllConfigs(o.headerConfigsToOverride, true);
  if (o.headerOverriddenQuillController) {
    header = header.copyWith({.overridden = true});
    header = header.updateConfigs(ConfigChanges{.quillController = o.headerOverriddenQuillController});
  }

  const double valueTop = o.headerPosition ? y : y + header.rect.height() + 5;
  Tsid valueId = co_await newPersistenceId();
  std::optional<std::string> key;
  if (o.cell) key = co_await o.cell->key();

  std::optional<std::int64_t> multiValueIndex;
  if (o.groupedCellIds) {
    multiValueIndex = column ? column->multipleValues : std::nullopt;
  } else if (column && column->multipleValues) {
    multiValueIndex = o.multivalueIndex.value_or(0);
  }

  const CellSize size = o.size.value_or(valueDefault);
  CellElement value = CellElement::init(
      {.containerId = containerId,
       .id = valueId,
       .rect = Rect::fromLTWH(x, valueTop, size.width, size.height),
       .type = cellType,
       .configs = GeneralConfigs::dvCell(quillInitialConfigs(o.isPresentation ? "" : name), o.cell == nullptr),
       .groupedCellsIds = o.groupedCellIds,
       .pageIndex = o.pageIndex});
  value.dataViewDetails = DataViewDetails{.dmDataViewId = dmDataViewId,
                                          .dataViewColumnId = column ? column->id : Tsid{},
                                          .isHeader = false,
                                          .cellKey = key,
                                          .dataViewCell = o.cell,
                                          .columnMetadata = column,
                                          .multiValueIndex = multiValueIndex,
                                          .cellKeyPersisted = o.notTransient};
  value.headerId = headerId;
  if (o.configsToOverride) value = value.updateAllConfigs(o.configsToOverride, true);

  CellFromColumn out{std::move(value), std::move(header), 0};
  out.updatedNextYPosition = valueTop + out.cellElement.rect.height() + 10;
  co_return out;
}

platform::async::Future<std::vector<CellElement>> createCellElementsInTemplateFromDataView(
    std::vector<DataSourceColumnPtr> columns, Tsid containerId, Tsid dmDataViewId, CellOffset offset,
    NewTsid newPersistenceId, std::int64_t pageIndex) {
  std::vector<CellElement> out;
  double y = offset.dy;
  for (const auto& column : columns) {
    CellFromColumnOptions options;
    options.pageIndex = pageIndex;
    auto pair = co_await createCellElementFromColumn(column, containerId, dmDataViewId, newPersistenceId,
                                                     CellType::text, y, offset.dx, options);
    out.push_back(std::move(pair.cellElement));
    out.push_back(std::move(pair.headerElement));
    y = pair.updatedNextYPosition;
  }
  co_return out;
}

platform::async::Future<TableElement> createTableInTemplateFromDataView(
    Tsid containerId, ds::DataViewPtr dataView, DMDataView dmDataView, std::int64_t pageIndex,
    std::set<Tsid> reachableTableIds, Rect rect, NewTsid newPersistenceId, NewTsid newLocalId,
    std::optional<Tsid> sourceTableId, TableFromDataViewOptions o) {
  const auto known = columnsById(*dataView);
  auto tables = co_await dataView->tablesSchema();
  ds::DataSourceTablePtr governing;
  if (tables.size() == 1) {
    governing = tables.front();
  } else if (sourceTableId) {
    for (const auto& t : tables) {
      if (t && t->id() == *sourceTableId) governing = t;
    }
  }
  const auto live = co_await liveTableIdsOf(dataView);
  const bool active = governing && boundTableActive(tables, sourceTableId, reachableTableIds, live);

  // Column order: stored when the table had one, else the DM data view's selection.
  std::vector<Tsid> order;
  std::map<Tsid, Tsid> elementByColumn;  // data-source column id -> stored element id
  if (!o.idsColumns) {
    for (std::size_t i = 0; i < dmDataView.selectedColumns.size(); ++i) {
      if (sourceTableId && dmDataView.selectedColumns.keys()[i] != *sourceTableId) continue;
      for (Tsid id : dmDataView.selectedColumns.values()[i]) {
        if (known.count(id) && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
      }
    }
  } else {
    std::vector<Tsid> candidates;
    for (const auto& element : o.columnElements.value_or(std::vector<persistence::FreeDocElement>{})) {
      auto column = element.metadata.dataViewColumnId;
      if (!column || !known.count(*column)) continue;
      if (std::find(candidates.begin(), candidates.end(), *column) != candidates.end()) continue;
      candidates.push_back(*column);
      elementByColumn.emplace(*column, element.id);
    }
    for (Tsid internal : *o.idsColumns) {
      for (const auto& [column, element] : elementByColumn) {
        if (element == internal && std::find(order.begin(), order.end(), column) == order.end()) {
          order.push_back(column);
        }
      }
    }
    for (Tsid column : candidates) {
      if (std::find(order.begin(), order.end(), column) == order.end()) order.push_back(column);
    }
  }

  std::map<Tsid, Tsid> binding;  // data-source column id -> header id
  if (o.currentHeaders) {
    for (const auto& [id, header] : *o.currentHeaders) {
      if (header.dataViewDetails) binding[header.dataViewDetails->dataViewColumnId] = id;
    }
  }
  if (o.columnElements) {
    for (const auto& element : *o.columnElements) {
      if (element.metadata.dataViewColumnId) binding[*element.metadata.dataViewColumnId] = element.id;
    }
  }
  std::optional<JsonObject> metadata = o.metadata;
  if (o.tableId) metadata = DataViewColumnIdentity::write(metadata, binding, *o.tableId);
  std::map<Tsid, Tsid> identity = DataViewColumnIdentity::read(metadata, o.tableId);
  for (const auto& [column, header] : binding) identity[column] = header;
  std::set<Tsid> used;
  for (const auto& [column, header] : binding) used.insert(header);

  const std::int64_t shown = o.maxNumberOfRows.value_or(5);
  const std::int64_t built = o.tableListing == TableListing::dynamic ? shown + 1 : shown;

  std::map<Tsid, CellElement> existing;
  if (o.columnElements) {
    for (const auto& element : *o.columnElements) {
      CellConversionOptions options;
      if (o.idsColumns && element.metadata.dataViewColumnId) {
        auto found = known.find(*element.metadata.dataViewColumnId);
        if (found != known.end()) options.column = found->second;
      }
      existing[element.id] = co_await convertCellElementFromPersistence(element, false, false, options);
    }
  }

  DVTableArgs args;
  std::vector<TableElementRow> rows;
  for (std::int64_t r = 1; r <= built; ++r) {
    TableElementRow row;
    for (std::size_t c = 0; c < order.size(); ++c) {
      const Tsid columnId = order[c];
      const auto& column = known.at(columnId);
      if (r == 1) {
        std::optional<Tsid> internal;
        auto candidate = identity.find(columnId);
        if (candidate != identity.end()) {
          auto bound = binding.find(columnId);
          if (bound != binding.end() && bound->second == candidate->second) {
            internal = candidate->second;
          } else if (!used.count(candidate->second)) {
            internal = candidate->second;
            used.insert(*internal);
          }
        }
        if (!internal) {
          internal = co_await newLocalId();
          used.insert(*internal);
        }
        if (o.currentHeaders) {
          auto header = o.currentHeaders->find(*internal);
          if (header != o.currentHeaders->end() && header->second.dataViewDetails &&
              header->second.dataViewDetails->dataViewColumnId == columnId) {
            CellElement refreshed = header->second;
            if (!refreshed.overridden) {
              GeneralConfigs configs = refreshed.configs;
              configs.quillController = configs.quillController
                                            ? updateTextInController(*configs.quillController, column->name)
                                            : quillInitialConfigs(column->name);
              refreshed = refreshed.copyWith({.configs = configs});
            }
            DataViewDetails details = *refreshed.dataViewDetails;
            details.columnMetadata = column;
            refreshed = refreshed.copyWith({.dataViewDetails = details});
            existing[*internal] = refreshed;
          }
        }
        args.columnsByTableColumnId[*internal] = column;
        double width = 300;
        if (o.headersWidths) {
          auto w = o.headersWidths->find(*internal);
          if (w != o.headersWidths->end()) width = w->second;
        }
        args.widths[*internal] = width;
        args.columns.emplace_back(columnId, *internal);
      }
      Tsid cellId = co_await newLocalId();
      args.textByCellId[cellId] = column->name + " - " + std::to_string(r);
      if (column->multipleValues) args.multipleValuesByColumn[args.columns[c].second] = *column->multipleValues;
      row.cells.push_back(TableElementCell{cellId, args.columns[c].second, std::nullopt, std::nullopt});
    }
    rows.push_back(std::move(row));
  }

  bool readOnly = o.readOnly;
  std::optional<ReadOnlyReason> reason;
  const bool reachable = governing && reachableTableIds.count(governing->id());
  if (!active) {
    readOnly = true;
    reason = ReadOnlyReason::missingTable;
  } else if (!reachable) {
    readOnly = true;
    reason = ReadOnlyReason::missingRelation;
  } else if (dmDataView.readOnly()) {
    reason = ReadOnlyReason::definedByUser;
  }

  Tsid tableId = o.tableId ? *o.tableId : co_await newPersistenceId();
  args.containerId = containerId;
  args.dmDataViewId = dmDataView.id;
  if (!existing.empty()) args.headersToKeep = existing;
  args.id = tableId;
  args.listing = o.tableListing.value_or(TableListing::dynamic);
  args.maxRowsShown = shown;
  args.pageIndex = pageIndex;
  args.readOnly = readOnly;
  args.readOnlyReason = reason;
  args.rect = rect;
  args.relationGroupId = o.relationGroupId;
  args.relationIndicatorColorIndex = o.relationIndicatorColorIndex;
  args.rows = std::move(rows);
  args.sourceTableId = sourceTableId;
  args.sourceTableName = o.sourceTableName;
  args.configs = o.configs;
  args.metadata = metadata;
  co_return createDVTableInTemplate(args);
}

platform::async::Future<std::vector<TableElement>> createTablesInTemplateFromDataView(
    Tsid containerId, ds::DataViewPtr dataView, DMDataView dmDataView, std::int64_t pageIndex,
    std::set<Tsid> reachableTableIds, bool readOnly, Rect rect, std::int64_t relationIndicatorColorIndex,
    NewTsid newPersistenceId, NewTsid newLocalId) {
  const auto known = columnsById(*dataView);
  auto schema = co_await dataView->tablesSchema();
  std::map<Tsid, ds::DataSourceTablePtr> tables;
  for (const auto& t : schema)
    if (t) tables.emplace(t->id(), t);
  const Tsid groupId = co_await newPersistenceId();
  const bool grouped = dmDataView.selectedColumns.size() > 1;
  constexpr std::int64_t kRows = 5;

  std::vector<TableElement> out;
  double top = rect.top;
  for (std::size_t e = 0; e < dmDataView.selectedColumns.size(); ++e) {
    const Tsid tableId = dmDataView.selectedColumns.keys()[e];
    std::vector<Tsid> columns;
    for (Tsid id : dmDataView.selectedColumns.values()[e])
      if (known.count(id) && std::find(columns.begin(), columns.end(), id) == columns.end()) columns.push_back(id);
    if (columns.empty()) continue;

    DVTableArgs args;
    for (Tsid columnId : columns) {
      const Tsid internal = co_await newLocalId();
      args.columnsByTableColumnId[internal] = known.at(columnId);
      args.widths[internal] = 300;
      args.columns.emplace_back(columnId, internal);
    }
    for (std::int64_t r = 1; r <= kRows; ++r) {
      TableElementRow row;
      for (const auto& [columnId, internal] : args.columns) {
        const auto& column = known.at(columnId);
        const Tsid cellId = co_await newLocalId();
        args.textByCellId[cellId] = column->name + " - " + std::to_string(r);
        if (column->multipleValues) args.multipleValuesByColumn[internal] = *column->multipleValues;
        row.cells.push_back(TableElementCell{cellId, internal, std::nullopt, std::nullopt});
      }
      args.rows.push_back(std::move(row));
    }
    if (grouped) {
      args.relationGroupId = groupId;
      args.relationIndicatorColorIndex = relationIndicatorColorIndex;
    }
    auto table = tables.find(tableId);
    if (table != tables.end() && !table->second->isActive()) {
      args.readOnly = true;
      args.readOnlyReason = ReadOnlyReason::missingTable;
    } else if (reachableTableIds.count(tableId)) {
      args.readOnly = readOnly;
      if (dmDataView.readOnly()) args.readOnlyReason = ReadOnlyReason::definedByUser;
    } else {
      args.readOnly = true;
      args.readOnlyReason = ReadOnlyReason::missingRelation;
    }
    args.rect = Rect::fromLTWH(rect.left, top, rect.width(), 0);
    args.id = co_await newPersistenceId();
    args.containerId = containerId;
    args.dmDataViewId = dmDataView.id;
    args.listing = TableListing::dynamic;
    args.maxRowsShown = kRows;
    args.pageIndex = pageIndex;
    args.sourceTableId = tableId;
    if (table != tables.end()) args.sourceTableName = table->second->name();
    TableElement built = createDVTableInTemplate(args);
    top += built.rect.height() + 50;
    out.push_back(std::move(built));
  }
  co_return out;
}

}  // namespace veltra::document_manager
