// Transfers with the stand-in's storage: uploads with progress, content stored already, expired addresses,
// downloads checked against the digest, lists while offline, and the automatic upload after an import.

#include <gtest/gtest.h>
#include <httplib.h>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/platform/http/http.h"

namespace veltra::assets_manager {
namespace {

using testing::AssetsTestWindow;
using testing::MediaFixtures;
namespace async = platform::async;
namespace fs = std::filesystem;
namespace http = platform::http;

class AssetTransfer : public AssetsTestWindow {
 protected:
  AssetTransfer() {
    backend.start();
    session = dev_backend::testing::openDeviceSession(backend, "device-assets");
    {
      async::Loop::Scope scope(host.loop);
      http::ClientOptions signedIn;
      signedIn.baseUrl = backend.baseUrl();
      for (const auto& [name, value] : session.headers()) signedIn.headers.set(name, value);
      backendClient = http::HttpClient::create(signedIn);
      storageClient = http::HttpClient::create(http::ClientOptions{});
    }
    auto b = backendClient, s = storageClient;
    requests = std::make_shared<ServerRequests>([b] { return b; }, [s] { return s; });
    online = true;
    makeService();
    {
      async::Loop::Scope scope(host.loop);
      auto progress = progressSeen;
      auto notices = noticesSeen;
      subs.push_back(assets->loadStream().listen([progress](TransferProgress p) { progress->push_back(p); }));
      subs.push_back(assets->stopLoading().listen([notices](StopLoadingNotice n) { notices->push_back(n); }));
    }
  }
  ~AssetTransfer() override {
    {
      async::Loop::Scope scope(host.loop);
      for (auto& s : subs) s.cancel().ignore();
    }
    backend.stop();
    std::error_code ec;
    fs::remove_all(data, ec);
  }

