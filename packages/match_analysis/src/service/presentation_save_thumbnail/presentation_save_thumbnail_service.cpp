#include <filesystem>

#include "veltra/match_analysis/presentation_save_thumbnail.h"

namespace veltra::match_analysis {

namespace fs = std::filesystem;
using platform::async::Future;

Future<std::string> MatchAnalysisStorage::getMatchAnalysisDir() {
  std::string base = co_await userBaseDir_();
  co_return (fs::path(base) / kModuleName).string();
}

Future<std::string> MatchAnalysisStorage::getPresentationSavesThumbnailsDir() {
  std::string dir = co_await getMatchAnalysisDir();
  co_return (fs::path(dir) / "presentation-saves-thumbnails").string();
}

Future<std::string> PresentationSaveThumbnailService::thumbnailPath(Tsid saveId) {
  std::string dir = co_await storage_->getPresentationSavesThumbnailsDir();
  co_return (fs::path(dir) / (saveId.toDecimal() + ".jpg")).string();
}

Future<std::optional<std::string>> PresentationSaveThumbnailService::getCachedThumbnailPath(Tsid saveId) {
  try {
    std::string path = co_await thumbnailPath(saveId);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) co_return path;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    logger_.severe("Error getting cached thumbnail path for presentation save " + saveId.toDecimal(), e.what());
  }
  co_return std::nullopt;
}

Future<std::optional<std::string>> PresentationSaveThumbnailService::generateAndCacheThumbnail(Tsid saveId,
                                                                                             Duration position,
                                                                                             std::string videoPath) {
  try {
    std::string path = co_await thumbnailPath(saveId);
    fs::create_directories(fs::path(path).parent_path());
    auto generator = generator_ ? generator_() : nullptr;
    if (!generator) throw std::runtime_error("No thumbnail generator");
    auto made = co_await generator->generateThumbnail(path, position.count(), videoPath);
    if (!made) logger_.warning("Failed to generate thumbnail for presentation save " + saveId.toDecimal());
    co_return made;
  } catch (const std::exception& e) {
    logger_.severe("Error generating thumbnail for presentation save " + saveId.toDecimal(), e.what());
  }
  co_return std::nullopt;
}

Future<bool> PresentationSaveThumbnailService::deleteCachedThumbnail(Tsid saveId) {
  try {
    std::string path = co_await thumbnailPath(saveId);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) co_return false;
    fs::remove(path);
    logger_.info("Deleted cached thumbnail for presentation save " + saveId.toDecimal());
    co_return true;
  } catch (const std::exception& e) {
    logger_.severe("Error deleting cached thumbnail for presentation save " + saveId.toDecimal(), e.what());
  }
  co_return false;
}

}  // namespace veltra::match_analysis
