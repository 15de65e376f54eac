#pragma once
// For tests that turn loops by hand until something holds: what to do between rounds. After a round in which
// nothing ran, a few yields for a reply that is nearly there, then sleeps of a millisecond, so that a long wait
// leaves the core to the threads that do the awaited work (and to the test program beside it) instead of spinning.

#include <chrono>
#include <thread>

namespace veltra::platform::async::testing {

class IdlePause {
 public:
  // `ran`: whether the round ran anything.
  void after(bool ran) {
    idle_ = ran ? 0 : idle_ + 1;
    if (idle_ == 0) return;
    if (idle_ <= kYields) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  static constexpr int kYields = 8;
  int idle_ = 0;
};

}  // namespace veltra::platform::async::testing
