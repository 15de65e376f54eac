#include <set>

#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/database/database_connection/joined_transaction.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

p::AnnotationChanges toGroup(std::optional<Tsid> group) {
  p::AnnotationChanges changes;
  changes.annotationsGroupId = core::Wrapped<Tsid>(group);
  return changes;
}

std::vector<Tsid> idsOf(const std::vector<Annotation>& annotations) {
  std::vector<Tsid> out;
  out.reserve(annotations.size());
  for (const auto& a : annotations) out.push_back(a.id);
  return out;
}

Future<std::vector<Annotation>> removeAnnotationsSteps(Service s, std::vector<Tsid> ids) {
  std::vector<Annotation> out;
  for (Tsid id : ids) {
    auto deleted = co_await s->repository().deleteAnnotation(id);
    if (deleted) out.push_back(std::move(*deleted));
  }
  co_return out;
}

Future<std::vector<Annotation>> updateTimesSteps(Service s, std::vector<Annotation> annotations) {
  std::vector<p::AnnotationTimes> changes;
  changes.reserve(annotations.size());
  for (auto& a : annotations) changes.push_back({a.id, a.startDuration, a.endDuration, std::move(a.metadata)});
  std::function<std::string(Tsid)> unknown = [](Tsid id) { return "Unable to update annotation " + id.toDecimal(); };
  try {
    co_return co_await s->repository().updateAnnotationsTimes(std::move(changes), unknown);
  } catch (const p::StateError& e) {
    throw MatchAnalysisStateError(e.what());
  } catch (const std::exception& e) {
    throw MatchAnalysisStateError(std::string("Unable to update the annotations' times: ") + e.what());
  }
}

Future<CreatedAnnotationGroup> createGroupSteps(Service s, std::vector<Tsid> ids, std::string name, std::int64_t order,
                                                Tsid cutId) {
  auto group = co_await s->repository().insertAnnotationGroup(name, order, cutId);
  std::vector<Annotation> updated;
  for (Tsid id : ids) updated.push_back(co_await s->repository().updateAnnotation(id, toGroup(group.id)));
  co_return CreatedAnnotationGroup{group, updated};
}

Future<AnnotationsMembershipChange> membershipSteps(Service s, std::optional<Tsid> group, std::vector<Tsid> ids) {
  // One after the other: nested writes of one transaction must not interleave their savepoints.
  AnnotationsMembershipChange out;
  for (Tsid id : ids) out.updatedAnnotations.push_back(co_await s->repository().updateAnnotation(id, toGroup(group)));
  if (group || out.updatedAnnotations.empty()) co_return out;
  Tsid cut = out.updatedAnnotations.front().videoCutId;
  auto annotations = co_await s->repository().getVideoCutAnnotations(cut);
  std::set<Tsid> stillUsed;
  for (const auto& a : annotations) {
    if (a.annotationGroupId) stillUsed.insert(*a.annotationGroupId);
  }
  auto groups = co_await s->repository().getAnnotationGroupsByVideoCutId(cut);
  for (const auto& g : groups) {
    if (stillUsed.count(g.id)) continue;
    if (auto deleted = co_await s->repository().deleteAnnotationGroup(g.id)) out.deletedAnnotationGroups.push_back(*deleted);
  }
  co_return out;
}

Future<AnnotationGroupsAndAnnotations> removeGroupsSteps(Service s, std::vector<Tsid> ids) {
  AnnotationGroupsAndAnnotations out;
  for (Tsid id : ids) {
    auto members = co_await s->repository().getAnnotationsByAnnotationsGroupId(id);
    auto deleted = co_await s->repository().deleteAnnotationGroup(id);
    if (!deleted) {
      s->logger().warning("Unable to remove annotation group");
      continue;
    }
    out.annotationGroups.push_back(*deleted);
    for (auto& a : members) {
      a.annotationGroupId.reset();
      out.updatedAnnotations.push_back(std::move(a));
    }
  }
  co_return out;
}

}  // namespace

