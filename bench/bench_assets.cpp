// The asset library beside the plain way of the same work, each in the same run: 200 picture files imported
// (digest, private copy, row and coordinate each) beside `sha256sum` and `cp` over the same files; a video's
// thumbnail through the library's frame grab beside the plain `ffmpeg` command; and the gallery's reload of 5,000
// assets (rows, file states, owners) beside one read of the same rows through the access object and one listing
// of the folder they are kept in, each row's file then looked up in it (a gallery must tell which files are on
// this device: without the listing the reference would do less than the gallery must); and 200 MB up to the
// backend stand-in's storage and down again beside bare libcurl moving the same size the same way.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <glib.h>
#include <httplib.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "database_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/platform/http/http.h"
#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace core = veltra::core;
namespace fs = std::filesystem;
using namespace veltra::assets_manager;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::platform::tsid::Tsid;

constexpr int kImportedFiles = 200;
constexpr std::size_t kFileBytes = 256 * 1024;
constexpr std::int64_t kGalleryAssets = 5000;

class Ids final : public veltra::persistence::IdGenerator {
 public:
  async::Future<Tsid> getTsid(std::optional<veltra::persistence::IdentityValues>, bool) override {
    return async::Future<Tsid>::value(generator_.next());
  }

 private:
  veltra::platform::tsid::TsidGenerator generator_;
};

// Runs argv to its end with GLib alone.
void spawnSync(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error("the command failed: " + args.front());
  }
}

// The built file-digest library beside the benchmarks' folder.
std::shared_ptr<core::ContentDigest> builtDigest() {
  auto exe = fs::read_symlink("/proc/self/exe");
  auto library = exe.parent_path().parent_path() / "stage" / "lib" / core::ContentDigest::kLibraryName;
  return std::make_shared<core::ContentDigest>(core::ContentDigest::libraryLoader(library.string()));
}

// One window's library over a file of its own and a user folder beside it.
struct Library {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  fs::path user;
  std::shared_ptr<AssetsManagerServicePrivate> service;
  std::shared_ptr<AssetsManagerRepository> repository;

  explicit Library(std::shared_ptr<ServerRequests> requests = nullptr) : db(Medium::tmpfs, "assets") {
    std::shared_ptr<ThumbnailGeneratorInterface> thumbnails;
    std::shared_ptr<VideoProbe> probe;
    async::Loop::Scope scope(db.loop);
    user = db.dir / "user";
    fs::create_directories(user);
    auto base = user.string();
    auto storage = std::make_shared<AssetsStorage>([base] { return async::Future<std::string>::value(base); });
    auto files = std::make_shared<PlatformAssetsHandler>(storage, std::move(thumbnails), std::move(probe));
    auto digest = builtDigest();
    files->digest = [digest](std::string path) { return digest->computeSha256(std::move(path)); };
    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    // What a window's registrations give a new artifact: its coordinate and its owner's permission.
    locator.registerSingleton<Tsid>(std::make_shared<Tsid>(1), "currentUserId");
    locator.registerFactoryParam<async::Future<veltra::persistence::ArtifactCoordinateDto>,
                                 veltra::persistence::ArtifactCoordinateDto, bool>(
        [references](veltra::persistence::ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<async::Future<veltra::persistence::ArtifactCoordinateDto>>(
              references->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path,
                                                   requiresIdentity));
        },
        veltra::persistence::kCreateArtifactCoordinateName);
    veltra::tags::ensureOwnerPermissionsFactory(locator, db.executor);
    AssetsManagerRepository::Dependencies deps;
    deps.executor = db.executor;
    deps.mainLocator = &locator;
    deps.broker = db.broker;
    deps.ids = std::make_shared<Ids>();
    deps.files = files;
    deps.references = references;
    deps.currentUserId = [] { return Tsid(1); };
    deps.deviceId = [] { return std::string("bench-device"); };
    deps.userById = [](Tsid id) {
      return async::Future<std::optional<Owner>>::value(Owner{id, "Ana", std::string("Silva")});
    };
    deps.texts = [] { return lookupAssetsManagerLocalizations(core::Locale("en", "GB")); };
    deps.requests = requests;
    bool online = requests != nullptr;
    deps.isOnline = [online] { return online; };
    deps.autoSyncEnabled = [] { return async::Future<bool>::value(false); };
    deps.changeSyncMode = [](bool) { return async::Future<void>::value(); };
    repository = std::make_shared<AssetsManagerRepository>(std::move(deps));
    service = std::make_shared<AssetsManagerServicePrivate>(repository, references, db.broker);
  }
};

