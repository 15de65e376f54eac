#include "video_export/pipeline/ffmpeg_runner.h"

#include "veltra/platform/async/async.h"

namespace veltra::match_analysis::video_export {

namespace process = platform::process;

namespace {

}  // namespace

process::RunOptions FfmpegRunner::optionsFor() const {
  process::RunOptions options;
  // Standard error is read and dropped beyond what a failure report needs.
  options.outputLimit = 64 * 1024;
  options.errorLimit = 64 * 1024;
  options.cancellation = cancellation_;
  return options;
}

Future<std::optional<std::string>> FfmpegRunner::runToCompletion(std::vector<std::string> arguments,
                                                                   std::string outputPath) const {
  arguments.insert(arguments.begin(), "-nostdin");
  auto running = program_.run(std::move(arguments), optionsFor());
  process::ProcessResult result = co_await running;
  if (result.succeeded()) co_return outputPath;
  co_return std::nullopt;
}

PipedFfmpeg FfmpegRunner::runPiped(std::vector<std::string> arguments, std::string outputPath,
                                   std::function<void(std::optional<std::string>)> onExit,
                                   std::function<void(const std::string&)> onStatistics) const {
  auto options = optionsFor();
  options.pipedInput = true;
  // Room for two 1280 x 720 frames where the system allows it: the frame after is composited while the encoder
  // still reads this one.
  options.inputPipeBytes = 8 * 1024 * 1024;
  if (onStatistics) {
    options.onOutputLine = [onStatistics = std::move(onStatistics)](const std::string& line) {
      if (line.rfind("frame=", 0) == 0) onStatistics(line.substr(6));
    };
  }
  PipedFfmpeg piped{program_.start(std::move(arguments), std::move(options))};
  auto exited = [](Future<process::ProcessResult> result, std::string path,
                   std::function<void(std::optional<std::string>)> report) -> Future<void> {
    std::optional<std::string> outcome;
    try {
      if ((co_await result).succeeded()) outcome = path;
    } catch (...) {
      // Killed or never started: no file.
    }
    if (report) report(outcome);
  };
  platform::async::unawaited(exited(piped.process.result(), std::move(outputPath), std::move(onExit)));
  return piped;
}

}  // namespace veltra::match_analysis::video_export
