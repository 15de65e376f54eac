#include <algorithm>

#include "veltra/dossier/dossier_pending.h"
#include "veltra/dossier/dossier_service.h"

namespace veltra::persistence {

using dossier::DossierFeatures;
using dossier::UpdatedElementType;

std::string SynchronizationFeatureMixin<DossierFeatures>::valueName(DossierFeatures feature) {
  switch (feature) {
    case DossierFeatures::dossier: return "dossier";
    case DossierFeatures::manageFoldersHierarchies: return "manageFoldersHierarchies";
    case DossierFeatures::createFolder: return "createFolder";
    case DossierFeatures::manageArtifacts: return "manageArtifacts";
    case DossierFeatures::userRoles: return "userRoles";
  }
  return "dossier";
}

std::vector<SynchronizationEventConfiguration<UpdatedElementType>>
SynchronizationFeatureMixin<DossierFeatures>::synchronizationEventConfigurations(DossierFeatures feature) {
  using Entities = std::set<SchemaEntity>;
  std::string prefix = "dossier__" + featureName(feature);
  switch (feature) {
    case DossierFeatures::dossier:
      return {{prefix + "__main_screen", std::nullopt,
               Entities{SchemaEntity::dossierDivider, SchemaEntity::dossierDividerToActions,
                        SchemaEntity::dossierDividerToArtifacts, SchemaEntity::dossierFolder,
                        SchemaEntity::dossierFolderToArtifacts, SchemaEntity::artifactReferences,
                        SchemaEntity::artifactCoordinates, SchemaEntity::moduleSettings},
               false, UpdatedElementType::dossier}};
    case DossierFeatures::manageFoldersHierarchies:
    case DossierFeatures::createFolder:
      return {{prefix + "__folders_changes", std::nullopt, Entities{SchemaEntity::dossierFolder}, false,
               UpdatedElementType::folder},
              {prefix + "__divider_changes", std::nullopt, Entities{SchemaEntity::dossierDivider}, true,
               UpdatedElementType::divider}};
    case DossierFeatures::manageArtifacts:
      return {{prefix + "__artifact_changes", std::nullopt, std::nullopt, true, UpdatedElementType::artifact},
              {prefix + "__tags_changes", std::nullopt, Entities{SchemaEntity::tags}, false, UpdatedElementType::tags}};
    case DossierFeatures::userRoles:
      return {{prefix + "__user_roles_changes", std::nullopt, Entities{SchemaEntity::userToFunctionalRoles}, false,
               UpdatedElementType::userRoles}};
  }
  return {};
}

}  // namespace veltra::persistence

