#include "veltra/document_manager/free_document/service/free_document_service.h"

#include "ordered_access.h"

#include <algorithm>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {

using artifacts_references::ArtifactReferenceDto;
using persistence::ArtifactCoordinateDto;
using persistence::ArtifactCoordinateIdentity;
using persistence::ArtifactPermissionType;
using ServiceSelf = std::shared_ptr<FreeDocumentServicePrivate>;

namespace {

constexpr const char* kServiceModule = "document_manager";

bool serviceTextsArePortuguese(const core::Locale& locale) {
  try {
    return lookupDocumentManagerLocalizations(locale)->localeName == "pt";
  } catch (const std::exception&) {
    return false;
  }
}

ArtifactCoordinateIdentity serviceTemplateIdentity(Tsid documentId) {
  return ArtifactCoordinateIdentity{documentId, kFreeTemplateArtifactType, kServiceModule};
}


using ServiceTargets = FreeDocumentServicePrivate::AccessTargets;
constexpr ArtifactPermissionType kServiceView = ArtifactPermissionType::view;
constexpr ArtifactPermissionType kServiceEdit = ArtifactPermissionType::edit;

ServiceTargets guardOfDocument(Tsid id) {
  ServiceTargets t;
  t.documents.push_back(id);
  return t;
}
ServiceTargets guardOfContainer(Tsid id) {
  ServiceTargets t;
  t.containers.push_back(id);
  return t;
}
// A stored element counts by the document it is in, and by the container it is asked to be in.
ServiceTargets guardOfElement(Tsid id, std::optional<Tsid> container = std::nullopt) {
  ServiceTargets t;
  t.elements.push_back(id);
  if (container) t.containers.push_back(*container);
  return t;
}
// Whether each text the element would store is within the stored-text bound.
bool serviceTextFits(const CellElement& cell) {
  return !cell.configs.quillController || cell.configs.quillController->size() <= kMaxStoredTextBytes;
}
bool serviceTextFits(const TemplateElement* element) {
  if (const auto* cell = dynamic_cast<const CellElement*>(element)) return serviceTextFits(*cell);
  if (const auto* table = dynamic_cast<const TableElement*>(element)) {
    for (const auto& cell : table->cellMap.values()) {
      if (cell.get() && !serviceTextFits(*cell.get())) return false;
    }
  }
  return true;
}

// Whether a table's stored sizes stay within what is read back: rows, columns, cells in a row, column widths.
// A table over a data view shows the view's rows, not stored ones: its rows are bounded only against absurd sizes.
bool serviceTableFits(const TableElement& table) {
  const bool overView = table.dmDataViewIdField.has_value();
  if (table.rows.size() > (overView ? kMaxDataViewTableRows : kMaxTableRows) ||
      table.columns.size() > kMaxTableColumns || table.headersWidths.size() > kMaxTableColumns) {
    return false;
  }
  std::size_t longest = 0;
  for (const auto& row : table.rows) longest = std::max(longest, row.idCells().size());
  return longest <= kMaxTableColumns &&
         (!overView || table.rows.size() * longest <= persistence::ElementMetadata::kMaxDataViewCells);
}

// Whether the conditional-formatting rules an element's metadata holds stay within their bound.
bool serviceRulesFit(const std::optional<persistence::JsonObject>& metadata) {
  if (!metadata || !metadata->value.is_object()) return true;
  auto cf = metadata->value.find("cf");
  if (cf == metadata->value.end() || !cf->is_object()) return true;
  auto rules = cf->find("rules");
  return rules == cf->end() || !rules->is_array() || rules->size() <= ConditionalFormattingRuleSet::kMaxRules;
}

// Why an element cannot be stored as it is (its text, its table or its rules past their bounds); none when it fits.
std::exception_ptr elementPastBounds(const TemplateElement* element) {
  if (!serviceTextFits(element)) return std::make_exception_ptr(TextTooLongException());
  if (const auto* table = dynamic_cast<const TableElement*>(element)) {
    if (!serviceTableFits(*table)) return std::make_exception_ptr(TableTooLargeException());
    if (!serviceRulesFit(table->metadata)) return std::make_exception_ptr(TooManyRulesException());
  } else if (const auto* cell = dynamic_cast<const CellElement*>(element)) {
    if (!serviceRulesFit(cell->metadata)) return std::make_exception_ptr(TooManyRulesException());
  }
  return nullptr;
}

// The stand-in of a stored element that could not be read: writing it would replace what is stored.
bool setAside(const TemplateElement* element) {
  const auto* cell = dynamic_cast<const CellElement*>(element);
  if (!cell || !cell->metadata) return false;
  auto found = cell->metadata->value.find("unreadable");
  return found != cell->metadata->value.end() && *found == Json(true);
}

class ElementSetAside final : public DocumentManagerException {
 public:
  ElementSetAside() : DocumentManagerException("The element could not be read; it is kept as stored") {}
};

ServiceTargets guardOfDataSource(Tsid id) {
  ServiceTargets t;
  t.dmDataSources.push_back(id);
  return t;
}

}  // namespace

struct ServiceSteps {
  // ---- metadata -----------------------------------------------------------------------------------------------
  static Future<core::ArtifactMetadataById> metadataOf(ServiceSelf self, std::vector<ArtifactCoordinateDto> coordinates) {
    core::ArtifactMetadataById out;
    if (coordinates.empty()) co_return out;
    std::vector<Tsid> ids;
    for (const auto& c : coordinates) ids.push_back(c.artifactId);
    auto properties = co_await self->deps_.repository->getDocumentsMetadata(ids);
    std::map<Tsid, persistence::ArtifactMetadataProperties> byId;
    for (auto& p : properties) byId.emplace(p.id, std::move(p));
    for (const auto& c : coordinates) {
      auto found = byId.find(c.artifactId);
      if (found == byId.end()) continue;
      std::uint32_t icon;
      if (c.moduleArtifactType == kFreeTemplateArtifactType) icon = kTemplateIconCodePoint;
      else if (c.moduleArtifactType == kFreeInstanceArtifactType) icon = kInstanceIconCodePoint;
      else throw std::logic_error("Unknown type: " + c.moduleArtifactType);
      out.insert_or_assign(c.id, core::ArtifactMetadata(c.id, found->second.name, kServiceModule, core::outlinedIcon(icon),
                                                        found->second.ownerId));
    }
    co_return out;
  }

