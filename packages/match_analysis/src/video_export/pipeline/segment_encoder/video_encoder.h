#pragma once
// The H.264 encoder back-ends of ffmpeg, their encoding arguments, and the resolver that finds the first one that
// works on this machine by encoding one black frame with it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "video_export/pipeline/exceptions.h"
#include "video_export/pipeline/ffmpeg_runner.h"

namespace veltra::match_analysis::video_export {

enum class VideoEncoderBackend { videotoolbox, nvenc, qsv, amf, mediaFoundation, mediacodec, openh264, x264 };
enum class VideoQuality { standard };
enum class TargetPlatform { desktopLinux };

const char* backendName(VideoEncoderBackend backend);
std::optional<VideoEncoderBackend> backendByName(const std::string& name);
bool isHardware(VideoEncoderBackend backend);
// "VideoEncoderBackend.x264", "VideoCodec.h264", "VideoQuality.standard".
std::string toString(VideoEncoderBackend backend);
std::string toString(VideoCodec codec);
std::string toString(VideoQuality quality);

struct EncodeTarget {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t framesPerSecond = 0;
  VideoQuality quality = VideoQuality::standard;
  friend bool operator==(const EncodeTarget&, const EncodeTarget&) = default;
};

class VideoEncoderConfiguration {
 public:
  virtual ~VideoEncoderConfiguration() = default;
  virtual VideoEncoderBackend backend() const = 0;
  virtual std::string ffmpegEncoderName() const = 0;
  virtual std::string pixelFormat() const = 0;
  virtual std::vector<std::string> encodeArgs(const EncodeTarget& target) const = 0;
};

class BaseVideoEncoderConfiguration : public VideoEncoderConfiguration {
 public:
  std::vector<std::string> codecArgs() const;
  static std::vector<std::string> bitrateArgs(const EncodeTarget& target);
  static std::int64_t targetBitrateFor(const EncodeTarget& target);
  static std::int64_t peakBitrateFor(const EncodeTarget& target);
  static std::int64_t bufferSizeFor(const EncodeTarget& target);
};

class H264EncoderConfiguration : public BaseVideoEncoderConfiguration {
 public:
  std::string pixelFormat() const override { return "yuv420p"; }
};

// The one constant configuration of a back-end.
const VideoEncoderConfiguration& configurationFor(VideoEncoderBackend backend);

// nvenc, qsv, amf, then the software floor openh264, x264.
std::vector<VideoEncoderBackend> videoEncoderLadderFor(TargetPlatform platform = TargetPlatform::desktopLinux);

std::vector<std::string> encoderProbeCommand(const VideoEncoderConfiguration& configuration,
                                             const std::string& outputPath, const EncodeTarget& target);

class VideoEncoderResolver {
 public:
  explicit VideoEncoderResolver(FfmpegRunner runner, TargetPlatform platform = TargetPlatform::desktopLinux)
      : runner_(std::move(runner)), platform_(platform) {}

  // The forced back-end unprobed, the cached choice for this size, or the first rung whose probe works;
  // NoVideoEncoderException when none does.
  Future<const VideoEncoderConfiguration*> resolve(std::optional<VideoEncoderBackend> forced, EncodeTarget target);

 private:
  Future<bool> initialises(const VideoEncoderConfiguration* configuration, EncodeTarget target);

  FfmpegRunner runner_;
  TargetPlatform platform_;
  std::map<std::tuple<VideoCodec, std::int64_t, std::int64_t>, const VideoEncoderConfiguration*> cache_;
};

}  // namespace veltra::match_analysis::video_export
