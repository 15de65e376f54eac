#pragma once
// A whole export: the encoder resolved once, each segment into its own part file, the parts joined into one file,
// progress on the plan's scale; part files and segment folders removed whatever the outcome.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video_export/pipeline/export_plan.h"
#include "video_export/pipeline/export_profiler.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/pipeline/frame_compositor.h"
#include "video_export/pipeline/segment_encoder/segment_encoder.h"
#include "video_export/pipeline/segment_exporter.h"

namespace veltra::match_analysis::video_export {

using CompositorBuilder =
    std::function<Future<std::shared_ptr<FrameCompositor>>(const ExportSegment& segment, std::int64_t width,
                                                           std::int64_t height)>;

// "part_000.mp4", "part_1000.mp4".
std::string partFileName(std::size_t index);

class PresentationExporter {
 public:
  explicit PresentationExporter(FfmpegRunner runner = FfmpegRunner(), FreeSpaceQuery freeSpace = freeBytesOnVolumeOf,
                                std::int64_t byteBudget = kRawBatchByteBudget);

  // The work directory exists; the joined file is written at `outputPath` inside it.
  Future<std::string> exportAll(CompositorBuilder buildCompositor, std::shared_ptr<CancelToken> cancel,
                                std::optional<VideoEncoderBackend> forcedEncoder, std::function<void(double)> progress,
                                std::string outputPath, PresentationExportPlan plan, ExportProfiler* profiler,
                                std::vector<ExportSegment> segments, std::string workDirectory);

 private:
  SegmentExporter segments_;
  SegmentConcatenator concatenator_;
  VideoEncoderResolver resolver_;
};

}  // namespace veltra::match_analysis::video_export
