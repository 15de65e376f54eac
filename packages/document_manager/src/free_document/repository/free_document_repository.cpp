#include "veltra/document_manager/free_document/repository/free_document_repository.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

using persistence::DatabaseHandle;
using persistence::FreeDocumentDao;
using Db = std::shared_ptr<DatabaseHandle>;
using Dao = std::shared_ptr<FreeDocumentDao>;
namespace ds = persistence::data_sources;

namespace {

const char* kRootNotFound = "Error: Root not found.";

ds::DataSourcePtr existingOrNull(const std::map<std::string, ds::DataSourcePtr>& sources, const std::string& name) {
  auto found = sources.find(name);
  return found == sources.end() ? nullptr : found->second;
}

persistence::NewDocElement cellRow(const CellElement& cell, std::optional<Tsid> parentId) {
  persistence::NewDocElement row;
  row.id = cell.id;
  row.type = persistence::ElementType::cell;
  row.config = JsonObject(cell.configs.toJson());
  row.containerId = cell.containerId;
  row.rect = cell.rect;
  row.dmDataViewId = cell.dataViewDetails ? std::optional<Tsid>(cell.dataViewDetails->dmDataViewId) : std::nullopt;
  row.metadata = cell.metadataToPersistence();
  row.parentElement = cell.parentCellId ? cell.parentCellId : parentId;
  if (cell.reference) row.artifactReferenceId = cell.reference->id;
  return row;
}

persistence::CellElementValues cellValues(Tsid id, const CellElement& cell) {
  persistence::CellElementValues v;
  v.id = id;
  v.config = JsonObject(cell.configs.toJson());
  v.containerId = cell.containerId;
  v.rect = cell.rect;
  v.dmDataViewId = cell.dataViewDetails ? std::optional<Tsid>(cell.dataViewDetails->dmDataViewId) : std::nullopt;
  v.metadata = cell.metadataToPersistence();
  v.parentElement = cell.parentCellId;
  // A bound cell's reference is the data view's, kept as stored.
  if (!cell.dataViewDetails && cell.reference) v.artifactReferenceId = cell.reference->id;
  return v;
}

std::vector<std::pair<Tsid, CellElement>> cellsOf(const CellMap& map) {
  std::vector<std::pair<Tsid, CellElement>> out;
  for (std::size_t i = 0; i < map.size(); ++i) out.emplace_back(map.keys()[i], *map.values()[i]);
  return out;
}

persistence::DataViewValues dataViewValues(const DMDataView& view, Tsid documentId, Tsid dmDataSourceId) {
  persistence::DataViewValues v;
  v.id = view.id;
  v.documentId = documentId;
  v.dmDataSourceId = dmDataSourceId;
  v.artifactReferenceId = view.artifactReferenceId;
  v.metadata = JsonObject(view.metadata());
  std::int64_t position = 0;
  for (std::size_t i = 0; i < view.selectedColumns.size(); ++i) {
    v.tablesList.push_back(view.selectedColumns.keys()[i]);
    v.selectedColumns.emplace(position++, view.selectedColumns.values()[i]);
  }
  return v;
}

persistence::DataSourceValues dataSourceValues(const DMDataSource& source, Tsid documentId,
                                               std::vector<Tsid> tables) {
  return persistence::DataSourceValues{documentId, source.id, source.mainTable, source.name, source.sourceName,
                                       std::move(tables)};
}

std::map<Tsid, DocumentCreation> creationsOf(const std::vector<persistence::DocumentCreationMetadata>& rows) {
  std::map<Tsid, DocumentCreation> out;
  for (const auto& r : rows) out.emplace(r.id, DocumentCreation{r.creationDate, r.name});
  return out;
}

// An optional sign, then "0x" for hexadecimal or decimal digits: a leading zero is still decimal ("Plan 08" is 8).
std::optional<std::int64_t> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t digits = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const bool hexadecimal =
      text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X');
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, hexadecimal ? 16 : 10);
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

