#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdio>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/assets_manager/file_helpers.h"
#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::assets_manager {

using persistence::AssetChanges;
using persistence::AssetsManagerDao;
using persistence::DatabaseHandle;
using Db = std::shared_ptr<DatabaseHandle>;
using Row = persistence::Asset;

namespace {

template <class R, class F>
std::function<Future<R>(Db)> onDao(F f) {
  return [f](Db db) -> Future<R> { return f(db->accessObject<AssetsManagerDao>()); };
}

persistence::ArtifactCoordinateIdentity identityOf(Tsid assetId) {
  return persistence::ArtifactCoordinateIdentity{assetId, kAssetArtifactType, kModuleName};
}

bool grantsEdit(const persistence::ArtifactPermission& p, Tsid user) {
  bool forUser = p.targetType == persistence::PermissionTargetType::all ||
                 (p.targetType == persistence::PermissionTargetType::user && p.targetId == std::optional<Tsid>(user));
  return forUser && std::find(p.permissions.begin(), p.permissions.end(), persistence::ArtifactPermissionType::edit) !=
                        p.permissions.end();
}

// A picked file's name must be one plain file name; anything else never reaches the store.
std::optional<std::string> nameProblem(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name.size() > 255) return "a name longer than 255 bytes";
  if (name.find('/') != std::string::npos) return "a name with a path separator";
  if (name.find('\0') != std::string::npos) return "a name with a NUL character";
  if (name == "." || name == "..") return "a name that is a folder reference";
  return std::nullopt;
}

}  // namespace

AssetsImport AssetsImport::forFile(const std::string& fileName) {
  static platform::tsid::TsidGenerator ids;
  AssetsImport entry;
  entry.id = ids.next();
  entry.name = fileName;
  auto dot = fileName.rfind('.');
  if (dot != std::string::npos) entry.type = assetTypeOfExtension(fileName.substr(dot + 1));
  return entry;
}

AssetsManagerRepository::AssetsManagerRepository(Dependencies dependencies)
    : BaseRepository(dependencies.executor, {}, dependencies.mainLocator), deps_(std::move(dependencies)) {}

void AssetsManagerRepository::announce(persistence::TableUpdateAction action, Tsid id, std::optional<Tsid> coordinateId) {
  if (!deps_.broker) return;
  std::optional<std::vector<Tsid>> coordinates;
  if (coordinateId) coordinates = std::vector<Tsid>{*coordinateId};
  deps_.broker->notify(std::make_shared<persistence::TableUpdateEvent>(
      persistence::TableUpdateEventData::forTable(kAssetsTable, action, {{"id", id}}, coordinates)));
}

Future<AssetState> AssetsManagerRepository::getAssetsState(std::string extension, std::string contentHash,
                                                           std::string folder, bool uploaded) {
  return deps_.files->fileExistsLocally(folder + "/" + contentHash + "." + extension).then([uploaded](bool here) {
    return deriveState(here, uploaded);
  });
}

Future<std::vector<AssetState>> AssetsManagerRepository::getAssetsStates(const std::vector<persistence::Asset>& rows) {
  // Not a coroutine: what it needs of the rows is taken now, so a gallery's thousands of rows are not copied.
  std::vector<std::string> paths;
  std::vector<bool> uploaded;
  paths.reserve(rows.size());
  uploaded.reserve(rows.size());
  for (const auto& r : rows) {
    std::string& path = paths.emplace_back();
    path.reserve(r.path.size() + r.contentHash.size() + r.encoding.size() + 2);
    path.append(r.path).append("/").append(r.contentHash).append(".").append(r.encoding);
    uploaded.push_back(r.uploadedToCloud);
  }
  return deps_.files->filesExistLocally(std::move(paths)).then([uploaded = std::move(uploaded)](std::vector<bool> here) {
    std::vector<AssetState> out;
    out.reserve(uploaded.size());
    for (std::size_t i = 0; i < uploaded.size(); ++i) out.push_back(deriveState(here[i], uploaded[i]));
    return out;
  });
}

