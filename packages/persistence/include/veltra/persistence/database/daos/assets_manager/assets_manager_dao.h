#pragma once
// The asset library: the media files imported into the content-addressed asset folder, with the devices that
// hold each file.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/assets_manager__assets.h"

namespace veltra::persistence {

struct AssetMetadataProperties {
  ArtifactMetadataProperties artifact;
  AssetType type{};
};

struct NewAsset {
  AssetType type{};
  std::vector<std::string> deviceIds;
  std::optional<std::string> duration;
  std::string encoding;
  std::int64_t fileSize = 0;
  std::string contentHash;
  Tsid id;
  std::string name;
  Tsid ownerId;
  std::string path;
  std::string thumbnailPath;
};

// What an update may change; a value left out keeps its column.
struct AssetChanges {
  std::optional<std::string> name{};
  std::optional<bool> uploadedToCloud{};
  std::optional<std::string> statusFlag{};
  std::optional<std::string> deviceIdToAdd{};
  std::optional<std::string> deviceIdToRemove{};
  std::optional<bool> removeAllDevices{};
  std::optional<DateTime> lastImportationDate{};
  std::optional<Tsid> ownerId{};
};

class AssetsManagerDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const AssetsTable> assets() const { return tables().assets(); }

  Future<std::vector<AssetMetadataProperties>> getAssetsMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<AssetMetadataProperties>> getAssetMetadataById(Tsid id) const;
  Future<std::optional<Asset>> getAssetById(Tsid id) const;
  Future<std::vector<Asset>> getAssetsByIds(std::vector<Tsid> ids) const;
  Future<std::optional<Asset>> getAssetByHash(std::string contentHash) const;
  Future<std::vector<Asset>> getActiveAssetsByType(std::vector<AssetType> types) const;
  Future<Asset> insertAsset(NewAsset values) const;
  // One update of the row with its list of devices worked out in the same job; exactly one row must change.
  Future<Asset> updateAsset(Tsid id, AssetChanges changes) const;
};

}  // namespace veltra::persistence
