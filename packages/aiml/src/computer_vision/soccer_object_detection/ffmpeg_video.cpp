#include "computer_vision/soccer_object_detection/ffmpeg_video.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/process/process.h"

namespace veltra::aiml {

namespace process = platform::process;

std::string localFileUrl(const std::string& path) {
  return "file:" + std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

std::string RawFrameExtractionCommand::filter() const {
  std::string w = std::to_string(resolution.width), h = std::to_string(resolution.height);
  if (!letterbox) return "scale=" + w + ":" + h;
  return "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2";
}

std::vector<std::string> RawFrameExtractionCommand::toCli() const {
  return {"-nostdin", "-v", "error", "-protocol_whitelist", "file", "-ss", formatDuration(interval.start),
          "-i", localFileUrl(inputPath), "-t", formatDuration(interval.end - interval.start), "-vf", filter(),
          "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-f", "image2", outputPattern};
}

long long frameNumber(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  auto end = name.find_last_of("0123456789");
  if (end == std::string::npos) return -1;
  auto start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  try {
    return std::stoll(name.substr(start, end - start + 1));
  } catch (...) {
    return -1;
  }
}

std::vector<std::string> listFrames(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string p = it->path().string();
    if (p.size() >= 4 && p.compare(p.size() - 4, 4, ".raw") == 0) out.push_back(p);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    long long na = frameNumber(a), nb = frameNumber(b);
    if ((na < 0) != (nb < 0)) return nb < 0;
    return na != nb ? na < nb : a < b;
  });
  return out;
}

namespace {

// Runs a program to its end from a thread without a loop of its own: a private loop waits for it. A cancel
// of the job kills the program at once.
process::ProcessResult runToEnd(const std::string& name, std::vector<std::string> args, CancellableProcessHandler& handler,
                                bool binaryOutput, Duration limit) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  process::Program program = process::Program::find(name);
  process::RunOptions options;
  options.timeout = limit;
  options.binaryOutput = binaryOutput;
  process::Cancellation cancellation;
  options.cancellation = cancellation;
  CancelHookScope stop(handler, [cancellation]() mutable { cancellation.cancel(); });
  auto result = program.run(std::move(args), std::move(options));
  loop.runUntil([&] { return result.isCompleted(); }, limit + std::chrono::seconds(30));
  try {
    return result.result();
  } catch (const process::ProcessCancelledError&) {
    handler.checkCancelled();
    throw;
  }
}

}  // namespace

FrameExtractionResult FFmpegFrameExtractor::extractFrames(const DurationInterval& sub, bool letterbox, Resolution model,
                                                          const std::string& videoPath, const std::string& folder,
                                                          CancellableProcessHandler& handler) {
  try {
    logger_.info("Starting frame extraction (" + formatDuration(sub.start) + " to " + formatDuration(sub.end) + ")" +
                 (letterbox ? " (letterbox mode)" : ""));
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      std::filesystem::remove_all(it->path(), ec);
    }
    RawFrameExtractionCommand command{folder + "/frame_%04d.raw", videoPath, model, sub, letterbox};
    logger_.info("Running FFmpeg command...");
    bool succeeded = false;
    std::string detail;
    try {
      auto r = runToEnd("ffmpeg", command.toCli(), handler, false, std::chrono::minutes(30));
      succeeded = r.succeeded();
      if (!succeeded) detail = r.standardError.substr(0, 400);
    } catch (const process::ProcessCancelledError&) {
      throw;
    } catch (const process::ProcessError& e) {
      detail = e.what();
    }
    auto frames = listFrames(folder);
    if (succeeded) {
      // A short last sub-interval can lie between two frames: then it simply has none.
      logger_.info("Frame extraction completed successfully! (" + std::to_string(frames.size()) + " frames)");
      return {std::move(frames)};
    }
    if (!detail.empty()) logger_.warning("ffmpeg: " + detail);
    throw FrameExtractionError("Frame extraction failed - ffmpeg produced no usable frames (ffmpeg success: " +
                               std::string(succeeded ? "true" : "false") + ", frames: " + std::to_string(frames.size()) +
                               ")");
  } catch (const TrackingProcessCancelledExecption&) {
    throw;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error extracting frames: ") + e.what());
    throw;
  }
}

