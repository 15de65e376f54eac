#pragma once
// The part of the export window that runs an export: reads every source video's properties, plans, builds the
// scene once and a compositor per segment, runs the exporter in a fresh work folder, logs the profile, moves the
// joined file to the chosen path without overwriting anything, removes the work folder and reports one outcome.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/video_export_session.h"
#include "veltra/match_analysis/video_info.h"
#include "video_export/pipeline/export_plan.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/pipeline/frame_compositor.h"
#include "video_export/pipeline/presentation_exporter.h"

namespace veltra::match_analysis::video_export {


// The stage the host reports for an exporter fraction: saving from 0.99, compositing before.
VideoExportStage stageForFraction(double fraction);

struct UniqueFileMover {
  // Moves the file to the destination, or beside it as "<name> (n)<ext>" for the first free n from 2; never
  // replaces a file. Completes with the path written.
  static std::string move(const std::string& file, const std::string& destination);
};

// A work folder may be removed only as "<...>/match_analysis/video_export_work/<window id>" and not as a link.
bool isExportWorkDirectory(const std::string& path);
// Removes a work folder that passes isExportWorkDirectory (links inside are removed, never followed).
void deleteWorkDirectory(const std::string& path);

struct ExportHostCallbacks {
  std::function<void(double fraction, VideoExportStage stage)> progress;
  std::function<void(const std::string& path)> done;
  std::function<void()> cancelled;
  std::function<void(std::exception_ptr error)> error;
};

struct ExportHostOptions {
  std::vector<ExportSegment> segments;
  std::string outputPath;
  std::string workDirectory;
  std::int64_t fallbackFramesPerSecond = 30;
  std::int64_t fallbackWidth = 1280;
  std::int64_t fallbackHeight = 720;
  std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();
  std::optional<VideoEncoderBackend> forcedEncoder;
  ExportHostCallbacks callbacks;
  // Made when absent: ffprobe and ffmpeg from the search path.
  std::shared_ptr<VideoInfoService> videoInfo;
  std::optional<FfmpegRunner> runner;
  // The export window registers no services, yet a batch of raw frames can take gigabytes: its free-space check
  // asks the work folder's volume directly rather than going without.
  FreeSpaceQuery freeSpace = freeBytesOnVolumeOf;
  std::int64_t byteBudget = kRawBatchByteBudget;
};

class PresentationExportHost : public std::enable_shared_from_this<PresentationExportHost> {
 public:
  explicit PresentationExportHost(ExportHostOptions options);
  ~PresentationExportHost();

  // Runs the export once; exactly one of done, cancelled or error is called.
  Future<void> run();

  struct SourceProperties {
    std::int64_t framesPerSecond = 0;
    double width = 0;
    double height = 0;
  };
  const std::map<Tsid, SourceProperties>& sourceProperties() const { return sources_; }

 private:
  static Future<void> runOn(std::shared_ptr<PresentationExportHost> self);
  static Future<std::string> exportOn(std::shared_ptr<PresentationExportHost> self);
  Future<void> readAllSourceProperties();
  SourceProperties sourceOf(const ExportSegment& segment) const;
  PresentationExportPlan buildPlan() const;
  Future<std::shared_ptr<FrameCompositor>> buildCompositorFor(const ExportSegment& segment, std::int64_t width,
                                                              std::int64_t height);
  void reportProgress(double fraction) const;

  ExportHostOptions options_;
  FfmpegRunner runner_;
  std::map<Tsid, SourceProperties> sources_;
  std::shared_ptr<game::AnalysisGame> scene_;
  std::shared_ptr<FrameCompositor> current_;
  std::shared_ptr<platform::async::Worker> pixels_;
  bool started_ = false;
};

}  // namespace veltra::match_analysis::video_export
