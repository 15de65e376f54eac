#pragma once
// The asset library's file store below the user's folder, its repository on the asset table, the service that
// the library's screens and the other modules reach it through, the import of picked files, and the registration
// of the module in a window.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/models.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::platform::http {
class HttpClient;
}

namespace veltra::assets_manager {

using platform::async::Future;
using persistence::ArtifactCoordinateDto;

// The folders "assets" and "thumbnails" below the signed-in user's folder, created whenever asked for.
class AssetsStorage {
 public:
  using BaseDir = std::function<Future<std::string>()>;
  explicit AssetsStorage(BaseDir userBaseDir) : userBaseDir_(std::move(userBaseDir)) {}
  Future<std::string> getUserBaseDir() { return userBaseDir_(); }
  Future<std::string> getAssetsDir();
  Future<std::string> getAssetsThumbnailDir();

 private:
  BaseDir userBaseDir_;
};

// The frame grab of a video: the output path when the thumbnail was written.
class ThumbnailGeneratorInterface {
 public:
  virtual ~ThumbnailGeneratorInterface() = default;
  virtual Future<std::optional<std::string>> generateThumbnail(std::string outputPath, std::int64_t positionMicros,
                                                               std::string videoPath) = 0;
};

// The probe of a video: its duration when it holds an accepted (H.264) video stream and a known length.
class VideoProbe {
 public:
  virtual ~VideoProbe() = default;
  virtual Future<std::optional<std::int64_t>> validateVideo(std::string absolutePath) = 0;
  // Why videos cannot be taken at all (a program that is missing), or none.
  virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

// One fifth of the duration, none for none or zero.
std::optional<std::int64_t> thumbnailPosition(std::optional<std::int64_t> durationMicros);

struct PickedFile {
  std::string path;  // absolute
  std::string name;  // as shown, with its extension
  std::int64_t size = 0;
  friend bool operator<(const PickedFile& a, const PickedFile& b) {
    return std::tie(a.path, a.name) < std::tie(b.path, b.name);
  }
  friend bool operator==(const PickedFile&, const PickedFile&) = default;
};

// One file of an import as the screens follow it.
struct AssetsImport {
  Tsid id;
  std::string name;
  std::optional<AssetType> type;
  bool inProgress = true;
  std::optional<AssetsManagerErrorType> error;

  // A new entry, in progress, its type from the name's extension.
  static AssetsImport forFile(const std::string& fileName);
  friend bool operator==(const AssetsImport& a, const AssetsImport& b) {
    return a.name == b.name && a.type == b.type && a.error == b.error && a.inProgress == b.inProgress;
  }
};

struct AssetImportUpdate {
  Tsid assetIdImportList;
  std::optional<std::string> errorMessage;
  std::optional<Asset> newAsset;
  std::vector<AssetsImport> updatedList;
};

// The library's file work: what is on disk, bytes, absolute paths, deletion, validation, the copy into the store
// and thumbnails. Reports by results and a log line.
class PlatformAssetsHandler {
 public:
  PlatformAssetsHandler(std::shared_ptr<AssetsStorage> storage, std::shared_ptr<ThumbnailGeneratorInterface> thumbnails,
                        std::shared_ptr<VideoProbe> probe);

  Future<bool> fileExistsLocally(std::string relativePath);
  // The same for many files, the user's folder asked once.
  Future<std::vector<bool>> filesExistLocally(std::vector<std::string> relativePaths);
  Future<std::optional<std::vector<std::uint8_t>>> getFileBytes(std::string relativePath);
  Future<std::string> assetPath(std::string relativePath);
  // True when the file is gone afterwards.
  Future<bool> deleteFile(std::string relativePath);
  // The thumbnail of a video first, then the file; nothing when the file is already gone.
  Future<std::optional<AssetsManagerErrorType>> deleteAsset(Asset asset);
  // The video's duration or why the file is refused.
  struct Validation {
    std::optional<std::int64_t> durationMicros;
    std::optional<AssetsManagerErrorType> error;
    std::string reason;
    // What the content is, whatever the name says: the type and extension stored for it (none: the name's).
    std::optional<AssetType> contentType;
    std::optional<std::string> contentExtension;
  };
  Future<Validation> validateFile(PickedFile file, std::optional<AssetType> nameType);
  // Regenerates a missing thumbnail; true when the asset has one afterwards.
  Future<bool> createThumbnail(Asset asset);
  Future<std::optional<std::int64_t>> validateVideo(std::string absolutePath);
  Future<std::optional<std::string>> generateThumbnail(std::string contentHash, std::string absoluteVideoPath,
                                                       std::int64_t positionMicros);

