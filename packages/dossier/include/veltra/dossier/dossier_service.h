#pragma once
// The dossier's store access (repository) and its private service: dividers with their module-wide settings, the
// folder trees inside dividers, and the artifacts of other modules filed into dividers and folders.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/dossier/dossier_sync.h"
#include "veltra/dossier/models.h"
#include "veltra/persistence/database/daos/dossier/dossier_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/settings_manager/settings_manager_service.h"
#include "veltra/tags/tags_service.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dossier {

class DossierUserRoleCache;
using platform::async::Future;
using persistence::DividerData;
using persistence::DividerToArtifact;
using persistence::FolderData;
using persistence::FolderToArtifact;

// A refused divider name; the message is already in the user's language.
class DividerNamingException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The signed-in user may not rename or delete the divider: it is neither theirs nor shared with them for editing.
class DividerChangeNotAllowedException : public std::runtime_error {
 public:
  DividerChangeNotAllowedException() : std::runtime_error("The current user is not allowed to change this divider") {}
};

// The dossier's texts used by its services, in English and Portuguese.
class DossierLocalizations {
 public:
  virtual ~DossierLocalizations() = default;
  virtual std::string localeName() const = 0;
  virtual std::string dossier() const = 0;
  virtual std::string dividerNameCannotBeEmpty() const = 0;
  virtual std::string dividerNameCannotBeOnlySpaces() const = 0;
  virtual std::string description() const = 0;
  virtual std::string createDivider() const = 0;
  virtual std::string toAddADivider() const = 0;
  virtual std::string noResults() const = 0;
  virtual std::string noResultsDescription() const = 0;
  virtual std::string noArtifacts() const = 0;
  virtual std::string dividerHasNoArtifacts() const = 0;
  virtual std::string defaultDividers() const = 0;
  virtual std::string userDividers() const = 0;
  virtual std::string unorganized() const = 0;
  virtual std::string dividerName() const = 0;
  virtual std::string mandatoryFields() const = 0;
  virtual std::string add() const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string tags() const = 0;
  virtual std::string genericError() const = 0;
  virtual std::string cannotDragToDefaultDivider(const std::string& name) const = 0;
  virtual std::string cannotDragToDossierUnorganized() const = 0;
  virtual std::string cannotDragToDividerUnorganized() const = 0;
  virtual std::string cannotDragToDividerWithoutFolders(const std::string& name) const = 0;
  virtual std::string cannotDragToDividerWithFolders(const std::string& name) const = 0;
  virtual std::string folderHierarchy() const = 0;
  virtual std::string chooseBehavior() const = 0;
  virtual std::string copy() const = 0;
  virtual std::string move() const = 0;
  virtual std::string edit() const = 0;
  virtual std::string share() const = 0;
  virtual std::string manageFolders() const = 0;
  virtual std::string deleteLabel() const = 0;
  virtual std::string editDivider() const = 0;
  virtual std::string forceName() const = 0;
  virtual std::string save() const = 0;
  virtual std::string deleteDivider() const = 0;
  virtual std::string deleteDividerMessage() const = 0;
  virtual std::string removeFromDivider() const = 0;
  virtual std::string removeFromFolder() const = 0;
  virtual std::string removeArtifact() const = 0;
  virtual std::string removeArtifactFromDividerMessage() const = 0;
  virtual std::string removeArtifactFromFolderMessage() const = 0;
  virtual std::string confirm() const = 0;
  // "1 tag", "3 tags".
  virtual std::string tagCount(std::size_t count) const = 0;

  static std::shared_ptr<const DossierLocalizations> of(const core::LoadedLocalizations& context) {
    return context.get<DossierLocalizations>();
  }
};

// English or Portuguese; any other language fails with core::UnsupportedLocaleError.
std::shared_ptr<const DossierLocalizations> lookupDossierLocalizations(const core::Locale& locale);

