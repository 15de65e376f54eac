#pragma once
// Repeats an asynchronous check on the loop's clock until it gives a result, fails, times out or is stopped.
// Ticks do not wait for one another: a check slower than the interval overlaps the next, and only the first
// outcome counts.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

struct PollingConfig {
  platform::async::Duration interval;
  platform::async::Duration timeout;
};

class PollingTimeoutException : public std::runtime_error {
 public:
  explicit PollingTimeoutException(std::string message)
      : std::runtime_error("PollingTimeoutException: " + message), message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The wait was ended by stop() before any outcome: whoever waits must not stay pending.
class PollingStoppedException : public std::runtime_error {
 public:
  PollingStoppedException() : std::runtime_error("PollingStoppedException: the wait was stopped") {}
};

template <class T>
class PollingService : public std::enable_shared_from_this<PollingService<T>> {
 public:
  using Check = std::function<platform::async::Future<std::optional<T>>()>;
  using Progress = std::function<void(platform::async::Duration elapsed)>;

  static std::shared_ptr<PollingService> create(PollingConfig config,
                                                platform::logging::LogHub& hub = platform::logging::LogHub::instance()) {
    return std::shared_ptr<PollingService>(new PollingService(config, hub));
  }

  // The first result that is not none, or the failure. One wait per service.
  platform::async::Future<T> poll(Check check, Progress onProgress) {
    auto self = this->shared_from_this();
    started_ = true;
    startTime_ = platform::async::Loop::current().now();
    auto first = checkStatus(check, onProgress);
    co_await first;
    if (!completer_.isCompleted()) {
      std::weak_ptr<PollingService> weak = self;
      timer_ = platform::async::Timer::periodic(config_.interval, [weak, check, onProgress](platform::async::Timer&) {
        if (auto s = weak.lock()) platform::async::unawaited(s->checkStatus(check, onProgress));
      });
    }
    co_return co_await completer_.future();
  }

  void stopTimer() { timer_.cancel(); }

  // Cancels the timer and ends a wait still running with PollingStoppedException.
  void stop() {
    timer_.cancel();
    finish(std::make_exception_ptr(PollingStoppedException()));
  }

  bool isRunning() const { return timer_.isActive(); }

 private:
  PollingService(PollingConfig config, platform::logging::LogHub& hub)
      : config_(config), logger_("PollingService", hub) {}

  static std::int64_t wholeSeconds(platform::async::Duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
  }

  platform::async::Future<void> checkStatus(Check check, Progress onProgress) {
    auto self = this->shared_from_this();
    if (completer_.isCompleted()) co_return;
    std::optional<T> result;
    std::exception_ptr failure;
    try {
      auto checking = check();
      result = co_await checking;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      timer_.cancel();
      finish(failure);
      co_return;
    }
    if (result) {
      timer_.cancel();
      if (!completer_.isCompleted()) completer_.complete(std::move(*result));
      co_return;
    }
    if (completer_.isCompleted()) co_return;
    auto elapsed = platform::async::Loop::current().now() - startTime_;
    if (elapsed >= config_.timeout) {
      timer_.cancel();
      auto minutes = std::chrono::duration_cast<std::chrono::minutes>(config_.timeout).count();
      finish(std::make_exception_ptr(
          PollingTimeoutException("Polling timeout after " + std::to_string(minutes) + " minutes")));
      co_return;
    }
    if (onProgress) onProgress(elapsed);
    logger_.info("Condition not met yet, waiting " + std::to_string(wholeSeconds(config_.interval)) +
                 "s before next check... (elapsed: " + std::to_string(wholeSeconds(elapsed)) + "s)");
  }

  void finish(std::exception_ptr error) {
    // Before poll() nobody waits: a failed outcome would only be reported as unhandled.
    if (started_ && !completer_.isCompleted()) completer_.completeError(std::move(error));
  }

  PollingConfig config_;
  platform::logging::Logger logger_;
  bool started_ = false;
  platform::async::TimePoint startTime_{};
  platform::async::Timer timer_;
  platform::async::Completer<T> completer_;
};

}  // namespace veltra::persistence
