#pragma once
// A thread with its own queue. run(fn) runs fn there and completes the returned future on the calling loop.
// Destruction finishes the queued jobs, then joins. An idle worker watches its queue for a few microseconds
// before it sleeps: a caller that answers a reply with its next job (a statement after a statement) then finds
// it awake.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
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
  void loop();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<std::size_t> queued_{0};  // jobs_.size(), readable without the mutex
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veltra::platform::async
