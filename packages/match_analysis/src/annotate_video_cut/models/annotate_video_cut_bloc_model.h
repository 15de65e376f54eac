#pragma once
// Everything the annotation editor knows about its open cut: the cut, its stored annotations and groups, the
// timeline's selection and settings, the chroma key, the video information and local tracking. Immutable: each
// operation gives a new model. The large collections are shared between models, so a state is cheap to copy.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/models/shared_value_map.h"
#include "annotate_video_cut/models/timeline_item.h"
#include "annotate_video_cut/models/track_linked_annotations_registry.h"
#include "annotate_video_cut/utils/draw_order.h"
#include "veltra/aiml/aiml_service.h"
#include "veltra/match_analysis/project_management/ordered_map.h"
#include "veltra/match_analysis/project_management/playables.h"
#include "veltra/match_analysis/video_info.h"

namespace veltra::match_analysis::annotate {

using AnnotationsById = SharedValueMap<Tsid, Annotation>;
using AnnotationGroupsById = OrderedMap<Tsid, AnnotationGroup>;
using CachedTracks = std::vector<std::vector<aiml::TrackDto>>;

// The configuration the editor starts from when the cut has none: light green, 0.06, 0.1, preview off.
ChromaKeyConfig chromaKeyStartingConfig();

// The selection: insertion-ordered, no repeats.
class TimelineSelection {
 public:
  bool contains(const TimelineItemId& item) const;
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<TimelineItemId>& items() const { return items_; }
  TimelineSelection with(const TimelineItemId& item) const;
  TimelineSelection without(const TimelineItemId& item) const;
  friend bool operator==(const TimelineSelection&, const TimelineSelection&) = default;

 private:
  std::vector<TimelineItemId> items_;
};

// A field that copyWith can set to none: absent keeps it, a present none clears it.
template <class T>
using Producer = std::optional<std::function<T()>>;

class AnnotateVideoCutBlocModel {
 public:
  explicit AnnotateVideoCutBlocModel(PlayableVideoCutPtr playableVideoCut);
  // Out of line: the model is copied in most of the editor's sources, and these are large.
  AnnotateVideoCutBlocModel(const AnnotateVideoCutBlocModel&);
  AnnotateVideoCutBlocModel(AnnotateVideoCutBlocModel&&) noexcept;
  AnnotateVideoCutBlocModel& operator=(const AnnotateVideoCutBlocModel&);
  AnnotateVideoCutBlocModel& operator=(AnnotateVideoCutBlocModel&&) noexcept;
  ~AnnotateVideoCutBlocModel();

  // ---- fields ----
  const PlayableVideoCutPtr& playableVideoCut() const { return playableVideoCut_; }
  const VideoCutDto& videoCut() const { return playableVideoCut_->videoCut; }
  Tsid videoCutId() const { return playableVideoCut_->videoCut.id; }
  const AnnotationsById& annotations() const { return *annotations_; }
  const TimelineConfigurations& timelineConfigurations() const { return timelineConfigurations_; }
  const AnnotationGroupsById& annotationGroups() const { return *annotationGroups_; }
  const TimelineSelection& selectedItems() const { return selectedItems_; }
  TimelineSelectionMode selectionMode() const { return selectionMode_; }
  const std::optional<AnnotationGroup>& selectedAnnotationGroup() const { return selectedAnnotationGroup_; }
  const std::shared_ptr<const CachedTracks>& cachedTracks() const { return cachedTracks_; }
  const std::optional<VideoInfo>& videoInfo() const { return videoInfo_; }
  std::optional<double> trackingProgress() const { return trackingProgress_; }
  bool isAutoTrackingLoading() const { return isAutoTrackingLoading_; }
  bool autoTrackingVisible() const { return autoTrackingVisible_; }
  bool hasShownAutoTracking() const { return hasShownAutoTracking_; }
  const std::shared_ptr<aiml::TrackingSession>& trackingSession() const { return trackingSession_; }
  const TrackLinkedAnnotationsRegistry& trackLinkedAnnotations() const { return trackLinkedAnnotations_; }
  const std::optional<ChromaKeyConfig>& chromaKeyConfig() const { return chromaKeyConfig_; }
  // Derived from the timeline orders on first read, then kept by this model value.
  const DrawRanks& drawRanks() const;

  struct Changes {
    std::optional<PlayableVideoCutPtr> playableVideoCut{};
    std::optional<AnnotationsById> annotations{};
    std::optional<TimelineConfigurations> timelineConfigurations{};
    std::optional<AnnotationGroupsById> annotationGroups{};
    std::optional<TimelineSelection> selectedItems{};
    std::optional<TimelineSelectionMode> selectionMode{};
    std::optional<bool> isAutoTrackingLoading{};
    std::optional<bool> autoTrackingVisible{};
    std::optional<bool> hasShownAutoTracking{};
    std::optional<TrackLinkedAnnotationsRegistry> trackLinkedAnnotations{};
    // Once set, the configuration cannot be cleared.
    std::optional<ChromaKeyConfig> chromaKeyConfig{};
    Producer<std::optional<AnnotationGroup>> selectedAnnotationGroup{};
    Producer<std::shared_ptr<const CachedTracks>> cachedTracks{};
    Producer<std::optional<VideoInfo>> videoInfo{};
    Producer<std::optional<double>> trackingProgress{};
    Producer<std::shared_ptr<aiml::TrackingSession>> trackingSession{};
  };
  AnnotateVideoCutBlocModel copyWith(Changes changes) const;

  // ---- getters ----
  std::vector<Annotation> annotationsList() const { return annotations_->values(); }
  std::vector<AnnotationGroup> annotationGroupsList() const { return annotationGroups_->values(); }
  std::vector<Annotation> annotationsByType(persistence::AnnotationType type) const;
  const Annotation* annotation(Tsid id) const { return annotations_->find(id); }
  const AnnotationGroup* annotationGroup(Tsid id) const { return annotationGroups_->find(id); }