Future<std::optional<Owner>> AssetsManagerRepository::getOwnerById(Tsid userId) {
  if (!deps_.userById) return Future<std::optional<Owner>>::value(std::nullopt);
  return deps_.userById(userId);
}

namespace {

Future<std::pair<Asset, OwnersMap>> toAsset(std::shared_ptr<AssetsManagerRepository> self, Row row, bool lookUp,
                                            OwnersMap owners) {
  AssetState state = co_await self->getAssetsState(row.encoding, row.contentHash, row.path, row.uploadedToCloud);
  std::optional<Owner> owner;
  if (auto it = owners.find(row.ownerId); it != owners.end()) owner = it->second;
  if (!owner && lookUp) {
    platform::logging::Logger("Assets Manager Repository").info("Could not find asset owner in cache");
    auto found = co_await self->getOwnerById(row.ownerId);
    owner = found ? *found : self->unknownOwner();
    owners[owner->id] = *owner;
  }
  if (!owner) owner = self->unknownOwner();
  co_return std::make_pair(Asset::fromRow(row, state, *owner), std::move(owners));
}

Future<std::optional<Asset>> assetById(std::shared_ptr<AssetsManagerRepository> self, Tsid id, bool lookUp) {
  auto read = onDao<std::optional<Row>>([id](auto dao) { return dao->getAssetById(id); });
  auto row = co_await self->select<std::optional<Row>>(read);
  if (!row) co_return std::nullopt;
  auto made = co_await toAsset(self, *row, lookUp, OwnersMap{});
  co_return made.first;
}

Future<std::optional<AssetsWithOwners>> assetsByIds(std::shared_ptr<AssetsManagerRepository> self,
                                                    std::vector<Tsid> ids, OwnersMap owners) {
  auto read = onDao<std::vector<Row>>([ids](auto dao) { return dao->getAssetsByIds(ids); });
  auto rows = co_await self->select<std::vector<Row>>(read);
  if (rows.empty()) co_return std::nullopt;
  AssetsWithOwners out;
  out.updatedOwnersMap = std::move(owners);
  for (auto& row : rows) {
    auto made = co_await toAsset(self, row, false, std::move(out.updatedOwnersMap));
    out.assets.push_back(std::move(made.first));
    out.updatedOwnersMap = std::move(made.second);
  }
  co_return out;
}

}  // namespace

Future<std::optional<Asset>> AssetsManagerRepository::getAssetById(Tsid id, bool lookUpOwner) {
  return assetById(shared_from_this(), id, lookUpOwner);
}

Future<std::optional<AssetsWithOwners>> AssetsManagerRepository::getAssetsByIds(std::vector<Tsid> ids, OwnersMap owners) {
  return assetsByIds(shared_from_this(), std::move(ids), std::move(owners));
}

namespace {
Future<std::optional<std::vector<Row>>> activeRows(std::shared_ptr<AssetsManagerRepository> self,
                                                   std::vector<persistence::AssetType> rowTypes) {
  try {
    auto read = onDao<std::vector<Row>>([rowTypes](auto dao) { return dao->getActiveAssetsByType(rowTypes); });
    auto rows = co_await self->select<std::vector<Row>>(read);
    co_return rows;
  } catch (const std::exception& e) {
    platform::logging::Logger("Assets Manager Repository").severe(std::string("Get list of assets failed: ") + e.what());
  }
  co_return std::nullopt;
}
}  // namespace

Future<std::optional<std::vector<Row>>> AssetsManagerRepository::getActiveAssetsByType(std::vector<AssetType> types) {
  std::vector<persistence::AssetType> rowTypes;
  for (auto t : types) rowTypes.push_back(toRowType(t));
  return activeRows(shared_from_this(), std::move(rowTypes));
}

Future<std::vector<persistence::AssetMetadataProperties>> AssetsManagerRepository::getAssetsMetadata(
    std::vector<Tsid> ids) {
  using R = std::vector<persistence::AssetMetadataProperties>;
  if (ids.empty()) return Future<R>::value({});
  if (ids.size() == 1) {
    return select<R>(onDao<R>([id = ids[0]](auto dao) {
      return dao->getAssetMetadataById(id).then([](std::optional<persistence::AssetMetadataProperties> p) {
        return p ? R{*p} : R{};
      });
    }));
  }
  return select<R>(onDao<R>([ids](auto dao) { return dao->getAssetsMetadata(ids); }));
}

