#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"

#include <algorithm>

namespace veltra::persistence {

namespace {

Query<AssetMetadataProperties> assetMetadata(const std::shared_ptr<const AssetsTable>& table, Condition condition) {
  return activeRowsQuery<AssetMetadataProperties>(table, "id, name, owner_id, type", std::move(condition), [](SqlRowRef r) {
    return AssetMetadataProperties{{Tsid(r.readInt("id")), r.readString("name"), Tsid(r.readInt("owner_id"))}, AssetsTable::convertertype().fromSql(r.at("type"))};
  });
}

}  // namespace

Future<std::vector<AssetMetadataProperties>> AssetsManagerDao::getAssetsMetadata(std::vector<Tsid> ids) const {
  return list(assetMetadata(assets(), isIn("id", ids)));
}

Future<std::optional<AssetMetadataProperties>> AssetsManagerDao::getAssetMetadataById(Tsid id) const {
  return singleOrNull(assetMetadata(assets(), where("id = ?", id)));
}

Future<std::optional<Asset>> AssetsManagerDao::getAssetById(Tsid id) const {
  return singleOrNull(selectWhere(assets(), where("id = ?", id)));
}

Future<std::vector<Asset>> AssetsManagerDao::getAssetsByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(assets(), isIn("id", ids)));
}

Future<std::optional<Asset>> AssetsManagerDao::getAssetByHash(std::string contentHash) const {
  return singleOrNull(selectWhere(assets(), where("content_hash = ?", std::move(contentHash))));
}

Future<std::vector<Asset>> AssetsManagerDao::getActiveAssetsByType(std::vector<AssetType> types) const {
  return list(selectWhere(assets(), isIn("type", types) && where("status = 'ACTIVE'")));
}

Future<Asset> AssetsManagerDao::insertAsset(NewAsset v) const {
  AssetsCompanion row;
  row.id = v.id;
  row.name = v.name;
  row.ownerId = v.ownerId;
  row.contentHash = v.contentHash;
  row.fileSize = v.fileSize;
  row.duration = v.duration;
  row.type = v.type;
  row.encoding = v.encoding;
  row.path = v.path;
  row.thumbnailPath = v.thumbnailPath;
  row.uploadedToCloud = false;
  row.deviceIds = DevicesIds{v.deviceIds};
  row.importationDate = core::currentDateTime();
  row.lastImportationDate = core::currentDateTime();
  return insertReturning(assets(), std::move(row));
}

Future<Asset> AssetsManagerDao::updateAsset(Tsid id, AssetChanges c) const {
  auto table = assets();
  return write<Asset>([table, id, c = std::move(c)](Executor& q) {
    AssetsCompanion row;
    if (c.removeAllDevices.value_or(false)) {
      row.deviceIds = DevicesIds{};
    } else if (c.deviceIdToRemove || c.deviceIdToAdd) {
      auto stored = runSingleOrNull(q, selectWhere(table, where("id = ?", id)));
      auto devices = stored ? stored->deviceIds.ids : std::vector<std::string>{};
      if (c.deviceIdToRemove) {
        if (auto it = std::find(devices.begin(), devices.end(), *c.deviceIdToRemove); it != devices.end()) devices.erase(it);
      } else {
        devices.push_back(*c.deviceIdToAdd);
      }
      row.deviceIds = DevicesIds{std::move(devices)};
    }
    if (c.name) row.name = *c.name;
    if (c.uploadedToCloud) row.uploadedToCloud = *c.uploadedToCloud;
    if (c.statusFlag) row.status = std::optional<std::string>(*c.statusFlag);
    if (c.lastImportationDate) row.lastImportationDate = *c.lastImportationDate;
    if (c.ownerId) row.ownerId = *c.ownerId;
    // Nothing to write changes no row, and fails too.
    return runUpdateSingle(q, table, row, where("id = ?", id), fixedMessage(kSingleRowUpdateMessage));
  });
}

}  // namespace veltra::persistence