Future<Annotation> MatchAnalysisServicePrivate::addAnnotation(Annotation a) {
  checkName(a.name, *texts());
  checkCutTimes(a.startDuration, a.endDuration, *texts());
  auto repository = deps_.repository;
  return requireCutsEdit({a.videoCutId}).then([repository, a] {
    return repository->insertAnnotation(a.endDuration, a.id, a.metadata, a.name, a.timelineOrder, a.startDuration,
                                        a.type, a.videoCutId);
  });
}

Future<Annotation> MatchAnalysisServicePrivate::updateAnnotation(Tsid annotationId, AnnotationChanges changes) {
  if (changes.name) checkName(*changes.name, *texts());
  if (changes.start && changes.end) checkCutTimes(*changes.start, *changes.end, *texts());
  p::AnnotationChanges stored;
  stored.newName = changes.name;
  stored.newStart = changes.start;
  stored.newEnd = changes.end;
  stored.newMetadata = changes.metadata;
  stored.annotationsGroupId = changes.annotationGroupId;
  auto repository = deps_.repository;
  return requireAnnotationsEdit({annotationId}).then(
      [repository, annotationId, stored] { return repository->updateAnnotation(annotationId, stored); });
}

Future<std::optional<Annotation>> MatchAnalysisServicePrivate::removeAnnotation(Tsid annotationId) {
  auto repository = deps_.repository;
  return requireAnnotationsEdit({annotationId}).then(
      [repository, annotationId] { return repository->deleteAnnotation(annotationId); });
}

Future<std::vector<Annotation>> MatchAnalysisServicePrivate::removeAnnotationsByIds(std::vector<Tsid> ids) {
  auto s = shared_from_this();
  return requireAnnotationsEdit(ids).then([s, ids] {
    return s->repository().inTransaction<std::vector<Annotation>>([s, ids] { return removeAnnotationsSteps(s, ids); });
  });
}

Future<std::vector<Annotation>> MatchAnalysisServicePrivate::updateAnnotationsTimes(std::vector<Annotation> annotations) {
  for (const auto& a : annotations) checkCutTimes(a.startDuration, a.endDuration, *texts());
  auto s = shared_from_this();
  return requireAnnotationsEdit(idsOf(annotations)).then([s, annotations] {
    return s->repository().inTransaction<std::vector<Annotation>>([s, annotations] {
      return p::joiningOpenTransaction([&] { return updateTimesSteps(s, annotations); });
    });
  });
}

namespace {
Future<RemovedAndRetimedAnnotations> removeAndRetimeSteps(Service s, std::vector<Tsid> removeIds,
                                                         std::vector<Annotation> retimed) {
  RemovedAndRetimedAnnotations out;
  out.removedAnnotations = co_await removeAnnotationsSteps(s, removeIds);
  if (out.removedAnnotations.size() != removeIds.size()) {
    throw std::runtime_error("Unable to delete all the annotations: " + std::to_string(removeIds.size()) +
                             " asked, " + std::to_string(out.removedAnnotations.size()) + " deleted");
  }
  out.updatedAnnotations = co_await updateTimesSteps(s, std::move(retimed));
  co_return out;
}
}  // namespace

Future<RemovedAndRetimedAnnotations> MatchAnalysisServicePrivate::removeAndRetimeAnnotations(
    std::vector<Tsid> removeIds, std::vector<Annotation> retimed) {
  for (const auto& a : retimed) checkCutTimes(a.startDuration, a.endDuration, *texts());
  auto s = shared_from_this();
  auto touched = idsOf(retimed);
  touched.insert(touched.end(), removeIds.begin(), removeIds.end());
  return requireAnnotationsEdit(std::move(touched)).then([s, removeIds, retimed] {
    // A shift writes thousands of rows; a failure anywhere fails the whole transaction, so the writes join it.
    return s->repository().inTransaction<RemovedAndRetimedAnnotations>([s, removeIds, retimed] {
      return p::joiningOpenTransaction([&] { return removeAndRetimeSteps(s, removeIds, retimed); });
    });
  });
}

