#pragma once
// The window's event broker: typed events to named subscribers, with event scopes that hold table updates back
// until the transaction that raised them commits.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/zone.h"

namespace veltra::core {

// Zone key under which the current event scope's identifier travels.
inline constexpr const char* kEventBrokerScopeKey = "coreEventBrokerScope";

class SubscriberAlreadyRegistered : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using EventController = platform::async::StreamController<EventPtr>;

class EventBroker {
 public:
  virtual ~EventBroker() = default;

  // A single-subscription stream of the events whose exact class is among eventTypes (every event when absent).
  virtual platform::async::Stream<EventPtr> subscribe(const std::string& moduleName, const std::string& subscriberName,
                                                      std::optional<std::vector<std::type_index>> eventTypes = {},
                                                      bool weak = true) = 0;
  // Frees the key and ends the subscriber's stream; returns the closed controller, if one was still there.
  virtual std::optional<EventController> unsubscribe(const std::string& moduleName,
                                                     const std::string& subscriberName) = 0;
  virtual void notify(EventPtr event) = 0;

  virtual void beginScope(Tsid scopeId) = 0;
  virtual void commitScope(Tsid scopeId) = 0;
  virtual void discardScope(Tsid scopeId) = 0;
  // The open scope buffers, by scope identifier.
  virtual std::map<Tsid, std::vector<EventPtr>>& scopes() = 0;

  template <class E, class... Args>
  void publish(Args&&... args) {
    notify(std::make_shared<const E>(std::forward<Args>(args)...));
  }
};

std::shared_ptr<EventBroker> makeEventBroker();

// The scope identifier of the current zone, or nothing outside any scope.
std::optional<Tsid> currentEventScopeId();
Tsid newEventScopeId();

// Runs body in an event scope (reusing the current one when there is one) and returns what body returns.
template <class F>
decltype(auto) runWithEventScope(F&& body) {
  if (currentEventScopeId()) return std::forward<F>(body)();
  return platform::async::runZoned({{kEventBrokerScopeKey, newEventScopeId()}}, std::forward<F>(body));
}

template <class... E>
std::vector<std::type_index> eventTypes() {
  return {std::type_index(typeid(E))...};
}

}  // namespace veltra::core
