#pragma once
// The module's implementation of its service, with the parts of a job that tests replace.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "computer_vision/soccer_object_detection/video_processing.h"
#include "veltra/aiml/aiml_service.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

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

// The factories offer one kind each: these select nothing else.
enum class InferenceBackend { onnx };
enum class TrackingBackend { bytetrack };

// What one job works on. The model's bytes and configuration are read on the worker's thread when absent, so a
// large model file is never read on the window's loop.
struct VideoProcessingInput {
  std::string videoPath;
  DurationInterval interval;
  InferenceBackend inferenceBackend = InferenceBackend::onnx;
  std::string modelBytes;
  std::optional<SoccerObjectDetectionModelConfiguration> modelConfiguration;
  TrackingBackend trackingBackend = TrackingBackend::bytetrack;
};

// The work of one job: the pipeline assembled from the input and its tracks mapped to result records.
class VideoProcessingWorker {
 public:
  VideoProcessingWorker(VideoProcessingInput input, JobFactories factories, std::string jobName)
      : input_(std::move(input)), factories_(std::move(factories)), jobName_(std::move(jobName)) {}
  // On the worker's thread; snapshots go to `onProgress` as they come.
  TrackingResultDto execute(CancellableProcessHandler& handler,
                            const std::function<void(const ProgressSnapshot&)>& onProgress);

 private:
  VideoProcessingInput input_;
  JobFactories factories_;
  std::string jobName_;
  platform::logging::Logger logger_{"VideoProcessingWorker"};
};

class AIMLServicePrivate {
 public:
  explicit AIMLServicePrivate(JobFactories factories = JobFactories::defaults()) : factories_(std::move(factories)) {}
  std::shared_ptr<LocalTrackingSession> createTrackingSession(DurationInterval interval, std::string videoPath);

 private:
  void loadModelAndProcess(std::shared_ptr<detail::CancelableBackgroundWorker> worker, DurationInterval interval,
                           platform::async::StreamController<ProgressSnapshot> channel,
                           platform::async::Completer<TrackingResultDto> completer, std::string videoPath);

  JobFactories factories_;
};

// ModelError unless the model's bytes have the SHA-256 `expected`.
void checkModelDigest(const std::string& modelBytes, const std::string& expected);


}  // namespace veltra::aiml
