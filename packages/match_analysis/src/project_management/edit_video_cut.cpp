#include "veltra/match_analysis/project_management/edit_video_cut.h"

#include <algorithm>
#include <cmath>

#include "veltra/platform/async/loop.h"

namespace veltra::match_analysis {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

Duration EditVideoCutRange::inBounds(Duration d, Duration videoDuration) {
  if (d < Duration(0)) return Duration(0);
  if (d > videoDuration) return videoDuration;
  return d;
}

EditVideoCutRange::EditVideoCutRange(Duration cutStart, Duration cutEnd, Duration videoDuration)
    : start(cutStart),
      end(cutEnd),
      windowStart(inBounds(cutStart - kMaxDisplacement, videoDuration)),
      windowEnd(inBounds(cutEnd + kMaxDisplacement, videoDuration)) {}

std::int64_t EditVideoCutRange::windowMillis() const {
  return duration_cast<milliseconds>(windowEnd - windowStart).count();
}

double EditVideoCutRange::xOf(Duration d, double width) const {
  const auto length = windowMillis();
  if (length == 0) return 0;
  return duration_cast<milliseconds>(d - windowStart).count() / double(length) * width;
}

std::optional<std::pair<Duration, Duration>> EditVideoCutRange::moved(bool rightHandle, double delta,
                                                                      double width) const {
  if (width <= 0 || windowMillis() == 0) return std::nullopt;
  double a = xOf(start, width), b = xOf(end, width);
  if (rightHandle) {
    b += delta;
  } else {
    a += delta;
  }
  auto at = [&](double x) {
    return windowStart + milliseconds(static_cast<std::int64_t>(std::llround(x / width * windowMillis())));
  };
  Duration in = at(a), out = at(b);
  if (out - in < kMinimumLength || in < windowStart || out > windowEnd) return std::nullopt;
  return std::pair{in, out};
}

EditVideoCutUpdateBatch::EditVideoCutUpdateBatch(std::function<void(Duration, Duration)> send)
    : send_(std::move(send)) {}

EditVideoCutUpdateBatch::~EditVideoCutUpdateBatch() {
  *alive_ = false;
  timer_.cancel();
}

void EditVideoCutUpdateBatch::changed(Duration start, Duration end) {
  start_ = start;
  end_ = end;
  auto& loop = platform::async::Loop::current();
  platform::async::Duration delay = kWindow;
  if (!pending_) {
    began_ = loop.clock().now();
    pending_ = true;
  } else {
    // The batch keeps its first change's time: the newest points go when it is due.
    timer_.cancel();
    delay = std::max(platform::async::Duration(0), kWindow - (loop.clock().now() - began_));
  }
  std::weak_ptr<bool> alive = alive_;
  timer_ = platform::async::Timer::run(delay, [this, alive] {
    if (auto a = alive.lock(); a && *a) fire();
  });
}

void EditVideoCutUpdateBatch::flush() {
  if (!pending_) return;
  timer_.cancel();
  fire();
}

void EditVideoCutUpdateBatch::cancel() {
  timer_.cancel();
  pending_ = false;
}

void EditVideoCutUpdateBatch::fire() {
  pending_ = false;
  if (send_) send_(start_, end_);
}

}  // namespace veltra::match_analysis
