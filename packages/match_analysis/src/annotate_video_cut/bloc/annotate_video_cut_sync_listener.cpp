#include "annotate_video_cut/bloc/annotate_video_cut_sync_listener.h"

#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::match_analysis::annotate {

AnnotateVideoCutSyncListener::AnnotateVideoCutSyncListener(std::shared_ptr<core::EventBroker> broker,
                                                           std::weak_ptr<AnnotateVideoCutBloc> bloc,
                                                           PlaybackControllerPtr playbackController,
                                                           std::shared_ptr<game::GamePlayback> gamePlayback,
                                                           AnalysisGamePtr game, Tsid projectCoordinateId)
    : bloc_(std::move(bloc)),
      playbackController_(std::move(playbackController)),
      gamePlayback_(std::move(gamePlayback)),
      game_(std::move(game)) {
  persistence::data_sources::SynchronizationEventListenerOptions options;
  options.artifactCoordinateIdsToListenTo = std::set<Tsid>{projectCoordinateId};
  options.onDatabaseUpdateEvent = [this] { send(std::nullopt); };
  using persistence::SchemaEntity;
  listener_ = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
      std::move(broker), [this](const persistence::TableUpdateEventData& data) { send(data); },
      std::set<SchemaEntity>{SchemaEntity::maVideoCuts, SchemaEntity::maAnnotations, SchemaEntity::maAnnotationsGroups},
      kModuleName, kSubscriberName, options);
}

AnnotateVideoCutSyncListener::~AnnotateVideoCutSyncListener() { cancel(); }

void AnnotateVideoCutSyncListener::cancel() {
  if (listener_) listener_->cancel();
  listener_.reset();
}

void AnnotateVideoCutSyncListener::forceUpdate() {
  auto bloc = bloc_.lock();
  if (!bloc || bloc->isClosed()) return;
  if (game_) game_->applyDrawRanks(toSceneRanks(bloc->model().drawRanks()));
  send(std::nullopt);
}

void AnnotateVideoCutSyncListener::send(std::optional<persistence::TableUpdateEventData> change) {
  auto bloc = bloc_.lock();
  if (!bloc || bloc->isClosed()) return;
  AnnotateVideoCutSyncEvent event;
  event.game = game_;
  event.tableUpdateEventData = std::move(change);
  event.playbackController = playbackController_;
  event.gamePlayback = gamePlayback_;
  bloc->send(std::move(event));
}

}  // namespace veltra::match_analysis::annotate
