#include "video_export/pipeline/video_frame_exporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

namespace fs = std::filesystem;

namespace {

platform::logging::Logger& extractorLog() {
  static platform::logging::Logger logger("VideoFrameExporter");
  return logger;
}

// The image muxer reads "%" in its output name as a frame number: a literal one in a folder is doubled.
std::string patternOf(const std::string& directory) {
  std::string escaped;
  for (char c : directory) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return (fs::path(escaped) / "frame_%06d.raw").string();
}

class Batches final : public RawFrameBatches, public std::enable_shared_from_this<Batches> {
 public:
  FfmpegRunner runner;
  FreeSpaceQuery freeSpace;
  Microseconds start{0}, end{0};
  std::int64_t fps = 0, width = 0, height = 0, budget = 0;
  std::string videoPath, directory;
  bool started = false;
  bool cancelled = false;
  Microseconds batchStart{0};
  std::int64_t index = 0;
  Microseconds span{0};

  void cancel() override { cancelled = true; }

  Future<std::optional<RawFrameBatch>> next() override { return nextOf(shared_from_this()); }

  static Future<std::optional<RawFrameBatch>> nextOf(std::shared_ptr<Batches> self) {
    if (!self->started) {
      self->started = true;
      self->ensureDiskSpace(self->budget, self->directory);
      std::int64_t frameBytes = std::max<std::int64_t>(1, self->width * self->height * 4);
      std::int64_t perBatch = std::max<std::int64_t>(1, self->budget / frameBytes);
      self->span = Microseconds(std::llround(static_cast<double>(perBatch) / static_cast<double>(self->fps) * 1e6));
      self->batchStart = self->start;
    }
    if (self->cancelled || self->batchStart >= self->end) co_return std::nullopt;
    Microseconds batchEnd = std::min(self->batchStart + self->span, self->end);
    char name[32];
    std::snprintf(name, sizeof name, "batch_%04lld", static_cast<long long>(self->index));
    fs::path batchDir = fs::path(self->directory) / name;
    fs::create_directories(batchDir);
    auto frames = co_await extractRange(self, self->batchStart, batchEnd, batchDir.string());
    extractorLog().info("batch " + std::to_string(self->index) + ": " + std::to_string(frames.size()) + " frames [" +
                        durationText(self->batchStart) + ".." + durationText(batchEnd) + "]");
    RawFrameBatch batch{batchDir.string(), std::move(frames), self->width, self->height};
    self->batchStart = batchEnd;
    self->index += 1;
    co_return batch;
  }

  // One batch: ffmpeg to completion, then the frame files it wrote.
  static Future<std::vector<std::string>> extractRange(std::shared_ptr<Batches> self, Microseconds from, Microseconds to,
                                                       std::string batchDir) {
    RawRgbaExtractionCommand command{self->videoPath, from, to, self->fps, self->width, self->height,
                                     patternOf(batchDir)};
    auto extracting = self->runner.runToCompletion(command.toCli(), batchDir);
    auto done = co_await extracting;
    if (!done) throw FrameExtractionException(self->videoPath);
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(batchDir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".raw") frames.push_back(entry.path().string());
    }
    // By frame number: past frame_999999 the text order would no longer be the frame order.
    std::sort(frames.begin(), frames.end(), [](const std::string& x, const std::string& y) {
      auto number = [](const std::string& path) {
        std::string stem = fs::path(path).stem().string();
        auto digits = stem.find_first_of("0123456789");
        return digits == std::string::npos ? 0ULL : std::strtoull(stem.c_str() + digits, nullptr, 10);
      };
      auto nx = number(x), ny = number(y);
      return nx != ny ? nx < ny : x < y;
    });
    co_return frames;
  }

  // The free space is measured where the batches go, in every window: a batch is up to the whole byte budget, so
  // a disk without room is told before the first extraction rather than by a failing ffmpeg half-way.
  void ensureDiskSpace(std::int64_t required, const std::string& folder) const {
    if (!freeSpace) return;
    auto free = freeSpace(folder);
    if (free && *free < required) throw InsufficientDiskSpaceException(required, *free);
  }
};

}  // namespace

std::string secondsText(Microseconds d) {
  long long us = d.count();
  bool negative = us < 0;
  if (negative) us = -us;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%lld.%06lld", negative ? "-" : "", us / 1000000, us % 1000000);
  return buffer;
}

std::string durationText(Microseconds d) {
  long long us = std::llabs(d.count());
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld.%06lld", d.count() < 0 ? "-" : "", us / 3600000000LL,
                (us / 60000000LL) % 60, (us / 1000000LL) % 60, us % 1000000LL);
  return buffer;
}

std::vector<std::string> RawRgbaExtractionCommand::toCli() const {
  return {"-ss",
          secondsText(start),
          "-i",
          fileArgument(videoPath),
          "-t",
          secondsText(end - start),
          "-vf",
          "fps=" + std::to_string(framesPerSecond) + ",scale=" + std::to_string(width) + ":" + std::to_string(height),
          "-pix_fmt",
          "rgba",
          "-vcodec",
          "rawvideo",
          "-f",
          "image2",
          fileArgument(outputPattern)};
}

std::shared_ptr<RawFrameBatches> VideoFrameExporter::exportBatches(Microseconds start, Microseconds end,
                                                                   std::int64_t framesPerSecond, std::int64_t width,
                                                                   std::int64_t height, std::int64_t byteBudget,
                                                                   std::string videoPath, std::string directory) const {
  auto b = std::make_shared<Batches>();
  b->runner = runner_;
  b->freeSpace = freeSpace_;
  b->start = start;
  b->end = end;
  b->fps = std::max<std::int64_t>(1, framesPerSecond);
  b->width = width;
  b->height = height;
  b->budget = byteBudget;
  b->videoPath = std::move(videoPath);
  b->directory = std::move(directory);
  return b;
}

}  // namespace veltra::match_analysis::video_export
