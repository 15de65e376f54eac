#include "computer_vision/soccer_object_detection/video_processing.h"

#include <glib.h>
#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>

namespace veltra::aiml {

std::optional<std::int64_t> SystemDiskSpaceProvider::freeBytes(const std::string& path) const {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
  return std::int64_t(s.f_bavail) * std::int64_t(s.f_frsize);
}

namespace {
std::string megabytes(std::int64_t bytes) { return fixed(double(bytes) / 1048576.0, 2); }
}  // namespace

InsufficientDiskSpaceException::InsufficientDiskSpaceException(std::int64_t required_, std::int64_t available_)
    : std::runtime_error("Insufficient disk space: Required " + megabytes(required_) + "MB, but only " +
                         megabytes(available_) + "MB available"),
      required(required_),
      available(available_) {}

std::vector<DurationInterval> MemoryConstrainedVideoIntervalCalculator::splitIntoIntervals(
    const DurationInterval& interval, Resolution model, const VideoInfo& video, const std::string& folder) const {
  const std::int64_t bytesPerFrame = std::int64_t(model.width) * model.height * kBytesPerPixel;
  const std::int64_t framesPer = bytesPerFrame > 0 ? budget_ / bytesPerFrame : 0;
  std::int64_t free = disk_.freeBytes(folder).value_or(0);
  if (free < budget_) throw InsufficientDiskSpaceException(budget_, free);
  std::int64_t seconds = video.frameRate > 0 ? std::int64_t(std::floor(double(framesPer) / video.frameRate)) : 0;
  const std::int64_t stepMs = std::max<std::int64_t>(seconds, 1) * 1000;
  std::int64_t s = std::chrono::duration_cast<std::chrono::milliseconds>(interval.start).count();
  const std::int64_t e = std::chrono::duration_cast<std::chrono::milliseconds>(interval.end).count();
  std::vector<DurationInterval> out;
  for (; s < e; s += stepMs) {
    out.push_back({std::chrono::milliseconds(s), std::chrono::milliseconds(std::min(s + stepMs, e))});
  }
  return out;
}

FramesFolder::FramesFolder(const std::string& parent) {
  std::string pattern = parent + "/veltra-frames-XXXXXX";
  // mkdtemp makes the folder with mode 0700: no other user can place files or links in it.
  if (!g_mkdtemp(pattern.data())) {
    throw FrameExtractionError("Cannot create a folder for the frames in the temporary folder");
  }
  path_ = pattern;
}

FramesFolder::~FramesFolder() { remove(); }

namespace {
// The frames belong to the extractor: their removal is told on its logger.
void noteCleanup(const std::error_code& ec) {
  platform::logging::Logger logger("FFmpegFrameExtractor");
  if (ec) {
    logger.severe("Error cleaning up frames: " + ec.message());
  } else {
    logger.info("Cleaned up extracted frames");
  }
}
}  // namespace

void FramesFolder::clear() const {
  std::error_code ec, failed;
  for (auto it = std::filesystem::directory_iterator(path_, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code one;
    std::filesystem::remove_all(it->path(), one);  // a link is removed itself, never followed
    if (one) failed = one;
  }
  noteCleanup(ec ? ec : failed);
}

void FramesFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  noteCleanup(ec);
  path_.clear();
}

LocalSoccerObjectTracking::LocalSoccerObjectTracking(Parts parts, Resolution model, bool letterbox, std::string jobName)
    : parts_(std::move(parts)), model_(model), letterbox_(letterbox), jobName_(std::move(jobName)) {}

std::vector<std::vector<Track>> LocalSoccerObjectTracking::processVideo(CancellableProcessHandler& handler,
                                                                        const DurationInterval& interval,
                                                                        ProgressReporter& reporter,
                                                                        const std::string& videoPath) {
  std::optional<FramesFolder> folder;
  std::vector<std::vector<Track>> result;
  try {
    handler.checkCancelled();
    VideoInfo video = parts_.videoInfo->getVideoInfo(videoPath);
    videoInfo_ = video;
    parts_.detector->loadModel();
    folder.emplace(parts_.temporaryFolder);
    // Past the video's end there are no frames.
    DurationInterval clipped = interval;
    if (video.duration && clipped.end > *video.duration) clipped.end = *video.duration;
    MemoryConstrainedVideoIntervalCalculator calculator(*parts_.disk, parts_.memoryBudget);
    auto subIntervals = calculator.splitIntoIntervals(clipped, model_, video, folder->path());
    std::vector<std::shared_ptr<ProgressStage>> stages;
    for (auto type : {ProgressStageType::exportFrames, ProgressStageType::inference, ProgressStageType::tracking}) {
      stages.push_back(reporter.registerStage(type));
      stages.back()->setSubstages(int(subIntervals.size()));
    }
    for (std::size_t i = 0; i < subIntervals.size(); ++i) {
      auto tracks = processInterval(handler, subIntervals[i], i, stages, video, videoPath, *folder);
      for (auto& t : tracks) result.push_back(std::move(t));
    }
  } catch (...) {
    folder.reset();
    parts_.detector->dispose();
    throw;
  }
  folder.reset();
  parts_.detector->dispose();
  return result;
}

std::vector<std::vector<Track>> LocalSoccerObjectTracking::processInterval(
    CancellableProcessHandler& handler, const DurationInterval& sub, std::size_t,
    const std::vector<std::shared_ptr<ProgressStage>>& stages, const VideoInfo& video, const std::string& videoPath,
    const FramesFolder& folder) {
  // The job and the sub-interval, never the video's path: logs may leave the machine.
  logger_.info(jobName_ + ": Processing interval: " + formatDuration(sub.start) + " - " + formatDuration(sub.end));
  handler.checkCancelled();
  auto frames = parts_.extractor->extractFrames(sub, letterbox_, model_, videoPath, folder.path(), handler);
  stages[0]->advance();
  handler.checkCancelled();
  auto detections = parts_.detector->infer(frames.framePaths, handler);
  stages[1]->advance();
  folder.clear();
  handler.checkCancelled();
  auto tracks = parts_.tracker->tracking(detections);
  stages[2]->advance();
  handler.checkCancelled();
  return parts_.normalization->normalize(tracks, video.resolution, model_);
}

}  // namespace veltra::aiml
