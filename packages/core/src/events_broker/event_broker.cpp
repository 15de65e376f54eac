#include "veltra/core/events_broker/event_broker.h"

#include <algorithm>
#include <array>
#include <cxxabi.h>

#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::core {
namespace {

namespace async = platform::async;

constexpr std::array<const char*, 11> kSyncEventNames = {
    "lock",  "unlock", "needsUpdate", "needsInternet", "error", "unableToSendOnlineChanges",
    "unableToSendOfflineChanges", "maintenanceMode", "retryLater", "otherDeviceChangeKept", "changeTooLargeToSend"};

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && out ? out : name;
  std::free(out);
  auto colon = result.rfind("::");
  return colon == std::string::npos ? result : result.substr(colon + 2);
}

class EventBrokerImp final : public EventBroker {
 public:
  async::Stream<EventPtr> subscribe(const std::string& moduleName, const std::string& subscriberName,
                                    std::optional<std::vector<std::type_index>> eventTypes, bool weak) override {
    std::string key = moduleName + "-" + subscriberName;
    if (holds(strong_, key) || holds(weak_, key)) {
      throw SubscriberAlreadyRegistered("Subscriber named " + subscriberName +
                                        " already registered, please unregister first.");
    }
    EventController controller;
    if (weak) {
      weak_.emplace_back(key, controller.weak());
    } else {
      strong_.emplace_back(key, controller);
    }
    auto stream = controller.stream();
    if (!eventTypes) return stream;
    auto types = std::make_shared<const std::vector<std::type_index>>(std::move(*eventTypes));
    return stream.where([types](const EventPtr& e) {
      return std::find(types->begin(), types->end(), e->type()) != types->end();
    });
  }

  std::optional<EventController> unsubscribe(const std::string& moduleName,
                                             const std::string& subscriberName) override {
    std::string key = moduleName + "-" + subscriberName;
    if (!holds(strong_, key) && !holds(weak_, key)) {
      log_.info("Subscriber named " + subscriberName + " is not registered.");
    }
    std::optional<EventController> found;
    if (auto it = find(strong_, key); it != strong_.end()) {
      found = it->second;
      strong_.erase(it);
    } else if (auto wit = find(weak_, key); wit != weak_.end()) {
      found = EventController::lock(wit->second);
      weak_.erase(wit);
    }
    if (found) found->close().ignore();
    return found;
  }

  void notify(EventPtr event) override {
    if (dynamic_cast<const DeferrableEvent*>(event.get())) {
      if (auto scope = currentEventScopeId()) {
        if (auto it = scopes_.find(*scope); it != scopes_.end()) {
          it->second.push_back(std::move(event));
          return;
        }
      }
    }
    deliver(event);
  }

  void beginScope(Tsid scopeId) override { scopes_.try_emplace(scopeId); }

  void commitScope(Tsid scopeId) override {
    auto node = scopes_.extract(scopeId);
    if (node.empty()) return;
    for (auto& e : node.mapped()) deliver(e);
  }

  void discardScope(Tsid scopeId) override { scopes_.erase(scopeId); }

  std::map<Tsid, std::vector<EventPtr>>& scopes() override { return scopes_; }

 private:
  template <class V>
  using Entries = std::vector<std::pair<std::string, V>>;

  template <class V>
  static typename Entries<V>::iterator find(Entries<V>& entries, const std::string& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  }
  template <class V>
  static bool holds(Entries<V>& entries, const std::string& key) {
    return find(entries, key) != entries.end();
  }

  void deliver(const EventPtr& event) {
    if (log_.isLoggable(platform::logging::Level::INFO)) {
      log_.info("Sending event " + event->toString() + " to all registered subscribers.");
    }
    // Adding never runs a subscriber inline, so the lists cannot change under us.
    for (auto& entry : weak_) {
      if (auto c = EventController::lock(entry.second); c && !c->isClosed()) c->add(event);
    }
    for (auto& entry : strong_) {
      if (!entry.second.isClosed()) entry.second.add(event);
    }
  }

  platform::logging::Logger log_{"Event Broker"};
  Entries<EventController::Weak> weak_;
  Entries<EventController> strong_;
  std::map<Tsid, std::vector<EventPtr>> scopes_;
};

}  // namespace

std::string Event::toString() const { return "Instance of '" + demangle(typeid(*this).name()) + "'"; }

std::string SyncAppEvent::toString() const {
  return "SyncAppEvent(" + (payload ? std::string("SyncEvent.") + syncEventName(*payload) : "null") + ")";
}

std::string syncEventName(SyncEvent e) { return kSyncEventNames[static_cast<std::size_t>(e)]; }

std::optional<SyncEvent> syncEventFromName(const std::string& name) {
  for (std::size_t i = 0; i < kSyncEventNames.size(); ++i) {
    if (name == kSyncEventNames[i]) return static_cast<SyncEvent>(i);
  }
  return std::nullopt;
}

std::shared_ptr<EventBroker> makeEventBroker() { return std::make_shared<EventBrokerImp>(); }

std::optional<Tsid> currentEventScopeId() {
  return async::Zone::current()->get<Tsid>(kEventBrokerScopeKey);
}

Tsid newEventScopeId() {
  static platform::tsid::TsidGenerator generator;
  return generator.next();
}

}  // namespace veltra::core
