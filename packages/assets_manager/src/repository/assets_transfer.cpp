#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "veltra/assets_manager/assets_service.h"

namespace veltra::assets_manager {

using persistence::AssetChanges;
using persistence::AssetsManagerDao;
using Db = std::shared_ptr<persistence::DatabaseHandle>;
using Row = persistence::Asset;

namespace {

platform::logging::Logger transferLog() { return platform::logging::Logger("Assets Manager Repository"); }

// Records the end of one upload: the row marked as in the cloud on success, the user told on failure.
Future<void> uploadAddToStream(std::shared_ptr<AssetsManagerRepository> self, Asset asset, bool ok) {
  std::optional<std::string> message;
  AssetState state = asset.state;
  if (ok) {
    Tsid id = asset.id;
    AssetChanges changes;
    changes.uploadedToCloud = true;
    std::function<Future<Row>(Db)> write = [id, changes](Db db) {
      return db->accessObject<AssetsManagerDao>()->updateAsset(id, changes);
    };
    try {
      co_await self->update<Row>(write);
      self->announce(persistence::TableUpdateAction::update, asset.id, asset.coordinateId);
      state = AssetState::both;
    } catch (const std::exception& e) {
      transferLog().warning(std::string("update failed ") + e.what());
      ok = false;
    }
  }
  if (!ok) {
    message = self->texts().userMessage(AssetsManagerErrorType::assetNotUploaded, asset.nameWithExtension(),
                                        std::nullopt, std::nullopt, 1);
  }
  self->addStopLoading(StopLoadingNotice{message, asset.id, state});
}

Future<bool> uploadOne(std::shared_ptr<AssetsManagerRepository> self, Asset asset) {
  const auto& deps = self->dependencies();
  try {
    if (!deps.requests) throw std::runtime_error("no transfer requests");
    bool stored = co_await deps.requests->assetAlreadyExists(asset.contentHash);
    if (stored) {
      bool confirmed = co_await deps.requests->confirmAssetActive(asset.contentHash);
      co_await uploadAddToStream(self, asset, confirmed);
      co_return confirmed;
    }
    std::string path = co_await deps.files->assetPath(asset.assetFilePath());
    bool sent = co_await deps.requests->uploadFileApp(asset.contentHash, asset.id, assetContentType(asset), path, asset.size);
    bool confirmed = false;
    if (sent) confirmed = co_await deps.requests->confirmAssetActive(asset.contentHash);
    co_await uploadAddToStream(self, asset, sent && confirmed);
    co_return sent && confirmed;
  } catch (const std::exception& e) {
    transferLog().warning(std::string("Error uploading asset: ") + e.what() + ".");
  }
  co_await uploadAddToStream(self, asset, false);
  co_return false;
}

// The file into its place below the user's folder, through a private temporary name; only content whose digest
// is the asset's is kept.
Future<std::optional<AssetsManagerErrorType>> fetchInto(std::shared_ptr<AssetsManagerRepository> self, Asset asset,
                                                        std::function<void(double)> onProgress) {
  const auto& deps = self->dependencies();
  bool here = co_await deps.files->fileExistsLocally(asset.assetFilePath());
  if (here) co_return std::nullopt;
  std::string destination = co_await deps.files->assetPath(asset.assetFilePath());
  std::string folder = co_await deps.files->storage()->getAssetsDir();
  std::string pattern = folder + "/.download_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) co_return AssetsManagerErrorType::assetNotDownloaded;
  ::close(fd);
  std::string temp = name.data();
  bool fetched = false;
  try {
    if (deps.requests) {
      fetched = co_await deps.requests->downloadFileApp(asset.contentHash, asset.id, assetContentType(asset), temp,
                                                        asset.size, onProgress);
    }
  } catch (const std::exception& e) {
    transferLog().warning(std::string("Could not download file ") + e.what());
  }
  if (!fetched) {
    ::unlink(temp.c_str());
    transferLog().warning("Could not download file");
    co_return AssetsManagerErrorType::assetNotDownloaded;
  }
  std::optional<std::string> digest;
  try {
    if (deps.files->digest) digest = co_await deps.files->digest(temp);
  } catch (const std::exception& e) {
    transferLog().warning(std::string("Unable to compute hash for file ") + e.what());
  }
  if (digest != asset.contentHash) {
    ::unlink(temp.c_str());
    transferLog().warning("Downloaded content does not match the asset's digest " + asset.contentHash);
    co_return AssetsManagerErrorType::assetNotDownloaded;
  }
  if (std::rename(temp.c_str(), destination.c_str()) != 0) {
    ::unlink(temp.c_str());
    co_return AssetsManagerErrorType::assetNotDownloaded;
  }
  co_return std::nullopt;
}

// `listDevice`: this device joins the row's devices once the file is here.
Future<DownloadedAssetResult> downloadOne(std::shared_ptr<AssetsManagerRepository> self, Asset asset,
                                          bool listDevice = true, std::function<void(double)> onProgress = {}) {
  const auto& deps = self->dependencies();
  DownloadedAssetResult result;
  std::optional<AssetsManagerErrorType> error;
  try {
    error = co_await fetchInto(self, asset, onProgress);
  } catch (const std::exception& e) {
    // A row whose file cannot be placed (its path leaves the user's folder, the folder is unusable) still ends
    // with its notice, so the gallery stops showing it as loading and the rest of a list goes on.
    transferLog().warning(std::string("Could not download file ") + e.what());
    error = AssetsManagerErrorType::assetNotDownloaded;
  }
  if (!error) {
    Asset got = asset.copyWith(std::nullopt, std::nullopt, std::nullopt, AssetState::both);
    if (asset.type == AssetType::video) {
      bool thumbnail = co_await deps.files->fileExistsLocally(asset.thumbnailFilePath());
      if (!thumbnail) thumbnail = co_await deps.files->createThumbnail(asset);
      if (!thumbnail) error = AssetsManagerErrorType::thumbnailNotCreated;
    }
    result.asset = got;
  }
  result.error = error;
  bool here = false;
  try {
    here = co_await deps.files->fileExistsLocally(asset.assetFilePath());
  } catch (const std::exception& e) {
    transferLog().warning(std::string("Could not find file ") + e.what());
  }
  if (here && listDevice && deps.deviceId) {
    std::string device = deps.deviceId();
    Tsid id = asset.id;
    std::function<Future<std::optional<Row>>(Db)> read = [id](Db db) {
      return db->accessObject<AssetsManagerDao>()->getAssetById(id);
    };
    std::optional<Row> row;
    try {
      row = co_await self->select<std::optional<Row>>(read);
    } catch (const std::exception& e) {
      transferLog().warning(std::string("read failed ") + e.what());
    }
    // Listed once: a second download of the same file adds nothing.
    bool listed = row && std::find(row->deviceIds.ids.begin(), row->deviceIds.ids.end(), device) !=
                             row->deviceIds.ids.end();
    AssetChanges changes;
    changes.deviceIdToAdd = device;
    std::function<Future<Row>(Db)> write = [id, changes](Db db) {
      return db->accessObject<AssetsManagerDao>()->updateAsset(id, changes);
    };
    if (!listed) {
      try {
        co_await self->update<Row>(write);
        self->announce(persistence::TableUpdateAction::update, asset.id, asset.coordinateId);
      } catch (const std::exception& e) {
        transferLog().warning(std::string("update failed ") + e.what());
      }
    }
  }
  Asset shown = result.asset ? *result.asset : asset;
  std::optional<std::string> message;
  if (error) {
    message = self->texts().userMessage(*error, shown.nameWithExtension(), shown.type, shown.nameWithExtension(), 1);
  }
  self->addStopLoading(StopLoadingNotice{message, shown.id, shown.state});
  co_return result;
}

enum class ListKind { upload, download, sync };

Future<void> runList(std::shared_ptr<AssetsManagerRepository> self, std::vector<Asset> assets, ListKind kind) {
  bool skipped = false;
  for (const auto& asset : assets) {
    if (!self->appIsOnline()) {
      skipped = true;
      continue;
    }
    bool up = kind == ListKind::upload || (kind == ListKind::sync && asset.state == AssetState::local);
    bool down = (kind == ListKind::download || kind == ListKind::sync) && asset.state == AssetState::remote;
    if (up) co_await uploadOne(self, asset);
    else if (down) co_await downloadOne(self, asset);
  }
  if (skipped) {
    bool pt = self->texts().portuguese();
    std::string text;
    if (kind == ListKind::upload) {
      text = pt ? "Erro no upload: A aplicação encontra-se em modo offline."
                : "Upload error: The application is in offline mode.";
    } else if (kind == ListKind::download) {
      text = pt ? "Erro no download." : "Download error.";
    } else {
      text = pt ? "Erro na sincronização." : "Sync error.";
    }
    self->addStopLoading(StopLoadingNotice{text, std::nullopt, std::nullopt});
  }
}

Future<void> lockedList(std::shared_ptr<AssetsManagerRepository> self, std::vector<Asset> assets, ListKind kind) {
  std::function<Future<void>()> body = [self, assets, kind] { return runList(self, assets, kind); };
  co_await self->lock().synchronized(body);
}

Future<void> uploadIfAutomatic(std::shared_ptr<AssetsManagerRepository> self, Asset asset) {
  if (!self->appIsOnline()) co_return;
  bool on = co_await self->autoSyncEnabled();
  if (on && self->appIsOnline()) co_await uploadOne(self, asset);
}

}  // namespace

Future<bool> AssetsManagerRepository::uploadAsset(Asset asset) { return uploadOne(shared_from_this(), std::move(asset)); }

Future<DownloadedAssetResult> AssetsManagerRepository::downloadAsset(Asset asset) {
  return downloadOne(shared_from_this(), std::move(asset));
}

namespace {
Future<std::optional<AssetLocation>> locate(std::shared_ptr<AssetsManagerRepository> self, Tsid assetId,
                                            std::function<void(double)> onProgress) {
  auto asset = co_await self->getAssetById(assetId, false);
  if (!asset) co_return std::nullopt;
  bool here = asset->state == AssetState::local || asset->state == AssetState::both;
  if (asset->state == AssetState::remote) {
    bool automatic = co_await self->autoSyncEnabled();
    bool pt = self->texts().portuguese();
    if (!self->appIsOnline()) {
      throw AssetsManagerException(pt ? "A aplicação encontra-se em modo offline." : "The application is in offline mode.");
    }
    if (!automatic) {
      throw AssetsManagerException(pt ? "Sincronização automática desativada." : "Auto sync disabled.");
    }
    auto fetched = co_await downloadOne(self, *asset, false, onProgress);
    if (fetched.error || !fetched.asset) co_return std::nullopt;
    here = true;
  }
  std::string path = co_await self->dependencies().files->assetPath(asset->assetFilePath());
  co_return AssetLocation{here, path};
}
}  // namespace

Future<std::optional<AssetLocation>> AssetsManagerRepository::getAssetLocation(
    Tsid assetId, std::function<void(double)> onProgressUpdate) {
  auto self = shared_from_this();
  std::function<Future<std::optional<AssetLocation>>()> body = [self, assetId, onProgressUpdate] {
    return locate(self, assetId, onProgressUpdate);
  };
  return lock().synchronized(body);
}

Future<void> AssetsManagerRepository::uploadListOfAsset(std::vector<Asset> assets) {
  return lockedList(shared_from_this(), std::move(assets), ListKind::upload);
}

Future<void> AssetsManagerRepository::downloadListOfAsset(std::vector<Asset> assets) {
  return lockedList(shared_from_this(), std::move(assets), ListKind::download);
}

Future<void> AssetsManagerRepository::syncAssets(std::vector<Asset> assets) {
  return lockedList(shared_from_this(), std::move(assets), ListKind::sync);
}

Future<bool> AssetsManagerRepository::autoSyncEnabled() {
  if (!deps_.autoSyncEnabled) return Future<bool>::value(false);
  return deps_.autoSyncEnabled();
}

Future<void> AssetsManagerRepository::changeSyncMode(bool on) {
  if (!deps_.changeSyncMode) return Future<void>::value();
  return deps_.changeSyncMode(on);
}

platform::async::Stream<TransferProgress> AssetsManagerRepository::loadStream() const {
  if (!deps_.requests) return platform::async::Stream<TransferProgress>::fromValues({});
  return deps_.requests->loadStream();
}

void AssetsManagerRepository::queueUploadAfterImport(Asset asset) {
  auto self = shared_from_this();
  // Queued on the lock now, so it runs before the import's next file.
  std::function<Future<void>()> body = [self, asset] { return uploadIfAutomatic(self, asset); };
  self->lock().synchronized(body).ignore();
}

}  // namespace veltra::assets_manager
