#pragma once
// The annotation editor of one loaded cut: it opens the cut's video, builds the drawing layer over it and the cut's
// playback controller, then shows the controls row (in the workspace's header when given one), the split between the
// tools band (with the timeline) and the video stage. It turns the drawing layer's callbacks, the keyboard and the editor's confirmations into the editor's
// events, and follows the editor's states for the cut's times, its pauses and its chroma key. A video that cannot
// be opened shows the error stage and nothing else is built.

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/widgets/ui/chroma_key_panel.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::core {
class EyedropperRegion;
class EventBroker;
class KeyboardEventSubscriber;
class KeyboardShortcutsScope;
}  // namespace veltra::core

namespace veltra::match_analysis::annotate {

class AnnotatedVideoFrame;
class AnnotationsTimelinePanel;
class AnnotateVideoCutSyncListener;
class AnnotationPausesHandler;
class PlayerEyedropperFrameSource;
class TimelineResizeSplitView;
class ToggleVideoCutDescriptionButton;
class AnnotationsToolbarViewController;
class EditorToolbarsFeed;
class AnnotationsControlsRow;
class AnnotationsToolbarBand;
class AnnotationsSelectionModeWidget;
class ChromaKeyPanel;

class AnnotateVideoCutWidgetWidget : public Gtk::Box {
 public:
  struct Config {
    PlayableVideoCutPtr playableVideoCut;
    std::function<void()> onCutsLibrary;
    // The cut's rows when the page was built.
    std::vector<Annotation> annotations;
    Tsid projectCoordinateId;
    bool isChromaKeySupported = true;
    // The workspace's header, where the controls row stands once the editor is built; none: the row heads the
    // editor's own column.
    Gtk::Box* header = nullptr;
  };
  enum class Shows { loading, editor, error };

  AnnotateVideoCutWidgetWidget(std::shared_ptr<AnnotateVideoCutBloc> bloc, Config config,
                               std::shared_ptr<core::EventBroker> broker,
                               platform::video::VideoPlayerOptions playerOptions = {});
  ~AnnotateVideoCutWidgetWidget() override;

  Shows shows() const { return shows_; }
  // Done once the video and the drawing layer are ready, or the opening failed.
  platform::async::Future<void> videoInitialization() const { return initialization_; }
  bool isVideoInitialized() const;
  double videoAspectRatio() const;

  // What the keyboard's intents do; each does nothing before the editor is ready.
  void deleteSelection();
  void duplicateSelection();
  void seekBy(Duration delta);
  void toggleMute();
  void togglePlay();
  // The colour picked over the video becomes the key colour, always opaque.
  void onChromaColorPicked(persistence::Color colour, ChromaColorSource source);
  // An intent the window's shortcuts delivered through the broker: delete, duplicate, play, mute and the seeks of
  // 1 and 5 s; others are ignored.
  void onIntent(std::type_index intent);

  // Places for the tools band's buttons, the controls row and the selection-mode bar.
  Gtk::Box& controlsRowSlot() { return controlsRow_; }
  Gtk::Box& toolsBandSlot() { return toolsBand_; }
  Gtk::Box& selectionBarSlot() { return selectionBar_; }

  const std::shared_ptr<AnnotateVideoCutBloc>& bloc() const { return bloc_; }
  const std::shared_ptr<platform::video::VideoPlayer>& videoPlayer() const { return player_; }
  const AnalysisGamePtr& game() const { return game_; }
  const PlaybackControllerPtr& playbackController() const { return playback_; }
  PlayerEyedropperFrameSource* eyedropperFrameSource() const { return eyedropper_.get(); }
  core::EyedropperRegion* eyedropperRegion() const { return eyedropperRegion_.get(); }
  const std::shared_ptr<AnnotationsToolbarViewController>& toolbarViewController() const { return toolbarController_; }
  AnnotationsControlsRow* controlsRow() const { return controls_.get(); }
  AnnotationsToolbarBand* toolsBand() const { return toolsBandView_.get(); }
  AnnotationsSelectionModeWidget* selectionBar() const { return selectionView_.get(); }
  ChromaKeyPanel* chromaKeyPanel() const { return chromaPanel_.get(); }
  AnnotationsTimelinePanel* timelinePanel() const { return panel_.get(); }
  AnnotatedVideoFrame* videoFrame() const { return frame_.get(); }
  TimelineResizeSplitView* split() const { return split_.get(); }
  core::KeyboardShortcutsScope* shortcutsScope() const { return scope_.get(); }
  ToggleVideoCutDescriptionButton* descriptionToggle() const { return descriptionToggle_.get(); }

 private:
  static platform::async::Future<void> initialize(std::weak_ptr<bool> alive, AnnotateVideoCutWidgetWidget* self);
  void makeGame();
  void afterSceneLoaded();
  void buildEditor();
  void showStage(Gtk::Widget* stage, Shows shows);
  void onState(const AnnotateVideoCutState& previous, const AnnotateVideoCutState& next);
  void confirm(const AnnotateVideoCutState& state);
  void onPlaybackChange();

  std::shared_ptr<AnnotateVideoCutBloc> bloc_;
  Config config_;
  std::shared_ptr<core::EventBroker> broker_;
  platform::video::VideoPlayerOptions playerOptions_;
  platform::logging::Logger logger_{"AnnotationsVideoPlayerWidget"};

  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<PlayerEyedropperFrameSource> eyedropper_;
  AnalysisGamePtr game_;
  std::shared_ptr<game::GamePlayback> gamePlayback_;
  std::shared_ptr<AnnotationPausesHandler> pauses_;
  PlaybackControllerPtr playback_;
  std::uint64_t playbackListener_ = 0;
  bool videoFailed_ = false;
  bool ready_ = false;
  double volumeBeforeMute_ = 1.0;
  Shows shows_ = Shows::loading;
  platform::async::Future<void> initialization_;
  std::optional<AnnotateVideoCutState> last_;
  platform::async::StreamSubscription states_;
  std::unique_ptr<AnnotateVideoCutSyncListener> listener_;

  Gtk::Box controlsRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box toolsBand_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box selectionBar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box band_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay stage_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<core::KeyboardShortcutsScope> scope_;
  // The controls row in the workspace's header, under the editor's keys.
  std::unique_ptr<core::KeyboardShortcutsScope> headerScope_;
  std::unique_ptr<core::KeyboardEventSubscriber> intents_;
  std::unique_ptr<AnnotationsTimelinePanel> panel_;
  std::unique_ptr<AnnotatedVideoFrame> frame_;
  std::unique_ptr<TimelineResizeSplitView> split_;
  std::unique_ptr<ToggleVideoCutDescriptionButton> descriptionToggle_;
  std::shared_ptr<AnnotationsToolbarViewController> toolbarController_;
  std::uint64_t toolbarListener_ = 0;
  std::uint64_t pickingListener_ = 0;
  std::shared_ptr<EditorToolbarsFeed> feed_;
  std::unique_ptr<ChromaKeyPanel> chromaPanel_;
  std::unique_ptr<AnnotationsControlsRow> controls_;
  std::unique_ptr<AnnotationsToolbarBand> toolsBandView_;
  std::unique_ptr<AnnotationsSelectionModeWidget> selectionView_;
  std::unique_ptr<core::EyedropperRegion> eyedropperRegion_;
  Gtk::Widget* shown_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The texts of the editor's three confirmations for `count` annotations (singular for one).
core::ConfirmDialogOptions confirmationOf(AnnotateVideoCutStateKind kind, int count, bool portuguese);

}  // namespace veltra::match_analysis::annotate