Future<std::optional<Row>> AssetsManagerRepository::getAssetByHash(std::string digest) {
  using R = std::optional<Row>;
  return select<R>(onDao<R>([digest](auto dao) { return dao->getAssetByHash(digest); }));
}

namespace {

Future<bool> mayEdit(std::shared_ptr<AssetsManagerRepository> self, Tsid assetId, Tsid user) {
  auto read = onDao<std::optional<Row>>([assetId](auto dao) { return dao->getAssetById(assetId); });
  auto row = co_await self->select<std::optional<Row>>(read);
  if (!row) co_return false;
  if (row->ownerId == user) co_return true;
  const auto& refs = self->dependencies().references;
  if (!refs) co_return false;
  auto coordinate = co_await refs->getArtifactCoordinate(identityOf(assetId));
  if (!coordinate) co_return false;
  Tsid coordinateId = coordinate->id;
  std::function<Future<std::vector<persistence::ArtifactPermission>>(Db)> readPermissions = [coordinateId](Db db) {
    return db->accessObject<persistence::PermissionsDao>()->getArtifactPermissionsByArtifactCoordinateId(coordinateId);
  };
  auto permissions = co_await self->select<std::vector<persistence::ArtifactPermission>>(readPermissions);
  co_return std::any_of(permissions.begin(), permissions.end(), [&](const auto& p) { return grantsEdit(p, user); });
}

Future<DeleteOutcome> deleteSteps(std::shared_ptr<AssetsManagerRepository> self, Asset asset, bool forGood) {
  const auto& deps = self->dependencies();
  platform::logging::Logger log("Assets Manager Repository");
  if (forGood) {
    Tsid user = deps.currentUserId ? deps.currentUserId() : Tsid(-1);
    bool allowed = co_await mayEdit(self, asset.id, user);
    if (!allowed) {
      log.warning("Deleting asset " + asset.id.toDecimal() + " is not allowed for user " + user.toDecimal());
      co_return DeleteOutcome{AssetsManagerErrorType::assetNotDeleted, false};
    }
  }
  std::optional<AssetsManagerErrorType> failure;
  try {
    Tsid id = asset.id;
    if (forGood) {
      AssetChanges changes;
      changes.statusFlag = std::string(kDeletedStatus);
      changes.removeAllDevices = true;
      auto write = onDao<Row>([id, changes](auto dao) { return dao->updateAsset(id, changes); });
      co_await self->remove<Row>(write, id);
    } else {
      AssetChanges changes;
      changes.deviceIdToRemove = deps.deviceId ? deps.deviceId() : std::string();
      auto write = onDao<Row>([id, changes](auto dao) { return dao->updateAsset(id, changes); });
      co_await self->update<Row>(write);
    }
  } catch (const persistence::ArtifactHasReferencesException&) {
    failure = AssetsManagerErrorType::assetHasConnection;
  } catch (const std::exception& e) {
    log.warning(std::string("Asset not deleted: ") + e.what());
    failure = AssetsManagerErrorType::assetNotDeleted;
  }
  if (failure) co_return DeleteOutcome{failure, false};
  self->announce(persistence::TableUpdateAction::update, asset.id, asset.coordinateId);
  auto fileError = co_await deps.files->deleteAsset(asset);
  co_return DeleteOutcome{fileError, forGood};
}

Future<Asset> renameSteps(std::shared_ptr<AssetsManagerRepository> self, Asset asset, std::string newName) {
  const auto& deps = self->dependencies();
  Tsid user = deps.currentUserId ? deps.currentUserId() : Tsid(-1);
  bool allowed = co_await mayEdit(self, asset.id, user);
  if (!allowed) {
    throw AssetsManagerError(AssetsManagerErrorType::assetNotRenamed,
                             "Renaming asset " + asset.id.toDecimal() + " is not allowed");
  }
  Tsid id = asset.id;
  AssetChanges changes;
  changes.name = newName;
  auto write = onDao<Row>([id, changes](auto dao) { return dao->updateAsset(id, changes); });
  // The row may be gone (deleted on another device): the update then changes nothing and fails.
  bool updated = true;
  try {
    co_await self->update<Row>(write);
  } catch (const std::exception&) {
    updated = false;
  }
  if (!updated) {
    std::string text = "Failed to update asset name for " + id.toDecimal();
    platform::logging::Logger("Assets Manager Repository").severe(text);
    throw AssetsManagerError(AssetsManagerErrorType::assetNotRenamed, text);
  }
  self->announce(persistence::TableUpdateAction::update, asset.id, asset.coordinateId);
  co_return asset.copyWith(std::nullopt, newName);
}

Future<ThumbnailPathAndState> thumbnailLookup(std::shared_ptr<AssetsManagerRepository> self, Tsid id) {
  auto asset = co_await self->getAssetById(id, false);
  if (!asset) co_return ThumbnailPathAndState{};
  ThumbnailPathAndState out;
  out.state = asset->state;
  const auto& files = self->dependencies().files;
  // No co_await inside && or ||: the compiler mishandles it.
  bool present = co_await files->fileExistsLocally(asset->thumbnailFilePath());
  if (!present) {
    bool fileHere = co_await files->fileExistsLocally(asset->assetFilePath());
    if (fileHere) present = co_await files->createThumbnail(*asset);
  }
  if (present) out.thumbnailPath = asset->thumbnailFilePath();
  co_return out;
}

}  // namespace