// The only access of the dossier to its five tables. Reads run outside transactions; writes run as transactions of
// the executor, so that a write made inside an open transaction of the service becomes part of it. The repository
// takes no lock of its own: the executor's is the only one, so every operation takes its locks in one order.
class DossierRepository : public persistence::BaseRepository {
 public:
  DossierRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, std::shared_ptr<persistence::IdGenerator> ids,
                    platform::locator::Locator* mainLocator, std::function<Tsid()> currentUserId,
                    std::shared_ptr<core::EventBroker> broker = nullptr,
                    std::function<Future<bool>()> isCurrentUserAdmin = {});

  // The signed-in user's id; fails when nobody is signed in.
  Tsid currentOwnerId() const { return currentUserId_(); }
  // Whether the signed-in user holds the tenant's administrator role, as the authentication service tells;
  // false when nobody is signed in or no service answers.
  Future<bool> isCurrentUserAdmin() const;

  // Active dividers the current user may see: every ad-hoc divider and their own module dividers.
  Future<std::vector<DividerData>> getDividers();
  Future<std::vector<DividerData>> getDividersByDividerIds(std::vector<Tsid> ids);
  Future<std::optional<DividerData>> getDividerByDividerId(Tsid id);
  // A new ad-hoc divider of the current user with its artifact coordinate, in one transaction.
  Future<DividerData> insertDivider(std::string name);
  Future<DividerData> updateDividerName(Tsid id, std::optional<std::string> name);
  Future<DividerData> deleteDividerByDividerId(Tsid id);
  // Whether the user owns the divider or holds an edit permission on its coordinate (given to them or to everyone).

  Future<persistence::DividerToAction> insertDividerAction(std::string actionIdentifier, Tsid referenceId,
                                                          Tsid dividerId);
  // The reads see the actions of active dividers only.
  Future<std::optional<persistence::DividerToAction>> getDividerActionById(Tsid id);
  Future<std::vector<persistence::DividerToAction>> getDividerActionsByDividerId(Tsid dividerId);
  Future<std::vector<persistence::DividerToAction>> getDividerActionsByDividerIds(std::vector<Tsid> dividerIds);
  Future<std::vector<persistence::DividerToAction>> getDividerActionsByActionIdentifier(std::string actionIdentifier);
  Future<std::optional<persistence::DividerToAction>> deleteDividerActionById(Tsid id);

  Future<std::vector<DividerToArtifact>> getDividerToArtifactsByIds(std::vector<Tsid> ids);
  Future<std::vector<DividerToArtifact>> getDividerToArtifactsByDividerId(Tsid dividerId);
  Future<std::vector<DividerToArtifact>> getDividerToArtifactsByDividerIds(std::vector<Tsid> dividerIds);
  Future<std::optional<DividerToArtifact>> getDividerToArtifactsByArtifactReferenceId(Tsid referenceId);
  Future<DividerToArtifact> insertDividerToArtifact(Tsid referenceId, Tsid dividerId);
  Future<std::optional<DividerToArtifact>> deleteDividerToArtifactById(Tsid id);

  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByFolderId(Tsid folderId);
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByDividerToArtifactId(Tsid dividerToArtifactId);
  // The set reads take at most a few hundred ids; the service slices longer lists.
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByFolderIds(std::vector<Tsid> folderIds);
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByDividerToArtifactIds(std::vector<Tsid> linkIds);
  Future<FolderToArtifact> insertFolderToArtifact(Tsid dividerToArtifactId, Tsid folderId);
  Future<std::optional<FolderToArtifact>> deleteFolderToArtifactById(Tsid id);
  Future<std::vector<FolderToArtifact>> updateAllFolderToArtifactForSpecificFolderId(Tsid folderId, Tsid newFolderId);

  Future<std::optional<FolderData>> getFolderById(Tsid id);
  Future<std::vector<FolderData>> getAllFoldersByDividerId(Tsid dividerId);
  Future<std::vector<FolderData>> getAllFoldersByDividerIds(std::vector<Tsid> dividerIds);
  Future<std::vector<FolderData>> getAllFoldersByParentId(std::optional<Tsid> parentId);
  Future<std::vector<FolderData>> getAllFoldersByParentIdOrderedByPositionInLevel(std::optional<Tsid> parentId);
  Future<std::vector<FolderData>> getFoldersByIds(std::vector<Tsid> ids);
  // The folders' links with the divider links and references they point along, in one read.
  Future<std::vector<persistence::FolderArtifactLink>> getFolderArtifactLinksByFolderIds(std::vector<Tsid> folderIds);
  // The folders' links as above with the references of the type from the coordinates they file and the
  // coordinates at the other ends, in one read.
  Future<persistence::FolderLinksWithReferences> getFolderArtifactLinksWithReferences(
      std::vector<Tsid> folderIds, artifacts_references::ArtifactReferenceType type);
  // The dividers' folders and those folders' links as above, in one read.
  Future<std::pair<std::vector<FolderData>, std::vector<persistence::FolderArtifactLink>>>
  getFoldersWithArtifactLinksByDividerIds(std::vector<Tsid> dividerIds);
  // What a move of the folder under the target checks, in one read (dividers as the current user sees them).
  Future<persistence::FolderMoveContext> getFolderMoveContext(Tsid folderId, std::optional<Tsid> targetId);
  // The same read and, when `mayMove` accepts it, the move and the moved folder's links, in one transaction.
  Future<persistence::FolderMoveAttempt> moveFolderIf(Tsid folderId, std::optional<Tsid> targetId, std::int64_t position,
                                                      std::function<bool(const persistence::FolderMoveContext&)> mayMove);
  Future<FolderData> insertFolder(Tsid dividerId, std::string name, std::optional<Tsid> parentId,
                                  std::optional<std::int64_t> positionInLevel = std::nullopt);
  Future<FolderData> updateFolder(Tsid id, std::optional<std::string> name, std::optional<core::Wrapped<Tsid>> parentId,
                                  std::optional<std::int64_t> positionInLevel);
  Future<void> updateFolderPositions(std::vector<persistence::FolderPosition> positions);
  Future<std::optional<FolderData>> deleteFolderByFolderId(Tsid id);
  Future<std::vector<FolderData>> updateAllFoldersForSpecificParentId(Tsid parentId, std::optional<Tsid> newParentId,
                                                                      std::int64_t startPosition);

  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }

 private:
  template <class R>
  Future<R> reading(std::function<Future<R>(std::shared_ptr<persistence::DossierDao>)> body);
  template <class R>
  Future<R> writing(std::function<Future<R>(std::shared_ptr<persistence::DossierDao>)> body, const char* table);
  Future<Tsid> newId();

  std::shared_ptr<persistence::IdGenerator> ids_;
  std::function<Tsid()> currentUserId_;
  std::shared_ptr<core::EventBroker> broker_;
  std::function<Future<bool>()> isCurrentUserAdmin_;
};

