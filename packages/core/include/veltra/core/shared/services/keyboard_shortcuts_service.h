#pragma once
// The window's registry of keyboard shortcuts. The window's provider registers the global bindings under
// "Core"; each focused scope registers its own under its identifier and removes them when it loses focus. The
// most recent binding of a key is the one in force. Used only on the window's loop; listeners run synchronously.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "veltra/core/shared/services/keyboard_shortcuts.h"

namespace veltra::core {

class EventBroker;

using ShortcutAction = std::function<void()>;

struct KeyboardShortcutsBinding {
  std::string scopeId;
  IntentPtr intent;
  ShortcutAction action;  // empty when none was given for the intent's type
};

// Insertion-ordered (activator, intent) pairs.
using ShortcutList = std::vector<std::pair<KeyActivatorPtr, IntentPtr>>;
using IntentActions = std::unordered_map<std::type_index, ShortcutAction>;

class KeyboardShortcutsService {
 public:
  using ListenerId = std::uint64_t;

  // The broker receives the intents that no focused view handled.
  explicit KeyboardShortcutsService(std::shared_ptr<EventBroker> broker = nullptr);

  // One binding per shortcut, then one notification (also for an empty list).
  void registerModule(const IntentActions& actions, const std::string& scopeId, const ShortcutList& shortcuts);
  // Notifies only when a binding was removed.
  void unregisterModule(const std::string& scopeId);

  // For every key, the intent of its binding in force.
  ShortcutList shortcutMap() const;
  // For every key, the in-force intent's type and its function; a later key wins for one type.
  IntentActions rawActionMap() const;
  // The keys of every in-force intent, in order of first appearance.
  std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>> groupedShortcutMap() const;

  // Publishes a KeyboardShortcutEvent for the intent and answers false.
  bool dispatchGlobalIntent(const Intent& intent);
  // Runs the function held for HelpIntent, if any.
  void showHelp();

  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

  // The bindings of a key, in registration order (empty for an unknown key).
  std::vector<KeyboardShortcutsBinding> bindingsOf(const KeyActivator& activator) const;

 private:
  void notify();

  std::shared_ptr<EventBroker> broker_;
  std::vector<std::pair<KeyActivatorPtr, std::vector<KeyboardShortcutsBinding>>> bindings_;
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  ListenerId nextListener_ = 1;
};

}  // namespace veltra::core
