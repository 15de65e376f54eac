#pragma once
// The idle lock's timers and the login screen's view of the backend's reachability.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "veltra/core/shared/application_mode/connection_status.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class ConnectionStatusSource;
}

namespace veltra::authentication_controller {

// One watched area: calls onIdle once after `timeout` without input; input restarts the time. A timer belongs to
// the window (loop) it was made in; input in another window reaches it through that window's activity ping.
class IdleTimer {
 public:
  IdleTimer(std::chrono::milliseconds timeout, std::function<void()> onIdle);
  ~IdleTimer();
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // Local input: tells the other windows first (through the hook, when one is installed), then restarts.
  void handleUserInteraction();
  void reset();
  // Takes effect at the next restart; a running timer keeps the length it started with.
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  std::chrono::milliseconds timeout() const { return timeout_; }
  bool running() const { return timer_.isActive(); }

  // Restarts every live timer of the current window, without telling anyone (so that a ping from another window
  // is not echoed).
  static void resetActiveTimers();
  // The shell's activity ping of the current window, called on local input there.
  static void setActivityPing(std::function<void()> ping);

 private:
  std::chrono::milliseconds timeout_;
  std::function<void()> onIdle_;
  platform::async::Timer timer_;
  platform::async::LoopRef loop_;
};

struct ConnectivityState {
  core::ConnectionStatus status = core::ConnectionStatus::offline;
  friend bool operator==(const ConnectivityState&, const ConnectivityState&) = default;
};

struct ConnectivityEvent {
  virtual ~ConnectivityEvent() = default;
};

class ConnectivityBloc : public platform::bloc::Bloc<ConnectivityEvent, ConnectivityState> {
 public:
  explicit ConnectivityBloc(std::shared_ptr<core::ConnectionStatusSource> checker);
  ~ConnectivityBloc() override;
  platform::async::Future<void> close() override;

 private:
  platform::logging::Logger logger_{"Connectivity Bloc"};
  std::shared_ptr<core::ConnectionStatusSource> checker_;
  std::optional<platform::async::StreamSubscription> subscription_;
};

}  // namespace veltra::authentication_controller