std::string trimmed(const std::string& text) {
  auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

std::int64_t nextTemplateNumber(const std::vector<std::string>& names, const std::string& prefix,
                                const std::optional<std::string>& suffix) {
  if (names.empty()) return 1;
  std::int64_t highest = 0;
  for (const auto& name : names) {
    std::size_t start = std::min(prefix.size() + 1, name.size());
    std::size_t end = name.size();
    if (suffix) {
      auto at = name.find(*suffix, start);
      if (at != std::string::npos) end = at;
    }
    auto number = parseNumber(trimmed(name.substr(start, end - start))).value_or(1);
    highest = std::max(highest, number);
  }
  return highest + 1;
}

CellElement groupedCellWithHeaderApplied(std::vector<Tsid> groupedIds, const std::optional<CellElement>& header,
                                         const CellElement& grouped, const std::function<void()>& onNoColumnName) {
  CellElement copy = grouped.copyWith({.groupedCellsIds = std::move(groupedIds)});
  if (!copy.configs.quillController) return copy;
  std::optional<std::string> text;
  if (header && header->overridden) {
    text = extractStoredDeltaPlainText(header->configs.quillController, "grouped cell header");
  } else if (header && header->dataViewDetails && header->dataViewDetails->columnMetadata) {
    text = header->dataViewDetails->columnMetadata->name;
  }
  if (!header || (!header->overridden && !text)) {
    if (onNoColumnName) onNoColumnName();
    return copy;
  }
  if (!text) return copy;
  GeneralConfigs configs = copy.configs;
  configs.quillController = updateTextInController(*configs.quillController, *text);
  return copy.copyWith({.configs = configs});
}

// The bodies of the repository's operations, each one coroutine over the handle or the access object.
struct RepositorySteps {
  static Future<std::optional<FreeDocument>> setupDocument(RepositoryPtr self, Db db, Tsid id) {
    auto dao = db->accessObject<FreeDocumentDao>();
    auto row = co_await dao->getDocumentById(id);
    if (row && row->status == std::optional<std::string>("DELETED")) {
      self->logger_.severe("Template soft deleted.");
      co_return std::nullopt;
    }
    if (!row) {
      self->logger_.severe("Error: Template not found.");
      throw ErrorLoadingFile(self->portuguese_ ? "O modelo não foi encontrado." : "The template was not found.");
    }
    auto root = co_await dao->getRootContainerByDocumentId(id);
    if (!root) {
      self->logger_.severe(kRootNotFound);
      throw ErrorLoadingFile(std::nullopt, row->artifactType);
    }
    auto views = co_await dao->getDataViewByDocumentId(id);
    auto sources = co_await dao->getDataSourceByDocumentId(id);
    co_return convertTemplateFromPersistence(*row, root->id, views, sources);
  }

  static Future<std::optional<FreeDocument>> guardedSetupDocument(RepositoryPtr self, Tsid id) {
    try {
      std::function<Future<std::optional<FreeDocument>>(Db)> body = [self, id](Db db) {
        return setupDocument(self, db, id);
      };
      co_return co_await self->executor->transaction<std::optional<FreeDocument>>(std::move(body));
    } catch (const DocumentManagerException&) {
      throw;
    } catch (const std::exception&) {
      throw ErrorLoadingFile();
    }
  }

  static Future<std::optional<OpenedDataView>> openDataView(RepositoryPtr self, Tsid coordinateId,
                                                            persistence::FreeDocDataSource row,
                                                            ds::DataSourcePtr existent, bool watch) {
    try {
      auto source = existent ? existent : self->getDataSourceFromDataSourceName(row.sourceName);
      auto view = co_await source->getDataViewByCoordinateId(coordinateId, watch);
      if (!view) {
        self->logger_.severe("Method getDataViewByCoordinateId applied to data source returned null");
        co_return std::nullopt;
      }
      co_return OpenedDataView{source, view};
    } catch (const std::exception& e) {
      self->logger_.severe(std::string("getDataView return an error: ") + e.what());
      co_return std::nullopt;
    }
  }

  static Future<std::optional<OpenedDataView>> openFromDMDataView(RepositoryPtr self,
                                                                  std::map<std::string, ds::DataSourcePtr> sources,
                                                                  persistence::FreeDocDataSource sourceRow,
                                                                  persistence::FreeDocDataView viewRow) {
    Tsid coordinate = co_await self->getDestinationCoordinateIdFromArtifactReferenceId(viewRow.artifactReferenceId);
    co_return co_await self->getDataView(coordinate, sourceRow, existingOrNull(sources, sourceRow.sourceName));
  }

  static Future<DataViewLookup> lookUp(RepositoryPtr self, std::map<std::string, ds::DataSourcePtr> sources,
                                       persistence::FreeDocDataSource sourceRow,
                                       persistence::FreeDocDataView viewRow) {
    DataViewLookup result;
    try {
      auto reference = co_await self->references_->getArtifactReferenceById(viewRow.artifactReferenceId);
      if (!reference) {
        result.outcome = DataViewLookup::Outcome::gone;
        co_return result;
      }
      auto coordinate = co_await self->references_->getArtifactCoordinateById(reference->destinationArtifactCoordinateId);
      if (!coordinate) {
        result.outcome = DataViewLookup::Outcome::gone;
        co_return result;
      }
      auto source = existingOrNull(sources, sourceRow.sourceName);
      if (!source) source = self->getDataSourceFromDataSourceName(sourceRow.sourceName);
      auto view = co_await source->getDataViewByCoordinateId(coordinate->id, true);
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

  static Future<Tsid> destinationOf(RepositoryPtr self, Tsid referenceId) {
    // Built apart: an initialiser list inside a co_await expression trips the compiler.
    std::vector<Tsid> ids{referenceId};
    auto references = co_await self->references_->getReferences(ids);
    if (references.size() != 1) {
      self->logger_.warning("Found 0 or more than one references for reference id:" + referenceId.toDecimal());
    }
    if (references.empty()) throw std::out_of_range("No element");
    co_return references.front().destinationArtifactCoordinateId;
  }

  static Future<std::optional<Tsid>> sourceTemplateOf(RepositoryPtr self, Tsid id) {
    auto row = co_await self->read<std::optional<persistence::FreeDocument>>(
        [id](Dao dao) { return dao->getDocumentById(id); });
    if (!row || !row->originDocumentReferenceId) co_return std::nullopt;
    auto reference = co_await self->references_->getArtifactReferenceById(*row->originDocumentReferenceId);
    if (!reference) co_return std::nullopt;
    auto coordinate = co_await self->references_->getArtifactCoordinateById(reference->destinationArtifactCoordinateId);
    if (!coordinate) co_return std::nullopt;
    co_return coordinate->artifactId;
  }

  // The view behind a DM data-view row, opened without watching; fails when anything is missing.
  static Future<OpenedDataView> openRequired(RepositoryPtr self, Tsid dmDataViewId) {
    auto viewRow = co_await self->getFreeDocDataViewById(dmDataViewId);
    if (!viewRow) throw std::out_of_range("No DM data view " + dmDataViewId.toDecimal());
    auto sourceRow = co_await self->getFreeDocDataSourceById(viewRow->dmDataSourceId);
    if (!sourceRow) throw std::out_of_range("No DM data source " + viewRow->dmDataSourceId.toDecimal());
    Tsid coordinate = co_await self->getDestinationCoordinateIdFromArtifactReferenceId(viewRow->artifactReferenceId);
    auto opened = co_await self->getDataView(coordinate, *sourceRow, nullptr, false);
    if (!opened) throw std::out_of_range("The data view of DM data view " + dmDataViewId.toDecimal() + " did not open");
    co_return *opened;
  }

  static std::vector<ds::DataSourceColumnPtr> selectedColumns(const ds::DataView& view) {
    std::vector<ds::DataSourceColumnPtr> out;
    for (Tsid id : view.columnIds) {
      auto found = std::find_if(view.allColumns.begin(), view.allColumns.end(),
                                [id](const ds::DataSourceColumnPtr& c) { return c && c->id == id; });
      if (found != view.allColumns.end()) out.push_back(*found);
    }
    return out;
  }

  static Future<std::map<Tsid, Tsid>> columnMapping(RepositoryPtr self, Tsid sourceId, Tsid targetId) {
    std::vector<ds::DataViewPtr> opened;
    std::exception_ptr failure;
    std::map<Tsid, Tsid> mapping;
    try {
      auto source = co_await openRequired(self, sourceId);
      opened.push_back(source.dataView);
      auto target = co_await openRequired(self, targetId);
      opened.push_back(target.dataView);
      auto targetColumns = selectedColumns(*target.dataView);
      for (const auto& column : selectedColumns(*source.dataView)) {
        auto found = std::find_if(targetColumns.begin(), targetColumns.end(), [&](const ds::DataSourceColumnPtr& c) {
          return c->name == column->name && c->tableId == column->tableId;
        });
        if (found == targetColumns.end()) throw std::out_of_range("No column \"" + column->name + "\" in the target");
        mapping.emplace(column->id, (*found)->id);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    for (auto& view : opened) view->close();
    if (failure) std::rethrow_exception(failure);
    co_return mapping;
  }

  static Future<std::optional<FormulaWarningLayout>> formulaWarningLayout(RepositoryPtr self,
                                                                          Tsid documentId) {
    auto document = co_await self->getActiveFreeDocumentForSetupById(documentId);
    if (!document) co_return std::nullopt;
    // Read as a load reads it: an element that cannot be read is set aside and the rest is still looked through,
    // as the document itself opens without it.
    auto contents = co_await self->read<persistence::FreeDocumentContents>(
        [documentId](Dao dao) { return dao->getDocumentContents(documentId); });
    const auto& containers = contents.containers;
    auto setAside = [&self, documentId](Tsid id, const std::string& why) {
      self->logger_.warning("Formula warnings of document " + documentId.toDecimal() + " read without element " +
                            id.toDecimal() + ": " + why);
    };
    std::map<Tsid, persistence::FreeDocElement> cellRows;
    std::vector<Tsid> cellOrder;  // first-seen order; a later row of an id replaces the earlier
    std::vector<persistence::FreeDocElement> tableRows;
    for (auto& elements : contents.elements) {
      for (auto& row : elements.cells) {
        if (!cellRows.count(row.id)) cellOrder.push_back(row.id);
        cellRows[row.id] = std::move(row);
      }
      tableRows.insert(tableRows.end(), elements.tables.begin(), elements.tables.end());
    }
    for (const auto& unreadable : contents.unreadableElements) {
      setAside(unreadable.id, unreadable.error);
      for (Tsid cell : unreadable.cellIds) cellRows.erase(cell);
      if (unreadable.table)
        std::erase_if(cellRows, [&](const auto& entry) { return entry.second.parentElement == unreadable.id; });
    }

    FormulaWarningLayout layout;
    for (const auto& tableRow : tableRows) {
      if (auto fault = storedTableSizeFault(tableRow.metadata, tableRow.dmDataViewId.has_value())) {
        setAside(tableRow.id, *fault);
        if (tableRow.metadata.matrixIds)
          for (const auto& ids : *tableRow.metadata.matrixIds)
            for (Tsid id : ids) cellRows.erase(id);
        std::erase_if(cellRows, [&](const auto& entry) { return entry.second.parentElement == tableRow.id; });
        continue;
      }
      if (!tableRow.dmDataViewId) {
        std::optional<TableElement> converted;
        try {
          converted = convertStaticTableElementFromPersistence(cellRows, self->logger_, tableRow);
        } catch (const DocumentJsonError& e) {
          setAside(tableRow.id, e.what());
          continue;
        }
        auto& table = *converted;
        for (std::size_t i = 0; i < table.cellMap.size(); ++i) {
          layout.nestedOrHiddenElements[table.cellMap.keys()[i]] = table.cellMap.values()[i].get();
          cellRows.erase(table.cellMap.keys()[i]);
        }
        layout.topLevelElements[tableRow.id] = std::make_shared<const TableElement>(std::move(table));
        continue;
      }
      CellMap headers;
      bool readable = true;
      for (Tsid id : tableRow.metadata.columnIds.value_or(std::vector<Tsid>{})) {
        auto found = cellRows.find(id);
        if (found == cellRows.end()) continue;
        try {
          auto header = std::make_shared<const CellElement>(
              convertStaticCellElementFromPersistence(found->second, false, true));
          layout.nestedOrHiddenElements[id] = header;
          headers.put(id, Shared<CellElement>(header));
        } catch (const DocumentJsonError& e) {
          setAside(id, e.what());
        }
        cellRows.erase(found);
      }
      std::optional<TableElement> table;
      try {
        table = convertDVTableElementFromPersistence({}, {}, std::nullopt, tableRow, headers, self->logger_, {},
                                                     std::nullopt);
      } catch (const DocumentJsonError& e) {
        setAside(tableRow.id, e.what());
        readable = false;
      }
      if (readable) layout.topLevelElements[tableRow.id] = std::make_shared<const TableElement>(std::move(*table));
    }
    for (Tsid id : cellOrder) {
      auto found = cellRows.find(id);
      if (found == cellRows.end()) continue;
      const auto& row = found->second;
      try {
        layout.topLevelElements[id] =
            std::make_shared<const CellElement>(convertStaticCellElementFromPersistence(row, false, false));
      } catch (const DocumentJsonError& e) {
        setAside(id, e.what());
        continue;
      }
      if (!row.dmDataViewId && row.artifactReferenceId) layout.artifactReferences[id] = *row.artifactReferenceId;
    }
    for (const auto& container : containers) {
      layout.containers.emplace(container.id, ElementContainer::fromPersistence(container));
    }
    Tsid rootId = document->rootContainerId;
    auto ordered = co_await self->read<std::optional<std::vector<Tsid>>>(
        [rootId](Dao dao) { return dao->getOrderedListByContainerId(rootId); });
    layout.orderedIds = ordered.value_or(std::vector<Tsid>{});
    layout.rootId = rootId;
    layout.templateDocument = std::move(*document);
    co_return layout;
  }

  static Future<std::optional<Tsid>> createTemplate(RepositoryPtr self, FreeDocument document,
                                                    ElementContainer root, std::optional<Tsid> id,
                                                    std::optional<Tsid> originTemplateId) {
    Tsid documentId = id.value_or(document.id);
    if (!document.name || !document.format || !document.width || !document.height || !document.units) {
      throw std::invalid_argument("A document needs a name, a format, a width, a height and units to be stored");
    }
    if (!self->mainLocator_) throw platform::locator::LocatorStateError("No main locator for the current user");
    persistence::NewFreeDocument row;
    row.id = documentId;
    row.name = *document.name;
    row.format = *document.format;
    row.units = *document.units;
    row.size = persistence::Size{static_cast<double>(*document.width), static_cast<double>(*document.height)};
    row.pages = persistence::Pages{document.pagesPortrait, document.pagesStructure, document.locked};
    row.artifactType = document.artifactType;
    row.originTemplateId = originTemplateId;
    row.ownerId = *self->mainLocator_->get<Tsid>("currentUserId");
    std::vector<persistence::ArtifactCoordinateDto> coordinates;
    coordinates.emplace_back(documentId, "document_manager",
                             document.artifactType == FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType
                                                                                         : kFreeTemplateArtifactType,
                             "/");
    std::function<Future<persistence::FreeDocument>(Db)> insertRow = [row](Db db) {
      return db->accessObject<FreeDocumentDao>()->insertDocument(row);
    };
    std::function<Future<void>(Db)> insertRoot = [documentId, root](Db db) {
      return db->accessObject<FreeDocumentDao>()
          ->insertRootContainer(documentId, root.id, root.type)
          .then([](persistence::FreeDocContainer) {});
    };
    auto stored = co_await self->insertWithArtifact<persistence::ArtifactCoordinateDto, persistence::FreeDocument>(
        coordinates, insertRow, insertRoot, false);
    co_return stored.id;
  }

  static Future<std::optional<Tsid>> createCell(Dao dao, CellElement cell, bool addToList,
                                                std::optional<Tsid> parentId) {
    std::vector<Tsid> ids{cell.id};
    if (addToList && !co_await dao->addToOrRemoveFromOrderedList(cell.containerId, true, ids)) co_return std::nullopt;
    auto row = co_await dao->insertDocElement(cellRow(cell, parentId));
    co_return row.id;
  }

  static Future<std::optional<Tsid>> createTable(Dao dao, TableElement table) {
    std::vector<Tsid> ids{table.id};
    if (!co_await dao->addToOrRemoveFromOrderedList(table.containerId, true, ids)) co_return std::nullopt;
    persistence::NewDocElement row;
    row.id = table.id;
    row.type = persistence::ElementType::table;
    row.config = JsonObject(table.configs.toJson());
    row.containerId = table.containerId;
    row.rect = table.rect;
    row.dmDataViewId = table.dmDataViewIdField;
    row.metadata = table.metadataToPersistence(false);
    auto stored = co_await dao->insertDocElement(row);
    for (const auto& header : table.headersMap.values()) co_await dao->insertDocElement(cellRow(*header, std::nullopt));
    if (!table.dmDataViewIdField) {
      for (const auto& cell : table.cellMap.values()) co_await dao->insertDocElement(cellRow(*cell, std::nullopt));
    }
    co_return stored.id;
  }

  static Future<bool> updateCells(Dao dao, std::vector<std::pair<Tsid, CellElement>> cells) {
    for (const auto& [id, cell] : cells) co_await dao->insertOnConflictUpdateCellElement(cellValues(id, cell));
    co_return true;
  }

  static Future<bool> updateElement(Dao dao, TemplateElementPtr element, bool doNotUpdateCells) {
    persistence::DocElementChanges changes;
    changes.config = JsonObject(element->configs.toJson());
    changes.containerId = element->containerId;
    changes.rect = element->rect;
    if (auto table = std::dynamic_pointer_cast<const TableElement>(element)) {
      co_await dao->writeDocElement(element->id, table->metadataToPersistence(true), changes);
      if (!doNotUpdateCells) {
        co_await updateCells(dao, cellsOf(table->headersMap));
        if (!table->dmDataViewIdField) co_await updateCells(dao, cellsOf(table->cellMap));
      }
    } else {
      auto cell = std::dynamic_pointer_cast<const CellElement>(element);
      changes.parentCellId = cell ? cell->parentCellId : std::nullopt;
      co_await dao->writeDocElement(element->id, element->metadataToPersistence(), changes);
    }
    co_return true;
  }

  // The named columns of the active document; fails unless exactly one row changed.
  static Future<bool> updateDocument(RepositoryPtr self, Tsid id, persistence::DocumentChanges changes) {
    return self->write<persistence::FreeDocument>([id, changes](Dao dao) { return dao->updateDocument(id, changes); })
        .then([](persistence::FreeDocument) { return true; });
  }

  static Future<bool> deleteTemplate(RepositoryPtr self, Dao dao, Tsid id, std::vector<Tsid> references) {
    for (Tsid reference : references) co_await self->references_->deleteReferenceById(reference);
    persistence::DocumentChanges deleted;
    deleted.status = "DELETED";
    co_await dao->updateDocument(id, deleted);
    co_return true;
  }

  static Future<bool> deleteElement(Dao dao, Tsid id, bool fromList, std::optional<Tsid> containerId) {
    if (fromList) {
      if (!containerId) co_return false;
      std::vector<Tsid> ids{id};
      if (!co_await dao->addToOrRemoveFromOrderedList(*containerId, false, ids)) co_return false;
    }
    auto deleted = co_await dao->deleteDocElement(id);
    co_return deleted.has_value();
  }

  static Future<bool> deleteDataViewRow(RepositoryPtr self, Tsid id) {
    co_await self->refuseWhileStillReferenced(id);
    auto removed = co_await self->write<std::int64_t>([id](Dao dao) { return dao->deleteDMDataView(id); });
    if (removed == 1) self->notifyDataViewWrite(persistence::TableUpdateAction::delete_, id);
    co_return removed == 1;
  }

  static Future<bool> deleteDataView(RepositoryPtr self, Tsid id, Tsid referenceId) {
    bool deleted = co_await deleteDataViewRow(self, id);
    co_await self->references_->deleteReferenceById(referenceId);
    co_return deleted;
  }

  static Future<std::vector<Tsid>> deleteBoundElements(Dao dao, Tsid dataViewId) {
    auto rows = co_await dao->deleteDocElementByDMDataViewId(dataViewId);
    std::vector<Tsid> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    co_return ids;
  }

  // Each data view goes as deleteDMDataView takes it (row, then its reference), before the data source row, so
  // that no reference of the document is left behind.
  static Future<bool> deleteDataSource(RepositoryPtr self, Dao dao, Tsid containerId, Tsid dataSourceId) {
    auto views = co_await dao->getDMDataViewsByDMDataSourceId(dataSourceId);
    std::vector<Tsid> deletedElements;
    for (const auto& view : views) {
      auto ids = co_await deleteBoundElements(dao, view.id);
      deletedElements.insert(deletedElements.end(), ids.begin(), ids.end());
    }
    if (!deletedElements.empty()) co_await dao->addToOrRemoveFromOrderedList(containerId, false, deletedElements);
    for (const auto& view : views) co_await deleteDataView(self, view.id, view.artifactReferenceId);
    co_await dao->deleteDMDataSource(dataSourceId);
    co_return true;
  }

  static Future<std::optional<RemovedDataViews>> removeMismatching(RepositoryPtr self, Dao dao,
                                                                   Tsid containerId, DMDataSource source) {
    auto views = co_await dao->getDMDataViewsByDMDataSourceId(source.id);
    std::vector<Tsid> deletedViews, deletedElements;
    for (const auto& row : views) {
      bool fits = std::all_of(row.selectedColumnsIds.tablesList.begin(), row.selectedColumnsIds.tablesList.end(),
                              [&](Tsid t) { return std::find(source.tables.begin(), source.tables.end(), t) !=
                                                   source.tables.end(); });
      if (fits) continue;
      auto ids = co_await deleteBoundElements(dao, row.id);
      deletedElements.insert(deletedElements.end(), ids.begin(), ids.end());
      if (!deletedElements.empty()) co_await dao->addToOrRemoveFromOrderedList(containerId, false, deletedElements);
      if (co_await deleteDataView(self, row.id, row.artifactReferenceId)) {
        deletedViews.push_back(row.id);
      } else {
        self->logger_.severe("Could not delete DM data view with id " + row.id.toDecimal() +
                             " in removeDMDataViewByDMDataSourceIdIfTablesMismatch");
      }
    }
    if (deletedViews.empty() && deletedElements.empty()) co_return std::nullopt;
    RemovedDataViews removed;
    removed.deletedDMDataViewIds = deletedViews;
    removed.deletedElementIds.emplace(containerId, deletedElements);
    co_return removed;
  }

  static Future<bool> writeDataView(RepositoryPtr self, Dao dao, DMDataView view, Tsid documentId,
                                    Tsid dmDataSourceId) {
    auto existing = co_await dao->getDataViewById(view.id);
    co_await dao->insertOrUpdateDV(dataViewValues(view, documentId, dmDataSourceId));
    self->notifyDataViewWrite(
        existing ? persistence::TableUpdateAction::update : persistence::TableUpdateAction::insert, view.id);
    co_return true;
  }
};

FreeDocumentRepository::FreeDocumentRepository(Dependencies deps)
    : BaseRepository(std::move(deps.executor), {}, deps.mainLocator),
      references_(std::move(deps.references)),
      dataSources_(std::move(deps.dataSources)),
      broker_(std::move(deps.broker)),
      portuguese_(deps.locale && deps.locale->languageCode == "pt"),
      newId_(std::move(deps.newId)),
      formulas_(std::move(deps.formulas)) {
  if (!newId_) newId_ = [] { return Future<Tsid>::value(newLocalTsid()); };
}

std::shared_ptr<flows::FormulaService> FreeDocumentRepository::formulas() const {
  if (formulas_) return formulas_;
  if (mainLocator_ && mainLocator_->isRegistered<flows::FormulaService>())
    return mainLocator_->get<flows::FormulaService>();
  return nullptr;
}

FreeDocumentRepository::~FreeDocumentRepository() = default;

template <class R, class F>
Future<R> FreeDocumentRepository::read(F f) {
  std::function<Future<R>(Db)> body = [f](Db db) { return f(db->accessObject<FreeDocumentDao>()); };
  return executor->select<R>(std::move(body));
}

template <class R, class F>
Future<R> FreeDocumentRepository::write(F f) {
  std::function<Future<R>(Db)> body = [f](Db db) { return f(db->accessObject<FreeDocumentDao>()); };
  return executor->transaction<R>(std::move(body));
}

void FreeDocumentRepository::notifyDataViewWrite(persistence::TableUpdateAction action, Tsid dataViewId) const {
  // Raised inside the write's transaction: the broker holds it until the outermost one commits.
  if (!broker_) return;
  broker_->notify(std::make_shared<persistence::TableUpdateEvent>(
      persistence::TableUpdateEventData::forTable(kFreeDocDataViewsTable, action, {{"id", dataViewId}})));
}

// ---- documents for setup and data views ---------------------------------------------------------------------

Future<std::optional<FreeDocument>> FreeDocumentRepository::getActiveFreeDocumentForSetupById(Tsid id) {
  return RepositorySteps::guardedSetupDocument(shared_from_this(), id);
}

Future<std::optional<OpenedDataView>> FreeDocumentRepository::getDataView(Tsid coordinateId,
                                                                          persistence::FreeDocDataSource dataSourceRow,
                                                                          ds::DataSourcePtr existentDataSource,
                                                                          bool initializeWatchingChanges) {
  return RepositorySteps::openDataView(shared_from_this(), coordinateId, std::move(dataSourceRow), std::move(existentDataSource),
                                       initializeWatchingChanges);
}

Future<std::optional<OpenedDataView>> FreeDocumentRepository::getDataViewFromDMDataView(
    std::map<std::string, ds::DataSourcePtr> dataSources, persistence::FreeDocDataSource dataSourceRow,
    persistence::FreeDocDataView dataViewRow) {
  return RepositorySteps::openFromDMDataView(shared_from_this(), std::move(dataSources), std::move(dataSourceRow),
                                             std::move(dataViewRow));
}

Future<DataViewLookup> FreeDocumentRepository::lookUpDataView(std::map<std::string, ds::DataSourcePtr> dataSources,
                                                              persistence::FreeDocDataSource dataSourceRow,
                                                              persistence::FreeDocDataView dataViewRow) {
  return RepositorySteps::lookUp(shared_from_this(), std::move(dataSources), std::move(dataSourceRow), std::move(dataViewRow));
}

Future<Tsid> FreeDocumentRepository::getDestinationCoordinateIdFromArtifactReferenceId(Tsid referenceId) {
  return RepositorySteps::destinationOf(shared_from_this(), referenceId);
}

// ---- document metadata --------------------------------------------------------------------------------------

Future<std::vector<persistence::ArtifactMetadataProperties>> FreeDocumentRepository::getDocumentsMetadata(
    std::vector<Tsid> ids) {
  using Result = std::vector<persistence::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<Result>::value({});
  if (ids.size() == 1) {
    return read<std::optional<persistence::ArtifactMetadataProperties>>(
               [id = ids.front()](Dao dao) { return dao->getDocumentMetadataById(id); })
        .then([](std::optional<persistence::ArtifactMetadataProperties> found) {
          return found ? Result{*found} : Result{};
        });
  }
  return read<Result>([ids](Dao dao) { return dao->getDocumentsMetadata(ids); });
}

Future<std::map<Tsid, DocumentCreation>> FreeDocumentRepository::getAllTemplatesMetadata() {
  return read<std::vector<persistence::DocumentCreationMetadata>>([](Dao dao) {
           return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::template_);
         }).then(creationsOf);
}

Future<std::vector<persistence::TemplateListing>> FreeDocumentRepository::getAllTemplatesWithCoordinates() {
  return read<std::vector<persistence::TemplateListing>>([](Dao dao) {
    return dao->getActiveTemplatesWithCoordinates("document_manager", kFreeTemplateArtifactType);
  });
}

Future<std::map<Tsid, DocumentCreation>> FreeDocumentRepository::getAllInstancesMetadata() {
  return read<std::vector<persistence::DocumentCreationMetadata>>([](Dao dao) {
           return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::instance);
         }).then(creationsOf);
}

Future<std::vector<InstanceMetadata>> FreeDocumentRepository::getInstancesMetadataByReferencesIds(
    std::vector<Tsid> referenceIds) {
  return read<std::vector<persistence::DocumentCreationMetadata>>([referenceIds](Dao dao) {
           return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::instance, referenceIds);
         }).then([](std::vector<persistence::DocumentCreationMetadata> rows) {
    std::vector<InstanceMetadata> out;
    for (auto& r : rows) out.push_back(InstanceMetadata{r.id, r.name});
    return out;
  });
}

Future<std::optional<std::string>> FreeDocumentRepository::getTemplateNameById(Tsid id) {
  return read<std::optional<std::string>>([id](Dao dao) { return dao->getTemplateNameById(id); });
}

Future<std::optional<FreeDocumentArtifactType>> FreeDocumentRepository::getDocumentArtifactTypeById(Tsid id) {
  return read<std::optional<FreeDocumentArtifactType>>([id](Dao dao) { return dao->getDocumentArtifactTypesById(id); });
}

Future<std::optional<Tsid>> FreeDocumentRepository::getSourceTemplateIdFromInstance(Tsid id) {
  return RepositorySteps::sourceTemplateOf(shared_from_this(), id);
}

Future<std::map<Tsid, std::optional<Tsid>>> FreeDocumentRepository::getOriginDocumentReferenceIdsByArtifactsIds(
    std::vector<Tsid> ids) {
  return read<std::vector<persistence::OriginDocumentReference>>([ids](Dao dao) {
           return dao->getOriginDocumentReferenceIdsByArtifactsIds(ids);
         }).then([](std::vector<persistence::OriginDocumentReference> rows) {
    std::map<Tsid, std::optional<Tsid>> out;
    for (auto& r : rows) out.emplace(r.id, r.originDocumentReferenceId);
    return out;
  });
}

Future<std::int64_t> FreeDocumentRepository::getNextTemplateNumber(std::string prefix,
                                                                   std::optional<std::string> suffix) {
  return read<std::vector<std::string>>([prefix](Dao dao) { return dao->getTemplatesNamesWithPrefix(prefix); })
      .then([prefix, suffix](std::vector<std::string> names) { return nextTemplateNumber(names, prefix, suffix); });
}

// ---- containers and element rows ----------------------------------------------------------------------------

Future<std::vector<ElementContainer>> FreeDocumentRepository::getContainersByDocumentId(Tsid documentId) {
  return read<std::vector<persistence::FreeDocContainer>>([documentId](Dao dao) {
           return dao->getContainersByDocumentId(documentId);
         }).then([](std::vector<persistence::FreeDocContainer> rows) {
    std::vector<ElementContainer> out;
    for (const auto& r : rows) out.push_back(ElementContainer::fromPersistence(r));
    return out;
  });
}

Future<std::optional<ElementContainer>> FreeDocumentRepository::getContainerById(Tsid id) {
  return read<std::optional<persistence::FreeDocContainer>>([id](Dao dao) { return dao->getContainerById(id); })
      .then([](std::optional<persistence::FreeDocContainer> row) -> std::optional<ElementContainer> {
        if (!row) return std::nullopt;
        return ElementContainer::fromPersistence(*row);
      });
}

Future<std::vector<persistence::FreeDocElement>> FreeDocumentRepository::getCellElementsByContainerId(
    Tsid containerId) {
  return read<std::vector<persistence::FreeDocElement>>(
      [containerId](Dao dao) { return dao->getCellElementsByContainerId(containerId); });
}

Future<std::optional<std::vector<Tsid>>> FreeDocumentRepository::getOrderedListByContainerId(Tsid containerId) {
  return read<std::optional<std::vector<Tsid>>>(
      [containerId](Dao dao) { return dao->getOrderedListByContainerId(containerId); });
}

Future<std::optional<persistence::FreeDocElement>> FreeDocumentRepository::getDocElementById(Tsid id) {
  return read<std::optional<persistence::FreeDocElement>>([id](Dao dao) { return dao->getDocElementById(id); });
}

Future<std::optional<persistence::ElementMetadata>> FreeDocumentRepository::getMetadatByElementId(Tsid id) {
  auto logger = logger_;
  return write<std::optional<persistence::FreeDocElement>>([id](Dao dao) { return dao->getDocElementById(id); })
      .then([logger, id](std::optional<persistence::FreeDocElement> row) -> std::optional<persistence::ElementMetadata> {
        if (!row) {
          logger.severe("No object or metadata found for element with id " + id.toDecimal());
          return std::nullopt;
        }
        return row->metadata;
      });
}

Future<std::optional<Tsid>> FreeDocumentRepository::getDocumentIdOfContainer(Tsid containerId) {
  return read<std::optional<persistence::FreeDocContainer>>([containerId](Dao dao) {
           return dao->getContainerById(containerId);
         }).then([](std::optional<persistence::FreeDocContainer> row) -> std::optional<Tsid> {
    if (!row) return std::nullopt;
    return row->documentId;
  });
}

Future<std::optional<Tsid>> FreeDocumentRepository::getDocumentIdOfElement(Tsid elementId) {
  auto self = shared_from_this();
  return read<std::optional<persistence::FreeDocElement>>([elementId](Dao dao) {
           return dao->getDocElementById(elementId);
         }).then([self](std::optional<persistence::FreeDocElement> row) -> Future<std::optional<Tsid>> {
    if (!row) return Future<std::optional<Tsid>>::value(std::nullopt);
    return self->getDocumentIdOfContainer(row->containerId);
  });
}

// ---- data sources and data views ----------------------------------------------------------------------------

Future<std::optional<DMDataSourceWithDocument>> FreeDocumentRepository::getDMDataSourceById(Tsid id) {
  auto logger = logger_;
  return getFreeDocDataSourceById(id).then(
      [logger](std::optional<persistence::FreeDocDataSource> row) -> std::optional<DMDataSourceWithDocument> {
        if (!row) {
          logger.severe("No DM Data Source found");
          return std::nullopt;
        }
        return DMDataSourceWithDocument{convertDMDataSourceFromPersistence(*row), row->documentId};
      });
}

Future<std::optional<persistence::FreeDocDataSource>> FreeDocumentRepository::getFreeDocDataSourceById(Tsid id) {
  return read<std::optional<persistence::FreeDocDataSource>>([id](Dao dao) { return dao->getDataSourceById(id); });
}

Future<std::optional<persistence::FreeDocDataView>> FreeDocumentRepository::getFreeDocDataViewById(Tsid id) {
  return read<std::optional<persistence::FreeDocDataView>>([id](Dao dao) { return dao->getDataViewById(id); });
}

Future<std::optional<OrderedMap<DMDataSource>>> FreeDocumentRepository::getDMDataSourceByDocumentId(Tsid documentId) {
  return read<std::vector<persistence::FreeDocDataSource>>([documentId](Dao dao) {
           return dao->getDataSourceByDocumentId(documentId);
         }).then([](std::vector<persistence::FreeDocDataSource> rows) -> std::optional<OrderedMap<DMDataSource>> {
    OrderedMap<DMDataSource> out;
    for (const auto& r : rows) {
      auto converted = convertDMDataSourceFromPersistence(r);
      out.put(converted.id, converted);
    }
    return out;
  });
}

Future<std::optional<OrderedMap<DMDataView>>> FreeDocumentRepository::getDMDataViewsByDocumentId(Tsid documentId) {
  return read<std::vector<persistence::FreeDocDataView>>([documentId](Dao dao) {
           return dao->getDataViewByDocumentId(documentId);
         }).then([](std::vector<persistence::FreeDocDataView> rows) -> std::optional<OrderedMap<DMDataView>> {
    OrderedMap<DMDataView> out;
    for (const auto& r : rows) {
      auto converted = convertDMDataViewFromPersistence(r);
      out.put(converted.id, converted);
    }
    return out;
  });
}

Future<OrderedMap<DMDataView>> FreeDocumentRepository::getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId) {
  return read<std::vector<persistence::FreeDocDataView>>([dmDataSourceId](Dao dao) {
           return dao->getDMDataViewsByDMDataSourceId(dmDataSourceId);
         }).then([](std::vector<persistence::FreeDocDataView> rows) {
    OrderedMap<DMDataView> out;
    for (const auto& r : rows) out.put(r.id, convertDMDataViewFromPersistence(r));
    return out;
  });
}

ds::DataSourcePtr FreeDocumentRepository::getDataSourceFromDataSourceName(const std::string& sourceName) const {
  if (!dataSources_) throw std::logic_error("No data-source service");
  auto source = dataSources_->getDataSource(sourceName);
  if (!source) throw std::out_of_range("No data source registered as \"" + sourceName + "\"");
  return source;
}

Future<std::map<Tsid, Tsid>> FreeDocumentRepository::buildDataViewColumnMapping(Tsid sourceDMDataViewId,
                                                                                Tsid targetDMDataViewId) {
  return RepositorySteps::columnMapping(shared_from_this(), sourceDMDataViewId, targetDMDataViewId);
}

Future<std::optional<FormulaWarningLayout>> FreeDocumentRepository::getFormulaWarningLayout(Tsid documentId) {
  return RepositorySteps::formulaWarningLayout(shared_from_this(), documentId);
}

// ---- watches ------------------------------------------------------------------------------------------------

namespace {
template <class T, class Make>
Stream<T> sharedWatch(std::map<Tsid, std::shared_ptr<core::SharedReplayLatestStream<T>>>& cache, Tsid id, Make make) {
  auto found = cache.find(id);
  if (found == cache.end()) {
    found = cache.emplace(id, std::make_shared<core::SharedReplayLatestStream<T>>(make())).first;
  }
  return found->second->stream();
}
}  // namespace

Stream<persistence::ElementContent> FreeDocumentRepository::watchElementContent(Tsid elementId) {
  return sharedWatch(elementContentStreams_, elementId, [&] {
    std::function<Stream<persistence::ElementContent>(Db)> body = [elementId](Db db) {
      return db->accessObject<FreeDocumentDao>()->watchElementContent(elementId);
    };
    return watchSelect<persistence::ElementContent>(std::move(body));
  });
}

Stream<std::string> FreeDocumentRepository::watchDocumentNameChanges(Tsid documentId) {
  return sharedWatch(documentNameStreams_, documentId, [&] {
    std::function<Stream<std::string>(Db)> body = [documentId](Db db) {
      return db->accessObject<FreeDocumentDao>()->watchDocumentNameChanges(documentId);
    };
    return watchSelect<std::string>(std::move(body));
  });
}

Stream<std::set<persistence::ReferenceableElement>> FreeDocumentRepository::watchReferenceableElements(
    Tsid documentId) {
  return sharedWatch(referenceableElementStreams_, documentId, [&] {
    std::function<Stream<std::set<persistence::ReferenceableElement>>(Db)> body = [documentId](Db db) {
      return db->accessObject<FreeDocumentDao>()->watchReferenceableElements(documentId);
    };
    return watchSelect<std::set<persistence::ReferenceableElement>>(std::move(body));
  });
}

// ---- documents, containers and elements ---------------------------------------------------------------------

Future<std::optional<Tsid>> FreeDocumentRepository::createTemplate(FreeDocument document, ElementContainer root,
                                                                   std::optional<Tsid> id,
                                                                   std::optional<Tsid> originTemplateId) {
  return RepositorySteps::createTemplate(shared_from_this(), std::move(document), std::move(root), id, originTemplateId);
}

Future<std::optional<Tsid>> FreeDocumentRepository::createCellElement(CellElement cell, bool addToOrderedList,
                                                                      std::optional<Tsid> parentId) {
  return write<std::optional<Tsid>>([cell = std::move(cell), addToOrderedList, parentId](Dao dao) {
    return RepositorySteps::createCell(dao, cell, addToOrderedList, parentId);
  });
}

Future<std::optional<Tsid>> FreeDocumentRepository::createTable(TableElement table) {
  return write<std::optional<Tsid>>(
      [table = std::move(table)](Dao dao) { return RepositorySteps::createTable(dao, table); });
}

Future<bool> FreeDocumentRepository::createContainer(ElementContainer container, Tsid documentId) {
  return write<persistence::FreeDocContainer>([container, documentId](Dao dao) {
           return dao->insertContainer(documentId, container.id, container.childObjects, container.parentContainer,
                                       container.rect.value_or(Rect{}), container.type);
         }).then([](persistence::FreeDocContainer) { return true; });
}

Future<bool> FreeDocumentRepository::updateTemplate(FreeDocument document) {
  persistence::DocumentChanges changes;
  changes.pages = persistence::Pages{document.pagesPortrait, document.pagesStructure, document.locked};
  return RepositorySteps::updateDocument(shared_from_this(), document.id, changes);
}

Future<bool> FreeDocumentRepository::updateTemplateName(Tsid documentId, std::string name) {
  return RepositorySteps::updateDocument(shared_from_this(), documentId, persistence::DocumentChanges{.name = std::move(name)});
}

Future<bool> FreeDocumentRepository::updateOriginReferenceId(Tsid documentId, Tsid artifactReferenceId) {
  return RepositorySteps::updateDocument(shared_from_this(), documentId,
                                         persistence::DocumentChanges{.originDocumentReferenceId = artifactReferenceId});
}

Future<bool> FreeDocumentRepository::updateTemplateElement(TemplateElementPtr element, bool doNotUpdateCells) {
  return write<bool>([element, doNotUpdateCells](Dao dao) {
    return RepositorySteps::updateElement(dao, element, doNotUpdateCells);
  });
}

Future<bool> FreeDocumentRepository::updateCellElement(std::vector<std::pair<Tsid, CellElement>> cells) {
  return write<bool>([cells = std::move(cells)](Dao dao) { return RepositorySteps::updateCells(dao, cells); });
}

Future<bool> FreeDocumentRepository::updateMetadata(Tsid elementId, std::optional<Tsid> dmDataViewId,
                                                    persistence::ElementMetadata metadata) {
  return write<void>([elementId, dmDataViewId, metadata](Dao dao) {
           return dao->writeDocElement(elementId, metadata, persistence::DocElementChanges{.dmDataViewId = dmDataViewId});
         }).then([] { return true; });
}

Future<bool> FreeDocumentRepository::updateOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return write<persistence::FreeDocContainer>([containerId, ids](Dao dao) {
           return dao->updateOrderedList(containerId, ids);
         }).then([](persistence::FreeDocContainer) { return true; });
}

