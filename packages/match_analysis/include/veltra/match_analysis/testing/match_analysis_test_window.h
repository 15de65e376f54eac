#pragma once
// For tests of the match-analysis service: the asset library's test window (one encrypted file with the whole
// schema, references, coordinates, owner permissions, the tags service and the asset library) with the module's
// two repositories and its private service over the same window, and imported media made by ffmpeg.

#include <gtest/gtest.h>

#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"

namespace veltra::match_analysis::testing {

using assets_manager::testing::MediaFixtures;
namespace p = persistence;

// The thumbnail generator, counting its calls.
struct CountingThumbnails final : assets_manager::ThumbnailGeneratorInterface {
  explicit CountingThumbnails(std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> inner) : inner(std::move(inner)) {}
  Future<std::optional<std::string>> generateThumbnail(std::string out, std::int64_t position, std::string video) override {
    ++calls;
    return inner->generateThumbnail(std::move(out), position, std::move(video));
  }
  std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> inner;
  int calls = 0;
};

class MatchAnalysisTestWindow : public assets_manager::testing::AssetsTestWindow {
 protected:
  MatchAnalysisTestWindow() {
    tools = std::make_shared<assets_manager::FfmpegTools>(platform::process::Program::find("ffmpeg"),
                                                          platform::process::Program::find("ffprobe"));
    makeService(tools, tools);
    counting = std::make_shared<CountingThumbnails>(tools);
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

  // What the locator holds of this window goes before the services it points to.
  ~MatchAnalysisTestWindow() override { locator.reset(); }

  std::shared_ptr<assets_manager::AssetsManagerService> assetsPublic() {
    if (!assetsFace) assetsFace = std::make_shared<assets_manager::AssetsManagerService>(assets);
    return assetsFace;
  }

  // An asset imported from a fixture file; its coordinate id.
  Tsid importedAsset(const std::string& kind = "h264.mp4", const std::string& name = "match.mp4") {
    auto update = importOne(pick(MediaFixtures::get().path(kind), name));
    if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed: " + update.errorMessage.value_or(""));
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    if (!coordinate) throw std::runtime_error("imported asset without coordinate");
    return coordinate->id;
  }

  MAProjectDto newProject(const std::string& name = "Derby") {
    return run([&] { return ma->createProject(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), name); });
  }
  Tsid projectCoordinate(Tsid projectId) {
    auto c = run([&] { return ma->getArtifactCoordinateByArtifactId(projectId, kProjectType); });
    if (!c) throw std::runtime_error("project without coordinate");
    return c->id;
  }
  VideoFileDto newVideo(Tsid projectId, Tsid asset, const std::string& name = "first half") {
    std::vector<VideoToAdd> videos{{asset, {}, name}};
    auto files = run([&] { return ma->addVideoFilesToProject(projectId, videos); });
    if (files.size() != 1) throw std::runtime_error("video not added");
    return files[0];
  }
  VideoCutDto newCut(Tsid projectId, Tsid fileId, std::chrono::seconds from, std::chrono::seconds to,
                     std::optional<Tsid> player = std::nullopt, std::optional<Tsid> team = std::nullopt,
                     const std::string& name = "cut") {
    return run([&] {
             return ma->addVideoCut(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), to, name,
                                    projectId, from, fileId, player, team);
           }).videoCut;
  }
  Annotation annotation(Tsid cut, std::int64_t order, p::AnnotationType type = p::AnnotationType::arrow,
                        std::chrono::milliseconds from = std::chrono::milliseconds(0),
                        std::chrono::milliseconds to = std::chrono::milliseconds(1000)) {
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

  std::shared_ptr<MatchAnalysisRepository> repository;
  std::shared_ptr<MatchAnalysisTagsRepository> tagsRepository;
  std::shared_ptr<tags::TagsServicePublic> tagsService;
  std::shared_ptr<assets_manager::AssetsManagerService> assetsFace;
  std::shared_ptr<assets_manager::FfmpegTools> tools;
  std::shared_ptr<CountingThumbnails> counting;
  std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> thumbnails;
  std::shared_ptr<MatchAnalysisServicePrivate> ma;
  bool confirmAnswer = true;
  std::vector<Tsid> opened;
  platform::tsid::TsidGenerator idSource;
};

}  // namespace veltra::match_analysis::testing