Future<bool> AssetsManagerRepository::canEditAsset(Tsid assetId, Tsid userId) {
  return mayEdit(shared_from_this(), assetId, userId);
}

Future<DeleteOutcome> AssetsManagerRepository::deleteAsset(Asset asset, bool forGood) {
  return deleteSteps(shared_from_this(), std::move(asset), forGood);
}

Future<Asset> AssetsManagerRepository::renameAsset(Asset asset, std::string newName) {
  return renameSteps(shared_from_this(), std::move(asset), std::move(newName));
}

Future<ThumbnailPathAndState> AssetsManagerRepository::getThumbnailPathAndStateById(Tsid id) {
  return thumbnailLookup(shared_from_this(), id);
}

Future<Tsid> AssetsManagerRepository::getGeneratedTsid(std::string digest) {
  persistence::IdentityValues identity;
  identity.table = kAssetsTable;
  identity.add("content_hash", digest);
  if (!deps_.ids) {
    static platform::tsid::TsidGenerator local;
    return Future<Tsid>::value(local.next());
  }
  return deps_.ids->getTsid(identity, true);
}

Future<std::optional<Owner>> AssetsManagerRepository::getCurrentOwner() {
  if (!deps_.currentUserId) return Future<std::optional<Owner>>::value(std::nullopt);
  return getOwnerById(deps_.currentUserId());
}

// ---- import ---------------------------------------------------------------------------------------------

