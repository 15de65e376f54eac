#include "veltra/document_manager/document_setup/document_setup_service.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/document_access.h"

namespace veltra::document_manager {

using persistence::ArtifactPermissionType;

const DocumentFields& fieldsOf(const SetupDocument& document) {
  return std::visit([](const auto& d) -> const DocumentFields& { return d; }, document);
}

DocumentType documentTypeOf(const SetupDocument& document) {
  if (std::holds_alternative<FormDocument>(document)) return DocumentType::form;
  if (const auto* draft = std::get_if<DraftDocument>(&document)) return draft->type.value_or(DocumentType::free);
  return DocumentType::free;
}

std::string documentKindName(const SetupDocument& document) {
  if (std::holds_alternative<FreeDocument>(document)) return "FreeDocument";
  if (std::holds_alternative<FormDocument>(document)) return "FormDocument";
  return "DraftDocument";
}

DraftDocument toDraft(const SetupDocument& document) {
  return std::visit([](const auto& d) { return DraftDocument::fromDocument(d); }, document);
}

std::string artifactTypeNameOf(const SetupDocument& document) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) {
    return free->artifactType == FreeDocumentArtifactType::template_ ? "free_template" : "free_instance";
  }
  if (const auto* form = std::get_if<FormDocument>(&document)) {
    return form->artifactType == FormDocumentArtifactType::template_ ? kFormTemplateArtifactType
                                                                     : kFormInstanceArtifactType;
  }
  return "";
}

