#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"

#include <gtkmm/widget.h>

#include <atomic>

#include "veltra/core/events_broker/event_broker.h"

namespace veltra::core {
namespace {
// Unique per instance for the life of the process, unlike a hash code.
std::atomic<std::uint64_t> nextSubscriber{1};
}  // namespace

KeyboardEventSubscriber::KeyboardEventSubscriber(std::string moduleName, std::string viewType)
    : moduleName_(std::move(moduleName)), subscriberName_(viewType + "_" + std::to_string(nextSubscriber++)) {}

KeyboardEventSubscriber::~KeyboardEventSubscriber() { disposeKeyboardEvents(); }

void KeyboardEventSubscriber::listenToKeyboardEvents(std::shared_ptr<EventBroker> broker, Gtk::Widget& host,
                                                     std::function<void(std::type_index)> onIntent) {
  if (subscription_ || !broker) return;
  broker_ = std::move(broker);
  auto stream = broker_->subscribe(moduleName_, subscriberName_, eventTypes<KeyboardShortcutEvent>());
  std::weak_ptr<bool> alive = alive_;
  Gtk::Widget* widget = &host;
  subscription_ = stream.listen([alive, widget, onIntent = std::move(onIntent)](EventPtr event) {
    if (!alive.lock() || !widget->get_mapped()) return;
    const auto* shortcut = dynamic_cast<const KeyboardShortcutEvent*>(event.get());
    if (shortcut && shortcut->payload) onIntent(*shortcut->payload);
  });
}

void KeyboardEventSubscriber::disposeKeyboardEvents() {
  *alive_ = false;
  if (subscription_) {
    auto cancelled = subscription_->cancel();
    (void)cancelled;
    subscription_.reset();
  }
  if (broker_) {
    broker_->unsubscribe(moduleName_, subscriberName_);
    broker_.reset();
  }
}

}  // namespace veltra::core
