#pragma once
// Turns a player's sparse position reports into a position that moves at every frame of the display: an
// animation from 0 to 1 over the (speed-adjusted) duration, restarted from each report; a report a little behind
// the shown position (51 to 499 ms) stretches the animation instead, so the indicator never jumps back.
//
//   video::SmoothVideoProgress progress(ui::widgetFrameClock(bar.gobj()), video::progressSourceOf(player),
//       [&](std::chrono::milliseconds position, video::Microseconds duration) { bar.show(position, duration); });
//
// Any player fits through a ProgressSource: how to read its value and how to listen to its changes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "veltra/platform/ui/animation.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::platform::video {

struct SmoothProgressIndicatorValue {
  Microseconds position{0};
  Microseconds duration{0};
  bool isPlaying = false;
  double playbackSpeed = 1.0;
};

struct ProgressSource {
  std::function<SmoothProgressIndicatorValue()> read;
  std::function<std::uint64_t(std::function<void()>)> listen;
  std::function<void(std::uint64_t)> unlisten;
};

// The video player's value as a progress source; it does not keep the player alive.
ProgressSource progressSourceOf(const std::shared_ptr<VideoPlayer>& player);

class SmoothVideoProgress {
 public:
  // Called at every frame of the animation (and after every report) with the position to show.
  using Builder = std::function<void(std::chrono::milliseconds position, Microseconds duration)>;

  SmoothVideoProgress(std::shared_ptr<ui::FrameClock> clock, ProgressSource source, Builder builder);
  ~SmoothVideoProgress();
  SmoothVideoProgress(const SmoothVideoProgress&) = delete;
  SmoothVideoProgress& operator=(const SmoothVideoProgress&) = delete;

  // Follows another player; the shown position stays where it is until that player reports.
  void setSource(ProgressSource source);

  std::chrono::milliseconds position() const;
  Microseconds duration() const { return latest_.duration; }
  double fraction() const { return animation_->value(); }
  int animationDurationMs() const { return animation_->duration(); }
  bool isAnimating() const { return animation_->isAnimating(); }

 private:
  void onReport();
  void build();

  ProgressSource source_;
  Builder builder_;
  std::shared_ptr<ui::AnimationController> animation_;
  SmoothProgressIndicatorValue latest_;
  std::uint64_t sourceListener_ = 0;
};

}  // namespace veltra::platform::video