  static Future<std::optional<core::ArtifactMetadata>> metadataOfOne(ServiceSelf self, ArtifactCoordinateDto coordinate) {
    Tsid id = coordinate.id;
    std::vector<ArtifactCoordinateDto> one;
    one.push_back(std::move(coordinate));
    auto all = co_await metadataOf(self, std::move(one));
    auto found = all.find(id);
    if (found == all.end()) co_return std::nullopt;
    co_return found->second;
  }

  static Future<core::ArtifactMetadataById> metadataOfIds(ServiceSelf self, std::vector<Tsid> ids) {
    if (ids.empty()) co_return core::ArtifactMetadataById{};
    auto coordinates = co_await self->deps_.references->getArtifactsCoordinatesByIds(ids);
    if (coordinates.empty()) co_return core::ArtifactMetadataById{};
    co_return co_await metadataOf(self, std::move(coordinates));
  }

  // The permissions of the coordinates; nothing is held without a permission source.
  static Future<PermissionsByCoordinate> permissionsOf(ServiceSelf self, std::vector<Tsid> coordinateIds) {
    if (coordinateIds.empty() || !self->deps_.permissions) co_return PermissionsByCoordinate{};
    co_return co_await self->deps_.permissions(std::move(coordinateIds));
  }

  static bool held(const PermissionsByCoordinate& permissions, Tsid coordinate, ArtifactPermissionType needed) {
    auto found = permissions.find(coordinate);
    return found != permissions.end() && allows(found->second, needed);
  }

  static Future<core::ArtifactMetadataById> available(ServiceSelf self) {
    auto coordinates =
        co_await self->deps_.references->getArtifactCoordinatesByModuleAndType(kFreeInstanceArtifactType, kServiceModule);
    if (coordinates.empty()) co_return core::ArtifactMetadataById{};
    std::vector<Tsid> ids;
    for (const auto& c : coordinates) ids.push_back(c.id);
    auto permissions = co_await permissionsOf(self, ids);
    std::vector<ArtifactCoordinateDto> viewable;
    for (auto& c : coordinates) {
      if (held(permissions, c.id, ArtifactPermissionType::view)) viewable.push_back(std::move(c));
    }
    co_return co_await metadataOf(self, std::move(viewable));
  }

  // ---- actions ------------------------------------------------------------------------------------------------
  using InformationCache = std::map<Tsid, TemplateInformation>;

  static Future<TemplateInformation> templateInformation(ServiceSelf self, Tsid documentId,
                                                         std::shared_ptr<InformationCache> cache) {
    if (auto found = cache->find(documentId); found != cache->end()) co_return found->second;
    TemplateInformation info;
    auto identity = serviceTemplateIdentity(documentId);
    auto coordinate = co_await self->deps_.references->getArtifactCoordinate(identity);
    if (coordinate) {
      info.exists = true;
      info.name = co_await self->deps_.repository->getTemplateNameById(documentId);
      std::string typeName = kFreeTemplateArtifactType;
      auto references = co_await self->getReferencesIdByTemplateId(documentId, typeName);
      auto instances = co_await self->deps_.repository->getInstancesMetadataByReferencesIds(references);
      info.hasInstances = !instances.empty();
      info.templateCoordinateId = coordinate->id;
    }
    (*cache)[documentId] = info;
    co_return info;
  }

  static std::string nameKey(const TemplateInformation& info) { return info.name.value_or("---"); }

  static Future<core::ArtifactsActions> artifactsActions(ServiceSelf self, std::optional<std::string> actionId,
                                                         std::vector<Tsid> ids) {
    core::ArtifactsActions out;
    if (ids.empty()) co_return out;
    auto cache = std::make_shared<InformationCache>();
    auto coordinates = co_await self->deps_.references->getArtifactsCoordinatesByIds(ids);
    std::map<Tsid, ArtifactCoordinateDto> byId;
    std::vector<Tsid> artifactIds;
    for (auto& c : coordinates) {
      artifactIds.push_back(c.artifactId);
      byId.emplace(c.id, std::move(c));
    }
    auto origins = co_await self->deps_.repository->getOriginDocumentReferenceIdsByArtifactsIds(artifactIds);
    std::map<Tsid, std::optional<Tsid>> sourceTemplates;
    if (!origins.empty()) {
      std::vector<Tsid> referenceIds;
      for (const auto& [doc, ref] : origins) {
        if (ref) referenceIds.push_back(*ref);
      }
      auto references = co_await self->deps_.references->getReferences(referenceIds);
      std::vector<Tsid> destinations;
      std::map<Tsid, Tsid> destinationOfReference;
      for (const auto& r : references) {
        destinations.push_back(r.destinationArtifactCoordinateId);
        destinationOfReference[r.id] = r.destinationArtifactCoordinateId;
      }
      auto destinationCoordinates = co_await self->deps_.references->getArtifactsCoordinatesByIds(destinations);
      std::map<Tsid, Tsid> artifactOfCoordinate;
      for (const auto& c : destinationCoordinates) artifactOfCoordinate[c.id] = c.artifactId;
      for (const auto& [doc, ref] : origins) {
        std::optional<Tsid> source;
        if (ref) {
          if (auto d = destinationOfReference.find(*ref); d != destinationOfReference.end()) {
            if (auto a = artifactOfCoordinate.find(d->second); a != artifactOfCoordinate.end()) source = a->second;
          }
        }
        sourceTemplates[doc] = source;
      }
    }

    // The user's permissions on the requested coordinates and on the templates instances came from.
    std::vector<Tsid> asked;
    for (const auto& [id, c] : byId) asked.push_back(id);
    std::map<Tsid, TemplateInformation> sourceInfo;
    for (const auto& [doc, source] : sourceTemplates) {
      if (!source) continue;
      auto info = co_await templateInformation(self, *source, cache);
      sourceInfo[doc] = info;
      if (info.exists && info.templateCoordinateId) asked.push_back(*info.templateCoordinateId);
    }
    auto permissions = co_await permissionsOf(self, asked);
    const auto& actionsDeps = self->deps_.actions;

    for (Tsid id : ids) {
      auto& entry = out[id];
      auto found = byId.find(id);
      if (found == byId.end() || !actionsDeps) continue;
      const auto& coordinate = found->second;
      if (coordinate.moduleArtifactType == kFreeTemplateArtifactType) {
        if (actionId && *actionId != FreeDocumentInstantiateTemplateAction::identifier) continue;
        if (!held(permissions, id, ArtifactPermissionType::view)) continue;
        auto info = co_await templateInformation(self, coordinate.artifactId, cache);
        entry[core::ArtifactActionType::global].push_back(
            FreeDocumentInstantiateTemplateAction(actionsDeps, id, nameKey(info)));
      } else if (coordinate.moduleArtifactType == kFreeInstanceArtifactType) {
        const bool mayView = held(permissions, id, ArtifactPermissionType::view);
        const bool mayEdit = held(permissions, id, ArtifactPermissionType::edit);
        auto permitted = [&](const std::string& action) {
          if (action == FreeDocumentDeleteInstanceAction::identifier) return mayEdit;
          return mayView;
        };
        FreeDocumentInstanceActionFactory factory(actionsDeps);
        if (!actionId) {
          for (const auto& action : factory.allActionIds()) {
            if (!permitted(action)) continue;
            auto model = factory.createAction(action, id);
            entry[model.actionType].push_back(std::move(model));
          }
          auto source = sourceInfo.find(coordinate.artifactId);
          if (source != sourceInfo.end() && source->second.exists && source->second.templateCoordinateId &&
              held(permissions, *source->second.templateCoordinateId, ArtifactPermissionType::view)) {
            entry[core::ArtifactActionType::global].push_back(FreeDocumentInstantiateTemplateAction(
                actionsDeps, *source->second.templateCoordinateId, nameKey(source->second)));
          }
        } else if (factory.hasAction(*actionId) && permitted(*actionId)) {
          auto model = factory.createAction(*actionId, id);
          entry[model.actionType].push_back(std::move(model));
        }
      }
    }
    co_return out;
  }

