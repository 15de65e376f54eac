#include <atomic>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "background_worker/cancelable_background_worker.h"
#include "computer_vision/soccer_object_detection/ffmpeg_video.h"
#include "service/aiml_service_private.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::aiml {

using platform::async::Completer;
using platform::async::Future;
using platform::async::StreamController;

LocalTrackingSession::LocalTrackingSession(StreamController<ProgressSnapshot> channel, Future<TrackingResultDto> result,
                                           std::shared_ptr<detail::CancelableBackgroundWorker> worker)
    : channel_(std::move(channel)), result_(std::move(result)), worker_(std::move(worker)) {}

void LocalTrackingSession::cancel() {
  cancelled_ = true;
  worker_->cancel();
  if (!channel_.isClosed()) channel_.close().ignore();
}

std::shared_ptr<LocalTrackingSession> AIMLServicePublic::createTrackingSession(DurationInterval interval,
                                                                               std::string videoPath) {
  return inner_->createTrackingSession(interval, std::move(videoPath));
}

namespace {

std::atomic<int> jobCounter{0};

TrackDto toDto(const Track& t) {
  return TrackDto{t.id, detectionClassFromName(t.className),
                  BoundingBoxDto::fromList({t.bbox[0], t.bbox[1], t.bbox[2], t.bbox[3]}), t.score};
}

}  // namespace

void checkModelDigest(const std::string& modelBytes, const std::string& expected) {
  char* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(modelBytes.data()),
                                          modelBytes.size());
  const std::string digest = sum ? sum : "";
  g_free(sum);
  if (expected.empty() || digest != expected) {
    throw ModelError("The detection model is damaged or is not the installed one (SHA-256 " + digest + ")");
  }
}

TrackingResultDto runTrackingJob(const JobFactories& factories, const DurationInterval& interval,
                                 const std::string& videoPath, CancellableProcessHandler& handler,
                                 const std::function<void(const ProgressSnapshot&)>& onProgress,
                                 const std::string& jobName) {
  static const platform::logging::Logger logger("VideoProcessingWorker");
  logger.info(jobName + ": video processing starts on the detection worker's thread");
  handler.checkCancelled();
  ProgressReporterImpl reporter;
  try {
    std::string modelBytes = factories.readAsset(kModelAsset);
    checkModelDigest(modelBytes, factories.modelDigest);
    auto configuration = SoccerObjectDetectionModelConfiguration::fromJson(nlohmann::json::parse(factories.readAsset(kConfigAsset)));
    logger.info("Model configuration loaded");
    Resolution model{configuration.inputSize, configuration.inputSize};
    reporter.onProgress(onProgress);
    auto detector = factories.detector(std::move(modelBytes), configuration);
    auto extractor = factories.extractor();
    auto tracker = TrackingServiceFactory::create();
    auto normalization = TrackNormalizationFactory::create(configuration.letterbox);
    auto videoInfo = factories.videoInfo();
    LocalSoccerObjectTracking pipeline({detector.get(), extractor.get(), tracker.get(), normalization.get(), videoInfo.get(),
                                        factories.disk.get(), factories.temporaryFolder, factories.memoryBudget},
                                       model, configuration.letterbox, jobName);
    auto frames = pipeline.processVideo(handler, interval, reporter, videoPath);
    logger.info("Tracking complete, got " + std::to_string(frames.size()) + " frame tracks");
    reporter.close();
    TrackingResultDto result;
    if (const auto& info = pipeline.videoInfo()) {
      result.frameRateNumerator = info->rateNumerator;
      result.frameRateDenominator = info->rateDenominator;
    }
    result.tracks.reserve(frames.size());
    for (const auto& frame : frames) {
      auto& list = result.tracks.emplace_back();
      list.reserve(frame.size());
      for (const auto& t : frame) list.push_back(toDto(t));
    }
    return result;
  } catch (const nlohmann::json::exception& e) {
    reporter.close();
    logger.severe(std::string("Error during video processing: ") + e.what());
    throw ModelConfigurationError(std::string("SoccerObjectDetectionModelConfiguration: unreadable JSON: ") + e.what());
  } catch (const std::exception& e) {
    reporter.close();
    logger.severe(std::string("Error during video processing: ") + e.what());
    throw;
  }
}

std::shared_ptr<LocalTrackingSession> AIMLServicePrivate::createTrackingSession(DurationInterval interval,
                                                                                std::string videoPath) {
  auto channel = StreamController<ProgressSnapshot>::broadcast();
  Completer<TrackingResultDto> done;
  auto worker = std::make_shared<detail::CancelableBackgroundWorker>();
  auto session = std::make_shared<LocalTrackingSession>(channel, done.future(), worker);
  done.future().onComplete([channel](const Future<TrackingResultDto>&) {
    if (!channel.isClosed()) channel.close().ignore();
  });
  std::string jobName = "tracking job " + std::to_string(++jobCounter);
  worker->executeAsync(std::move(done), channel,
                       [factories = factories_, interval, videoPath = std::move(videoPath), jobName](
                           CancellableProcessHandler& handler, const std::function<void(const ProgressSnapshot&)>& onProgress) {
                         return runTrackingJob(factories, interval, videoPath, handler, onProgress, jobName);
                       });
  return session;
}

JobFactories JobFactories::defaults() {
  JobFactories f;
  f.readAsset = core::installedAssetReader();
  f.modelDigest = VELTRA_DETECTION_MODEL_SHA256;
  f.detector = [](std::string bytes, const SoccerObjectDetectionModelConfiguration& configuration)
      -> std::unique_ptr<InferenceService> { return InferenceServiceFactory::create(std::move(bytes), configuration); };
  f.extractor = [] { return std::make_unique<FFmpegFrameExtractor>(); };
  f.videoInfo = [] { return std::make_unique<FFmpegVideoInfoService>(); };
  f.disk = std::make_shared<SystemDiskSpaceProvider>();
  f.temporaryFolder = g_get_tmp_dir();
  return f;
}

void registerPackage(platform::locator::Locator& locator) {
  locator.registerLazySingleton<DiskSpaceProvider>([] { return std::make_shared<SystemDiskSpaceProvider>(); });
  locator.registerLazySingleton<AIMLService>(
      [] { return std::make_shared<AIMLServicePublic>(std::make_shared<AIMLServicePrivate>()); });
}

}  // namespace veltra::aiml
