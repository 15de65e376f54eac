#pragma once
// Watches the backend's keep-alive pings: a check every 15 s on the loop's clock; when more than 15 whole
// seconds have passed since the last ping (or since the start), the time-out callback runs. A stream that went
// silent is thus noticed 16 to 31 s after its last ping.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::logging {
class Logger;
}

namespace veltra::persistence {

inline constexpr auto kPingCheckPeriod = std::chrono::seconds(15);
inline constexpr long kPingTimeoutSeconds = 15;

class PingWatchdog {
 public:
  explicit PingWatchdog(std::function<void()> onTimeout, const platform::logging::Logger* logger = nullptr);
  ~PingWatchdog();
  PingWatchdog(const PingWatchdog&) = delete;
  PingWatchdog& operator=(const PingWatchdog&) = delete;

  void start();
  void ping();
  // The stream delivered something other than a ping: the wait for the next ping starts again, quietly.
  void streamAlive();
  void stop();
  void check();
  bool running() const { return timer_.isActive(); }
  std::optional<platform::async::TimePoint> lastPing() const { return lastPing_; }

 private:
  std::function<void()> onTimeout_;
  const platform::logging::Logger* logger_;
  platform::async::Timer timer_;
  std::optional<platform::async::TimePoint> lastPing_;
};

// The wait before a restart of the whole sync run: 2^attempts seconds, at most 5 s (1, 2, 4, 5, 5, ...). A restart
// whose cause is the same as the one before it (`sameCauseRepeats` in a row) waits 30 s, doubled at each repeat up
// to 15 min: a failure that comes back at once, such as an event this device cannot apply, would otherwise lock
// the window every few seconds for good.
platform::async::Duration restartBackoff(int restartAttempts, int sameCauseRepeats = 0);
inline constexpr auto kFirstRepeatedCauseBackoff = std::chrono::seconds(30);
inline constexpr auto kLongestRestartBackoff = std::chrono::minutes(15);

inline constexpr auto kReconnectDelay = std::chrono::seconds(2);
// How long the stream must run without a restart before the restart back-off starts from its first step again.
inline constexpr auto kHealthyStreamStretch = std::chrono::seconds(60);
inline constexpr int kFailuresBeforeRestart = 3;

}  // namespace veltra::persistence