  void control(const std::string& path, const std::string& body, const std::string& type = "application/json") {
    httplib::Client c(backend.baseUrl());
    auto r = c.Put(path, body, type);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
  Asset importedAsset(const std::string& kind, const std::string& name) {
    auto u = importOne(pick(MediaFixtures::get().path(kind), name));
    if (!u.newAsset || u.errorMessage) throw std::runtime_error("import failed");
    return *u.newAsset;
  }
  Asset current(Tsid id) { return *run([&] { return assets->getAssetById(id); }); }
  bool uploadedFlag(Tsid id) {
    return count(kAssetsTable, "id = " + id.toDecimal() + " AND uploaded_to_cloud = 1") == 1;
  }

  std::string data = dev_backend::testing::freshDataDir("assets-transfer");
  dev_backend::testing::DevBackendProcess backend{data, {"--quiet", "--close-idle-at-stop"}};
  dev_backend::testing::DeviceSession session;
  std::shared_ptr<http::HttpClient> backendClient, storageClient;
  std::shared_ptr<std::vector<TransferProgress>> progressSeen = std::make_shared<std::vector<TransferProgress>>();
  std::shared_ptr<std::vector<StopLoadingNotice>> noticesSeen = std::make_shared<std::vector<StopLoadingNotice>>();
  std::vector<async::StreamSubscription> subs;
};

TEST_F(AssetTransfer, AnUploadSendsTheFileOnceWithWholePercentProgressAndMarksTheRow) {
  Asset video = importedAsset("png", "big.png");
  // A larger body, so that progress has steps to report.
  auto big = pickBytes(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(3 * 1000 * 1000, '\x07'), "huge.png");
  auto hugeUpdate = importOne(big);
  ASSERT_TRUE(hugeUpdate.newAsset);
  Asset huge = *hugeUpdate.newAsset;

  run([&] { return assets->uploadListOfAssets({video, huge}); });
  settle(std::chrono::milliseconds(20));
  EXPECT_TRUE(uploadedFlag(video.id));
  EXPECT_TRUE(uploadedFlag(huge.id));
  EXPECT_EQ(current(huge.id).state, AssetState::both);
  ASSERT_EQ(noticesSeen->size(), 2u);
  EXPECT_FALSE((*noticesSeen)[1].errorMessage);
  EXPECT_EQ((*noticesSeen)[1].state, AssetState::both);

  std::vector<double> hugeProgress;
  for (const auto& p : *progressSeen) {
    EXPECT_FALSE(p.error);
    if (p.id == huge.id) hugeProgress.push_back(p.progress);
  }
  ASSERT_GE(hugeProgress.size(), 2u);
  EXPECT_LE(hugeProgress.size(), 101u);
  EXPECT_DOUBLE_EQ(hugeProgress.back(), 1.0);
  for (std::size_t i = 1; i < hugeProgress.size(); ++i) {
    EXPECT_GT(std::floor(hugeProgress[i] * 100), std::floor(hugeProgress[i - 1] * 100));
  }

  // Content stored already goes without a body: a refused storage PUT changes nothing.
  sql("UPDATE assets_manager__assets SET uploaded_to_cloud = 0");
  control("/control/faults", R"({"rules": [{"kind": "status", "path": "/storage/assets", "status": 500}]})");
  progressSeen->clear();
  run([&] { return assets->uploadListOfAssets({video}); });
  EXPECT_TRUE(uploadedFlag(video.id));
  EXPECT_TRUE(progressSeen->empty());
}

TEST_F(AssetTransfer, AnExpiredAddressIsNotUsedAndTheAssetStaysLocal) {
  Asset asset = importedAsset("jpg", "late.jpg");
  control("/control/assets", R"({"expiredAddresses": true})");
  run([&] { return assets->uploadListOfAssets({asset}); });
  settle(std::chrono::milliseconds(20));
  EXPECT_FALSE(uploadedFlag(asset.id));
  ASSERT_EQ(progressSeen->size(), 1u);
  EXPECT_EQ((*progressSeen)[0].error, AssetsManagerErrorType::assetNotUploaded);
  EXPECT_EQ((*progressSeen)[0].progress, 0.0);
  ASSERT_EQ(noticesSeen->size(), 1u);
  EXPECT_EQ((*noticesSeen)[0].errorMessage, std::optional<std::string>("[late.jpg]: Error trying to upload file."));
  EXPECT_EQ((*noticesSeen)[0].state, AssetState::local);
  EXPECT_EQ(current(asset.id).state, AssetState::local);
}

TEST_F(AssetTransfer, ADownloadKeepsOnlyContentWithTheAssetsDigest) {
  Asset asset = importedAsset("png", "crest.png");
  run([&] { return assets->uploadListOfAssets({asset}); });
  auto file = fs::path(userFolder) / asset.assetFilePath();
  auto original = getDragFileBytes(file.string());
  fs::remove(file);
  Asset remote = current(asset.id);
  EXPECT_EQ(remote.state, AssetState::remote);
  run([&] { return assets->deleteAsset(remote, false); });

  // Other bytes under its name in the storage: refused, nothing left behind.
  control("/control/assets/" + std::to_string(session.tenantId) + "/" + asset.contentHash, "not the picture",
          "application/octet-stream");
  noticesSeen->clear();
  run([&] { return assets->downloadListOfAssets({remote}); });
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(storeFiles().empty());
  ASSERT_EQ(noticesSeen->size(), 1u);
  EXPECT_EQ((*noticesSeen)[0].errorMessage, std::optional<std::string>("[crest.png]: Error trying to download file."));
  EXPECT_EQ(current(asset.id).state, AssetState::remote);

  // The right bytes come back (packed on the way) and this device is listed again, once.
  control("/control/assets/" + std::to_string(session.tenantId) + "/" + asset.contentHash,
          std::string(original.begin(), original.end()), "application/octet-stream");
  run([&] { return assets->downloadListOfAssets({remote}); });
  EXPECT_EQ(getDragFileBytes(file.string()), original);
  EXPECT_EQ(current(asset.id).state, AssetState::both);
  auto devices = [&] {
    return read<persistence::AssetsManagerDao>([id = asset.id](auto dao) { return dao->getAssetById(id); })
        ->deviceIds.ids;
  };
  EXPECT_EQ(devices(), std::vector<std::string>{"device-A"});
  run([&] { return assets->downloadListOfAssets({current(asset.id).copyWith(std::nullopt, std::nullopt, std::nullopt,
                                                                            AssetState::remote)}); });
  EXPECT_EQ(devices(), std::vector<std::string>{"device-A"});
}

TEST_F(AssetTransfer, ARowWhoseFileCannotBePlacedEndsWithItsNoticeAndTheListGoesOn) {
  Asset asset = importedAsset("png", "crest.png");
  run([&] { return assets->uploadListOfAssets({asset}); });
  auto file = fs::path(userFolder) / asset.assetFilePath();
  fs::remove(file);
  Asset remote = current(asset.id);
  run([&] { return assets->deleteAsset(remote, false); });
  // A row from another device whose stored extension would lead out of the user's folder.
  Asset escaping = remote;
  escaping.extension = "png/../../../escaped";
  noticesSeen->clear();
  run([&] { return assets->downloadListOfAssets({escaping, remote}); });
  ASSERT_EQ(noticesSeen->size(), 2u) << "each asset of the list ends with its notice";
  EXPECT_TRUE((*noticesSeen)[0].errorMessage);
  EXPECT_EQ((*noticesSeen)[0].state, std::optional<AssetState>(AssetState::remote));
  EXPECT_FALSE((*noticesSeen)[1].errorMessage);
  EXPECT_EQ((*noticesSeen)[1].state, std::optional<AssetState>(AssetState::both));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(fs::path(userFolder).parent_path().parent_path() / "escaped"));
}

TEST_F(AssetTransfer, ListsStartedOfflineTransferNothingAndSayItOnce) {
  Asset a = importedAsset("png", "a.png");
  Asset b = importedAsset("jpg", "b.jpg");
  Asset c = importedAsset("svg", "c.svg");
  online = false;
  run([&] { return assets->uploadListOfAssets({a, b, c}); });
  run([&] { return assets->syncAssets({a, b, c}); });
  settle(std::chrono::milliseconds(20));
  ASSERT_EQ(noticesSeen->size(), 2u);
  EXPECT_EQ((*noticesSeen)[0].errorMessage,
            std::optional<std::string>("Upload error: The application is in offline mode."));
  EXPECT_FALSE((*noticesSeen)[0].id);
  EXPECT_EQ((*noticesSeen)[1].errorMessage, std::optional<std::string>("Sync error."));
  EXPECT_EQ(count(kAssetsTable, "uploaded_to_cloud = 1"), 0);
  EXPECT_TRUE(progressSeen->empty());
}

TEST_F(AssetTransfer, WithAutomaticSynchronisationAnImportedAssetIsUploadedBeforeTheNextFile) {
  autoSync = true;
  auto updates = importAll({pick(MediaFixtures::get().path("png"), "one.png"),
                            pick(MediaFixtures::get().path("jpg"), "two.jpg")});
  ASSERT_EQ(updates.size(), 2u);
  // The uploads reach the stand-in over HTTP on a worker: a busy machine takes longer than a fixed pause.
  pumpUntil([&] { return count(kAssetsTable, "uploaded_to_cloud = 1") == 2; }, std::chrono::seconds(30));
  EXPECT_EQ(count(kAssetsTable, "uploaded_to_cloud = 1"), 2);
  autoSync = false;
  auto third = importOne(pickBytes(std::string("GIF89a") + std::string(30, '\x03'), "three.gif"));
  settle(std::chrono::milliseconds(50));
  EXPECT_FALSE(uploadedFlag(third.newAsset->id));
}

TEST_F(AssetTransfer, TheLocationOfARemoteAssetIsFetchedOnlyOnlineWithAutomaticSynchronisation) {
  auto big = pickBytes(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(2 * 1000 * 1000, '\x05'), "far.png");
  auto imported = importOne(big);
  ASSERT_TRUE(imported.newAsset);
  Asset asset = *imported.newAsset;
  Tsid coordinate = run([&] { return assets->getArtifactCoordinate(asset.id); })->id;
  auto file = fs::path(userFolder) / asset.assetFilePath();
  auto where = [&](std::function<void(double)> onProgress = {}) {
    return run([&] { return assets->getAssetLocationByCoordinateId(coordinate, onProgress); });
  };

  // Here: its path, whatever the network and the setting.
  online = false;
  EXPECT_EQ(where(), std::optional<AssetLocation>(AssetLocation{true, file.string()}));
  online = true;

  run([&] { return assets->uploadListOfAssets({asset}); });
  auto original = getDragFileBytes(file.string());
  fs::remove(file);
  run([&] { return assets->deleteAsset(current(asset.id), false); });
  ASSERT_EQ(current(asset.id).state, AssetState::remote);
  auto devices = [&] {
    return read<persistence::AssetsManagerDao>([id = asset.id](auto dao) { return dao->getAssetById(id); })
        ->deviceIds.ids;
  };
  auto devicesBefore = devices();

  struct Refusal {
    bool online;
    bool automatic;
    core::Locale locale;
    std::string message;
  };
  std::vector<Refusal> refusals{
      {false, false, core::Locale("en", "GB"), "The application is in offline mode."},
      {false, true, core::Locale("en", "GB"), "The application is in offline mode."},
      {true, false, core::Locale("en", "GB"), "Auto sync disabled."},
      {false, true, core::Locale("pt", "PT"), "A aplicação encontra-se em modo offline."},
      {true, false, core::Locale("pt", "PT"), "Sincronização automática desativada."},
  };
  noticesSeen->clear();
  for (const auto& r : refusals) {
    online = r.online;
    autoSync = r.automatic;
    locale = r.locale;
    std::optional<std::string> thrown;
    try {
      where();
    } catch (const AssetsManagerException& e) {
      thrown = e.message;
    }
    EXPECT_EQ(thrown, std::optional<std::string>(r.message)) << r.online << r.automatic;
    EXPECT_FALSE(fs::exists(file));
  }
  settle(std::chrono::milliseconds(20));
  EXPECT_TRUE(noticesSeen->empty());
  locale = core::Locale("en", "GB");
  online = true;
  autoSync = true;

  // A failed fetch: none, and a notice that says so.
  control("/control/faults", R"({"rules": [{"kind": "status", "path": "/storage/assets", "status": 500}]})");
  EXPECT_EQ(where(), std::nullopt);
  settle(std::chrono::milliseconds(20));
  ASSERT_EQ(noticesSeen->size(), 1u);
  EXPECT_EQ((*noticesSeen)[0].errorMessage, std::optional<std::string>("[far.png]: Error trying to download file."));
  EXPECT_FALSE(fs::exists(file));
  httplib::Client(backend.baseUrl()).Delete("/control/faults");

  // Fetched: the caller hears its progress, the file is the uploaded one, and the devices are left as they were.
  std::vector<double> heard;
  auto fetched = where([&](double p) { heard.push_back(p); });
  EXPECT_EQ(fetched, std::optional<AssetLocation>(AssetLocation{true, file.string()}));
  EXPECT_EQ(getDragFileBytes(file.string()), original);
  ASSERT_FALSE(heard.empty());
  EXPECT_DOUBLE_EQ(heard.back(), 1.0);
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_GT(std::floor(heard[i] * 100), std::floor(heard[i - 1] * 100));
  EXPECT_EQ(devices(), devicesBefore);

  // No such coordinate: none, without a throw.
  EXPECT_EQ(run([&] { return assets->getAssetLocationByCoordinateId(Tsid(987654321)); }), std::nullopt);
}

}  // namespace
}  // namespace veltra::assets_manager
