#include "veltra/document_manager/free_document/service/document_access.h"

#include "veltra/document_manager/free_document/repository/free_document_repository.h"

namespace veltra::document_manager {

using persistence::ArtifactPermissionType;

namespace {

const char* permissionName(ArtifactPermissionType type) {
  switch (type) {
    case ArtifactPermissionType::view: return "view";
    case ArtifactPermissionType::edit: return "edit";
    case ArtifactPermissionType::share: return "share";
  }
  return "?";
}

// The coordinate of each document, templates and instances alike, by document id.
Future<std::map<Tsid, Tsid>> coordinatesOf(std::shared_ptr<artifacts_references::ReferencesService> references,
                                           std::vector<Tsid> documentIds) {
  auto templates = co_await references->getArtifactCoordinateIdsOfArtifacts("document_manager",
                                                                            kFreeTemplateArtifactType, documentIds);
  auto instances = co_await references->getArtifactCoordinateIdsOfArtifacts("document_manager",
                                                                            kFreeInstanceArtifactType, documentIds);
  templates.insert(instances.begin(), instances.end());
  co_return templates;
}

Future<std::vector<Tsid>> viewableDocuments(std::shared_ptr<artifacts_references::ReferencesService> references,
                                            FreeDocumentAccess::EffectivePermissions permissions,
                                            std::vector<Tsid> documentIds) {
  if (documentIds.empty() || !permissions) co_return std::vector<Tsid>{};
  auto coordinates = co_await coordinatesOf(references, documentIds);
  std::vector<Tsid> coordinateIds;
  for (const auto& [document, coordinate] : coordinates) coordinateIds.push_back(coordinate);
  auto held = co_await permissions(coordinateIds);
  std::vector<Tsid> out;
  for (Tsid id : documentIds) {
    auto coordinate = coordinates.find(id);
    if (coordinate == coordinates.end()) continue;
    auto found = held.find(coordinate->second);
    if (found != held.end() && allows(found->second, ArtifactPermissionType::view)) out.push_back(id);
  }
  co_return out;
}

Future<std::vector<Tsid>> viewableOfCoordinates(FreeDocumentAccess::EffectivePermissions permissions,
                                                std::vector<Tsid> coordinateIds) {
  if (coordinateIds.empty() || !permissions) co_return std::vector<Tsid>{};
  auto held = co_await permissions(coordinateIds);
  std::vector<Tsid> out;
  for (Tsid id : coordinateIds) {
    auto found = held.find(id);
    if (found != held.end() && allows(found->second, ArtifactPermissionType::view)) out.push_back(id);
  }
  co_return out;
}

Future<void> requirePermission(std::shared_ptr<artifacts_references::ReferencesService> references,
                               FreeDocumentAccess::EffectivePermissions permissions, Tsid documentId,
                               ArtifactPermissionType needed) {
  // Nothing is held without a source of permissions.
  if (!permissions) throw DocumentAccessDeniedException(documentId, needed);
  std::vector<Tsid> ids{documentId};
  auto coordinates = co_await coordinatesOf(references, ids);
  auto coordinate = coordinates.find(documentId);
  if (coordinate == coordinates.end()) throw DocumentAccessDeniedException(documentId, needed);
  std::vector<Tsid> coordinateIds{coordinate->second};
  auto held = co_await permissions(coordinateIds);
  auto found = held.find(coordinate->second);
  if (found == held.end() || !allows(found->second, needed)) throw DocumentAccessDeniedException(documentId, needed);
}

}  // namespace

bool allows(const std::set<ArtifactPermissionType>& held, ArtifactPermissionType needed) {
  if (held.count(needed)) return true;
  return needed == ArtifactPermissionType::view && held.count(ArtifactPermissionType::edit);
}

DocumentAccessDeniedException::DocumentAccessDeniedException(Tsid documentId, ArtifactPermissionType needed)
    : DocumentManagerException("The " + std::string(permissionName(needed)) +
                               " permission on document " + documentId.toDecimal() + " is needed"),
      documentId(documentId),
      needed(needed) {}

FreeDocumentAccess::FreeDocumentAccess(std::shared_ptr<artifacts_references::ReferencesService> references,
                                       EffectivePermissions permissions)
    : references_(std::move(references)), permissions_(std::move(permissions)) {}

Future<std::vector<Tsid>> FreeDocumentAccess::viewable(std::vector<Tsid> documentIds) const {
  return viewableDocuments(references_, permissions_, std::move(documentIds));
}

Future<std::vector<Tsid>> FreeDocumentAccess::viewableCoordinates(std::vector<Tsid> coordinateIds) const {
  return viewableOfCoordinates(permissions_, std::move(coordinateIds));
}

Future<void> FreeDocumentAccess::require(Tsid documentId, ArtifactPermissionType needed) const {
  return requirePermission(references_, permissions_, documentId, needed);
}

}  // namespace veltra::document_manager