Future<bool> FreeDocumentRepository::appendToOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return write<bool>([containerId, ids](Dao dao) { return dao->addToOrRemoveFromOrderedList(containerId, true, ids); });
}

Future<bool> FreeDocumentRepository::removeFromOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return write<bool>([containerId, ids](Dao dao) { return dao->addToOrRemoveFromOrderedList(containerId, false, ids); });
}

Future<bool> FreeDocumentRepository::deleteTemplate(Tsid documentId, std::vector<Tsid> artifactReferenceIds) {
  return write<bool>([self = shared_from_this(), documentId, artifactReferenceIds](Dao dao) {
    return RepositorySteps::deleteTemplate(self, dao, documentId, artifactReferenceIds);
  });
}

Future<bool> FreeDocumentRepository::deleteDocElement(Tsid elementId, bool removeFromOrderedList,
                                                      std::optional<Tsid> containerId) {
  return write<bool>([elementId, removeFromOrderedList, containerId](Dao dao) {
    return RepositorySteps::deleteElement(dao, elementId, removeFromOrderedList, containerId);
  });
}

Future<bool> FreeDocumentRepository::isArtifactReferenceHeld(Tsid artifactReferenceId) {
  return write<bool>([artifactReferenceId](Dao dao) { return dao->isArtifactReferenceHeld(artifactReferenceId); });
}

