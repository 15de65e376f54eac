#include "multi_window/event_broker.h"

#include <nlohmann/json.hpp>

#include "multi_window/channel.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

using platform::async::Future;

namespace {

const platform::logging::Logger& brokerLogger() {
  static const platform::logging::Logger logger("MultiWindowEventBroker");
  return logger;
}

template <class E>
const E* as(const core::Event& e) {
  return dynamic_cast<const E*>(&e);
}

class ApplicationModeRelay final : public CrossWindowRelay {
 public:
  std::type_index eventType() const override { return typeid(core::ApplicationModeEvent); }
  const char* wireName() const override { return kWireAppMode; }
  // The main window decides the mode; a secondary window mirrors it.
  bool relayFromSecondary(const core::Event&) const override { return false; }
  // The window's snapshot at the moment of sending, not the event's own content.
  std::optional<std::string> encode(const core::Event&, const RelayContext& c) const override {
    auto modes = c.modes ? c.modes() : nullptr;
    if (!modes) return std::nullopt;
    return modes->snapshot().toJson().dump();
  }
  void apply(const std::string& payload, const RelayContext& c) const override {
    auto snapshot = core::ApplicationModeSnapshot::fromJson(nlohmann::json::parse(payload));
    if (auto modes = c.modes ? c.modes() : nullptr) modes->applyFromPeer(snapshot);
  }
  bool skipUnchanged() const override { return true; }
};

class DatabaseUpdateRelay final : public CrossWindowRelay {
 public:
  std::type_index eventType() const override { return typeid(core::DatabaseUpdateEvent); }
  const char* wireName() const override { return kWireDbUpdate; }
  bool relayFromSecondary(const core::Event&) const override { return false; }
  std::optional<std::string> encode(const core::Event&, const RelayContext&) const override { return std::string(); }
  void apply(const std::string&, const RelayContext& c) const override {
    c.peers->notify(std::make_shared<const core::DatabaseUpdateEvent>());
  }
};

class SyncAppEventRelay final : public CrossWindowRelay {
 public:
  std::type_index eventType() const override { return typeid(core::SyncAppEvent); }
  const char* wireName() const override { return kWireSync; }
  bool relayFromHost(const core::Event& e) const override { return as<core::SyncAppEvent>(e)->payload.has_value(); }
  // Synchronisation runs in the main window only.
  bool relayFromSecondary(const core::Event&) const override { return false; }
  std::optional<std::string> encode(const core::Event& e, const RelayContext&) const override {
    const auto& payload = as<core::SyncAppEvent>(e)->payload;
    if (!payload) return std::nullopt;
    return core::syncEventName(*payload);
  }
  // A name that is no sync state is dropped without a word.
  void apply(const std::string& payload, const RelayContext& c) const override {
    if (auto state = core::syncEventFromName(payload)) c.peers->notify(std::make_shared<const core::SyncAppEvent>(*state));
  }
};

class TableUpdateRelay final : public CrossWindowRelay {
 public:
  std::type_index eventType() const override { return typeid(persistence::TableUpdateEvent); }
  const char* wireName() const override { return kWireTableUpdate; }
  std::optional<std::string> encode(const core::Event& e, const RelayContext&) const override {
    const auto& payload = as<persistence::TableUpdateEvent>(e)->payload;
    if (!payload) return std::nullopt;
    return payload->toJson().dump();
  }
  void apply(const std::string& payload, const RelayContext& c) const override {
    auto data = persistence::TableUpdateEventData::fromJson(nlohmann::json::parse(payload));
    c.peers->notify(std::make_shared<const persistence::TableUpdateEvent>(std::move(data)));
  }
  std::chrono::milliseconds batchWindow() const override { return TableUpdateBatcher::kWindow; }
};

template <class Local, class Peer>
class SignalRelay final : public CrossWindowRelay {
 public:
  explicit SignalRelay(const char* wireName) : wireName_(wireName) {}
  std::type_index eventType() const override { return typeid(Local); }
  const char* wireName() const override { return wireName_; }
  std::optional<std::string> encode(const core::Event&, const RelayContext&) const override { return std::string(); }
  void apply(const std::string&, const RelayContext& c) const override { c.peers->notify(std::make_shared<const Peer>()); }