  // What names one version of a file: a changed or replaced file has another.
  struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNanos = 0, changedNanos = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  // A private copy of the picked file in the assets folder and its digest; removes the copy and throws on failure.
  struct StagedCopy {
    std::string tempPath;
    std::string digest;
    FileIdentity source;  // the picked file as it was opened for the copy
  };
  Future<StagedCopy> stageCopy(std::string sourcePath);
  // Starts the copy and digest of a file an import takes later, while the files before it are stored; its
  // stageCopy then takes that copy if the file is still the one copied, else copies it again.
  void prestage(std::string sourcePath);
  // Removes the copies made ahead that no file took.
  Future<void> dropPrestaged();

  const std::shared_ptr<AssetsStorage>& storage() const { return storage_; }
  const std::shared_ptr<VideoProbe>& probe() const { return probe_; }
  // The SHA-256 of a file (the native file-digest library); tests may set their own.
  std::function<Future<std::optional<std::string>>(std::string)> digest;

 private:
  std::shared_ptr<AssetsStorage> storage_;
  std::shared_ptr<ThumbnailGeneratorInterface> thumbnails_;
  std::shared_ptr<VideoProbe> probe_;
  std::shared_ptr<platform::async::Worker> worker_;
  std::map<std::string, Future<std::optional<StagedCopy>>> prestaged_;
  platform::logging::Logger logger_{"AssetsPlatformInterfaceApp"};
};

// A presigned address of the storage, used once.
struct PresignedUrl {
  std::string presignedUrl;
  core::DateTime expiresAt{};
};

struct TransferProgress {
  std::optional<AssetsManagerErrorType> error;
  Tsid id;
  double progress = 0.0;
};

// The backend's asset requests (session client) and the storage's (a client without authentication). Both kinds
// live here rather than in a backend and a storage request class: each is one call on its client, and the transfers
// share this object's progress stream. So the backend's confirmation (confirmAssetActive) is also the confirmation
// the transfers ask for, and the storage's PUT and GET are the bodies of uploadFileApp and downloadFileApp. It
// catches every failure itself (logged as "Error in asset's status: ..."), so the repository asks it directly.
class ServerRequests : public std::enable_shared_from_this<ServerRequests> {
 public:
  using ClientSource = std::function<std::shared_ptr<platform::http::HttpClient>()>;
  ServerRequests(ClientSource backend, ClientSource storage);

  Future<std::optional<PresignedUrl>> postUploadPresignedUrl(std::string digest);
  Future<std::optional<PresignedUrl>> getDownloadPresignedUrl(std::string digest);
  Future<bool> confirmAssetActive(std::string digest);
  Future<bool> assetAlreadyExists(std::string digest);
  // One transfer each, with its progress on loadStream (whole percents) and an error record on failure.
  Future<bool> uploadFileApp(std::string digest, Tsid id, std::string contentType, std::string absolutePath,
                             std::int64_t size);
  // `onProgress` also gets the throttled values, for a caller that waits on this one file.
  Future<bool> downloadFileApp(std::string digest, Tsid id, std::string contentType, std::string destination,
                               std::int64_t expectedSize, std::function<void(double)> onProgress = {});
  platform::async::Stream<TransferProgress> loadStream() const { return progress_.stream(); }

  // A reporter that lets one value per whole percent through (and every value that is not finite).
  std::function<void(double)> throttled(Tsid id, std::function<void(double)> also = {});
  void reportError(AssetsManagerErrorType error, Tsid id) { progress_.add(TransferProgress{error, id, 0.0}); }
  const ClientSource& backend() const { return backend_; }
  const ClientSource& storage() const { return storage_; }