class DossierServicePrivate
    : public std::enable_shared_from_this<DossierServicePrivate>,
      public persistence::SynchronizationEventListenerMixin<DossierFeatures, DossierSynchronizationUpdateEvent> {
 public:
  struct Dependencies {
    std::shared_ptr<DossierRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<settings_manager::SettingsManagerService> settings;
    // The tags module's service, looked up at each use; none when the module is absent.
    std::function<std::shared_ptr<tags::TagsService>()> tags;
    // A module's service of artifacts it lets other modules pick; none when the module offers none.
    std::function<std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>(const std::string&)>
        exportedArtifacts;
    // Every module's service of artifacts it lets other modules pick, in registration order.
    std::function<std::vector<std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>>()>
        allExportedArtifacts;
    // Where the window announces changed rows; the service makes a private one when none is given.
    std::shared_ptr<core::EventBroker> broker;
    // Whether the signed-in user is an administrator, or none while that is not known.
    std::function<std::optional<bool>()> currentUserIsAdmin;
    // The window's memory of that answer, when the window keeps one.
    std::shared_ptr<DossierUserRoleCache> userRoles;
    std::function<std::optional<core::Locale>()> configuredLocale;
    // The users module's access check: what the signed-in user may do on each artifact coordinate. Without it the
    // user sees and changes only the dividers they own and their module dividers.
    std::function<Future<std::map<Tsid, std::set<persistence::ArtifactPermissionType>>>(std::vector<Tsid>)>
        effectivePermissions;
  };
  explicit DossierServicePrivate(Dependencies dependencies);
  ~DossierServicePrivate() override;

  // Dividers.
  bool validateDividerName(const std::string& name) const;
  Future<DividerDto> createDivider(std::string name);
  // Refused, with nothing changed, unless the user owns the divider or may edit it.
  Future<std::optional<DividerDto>> changeDividerName(Tsid dividerId, std::string name,
                                                      std::optional<bool> forceName = std::nullopt);
  Future<std::optional<DividerDto>> deleteDivider(Tsid dividerId);
  Future<std::vector<DividerDto>> getAllDividers();
  Future<std::vector<DividerDto>> getDividerShells(std::optional<std::vector<Tsid>> ids = std::nullopt);
  Future<std::optional<DividerDto>> getDivider(Tsid dividerId);
  Future<DividerDto> getDividerDtoFromDividerData(DividerData row);

  // Divider actions: another module's action on one of its artifacts, offered by an ad-hoc divider. Refused, with
  // nothing stored, unless the user owns the divider or may edit it.
  Future<DividerActionDto> insertDividerAction(std::string actionIdentifier, Tsid dividerId, Tsid artifactCoordinateId);
  Future<std::optional<DividerActionDto>> deleteDividerActionById(Tsid dividerActionId);
  Future<std::vector<DividerActionDto>> getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(
      Tsid artifactCoordinateId, std::string actionIdentifier);
  Future<void> deleteAllDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(Tsid artifactCoordinateId,
                                                                                    std::string actionIdentifier);

  // Module-divider settings, one per module, shared by all users.
  static std::string moduleDividerKey(const std::string& module) { return "module_divider__" + module; }
  // None when the setting is missing or cannot be read.
  Future<std::optional<DividerSettings>> getDividerSettings(std::string module);
  Future<settings_manager::ModuleSetting> createOrUpdateDividerSettings(std::string module, DividerSettings settings);

  // Folders.
  Future<std::map<Tsid, std::vector<DividerFolderDto>>> getDividerFoldersByDividerIds(std::vector<Tsid> dividerIds);
  // Nothing for a folder of a divider the signed-in user may not view.
  Future<std::optional<DividerFolderDto>> getFolder(Tsid folderId);
  Future<std::vector<DividerFolderDto>> getFolderAndSubfolders(Tsid folderId);
  // Throws persistence::TreeHierarchyNodeViolations when a child of the parent has the name's normalised form.
  Future<void> validateFolderHierarchyRules(std::optional<Tsid> parentId, std::optional<Tsid> folderId,
                                            std::optional<std::string> folderName);
  Future<DividerFolderDto> createFolder(Tsid dividerId, std::string name, std::optional<Tsid> parentId);
  Future<std::optional<DividerFolderDto>> renameFolder(Tsid folderId, std::string name);
  // A target that is the folder itself or one of its descendants is refused with
  // persistence::TreeHierarchyNodeViolations (duplicated node data in the same branch), before anything is written.
  Future<std::optional<DividerFolderDto>> moveFolder(Tsid folderId, std::optional<Tsid> targetParentId,
                                                     std::int64_t position);
  Future<std::vector<DividerFolderDto>> copyFolder(Tsid dividerId, Tsid folderId, std::optional<Tsid> targetParentId,
                                                   std::optional<std::int64_t> position);
  Future<void> reorderFoldersWithinSameParent(std::vector<Tsid> orderedIds, std::optional<Tsid> parentId);
  Future<std::optional<DividerDto>> reorderFolder(Tsid dividerId, Tsid folderId, std::optional<Tsid> targetParentId,
                                                  ReorderItemsInHierarchyActions action, std::vector<Tsid> orderedIds);
  // Merges the folder's contents into its parent (or the divider's top level) and deletes it; returns it as it was.
  Future<DividerFolderDto> removeFolder(Tsid folderId);

  // Artifacts.
  Future<std::map<Tsid, DividerArtifactDto>> getDividerArtifactDtosByArtifactCoordinateIds(
      std::vector<Tsid> coordinateIds, std::map<Tsid, core::DateTime> coordinateIdToCreationDate = {});
  Future<std::map<Tsid, std::vector<DividerArtifactDto>>> getArtifactDtoForFolders(std::vector<Tsid> folderIds);
  Future<std::map<Tsid, std::vector<DividerArtifactDto>>> getDividersNotAssociatedArtifacts(
      std::vector<DividerData> dividers);
  Future<std::map<Tsid, std::vector<tags::TagDto>>> getTagDtosForArtifactCoordinateIds(std::vector<Tsid> coordinateIds);

  // References. The divider's reference to an artifact (moduleInternalUsage), the existing one when there is one;
  // nothing when the divider has no coordinate.
  using ReferenceDto = artifacts_references::ArtifactReferenceDto;
  Future<std::optional<ReferenceDto>> createReferenceBetweenDividerAndArtifact(Tsid artifactCoordinateId,
                                                                               Tsid dividerId);
  // The same reference, for a divider action on another module's artifact.
  Future<std::optional<ReferenceDto>> createActionReferenceBetweenDividerAndExternalModuleArtifact(
      Tsid dividerId, Tsid artifactCoordinateId);
  Future<std::optional<ReferenceDto>> deleteReference(Tsid referenceId);
  // The artifact's association with a tag: source the artifact, destination the tag.
  Future<std::optional<ReferenceDto>> createReferenceBetweenArtifactAndTag(Tsid artifactCoordinateId,
                                                                           Tsid tagCoordinateId);
  Future<std::optional<ReferenceDto>> deleteReferenceBetweenArtifactAndTag(Tsid artifactCoordinateId,
                                                                           Tsid tagCoordinateId);
  // Every tag's association at once, in one transaction, by tag coordinate; one that gives nothing fails them all.
  Future<std::map<Tsid, ReferenceDto>> createReferencesBetweenArtifactAndTags(Tsid artifactCoordinateId,
                                                                              std::vector<Tsid> tagCoordinateIds);
  Future<std::map<Tsid, ReferenceDto>> deleteReferencesBetweenArtifactAndTags(Tsid artifactCoordinateId,
                                                                              std::vector<Tsid> tagCoordinateIds);

  // Tags, through the tags module's service as it is at each call.
  Future<std::vector<tags::TagDto>> getAllTags();
  Future<std::optional<tags::TagDto>> getOrCreateTag(std::string name);
  // The tags among the coordinates, by coordinate; none without the tags module.
  Future<std::map<Tsid, tags::TagDto>> getTagsByArtifactCoordinateIds(std::vector<Tsid> tagCoordinateIds);

  // Links: whether any folder files each divider link; a folder's link to a divider link; a divider's link to a
  // reference.
  Future<std::map<Tsid, bool>> isDividerToArtifactsIdsInAnyFolder(std::vector<Tsid> dividerToArtifactIds);
  Future<FolderToArtifact> createFolderToArtifact(Tsid folderId, Tsid dividerToArtifactId);
  Future<DividerToArtifact> insertArtifactToDivider(Tsid dividerId, Tsid referenceId);
  // Files the artifact in the divider, and in the folder when given; an artifact is filed at most once per folder.
  Future<void> addArtifactToDivider(Tsid artifactCoordinateId, Tsid dividerId, std::optional<Tsid> folderId);
  // A copy files the artifact as addArtifactToDivider does: the divider holds artifacts by reference.
  Future<void> copyArtifact(Tsid artifactCoordinateId, Tsid dividerId, std::optional<Tsid> folderId);
  Future<void> removeArtifactFromDivider(Tsid artifactCoordinateId, Tsid dividerId, std::optional<Tsid> folderId,
                                         bool keepLink);
  Future<void> moveArtifact(Tsid artifactCoordinateId, Tsid targetDividerId, std::optional<Tsid> targetFolderId,
                            std::optional<Tsid> sourceDividerId, std::optional<Tsid> sourceFolderId);
  // Each changed tag is toggled: removed when it was among the initial tags, added otherwise.
  Future<void> changeArtifactTags(Tsid artifactCoordinateId, std::set<Tsid> initialTagCoordinateIds,
                                  std::set<Tsid> changedTagCoordinateIds);
  // Move runs moveArtifact with every location; copy files the artifact in the target as addArtifactToDivider does.
  Future<void> reorderArtifact(ReorderItemsInHierarchyActions action, Tsid artifactCoordinateId, Tsid targetDividerId,
                               std::optional<Tsid> targetFolderId, std::optional<Tsid> sourceDividerId,
                               std::optional<Tsid> sourceFolderId);

  // Files an artifact another module just made from the divider whose coordinate is `sourceCoordinateId` into that
  // divider, outside its folders; a source that is no divider is left alone. Filed once however often it is told.
  Future<void> onCreateRelatedArtifact(Tsid sourceCoordinateId, Tsid createdCoordinateId);

  // Every artifact the modules offer to others, merged in registration order (a later module wins on one id).
  Future<core::ArtifactMetadataById> getAllAvailableArtifactsForExternalModules();
  // What one module offers to others; nothing, and a severe log line, when it registered no such service.
  Future<core::ArtifactMetadataById> getAllAvailableArtifactsForExternalModule(const std::string& moduleName);
  // What the modules offer that none of the dividers holds, in folders or outside them.
  Future<std::vector<DividerArtifactDto>> getAvailableArtifactsForExternalModulesNotInDividers(
      std::vector<DividerDto> dividers);

  // Synchronisation: in lightweight mode the dossier feature's updates carry divider shells and no artifacts.
  void enableLightweightMode() { lightweightMode_ = true; }
  void disableLightweightMode() { lightweightMode_ = false; }
  bool lightweightMode() const { return lightweightMode_; }
  platform::async::Stream<DossierSynchronizationUpdateEvent> dossierUIStream() const {
    return getFeatureStream(DossierFeatures::dossier);
  }
  platform::async::Stream<DossierSynchronizationUpdateEvent> manageArtifactsUIStream() const {
    return getFeatureStream(DossierFeatures::manageArtifacts);
  }
  platform::async::Stream<DossierSynchronizationUpdateEvent> createFolderUIStream() const {
    return getFeatureStream(DossierFeatures::createFolder);
  }
  platform::async::Stream<DossierSynchronizationUpdateEvent> manageFoldersHierarchiesUIStream() const {
    return getFeatureStream(DossierFeatures::manageFoldersHierarchies);
  }
  // A burst of dossier changes closer than this gives one reload, this long after the last.
  static constexpr std::chrono::milliseconds kDossierReloadDelay{200};

  Future<std::optional<artifacts_references::ArtifactReferenceDto>> getDividerToArtifactReference(
      Tsid artifactCoordinateId, Tsid dividerId);
  Future<std::optional<Tsid>> getDividerCoordinateId(Tsid dividerId);

  std::shared_ptr<DossierRepository> repository() const { return deps_.repository; }
  // Learns whether the signed-in user is an administrator, unless that is known already.
  Future<void> initializeUserRoleCache();
  const Dependencies& dependencies() const { return deps_; }
  // Whether the signed-in user may share an ad-hoc divider: its owner, or a user given the share right on it when the
  // dividers were last listed (an administrator holds it on every one).
  bool maySharedDivider(const DividerDto& divider) const;
  // The service's texts, in the configured language (British English when none is set).
  std::shared_ptr<const DossierLocalizations> texts() const;

 protected:
  std::string moduleName() const override { return kModuleName; }
  Future<void> handleFeatureUpdate(DossierFeatures feature, UpdatedElementType type,
                                   std::optional<ArtifactCoordinateIds> ids,
                                   std::optional<persistence::TableUpdateEventData> data) override;

 private:
  void restartPendingDossierReload(UpdatedElementType type);
  Future<std::vector<DividerDto>> buildDividers(std::vector<DividerData> rows, bool full);
  Future<DividerSettings> settingsOrDefault(std::string module);
  Future<std::map<Tsid, std::vector<core::ActionModel>>> adHocDividersActions(std::vector<Tsid> dividerIds);
  Future<void> refuseUnlessMayChange(const DividerData& divider);
  Future<void> refuseUnlessMayChangeDivider(Tsid dividerId);
  // The divider holding the folder (none: nothing to check).
  Future<void> refuseUnlessMayChangeFolder(std::optional<Tsid> folderId);
  // The rows the signed-in user may see: their own, their module dividers, and the others they may view.
  Future<std::vector<DividerData>> visibleOnly(std::vector<DividerData> rows);
  // Whether the divider is active and the signed-in user may see it, as visibleOnly decides.
  Future<bool> mayViewDivider(Tsid dividerId);
  // The folder with its artifacts, whoever may see it: for the service's own writes, which check rights first.
  Future<std::optional<DividerFolderDto>> folderAsStored(Tsid folderId);
  Future<void> refuseTargetInsideFolder(Tsid folderId, std::optional<Tsid> targetParentId);
  using Associations = std::map<Tsid, std::vector<persistence::ArtifactCoordinateDto>>;
  // The tags' associations of some coordinates (ascending ids), asked before the modules describe them; taken only
  // where the modules describe every one of them, else asked again for those described.
  struct TagAssociationsAhead {
    std::vector<Tsid> ids;
    Future<Associations> reading;
  };
  // One read ahead per slice of the coordinates (ascending ids), as describeFiledArtifacts slices them.
  std::vector<TagAssociationsAhead> readTagAssociationsAhead(const std::vector<Tsid>& coordinateIds);
  // The folders' links, with the tags' associations of the artifacts they file asked as soon as they are in.
  Future<std::pair<std::vector<persistence::FolderArtifactLink>, std::vector<TagAssociationsAhead>>>
  folderLinksWithTagsAhead(std::vector<Tsid> folderIds);
  // The tags of the associations read for some artifacts.
  Future<std::map<Tsid, std::vector<tags::TagDto>>> tagDtosOfAssociations(Associations linked);
  // The folders' filed artifacts from their links, each folder's in the order of its links; the tags'
  // associations are read ahead here unless given.
  Future<std::map<Tsid, std::vector<DividerArtifactDto>>> artifactsOfFolderLinks(
      std::vector<Tsid> folderIds, std::vector<persistence::FolderArtifactLink> links,
      std::optional<std::vector<TagAssociationsAhead>> ahead = std::nullopt);
  // getDividerArtifactDtosByArtifactCoordinateIds for coordinates read already (ascending ids, each with the date
  // it was filed): each one's record at its place, none where no module describes it.
  Future<std::vector<std::optional<DividerArtifactDto>>> describeFiledArtifacts(
      std::vector<persistence::ArtifactCoordinateDto> coordinates, std::vector<core::DateTime> dates,
      std::vector<TagAssociationsAhead> ahead);
  Future<FolderData> copyRecursively(Tsid sourceId, Tsid dividerId, std::optional<Tsid> newParentId,
                                     std::optional<std::int64_t> position);
  Future<void> mergeSubfolders(Tsid folderId, std::optional<Tsid> excluded = std::nullopt);
  Future<void> removeFromFolder(Tsid referenceId, Tsid dividerId, Tsid folderId, bool keepLink);
  // Deletes the reference unless the divider still files the artifact or offers an action on it.
  Future<void> dropReferenceUnlessStillUsed(Tsid referenceId, Tsid dividerId);

  Dependencies deps_;
  // Others' dividers the user may share, as the last listing found.
  std::set<Tsid> shareableDividers_;
  bool lightweightMode_ = false;
  platform::async::Timer pendingReload_;
  platform::logging::Logger logger_{"[Dossier] Private Service"};
};