namespace {

struct CopyToAppResult {
  std::optional<Asset> asset;        // the stored asset with the same content
  std::optional<std::string> status;  // its row's status
  std::string digest;
  std::optional<AssetsManagerErrorType> error;
  std::string relativePath;
  bool placedNewFile = false;  // the copy put a file that was not there before
};

Future<CopyToAppResult> copyFileToApp(std::shared_ptr<AssetsManagerRepository> self, PickedFile file) {
  const auto& files = self->dependencies().files;
  platform::logging::Logger log("AssetsPlatformInterfaceApp");
  CopyToAppResult out;
  std::optional<PlatformAssetsHandler::StagedCopy> staged;
  try {
    staged = co_await files->stageCopy(file.path);
  } catch (const std::exception& e) {
    log.warning(std::string("File not copied ") + e.what());
    out.error = AssetsManagerErrorType::fileNotCopied;
    co_return out;
  }
  out.digest = staged->digest;
  std::string temp = staged->tempPath;
  try {
    auto row = co_await self->getAssetByHash(out.digest);
    std::string extension = extensionOf(file.name);
    if (row && row->status) {
      AssetState state = co_await self->getAssetsState(row->encoding, row->contentHash, row->path, row->uploadedToCloud);
      std::optional<Owner> owner = co_await self->getOwnerById(row->ownerId);
      out.asset = Asset::fromRow(*row, state, owner ? *owner : self->unknownOwner());
      out.status = *row->status;
      // A stored asset keeps its own file name, whatever the case of the new file's extension.
      extension = row->encoding;
    }
    out.relativePath = std::string(kAssetsFolder) + "/" + out.digest + "." + extension;
    if (out.asset && *out.status == kActiveStatus &&
        (out.asset->state == AssetState::local || out.asset->state == AssetState::both)) {
      ::unlink(temp.c_str());
      out.error = AssetsManagerErrorType::existingAsset;
      co_return out;
    }
    std::string destination = co_await files->assetPath(out.relativePath);
    bool existed = co_await files->fileExistsLocally(out.relativePath);
    if (std::rename(temp.c_str(), destination.c_str()) != 0) {
      throw std::system_error(errno, std::generic_category(), "rename into " + destination);
    }
    out.placedNewFile = !existed;
    if (out.asset) {
      if (out.asset->state == AssetState::remote) out.asset->state = AssetState::both;
      if (out.asset->state == AssetState::otherDevice) out.asset->state = AssetState::local;
    }
    co_return out;
  } catch (const std::exception& e) {
    log.warning(std::string("File not copied ") + e.what());
  }
  // The copy is staged beside the folder and renamed into place, so only the staged file is left to remove.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) log.warning("File not deleted");
  out.error = AssetsManagerErrorType::fileNotCopied;
  out.asset.reset();
  co_return out;
}

struct SavedAssetResult {
  std::optional<Asset> asset;
  std::optional<AssetsManagerErrorType> error;
  bool updateStatusActive = false;
  bool wasDeleted = false;
  bool placedNewFile = false;
  std::optional<std::string> thumbnail;  // relative, when one was written
};

Future<SavedAssetResult> copyAndThumbnail(std::shared_ptr<AssetsManagerRepository> self, PickedFile file,
                                          AssetType type, std::vector<std::string> existingNames, Owner owner,
                                          std::optional<std::int64_t> duration,
                                          std::optional<std::string> contentExtension) {
  const auto& files = self->dependencies().files;
  SavedAssetResult out;
  auto copy = co_await copyFileToApp(self, file);
  if (copy.error) {
    out.error = copy.error;
    out.asset = copy.asset;
    co_return out;
  }
  out.placedNewFile = copy.placedNewFile;
  std::string digest = copy.asset ? copy.asset->contentHash : copy.digest;
  if (type == AssetType::video) {
    auto position = thumbnailPosition(duration);
    std::optional<std::string> written;
    if (position) {
      std::string video = co_await files->assetPath(copy.relativePath);
      written = co_await files->generateThumbnail(digest, video, *position);
    }
    if (!written) {
      if (copy.placedNewFile) co_await files->deleteFile(copy.relativePath);
      out.error = AssetsManagerErrorType::thumbnailNotCreated;
      co_return out;
    }
    out.thumbnail = std::string(kThumbnailsFolder) + "/" + digest + kThumbnailSuffix;
  }
  if (copy.asset) {
    out.wasDeleted = copy.status != std::string(kActiveStatus);
    // Only a deleted asset changes hands; a live one stays its owner's.
    out.asset = out.wasDeleted ? copy.asset->copyWith(std::nullopt, std::nullopt, owner) : *copy.asset;
    out.updateStatusActive = true;
    co_return out;
  }
  Asset asset;
  asset.id = co_await self->getGeneratedTsid(digest);
  std::string extension = extensionOf(file.name);
  asset.name = renameFile(existingNames, extension, file.name);
  asset.owner = owner;
  asset.type = type;
  // The content's extension when the name claims another format.
  asset.extension = contentExtension.value_or(extension);
  asset.durationMicros = type == AssetType::video ? duration : std::nullopt;
  asset.size = file.size;
  asset.contentHash = digest;
  asset.importationDate = core::currentDateTime();
  asset.state = AssetState::local;
  out.asset = asset;
  co_return out;
}

Future<bool> storeNewAsset(std::shared_ptr<AssetsManagerRepository> self, Asset asset) {
  persistence::NewAsset values;
  values.id = asset.id;
  values.name = asset.name;
  values.ownerId = asset.owner.id;
  values.contentHash = asset.contentHash;
  values.fileSize = asset.size;
  if (asset.durationMicros) values.duration = formatDuration(*asset.durationMicros);
  values.type = toRowType(asset.type);
  values.encoding = asset.extension;
  values.path = kAssetsFolder;
  values.thumbnailPath = kThumbnailsFolder;
  const auto& deps = self->dependencies();
  if (deps.deviceId) values.deviceIds = {deps.deviceId()};
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.push_back(ArtifactCoordinateDto(asset.id, kModuleName, kAssetArtifactType, "/"));
  auto insertRow = onDao<Row>([values](auto dao) { return dao->insertAsset(values); });
  co_await self->insertWithArtifact<ArtifactCoordinateDto, Row>(coordinates, insertRow);
  co_return true;
}

}  // namespace

