#pragma once
// One-shot and periodic timers on the current loop. Dropping the handle does not cancel the timer.

#include <functional>
#include <memory>

#include "veltra/platform/async/loop.h"

namespace veltra::platform::async {

class Timer {
 public:
  Timer() = default;

  static Timer run(Duration delay, std::function<void()> callback);
  static Timer periodic(Duration period, std::function<void(Timer&)> callback);

  void cancel();
  bool isActive() const;
  // How many times a periodic timer has fired (1 after the first tick).
  int tick() const;

 private:
  struct State;
  explicit Timer(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace veltra::platform::async
