#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_binding.h"

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"

namespace veltra::match_analysis::annotate {

EditorToolbarsState editorToolbarsStateOf(const AnnotateVideoCutBlocModel& model,
                                          std::optional<persistence::AnnotationType> creating, bool playing) {
  EditorToolbarsState s;
  s.tools.creating = creating;
  s.tools.autoTrackingVisible = model.autoTrackingVisible();
  s.tools.autoTrackingLoading = model.isAutoTrackingLoading();
  s.tools.trackingSession = model.trackingSession() != nullptr;
  s.tools.trackingProgress = model.trackingProgress();
  s.playing = playing;
  s.selection.canAssociateAnnotations = model.canAssociateAnnotations();
  s.selection.canDisassociateAnnotations = model.canDisassociateAnnotations();
  s.selection.canGroupAnnotations = model.canGroupAnnotations();
  s.selection.numberOfSelectedItems = static_cast<int>(model.selectedItems().size());
  s.selection.showingGroup = model.selectedAnnotationGroup().has_value();
  s.selection.multipleSelection = model.selectionMode() == TimelineSelectionMode::multiple;
  for (const auto& group : model.annotationGroupsList()) s.groups.push_back({group.id.toLong(), group.name});
  return s;
}

EditorToolbarsEvents editorToolbarsEvents(const std::shared_ptr<AnnotateVideoCutBloc>& bloc,
                                          const std::shared_ptr<game::AnalysisGame>& game,
                                          const std::shared_ptr<AnalysisPlaybackController>& playback,
                                          std::function<void()> showCutsLibrary) {
  std::weak_ptr<AnnotateVideoCutBloc> weakBloc = bloc;
  std::weak_ptr<game::AnalysisGame> weakGame = game;
  std::weak_ptr<AnalysisPlaybackController> weakPlayback = playback;
  // Sends the event when the container is still there.
  auto send = [weakBloc](auto event) {
    if (auto b = weakBloc.lock()) b->send(std::move(event));
  };
  // Events on the drawing layer: only while it is there too.
  auto withGame = [send, weakGame](auto event) {
    auto g = weakGame.lock();
    if (!g) return;
    event.game = g;
    send(std::move(event));
  };

  EditorToolbarsEvents e;
  e.cancelCreation = [withGame] { withGame(CancelAnnotationCreation{}); };
  e.startCreation = [withGame, weakPlayback](persistence::AnnotationType type) {
    StartAnnotationCreation event;
    event.type = type;
    event.playbackController = weakPlayback.lock();
    if (event.playbackController) withGame(std::move(event));
  };
  e.addPause = [send, weakPlayback] {
    AddPauseAnnotation event;
    event.playbackController = weakPlayback.lock();
    if (event.playbackController) send(std::move(event));
  };
  e.showAutoTracking = [withGame] { withGame(ShowAutoTrackingDetections{}); };
  e.cancelTracking = [send] { send(CancelTracking{}); };
  e.play = [weakPlayback] {
    if (auto p = weakPlayback.lock()) p->play().ignore();
  };
  e.pause = [weakPlayback] {
    if (auto p = weakPlayback.lock()) p->pause().ignore();
  };
  e.chromaMenuClosed = [send] {
    UpdateChromaKeyConfig event;
    event.showPreview = false;
    send(std::move(event));
  };
  e.showCutsLibrary = std::move(showCutsLibrary);
  e.deselectAll = [send] { send(DeselectAllTimelineItems{}); };
  e.startRenaming = [send] { send(StartEditingTimelineItemName{}); };
  e.group = [send](std::optional<std::string> name) {
    AddAnnotationGroup event;
    event.name = std::move(name);
    send(std::move(event));
  };
  e.associate = [send](std::int64_t groupId) {
    AssociateAnnotationsToAnnotationGroup event;
    event.groupId = Tsid(groupId);
    send(std::move(event));
  };
  e.disassociate = [send] { send(DisassociateAnnotationsFromAnnotationGroup{}); };
  e.removeSelected = [withGame] { withGame(RemoveSelectedTimelineItems{}); };
  return e;
}

std::shared_ptr<EditorToolbarsFeed> EditorToolbarsFeed::create(
    const std::shared_ptr<AnnotateVideoCutBloc>& bloc, const std::shared_ptr<game::AnalysisGame>& game,
    const std::shared_ptr<AnalysisPlaybackController>& playback) {
  auto feed = std::shared_ptr<EditorToolbarsFeed>(new EditorToolbarsFeed());
  feed->bloc_ = bloc;
  feed->game_ = game;
  feed->playback_ = playback;
  std::weak_ptr<EditorToolbarsFeed> weak = feed;
  auto refresh = [weak] {
    if (auto f = weak.lock()) f->refresh();
  };
  feed->refresh();
  feed->gameListener_ = game->addListener(refresh);
  feed->playbackListener_ = playback->addListener(refresh);
  feed->blocStates_ = bloc->stream().listen([refresh](AnnotateVideoCutState) { refresh(); });
  return feed;
}

EditorToolbarsFeed::~EditorToolbarsFeed() { dispose(); }

void EditorToolbarsFeed::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (auto g = game_.lock()) g->removeListener(gameListener_);
  if (auto p = playback_.lock()) p->removeListener(playbackListener_);
  blocStates_.cancel().ignore();
  out_.close().ignore();
}

void EditorToolbarsFeed::refresh() {
  auto bloc = bloc_.lock();
  if (disposed_ || !bloc) return;
  auto game = game_.lock();
  auto playback = playback_.lock();
  auto next = editorToolbarsStateOf(bloc->model(), game ? game->annotationBeingAddedType() : std::nullopt,
                                    playback && playback->value().isPlaying);
  if (next == current_) return;
  current_ = next;
  out_.add(current_);
}

}  // namespace veltra::match_analysis::annotate