namespace {
Future<AssetsManagerRepository::ProcessedFileResult> processOne(std::shared_ptr<AssetsManagerRepository> self,
                                                                std::optional<AssetType> type,
                                                                std::vector<std::string> existingNames, PickedFile file,
                                                                OwnersMap owners) {
  using Result = AssetsManagerRepository::ProcessedFileResult;
  platform::logging::Logger log("Assets Manager Repository");
  const auto& deps = self->dependencies();
  if (auto problem = nameProblem(file.name)) {
    log.warning("Unsupported format: " + *problem);
    co_return Result{AssetsManagerErrorType::unsupportedFormat, std::nullopt};
  }
  if (!type) {
    log.info("Unsupported format");
    co_return Result{AssetsManagerErrorType::unsupportedFormat, std::nullopt};
  }
  auto validation = co_await deps.files->validateFile(file, type);
  if (validation.error) {
    log.warning("Unsupported format: " + file.name + ": " + validation.reason);
    co_return Result{validation.error, std::nullopt};
  }
  std::optional<Owner> owner;
  Tsid userId = deps.currentUserId ? deps.currentUserId() : Tsid(-1);
  if (auto it = owners.find(userId); it != owners.end()) owner = it->second;
  if (!owner) owner = co_await self->getCurrentOwner();
  if (!owner) owner = self->unknownOwner();

  // The stored type is the content's, which the validation found; the name's only when it found none.
  auto saved = co_await copyAndThumbnail(self, file, validation.contentType.value_or(*type), existingNames, *owner,
                                         validation.durationMicros, validation.contentExtension);
  if (!saved.asset) co_return Result{saved.error, std::nullopt};
  Asset asset = *saved.asset;
  if (saved.error) co_return Result{saved.error, asset};

  std::optional<ArtifactCoordinateDto> coordinate;
  if (deps.references) coordinate = co_await deps.references->getArtifactCoordinate(identityOf(asset.id));
  if (coordinate) asset.coordinateId = coordinate->id;

  if (saved.updateStatusActive) {
    AssetChanges changes;
    changes.statusFlag = std::string(kActiveStatus);
    changes.lastImportationDate = core::currentDateTime();
    if (saved.wasDeleted) changes.ownerId = owner->id;
    if (deps.deviceId) changes.deviceIdToAdd = deps.deviceId();
    Tsid id = asset.id;
    try {
      auto write = onDao<Row>([id, changes](auto dao) { return dao->updateAsset(id, changes); });
      co_await self->update<Row>(write);
    } catch (const std::exception& e) {
      log.warning(std::string("update failed ") + e.what());
    }
    self->announce(persistence::TableUpdateAction::update, asset.id, asset.coordinateId);
    co_return Result{std::nullopt, asset};
  }
  bool stored = false;
  try {
    stored = co_await storeNewAsset(self, asset);
  } catch (const std::exception& e) {
    log.warning("Asset not created: " + asset.name + ": " + e.what());
  }
  if (!stored) {
    // Nothing of a file whose row could not be written stays behind.
    if (saved.placedNewFile) co_await deps.files->deleteFile(asset.assetFilePath());
    if (saved.thumbnail) co_await deps.files->deleteFile(*saved.thumbnail);
    co_return Result{AssetsManagerErrorType::assetNotSavedInDb, asset};
  }
  self->announce(persistence::TableUpdateAction::insert, asset.id);
  co_return Result{std::nullopt, asset};
}
}  // namespace

