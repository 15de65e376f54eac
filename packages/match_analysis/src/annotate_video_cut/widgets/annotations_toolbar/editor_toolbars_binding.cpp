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

}  // namespace veltra::match_analysis::annotate
