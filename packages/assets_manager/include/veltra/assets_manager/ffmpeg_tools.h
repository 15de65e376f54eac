#pragma once
// The probe and the frame grab through the FFmpeg programs, started with an argument vector; paths go as "file:"
// arguments, so no name is read as an option or a protocol.

#include <chrono>
#include <memory>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/platform/process/process.h"

namespace veltra::assets_manager {

// Reads the probe's JSON reply: the duration when a video stream is H.264 and the format states its length.
std::optional<std::int64_t> acceptedVideoDuration(const std::string& probeJson);
// Seconds with a fraction, or [-][hours:]minutes:seconds[.fraction]; none for anything else.
std::optional<std::int64_t> parseProbeDuration(const std::string& text);

class FfmpegTools final : public ThumbnailGeneratorInterface, public VideoProbe {
 public:
  FfmpegTools(platform::process::Program ffmpeg, platform::process::Program ffprobe,
              std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

  Future<std::optional<std::string>> generateThumbnail(std::string outputPath, std::int64_t positionMicros,
                                                       std::string videoPath) override;
  Future<std::optional<std::int64_t>> validateVideo(std::string absolutePath) override;
  std::optional<std::string> unavailableReason() const override;

  // The grab's arguments after the program: "-nostdin", "-y", the position, input and output.
  static std::vector<std::string> thumbnailArguments(std::int64_t positionMicros, const std::string& input,
                                                     const std::string& output);
  static std::vector<std::string> probeArguments(const std::string& input);

 private:
  platform::process::Program ffmpeg_;
  platform::process::Program ffprobe_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace veltra::assets_manager