  static Future<std::vector<core::ActionModel>> moduleActions(ServiceSelf self) {
    std::vector<core::ActionModel> out;
    auto metadata = co_await self->deps_.repository->getAllTemplatesMetadata();
    if (metadata.empty() || !self->deps_.actions) co_return out;
    std::vector<ArtifactCoordinateIdentity> identities;
    for (const auto& [id, m] : metadata) identities.push_back(serviceTemplateIdentity(id));
    auto coordinates = co_await self->deps_.references->getArtifactCoordinates(identities);
    std::map<Tsid, Tsid> coordinateOf;
    std::vector<Tsid> coordinateIds;
    for (const auto& c : coordinates) {
      coordinateOf[c.artifactId] = c.id;
      coordinateIds.push_back(c.id);
    }
    auto permissions = co_await permissionsOf(self, coordinateIds);
    for (const auto& [id, m] : metadata) {
      auto c = coordinateOf.find(id);
      if (c == coordinateOf.end() || !held(permissions, c->second, ArtifactPermissionType::view)) continue;
      out.push_back(FreeDocumentInstantiateTemplateAction(self->deps_.actions, c->second, m.name));
    }
    co_return out;
  }

  // ---- references and templates ---------------------------------------------------------------------------
  static Future<std::optional<Tsid>> coordinateIdOf(ServiceSelf self, Tsid documentId, std::string type) {
    ArtifactCoordinateIdentity identity{documentId, std::move(type), kServiceModule};
    auto c = co_await self->deps_.references->getArtifactCoordinate(identity);
    if (!c) co_return std::nullopt;
    co_return c->id;
  }

  static Future<std::vector<Tsid>> referenceIdsOf(ServiceSelf self, Tsid documentId, std::string type) {
    ArtifactCoordinateIdentity identity{documentId, std::move(type), kServiceModule};
    auto references = co_await self->deps_.references->getReferencesByArtifactId(identity);
    std::vector<Tsid> out;
    for (const auto& r : references) out.push_back(r.id);
    co_return out;
  }

  static Future<std::optional<ArtifactReferenceDto>> reference(ServiceSelf self, Tsid referenced, Tsid document) {
    co_return co_await self->deps_.references->createReference(referenced, document);
  }

  static Future<bool> deleteTemplate(ServiceSelf self, Tsid documentId) {
    auto type = co_await self->deps_.repository->getDocumentArtifactTypeById(documentId);
    if (!type) co_return false;
    co_await FreeDocumentAccess(self->deps_.references, self->deps_.permissions)
        .require(documentId, ArtifactPermissionType::edit);
    std::string typeName(artifactTypeName(*type));
    auto references = co_await referenceIdsOf(self, documentId, typeName);
    co_return co_await self->deps_.repository->deleteTemplate(documentId, references);
  }

  static Future<std::optional<FreeDocument>> forSetup(ServiceSelf self, Tsid documentId) {
    try {
      co_return co_await self->deps_.repository->getActiveFreeDocumentForSetupById(documentId);
    } catch (const DocumentManagerException&) {
      throw;
    } catch (const std::exception& e) {
      self->logger_.severe("Could not load document " + documentId.toDecimal() + " for setup", e.what());
      throw ErrorLoadingFile();
    }
  }

  static Future<std::vector<InstanceMetadata>> instancesOf(ServiceSelf self, FreeDocument document) {
    std::string typeName(artifactTypeName(document.artifactType));
    auto references = co_await referenceIdsOf(self, document.id, typeName);
    co_return co_await self->deps_.repository->getInstancesMetadataByReferencesIds(references);
  }

  // ---- loading ------------------------------------------------------------------------------------------------
  // References read for the cells that hold one; then every table's cell map is made again from its rows.
  static Future<void> attachReferences(ServiceSelf self, std::shared_ptr<NestedElements> cells,
                                       std::shared_ptr<TopLevelElements> elements, std::map<Tsid, Tsid> references) {
    for (const auto& [elementId, referenceId] : references) {
      auto reference = co_await self->deps_.references->getArtifactReferenceById(referenceId);
      if (!reference) {
        self->logger_.warning("Reference not found for cell " + elementId.toDecimal());
        continue;
      }
      if (const auto* cell = cells->find(elementId)) {
        cells->put(elementId, Shared<CellElement>(updateReference(**cell, *reference)));
      } else if (const auto* element = elements->find(elementId)) {
        if (auto asCell = std::dynamic_pointer_cast<const CellElement>(element->ptr)) {
          elements->put(elementId, Shared<TemplateElement>(std::make_shared<const CellElement>(
                                       updateReference(*asCell, *reference))));
        }
      }
    }
    for (Tsid id : elements->keys()) {
      auto table = std::dynamic_pointer_cast<const TableElement>(elements->at(id).ptr);
      if (!table) continue;
      CellMap cellMap;
      for (Tsid cellId : table->cellsIds()) {
        if (const auto* cell = cells->find(cellId)) cellMap.put(cellId, *cell);
      }
      elements->put(id, Shared<TemplateElement>(std::make_shared<const TableElement>(table->copyWith({.cellMap = cellMap}))));
    }
  }

