#pragma once
// The annotations of video cuts and their groups, and the order of both on a cut's timeline.

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

struct AnnotationChanges {
  std::optional<core::Wrapped<Tsid>> annotationsGroupId{};  // given: written, a null clears
  std::optional<Duration> newEnd{};
  std::optional<JsonObject> newMetadata{};
  std::optional<std::string> newName{};
  std::optional<Duration> newStart{};
  std::optional<core::Wrapped<Tsid>> playerId{};
};

// New times of one annotation, and its metadata when that changes with them.
struct AnnotationTimes {
  Tsid id;
  Duration start{0};
  Duration end{0};
  std::optional<JsonObject> metadata{};
};

struct TimelineOrdersUpdate {
  std::vector<AnnotationGroup> annotationGroups;
  std::vector<Annotation> updatedAnnotations;
};

class MatchAnalysisAnnotationsMixin : public virtual MatchAnalysisDaoBase {
 public:
  Future<Annotation> insertAnnotation(Tsid id, std::string name, Duration startDuration, Duration endDuration,
                                      JsonObject metadata, AnnotationType type, std::int64_t timelineOrder,
                                      Tsid videoCutId) const;
  Future<std::vector<Annotation>> getVideoCutAnnotations(Tsid videoCutId) const;
  Future<std::optional<Annotation>> getAnnotation(Tsid id) const;
  Future<std::vector<Annotation>> getAnnotationsByAnnotationsGroupId(Tsid groupId) const;
  Future<std::vector<Annotation>> getAnnotationsByPlayerId(Tsid playerId) const;
  Future<Annotation> updateAnnotation(Tsid id, AnnotationChanges changes) const;
  Future<std::optional<Annotation>> deleteAnnotation(Tsid id) const;

  Future<AnnotationGroup> insertAnnotationGroup(Tsid id, std::string name, std::int64_t timelineOrder,
                                                Tsid videoCutId) const;
  Future<std::vector<AnnotationGroup>> getAnnotationGroupsByVideoCutId(Tsid videoCutId) const;
  Future<std::optional<AnnotationGroup>> getAnnotationGroup(Tsid id) const;
  Future<AnnotationGroup> updateAnnotationGroup(Tsid id, std::string name) const;
  // The group's annotations stay, without a group.
  Future<std::optional<AnnotationGroup>> deleteAnnotationGroup(Tsid id) const;

  // Annotations first, then groups, each in the order given; one unknown identifier undoes them all.
  Future<TimelineOrdersUpdate> updateTimelineOrders(std::vector<std::pair<Tsid, std::int64_t>> groupOrders,
                                                    std::vector<std::pair<Tsid, std::int64_t>> annotationOrders) const;

  // In the order given, in one job; one unknown identifier undoes them all. `unknownRow`, when given, words the
  // failure for the identifier that matched no row (the row-count message otherwise).
  Future<std::vector<Annotation>> updateAnnotationsTimes(std::vector<AnnotationTimes> changes,
                                                         std::function<std::string(Tsid)> unknownRow = {}) const;

  Future<Annotation> updateSingleAnnotation(Tsid id, AnnotationsCompanion values) const;
  Future<AnnotationGroup> updateSingleAnnotationGroup(Tsid id, AnnotationGroupsCompanion values) const;
};

}  // namespace veltra::persistence
