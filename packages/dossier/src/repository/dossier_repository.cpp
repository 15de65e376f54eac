#include <algorithm>

#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

using persistence::DatabaseHandle;
using persistence::DossierDao;
using Db = std::shared_ptr<DatabaseHandle>;
using Dao = std::shared_ptr<DossierDao>;

namespace {
const char* kDividerTable = "dossier__divider";
const char* kFolderTable = "dossier__folder";
const char* kDividerToArtifactsTable = "dossier__divider_to_artifacts";
const char* kFolderToArtifactsTable = "dossier__folder_to_artifacts";

}  // namespace

DossierRepository::DossierRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                     std::shared_ptr<persistence::IdGenerator> ids,
                                     platform::locator::Locator* mainLocator, std::function<Tsid()> currentUserId,
                                     std::shared_ptr<core::EventBroker> broker,
                                     std::function<Future<bool>()> isCurrentUserAdmin)
    : BaseRepository(std::move(executor), {}, mainLocator),
      ids_(std::move(ids)),
      currentUserId_(std::move(currentUserId)),
      broker_(std::move(broker)),
      isCurrentUserAdmin_(std::move(isCurrentUserAdmin)) {}

Future<bool> DossierRepository::isCurrentUserAdmin() const {
  if (!isCurrentUserAdmin_) return Future<bool>::value(false);
  return isCurrentUserAdmin_();
}

template <class R>
Future<R> DossierRepository::reading(std::function<Future<R>(Dao)> body) {
  return select<R>([body](Db db) { return body(db->accessObject<DossierDao>()); });
}

namespace {
// Other screens of the window follow the dossier's tables through the broker.
template <class R>
Future<R> announced(Future<R> written, std::shared_ptr<core::EventBroker> broker, std::string table) {
  if (!broker) return written;
  auto announce = [broker, table] {
    broker->notify(std::make_shared<persistence::TableUpdateEvent>(
        persistence::TableUpdateEventData::forTable(table, persistence::TableUpdateAction::update, {})));
  };
  if constexpr (std::is_void_v<R>) {
    return written.then(announce);
  } else {
    return written.then([announce](R result) {
      announce();
      return result;
    });
  }
}
}  // namespace

template <class R>
Future<R> DossierRepository::writing(std::function<Future<R>(Dao)> body, const char* table) {
  return announced(update<R>([body](Db db) { return body(db->accessObject<DossierDao>()); }), broker_, table);
}

Future<Tsid> DossierRepository::newId() { return ids_->getTsid(std::nullopt, false); }

Future<std::vector<DividerData>> DossierRepository::getDividers() {
  Tsid owner = currentOwnerId();
  return reading<std::vector<DividerData>>([owner](Dao dao) { return dao->getAllDividers(owner); });
}

Future<std::vector<DividerData>> DossierRepository::getDividersByDividerIds(std::vector<Tsid> ids) {
  Tsid owner = currentOwnerId();
  return reading<std::vector<DividerData>>([owner, ids](Dao dao) { return dao->getDividersByDividerIds(ids, owner); });
}

Future<std::optional<DividerData>> DossierRepository::getDividerByDividerId(Tsid id) {
  Tsid owner = currentOwnerId();
  return reading<std::optional<DividerData>>([owner, id](Dao dao) { return dao->getDividerByDividerId(id, owner); });
}

namespace {
Future<DividerData> storeDivider(DossierRepository* self, std::shared_ptr<persistence::IdGenerator> ids,
                                 std::string name) {
  Tsid id = co_await ids->getTsid(std::nullopt, false);
  std::vector<persistence::ArtifactCoordinateDto> coordinates;
  coordinates.push_back(persistence::ArtifactCoordinateDto(id, kModuleName, kDividerArtifactType, "/"));
  std::function<Future<DividerData>(Db)> insertRow = [self, id, name](Db db) -> Future<DividerData> {
    return db->accessObject<DossierDao>()->insertDivider(id, name, self->currentOwnerId());
  };
  auto row = co_await self->insertWithArtifact<persistence::ArtifactCoordinateDto, DividerData>(coordinates, insertRow);
  co_return row;
}
}  // namespace

