#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::core {
namespace {

KeyActivatorPtr escape() { return std::make_shared<const UniversalCancelActivator>(); }
KeyActivatorPtr ctrl(char32_t key) {
  return std::make_shared<const SingleActivator>(static_cast<std::uint32_t>(key), KeyModifiers{.control = true}, true);
}
KeyActivatorPtr question() { return std::make_shared<const UniversalHelpCharacterActivator>(); }

KeyEvent ev(std::uint32_t key, std::optional<char32_t> character = std::nullopt, KeyEventKind kind = KeyEventKind::down,
            KeyModifiers modifiers = {}) {
  return KeyEvent{key, character, kind, modifiers};
}

std::vector<std::string> intentNames(const ShortcutList& list) {
  std::vector<std::string> out;
  for (const auto& [key, intent] : list) out.push_back(intent->className());
  return out;
}

struct ShortcutsTest : ::testing::Test {
  KeyboardShortcutsService service;
  int notifications = 0;
  std::vector<std::string> ran;
  ShortcutsTest() {
    service.addListener([this] { ++notifications; });
  }
  IntentActions actions(const std::string& who) {
    return {{typeid(CancelIntent), [this, who] { ran.push_back(who + ":cancel"); }},
            {typeid(HelpIntent), [this, who] { ran.push_back(who + ":help"); }}};
  }
};

TEST_F(ShortcutsTest, AFocusedScopeTakesOverAKeyAndGivesItBack) {
  service.registerModule(actions("core"), "Core",
                         {{escape(), intent<CancelIntent>()}, {ctrl('i'), intent<HelpIntent>()},
                          {question(), intent<HelpIntent>()}});
  service.registerModule({{typeid(ConfirmIntent), [this] { ran.push_back("scope:confirm"); }}}, "scope_1",
                         {{escape(), intent<ConfirmIntent>()}});
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(intentNames(service.shortcutMap()), (std::vector<std::string>{"ConfirmIntent", "HelpIntent", "HelpIntent"}));
  service.rawActionMap().at(typeid(ConfirmIntent))();
  EXPECT_EQ(ran, std::vector<std::string>{"scope:confirm"});

  service.unregisterModule("scope_1");
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(intentNames(service.shortcutMap()), (std::vector<std::string>{"CancelIntent", "HelpIntent", "HelpIntent"}));
  auto grouped = service.groupedShortcutMap();
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped[0].first->className(), "CancelIntent");
  EXPECT_TRUE(grouped[0].second[0]->equals(*escape()));
  EXPECT_EQ(grouped[1].first->className(), "HelpIntent");
  ASSERT_EQ(grouped[1].second.size(), 2u);
  EXPECT_TRUE(grouped[1].second[0]->equals(*ctrl('i')));
  EXPECT_TRUE(grouped[1].second[1]->equals(*question()));
  EXPECT_EQ(service.rawActionMap().count(typeid(ConfirmIntent)), 0u);
}

TEST_F(ShortcutsTest, RegistrationNotifiesAlwaysAndRemovalOnlyWhenSomethingGoes) {
  service.registerModule({}, "Core", {});
  EXPECT_EQ(notifications, 1);
  service.unregisterModule("scope_unknown");
  EXPECT_EQ(notifications, 1);
  service.registerModule({}, "scope_2", {{escape(), intent<CancelIntent>()}});
  service.registerModule({}, "scope_2", {{escape(), intent<CancelIntent>()}});
  EXPECT_EQ(service.bindingsOf(*escape()).size(), 2u);  // the same name twice adds twice
  service.unregisterModule("scope_2");
  EXPECT_EQ(notifications, 4);
  EXPECT_TRUE(service.shortcutMap().empty());
  EXPECT_TRUE(service.bindingsOf(*escape()).empty());
}

TEST_F(ShortcutsTest, ActionsFollowTheBindingInForce) {
  // A binding without a function for its intent's type holds none.
  service.registerModule({}, "Core", {{ctrl('i'), intent<HelpIntent>()}});
  service.showHelp();
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(service.rawActionMap().at(typeid(HelpIntent)));
  service.registerModule(actions("scope"), "scope_3", {{question(), intent<HelpIntent>()}});
  // Two keys with intents of one type: the later key's function wins.
  service.showHelp();
  EXPECT_EQ(ran, std::vector<std::string>{"scope:help"});
  service.unregisterModule("scope_3");
  service.showHelp();
  EXPECT_EQ(ran.size(), 1u);
}

