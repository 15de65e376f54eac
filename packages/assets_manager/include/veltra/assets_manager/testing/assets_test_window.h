#pragma once
// For tests of the asset library and its users: the access-object test windows (one encrypted file with the whole
// schema) with references, coordinates and owner permissions, a user folder in a scratch directory, the built
// file-digest library, and the library's repository and private service of the host window. Media files are made
// by ffmpeg in the fixture.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::assets_manager::testing {

namespace fs = std::filesystem;
namespace async = platform::async;
using persistence::testing::kUser;

// Runs a program with an argument vector and waits; true on exit code 0.
bool runProgram(const std::vector<std::string>& args);

// Media made once per process in a scratch folder.
class MediaFixtures {
 public:
  static MediaFixtures& get();
  // "png", "jpg", "svg", "h264.mp4", "h264.mov", "mpeg4.mp4"
  std::string path(const std::string& kind);

 private:
  MediaFixtures();
  ~MediaFixtures();
  fs::path dir_;
};

// The built file-digest library beside the test programs' folder.
std::shared_ptr<core::ContentDigest> builtDigest();

class AssetsTestWindow : public tags::testing::TagsTestWindow {
 protected:
  AssetsTestWindow();
  ~AssetsTestWindow() override;

  void makeService(std::shared_ptr<ThumbnailGeneratorInterface> thumbnails = nullptr,
                   std::shared_ptr<VideoProbe> probe = nullptr);

  // A copy of a fixture under the given name, as a picked file.
  PickedFile pick(const std::string& source, const std::string& name);
  PickedFile pickBytes(const std::string& bytes, const std::string& name);

  // Imports the files in one run; the updates it published, in order.
  std::vector<AssetImportUpdate> importAll(std::vector<PickedFile> picked);
  AssetImportUpdate importOne(const PickedFile& f);

  std::vector<Asset> listed_();
  std::vector<std::string> storeFiles(const std::string& folder = kAssetsFolder);
  std::int64_t assetRows(const std::string& condition = "1") { return count(kAssetsTable, condition); }

  std::string userFolder;
  // What the storage answers for the user's folder when set (else `userFolder` at once).
  std::function<Future<std::string>()> userBaseDir;
  fs::path pickDir = dir.path() / "picked";
  int picked = 0;
  std::string device = "device-A";
  core::Locale locale{"en", "GB"};
  std::map<Tsid, Owner> users{{Tsid(kUser), Owner{Tsid(kUser), "Ana", std::string("Silva")}}};
  std::shared_ptr<core::ContentDigest> digest = builtDigest();
  std::shared_ptr<AssetsStorage> storage;
  std::shared_ptr<ServerRequests> requests;
  bool online = false;
  bool autoSync = false;
  std::shared_ptr<PlatformAssetsHandler> files;
  std::shared_ptr<AssetsManagerRepository> assetsRepository;
  std::shared_ptr<AssetsManagerServicePrivate> assets;
};

}  // namespace veltra::assets_manager::testing
