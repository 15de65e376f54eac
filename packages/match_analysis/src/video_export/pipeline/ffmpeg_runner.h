#pragma once
// The export's way of running ffmpeg: an argument vector on platform/process, never a shell. A run to completion
// reads nothing from standard input and yields its output file on exit code 0; a piped run keeps standard input
// open for whole raw frames, reports its exit and its statistics lines, and can be stopped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/process/process.h"

namespace veltra::match_analysis::video_export {

using platform::async::Future;

// A path handed to ffmpeg as a file whatever it looks like ("-x.mp4", "concat:a|b" or "pipe:0" stay names).
inline std::string fileArgument(const std::string& path) { return "file:" + path; }

// A started piped run.
struct PipedFfmpeg {
  platform::process::RunningProcess process;
  // Whole frames, in order; fails once the program no longer reads.
  Future<void> write(std::shared_ptr<const std::string> bytes) const { return process.writeInput(std::move(bytes)); }
  Future<void> closeInput() const { return process.closeInput(); }
  // Kills the program (and what it started).
  void stop() const { process.cancel(); }
};

class FfmpegRunner {
 public:
  // Looks the program up once; a missing one makes every run fail with ProgramNotFoundError.
  FfmpegRunner() : FfmpegRunner(platform::process::Program::find("ffmpeg")) {}
  explicit FfmpegRunner(platform::process::Program program) : program_(std::move(program)) {}

  const platform::process::Program& program() const { return program_; }
  // Every run started through the copy stops when the cancellation is cancelled (the export window going).
  FfmpegRunner withCancellation(platform::process::Cancellation cancellation) const {
    FfmpegRunner copy = *this;
    copy.cancellation_ = std::move(cancellation);
    return copy;
  }

  // The output file when the program exits with code 0, nothing otherwise; a program that cannot start fails.
  Future<std::optional<std::string>> runToCompletion(std::vector<std::string> arguments, std::string outputPath) const;

  // Standard input is the pipe ("pipe:0" in the arguments); `onExit` gets the output file on exit code 0 and
  // nothing on any other end, once, on the loop; `onStatistics` the value of every "frame=" line written on
  // standard output.
  PipedFfmpeg runPiped(std::vector<std::string> arguments, std::string outputPath,
                       std::function<void(std::optional<std::string>)> onExit,
                       std::function<void(const std::string&)> onStatistics = {}) const;

 private:
  platform::process::RunOptions optionsFor() const;

  platform::process::Program program_;
  std::optional<platform::process::Cancellation> cancellation_;
};

}  // namespace veltra::match_analysis::video_export