Future<DividerData> DossierRepository::insertDivider(std::string name) {
  return announced(transaction<DividerData>([this, name] { return storeDivider(this, ids_, name); }), broker_,
                   kDividerTable);
}

Future<DividerData> DossierRepository::updateDividerName(Tsid id, std::optional<std::string> name) {
  return writing<DividerData>([id, name](Dao dao) { return dao->updateDivider(id, name); }, kDividerTable);
}

Future<DividerData> DossierRepository::deleteDividerByDividerId(Tsid id) {
  return writing<DividerData>([id](Dao dao) { return dao->deleteDividerByDividerId(id); }, kDividerTable);
}

Future<persistence::DividerToAction> DossierRepository::insertDividerAction(std::string actionIdentifier,
                                                                           Tsid referenceId, Tsid dividerId) {
  return newId().then([this, actionIdentifier, referenceId, dividerId](Tsid id) {
    return writing<persistence::DividerToAction>(
        [=](Dao dao) { return dao->insertDividerToAction(actionIdentifier, referenceId, dividerId, id); },
        "dossier__divider_to_actions");
  });
}

Future<std::optional<persistence::DividerToAction>> DossierRepository::getDividerActionById(Tsid id) {
  return reading<std::optional<persistence::DividerToAction>>([id](Dao dao) { return dao->getDividerToActionById(id); });
}

Future<std::vector<persistence::DividerToAction>> DossierRepository::getDividerActionsByDividerId(Tsid dividerId) {
  return reading<std::vector<persistence::DividerToAction>>(
      [dividerId](Dao dao) { return dao->getAllDividerToActionByDividerId(dividerId); });
}

Future<std::vector<persistence::DividerToAction>> DossierRepository::getDividerActionsByDividerIds(
    std::vector<Tsid> dividerIds) {
  return reading<std::vector<persistence::DividerToAction>>(
      [dividerIds](Dao dao) { return dao->getAllDividerToActionByDividerIds(dividerIds); });
}

Future<std::vector<persistence::DividerToAction>> DossierRepository::getDividerActionsByActionIdentifier(
    std::string actionIdentifier) {
  return reading<std::vector<persistence::DividerToAction>>(
      [actionIdentifier](Dao dao) { return dao->getAllDividerToActionByActionIdentifier(actionIdentifier); });
}

Future<std::optional<persistence::DividerToAction>> DossierRepository::deleteDividerActionById(Tsid id) {
  return writing<std::optional<persistence::DividerToAction>>(
      [id](Dao dao) { return dao->deleteDividerToActionById(id); }, "dossier__divider_to_actions");
}

Future<std::vector<DividerToArtifact>> DossierRepository::getDividerToArtifactsByIds(std::vector<Tsid> ids) {
  return reading<std::vector<DividerToArtifact>>([ids](Dao dao) { return dao->getDividerToArtifactsByIds(ids); });
}

Future<std::vector<DividerToArtifact>> DossierRepository::getDividerToArtifactsByDividerId(Tsid dividerId) {
  return reading<std::vector<DividerToArtifact>>(
      [dividerId](Dao dao) { return dao->getAllDividerToArtifactsByDividerId(dividerId); });
}

Future<std::vector<DividerToArtifact>> DossierRepository::getDividerToArtifactsByDividerIds(std::vector<Tsid> ids) {
  return reading<std::vector<DividerToArtifact>>([ids](Dao dao) { return dao->getAllDividerToArtifactsByDividerIds(ids); });
}

Future<std::optional<DividerToArtifact>> DossierRepository::getDividerToArtifactsByArtifactReferenceId(Tsid referenceId) {
  return reading<std::optional<DividerToArtifact>>(
      [referenceId](Dao dao) { return dao->getDividerToArtifactsByArtifactReferenceId(referenceId); });
}

Future<DividerToArtifact> DossierRepository::insertDividerToArtifact(Tsid referenceId, Tsid dividerId) {
  return newId().then([this, referenceId, dividerId](Tsid id) {
    return writing<DividerToArtifact>(
        [=](Dao dao) { return dao->insertDividerToArtifact(referenceId, dividerId, id); }, kDividerToArtifactsTable);
  });
}

