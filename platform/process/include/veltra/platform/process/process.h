#pragma once
// Child programs, started with an argument vector and never through a shell.
//
//   process::Programs programs;                       // one per window's locator, made at registration
//   const process::Program& ffprobe = programs.get("ffprobe");   // looked up once; a missing one is logged
//   process::RunOptions options;
//   options.timeout = std::chrono::seconds(30);
//   process::ProcessResult r = co_await ffprobe.run({"-v", "quiet", "-print_format", "json", path}, options);
//   if (r.succeeded()) parse(r.standardOutput);
//
//   process::RunningProcess grab = ffmpeg.start({"-nostdin", "-y", ...});   // a handle that can stop it
//   grab.cancel();                                    // grab.result() then fails with ProcessCancelledError
//
// The child's standard input reads as empty (it never waits for an answer); its standard output and error are
// read on the process thread, so the loop is never blocked, kept up to a cap each (the rest is read and
// dropped, so the child never stalls on a full pipe) and handed back as valid UTF-8. The future completes on
// the loop that started the run. A time limit (real time, not the loop's clock) or a cancel kills the child
// and everything it started. Every argument reaches the program as given: a path from a user or a stored row is
// one argument, "file:" prefixed where the program reads URLs.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/platform/async/future.h"

namespace veltra::platform::process {

using async::Duration;
using async::Future;

struct ProcessResult {
  // The exit code; -1 when the child ended by a signal.
  int exitCode = -1;
  // The signal that ended the child, if one did.
  std::optional<int> signal;
  std::string standardOutput;
  std::string standardError;
  bool outputTruncated = false;
  bool errorTruncated = false;

  bool succeeded() const { return !signal && exitCode == 0; }
};

class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program was not found when it was looked up; every run of it is refused.
class ProgramNotFoundError : public ProcessError {
 public:
  using ProcessError::ProcessError;
};

// The program was found but could not be started.
class ProcessStartError : public ProcessError {
 public:
  using ProcessError::ProcessError;
};

// The child ran past its time limit and was killed; `partial` holds what it wrote until then.
class ProcessTimeoutError : public ProcessError {
 public:
  ProcessTimeoutError(std::string message, ProcessResult partial)
      : ProcessError(std::move(message)), partial(std::move(partial)) {}
  ProcessResult partial;
};

class ProcessCancelledError : public ProcessError {
 public:
  using ProcessError::ProcessError;
};

// Stops every run it was given to (and refuses later ones); any thread may cancel.
class Cancellation {
 public:
  Cancellation();
  void cancel();
  bool isCancelled() const;

  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

struct RunOptions {
  // Real time from the start; the child is killed when it runs longer.
  std::optional<Duration> timeout;
  // Bytes kept of each stream; what comes after is read and dropped.
  std::size_t outputLimit = 4 * 1024 * 1024;
  std::size_t errorLimit = 256 * 1024;
  // Keep standard output as the bytes written (frames, images) instead of making it valid UTF-8.
  bool binaryOutput = false;
  std::optional<std::string> workingDirectory;
  // Variables set (or, with no value, removed) in the child's environment, on top of ours.
  std::map<std::string, std::optional<std::string>> environment;
  std::optional<Cancellation> cancellation;
  // Each complete line (without its end) as it comes, on the loop that started the run, before the result;
  // for progress reports. A line longer than the stream's cap is cut there.
  std::function<void(const std::string&)> onOutputLine;
  std::function<void(const std::string&)> onErrorLine;
  // The child's standard input is a pipe the caller writes through the handle (writeInput, closeInput) instead of
  // reading as empty.
  bool pipedInput = false;
  // With a piped input, the pipe's capacity asked for, capped by the system's limit for any process
  // (/proc/sys/fs/pipe-max-size): a write then completes once the bytes are queued rather than once the child has
  // read all but the last 64 KiB. Zero keeps the system's default.
  std::size_t inputPipeBytes = 0;
};

class RunningProcess {
 public:
  RunningProcess() = default;
  // Completes with the result once the child ended and its output was read, or fails with a ProcessError.
  Future<ProcessResult> result() const { return result_; }
  // Kills the child; the result fails with ProcessCancelledError unless it had already ended.
  void cancel() const;
  // With a piped input: writes the bytes whole, in call order, on a thread of the run's own, and completes on the
  // calling loop once the pipe took them; fails with ProcessError when the child no longer reads (it ended, or it
  // never started) or the input was closed.
  Future<void> writeInput(std::shared_ptr<const std::string> bytes) const;
  // Ends the input after the writes before it, so the child reads its end; closing twice does nothing.
  Future<void> closeInput() const;

  struct Control;
  RunningProcess(Future<ProcessResult> result, std::shared_ptr<Control> control)
      : result_(std::move(result)), control_(std::move(control)) {}

 private:
  Future<ProcessResult> result_;
  std::shared_ptr<Control> control_;
};

class Program {
 public:
  friend class Programs;
  // A name is looked up on the search path; a name with a slash must be an absolute path to an executable.
  // Not found: logged now, and every run is refused with ProgramNotFoundError.
  static Program find(std::string name);

  const std::string& name() const { return name_; }
  // The absolute path, when found.
  const std::optional<std::string>& path() const { return path_; }
  bool available() const { return path_.has_value(); }

  // Starts the program with these arguments (the program itself is not one of them).
  RunningProcess start(std::vector<std::string> arguments, RunOptions options = {}) const;
  Future<ProcessResult> run(std::vector<std::string> arguments, RunOptions options = {}) const {
    return start(std::move(arguments), std::move(options)).result();
  }

 private:
  Program(std::string name, std::optional<std::string> path) : name_(std::move(name)), path_(std::move(path)) {}
  static Program locate(std::string name, const std::string& target);
  std::string name_;
  std::optional<std::string> path_;
};

// The programs a window uses, each looked up once. A configured path (a setting) takes the place of the search.
class Programs {
 public:
  explicit Programs(std::map<std::string, std::string> configured = {});
  const Program& get(const std::string& name);

 private:
  std::map<std::string, std::string> configured_;
  std::map<std::string, Program> found_;
};

// Valid UTF-8 from bytes: an invalid sequence becomes U+FFFD, and a sequence cut at the end is dropped.
std::string toValidUtf8(std::string_view bytes, bool cutAtEnd = false);

}  // namespace veltra::platform::process
