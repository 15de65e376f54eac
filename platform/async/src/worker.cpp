#include "veltra/platform/async/worker.h"

#include <pthread.h>

#include <chrono>

namespace veltra::platform::async {

namespace {
// How long an idle worker watches its queue without giving up the processor: the next statement of a caller
// that answers each reply at once comes within it, and a yield on a busy machine can cost milliseconds.
constexpr auto kCloseWatch = std::chrono::microseconds(20);
}  // namespace

Worker::Worker(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([this] { loop(); });
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    queued_.store(jobs_.size(), std::memory_order_release);
  }
  signal_.notify_one();
}

void Worker::loop() {
  for (;;) {
    std::function<void()> job;
    // Watched as the loop watches for replies: closely at first, then with a yield at each look.
    auto since = std::chrono::steady_clock::now();
    auto queued = [this, since] {
      if (queued_.load(std::memory_order_acquire) != 0) return true;
      if (std::chrono::steady_clock::now() - since >= kCloseWatch) std::this_thread::yield();
      return queued_.load(std::memory_order_acquire) != 0;
    };
    if (!queued()) spinUntil(queued);
    {
      std::unique_lock lock(mutex_);
      signal_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_.store(jobs_.size(), std::memory_order_release);
    }
    job();
  }
}

}  // namespace veltra::platform::async