Future<std::optional<DividerToArtifact>> DossierRepository::deleteDividerToArtifactById(Tsid id) {
  return writing<std::optional<DividerToArtifact>>([id](Dao dao) { return dao->deleteDividerToArtifactById(id); },
                                                   kDividerToArtifactsTable);
}

Future<std::vector<FolderToArtifact>> DossierRepository::getAllFolderToArtifactsByFolderId(Tsid folderId) {
  return reading<std::vector<FolderToArtifact>>(
      [folderId](Dao dao) { return dao->getAllFolderToArtifactsByFolderId(folderId); });
}

Future<std::vector<FolderToArtifact>> DossierRepository::getAllFolderToArtifactsByDividerToArtifactId(Tsid linkId) {
  return reading<std::vector<FolderToArtifact>>(
      [linkId](Dao dao) { return dao->getAllFolderToArtifactsByDividerToArtifactId(linkId); });
}

Future<std::vector<FolderToArtifact>> DossierRepository::getAllFolderToArtifactsByFolderIds(std::vector<Tsid> ids) {
  return reading<std::vector<FolderToArtifact>>([ids](Dao dao) { return dao->getAllFolderToArtifactsByFolderIds(ids); });
}

Future<std::vector<FolderToArtifact>> DossierRepository::getAllFolderToArtifactsByDividerToArtifactIds(
    std::vector<Tsid> ids) {
  return reading<std::vector<FolderToArtifact>>(
      [ids](Dao dao) { return dao->getAllFolderToArtifactsByDividerToArtifactIds(ids); });
}

Future<FolderToArtifact> DossierRepository::insertFolderToArtifact(Tsid dividerToArtifactId, Tsid folderId) {
  return newId().then([this, dividerToArtifactId, folderId](Tsid id) {
    return writing<FolderToArtifact>(
        [=](Dao dao) { return dao->insertFolderToArtifact(dividerToArtifactId, folderId, id); }, kFolderToArtifactsTable);
  });
}

Future<std::optional<FolderToArtifact>> DossierRepository::deleteFolderToArtifactById(Tsid id) {
  return writing<std::optional<FolderToArtifact>>([id](Dao dao) { return dao->deleteFolderToArtifactById(id); },
                                                  kFolderToArtifactsTable);
}

Future<std::vector<FolderToArtifact>> DossierRepository::updateAllFolderToArtifactForSpecificFolderId(Tsid folderId,
                                                                                                     Tsid newFolderId) {
  return writing<std::vector<FolderToArtifact>>(
      [folderId, newFolderId](Dao dao) { return dao->updateAllFolderToArtifactForSpecificFolderId(folderId, newFolderId); },
      kFolderToArtifactsTable);
}

Future<std::optional<FolderData>> DossierRepository::getFolderById(Tsid id) {
  return reading<std::optional<FolderData>>([id](Dao dao) { return dao->getFolderByFolderId(id); });
}

Future<std::vector<FolderData>> DossierRepository::getAllFoldersByDividerId(Tsid dividerId) {
  return reading<std::vector<FolderData>>([dividerId](Dao dao) { return dao->getAllFoldersByDividerId(dividerId); });
}

Future<std::vector<FolderData>> DossierRepository::getAllFoldersByDividerIds(std::vector<Tsid> ids) {
  return reading<std::vector<FolderData>>([ids](Dao dao) { return dao->getAllFoldersByDividerIds(ids); });
}

Future<std::vector<FolderData>> DossierRepository::getAllFoldersByParentId(std::optional<Tsid> parentId) {
  return reading<std::vector<FolderData>>([parentId](Dao dao) { return dao->getAllFoldersByParentId(parentId); });
}

Future<std::vector<FolderData>> DossierRepository::getAllFoldersByParentIdOrderedByPositionInLevel(
    std::optional<Tsid> parentId) {
  return reading<std::vector<FolderData>>(
      [parentId](Dao dao) { return dao->getAllFoldersByParentIdOrderedByPositionInLevel(parentId); });
}

Future<std::vector<FolderData>> DossierRepository::getFoldersByIds(std::vector<Tsid> ids) {
  return reading<std::vector<FolderData>>([ids](Dao dao) { return dao->getFoldersByFoldersIds(ids); });
}

