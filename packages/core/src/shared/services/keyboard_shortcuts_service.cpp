#include "veltra/core/shared/services/keyboard_shortcuts_service.h"

#include <algorithm>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"

namespace veltra::core {

KeyboardShortcutsService::KeyboardShortcutsService(std::shared_ptr<EventBroker> broker) : broker_(std::move(broker)) {}

void KeyboardShortcutsService::registerModule(const IntentActions& actions, const std::string& scopeId,
                                              const ShortcutList& shortcuts) {
  for (const auto& [activator, intent] : shortcuts) {
    if (!activator || !intent) throw std::invalid_argument("A shortcut needs an activator and an intent");
    auto found = std::find_if(bindings_.begin(), bindings_.end(),
                              [&](const auto& entry) { return entry.first->equals(*activator); });
    if (found == bindings_.end()) {
      bindings_.emplace_back(activator, std::vector<KeyboardShortcutsBinding>{});
      found = std::prev(bindings_.end());
    }
    ShortcutAction action;
    if (auto a = actions.find(intent->type()); a != actions.end()) action = a->second;
    found->second.push_back(KeyboardShortcutsBinding{scopeId, intent, std::move(action)});
  }
  notify();
}

void KeyboardShortcutsService::unregisterModule(const std::string& scopeId) {
  bool removed = false;
  for (auto& [activator, list] : bindings_) {
    auto before = list.size();
    std::erase_if(list, [&](const KeyboardShortcutsBinding& b) { return b.scopeId == scopeId; });
    removed = removed || list.size() != before;
  }
  std::erase_if(bindings_, [](const auto& entry) { return entry.second.empty(); });
  if (removed) notify();
}

ShortcutList KeyboardShortcutsService::shortcutMap() const {
  ShortcutList out;
  for (const auto& [activator, list] : bindings_) {
    if (!list.empty()) out.emplace_back(activator, list.back().intent);
  }
  return out;
}

IntentActions KeyboardShortcutsService::rawActionMap() const {
  IntentActions out;
  for (const auto& [activator, list] : bindings_) {
    if (!list.empty()) out[list.back().intent->type()] = list.back().action;
  }
  return out;
}

std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>> KeyboardShortcutsService::groupedShortcutMap() const {
  std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>> out;
  for (const auto& [activator, list] : bindings_) {
    if (list.empty()) continue;
    const IntentPtr& intent = list.back().intent;
    auto found = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return *entry.first == *intent; });
    if (found == out.end()) {
      out.emplace_back(intent, std::vector<KeyActivatorPtr>{activator});
    } else {
      found->second.push_back(activator);
    }
  }
  return out;
}

bool KeyboardShortcutsService::dispatchGlobalIntent(const Intent& intent) {
  if (broker_) broker_->publish<KeyboardShortcutEvent>(intent.type());
  return false;
}

void KeyboardShortcutsService::showHelp() {
  auto actions = rawActionMap();
  auto found = actions.find(typeid(HelpIntent));
  if (found != actions.end() && found->second) found->second();
}

KeyboardShortcutsService::ListenerId KeyboardShortcutsService::addListener(std::function<void()> listener) {
  ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void KeyboardShortcutsService::removeListener(ListenerId id) {
  std::erase_if(listeners_, [&](const auto& l) { return l.first == id; });
}

std::vector<KeyboardShortcutsBinding> KeyboardShortcutsService::bindingsOf(const KeyActivator& activator) const {
  for (const auto& [key, list] : bindings_) {
    if (key->equals(activator)) return list;
  }
  return {};
}

void KeyboardShortcutsService::notify() {
  // A listener may add or remove listeners while being called.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
}

}  // namespace veltra::core