namespace {

const platform::logging::Logger& setupServiceLogger() {
  static const platform::logging::Logger logger{kDocumentSetupServiceLoggerName};
  return logger;
}

const char* templateTypeName(DocumentType type) {
  return type == DocumentType::form ? kFormTemplateArtifactType : kFreeTemplateArtifactType;
}

using Held = std::map<Tsid, std::set<ArtifactPermissionType>>;

// The templates of one kind the user holds `needed` on, of `ids`, in increasing order.
Future<std::vector<Tsid>> permitted(DocumentSetupServiceImpl::Dependencies deps, DocumentType type,
                                    std::vector<Tsid> ids, ArtifactPermissionType needed) {
  std::vector<Tsid> out;
  if (ids.empty() || !deps.permissions || !deps.references) co_return out;
  std::string module = "document_manager";
  std::string typeName = templateTypeName(type);
  auto reading = deps.references->getArtifactCoordinateIdsOfArtifacts(std::move(module), std::move(typeName),
                                                                        std::move(ids));
  const auto coordinates = co_await std::move(reading);
  std::vector<Tsid> coordinateIds;
  coordinateIds.reserve(coordinates.size());
  for (const auto& [artifact, coordinate] : coordinates) coordinateIds.push_back(coordinate);
  if (coordinateIds.empty()) co_return out;
  auto asking = deps.permissions(std::move(coordinateIds));
  const Held held = co_await std::move(asking);
  out.reserve(coordinates.size());
  // The coordinates come by artifact, so the answer stays in order.
  for (const auto& [artifact, coordinate] : coordinates) {
    const auto found = held.find(coordinate);
    if (found != held.end() && allows(found->second, needed)) out.push_back(artifact);
  }
  co_return out;
}

bool among(const std::vector<Tsid>& sorted, Tsid id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

using FormCreations = std::map<Tsid, persistence::FormTemplateCreation>;

// The forms' templates with the rights on them, or none without a form service.
Future<std::pair<FormCreations, std::vector<Tsid>>> viewableForms(DocumentSetupServiceImpl::Dependencies deps) {
  std::pair<FormCreations, std::vector<Tsid>> out;
  if (!deps.formService) co_return out;
  out.first = co_await deps.formService->getActiveTemplatesMetadata();
  std::vector<Tsid> ids;
  ids.reserve(out.first.size());
  for (const auto& [id, m] : out.first) ids.push_back(id);
  auto rights = permitted(deps, DocumentType::form, std::move(ids), ArtifactPermissionType::view);
  out.second = co_await std::move(rights);
  co_return out;
}

// The free templates the user may view. Their coordinates come with their rows, so the rights are asked once the
// one read is back.
Future<std::map<Tsid, TemplateMetadata>> viewableFreeTemplates(DocumentSetupServiceImpl::Dependencies deps) {
  std::map<Tsid, TemplateMetadata> out;
  auto reading = deps.freeDocumentService->dependencies().repository->getAllTemplatesWithCoordinates();
  auto listed = co_await std::move(reading);
  if (listed.empty() || !deps.permissions || !deps.references) co_return out;
  std::vector<Tsid> coordinates;
  coordinates.reserve(listed.size());
  for (const auto& t : listed) {
    if (t.coordinateId) coordinates.push_back(*t.coordinateId);
  }
  if (coordinates.empty()) co_return out;
  auto asking = deps.permissions(std::move(coordinates));
  const Held held = co_await std::move(asking);
  // The rows come by increasing id: each goes in at the end.
  for (auto& t : listed) {
    if (!t.coordinateId) continue;
    const auto found = held.find(*t.coordinateId);
    if (found == held.end() || !allows(found->second, ArtifactPermissionType::view)) continue;
    out.emplace_hint(out.end(), t.id, TemplateMetadata{t.creationDate, std::move(t.name), DocumentType::free});
  }
  co_return out;
}

Future<std::map<Tsid, TemplateMetadata>> activeTemplates(DocumentSetupServiceImpl::Dependencies deps) {
  // Both kinds are read at once.
  auto forms = viewableForms(deps);
  std::map<Tsid, TemplateMetadata> all;
  try {
    auto reading = viewableFreeTemplates(deps);
    all = co_await std::move(reading);
  } catch (...) {
    forms.ignore();
    throw;
  }
  auto formsRead = co_await std::move(forms);
  const std::vector<Tsid>& viewableForm = formsRead.second;
  // A form template takes the place of a free one of the same id, and only what the user may view is listed.
  for (auto& [id, m] : formsRead.first) {
    if (among(viewableForm, id)) {
      all.insert_or_assign(id, TemplateMetadata{m.creationDate, std::move(m.name), DocumentType::form});
    } else {
      all.erase(id);
    }
  }
  co_return all;
}

Future<std::int64_t> nextNumber(DocumentSetupServiceImpl::Dependencies deps, std::string prefix) {
  const std::int64_t free = co_await deps.freeDocumentService->getNextTemplateNumber(prefix);
  std::int64_t form = 0;
  if (deps.formService) form = co_await deps.formService->getNextTemplateNumber(prefix);
  co_return std::max(free, form);
}

Future<SetupDocumentResult> forSetup(DocumentSetupServiceImpl::Dependencies deps, Tsid id, DocumentType type,
                                     std::optional<core::MetadataMap> metadata, bool shouldInstantiate,
                                     std::optional<Tsid> trigger) {
  SetupDocumentResult out;
  if (type == DocumentType::form) {
    if (!deps.formService) throw std::logic_error("No form service in this window");
    auto found = co_await deps.formService->getActiveFormForSetupById(id, std::move(metadata), shouldInstantiate,
                                                                     trigger);
    if (found.document) out.document = *found.document;
    out.errorMessage = found.errorMessage;
    co_return out;
  }
  if (shouldInstantiate) {
    setupServiceLogger().warning(
        "shouldInstantiate is true for FreeDocument but not supported (should be used the TemplateFormatBloc "
        "instead)");
    const auto locale = deps.configuredLocale ? deps.configuredLocale() : std::nullopt;
    out.errorMessage = documentManagerTextsFor(locale)->errorLoadingDocument;
    co_return out;
  }
  auto free = co_await deps.freeDocumentService->getActiveFreeDocumentForSetupById(id);
  if (free) out.document = *free;
  co_return out;
}

Future<std::optional<Tsid>> storeTemplate(DocumentSetupServiceImpl::Dependencies deps, SetupDocument document,
                                          std::optional<ElementContainer> container,
                                          std::optional<FormColumnsByTable> selectedColumns,
                                          std::optional<FormVirtualColumnsByTable> virtualColumns) {
  if (auto* free = std::get_if<FreeDocument>(&document)) {
    if (!container) throw std::invalid_argument("container is required for FreeDocument");
    co_return co_await deps.freeDocumentService->createTemplate(*container, *free);
  }
  if (auto* form = std::get_if<FormDocument>(&document)) {
    if (!selectedColumns) throw std::invalid_argument("selectedColumns is required for FormDocument");
    if (!virtualColumns) throw std::invalid_argument("virtualColumns is required for FormDocument");
    if (!deps.formService) throw std::logic_error("No form service in this window");
    co_return co_await deps.formService->createFormTemplate(*form, *selectedColumns, *virtualColumns);
  }
  throw std::logic_error("Unsupported document type: " + documentKindName(document));
}

Future<Tsid> cloneFree(DocumentSetupServiceImpl::Dependencies deps, Tsid id) {
  auto loaded = co_await deps.freeDocumentService->getTemplateById(id);
  for (auto& [dmDataViewId, view] : loaded.dataViewsByDMDataViewId) {
    if (view) view->close();
  }
  OrderedMap<ElementContainer> containers;
  for (const auto& [containerId, container] : loaded.containers) containers.put(containerId, container);
  co_return co_await deps.freeDocumentService->cloneTemplate(containers, loaded.rootContainer, loaded.templateDocument);
}

Future<bool> deleteOne(DocumentSetupServiceImpl::Dependencies deps, DocumentType type, Tsid id) {
  if (type == DocumentType::form) {
    if (!deps.formService) throw std::logic_error("No form service in this window");
    co_return co_await deps.formService->deleteForm(id);
  }
  co_return co_await deps.freeDocumentService->deleteTemplate(id);
}

Future<bool> editable(DocumentSetupServiceImpl::Dependencies deps, Tsid id, DocumentType type) {
  std::vector<Tsid> ids{id};
  const auto held = co_await permitted(deps, type, ids, ArtifactPermissionType::edit);
  co_return among(held, id);
}

Future<bool> rename(DocumentSetupServiceImpl::Dependencies deps, Tsid id, DocumentType type, std::string name) {
  const bool allowed = co_await editable(deps, id, type);
  if (!allowed) co_return false;
  if (type == DocumentType::form) {
    if (!deps.formService) co_return false;
    co_return co_await deps.formService->updateFormName(id, name);
  }
  co_return co_await deps.freeDocumentService->updateTemplateInfo(id, name);
}

}  // namespace

DocumentSetupServiceImpl::DocumentSetupServiceImpl(Dependencies deps) : deps_(std::move(deps)) {
  if (!deps_.freeDocumentService) throw std::invalid_argument("The document setup needs the free-document service");
}

std::shared_ptr<DocumentSetupServiceImpl> DocumentSetupServiceImpl::fromServices(
    std::shared_ptr<FreeDocumentServicePrivate> free, std::shared_ptr<FormServiceImp> form) {
  Dependencies deps;
  deps.references = free->dependencies().references;
  deps.permissions = free->dependencies().permissions;
  deps.configuredLocale = free->dependencies().configuredLocale;
  deps.freeDocumentService = std::move(free);
  deps.formService = std::move(form);
  return std::make_shared<DocumentSetupServiceImpl>(std::move(deps));
}

DocumentSetupService::SyncStream DocumentSetupServiceImpl::templatetUIStream() {
  return deps_.freeDocumentService->templateUIStream();
}

DocumentSetupService::SyncStream DocumentSetupServiceImpl::dmDataSourceUIStream() {
  return deps_.freeDocumentService->dmDataSourceUIStream();
}

void DocumentSetupServiceImpl::initSynchronizationEventListenersForFeature(DocManagerFeatures feature) {
  deps_.freeDocumentService->initSynchronizationEventListenersForFeature(feature);
}

void DocumentSetupServiceImpl::closeSynchronizationEventListenersForFeature(DocManagerFeatures feature) {
  deps_.freeDocumentService->closeSynchronizationEventListenersForFeature(feature);
}

Future<std::map<Tsid, TemplateMetadata>> DocumentSetupServiceImpl::getActiveTemplatesMetadata() {
  return activeTemplates(deps_);
}

Future<std::int64_t> DocumentSetupServiceImpl::getNextTemplateNumber(std::string prefix) {
  return nextNumber(deps_, std::move(prefix));
}

Future<SetupDocumentResult> DocumentSetupServiceImpl::getActiveDocumentForSetupById(
    Tsid id, DocumentType type, std::optional<core::MetadataMap> metadata, bool shouldInstantiate,
    std::optional<Tsid> trigger) {
  return forSetup(deps_, id, type, std::move(metadata), shouldInstantiate, trigger);
}

Future<Tsid> DocumentSetupServiceImpl::getPersistenceId() { return deps_.freeDocumentService->getPersistenceId(); }

Future<std::optional<Tsid>> DocumentSetupServiceImpl::createTemplate(
    SetupDocument document, std::optional<ElementContainer> container,
    std::optional<FormColumnsByTable> selectedColumns, std::optional<FormVirtualColumnsByTable> virtualColumns) {
  return storeTemplate(deps_, std::move(document), std::move(container), std::move(selectedColumns),
                       std::move(virtualColumns));
}

Future<Tsid> DocumentSetupServiceImpl::cloneTemplate(Tsid id, DocumentType type) {
  // Refused before anything is read.
  if (type == DocumentType::form) {
    return Future<Tsid>::failWith(std::logic_error("Clone is not supported for Form documents yet"));
  }
  return cloneFree(deps_, id);
}

Future<bool> DocumentSetupServiceImpl::deleteTemplate(DocumentType type, Tsid id) { return deleteOne(deps_, type, id); }

Future<bool> DocumentSetupServiceImpl::createDMDataSource(DMDataSource dataSource, Tsid documentId) {
  return deps_.freeDocumentService->createDMDataSource(std::move(dataSource), documentId);
}

Future<std::optional<Tsid>> DocumentSetupServiceImpl::updateDMDataSource(DMDataSource dataSource, Tsid documentId) {
  return deps_.freeDocumentService->updateDMDataSource(std::move(dataSource), documentId);
}

Future<std::optional<bool>> DocumentSetupServiceImpl::deleteDMDataSource(Tsid dataSourceId, Tsid rootContainerId) {
  return deps_.freeDocumentService->deleteDMDataSource(dataSourceId, rootContainerId)
      .then([](bool deleted) { return std::optional<bool>(deleted); });
}

Future<std::optional<RemovedDataViews>> DocumentSetupServiceImpl::removeDMDataViewByDMDataSourceIdIfTablesMismatch(
    Tsid rootContainerId, DMDataSource dataSource) {
  return deps_.freeDocumentService->removeDMDataViewByDMDataSourceIdIfTablesMismatch(rootContainerId,
                                                                                    std::move(dataSource));
}

Future<std::optional<Tsid>> DocumentSetupServiceImpl::getCoordinateIdByArtifactId(Tsid id, std::string artifactType) {
  return deps_.freeDocumentService->getCoordinateIdByArtifactId(id, std::move(artifactType));
}

Future<bool> DocumentSetupServiceImpl::mayEdit(Tsid id, DocumentType type) { return editable(deps_, id, type); }

Future<bool> DocumentSetupServiceImpl::updateDocumentName(Tsid id, DocumentType type, std::string name) {
  return rename(deps_, id, type, std::move(name));
}

}  // namespace veltra::document_manager
