#pragma once
// The time source of animations, post-frame work and short view timers. On screen it is the widget's frame
// clock and GLib's timeouts; in tests a fake clock that moves only when told, frame by frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace veltra::platform::ui {

using TickId = std::uint64_t;
using TimeoutId = std::uint64_t;

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Microseconds on a monotonic scale.
  virtual std::int64_t nowUs() const = 0;
  // Called once per frame with the frame's time until it answers false or is removed.
  virtual TickId addTick(std::function<bool(std::int64_t nowUs)> tick) = 0;
  virtual void removeTick(TickId id) = 0;
  // Runs once after the next frame has been drawn.
  virtual void addPostFrameCallback(std::function<void()> callback) = 0;
  // Runs once after `ms` milliseconds.
  virtual TimeoutId addTimeout(int ms, std::function<void()> callback) = 0;
  virtual void removeTimeout(TimeoutId id) = 0;
};

// The frame clock of a widget; ticks and post-frame callbacks wait until it is shown. Holds a weak reference:
// calls after the widget is gone do nothing.
std::shared_ptr<FrameClock> widgetFrameClock(GtkWidget* widget);

// Frames of 16 ms; advance() runs each frame's ticks, then its post-frame callbacks, then the timeouts due.
class FakeFrameClock final : public FrameClock {
 public:
  static constexpr std::int64_t kFrameUs = 16000;

  std::int64_t nowUs() const override { return now_; }
  TickId addTick(std::function<bool(std::int64_t)> tick) override;
  void removeTick(TickId id) override;
  void addPostFrameCallback(std::function<void()> callback) override;
  TimeoutId addTimeout(int ms, std::function<void()> callback) override;
  void removeTimeout(TimeoutId id) override;

  // Moves time forward by `ms`, frame by frame (the last frame may be shorter).
  void advance(int ms);
  // One frame.
  void pump() { advance(static_cast<int>(kFrameUs / 1000)); }
  std::size_t activeTicks() const { return ticks_.size(); }
  std::size_t pendingTimeouts() const { return timeouts_.size(); }

 private:
  void frame(std::int64_t to);

  std::int64_t now_ = 0;
  std::uint64_t next_ = 1;
  std::map<TickId, std::function<bool(std::int64_t)>> ticks_;
  std::vector<std::function<void()>> postFrame_;
  std::map<TimeoutId, std::pair<std::int64_t, std::function<void()>>> timeouts_;
};

}  // namespace veltra::platform::ui
