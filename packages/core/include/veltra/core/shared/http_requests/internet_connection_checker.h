#pragma once
// Backend reachability: the main window polls "/r/v1/status" while somebody listens and publishes a status
// only when it changes. Secondary windows never poll.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/application_mode/connection_status.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::http {
class HttpClient;
}

namespace veltra::core {

class InternetConnectionChecker : public ConnectionStatusSource {
 public:
  // For one listener: the last published status, when there is one, then every change.
  platform::async::Stream<ConnectionStatus> connectivityStream() override = 0;
};

// The body of the status endpoint: {"status": text}.
struct BackendStatus {
  std::string status;
  // Throws when the value is not an object with a text "status".
  static BackendStatus fromJson(const nlohmann::json& json);
  ConnectionStatus toConnectionStatus() const;
};

class InternetConnectionCheckerImp : public InternetConnectionChecker,
                                     public std::enable_shared_from_this<InternetConnectionCheckerImp> {
 public:
  static constexpr auto kRequestTimeout = std::chrono::seconds(15);
  static constexpr auto kStartupTimeout = std::chrono::seconds(5);
  static constexpr const char* kStatusPath = "/r/v1/status";
  // After a check asked for because a connection failed found the backend gone, it is asked again at the event
  // stream's reconnection delay until it answers, so such a window notices its return as soon as one whose stream
  // reconnects; the regular polls go on beside.
  static constexpr auto kRecheckDelay = std::chrono::seconds(2);

  // "backend" of the configuration: "baseAPIUrl" and "connectivityCheckInterval" (seconds).
  using BackendConfig = std::function<nlohmann::json()>;

  // The start-up check (5 seconds at most); the window keeps its result and hands it to create().
  static platform::async::Future<ConnectionStatus> init(std::shared_ptr<platform::http::HttpClient> client,
                                                        BackendConfig backend);

  // polls: false in a secondary window, which neither polls nor has a start-up status.
  static std::shared_ptr<InternetConnectionCheckerImp> create(std::shared_ptr<platform::http::HttpClient> client,
                                                              BackendConfig backend, bool polls,
                                                              std::optional<ConnectionStatus> startupStatus);
  ~InternetConnectionCheckerImp() override;

  platform::async::Stream<ConnectionStatus> connectivityStream() override;
  // One check now, beside the polls (none in a window that does not poll, or before anybody listens).
  platform::async::Future<std::optional<ConnectionStatus>> checkNow() override;

  // One status request: every failure (no answer, time-out, error status, unexpected body) gives offline.
  static platform::async::Future<ConnectionStatus> requestStatus(std::shared_ptr<platform::http::HttpClient> client,
                                                                 std::string baseUrl, platform::async::Duration timeout);

  std::optional<ConnectionStatus> lastStatus() const { return last_; }
  bool isPolling() const { return timer_.isActive(); }
  bool isRechecking() const { return recheck_.isActive(); }

 private:
  InternetConnectionCheckerImp(std::shared_ptr<platform::http::HttpClient> client, BackendConfig backend, bool polls,
                               std::optional<ConnectionStatus> startupStatus);
  void startPolling();
  void stopPolling();
  platform::async::Future<void> check();
  static platform::async::Future<std::optional<ConnectionStatus>> checkAsked(
      std::weak_ptr<InternetConnectionCheckerImp> self);
  static platform::async::Future<std::optional<ConnectionStatus>> runCheck(
      std::weak_ptr<InternetConnectionCheckerImp> self);

  std::shared_ptr<platform::http::HttpClient> client_;
  BackendConfig backend_;
  bool polls_;
  std::optional<ConnectionStatus> last_;
  std::optional<platform::async::StreamController<ConnectionStatus>> statuses_;
  platform::async::Timer timer_;
  platform::async::Timer recheck_;
  std::uint64_t issued_ = 0;
  std::uint64_t applied_ = 0;
};

// The text form of a duration: hours:minutes:seconds.microseconds ("0:00:15.000000").
std::string durationText(platform::async::Duration d);

}  // namespace veltra::core
