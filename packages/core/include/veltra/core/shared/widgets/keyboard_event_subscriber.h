#pragma once
// Lets a screen receive the intents that the shortcut provider publishes on the window's event broker, but
// only while the screen is the one shown (a screen covered by another route is not mapped).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "veltra/platform/async/stream.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {

class EventBroker;

class KeyboardEventSubscriber {
 public:
  // `viewType` names the screen's class; every instance gets a subscriber name of its own.
  KeyboardEventSubscriber(std::string moduleName, std::string viewType);
  virtual ~KeyboardEventSubscriber();
  KeyboardEventSubscriber(const KeyboardEventSubscriber&) = delete;
  KeyboardEventSubscriber& operator=(const KeyboardEventSubscriber&) = delete;

  // Subscribes once; a second call keeps the first handler.
  void listenToKeyboardEvents(std::shared_ptr<EventBroker> broker, Gtk::Widget& host,
                              std::function<void(std::type_index intent)> onIntent);
  // Ends the subscription and frees the broker key.
  void disposeKeyboardEvents();

  const std::string& subscriberName() const { return subscriberName_; }
  const std::string& moduleName() const { return moduleName_; }

 private:
  std::string moduleName_;
  std::string subscriberName_;
  std::shared_ptr<EventBroker> broker_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::core
