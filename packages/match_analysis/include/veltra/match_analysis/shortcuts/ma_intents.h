#pragma once
// The module's keyboard intents, the single-key activator that stays out of the way while the user types, and the
// workspace's keyboard map.

#include <optional>

#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"

namespace veltra::match_analysis {

#define VELTRA_MA_INTENT(Name) \
  class Name final : public core::LocalizedIntent { \
   public: \
    std::string className() const override { return #Name; } \
    std::string localizedTitle(const core::LoadedLocalizations& context) const override; \
  };
VELTRA_MA_INTENT(RecordIntent)
VELTRA_MA_INTENT(ToggleVideoPlayIntent)
VELTRA_MA_INTENT(MuteIntent)
VELTRA_MA_INTENT(SeekBackwardIntent)
VELTRA_MA_INTENT(SeekForwardIntent)
VELTRA_MA_INTENT(SeekBackwardLargeIntent)
VELTRA_MA_INTENT(SeekForwardLargeIntent)
VELTRA_MA_INTENT(ExitProjectIntent)
VELTRA_MA_INTENT(NewIntent)
#undef VELTRA_MA_INTENT

// One key with exactly these modifiers (Num Lock ignored, repeats count), and never while the user is typing:
// the arrows then move the caret instead of seeking.
class TypingAwareSingleActivator final : public core::KeyActivator {
 public:
  explicit TypingAwareSingleActivator(std::uint32_t key, core::KeyModifiers modifiers = {})
      : key_(key), modifiers_(modifiers) {}
  bool accepts(const core::KeyEvent& event, const core::KeyboardState& state) const override;
  std::vector<std::uint32_t> triggers() const override { return {key_}; }
  bool equals(const core::KeyActivator& other) const override;
  std::size_t hash() const override;

 private:
  std::uint32_t key_;
  core::KeyModifiers modifiers_;
};

// Ctrl+R record, Ctrl+A exit, Space play, "m" mute, the arrows 1 s and with Shift 5 s.
core::ShortcutList workspaceShortcuts();
// The projects home's: Ctrl+N creates a project.
core::ShortcutList homeShortcuts();

// The player's reactions, by intent type; none for an intent of another kind.
enum class WorkspaceIntent;
std::optional<WorkspaceIntent> workspaceIntentOf(std::type_index intent);

}  // namespace veltra::match_analysis
