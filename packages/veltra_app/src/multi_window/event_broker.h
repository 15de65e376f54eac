#pragma once
// The cross-window event broker: the chosen broker events of this window go to every other window as short text
// payloads, gathered per wire name ("tableUpdate" for 32 ms or 500 payloads), one "brokerEvent" call per
// envelope, envelopes strictly one after another; what comes in is raised on the local broker marked as a
// peer's, so it is never sent back.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "multi_window/wire.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/messaging/value.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::app {

class WindowControlChannel;

enum class BrokerEventKind {
  applicationModeEvent,
  databaseUpdateEvent,
  keyboardShortcutEvent,
  loggedInEvent,
  loggedOutEvent,
  navBarEvent,
  peerLockedEvent,
  peerLogoutRequestedEvent,
  peerUnlockedEvent,
  pinCodeUpdatedEvent,
  syncAppEvent,
  tableUpdateEvent,
  userLockedEvent,
  userLoggedOutEvent,
  userUnlockedEvent,
};

// The events raised here for peer windows and not yet seen back from the local broker, by identity.
class PeerEventNotifier {
 public:
  explicit PeerEventNotifier(std::shared_ptr<core::EventBroker> broker) : broker_(std::move(broker)) {}
  void notify(core::EventPtr event);
  // Whether the event was raised for a peer (and forgets it).
  bool claimEcho(const core::EventPtr& event);
  std::size_t pending() const { return raised_.size(); }

 private:
  std::shared_ptr<core::EventBroker> broker_;
  std::vector<core::EventPtr> raised_;
};

// An unlock that the main window relayed: the only unlock a secondary window takes from a peer.
class PeerUnlockedByHostEvent : public core::PeerUnlockedEvent {};

// What a relay reaches in its window.
struct RelayContext {
  PeerEventNotifier* peers = nullptr;
  // While an envelope is applied: whether it came from the main window.
  bool fromHost = false;
  // The window's application-mode service, or null.
  std::function<std::shared_ptr<core::ApplicationModes>()> modes;
};

class CrossWindowRelay {
 public:
  virtual ~CrossWindowRelay() = default;
  virtual std::type_index eventType() const = 0;
  virtual const char* wireName() const = 0;
  // Whether an event of this type raised in the host (or in a secondary window) crosses.
  virtual bool relayFromHost(const core::Event&) const { return true; }
  virtual bool relayFromSecondary(const core::Event&) const { return true; }
  // None: the event is not sent.
  virtual std::optional<std::string> encode(const core::Event& event, const RelayContext& context) const = 0;
  virtual void apply(const std::string& payload, const RelayContext& context) const = 0;
  virtual std::chrono::milliseconds batchWindow() const { return std::chrono::milliseconds(0); }
  std::chrono::milliseconds deliveryTimeout() const { return app::deliveryTimeout(wireName()); }
  virtual bool skipUnchanged() const { return false; }
};

// The relay of a kind, or null for the kinds that stay in their window.
const CrossWindowRelay* crossWindowRelayFor(BrokerEventKind kind);
// Every relay, in the order of the kinds.
std::vector<const CrossWindowRelay*> defaultCrossWindowRelays();
const CrossWindowRelay* relayForWireName(const std::string& wireName);

// Payloads gathered per wire name; a window of zero ships at once.
class OutboundEnvelopeBatcher {
 public:
  static constexpr std::size_t kFlushThreshold = TableUpdateBatcher::kMaxPayloads;
  using Ship = std::function<void(BrokerEnvelope)>;
  explicit OutboundEnvelopeBatcher(Ship ship) : ship_(std::move(ship)) {}

  void add(const std::string& wireName, std::string payload, std::chrono::milliseconds batchWindow);
  void flush(const std::string& wireName);

 private:
  Ship ship_;
  std::map<std::string, std::unique_ptr<TableUpdateBatcher>> buckets_;
};

class MultiWindowEventBroker : public std::enable_shared_from_this<MultiWindowEventBroker> {
 public:
  static constexpr const char* kModule = "Veltra";
  static constexpr const char* kSubscriber = "MultiWindowEventBroker";
  static constexpr const char* kMethod = "brokerEvent";

  // The role is the window's at creation.
  static std::shared_ptr<MultiWindowEventBroker> create(std::shared_ptr<core::EventBroker> broker,
                                                        std::shared_ptr<WindowControlChannel> channel,
                                                        core::WindowRole role, RelayContext context = {});
  ~MultiWindowEventBroker();

  // Sees every event the local broker delivers, from now on.
  void install();
  // A "brokerEvent" call's payload from another window; `fromHost` when the transport says the host sent it.
  void handleIncoming(const platform::messaging::Value& payload, bool fromHost = false);
  PeerEventNotifier& peers() { return peers_; }
  // Completes when every envelope queued so far has been delivered (or given up).
  platform::async::Future<void> idle() const { return tail_; }

 private:
  MultiWindowEventBroker(std::shared_ptr<core::EventBroker> broker, std::shared_ptr<WindowControlChannel> channel,
                         core::WindowRole role, RelayContext context);
  void onLocalEvent(const core::EventPtr& event);
  void ship(BrokerEnvelope envelope);

  std::shared_ptr<core::EventBroker> broker_;
  std::shared_ptr<WindowControlChannel> channel_;
  core::WindowRole role_;
  PeerEventNotifier peers_;
  RelayContext context_;
  std::vector<const CrossWindowRelay*> relays_ = defaultCrossWindowRelays();
  std::unique_ptr<OutboundEnvelopeBatcher> batcher_;
  platform::async::Future<void> tail_ = platform::async::Future<void>::value();
  std::map<std::string, std::string> lastSent_;
  std::optional<platform::async::StreamSubscription> subscription_;
};

}  // namespace veltra::app
