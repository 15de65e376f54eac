#include "video_export/pipeline/segment_encoder/segment_encoder.h"

#include <filesystem>
#include <fstream>

#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"
#include "video_export/pipeline/video_frame_exporter.h"

namespace veltra::match_analysis::video_export {

namespace fs = std::filesystem;
using platform::async::Completer;

namespace {

platform::logging::Logger& encoderLog() {
  static platform::logging::Logger logger("SegmentEncoder");
  return logger;
}

platform::logging::Logger& concatLog() {
  static platform::logging::Logger logger("SegmentConcatenator");
  return logger;
}

}  // namespace

std::vector<std::string> rawVideoPipeEncodeCommand(const VideoEncoderConfiguration& configuration,
                                                   const std::string& outputPath, const EncodeTarget& target) {
  std::vector<std::string> args{"-f",          "rawvideo",
                                "-pixel_format", "rgba",
                                "-video_size", std::to_string(target.width) + "x" + std::to_string(target.height),
                                "-framerate",  std::to_string(target.framesPerSecond),
                                "-i",          "pipe:0",
                                "-y"};
  auto encode = configuration.encodeArgs(target);
  args.insert(args.end(), encode.begin(), encode.end());
  args.push_back(fileArgument(outputPath));
  return args;
}

std::vector<std::string> concatDemuxerCommand(const std::string& listFilePath, const std::string& outputPath) {
  return {"-y", "-f", "concat", "-safe", "0", "-i", fileArgument(listFilePath), "-c", "copy", fileArgument(outputPath)};
}

Future<void> FfmpegPipeSink::add(std::shared_ptr<const std::string> rgba) { return addOn(shared_from_this(), std::move(rgba)); }

Future<void> FfmpegPipeSink::addOn(std::shared_ptr<FfmpegPipeSink> self, std::shared_ptr<const std::string> rgba) {
  if (!rgba || rgba->empty()) {
    throw std::logic_error("Frame encode failed for frame " + std::to_string(self->framesWritten_));
  }
  if (self->ended_) throw FrameEncodingException(self->outputPath_, "the input was ended");
  std::string cause;
  try {
    auto writing = self->profiler_->measure(ExportStage::writeFrameToPipe, self->process_.write(std::move(rgba)));
    co_await writing;
  } catch (const std::exception& e) {
    cause = e.what();
  }
  if (!cause.empty()) {
    self->process_.stop();
    throw FrameEncodingException(self->outputPath_, cause);
  }
  self->framesWritten_ += 1;
}

Future<void> FfmpegPipeSink::close() { return closeOn(shared_from_this()); }

Future<void> FfmpegPipeSink::closeOn(std::shared_ptr<FfmpegPipeSink> self) {
  self->ended_ = true;
  try {
    auto ending = self->process_.closeInput();
    co_await ending;
  } catch (...) {
    // Ending an input that is gone already changes nothing.
  }
  auto outcome = co_await self->outcome_;
  if (!outcome) throw FrameEncodingException(self->outputPath_);
}

Future<void> FfmpegPipeSink::abort() {
  ended_ = true;
  process_.stop();
  return [](std::shared_ptr<FfmpegPipeSink> sink) -> Future<void> {
    try {
      auto ending = sink->process_.closeInput();
      co_await ending;
    } catch (...) {
    }
    // Gone before anyone cleans up after it: a killed encoder writes nothing more into the work folder.
    co_await sink->outcome_;
  }(shared_from_this());
}

std::shared_ptr<FfmpegPipeSink> SegmentEncoder::startRawVideoEncode(const VideoEncoderConfiguration& configuration,
                                                                    const std::string& outputPath,
                                                                    ExportProfiler* profiler,
                                                                    const EncodeTarget& target) const {
  // The first report wins.
  auto slot = std::make_shared<Completer<std::optional<std::string>>>();
  auto outcome = slot->future();
  auto process = runner_.runPiped(
      rawVideoPipeEncodeCommand(configuration, outputPath, target), outputPath,
      [slot](std::optional<std::string> file) {
        if (!slot->isCompleted()) slot->complete(std::move(file));
      },
      [](const std::string& frame) { encoderLog().fine("encoding frame " + frame); });
  return std::make_shared<FfmpegPipeSink>(std::move(process), std::move(outcome), profiler, outputPath);
}

std::string SegmentConcatenator::buildListFileContents(const std::vector<std::string>& partPaths) {
  std::string out;
  for (std::size_t i = 0; i < partPaths.size(); ++i) {
    const std::string& path = partPaths[i];
    if (path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) {
      throw std::invalid_argument("A part path holds a line break: it cannot be listed for joining");
    }
    std::string escaped;
    for (char c : path) {
      if (c == '\'') {
        escaped += "'\\''";
      } else {
        escaped += c;
      }
    }
    if (i > 0) out += "\n";
    out += "file '" + escaped + "'";
  }
  return out;
}

Future<std::string> SegmentConcatenator::concatenate(std::string outputPath, std::vector<std::string> partPaths,
                                                     std::string workDirectory) const {
  std::vector<std::string> listed;
  for (const auto& p : partPaths) listed.push_back(fileArgument(p));
  std::string contents = buildListFileContents(listed);
  fs::path listFile = fs::path(workDirectory) / "concat_list.txt";
  {
    std::ofstream out(listFile, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush()) throw std::runtime_error("Could not write the concat list in the work folder");
  }
  auto joining = runner_.runToCompletion(concatDemuxerCommand(listFile.string(), outputPath), outputPath);
  auto done = co_await joining;
  if (!done) throw SegmentConcatenationException(outputPath);
  concatLog().info("stitched " + std::to_string(partPaths.size()) + " parts -> " + outputPath);
  co_return outputPath;
}

}  // namespace veltra::match_analysis::video_export
