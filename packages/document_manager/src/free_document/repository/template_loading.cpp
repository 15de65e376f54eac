// Loading a stored template or instance into the editor's record, with its data views opened. Repairs (deleting

#include "veltra/document_manager/utils/completed_future.h"
// what can no longer be shown) run in the load's transaction, and only for data views known to be gone: a view
// that merely failed to open fails the load, so a passing fault never destroys content on every device.

#include <algorithm>
#include <set>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"

#include "../../utils/known_value_cells.h"

namespace veltra::document_manager {

namespace {

namespace lds = persistence::data_sources;
using LoadDb = std::shared_ptr<persistence::DatabaseHandle>;
using persistence::FreeDocElement;

const char* kErrorInData = "Error in data.";
const char* kErrorInDataPt = "Erro nos dados.";

const char* kUnreadableElement = "This element could not be read.";
const char* kUnreadableElementPt = "Não foi possível ler este elemento.";

// A stored element that cannot be read (its text past the bound, nested too deeply, its config not an object) is
// set aside: a read-only box in its place says so, its row stays as stored, and the rest of the document opens.
CellElement unreadableElementPlaceholder(const FreeDocElement& row, bool portuguese,
                                         const platform::logging::Logger& log, const std::exception& failure) {
  log.severe("Element " + row.id.toDecimal() + " of container " + row.containerId.toDecimal() +
             " could not be read and is set aside", failure.what());
  GeneralConfigs configs = GeneralConfigs::init();
  configs.quillController = quillInitialConfigs(portuguese ? kUnreadableElementPt : kUnreadableElement);
  configs.readOnly = true;
  CellElement::InitArgs args;
  args.containerId = row.containerId;
  args.id = row.id;
  args.rect = row.rect;
  args.configs = configs;
  args.metadata = JsonObject(Json{{"unreadable", true}});
  return CellElement::init(args);
}

// What one load holds while it runs; the views it opened are closed on failure.
struct LoadState {
  std::map<Tsid, lds::DataViewPtr> openViews;  // by DM data-view id
  std::vector<Tsid> openOrder;
  // The coordinate each data view's reference leads to, read for all of the document's views in two reads; none
  // for a reference or coordinate gone. Absent when those reads failed: each view then looks its own up.
  std::optional<std::map<Tsid, std::optional<Tsid>>> coordinateByReference;
  // An instance's data-view table rows asked for before the tables are built, by table id: the worker reads a
  // later table's rows while an earlier one is built. Each is awaited before the load ends, whatever its outcome.
  std::map<Tsid, Future<std::vector<DataViewRowPtr>>> aheadRows;
};

// Where a data-view table of an instance takes its rows from, and whether its cells take edits.
struct TableAccess {
  bool active = false;
  Tsid tableId;
  bool readOnly = true;
};

struct ColumnNote {
  DataSourceColumnPtr column;
  bool active = true;
  bool unreachable = false;
};

// One data view's rows in an instance, indexed for the bound cells.
struct IndexedRows {
  std::vector<DataViewRowPtr> rows;
  std::map<std::string, std::map<Tsid, DataViewCellPtr>> cellsByRowId;
  DataViewRowPtr newRow;
  // The rows cells were bound to.
  std::vector<DataViewRowPtr> bound;
};

std::map<Tsid, DataSourceColumnPtr> viewColumnsById(const lds::DataView& view) {
  std::map<Tsid, DataSourceColumnPtr> out;
  if (auto base = dynamic_cast<const lds::BaseDataView*>(&view)) {
    for (const auto& c : base->columns()) out.emplace(c->id, c);
    return out;
  }
  for (const auto& c : view.allColumns) {
    if (c) out.emplace(c->id, c);
  }
  return out;
}

std::map<Tsid, DataViewCellPtr> cellsByColumn(const DataViewRowPtr& row) {
  std::map<Tsid, DataViewCellPtr> out;
  for (const auto& cell : row->cells()) {
    if (cell) out.emplace(cell->columnId(), cell);
  }
  return out;
}

ColumnType columnTypeOf(const DataSourceColumnPtr& column) {
  return column ? column->type.columnType : ColumnType::text;
}

// A stored configuration text, none when it does not read as one.
std::optional<GeneralConfigs> storedConfigs(const std::string& text) {
  try {
    return generalConfigsFromString(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The row's cell of that column: the first, as the rows list them.
DataViewCellPtr cellOfColumn(const std::vector<DataViewCellPtr>& cells, Tsid columnId) {
  for (const auto& cell : cells) {
    if (cell && cell->columnId() == columnId) return cell;
  }
  return nullptr;
}

template <class T>
void markOnce(std::vector<T>& marked, const T& id) {
  if (std::find(marked.begin(), marked.end(), id) == marked.end()) marked.push_back(id);
}

}  // namespace

struct TemplateLoading {
  using Sources = std::map<std::string, lds::DataSourcePtr>;

  static ErrorLoadingFile dataError(RepositoryPtr self, std::optional<FreeDocumentArtifactType> type) {
    return ErrorLoadingFile(std::string(self->portuguese_ ? kErrorInDataPt : kErrorInData), type);
  }

  static Future<void> readCoordinates(RepositoryPtr self, LoadState* state,
                                      std::vector<persistence::FreeDocDataView> viewRows) {
    std::vector<Tsid> referenceIds;
    for (const auto& v : viewRows) {
      if (std::find(referenceIds.begin(), referenceIds.end(), v.artifactReferenceId) == referenceIds.end()) {
        referenceIds.push_back(v.artifactReferenceId);
      }
    }
    if (referenceIds.empty()) co_return;
    try {
      auto references = co_await self->references_->getReferences(referenceIds);
      std::vector<Tsid> destinations;
      for (const auto& r : references) destinations.push_back(r.destinationArtifactCoordinateId);
      auto coordinates = co_await self->references_->getArtifactsCoordinatesByIds(destinations);
      std::set<Tsid> known;
      for (const auto& c : coordinates) known.insert(c.id);
      std::map<Tsid, std::optional<Tsid>> found;
      for (Tsid id : referenceIds) found[id] = std::nullopt;
      for (const auto& r : references) {
        if (known.count(r.destinationArtifactCoordinateId)) found[r.id] = r.destinationArtifactCoordinateId;
      }
      state->coordinateByReference = std::move(found);
    } catch (const std::exception& e) {
      self->logger_.info(std::string("Data views looked up one by one: ") + e.what());
    }
  }

  // As the repository's lookup, from the coordinate already read.
  static Future<DataViewLookup> lookUpAt(RepositoryPtr self, const Sources* sources,
                                         persistence::FreeDocDataSource sourceRow, std::optional<Tsid> coordinateId) {
    DataViewLookup result;
    if (!coordinateId) {
      result.outcome = DataViewLookup::Outcome::gone;
      co_return result;
    }
    try {
      auto known = sources->find(sourceRow.sourceName);
      auto source = known == sources->end() ? nullptr : known->second;
      if (!source) source = self->getDataSourceFromDataSourceName(sourceRow.sourceName);
      auto view = co_await source->getDataViewByCoordinateId(*coordinateId, true);
      if (!view) {
        result.outcome = DataViewLookup::Outcome::gone;
        co_return result;
      }
      result.outcome = DataViewLookup::Outcome::opened;
      result.opened = OpenedDataView{source, view};
    } catch (const std::exception& e) {
      self->logger_.severe("getDataView return an error", e.what());
      result.outcome = DataViewLookup::Outcome::failed;
      result.failure = e.what();
    }
    co_return result;
  }

  // The view behind a DM data-view row: opened, or none when it is known gone; any other failure fails the load.
  static Future<lds::DataViewPtr> open(RepositoryPtr self, LoadState* state, Sources* sources,
                                       persistence::FreeDocDataSource sourceRow, persistence::FreeDocDataView viewRow) {
    std::optional<std::optional<Tsid>> coordinate;
    if (state->coordinateByReference) {
      auto known = state->coordinateByReference->find(viewRow.artifactReferenceId);
      if (known != state->coordinateByReference->end()) coordinate = known->second;
    }
    DataViewLookup lookup;
    if (coordinate) {
      lookup = co_await lookUpAt(self, sources, sourceRow, *coordinate);
    } else {
      lookup = co_await self->lookUpDataView(*sources, sourceRow, viewRow);
    }
    if (lookup.outcome == DataViewLookup::Outcome::failed) {
      self->logger_.severe("Data view " + viewRow.id.toDecimal() + " could not be opened: " + lookup.failure);
      throw ErrorLoadingFile();
    }
    if (lookup.outcome == DataViewLookup::Outcome::gone) co_return nullptr;
    state->openViews[viewRow.id] = lookup.opened->dataView;
    state->openOrder.push_back(viewRow.id);
    sources->emplace(sourceRow.sourceName, lookup.opened->dataSource);
    co_return lookup.opened->dataView;
  }

  // None for a table over several of the view's tables that names none of them.
  static Future<std::optional<TableAccess>> accessOf(lds::DataViewPtr view, std::optional<Tsid> sourceTableId,
                                                     DMDataViewMetadata viewMetadata, std::set<Tsid> reachable) {
    auto tables = co_await view->tablesSchema();
    TableAccess access;
    if (tables.size() == 1) {
      access.tableId = tables.front()->id();
    } else {
      if (!sourceTableId) co_return std::nullopt;
      access.tableId = *sourceTableId;
    }
    const auto live = co_await liveTableIdsOf(view);
    access.active = boundTableActive(tables, sourceTableId, reachable, live);
    // A view's one table that a broken relation cut off is still there, and only read.
    const bool cutOff = tables.size() == 1 && !reachable.count(access.tableId);
    access.readOnly = !access.active || cutOff || view->readOnly || viewMetadata.readOnly;
    co_return access;
  }

  // Opens the view of an instance's data-view table, as the table's turn would, and asks for its rows.
  static Future<void> askAhead(RepositoryPtr self, LoadState* state, Sources* sources,
                               std::map<Tsid, std::set<Tsid>>* reachableByView, std::set<Tsid>* goneViews,
                               FreeDocElement tableRow, persistence::FreeDocDataSource sourceRow,
                               persistence::FreeDocDataView viewRow) {
    const Tsid dmViewId = viewRow.id;
    auto view = co_await open(self, state, sources, sourceRow, viewRow);
    if (!view) {
      goneViews->insert(dmViewId);
      co_return;
    }
    auto reachable = co_await view->dataSource()->getTablesIdsReachableFrom(sourceRow.mainTableId);
    std::set<Tsid> reachableSet(reachable.begin(), reachable.end());
    (*reachableByView)[dmViewId] = reachableSet;
    const auto& m = tableRow.metadata;
    if (!m.columnIds) co_return;  // the table's turn fails the load
    const auto viewMetadata = DMDataViewMetadata::fromJson(viewRow.metadata.value);
    auto access = co_await accessOf(view, m.sourceTableId, viewMetadata, std::move(reachableSet));
    if (!access) co_return;
    auto rows = getDataViewRows(view, m.sourceTableId, !access->readOnly);
    state->aheadRows.emplace(tableRow.id, std::move(rows));
  }

  // The load, with the rows asked for ahead awaited on every path: none is still being read once the load ends.
  static Future<TemplateRecord> assembleAll(RepositoryPtr self, LoadDb db, Tsid documentId,
                                            std::shared_ptr<LoadState> state) {
    std::exception_ptr failure;
    std::optional<TemplateRecord> record;
    try {
      record = co_await assemble(self, db, documentId, state);
    } catch (...) {
      failure = std::current_exception();
    }
    for (auto& [id, asked] : state->aheadRows) {
      co_await asked;  // never fails: a failed read is logged and gives no rows
    }
    state->aheadRows.clear();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*record);
  }

  static Future<TemplateRecord> assemble(RepositoryPtr self, LoadDb db, Tsid documentId,
                                         std::shared_ptr<LoadState> state) {
    auto dao = db->accessObject<persistence::FreeDocumentDao>();
    const auto& log = self->logger_;
    auto contents = co_await dao->getDocumentContents(documentId);
    auto& document = contents.document;
    if (!document || document->status == std::optional<std::string>("DELETED")) {
      log.severe(document ? "Template is soft deleted" : "Error: Template not found.");
      throw ErrorLoadingFile(std::string(self->portuguese_ ? "O modelo não foi encontrado." : "The template was not found."),
                             document ? std::optional<FreeDocumentArtifactType>(document->artifactType) : std::nullopt);
    }
    const auto artifactType = document->artifactType;
    const bool instance = artifactType == FreeDocumentArtifactType::instance;
    const auto& root = contents.root;
    if (!root) {
      log.severe("Error: Root not found.");
      throw ErrorLoadingFile(std::nullopt, artifactType);
    }

    TemplateRecord record;
    const auto& containerRows = contents.containers;
    for (const auto& c : containerRows) record.containers.emplace(c.id, ElementContainer::fromPersistence(c));
    log.info("Loading elements from " + std::to_string(containerRows.size()) + " containers for template " +
             documentId.toDecimal());
    std::vector<FreeDocElement> cellRows, tableRows;
    for (auto& e : contents.elements) {
      log.info("Container " + e.containerId.toDecimal() + ": " + std::to_string(e.cells.size()) + " cell elements, " +
               std::to_string(e.tables.size()) + " table elements");
      cellRows.insert(cellRows.end(), std::make_move_iterator(e.cells.begin()), std::make_move_iterator(e.cells.end()));
      tableRows.insert(tableRows.end(), std::make_move_iterator(e.tables.begin()),
                       std::make_move_iterator(e.tables.end()));
    }
    log.info("Total elements loaded: " + std::to_string(cellRows.size()) + " cell elements, " +
             std::to_string(tableRows.size()) + " table elements");

    const auto& sourceRowList = contents.dataSources;
    const auto& viewRowList = contents.dataViews;
    std::map<Tsid, persistence::FreeDocDataSource> sourceRows;
    for (const auto& s : sourceRowList) sourceRows.emplace(s.id, s);
    std::map<Tsid, persistence::FreeDocDataView> viewRows;
    for (const auto& v : viewRowList) viewRows.emplace(v.id, v);
    std::set<Tsid> unclaimed;
    for (const auto& v : viewRowList) unclaimed.insert(v.id);
    for (const auto& unreadable : contents.unreadableElements) {
      FreeDocElement row;
      row.id = unreadable.id;
      row.containerId = unreadable.containerId;
      row.rect = Rect::fromLTWH(0, 0, 200, 40);
      const std::runtime_error failure(unreadable.error);
      // What it shows stays: its data view is still its own.
      if (unreadable.dmDataViewId) unclaimed.erase(*unreadable.dmDataViewId);
      record.topLevelElements[row.id] =
          std::make_shared<const CellElement>(unreadableElementPlaceholder(row, self->portuguese_, log, failure));
      if (unreadable.table) {
        // Its cells go aside with it, never shown loose on the page.
        const std::optional<Tsid> tableId = unreadable.id;
        const std::set<Tsid> named(unreadable.cellIds.begin(), unreadable.cellIds.end());
        std::erase_if(cellRows, [&](const FreeDocElement& cell) {
          return cell.parentElement == tableId || named.count(cell.id) > 0;
        });
      }
    }
    co_await readCoordinates(self, state.get(), viewRowList);

    Sources sources;
    std::vector<Tsid> viewsToDelete, elementsToDelete;
    std::set<Tsid> inUse;
    std::map<Tsid, std::set<Tsid>> reachableByView;

    // An instance's data-view tables have their views opened and their rows asked for, in their order, before any
    // is built. A view that fails to open fails the load at its table's turn, as when each table opened its own.
    std::set<Tsid> goneViews;
    std::map<Tsid, std::exception_ptr> failedViews;
    if (instance) {
      for (const auto& tableRow : tableRows) {
        if (!tableRow.dmDataViewId) continue;
        const Tsid dmViewId = *tableRow.dmDataViewId;
        auto viewRow = viewRows.find(dmViewId);
        auto sourceRow = viewRow == viewRows.end() ? sourceRows.end() : sourceRows.find(viewRow->second.dmDataSourceId);
        if (viewRow == viewRows.end() || sourceRow == sourceRows.end()) continue;
        if (goneViews.count(dmViewId) || state->openViews.count(dmViewId)) continue;  // its first table asked
        std::exception_ptr failed;
        try {
          co_await askAhead(self, state.get(), &sources, &reachableByView, &goneViews, tableRow, sourceRow->second,
                            viewRow->second);
        } catch (...) {
          failed = std::current_exception();
        }
        if (failed) {
          failedViews.emplace(dmViewId, failed);
          break;
        }
      }
    }

    auto removeRows = [&cellRows](const std::function<bool(const FreeDocElement&)>& drop) {
      cellRows.erase(std::remove_if(cellRows.begin(), cellRows.end(), drop), cellRows.end());
    };
    auto dropTable = [&](const FreeDocElement& table, bool viewRowExists) {
      if (viewRowExists) markOnce(viewsToDelete, *table.dmDataViewId);
      markOnce(elementsToDelete, table.id);
      if (table.metadata.columnIds) {
        std::set<Tsid> headers(table.metadata.columnIds->begin(), table.metadata.columnIds->end());
        for (Tsid id : *table.metadata.columnIds) markOnce(elementsToDelete, id);
        removeRows([&headers](const FreeDocElement& r) { return headers.count(r.id) > 0; });
      }
    };

    for (const auto& tableRow : tableRows) {
      const auto& m = tableRow.metadata;
      if (auto fault = storedTableSizeFault(m, tableRow.dmDataViewId.has_value())) {
        // Sizes past the bounds would stall the load: the table is set aside before any of it is built.
        const DocumentJsonError failure("TableElement", "metadata", "of " + tableRow.id.toDecimal() + " " + *fault);
        record.topLevelElements[tableRow.id] =
            std::make_shared<const CellElement>(unreadableElementPlaceholder(tableRow, self->portuguese_, log, failure));
        if (tableRow.dmDataViewId) unclaimed.erase(*tableRow.dmDataViewId);
        // Its cells go aside with it, never shown loose on the page.
        std::set<Tsid> named;
        if (m.matrixIds && !cellRows.empty()) {
          for (const auto& ids : *m.matrixIds) named.insert(ids.begin(), ids.end());
        }
        const Tsid tableId = tableRow.id;
        cellRows.erase(std::remove_if(cellRows.begin(), cellRows.end(),
                                      [&](const FreeDocElement& row) {
                                        return named.count(row.id) || row.parentElement == std::optional<Tsid>(tableId);
                                      }),
                       cellRows.end());
        continue;
      }
      if (!tableRow.dmDataViewId) {
        // Only the rows the table names: a copy of every cell of the document per table would dominate the load.
        std::set<Tsid> named;
        if (m.matrixIds) {
          for (const auto& ids : *m.matrixIds) named.insert(ids.begin(), ids.end());
        }
        // They are taken out of the document's rows, not copied: the table converted holds every one it names (a
        // missing one fails the load), and nothing after it reads them.
        std::map<Tsid, FreeDocElement> byId;
        auto kept = cellRows.begin();
        for (auto row = cellRows.begin(); row != cellRows.end(); ++row) {
          if (named.count(row->id)) {
            byId.try_emplace(row->id, std::move(*row));  // the first of an id, as a copy kept it
          } else {
            if (kept != row) *kept = std::move(*row);
            ++kept;
          }
        }
        cellRows.erase(kept, cellRows.end());
        std::optional<TableElement> converted;
        try {
          converted = convertStaticTableElementFromPersistence(byId, log, tableRow);
        } catch (const DocumentJsonError& e) {
          record.topLevelElements[tableRow.id] =
              std::make_shared<const CellElement>(unreadableElementPlaceholder(tableRow, self->portuguese_, log, e));
          continue;
        }
        auto& table = *converted;
        for (std::size_t i = 0; i < table.cellMap.size(); ++i) {
          record.nestedOrHiddenElements[table.cellMap.keys()[i]] = table.cellMap.values()[i].get();
        }
        record.topLevelElements[tableRow.id] = std::make_shared<const TableElement>(std::move(table));
        continue;
      }
      GeneralConfigs tableConfigs = GeneralConfigs::fromJson(tableRow.config.value);
      const Tsid dmViewId = *tableRow.dmDataViewId;
      unclaimed.erase(dmViewId);
      auto viewRow = viewRows.find(dmViewId);
      auto sourceRow = viewRow == viewRows.end() ? sourceRows.end() : sourceRows.find(viewRow->second.dmDataSourceId);
      if (viewRow == viewRows.end() || sourceRow == sourceRows.end()) {
        dropTable(tableRow, viewRow != viewRows.end());
        continue;
      }
      inUse.insert(dmViewId);
      if (auto failed = failedViews.find(dmViewId); failed != failedViews.end()) std::rethrow_exception(failed->second);
      lds::DataViewPtr view;
      if (auto opened = state->openViews.find(dmViewId); opened != state->openViews.end()) {
        view = opened->second;
      } else if (goneViews.count(dmViewId)) {
        dropTable(tableRow, true);
        continue;
      } else {
        view = co_await open(self, state.get(), &sources, sourceRow->second, viewRow->second);
        if (!view) {
          dropTable(tableRow, true);
          continue;
        }
        auto reachable = co_await view->dataSource()->getTablesIdsReachableFrom(sourceRow->second.mainTableId);
        reachableByView[dmViewId] = std::set<Tsid>(reachable.begin(), reachable.end());
      }
      const auto dmView = convertDMDataViewFromPersistence(viewRow->second);
      const auto reachable = reachableByView[dmViewId];
      if (!instance) {
        if (!m.columnIds) {
          log.severe("table.metadata.columnIds is null");
          throw dataError(self, artifactType);
        }
        TableFromDataViewOptions o;
        o.tableId = tableRow.id;
        std::map<Tsid, double> widths;
        const double tableWidth = tableRow.rect.width();
        if (m.headersProportions) {
          for (const auto& [id, fraction] : *m.headersProportions) widths[id] = fraction * tableWidth;
        } else if (m.headersWidths) {
          for (const auto& [id, w] : *m.headersWidths) widths[id] = w;
        }
        o.headersWidths = widths;
        o.idsColumns = *m.columnIds;
        std::vector<FreeDocElement> columnElements;
        std::set<Tsid> columnSet(m.columnIds->begin(), m.columnIds->end());
        for (const auto& r : cellRows) {
          if (columnSet.count(r.id)) columnElements.push_back(r);
        }
        o.columnElements = columnElements;
        o.tableListing = m.manual.value_or(false) ? TableListing::manual : TableListing::dynamic;
        o.maxNumberOfRows = m.visibleEntriesLength;
        o.configs = tableConfigs;
        o.sourceTableName = m.sourceTableName;
        o.relationIndicatorColorIndex = m.relationIndicatorColorIndex;
        o.relationGroupId = m.relationGroupId;
        o.metadata = m.metadata;
        NewTsid newId = self->newId_;
        auto table = co_await createTableInTemplateFromDataView(tableRow.containerId, view, dmView,
                                                                m.pageIndex.value_or(0), reachable, tableRow.rect,
                                                                newId, newId, m.sourceTableId, o);
        for (std::size_t i = 0; i < table.cellMap.size(); ++i) {
          record.nestedOrHiddenElements[table.cellMap.keys()[i]] = table.cellMap.values()[i].get();
        }
        for (std::size_t i = 0; i < table.headersMap.size(); ++i) {
          record.nestedOrHiddenElements[table.headersMap.keys()[i]] = table.headersMap.values()[i].get();
        }
        const Tsid tableId = tableRow.id;
        removeRows([tableId](const FreeDocElement& r) { return r.parentElement == std::optional<Tsid>(tableId); });
        removeRows([&columnSet](const FreeDocElement& r) { return columnSet.count(r.id) > 0; });
        record.topLevelElements[tableRow.id] = std::make_shared<const TableElement>(std::move(table));
        continue;
      }
      auto table = co_await instanceTable(self, state.get(), tableRow, tableConfigs, view, viewRow->second, reachable,
                                          &cellRows, &record, artifactType);
      record.topLevelElements[tableRow.id] = std::make_shared<const TableElement>(std::move(table));
    }

    // Nothing above writes the root's order: the list read with the root is the stored one.
    const auto& ordered = root->orderedIds.ids;
    std::vector<Tsid> distinct;
    for (Tsid id : ordered) {
      if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    }
    if (distinct.size() != ordered.size()) {
      std::string list;
      for (Tsid id : ordered) list += (list.empty() ? "" : ", ") + id.toDecimal();
      log.warning("Duplicate IDs found in orderedIds. orderedIds: [" + list + "]");
    }
    const std::set<Tsid> onRoot(distinct.begin(), distinct.end());

    // Data views no table claims: those of bound cells and charts, or left over.
    std::map<Tsid, ColumnNote> notedColumns;
    std::map<Tsid, IndexedRows> indexed;
    for (const auto& viewRowEntry : viewRowList) {
      const Tsid dmViewId = viewRowEntry.id;
      if (!unclaimed.count(dmViewId)) continue;
      auto sourceRow = sourceRows.find(viewRowEntry.dmDataSourceId);
      if (sourceRow == sourceRows.end()) {
        if (instance) {
          log.severe("No data source found");
        } else {
          markOnce(viewsToDelete, dmViewId);
        }
        continue;
      }
      auto view = co_await open(self, state.get(), &sources, sourceRow->second, viewRowEntry);
      if (!view) {
        if (instance) {
          log.severe("Get template by ID - Data view not found");
          throw ErrorLoadingFile();
        }
        markOnce(viewsToDelete, dmViewId);
        continue;
      }
      auto source = view->dataSource();
      auto schema = co_await source->getSchemaTables();
      std::map<Tsid, bool> activeByTable;
      std::set<Tsid> live;
      for (const auto& t : schema) {
        if (t) activeByTable[t->id()] = t->isActive();
        if (t && t->isActive()) live.insert(t->id());
      }
      auto reachable = co_await source->getTablesIdsReachableFrom(sourceRow->second.mainTableId);
      std::set<Tsid> reachableSet(reachable.begin(), reachable.end());
      // A view of one table that its data source no longer reaches nor holds reads a table deleted in the data
      // model, as its tables do.
      const auto viewTables = co_await view->tablesSchema();
      const bool oneTableGone = viewTables.size() == 1 && !boundTableActive(viewTables, std::nullopt, reachableSet, live);
      for (const auto& [id, column] : viewColumnsById(*view)) {
        auto active = activeByTable.find(column->tableId);
        if (active == activeByTable.end()) {
          log.severe("No schema table " + column->tableId.toDecimal() + " for column " + id.toDecimal());
          throw ErrorLoadingFile();
        }
        notedColumns[id] = ColumnNote{column, active->second && !oneTableGone, !reachableSet.count(column->tableId)};
      }
      if (instance) {
        // A filter that yields no rows is kept: the document shows none rather than all.
        IndexedRows rows;
        rows.rows = co_await getDataViewRows(view, std::nullopt, false);
        for (const auto& row : rows.rows) rows.cellsByRowId[row->rowId()] = cellsByColumn(row);
        indexed[dmViewId] = std::move(rows);
      }
    }

    std::map<Tsid, std::vector<Tsid>> childrenByParent;
    std::vector<Tsid> parentOrder;
    std::vector<std::pair<Tsid, CellElement>> headerUsers;
    for (const auto& row : cellRows) {
      if (record.nestedOrHiddenElements.count(row.id)) continue;
      if (!row.dmDataViewId) {
        try {
          record.topLevelElements[row.id] =
              std::make_shared<const CellElement>(convertStaticCellElementFromPersistence(row, false, false));
        } catch (const DocumentJsonError& e) {
          record.topLevelElements[row.id] =
              std::make_shared<const CellElement>(unreadableElementPlaceholder(row, self->portuguese_, log, e));
          continue;
        }
        if (row.artifactReferenceId) {
          log.info("Loading cell " + row.id.toDecimal() + " with artifactReferenceId=" +
                   row.artifactReferenceId->toDecimal());
          record.artifactReferences[row.id] = *row.artifactReferenceId;
        }
        continue;
      }
      const Tsid dmViewId = *row.dmDataViewId;
      if (row.metadata.metadata && row.metadata.metadata->value.contains("chart_type")) {
        record.topLevelElements[row.id] =
            std::make_shared<const CellElement>(convertStaticCellElementFromPersistence(row, false, false));
        inUse.insert(dmViewId);
        continue;
      }
      if (!instance && std::find(viewsToDelete.begin(), viewsToDelete.end(), dmViewId) != viewsToDelete.end()) {
        markOnce(elementsToDelete, row.id);
        continue;
      }
      inUse.insert(dmViewId);
      if (row.parentElement) {
        if (!childrenByParent.count(*row.parentElement)) parentOrder.push_back(*row.parentElement);
        childrenByParent[*row.parentElement].push_back(row.id);
      }
      auto viewRow = viewRows.find(dmViewId);
      if (viewRow == viewRows.end()) {
        log.severe("No DM data view " + dmViewId.toDecimal() + " for cell " + row.id.toDecimal());
        throw ErrorLoadingFile();
      }
      const auto viewMetadata = DMDataViewMetadata::fromJson(viewRow->second.metadata.value);
      const bool isHeader = row.metadata.header.value_or(false);
      ColumnNote note;
      if (row.metadata.dataViewColumnId) {
        if (auto found = notedColumns.find(*row.metadata.dataViewColumnId); found != notedColumns.end()) {
          note = found->second;
        }
      }
      auto place = [&](CellElement cell) {
        auto ptr = std::make_shared<const CellElement>(std::move(cell));
        if (onRoot.count(ptr->id)) {
          record.topLevelElements[ptr->id] = ptr;
        } else {
          record.nestedOrHiddenElements[ptr->id] = ptr;
        }
      };
      if (!instance) {
        CellConversionOptions o;
        o.column = note.column;
        o.columnName = note.column ? std::optional<std::string>(note.column->name) : std::nullopt;
        o.activeTable = note.active;
        o.unreachable = note.unreachable;
        auto cell = co_await convertCellElementFromPersistence(row, !isHeader, !isHeader, o);
        if (cell.headerId) headerUsers.emplace_back(*cell.headerId, cell);
        place(std::move(cell));
        continue;
      }
      auto cell = co_await instanceCell(self, row, viewMetadata, note, isHeader, state.get(), &indexed,
                                        artifactType);
      if (cell.second) {
        record.nestedOrHiddenElements[cell.first.id] = std::make_shared<const CellElement>(std::move(cell.first));
      } else {
        place(std::move(cell.first));
      }
    }

    for (Tsid parentId : parentOrder) {
      auto parent = record.topLevelElements.find(parentId);
      auto parentCell = parent == record.topLevelElements.end()
                            ? nullptr
                            : std::dynamic_pointer_cast<const CellElement>(parent->second);
      if (!parentCell) {
        log.severe("The parent " + parentId.toDecimal() + " of grouped cells is no top-level cell");
        throw ErrorLoadingFile();
      }
      std::optional<CellElement> header;
      if (parentCell->headerId) header = findCell(record, *parentCell->headerId);
      auto grouped = groupedCellWithHeaderApplied(childrenByParent[parentId], header, *parentCell,
                                                  [&log] { log.severe("could not find column name"); });
      record.topLevelElements[parentId] = std::make_shared<const CellElement>(std::move(grouped));
    }

    std::map<Tsid, CellElement> lastByHeader;
    for (auto& [headerId, cell] : headerUsers) lastByHeader.insert_or_assign(headerId, cell);
    for (const auto& [headerId, cell] : lastByHeader) {
      auto header = findCell(record, headerId);
      if (!header || !header->overridden || !cell.configs.quillController) continue;
      auto text = extractStoredDeltaPlainText(header->configs.quillController, "header text");
      if (!text) continue;
      GeneralConfigs configs = cell.configs;
      configs.quillController = updateTextInController(*configs.quillController, *text);
      record.topLevelElements[cell.id] = std::make_shared<const CellElement>(cell.copyWith({.configs = configs}));
    }

    for (const auto& v : viewRowList) {
      if (!inUse.count(v.id)) markOnce(viewsToDelete, v.id);
    }
    for (Tsid dmViewId : viewsToDelete) {
      auto opened = state->openViews.find(dmViewId);
      lds::DataViewPtr view = opened == state->openViews.end() ? nullptr : opened->second;
      if (opened != state->openViews.end()) state->openViews.erase(opened);
      auto viewRow = viewRows.find(dmViewId);
      bool deleted = false;
      if (viewRow != viewRows.end()) {
        deleted = co_await self->deleteDMDataView(dmViewId, viewRow->second.artifactReferenceId);
        auto sourceRow = sourceRows.find(viewRow->second.dmDataSourceId);
        if (view && sourceRow != sourceRows.end()) {
          auto source = sources.find(sourceRow->second.sourceName);
          if (source != sources.end()) {
            // Another artifact still over the live view keeps it; this document lets go of it all the same.
            std::optional<std::string> kept;
            try {
              co_await source->second->softDeleteDataView(view->id);
            } catch (const persistence::ArtifactHasReferencesException& e) {
              kept = e.what();
            }
            if (kept) log.warning("Data view " + view->id.toDecimal() + " kept: still referenced", *kept);
          }
        }
        viewRows.erase(viewRow);
      }
      if (view) view->close();
      if (!deleted) log.severe("Could not delete DM data view with id " + dmViewId.toDecimal());
    }
    for (Tsid id : elementsToDelete) {
      bool listed = onRoot.count(id) > 0;
      std::optional<Tsid> fromList = listed ? std::optional<Tsid>(root->id) : std::nullopt;
      bool deleted = co_await self->deleteDocElement(id, listed, fromList);
      if (!deleted) log.severe("Could not doc delete element with id " + id.toDecimal());
    }

    std::vector<persistence::FreeDocDataView> remaining;
    for (const auto& v : viewRowList) {
      if (viewRows.count(v.id)) remaining.push_back(v);
    }
    record.templateDocument = convertTemplateFromPersistence(*document, root->id, remaining, sourceRowList);
    record.rootContainer = ElementContainer::fromPersistence(*root);
    for (Tsid id : state->openOrder) {
      if (auto open = state->openViews.find(id); open != state->openViews.end()) {
        record.dataViewsByDMDataViewId[id] = open->second;
        if (auto rows = indexed.find(id); rows != indexed.end())
          record.pageRows.insert(record.pageRows.end(), rows->second.bound.begin(), rows->second.bound.end());
      }
    }
    co_return record;
  }

  static std::optional<CellElement> findCell(const TemplateRecord& record, Tsid id) {
    if (auto top = record.topLevelElements.find(id); top != record.topLevelElements.end()) {
      if (auto cell = std::dynamic_pointer_cast<const CellElement>(top->second)) return *cell;
    }
    if (auto nested = record.nestedOrHiddenElements.find(id); nested != record.nestedOrHiddenElements.end()) {
      return *nested->second;
    }
    return std::nullopt;
  }

  // A bound cell of an instance over its view's live row; the flag tells a cell that must stay hidden.
  static Future<std::pair<CellElement, bool>> instanceCell(RepositoryPtr self, FreeDocElement row,
                                                           DMDataViewMetadata viewMetadata, ColumnNote note,
                                                           bool isHeader, LoadState* state,
                                                           std::map<Tsid, IndexedRows>* indexed,
                                                           std::optional<FreeDocumentArtifactType> artifactType) {
    const auto& log = self->logger_;
    const Tsid dmViewId = *row.dmDataViewId;
    auto opened = state->openViews.find(dmViewId);
    lds::DataViewPtr view = opened == state->openViews.end() ? nullptr : opened->second;
    IndexedRows* rows = indexed->count(dmViewId) ? &(*indexed)[dmViewId] : nullptr;
    const auto& m = row.metadata;
    const Tsid columnId = m.dataViewColumnId.value_or(Tsid{});
    DataViewCellPtr cell;
    std::optional<bool> keyPersisted;
    if (rows && m.dataViewRowId) {
      auto found = rows->cellsByRowId.find(*m.dataViewRowId);
      if (found != rows->cellsByRowId.end()) {
        auto c = found->second.find(columnId);
        if (c != found->second.end()) cell = c->second;
      }
    }
    if (!cell && !isHeader && rows) {
      DataViewRowPtr chosen;
      if (view && view->filter && !rows->rows.empty()) {
        chosen = rows->rows.front();
      } else if (m.dataViewRowId) {
        for (const auto& r : rows->rows) {
          if (r->rowId() == *m.dataViewRowId) chosen = r;
        }
        if (!chosen) log.info("data view row with id" + *m.dataViewRowId + " not found");
      }
      // A read-only view takes no new row: the cell shows what it holds.
      if (!chosen && view && !view->readOnly) {
        if (!rows->newRow) {
          rows->newRow = co_await view->createTabularRow();
          rows->rows.push_back(rows->newRow);
          rows->cellsByRowId[rows->newRow->rowId()] = cellsByColumn(rows->newRow);
        }
        chosen = rows->newRow;
      }
      if (!chosen) log.severe("data view row not found");
      if (chosen) {
        if (std::find(rows->bound.begin(), rows->bound.end(), chosen) == rows->bound.end()) rows->bound.push_back(chosen);
        keyPersisted = !chosen->transient();
        auto cells = cellsByColumn(chosen);
        if (auto c = cells.find(columnId); c != cells.end()) cell = c->second;
      }
    }
    if (cell && m.dataViewCellKey) {
      auto key = co_await cell->key();
      if (key != *m.dataViewCellKey) {
        // The row stays: the element is still shown, and its key is written again when it is next stored.
        log.severe("key from data view cell = " + key + " does not match with cell data View Cell Key = " +
                   *m.dataViewCellKey + ".");
        keyPersisted = false;
      }
    }
    const bool viewReadOnly = view && view->readOnly;
    if (!cell && !isHeader && !viewReadOnly) {
      if (!view) {
        log.severe("No open data view " + dmViewId.toDecimal() + " for cell " + row.id.toDecimal());
        throw ErrorLoadingFile();
      }
      auto fresh = co_await view->createTabularRow();
      auto cells = cellsByColumn(fresh);
      auto c = cells.find(columnId);
      if (c == cells.end()) {
        log.severe("metadata not available");
        throw ErrorLoadingFile(std::string(self->portuguese_ ? kErrorInDataPt : kErrorInData), artifactType);
      }
      auto column = co_await c->second->columnMetadata();
      CellConversionOptions o;
      o.cell = c->second;
      o.column = column;
      o.columnName = column ? std::optional<std::string>(column->name) : std::nullopt;
      auto converted = co_await convertCellElementFromPersistence(row, false, viewReadOnly || viewMetadata.readOnly, o);
      co_return std::make_pair(std::move(converted), true);
    }
    DataSourceColumnPtr column = note.column;
    if (cell) {
      auto own = co_await cell->columnMetadata();
      if (own) column = own;
    }
    CellConversionOptions o;
    o.cell = cell;
    o.column = column;
    o.columnName = column ? column->name : std::string();
    o.cellKeyPersisted = keyPersisted;
    o.activeTable = note.active;
    o.unreachable = note.unreachable;
    const bool readOnly = isHeader || viewReadOnly || viewMetadata.readOnly;
    auto converted = co_await convertCellElementFromPersistence(row, false, readOnly, o);
    co_return std::make_pair(std::move(converted), false);
  }

  // A data-view table of an instance, built from the view's live rows.
  static Future<TableElement> instanceTable(RepositoryPtr self, LoadState* state, FreeDocElement tableRow,
                                            GeneralConfigs tableConfigs, lds::DataViewPtr view,
                                            persistence::FreeDocDataView viewRow, std::set<Tsid> reachable,
                                            std::vector<FreeDocElement>* cellRows, TemplateRecord* record,
                                            std::optional<FreeDocumentArtifactType> artifactType) {
    const auto& log = self->logger_;
    const auto& m = tableRow.metadata;
    std::map<Tsid, FreeDocElement> own;
    for (const auto& r : *cellRows) {
      if (r.parentElement == std::optional<Tsid>(tableRow.id)) own.emplace(r.id, r);
    }
    const auto columns = viewColumnsById(*view);
    const auto viewMetadata = DMDataViewMetadata::fromJson(viewRow.metadata.value);
    auto access = co_await accessOf(view, m.sourceTableId, viewMetadata, reachable);
    if (!access) {
      log.severe("No source table for table " + tableRow.id.toDecimal() + " over several tables");
      throw ErrorLoadingFile();
    }
    const bool active = access->active;
    const bool isReachable = reachable.count(access->tableId) > 0;
    const bool readOnly = access->readOnly;
    if (!m.columnIds) {
      log.severe("table.metadata.columnIds is null");
      throw ErrorLoadingFile(std::string(self->portuguese_ ? kErrorInDataPt : kErrorInData), artifactType);
    }

    CellMap headers;
    for (Tsid headerId : *m.columnIds) {
      auto found = own.find(headerId);
      if (found == own.end()) {
        // Headers stored with their table carry no parent: found by id among the document's cells.
        for (const auto& r : *cellRows) {
          if (r.id == headerId && r.dmDataViewId == tableRow.dmDataViewId) found = own.emplace(r.id, r).first;
        }
      }
      if (found == own.end()) {
        log.severe("No stored header " + headerId.toDecimal() + " of table " + tableRow.id.toDecimal());
        throw ErrorLoadingFile();
      }
      auto first = std::find_if(cellRows->begin(), cellRows->end(),
                                [headerId](const FreeDocElement& r) { return r.id == headerId; });
      if (first != cellRows->end()) cellRows->erase(first);
      CellConversionOptions o;
      if (found->second.metadata.dataViewColumnId) {
        auto column = columns.find(*found->second.metadata.dataViewColumnId);
        if (column != columns.end()) {
          o.column = column->second;
          o.columnName = column->second->name;
        }
      }
      o.activeTable = active;
      o.unreachable = !isReachable;
      auto header = co_await convertCellElementFromPersistence(found->second, false, readOnly, o);
      auto ptr = std::make_shared<const CellElement>(std::move(header));
      record->nestedOrHiddenElements[headerId] = ptr;
      headers.put(headerId, Shared<CellElement>(ptr));
    }

    std::vector<DataViewRowPtr> rows;
    if (auto ahead = state->aheadRows.find(tableRow.id); ahead != state->aheadRows.end()) {
      auto asked = ahead->second;
      state->aheadRows.erase(ahead);
      rows = co_await asked;
    } else {
      rows = co_await getDataViewRows(view, m.sourceTableId, !readOnly);
    }
    if (m.manual.value_or(false) && m.visibleEntriesLength &&
        *m.visibleEntriesLength < static_cast<std::int64_t>(rows.size())) {
      rows.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, *m.visibleEntriesLength)));
    }
    std::optional<std::map<std::string, std::string>> rowConfigs;
    if (m.rowConfigsByDataViewRowId) {
      rowConfigs.emplace();
      for (const auto& [id, text] : *m.rowConfigsByDataViewRowId) rowConfigs->emplace(id, text);
    }
    std::map<Tsid, Shared<CellElement>> cells;
    std::map<Tsid, GeneralConfigs> cellConfigs;
    std::vector<std::vector<Tsid>> idsPerRow;
    GeneralConfigs tableLook = tableConfigs;
    tableLook.backgroundColor.reset();
    // What every cell of the table shares is set once; the rest for each cell.
    CellFromValueArgs a;
    a.containerId = tableRow.containerId;
    a.dmDataViewId = *tableRow.dmDataViewId;
    a.readOnly = readOnly;
    a.activeTable = active;
    a.logger = &log;
    a.unreachable = !isReachable;
    bool argsHoldTableLook = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& dataRow = rows[r];
      const auto rowCells = dataRow->cells();
      std::optional<GeneralConfigs> rowConfig;
      std::optional<std::string> rowConfigText;
      if (rowConfigs) {
        if (auto found = rowConfigs->find(dataRow->rowId()); found != rowConfigs->end()) rowConfigText = found->second;
      }
      if (!rowConfigText && m.rowsConfigs && !m.rowsConfigs->empty() && m.rowsConfigs->front()) {
        rowConfigText = *m.rowsConfigs->front();
        if (storedConfigs(*rowConfigText)) {
          if (!rowConfigs) rowConfigs.emplace();
          (*rowConfigs)[dataRow->rowId()] = *rowConfigText;
        }
      }
      if (rowConfigText) rowConfig = storedConfigs(*rowConfigText);
      std::vector<Tsid> rowIds;
      rowIds.reserve(headers.size());
      for (std::size_t c = 0; c < headers.size(); ++c) {
        const auto& header = *headers.values()[c];
        std::optional<GeneralConfigs> perCell;
        if (dataRow->transient() && m.cellsConfigs && !m.cellsConfigs->empty() && m.cellsConfigs->front().size() > c &&
            m.cellsConfigs->front()[c]) {
          perCell = storedConfigs(*m.cellsConfigs->front()[c]);
        }
        const Tsid viewColumnId =
            header.dataViewDetails ? header.dataViewDetails->dataViewColumnId : Tsid{};
        const DataViewCellPtr live = cellOfColumn(rowCells, viewColumnId);
        if (!live) {
          log.warning("Cell not found for dataViewColumnId: " + viewColumnId.toDecimal() + " at row " +
                      std::to_string(r) + ", column " + std::to_string(c) +
                      ". Skipping this column as it has no data in the row");
          continue;
        }
        auto keying = live->key();
        std::string key;
        if (!takeIfDone(keying, key)) key = co_await keying;
        if (m.cellConfigsByDataViewCellKey) {
          if (auto found = m.cellConfigsByDataViewCellKey->find(key); found != m.cellConfigsByDataViewCellKey->end()) {
            if (auto parsed = storedConfigs(found->second)) perCell = parsed;
          }
        }
        auto column = columns.find(viewColumnId);
        DataSourceColumnPtr columnPtr = column == columns.end() ? nullptr : column->second;
        const auto multiple = columnPtr ? columnPtr->multipleValues : std::nullopt;
        std::optional<std::vector<Tsid>> grouped;
        if (multiple) {
          CellValue value = live->value();
          std::size_t count = 1;
          if (auto dynamic = std::get_if<DynamicValue>(&value)) {
            if (dynamic->is<persistence::DynamicList>()) {
              count = std::max<std::size_t>(1, dynamic->get<persistence::DynamicList>().size());
            } else if (!dynamic->isNull()) {
              log.severe("cell value is not null nor a list");
              throw ErrorLoadingFile(std::string(self->portuguese_ ? kErrorInDataPt : kErrorInData), artifactType);
            }
          } else if (auto options = std::get_if<std::vector<MultipleOptionEntry>>(&value)) {
            count = std::max<std::size_t>(1, options->size());
          }
          grouped.emplace();
          for (std::size_t i = 0; i < count; ++i) grouped->push_back(newLocalTsid());
        }
        auto drawing = self->newId_();
        Tsid id;
        if (!takeIfDone(drawing, id)) id = co_await drawing;
        auto describing = live->columnMetadata();
        DataSourceColumnPtr cellColumn;
        if (!takeIfDone(describing, cellColumn)) cellColumn = co_await describing;
        a.dataViewCell = live;
        a.dataViewColumnId = viewColumnId;
        a.id = id;
        a.multiValueIndex = multiple;
        a.columnType = columnTypeOf(columnPtr);
        a.maxNumberOfValues = multiple;
        a.metadata.reset();
        if (m.metadataByCellKey) {
          if (auto found = m.metadataByCellKey->find(key); found != m.metadataByCellKey->end()) a.metadata = found->second;
        }
        if (perCell) {
          a.configsToOverride = perCell;
          argsHoldTableLook = false;
        } else if (!argsHoldTableLook) {
          a.configsToOverride = tableLook;
          argsHoldTableLook = true;
        }
        a.groupedIds = std::move(grouped);
        // Made where the table keeps it: a cell moved is a cell copied.
        auto made = std::make_shared<CellElement>();
        fillCellElementFromKnownValue(a, std::move(cellColumn), std::move(key), *made);
        CellElement& cell = *made;
        if (perCell) {
          cell = cell.updateConfigs(ConfigChanges{.backgroundColor = Wrapped<Color>(perCell->backgroundColor),
                                                  .quillController = perCell->quillController,
                                                  .vAlignment = perCell->vAlignment,
                                                  .updateQuillButNotText = true});
          cellConfigs[cell.id] = *perCell;
        } else if (rowConfig) {
          cell = cell.updateConfigs(ConfigChanges{.backgroundColor = Wrapped<Color>(std::nullopt),
                                                  .quillController = rowConfig->quillController,
                                                  .vAlignment = rowConfig->vAlignment,
                                                  .updateQuillButNotText = true});
        }
        rowIds.push_back(cell.id);
        cells.emplace(cell.id, Shared<CellElement>(std::shared_ptr<const CellElement>(std::move(made))));
      }
      idsPerRow.push_back(std::move(rowIds));
    }
    std::optional<ReadOnlyReason> reason;
    if (!active) {
      reason = ReadOnlyReason::missingTable;
    } else if (!isReachable) {
      reason = ReadOnlyReason::missingRelation;
    } else if (view->readOnly || viewMetadata.readOnly) {
      reason = ReadOnlyReason::definedByUser;
    }
    std::vector<std::shared_ptr<DataViewRow>> shownRows(rows.begin(), rows.end());
    auto table = convertDVTableElementFromPersistence(cells, cellConfigs, shownRows, tableRow, headers, log, idsPerRow,
                                                      rowConfigs, reason);
    // The record shares the table's cells: every cell made above is one of its rows'. New ids mostly grow, so
    // each goes in at the end without a search.
    auto& nested = record->nestedOrHiddenElements;
    for (std::size_t i = 0; i < table.cellMap.size(); ++i) {
      nested.insert_or_assign(nested.end(), table.cellMap.keys()[i], table.cellMap.values()[i].get());
    }
    co_return table;
  }

  static Future<TemplateRecord> load(RepositoryPtr self, Tsid documentId) {
    auto state = std::make_shared<LoadState>();
    std::exception_ptr failure;
    try {
      std::function<Future<TemplateRecord>(LoadDb)> body = [self, documentId, state](LoadDb db) {
        return assembleAll(self, db, documentId, state);
      };
      co_return co_await self->executor->transaction<TemplateRecord>(std::move(body));
    } catch (const DocumentManagerException&) {
      failure = std::current_exception();
    } catch (...) {
      self->logger_.severe("Error loading template by id", platform::logging::errorText(std::current_exception()));
      failure = std::make_exception_ptr(ErrorLoadingFile());
    }
    for (auto& [id, view] : state->openViews) {
      if (view) view->close();
    }
    state->openViews.clear();
    std::rethrow_exception(failure);
  }
};

Future<TemplateRecord> FreeDocumentRepository::getTemplateById(Tsid documentId) {
  return TemplateLoading::load(shared_from_this(), documentId);
}

}  // namespace veltra::document_manager
