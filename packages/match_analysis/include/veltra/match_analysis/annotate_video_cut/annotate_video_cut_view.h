#pragma once
// The page the workspace shows while one cut is annotated: it makes the editor's state container for the cut and
// loads it, shows the loading stage until the cut is loaded, then the editor for the rest of its life; the editor's
// messages become snack bars and new cut times go back to the workspace. A new cut needs a new page.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/project_management/playables.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::aiml {
class AIMLService;
}

namespace veltra::match_analysis {

class MatchAnalysisServicePrivate;
class VideoInfoService;
namespace annotate {
class AnnotateVideoCutBloc;
class AnnotateVideoCutWidgetWidget;
}  // namespace annotate

class AnnotateVideoCutView : public Gtk::Box {
 public:
  struct Dependencies {
    std::shared_ptr<MatchAnalysisServicePrivate> service;
    // The window's broker: the open cut follows its tables' changes through it.
    std::shared_ptr<core::EventBroker> broker;
    // Local tracking; none where detection is not available.
    std::shared_ptr<aiml::AIMLService> aiml;
    // Probes the cut's video for its frame rate; none: not probed.
    std::shared_ptr<VideoInfoService> videoInfo;
    platform::video::VideoPlayerOptions playerOptions{};
    bool isChromaKeySupported = true;
    // Where the editor's messages show; none: a snack bar at the window's bottom edge.
    std::function<void(const std::string& text, core::SnackBarType type)> showMessage;
    // The workspace's header, for the editor's controls row; none: the row heads the editor's column.
    Gtk::Box* header = nullptr;
  };

  // `cut` carries its video's location. `onCutsLibrary` opens the workspace's cuts library; `onCutTimes` is given
  // the cut after its start or end changed.
  AnnotateVideoCutView(PlayableVideoCutPtr cut, std::function<void()> onCutsLibrary, Tsid projectCoordinateId,
                       std::function<void(const VideoCutDto&)> onCutTimes, Dependencies dependencies);
  ~AnnotateVideoCutView() override;

  const std::shared_ptr<annotate::AnnotateVideoCutBloc>& bloc() const { return bloc_; }
  // The editor, once the cut is loaded; null before.
  annotate::AnnotateVideoCutWidgetWidget* editor() const { return editor_; }

 private:
  struct Listening;
  std::shared_ptr<annotate::AnnotateVideoCutBloc> bloc_;
  std::function<void()> onCutsLibrary_;
  Tsid projectCoordinateId_;
  std::function<void(const VideoCutDto&)> onCutTimes_;
  Dependencies dependencies_;
  annotate::AnnotateVideoCutWidgetWidget* editor_ = nullptr;
  Gtk::Widget* loading_ = nullptr;
  std::unique_ptr<Listening> listening_;
};

}  // namespace veltra::match_analysis
