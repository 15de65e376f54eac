#pragma once
// The playback clock: a stopwatch whose reading can be set. It reads the loop's monotonic clock, so a change of the
// wall-clock time cannot make playback jump, and a fake clock drives it in tests.

#include <chrono>
#include <cstdint>

namespace veltra::match_analysis::annotate {

using Microseconds = std::chrono::microseconds;

class SkippableStopWatch {
 public:
  Microseconds elapsed() const;
  bool isRunning() const { return running_; }
  void start();
  void stop();
  // The reading becomes `d`, running or not; a negative reading is kept as given.
  void setElapsed(Microseconds d);

 private:
  static std::int64_t nowMicros();

  std::int64_t startInstant_ = 0;
  std::int64_t stopInstant_ = 0;
  bool running_ = false;
};

}  // namespace veltra::match_analysis::annotate