  static Future<FreeDocumentTemplate> load(ServiceSelf self, Tsid documentId) {
    std::exception_ptr failure;
    std::optional<FreeDocumentTemplate> out;
    try {
      auto record = co_await self->deps_.repository->getTemplateById(documentId);
      auto cells = std::make_shared<NestedElements>();
      for (const auto& [id, cell] : record.nestedOrHiddenElements) cells->put(id, Shared<CellElement>(cell));
      auto elements = std::make_shared<TopLevelElements>();
      for (const auto& [id, element] : record.topLevelElements) elements->put(id, Shared<TemplateElement>(element));
      co_await attachReferences(self, cells, elements, record.artifactReferences);
      out = FreeDocumentTemplate{*cells, std::move(record.containers), std::move(record.dataViewsByDMDataViewId),
                                 std::move(record.rootContainer), std::move(record.templateDocument), *elements,
                                 std::move(record.pageRows)};
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const DocumentManagerException&) {
        throw;
      } catch (const std::exception& e) {
        self->logger_.severe("Could not load document " + documentId.toDecimal(), e.what());
        throw ErrorLoadingFile();
      }
    }
    co_return std::move(*out);
  }

  static Future<std::optional<FormatBlocModel>> warningModel(ServiceSelf self, Tsid documentId) {
    auto layout = co_await self->deps_.repository->getFormulaWarningLayout(documentId);
    if (!layout) co_return std::nullopt;
    auto cells = std::make_shared<NestedElements>();
    for (const auto& [id, cell] : layout->nestedOrHiddenElements) cells->put(id, Shared<CellElement>(cell));
    auto elements = std::make_shared<TopLevelElements>();
    for (const auto& [id, element] : layout->topLevelElements) elements->put(id, Shared<TemplateElement>(element));
    co_await attachReferences(self, cells, elements, layout->artifactReferences);
    OrderedMap<ElementContainer> containers;
    for (const auto& [id, c] : layout->containers) containers.put(id, c);
    co_return FormatBlocModel::withMigration(*cells, containers, OpenDataViews{}, layout->orderedIds, layout->rootId,
                                             layout->templateDocument, *elements);
  }

  // The row, then the reference, in one transaction: the reference cannot go while the row still holds it.
  static Future<bool> deleteCell(ServiceSelf self, CellElement cell, bool fromList) {
    std::function<Future<bool>()> body = [self, cell, fromList]() -> Future<bool> {
      return deleteCellSteps(self, cell, fromList);
    };
    co_return co_await self->deps_.repository->transaction<bool>(std::move(body));
  }

  static Future<bool> deleteCellSteps(ServiceSelf self, CellElement cell, bool fromList) {
    bool deleted = co_await self->deps_.repository->deleteDocElement(cell.id, fromList, cell.containerId);
    // Cells showing the same artifact in one document share its reference: it goes with the last of them.
    bool shared = false;
    if (deleted && cell.reference) shared = co_await self->deps_.repository->isArtifactReferenceHeld(cell.reference->id);
    if (shared) {
      self->logger_.info("Keeping artifact reference " + cell.reference->id.toDecimal() + ": another element holds it");
    } else if (deleted && cell.reference) {
      self->logger_.info("Deleting artifact reference " + cell.reference->id.toDecimal() + " for CellElement " +
                         cell.id.toDecimal());
      std::exception_ptr failure;
      try {
        co_await self->deps_.references->deleteReferenceById(cell.reference->id);
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
      if (failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          self->logger_.warning("Failed to delete reference for CellElement " + cell.id.toDecimal() + ": " + e.what());
        }
      }
    }
    co_return deleted;
  }
};


struct AccessSteps {
  using Targets = FreeDocumentServicePrivate::AccessTargets;

  // The coordinates of `documents`, those already known taken as they are when `useKnown`.
  static Future<std::map<Tsid, Tsid>> coordinatesOf(ServiceSelf self, std::vector<Tsid> documents, bool useKnown) {
    std::map<Tsid, Tsid> out;
    std::vector<Tsid> unknown;
    for (Tsid id : documents) {
      auto found = useKnown ? self->known_.coordinateOfDocument.find(id) : self->known_.coordinateOfDocument.end();
      if (found != self->known_.coordinateOfDocument.end()) out.emplace(id, found->second);
      else unknown.push_back(id);
    }
    if (unknown.empty()) co_return out;
    auto templates = co_await self->deps_.references->getArtifactCoordinateIdsOfArtifacts(
        kServiceModule, kFreeTemplateArtifactType, unknown);
    auto instances = co_await self->deps_.references->getArtifactCoordinateIdsOfArtifacts(
        kServiceModule, kFreeInstanceArtifactType, unknown);
    templates.insert(instances.begin(), instances.end());
    self->known_.remember(self->known_.coordinateOfDocument, templates);
    out.insert(templates.begin(), templates.end());
    co_return out;
  }

  // The document of a container, as known or read.
  static Future<std::optional<Tsid>> documentOfContainer(ServiceSelf self, Tsid id, bool useKnown) {
    if (useKnown) {
      if (auto found = self->known_.documentOfContainer.find(id); found != self->known_.documentOfContainer.end())
        co_return found->second;
    }
    auto document = co_await self->deps_.repository->getDocumentIdOfContainer(id);
    if (document) self->known_.remember(self->known_.documentOfContainer, {{id, *document}});
    co_return document;
  }

  // The document of an element, as known or read through its stored container.
  static Future<std::optional<Tsid>> documentOfElement(ServiceSelf self, Tsid id, bool useKnown) {
    if (useKnown) {
      if (auto found = self->known_.documentOfElement.find(id); found != self->known_.documentOfElement.end())
        co_return found->second;
    }
    auto row = co_await self->deps_.repository->getDocElementById(id);
    if (!row) co_return std::nullopt;
    auto document = co_await documentOfContainer(self, row->containerId, useKnown);
    if (document) self->known_.remember(self->known_.documentOfElement, {{id, *document}});
    co_return document;
  }