  // ---- core operations ----
  AnnotateVideoCutBlocModel addAnnotation(const Annotation& annotation) const;
  AnnotateVideoCutBlocModel updateAnnotations(const std::vector<Annotation>& annotations) const;
  AnnotateVideoCutBlocModel removeAnnotation(Tsid id) const;
  AnnotateVideoCutBlocModel addAnnotationGroup(const AnnotationGroup& group) const;
  AnnotateVideoCutBlocModel removeAnnotationGroup(Tsid id) const;
  AnnotateVideoCutBlocModel setAnnotationsFromList(const std::vector<Annotation>& list) const;
  AnnotateVideoCutBlocModel setAnnotationGroupsFromList(const std::vector<AnnotationGroup>& list) const;
  // Also hides the tracking overlay and forgets it was shown.
  AnnotateVideoCutBlocModel updateVideoCut(const VideoCutDto& videoCut) const;
  AnnotateVideoCutBlocModel updateVideoCutDescription(const std::string& description) const;

  // ---- timeline rows (sorted with compareTimelineItems) ----
  // Ungrouped annotations (or of a group the model lacks), then every group; no view-mode filter.
  std::vector<TimelineItem> topLevelTimelineRows() const;
  std::vector<TimelineItem> groupTimelineRows(Tsid groupId) const;
  // With the view-mode filter.
  std::vector<TimelineItem> timelineItems() const;
  std::vector<TimelineItem> annotationsFromSelectedGroup() const;
  // What the rows view shows: the entered group's annotations, else the top level.
  std::vector<TimelineItem> currentTimelineItems() const;
  // The rows among which the item is ordered.
  std::vector<TimelineItem> timelineScopeOf(const TimelineItemId& item) const;
  std::optional<TimelineItem> getTimelineItemById(Tsid id, TimelineItemType type) const;
  bool isItemSelected(Tsid id, TimelineItemType type) const { return selectedItems_.contains({id, type}); }
  std::vector<Tsid> getSelectedAnnotationIds() const;
  bool canGroupAnnotations() const;
  bool canAssociateAnnotations() const;
  bool canDisassociateAnnotations() const;

  // ---- selection and navigation ----
  AnnotateVideoCutBlocModel selectTimelineItem(Tsid id, std::optional<TimelineSelectionMode> mode,
                                               TimelineItemType type) const;
  AnnotateVideoCutBlocModel deselectTimelineItem(Tsid id, TimelineItemType type) const;
  AnnotateVideoCutBlocModel deselectAllTimelineItems() const;
  AnnotateVideoCutBlocModel evaluateSelectionMode() const;
  AnnotateVideoCutBlocModel enterAnnotationGroup(Tsid groupId) const;
  AnnotateVideoCutBlocModel exitAnnotationGroup() const;
  AnnotateVideoCutBlocModel removeAnnotations(const std::vector<Tsid>& ids) const;
  AnnotateVideoCutBlocModel removeAnnotationGroups(const std::vector<Tsid>& ids) const;
  AnnotateVideoCutBlocModel updateAnnotationGroups(const std::vector<AnnotationGroup>& groups) const;
  AnnotateVideoCutBlocModel updateTimelineConfigurations(std::optional<bool> showDescription,
                                                         std::optional<TimelineViewMode> viewMode,
                                                         std::optional<double> visibleRows,
                                                         std::optional<double> zoom) const;

  // ---- tracks and video information ----
  AnnotateVideoCutBlocModel withVideoInfo(const VideoInfo& info) const;
  AnnotateVideoCutBlocModel linkTrack(Tsid annotationId, const std::string& trackId) const;
  AnnotateVideoCutBlocModel unlinkAnnotationFromTrack(Tsid annotationId, const std::string& trackId) const;
  AnnotateVideoCutBlocModel unlinkAnnotation(Tsid annotationId) const;
  AnnotateVideoCutBlocModel unlinkAnnotations(const std::vector<Tsid>& annotationIds) const;

  friend bool operator==(const AnnotateVideoCutBlocModel& a, const AnnotateVideoCutBlocModel& b);

 private:
  AnnotateVideoCutBlocModel withAnnotations(AnnotationsById annotations) const;
  AnnotateVideoCutBlocModel withGroups(AnnotationGroupsById groups) const;
  std::vector<TimelineItem> sorted(std::vector<TimelineItem> rows) const;
  bool passesAnnotationFilter(const Annotation& a) const;

  PlayableVideoCutPtr playableVideoCut_;
  std::shared_ptr<const AnnotationsById> annotations_;
  TimelineConfigurations timelineConfigurations_;
  std::shared_ptr<const AnnotationGroupsById> annotationGroups_;
  TimelineSelection selectedItems_;
  TimelineSelectionMode selectionMode_ = TimelineSelectionMode::single;
  std::optional<AnnotationGroup> selectedAnnotationGroup_;
  std::shared_ptr<const CachedTracks> cachedTracks_;
  std::optional<VideoInfo> videoInfo_;
  std::optional<double> trackingProgress_;
  bool isAutoTrackingLoading_ = false;
  bool autoTrackingVisible_ = false;
  bool hasShownAutoTracking_ = false;
  std::shared_ptr<aiml::TrackingSession> trackingSession_;
  TrackLinkedAnnotationsRegistry trackLinkedAnnotations_;
  std::optional<ChromaKeyConfig> chromaKeyConfig_;
  // Not part of equality; a new model value starts without it.
  mutable std::shared_ptr<const DrawRanks> drawRanks_;
};

}  // namespace veltra::match_analysis::annotate
