#pragma once
// A thread with its own queue. run(fn) runs fn there and completes the returned future on the calling loop.
// Destruction finishes the queued jobs, then joins; a worker released by one of its own jobs (the last owner
// dropped on its thread) lets its thread finish the queue on its own instead. An idle worker watches its queue for a few microseconds
// before it sleeps: a caller that answers a reply with its next job (a statement after a statement) then finds
// it awake.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "veltra/platform/async/future.h"

namespace veltra::platform::async {

class Worker {
 public:
  explicit Worker(std::string name = "worker");
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a job with no result and no loop; used by workers that report through their own channels.
  void post(std::function<void()> job);

  template <class F>
  auto run(F fn) -> Future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Completer<R> done;
    Future<R> result = done.future();
    LoopRef loop = Loop::current().ref();
    loop.expectPost();
    post([fn = std::move(fn), done = std::move(done), loop]() mutable {
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
        loop.postExpected([done = std::move(done), error]() mutable {
          if (error) done.completeError(error); else done.complete();
        });
      } else {
        std::optional<R> value;
        try {
          value.emplace(fn());
        } catch (...) {
          error = std::current_exception();
        }
        loop.postExpected([done = std::move(done), error, value = std::move(value)]() mutable {
          if (error) done.completeError(error); else done.complete(std::move(*value));
        });
      }
    });
    return result;
  }

  const std::string& name() const { return name_; }
  bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Shared with the thread, so that the thread can outlive a worker destroyed by one of its own jobs.
  struct Queue {
    std::mutex mutex;
    bool stopping = false;
    std::deque<std::function<void()>> jobs;
    std::condition_variable signal;
    // jobs.size(), readable without the mutex. Alone on its line: the idle worker watches it, and a post writes
    // it once.
    alignas(64) std::atomic<std::size_t> queued{0};
    char queuedLine[64 - sizeof(std::atomic<std::size_t>)] = {};
  };
  static void loop(const std::shared_ptr<Queue>& queue);

  std::string name_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  std::thread thread_;
};

}  // namespace veltra::platform::async
