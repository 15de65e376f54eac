#include "annotate_video_cut/playback_controller/skippable_stop_watch.h"

#include "veltra/platform/async/loop.h"

namespace veltra::match_analysis::annotate {

std::int64_t SkippableStopWatch::nowMicros() {
  auto now = platform::async::Loop::current().now().time_since_epoch();
  return std::chrono::duration_cast<Microseconds>(now).count();
}

Microseconds SkippableStopWatch::elapsed() const {
  return Microseconds((running_ ? nowMicros() : stopInstant_) - startInstant_);
}

void SkippableStopWatch::start() {
  if (running_) return;
  auto now = nowMicros();
  startInstant_ += now - stopInstant_;
  running_ = true;
}

void SkippableStopWatch::stop() {
  if (!running_) return;
  stopInstant_ = nowMicros();
  running_ = false;
}

void SkippableStopWatch::setElapsed(Microseconds d) {
  if (running_) {
    startInstant_ = nowMicros() - d.count();
  } else {
    stopInstant_ = startInstant_ + d.count();
  }
}

}  // namespace veltra::match_analysis::annotate
