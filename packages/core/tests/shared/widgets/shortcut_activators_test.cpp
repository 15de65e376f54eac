#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/shortcut_activators.h"

namespace veltra::core {
namespace {

using Labels = std::vector<std::string>;

KeyEvent key(std::uint32_t k, KeyModifiers m = {}, KeyEventKind kind = KeyEventKind::down, std::int64_t us = 0,
             std::optional<char32_t> c = std::nullopt) {
  KeyEvent e;
  e.key = k;
  e.modifiers = m;
  e.kind = kind;
  e.timestampUs = us;
  e.character = c;
  return e;
}

LoadedLocalizations texts(const char* language) {
  LoadedLocalizations view;
  view.add<CoreLocalizations>(lookupCoreLocalizations(Locale(language)));
  return view;
}

constexpr KeyModifiers kCtrl{.control = true};
constexpr KeyModifiers kCtrlShift{.control = true, .shift = true};

TEST(ShortcutActivatorsTest, ControlFamilyMatchesExactModifiersAndRespectsTyping) {
  struct Case {
    const char* name;
    KeyActivatorPtr activator;
    KeyEvent event;
    bool typing;
    bool accepts;
  };
  auto help = activator<UniversalHelpActivator>();
  auto undo = activator<UniversalUndoActivator>();
  PlatformModifierActivator shifted('s', true);
  auto shiftedPtr = std::make_shared<const PlatformModifierActivator>(shifted);
  for (const Case& c : std::initializer_list<Case>{
           {"kCtrl+i", help, key('i', kCtrl), false, true},
           {"kCtrl+i repeat", help, key('i', kCtrl, KeyEventKind::repeat), false, true},
           {"kCtrl+i release", help, key('i', kCtrl, KeyEventKind::up), false, false},
           {"kCtrl+shift+i", help, key('i', kCtrlShift), false, false},
           {"kCtrl+alt+i", help, key('i', {.control = true, .alt = true}), false, false},
           {"i alone", help, key('i'), false, false},
           {"kCtrl+i typing", help, key('i', kCtrl), true, false},
           {"kCtrl+i num lock", help, key('i', {.control = true, .numLock = true}), false, true},
           {"kCtrl+shift+s", shiftedPtr, key('s', kCtrlShift), false, true},
           {"kCtrl+s without shift", shiftedPtr, key('s', kCtrl), false, false},
           {"kCtrl+z typing", undo, key('z', kCtrl, KeyEventKind::down, 5'000'000), true, true},
       }) {
    EXPECT_EQ(c.activator->accepts(c.event, KeyboardState{c.typing}), c.accepts) << c.name;
  }
  // Constants of one class are one key for the registry; different classes are not.
  EXPECT_TRUE(activator<UniversalCopyActivator>()->equals(UniversalCopyActivator()));
  EXPECT_FALSE(activator<UniversalCopyActivator>()->equals(PlatformModifierActivator('c', false, true)));
  EXPECT_EQ(activator<UniversalCopyActivator>(), activator<UniversalCopyActivator>());
}

TEST(ShortcutActivatorsTest, HeldUndoAndRedoFireAtMostEvery300MillisecondsEachWithItsOwnLimiter) {
  auto undo = activator<UniversalUndoActivator>();
  auto redo = activator<UniversalRedoActivator>();
  KeyboardState state;
  const std::int64_t t0 = 100'000'000;
  EXPECT_TRUE(undo->accepts(key('z', kCtrl, KeyEventKind::down, t0), state));
  EXPECT_FALSE(undo->accepts(key('z', kCtrl, KeyEventKind::repeat, t0 + 100'000), state));
  EXPECT_FALSE(undo->accepts(key('z', kCtrl, KeyEventKind::repeat, t0 + 299'000), state));
  EXPECT_TRUE(undo->accepts(key('z', kCtrl, KeyEventKind::repeat, t0 + 300'000), state));
  // The same event tested twice passes twice.
  EXPECT_TRUE(undo->accepts(key('z', kCtrl, KeyEventKind::repeat, t0 + 300'000), state));
  // Redo's limiter is its own: it fires although undo just did.
  EXPECT_TRUE(redo->accepts(key('y', kCtrl, KeyEventKind::repeat, t0 + 310'000), state));
  EXPECT_FALSE(redo->accepts(key('y', kCtrl, KeyEventKind::repeat, t0 + 320'000), state));
  // A new key-down always passes and restarts the interval.
  EXPECT_TRUE(undo->accepts(key('z', kCtrl, KeyEventKind::down, t0 + 310'000), state));
  EXPECT_FALSE(undo->accepts(key('z', kCtrl, KeyEventKind::repeat, t0 + 400'000), state));
  EXPECT_FALSE(redo->accepts(key('y', kCtrlShift, KeyEventKind::down, t0 + 900'000), state));
}

TEST(ShortcutActivatorsTest, LabelsAndDisplayNamesAsTheHelpShowsThem) {
  auto en = texts("en");
  auto pt = texts("pt");
  EXPECT_EQ(activatorLabels(*activator<UniversalHelpActivator>(), en), (Labels{"Ctrl", "I"}));
  EXPECT_EQ(activatorLabels(PlatformModifierActivator(keys::space), en), (Labels{"Ctrl", "Space"}));
  EXPECT_EQ(activatorLabels(PlatformModifierActivator(keys::space, true), pt), (Labels{"Ctrl", "Shift", "Espaço"}));
  EXPECT_EQ(activatorLabels(SingleActivator(keys::space), pt), (Labels{"SPACE"}));
  EXPECT_EQ(activatorLabels(SingleActivator('k', KeyModifiers{.control = true, .alt = true, .meta = true}), en),
            (Labels{"Cmd", "Ctrl", "Alt", "K"}));
  EXPECT_EQ(activatorLabels(CharacterActivator(U'é'), en), (Labels{"É"}));
  EXPECT_EQ(activatorLabels(*activator<UniversalHelpCharacterActivator>(), en), (Labels{"?"}));
  EXPECT_EQ(activatorLabels(*activator<UniversalDeleteActivator>(), en), (Labels{"Backspace / Delete"}));
  EXPECT_EQ(activatorLabels(*activator<UniversalRedoActivator>(), en), (Labels{"Ctrl", "Y"}));
  EXPECT_EQ(dynamic_cast<const ShortcutDisplayable&>(*activator<UniversalRedoActivator>()).shortcutLabels(en, true),
            (Labels{"Cmd", "Shift", "Z"}));
  EXPECT_EQ(intentDisplayName(DeleteSelectionIntent(), en), "Delete Selection");
  EXPECT_EQ(intentDisplayName(CancelIntent(), pt), "Cancel");
  EXPECT_EQ(intentDisplayName(HelpIntent(), pt), "Mostrar Atalhos de Teclado");
}

TEST(ShortcutActivatorsTest, TheCoreBindingsListSevenRowsSortedByNameInEachLanguage) {
  KeyboardShortcutsService service;
  registerCoreShortcuts(service, [] {});
  auto en = shortcutHelpEntries(service.groupedShortcutMap(), texts("en"));
  std::vector<std::string> titles;
  for (const auto& e : en) titles.push_back(e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Cancel", "Confirm", "Copy", "Delete Selection", "Duplicate", "Paste",
                                              "Show Keyboard Shortcuts"}));
  EXPECT_EQ(en.back().activators, (std::vector<Labels>{{"Ctrl", "I"}, {"?"}}));
  EXPECT_EQ(en[3].activators, (std::vector<Labels>{{"Backspace / Delete"}}));

  auto pt = shortcutHelpEntries(service.groupedShortcutMap(), texts("pt"));
  titles.clear();
  for (const auto& e : pt) titles.push_back(e.title);
  // Localised titles sort by their Portuguese text, the others by their English names.
  EXPECT_EQ(titles, (std::vector<std::string>{"Cancel", "Colar", "Confirm", "Copiar", "Delete Selection", "Duplicar",
                                              "Mostrar Atalhos de Teclado"}));
}

}  // namespace
}  // namespace veltra::core
