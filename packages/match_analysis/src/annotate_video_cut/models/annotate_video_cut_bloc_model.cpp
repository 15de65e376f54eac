#include "annotate_video_cut/models/annotate_video_cut_bloc_model.h"

#include <algorithm>
#include <unordered_set>

namespace veltra::match_analysis::annotate {

ChromaKeyConfig chromaKeyStartingConfig() {
  return ChromaKeyConfig{persistence::Color::fromArgb(0xFF8BC34A), 0.06, 0.1, false};
}

bool TimelineSelection::contains(const TimelineItemId& item) const {
  return std::find(items_.begin(), items_.end(), item) != items_.end();
}
TimelineSelection TimelineSelection::with(const TimelineItemId& item) const {
  TimelineSelection s = *this;
  if (!s.contains(item)) s.items_.push_back(item);
  return s;
}
TimelineSelection TimelineSelection::without(const TimelineItemId& item) const {
  TimelineSelection s = *this;
  std::erase(s.items_, item);
  return s;
}

AnnotateVideoCutBlocModel::AnnotateVideoCutBlocModel(const AnnotateVideoCutBlocModel&) = default;
AnnotateVideoCutBlocModel::AnnotateVideoCutBlocModel(AnnotateVideoCutBlocModel&&) noexcept = default;
AnnotateVideoCutBlocModel& AnnotateVideoCutBlocModel::operator=(const AnnotateVideoCutBlocModel&) = default;
AnnotateVideoCutBlocModel& AnnotateVideoCutBlocModel::operator=(AnnotateVideoCutBlocModel&&) noexcept = default;
AnnotateVideoCutBlocModel::~AnnotateVideoCutBlocModel() = default;

AnnotateVideoCutBlocModel::AnnotateVideoCutBlocModel(PlayableVideoCutPtr playableVideoCut)
    : playableVideoCut_(std::move(playableVideoCut)),
      annotations_(std::make_shared<const AnnotationsById>()),
      annotationGroups_(std::make_shared<const AnnotationGroupsById>()) {}

const DrawRanks& AnnotateVideoCutBlocModel::drawRanks() const {
  if (!drawRanks_) {
    drawRanks_ = std::make_shared<const DrawRanks>(TimelineDrawOrder::ranks(annotationsList(), annotationGroupsList()));
  }
  return *drawRanks_;
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::copyWith(Changes c) const {
  AnnotateVideoCutBlocModel m = *this;
  m.drawRanks_.reset();
  if (c.playableVideoCut) m.playableVideoCut_ = std::move(*c.playableVideoCut);
  if (c.annotations) m.annotations_ = std::make_shared<const AnnotationsById>(std::move(*c.annotations));
  if (c.timelineConfigurations) m.timelineConfigurations_ = *c.timelineConfigurations;
  if (c.annotationGroups) m.annotationGroups_ = std::make_shared<const AnnotationGroupsById>(std::move(*c.annotationGroups));
  if (c.selectedItems) m.selectedItems_ = std::move(*c.selectedItems);
  if (c.selectionMode) m.selectionMode_ = *c.selectionMode;
  if (c.isAutoTrackingLoading) m.isAutoTrackingLoading_ = *c.isAutoTrackingLoading;
  if (c.autoTrackingVisible) m.autoTrackingVisible_ = *c.autoTrackingVisible;
  if (c.hasShownAutoTracking) m.hasShownAutoTracking_ = *c.hasShownAutoTracking;
  if (c.trackLinkedAnnotations) m.trackLinkedAnnotations_ = std::move(*c.trackLinkedAnnotations);
  if (c.chromaKeyConfig) m.chromaKeyConfig_ = *c.chromaKeyConfig;
  if (c.selectedAnnotationGroup) m.selectedAnnotationGroup_ = (*c.selectedAnnotationGroup)();
  if (c.cachedTracks) m.cachedTracks_ = (*c.cachedTracks)();
  if (c.videoInfo) m.videoInfo_ = (*c.videoInfo)();
  if (c.trackingProgress) m.trackingProgress_ = (*c.trackingProgress)();
  if (c.trackingSession) m.trackingSession_ = (*c.trackingSession)();
  return m;
}

std::vector<Annotation> AnnotateVideoCutBlocModel::annotationsByType(persistence::AnnotationType type) const {
  std::vector<Annotation> out;
  for (const auto& [id, a] : *annotations_) {
    if (a.type == type) out.push_back(a);
  }
  return out;
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::withAnnotations(AnnotationsById annotations) const {
  return copyWith({.annotations = std::move(annotations)});
}
AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::withGroups(AnnotationGroupsById groups) const {
  return copyWith({.annotationGroups = std::move(groups)});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::addAnnotation(const Annotation& annotation) const {
  AnnotationsById copy = *annotations_;
  copy.put(annotation.id, annotation);
  return withAnnotations(std::move(copy));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::updateAnnotations(const std::vector<Annotation>& annotations) const {
  AnnotationsById copy = *annotations_;
  for (const auto& a : annotations) copy.put(a.id, a);
  return withAnnotations(std::move(copy));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::removeAnnotation(Tsid id) const {
  AnnotationsById copy = *annotations_;
  copy.erase(id);
  return copyWith({.annotations = std::move(copy),
                   .selectedItems = selectedItems_.without({id, TimelineItemType::annotation})})
      .evaluateSelectionMode();
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::addAnnotationGroup(const AnnotationGroup& group) const {
  AnnotationGroupsById copy = *annotationGroups_;
  copy.put(group.id, group);
  return withGroups(std::move(copy));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::removeAnnotationGroup(Tsid id) const {
  return removeAnnotationGroups({id});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::setAnnotationsFromList(const std::vector<Annotation>& list) const {
  AnnotationsById map;
  for (const auto& a : list) map.put(a.id, a);
  return withAnnotations(std::move(map));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::setAnnotationGroupsFromList(
    const std::vector<AnnotationGroup>& list) const {
  AnnotationGroupsById map;
  for (const auto& g : list) map.put(g.id, g);
  return withGroups(std::move(map));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::updateVideoCut(const VideoCutDto& videoCut) const {
  return copyWith({.playableVideoCut = PlayableVideoCutPtr(playableVideoCut_->copyWith(videoCut)),
                   .autoTrackingVisible = false,
                   .hasShownAutoTracking = false});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::updateVideoCutDescription(const std::string& description) const {
  VideoCutDto cut = playableVideoCut_->videoCut;
  cut.description = description;
  return copyWith({.playableVideoCut = PlayableVideoCutPtr(playableVideoCut_->copyWith(cut))});
}

// ---- timeline rows ----

std::vector<TimelineItem> AnnotateVideoCutBlocModel::sorted(std::vector<TimelineItem> rows) const {
  std::stable_sort(rows.begin(), rows.end(), compareTimelineItems);
  return rows;
}

bool AnnotateVideoCutBlocModel::passesAnnotationFilter(const Annotation& a) const {
  return timelineConfigurations_.viewMode == TimelineViewMode::all ||
         selectedItems_.contains({a.id, TimelineItemType::annotation});
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::topLevelTimelineRows() const {
  std::vector<TimelineItem> rows;
  for (const auto& [id, a] : *annotations_) {
    if (!a.annotationGroupId || !annotationGroups_->contains(*a.annotationGroupId)) rows.push_back(TimelineItem::ofAnnotation(a));
  }
  for (const auto& [id, g] : *annotationGroups_) rows.push_back(TimelineItem::ofGroup(g));
  return sorted(std::move(rows));
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::groupTimelineRows(Tsid groupId) const {
  std::vector<TimelineItem> rows;
  for (const auto& [id, a] : *annotations_) {
    if (a.annotationGroupId == groupId) rows.push_back(TimelineItem::ofAnnotation(a));
  }
  return sorted(std::move(rows));
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::timelineItems() const {
  std::vector<TimelineItem> rows;
  for (const auto& [id, a] : *annotations_) {
    if (!a.annotationGroupId && passesAnnotationFilter(a)) rows.push_back(TimelineItem::ofAnnotation(a));
  }
  if (timelineConfigurations_.viewMode == TimelineViewMode::all) {
    for (const auto& [id, g] : *annotationGroups_) rows.push_back(TimelineItem::ofGroup(g));
  }
  return sorted(std::move(rows));
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::annotationsFromSelectedGroup() const {
  std::vector<TimelineItem> rows;
  if (!selectedAnnotationGroup_) return rows;
  for (const auto& [id, a] : *annotations_) {
    if (a.annotationGroupId == selectedAnnotationGroup_->id && passesAnnotationFilter(a)) {
      rows.push_back(TimelineItem::ofAnnotation(a));
    }
  }
  return sorted(std::move(rows));
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::currentTimelineItems() const {
  return selectedAnnotationGroup_ ? annotationsFromSelectedGroup() : timelineItems();
}

std::vector<TimelineItem> AnnotateVideoCutBlocModel::timelineScopeOf(const TimelineItemId& item) const {
  if (item.type == TimelineItemType::annotation) {
    if (const auto* a = annotations_->find(item.id); a && a->annotationGroupId && annotationGroups_->contains(*a->annotationGroupId)) {
      return groupTimelineRows(*a->annotationGroupId);
    }
  }
  return topLevelTimelineRows();
}

std::optional<TimelineItem> AnnotateVideoCutBlocModel::getTimelineItemById(Tsid id, TimelineItemType type) const {
  if (type == TimelineItemType::annotationGroup) {
    if (const auto* g = annotationGroups_->find(id)) return TimelineItem::ofGroup(*g);
    return std::nullopt;
  }
  if (const auto* a = annotations_->find(id)) return TimelineItem::ofAnnotation(*a);
  return std::nullopt;
}

std::vector<Tsid> AnnotateVideoCutBlocModel::getSelectedAnnotationIds() const {
  std::vector<Tsid> out;
  for (const auto& item : selectedItems_.items()) {
    if (item.type == TimelineItemType::annotation) out.push_back(item.id);
  }
  return out;
}

bool AnnotateVideoCutBlocModel::canGroupAnnotations() const {
  return !selectedAnnotationGroup_ && getSelectedAnnotationIds().size() > 1;
}
bool AnnotateVideoCutBlocModel::canAssociateAnnotations() const { return !getSelectedAnnotationIds().empty(); }
bool AnnotateVideoCutBlocModel::canDisassociateAnnotations() const {
  return selectedAnnotationGroup_ && !getSelectedAnnotationIds().empty();
}

// ---- selection and navigation ----

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::selectTimelineItem(Tsid id, std::optional<TimelineSelectionMode> mode,
                                                                        TimelineItemType type) const {
  if (selectedItems_.contains({id, type})) return *this;
  return copyWith({.selectedItems = selectedItems_.with({id, type}), .selectionMode = mode.value_or(selectionMode_)});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::deselectTimelineItem(Tsid id, TimelineItemType type) const {
  return copyWith({.selectedItems = selectedItems_.without({id, type})}).evaluateSelectionMode();
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::deselectAllTimelineItems() const {
  return copyWith({.selectedItems = TimelineSelection()}).evaluateSelectionMode();
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::evaluateSelectionMode() const {
  if (!selectedItems_.empty()) return *this;
  return copyWith({.selectionMode = TimelineSelectionMode::single});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::enterAnnotationGroup(Tsid groupId) const {
  std::optional<AnnotationGroup> group;
  if (const auto* g = annotationGroups_->find(groupId)) group = *g;
  return copyWith({.selectedItems = TimelineSelection(), .selectedAnnotationGroup = [group] { return group; }});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::exitAnnotationGroup() const {
  return copyWith({.selectedItems = TimelineSelection(),
                   .selectedAnnotationGroup = [] { return std::optional<AnnotationGroup>(); }});
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::removeAnnotations(const std::vector<Tsid>& ids) const {
  AnnotationsById copy = *annotations_;
  TimelineSelection selection = selectedItems_;
  for (auto id : ids) {
    copy.erase(id);
    selection = selection.without({id, TimelineItemType::annotation});
  }
  return copyWith({.annotations = std::move(copy), .selectedItems = std::move(selection)}).evaluateSelectionMode();
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::removeAnnotationGroups(const std::vector<Tsid>& ids) const {
  AnnotationGroupsById copy = *annotationGroups_;
  TimelineSelection selection = selectedItems_;
  bool leaveGroup = false;
  for (auto id : ids) {
    copy.erase(id);
    selection = selection.without({id, TimelineItemType::annotationGroup});
    if (selectedAnnotationGroup_ && selectedAnnotationGroup_->id == id) leaveGroup = true;
  }
  Changes c{.annotationGroups = std::move(copy), .selectedItems = std::move(selection)};
  if (leaveGroup) c.selectedAnnotationGroup = [] { return std::optional<AnnotationGroup>(); };
  return copyWith(std::move(c)).evaluateSelectionMode();
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::updateAnnotationGroups(const std::vector<AnnotationGroup>& groups) const {
  AnnotationGroupsById copy = *annotationGroups_;
  for (const auto& g : groups) copy.put(g.id, g);
  return withGroups(std::move(copy));
}

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::updateTimelineConfigurations(std::optional<bool> showDescription,
                                                                                  std::optional<TimelineViewMode> viewMode,
                                                                                  std::optional<double> visibleRows,
                                                                                  std::optional<double> zoom) const {
  return copyWith({.timelineConfigurations = timelineConfigurations_.copyWith(zoom, viewMode, showDescription, visibleRows)});
}

// ---- tracks and video information ----

AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::withVideoInfo(const VideoInfo& info) const {
  return copyWith({.videoInfo = [info] { return std::optional<VideoInfo>(info); }});
}
AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::linkTrack(Tsid annotationId, const std::string& trackId) const {
  return copyWith({.trackLinkedAnnotations = trackLinkedAnnotations_.link(annotationId, trackId)});
}
AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::unlinkAnnotationFromTrack(Tsid annotationId,
                                                                               const std::string& trackId) const {
  return copyWith({.trackLinkedAnnotations = trackLinkedAnnotations_.removeAnnotationFromTrack(annotationId, trackId)});
}
AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::unlinkAnnotation(Tsid annotationId) const {
  return copyWith({.trackLinkedAnnotations = trackLinkedAnnotations_.removeAnnotation(annotationId)});
}
AnnotateVideoCutBlocModel AnnotateVideoCutBlocModel::unlinkAnnotations(const std::vector<Tsid>& annotationIds) const {
  auto registry = trackLinkedAnnotations_;
  for (auto id : annotationIds) registry = registry.removeAnnotation(id);
  return copyWith({.trackLinkedAnnotations = std::move(registry)});
}

namespace {
bool sameMap(const std::shared_ptr<const AnnotationsById>& a, const std::shared_ptr<const AnnotationsById>& b) {
  return a == b || *a == *b;
}
bool sameMap(const std::shared_ptr<const AnnotationGroupsById>& a, const std::shared_ptr<const AnnotationGroupsById>& b) {
  return a == b || a->entries() == b->entries();
}
}  // namespace

bool operator==(const AnnotateVideoCutBlocModel& a, const AnnotateVideoCutBlocModel& b) {
  auto sameTracks = [](const std::shared_ptr<const CachedTracks>& x, const std::shared_ptr<const CachedTracks>& y) {
    if (x == y) return true;
    if (!x || !y) return false;
    return *x == *y;
  };
  return samePlayable(a.playableVideoCut_, b.playableVideoCut_) && sameMap(a.annotations_, b.annotations_) &&
         a.timelineConfigurations_ == b.timelineConfigurations_ && sameMap(a.annotationGroups_, b.annotationGroups_) &&
         a.selectedItems_ == b.selectedItems_ && a.selectionMode_ == b.selectionMode_ &&
         a.selectedAnnotationGroup_ == b.selectedAnnotationGroup_ && sameTracks(a.cachedTracks_, b.cachedTracks_) &&
         a.videoInfo_ == b.videoInfo_ && a.trackingProgress_ == b.trackingProgress_ &&
         a.isAutoTrackingLoading_ == b.isAutoTrackingLoading_ && a.autoTrackingVisible_ == b.autoTrackingVisible_ &&
         a.hasShownAutoTracking_ == b.hasShownAutoTracking_ && a.trackingSession_ == b.trackingSession_ &&
         a.trackLinkedAnnotations_ == b.trackLinkedAnnotations_ && a.chromaKeyConfig_ == b.chromaKeyConfig_;
}

}  // namespace veltra::match_analysis::annotate
