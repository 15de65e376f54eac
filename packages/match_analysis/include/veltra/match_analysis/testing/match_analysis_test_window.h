#pragma once
// For tests of the match-analysis service: the asset library's test window (one encrypted file with the whole
// schema, references, coordinates, owner permissions, the tags service and the asset library) with the module's
// two repositories and its private service over the same window, and imported media made by ffmpeg.

#include <gtest/gtest.h>

#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/match_analysis/testing/function_ref.h"

namespace veltra::match_analysis::testing {

using assets_manager::testing::MediaFixtures;
namespace p = persistence;

// The thumbnail generator, counting its calls.
struct CountingThumbnails final : assets_manager::ThumbnailGeneratorInterface {
  explicit CountingThumbnails(std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> inner) : inner(std::move(inner)) {}
  Future<std::optional<std::string>> generateThumbnail(std::string out, std::int64_t position, std::string video) override;
  std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> inner;
  int calls = 0;
};

class MatchAnalysisTestWindow : public assets_manager::testing::AssetsTestWindow {
 protected:
  MatchAnalysisTestWindow();

  // The file is closed while every service and fixture value lives, so that work a test left on its way (a read
  // started by a screen it closed) ends now rather than in a base's destructor. Then what the locator holds of this
  // window goes before the services it points to.
  ~MatchAnalysisTestWindow() override;

  std::shared_ptr<assets_manager::AssetsManagerService> assetsPublic();

  // Runs `start` with the window's loop current and waits (pumping every window) for the future it returns, as the
  // tags window's `run` does; the wait is instantiated once per result type rather than once per lambda.
  template <class F>
  auto run(F start) {
    return runStarted<decltype(start())>(start);
  }

  // An asset imported from a fixture file, and its coordinate id.
  struct ImportedFile {
    assets_manager::Asset asset;
    Tsid coordinate;
  };
  ImportedFile importedFile(const std::string& kind, const std::string& name);
  Tsid importedAsset(const std::string& kind = "h264.mp4", const std::string& name = "match.mp4");

  MAProjectDto newProject(const std::string& name = "Derby");
  Tsid projectCoordinate(Tsid projectId);
  VideoFileDto newVideo(Tsid projectId, Tsid asset, const std::string& name = "first half");
  VideoCutDto newCut(Tsid projectId, Tsid fileId, std::chrono::seconds from, std::chrono::seconds to,
                     std::optional<Tsid> player = std::nullopt, std::optional<Tsid> team = std::nullopt,
                     const std::string& name = "cut");
  Annotation annotation(Tsid cut, std::int64_t order, p::AnnotationType type = p::AnnotationType::arrow,
                        std::chrono::milliseconds from = std::chrono::milliseconds(0),
                        std::chrono::milliseconds to = std::chrono::milliseconds(1000));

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

 private:
  template <class Started>
  auto runStarted(FunctionRef<Started()> start) {
    Started started;
    {
      platform::async::Loop::Scope scope(host.loop);
      started = start();
    }
    pumpWindowsUntil([](const void* f) { return static_cast<const Started*>(f)->isCompleted(); }, &started);
    return platform::async::detail::Stored<typename Started::value_type>(started.result());
  }
  // Pumps every window's loop until done(context) holds, 20 s at most, as the windows' pump of a future does.
  void pumpWindowsUntil(bool (*done)(const void*), const void* context);
};

}  // namespace veltra::match_analysis::testing