  // The check of each document as FreeDocumentAccess makes it, all documents in one pass.
  static Future<void> requireOnDocuments(ServiceSelf self, std::set<Tsid> documents, ArtifactPermissionType needed,
                                         bool useKnown) {
    if (documents.empty()) co_return;
    if (!self->deps_.permissions) throw DocumentAccessDeniedException(*documents.begin(), needed);
    std::vector<Tsid> ids(documents.begin(), documents.end());
    auto coordinates = co_await coordinatesOf(self, ids, useKnown);
    std::vector<Tsid> coordinateIds;
    for (const auto& [document, coordinate] : coordinates) coordinateIds.push_back(coordinate);
    std::map<Tsid, std::set<ArtifactPermissionType>> held;
    if (!coordinateIds.empty()) held = co_await self->deps_.permissions(coordinateIds);
    for (Tsid id : ids) {
      auto coordinate = coordinates.find(id);
      if (coordinate == coordinates.end()) throw DocumentAccessDeniedException(id, needed);
      auto found = held.find(coordinate->second);
      if (found == held.end() || !allows(found->second, needed)) throw DocumentAccessDeniedException(id, needed);
    }
  }

  static Future<void> requireOnDocumentsOf(ServiceSelf self, ServiceTargets targets, ArtifactPermissionType needed,
                                           bool useKnown) {
    std::set<Tsid> documents;
    for (Tsid id : targets.documents) {
      if (useKnown && self->known_.coordinateOfDocument.count(id)) {
        documents.insert(id);
        continue;
      }
      // A document that was never stored has nothing to guard; the call finds nothing as before.
      auto type = co_await self->deps_.repository->getDocumentArtifactTypeById(id);
      if (type) documents.insert(id);
    }
    std::set<Tsid> containers(targets.containers.begin(), targets.containers.end());
    for (Tsid id : targets.elements) {
      auto document = co_await documentOfElement(self, id, useKnown);
      if (document) documents.insert(*document);
    }
    for (Tsid id : containers) {
      auto document = co_await documentOfContainer(self, id, useKnown);
      if (document) documents.insert(*document);
    }
    for (Tsid id : targets.dmDataSources) {
      auto row = co_await self->deps_.repository->getFreeDocDataSourceById(id);
      if (row) documents.insert(row->documentId);
    }
    for (Tsid id : targets.dmDataViews) {
      auto row = co_await self->deps_.repository->getFreeDocDataViewById(id);
      if (row) documents.insert(row->documentId);
    }
    co_await requireOnDocuments(self, std::move(documents), needed, useKnown);
  }

  static Future<void> requireOn(ServiceSelf self, ServiceTargets targets, ArtifactPermissionType needed) {
    // An editor saves on every move. Where its element lies and its document's coordinate do not change while
    // they live, so a check takes them as known and asks only the user's permissions; a refusal is checked
    // again from the file, so that nothing known is ever the reason for one.
    std::exception_ptr refused;
    try {
      auto checking = requireOnDocumentsOf(self, targets, needed, true);
      co_await checking;
    } catch (const DocumentAccessDeniedException&) {
      refused = std::current_exception();
    }
    if (refused) co_await requireOnDocumentsOf(self, targets, needed, false);
    if (targets.coordinates.empty()) co_return;
    auto permissions = co_await ServiceSteps::permissionsOf(self, targets.coordinates);
    for (Tsid coordinate : targets.coordinates) {
      if (ServiceSteps::held(permissions, coordinate, needed)) continue;
      auto found = co_await self->deps_.references->getArtifactCoordinateById(coordinate);
      throw DocumentAccessDeniedException(found ? found->artifactId : coordinate, needed);
    }
  }

  // Listed templates are those the user may view.
  static Future<core::DynamicTableReaders::Readers> readersOfTable(ServiceSelf self, Tsid tableId) {
    std::map<Tsid, std::string> names;
    auto templates = co_await self->deps_.repository->getAllTemplatesMetadata();
    for (const auto& [id, m] : templates) names.emplace(id, m.name);
    auto instances = co_await self->deps_.repository->getAllInstancesMetadata();
    for (const auto& [id, m] : instances) names.emplace(id, m.name);
    std::vector<Tsid> reading;
    for (const auto& [id, name] : names) {
      auto sources = co_await self->deps_.repository->getDMDataSourceByDocumentId(id);
      if (!sources) continue;
      for (const auto& source : sources->values()) {
        if (source.mainTable == tableId ||
            std::find(source.tables.begin(), source.tables.end(), tableId) != source.tables.end()) {
          reading.push_back(id);
          break;
        }
      }
    }
    core::DynamicTableReaders::Readers out;
    if (reading.empty()) co_return out;
    FreeDocumentAccess access(self->deps_.references, self->deps_.permissions);
    auto asking = access.viewable(reading);
    const auto viewable = co_await asking;
    for (Tsid id : reading) {
      if (std::find(viewable.begin(), viewable.end(), id) != viewable.end()) out.names.push_back(names.at(id));
      else ++out.hidden;
    }
    std::sort(out.names.begin(), out.names.end());
    co_return out;
  }

  static Future<std::map<Tsid, DocumentCreation>> viewableTemplates(ServiceSelf self) {
    auto all = co_await self->deps_.repository->getAllTemplatesMetadata();
    std::vector<Tsid> ids;
    for (const auto& [id, m] : all) ids.push_back(id);
    FreeDocumentAccess access(self->deps_.references, self->deps_.permissions);
    auto asking = access.viewable(ids);
    auto viewable = co_await asking;
    std::map<Tsid, DocumentCreation> out;
    for (Tsid id : viewable) out.insert_or_assign(id, all.at(id));
    co_return out;
  }
};

FreeDocumentServicePrivate::FreeDocumentServicePrivate(Dependencies deps)
    : SynchronizationEventListenerMixin(deps.broker), deps_(std::move(deps)) {}

FreeDocumentServicePrivate::~FreeDocumentServicePrivate() = default;

bool FreeDocumentServicePrivate::portuguese() const {
  if (!deps_.configuredLocale) return false;
  auto locale = deps_.configuredLocale();
  return locale && serviceTextsArePortuguese(*locale);
}

std::string FreeDocumentServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return serviceTextsArePortuguese(locale) ? "Modelo de documentos" : "Document template";
}

Future<std::optional<core::ArtifactMetadata>> FreeDocumentServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto c) {
  return ServiceSteps::metadataOfOne(shared_from_this(), std::move(c));
}