 private:
  const char* wireName_;
};

const ApplicationModeRelay kApplicationModeRelay;
const DatabaseUpdateRelay kDatabaseUpdateRelay;
const SyncAppEventRelay kSyncAppEventRelay;
const TableUpdateRelay kTableUpdateRelay;
const SignalRelay<core::UserLockedEvent, core::PeerLockedEvent> kUserLockedRelay(kWireLock);
class UserUnlockedRelay final : public CrossWindowRelay {
 public:
  std::type_index eventType() const override { return typeid(core::UserUnlockedEvent); }
  const char* wireName() const override { return kWireUnlock; }
  std::optional<std::string> encode(const core::Event&, const RelayContext&) const override { return std::string(); }
  void apply(const std::string&, const RelayContext& c) const override {
    if (c.fromHost) c.peers->notify(std::make_shared<const PeerUnlockedByHostEvent>());
    else c.peers->notify(std::make_shared<const core::PeerUnlockedEvent>());
  }
};
const UserUnlockedRelay kUserUnlockedRelay;

}  // namespace

void PeerEventNotifier::notify(core::EventPtr event) {
  raised_.push_back(event);
  broker_->notify(std::move(event));
}

bool PeerEventNotifier::claimEcho(const core::EventPtr& event) {
  auto it = std::find(raised_.begin(), raised_.end(), event);
  if (it == raised_.end()) return false;
  raised_.erase(it);
  return true;
}

const CrossWindowRelay* crossWindowRelayFor(BrokerEventKind kind) {
  switch (kind) {
    case BrokerEventKind::applicationModeEvent: return &kApplicationModeRelay;
    case BrokerEventKind::databaseUpdateEvent: return &kDatabaseUpdateRelay;
    case BrokerEventKind::syncAppEvent: return &kSyncAppEventRelay;
    case BrokerEventKind::tableUpdateEvent: return &kTableUpdateRelay;
    case BrokerEventKind::userLockedEvent: return &kUserLockedRelay;
    case BrokerEventKind::userUnlockedEvent: return &kUserUnlockedRelay;
    default: return nullptr;
  }
}

std::vector<const CrossWindowRelay*> defaultCrossWindowRelays() {
  std::vector<const CrossWindowRelay*> out;
  for (int k = 0; k <= static_cast<int>(BrokerEventKind::userUnlockedEvent); ++k) {
    if (auto* relay = crossWindowRelayFor(static_cast<BrokerEventKind>(k))) out.push_back(relay);
  }
  return out;
}

const CrossWindowRelay* relayForWireName(const std::string& wireName) {
  for (auto* relay : defaultCrossWindowRelays()) {
    if (wireName == relay->wireName()) return relay;
  }
  return nullptr;
}

void OutboundEnvelopeBatcher::add(const std::string& wireName, std::string payload, std::chrono::milliseconds batchWindow) {
  if (batchWindow.count() == 0) {
    ship_({wireName, {std::move(payload)}});
    return;
  }
  auto& bucket = buckets_[wireName];
  if (!bucket) {
    bucket = std::make_unique<TableUpdateBatcher>(
        [ship = ship_, wireName](std::vector<std::string> payloads) { ship({wireName, std::move(payloads)}); }, batchWindow);
  }
  bucket->add(std::move(payload));
}

void OutboundEnvelopeBatcher::flush(const std::string& wireName) {
  if (auto it = buckets_.find(wireName); it != buckets_.end()) it->second->flush();
}

MultiWindowEventBroker::MultiWindowEventBroker(std::shared_ptr<core::EventBroker> broker,
                                               std::shared_ptr<WindowControlChannel> channel, core::WindowRole role,
                                               RelayContext context)
    : broker_(std::move(broker)), channel_(std::move(channel)), role_(role), peers_(broker_), context_(std::move(context)) {
  context_.peers = &peers_;
}

