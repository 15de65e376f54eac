#include "veltra/match_analysis/testing/match_analysis_test_window.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

namespace veltra::match_analysis::testing {
namespace {

// The real probe and thumbnail grab, whose answers for a file's content are kept for the whole program: the cases
// import the same few clips into fresh windows over and over, and each import ran ffprobe and ffmpeg once more.
// Only answers that succeeded are kept; anything else runs the real tools again.
class RememberedTools final : public assets_manager::ThumbnailGeneratorInterface, public assets_manager::VideoProbe {
 public:
  explicit RememberedTools(std::shared_ptr<assets_manager::FfmpegTools> real) : real_(std::move(real)) {}

  Future<std::optional<std::int64_t>> validateVideo(std::string path) override {
    auto key = contentOf(path);
    if (key) {
      if (auto found = kept().probes.find(*key); found != kept().probes.end()) {
        return Future<std::optional<std::int64_t>>::value(found->second);
      }
    }
    return probeAndKeep(real_, std::move(path), key);
  }

  Future<std::optional<std::string>> generateThumbnail(std::string out, std::int64_t position,
                                                       std::string video) override {
    auto key = contentOf(video);
    if (key) {
      auto found = kept().frames.find({*key, position});
      if (found != kept().frames.end() && place(out, found->second)) {
        return Future<std::optional<std::string>>::value(out);
      }
    }
    std::optional<std::pair<Content, std::int64_t>> frameKey;
    if (key) frameKey.emplace(*key, position);
    return grabAndKeep(real_, std::move(out), position, std::move(video), frameKey);
  }

  std::optional<std::string> unavailableReason() const override { return real_->unavailableReason(); }

 private:
  // A file's size and a hash of its bytes.
  using Content = std::pair<std::size_t, std::size_t>;
  struct Kept {
    std::map<Content, std::int64_t> probes;
    std::map<std::pair<Content, std::int64_t>, std::string> frames;  // the picture's bytes
  };
  static Kept& kept() {
    static Kept k;
    return k;
  }

