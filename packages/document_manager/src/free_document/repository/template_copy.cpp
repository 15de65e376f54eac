// Duplicating a template and instantiating it: the whole stored document copied in one transaction, every copied
// row under a new id and every stored id that points at a copied row rewritten to the copy's.

#include <algorithm>
#include <set>

#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/database/daos/document_manager/free_doc_element_batch_dao.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace {

namespace cds = persistence::data_sources;
using CopyDb = std::shared_ptr<persistence::DatabaseHandle>;
using CopyDao = std::shared_ptr<persistence::FreeDocumentDao>;
using IdMap = std::map<Tsid, Tsid>;

// The views a copy opened, closed whatever happens.
struct CopyState {
  std::vector<cds::DataViewPtr> opened;
  void closeAll() {
    for (auto& view : opened) {
      if (view) view->close();
    }
    opened.clear();
  }
};

// Both written forms of each id: rules name their columns by the id's canonical text, other references by its
// decimal digits; each is mapped to the copy's id in the same form.
std::map<std::string, std::string> asText(const IdMap& ids) {
  std::map<std::string, std::string> out;
  for (const auto& [from, to] : ids) {
    out.emplace(from.toDecimal(), to.toDecimal());
    out.emplace(from.toString(), to.toString());
  }
  return out;
}

IdMap merged(std::initializer_list<const IdMap*> maps) {
  IdMap out;
  for (const auto* m : maps) {
    for (const auto& [from, to] : *m) out.insert_or_assign(from, to);
  }
  return out;
}

// Only a stored rule set can need its columns remapped or its formulas cloned; anything else is copied as it is.
bool mayHoldRuleSet(const std::optional<persistence::JsonObject>& metadata) {
  if (!metadata || !metadata->value.is_object()) return false;
  auto cf = metadata->value.find("cf");
  return cf != metadata->value.end() && cf->is_object();
}

bool isFormulaCell(const persistence::FreeDocElement& row) {
  const auto& inner = row.metadata.metadata;
  return inner && inner->value.is_object() && inner->value.value("artifactType", Json()) == Json("formula");
}

}  // namespace

struct TemplateCopy {
  // What the copy of one document carries from step to step.
  struct Run {
    RepositoryPtr self;
    bool instance;
    Tsid newDocumentId;
    Tsid newCoordinateId;
    Tsid sourceCoordinateId;
    IdMap preallocated;
    IdMap dataSources;     // DM data source -> copy
    IdMap dataViews;       // DM data view -> copy
    IdMap viewCoordinates; // coordinate of the view behind a DM data view -> the copy's
    IdMap elementRemapOfViews;
    std::map<Tsid, IdMap> columnMaps;  // source DM data view -> view column -> copy's column
    std::vector<Tsid> copiedFormulaCoordinates;
    std::shared_ptr<CopyState> state;
    // Each source container's rows, read once while preallocating.
    std::map<Tsid, std::pair<std::vector<persistence::FreeDocElement>, std::vector<persistence::FreeDocElement>>> rows;
    // The formulas the copy's formula cells reference, gathered as they are written.
    std::vector<Tsid> formulaCellDestinations;
    // The copy's element rows in the order they are made, inserted together as one job.
    std::vector<persistence::NewDocElement> elementRows;
  };

  static Tsid preallocatedIdOf(const Run& run, Tsid id) {
    auto found = run.preallocated.find(id);
    if (found == run.preallocated.end()) {
      throw std::logic_error("_createInstanceElements: missing preallocated ID for " + id.toDecimal());
    }
    return found->second;
  }

  static Future<void> copyDataSources(Run* run, CopyDao dao, Tsid sourceTemplateId,
                                      std::map<Tsid, persistence::FreeDocDataSource>* newRows) {
    auto rows = co_await dao->getDataSourceByDocumentId(sourceTemplateId);
    for (const auto& row : rows) {
      run->self->getDataSourceFromDataSourceName(row.sourceName);  // an unregistered name fails the copy
      Tsid id = co_await run->self->newId_();
      persistence::DataSourceValues values{run->newDocumentId, id, row.mainTableId, row.name, row.sourceName,
                                           row.tablesIds.ids};
      auto stored = co_await dao->insertOrUpdateDS(values);
      (*newRows)[stored.id] = stored;
      run->dataSources[row.id] = stored.id;
    }
  }

