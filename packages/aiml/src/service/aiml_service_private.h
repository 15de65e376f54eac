#pragma once
// The module's implementation of its service, with the parts of a job that tests replace.

#include <functional>
#include <memory>
#include <string>

#include "computer_vision/soccer_object_detection/video_processing.h"
#include "veltra/aiml/aiml_service.h"

namespace veltra::aiml {

inline constexpr const char* kModelAsset = "packages/aiml/assets/computer_vision/soccer_object_detection/best.onnx";
inline constexpr const char* kConfigAsset =
    "packages/aiml/assets/computer_vision/soccer_object_detection/best_config.json";

// How a job gets its parts; each is made on the worker's thread for one job.
struct JobFactories {
  // Reads an asset by key; throws when it cannot.
  std::function<std::string(const std::string&)> readAsset;
  // The SHA-256 (lower-case hex) the model must have; any other model is refused before it is loaded.
  std::string modelDigest;
  std::function<std::unique_ptr<InferenceService>(std::string modelBytes, const SoccerObjectDetectionModelConfiguration&)>
      detector;
  std::function<std::unique_ptr<FrameExtractor>()> extractor;
  std::function<std::unique_ptr<VideoInfoService>()> videoInfo;
  std::shared_ptr<const DiskSpaceProvider> disk;
  std::string temporaryFolder;
  std::int64_t memoryBudget = MemoryConstrainedVideoIntervalCalculator::kMemoryBudget;

  // The installed assets, ONNX Runtime, ffmpeg and ffprobe, the temporary folder's volume.
  static JobFactories defaults();
};

class AIMLServicePrivate {
 public:
  explicit AIMLServicePrivate(JobFactories factories = JobFactories::defaults()) : factories_(std::move(factories)) {}
  std::shared_ptr<LocalTrackingSession> createTrackingSession(DurationInterval interval, std::string videoPath);

 private:
  JobFactories factories_;
};

// ModelError unless the model's bytes have the SHA-256 `expected`.
void checkModelDigest(const std::string& modelBytes, const std::string& expected);

// The whole job on the worker's thread: the model and its configuration read, the pipeline run, its tracks
// mapped to result records. Snapshots go to `onProgress` as they come.
TrackingResultDto runTrackingJob(const JobFactories& factories, const DurationInterval& interval,
                                 const std::string& videoPath, CancellableProcessHandler& handler,
                                 const std::function<void(const ProgressSnapshot&)>& onProgress,
                                 const std::string& jobName);

}  // namespace veltra::aiml