TEST(UniversalActivators, IgnoreKeysWhileTypingOrWithModifiers) {
  UniversalDeleteActivator del;
  UniversalConfirmActivator confirm;
  UniversalCancelActivator cancel;
  UniversalHelpCharacterActivator help;
  struct Case {
    const char* label;
    const KeyActivator& activator;
    KeyEvent event;
    bool typing;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"backspace", del, ev(keys::backspace), false, true},
      {"delete", del, ev(keys::del), false, true},
      {"delete repeated", del, ev(keys::del, {}, KeyEventKind::repeat), false, true},
      {"delete released", del, ev(keys::del, {}, KeyEventKind::up), false, false},
      {"backspace with shift", del, ev(keys::backspace, {}, KeyEventKind::down, {.shift = true}), false, false},
      {"backspace with num lock", del, ev(keys::backspace, {}, KeyEventKind::down, {.numLock = true}), false, true},
      {"backspace while typing", del, ev(keys::backspace), true, false},
      {"enter", confirm, ev(keys::enter), false, true},
      {"keypad enter", confirm, ev(keys::keypadEnter), false, true},
      {"enter while typing", confirm, ev(keys::enter), true, false},
      {"escape", cancel, ev(keys::escape), false, true},
      {"escape with control", cancel, ev(keys::escape, {}, KeyEventKind::down, {.control = true}), false, false},
      {"escape while typing", cancel, ev(keys::escape), true, false},
      {"enter is not escape", cancel, ev(keys::enter), false, false},
      {"question mark with shift", help, ev('/', U'?', KeyEventKind::down, {.shift = true}), false, true},
      {"question mark with alt", help, ev('/', U'?', KeyEventKind::down, {.alt = true}), false, false},
      {"question mark while typing", help, ev('/', U'?'), true, false},
      {"slash", help, ev('/', U'/'), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.activator.accepts(c.event, KeyboardState{c.typing}), c.accepted) << c.label;
  }
  EXPECT_EQ(del.triggers(), (std::vector<std::uint32_t>{keys::backspace, keys::del}));
  EXPECT_EQ(confirm.triggers(), (std::vector<std::uint32_t>{keys::enter, keys::keypadEnter}));

  LoadedLocalizations view;
  EXPECT_THROW(del.shortcutLabels(view), std::logic_error);
  view.add<CoreLocalizations>(lookupCoreLocalizations(Locale("pt")));
  EXPECT_EQ(del.shortcutLabels(view), std::vector<std::string>{"Backspace / Delete"});
  EXPECT_EQ(confirm.shortcutLabels(view), std::vector<std::string>{"Enter"});
}

TEST(SingleActivators, MatchTheirModifiersExactly) {
  SingleActivator copy('c', KeyModifiers{.control = true}, true);
  EXPECT_TRUE(copy.accepts(ev('c', U'c', KeyEventKind::down, {.control = true}), {}));
  EXPECT_TRUE(copy.accepts(ev('c', U'c', KeyEventKind::down, {.control = true, .numLock = true}), {}));
  EXPECT_FALSE(copy.accepts(ev('c', U'c', KeyEventKind::down, {.control = true, .shift = true}), {}));
  EXPECT_FALSE(copy.accepts(ev('c', U'c', KeyEventKind::down, {.control = true}), KeyboardState{true}));
  EXPECT_TRUE(SingleActivator('c').accepts(ev('c'), KeyboardState{true}));
  EXPECT_FALSE(copy.equals(SingleActivator('c', KeyModifiers{.control = true, .shift = true}, true)));
}

TEST(LocalizedIntents, TitlesFollowTheViewLanguage) {
  LoadedLocalizations view;
  EXPECT_THROW(HelpIntent().localizedTitle(view), std::logic_error);
  view.add<CoreLocalizations>(lookupCoreLocalizations(Locale("pt", "PT")));
  EXPECT_EQ(HelpIntent().localizedTitle(view), "Mostrar Atalhos de Teclado");
  EXPECT_EQ(SelectAllIntent().localizedTitle(view), "Selecionar tudo");
  view.add<CoreLocalizations>(lookupCoreLocalizations(Locale("en", "GB")));
  EXPECT_EQ(CreateIntent().localizedTitle(view), "Create");
  EXPECT_TRUE(*intent<CopyIntent>() == CopyIntent());
  EXPECT_FALSE(*intent<CopyIntent>() == PasteIntent());
}

struct DispatchTest : platform::async::testing::LoopFixture {};

TEST_F(DispatchTest, UnhandledIntentsGoToTheBroker) {
  auto broker = makeEventBroker();
  std::vector<std::type_index> seen;
  auto sub = broker->subscribe("Test", "shortcuts", eventTypes<KeyboardShortcutEvent>(), false)
                 .listen([&](EventPtr e) { seen.push_back(*static_cast<const KeyboardShortcutEvent&>(*e).payload); });
  KeyboardShortcutsService service(broker);
  EXPECT_FALSE(service.dispatchGlobalIntent(DeleteSelectionIntent()));
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::type_index>{typeid(DeleteSelectionIntent)});
}

}  // namespace
}  // namespace veltra::core
