#pragma once
// The activators of the application's shortcuts: the Control-key family, the universal activators every
// module's shortcut maps share, the repeat limit of held undo and redo, and the key labels people see.

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/core/shared/services/keyboard_shortcuts.h"

namespace veltra::core {

namespace keys {
inline constexpr std::uint32_t space = 0x20;
inline constexpr std::uint32_t tab = 0xff09;
}  // namespace keys

// Activators that describe themselves for people: the labels of the keys in the order they are pressed.
class ShortcutDisplayable {
 public:
  virtual ~ShortcutDisplayable() = default;
  // With `commandKeyLabels` the labels of a platform whose main modifier is the Command key.
  virtual std::vector<std::string> shortcutLabels(const LoadedLocalizations& context,
                                                  bool commandKeyLabels = false) const = 0;
};

// Control and the key, Shift exactly when asked, no Alt or Meta; repeats count.
class PlatformModifierActivator : public KeyActivator, public ShortcutDisplayable {
 public:
  PlatformModifierActivator(std::uint32_t key, bool shift = false, bool ignoreWhileTyping = false)
      : key_(key), shift_(shift), ignoreWhileTyping_(ignoreWhileTyping) {}

  std::uint32_t key() const { return key_; }
  bool shift() const { return shift_; }
  bool ignoreWhileTyping() const { return ignoreWhileTyping_; }

  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {key_}; }
  bool equals(const KeyActivator& other) const override;
  std::size_t hash() const override;
  std::vector<std::string> shortcutLabels(const LoadedLocalizations& context,
                                          bool commandKeyLabels = false) const override;

 private:
  std::uint32_t key_;
  bool shift_;
  bool ignoreWhileTyping_;
};

// Held keys fire at most once per 300 ms; key-down events always pass. One limiter per activator class.
class HeldShortcutRepeats {
 public:
  static constexpr std::int64_t kIntervalUs = 300000;
  bool allow(const KeyEvent& event);

 private:
  std::optional<std::int64_t> last_;
};

#define VELTRA_MODIFIER_ACTIVATOR(Name, key, typing) \
  class Name final : public PlatformModifierActivator { \
   public: \
    Name() : PlatformModifierActivator(key, false, typing) {} \
  };
VELTRA_MODIFIER_ACTIVATOR(UniversalHelpActivator, 'i', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalCopyActivator, 'c', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalPasteActivator, 'v', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalDuplicateActivator, 'd', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalSelectAllActivator, 'a', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalCreateActivator, 'n', true)
VELTRA_MODIFIER_ACTIVATOR(UniversalPrintActivator, 'p', true)
#undef VELTRA_MODIFIER_ACTIVATOR

// Ctrl+Z, also while typing, held repeats limited.
class UniversalUndoActivator final : public PlatformModifierActivator {
 public:
  UniversalUndoActivator() : PlatformModifierActivator('z', false, false) {}
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  static HeldShortcutRepeats& repeats();
};

// Ctrl+Y (no Shift, Alt or Meta), also while typing, held repeats limited.
class UniversalRedoActivator final : public KeyActivator, public ShortcutDisplayable {
 public:
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {'y'}; }
  bool equals(const KeyActivator& other) const override { return typeid(*this) == typeid(other); }
  std::size_t hash() const override { return 0x79a; }
  std::vector<std::string> shortcutLabels(const LoadedLocalizations& context,
                                          bool commandKeyLabels = false) const override;
  static HeldShortcutRepeats& repeats();
};

// A typed character with Alt, Control and Meta as given (Shift either way).
class CharacterActivator final : public KeyActivator {
 public:
  explicit CharacterActivator(char32_t character, bool ignoreWhileTyping = false)
      : character_(character), ignoreWhileTyping_(ignoreWhileTyping) {}
  char32_t character() const { return character_; }
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {}; }
  bool equals(const KeyActivator& other) const override;
  std::size_t hash() const override { return std::hash<char32_t>{}(character_) ^ 0x5a5a; }

 private:
  char32_t character_;
  bool ignoreWhileTyping_;
};

// One shared instance per activator class, so equal constants are one object.
template <class A>
KeyActivatorPtr activator() {
  static const KeyActivatorPtr instance = std::make_shared<const A>();
  return instance;
}

// The label of a key: its name with the first letter as written ("Space", "Enter", "A", "F5").
std::string keyLabel(std::uint32_t key);
// The labels the shortcut help shows for any activator ("Unknown" for kinds it cannot describe).
std::vector<std::string> activatorLabels(const KeyActivator& activator, const LoadedLocalizations& context);
// The name the shortcut help shows for an intent: its localised title, or its class name in words.
std::string intentDisplayName(const Intent& intent, const LoadedLocalizations& context);

struct ShortcutHelpEntry {
  std::string title;
  // One list of key labels per activator, in order.
  std::vector<std::vector<std::string>> activators;
};
// The rows of the shortcut help, sorted by their normalised titles.
std::vector<ShortcutHelpEntry> shortcutHelpEntries(
    const std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>>& grouped, const LoadedLocalizations& context);

}  // namespace veltra::core
