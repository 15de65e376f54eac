#pragma once
// The thumbnail cache of presentation saves: one JPEG per save under the module folder of the user's storage,
// made from a frame of the save's first video by the asset library's generator.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

// The module's folders in the user's storage; only paths, nothing is created.
class MatchAnalysisStorage {
 public:
  explicit MatchAnalysisStorage(std::function<platform::async::Future<std::string>()> userBaseDir)
      : userBaseDir_(std::move(userBaseDir)) {}
  platform::async::Future<std::string> getMatchAnalysisDir();
  platform::async::Future<std::string> getPresentationSavesThumbnailsDir();

 private:
  std::function<platform::async::Future<std::string>()> userBaseDir_;
};

class PresentationSaveThumbnailService {
 public:
  PresentationSaveThumbnailService(std::shared_ptr<MatchAnalysisStorage> storage,
                                   std::function<std::shared_ptr<assets_manager::ThumbnailGeneratorInterface>()> generator)
      : storage_(std::move(storage)), generator_(std::move(generator)) {}

  platform::async::Future<std::optional<std::string>> generateAndCacheThumbnail(Tsid saveId, Duration position,
                                                                                std::string localVideoPath);
  platform::async::Future<std::optional<std::string>> getCachedThumbnailPath(Tsid saveId);
  platform::async::Future<bool> deleteCachedThumbnail(Tsid saveId);
  platform::async::Future<std::string> thumbnailPath(Tsid saveId);

 private:
  std::shared_ptr<MatchAnalysisStorage> storage_;
  std::function<std::shared_ptr<assets_manager::ThumbnailGeneratorInterface>()> generator_;
  platform::logging::Logger logger_{"PresentationSaveThumbnailServiceImpl"};
};

}  // namespace veltra::match_analysis
