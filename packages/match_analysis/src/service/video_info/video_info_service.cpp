#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "veltra/match_analysis/video_info.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/regex/regex.h"

namespace veltra::match_analysis {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<Microseconds> parseFfmpegDuration(const std::string& text) {
  static const platform::regex::Regex clock(R"(^(-)?(?:(\d+):)?(\d+):(\d+)(?:\.(\d+))?$)");
  static const platform::regex::Regex plain(R"(^(-)?(\d+)(?:\.(\d+))?(s|ms|us)?$)");
  auto fraction = [](const std::string& digits, std::int64_t unit) -> std::int64_t {
    // Digits of a fraction of `unit` microseconds, truncated.
    std::int64_t value = 0, scale = 1;
    for (char c : digits) {
      if (scale >= unit * 10) break;
      value = value * 10 + (c - '0');
      scale *= 10;
    }
    return static_cast<std::int64_t>(static_cast<long double>(value) * unit / scale);
  };
  // A text past 64 bits of microseconds is refused with its reason, never wrapped.
  auto outOfRange = [&]() -> std::optional<Microseconds> {
    platform::logging::Logger("VideoInfoService").warning("The duration \"" + text + "\" is outside 64 bits of microseconds");
    return std::nullopt;
  };
  try {
    if (auto m = clock.match(text)) {
      std::int64_t hours = m->matched(2) ? std::stoll(m->str(2)) : 0;
      std::int64_t minutes = std::stoll(m->str(3));
      std::int64_t seconds = std::stoll(m->str(4));
      if (seconds >= 60 || (m->matched(2) && minutes >= 60)) return std::nullopt;
      std::int64_t micros = 0;
      if (__builtin_mul_overflow(hours, std::int64_t{60}, &micros) || __builtin_add_overflow(micros, minutes, &micros) ||
          __builtin_mul_overflow(micros, std::int64_t{60}, &micros) || __builtin_add_overflow(micros, seconds, &micros) ||
          __builtin_mul_overflow(micros, std::int64_t{1'000'000}, &micros) ||
          (m->matched(5) && __builtin_add_overflow(micros, fraction(m->str(5), 1'000'000), &micros))) {
        return outOfRange();
      }
      return Microseconds(m->matched(1) ? -micros : micros);
    }
    if (auto m = plain.match(text)) {
      std::int64_t unit = 1'000'000;
      if (m->matched(4) && m->str(4) == "ms") unit = 1'000;
      if (m->matched(4) && m->str(4) == "us") unit = 1;
      std::int64_t whole = std::stoll(m->str(2));
      std::int64_t micros = 0;
      if (__builtin_mul_overflow(whole, unit, &micros) ||
          (m->matched(3) && __builtin_add_overflow(micros, fraction(m->str(3), unit), &micros))) {
        return outOfRange();
      }
      return Microseconds(m->matched(1) ? -micros : micros);
    }
  } catch (const std::out_of_range&) {
    return outOfRange();
  }
  return std::nullopt;
}

std::optional<double> parseExactFrameRate(const std::string& text) {
  try {
    double rate = 0;
    auto slash = text.find('/');
    if (slash != std::string::npos && text.find('/', slash + 1) == std::string::npos) {
      std::size_t used = 0;
      auto numerator = std::stoll(text.substr(0, slash), &used);
      if (used != slash) return std::nullopt;
      auto denominatorText = text.substr(slash + 1);
      auto denominator = std::stoll(denominatorText, &used);
      if (used != denominatorText.size()) return std::nullopt;
      rate = static_cast<double>(numerator) / static_cast<double>(denominator);
    } else {
      std::size_t used = 0;
      rate = std::stod(text, &used);
      if (used != text.size()) return std::nullopt;
    }
    if (!std::isfinite(rate)) return std::nullopt;
    return rate;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<VideoInfo> videoInfoFromReport(const json& report) {
  if (!report.is_object()) return std::nullopt;
  auto streams = report.find("streams");
  if (streams == report.end() || !streams->is_array()) return std::nullopt;
  const json* video = nullptr;
  for (const auto& s : *streams) {
    if (s.is_object() && s.value("codec_type", json()) == "video") {
      video = &s;
      break;
    }
  }
  if (!video) return std::nullopt;
  auto format = report.find("format");
  if (format == report.end() || !format->is_object()) return std::nullopt;
  auto width = video->find("width");
  auto height = video->find("height");
  auto rate = video->find("r_frame_rate");
  auto duration = format->find("duration");
  if (width == video->end() || height == video->end() || rate == video->end() || duration == format->end()) return std::nullopt;
  if (!width->is_number() || !height->is_number() || !rate->is_string() || !duration->is_string()) {
    throw std::invalid_argument("a value of the report has the wrong type");
  }
  auto parsedDuration = parseFfmpegDuration(duration->get<std::string>());
  if (!parsedDuration) throw std::invalid_argument("unreadable duration " + duration->get<std::string>());
  auto exact = parseExactFrameRate(rate->get<std::string>());
  if (!exact) throw std::invalid_argument("unreadable frame rate " + rate->get<std::string>());
  VideoInfo info;
  info.duration = *parsedDuration;
  info.width = static_cast<std::int64_t>(width->get<double>());
  info.height = static_cast<std::int64_t>(height->get<double>());
  info.exactFrameRate = *exact;
  info.frameRate = static_cast<std::int64_t>(std::round(*exact));
  return info;
}

std::string durationText(Microseconds d) {
  auto total = d.count();
  bool negative = total < 0;
  if (negative) total = -total;
  std::ostringstream out;
  out << (negative ? "-" : "") << total / 3'600'000'000 << ":" << std::setw(2) << std::setfill('0')
      << (total / 60'000'000) % 60 << ":" << std::setw(2) << (total / 1'000'000) % 60 << "." << std::setw(6)
      << total % 1'000'000;
  return out.str();
}

Future<std::optional<VideoInfo>> VideoInfoServiceImpl::getVideoInfo(std::string path) {
  std::optional<VideoInfo> info;
  std::optional<std::string> failure;
  try {
    // A path read as a path only, never as an option or another protocol.
    std::string target = "file:" + fs::absolute(path).string();
    platform::process::RunOptions options;
    options.timeout = timeLimit_;
    std::vector<std::string> arguments{"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
                                       "-show_chapters", target};
    auto probing = ffprobe_.run(arguments, options);
    auto result = co_await probing;
    if (result.succeeded() && !result.standardOutput.empty()) {
      json report = json::parse(result.standardOutput, nullptr, false);
      if (!report.is_discarded()) info = videoInfoFromReport(report);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    logger_.severe("Error getting video info for " + path, failure);
    co_return std::nullopt;
  }
  if (!info) {
    logger_.warning("Failed to get video information using ffprobe");
    co_return std::nullopt;
  }
  logger_.info("Video info: width: " + std::to_string(info->width) + " height: " + std::to_string(info->height) +
               " duration: " + durationText(info->duration) + " frameRate: " + std::to_string(info->frameRate));
  co_return info;
}

// ---- restart watcher ------------------------------------------------------------------------------------------------

Future<std::optional<Microseconds>> VideoPlayerController::currentPosition() {
  if (!player_->value().isInitialized) return Future<std::optional<Microseconds>>::value(std::nullopt);
  return Future<std::optional<Microseconds>>::value(player_->value().position);
}

std::shared_ptr<VideoMediaRestartWatcher> VideoMediaRestartWatcher::create(std::shared_ptr<MediaController> controller) {
  auto watcher = std::shared_ptr<VideoMediaRestartWatcher>(new VideoMediaRestartWatcher(std::move(controller)));
  watcher->mediaStopped_ = hasMediaStopped(*watcher->controller_);
  std::weak_ptr<VideoMediaRestartWatcher> weak = watcher;
  watcher->listener_ = watcher->controller_->addListener([weak] {
    auto w = weak.lock();
    if (w && hasMediaStopped(*w->controller_)) w->mediaStopped_ = true;
  });
  return watcher;
}

VideoMediaRestartWatcher::~VideoMediaRestartWatcher() { dispose(); }

bool VideoMediaRestartWatcher::hasMediaStopped(const MediaController& c) {
  return c.isInitialized() && (c.isCompleted() || c.position() >= c.duration());
}

void VideoMediaRestartWatcher::dispose() {
  cancel();
  if (listener_) {
    controller_->removeListener(*listener_);
    listener_.reset();
  }
}

Future<void> VideoMediaRestartWatcher::restore(Microseconds target, std::uint64_t generation) {
  auto keep = shared_from_this();
  auto& loop = platform::async::Loop::current();
  auto started = loop.now();
  bool restored = false;
  constexpr auto tolerance = std::chrono::milliseconds(500);
  while (loop.now() - started < std::chrono::seconds(2)) {
    co_await platform::async::delay(std::chrono::milliseconds(100));
    if (generation_ != generation) co_return;
    auto position = co_await controller_->currentPosition();
    if (!position) co_return;
    if (*position < target - tolerance) {
      logger_.info("The video restarted from " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*position).count()) +
                   "ms, seeking back to " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(target).count()) + "ms");
      co_await controller_->seekTo(target);
      restored = true;
    } else if (restored) {
      co_return;
    }
  }
}

Future<void> VideoMediaRestartWatcher::watch(Microseconds target) {
  auto keep = shared_from_this();
  std::uint64_t generation = ++generation_;
  mediaStopped_ = false;
  isRestoring_ = true;
  std::exception_ptr failure;
  try {
    co_await restore(target, generation);
  } catch (...) {
    failure = std::current_exception();
  }
  if (generation_ == generation) isRestoring_ = false;
  if (failure) std::rethrow_exception(failure);
}

Future<void> VideoMediaRestartWatcher::keepOn(std::shared_ptr<MediaController> controller, Microseconds target) {
  auto watcher = create(std::move(controller));
  std::exception_ptr failure;
  try {
    co_await watcher->watch(target);
  } catch (...) {
    failure = std::current_exception();
  }
  watcher->dispose();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace veltra::match_analysis