  static Future<void> preallocate(Run* run, CopyDao dao, std::vector<Tsid> containers) {
    for (Tsid container : containers) {
      auto tables = co_await dao->getTableElementsByContainerId(container);
      auto cells = co_await dao->getCellElementsByContainerId(container);
      for (const auto& t : tables) run->preallocated[t.id] = co_await run->self->newId_();
      for (const auto& c : cells) run->preallocated[c.id] = co_await run->self->newId_();
      run->rows[container] = {std::move(tables), std::move(cells)};
    }
  }

  static Future<void> copyDataViews(Run* run, CopyDao dao, Tsid sourceTemplateId,
                                    std::map<Tsid, persistence::FreeDocDataSource> newSources) {
    auto* self = run->self.get();
    const auto& log = self->logger_;
    IdMap remap = run->preallocated;
    IdMap columnIds;
    std::vector<std::pair<cds::DataViewPtr, cds::DataViewPtr>> pairs;  // (copy, source)
    auto rows = co_await dao->getDataViewByDocumentId(sourceTemplateId);
    for (const auto& row : rows) {
      Tsid newId = co_await self->newId_();
      std::vector<Tsid> referenceIds{row.artifactReferenceId};
      auto references = co_await self->references_->getReferences(referenceIds);
      if (references.size() != 1) {
        log.severe("Reference with id: " + row.artifactReferenceId.toDecimal() + " not found");
        throw ErrorCreatingInstance();
      }
      const auto& reference = references.front();
      const Tsid newSourceId = run->dataSources.at(row.dmDataSourceId);
      const auto& newSource = newSources.at(newSourceId);
      auto coordinate = co_await self->references_->getArtifactCoordinateById(reference.destinationArtifactCoordinateId);
      if (!coordinate) {
        log.severe("Coordinate with id: " + reference.destinationArtifactCoordinateId.toDecimal() + " not found");
        throw ErrorCreatingInstance();
      }
      auto source = self->getDataSourceFromDataSourceName(newSource.sourceName);
      auto view = co_await source->getDataViewByCoordinateId(coordinate->id, false);
      if (!view) {
        log.severe("DataView with id: " + coordinate->id.toDecimal() + " not found");
        throw ErrorCreatingInstance();
      }
      run->state->opened.push_back(view);
      if (!remap.count(reference.sourceArtifactCoordinateId)) remap[reference.sourceArtifactCoordinateId] = run->newCoordinateId;
      Json ids = Json::object();
      for (const auto& [from, to] : remap) ids[from.toDecimal()] = to.toDecimal();
      cds::DataViewCopyOptions options;
      options.cloneFilter = false;
      options.initializeWatchingChanges = false;
      options.metadata = nlohmann::json{{"newIdsByOldIds", nlohmann::json::parse(ids.dump())}};
      IdMap noColumns;
      auto copy = co_await view->copy(run->newCoordinateId, "document_manager", noColumns, options);
      run->state->opened.push_back(copy);
      // The columns the copy renewed: its virtual columns, matched by table and name.
      for (const auto& column : view->allColumns) {
        if (!column || !column->isVirtual) continue;
        for (const auto& renewed : copy->allColumns) {
          if (renewed && renewed->isVirtual && renewed->name == column->name && renewed->tableId == column->tableId) {
            columnIds[column->id] = renewed->id;
          }
        }
      }
      for (const auto& renewed : copy->allColumns) {
        auto v = std::dynamic_pointer_cast<const cds::VirtualDataSourceColumn>(renewed);
        if (v && v->formulaArtifactCoordinateId) run->copiedFormulaCoordinates.push_back(*v->formulaArtifactCoordinateId);
      }
      auto copyCoordinateId = co_await copy->getArtifactCoordinateId();
      std::optional<persistence::ArtifactCoordinateDto> copyCoordinate;
      if (copyCoordinateId) copyCoordinate = co_await self->references_->getArtifactCoordinateById(*copyCoordinateId);
      if (!copyCoordinate) {
        log.severe("Coordinate with id: " + (copyCoordinateId ? copyCoordinateId->toDecimal() : "null") + " not found");
        throw ErrorCreatingInstance();
      }
      auto newReference =
          co_await self->references_->createReference(copyCoordinate->id, run->newCoordinateId, std::nullopt, false);
      persistence::DataViewValues values;
      values.id = newId;
      values.documentId = run->newDocumentId;
      values.dmDataSourceId = newSourceId;
      values.artifactReferenceId = newReference.id;
      values.metadata = row.metadata;
      values.tablesList = row.selectedColumnsIds.tablesList;
      for (const auto& [position, ids] : row.selectedColumnsIds.selectedColumns) {
        std::vector<Tsid> renewed;
        for (Tsid id : ids) renewed.push_back(columnIds.count(id) ? columnIds.at(id) : id);
        values.selectedColumns.emplace(position, renewed);
      }
      co_await dao->insertOrUpdateDV(values);
      self->notifyDataViewWrite(persistence::TableUpdateAction::insert, newId);
      run->dataViews[row.id] = newId;
      run->viewCoordinates[coordinate->id] = copyCoordinate->id;
      pairs.emplace_back(copy, view);
    }
    IdMap filterMap = merged({&remap, &run->viewCoordinates, &columnIds});
    for (auto& [copy, source] : pairs) co_await source->cloneFilterInto(copy, filterMap);
    run->state->closeAll();
    for (const auto& [from, to] : columnIds) remap.insert_or_assign(from, to);
    run->elementRemapOfViews = remap;
  }

