#pragma once
// Raw RGBA frames of a cut at the export's size and rate, extracted by ffmpeg in batches bounded by a byte budget
// and handed out one batch at a time as the consumer asks, so the disk holds at most one batch of raw frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/destination_folder.h"
#include "video_export/pipeline/ffmpeg_runner.h"

namespace veltra::match_analysis::video_export {

using Microseconds = std::chrono::microseconds;

struct RawFrameBatch {
  std::string directory;
  // frame_000001.raw, frame_000002.raw, ... in frame order.
  std::vector<std::string> framePaths;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct RawRgbaExtractionCommand {
  std::string videoPath;
  Microseconds start{0};
  Microseconds end{0};
  std::int64_t framesPerSecond = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string outputPattern;

  std::vector<std::string> toCli() const;
};

// Seconds with exactly six decimals: 8600000 us is "8.600000".
std::string secondsText(Microseconds d);
// "0:00:08.600000".
std::string durationText(Microseconds d);

// The free bytes of the file system holding a folder, or nothing when that cannot be told.
using FreeSpaceQuery = std::function<std::optional<std::int64_t>(const std::string& folder)>;
using core::freeBytesOnVolumeOf;

// The batches of one range, asked for one at a time.
class RawFrameBatches {
 public:
  virtual ~RawFrameBatches() = default;
  // The next batch, or nothing after the last; the consumer deletes a batch before asking for the next.
  virtual Future<std::optional<RawFrameBatch>> next() = 0;
  // No further extraction starts.
  virtual void cancel() = 0;
};

class VideoFrameExporter {
 public:
  VideoFrameExporter(FfmpegRunner runner, FreeSpaceQuery freeSpace = freeBytesOnVolumeOf)
      : runner_(std::move(runner)), freeSpace_(std::move(freeSpace)) {}

  // `directory` exists and receives batch_0000, batch_0001, ...; the free-space check for one batch runs when
  // the first batch is asked for.
  std::shared_ptr<RawFrameBatches> exportBatches(Microseconds start, Microseconds end, std::int64_t framesPerSecond,
                                                 std::int64_t width, std::int64_t height, std::int64_t byteBudget,
                                                 std::string videoPath, std::string directory) const;

 private:
  FfmpegRunner runner_;
  FreeSpaceQuery freeSpace_;
};

}  // namespace veltra::match_analysis::video_export
