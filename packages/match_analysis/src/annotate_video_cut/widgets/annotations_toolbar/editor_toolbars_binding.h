#pragma once
// The toolbars bound to the editor: their plain state read from the container's model (with the drawing layer's
// running creation and whether the cut plays), and their events turned into the container's events and the
// playback controller's calls.

#include <functional>
#include <memory>
#include <optional>

#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_state.h"

namespace veltra::match_analysis::game {
class AnalysisGame;
}

namespace veltra::match_analysis::annotate {

class AnnotateVideoCutBloc;
class AnnotateVideoCutBlocModel;
class AnalysisPlaybackController;

EditorToolbarsState editorToolbarsStateOf(const AnnotateVideoCutBlocModel& model,
                                          std::optional<persistence::AnnotationType> creating, bool playing);

// The container, layer and controller are held weakly: a press after the editor closed does nothing.
// `chromaMenuClosed` turns the preview off; `showCutsLibrary` is the page's own action.
EditorToolbarsEvents editorToolbarsEvents(const std::shared_ptr<AnnotateVideoCutBloc>& bloc,
                                          const std::shared_ptr<game::AnalysisGame>& game,
                                          const std::shared_ptr<AnalysisPlaybackController>& playback,
                                          std::function<void()> showCutsLibrary);

}  // namespace veltra::match_analysis::annotate
