// Two devices of one user on one running stand-in: an image imported and uploaded on one device reaches the other
// through the synchronisation, shows in that device's open gallery as stored remotely, and downloads there to the
// same bytes. The picture's row carries a JSON column, which has to arrive as the JSON it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/http/http.h"
#include "veltra/tags/tags_service.h"

namespace veltra::assets_manager {
namespace {

namespace fs = std::filesystem;
namespace async = platform::async;
using persistence::testing::SyncedDevice;
using Kind = AssetsManagerStateKind;

// The asset library of one device, as a window of the application holds it.
struct DeviceLibrary {
  explicit DeviceLibrary(SyncedDevice& d) : device(d) {
    async::Loop::Scope scope(d.loop);
    const Tsid user(d.session.userId);
    references = tags::testing::makeWindowReferences(locator, d.logged, d.broker, [user] { return user; });
    locator.registerSingleton<artifacts_references::ReferencesService>(references);
    auto requestsOfDevice = d.requests;
    auto modes = d.modes;
    std::int64_t node = d.session.node;
    ids = persistence::IdGeneratorImp::create(
        {[requestsOfDevice](persistence::IdentityValues v) { return requestsOfDevice->getTsid(std::move(v)); },
         [modes] { return !modes->online; }, d.broker, [node] { return node; }});
    auto base = d.storage;
    storage = std::make_shared<AssetsStorage>([base] { return base->getUserBaseDir(); });
    files = std::make_shared<PlatformAssetsHandler>(storage, nullptr, nullptr);
    auto digest = testing::builtDigest();
    files->digest = [digest](std::string path) { return digest->computeSha256(std::move(path)); };
    auto backendClient = d.authenticated;
    storageClient = platform::http::HttpClient::create(platform::http::ClientOptions{});
    auto storageOnly = storageClient;
    AssetsManagerRepository::Dependencies deps;
    deps.executor = d.logged;
    deps.mainLocator = &locator;
    deps.broker = d.broker;
    deps.ids = ids;
    deps.files = files;
    deps.references = references;
    deps.currentUserId = [user] { return user; };
    deps.deviceId = [id = d.session.deviceId] { return id; };
    deps.userById = [user](Tsid id) {
      return Future<std::optional<Owner>>::value(id == user ? std::optional<Owner>(Owner{user, "Ana", std::string("Silva")})
                                                            : std::nullopt);
    };
    deps.texts = [] { return lookupAssetsManagerLocalizations(core::Locale("en", "GB")); };
    deps.requests = std::make_shared<ServerRequests>([backendClient] { return backendClient; },
                                                     [storageOnly] { return storageOnly; });
    deps.isOnline = [modes] { return modes->online; };
    deps.autoSyncEnabled = [] { return Future<bool>::value(false); };
    deps.changeSyncMode = [](bool) { return Future<void>::value(); };
    repository = std::make_shared<AssetsManagerRepository>(std::move(deps));
    service = std::make_shared<AssetsManagerServicePrivate>(repository, references, d.broker);
  }
  ~DeviceLibrary() {
    async::Loop::Scope scope(device.loop);
    if (gallery) {
      auto closing = gallery->close();
      device.loop.runUntil([&] { return closing.isCompleted(); }, std::chrono::seconds(10));
      closing.ignore();
    }
    gallery.reset();
    service.reset();
  }
  // The gallery's container, started as the page starts it.
  void openGallery() {
    async::Loop::Scope scope(device.loop);
    gallery = std::make_unique<AssetsManagerBloc>(AssetsManagerBloc::Options{}, service);
    gallery->add<AssetsManagerInitializer>();
    gallery->add<LoadingProgress>();
    gallery->add<ChangeOnlineStatus>();
    gallery->add<ShowProgress>();
    gallery->add<ImportProgress>();
    gallery->add<UpdateUI>();
  }
  std::optional<Asset> listed(Tsid id) const {
    if (!gallery) return std::nullopt;
    for (const auto& a : gallery->state().assetsList) {
      if (a.id == id) return a;
    }
    return std::nullopt;
  }

  SyncedDevice& device;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<persistence::IdGenerator> ids;
  std::shared_ptr<AssetsStorage> storage;
  std::shared_ptr<PlatformAssetsHandler> files;
  std::shared_ptr<platform::http::HttpClient> storageClient;
  std::shared_ptr<AssetsManagerRepository> repository;
  std::shared_ptr<AssetsManagerServicePrivate> service;
  std::unique_ptr<AssetsManagerBloc> gallery;
};

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AssetsOnTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~AssetsOnTwoDevices() override {
    onA.reset();
    onB.reset();
  }
  std::unique_ptr<DeviceLibrary> onA;
  std::unique_ptr<DeviceLibrary> onB;
};

TEST_F(AssetsOnTwoDevices, AnImageFromTheOtherDeviceShowsAsRemoteInTheOpenGalleryAndDownloads) {
  onA = std::make_unique<DeviceLibrary>(*a);
  onB = std::make_unique<DeviceLibrary>(*b);
  goLive();
  onB->openGallery();
  ASSERT_TRUE(until([&] { return onB->gallery->state().kind == Kind::gallery; })) << onB->gallery->state().typeName();
  EXPECT_TRUE(onB->gallery->state().assetsList.empty());

  // Device A imports a picture and uploads it.
  auto source = testing::MediaFixtures::get().path("png");
  PickedFile picked{source, "crest.png", static_cast<std::int64_t>(fs::file_size(source))};
  auto entry = AssetsImport::forFile(picked.name);
  auto updates = std::make_shared<std::vector<AssetImportUpdate>>();
  {
    async::Loop::Scope scope(a->loop);
    onA->service->importingAssets().listen([updates](AssetImportUpdate u) { updates->push_back(std::move(u)); });
  }
  await<void>(*a, [&] {
    return onA->service->importFiles({entry}, {}, {picked}, {{picked, entry}}, OwnersMap{});
  });
  ASSERT_TRUE(until([&] { return !updates->empty(); }));
  ASSERT_TRUE(updates->front().newAsset) << updates->front().errorMessage.value_or("");
  Asset imported = *updates->front().newAsset;
  await<void>(*a, [&] { return onA->service->uploadListOfAssets({imported}); });

  // Device B's open gallery lists it as stored remotely, without its file.
  bool arrived = until([&] {
    auto shown = onB->listed(imported.id);
    return shown && shown->state == AssetState::remote;
  });
  ASSERT_TRUE(arrived) << onB->gallery->state().assetsList.size() << " listed; " << b->describe();
  auto onBFile = [&] {
    auto base = await<std::string>(*b, [&] { return onB->storage->getUserBaseDir(); });
    return fs::path(base) / imported.assetFilePath();
  };
  EXPECT_FALSE(fs::exists(onBFile()));
  EXPECT_EQ(onB->listed(imported.id)->name, "crest");

  // A download from the gallery brings the same bytes, and the asset is then on both.
  {
    async::Loop::Scope scope(b->loop);
    onB->gallery->add<DownloadAssets>(std::nullopt, std::vector<Tsid>{imported.id});
  }
  ASSERT_TRUE(until([&] {
    auto shown = onB->listed(imported.id);
    return shown && shown->state == AssetState::both;
  })) << onB->gallery->state().typeName();
  ASSERT_TRUE(fs::exists(onBFile()));
  EXPECT_EQ(fileBytes(onBFile()), fileBytes(source));
}

}  // namespace
}  // namespace veltra::assets_manager
