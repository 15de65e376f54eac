#include "video_export/pipeline/segment_exporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

namespace fs = std::filesystem;

namespace {

platform::logging::Logger& segmentLog() {
  static platform::logging::Logger logger("SegmentExporter");
  return logger;
}

RgbaFrame readFrame(const std::string& path, std::int64_t width, std::int64_t height) {
  const auto bytes = static_cast<std::size_t>(width * height * 4);
  std::ifstream in(path, std::ios::binary);
  auto frame = std::make_shared<std::string>(bytes, '\0');
  in.read(frame->data(), static_cast<std::streamsize>(bytes));
  if (static_cast<std::size_t>(in.gcount()) != bytes) {
    throw std::runtime_error("A raw frame is shorter than " + std::to_string(width) + "x" + std::to_string(height));
  }
  return frame;
}

struct Streaming {
  std::shared_ptr<CancelToken> cancel;
  std::shared_ptr<FrameCompositor> compositor;
  std::shared_ptr<FfmpegPipeSink> sink;
  std::function<void(double)> progress;
  ExportProfiler* profiler;
  Microseconds period;
  std::int64_t planned = 0;
  std::int64_t written = 0;
};

// One output frame: composited at the current clock, written, then the clock moves on by one period.
Future<void> emit(std::shared_ptr<Streaming> s, RgbaFrame image) {
  if (s->cancel && s->cancel->isCancelled()) throw ExportCancelledException();
  auto capturing = s->profiler->measure(ExportStage::compositeFrame, s->compositor->captureFrame(image));
  RgbaFrame composited = co_await capturing;
  auto writing = s->sink->add(std::move(composited));
  co_await writing;
  s->profiler->measureSync(ExportStage::advanceClock, [&] { s->compositor->advance(s->period); });
  s->written += 1;
  if (s->planned > 0 && s->progress) {
    s->progress(std::clamp(static_cast<double>(s->written) / static_cast<double>(s->planned), 0.0, 1.0));
  }
}

Future<void> compositeAll(std::shared_ptr<Streaming> s, std::shared_ptr<RawFrameBatches> batches, PausedFramePlan plan) {
  std::int64_t index = 0;
  std::int64_t held = 0;
  RgbaFrame previous;
  for (;;) {
    auto extracting = s->profiler->measure(ExportStage::extractFrames, batches->next());
    auto batch = co_await extracting;
    if (!batch) break;
    for (const auto& path : batch->framePaths) {
      // One source frame in memory at a time: the last one goes before the next is read.
      previous.reset();
      // Read on the export's worker: a frame is megabytes from disk, and the loop is every window's.
      auto reading = s->profiler->measure(
          ExportStage::decodeFrame,
          s->compositor->pixelWorker()->run([path, width = batch->width, height = batch->height] {
            return readFrame(path, width, height);
          }));
      previous = co_await reading;
      std::int64_t repeats = plan.repeatsAt(index);
      for (std::int64_t k = 0; k <= repeats; ++k) {
        auto emitting = emit(s, previous);
        co_await emitting;
      }
      held += repeats;
      index += 1;
    }
    // A batch is hundreds of megabytes of files: deleting them would hold every window's loop.
    auto removing = s->compositor->pixelWorker()->run([directory = batch->directory] {
      std::error_code ec;
      fs::remove_all(directory, ec);
    });
    co_await removing;
  }
  // Held frames whose source frame was never reached show the last one.
  if (previous) {
    for (std::int64_t k = held; k < plan.pausedFrameCount(); ++k) {
      auto emitting = emit(s, previous);
      co_await emitting;
    }
  }
}

}  // namespace

Microseconds frameDurationFor(std::int64_t f) {
  return Microseconds(std::llround(1e6 / static_cast<double>(std::max<std::int64_t>(1, f))));
}

Future<std::string> SegmentExporter::exportSegment(std::shared_ptr<CancelToken> cancel,
                                                   std::shared_ptr<FrameCompositor> compositor,
                                                   const VideoEncoderConfiguration* configuration,
                                                   std::function<void(double)> progress, std::string outputPath,
                                                   ExportProfiler* profiler, ExportSegment segment,
                                                   EncodeTarget target, std::string segmentDirectory) const {
  fs::path raw = fs::path(segmentDirectory) / "raw";
  fs::create_directories(raw);
  auto sink = encoder_.startRawVideoEncode(*configuration, outputPath, profiler, target);
  auto batches = frames_.exportBatches(segment.start, segment.end, target.framesPerSecond, compositor->outputWidth(),
                                       compositor->outputHeight(), byteBudget_, segment.videoFilePath, raw.string());
  PausedFramePlan plan(target.framesPerSecond, segment.timeline());
  compositor->start(segment.anchorIn());
  auto s = std::make_shared<Streaming>();
  s->cancel = std::move(cancel);
  s->compositor = compositor;
  s->sink = sink;
  s->progress = std::move(progress);
  s->profiler = profiler;
  s->period = frameDurationFor(target.framesPerSecond);
  s->planned = plan.totalFrames();
  std::exception_ptr failure;
  try {
    auto compositing = compositeAll(s, batches, plan);
    co_await compositing;
    // Cancelled after the last frame: the encoder is stopped rather than waited for.
    if (s->cancel && s->cancel->isCancelled()) throw ExportCancelledException();
  } catch (...) {
    failure = std::current_exception();
  }
  batches->cancel();
  if (failure) {
    auto aborting = sink->abort();
    co_await aborting;
    std::rethrow_exception(failure);
  }
  auto finishing = profiler->measure(ExportStage::encodeSegment, sink->close());
  co_await finishing;
  segmentLog().info("streamed " + std::to_string(s->written) + " frames for cut " + segment.id.toDecimal());
  co_return outputPath;
}

}  // namespace veltra::match_analysis::video_export