  static std::optional<std::string> bytesOf(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::string bytes(size, '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
  }
  static std::optional<Content> contentOf(const std::string& path) {
    auto bytes = bytesOf(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    return Content{bytes->size(), std::hash<std::string>{}(*bytes)};
  }
  // Written under a fresh name and renamed in, as the grab does.
  static bool place(const std::string& out, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto folder = fs::path(out).parent_path();
    fs::create_directories(folder, ec);
    std::string pattern = (folder / ".kept_XXXXXX.jpeg").string();
    int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) return false;
    ::close(fd);
    bool written = static_cast<bool>(std::ofstream(pattern, std::ios::binary | std::ios::trunc) << bytes);
    if (!written || std::rename(pattern.c_str(), out.c_str()) != 0) {
      ::unlink(pattern.c_str());
      return false;
    }
    return true;
  }

  static Future<std::optional<std::int64_t>> probeAndKeep(std::shared_ptr<assets_manager::FfmpegTools> real,
                                                          std::string path, std::optional<Content> key) {
    auto duration = co_await real->validateVideo(path);
    if (duration && key && contentOf(path) == key) kept().probes[*key] = *duration;
    co_return duration;
  }
  static Future<std::optional<std::string>> grabAndKeep(std::shared_ptr<assets_manager::FfmpegTools> real,
                                                        std::string out, std::int64_t position, std::string video,
                                                        std::optional<std::pair<Content, std::int64_t>> key) {
    auto written = co_await real->generateThumbnail(out, position, video);
    if (written && key && contentOf(video) == key->first) {
      if (auto bytes = bytesOf(*written); bytes && !bytes->empty()) kept().frames[*key] = std::move(*bytes);
    }
    co_return written;
  }

  std::shared_ptr<assets_manager::FfmpegTools> real_;
};

}  // namespace

Future<std::optional<std::string>> CountingThumbnails::generateThumbnail(std::string out, std::int64_t position,
                                                                         std::string video) {
  ++calls;
  return inner->generateThumbnail(std::move(out), position, std::move(video));
}

MatchAnalysisTestWindow::MatchAnalysisTestWindow() {
  tools = std::make_shared<assets_manager::FfmpegTools>(platform::process::Program::find("ffmpeg"),
                                                        platform::process::Program::find("ffprobe"));
  auto remembered = std::make_shared<RememberedTools>(tools);
  makeService(remembered, remembered);
  counting = std::make_shared<CountingThumbnails>(remembered);
  thumbnails = counting;
  repository = std::make_shared<MatchAnalysisRepository>(host.logged, ids, &locator, host.broker);
  tagsRepository = std::make_shared<MatchAnalysisTagsRepository>(host.logged, ids, &locator, host.broker);
  tagsService = std::make_shared<tags::TagsServicePublic>(service);
  MatchAnalysisServicePrivate::Dependencies deps;
  deps.repository = repository;
  deps.tagsRepository = tagsRepository;
  auto refs = references;
  deps.references = [refs] { return refs; };
  deps.assets = [this] { return std::static_pointer_cast<assets_manager::AssetsManagerServiceInterface>(assetsPublic()); };
  deps.thumbnails = [this] { return thumbnails; };
  // The product gives a save's video one second to be located (a read of the encrypted file behind the asset
  // library's lock); with several sanitized test programs on two cores that read alone can take longer, and the
  // thumbnail then goes missing. The tests of thumbnails are about what is made, so the bound is a loaded machine's.
  deps.assetLocationTimeout = std::chrono::seconds(15);
  deps.tags = tagsService;
  deps.currentUserId = [this] { return user; };
  deps.configuredLocale = [this] { return configuredLocale; };
  auto base = userFolder;
  deps.userBaseDir = [base] { return Future<std::string>::value(base); };
  deps.confirm = [this](core::ViewContext*, std::string, std::string) { return Future<bool>::value(confirmAnswer); };
  deps.openProject = [this](core::ViewContext*, Tsid id) {
    opened.push_back(id);
    return Future<void>::value();
  };
  ma = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  // As in the application: references from the module's own artifacts are judged by the module.
  registerServices(locator, [this] { return ma; });
}

MatchAnalysisTestWindow::~MatchAnalysisTestWindow() {
  try {
    run([&] { return host.connections->closeDatabases(); });
  } catch (...) {
  }
  locator.reset();
}

std::shared_ptr<assets_manager::AssetsManagerService> MatchAnalysisTestWindow::assetsPublic() {
  if (!assetsFace) assetsFace = std::make_shared<assets_manager::AssetsManagerService>(assets);
  return assetsFace;
}

MatchAnalysisTestWindow::ImportedFile MatchAnalysisTestWindow::importedFile(const std::string& kind, const std::string& name) {
  auto update = importOne(pick(MediaFixtures::get().path(kind), name));
  if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed: " + update.errorMessage.value_or(""));
  auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
  if (!coordinate) throw std::runtime_error("imported asset without coordinate");
  return {*update.newAsset, coordinate->id};
}

Tsid MatchAnalysisTestWindow::importedAsset(const std::string& kind, const std::string& name) {
  return importedFile(kind, name).coordinate;
}

MAProjectDto MatchAnalysisTestWindow::newProject(const std::string& name) {
  return run([&] { return ma->createProject(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), name); });
}

Tsid MatchAnalysisTestWindow::projectCoordinate(Tsid projectId) {
  auto c = run([&] { return ma->getArtifactCoordinateByArtifactId(projectId, kProjectType); });
  if (!c) throw std::runtime_error("project without coordinate");
  return c->id;
}

VideoFileDto MatchAnalysisTestWindow::newVideo(Tsid projectId, Tsid asset, const std::string& name) {
  std::vector<VideoToAdd> videos{{asset, {}, name}};
  auto files = run([&] { return ma->addVideoFilesToProject(projectId, videos); });
  if (files.size() != 1) throw std::runtime_error("video not added");
  return files[0];
}

VideoCutDto MatchAnalysisTestWindow::newCut(Tsid projectId, Tsid fileId, std::chrono::seconds from,
                                            std::chrono::seconds to, std::optional<Tsid> player,
                                            std::optional<Tsid> team, const std::string& name) {
  return run([&] {
           return ma->addVideoCut(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), to, name,
                                  projectId, from, fileId, player, team);
         }).videoCut;
}

Annotation MatchAnalysisTestWindow::annotation(Tsid cut, std::int64_t order, p::AnnotationType type,
                                               std::chrono::milliseconds from, std::chrono::milliseconds to) {
  Annotation a;
  a.id = idSource.next();
  a.name = "a" + std::to_string(order);
  a.startDuration = from;
  a.endDuration = to;
  a.metadata = p::JsonObject(nlohmann::ordered_json{{"order", order}});
  a.type = type;
  a.timelineOrder = order;
  a.videoCutId = cut;
  return run([&] { return ma->addAnnotation(a); });
}

void MatchAnalysisTestWindow::pumpWindowsUntil(bool (*done)(const void*), const void* context) {
  std::vector<platform::async::Loop*> loops;
  for (auto* w : all()) loops.push_back(&w->loop);
  persistence::testing::pumpLoops(loops, done, context, std::chrono::seconds(20));
}

}  // namespace veltra::match_analysis::testing