Future<core::ArtifactMetadataById> FreeDocumentServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return ServiceSteps::metadataOf(shared_from_this(), std::move(coordinates));
}

Future<core::ArtifactMetadataById> FreeDocumentServicePrivate::getArtifactMetadataByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  return ServiceSteps::metadataOfIds(shared_from_this(), std::move(coordinateIds));
}

Future<core::ArtifactMetadataById> FreeDocumentServicePrivate::getAvailableArtifactsForExternalModules() {
  return ServiceSteps::available(shared_from_this());
}

Future<core::ArtifactsActions> FreeDocumentServicePrivate::getArtifactsActions(std::optional<std::string> actionId,
                                                                             std::vector<Tsid> coordinateIds) {
  return ServiceSteps::artifactsActions(shared_from_this(), std::move(actionId), std::move(coordinateIds));
}

Future<std::vector<core::ActionModel>> FreeDocumentServicePrivate::getModuleActions() {
  return ServiceSteps::moduleActions(shared_from_this());
}

Future<Tsid> FreeDocumentServicePrivate::getPersistenceId() {
  if (!deps_.newId) return Future<Tsid>::error(std::make_exception_ptr(std::logic_error("No identifier source")));
  return deps_.newId();
}

Future<core::ArtifactMetadataById> FreeDocumentServicePrivate::getArtifactMetadataByArtifactCoordinateIds(
    std::vector<Tsid> coordinateIds) {
  return deps_.references->getArtifactMetadataByArtifactCoordinateIds(std::move(coordinateIds));
}

Future<std::optional<ArtifactCoordinateDto>> FreeDocumentServicePrivate::getCoordinateByArtifactCoordinateId(
    Tsid coordinateId) {
  return deps_.references->getArtifactCoordinateById(coordinateId);
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::getCoordinateIdByArtifactId(Tsid documentId,
                                                                                    std::string artifactType) {
  return ServiceSteps::coordinateIdOf(shared_from_this(), documentId, std::move(artifactType));
}

Future<std::vector<Tsid>> FreeDocumentServicePrivate::getReferencesIdByTemplateId(Tsid documentId,
                                                                                 std::string artifactType) {
  return ServiceSteps::referenceIdsOf(shared_from_this(), documentId, std::move(artifactType));
}

Future<std::optional<ArtifactReferenceDto>> FreeDocumentServicePrivate::createReference(Tsid referencedCoordinateId,
                                                                                      Tsid documentCoordinateId) {
  ServiceTargets targets;
  targets.coordinates.push_back(documentCoordinateId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), referencedCoordinateId, documentCoordinateId] {
    return ServiceSteps::reference(self, referencedCoordinateId, documentCoordinateId);
  });
}

Future<void> FreeDocumentServicePrivate::requireOn(AccessTargets targets, ArtifactPermissionType needed) {
  return AccessSteps::requireOn(shared_from_this(), std::move(targets), needed);
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::createTemplate(ElementContainer root, FreeDocument document) {
  return deps_.repository->createTemplate(std::move(document), std::move(root));
}

Future<bool> FreeDocumentServicePrivate::updateTemplate(FreeDocument document) {
  logger_.info("Updating template " + document.id.toDecimal() + " with " +
               std::to_string(document.pagesPortrait.size()) + " pages");
  Tsid id = document.id;
  return ordered(guardOfDocument(id), kServiceEdit, [self = shared_from_this(), document = std::move(document)] {
    return self->deps_.repository->updateTemplate(document);
  });
}

Future<bool> FreeDocumentServicePrivate::updateTemplateInfo(Tsid documentId, std::string name) {
  return ordered(guardOfDocument(documentId), kServiceEdit, [self = shared_from_this(), documentId, name = std::move(name)] {
    return self->deps_.repository->updateTemplateName(documentId, name);
  });
}

Future<bool> FreeDocumentServicePrivate::deleteTemplate(Tsid documentId) {
  return ServiceSteps::deleteTemplate(shared_from_this(), documentId);
}

Future<std::optional<FreeDocumentArtifactType>> FreeDocumentServicePrivate::getDocumentArtifactTypeById(Tsid id) {
  return deps_.repository->getDocumentArtifactTypeById(id);
}

Future<std::map<Tsid, DocumentCreation>> FreeDocumentServicePrivate::getAllTemplatesMetadata() {
  return AccessSteps::viewableTemplates(shared_from_this());
}

Future<core::DynamicTableReaders::Readers> FreeDocumentServicePrivate::readersOfTable(Tsid tableId) {
  return AccessSteps::readersOfTable(shared_from_this(), tableId);
}

Future<std::int64_t> FreeDocumentServicePrivate::getNextTemplateNumber(std::string prefix,
                                                                      std::optional<std::string> suffix) {
  return deps_.repository->getNextTemplateNumber(std::move(prefix), std::move(suffix));
}

Future<std::optional<std::string>> FreeDocumentServicePrivate::getTemplateNameById(Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceView, [self = shared_from_this(), documentId] {
    return self->deps_.repository->getTemplateNameById(documentId);
  });
}

Future<std::optional<FreeDocument>> FreeDocumentServicePrivate::getActiveFreeDocumentForSetupById(Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceView, [self = shared_from_this(), documentId] {
    return ServiceSteps::forSetup(self, documentId);
  });
}

Future<std::vector<InstanceMetadata>> FreeDocumentServicePrivate::getInstancesMetadata(FreeDocument document) {
  Tsid id = document.id;
  return ordered(guardOfDocument(id), kServiceView, [self = shared_from_this(), document = std::move(document)] {
    return ServiceSteps::instancesOf(self, document);
  });
}

Future<FreeDocumentTemplate> FreeDocumentServicePrivate::getTemplateById(Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceView, [self = shared_from_this(), documentId] {
    return ServiceSteps::load(self, documentId).then([self, documentId](FreeDocumentTemplate loaded) {
      // Where every loaded element and container lies: the editor's first save of each needs no read for it.
      std::map<Tsid, Tsid> elements, containers;
      for (Tsid id : loaded.templateElements.keys()) elements.emplace(id, documentId);
      for (Tsid id : loaded.cellElements.keys()) elements.emplace(id, documentId);
      for (const auto& [id, container] : loaded.containers) containers.emplace(id, documentId);
      containers.emplace(loaded.rootContainer.id, documentId);
      self->known_.remember(self->known_.documentOfElement, elements);
      self->known_.remember(self->known_.documentOfContainer, containers);
      return loaded;
    });
  });
}

