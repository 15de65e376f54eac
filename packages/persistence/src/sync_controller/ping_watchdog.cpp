#include "veltra/persistence/sync_controller/ping_watchdog.h"

#include <algorithm>
#include <string>

#include "veltra/persistence/sync_controller/send_session.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

using platform::async::Loop;

PingWatchdog::PingWatchdog(std::function<void()> onTimeout, const platform::logging::Logger* logger)
    : onTimeout_(std::move(onTimeout)), logger_(logger) {}

PingWatchdog::~PingWatchdog() { timer_.cancel(); }

void PingWatchdog::start() {
  timer_.cancel();
  lastPing_ = Loop::current().now();
  timer_ = platform::async::Timer::periodic(kPingCheckPeriod, [this](platform::async::Timer&) { check(); });
  if (logger_) logger_->info("Ping monitoring started with periodic checks every 15s");
}

void PingWatchdog::ping() {
  lastPing_ = Loop::current().now();
  if (logger_ && logger_->isLoggable(platform::logging::Level::FINE)) {
    auto since = std::chrono::duration_cast<std::chrono::microseconds>(lastPing_->time_since_epoch()).count();
    logger_->fine("Ping event received at " + std::to_string(since));
  }
}

void PingWatchdog::streamAlive() {
  if (lastPing_) lastPing_ = Loop::current().now();
}

void PingWatchdog::stop() {
  bool wasRunning = timer_.isActive() || lastPing_.has_value();
  timer_.cancel();
  lastPing_.reset();
  if (logger_ && wasRunning) logger_->info("Ping monitoring stopped");
}

void PingWatchdog::check() {
  if (!lastPing_) return;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Loop::current().now() - *lastPing_).count();
  long seconds = static_cast<long>(micros / 1000000);
  if (seconds > kPingTimeoutSeconds) {
    if (logger_) logger_->warning("Ping timeout detected. Last ping received " + std::to_string(seconds) + "s ago");
    if (onTimeout_) onTimeout_();
  }
}

platform::async::Duration restartBackoff(int restartAttempts, int sameCauseRepeats) {
  if (sameCauseRepeats > 0) {
    platform::async::Duration wait = kFirstRepeatedCauseBackoff;
    for (int i = 1; i < sameCauseRepeats && wait < kLongestRestartBackoff; ++i) wait *= 2;
    return std::min<platform::async::Duration>(wait, kLongestRestartBackoff);
  }
  if (restartAttempts < 0) restartAttempts = 0;
  long seconds = restartAttempts >= 3 ? 5 : (1L << restartAttempts);
  return std::chrono::seconds(seconds > 5 ? 5 : seconds);
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const platform::http::HttpException& e) {
    return e.kind() == platform::http::HttpErrorKind::cancel;
  } catch (...) {
    return false;
  }
}

}  // namespace veltra::persistence