Future<AnnotationGroupsAndAnnotations> MatchAnalysisServicePrivate::updateTimelineOrders(
    std::vector<std::pair<Tsid, std::int64_t>> groupOrders, std::vector<std::pair<Tsid, std::int64_t>> annotationOrders) {
  std::vector<Tsid> annotations, groups;
  for (const auto& [id, order] : annotationOrders) annotations.push_back(id);
  for (const auto& [id, order] : groupOrders) groups.push_back(id);
  auto repository = deps_.repository;
  return requireAnnotationsEdit(std::move(annotations), std::move(groups))
      .then([repository, groupOrders, annotationOrders] {
        return repository->updateTimelineOrders(groupOrders, annotationOrders).then([](p::TimelineOrdersUpdate u) {
          return AnnotationGroupsAndAnnotations{std::move(u.annotationGroups), std::move(u.updatedAnnotations)};
        });
      });
}

Future<CreatedAnnotationGroup> MatchAnalysisServicePrivate::createAnnotationGroup(std::vector<Tsid> annotationIds,
                                                                                  std::string name,
                                                                                  std::int64_t timelineOrder, Tsid cutId) {
  checkName(name, *texts());
  auto s = shared_from_this();
  return requireCutsEdit({cutId}).then([=] {
    return s->repository().inTransaction<CreatedAnnotationGroup>(
        [=] { return createGroupSteps(s, annotationIds, name, timelineOrder, cutId); });
  });
}

Future<AnnotationGroup> MatchAnalysisServicePrivate::updateAnnotationsGroup(Tsid groupId, std::string name) {
  checkName(name, *texts());
  auto repository = deps_.repository;
  return requireAnnotationsEdit({}, {groupId}).then(
      [repository, groupId, name] { return repository->updateAnnotationGroup(groupId, name); });
}

Future<AnnotationsMembershipChange> MatchAnalysisServicePrivate::updateAnnotationsAnnotationGroup(
    std::optional<Tsid> groupId, std::vector<Tsid> annotationIds) {
  auto s = shared_from_this();
  std::vector<Tsid> groups;
  if (groupId) groups.push_back(*groupId);
  return requireAnnotationsEdit(annotationIds, std::move(groups)).then([s, groupId, annotationIds] {
    return s->repository().inTransaction<AnnotationsMembershipChange>(
        [s, groupId, annotationIds] { return membershipSteps(s, groupId, annotationIds); });
  });
}

Future<AnnotationGroupsAndAnnotations> MatchAnalysisServicePrivate::removeAnnotationGroupByIds(std::vector<Tsid> groupIds) {
  auto s = shared_from_this();
  return requireAnnotationsEdit({}, groupIds).then([s, groupIds] {
    return s->repository().inTransaction<AnnotationGroupsAndAnnotations>(
        [s, groupIds] { return removeGroupsSteps(s, groupIds); });
  });
}

Future<std::vector<AnnotationGroup>> MatchAnalysisServicePrivate::getAnnotationGroupsByVideoCutId(Tsid cutId) {
  return deps_.repository->getAnnotationGroupsByVideoCutId(cutId);
}

Future<std::optional<AnnotationGroup>> MatchAnalysisServicePrivate::getAnnotationGroup(Tsid groupId) {
  return deps_.repository->getAnnotationGroup(groupId);
}

Future<std::optional<Annotation>> MatchAnalysisServicePrivate::updateAnnotationPlayer(
    Tsid annotationId, std::optional<Tsid> playerId, std::optional<p::JsonObject> metadata) {
  p::AnnotationChanges changes;
  changes.playerId = core::Wrapped<Tsid>(playerId);
  changes.newMetadata = std::move(metadata);
  auto repository = deps_.repository;
  return requireAnnotationsEdit({annotationId}).then([repository, annotationId, changes] {
    return repository->updateAnnotation(annotationId, changes).then([](Annotation a) {
      return std::optional<Annotation>(std::move(a));
    });
  });
}

}  // namespace veltra::match_analysis