// Distinct picture files: a PNG signature and header before bytes of their own.
std::vector<PickedFile> pictureFiles(const fs::path& folder, int round) {
  fs::create_directories(folder);
  std::mt19937_64 random(static_cast<std::uint64_t>(round) * 7919 + 1);
  std::vector<PickedFile> out;
  std::string bytes(kFileBytes, '\0');
  const std::string header("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (int i = 0; i < kImportedFiles; ++i) {
    for (auto& b : bytes) b = static_cast<char>(random());
    std::copy(header.begin(), header.end(), bytes.begin());
    auto path = folder / ("picture_" + std::to_string(round) + "_" + std::to_string(i) + ".png");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.push_back(PickedFile{path.string(), path.filename().string(), static_cast<std::int64_t>(bytes.size())});
  }
  return out;
}

void BM_ImportPictures(benchmark::State& state) {
  Library library;
  async::Loop::Scope scope(library.db.loop);
  veltra::bench::SideBySide timing;
  int round = 0;
  std::size_t imported = 0, refused = 0;
  auto sha256sum = veltra::platform::process::Program::find("sha256sum");
  auto cp = veltra::platform::process::Program::find("cp");
  if (!sha256sum.path() || !cp.path()) {
    state.SkipWithError("sha256sum or cp is missing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto picked = pictureFiles(library.db.dir / "picked", round);
    auto plain = pictureFiles(library.db.dir / "plain", round + 1000000);
    ++round;
    state.ResumeTiming();
    timing.engine(state, [&] {
      std::vector<AssetsImport> entries;
      std::map<PickedFile, AssetsImport> byFile;
      for (const auto& f : picked) {
        auto e = AssetsImport::forFile(f.name);
        entries.push_back(e);
        byFile[f] = e;
      }
      auto updates = std::make_shared<std::vector<AssetImportUpdate>>();
      auto sub = library.service->importingAssets().listen(
          [updates](AssetImportUpdate u) { updates->push_back(std::move(u)); });
      wait(library.db.loop, library.service->importFiles(entries, {}, picked, byFile, OwnersMap{}));
      library.db.loop.runUntil([&] { return updates->size() >= picked.size(); }, std::chrono::seconds(60));
      sub.cancel().ignore();
      for (const auto& u : *updates) {
        if (u.newAsset && !u.errorMessage) ++imported;
        else ++refused;
      }
    });
    timing.bare([&] {
      std::vector<std::string> digest{*sha256sum.path()};
      std::vector<std::string> copy{*cp.path()};
      for (const auto& f : plain) {
        digest.push_back(f.path);
        copy.push_back(f.path);
      }
      auto target = library.db.dir / "copies";
      fs::create_directories(target);
      copy.push_back(target.string());
      spawnSync(digest);
      spawnSync(copy);
    });
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(library.db.dir / "picked", ec);
    fs::remove_all(library.db.dir / "plain", ec);
    fs::remove_all(library.db.dir / "copies", ec);
    state.ResumeTiming();
  }
  if (refused || imported != static_cast<std::size_t>(kImportedFiles) * state.iterations()) {
    state.SkipWithError(("not every file was imported: " + std::to_string(imported) + " imported, " +
                         std::to_string(refused) + " refused")
                            .c_str());
  }
  timing.report(state, kImportedFiles, "files/s");
}
BENCHMARK(BM_ImportPictures)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VideoThumbnail(benchmark::State& state) {
  auto ffmpeg = veltra::platform::process::Program::find("ffmpeg");
  auto ffprobe = veltra::platform::process::Program::find("ffprobe");
  if (!ffmpeg.path() || !ffprobe.path()) {
    state.SkipWithError("ffmpeg or ffprobe is missing");
    return;
  }
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto folder = veltra::bench::scratchDir(Medium::tmpfs, "thumbnails");
  auto clip = (folder / "clip.mp4").string();
  spawnSync({*ffmpeg.path(), "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
             "testsrc2=duration=10:size=1280x720:rate=25", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
  FfmpegTools tools(ffmpeg, ffprobe);
  veltra::bench::SideBySide timing;
  const std::int64_t position = 2 * 1000 * 1000;
  int n = 0;
  bool written = true;
  for (auto _ : state) {
    auto mine = (folder / ("mine_" + std::to_string(n) + ".jpeg")).string();
    auto plain = (folder / ("plain_" + std::to_string(n) + ".jpeg")).string();
    ++n;
    timing.engine(state, [&] {
      auto out = wait(loop, tools.generateThumbnail(mine, position, clip));
      written = written && out.has_value() && fs::exists(mine);
    });
    timing.bare([&] {
      spawnSync({*ffmpeg.path(), "-nostdin", "-y", "-loglevel", "error", "-ss", "0:00:02.000000", "-i", clip,
                 "-frames:v", "1", plain});
    });
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (!written) state.SkipWithError("a thumbnail was not written");
  timing.report(state, 1, "thumbnails/s");
}
BENCHMARK(BM_VideoThumbnail)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GalleryReload(benchmark::State& state) {
  Library library;
  async::Loop::Scope scope(library.db.loop);
  {
    auto c = sql::Connection::open(library.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    for (std::int64_t i = 0; i < kGalleryAssets; ++i) {
      bool video = i % 5 == 0;
      char hash[65];
      std::snprintf(hash, sizeof hash, "%064llx", static_cast<unsigned long long>(i + 1));
      c->execute(
          "INSERT INTO assets_manager__assets (id, name, owner_id, content_hash, importation_date, file_size, duration, "
          "type, encoding, path, uploaded_to_cloud, thumbnail_path, status, device_ids, last_importation_date) "
          "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, 'assets', 0, 'thumbnails', 'ACTIVE', jsonb('{\"ids\":[\"bench-device\"]}'), ?)",
          {1000000 + i, "asset " + std::to_string(i), std::string(hash), 1700000000000000 + i, 100000 + i,
           video ? sql::SqlValue(std::string("0:00:10.000000")) : sql::SqlValue(std::monostate{}),
           std::string(video ? "VIDEO" : "IMAGE"), std::string(video ? "mp4" : "png"), 1700000000000000 + i});
      // Most of the files are on this device, as in a library used here; every seventh is only elsewhere.
      if (i % 7 != 0) {
        fs::create_directories(library.user / "assets");
        std::ofstream(library.user / "assets" / (std::string(hash) + (video ? ".mp4" : ".png"))) << "x";
      }
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();
  }
  veltra::bench::SideBySide timing;
  std::size_t listed = 0, bareRows = 0, listedHere = 0, bareHere = 0;
  std::vector<AssetType> types{AssetType::video, AssetType::image};
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto got = wait(library.db.loop, library.service->getActiveAssetsByTypes(types, OwnersMap{}));
      listed = got.assets.size();
      listedHere = static_cast<std::size_t>(std::count_if(got.assets.begin(), got.assets.end(), [](const Asset& a) {
        return a.state == AssetState::local || a.state == AssetState::both;
      }));
      benchmark::DoNotOptimize(got);
    });
    timing.bare([&] {
      std::function<async::Future<std::vector<veltra::persistence::Asset>>(
          std::shared_ptr<veltra::persistence::DatabaseHandle>)>
          read = [](std::shared_ptr<veltra::persistence::DatabaseHandle> db) {
            return db->accessObject<veltra::persistence::AssetsManagerDao>()->getActiveAssetsByType(
                {veltra::persistence::AssetType::video, veltra::persistence::AssetType::image});
          };
      auto rows = wait(library.db.loop, library.db.executor->select<std::vector<veltra::persistence::Asset>>(read));
      std::unordered_set<std::string> here;
      if (DIR* dir = ::opendir((library.user / "assets").c_str())) {
        while (auto* entry = ::readdir(dir)) {
          if (entry->d_type == DT_REG) here.emplace(entry->d_name);
        }
        ::closedir(dir);
      }
      std::vector<bool> onDevice;
      onDevice.reserve(rows.size());
      std::string name;
      for (const auto& r : rows) {
        name.assign(r.contentHash).append(".").append(r.encoding);
        onDevice.push_back(r.path == "assets" && here.count(name) > 0);
      }
      bareRows = rows.size();
      bareHere = static_cast<std::size_t>(std::count(onDevice.begin(), onDevice.end(), true));
      benchmark::DoNotOptimize(rows);
      benchmark::DoNotOptimize(onDevice);
    });
  }
  if (listed != static_cast<std::size_t>(kGalleryAssets) || bareRows != listed || listedHere != bareHere ||
      bareHere != static_cast<std::size_t>(kGalleryAssets - (kGalleryAssets + 6) / 7)) {
    state.SkipWithError(("the gallery did not list every asset: " + std::to_string(listed) + " listed, " +
                         std::to_string(bareRows) + " bare rows")
                            .c_str());
  }
  timing.report(state, static_cast<double>(kGalleryAssets), "assets/s");
}
BENCHMARK(BM_GalleryReload)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);


// ---- Transfer ----

constexpr std::size_t kTransferBytes = 200u * 1000 * 1000;

// A picture file of the size with bytes of its own.
PickedFile bigPicture(const fs::path& folder, const std::string& name, std::uint64_t seed) {
  fs::create_directories(folder);
  auto path = folder / name;
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> block(1 << 16);
  const std::string header("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::size_t left = kTransferBytes - header.size();
  while (left > 0) {
    for (auto& w : block) w = random();
    std::size_t n = std::min(left, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  return PickedFile{path.string(), name, static_cast<std::int64_t>(kTransferBytes)};
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// The stand-in's address for the content, asked the way the library asks: POST to upload, GET to download.
std::string presignedUrl(httplib::Client& api, const httplib::Headers& headers, const std::string& digest, bool upload) {
  auto r = upload ? api.Post("/r/v1/assets/" + digest, headers, "", "application/json")
                  : api.Get("/r/v1/assets/" + digest, headers);
  if (!r || r->status != 200) throw std::runtime_error("no address for " + digest);
  return nlohmann::json::parse(r->body).at("presignedUrl").get<std::string>();
}

void curlTransfer(const std::string& url, const std::string& path, bool upload) {
  CURL* curl = curl_easy_init();
  std::FILE* file = std::fopen(path.c_str(), upload ? "rb" : "wb");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: image/png");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (upload) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kTransferBytes));
  } else {
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  std::fclose(file);
  if (rc != CURLE_OK || status != 200) throw std::runtime_error("the plain transfer failed");
}

std::string sha256Of(const std::string& path) {
  auto digest = builtDigest();
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto d = wait(loop, digest->computeSha256(path));
  if (!d) throw std::runtime_error("no digest");
  return *d;
}

void BM_Transfer200MB(benchmark::State& state) {
  namespace devb = veltra::dev_backend::testing;
  auto data = devb::freshDataDir("bench-assets-transfer");
  devb::DevBackendProcess backend(data, {"--quiet"});
  backend.start();
  auto session = devb::openDeviceSession(backend, "device-bench");
  httplib::Headers headers;
  for (const auto& [name, value] : session.headers()) headers.emplace(name, value);
  httplib::Client plainApi(backend.baseUrl());
  plainApi.set_read_timeout(600);
  // The clients are made on the library's loop, which they answer on.
  auto api = std::make_shared<std::shared_ptr<veltra::platform::http::HttpClient>>();
  auto storage = std::make_shared<std::shared_ptr<veltra::platform::http::HttpClient>>();
  auto requests = std::make_shared<ServerRequests>([api] { return *api; }, [storage] { return *storage; });
  Library library(requests);
  async::Loop::Scope scope(library.db.loop);
  veltra::platform::http::ClientOptions signedIn;
  signedIn.baseUrl = backend.baseUrl();
  for (const auto& [name, value] : session.headers()) signedIn.headers.set(name, value);
  *api = veltra::platform::http::HttpClient::create(signedIn);
  *storage = veltra::platform::http::HttpClient::create(veltra::platform::http::ClientOptions{});
  veltra::bench::SideBySide timing;
  bool moved = true;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = library.db.dir / "big";
    auto mine = bigPicture(folder, "big_" + std::to_string(round) + ".png", 100 + round);
    auto plain = bigPicture(folder, "plain_" + std::to_string(round) + ".png", 1000 + round);
    ++round;
    auto updates = std::make_shared<std::vector<AssetImportUpdate>>();
    auto sub = library.service->importingAssets().listen([updates](AssetImportUpdate u) { updates->push_back(std::move(u)); });
    auto entry = AssetsImport::forFile(mine.name);
    std::map<PickedFile, AssetsImport> byFile{{mine, entry}};
    wait(library.db.loop, library.service->importFiles({entry}, {}, {mine}, byFile, OwnersMap{}));
    library.db.loop.runUntil([&] { return !updates->empty(); }, std::chrono::minutes(5));
    sub.cancel().ignore();
    if (updates->empty() || !updates->front().newAsset || updates->front().errorMessage) {
      state.SkipWithError("the big picture was not imported");
      break;
    }
    Asset asset = *updates->front().newAsset;
    std::string plainDigest = sha256Of(plain.path);
    state.ResumeTiming();
    timing.engine(state, [&] {
      wait(library.db.loop, library.service->uploadListOfAssets({asset}));
      auto file = library.user / asset.assetFilePath();
      fs::remove(file);
      auto remote = wait(library.db.loop, library.service->getAssetById(asset.id));
      if (!remote) throw std::runtime_error("the asset is gone");
      wait(library.db.loop, library.service->downloadListOfAssets({*remote}));
      moved = moved && fs::exists(file) && fs::file_size(file) == kTransferBytes;
    });
    timing.bare([&] {
      curlTransfer(presignedUrl(plainApi, headers, plainDigest, true), plain.path, true);
      auto status = plainApi.Post("/r/v1/assets/" + plainDigest + "/status", headers, R"({"status": "ACTIVE"})",
                                  "application/json");
      if (!status || status->status != 200) throw std::runtime_error("no status");
      auto back = (folder / "plain_back.png").string();
      curlTransfer(presignedUrl(plainApi, headers, plainDigest, false), back, false);
      moved = moved && fs::file_size(back) == kTransferBytes;
    });
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(fs::path(data) / "storage", ec);
    state.ResumeTiming();
  }
  backend.stop();
  std::error_code ec;
  fs::remove_all(data, ec);
  if (!moved) state.SkipWithError("a transfer did not bring the whole file back");
  timing.report(state, 2.0 * kTransferBytes / 1e6, "MB/s");
}
BENCHMARK(BM_Transfer200MB)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
