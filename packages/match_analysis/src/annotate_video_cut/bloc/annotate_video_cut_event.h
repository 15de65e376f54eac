#pragma once
// What the editor's views ask of its state container. Events that act on the drawing layer carry its scene
// first; those that drive playback carry the cut's playback controller. The container keeps no event after its
// handler ends.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/models/timeline_item.h"
#include "veltra/match_analysis/models.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::match_analysis::game {
class AnalysisGame;
class GameAnnotation;
class GamePlayback;
}  // namespace veltra::match_analysis::game

namespace veltra::match_analysis::annotate {

class AnalysisPlaybackController;
using AnalysisGamePtr = std::shared_ptr<game::AnalysisGame>;
using PlaybackControllerPtr = std::shared_ptr<AnalysisPlaybackController>;

struct AnnotateVideoCutEvent {
  virtual ~AnnotateVideoCutEvent() = default;
  virtual std::string eventName() const = 0;
};

// Events that need the drawing layer's scene.
struct RequiresGameEvent : AnnotateVideoCutEvent {
  AnalysisGamePtr game;
};

#define VELTRA_CUT_EVENT(Name, Base, ...)                    \
  struct Name : Base {                                       \
    __VA_ARGS__                                              \
    std::string eventName() const override { return #Name; } \
  };

VELTRA_CUT_EVENT(LoadVideoCutAnnotations, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(StartAnnotationCreation, RequiresGameEvent, persistence::AnnotationType type{};
                 PlaybackControllerPtr playbackController;)
VELTRA_CUT_EVENT(AddAnnotation, RequiresGameEvent, std::shared_ptr<game::GameAnnotation> annotation;
                 PlaybackControllerPtr playbackController;
                 // The track the whole annotation follows, when it was dropped on one.
                 std::optional<std::string> trackId;
                 // Per element (ring, vertex), the track it was drawn on; none where it was not.
                 std::vector<std::optional<std::string>> elementTrackIds;)
VELTRA_CUT_EVENT(RemoveAnnotation, RequiresGameEvent, Tsid id;)
VELTRA_CUT_EVENT(UpdateAnnotation, RequiresGameEvent, Tsid id; std::optional<Duration> start;
                 std::optional<Duration> end; std::optional<persistence::JsonObject> metadata;
                 // The user already agreed to delete what a shrinking pause leaves out.
                 bool pauseShrinkConfirmed = false;)
VELTRA_CUT_EVENT(DuplicateAnnotation, RequiresGameEvent, Tsid id; PlaybackControllerPtr playbackController;)
VELTRA_CUT_EVENT(CancelAnnotationCreation, RequiresGameEvent, )
VELTRA_CUT_EVENT(UpdateAnnotationTimeToPreview, RequiresGameEvent, Tsid id; Duration start{0}; Duration end{0};
                 PlaybackControllerPtr playbackController;)
VELTRA_CUT_EVENT(RemoveSelectedTimelineItems, RequiresGameEvent, bool pauseRemovalConfirmed = false;)
VELTRA_CUT_EVENT(UpdateTimelineConfigurations, AnnotateVideoCutEvent, std::optional<double> zoom;
                 std::optional<TimelineViewMode> viewMode; std::optional<bool> showDescription;
                 std::optional<double> visibleRows;)
VELTRA_CUT_EVENT(TrimVideoCut, RequiresGameEvent, Duration start{0}; Duration end{0};)
VELTRA_CUT_EVENT(RemoveAnnotationsOutsideCut, RequiresGameEvent, bool confirmed = false;)
VELTRA_CUT_EVENT(LoadVideoInfo, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(UpdateVideoCutDescription, AnnotateVideoCutEvent, std::string description;)
VELTRA_CUT_EVENT(UpdateTimelineItemOrderEvent, AnnotateVideoCutEvent, Tsid id; std::int64_t newIndex = 0;
                 TimelineItemType type = TimelineItemType::annotation;)
VELTRA_CUT_EVENT(AddAnnotationGroup, AnnotateVideoCutEvent, std::optional<std::string> name;)
VELTRA_CUT_EVENT(ToggleTimelineItemSelection, AnnotateVideoCutEvent, Tsid id;
                 TimelineItemType type = TimelineItemType::annotation;
                 std::optional<TimelineSelectionMode> selectionMode;)
VELTRA_CUT_EVENT(DeselectAllTimelineItems, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(EnterAnnotationGroup, AnnotateVideoCutEvent, Tsid groupId;)
VELTRA_CUT_EVENT(ExitAnnotationGroup, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(StartEditingTimelineItemName, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(EditTimelineItemName, AnnotateVideoCutEvent, std::string name;)
VELTRA_CUT_EVENT(StopEditingTimelineName, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(AssociateAnnotationsToAnnotationGroup, AnnotateVideoCutEvent, Tsid groupId;)
VELTRA_CUT_EVENT(DisassociateAnnotationsFromAnnotationGroup, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(ProcessLocalTracking, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(CancelTracking, AnnotateVideoCutEvent, )
VELTRA_CUT_EVENT(AddPauseAnnotation, AnnotateVideoCutEvent, PlaybackControllerPtr playbackController;)
VELTRA_CUT_EVENT(ShowAutoTrackingDetections, RequiresGameEvent, )
VELTRA_CUT_EVENT(UnlinkManualAnnotationFromTrack, RequiresGameEvent, Tsid annotationId;
                 std::optional<int> elementIndex;)
VELTRA_CUT_EVENT(AssociateManualAnnotationToTrackIds, RequiresGameEvent, Tsid annotationId; std::string trackId;
                 std::optional<int> elementIndex;)
VELTRA_CUT_EVENT(RebuildTrackDataForPauses, RequiresGameEvent, )
// Without a table change: reload everything (at start and after a whole-database change).
VELTRA_CUT_EVENT(AnnotateVideoCutSyncEvent, RequiresGameEvent,
                 std::optional<persistence::TableUpdateEventData> tableUpdateEventData;
                 PlaybackControllerPtr playbackController; std::shared_ptr<game::GamePlayback> gamePlayback;)
VELTRA_CUT_EVENT(UpdateChromaKeyConfig, AnnotateVideoCutEvent, std::optional<persistence::Color> targetColor;
                 std::optional<double> threshold; std::optional<double> smoothness;
                 std::optional<bool> showPreview;)
VELTRA_CUT_EVENT(PersistChromaKeyConfig, AnnotateVideoCutEvent, ChromaKeyConfig config;)
VELTRA_CUT_EVENT(AssignPlayerToAnnotation, AnnotateVideoCutEvent, Tsid id; std::optional<Tsid> playerId;
                 persistence::JsonObject metadata;)
#undef VELTRA_CUT_EVENT

}  // namespace veltra::match_analysis::annotate
