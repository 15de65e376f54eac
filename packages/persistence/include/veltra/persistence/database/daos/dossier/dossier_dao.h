#pragma once
// The dossier: dividers, the actions registered on them, the artifacts linked into them, the folder tree of each
// divider with the positions of folders in their level, and the placement of linked artifacts into folders.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/dossier__divider.h"
#include "veltra/persistence/tables/dossier__divider_to_actions.h"
#include "veltra/persistence/tables/dossier__divider_to_artifacts.h"
#include "veltra/persistence/tables/dossier__folder.h"
#include "veltra/persistence/tables/dossier__folder_to_artifacts.h"

namespace veltra::persistence {

struct FolderPosition {
  Tsid folderId;
  std::int64_t position;
};

// What a folder move checks, read in one job: the folder, the dividers of it and of the target as their owner's
// reads see them, the target with its ancestors (the target first) and the names of the target's children.
struct FolderMoveContext {
  std::optional<FolderData> folder;
  std::optional<DividerData> folderDivider;
  std::optional<DividerData> targetDivider;
  std::vector<Tsid> targetBranch;
  std::vector<std::string> targetChildNames;
};

// One folder link with the chain it points along: its divider link (when it was filed) and the coordinate of the
// filed artifact, which that link's reference points to.
struct FolderArtifactLink {
  Tsid folderId;
  Tsid dividerLinkId;
  core::DateTime filedAt;
  ArtifactCoordinateDto coordinate;
};

// Folders' links with the references of one type whose sources are the coordinates they file, and the
// coordinates at the other ends of those references.
struct FolderLinksWithReferences {
  std::vector<FolderArtifactLink> links;
  // (source, destination) of each reference, as read.
  std::vector<std::pair<Tsid, Tsid>> references;
  std::vector<ArtifactCoordinate> partners;
};

// A move tried in one job: what it checks, and when the check let it through, the written row. The folder's links,
// which a move leaves as they are, are read by the caller beside it.
struct FolderMoveAttempt {
  FolderMoveContext context;
  std::optional<FolderData> moved;
};

class DossierDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const DividerTable> divider() const { return tables().divider(); }
  std::shared_ptr<const DividerToActionsTable> dividerToActions() const { return tables().dividerToActions(); }
  std::shared_ptr<const DividerToArtifactsTable> dividerToArtifacts() const { return tables().dividerToArtifacts(); }
  std::shared_ptr<const FolderTable> folder() const { return tables().folder(); }
  std::shared_ptr<const FolderToArtifactsTable> folderToArtifacts() const { return tables().folderToArtifacts(); }

  // Dividers: an owner sees the active dividers that users created and its own module dividers.
  Future<std::vector<DividerData>> getAllDividers(Tsid ownerId) const;
  Future<std::vector<DividerData>> getDividersByDividerIds(std::vector<Tsid> ids, Tsid ownerId) const;
  Future<std::optional<DividerData>> getDividerByDividerId(Tsid id, Tsid ownerId) const;
  Future<DividerData> insertDivider(Tsid id, std::optional<std::string> name, Tsid ownerId) const;
  // Whatever its status; a null name is written too.
  Future<DividerData> updateDivider(Tsid id, std::optional<std::string> name) const;
  Future<DividerData> deleteDividerByDividerId(Tsid id) const;

  // Divider actions; the reads see those of active dividers only.
  Future<DividerToAction> insertDividerToAction(std::string actionIdentifier, Tsid artifactReferenceId, Tsid dividerId,
                                                Tsid id) const;
  Future<std::optional<DividerToAction>> getDividerToActionById(Tsid id) const;
  Future<std::vector<DividerToAction>> getAllDividerToActionByDividerId(Tsid dividerId) const;
  Future<std::vector<DividerToAction>> getAllDividerToActionByDividerIds(std::vector<Tsid> dividerIds) const;
  Future<std::vector<DividerToAction>> getAllDividerToActionByActionIdentifier(std::string actionIdentifier) const;
  Future<std::optional<DividerToAction>> deleteDividerToActionById(Tsid id) const;

  // Divider artifacts.
  Future<DividerToArtifact> insertDividerToArtifact(Tsid artifactReferenceId, Tsid dividerId, Tsid id) const;
  Future<std::vector<DividerToArtifact>> getDividerToArtifactsByIds(std::vector<Tsid> ids) const;
  Future<std::vector<DividerToArtifact>> getAllDividerToArtifactsByDividerId(Tsid dividerId) const;
  Future<std::vector<DividerToArtifact>> getAllDividerToArtifactsByDividerIds(std::vector<Tsid> dividerIds) const;
  Future<std::optional<DividerToArtifact>> getDividerToArtifactsByArtifactReferenceId(Tsid artifactReferenceId) const;
  Future<std::optional<DividerToArtifact>> deleteDividerToArtifactById(Tsid id) const;