Future<std::optional<FormatBlocModel>> FreeDocumentServicePrivate::getFormulaWarningModel(Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceView, [self = shared_from_this(), documentId] {
    return ServiceSteps::warningModel(self, documentId);
  });
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::getSourceTemplateIdFromInstance(Tsid instanceId) {
  return ordered(guardOfDocument(instanceId), kServiceView, [self = shared_from_this(), instanceId] {
    return self->deps_.repository->getSourceTemplateIdFromInstance(instanceId);
  });
}

Future<std::optional<ElementContainer>> FreeDocumentServicePrivate::getContainerById(Tsid id) {
  return ordered(guardOfContainer(id), kServiceView, [self = shared_from_this(), id] {
    return self->deps_.repository->getContainerById(id);
  });
}

Future<std::optional<std::vector<Tsid>>> FreeDocumentServicePrivate::getContainerOrderedList(Tsid containerId) {
  return ordered(guardOfContainer(containerId), kServiceView, [self = shared_from_this(), containerId] {
    return self->deps_.repository->getOrderedListByContainerId(containerId);
  });
}

Future<bool> FreeDocumentServicePrivate::updateOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return ordered(guardOfContainer(containerId), kServiceEdit, [self = shared_from_this(), containerId, ids = std::move(ids)] {
    return self->deps_.repository->updateOrderedList(containerId, ids);
  });
}

Future<bool> FreeDocumentServicePrivate::appendToOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return ordered(guardOfContainer(containerId), kServiceEdit, [self = shared_from_this(), containerId, ids = std::move(ids)] {
    return self->deps_.repository->appendToOrderedList(containerId, ids);
  });
}

Future<bool> FreeDocumentServicePrivate::removeFromOrderedList(Tsid containerId, std::vector<Tsid> ids) {
  return ordered(guardOfContainer(containerId), kServiceEdit, [self = shared_from_this(), containerId, ids = std::move(ids)] {
    return self->deps_.repository->removeFromOrderedList(containerId, ids);
  });
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::createCellElement(CellElement cell, bool addToOrderedList,
                                                                          std::optional<Tsid> parentId) {
  if (auto past = elementPastBounds(&cell)) return Future<std::optional<Tsid>>::error(past);
  ServiceTargets targets = guardOfContainer(cell.containerId);
  if (parentId) targets.elements.push_back(*parentId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), cell = std::move(cell), addToOrderedList, parentId] {
    Tsid container = cell.containerId;
    return self->deps_.repository->createCellElement(cell, addToOrderedList, parentId)
        .then([self, container](std::optional<Tsid> made) {
          // A new cell lies in the document of the container it was made in, which the check just found.
          auto document = self->known_.documentOfContainer.find(container);
          if (made && document != self->known_.documentOfContainer.end())
            self->known_.remember(self->known_.documentOfElement, {{*made, document->second}});
          return made;
        });
  });
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::createTable(TableElement table) {
  if (auto past = elementPastBounds(&table)) return Future<std::optional<Tsid>>::error(past);
  Tsid container = table.containerId;
  return ordered(guardOfContainer(container), kServiceEdit, [self = shared_from_this(), table = std::move(table)] {
    return self->deps_.repository->createTable(table);
  });
}

Future<bool> FreeDocumentServicePrivate::deleteCellElement(CellElement cell, bool removeFromOrderedList) {
  ServiceTargets targets = guardOfElement(cell.id, cell.containerId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), cell = std::move(cell), removeFromOrderedList] {
    return ServiceSteps::deleteCell(self, cell, removeFromOrderedList);
  });
}

Future<bool> FreeDocumentServicePrivate::deleteTable(TableElement table) {
  Tsid id = table.id, container = table.containerId;
  return ordered(guardOfElement(id, container), kServiceEdit, [self = shared_from_this(), id, container] {
    return self->deps_.repository->deleteDocElement(id, true, container);
  });
}

Future<std::optional<persistence::FreeDocElement>> FreeDocumentServicePrivate::getDocElementById(Tsid id) {
  return ordered(guardOfElement(id), kServiceView, [self = shared_from_this(), id] {
    return self->deps_.repository->getDocElementById(id);
  });
}

Future<std::vector<persistence::FreeDocElement>> FreeDocumentServicePrivate::getCellElementsByContainerId(
    Tsid containerId) {
  return ordered(guardOfContainer(containerId), kServiceView, [self = shared_from_this(), containerId] {
    return self->deps_.repository->getCellElementsByContainerId(containerId);
  });
}

Future<std::optional<persistence::ElementMetadata>> FreeDocumentServicePrivate::getMetadataByElementId(Tsid id) {
  return ordered(guardOfElement(id), kServiceView, [self = shared_from_this(), id] {
    return self->deps_.repository->getMetadatByElementId(id);
  });
}

namespace {
// Lists past the bounds of a table whose rows are stored are taken only for a table over a data view, as the stored
// element says.
Future<bool> updateMetadataWithinBounds(std::shared_ptr<FreeDocumentRepository> repository, Tsid elementId,
                                        std::optional<Tsid> dmDataViewId, persistence::ElementMetadata metadata) {
  if (!dmDataViewId && metadata.sizeFault(false)) {
    auto stored = co_await repository->getDocElementById(elementId);
    if (!stored || !stored->dmDataViewId) throw TableTooLargeException();
  }
  co_return co_await repository->updateMetadata(elementId, dmDataViewId, metadata);
}
}  // namespace

Future<bool> FreeDocumentServicePrivate::updateMetadata(Tsid elementId, persistence::ElementMetadata metadata,
                                                        std::optional<Tsid> dmDataViewId) {
  if (metadata.sizeFault(true)) return Future<bool>::failWith(TableTooLargeException());
  if (!serviceRulesFit(metadata.metadata)) return Future<bool>::failWith(TooManyRulesException());
  ServiceTargets targets = guardOfElement(elementId);
  if (dmDataViewId) targets.dmDataViews.push_back(*dmDataViewId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), elementId, dmDataViewId, metadata = std::move(metadata)] {
        return updateMetadataWithinBounds(self->deps_.repository, elementId, dmDataViewId, metadata);
      });
}

