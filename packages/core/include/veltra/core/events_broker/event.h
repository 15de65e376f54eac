#pragma once
// Broker events. Every event is an immutable value handed around as a shared pointer to const. Two marks
// qualify an event class: CrossWindowEvent (relayed to the other windows) and DeferrableEvent (held back while
// an event scope is open).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

using platform::tsid::Tsid;

class Event {
 public:
  virtual ~Event() = default;
  // Identity unless the event class compares by value.
  virtual bool equals(const Event& other) const { return this == &other; }
  virtual std::size_t hash() const { return std::hash<const void*>{}(this); }
  virtual std::string toString() const;
  std::type_index type() const { return typeid(*this); }
};

using EventPtr = std::shared_ptr<const Event>;

class CrossWindowEvent {
 public:
  virtual ~CrossWindowEvent() = default;
  virtual bool shouldRelayFromHost() const { return true; }
  virtual bool shouldRelayFromSecondary() const { return true; }
};

class DeferrableEvent {
 public:
  virtual ~DeferrableEvent() = default;
};

// An event with one optional payload; ValueEquality makes two events of one class with equal payloads equal.
template <class T, bool ValueEquality = false>
class PayloadEvent : public Event {
 public:
  using payload_type = T;
  PayloadEvent() = default;
  explicit PayloadEvent(std::optional<T> payload) : payload(std::move(payload)) {}
  std::optional<T> payload;

  bool equals(const Event& other) const override {
    if constexpr (ValueEquality) {
      if (typeid(*this) != typeid(other)) return false;
      return payload == static_cast<const PayloadEvent&>(other).payload;
    } else {
      return Event::equals(other);
    }
  }
  std::size_t hash() const override {
    if constexpr (ValueEquality) {
      return payload ? std::hash<T>{}(*payload) : 0;
    } else {
      return Event::hash();
    }
  }
};

// The synchronisation side's notices to the views.
enum class SyncEvent {
  lock,
  unlock,
  needsUpdate,
  needsInternet,
  error,
  unableToSendOnlineChanges,
  unableToSendOfflineChanges,
  maintenanceMode,
  // The sync run failed the same way again after a restart: it stops and is tried again after a long wait.
  retryLater,
  // A local edit was refused by the backend because another device changed the same row first; that change was
  // kept and this device now holds it.
  otherDeviceChangeKept,
  // A local change is too large for the backend to take: it stays on this device, unsent, and the changes made
  // after it are sent.
  changeTooLargeToSend,
};
std::string syncEventName(SyncEvent e);
std::optional<SyncEvent> syncEventFromName(const std::string& name);

enum class NavBarEventType { hide, show };

struct ApplicationModeStatus;

class SyncAppEvent : public PayloadEvent<SyncEvent, true>, public CrossWindowEvent {
 public:
  explicit SyncAppEvent(SyncEvent e) : PayloadEvent(e) {}
  std::string toString() const override;
};

// The payload is the intent's class: intents carry no data and equal intents are of one class.
class KeyboardShortcutEvent : public PayloadEvent<std::type_index, true> {
 public:
  explicit KeyboardShortcutEvent(std::type_index intent) : PayloadEvent(intent) {}
};

class NavBarEvent : public PayloadEvent<NavBarEventType, true> {
 public:
  explicit NavBarEvent(NavBarEventType t) : PayloadEvent(t) {}
};

class ApplicationModeEvent : public Event, public CrossWindowEvent {
 public:
  explicit ApplicationModeEvent(std::shared_ptr<const ApplicationModeStatus> status) : payload(std::move(status)) {}
  std::shared_ptr<const ApplicationModeStatus> payload;
};

class DatabaseUpdateEvent : public Event, public CrossWindowEvent {};

class LoggedInEvent : public Event {
 public:
  explicit LoggedInEvent(Tsid userId) : userId(userId) {}
  Tsid userId;
};
class LoggedOutEvent : public Event {};
class UserLoggedOutEvent : public Event {};
class UserLockedEvent : public Event, public CrossWindowEvent {};
class UserUnlockedEvent : public Event, public CrossWindowEvent {};
class PinCodeUpdatedEvent : public Event {
 public:
  explicit PinCodeUpdatedEvent(Tsid userId) : userId(userId) {}
  Tsid userId;
};
class PeerLockedEvent : public Event {};
class PeerUnlockedEvent : public Event {};
class PeerLogoutRequestedEvent : public Event {};

// Resolver events: the closed family that formula path resolvers emit on their watch streams (not broker events).
class DataReferencePathResolverEvent {
 public:
  virtual ~DataReferencePathResolverEvent() = default;
};
class UpdatedNamedPathEvent : public DataReferencePathResolverEvent {};
class UpdatedValueEvent : public DataReferencePathResolverEvent {};

template <class E>
bool isA(const Event& e) {
  return dynamic_cast<const E*>(&e) != nullptr;
}

}  // namespace veltra::core