std::optional<Duration> parseProbeDuration(const std::string& text) {
  auto number = [](const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out) && out >= 0;
  };
  // Past 64 bits of microseconds there is no duration: refused, never read as the most negative one.
  auto micros = [&text](double seconds) -> std::optional<Duration> {
    if (seconds * 1e6 >= 9.2e18) {
      platform::logging::Logger("FFmpegVideo").warning("The probed duration \"" + text + "\" is outside 64 bits of microseconds");
      return std::nullopt;
    }
    return Duration(std::llround(seconds * 1e6));
  };
  double v = 0;
  for (auto [unit, scale] : {std::pair{"ms", 1e-3}, std::pair{"us", 1e-6}, std::pair{"s", 1.0}}) {
    std::string u = unit;
    if (text.size() > u.size() && text.compare(text.size() - u.size(), u.size(), u) == 0) {
      if (number(text.substr(0, text.size() - u.size()), v)) return micros(v * scale);
      return std::nullopt;
    }
  }
  if (text.find(':') != std::string::npos) {
    double total = 0;
    std::size_t start = 0;
    int parts = 0;
    while (true) {
      auto colon = text.find(':', start);
      std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!number(part, v)) return std::nullopt;
      total = total * 60 + v;
      ++parts;
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (parts > 3) return std::nullopt;
    return micros(total);
  }
  if (number(text, v)) return micros(v);
  return std::nullopt;
}

VideoInfo parseVideoInfo(const std::string& text) {
  nlohmann::json info = nlohmann::json::parse(text, nullptr, false);
  if (!info.is_object()) throw VideoInfoError();
  const auto streams = info.find("streams");
  if (streams == info.end() || !streams->is_array() || streams->empty()) {
    throw VideoInfoError("No streams found in media info");
  }
  const nlohmann::json* video = nullptr;
  for (const auto& s : *streams) {
    if (s.is_object() && s.value("codec_type", "") == "video") {
      video = &s;
      break;
    }
  }
  if (!video) throw VideoInfoError("No video stream found in media info");
  auto width = video->find("width"), height = video->find("height"), rate = video->find("r_frame_rate");
  if (width == video->end() || height == video->end() || rate == video->end() || !width->is_number() ||
      !height->is_number() || !rate->is_string()) {
    throw VideoInfoError();
  }
  auto format = info.find("format");
  if (format == info.end() || !format->is_object() || !format->contains("duration") ||
      !(*format)["duration"].is_string()) {
    throw VideoInfoError();
  }
  const std::string durationText = (*format)["duration"].get<std::string>();
  VideoInfo out;
  out.resolution = {width->get<int>(), height->get<int>()};
  std::string r = rate->get<std::string>();
  platform::logging::Logger("FFmpegVideoInfoService")
      .info("Video info: width: " + std::to_string(out.resolution.width) + " height: " +
            std::to_string(out.resolution.height) + " duration: " + durationText + " frameRate: " + r);
  if (out.resolution.width <= 0 || out.resolution.height <= 0) throw VideoInfoError();
  try {
    auto slash = r.find('/');
    std::size_t used = 0;
    if (slash == std::string::npos) {
      out.rateNumerator = std::stoll(r, &used);
      if (used != r.size()) throw VideoInfoError();
      out.rateDenominator = 1;
    } else {
      std::string num = r.substr(0, slash), den = r.substr(slash + 1);
      out.rateNumerator = std::stoll(num, &used);
      if (used != num.size()) throw VideoInfoError();
      out.rateDenominator = std::stoll(den, &used);
      if (used != den.size()) throw VideoInfoError();
    }
  } catch (const std::logic_error&) {
    throw VideoInfoError();
  }
  // 0/0, or no rate at all: the frames cannot be placed in time.
  if (out.rateNumerator <= 0 || out.rateDenominator <= 0) throw VideoInfoError();
  out.frameRate = int(std::llround(out.exactFrameRate()));
  if (out.frameRate <= 0) throw VideoInfoError();
  out.duration = parseProbeDuration(durationText);
  if (!out.duration) throw VideoInfoError();
  return out;
}

VideoInfo FFmpegVideoInfoService::getVideoInfo(const std::string& videoPath) {
  process::ProcessResult r;
  try {
    TrackingProcessCancellationHandler never;
    r = runToEnd("ffprobe",
                 {"-v", "quiet", "-protocol_whitelist", "file", "-print_format", "json", "-show_format", "-show_streams",
                  "-show_chapters", localFileUrl(videoPath)},
                 never, false, std::chrono::seconds(60));
  } catch (const std::exception&) {
    logger_.warning("Failed to get video information using ffprobe");
    throw VideoInfoError();
  }
  if (!r.succeeded() || r.standardOutput.empty()) {
    logger_.warning("Failed to get video information using ffprobe");
    throw VideoInfoError();
  }
  try {
    return parseVideoInfo(r.standardOutput);
  } catch (const VideoInfoError& e) {
    if (!e.reason().empty()) logger_.warning(e.reason());
    logger_.warning("Failed to get video information using ffprobe");
    throw;
  }
}

}  // namespace veltra::aiml