namespace veltra::dossier {

using Event = DossierSynchronizationUpdateEvent;
using Service = std::shared_ptr<DossierServicePrivate>;
using Ids = DossierServicePrivate::ArtifactCoordinateIds;

std::string toString(UpdatedElementType type) {
  static const char* names[] = {"all", "dossier", "divider", "folder", "artifact", "tags", "userRoles"};
  return std::string("UpdatedElementType.") + names[static_cast<int>(type)];
}

namespace {

platform::logging::Logger& syncLog() {
  static platform::logging::Logger log{"[Dossier] Private Service"};
  return log;
}

Future<void> reloadDossier(Service self, UpdatedElementType type) {
  if (type != UpdatedElementType::all && type != UpdatedElementType::dossier) {
    throw UnsupportedUpdateException(type, persistence::featureName(DossierFeatures::dossier));
  }
  Event event;
  event.updatedElementType = type;
  if (self->lightweightMode()) {
    event.dividers = co_await self->getDividerShells();
    event.artifactsWithoutDivider = std::vector<DividerArtifactDto>{};
  } else {
    auto dividers = co_await self->getAllDividers();
    event.artifactsWithoutDivider = co_await self->getAvailableArtifactsForExternalModulesNotInDividers(dividers);
    event.dividers = std::move(dividers);
  }
  self->getFeatureController(DossierFeatures::dossier).add(std::move(event));
}

Future<void> refreshFolders(Service self, DossierFeatures feature, UpdatedElementType type, std::optional<Ids> ids) {
  std::string name = persistence::featureName(feature);
  if (type != UpdatedElementType::all && type != UpdatedElementType::divider && type != UpdatedElementType::folder) {
    throw UnsupportedUpdateException(type, name);
  }
  std::optional<Tsid> first;
  if (ids) {
    for (const auto& [kind, set] : *ids) {
      if (!set.empty() && (!first || *set.begin() < *first)) first = *set.begin();
    }
  }
  if (!first) throw std::invalid_argument("No divider coordinate given for the " + name + " feature update");
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(*first);
  if (!coordinate) throw std::runtime_error("Divider coordinate not found (id: " + first->toDecimal() + ")");
  Tsid dividerId = coordinate->artifactId;
  Event event;
  event.updatedElementType = type;
  if (type == UpdatedElementType::folder) {
    std::vector<Tsid> dividerIds{dividerId};
    auto folders = co_await self->getDividerFoldersByDividerIds(dividerIds);
    event.folders = folders[dividerId];
  } else {
    auto divider = co_await self->getDivider(dividerId);
    if (divider) event.dividers = std::vector<DividerDto>{*divider};
  }
  self->getFeatureController(feature).add(std::move(event));
}

Future<void> refreshArtifacts(Service self, UpdatedElementType type, std::optional<Ids> ids) {
  bool artifacts = type == UpdatedElementType::all || type == UpdatedElementType::artifact;
  bool tags = type == UpdatedElementType::all || type == UpdatedElementType::tags;
  if (!artifacts && !tags) {
    throw UnsupportedUpdateException(type, persistence::featureName(DossierFeatures::manageArtifacts));
  }
  Event event;
  event.updatedElementType = type;
  if (artifacts) {
    auto it = ids ? ids->find(UpdatedElementType::artifact) : Ids::iterator{};
    if (!ids || it == ids->end()) throw std::invalid_argument("No artifact given for the manage_artifacts feature update");
    auto read = co_await self->getDividerArtifactDtosByArtifactCoordinateIds(
        std::vector<Tsid>(it->second.begin(), it->second.end()));
    std::vector<DividerArtifactDto> values;
    for (auto& [id, artifact] : read) values.push_back(artifact);
    event.artifacts = std::move(values);
  }
  if (tags) {
    std::shared_ptr<tags::TagsService> tagsService;
    if (self->dependencies().tags) tagsService = self->dependencies().tags();
    std::vector<tags::TagDto> all;
    if (tagsService) all = co_await tagsService->getAllTags();
    event.tags = std::move(all);
  }
  self->getFeatureController(DossierFeatures::manageArtifacts).add(std::move(event));
}

Future<void> refreshUserRoles(Service self, UpdatedElementType type) {
  if (type != UpdatedElementType::all && type != UpdatedElementType::userRoles) {
    throw UnsupportedUpdateException(type, persistence::featureName(DossierFeatures::userRoles));
  }
  auto roles = self->dependencies().userRoles;
  if (!roles) co_return;
  std::optional<Tsid> user;
  try {
    user = self->repository()->currentOwnerId();
  } catch (const std::exception& e) {
    syncLog().severe("Failed to get current user ID for role cache update", e.what());
    co_return;
  }
  co_await roles->update(*user);
}

}  // namespace

DossierServicePrivate::~DossierServicePrivate() { pendingReload_.cancel(); }

Future<void> DossierServicePrivate::handleFeatureUpdate(DossierFeatures feature, UpdatedElementType type,
                                                        std::optional<ArtifactCoordinateIds> ids,
                                                        std::optional<persistence::TableUpdateEventData>) {
  auto self = shared_from_this();
  switch (feature) {
    case DossierFeatures::dossier:
      restartPendingDossierReload(type);
      return Future<void>::value();
    case DossierFeatures::manageFoldersHierarchies:
    case DossierFeatures::createFolder:
      return refreshFolders(self, feature, type, std::move(ids));
    case DossierFeatures::manageArtifacts:
      return refreshArtifacts(self, type, std::move(ids));
    case DossierFeatures::userRoles:
      return refreshUserRoles(self, type);
  }
  return Future<void>::value();
}

void DossierServicePrivate::restartPendingDossierReload(UpdatedElementType type) {
  pendingReload_.cancel();
  auto controller = getFeatureController(DossierFeatures::dossier);
  std::weak_ptr<DossierServicePrivate> weak = weak_from_this();
  // Created inside the update's dispatch, so the reload still knows which opening of the feature it serves.
  pendingReload_ = platform::async::Timer::run(kDossierReloadDelay, [weak, controller, type] {
    auto self = weak.lock();
    if (!self || controller.isClosed()) return;
    auto reload = reloadDossier(self, type);
    (void)reload;
  });
}

Future<core::ArtifactMetadataById> DossierServicePrivate::getAllAvailableArtifactsForExternalModules() {
  core::ArtifactMetadataById merged;
  if (!deps_.allExportedArtifacts) co_return merged;
  auto services = deps_.allExportedArtifacts();
  std::vector<Future<core::ArtifactMetadataById>> asked;
  for (const auto& s : services) asked.push_back(s->getAvailableArtifactsForExternalModules());
  for (auto& f : asked) {
    auto part = co_await f;
    for (auto& [id, m] : part) merged.insert_or_assign(id, m);
  }
  co_return merged;
}

Future<core::ArtifactMetadataById> DossierServicePrivate::getAllAvailableArtifactsForExternalModule(
    const std::string& moduleName) {
  std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> exported;
  if (deps_.exportedArtifacts) exported = deps_.exportedArtifacts(moduleName);
  if (!exported) {
    logger_.severe("Service with public artifacts not found for module " + moduleName);
    return Future<core::ArtifactMetadataById>::value({});
  }
  return exported->getAvailableArtifactsForExternalModules();
}

Future<std::vector<DividerArtifactDto>> DossierServicePrivate::getAvailableArtifactsForExternalModulesNotInDividers(
    std::vector<DividerDto> dividers) {
  auto offered = co_await getAllAvailableArtifactsForExternalModules();
  std::set<Tsid> filed;
  for (const auto& d : dividers) {
    for (const auto& a : d.allArtifacts()) filed.insert(a.artifactCoordinateId);
  }
  std::vector<Tsid> rest;
  for (const auto& [id, m] : offered) {
    if (!filed.count(id)) rest.push_back(id);
  }
  auto records = co_await getDividerArtifactDtosByArtifactCoordinateIds(rest);
  std::vector<DividerArtifactDto> out;
  for (Tsid id : rest) {
    if (auto r = records.find(id); r != records.end()) out.push_back(r->second);
  }
  co_return out;
}

Future<void> DossierServicePrivate::reorderArtifact(ReorderItemsInHierarchyActions action, Tsid artifactCoordinateId,
                                                    Tsid targetDividerId, std::optional<Tsid> targetFolderId,
                                                    std::optional<Tsid> sourceDividerId,
                                                    std::optional<Tsid> sourceFolderId) {
  if (action == ReorderItemsInHierarchyActions::copy) {
    return copyArtifact(artifactCoordinateId, targetDividerId, targetFolderId);
  }
  return moveArtifact(artifactCoordinateId, targetDividerId, targetFolderId, sourceDividerId, sourceFolderId);
}

}  // namespace veltra::dossier
