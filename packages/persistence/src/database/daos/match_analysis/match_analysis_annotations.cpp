#include "veltra/persistence/database/daos/match_analysis/match_analysis_annotations.h"

#include "veltra/platform/sql/checked_columns.h"

namespace veltra::persistence {

namespace {
RowCountMessage annotationMessage() {
  return messageWithCount("Expected to update one and only one annotation but found ");
}

// One row's update inside a job, its values converted once: the row's text form, which converts them again, only
// for a refusal's message. The same statement, checks and failures as the accessor's single-row update.
template <class Table, class Companion>
typename Table::RowType updateOneRow(platform::sql::QueryExecutor& q, const std::shared_ptr<const Table>& table,
                                     const Companion& values, Tsid id, const RowCountMessage& message) {
  const auto columns = values.toColumns();
  if (columns.empty()) throw StateError(message(0));
  platform::sql::checkColumns(*table, columns, false, values);
  platform::sql::Args args;
  auto sql = detail::updateStatement(*table, columns, where("id = ?", id), true, args);
  auto rows = table->mapAll(q.runSelect(sql, args));
  if (rows.size() != 1) throw StateError(message(rows.size()));
  return std::move(rows.front());
}
}  // namespace

Future<Annotation> MatchAnalysisAnnotationsMixin::insertAnnotation(Tsid id, std::string name, Duration startDuration,
                                                                   Duration endDuration, JsonObject metadata,
                                                                   AnnotationType type, std::int64_t timelineOrder,
                                                                   Tsid videoCutId) const {
  auto row = AnnotationsCompanion::insert(std::move(name), startDuration, endDuration, std::move(metadata), type,
                                          timelineOrder, videoCutId);
  row.id = id;
  row.annotationGroupId = std::optional<Tsid>();
  return insertReturning(annotations(), std::move(row));
}

Future<std::vector<Annotation>> MatchAnalysisAnnotationsMixin::getVideoCutAnnotations(Tsid videoCutId) const {
  return list(selectWhere(annotations(), where("video_cut_id = ?", videoCutId)));
}

Future<std::optional<Annotation>> MatchAnalysisAnnotationsMixin::getAnnotation(Tsid id) const {
  return singleOrNull(selectWhere(annotations(), where("id = ?", id)));
}

Future<std::vector<Annotation>> MatchAnalysisAnnotationsMixin::getAnnotationsByAnnotationsGroupId(Tsid groupId) const {
  return list(selectWhere(annotations(), where("annotation_group_id = ?", groupId)));
}

Future<std::vector<Annotation>> MatchAnalysisAnnotationsMixin::getAnnotationsByPlayerId(Tsid playerId) const {
  return list(selectWhere(annotations(), where("player_id = ?", playerId)));
}

Future<Annotation> MatchAnalysisAnnotationsMixin::updateSingleAnnotation(Tsid id, AnnotationsCompanion values) const {
  return updateById(annotations(), id, std::move(values), annotationMessage());
}

Future<AnnotationGroup> MatchAnalysisAnnotationsMixin::updateSingleAnnotationGroup(
    Tsid id, AnnotationGroupsCompanion values) const {
  return updateById(annotationGroups(), id, std::move(values), annotationMessage());
}

Future<Annotation> MatchAnalysisAnnotationsMixin::updateAnnotation(Tsid id, AnnotationChanges changes) const {
  AnnotationsCompanion values;
  if (changes.newName) values.name = *changes.newName;
  if (changes.newStart) values.startDuration = *changes.newStart;
  if (changes.newEnd) values.endDuration = *changes.newEnd;
  if (changes.newMetadata) values.metadata = *changes.newMetadata;
  if (changes.annotationsGroupId) values.annotationGroupId = changes.annotationsGroupId->value;
  if (changes.playerId) values.playerId = changes.playerId->value;
  return updateSingleAnnotation(id, std::move(values));
}

Future<std::optional<Annotation>> MatchAnalysisAnnotationsMixin::deleteAnnotation(Tsid id) const {
  return removeReturning(annotations(), where("id = ?", id)).then([](std::vector<Annotation> rows) {
    return firstOrNull(std::move(rows));
  });
}

Future<AnnotationGroup> MatchAnalysisAnnotationsMixin::insertAnnotationGroup(Tsid id, std::string name,
                                                                             std::int64_t timelineOrder,
                                                                             Tsid videoCutId) const {
  auto row = AnnotationGroupsCompanion::insert(std::move(name), timelineOrder, videoCutId);
  row.id = id;
  return insertReturning(annotationGroups(), std::move(row));
}

Future<std::vector<AnnotationGroup>> MatchAnalysisAnnotationsMixin::getAnnotationGroupsByVideoCutId(
    Tsid videoCutId) const {
  return list(selectWhere(annotationGroups(), where("video_cut_id = ?", videoCutId)));
}

Future<std::optional<AnnotationGroup>> MatchAnalysisAnnotationsMixin::getAnnotationGroup(Tsid id) const {
  return singleOrNull(selectWhere(annotationGroups(), where("id = ?", id)));
}

Future<AnnotationGroup> MatchAnalysisAnnotationsMixin::updateAnnotationGroup(Tsid id, std::string name) const {
  return updateSingleAnnotationGroup(id, AnnotationGroupsCompanion{.name = std::move(name)});
}

Future<std::optional<AnnotationGroup>> MatchAnalysisAnnotationsMixin::deleteAnnotationGroup(Tsid id) const {
  return removeReturning(annotationGroups(), where("id = ?", id)).then([](std::vector<AnnotationGroup> rows) {
    return firstOrNull(std::move(rows));
  });
}

Future<TimelineOrdersUpdate> MatchAnalysisAnnotationsMixin::updateTimelineOrders(
    std::vector<std::pair<Tsid, std::int64_t>> groupOrders,
    std::vector<std::pair<Tsid, std::int64_t>> annotationOrders) const {
  auto annotationTable = annotations();
  auto groupTable = annotationGroups();
  // One job: one transaction and one round trip for every statement, each still one row's update.
  return write<TimelineOrdersUpdate>([annotationTable, groupTable, groupOrders = std::move(groupOrders),
                                      annotationOrders = std::move(annotationOrders)](Executor& q) {
    TimelineOrdersUpdate out;
    auto message = annotationMessage();
    for (const auto& [id, order] : annotationOrders) {
      out.updatedAnnotations.push_back(
          updateOneRow(q, annotationTable, AnnotationsCompanion{.timelineOrder = order}, id, message));
    }
    for (const auto& [id, order] : groupOrders) {
      out.annotationGroups.push_back(runUpdateSingle(q, groupTable, AnnotationGroupsCompanion{.timelineOrder = order},
                                                     where("id = ?", id), message));
    }
    return out;
  });
}

Future<std::vector<Annotation>> MatchAnalysisAnnotationsMixin::updateAnnotationsTimes(
    std::vector<AnnotationTimes> changes, std::function<std::string(Tsid)> unknownRow) const {
  auto table = annotations();
  // A shift can move thousands of rows: one round trip instead of one per row.
  return write<std::vector<Annotation>>([table, changes = std::move(changes), unknownRow](Executor& q) {
    std::vector<Annotation> out;
    out.reserve(changes.size());
    auto message = annotationMessage();
    for (const auto& c : changes) {
      AnnotationsCompanion values;
      values.startDuration = c.start;
      values.endDuration = c.end;
      if (c.metadata) values.metadata = *c.metadata;
      RowCountMessage rowMessage = message;
      if (unknownRow) {
        rowMessage = [message, unknownRow, id = c.id](std::size_t n) { return n == 0 ? unknownRow(id) : message(n); };
      }
      out.push_back(updateOneRow(q, table, values, c.id, rowMessage));
    }
    return out;
  });
}

}  // namespace veltra::persistence
