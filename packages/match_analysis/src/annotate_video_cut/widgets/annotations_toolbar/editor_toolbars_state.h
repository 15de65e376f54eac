#pragma once
// The one plain state the editor's toolbars follow (the tools band, the controls row and the selection bar), and
// the editor events they send, one per user action. The editor's adapter merges its container's states, the
// drawing layer's creation and the playback into this stream; the toolbars know nothing else of them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"

namespace veltra::match_analysis::annotate {

struct EditorToolbarsState {
  ToolsBandState tools;
  bool playing = false;
  SelectionBarState selection;
  // The cut's annotation groups, in the editor's order.
  std::vector<SearchGroup> groups;
  bool operator==(const EditorToolbarsState&) const = default;
};

struct EditorToolbarsEvents {
  // The tools band.
  std::function<void()> cancelCreation;
  std::function<void(persistence::AnnotationType)> startCreation;
  std::function<void()> addPause;
  std::function<void()> showAutoTracking;
  std::function<void()> cancelTracking;
  // The controls row: playback goes to the playback controller, the chroma menu's closing to the editor.
  std::function<void()> play;
  std::function<void()> pause;
  std::function<void()> chromaMenuClosed;
  std::function<void()> showCutsLibrary;
  // The selection bar and its group search.
  std::function<void()> deselectAll;
  std::function<void()> startRenaming;
  std::function<void(std::optional<std::string> name)> group;
  std::function<void(std::int64_t groupId)> associate;
  std::function<void()> disassociate;
  std::function<void()> removeSelected;
};

// Calls an event that may be unset.
template <class F, class... A>
void sendToolbarEvent(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

}  // namespace veltra::match_analysis::annotate
