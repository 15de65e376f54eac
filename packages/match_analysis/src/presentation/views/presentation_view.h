#pragma once
// The workspace's presentation stage: it makes the presentation's container for the project and loads it, then
// shows a loading indicator, the load error with a retry, the empty state that leads to the cuts library, or the
// presentation: the header row (play, the sequence's bar, the position, the cut list, the cuts library, save), the
// timeline band and the player. The content owns the multi-cut controller, answers the playback keys, and stores
// the position when the stage is left.

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/bloc/presentation_bloc.h"
#include "presentation/listeners/presentation_listeners.h"
#include "presentation/widgets/detached.h"
#include "presentation/widgets/presentation_texts.h"
#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/match_analysis/project_management/video_scrubbing.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::match_analysis {
class PresentationVideoCutsList;
class PresentationVideoProgressBar;
}  // namespace veltra::match_analysis

namespace veltra::match_analysis::presentation {

class PresentationVideoPlayerWidget;
class PresentationTimelineWidget;
class PresentationSaveDialog;

// The workspace's side panel as the presentation opens it.
struct PresentationMenus {
  std::function<void()> toggleVideoCutsLibrary;
  std::function<void()> showVideoCutsLibrary;
  // Opens a cut (by its video cut) in the annotation editor.
  std::function<void(Tsid videoCutId)> annotateVideoCut;
};

// The asset library's thumbnail bytes of an asset, by its coordinate (none when it has none).
using ThumbnailData =
    std::function<Future<std::optional<std::vector<std::uint8_t>>>(Tsid assetCoordinateId)>;

// A cut's 40 x 40 picture in the cut list: its video's thumbnail covering the rounded square once the bytes are
// in, the slideshow symbol until then and when there are none.
class PresentationCutThumbnail : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 40;
  static constexpr double kRadius = 8;
  // Waiting for the bytes, showing them, or the symbol for good (none, or none that could be read).
  enum class State { waiting, picture, none };
  PresentationCutThumbnail(std::optional<Tsid> assetCoordinateId, const ThumbnailData& thumbnails);
  ~PresentationCutThumbnail() override;
  State state() const { return state_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void show(const std::vector<std::uint8_t>& bytes);
  Glib::RefPtr<Gdk::Pixbuf> covering_;
  State state_ = State::waiting;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
// Makes the header's video export button, which reads the presentation's cuts when pressed; none: no button.
using PresentationExportButton = std::function<Gtk::Widget*(std::function<std::vector<PlayableAnnotatedPtr>()> cuts)>;

// The multi-cut controller as the module's progress bars drive it.
class MultiPlayableVideoPlaybackController final : public VideoPlaybackController {
 public:
  explicit MultiPlayableVideoPlaybackController(std::shared_ptr<MultiplePlayableAnnotatedController> controller)
      : controller_(std::move(controller)) {}
  Duration currentPosition() const override { return controller_->currentPosition(); }
  Duration duration() const override { return controller_->duration(); }
  bool isInitialized() const override { return controller_->isInitialized(); }
  bool isPlaying() const override { return controller_->value().isPlaying; }
  void play() override { detached(controller_->play()); }
  void pause() override { detached(controller_->pause()); }
  void scrub(Duration position) override { controller_->scrub(position); }
  void seekTo(Duration position) override { detached(controller_->seekTo(position)); }
  std::uint64_t addListener(std::function<void()> listener) override {
    return controller_->addListener(std::move(listener));
  }
  void removeListener(std::uint64_t id) override { controller_->removeListener(id); }

 private:
  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
};


class PresentationProgressBarWidget;

// The presentation itself: header, band and player over one controller, created once from the first list.
class PresentationContentWidget : public Gtk::Box {
 public:
  struct Context {
    std::shared_ptr<PresentationBloc> bloc;
    std::shared_ptr<core::EventBroker> broker;
    PresentationMenus menus;
    Tsid projectCoordinateId;
    const PresentationTexts* texts = nullptr;
    std::shared_ptr<const MatchAnalysisLocalizations> moduleTexts;
    // Opens a player for a cut; tests give a fake. None: the cut's own.
    MultiplePlayableAnnotatedController::PlayerFactory playerFactory;
    // The workspace around the screen, whose sent and deleted cuts the presentation follows; none in tests.
    std::shared_ptr<MAProjectManagementBloc> workspace;
    // The cut list's pictures; none: every row shows the symbol.
    ThumbnailData thumbnails;
    PresentationExportButton exportButton;
    // The workspace's header, where the header row stands while the presentation shows; none: the row heads the
    // presentation's own column.
    Gtk::Box* header = nullptr;
  };
  PresentationContentWidget(std::vector<PlayableAnnotatedPtr> cuts, std::optional<Microseconds> firstPosition,
                            Context context);
  ~PresentationContentWidget() override;

  const std::shared_ptr<MultiplePlayableAnnotatedController>& controller() const { return controller_; }
  PresentationVideoPlayerWidget& player() { return *player_; }
  PresentationProgressBarWidget& header() { return *header_; }
  PresentationTimelineWidget* timeline() { return timeline_; }
  // Stores the position with the presentation (the stage is being left).
  void leave();

 private:
  void onIntent(std::type_index intent);

  Context context_;
  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
  // Owned here, wherever it stands: the workspace's header outlives the presentation.
  std::unique_ptr<PresentationProgressBarWidget> header_;
  PresentationTimelineWidget* timeline_ = nullptr;
  PresentationVideoPlayerWidget* player_ = nullptr;
  core::KeyboardEventSubscriber keys_{"match_analysis", "PresentationContentWidget"};
  std::unique_ptr<PresentationEventListener> changes_;
  std::unique_ptr<PresentationProjectManagementBlocListener> sent_;
  std::unique_ptr<PresentationVideoCutRemovalListener> removed_;
  bool left_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The header row.
class PresentationProgressBarWidget : public Gtk::Box {
 public:
  PresentationProgressBarWidget(std::shared_ptr<MultiplePlayableAnnotatedController> controller,
                                PresentationContentWidget::Context context);
  ~PresentationProgressBarWidget() override;

  Gtk::Button& playButton() { return play_; }
  Gtk::Label& positionLabel() { return position_; }
  Gtk::MenuButton& cutListButton() { return cutList_; }
  Gtk::Button& cutsLibraryButton() { return library_; }
  Gtk::Button& saveButton() { return save_; }
  PresentationVideoProgressBar& progressBar() { return *bar_; }
  PresentationVideoCutsList* cutsList() { return list_; }
  // Where the export button goes when the presentation has cuts.
  Gtk::Box& exportSlot() { return exportSlot_; }
  // The export button, when the window can export.
  Gtk::Widget* exportButton() const { return exportButton_; }
  // The save dialog, once opened.
  PresentationSaveDialog* saveDialog() const { return saveDialog_.get(); }

 private:
  void refresh();
  void refreshList();
  void openSaveDialog();

  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
  PresentationContentWidget::Context context_;
  Gtk::Button play_;
  PresentationVideoProgressBar* bar_ = nullptr;
  Gtk::Label position_;
  Gtk::MenuButton cutList_;
  Gtk::Popover popover_;
  PresentationVideoCutsList* list_ = nullptr;
  Gtk::Button library_;
  Gtk::Box exportSlot_;
  Gtk::Widget* exportButton_ = nullptr;
  Gtk::Button save_;
  std::uint64_t listener_ = 0;
  std::vector<Tsid> listed_;
  std::unique_ptr<PresentationSaveDialog> saveDialog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PresentationView : public Gtk::Box {
 public:
  struct Dependencies {
    std::shared_ptr<MatchAnalysisServicePrivate> service;
    std::shared_ptr<core::EventBroker> broker;
    PresentationMenus menus;
    PresentationBloc::LocateAsset locate;
    MultiplePlayableAnnotatedController::PlayerFactory playerFactory;
    std::shared_ptr<MAProjectManagementBloc> workspace;
    ThumbnailData thumbnails;
    PresentationExportButton exportButton;
    // The workspace's header, for the presentation's header row.
    Gtk::Box* header = nullptr;
  };
  PresentationView(Tsid projectId, Tsid projectCoordinateId, std::optional<std::vector<PlayableVideoCutPtr>> videoCuts,
                   Dependencies dependencies);
  ~PresentationView() override;

  const std::shared_ptr<PresentationBloc>& bloc() const { return bloc_; }
  // The shown content, while the presentation is shown.
  PresentationContentWidget* content() const { return content_; }
  enum class Shown { loading, error, empty, content };
  Shown shown() const { return shown_; }
  Gtk::Widget* shownWidget() const { return shownWidget_; }

 private:
  void onState(const PresentationState& state);
  void replace(Gtk::Widget* widget, Shown shown);
  Gtk::Widget* makeEmptyState();

  Tsid projectId_;
  Tsid projectCoordinateId_;
  Dependencies deps_;
  const PresentationTexts& texts_;
  std::shared_ptr<PresentationBloc> bloc_;
  std::optional<platform::async::StreamSubscription> states_;
  Gtk::Widget* shownWidget_ = nullptr;
  PresentationContentWidget* content_ = nullptr;
  Shown shown_ = Shown::loading;
  // While the empty state shows: changes elsewhere and cuts the workspace sends may fill it.
  std::unique_ptr<PresentationEventListener> emptyChanges_;
  std::unique_ptr<PresentationProjectManagementBlocListener> emptySent_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::presentation
