#pragma once
// One ffmpeg per segment reading raw RGBA frames on its standard input, and the join of the segment files by the
// concat demuxer with stream copy.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video_export/pipeline/export_profiler.h"
#include "video_export/pipeline/ffmpeg_runner.h"
#include "video_export/pipeline/segment_encoder/video_encoder.h"

namespace veltra::match_analysis::video_export {

std::vector<std::string> rawVideoPipeEncodeCommand(const VideoEncoderConfiguration& configuration,
                                                   const std::string& outputPath, const EncodeTarget& target);
std::vector<std::string> concatDemuxerCommand(const std::string& listFilePath, const std::string& outputPath);

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One whole frame of raw RGBA bytes; completes once the encoder's input took it.
  virtual Future<void> add(std::shared_ptr<const std::string> rgba) = 0;
  // Ends the input and waits for the file; FrameEncodingException when the encoder fails.
  virtual Future<void> close() = 0;
  // Stops the encoder; nothing more is written.
  virtual Future<void> abort() = 0;
};

class FfmpegPipeSink final : public FrameSink, public std::enable_shared_from_this<FfmpegPipeSink> {
 public:
  FfmpegPipeSink(PipedFfmpeg process, Future<std::optional<std::string>> outcome, ExportProfiler* profiler,
                 std::string outputPath)
      : process_(std::move(process)), outcome_(std::move(outcome)), profiler_(profiler), outputPath_(std::move(outputPath)) {}

  Future<void> add(std::shared_ptr<const std::string> rgba) override;
  Future<void> close() override;
  Future<void> abort() override;
  std::int64_t framesWritten() const { return framesWritten_; }

 private:
  static Future<void> addOn(std::shared_ptr<FfmpegPipeSink> self, std::shared_ptr<const std::string> rgba);
  static Future<void> closeOn(std::shared_ptr<FfmpegPipeSink> self);

  PipedFfmpeg process_;
  Future<std::optional<std::string>> outcome_;
  ExportProfiler* profiler_;
  std::string outputPath_;
  std::int64_t framesWritten_ = 0;
  bool ended_ = false;
};

class SegmentEncoder {
 public:
  explicit SegmentEncoder(FfmpegRunner runner) : runner_(std::move(runner)) {}
  // The profiler must outlive the sink.
  std::shared_ptr<FfmpegPipeSink> startRawVideoEncode(const VideoEncoderConfiguration& configuration,
                                                      const std::string& outputPath, ExportProfiler* profiler,
                                                      const EncodeTarget& target) const;

 private:
  FfmpegRunner runner_;
};

class SegmentConcatenator {
 public:
  explicit SegmentConcatenator(FfmpegRunner runner) : runner_(std::move(runner)) {}

  // "file '<path>'" lines, "'" escaped, no line break after the last; a path holding a line break is refused.
  static std::string buildListFileContents(const std::vector<std::string>& partPaths);
  Future<std::string> concatenate(std::string outputPath, std::vector<std::string> partPaths,
                                  std::string workDirectory) const;

 private:
  FfmpegRunner runner_;
};

}  // namespace veltra::match_analysis::video_export
