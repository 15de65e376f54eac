#include "veltra/assets_manager/testing/assets_test_window.h"

#include <algorithm>

namespace veltra::assets_manager::testing {

bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int status = 0;
  GError* error = nullptr;
  bool ok = g_spawn_sync(nullptr, argv.data(), nullptr,
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (error) g_error_free(error);
  return ok && g_spawn_check_wait_status(status, nullptr);
}

std::shared_ptr<core::ContentDigest> builtDigest() {
  auto exe = fs::read_symlink("/proc/self/exe");
  auto library = exe.parent_path().parent_path() / "stage" / "lib" / core::ContentDigest::kLibraryName;
  return std::make_shared<core::ContentDigest>(core::ContentDigest::libraryLoader(library.string()));
}

MediaFixtures& MediaFixtures::get() {
  static MediaFixtures fixtures;
  return fixtures;
}

std::string MediaFixtures::path(const std::string& kind) {
  auto target = dir_ / ("sample." + kind);
  if (fs::exists(target)) return target.string();
  std::string lavfi = "testsrc=size=160x120:rate=10";
  bool ok = true;
  if (kind == "png" || kind == "jpg") {
    ok = runProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", lavfi, "-frames:v", "1",
                     target.string()});
  } else if (kind == "svg") {
    std::ofstream(target) << "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' "
                             "height='8' fill='#2a5b5b'/></svg>";
  } else if (kind == "h264.mp4" || kind == "h264.mov") {
    ok = runProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", lavfi + ":duration=2", "-c:v",
                     "libx264", "-pix_fmt", "yuv420p", target.string()});
  } else if (kind == "mpeg4.mp4") {
    ok = runProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", lavfi + ":duration=2", "-c:v",
                     "mpeg4", target.string()});
  }
  if (!ok) throw std::runtime_error("ffmpeg could not make " + kind);
  return target.string();
}

MediaFixtures::MediaFixtures() {
  std::string pattern = (fs::temp_directory_path() / "assets_media_XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  dir_ = mkdtemp(name.data());
}

MediaFixtures::~MediaFixtures() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

AssetsTestWindow::AssetsTestWindow() {
  userFolder = (dir.path() / "user").string();
  fs::create_directories(userFolder);
  storage = std::make_shared<AssetsStorage>([this] {
    return userBaseDir ? userBaseDir() : Future<std::string>::value(userFolder);
  });
  makeService();
}

AssetsTestWindow::~AssetsTestWindow() {
  std::error_code ec;
  fs::remove_all(pickDir, ec);
}

void AssetsTestWindow::makeService(std::shared_ptr<ThumbnailGeneratorInterface> thumbnails,
                                   std::shared_ptr<VideoProbe> probe) {
  files = std::make_shared<PlatformAssetsHandler>(storage, std::move(thumbnails), std::move(probe));
  auto d = digest;
  files->digest = [d](std::string path) { return d->computeSha256(std::move(path)); };
  AssetsManagerRepository::Dependencies deps;
  deps.executor = host.logged;
  deps.mainLocator = &locator;
  deps.broker = host.broker;
  deps.ids = ids;
  deps.files = files;
  deps.references = references;
  deps.currentUserId = [this] { return user; };
  deps.deviceId = [this] { return device; };
  deps.userById = [this](Tsid id) {
    auto it = users.find(id);
    return Future<std::optional<Owner>>::value(it == users.end() ? std::nullopt : std::optional<Owner>(it->second));
  };
  deps.texts = [this] { return lookupAssetsManagerLocalizations(locale); };
  deps.requests = requests;
  deps.isOnline = [this] { return online; };
  deps.autoSyncEnabled = [this] { return Future<bool>::value(autoSync); };
  deps.changeSyncMode = [this](bool on) {
    autoSync = on;
    return Future<void>::value();
  };
  assetsRepository = std::make_shared<AssetsManagerRepository>(std::move(deps));
  assets = std::make_shared<AssetsManagerServicePrivate>(assetsRepository, references, host.broker);
}

PickedFile AssetsTestWindow::pick(const std::string& source, const std::string& name) {
  fs::create_directories(pickDir);
  auto target = pickDir / fs::path(name).filename();
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return PickedFile{target.string(), name, static_cast<std::int64_t>(fs::file_size(target))};
}

PickedFile AssetsTestWindow::pickBytes(const std::string& bytes, const std::string& name) {
  fs::create_directories(pickDir);
  auto target = pickDir / ("f" + std::to_string(picked++));
  std::ofstream(target, std::ios::binary) << bytes;
  return PickedFile{target.string(), name, static_cast<std::int64_t>(bytes.size())};
}

std::vector<AssetImportUpdate> AssetsTestWindow::importAll(std::vector<PickedFile> picked) {
  std::vector<AssetsImport> entries;
  std::map<PickedFile, AssetsImport> byFile;
  for (auto& f : picked) {
    auto e = AssetsImport::forFile(f.name);
    entries.push_back(e);
    byFile[f] = e;
  }
  auto updates = std::make_shared<std::vector<AssetImportUpdate>>();
  platform::async::StreamSubscription sub;
  {
    async::Loop::Scope scope(host.loop);
    sub = assets->importingAssets().listen([updates](AssetImportUpdate u) { updates->push_back(std::move(u)); });
  }
  auto listed = listed_();
  run([&] { return assets->importFiles(entries, listed, picked, byFile, OwnersMap{}); });
  settle(std::chrono::milliseconds(20));
  {
    async::Loop::Scope scope(host.loop);
    sub.cancel().ignore();
  }
  return *updates;
}

AssetImportUpdate AssetsTestWindow::importOne(const PickedFile& f) {
  auto updates = importAll({f});
  if (updates.size() != 1) throw std::runtime_error("expected one update, got " + std::to_string(updates.size()));
  return updates[0];
}

std::vector<Asset> AssetsTestWindow::listed_() {
  std::vector<AssetType> types{AssetType::video, AssetType::image};
  return run([&] { return assets->getActiveAssetsByTypes(types, OwnersMap{}); }).assets;
}

std::vector<std::string> AssetsTestWindow::storeFiles(const std::string& folder) {
  std::vector<std::string> out;
  auto d = fs::path(userFolder) / folder;
  if (!fs::exists(d)) return out;
  for (auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace veltra::assets_manager::testing
