#pragma once
// The pipeline of one job: the interval is cut into sub-intervals whose raw frames fit a fixed budget; each is
// extracted, detected, tracked and normalised before the next, and its frames deleted in between.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "computer_vision/models/detection_models.h"
#include "computer_vision/object_tracking/byte_tracker.h"
#include "computer_vision/object_tracking/track_normalization.h"
#include "computer_vision/soccer_object_detection/onnx_detector.h"
#include "progress/cancellation.h"
#include "progress/progress_reporter.h"
#include "veltra/aiml/tracking_records.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::aiml {

struct VideoInfo {
  Resolution resolution;
  // Rounded to whole frames per second, as the split uses it.
  int frameRate = 0;
  // The exact rate as the stream gives it (30000/1001), for placing frames in time.
  std::int64_t rateNumerator = 0;
  std::int64_t rateDenominator = 1;
  // Of the container, when it gives one.
  std::optional<Duration> duration;
  double exactFrameRate() const { return rateDenominator ? double(rateNumerator) / double(rateDenominator) : 0; }
};

class VideoInfoError : public std::runtime_error {
 public:
  // The reason, when there is one worth a warning of its own, beside the one message every caller sees.
  explicit VideoInfoError(std::string reason = {})
      : std::runtime_error("Failed to get video information using ffprobe"), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

class VideoInfoService {
 public:
  virtual ~VideoInfoService() = default;
  // Throws VideoInfoError.
  virtual VideoInfo getVideoInfo(const std::string& videoPath) = 0;
};

struct FrameExtractionResult {
  // In frame order.
  std::vector<std::string> framePaths;
};

class FrameExtractionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FrameExtractor {
 public:
  virtual ~FrameExtractor() = default;
  // Writes the sub-interval's frames into `folder` (emptied first), as raw RGB files of the model's size.
  virtual FrameExtractionResult extractFrames(const DurationInterval& subInterval, bool letterbox, Resolution model,
                                              const std::string& videoPath, const std::string& folder,
                                              CancellableProcessHandler& handler) = 0;
};

class DiskSpaceProvider {
 public:
  virtual ~DiskSpaceProvider() = default;
  // Free bytes of the volume that holds `path`; none when it cannot be told.
  virtual std::optional<std::int64_t> freeBytes(const std::string& path) const = 0;
};

// Asks the volume of the frames folder itself (the temporary folder is often another volume than "/").
class SystemDiskSpaceProvider final : public DiskSpaceProvider {
 public:
  std::optional<std::int64_t> freeBytes(const std::string& path) const override;
};

class InsufficientDiskSpaceException : public std::runtime_error {
 public:
  InsufficientDiskSpaceException(std::int64_t required, std::int64_t available);
  std::int64_t required;
  std::int64_t available;
};

class MemoryConstrainedVideoIntervalCalculator {
 public:
  static constexpr std::int64_t kMemoryBudget = 268'435'456;
  static constexpr std::int64_t kBytesPerPixel = 3;

  explicit MemoryConstrainedVideoIntervalCalculator(const DiskSpaceProvider& disk, std::int64_t budget = kMemoryBudget)
      : disk_(disk), budget_(budget) {}
  // Throws InsufficientDiskSpaceException when the folder's volume has less than the budget free.
  std::vector<DurationInterval> splitIntoIntervals(const DurationInterval& interval, Resolution model,
                                                   const VideoInfo& video, const std::string& folder) const;

 private:
  const DiskSpaceProvider& disk_;
  std::int64_t budget_;
};

// A private folder per job (mode 0700), removed with what it holds, links not followed.
class FramesFolder {
 public:
  explicit FramesFolder(const std::string& parent);
  ~FramesFolder();
  FramesFolder(const FramesFolder&) = delete;
  FramesFolder& operator=(const FramesFolder&) = delete;
  const std::string& path() const { return path_; }
  // Empties the folder, keeping it.
  void clear() const;
  void remove();

 private:
  std::string path_;
};

class LocalSoccerObjectTracking {
 public:
  struct Parts {
    InferenceService* detector = nullptr;
    FrameExtractor* extractor = nullptr;
    TrackingService* tracker = nullptr;
    const TrackNormalization* normalization = nullptr;
    VideoInfoService* videoInfo = nullptr;
    const DiskSpaceProvider* disk = nullptr;
    // Where the job's frames folder is made.
    std::string temporaryFolder;
    // Bytes of raw frames per sub-interval, and the free space asked for.
    std::int64_t memoryBudget = MemoryConstrainedVideoIntervalCalculator::kMemoryBudget;
  };

  LocalSoccerObjectTracking(Parts parts, Resolution model, bool letterbox, std::string jobName);

  // Per-frame track lists of the whole interval; the frames folder is gone and the detector released in every
  // outcome.
  std::vector<std::vector<Track>> processVideo(CancellableProcessHandler& handler, const DurationInterval& interval,
                                               ProgressReporter& reporter, const std::string& videoPath);
  // What the probe of the last processVideo found.
  const std::optional<VideoInfo>& videoInfo() const { return videoInfo_; }

 private:
  std::vector<std::vector<Track>> processInterval(CancellableProcessHandler& handler, const DurationInterval& sub,
                                                  std::size_t index, const std::vector<std::shared_ptr<ProgressStage>>& stages,
                                                  const VideoInfo& video, const std::string& videoPath,
                                                  const FramesFolder& folder);

  Parts parts_;
  Resolution model_;
  bool letterbox_;
  std::string jobName_;
  std::optional<VideoInfo> videoInfo_;
  platform::logging::Logger logger_{"LocalSoccerObjectTracking"};
};

}  // namespace veltra::aiml