 private:
  ClientSource backend_;
  ClientSource storage_;
  platform::async::StreamController<TransferProgress> progress_ =
      platform::async::StreamController<TransferProgress>::broadcast();
};

// The MIME type of an asset's file for the storage: from the extension's table, never built from the text.
std::string assetContentType(const Asset& asset);

struct DownloadedAssetResult {
  std::optional<Asset> asset;
  std::optional<AssetsManagerErrorType> error;
};

struct AssetWithStatus {
  Asset asset;
  std::string status;
};

class AssetsManagerServicePrivate;

class AssetsManagerRepository : public persistence::BaseRepository,
                                public std::enable_shared_from_this<AssetsManagerRepository> {
 public:
  struct Dependencies {
    std::shared_ptr<persistence::DatabaseExecutor> executor;
    platform::locator::Locator* mainLocator = nullptr;
    std::shared_ptr<core::EventBroker> broker;
    std::shared_ptr<persistence::IdGenerator> ids;
    std::shared_ptr<PlatformAssetsHandler> files;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::function<Tsid()> currentUserId;
    std::function<std::string()> deviceId;
    std::function<Future<std::optional<Owner>>(Tsid)> userById;
    std::function<std::shared_ptr<const AssetsManagerLocalizations>()> texts;
    std::shared_ptr<ServerRequests> requests;
    std::function<bool()> isOnline;
    std::function<Future<bool>()> autoSyncEnabled;
    std::function<Future<void>(bool)> changeSyncMode;
  };
  explicit AssetsManagerRepository(Dependencies dependencies);

  Future<std::optional<Asset>> getAssetById(Tsid id, bool lookUpOwner);
  Future<std::optional<AssetsWithOwners>> getAssetsByIds(std::vector<Tsid> ids, OwnersMap owners);
  Future<std::optional<std::vector<persistence::Asset>>> getActiveAssetsByType(std::vector<AssetType> types);
  Future<std::vector<persistence::AssetMetadataProperties>> getAssetsMetadata(std::vector<Tsid> ids);
  Future<AssetState> getAssetsState(std::string extension, std::string contentHash, std::string folder, bool uploaded);
  // The state of each row, in order. The rows are read before it returns.
  Future<std::vector<AssetState>> getAssetsStates(const std::vector<persistence::Asset>& rows);
  Future<std::optional<Owner>> getOwnerById(Tsid userId);
  Future<std::optional<persistence::Asset>> getAssetByHash(std::string digest);
  Future<DeleteOutcome> deleteAsset(Asset asset, bool forGood);
  // Refused with AssetsManagerError(assetNotRenamed) unless the user may edit the asset.
  Future<Asset> renameAsset(Asset asset, std::string newName);
  // The user owns the asset or holds an edit permission on its coordinate (given to them or to everyone).
  Future<bool> canEditAsset(Tsid assetId, Tsid userId);
  Future<ThumbnailPathAndState> getThumbnailPathAndStateById(Tsid id);

  // The import of picked files, one file at a time under the lock; completes when the queue is empty.
  Future<void> importFiles(std::vector<AssetsImport> imports, std::vector<Asset> assets, std::vector<PickedFile> files,
                           std::map<PickedFile, AssetsImport> filesToImports, OwnersMap owners);
  platform::async::Stream<AssetImportUpdate> importingAssets() const { return importUpdates_.stream(); }
  platform::async::Stream<StopLoadingNotice> stopLoading() const { return stopLoading_.stream(); }
  // With automatic synchronisation on and the application online, the upload of an asset that an import left
  // only here, queued on the lock before the import's next file.
  void queueUploadAfterImport(Asset asset);

  // Transfers with the storage; the lists run as one task under the lock, their assets one after the other.
  Future<bool> uploadAsset(Asset asset);
  Future<DownloadedAssetResult> downloadAsset(Asset asset);
  // The asset's file on this device, fetched first when it is only in the cloud and automatic synchronisation is
  // on; under the lock for the whole of it. Throws AssetsManagerException when offline or synchronisation is off.
  Future<std::optional<AssetLocation>> getAssetLocation(Tsid assetId, std::function<void(double)> onProgressUpdate);
  Future<void> uploadListOfAsset(std::vector<Asset> assets);
  Future<void> downloadListOfAsset(std::vector<Asset> assets);
  Future<void> syncAssets(std::vector<Asset> assets);
  Future<bool> autoSyncEnabled();
  Future<void> changeSyncMode(bool on);
  bool appIsOnline() const { return deps_.isOnline && deps_.isOnline(); }
  platform::async::Stream<TransferProgress> loadStream() const;
  void addStopLoading(StopLoadingNotice notice) { stopLoading_.add(std::move(notice)); }

  Future<Tsid> getGeneratedTsid(std::string digest);
  Future<std::optional<Owner>> getCurrentOwner();

  // Announces a write of the asset table on the window's broker.
  void announce(persistence::TableUpdateAction action, Tsid id, std::optional<Tsid> coordinateId = std::nullopt);

  const Dependencies& dependencies() const { return deps_; }
  platform::async::FifoLock& lock() { return lock_; }
  const AssetsManagerLocalizations& texts() const { return *deps_.texts(); }
  Owner unknownOwner() const { return Owner::unknown(texts()); }

  struct ProcessedFileResult {
    std::optional<AssetsManagerErrorType> error;
    std::optional<Asset> newAsset;
  };
  Future<ProcessedFileResult> processFile(std::optional<AssetType> type, std::vector<std::string> existingNames,
                                          PickedFile file, OwnersMap owners);

 private:
  Future<void> importStep();
  Dependencies deps_;
  platform::async::FifoLock lock_;
  platform::logging::Logger logger_{"Assets Manager Repository"};
  std::vector<AssetsImport> assetsToImport_;
  std::vector<PickedFile> files_;
  std::map<PickedFile, AssetsImport> filesToAsset_;
  std::vector<std::string> existingNames_;
  OwnersMap owners_;
  bool running_ = false;
  std::vector<platform::async::Completer<void>> waiters_;
  platform::async::StreamController<AssetImportUpdate> importUpdates_ =
      platform::async::StreamController<AssetImportUpdate>::broadcast();
  platform::async::StreamController<StopLoadingNotice> stopLoading_ =
      platform::async::StreamController<StopLoadingNotice>::broadcast();
};

// The gallery's listener (no coordinate) or a single asset's (one coordinate).
struct AssetsFeature {
  std::optional<Tsid> coordinateId;
  friend bool operator<(const AssetsFeature& a, const AssetsFeature& b) { return a.coordinateId < b.coordinateId; }
  friend bool operator==(const AssetsFeature&, const AssetsFeature&) = default;
};
enum class AssetsUpdatedElement { all, assets };
struct AssetsUpdate {
  AssetsWithOwners list;
};

}  // namespace veltra::assets_manager

namespace veltra::persistence {
template <>
struct SynchronizationFeatureMixin<assets_manager::AssetsFeature> {
  using UpdatedElementType = assets_manager::AssetsUpdatedElement;
  static constexpr const char* enumName = "AssetsManagerFeatures";
  static std::string valueName(assets_manager::AssetsFeature feature);
  static std::vector<SynchronizationEventConfiguration<UpdatedElementType>> synchronizationEventConfigurations(
      assets_manager::AssetsFeature feature);
};
}  // namespace veltra::persistence

namespace veltra::assets_manager {

class AssetsManagerServiceInterface : public core::BaseServiceWithArtifacts, public core::ArtifactSubtypeResolver {
 public:
  static constexpr const char* serviceName = "service-assets_manager";
  virtual Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::optional<AssetLocation>> getAssetLocationByCoordinateId(
      Tsid coordinateId, std::function<void(double)> onProgressUpdate = {}) = 0;
};

class AssetsManagerServicePrivate final
    : public AssetsManagerServiceInterface,
      public persistence::SynchronizationEventListenerMixin<AssetsFeature, AssetsUpdate>,
      public std::enable_shared_from_this<AssetsManagerServicePrivate> {
 public:
  AssetsManagerServicePrivate(std::shared_ptr<AssetsManagerRepository> repository,
                              std::shared_ptr<artifacts_references::ReferencesService> references,
                              std::shared_ptr<core::EventBroker> broker);
  ~AssetsManagerServicePrivate() override;
  // The window's one private service, made on first use from the main locator.
  static std::shared_ptr<AssetsManagerServicePrivate> instance(platform::locator::Locator& mainLocator);

  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override;
  std::vector<std::string> handledArtifactTypes() const override { return {kAssetArtifactType}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto coordinate) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> coordinates) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds) override;
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId) override;
  Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid coordinateId) override;
  Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid coordinateId) override;
  Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid coordinateId) override;
  Future<std::optional<AssetLocation>> getAssetLocationByCoordinateId(
      Tsid coordinateId, std::function<void(double)> onProgressUpdate = {}) override;

  Future<AssetsWithOwners> getActiveAssetsByTypes(std::vector<AssetType> types, OwnersMap owners);
  Future<std::vector<core::ArtifactMetadata>> getAssetsAsArtifactMetadata(std::vector<AssetType> types,
                                                                          std::optional<Tsid> coordinateId);
  Future<std::set<Tsid>> getArtifactsIdsByCoordinatesIds(std::vector<Tsid> coordinateIds);
  Future<std::optional<std::vector<Asset>>> getAssetsByCoordinatesIds(std::vector<Tsid> coordinateIds);
  Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinate(Tsid assetId);
  Future<bool> assetHasReferences(Tsid assetId);
  Future<std::optional<Asset>> getAssetById(Tsid assetId);
  Future<DeleteOutcome> deleteAsset(Asset asset, bool forGood);
  Future<Asset> renameAsset(Asset asset, std::string newName);
  Future<std::optional<AssetWithStatus>> getAssetByHashWithStatus(std::string digest);
  Future<ThumbnailPathAndState> getThumbnailPathAndStateById(std::optional<Tsid> id,
                                                             std::optional<Tsid> coordinateId = std::nullopt);
  Future<std::string> getAbsoluteAssetPath(std::string relativePath);
  Future<void> importFiles(std::vector<AssetsImport> imports, std::vector<Asset> assets, std::vector<PickedFile> files,
                           std::map<PickedFile, AssetsImport> filesToImports, OwnersMap owners);
  platform::async::Stream<AssetImportUpdate> importingAssets() const { return repository_->importingAssets(); }
  bool oversizeWarning() const { return false; }
  Future<void> uploadListOfAssets(std::vector<Asset> assets) { return repository_->uploadListOfAsset(std::move(assets)); }
  Future<void> downloadListOfAssets(std::vector<Asset> assets) {
    return repository_->downloadListOfAsset(std::move(assets));
  }
  Future<void> syncAssets(std::vector<Asset> assets) { return repository_->syncAssets(std::move(assets)); }
  Future<void> changeSyncMode(bool on) { return repository_->changeSyncMode(on); }
  Future<bool> autoSyncEnabled() { return repository_->autoSyncEnabled(); }
  bool appIsOnline() const { return repository_->appIsOnline(); }
  platform::async::Stream<TransferProgress> loadStream() const { return repository_->loadStream(); }
  platform::async::Stream<StopLoadingNotice> stopLoading() const { return repository_->stopLoading(); }

  // Each opening counts; each container closes only its own (a coordinate's listener, or the gallery's).
  void initializeEventListeners(std::optional<Tsid> coordinateId);
  void cancelSubscriptions(std::optional<Tsid> coordinateId);
  // The reloaded list after each change of the asset table that passes the listener's filter.
  platform::async::Stream<AssetsUpdate> updateUIStream(std::optional<Tsid> coordinateId) const {
    return getFeatureStream(AssetsFeature{coordinateId});
  }
  platform::async::Stream<bool> onlineStream() const { return online_.stream(); }

  const std::shared_ptr<AssetsManagerRepository>& repository() const { return repository_; }
  const std::shared_ptr<artifacts_references::ReferencesService>& references() const { return references_; }

 protected:
  platform::async::Future<void> handleFeatureUpdate(AssetsFeature feature, AssetsUpdatedElement type,
                                                    std::optional<ArtifactCoordinateIds> ids,
                                                    std::optional<persistence::TableUpdateEventData> data) override;

 private:
  Future<std::optional<Asset>> assetByCoordinateId(Tsid coordinateId);
  std::shared_ptr<AssetsManagerRepository> repository_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::shared_ptr<core::EventBroker> broker_;
  platform::async::StreamController<bool> online_ = platform::async::StreamController<bool>::broadcast();
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> modeListener_;
  platform::logging::Logger logger_{"AssetsManagerServicePrivate"};
};

