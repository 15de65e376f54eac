#include "veltra/platform/async/worker.h"

#include <pthread.h>

#include <chrono>

namespace veltra::platform::async {

Worker::Worker(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([queue = queue_] { loop(queue); });
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

Worker::~Worker() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->signal.notify_all();
  if (!thread_.joinable()) return;
  // Joining from the worker's own thread would deadlock: the thread ends by itself once the queue is empty.
  if (std::this_thread::get_id() == thread_.get_id()) thread_.detach();
  else thread_.join();
}

void Worker::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
    queue_->queued.store(queue_->jobs.size(), std::memory_order_release);
  }
  queue_->signal.notify_one();
}

void Worker::loop(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    // Watched as the loop watches for replies before sleeping.
    auto queued = [&queue] { return queue->queued.load(std::memory_order_acquire) != 0; };
    if (!queued()) spinUntil(queued);
    {
      std::unique_lock lock(queue->mutex);
      queue->signal.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
      if (queue->jobs.empty()) return;
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
      queue->queued.store(queue->jobs.size(), std::memory_order_release);
    }
    job();
  }
}

}  // namespace veltra::platform::async
