#pragma once
// One segment of an export into its encoder: raw batches from the extraction, held frames for its pauses, the
// annotations composited over every frame at that frame's moment, each frame piped to the segment's ffmpeg.

#include <functional>
#include <memory>
#include <string>

#include "video_export/pipeline/export_plan.h"
#include "video_export/pipeline/export_profiler.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/pipeline/frame_compositor.h"
#include "video_export/pipeline/segment_encoder/segment_encoder.h"
#include "video_export/pipeline/video_frame_exporter.h"

namespace veltra::match_analysis::video_export {

inline constexpr std::int64_t kRawBatchByteBudget = 2147483648LL;

// 1,000,000 / f microseconds, rounded: 33333 at 30, 40000 at 25.
Microseconds frameDurationFor(std::int64_t framesPerSecond);

class SegmentExporter {
 public:
  SegmentExporter(VideoFrameExporter frames, SegmentEncoder encoder, std::int64_t byteBudget = kRawBatchByteBudget)
      : frames_(std::move(frames)), encoder_(std::move(encoder)), byteBudget_(byteBudget) {}

  // Completes with the segment file at `outputPath`; `progress` gets the fraction of the segment's planned
  // frames. Every failure (cancellation included) stops the encoder before it is passed on.
  Future<std::string> exportSegment(std::shared_ptr<CancelToken> cancel, std::shared_ptr<FrameCompositor> compositor,
                                    const VideoEncoderConfiguration* configuration,
                                    std::function<void(double)> progress, std::string outputPath,
                                    ExportProfiler* profiler, ExportSegment segment, EncodeTarget target,
                                    std::string segmentDirectory) const;

 private:
  VideoFrameExporter frames_;
  SegmentEncoder encoder_;
  std::int64_t byteBudget_;
};

}  // namespace veltra::match_analysis::video_export
