// The workspace's keyboard map: which intent each key event asks for, with and without a text field holding the
// focus, and the intents' titles in the shortcuts help in both languages.

#include <gtest/gtest.h>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_management/video_cut_recording.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"

namespace veltra::match_analysis {
namespace {

constexpr std::uint32_t kLeft = 0xff51, kRight = 0xff53;

// The first binding that accepts the event, as the window's provider picks it; "" for none.
std::string matched(const core::KeyEvent& event, bool typing, const core::ShortcutList& map = workspaceShortcuts()) {
  core::KeyboardState state{typing};
  for (const auto& [activator, intent] : map) {
    if (activator->accepts(event, state)) return intent->className();
  }
  return "";
}

core::KeyEvent key(std::uint32_t k, bool ctrl = false, bool shift = false,
                   core::KeyEventKind kind = core::KeyEventKind::down) {
  core::KeyEvent e;
  e.key = k;
  if (k < 0x80) e.character = static_cast<char32_t>(shift ? std::toupper(static_cast<int>(k)) : k);
  e.modifiers.control = ctrl;
  e.modifiers.shift = shift;
  e.kind = kind;
  return e;
}

TEST(WorkspaceShortcuts, EachKeyAsksForItsIntentAndTheArrowsStayWithATextField) {
  struct Case {
    const char* what;
    core::KeyEvent event;
    bool typing;
    const char* intent;
  } cases[] = {
      {"Left", key(kLeft), false, "SeekBackwardIntent"},
      {"Right", key(kRight), false, "SeekForwardIntent"},
      {"Shift+Left", key(kLeft, false, true), false, "SeekBackwardLargeIntent"},
      {"Shift+Right", key(kRight, false, true), false, "SeekForwardLargeIntent"},
      {"held Right", key(kRight, false, false, core::KeyEventKind::repeat), false, "SeekForwardIntent"},
      {"Left let go", key(kLeft, false, false, core::KeyEventKind::up), false, ""},
      {"Ctrl+Left", key(kLeft, true), false, ""},
      {"Left in a text field", key(kLeft), true, ""},
      {"Shift+Right in a text field", key(kRight, false, true), true, ""},
      {"Ctrl+R", key('r', true), false, "RecordIntent"},
      {"Ctrl+Shift+R", key('r', true, true), false, ""},
      {"R alone", key('r'), false, ""},
      {"Ctrl+A", key('a', true), false, "ExitProjectIntent"},
      {"Space", key(0x20), false, "ToggleVideoPlayIntent"},
      {"held Space", key(0x20, false, false, core::KeyEventKind::repeat), false, "ToggleVideoPlayIntent"},
      {"Ctrl+Space", key(0x20, true), false, ""},
      {"m", key('m'), false, "MuteIntent"},
      {"held m", key('m', false, false, core::KeyEventKind::repeat), false, "MuteIntent"},
      {"Ctrl+M", key('m', true), false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(matched(c.event, c.typing), c.intent) << c.what;
}

TEST(WorkspaceShortcuts, TheTypingAwareKeyIsOneKeyForTheRegistryAndTheIntentsReachThePlayer) {
  core::KeyModifiers shift;
  shift.shift = true;
  TypingAwareSingleActivator left(kLeft), again(kLeft), shifted(kLeft, shift);
  core::SingleActivator plain(kLeft);
  EXPECT_TRUE(left.equals(again));
  EXPECT_EQ(left.hash(), again.hash());
  EXPECT_FALSE(left.equals(shifted));
  EXPECT_FALSE(left.equals(plain)) << "a plain single key also acts while typing";
  EXPECT_EQ(workspaceIntentOf(typeid(SeekBackwardLargeIntent)), WorkspaceIntent::seekBackwardLarge);
  EXPECT_EQ(workspaceIntentOf(typeid(RecordIntent)), WorkspaceIntent::record);
  EXPECT_EQ(workspaceIntentOf(typeid(ExitProjectIntent)), std::nullopt) << "the screen leaves, not the player";
  EXPECT_EQ(workspaceIntentOf(typeid(core::DeleteSelectionIntent)), std::nullopt);
}

TEST(WorkspaceShortcuts, TheHelpListsTheIntentsByTheirTitlesInTheUsersLanguage) {
  auto titles = [](const char* language) {
    core::LoadedLocalizations loaded;
    loaded.add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale(language)));
    loaded.add<MatchAnalysisLocalizations>(lookupMatchAnalysisLocalizations(core::Locale(language)));
    std::vector<std::string> out;
    for (const auto& [activator, intent] : workspaceShortcuts()) {
      out.push_back(dynamic_cast<const core::LocalizedIntent&>(*intent).localizedTitle(loaded));
    }
    return out;
  };
  EXPECT_EQ(titles("en"), (std::vector<std::string>{"REC", "Exit project", "Play", "Mute/Unmute", "Back 1s",
                                                     "Forward 1s", "Back 5s", "Forward 5s"}));
  EXPECT_EQ(titles("pt"), (std::vector<std::string>{"REC", "Sair do projecto", "Reproduzir", "Silenciar/Ativar Som",
                                                     "Recuar 1s", "Avançar 1s", "Recuar 5s", "Avançar 5s"}));
}

TEST(WorkspaceShortcuts, TheProjectsHomesCtrlNAsksForANewProjectTitledForTheHelp) {
  struct Case {
    const char* what;
    core::KeyEvent event;
    bool typing;
    const char* intent;
  } cases[] = {
      {"Ctrl+N", key('n', true), false, "NewIntent"},
      {"held Ctrl+N", key('n', true, false, core::KeyEventKind::repeat), false, "NewIntent"},
      {"Ctrl+Shift+N", key('n', true, true), false, ""},
      {"n alone", key('n'), false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(matched(c.event, c.typing, homeShortcuts()), c.intent) << c.what;
  for (const auto& [language, title] : {std::pair{"en", "Create project"}, std::pair{"pt", "Criar projecto"}}) {
    core::LoadedLocalizations loaded;
    loaded.add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale(language)));
    loaded.add<MatchAnalysisLocalizations>(lookupMatchAnalysisLocalizations(core::Locale(language)));
    EXPECT_EQ(dynamic_cast<const core::LocalizedIntent&>(*homeShortcuts().at(0).second).localizedTitle(loaded), title)
        << language;
  }
}

}  // namespace
}  // namespace veltra::match_analysis
