#pragma once
// Turns the broker's changes of a cut's tables into the editor's synchronisation events: table changes of the
// open project one by one, a whole-database change as a full reload. The subscription lives as long as this
// object (one per window: the broker refuses a second subscriber of the same name).

#include <memory>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::persistence::data_sources {
class SynchronizationEventListener;
}

namespace veltra::match_analysis::annotate {

class AnnotateVideoCutSyncListener {
 public:
  static constexpr const char* kModuleName = "Core";
  static constexpr const char* kSubscriberName = "annotate_video_cut_view_listener";

  AnnotateVideoCutSyncListener(std::shared_ptr<core::EventBroker> broker, std::weak_ptr<AnnotateVideoCutBloc> bloc,
                               PlaybackControllerPtr playbackController,
                               std::shared_ptr<game::GamePlayback> gamePlayback, AnalysisGamePtr game,
                               Tsid projectCoordinateId);
  ~AnnotateVideoCutSyncListener();
  AnnotateVideoCutSyncListener(const AnnotateVideoCutSyncListener&) = delete;
  AnnotateVideoCutSyncListener& operator=(const AnnotateVideoCutSyncListener&) = delete;

  // The first full reload, once the scene has loaded: the scene takes the model's draw ranks and is filled.
  void forceUpdate();
  void cancel();

 private:
  void send(std::optional<persistence::TableUpdateEventData> change);

  std::weak_ptr<AnnotateVideoCutBloc> bloc_;
  PlaybackControllerPtr playbackController_;
  std::shared_ptr<game::GamePlayback> gamePlayback_;
  AnalysisGamePtr game_;
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> listener_;
};

}  // namespace veltra::match_analysis::annotate