// ---- DM data sources and data views -------------------------------------------------------------------------

Future<bool> FreeDocumentRepository::createDMDataSource(DMDataSource dataSource, Tsid documentId) {
  auto values = dataSourceValues(dataSource, documentId, dataSource.tables);
  return write<persistence::FreeDocDataSource>([values](Dao dao) { return dao->insertOrUpdateDS(values); })
      .then([](persistence::FreeDocDataSource) { return true; });
}

Future<std::optional<Tsid>> FreeDocumentRepository::updateDMDataSource(DMDataSource dataSource, Tsid documentId) {
  auto values = dataSourceValues(dataSource, documentId, dataSource.relatedTables());
  return write<persistence::FreeDocDataSource>([values](Dao dao) { return dao->insertOrUpdateDS(values); })
      .then([](persistence::FreeDocDataSource row) { return std::optional<Tsid>(row.id); });
}

Future<bool> FreeDocumentRepository::deleteDMDataSource(Tsid containerId, Tsid dataSourceId) {
  return write<bool>([self = shared_from_this(), containerId, dataSourceId](Dao dao) {
    return RepositorySteps::deleteDataSource(self, dao, containerId, dataSourceId);
  });
}

Future<std::optional<RemovedDataViews>> FreeDocumentRepository::removeDMDataViewByDMDataSourceIdIfTablesMismatch(
    Tsid containerId, DMDataSource dataSource) {
  return write<std::optional<RemovedDataViews>>([self = shared_from_this(), containerId, dataSource](Dao dao) {
    return RepositorySteps::removeMismatching(self, dao, containerId, dataSource);
  });
}

Future<bool> FreeDocumentRepository::createOrUpdateDMDataView(DMDataView dataView, Tsid documentId,
                                                              Tsid dmDataSourceId) {
  return write<bool>([self = shared_from_this(), dataView = std::move(dataView), documentId, dmDataSourceId](Dao dao) {
    return RepositorySteps::writeDataView(self, dao, dataView, documentId, dmDataSourceId);
  });
}

Future<bool> FreeDocumentRepository::deleteDMDataView(Tsid dataViewId, Tsid artifactReferenceId) {
  std::function<Future<bool>()> body = [self = shared_from_this(), dataViewId, artifactReferenceId] {
    return RepositorySteps::deleteDataView(self, dataViewId, artifactReferenceId);
  };
  return transaction<bool>(std::move(body));
}

Future<bool> FreeDocumentRepository::deleteDMDataViewRow(Tsid dataViewId) {
  return RepositorySteps::deleteDataViewRow(shared_from_this(), dataViewId);
}

}  // namespace veltra::document_manager