  // Folders.
  Future<std::vector<FolderData>> getAllFoldersByDividerId(Tsid dividerId) const;
  Future<std::vector<FolderData>> getAllFoldersByDividerIds(std::vector<Tsid> dividerIds) const;
  Future<std::optional<FolderData>> getFolderByFolderId(Tsid id) const;
  // A null parent selects the top-level folders of every divider.
  Future<std::vector<FolderData>> getAllFoldersByParentId(std::optional<Tsid> parentId) const;
  Future<std::vector<FolderData>> getAllFoldersByParentIdOrderedByPositionInLevel(std::optional<Tsid> parentId) const;
  Future<std::vector<FolderData>> getFoldersByFoldersIds(std::vector<Tsid> ids) const;
  // Without a position the folder goes after the highest position of its level.
  Future<FolderData> insertFolderToDivider(Tsid dividerId, Tsid id, std::string name, std::optional<Tsid> parentId,
                                           std::optional<std::int64_t> positionInLevel = std::nullopt) const;
  Future<FolderData> updateFolder(Tsid id, std::optional<std::string> name, std::optional<core::Wrapped<Tsid>> parentId,
                                  std::optional<std::int64_t> positionInLevel) const;
  Future<void> updateFolderPositions(std::vector<FolderPosition> positions) const;
  // Moves the folders under parentId to newParentId, numbered from startPosition in their order.
  Future<std::vector<FolderData>> updateAllFoldersForSpecificParentId(Tsid parentId, std::optional<Tsid> newParentId,
                                                                      std::int64_t startPosition) const;
  Future<std::optional<FolderData>> deleteFolderByFolderId(Tsid id) const;

  // Folder artifacts.
  Future<FolderToArtifact> insertFolderToArtifact(Tsid dividerToArtifactId, Tsid folderId, Tsid id) const;
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByFolderId(Tsid folderId) const;
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByFolderIds(std::vector<Tsid> folderIds) const;
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByDividerToArtifactId(Tsid dividerToArtifactId) const;
  Future<std::vector<FolderToArtifact>> getAllFolderToArtifactsByDividerToArtifactIds(
      std::vector<Tsid> dividerToArtifactIds) const;
  Future<std::optional<FolderToArtifact>> deleteFolderToArtifactById(Tsid id) const;
  // The links of the folders joined to their divider links, references and coordinates, by folder and then divider
  // link (the order of the index on the two); a link whose chain is broken is left out.
  Future<std::vector<FolderArtifactLink>> getFolderArtifactLinksByFolderIds(std::vector<Tsid> folderIds) const;
  // The links as above and the references of the type (its stored name) from the coordinates they file, with the
  // coordinates at the references' other ends, in one job.
  Future<FolderLinksWithReferences> getFolderArtifactLinksWithReferences(std::vector<Tsid> folderIds,
                                                                         std::string referenceType) const;
  // The folders of the dividers and the links of those folders as above, in one job.
  Future<std::pair<std::vector<FolderData>, std::vector<FolderArtifactLink>>> getFoldersWithArtifactLinksByDividerIds(
      std::vector<Tsid> dividerIds) const;
  Future<FolderMoveContext> getFolderMoveContext(Tsid folderId, std::optional<Tsid> targetId, Tsid ownerId) const;
  // The context read, then, only when `mayMove` accepts it (run on the database's thread: it reads the rows and
  // nothing else), the folder put under the target at the position and its links read back, in the caller's
  // transaction.
  Future<FolderMoveAttempt> moveFolderIf(Tsid folderId, std::optional<Tsid> targetId, std::int64_t position,
                                         Tsid ownerId, std::function<bool(const FolderMoveContext&)> mayMove) const;
  Future<std::vector<FolderToArtifact>> updateAllFolderToArtifactForSpecificFolderId(Tsid folderId,
                                                                                    std::optional<Tsid> newFolderId) const;

 private:
  static FolderMoveContext readMoveContext(Executor& q, const std::shared_ptr<const FolderTable>& folders,
                                           const std::shared_ptr<const DividerTable>& dividers, Tsid folderId,
                                           std::optional<Tsid> targetId, Tsid ownerId);
};

}  // namespace veltra::persistence
