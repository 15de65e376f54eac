#include "video_export/pipeline/presentation_exporter.h"

#include <cstdio>
#include <filesystem>

#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

namespace fs = std::filesystem;

namespace {

platform::logging::Logger& exporterLog() {
  static platform::logging::Logger logger("PresentationExporter");
  return logger;
}

void removeFiles(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    std::error_code ec;
    fs::remove(p, ec);
  }
}

}  // namespace

std::string partFileName(std::size_t index) {
  char name[48];
  std::snprintf(name, sizeof name, "part_%03zu.mp4", index);
  return name;
}

PresentationExporter::PresentationExporter(FfmpegRunner runner, FreeSpaceQuery freeSpace, std::int64_t byteBudget)
    : segments_(VideoFrameExporter(runner, std::move(freeSpace)), SegmentEncoder(runner), byteBudget),
      concatenator_(runner),
      resolver_(runner) {}

Future<std::string> PresentationExporter::exportAll(CompositorBuilder buildCompositor,
                                                     std::shared_ptr<CancelToken> cancel,
                                                     std::optional<VideoEncoderBackend> forcedEncoder,
                                                     std::function<void(double)> progress, std::string outputPath,
                                                     PresentationExportPlan plan, ExportProfiler* profiler,
                                                     std::vector<ExportSegment> segments, std::string workDirectory) {
  EncodeTarget target{plan.width(), plan.height(), plan.framesPerSecond(), VideoQuality::standard};
  auto resolving = resolver_.resolve(forcedEncoder, target);
  const VideoEncoderConfiguration* configuration = co_await resolving;
  exporterLog().fine("encoding " + std::to_string(segments.size()) + " cuts as h264 via " +
                     configuration->ffmpegEncoderName() + " at " + std::to_string(target.width) + "x" +
                     std::to_string(target.height) + "@" + std::to_string(target.framesPerSecond) + " (standard)");
  std::vector<std::string> parts;
  std::exception_ptr failure;
  try {
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (cancel && cancel->isCancelled()) throw ExportCancelledException();
      fs::path directory = fs::path(workDirectory) / ("cut_" + std::to_string(i));
      fs::create_directories(directory);
      std::string part = (fs::path(workDirectory) / partFileName(i)).string();
      auto building = profiler->measure(ExportStage::buildCompositor,
                                        buildCompositor(segments[i], plan.width(), plan.height()));
      auto compositor = co_await building;
      std::function<void(double)> onFraction = [progress, &plan, i](double f) {
        if (progress) progress(plan.globalProgress(i, f));
      };
      auto rendering = segments_.exportSegment(cancel, compositor, configuration, onFraction, part, profiler,
                                               segments[i], target, directory.string());
      co_await rendering;
      parts.push_back(part);
      std::error_code ec;
      fs::remove_all(directory, ec);
    }
    // A cancel that came while the last part was being finished: the user no longer wants the joined file.
    if (cancel && cancel->isCancelled()) throw ExportCancelledException();
    auto joining = profiler->measure(ExportStage::concatSegments, concatenator_.concatenate(outputPath, parts, workDirectory));
    co_await joining;
    if (progress) progress(1.0);
    exporterLog().info("exported " + std::to_string(segments.size()) + " cuts -> " + outputPath);
  } catch (...) {
    failure = std::current_exception();
  }
  removeFiles(parts);
  if (failure) std::rethrow_exception(failure);
  co_return outputPath;
}

}  // namespace veltra::match_analysis::video_export
