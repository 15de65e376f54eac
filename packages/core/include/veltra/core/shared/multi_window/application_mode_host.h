#pragma once
// The main window's end of the application-mode messages between windows: it applies the requests that
// secondary windows forward, answers their question for the current snapshot, and relays every mode change to
// them as the wire name "appMode" with the JSON text of its snapshot at the moment of relaying.

#include <functional>
#include <memory>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {

class ApplicationModes;
class EventBroker;

class ApplicationModeHost : public std::enable_shared_from_this<ApplicationModeHost> {
 public:
  static constexpr const char* kRequestMethod = "requestApplicationMode";
  static constexpr const char* kSnapshotMethod = "requestApplicationModeSnapshot";
  static constexpr const char* kWireName = "appMode";

  // Hands a wire name and its JSON text to every secondary window.
  using Relay = std::function<void(const std::string& wireName, const std::string& payload)>;

  static std::shared_ptr<ApplicationModeHost> create(std::shared_ptr<ApplicationModes> modes,
                                                     std::shared_ptr<EventBroker> broker, Relay relay);
  ~ApplicationModeHost();

  // "requestApplicationMode": the request's JSON text. A text that is no request fails with
  // ApplicationModeFormatError (or the JSON reader's error) and changes nothing.
  platform::async::Future<void> applyRequest(std::string requestJson);
  // "requestApplicationModeSnapshot": the JSON text of the current snapshot.
  std::string snapshotReply() const;

 private:
  ApplicationModeHost(std::shared_ptr<ApplicationModes> modes, Relay relay);
  std::shared_ptr<ApplicationModes> modes_;
  Relay relay_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::core