  // A column mapping per pair of DM data views, made once for the whole copy; its views are closed on every path.
  static Future<void> buildColumnMaps(Run* run) {
    for (const auto& [source, copy] : run->dataViews) {
      run->columnMaps[source] = co_await run->self->buildDataViewColumnMapping(source, copy);
    }
  }

  static std::optional<Tsid> mappedColumn(const Run& run, const persistence::FreeDocElement& row) {
    const auto& column = row.metadata.dataViewColumnId;
    if (!column || !row.dmDataViewId) return column;
    auto map = run.columnMaps.find(*row.dmDataViewId);
    if (map == run.columnMaps.end()) return column;
    auto found = map->second.find(*column);
    return found == map->second.end() ? column : std::optional<Tsid>(found->second);
  }

  static std::optional<Tsid> newViewOf(const Run& run, const std::optional<Tsid>& dmDataViewId) {
    if (!dmDataViewId) return std::nullopt;
    auto found = run.dataViews.find(*dmDataViewId);
    if (found == run.dataViews.end()) throw std::logic_error("No copy of DM data view " + dmDataViewId->toDecimal());
    return found->second;
  }

  // The container's maps are read through pointers: they live in copyElements' frame, which awaits every copy.
  static Future<void> copyTable(Run* run, CfFormulaArtifactOperations* cf, const IdMap* containerRemap,
                                Tsid newContainer, persistence::FreeDocElement table,
                                const std::map<Tsid, persistence::FreeDocElement>* cellsById, IdMap* copied,
                                std::set<Tsid>* tableCells) {
    const auto& m = table.metadata;
    const Tsid newTableId = preallocatedIdOf(*run, table.id);
    IdMap tableIds;
    std::vector<Tsid> newColumns;
    std::vector<std::vector<Tsid>> newMatrix;
    std::vector<persistence::NewDocElement> newCells;
    persistence::ElementMetadata::IdWidths widths;
    const auto newView = newViewOf(*run, table.dmDataViewId);
    auto sourceCell = [&](Tsid id) -> const persistence::FreeDocElement& {
      auto found = cellsById->find(id);
      if (found == cellsById->end()) throw std::out_of_range("No cell " + id.toDecimal() + " in the container");
      return found->second;
    };
    if (!table.dmDataViewId) {
      const auto columns = m.columnIds.value_or(std::vector<Tsid>{});
      for (const auto& ids : m.matrixIds.value_or(std::vector<std::vector<Tsid>>{})) {
        std::vector<Tsid> row;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (newColumns.size() != ids.size() && i < columns.size()) {
            Tsid column = co_await run->self->newId_();
            newColumns.push_back(column);
            tableIds[columns[i]] = column;
          }
          const auto& cell = sourceCell(ids[i]);
          persistence::NewDocElement copy;
          copy.id = preallocatedIdOf(*run, cell.id);
          copy.type = persistence::ElementType::cell;
          copy.config = cell.config;
          copy.containerId = newContainer;
          copy.rect = cell.rect;
          copy.metadata.metadata = cell.metadata.metadata;
          copy.parentElement = newTableId;
          tableIds[cell.id] = copy.id;
          row.push_back(copy.id);
          newCells.push_back(std::move(copy));
          tableCells->insert(cell.id);
        }
        newMatrix.push_back(std::move(row));
      }
      if (m.headersProportions) {
        for (const auto& [id, fraction] : *m.headersProportions) {
          if (tableIds.count(id)) widths.emplace_back(tableIds.at(id), fraction * table.rect.width());
        }
      } else if (m.headersWidths) {
        for (const auto& [id, w] : *m.headersWidths) {
          if (tableIds.count(id)) widths.emplace_back(tableIds.at(id), w);
        }
      }
    } else {
      for (Tsid headerId : m.columnIds.value_or(std::vector<Tsid>{})) {
        const auto& header = sourceCell(headerId);
        persistence::NewDocElement copy;
        copy.id = preallocatedIdOf(*run, headerId);
        copy.type = persistence::ElementType::cell;
        copy.config = header.config;
        copy.containerId = newContainer;
        copy.rect = header.rect;
        copy.dmDataViewId = newView;
        copy.parentElement = newTableId;
        copy.metadata.dataViewColumnId = mappedColumn(*run, header);
        copy.metadata.overridden = header.metadata.overridden;
        copy.metadata.header = header.metadata.header;
        copy.metadata.metadata = header.metadata.metadata;
        tableIds[headerId] = copy.id;
        newColumns.push_back(copy.id);
        newCells.push_back(std::move(copy));
        tableCells->insert(headerId);
      }
      auto headerCopy = [&](Tsid id) {
        auto found = tableIds.find(id);
        if (found == tableIds.end()) throw std::out_of_range("Width of " + id.toDecimal() + " names no header");
        return found->second;
      };
      if (!m.headersProportions) {
        for (const auto& [id, w] : m.headersWidths.value_or(persistence::ElementMetadata::IdWidths{})) {
          widths.emplace_back(headerCopy(id), w);
        }
      } else {
        for (const auto& [id, fraction] : *m.headersProportions) {
          widths.emplace_back(headerCopy(id), fraction * table.rect.width());
        }
      }
    }
    std::optional<persistence::JsonObject> inner = m.metadata;
    if (mayHoldRuleSet(m.metadata))
      inner = co_await cf->remapAndCloneMetadata(m.metadata, asText(tableIds), *containerRemap, table.id.toDecimal());
    persistence::NewDocElement row;
    row.id = newTableId;
    row.type = persistence::ElementType::table;
    row.config = table.config;
    row.containerId = newContainer;
    row.rect = table.rect;
    row.dmDataViewId = newView;
    row.metadata = m;
    row.metadata.columnIds = newColumns;
    row.metadata.matrixIds = table.dmDataViewId ? m.matrixIds : std::optional<std::vector<std::vector<Tsid>>>(newMatrix);
    if (table.dmDataViewId) row.metadata.matrixIds = std::nullopt;
    row.metadata.headersWidths = widths;
    row.metadata.metadata = inner;
    row.metadata.dataViewColumnId = std::nullopt;
    row.metadata.dataViewCellKey = std::nullopt;
    row.metadata.dataViewRowId = std::nullopt;
    run->elementRows.push_back(std::move(row));
    (*copied)[table.id] = newTableId;
    std::set<Tsid> newCellIds;
    for (auto& cell : newCells) {
      newCellIds.insert(cell.id);
      run->elementRows.push_back(std::move(cell));
    }
    for (const auto& [from, to] : tableIds) {
      if (newCellIds.count(to)) (*copied)[from] = to;
    }
  }

  static Future<void> copyCell(Run* run, CfFormulaArtifactOperations* cf, const IdMap* containerRemap,
                               Tsid newContainer, persistence::FreeDocElement cell, IdMap* copied,
                               std::optional<Tsid> destination) {
    auto* self = run->self.get();
    const Tsid newId = preallocatedIdOf(*run, cell.id);
    persistence::NewDocElement row;
    row.id = newId;
    row.type = persistence::ElementType::cell;
    row.config = cell.config;
    row.containerId = newContainer;
    row.rect = cell.rect;
    row.dmDataViewId = newViewOf(*run, cell.dmDataViewId);
    if (cell.parentElement && copied->count(*cell.parentElement)) row.parentElement = copied->at(*cell.parentElement);
    if (cell.artifactReferenceId) {
      if (!destination) {
        std::vector<Tsid> ids{*cell.artifactReferenceId};
        auto references = co_await self->references_->getReferences(ids);
        if (references.size() != 1) {
          self->logger_.warning("Found 0 or more than one reference for reference id:" +
                                cell.artifactReferenceId->toDecimal());
          throw ErrorCreatingInstance();
        }
        destination = references.front().destinationArtifactCoordinateId;
      }
      auto reference = co_await self->references_->createReference(*destination, run->newCoordinateId, std::nullopt, false);
      row.artifactReferenceId = reference.id;
      if (isFormulaCell(cell)) run->formulaCellDestinations.push_back(*destination);
    }
    row.metadata = cell.metadata;
    row.metadata.dataViewColumnId = mappedColumn(*run, cell);
    row.metadata.headerId = cell.metadata.headerId && copied->count(*cell.metadata.headerId)
                                ? std::optional<Tsid>(copied->at(*cell.metadata.headerId))
                                : std::nullopt;
    if (mayHoldRuleSet(cell.metadata.metadata)) {
      IdMap columnMap;
      if (cell.dmDataViewId && run->columnMaps.count(*cell.dmDataViewId)) columnMap = run->columnMaps.at(*cell.dmDataViewId);
      row.metadata.metadata = co_await cf->remapAndCloneMetadata(cell.metadata.metadata, asText(columnMap),
                                                                 *containerRemap, cell.id.toDecimal());
    }
    row.metadata.dataViewRowId = std::nullopt;
    run->elementRows.push_back(std::move(row));
    (*copied)[cell.id] = newId;
  }

  static Future<IdMap> copyElements(Run* run, Tsid newContainer, Tsid sourceContainer,
                                    IdMap* formulaClones) {
    auto* self = run->self.get();
    CfFormulaArtifactOperations cf(run->newCoordinateId, self->formulas(), self->references_);
    const auto& tables = run->rows[sourceContainer].first;
    const auto& cells = run->rows[sourceContainer].second;
    std::map<Tsid, persistence::FreeDocElement> cellsById;
    for (const auto& c : cells) cellsById.emplace(c.id, c);
    IdMap containerRemap;
    containerRemap[run->sourceCoordinateId] = run->newCoordinateId;
    for (const auto& [from, to] : run->viewCoordinates) containerRemap.insert_or_assign(from, to);
    for (const auto& [from, to] : run->preallocated) containerRemap.insert_or_assign(from, to);

    IdMap copied;
    std::set<Tsid> tableCells;
    for (const auto& table : tables) {
      co_await copyTable(run, &cf, &containerRemap, newContainer, table, &cellsById, &copied, &tableCells);
    }
    std::vector<persistence::FreeDocElement> withParent, withHeader, formulaCells;
    for (const auto& cell : cells) {
      if (tableCells.count(cell.id)) continue;
      if (cell.parentElement) {
        withParent.push_back(cell);
      } else if (cell.metadata.headerId) {
        withHeader.push_back(cell);
      } else if (isFormulaCell(cell) && cell.artifactReferenceId) {
        formulaCells.push_back(cell);
      } else {
        co_await copyCell(run, &cf, &containerRemap, newContainer, cell, &copied, std::nullopt);
      }
    }
    for (const auto& cell : withHeader) co_await copyCell(run, &cf, &containerRemap, newContainer, cell, &copied, std::nullopt);
    for (const auto& cell : withParent) co_await copyCell(run, &cf, &containerRemap, newContainer, cell, &copied, std::nullopt);
    if (!formulaCells.empty()) {
      if (!self->formulas()) throw ErrorCreatingInstance("No formula service to clone the formulas of formula cells");
      std::vector<Tsid> referenceIds;
      for (const auto& cell : formulaCells) referenceIds.push_back(*cell.artifactReferenceId);
      auto references = co_await self->references_->getReferences(referenceIds);
      std::map<Tsid, Tsid> destinationByReference;
      std::vector<Tsid> formulas;
      for (const auto& r : references) {
        destinationByReference[r.id] = r.destinationArtifactCoordinateId;
        if (std::find(formulas.begin(), formulas.end(), r.destinationArtifactCoordinateId) == formulas.end()) {
          formulas.push_back(r.destinationArtifactCoordinateId);
        }
      }
      auto clones = co_await self->formulas()->cloneFormulas(formulas, containerRemap);
      for (const auto& clone : clones) {
        (*formulaClones)[clone.oldArtifactCoordinateId] = clone.formula.artifactCoordinate.id;
        // Every cell of that formula gets the clone, not only the last one read.
        for (const auto& cell : formulaCells) {
          auto destination = destinationByReference.find(*cell.artifactReferenceId);
          if (destination == destinationByReference.end() || destination->second != clone.oldArtifactCoordinateId) continue;
          co_await copyCell(run, &cf, &containerRemap, newContainer, cell, &copied, clone.formula.artifactCoordinate.id);
        }
      }
    }
    co_return copied;
  }

  // The formulas the copy uses, their data references rewritten to the copies: those of its formula cells and of
  // its views' formula columns.
  static Future<void> updateFormulaReferences(Run* run, IdMap remap) {
    std::vector<Tsid> formulas = run->formulaCellDestinations;
    formulas.insert(formulas.end(), run->copiedFormulaCoordinates.begin(), run->copiedFormulaCoordinates.end());
    if (formulas.empty()) co_return;
    if (!run->self->formulas()) throw ErrorCreatingInstance("No formula service to follow the copied formulas");
    co_await run->self->formulas()->updateFormulasDataReferencesIds(formulas, remap);
  }

  static Future<bool> copy(RepositoryPtr self, CopyDb db, OrderedMap<ElementContainer> newContainers,
                           FreeDocument newDocument, OrderedMap<Tsid> sourceContainers, Tsid sourceTemplateId,
                           bool instance, std::shared_ptr<CopyState> state) {
    auto dao = db->accessObject<persistence::FreeDocumentDao>();
    const auto& log = self->logger_;
    std::optional<ElementContainer> root;
    for (const auto& c : newContainers.values()) {
      if (!c.parentContainer) {
        root = c;
        break;
      }
    }
    if (!root) throw ErrorCreatingInstance("The copy has no root container");
    auto failCopy = [instance](std::optional<std::string> detail) -> std::exception_ptr {
      if (instance) return std::make_exception_ptr(ErrorCreatingInstance(std::move(detail)));
      return std::make_exception_ptr(ErrorCloningTemplate());
    };
    // Identities built apart: a braced temporary inside a co_await expression trips the compiler.
    persistence::ArtifactCoordinateIdentity sourceIdentity{sourceTemplateId, kFreeTemplateArtifactType,
                                                           "document_manager"};
    auto sourceCoordinate = co_await self->references_->getArtifactCoordinate(sourceIdentity);
    if (!sourceCoordinate) throw std::out_of_range("No coordinate of template " + sourceTemplateId.toDecimal());

    const Tsid newId = newDocument.id;
    const bool newIsInstance = newDocument.artifactType == FreeDocumentArtifactType::instance;
    std::optional<Tsid> originTemplate = instance ? std::optional<Tsid>(sourceTemplateId) : std::nullopt;
    if (instance) {
      const Tsid sourceRoot = sourceContainers.at(root->id);
      if (!co_await dao->getContainerById(sourceRoot)) {
        log.severe("Could not create root container for instance named " + newDocument.name.value_or(""));
        throw ErrorCreatingInstance();
      }
    }
    auto created = co_await self->createTemplate(newDocument, *root, newId, originTemplate);
    if (!created) {
      log.severe(std::string(instance ? "createTemplate function failed for instance named "
                                      : "createTemplate failed for clone named ") + newDocument.name.value_or(""));
      std::rethrow_exception(failCopy(std::nullopt));
    }
    persistence::ArtifactCoordinateIdentity newIdentity{
        newId, newIsInstance ? kFreeInstanceArtifactType : kFreeTemplateArtifactType, "document_manager"};
    auto newCoordinate = co_await self->references_->getArtifactCoordinate(newIdentity);
    if (!newCoordinate) {
      log.severe(std::string(instance ? "No coordinate found for instance named " : "No coordinate found for clone with id ") +
                 (instance ? newDocument.name.value_or("") : newId.toDecimal()));
      std::rethrow_exception(failCopy(std::nullopt));
    }
    if (instance) {
      auto reference = co_await self->references_->createReference(sourceCoordinate->id, newCoordinate->id,
                                                                    std::nullopt, false);
      co_await self->updateOriginReferenceId(newId, reference.id);
    }

    Run run{self, instance, newId, newCoordinate->id, sourceCoordinate->id, {}, {}, {}, {}, {}, {}, {}, state, {}, {}, {}};
    std::map<Tsid, persistence::FreeDocDataSource> newSources;
    co_await copyDataSources(&run, dao, sourceTemplateId, &newSources);
    std::vector<Tsid> sourceIds(sourceContainers.values().begin(), sourceContainers.values().end());
    co_await preallocate(&run, dao, sourceIds);
    co_await copyDataViews(&run, dao, sourceTemplateId, newSources);
    co_await buildColumnMaps(&run);

    for (std::size_t i = 0; i < newContainers.size(); ++i) {
      const auto& container = newContainers.values()[i];
      if (!container.parentContainer) continue;
      if (!co_await self->createContainer(container, newId)) {
        std::rethrow_exception(failCopy("Could not create container " + container.id.toDecimal()));
      }
    }
    IdMap formulaRemap = merged({&run.elementRemapOfViews, &run.viewCoordinates});
    IdMap elements;
    for (std::size_t i = 0; i < sourceContainers.size(); ++i) {
      IdMap clones;
      auto copied = co_await copyElements(&run, sourceContainers.keys()[i], sourceContainers.values()[i], &clones);
      for (const auto& [from, to] : copied) elements.insert_or_assign(from, to);
      for (const auto& [from, to] : clones) formulaRemap.insert_or_assign(from, to);
    }
    auto elementBatch = db->accessObject<persistence::FreeDocElementBatchDao>();
    co_await elementBatch->insertDocElements(std::move(run.elementRows));
    co_await updateFormulaReferences(&run, formulaRemap);

    IdMap containerCopies;
    for (std::size_t i = 0; i < sourceContainers.size(); ++i) {
      containerCopies[sourceContainers.values()[i]] = sourceContainers.keys()[i];
    }
    for (std::size_t i = 0; i < sourceContainers.size(); ++i) {
      const Tsid newContainer = sourceContainers.keys()[i];
      const Tsid sourceContainer = sourceContainers.values()[i];
      auto row = co_await dao->getContainerById(sourceContainer);
      if (!row) {
        log.severe("Source container not found for id " + sourceContainer.toDecimal());
        if (instance) continue;
        throw ErrorCloningTemplate();
      }
      // The root keeps its child containers and its elements in their order.
      const bool isRoot = newContainer == root->id;
      std::vector<Tsid> ordered;
      for (Tsid id : row->orderedIds.ids) {
        if (auto element = elements.find(id); element != elements.end()) {
          ordered.push_back(element->second);
        } else if (auto child = containerCopies.find(id); isRoot && child != containerCopies.end()) {
          ordered.push_back(child->second);
        }
      }
      try {
        co_await dao->updateOrderedList(newContainer, ordered);
      } catch (const std::exception&) {
        std::rethrow_exception(failCopy("Could not persist list of ordered ids for container " + newContainer.toDecimal()));
      }
    }
    co_return true;
  }

  static Future<bool> guarded(RepositoryPtr self, OrderedMap<ElementContainer> newContainers,
                              FreeDocument newDocument, OrderedMap<Tsid> sourceContainers, Tsid sourceTemplateId,
                              bool instance) {
    auto state = std::make_shared<CopyState>();
    std::exception_ptr failure;
    try {
      std::function<Future<bool>(CopyDb)> body = [=](CopyDb db) {
        return copy(self, db, newContainers, newDocument, sourceContainers, sourceTemplateId, instance, state);
      };
      co_return co_await self->executor->transaction<bool>(std::move(body));
    } catch (const DocumentManagerException&) {
      failure = std::current_exception();
    } catch (...) {
      self->logger_.severe(instance ? "Error creating instance" : "Error cloning template",
                           platform::logging::errorText(std::current_exception()));
      failure = instance ? std::make_exception_ptr(ErrorCreatingInstance())
                         : std::make_exception_ptr(ErrorCloningTemplate());
    }
    state->closeAll();
    std::rethrow_exception(failure);
  }
};

Future<bool> FreeDocumentRepository::cloneTemplate(OrderedMap<ElementContainer> newContainers, FreeDocument newDocument,
                                                   OrderedMap<Tsid> sourceContainers, Tsid sourceTemplateId) {
  return TemplateCopy::guarded(shared_from_this(), std::move(newContainers), std::move(newDocument), std::move(sourceContainers),
                               sourceTemplateId, false);
}

Future<bool> FreeDocumentRepository::instantiateTemplate(OrderedMap<Tsid> sourceContainers, FreeDocument newDocument,
                                                         OrderedMap<ElementContainer> newContainers, Tsid templateId) {
  return TemplateCopy::guarded(shared_from_this(), std::move(newContainers), std::move(newDocument), std::move(sourceContainers),
                               templateId, true);
}

}  // namespace veltra::document_manager
