// The asset library's service on a real encrypted file with files made by ffmpeg: import into the store under the
// digest, duplicates, revivals, refused inputs that leave nothing behind, deletion and renaming rights, reads for
// other modules and the counted change listeners.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

namespace veltra::assets_manager {
namespace {

using testing::AssetsTestWindow;
using testing::MediaFixtures;
using persistence::testing::kUser;
namespace async = platform::async;
namespace fs = std::filesystem;

// An independent SHA-256 (GLib's) of a file.
std::string sha256Of(const std::string& path) {
  auto bytes = getDragFileBytes(path);
  char* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::string out = sum;
  g_free(sum);
  return out;
}

class AssetImport : public AssetsTestWindow {
 protected:
  std::optional<persistence::Asset> rowOf(Tsid id) {
    return read<persistence::AssetsManagerDao>([id](auto dao) { return dao->getAssetById(id); });
  }
  Asset imported(const std::string& kind, const std::string& name) {
    auto update = importOne(pick(MediaFixtures::get().path(kind), name));
    if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed: " + update.errorMessage.value_or(""));
    return *update.newAsset;
  }
  void grantEveryoneEdit(Tsid assetId) {
    auto coordinate = run([&] { return assets->getArtifactCoordinate(assetId); });
    persistence::ArtifactPermission everyone;
    everyone.id = Tsid(31);
    everyone.artifactCoordinateId = coordinate->id;
    everyone.targetType = persistence::PermissionTargetType::all;
    everyone.permissions = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit};
    transaction<persistence::PermissionsDao>([everyone](auto dao) { return dao->createArtifactPermission(everyone); });
  }
};

TEST_F(AssetImport, AFileIsStoredOnceUnderItsDigestWithItsRowAndCoordinate) {
  auto png = MediaFixtures::get().path("png");
  auto jpg = MediaFixtures::get().path("jpg");
  auto updates = importAll({pick(png, "match.png"), pick(jpg, "Photo.JPG"), pick(png, "again.png")});
  ASSERT_EQ(updates.size(), 3u);
  ASSERT_TRUE(updates[0].newAsset && updates[1].newAsset);
  EXPECT_FALSE(updates[0].errorMessage);
  EXPECT_FALSE(updates[1].errorMessage);
  const Asset& first = *updates[0].newAsset;
  const Asset& photo = *updates[1].newAsset;
  EXPECT_EQ(first.name, "match");
  EXPECT_EQ(photo.name, "Photo");
  EXPECT_EQ(photo.extension, "JPG");
  EXPECT_EQ(photo.type, AssetType::image);
  EXPECT_EQ(first.owner.fullName(), "Ana Silva");
  EXPECT_FALSE(first.coordinateId.has_value());
  std::vector<std::string> expected{sha256Of(jpg) + ".JPG", sha256Of(png) + ".png"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(storeFiles(), expected);
  // The same content under another name in the same run is the stored asset.
  EXPECT_EQ(updates[2].updatedList.back().error, AssetsManagerErrorType::existingAsset);
  ASSERT_TRUE(updates[2].newAsset);
  EXPECT_EQ(updates[2].newAsset->id, first.id);
  EXPECT_EQ(*updates[2].errorMessage,
            "The Image named \"again.png\" already exists. Use the existing file named \"match.png\".");
  for (const auto& entry : updates[2].updatedList) EXPECT_FALSE(entry.inProgress);

  auto row = rowOf(first.id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->contentHash, sha256Of(png));
  EXPECT_EQ(row->encoding, "png");
  EXPECT_EQ(row->path, "assets");
  EXPECT_EQ(row->thumbnailPath, "thumbnails");
  EXPECT_EQ(row->status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(row->deviceIds.ids, std::vector<std::string>{"device-A"});
  EXPECT_EQ(row->fileSize, static_cast<std::int64_t>(fs::file_size(png)));
  EXPECT_FALSE(row->uploadedToCloud);
  EXPECT_EQ(assetRows(), 2);
  EXPECT_EQ(count("references_manager__artifact_coordinates", "module = 'assets_manager' AND module_artifact_type = "
                                                              "'asset' AND path = '/'"),
            2);
  EXPECT_EQ(changeLogs(kAssetsTable).size(), 2u);

  // Imported again later: still one row, one file.
  auto again = importOne(pick(png, "third.png"));
  EXPECT_EQ(again.updatedList.back().error, AssetsManagerErrorType::existingAsset);
  EXPECT_EQ(assetRows(), 2);
  EXPECT_EQ(storeFiles().size(), 2u);
  // A new name is numbered after the listed ones.
  auto other = importOne(pickBytes(std::string("GIF89a") + std::string(40, '\x01'), "match.gif"));
  ASSERT_TRUE(other.newAsset);
  EXPECT_EQ(other.newAsset->name, "match 1");
}

TEST_F(AssetImport, ADeletedAssetRevivesWithItsIdentityForTheNewOwnerAndUnderItsStoredExtension) {
  Asset original = imported("jpg", "keeper.jpg");
  auto outcome = run([&] { return assets->deleteAsset(original, true); });
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.removeFromList);
  EXPECT_EQ(rowOf(original.id)->status, std::optional<std::string>("DELETED"));
  EXPECT_TRUE(rowOf(original.id)->deviceIds.ids.empty());
  EXPECT_TRUE(storeFiles().empty());
  EXPECT_TRUE(listed_().empty());

  user = Tsid(77);
  users[user] = Owner{user, "Rui", std::nullopt};
  auto update = importOne(pick(MediaFixtures::get().path("jpg"), "KEEPER.JPG"));
  EXPECT_FALSE(update.errorMessage);
  ASSERT_TRUE(update.newAsset);
  EXPECT_EQ(update.newAsset->id, original.id);
  EXPECT_EQ(update.newAsset->coordinateId,
            run([&] { return assets->getArtifactCoordinate(original.id); })->id);
  auto row = rowOf(original.id);
  EXPECT_EQ(row->status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(row->ownerId, Tsid(77));
  EXPECT_EQ(row->encoding, "jpg");
  EXPECT_EQ(row->deviceIds.ids, std::vector<std::string>{"device-A"});
  EXPECT_EQ(storeFiles(), std::vector<std::string>{original.contentHash + ".jpg"});
  ASSERT_EQ(listed_().size(), 1u);
  EXPECT_EQ(listed_()[0].state, AssetState::local);
  EXPECT_EQ(assetRows(), 1);
}

TEST_F(AssetImport, ALiveAssetThatIsOnlyElsewhereComesBackWithoutChangingHands) {
  Asset original = imported("png", "shared.png");
  sql("UPDATE assets_manager__assets SET uploaded_to_cloud = 1");
  fs::remove(fs::path(userFolder) / original.assetFilePath());
  EXPECT_EQ(listed_()[0].state, AssetState::remote);

  user = Tsid(77);
  device = "device-B";
  auto update = importOne(pick(MediaFixtures::get().path("png"), "mine-now.png"));
  EXPECT_FALSE(update.errorMessage);
  ASSERT_TRUE(update.newAsset);
  EXPECT_EQ(update.newAsset->state, AssetState::both);
  auto row = rowOf(original.id);
  EXPECT_EQ(row->ownerId, Tsid(kUser));
  EXPECT_EQ(row->name, "shared");
  EXPECT_EQ(row->deviceIds.ids, (std::vector<std::string>{"device-A", "device-B"}));
  EXPECT_EQ(listed_()[0].state, AssetState::both);
}

TEST_F(AssetImport, RefusedInputsSayWhyAndLeaveNoRowNoFileAndNoTemporaryCopy) {
  struct Case {
    std::string label;
    std::function<PickedFile()> file;
    std::optional<AssetsManagerErrorType> error;
  };
  auto png = MediaFixtures::get().path("png");
  std::vector<Case> cases{
      {"empty file", [&] { return pickBytes("", "empty.png"); }, AssetsManagerErrorType::unsupportedFormat},
      {"no extension", [&] { return pick(png, "noextension"); }, AssetsManagerErrorType::unsupportedFormat},
      {"unknown extension", [&] { return pick(png, "picture.tiff"); }, AssetsManagerErrorType::unsupportedFormat},
      {"separator", [&] { auto f = pick(png, "x.png"); f.name = "../x.png"; return f; },
       AssetsManagerErrorType::unsupportedFormat},
      {"dot-dot", [&] { auto f = pick(png, "y.png"); f.name = ".."; return f; }, AssetsManagerErrorType::unsupportedFormat},
      {"NUL", [&] { auto f = pick(png, "z.png"); f.name = std::string("a\0b.png", 7); return f; },
       AssetsManagerErrorType::unsupportedFormat},
      {"300 characters", [&] { auto f = pick(png, "w.png"); f.name = std::string(296, 'w') + ".png"; return f; },
       AssetsManagerErrorType::unsupportedFormat},
      {"missing file", [&] { auto f = pick(png, "gone.png"); fs::remove(f.path); return f; },
       AssetsManagerErrorType::fileNotCopied},
      {"SVG with an outside reference",
       [&] { return pickBytes("<svg xmlns='http://www.w3.org/2000/svg'><image href='file:///etc/passwd'/></svg>", "a.svg"); },
       AssetsManagerErrorType::unsupportedFormat},
      {"SVG with nested entities",
       [&] {
         return pickBytes("<!DOCTYPE svg [<!ENTITY a 'x'><!ENTITY b '&a;&a;&a;'>]><svg>&b;</svg>", "b.svg");
       },
       AssetsManagerErrorType::unsupportedFormat},
  };
  for (const auto& c : cases) {
    auto update = importOne(c.file());
    EXPECT_EQ(update.updatedList.back().error, c.error) << c.label;
    EXPECT_TRUE(update.errorMessage.has_value()) << c.label;
    EXPECT_FALSE(update.updatedList.back().inProgress) << c.label;
    EXPECT_EQ(assetRows(), 0) << c.label;
    EXPECT_TRUE(storeFiles().empty()) << c.label;
    EXPECT_TRUE(storeFiles(kThumbnailsFolder).empty()) << c.label;
  }
  // A name that reads like SQL is only a name.
  auto sqlName = importOne(pick(png, "'; DROP TABLE assets_manager__assets; --.png"));
  EXPECT_FALSE(sqlName.errorMessage);
  EXPECT_EQ(assetRows(), 1);
  EXPECT_EQ(listed_()[0].name, "'; DROP TABLE assets_manager__assets; --");
  // A good SVG is taken on its name and is its own thumbnail.
  auto svg = importOne(pick(MediaFixtures::get().path("svg"), "logo.svg"));
  ASSERT_TRUE(svg.newAsset);
  EXPECT_FALSE(svg.errorMessage);
  EXPECT_EQ(svg.newAsset->thumbnailFilePath(), svg.newAsset->assetFilePath());
}

TEST_F(AssetImport, OnlyRegularFilesAreReadAndASpecialFileNeverWaitsForAWriter) {
  // A FIFO nobody writes to held the window's loop (and a worker copying ahead) for good.
  fs::create_directories(pickDir);
  auto fifo = [&](const std::string& name) {
    auto path = pickDir / ("fifo-" + name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << name;
    return PickedFile{path.string(), name, 0};
  };
  auto folder = pickDir / "folder.png";
  fs::create_directories(folder);
  struct Case {
    std::string label;
    PickedFile file;
  };
  const std::vector<Case> cases{
      {"FIFO named .png", fifo("a.png")},
      {"FIFO named .mp4", fifo("b.mp4")},
      {"FIFO named .svg", fifo("c.svg")},
      {"folder named .png", PickedFile{folder.string(), "folder.png", 0}},
      {"character device named .jpg", PickedFile{"/dev/zero", "zero.jpg", 0}},
  };
  for (const auto& c : cases) {
    auto update = importOne(c.file);
    EXPECT_EQ(update.updatedList.back().error, AssetsManagerErrorType::unsupportedFormat) << c.label;
    EXPECT_FALSE(update.updatedList.back().inProgress) << c.label;
    EXPECT_EQ(assetRows(), 0) << c.label;
  }
  // Among pictures copied ahead, the FIFO is refused at its turn and the others are stored.
  auto png = MediaFixtures::get().path("png");
  auto updates = importAll({pick(png, "one.png"), fifo("two.png"), pick(MediaFixtures::get().path("jpg"), "three.jpg")});
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(assetRows(), 2);
  EXPECT_EQ(storeFiles().size(), 2u);
}

// Whether each listed file is here: only a regular file under the user's folder counts, not a folder, a link or a
// special file under its name, nor a path leaving the folder; files of several folders asked in any order, with
// folders that are links, missing or files themselves.
TEST_F(AssetImport, OnlyRegularFilesInTheUsersFolderCountAsHere) {
  const fs::path base = userFolder;
  auto write = [&](const fs::path& relative) {
    fs::create_directories((base / relative).parent_path());
    std::ofstream(base / relative) << "bytes";
  };
  write("assets/a.png");
  write("assets/deep/b.jpg");
  write("thumbnails/a.jpg");
  write("top.png");
  write("plain");
  fs::create_directories(base / "assets/folder.png");
  fs::create_symlink(base / "assets/a.png", base / "assets/link.png");
  fs::create_directory_symlink(base / "assets", base / "linked");
  ASSERT_EQ(::mkfifo((base / "assets/fifo.png").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool here;
  };
  std::vector<Case> cases{
      {"assets/a.png", true},
      {"thumbnails/a.jpg", true},
      {"assets/missing.png", false},
      {"assets/deep/b.jpg", true},
      {"assets/folder.png", false},
      {"assets/link.png", false},
      {"assets/fifo.png", false},
      {"linked/a.png", true},  // a folder reached through a link
      {"top.png", true},
      {"nowhere/a.png", false},
      {"plain/a.png", false},  // a file where a folder should be
      {"assets/", false},
      {"assets/a.png/", false},
      {"../outside.png", false},
      {"assets/../top.png", false},
      {"/etc/hostname", false},
      {"", false},
      {"assets/a.png", true},  // asked again
  };
  // Folders asked for many names are read whole; one holding far more files than were asked is not.
  for (const auto& [folder, held] : std::vector<std::pair<std::string, int>>{{"many", 60}, {"crowded", 1500}}) {
    for (int k = 0; k < held; ++k) write(folder + "/f" + std::to_string(k) + ".png");
    fs::create_directories(base / folder / "sub.png");
    fs::create_symlink(base / folder / "f1.png", base / folder / "link.png");
    ASSERT_EQ(::mkfifo((base / folder / "fifo.png").c_str(), 0600), 0);
    for (int k = 0; k < 50; ++k) cases.push_back({folder + "/f" + std::to_string(k * 3) + ".png", k * 3 < held});
    for (const char* odd : {"sub.png", "link.png", "fifo.png"}) cases.push_back({folder + "/" + odd, false});
  }
  // Every order of asking gives each path the same answer.
  std::vector<std::size_t> order(cases.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 shuffle(7);
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> paths;
    for (auto i : order) paths.push_back(cases[i].path);
    auto here = run([&] { return files->filesExistLocally(paths); });
    ASSERT_EQ(here.size(), paths.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(here[k], cases[order[k]].here) << "\"" << cases[order[k]].path << "\", round " << round;
      EXPECT_EQ(run([&] { return files->fileExistsLocally(cases[order[k]].path); }), cases[order[k]].here)
          << "one file: \"" << cases[order[k]].path << "\"";
    }
    std::shuffle(order.begin(), order.end(), shuffle);
  }
  std::vector<std::string> none;
  EXPECT_TRUE(run([&] { return files->filesExistLocally(none); }).empty());
}

std::size_t importFuzzInputs() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 3000;
}

// Files that are not what their names say: known signatures, playlists and lists of other files, scraps, under
// every name the library takes. Each is taken as its content or refused with a reason; nothing is taken on a name
// its content contradicts.
TEST_F(AssetImport, GeneratedMislabelledFilesAreTakenAsTheirContentOrRefused) {
  fs::create_directories(pickDir);
  std::mt19937_64 rng(7005);
  const std::vector<std::string> starts = {
      std::string("\x89PNG\r\n\x1a\n", 8), "\xFF\xD8\xFF", "GIF89a", std::string("\0\0\0\x18" "ftypisom", 12),
      std::string("\0\0\0\x14" "ftypqt  ", 12), "\x1A\x45\xDF\xA3", "RIFF\0\0\0\0AVI ", "RIFF\0\0\0\0WEBP",
      "#EXTM3U\n", "ffconcat version 1.0\nfile 'a.mp4'\n", "<svg xmlns='http://www.w3.org/2000/svg'/>", "BM", "%PDF-1.4",
      ""};
  const std::vector<std::string> names = {"a.png", "a.jpg", "a.jpeg", "a.gif", "a.webp", "a.svg", "a.mp4", "a.mov",
                                          "a.mkv", "a.m4v", "a.webm", "a.avi"};
  std::size_t taken = 0, refused = 0;
  const std::size_t count = importFuzzInputs();
  const auto path = pickDir / "generated";
  for (std::size_t i = 0; i < count; ++i) {
    std::string bytes = starts[rng() % starts.size()];
    for (std::size_t n = rng() % 48; n > 0; --n) bytes += static_cast<char>(rng());
    if (rng() % 8 == 0) bytes = bytes.substr(0, rng() % (bytes.size() + 1));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    PickedFile file{path.string(), names[rng() % names.size()], static_cast<std::int64_t>(bytes.size())};
    const auto nameType = assetTypeOfExtension(extensionOf(file.name));
    auto v = run([&] { return files->validateFile(file, nameType); });
    if (v.error) {
      ++refused;
      EXPECT_FALSE(v.reason.empty()) << file.name;
      continue;
    }
    ++taken;
    // Without a probe no video is taken; a picture taken is one by its first bytes or by its name alone.
    EXPECT_NE(v.contentType, std::optional<AssetType>(AssetType::video)) << file.name;
    if (v.contentType == AssetType::image) {
      EXPECT_EQ(getAssetType(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::string()), AssetType::image);
    }
  }
  EXPECT_GT(taken, 0u);
  EXPECT_GT(refused, 0u);
  std::printf("mislabelled files: %zu taken, %zu refused\n", taken, refused);
}

TEST_F(AssetImport, AFileRemovedWhileTheRunIsGoingIsReportedAndTheRunGoesOn) {
  auto first = pick(MediaFixtures::get().path("png"), "first.png");
  auto second = pick(MediaFixtures::get().path("jpg"), "second.jpg");
  auto third = pickBytes(std::string("GIF89a") + std::string(30, '\x02'), "third.gif");
  platform::async::StreamSubscription sub;
  {
    async::Loop::Scope scope(host.loop);
    sub = assets->importingAssets().listen([second](AssetImportUpdate u) {
      if (u.updatedList.size() == 3 && !u.updatedList[0].inProgress && u.updatedList[1].inProgress) {
        fs::remove(second.path);
      }
    });
  }
  auto updates = importAll({first, second, third});
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_FALSE(updates[0].errorMessage);
  EXPECT_EQ(updates[1].updatedList[1].error, AssetsManagerErrorType::fileNotCopied);
  EXPECT_EQ(*updates[1].errorMessage, "[second.jpg]: File not copied");
  EXPECT_FALSE(updates[2].errorMessage);
  EXPECT_EQ(assetRows(), 2);
  EXPECT_EQ(storeFiles().size(), 2u);
  async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

// A run that fails past its per-file handling (here a digest that throws what no step expects) still ends: its
// unreached files are reported not copied and the next import runs instead of waiting for it for ever.
TEST_F(AssetImport, ARunThatFailsEndsAndTheNextImportRuns) {
  auto first = pick(MediaFixtures::get().path("png"), "first.png");
  auto second = pick(MediaFixtures::get().path("jpg"), "second.jpg");
  auto working = files->digest;
  files->digest = [](std::string) -> Future<std::optional<std::string>> { throw 7; };
  std::vector<AssetsImport> entries{AssetsImport::forFile(first.name), AssetsImport::forFile(second.name)};
  std::map<PickedFile, AssetsImport> byFile{{first, entries[0]}, {second, entries[1]}};
  auto updates = std::make_shared<std::vector<AssetImportUpdate>>();
  platform::async::StreamSubscription sub;
  {
    async::Loop::Scope scope(host.loop);
    sub = assets->importingAssets().listen([updates](AssetImportUpdate u) { updates->push_back(std::move(u)); });
  }
  EXPECT_ANY_THROW(run([&] { return assets->importFiles(entries, {}, {first, second}, byFile, OwnersMap{}); }));
  settle(std::chrono::milliseconds(20));
  {
    async::Loop::Scope scope(host.loop);
    sub.cancel().ignore();
  }
  ASSERT_FALSE(updates->empty());
  for (const auto& entry : updates->back().updatedList) {
    EXPECT_FALSE(entry.inProgress) << entry.name;
    EXPECT_EQ(entry.error, AssetsManagerErrorType::fileNotCopied) << entry.name;
  }
  EXPECT_EQ(assetRows(), 0);
  EXPECT_EQ(storeFiles().size(), 0u);

  files->digest = working;
  auto again = importOne(pick(MediaFixtures::get().path("png"), "again.png"));
  ASSERT_TRUE(again.newAsset);
  EXPECT_FALSE(again.errorMessage);
  ASSERT_EQ(again.updatedList.size(), 1u);
  EXPECT_EQ(assetRows(), 1);
}

// The files after the current one are copied while it is stored; one changed after its copy was made is stored as
// it is at its own turn, and no copy made ahead stays behind.
TEST_F(AssetImport, AFileChangedAfterItsCopyAheadIsStoredAsItIsAtItsTurn) {
  struct Case {
    std::string label;
    std::function<void(const std::string& path)> change;
  };
  const std::string later = std::string("GIF89a") + std::string(70, '\x07');
  std::vector<Case> cases{
      {"written again", [&](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << later; }},
      {"replaced by another file",
       [&](const std::string& path) {
         std::ofstream(path + ".new", std::ios::binary) << later;
         fs::rename(path + ".new", path);
       }},
  };
  int round = 0;
  for (const auto& c : cases) {
    sql("DELETE FROM assets_manager__assets");
    for (const auto& f : storeFiles()) fs::remove(fs::path(userFolder) / kAssetsFolder / f);
    auto first = pickBytes(std::string("GIF89a") + std::string(30 + round, '\x04'), "first.gif");
    auto second = pickBytes(std::string("GIF89a") + std::string(40 + round, '\x05'), "second.gif");
    auto third = pickBytes(std::string("GIF89a") + std::string(50 + round, '\x06'), "third.gif");
    ++round;
    const std::string before = sha256Of(third.path);
    auto temporaries = [&] {
      int n = 0;
      for (const auto& f : storeFiles()) n += f.rfind(".import_", 0) == 0;
      return n;
    };
    bool copiedAhead = false;
    platform::async::StreamSubscription sub;
    {
      async::Loop::Scope scope(host.loop);
      sub = assets->importingAssets().listen([&](AssetImportUpdate u) {
        if (u.updatedList.size() != 3 || u.updatedList[0].inProgress || !u.updatedList[1].inProgress) return;
        // The copies of the two files after the first were started before it was stored; their private files
        // appear once the pictures are open.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporaries() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        copiedAhead = temporaries() >= 2;
        c.change(third.path);
      });
    }
    auto updates = importAll({first, second, third});
    {
      async::Loop::Scope scope(host.loop);
      sub.cancel().ignore();
    }
    EXPECT_TRUE(copiedAhead) << c.label;
    ASSERT_EQ(updates.size(), 3u) << c.label;
    ASSERT_TRUE(updates[2].newAsset) << c.label;
    EXPECT_FALSE(updates[2].errorMessage) << c.label;
    const std::string now = sha256Of(third.path);
    ASSERT_NE(now, before);
    EXPECT_EQ(updates[2].newAsset->contentHash, now) << c.label;
    auto files = storeFiles();
    EXPECT_EQ(files.size(), 3u) << c.label;
    EXPECT_EQ(std::count(files.begin(), files.end(), now + ".gif"), 1) << c.label;
    EXPECT_EQ(std::count(files.begin(), files.end(), before + ".gif"), 0) << c.label;
    EXPECT_EQ(temporaries(), 0) << c.label;
  }
}

TEST_F(AssetImport, DeletingAndRenamingNeedTheRightAndAReferencedAssetStays) {
  Asset asset = imported("png", "board.png");
  user = Tsid(555);
  auto refused = run([&] { return assets->deleteAsset(asset, true); });
  EXPECT_EQ(refused.error, AssetsManagerErrorType::assetNotDeleted);
  EXPECT_FALSE(refused.removeFromList);
  EXPECT_EQ(rowOf(asset.id)->status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(storeFiles().size(), 1u);
  EXPECT_THROW(run([&] { return assets->renameAsset(asset, "mine"); }), AssetsManagerError);
  EXPECT_EQ(rowOf(asset.id)->name, "board");

  grantEveryoneEdit(asset.id);
  EXPECT_EQ(run([&] { return assets->renameAsset(asset, "tactics"); }).name, "tactics");
  EXPECT_EQ(rowOf(asset.id)->name, "tactics");

  // In use by a document: not deleted, and the file stays.
  auto coordinate = run([&] { return assets->getArtifactCoordinate(asset.id); });
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(70), "documents", "document", "/", false); });
  run([&] { return references->createReference(coordinate->id, doc.id, core::ArtifactReferenceType::association); });
  EXPECT_TRUE(run([&] { return assets->assetHasReferences(asset.id); }));
  auto inUse = run([&] { return assets->deleteAsset(asset, true); });
  EXPECT_EQ(inUse.error, AssetsManagerErrorType::assetHasConnection);
  EXPECT_EQ(rowOf(asset.id)->status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(storeFiles().size(), 1u);

  // Removing it from this device needs no right and keeps the row.
  auto removed = run([&] { return assets->deleteAsset(asset, false); });
  EXPECT_FALSE(removed.error);
  EXPECT_FALSE(removed.removeFromList);
  EXPECT_EQ(rowOf(asset.id)->status, std::optional<std::string>("ACTIVE"));
  EXPECT_TRUE(rowOf(asset.id)->deviceIds.ids.empty());
  EXPECT_TRUE(storeFiles().empty());
  EXPECT_EQ(listed_()[0].state, AssetState::otherDevice);
  EXPECT_FALSE(run([&] { return assets->deleteAsset(asset, false); }).error);
}

TEST_F(AssetImport, OtherModulesReadAssetsByCoordinateWhateverTheirStatus) {
  Asset image = imported("png", "crest.png");
  Asset other = imported("jpg", "kit.jpg");
  auto coordinate = run([&] { return assets->getArtifactCoordinate(image.id); })->id;
  auto otherCoordinate = run([&] { return assets->getArtifactCoordinate(other.id); })->id;

  EXPECT_TRUE(run([&] { return assets->getArtifactMetadataByCoordinatesIds({}); }).empty());
  EXPECT_TRUE(run([&] { return assets->getArtifactMetadataByCoordinatesIds({Tsid(123456)}); }).empty());
  auto metadata = run([&] { return assets->getArtifactMetadataByCoordinatesIds({coordinate, otherCoordinate}); });
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata.at(coordinate).name(), "crest");
  EXPECT_EQ(metadata.at(coordinate).module(), "assets_manager");
  EXPECT_EQ(metadata.at(coordinate).ownerId(), Tsid(kUser));
  EXPECT_EQ(run([&] { return assets->getArtifactSubtypeByArtifactCoordinateId(coordinate); }),
            std::optional<std::string>("image"));
  auto bytes = run([&] { return assets->getThumbnailBytesByCoordinateId(coordinate); });
  EXPECT_EQ(bytes, getDragFileBytes(MediaFixtures::get().path("png")));
  auto chosen = run([&] { return assets->getAssetsAsArtifactMetadata({AssetType::image}, otherCoordinate); });
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].name(), "kit");
  EXPECT_TRUE(chosen[0].creationDate().has_value());

  run([&] { return assets->deleteAsset(image, true); });
  EXPECT_EQ(run([&] { return assets->getArtifactMetadataByCoordinatesIds({coordinate, otherCoordinate}); }).size(), 1u);
  auto dto = run([&] { return assets->getArtifactByCoordinateId(coordinate); });
  ASSERT_TRUE(dto);
  EXPECT_EQ(dto->coordinateId, coordinate);
  EXPECT_EQ(dto->name, "crest");
  EXPECT_FALSE(run([&] { return assets->getAssetBytesByCoordinateId(coordinate); }).has_value());
  EXPECT_FALSE(run([&] { return assets->getArtifactByCoordinateId(Tsid(99999)); }).has_value());
}

TEST_F(AssetImport, EachContainerClosesOnlyItsOwnCountedListener) {
  Asset asset = imported("png", "one.png");
  auto coordinate = run([&] { return assets->getArtifactCoordinate(asset.id); })->id;
  async::Loop::Scope scope(host.loop);
  assets->initializeEventListeners(std::nullopt);
  assets->initializeEventListeners(std::nullopt);
  assets->initializeEventListeners(coordinate);
  auto gallery = std::make_shared<int>(0), single = std::make_shared<int>(0);
  auto galleryLists = std::make_shared<std::vector<std::size_t>>();
  auto a = assets->updateUIStream(std::nullopt).listen([gallery, galleryLists](AssetsUpdate u) {
    ++*gallery;
    galleryLists->push_back(u.list.assets.size());
  });
  auto b = assets->updateUIStream(coordinate).listen([single](AssetsUpdate) { ++*single; });
  auto announce = [&](std::optional<Tsid> named) {
    assetsRepository->announce(persistence::TableUpdateAction::update, asset.id, named);
    settle(std::chrono::milliseconds(50));
  };
  // The updates are read on the database's worker, which a loaded machine may not run within the settle: the
  // counts a step expects are waited for, and an update that must not come still gets the settle after them.
  auto counted = [&](int galleryUpdates, int singleUpdates) {
    pumpUntil([&] { return *gallery >= galleryUpdates && *single >= singleUpdates; });
    settle(std::chrono::milliseconds(50));
    EXPECT_EQ(*gallery, galleryUpdates);
    EXPECT_EQ(*single, singleUpdates);
  };
  announce(Tsid(424242));
  counted(1, 0);
  announce(coordinate);
  announce(std::nullopt);
  counted(3, 2);
  EXPECT_EQ(galleryLists->back(), 1u);

  // One gallery closes: the other and the single view go on.
  assets->cancelSubscriptions(std::nullopt);
  announce(coordinate);
  counted(4, 3);
  assets->cancelSubscriptions(std::nullopt);
  announce(coordinate);
  counted(4, 4);
  assets->cancelSubscriptions(coordinate);
  a.cancel().ignore();
  b.cancel().ignore();
}

// One asset's picture follows its own asset alone: whatever change of the asset table reaches it, named or not (a
// connection change names none), its update holds that asset and no other of the library.
TEST_F(AssetImport, AnAssetsOwnPictureIsSentItsAssetAloneAfterEveryChange) {
  Asset own = imported("jpg", "derby.jpg");
  Asset photo = imported("png", "team.png");
  auto coordinate = run([&] { return assets->getArtifactCoordinate(own.id); })->id;
  async::Loop::Scope scope(host.loop);
  assets->initializeEventListeners(std::nullopt);
  assets->initializeEventListeners(coordinate);
  auto galleryLists = std::make_shared<std::vector<std::vector<Tsid>>>();
  auto singleLists = std::make_shared<std::vector<std::vector<Tsid>>>();
  auto ids = [](const AssetsUpdate& u) {
    std::vector<Tsid> out;
    for (const auto& a : u.list.assets) out.push_back(a.id);
    return out;
  };
  auto a = assets->updateUIStream(std::nullopt).listen([galleryLists, ids](AssetsUpdate u) { galleryLists->push_back(ids(u)); });
  auto b = assets->updateUIStream(coordinate).listen([singleLists, ids](AssetsUpdate u) { singleLists->push_back(ids(u)); });
  const struct {
    const char* what;
    Tsid row;
    std::optional<Tsid> named;
  } changes[] = {
      {"a change that names no coordinate", photo.id, std::nullopt},
      {"a change of the asset itself", own.id, coordinate},
      {"a change of another asset that names none", photo.id, std::nullopt},
  };
  std::size_t n = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    ++n;
    assetsRepository->announce(persistence::TableUpdateAction::update, change.row, change.named);
    pumpUntil([&] { return galleryLists->size() >= n && singleLists->size() >= n; });
    ASSERT_EQ(singleLists->size(), n);
    EXPECT_EQ(singleLists->back(), std::vector<Tsid>{own.id});
    // The library's own list still holds both.
    ASSERT_EQ(galleryLists->size(), n);
    EXPECT_EQ(galleryLists->back().size(), 2u);
  }
  assets->cancelSubscriptions(coordinate);
  assets->cancelSubscriptions(std::nullopt);
  a.cancel().ignore();
  b.cancel().ignore();
}

}  // namespace
}  // namespace veltra::assets_manager