Future<AssetsManagerRepository::ProcessedFileResult> AssetsManagerRepository::processFile(
    std::optional<AssetType> type, std::vector<std::string> existingNames, PickedFile file, OwnersMap owners) {
  return processOne(shared_from_this(), type, std::move(existingNames), std::move(file), std::move(owners));
}

namespace {

// One file under the lock; the update it gives, or none when the queue was empty.
Future<std::optional<AssetImportUpdate>> importOneFile(std::shared_ptr<AssetsManagerRepository> self,
                                                       std::vector<PickedFile>* queue,
                                                       std::map<PickedFile, AssetsImport>* filesToAsset,
                                                       std::vector<AssetsImport>* entries,
                                                       std::vector<std::string>* existingNames, OwnersMap* owners) {
  if (queue->empty()) co_return std::nullopt;
  PickedFile file = queue->front();
  std::optional<AssetsImport> entry;
  if (auto it = filesToAsset->find(file); it != filesToAsset->end()) entry = it->second;
  if (!entry) entry = AssetsImport::forFile(file.name);
  AssetsManagerRepository::ProcessedFileResult result;
  try {
    result = co_await self->processFile(entry->type, *existingNames, file, *owners);
  } catch (const std::exception& e) {
    // A failing step is reported with its file; the run goes on with the next one.
    platform::logging::Logger("Assets Manager Repository").warning("Import of " + file.name + " failed: " + e.what());
    result.error = AssetsManagerErrorType::fileNotCopied;
    result.newAsset.reset();
  }
  if (!queue->empty() && queue->front() == file) queue->erase(queue->begin());
  auto at = std::find(entries->begin(), entries->end(), *entry);
  if (at == entries->end()) co_return std::nullopt;
  at->inProgress = false;
  at->error = result.error;
  if (result.newAsset && !result.error) existingNames->push_back(result.newAsset->name);
  AssetImportUpdate update;
  update.assetIdImportList = at->id;
  if (result.error) {
    const auto& texts = self->texts();
    std::optional<std::string> assetName;
    std::optional<AssetType> assetType;
    if (result.newAsset) {
      assetName = result.newAsset->nameWithExtension();
      assetType = result.newAsset->type;
    }
    update.errorMessage = texts.userMessage(*result.error, assetName, assetType, entry->name);
  }
  update.newAsset = result.newAsset;
  update.updatedList = *entries;
  co_return update;
}

// How many pictures after the current file are copied and hashed while it is stored.
constexpr std::size_t kPicturesStagedAhead = 4;

void prestageNext(const std::shared_ptr<AssetsManagerRepository>& self, const std::vector<PickedFile>& queue,
                  const std::map<PickedFile, AssetsImport>& filesToAsset) {
  const auto& files = self->dependencies().files;
  for (std::size_t i = 1; i < queue.size() && i <= kPicturesStagedAhead; ++i) {
    const PickedFile& file = queue[i];
    if (nameProblem(file.name)) continue;
    std::optional<AssetType> type;
    if (auto it = filesToAsset.find(file); it != filesToAsset.end()) {
      type = it->second.type;
    } else if (auto dot = file.name.rfind('.'); dot != std::string::npos) {
      type = assetTypeOfExtension(file.name.substr(dot + 1));
    }
    // Videos are probed before they are copied; only pictures are taken ahead.
    if (type == AssetType::image) files->prestage(file.path);
  }
}

Future<void> importRun(std::shared_ptr<AssetsManagerRepository> self, std::vector<PickedFile>* queue,
                       std::map<PickedFile, AssetsImport>* filesToAsset, std::vector<AssetsImport>* entries,
                       std::vector<std::string>* existingNames, OwnersMap* owners,
                       platform::async::StreamController<AssetImportUpdate> updates, bool* running,
                       std::vector<platform::async::Completer<void>>* waiters) {
  // The importing user's owner record is the same for every file of the run: read once, not once per file.
  const auto& deps = self->dependencies();
  try {
    if (deps.currentUserId) {
      Tsid user = deps.currentUserId();
      if (!owners->count(user)) {
        if (auto owner = co_await self->getCurrentOwner()) (*owners)[user] = *owner;
      }
    }
  } catch (const std::exception& e) {
    // Each file then looks its owner up itself, as it would without this.
    platform::logging::Logger("Assets Manager Repository").warning(std::string("Owner not read ahead: ") + e.what());
  }
  std::exception_ptr failed;
  try {
    while (!queue->empty()) {
      while (!queue->empty()) {
        prestageNext(self, *queue, *filesToAsset);
        std::function<Future<std::optional<AssetImportUpdate>>()> step = [self, queue, filesToAsset, entries,
                                                                          existingNames, owners] {
          return importOneFile(self, queue, filesToAsset, entries, existingNames, owners);
        };
        auto update = co_await self->lock().synchronized(step);
        if (update) {
          updates.add(*update);
          if (update->newAsset && !update->errorMessage && update->newAsset->state == AssetState::local &&
              self->dependencies().requests) {
            self->queueUploadAfterImport(*update->newAsset);
          }
        }
      }
      // Files given while the copies ahead are removed join this run.
      co_await deps.files->dropPrestaged();
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) {
    try {
      co_await deps.files->dropPrestaged();
    } catch (...) {
    }
    // The files the run did not reach are reported not copied, so the screen leaves its import.
    bool open = false;
    for (auto& entry : *entries) {
      if (!entry.inProgress) continue;
      entry.inProgress = false;
      entry.error = AssetsManagerErrorType::fileNotCopied;
      open = true;
    }
    if (open) {
      AssetImportUpdate update;
      update.updatedList = *entries;
      try {
        updates.add(update);
      } catch (...) {
        // The run still ends below.
      }
    }
    queue->clear();
  }
  // Every way out ends the run: a later import starts its own instead of waiting for this one.
  entries->clear();
  filesToAsset->clear();
  existingNames->clear();
  owners->clear();
  *running = false;
  auto finished = std::move(*waiters);
  waiters->clear();
  for (auto& w : finished) {
    if (failed) {
      w.completeError(failed);
    } else {
      w.complete();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

Future<void> AssetsManagerRepository::importFiles(std::vector<AssetsImport> imports, std::vector<Asset> assets,
                                                  std::vector<PickedFile> files,
                                                  std::map<PickedFile, AssetsImport> filesToImports, OwnersMap owners) {
  for (auto& entry : imports) {
    if (std::find(assetsToImport_.begin(), assetsToImport_.end(), entry) == assetsToImport_.end()) {
      assetsToImport_.push_back(entry);
    }
  }
  for (auto& [file, entry] : filesToImports) filesToAsset_[file] = entry;
  for (auto& file : files) {
    auto it = filesToAsset_.find(file);
    bool processed = it != filesToAsset_.end() && std::any_of(assetsToImport_.begin(), assetsToImport_.end(),
                                                              [&](const AssetsImport& e) {
                                                                return e.id == it->second.id && !e.inProgress;
                                                              });
    if (!processed) files_.push_back(file);
  }
  for (auto& a : assets) existingNames_.push_back(a.name);
  for (auto& [id, owner] : owners) owners_[id] = owner;
  if (running_) {
    // The running loop takes the new files too; this call ends with it.
    platform::async::Completer<void> done;
    auto future = done.future();
    waiters_.push_back(std::move(done));
    return future;
  }
  running_ = true;
  return importRun(shared_from_this(), &files_, &filesToAsset_, &assetsToImport_, &existingNames_, &owners_,
                   importUpdates_, &running_, &waiters_);
}

}  // namespace veltra::assets_manager
