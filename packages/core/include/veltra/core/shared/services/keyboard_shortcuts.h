#pragma once
// Intents (what a key combination asks for) and key activators (which key events make one), as the shortcut
// registry and the window's shortcut tables use them. Key values are the toolkit's key symbols.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace veltra::core {

class LoadedLocalizations;

// Key symbols used by the core activators.
namespace keys {
inline constexpr std::uint32_t backspace = 0xff08;
inline constexpr std::uint32_t enter = 0xff0d;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t del = 0xffff;
inline constexpr std::uint32_t keypadEnter = 0xff8d;
}  // namespace keys

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool numLock = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  std::uint32_t key = 0;
  // The character the key types, if any.
  std::optional<char32_t> character;
  KeyEventKind kind = KeyEventKind::down;
  KeyModifiers modifiers;
  // When the event happened, in microseconds.
  std::int64_t timestampUs = 0;
};

// What the activators need to know of the window while a key arrives.
struct KeyboardState {
  // The focused element is a text field, or lies inside one or inside a rich-text editor.
  bool userIsTyping = false;
};

// Carries no data: two intents are equal when they are of one class.
class Intent {
 public:
  virtual ~Intent() = default;
  virtual std::string className() const = 0;
  std::type_index type() const { return typeid(*this); }
  friend bool operator==(const Intent& a, const Intent& b) { return a.type() == b.type(); }
};
using IntentPtr = std::shared_ptr<const Intent>;

// An intent with a title for the help dialog, in the language of the view's core texts (which must be there).
class LocalizedIntent : public Intent {
 public:
  virtual std::string localizedTitle(const LoadedLocalizations& context) const = 0;
};

#define VELTRA_LOCALIZED_INTENT(Name) \
  class Name final : public LocalizedIntent { \
   public: \
    std::string className() const override { return #Name; } \
    std::string localizedTitle(const LoadedLocalizations& context) const override; \
  };
VELTRA_LOCALIZED_INTENT(HelpIntent)
VELTRA_LOCALIZED_INTENT(UndoIntent)
VELTRA_LOCALIZED_INTENT(RedoIntent)
VELTRA_LOCALIZED_INTENT(CopyIntent)
VELTRA_LOCALIZED_INTENT(PasteIntent)
VELTRA_LOCALIZED_INTENT(DuplicateIntent)
VELTRA_LOCALIZED_INTENT(SelectAllIntent)
VELTRA_LOCALIZED_INTENT(PrintIntent)
VELTRA_LOCALIZED_INTENT(CreateIntent)
#undef VELTRA_LOCALIZED_INTENT

#define VELTRA_PLAIN_INTENT(Name) \
  class Name final : public Intent { \
   public: \
    std::string className() const override { return #Name; } \
  };
VELTRA_PLAIN_INTENT(DeleteSelectionIntent)
VELTRA_PLAIN_INTENT(ConfirmIntent)
VELTRA_PLAIN_INTENT(CancelIntent)
#undef VELTRA_PLAIN_INTENT

template <class I>
IntentPtr intent() {
  return std::make_shared<const I>();
}

// A key combination. Equal activators are the same key for the registry.
class KeyActivator {
 public:
  virtual ~KeyActivator() = default;
  virtual bool accepts(const KeyEvent& event, const KeyboardState& state) const = 0;
  // The keys that can fire it.
  virtual std::vector<std::uint32_t> triggers() const = 0;
  virtual bool equals(const KeyActivator& other) const = 0;
  virtual std::size_t hash() const = 0;
};
using KeyActivatorPtr = std::shared_ptr<const KeyActivator>;

// One key with exactly these modifiers (Num Lock ignored); key repeats count.
class SingleActivator final : public KeyActivator {
 public:
  explicit SingleActivator(std::uint32_t key, KeyModifiers modifiers = {}, bool ignoreWhileTyping = false)
      : key_(key), modifiers_(modifiers), ignoreWhileTyping_(ignoreWhileTyping) {}
  std::uint32_t key() const { return key_; }
  const KeyModifiers& modifiers() const { return modifiers_; }
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {key_}; }
  bool equals(const KeyActivator& other) const override;
  std::size_t hash() const override;

 private:
  std::uint32_t key_;
  KeyModifiers modifiers_;
  bool ignoreWhileTyping_;
};

// Keys that fire only with no Control, Shift, Alt or Meta held and never while the user is typing.
class UniversalKeyActivator : public KeyActivator {
 public:
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  bool equals(const KeyActivator& other) const override { return typeid(*this) == typeid(other); }
  std::size_t hash() const override { return std::hash<std::string>{}(typeid(*this).name()); }
  // One label; the view's core texts must be there.
  std::vector<std::string> shortcutLabels(const LoadedLocalizations& context) const;

 protected:
  virtual std::string label() const = 0;
};

class UniversalDeleteActivator final : public UniversalKeyActivator {
 public:
  std::vector<std::uint32_t> triggers() const override { return {keys::backspace, keys::del}; }

 protected:
  std::string label() const override { return "Backspace / Delete"; }
};

class UniversalConfirmActivator final : public UniversalKeyActivator {
 public:
  std::vector<std::uint32_t> triggers() const override { return {keys::enter, keys::keypadEnter}; }

 protected:
  std::string label() const override { return "Enter"; }
};

class UniversalCancelActivator final : public UniversalKeyActivator {
 public:
  std::vector<std::uint32_t> triggers() const override { return {keys::escape}; }

 protected:
  std::string label() const override { return "Escape"; }
};

// The typed character "?" with no Alt, Control or Meta held, never while the user is typing.
class UniversalHelpCharacterActivator final : public KeyActivator {
 public:
  bool accepts(const KeyEvent& event, const KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {}; }
  bool equals(const KeyActivator& other) const override { return typeid(*this) == typeid(other); }
  std::size_t hash() const override { return 0x3f; }
};

}  // namespace veltra::core
