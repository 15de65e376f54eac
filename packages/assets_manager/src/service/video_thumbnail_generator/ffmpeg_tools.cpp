#include "veltra/assets_manager/ffmpeg_tools.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "veltra/platform/json/nesting.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::assets_manager {

namespace {
// The demuxers of the video containers the library takes.
constexpr const char* kAcceptedContainers = "mov,matroska,avi";

// A probe's format name ("mov,mp4,m4a,3gp,3g2,mj2") names one of the accepted demuxers.
bool acceptedContainer(const std::string& formatName) {
  return formatName.rfind("mov,", 0) == 0 || formatName.rfind("matroska,", 0) == 0 || formatName == "avi";
}

std::string lowerCodecName(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Digits with at most one dot, nothing else.
std::optional<double> plainSeconds(const std::string& s) {
  if (s.empty()) return std::nullopt;
  bool dot = false, digit = false;
  for (char c : s) {
    if (c == '.') {
      if (dot) return std::nullopt;
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return std::stod(s);
}
}  // namespace

std::optional<std::int64_t> parseProbeDuration(const std::string& raw) {
  std::string text = raw;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text = text.substr(1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  auto seconds = plainSeconds(parts.back());
  if (!seconds) return std::nullopt;
  // A reply past 64 bits of microseconds is refused with its reason, never wrapped.
  auto outOfRange = [&]() -> std::optional<std::int64_t> {
    platform::logging::Logger("FfmpegTools").warning("The probed duration \"" + raw + "\" is outside 64 bits of microseconds");
    return std::nullopt;
  };
  if (*seconds >= 9.2e12) return outOfRange();
  std::int64_t whole = static_cast<std::int64_t>(*seconds);
  auto dot = parts.back().find('.');
  std::int64_t fraction = 0;
  if (dot != std::string::npos) {
    std::string digits = parts.back().substr(dot + 1).substr(0, 6);
    while (digits.size() < 6) digits += '0';
    fraction = std::stoll(digits);
  }
  std::int64_t total = whole * 1'000'000 + fraction;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto& p = parts[i];
    if (p.empty() || p.size() > 9 || p.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::int64_t unit = (parts.size() - 1 - i) == 1 ? 60'000'000LL : 3'600'000'000LL;
    if (__builtin_add_overflow(total, std::stoll(p) * unit, &total)) return outOfRange();
  }
  return negative ? -total : total;
}

std::optional<std::int64_t> acceptedVideoDuration(const std::string& probeJson) {
  // A probe's reply nests a few levels; anything deeper is not one, and is refused before it is parsed.
  if (platform::json::textTooDeep(probeJson)) return std::nullopt;
  nlohmann::json reply = nlohmann::json::parse(probeJson, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  auto streams = reply.find("streams");
  if (streams == reply.end() || !streams->is_array()) return std::nullopt;
  for (const auto& stream : *streams) {
    if (!stream.is_object() || stream.value("codec_type", "") != "video") continue;
    if (lowerCodecName(stream.value("codec_name", "")) != "h264") continue;
    auto format = reply.find("format");
    if (format == reply.end() || !format->is_object()) return std::nullopt;
    if (!acceptedContainer(format->value("format_name", ""))) return std::nullopt;
    auto duration = format->find("duration");
    if (duration == format->end() || !duration->is_string()) return std::nullopt;
    auto micros = parseProbeDuration(duration->get<std::string>());
    if (!micros || *micros < 0) return std::nullopt;
    return micros;
  }
  return std::nullopt;
}

FfmpegTools::FfmpegTools(platform::process::Program ffmpeg, platform::process::Program ffprobe,
                         std::chrono::milliseconds timeLimit)
    : ffmpeg_(std::move(ffmpeg)), ffprobe_(std::move(ffprobe)), timeLimit_(timeLimit) {}

std::optional<std::string> FfmpegTools::unavailableReason() const {
  if (!ffprobe_.available()) return "the program ffprobe is not installed";
  if (!ffmpeg_.available()) return "the program ffmpeg is not installed";
  return std::nullopt;
}

std::vector<std::string> FfmpegTools::probeArguments(const std::string& input) {
  // Only containers that hold their media themselves: a playlist, a concatenation list or any other format
  // that opens further files is never read.
  return {"-v", "quiet", "-format_whitelist", kAcceptedContainers, "-print_format", "json", "-show_format",
          "-show_streams", "-show_chapters", "file:" + input};
}

std::vector<std::string> FfmpegTools::thumbnailArguments(std::int64_t positionMicros, const std::string& input,
                                                         const std::string& output) {
  // Beyond the grab itself: no standard input to wait on, an older thumbnail of the digest replaced, only errors
  // printed, and the single frame written to the plain output name (not read as a numbered pattern).
  return {"-nostdin", "-y", "-v", "error", "-ss", formatDuration(positionMicros), "-i", "file:" + input,
          "-frames:v", "1", "-update", "1", "file:" + output};
}

namespace {

Future<std::optional<std::int64_t>> probe(platform::process::Program ffprobe, std::chrono::milliseconds limit,
                                          std::string path) {
  platform::logging::Logger log("AssetsPlatformInterfaceApp");
  if (!ffprobe.available()) {
    log.warning("Media information not available: ffprobe is not installed");
    co_return std::nullopt;
  }
  platform::process::RunOptions options;
  options.timeout = limit;
  std::optional<platform::process::ProcessResult> result;
  try {
    result = co_await ffprobe.run(FfmpegTools::probeArguments(path), options);
  } catch (const std::exception& e) {
    log.warning(std::string("Media information not available: ") + e.what());
    co_return std::nullopt;
  }
  if (!result->succeeded() || result->standardOutput.empty()) {
    log.warning("Media information not available");
    co_return std::nullopt;
  }
  co_return acceptedVideoDuration(result->standardOutput);
}

Future<std::optional<std::string>> grab(platform::process::Program ffmpeg, std::chrono::milliseconds limit,
                                        std::string output, std::int64_t position, std::string video) {
  platform::logging::Logger log("ThumbnailGeneratorApp");
  if (video.empty()) {
    log.warning("Either videoPath or videoBytes must be provided");
    co_return std::nullopt;
  }
  std::string temp;
  try {
    auto folder = std::filesystem::path(output).parent_path();
    std::filesystem::create_directories(folder);
    // Written under a fresh name and renamed in, so a half-written frame is never the thumbnail.
    std::string pattern = (folder / ".grab_XXXXXX.jpeg").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), 5);
    if (fd < 0) throw std::runtime_error("no temporary name for the frame");
    ::close(fd);
    temp = name.data();
    platform::process::RunOptions options;
    options.timeout = limit;
    auto result = co_await ffmpeg.run(FfmpegTools::thumbnailArguments(position, video, temp), options);
    std::error_code ec;
    if (!result.succeeded() || std::filesystem::file_size(temp, ec) == 0 || ec) {
      log.warning("Thumbnail not created by FFmpeg", result.standardError);
      ::unlink(temp.c_str());
      co_return std::nullopt;
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) throw std::runtime_error("rename of the frame failed");
    co_return output;
  } catch (const std::exception& e) {
    log.warning("Thumbnail not created", std::string(e.what()));
  }
  if (!temp.empty()) ::unlink(temp.c_str());
  co_return std::nullopt;
}

}  // namespace

Future<std::optional<std::int64_t>> FfmpegTools::validateVideo(std::string absolutePath) {
  return probe(ffprobe_, timeLimit_, std::move(absolutePath));
}

Future<std::optional<std::string>> FfmpegTools::generateThumbnail(std::string outputPath, std::int64_t positionMicros,
                                                                  std::string videoPath) {
  return grab(ffmpeg_, timeLimit_, std::move(outputPath), positionMicros, std::move(videoPath));
}

}  // namespace veltra::assets_manager
