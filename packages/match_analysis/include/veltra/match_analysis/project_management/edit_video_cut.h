#pragma once
// Editing a cut's in and out points: the window the two handles move in (a minute either side of the cut, within
// the video), where a time lies on the range bar, what a handle's drag makes of the points, and the batching that
// sends the newest points 500 ms after the first change of each batch.
//
//   EditVideoCutRange range(cut.start, cut.end, videoDuration);
//   if (auto moved = range.moved(/*rightHandle=*/true, dx, barWidth)) { range.start = moved->first; ... }
//   EditVideoCutUpdateBatch batch([&](Duration in, Duration out) { send(in, out); });
//   batch.changed(in, out);                                   // sends within 500 ms of the batch's first change

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/async/timer.h"

namespace veltra::match_analysis {

class EditVideoCutRange {
 public:
  static constexpr Duration kMaxDisplacement = std::chrono::seconds(60);
  static constexpr Duration kMinimumLength = std::chrono::milliseconds(500);

  EditVideoCutRange(Duration cutStart, Duration cutEnd, Duration videoDuration);

  // Within [0, the video's duration].
  static Duration inBounds(Duration d, Duration videoDuration);

  Duration start;
  Duration end;
  Duration windowStart;
  Duration windowEnd;

  std::int64_t windowMillis() const;
  // Where `d` lies on a bar `width` wide.
  double xOf(Duration d, double width) const;
  // The points after a handle moved by `delta` pixels on a bar `width` wide; none when the move would leave the
  // window or make the cut shorter than half a second.
  std::optional<std::pair<Duration, Duration>> moved(bool rightHandle, double delta, double width) const;
};

class EditVideoCutUpdateBatch {
 public:
  static constexpr std::chrono::milliseconds kWindow{500};
  explicit EditVideoCutUpdateBatch(std::function<void(Duration, Duration)> send);
  ~EditVideoCutUpdateBatch();

  void changed(Duration start, Duration end);
  // Sends a pending update at once.
  void flush();
  void cancel();
  bool pending() const { return pending_; }

 private:
  void fire();
  std::function<void(Duration, Duration)> send_;
  platform::async::Timer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool pending_ = false;
  platform::async::TimePoint began_{};
  Duration start_{0};
  Duration end_{0};
};

}  // namespace veltra::match_analysis
