#pragma once
// The state container of the annotation editor of one cut. Every view of the editor changes the cut only by
// adding events; the handlers write through the match-analysis service, keep the drawing layer's scene and the
// model in step, and emit immutable states. Concurrent handlers read the current model again after every wait,
// so a change another handler emitted meanwhile is kept.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "annotate_video_cut/bloc/annotate_video_cut_event.h"
#include "annotate_video_cut/bloc/annotate_video_cut_state.h"
#include "annotate_video_cut/utils/track_keyframes.h"
#include "veltra/aiml/aiml_service.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/video_info.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::annotate {

// The texts of the editor's states in English and Portuguese.
struct AnnotateVideoCutTexts {
  bool portuguese = false;
  std::string pick(const char* english, const char* portuguese) const { return this->portuguese ? portuguese : english; }
  std::string automaticNameBase(persistence::AnnotationType type) const;
  // The message of a message state kind; `name` is inserted where the text names an item.
  std::string message(AnnotateVideoCutStateKind kind, const std::string& name = {}) const;
};

class AnnotateVideoCutBloc final : public platform::bloc::Bloc<AnnotateVideoCutEvent, AnnotateVideoCutState>,
                                   public std::enable_shared_from_this<AnnotateVideoCutBloc> {
 public:
  using Emitter = platform::bloc::Emitter<AnnotateVideoCutState>;
  using EventPtr = std::shared_ptr<const AnnotateVideoCutEvent>;
  static constexpr auto kChromaKeyStoreDelay = std::chrono::milliseconds(500);

  struct Options {
    // Probes the cut's video file; none: video information is never loaded.
    std::shared_ptr<VideoInfoService> videoInfo;
    // Starts a tracking job; none: the object-detection service's.
    std::function<std::shared_ptr<aiml::TrackingSession>(aiml::DurationInterval, std::string videoPath)> startTracking;
  };

  static std::shared_ptr<AnnotateVideoCutBloc> create(std::shared_ptr<aiml::AIMLService> aiml,
                                                      PlayableVideoCutPtr playableVideoCut,
                                                      std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                      Options options = {});
  ~AnnotateVideoCutBloc() override;

  // Events that arrive after close are dropped (views may send them after an await).
  void send(EventPtr event) {
    if (!isClosed()) add(std::move(event));
  }
  template <class E>
  void send(E event) {
    send(eventPointer<AnnotateVideoCutEvent>(std::move(event)));
  }

  const AnnotateVideoCutBlocModel& model() const { return state().model; }
  // Handlers started and not yet finished (a store waiting for its delay is not counted).
  std::size_t runningHandlers() const { return running_; }
  // In the language configured now: a change of language reaches the next message and name.
  AnnotateVideoCutTexts texts() const;
  // Cancels a running tracking job, stores a chroma key still waiting for its delay, then closes.
  platform::async::Future<void> close() override;

  // The automatic name of a new annotation of the kind: the base name, or the base name and the count of the
  // model's annotations whose name starts with it.
  std::string annotationAutomaticName(persistence::AnnotationType type) const;

 private:
  AnnotateVideoCutBloc(std::shared_ptr<aiml::AIMLService> aiml, PlayableVideoCutPtr playableVideoCut,
                       std::shared_ptr<MatchAnalysisServicePrivate> service, Options options);
  void registerHandlers();
  template <class E>
  void handle(Future<void> (AnnotateVideoCutBloc::*method)(std::shared_ptr<const E>, Emitter),
              platform::bloc::Transformer transformer = platform::bloc::Transformer::concurrent);

  // Loading and synchronisation.
  Future<void> loadVideoCutAnnotation(std::shared_ptr<const LoadVideoCutAnnotations> event, Emitter emit);
  Future<void> loadVideoInfo(std::shared_ptr<const LoadVideoInfo> event, Emitter emit);
  Future<void> annotateVideoCutSyncEvent(std::shared_ptr<const AnnotateVideoCutSyncEvent> event, Emitter emit);
  Future<void> onAnnotationUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> event, Emitter emit);
  Future<void> onAnnotationGroupUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> event, Emitter emit);
  Future<void> onVideoCutUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> event, Emitter emit);
  Future<void> onForceUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> event, Emitter emit);
  void applyVideoCutTime(const VideoCutDto& cut, game::AnalysisGame* game, Emitter& emit);
  // True when the model holds the video information afterwards.
  Future<bool> ensureVideoInfo(Emitter emit);
  // VideoCutAnnotationsLoaded, or the overlap message when the model's pauses overlap.
  AnnotateVideoCutState loadedOrOverlapped(AnnotateVideoCutBlocModel model) const;

  // Annotations.
  Future<void> startAnnotationCreation(std::shared_ptr<const StartAnnotationCreation> event, Emitter emit);
  Future<void> cancelAnnotationCreation(std::shared_ptr<const CancelAnnotationCreation> event, Emitter emit);
  Future<void> addAnnotation(std::shared_ptr<const AddAnnotation> event, Emitter emit);
  Future<void> updateAnnotation(std::shared_ptr<const UpdateAnnotation> event, Emitter emit);
  Future<void> duplicateAnnotation(std::shared_ptr<const DuplicateAnnotation> event, Emitter emit);
  Future<void> removeAnnotation(std::shared_ptr<const RemoveAnnotation> event, Emitter emit);
  Future<void> updateAnnotationTimeToPreview(std::shared_ptr<const UpdateAnnotationTimeToPreview> event, Emitter emit);
  Future<void> assignPlayerToAnnotation(std::shared_ptr<const AssignPlayerToAnnotation> event, Emitter emit);
  Future<void> linkNewAnnotationToTracks(std::shared_ptr<const AddAnnotation> event, Emitter emit);
  Future<void> updatePauseTimes(std::shared_ptr<const UpdateAnnotation> event, Annotation pause, Emitter emit);
  Future<void> addPauseAnnotation(std::shared_ptr<const AddPauseAnnotation> event, Emitter emit);
  Future<void> trimVideoCut(std::shared_ptr<const TrimVideoCut> event, Emitter emit);
  Future<void> removeAnnotationsOutsideCut(std::shared_ptr<const RemoveAnnotationsOutsideCut> event, Emitter emit);
  Future<void> removeSelectedTimelineItems(std::shared_ptr<const RemoveSelectedTimelineItems> event, Emitter emit);
  std::vector<Tsid> annotationIdsOutsideCut() const;
  // Seconds of anchor time before an edit to after it; `isEnd` for the end of a span.
  using Remap = std::function<double(double seconds, bool isEnd)>;
  Annotation remapAnnotation(const Annotation& annotation, const Remap& remap, game::AnalysisGame* game);
  // Writes what the remap changed (and `edited`), deleting `removeIds` in the same transaction; on failure the
  // scene is drawn again from the rows as they were. True when written.
  Future<bool> saveRemappedAnnotations(std::vector<Annotation> given, Emitter emit, AnalysisGamePtr game, Remap remap,
                                       std::vector<Annotation> edited, std::vector<Tsid> removeIds);
  void restoreDrawn(const std::vector<Annotation>& rows, game::AnalysisGame* game);
  void restoreMissing(const std::vector<Annotation>& rows, game::AnalysisGame* game);
  // A new identifier, made locally.
  Future<Tsid> newId();
  // The order of a new row above the top of the top level.
  std::int64_t newTopRowOrder() const;
  // True when the annotations were removed from the database, the scene and the model.
  Future<bool> removeAnnotations(std::vector<Tsid> ids, AnalysisGamePtr game, Emitter emit);

  // Timeline items, groups, names and order.
  Future<void> toggleTimelineItemSelection(std::shared_ptr<const ToggleTimelineItemSelection> event, Emitter emit);
  Future<void> deselectAllTimelineItems(std::shared_ptr<const DeselectAllTimelineItems> event, Emitter emit);
  Future<void> enterAnnotationGroup(std::shared_ptr<const EnterAnnotationGroup> event, Emitter emit);
  Future<void> exitAnnotationGroup(std::shared_ptr<const ExitAnnotationGroup> event, Emitter emit);
  Future<void> updateTimelineConfigurations(std::shared_ptr<const UpdateTimelineConfigurations> event, Emitter emit);
  Future<void> updateTimelineItemOrder(std::shared_ptr<const UpdateTimelineItemOrderEvent> event, Emitter emit);
  Future<void> addAnnotationGroup(std::shared_ptr<const AddAnnotationGroup> event, Emitter emit);
  Future<void> associateAnnotationsToAnnotationGroup(std::shared_ptr<const AssociateAnnotationsToAnnotationGroup> event,
                                                     Emitter emit);
  Future<void> disassociateAnnotationsFromAnnotationGroup(
      std::shared_ptr<const DisassociateAnnotationsFromAnnotationGroup> event, Emitter emit);
  // Into the group, or out of the entered one without an id.
  Future<void> updateAnnotationsGroup(std::optional<Tsid> groupId, Emitter emit);
  Future<AnnotateVideoCutBlocModel> placeRegroupedAnnotations(Tsid target, bool association,
                                                              AnnotateVideoCutBlocModel model, std::vector<Tsid> movedIds);
  // Writes the orders that change when `rows` (a whole scope, top first) are placed so; the model with them.
  Future<AnnotateVideoCutBlocModel> saveTimelineRows(AnnotateVideoCutBlocModel model, std::vector<TimelineItem> rows,
                                                     std::function<bool(const TimelineItem&)> isMoved);
  std::string annotationGroupAutomaticName() const;
  Future<void> startEditingTimelineItemName(std::shared_ptr<const StartEditingTimelineItemName> event, Emitter emit);
  Future<void> editTimelineItemName(std::shared_ptr<const EditTimelineItemName> event, Emitter emit);
  Future<void> stopEditingTimelineItemName(std::shared_ptr<const StopEditingTimelineName> event, Emitter emit);

  // Chroma key and description.
  Future<void> updateChromaKeyConfig(std::shared_ptr<const UpdateChromaKeyConfig> event, Emitter emit);
  Future<void> persistChromaKeyConfig(std::shared_ptr<const PersistChromaKeyConfig> event, Emitter emit);
  Future<void> updateVideoCutDescription(std::shared_ptr<const UpdateVideoCutDescription> event, Emitter emit);

  // Local tracking.
  Future<void> processLocalTracking(std::shared_ptr<const ProcessLocalTracking> event, Emitter emit);
  Future<void> processLocalTrackingInternal(Emitter emit);
  Future<void> cancelTracking(std::shared_ptr<const CancelTracking> event, Emitter emit);
  std::shared_ptr<aiml::TrackingSession> startTrackingJob(aiml::DurationInterval interval, std::string path);
  Future<void> rebuildTrackDataForPauses(std::shared_ptr<const RebuildTrackDataForPauses> event, Emitter emit);
  Future<void> showAutoTrackingDetections(std::shared_ptr<const ShowAutoTrackingDetections> event, Emitter emit);
  // The cut's tracks per track id in video time; none without frames.
  // The cut's keyframes by track in video time, converted once per tracking result; none without frames.
  std::shared_ptr<const TrackKeyframesByTrack> trackKeyframes(std::shared_ptr<const CachedTracks> frames,
                                                              const VideoInfo& info) const;
  std::vector<VideoTimePause> pausesInVideoTime() const;

  // Links to tracked players.
  Future<void> associateManualAnnotationToTrackIds(std::shared_ptr<const AssociateManualAnnotationToTrackIds> event,
                                                   Emitter emit);
  // The model with the link, or none when the request was refused (nothing changed then).
  Future<std::optional<AnnotateVideoCutBlocModel>> linkAnnotationToTrack(Tsid annotationId, Emitter emit,
                                                                         AnalysisGamePtr game, std::string trackId,
                                                                         std::optional<int> elementIndex);
  Future<void> unlinkManualAnnotationFromTrack(std::shared_ptr<const UnlinkManualAnnotationFromTrack> event,
                                               Emitter emit);
  // The rings or vertices that were drawn on a tracked player follow it.
  Future<void> linkAnnotationElementsToTracks(Tsid annotationId,
                                              std::vector<std::optional<std::string>> trackIdsByElement, Emitter emit,
                                              AnalysisGamePtr game);
  // After the pauses changed: whatever follows a track gets its boxes again.
  void rebuildTrackLinkedAnnotations(const TrackKeyframesByTrack& tracks, game::AnalysisGame& game,
                                     const std::vector<VideoTimePause>& pauses);
  // One track's boxes in cut time and video pixels.
  static game::TrackBoundingBoxKeyframes pauseAwareTrackData(const game::AnalysisGame& game,
                                                             const std::vector<game::TrackKeyframe>& keyframes,
                                                             const std::vector<VideoTimePause>& pauses);

  AnnotateVideoCutState stateWith(AnnotateVideoCutStateKind kind, const std::string& name = {}) const;
  AnnotateVideoCutState messageOf(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model,
                                  const std::string& name = {}) const;

  std::shared_ptr<aiml::AIMLService> aiml_;
  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  Options options_;
  Future<void> tracked(Future<void> work);
  // Counts the changes of the model that did not come from synchronisation: a synchronisation read overtaken by
  // one of them may predate its write and is read again.
  void onChange(const AnnotateVideoCutState& current, const AnnotateVideoCutState& next) override;
  void syncEmit(Emitter& emit, AnnotateVideoCutState state);
  std::uint64_t localChanges_ = 0;
  bool syncEmitting_ = false;
  // The rows this editor is adding: their change may come back before the add has drawn them, and the add draws them.
  std::set<Tsid> ownInserts_;
  struct OwnInsert {
    OwnInsert(std::set<Tsid>& rows, Tsid id) : rows(rows), id(id) { rows.insert(id); }
    ~OwnInsert() { rows.erase(id); }
    OwnInsert(const OwnInsert&) = delete;
    OwnInsert& operator=(const OwnInsert&) = delete;
    std::set<Tsid>& rows;
    Tsid id;
  };
  std::size_t running_ = 0;
  // The configuration waiting for its store delay, stored at close when still waiting.
  std::optional<ChromaKeyConfig> chromaKeyToStore_;
  // A cache only: reading the keyframes changes nothing the editor shows.
  mutable TrackKeyframesProvider<std::vector<aiml::TrackDto>> trackKeyframesProvider_;
  platform::logging::Logger logger_{"AnnotateVideoCutBloc"};
};

}  // namespace veltra::match_analysis::annotate
