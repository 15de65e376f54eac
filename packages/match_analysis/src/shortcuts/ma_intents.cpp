#include "veltra/match_analysis/shortcuts/ma_intents.h"

#include "veltra/core/shared/widgets/shortcut_activators.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_management/video_cut_recording.h"

namespace veltra::match_analysis {

namespace {
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kRight = 0xff53;
}  // namespace

#define VELTRA_MA_INTENT_TITLE(Name, field) \
  std::string Name::localizedTitle(const core::LoadedLocalizations& context) const { \
    return MatchAnalysisLocalizations::of(context)->workspaceKeys().field; \
  }
VELTRA_MA_INTENT_TITLE(RecordIntent, record)
VELTRA_MA_INTENT_TITLE(ToggleVideoPlayIntent, play)
VELTRA_MA_INTENT_TITLE(MuteIntent, mute)
VELTRA_MA_INTENT_TITLE(SeekBackwardIntent, back1s)
VELTRA_MA_INTENT_TITLE(SeekForwardIntent, forward1s)
VELTRA_MA_INTENT_TITLE(SeekBackwardLargeIntent, back5s)
VELTRA_MA_INTENT_TITLE(SeekForwardLargeIntent, forward5s)
VELTRA_MA_INTENT_TITLE(ExitProjectIntent, exitProject)
VELTRA_MA_INTENT_TITLE(NewIntent, createProject)
#undef VELTRA_MA_INTENT_TITLE

bool TypingAwareSingleActivator::accepts(const core::KeyEvent& event, const core::KeyboardState& state) const {
  if (state.userIsTyping) return false;
  if (event.kind == core::KeyEventKind::up || event.key != key_) return false;
  const auto& m = event.modifiers;
  return m.control == modifiers_.control && m.shift == modifiers_.shift && m.alt == modifiers_.alt &&
         m.meta == modifiers_.meta;
}

bool TypingAwareSingleActivator::equals(const core::KeyActivator& other) const {
  const auto* o = dynamic_cast<const TypingAwareSingleActivator*>(&other);
  return o && key_ == o->key_ && modifiers_ == o->modifiers_;
}

std::size_t TypingAwareSingleActivator::hash() const {
  std::size_t bits = (modifiers_.control ? 1u : 0u) | (modifiers_.shift ? 2u : 0u) | (modifiers_.alt ? 4u : 0u) |
                     (modifiers_.meta ? 8u : 0u);
  return (std::hash<std::uint32_t>{}(key_) * 31 + bits) ^ 0x7a7a;
}

core::ShortcutList workspaceShortcuts() {
  core::KeyModifiers shift;
  shift.shift = true;
  return {
      {std::make_shared<const core::PlatformModifierActivator>('r'), core::intent<RecordIntent>()},
      {std::make_shared<const core::PlatformModifierActivator>('a'), core::intent<ExitProjectIntent>()},
      {std::make_shared<const core::SingleActivator>(core::keys::space), core::intent<ToggleVideoPlayIntent>()},
      {std::make_shared<const core::CharacterActivator>(U'm'), core::intent<MuteIntent>()},
      {std::make_shared<const TypingAwareSingleActivator>(kLeft), core::intent<SeekBackwardIntent>()},
      {std::make_shared<const TypingAwareSingleActivator>(kRight), core::intent<SeekForwardIntent>()},
      {std::make_shared<const TypingAwareSingleActivator>(kLeft, shift), core::intent<SeekBackwardLargeIntent>()},
      {std::make_shared<const TypingAwareSingleActivator>(kRight, shift), core::intent<SeekForwardLargeIntent>()},
  };
}

core::ShortcutList homeShortcuts() {
  return {{std::make_shared<const core::PlatformModifierActivator>('n'), core::intent<NewIntent>()}};
}

std::optional<WorkspaceIntent> workspaceIntentOf(std::type_index intent) {
  if (intent == typeid(RecordIntent)) return WorkspaceIntent::record;
  if (intent == typeid(ToggleVideoPlayIntent)) return WorkspaceIntent::togglePlay;
  if (intent == typeid(MuteIntent)) return WorkspaceIntent::mute;
  if (intent == typeid(SeekBackwardIntent)) return WorkspaceIntent::seekBackward;
  if (intent == typeid(SeekForwardIntent)) return WorkspaceIntent::seekForward;
  if (intent == typeid(SeekBackwardLargeIntent)) return WorkspaceIntent::seekBackwardLarge;
  if (intent == typeid(SeekForwardLargeIntent)) return WorkspaceIntent::seekForwardLarge;
  return std::nullopt;
}

}  // namespace veltra::match_analysis