// What other modules get: dividers described as artifacts, through the window's one private service.
class DossierServicePublic final : public core::BaseServiceWithArtifacts {
 public:
  static constexpr const char* serviceName = "service-dossier";
  explicit DossierServicePublic(std::shared_ptr<DossierServicePrivate> inner) : inner_(std::move(inner)) {}

  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override;
  std::vector<std::string> handledArtifactTypes() const override { return {kDividerArtifactType}; }
  // Only dividers the user sees get an entry.
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds) override;
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override;

  std::shared_ptr<DossierServicePrivate> inner() const { return inner_; }

 private:
  std::shared_ptr<DossierServicePrivate> inner_;
};

// How a divider is described to other modules.
core::ArtifactMetadata dividerMetadata(const DividerDto& divider);

inline constexpr const char* kDossierRoutePath = "/dossier";
inline constexpr const char* kDossierRouteName = "dossier-dossier";
inline constexpr const char* kDossierRailEntryId = "dossierManager";

// The entry in the applications grid, in the language of the locale.
core::NavigationRailEntry dossierRailEntry(const core::Locale& locale);

// The route "/dossier", the texts, the entry, the window's private service (under "dossier-private-service") and the
// public one under "service-dossier"; the place other modules file their new artifacts into ("dossier-divider").
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::dossier