std::shared_ptr<MultiWindowEventBroker> MultiWindowEventBroker::create(std::shared_ptr<core::EventBroker> broker,
                                                                       std::shared_ptr<WindowControlChannel> channel,
                                                                       core::WindowRole role, RelayContext context) {
  return std::shared_ptr<MultiWindowEventBroker>(
      new MultiWindowEventBroker(std::move(broker), std::move(channel), role, std::move(context)));
}

MultiWindowEventBroker::~MultiWindowEventBroker() {
  if (subscription_) {
    broker_->unsubscribe(kModule, kSubscriber);
    subscription_->cancel().ignore();
  }
}

void MultiWindowEventBroker::install() {
  std::weak_ptr<MultiWindowEventBroker> weak = weak_from_this();
  subscription_ = broker_->subscribe(kModule, kSubscriber, std::nullopt, false).listen([weak](core::EventPtr event) {
    if (auto self = weak.lock()) self->onLocalEvent(event);
  });
}

void MultiWindowEventBroker::onLocalEvent(const core::EventPtr& event) {
  try {
    if (peers_.claimEcho(event)) return;
    const auto* trait = dynamic_cast<const core::CrossWindowEvent*>(event.get());
    if (!trait) return;
    std::type_index type = event->type();
    const CrossWindowRelay* relay = nullptr;
    for (auto* r : relays_) {
      if (r->eventType() == type) {
        relay = r;
        break;
      }
    }
    if (!relay) return;
    bool crosses = role_ == core::WindowRole::host ? trait->shouldRelayFromHost() && relay->relayFromHost(*event)
                                                   : trait->shouldRelayFromSecondary() && relay->relayFromSecondary(*event);
    if (!crosses) return;
    auto payload = relay->encode(*event, context_);
    if (!payload) return;
    if (relay->skipUnchanged()) {
      auto last = lastSent_.find(relay->wireName());
      if (last != lastSent_.end() && last->second == *payload) return;
      lastSent_[relay->wireName()] = *payload;
    }
    if (!batcher_) {
      std::weak_ptr<MultiWindowEventBroker> weak = weak_from_this();
      batcher_ = std::make_unique<OutboundEnvelopeBatcher>([weak](BrokerEnvelope envelope) {
        if (auto self = weak.lock()) self->ship(std::move(envelope));
      });
    }
    batcher_->add(relay->wireName(), std::move(*payload), relay->batchWindow());
  } catch (const std::exception& e) {
    brokerLogger().warning("Failed to prepare a local event for peer windows", e.what());
  }
}

namespace {
Future<void> sendAfter(Future<void> previous, std::shared_ptr<WindowControlChannel> channel, BrokerEnvelope envelope) {
  co_await previous;
  const CrossWindowRelay* relay = relayForWireName(envelope.wireName);
  auto timeout = relay ? relay->deliveryTimeout() : WindowControlChannel::kDefaultTimeout;
  std::exception_ptr failure;
  try {
    co_await channel->broadcastToPeers(MultiWindowEventBroker::kMethod, encodeEnvelope(envelope), timeout);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    brokerLogger().warning("Failed to deliver \"" + envelope.wireName + "\" to peer windows", describeError(failure));
  }
}
}  // namespace

void MultiWindowEventBroker::ship(BrokerEnvelope envelope) { tail_ = sendAfter(tail_, channel_, std::move(envelope)); }

void MultiWindowEventBroker::handleIncoming(const Value& payload, bool fromHost) {
  const auto* text = payload.getIf<std::string>();
  auto envelope = text ? decodeEnvelope(*text) : std::nullopt;
  if (!envelope) {
    brokerLogger().warning("Dropped a malformed cross-window envelope");
    return;
  }
  const CrossWindowRelay* relay = nullptr;
  for (auto* r : relays_) {
    if (envelope->wireName == r->wireName()) relay = r;
  }
  if (!relay) {
    brokerLogger().warning("No relay for wire name \"" + envelope->wireName + "\"");
    return;
  }
  RelayContext context = context_;
  context.fromHost = fromHost;
  for (const auto& p : envelope->payloads) {
    try {
      relay->apply(p, context);
    } catch (const std::exception& e) {
      brokerLogger().warning("Failed to apply \"" + envelope->wireName + "\"", e.what());
    }
  }
}

}  // namespace veltra::app