Future<bool> FreeDocumentServicePrivate::updateTemplateElement(TemplateElementPtr element, bool doNotUpdateCells) {
  if (auto past = elementPastBounds(element.get())) return Future<bool>::error(past);
  if (setAside(element.get())) return Future<bool>::failWith(ElementSetAside());
  ServiceTargets targets;
  if (element) targets = guardOfElement(element->id, element->containerId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), element = std::move(element), doNotUpdateCells] {
    return self->deps_.repository->updateTemplateElement(element, doNotUpdateCells);
  });
}

Future<bool> FreeDocumentServicePrivate::updateTextBoxes(std::vector<std::pair<Tsid, CellElement>> cells) {
  ServiceTargets targets;
  for (const auto& [id, cell] : cells) {
    if (auto past = elementPastBounds(&cell)) return Future<bool>::error(past);
    if (setAside(&cell)) return Future<bool>::failWith(ElementSetAside());
    targets.elements.push_back(id);
    targets.containers.push_back(cell.containerId);
  }
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), cells = std::move(cells)] {
    return self->deps_.repository->updateCellElement(cells);
  });
}

Future<bool> FreeDocumentServicePrivate::createDMDataSource(DMDataSource dataSource, Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceEdit, [self = shared_from_this(), dataSource = std::move(dataSource), documentId] {
    return self->deps_.repository->createDMDataSource(dataSource, documentId);
  });
}

Future<std::optional<Tsid>> FreeDocumentServicePrivate::updateDMDataSource(DMDataSource dataSource, Tsid documentId) {
  ServiceTargets targets = guardOfDocument(documentId);
  targets.dmDataSources.push_back(dataSource.id);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), dataSource = std::move(dataSource), documentId] {
    return self->deps_.repository->updateDMDataSource(dataSource, documentId);
  });
}

Future<bool> FreeDocumentServicePrivate::deleteDMDataSource(Tsid dataSourceId, Tsid containerId) {
  ServiceTargets targets = guardOfDataSource(dataSourceId);
  targets.containers.push_back(containerId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), containerId, dataSourceId] {
    return self->deps_.repository->deleteDMDataSource(containerId, dataSourceId);
  });
}

Future<std::optional<OrderedMap<DMDataSource>>> FreeDocumentServicePrivate::getDMDataSourceByDocumentId(
    Tsid documentId) {
  return ordered(guardOfDocument(documentId), kServiceView, [self = shared_from_this(), documentId] {
    return self->deps_.repository->getDMDataSourceByDocumentId(documentId);
  });
}

Future<std::optional<DMDataSourceWithDocument>> FreeDocumentServicePrivate::getDMDataSourceById(Tsid id) {
  return ordered(guardOfDataSource(id), kServiceView, [self = shared_from_this(), id] {
    return self->deps_.repository->getDMDataSourceById(id);
  });
}

Future<OrderedMap<DMDataView>> FreeDocumentServicePrivate::getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId) {
  return ordered(guardOfDataSource(dmDataSourceId), kServiceView, [self = shared_from_this(), dmDataSourceId] {
    return self->deps_.repository->getDMDataViewsByDMDataSourceId(dmDataSourceId);
  });
}

Future<bool> FreeDocumentServicePrivate::createOrUpdateDV(DMDataView dataView, Tsid dmDataSourceId, Tsid documentId) {
  ServiceTargets targets = guardOfDocument(documentId);
  targets.dmDataSources.push_back(dmDataSourceId);
  targets.dmDataViews.push_back(dataView.id);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), dataView = std::move(dataView), documentId, dmDataSourceId] {
        return self->deps_.repository->createOrUpdateDMDataView(dataView, documentId, dmDataSourceId);
      });
}

Future<bool> FreeDocumentServicePrivate::deleteDMDataView(Tsid dmDataViewId, Tsid artifactReferenceId) {
  ServiceTargets targets;
  targets.dmDataViews.push_back(dmDataViewId);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), dmDataViewId, artifactReferenceId] {
    return self->deps_.repository->deleteDMDataView(dmDataViewId, artifactReferenceId);
  });
}

Future<std::optional<RemovedDataViews>> FreeDocumentServicePrivate::removeDMDataViewByDMDataSourceIdIfTablesMismatch(
    Tsid containerId, DMDataSource dataSource) {
  ServiceTargets targets = guardOfContainer(containerId);
  targets.dmDataSources.push_back(dataSource.id);
  return ordered(std::move(targets), kServiceEdit, [self = shared_from_this(), containerId, dataSource = std::move(dataSource)] {
    return self->deps_.repository->removeDMDataViewByDMDataSourceIdIfTablesMismatch(containerId, dataSource);
  });
}

// ---- cell helpers ---------------------------------------------------------------------------------------------

CellElement updateReference(const CellElement& cell, std::optional<ArtifactReferenceDto> reference,
                            std::optional<CellType> revertToType) {
  CellType type = cell.type;
  if (!cell.reference && reference) type = CellType::artifactReference;
  else if (cell.reference && !reference) type = revertToType.value_or(CellType::text);
  CellElement::CopyArgs args;
  args.type = type;
  args.reference = Wrapped<ArtifactReferenceDto>(std::move(reference));
  if (cell.dataViewDetails) args.dataViewDetails = cell.dataViewDetails->copyWith({}, true);
  return cell.copyWith(args);
}

bool redeclaredBy(const CellElement& cell, const std::optional<JsonObject>& metadata) {
  if (declaredContentTypeFrom(metadata) == declaredContentTypeFrom(cell.metadata)) return false;
  if (cell.dataViewDetails || cell.reference || cell.groupedCellsIds) return false;
  if (!metadata) return true;
  const auto& m = metadata->value;
  if (auto it = m.find("artifactType"); it != m.end() && it->is_string() && it->get<std::string>() == "formula")
    return false;
  if (auto it = m.find("isFormula"); it != m.end() && it->is_boolean() && it->get<bool>()) return false;
  return !m.contains("chart_type");
}

CellElement updateMetadata(const CellElement& cell, std::optional<JsonObject> metadata) {
  CellType type = cell.type;
  if (redeclaredBy(cell, metadata)) type = declaredContentTypeFrom(metadata).value_or(CellType::text);
  CellElement::CopyArgs args;
  args.type = type;
  args.metadata = Wrapped<JsonObject>(std::move(metadata));
  return cell.copyWith(args);
}

std::optional<std::string> plainText(const CellElement& cell) {
  return extractStoredDeltaPlainText(cell.configs.quillController, "CellElement.plainText");
}

}  // namespace veltra::document_manager
