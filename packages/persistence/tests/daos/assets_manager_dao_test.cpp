// The asset library on a real encrypted file: new assets, the device list that updates edit in one job, and the
// soft delete that keeps the row readable by identifier and hash.

#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


NewAsset asset(std::int64_t id, AssetType type, std::vector<std::string> devices = {"pc"}) {
  NewAsset a;
  a.id = Tsid(id);
  a.type = type;
  a.deviceIds = std::move(devices);
  a.encoding = "h264";
  a.fileSize = 1000 + id;
  a.contentHash = "hash" + std::to_string(id);
  a.name = "asset " + std::to_string(id);
  a.ownerId = Tsid(7);
  a.path = "/a/" + std::to_string(id);
  a.thumbnailPath = "/t/" + std::to_string(id);
  return a;
}

Future<void> addAssets(std::shared_ptr<AssetsManagerDao> dao, std::vector<NewAsset> assets) {
  for (const auto& a : assets) co_await dao->insertAsset(a);
}

class AssetsManagerDaoTest : public ModuleDaoTest {
 protected:
  std::vector<std::string> devices(std::int64_t id) {
    return read<AssetsManagerDao>([id](auto dao) { return dao->getAssetById(Tsid(id)); })->deviceIds.ids;
  }
};

TEST_F(AssetsManagerDaoTest, UpdatesWorkOutTheDeviceListAndRequireOneRow) {
  auto stored = transaction<AssetsManagerDao>([](auto dao) { return dao->insertAsset(asset(1, AssetType::video, {"pc", "tablet"})); });
  EXPECT_FALSE(stored.uploadedToCloud);
  EXPECT_EQ(stored.status, "ACTIVE");
  EXPECT_LE(stored.importationDate, stored.lastImportationDate);
  EXPECT_THROW(transaction<AssetsManagerDao>([](auto dao) {
                 auto again = asset(2, AssetType::image);
                 again.contentHash = "hash1";
                 return dao->insertAsset(again);
               }),
               SqlError);

  struct Case {
    const char* name;
    AssetChanges changes;
    std::vector<std::string> after;
  };
  for (const auto& c : std::vector<Case>{
           {"add one already there", {.deviceIdToAdd = "pc"}, {"pc", "tablet", "pc"}},
           {"remove the first of two", {.deviceIdToRemove = "pc"}, {"tablet", "pc"}},
           {"remove wins over add", {.deviceIdToAdd = "phone", .deviceIdToRemove = "tablet"}, {"pc"}},
           {"remove absent", {.deviceIdToRemove = "tv"}, {"pc"}},
           {"other values keep the list", {.name = "renamed", .uploadedToCloud = true}, {"pc"}},
           {"remove all wins", {.deviceIdToAdd = "phone", .removeAllDevices = true}, {}},
       }) {
    SCOPED_TRACE(c.name);
    transaction<AssetsManagerDao>([ch = c.changes](auto dao) { return dao->updateAsset(Tsid(1), ch); });
    EXPECT_EQ(devices(1), c.after);
  }
  auto updated = *read<AssetsManagerDao>([](auto dao) { return dao->getAssetById(Tsid(1)); });
  EXPECT_EQ(updated.name, "renamed");
  EXPECT_TRUE(updated.uploadedToCloud);

  for (const auto& [name, id, changes] : std::vector<std::tuple<const char*, std::int64_t, AssetChanges>>{
           {"missing asset", 9, {.name = "x"}}, {"nothing given", 1, {}}}) {
    SCOPED_TRACE(name);
    auto before = changeLogs("assets_manager__assets").size();
    EXPECT_EQ(failureOf([&, id = id, changes = changes] {
                transaction<AssetsManagerDao>([id, changes](auto dao) { return dao->updateAsset(Tsid(id), changes); });
              }),
              "This method is intended to update one and only one row.");
    EXPECT_EQ(changeLogs("assets_manager__assets").size(), before);
  }
}

TEST_F(AssetsManagerDaoTest, TheSoftDeleteKeepsTheRowButLeavesItOutOfTheActiveReads) {
  std::vector<NewAsset> three{asset(1, AssetType::video), asset(2, AssetType::image), asset(3, AssetType::video)};
  transaction<AssetsManagerDao>([three](auto dao) { return addAssets(dao, three); });
  transaction<AssetsManagerDao>([](auto dao) {
    return dao->updateAsset(Tsid(3), AssetChanges{.statusFlag = "DELETED", .removeAllDevices = true});
  });
  auto deleted = *read<AssetsManagerDao>([](auto dao) { return dao->getAssetByHash("hash3"); });
  EXPECT_EQ(deleted.status, "DELETED");
  EXPECT_TRUE(deleted.deviceIds.ids.empty());
  EXPECT_EQ(read<AssetsManagerDao>([](auto dao) { return dao->getAssetsByIds({Tsid(1), Tsid(3)}); }).size(), 2u);

  struct Case {
    std::vector<AssetType> types;
    std::size_t found;
  };
  for (const auto& c : std::vector<Case>{{{AssetType::video}, 1}, {{AssetType::video, AssetType::image}, 2}, {{}, 0}}) {
    EXPECT_EQ(read<AssetsManagerDao>([t = c.types](auto dao) { return dao->getActiveAssetsByType(t); }).size(), c.found);
  }
  auto metadata = read<AssetsManagerDao>([](auto dao) { return dao->getAssetsMetadata({Tsid(1), Tsid(2), Tsid(3)}); });
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata[1].type, AssetType::image);
  EXPECT_EQ(metadata[1].artifact.name, "asset 2");
  EXPECT_EQ(read<AssetsManagerDao>([](auto dao) { return dao->getAssetMetadataById(Tsid(3)); }).has_value(), false);
  EXPECT_EQ(read<AssetsManagerDao>([](auto dao) { return dao->getAssetMetadataById(Tsid(1)); })->type, AssetType::video);
}

}  // namespace
}  // namespace veltra::persistence::testing