Future<std::vector<persistence::FolderArtifactLink>> DossierRepository::getFolderArtifactLinksByFolderIds(
    std::vector<Tsid> folderIds) {
  return reading<std::vector<persistence::FolderArtifactLink>>(
      [folderIds](Dao dao) { return dao->getFolderArtifactLinksByFolderIds(folderIds); });
}

Future<persistence::FolderLinksWithReferences> DossierRepository::getFolderArtifactLinksWithReferences(
    std::vector<Tsid> folderIds, artifacts_references::ArtifactReferenceType type) {
  return reading<persistence::FolderLinksWithReferences>(
      [folderIds, stored = artifacts_references::storedName(type)](Dao dao) {
        return dao->getFolderArtifactLinksWithReferences(folderIds, stored);
      });
}

Future<std::pair<std::vector<FolderData>, std::vector<persistence::FolderArtifactLink>>>
DossierRepository::getFoldersWithArtifactLinksByDividerIds(std::vector<Tsid> dividerIds) {
  return reading<std::pair<std::vector<FolderData>, std::vector<persistence::FolderArtifactLink>>>(
      [dividerIds](Dao dao) { return dao->getFoldersWithArtifactLinksByDividerIds(dividerIds); });
}

Future<persistence::FolderMoveContext> DossierRepository::getFolderMoveContext(Tsid folderId,
                                                                             std::optional<Tsid> targetId) {
  Tsid owner = currentOwnerId();
  return reading<persistence::FolderMoveContext>(
      [folderId, targetId, owner](Dao dao) { return dao->getFolderMoveContext(folderId, targetId, owner); });
}

Future<persistence::FolderMoveAttempt> DossierRepository::moveFolderIf(
    Tsid folderId, std::optional<Tsid> targetId, std::int64_t position,
    std::function<bool(const persistence::FolderMoveContext&)> mayMove) {
  Tsid owner = currentOwnerId();
  auto attempt = update<persistence::FolderMoveAttempt>(
      [folderId, targetId, position, owner, mayMove = std::move(mayMove)](Db db) {
        return db->accessObject<DossierDao>()->moveFolderIf(folderId, targetId, position, owner, mayMove);
      });
  if (!broker_) return attempt;
  // Told only when the folder moved: an attempt the check stopped wrote nothing.
  return attempt.then([broker = broker_](persistence::FolderMoveAttempt a) {
    if (a.moved) {
      broker->notify(std::make_shared<persistence::TableUpdateEvent>(
          persistence::TableUpdateEventData::forTable(kFolderTable, persistence::TableUpdateAction::update, {})));
    }
    return a;
  });
}

Future<FolderData> DossierRepository::insertFolder(Tsid dividerId, std::string name, std::optional<Tsid> parentId,
                                                   std::optional<std::int64_t> positionInLevel) {
  return newId().then([this, dividerId, name, parentId, positionInLevel](Tsid id) {
    return writing<FolderData>(
        [=](Dao dao) { return dao->insertFolderToDivider(dividerId, id, name, parentId, positionInLevel); },
        kFolderTable);
  });
}

Future<FolderData> DossierRepository::updateFolder(Tsid id, std::optional<std::string> name,
                                                   std::optional<core::Wrapped<Tsid>> parentId,
                                                   std::optional<std::int64_t> positionInLevel) {
  return writing<FolderData>([=](Dao dao) { return dao->updateFolder(id, name, parentId, positionInLevel); },
                             kFolderTable);
}

Future<void> DossierRepository::updateFolderPositions(std::vector<persistence::FolderPosition> positions) {
  return writing<void>([positions](Dao dao) { return dao->updateFolderPositions(positions); }, kFolderTable);
}

Future<std::optional<FolderData>> DossierRepository::deleteFolderByFolderId(Tsid id) {
  return writing<std::optional<FolderData>>([id](Dao dao) { return dao->deleteFolderByFolderId(id); }, kFolderTable);
}

Future<std::vector<FolderData>> DossierRepository::updateAllFoldersForSpecificParentId(Tsid parentId,
                                                                                       std::optional<Tsid> newParentId,
                                                                                       std::int64_t startPosition) {
  return writing<std::vector<FolderData>>(
      [=](Dao dao) { return dao->updateAllFoldersForSpecificParentId(parentId, newParentId, startPosition); },
      kFolderTable);
}

}  // namespace veltra::dossier
