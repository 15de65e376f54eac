#include "video_export/pipeline/segment_encoder/video_encoder.h"

#include <glib.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::video_export {

namespace {

constexpr std::array<std::pair<VideoEncoderBackend, const char*>, 8> kBackends = {{
    {VideoEncoderBackend::videotoolbox, "videotoolbox"},
    {VideoEncoderBackend::nvenc, "nvenc"},
    {VideoEncoderBackend::qsv, "qsv"},
    {VideoEncoderBackend::amf, "amf"},
    {VideoEncoderBackend::mediaFoundation, "mediaFoundation"},
    {VideoEncoderBackend::mediacodec, "mediacodec"},
    {VideoEncoderBackend::openh264, "openh264"},
    {VideoEncoderBackend::x264, "x264"},
}};

std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

platform::logging::Logger& resolverLog() {
  static platform::logging::Logger logger("VideoEncoderResolver");
  return logger;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One configuration per back-end: the encoder, its pixel format and what follows the codec arguments.
class TableConfiguration final : public H264EncoderConfiguration {
 public:
  using Tail = std::vector<std::string> (*)(const EncodeTarget&);
  TableConfiguration(VideoEncoderBackend backend, const char* encoder, const char* pixelFormat, Tail tail)
      : backend_(backend), encoder_(encoder), pixelFormat_(pixelFormat), tail_(tail) {}
  VideoEncoderBackend backend() const override { return backend_; }
  std::string ffmpegEncoderName() const override { return encoder_; }
  std::string pixelFormat() const override { return pixelFormat_; }
  std::vector<std::string> encodeArgs(const EncodeTarget& target) const override {
    return joined(codecArgs(), tail_(target));
  }

 private:
  VideoEncoderBackend backend_;
  const char* encoder_;
  const char* pixelFormat_;
  Tail tail_;
};

using Args = std::vector<std::string>;
const TableConfiguration kVideoToolbox(VideoEncoderBackend::videotoolbox, "h264_videotoolbox", "yuv420p",
                                       [](const EncodeTarget& t) {
                                         return joined(BaseVideoEncoderConfiguration::bitrateArgs(t),
                                                       {"-profile:v", "high", "-allow_sw", "0"});
                                       });
const TableConfiguration kNvenc(VideoEncoderBackend::nvenc, "h264_nvenc", "yuv420p", [](const EncodeTarget& t) {
  return joined(joined(Args{"-preset", "p4", "-tune", "hq", "-rc", "vbr"}, BaseVideoEncoderConfiguration::bitrateArgs(t)),
                {"-profile:v", "high"});
});
const TableConfiguration kQsv(VideoEncoderBackend::qsv, "h264_qsv", "yuv420p", [](const EncodeTarget& t) {
  return joined(BaseVideoEncoderConfiguration::bitrateArgs(t), {"-profile:v", "high"});
});
const TableConfiguration kAmf(VideoEncoderBackend::amf, "h264_amf", "yuv420p", [](const EncodeTarget& t) {
  return joined(joined(Args{"-quality", "balanced", "-rc", "vbr_peak"}, BaseVideoEncoderConfiguration::bitrateArgs(t)),
                {"-profile:v", "high"});
});
const TableConfiguration kMediaFoundation(VideoEncoderBackend::mediaFoundation, "h264_mf", "yuv420p",
                                          [](const EncodeTarget& t) {
                                            return Args{"-b:v", std::to_string(
                                                                    BaseVideoEncoderConfiguration::targetBitrateFor(t))};
                                          });
const TableConfiguration kMediaCodec(VideoEncoderBackend::mediacodec, "h264_mediacodec", "nv12",
                                     [](const EncodeTarget& t) {
                                       return joined(BaseVideoEncoderConfiguration::bitrateArgs(t),
                                                     {"-bitrate_mode", "vbr"});
                                     });
const TableConfiguration kOpenH264(VideoEncoderBackend::openh264, "libopenh264", "yuv420p",
                                   [](const EncodeTarget& t) { return BaseVideoEncoderConfiguration::bitrateArgs(t); });
const TableConfiguration kX264(VideoEncoderBackend::x264, "libx264", "yuv420p", [](const EncodeTarget&) {
  return Args{"-crf", "20", "-preset", "medium"};
});

}  // namespace

const char* backendName(VideoEncoderBackend backend) {
  for (auto& [b, name] : kBackends) {
    if (b == backend) return name;
  }
  return "x264";
}

std::optional<VideoEncoderBackend> backendByName(const std::string& name) {
  for (auto& [b, n] : kBackends) {
    if (name == n) return b;
  }
  return std::nullopt;
}

bool isHardware(VideoEncoderBackend backend) {
  return backend != VideoEncoderBackend::openh264 && backend != VideoEncoderBackend::x264;
}

std::string toString(VideoEncoderBackend backend) { return std::string("VideoEncoderBackend.") + backendName(backend); }
std::string toString(VideoCodec) { return "VideoCodec.h264"; }
std::string toString(VideoQuality) { return "VideoQuality.standard"; }

std::vector<std::string> BaseVideoEncoderConfiguration::codecArgs() const {
  return {"-c:v", ffmpegEncoderName(), "-pix_fmt", pixelFormat()};
}

std::int64_t BaseVideoEncoderConfiguration::targetBitrateFor(const EncodeTarget& t) {
  auto bits = roundHalfAway(static_cast<double>(t.width) * static_cast<double>(t.height) *
                            static_cast<double>(t.framesPerSecond) * 0.15);
  return std::clamp<std::int64_t>(bits, 2000000, 40000000);
}

std::int64_t BaseVideoEncoderConfiguration::peakBitrateFor(const EncodeTarget& t) {
  return roundHalfAway(static_cast<double>(targetBitrateFor(t)) * 1.5);
}

std::int64_t BaseVideoEncoderConfiguration::bufferSizeFor(const EncodeTarget& t) { return 2 * targetBitrateFor(t); }

std::vector<std::string> BaseVideoEncoderConfiguration::bitrateArgs(const EncodeTarget& t) {
  return {"-b:v", std::to_string(targetBitrateFor(t)), "-maxrate", std::to_string(peakBitrateFor(t)), "-bufsize",
          std::to_string(bufferSizeFor(t))};
}

const VideoEncoderConfiguration& configurationFor(VideoEncoderBackend backend) {
  switch (backend) {
    case VideoEncoderBackend::videotoolbox: return kVideoToolbox;
    case VideoEncoderBackend::nvenc: return kNvenc;
    case VideoEncoderBackend::qsv: return kQsv;
    case VideoEncoderBackend::amf: return kAmf;
    case VideoEncoderBackend::mediaFoundation: return kMediaFoundation;
    case VideoEncoderBackend::mediacodec: return kMediaCodec;
    case VideoEncoderBackend::openh264: return kOpenH264;
    case VideoEncoderBackend::x264: return kX264;
  }
  return kX264;
}

std::vector<VideoEncoderBackend> videoEncoderLadderFor(TargetPlatform) {
  // H.264 supports every back-end; its software floor is the same on every platform.
  return {VideoEncoderBackend::nvenc, VideoEncoderBackend::qsv, VideoEncoderBackend::amf, VideoEncoderBackend::openh264,
          VideoEncoderBackend::x264};
}

std::vector<std::string> encoderProbeCommand(const VideoEncoderConfiguration& configuration,
                                             const std::string& outputPath, const EncodeTarget& target) {
  std::vector<std::string> args{"-f",
                                "lavfi",
                                "-i",
                                "color=c=black:s=" + std::to_string(target.width) + "x" +
                                    std::to_string(target.height) + ":r=" + std::to_string(target.framesPerSecond),
                                "-y",
                                "-frames:v",
                                "1"};
  auto encode = configuration.encodeArgs(target);
  args.insert(args.end(), encode.begin(), encode.end());
  args.push_back(outputPath);
  return args;
}

Future<const VideoEncoderConfiguration*> VideoEncoderResolver::resolve(std::optional<VideoEncoderBackend> forced,
                                                                       EncodeTarget target) {
  if (forced) {
    const auto& configuration = configurationFor(*forced);
    resolverLog().fine("forced h264 encoder " + configuration.ffmpegEncoderName() + " (" + backendName(*forced) +
                       ") \u2014 probe skipped");
    co_return &configuration;
  }
  auto key = std::make_tuple(VideoCodec::h264, target.width, target.height);
  if (auto it = cache_.find(key); it != cache_.end()) co_return it->second;
  auto ladder = videoEncoderLadderFor(platform_);
  for (std::size_t k = 0; k < ladder.size(); ++k) {
    const auto* configuration = &configurationFor(ladder[k]);
    std::string rung = "rung " + std::to_string(k + 1) + "/" + std::to_string(ladder.size());
    auto probing = initialises(configuration, target);
    if (co_await probing) {
      std::string args;
      for (auto& a : configuration->encodeArgs(target)) args += (args.empty() ? "" : " ") + a;
      resolverLog().fine("resolved h264 on " + rung + ": " + configuration->ffmpegEncoderName() + " (" +
                         backendName(ladder[k]) + ", " + (isHardware(ladder[k]) ? "hardware" : "software") +
                         ") \u2014 " + args);
      cache_[key] = configuration;
      co_return configuration;
    }
    resolverLog().fine(rung + " " + configuration->ffmpegEncoderName() + " did not initialise, trying the next");
  }
  throw NoVideoEncoderException(VideoCodec::h264);
}

Future<bool> VideoEncoderResolver::initialises(const VideoEncoderConfiguration* configuration, EncodeTarget target) {
  namespace fs = std::filesystem;
  GError* error = nullptr;
  gchar* made = g_dir_make_tmp("encoder_probe_XXXXXX", &error);
  if (!made) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("Could not create the encoder probe's folder: " + message);
  }
  fs::path directory(made);
  g_free(made);
  auto output = (directory / "probe.mp4").string();
  std::exception_ptr failure;
  bool ok = false;
  try {
    auto running = runner_.runToCompletion(encoderProbeCommand(*configuration, fileArgument(output), target), output);
    ok = (co_await running).has_value();
  } catch (...) {
    failure = std::current_exception();
  }
  std::error_code ec;
  fs::remove_all(directory, ec);
  if (failure) std::rethrow_exception(failure);
  co_return ok;
}

}  // namespace veltra::match_analysis::video_export