// What the locator hands out: forwards to the window's one private service.
class AssetsManagerService final : public AssetsManagerServiceInterface {
 public:
  explicit AssetsManagerService(std::shared_ptr<AssetsManagerServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return inner_->moduleName(); }
  std::string getModuleShortName(const core::Locale& l) const override { return inner_->getModuleShortName(l); }
  std::vector<std::string> handledArtifactTypes() const override { return inner_->handledArtifactTypes(); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override {
    return inner_->getArtifactMetadataByCoordinate(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> c) override {
    return inner_->getArtifactMetadataByCoordinates(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid id) override {
    return inner_->getArtifactSubtypeByArtifactCoordinateId(id);
  }
  Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid id) override {
    return inner_->getArtifactByCoordinateId(id);
  }
  Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid id) override {
    return inner_->getAssetBytesByCoordinateId(id);
  }
  Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid id) override {
    return inner_->getThumbnailBytesByCoordinateId(id);
  }
  Future<std::optional<AssetLocation>> getAssetLocationByCoordinateId(
      Tsid id, std::function<void(double)> onProgressUpdate = {}) override {
    return inner_->getAssetLocationByCoordinateId(id, std::move(onProgressUpdate));
  }
  const std::shared_ptr<AssetsManagerServicePrivate>& privateService() const { return inner_; }

 private:
  std::shared_ptr<AssetsManagerServicePrivate> inner_;
};

inline constexpr const char* kAssetsRoutePath = "/assets-manager";
inline constexpr const char* kAssetsRouteName = "assets_manager-assets-manager";
inline constexpr const char* kAssetsRailEntryId = "assetsManager";
inline constexpr std::int64_t kAssetsRailEntryOrder = 2;
inline constexpr const char* kAssetsLocalizationsName = "AssetsManagerLocalizations";
inline constexpr const char* kAssetsTable = "assets_manager__assets";

core::NavigationRailEntry assetsRailEntry(const core::Locale& locale);

// The service under its names, the subtype resolver and the texts.
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::assets_manager
