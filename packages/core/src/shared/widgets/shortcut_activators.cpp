#include "veltra/core/shared/widgets/shortcut_activators.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cctype>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::core {
namespace {

bool pressed(const KeyEvent& event) { return event.kind != KeyEventKind::up; }

bool controlOnly(const KeyEvent& event, bool shift) {
  const auto& m = event.modifiers;
  return m.control && m.shift == shift && !m.alt && !m.meta;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string utf8Upper(char32_t c) {
  gunichar u = g_unichar_toupper(static_cast<gunichar>(c));
  char buffer[8] = {0};
  int n = g_unichar_to_utf8(u, buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

bool PlatformModifierActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  if (ignoreWhileTyping_ && state.userIsTyping) return false;
  return pressed(event) && event.key == key_ && controlOnly(event, shift_);
}

bool PlatformModifierActivator::equals(const KeyActivator& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const PlatformModifierActivator&>(other);
  return key_ == o.key_ && shift_ == o.shift_ && ignoreWhileTyping_ == o.ignoreWhileTyping_;
}

std::size_t PlatformModifierActivator::hash() const {
  return std::hash<std::uint32_t>{}(key_) * 7 + (shift_ ? 3 : 0) + (ignoreWhileTyping_ ? 1 : 0) + 0x1000;
}

std::vector<std::string> PlatformModifierActivator::shortcutLabels(const LoadedLocalizations& context,
                                                                   bool commandKeyLabels) const {
  std::vector<std::string> labels{commandKeyLabels ? "Cmd" : "Ctrl"};
  if (shift_) labels.push_back("Shift");
  labels.push_back(key_ == keys::space ? l10n(context).space() : upper(keyLabel(key_)));
  return labels;
}

bool HeldShortcutRepeats::allow(const KeyEvent& event) {
  if (event.kind == KeyEventKind::repeat && last_ && event.timestampUs != *last_ &&
      event.timestampUs - *last_ < kIntervalUs) {
    return false;
  }
  last_ = event.timestampUs;
  return true;
}

HeldShortcutRepeats& UniversalUndoActivator::repeats() {
  static HeldShortcutRepeats limiter;
  return limiter;
}

bool UniversalUndoActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  return PlatformModifierActivator::accepts(event, state) && repeats().allow(event);
}

HeldShortcutRepeats& UniversalRedoActivator::repeats() {
  static HeldShortcutRepeats limiter;
  return limiter;
}

bool UniversalRedoActivator::accepts(const KeyEvent& event, const KeyboardState&) const {
  return pressed(event) && event.key == 'y' && controlOnly(event, false) && repeats().allow(event);
}

std::vector<std::string> UniversalRedoActivator::shortcutLabels(const LoadedLocalizations&,
                                                                bool commandKeyLabels) const {
  if (commandKeyLabels) return {"Cmd", "Shift", "Z"};
  return {"Ctrl", "Y"};
}

bool CharacterActivator::accepts(const KeyEvent& event, const KeyboardState& state) const {
  if (!pressed(event) || (ignoreWhileTyping_ && state.userIsTyping)) return false;
  const auto& m = event.modifiers;
  return !m.control && !m.alt && !m.meta && event.character == character_;
}

bool CharacterActivator::equals(const KeyActivator& other) const {
  const auto* o = dynamic_cast<const CharacterActivator*>(&other);
  return o && o->character_ == character_ && o->ignoreWhileTyping_ == ignoreWhileTyping_;
}

std::string keyLabel(std::uint32_t key) {
  switch (key) {
    case keys::space: return "Space";
    case keys::enter: return "Enter";
    case keys::keypadEnter: return "Numpad Enter";
    case keys::escape: return "Escape";
    case keys::backspace: return "Backspace";
    case keys::del: return "Delete";
    case keys::tab: return "Tab";
    default: break;
  }
  gunichar c = gdk_keyval_to_unicode(key);
  if (c > 0x20 && g_unichar_isprint(c)) return utf8Upper(c);
  const char* name = gdk_keyval_name(key);
  return name ? name : "Unknown";
}

std::vector<std::string> activatorLabels(const KeyActivator& activator, const LoadedLocalizations& context) {
  if (const auto* displayable = dynamic_cast<const ShortcutDisplayable*>(&activator)) {
    return displayable->shortcutLabels(context, false);
  }
  if (const auto* universal = dynamic_cast<const UniversalKeyActivator*>(&activator)) {
    return universal->shortcutLabels(context);
  }
  if (const auto* single = dynamic_cast<const SingleActivator*>(&activator)) {
    std::vector<std::string> labels;
    const auto& m = single->modifiers();
    if (m.meta) labels.push_back("Cmd");
    if (m.control) labels.push_back("Ctrl");
    if (m.alt) labels.push_back("Alt");
    if (m.shift) labels.push_back("Shift");
    labels.push_back(upper(keyLabel(single->key())));
    return labels;
  }
  if (const auto* character = dynamic_cast<const CharacterActivator*>(&activator)) {
    return {utf8Upper(character->character())};
  }
  if (dynamic_cast<const UniversalHelpCharacterActivator*>(&activator)) return {"?"};
  return {"Unknown"};
}

std::string intentDisplayName(const Intent& intent, const LoadedLocalizations& context) {
  if (const auto* localized = dynamic_cast<const LocalizedIntent*>(&intent)) return localized->localizedTitle(context);
  std::string name = intent.className();
  for (std::size_t at; (at = name.find("Intent")) != std::string::npos;) name.erase(at, 6);
  std::string words;
  for (char c : name) {
    if (std::isupper(static_cast<unsigned char>(c))) words += ' ';
    words += c;
  }
  auto first = words.find_first_not_of(' ');
  auto last = words.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : words.substr(first, last - first + 1);
}

std::vector<ShortcutHelpEntry> shortcutHelpEntries(
    const std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>>& grouped, const LoadedLocalizations& context) {
  std::vector<std::pair<std::string, ShortcutHelpEntry>> keyed;
  for (const auto& [intent, activators] : grouped) {
    ShortcutHelpEntry entry{intentDisplayName(*intent, context), {}};
    for (const auto& a : activators) entry.activators.push_back(activatorLabels(*a, context));
    keyed.emplace_back(normalize(entry.title), std::move(entry));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ShortcutHelpEntry> entries;
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace veltra::core
