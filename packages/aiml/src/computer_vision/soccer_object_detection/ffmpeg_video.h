#pragma once
// Frame extraction and probing through the ffmpeg and ffprobe programs, run from the job's thread. A video's
// path is always made absolute and given as a "file:" URL with only the file protocol allowed, so that a name
// starting with "-" or "concat:" stays a file.

#include <string>
#include <vector>

#include "computer_vision/soccer_object_detection/video_processing.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::aiml {

// The input argument for a local video file.
std::string localFileUrl(const std::string& path);

struct RawFrameExtractionCommand {
  std::string outputPattern;
  std::string inputPath;
  Resolution resolution;
  DurationInterval interval;
  bool letterbox = false;

  std::string filter() const;
  std::vector<std::string> toCli() const;
  friend bool operator==(const RawFrameExtractionCommand&, const RawFrameExtractionCommand&) = default;
};

// "frame_0012.raw" -> 12; file names without a number sort last.
long long frameNumber(const std::string& path);
// The ".raw" files of a folder in frame order (by number, not text: there can be more than 9999).
std::vector<std::string> listFrames(const std::string& folder);

class FFmpegFrameExtractor final : public FrameExtractor {
 public:
  FrameExtractionResult extractFrames(const DurationInterval& subInterval, bool letterbox, Resolution model,
                                      const std::string& videoPath, const std::string& folder,
                                      CancellableProcessHandler& handler) override;

 private:
  platform::logging::Logger logger_{"FFmpegFrameExtractor"};
};

// Reads ffprobe's JSON; throws VideoInfoError when it lacks what the job needs.
VideoInfo parseVideoInfo(const std::string& json);
// "12.5", "1:02:03.5", "1500ms", "2500000us", "3s" -> the duration; none when it does not read as one.
std::optional<Duration> parseProbeDuration(const std::string& text);

class FFmpegVideoInfoService final : public VideoInfoService {
 public:
  VideoInfo getVideoInfo(const std::string& videoPath) override;

 private:
  platform::logging::Logger logger_{"FFmpegVideoInfoService"};
};

}  // namespace veltra::aiml
