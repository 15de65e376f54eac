#pragma once
// The toolbars bound to the editor: their plain state read from the container's model (with the drawing layer's
// running creation and whether the cut plays), and their events turned into the container's events and the
// playback controller's calls.

#include <functional>
#include <memory>
#include <optional>

#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_state.h"
#include "veltra/platform/async/stream.h"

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

// The toolbars' state stream of one editor: a new state whenever the container's state, the drawing layer's
// creation or the playback changes what the toolbars show (equal states are not repeated). Every toolbar may
// listen; each starts from `current()`.
class EditorToolbarsFeed : public std::enable_shared_from_this<EditorToolbarsFeed> {
 public:
  static std::shared_ptr<EditorToolbarsFeed> create(const std::shared_ptr<AnnotateVideoCutBloc>& bloc,
                                                    const std::shared_ptr<game::AnalysisGame>& game,
                                                    const std::shared_ptr<AnalysisPlaybackController>& playback);
  ~EditorToolbarsFeed();

  platform::async::Stream<EditorToolbarsState> states() const { return out_.stream(); }
  const EditorToolbarsState& current() const { return current_; }
  // Stops following the editor; the stream ends.
  void dispose();

 private:
  EditorToolbarsFeed() = default;
  void refresh();

  std::weak_ptr<AnnotateVideoCutBloc> bloc_;
  std::weak_ptr<game::AnalysisGame> game_;
  std::weak_ptr<AnalysisPlaybackController> playback_;
  std::uint64_t gameListener_ = 0;
  std::uint64_t playbackListener_ = 0;
  platform::async::StreamSubscription blocStates_;
  platform::async::StreamController<EditorToolbarsState> out_ =
      platform::async::StreamController<EditorToolbarsState>::broadcast();
  EditorToolbarsState current_;
  bool disposed_ = false;
};

}  // namespace veltra::match_analysis::annotate
