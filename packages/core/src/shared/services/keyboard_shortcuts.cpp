#include "veltra/core/shared/services/keyboard_shortcuts.h"

#include <algorithm>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::core {

#define VELTRA_INTENT_TITLE(Name, key) \
  std::string Name::localizedTitle(const LoadedLocalizations& context) const { return l10n(context).key(); }
VELTRA_INTENT_TITLE(HelpIntent, showKeyboardShortcuts)
VELTRA_INTENT_TITLE(UndoIntent, undo)
VELTRA_INTENT_TITLE(RedoIntent, redo)
VELTRA_INTENT_TITLE(CopyIntent, copy)
VELTRA_INTENT_TITLE(PasteIntent, paste)
VELTRA_INTENT_TITLE(DuplicateIntent, duplicate)
VELTRA_INTENT_TITLE(SelectAllIntent, selectAll)
VELTRA_INTENT_TITLE(PrintIntent, print)
VELTRA_INTENT_TITLE(CreateIntent, create)
#undef VELTRA_INTENT_TITLE

namespace {

bool pressed(const KeyEvent& event) { return event.kind != KeyEventKind::up; }

}  // namespace

bool SingleActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  if (!pressed(event) || event.key != key_) return false;
  if (ignoreWhileTyping_ && state.userIsTyping) return false;
  const auto& m = event.modifiers;
  return m.control == modifiers_.control && m.shift == modifiers_.shift && m.alt == modifiers_.alt &&
         m.meta == modifiers_.meta;
}

bool SingleActivator::equals(const KeyActivator& other) const {
  const auto* o = dynamic_cast<const SingleActivator*>(&other);
  return o && key_ == o->key_ && modifiers_.control == o->modifiers_.control &&
         modifiers_.shift == o->modifiers_.shift && modifiers_.alt == o->modifiers_.alt &&
         modifiers_.meta == o->modifiers_.meta && ignoreWhileTyping_ == o->ignoreWhileTyping_;
}

std::size_t SingleActivator::hash() const {
  std::size_t bits = (modifiers_.control ? 1u : 0u) | (modifiers_.shift ? 2u : 0u) | (modifiers_.alt ? 4u : 0u) |
                     (modifiers_.meta ? 8u : 0u);
  return std::hash<std::uint32_t>{}(key_) * 31 + bits;
}

bool UniversalKeyActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  if (!pressed(event) || state.userIsTyping) return false;
  const auto& m = event.modifiers;
  if (m.control || m.shift || m.alt || m.meta) return false;
  auto keys = triggers();
  return std::find(keys.begin(), keys.end(), event.key) != keys.end();
}

std::vector<std::string> UniversalKeyActivator::shortcutLabels(const LoadedLocalizations& context) const {
  (void)l10n(context);
  return {label()};
}

bool UniversalHelpCharacterActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  if (!pressed(event) || state.userIsTyping) return false;
  const auto& m = event.modifiers;
  if (m.control || m.alt || m.meta) return false;
  return event.character == U'?';
}

}  // namespace veltra::core
