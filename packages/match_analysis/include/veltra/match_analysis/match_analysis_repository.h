#pragma once
// The module's two stores: each method runs one call of the access object inside a read or a write of the base
// repository. Every committed write is announced on the window's broker as a table update that names the
// written row and, where there is one, the coordinate of the project it belongs to, as changes arriving from the
// backend are announced; a write that is rolled back announces nothing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/match_analysis/models.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::match_analysis {

using platform::async::Future;
using Dao = std::shared_ptr<persistence::MatchAnalysisDao>;

// What a write tells: the row's key, and the project it belongs to directly or through its cut.
struct WriteNotice {
  std::string table;
  persistence::TableUpdateAction action = persistence::TableUpdateAction::update;
  Tsid key;
  std::optional<Tsid> projectId;
  std::optional<Tsid> videoCutId;
};

class MatchAnalysisRepositoryBase : public persistence::BaseRepository {
 public:
  MatchAnalysisRepositoryBase(std::shared_ptr<persistence::DatabaseExecutor> executor,
                              std::shared_ptr<persistence::IdGenerator> ids, platform::locator::Locator* mainLocator,
                              std::shared_ptr<core::EventBroker> broker);

  Future<Tsid> newId();

  template <class R>
  Future<R> read(std::function<Future<R>(Dao)> op) {
    return select<R>([op](std::shared_ptr<persistence::DatabaseHandle> db) {
      return op(db->accessObject<persistence::MatchAnalysisDao>());
    });
  }
  // The write in a transaction (joining an open one), then its notices, which the broker holds until the
  // outermost transaction commits.
  template <class R>
  Future<R> write(std::function<Future<R>(Dao)> op, std::function<std::vector<WriteNotice>(const R&)> notices);
  // A delete refused while a live artifact references the artifact.
  template <class R>
  Future<R> removeChecked(Tsid artifactId, std::function<Future<R>(Dao)> op,
                          std::function<std::vector<WriteNotice>(const R&)> notices);
  // The body in one transaction with one event scope.
  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return core::runWithEventScope([&] { return transaction<R>(std::move(body)); });
  }
  template <class R>
  Future<R> insertWithCoordinate(std::string artifactType, Tsid artifactId, std::function<Future<R>(Dao)> op,
                                 std::function<std::vector<WriteNotice>(const R&)> notices);

  Future<void> announce(std::shared_ptr<persistence::DatabaseHandle> db, std::vector<WriteNotice> notices);
  const std::shared_ptr<persistence::IdGenerator>& ids() const { return ids_; }

 protected:
  std::shared_ptr<persistence::IdGenerator> ids_;
  std::shared_ptr<core::EventBroker> broker_;
  // Project id -> its coordinate id; coordinates never change.
  std::shared_ptr<std::map<Tsid, Tsid>> projectCoordinates_ = std::make_shared<std::map<Tsid, Tsid>>();
};

namespace detail {
Future<void> announceNotices(std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                             std::shared_ptr<persistence::DatabaseHandle> db, std::vector<WriteNotice> notices);

// Coroutines take their inputs by value: the callbacks that start them may be gone before they finish.
template <class R>
Future<R> writeAndAnnounce(std::function<Future<R>(Dao)> op, std::function<std::vector<WriteNotice>(const R&)> notices,
                           std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                           std::shared_ptr<persistence::DatabaseHandle> db) {
  R result = co_await op(db->accessObject<persistence::MatchAnalysisDao>());
  co_await announceNotices(broker, cache, db, notices(result));
  co_return result;
}

template <class R>
Future<R> keepRow(std::function<Future<R>(Dao)> op, std::shared_ptr<std::optional<R>> stored,
                  std::shared_ptr<persistence::DatabaseHandle> db) {
  R result = co_await op(db->accessObject<persistence::MatchAnalysisDao>());
  stored->emplace(result);
  co_return result;
}

template <class R>
Future<void> announceKept(std::function<std::vector<WriteNotice>(const R&)> notices,
                          std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                          std::shared_ptr<std::optional<R>> stored, std::shared_ptr<persistence::DatabaseHandle> db) {
  co_await announceNotices(broker, cache, db, notices(**stored));
}
}  // namespace detail

template <class R>
Future<R> MatchAnalysisRepositoryBase::write(std::function<Future<R>(Dao)> op,
                                             std::function<std::vector<WriteNotice>(const R&)> notices) {
  auto broker = broker_;
  auto cache = projectCoordinates_;
  std::function<Future<R>(std::shared_ptr<persistence::DatabaseHandle>)> body =
      [op, notices, broker, cache](std::shared_ptr<persistence::DatabaseHandle> db) {
        return detail::writeAndAnnounce<R>(op, notices, broker, cache, db);
      };
  return core::runWithEventScope([&] { return update<R>(std::move(body)); });
}

template <class R>
Future<R> MatchAnalysisRepositoryBase::removeChecked(Tsid artifactId, std::function<Future<R>(Dao)> op,
                                                     std::function<std::vector<WriteNotice>(const R&)> notices) {
  auto broker = broker_;
  auto cache = projectCoordinates_;
  std::function<Future<R>(std::shared_ptr<persistence::DatabaseHandle>)> body =
      [op, notices, broker, cache](std::shared_ptr<persistence::DatabaseHandle> db) {
        return detail::writeAndAnnounce<R>(op, notices, broker, cache, db);
      };
  return core::runWithEventScope([&] { return remove<R>(std::move(body), artifactId); });
}

template <class R>
Future<R> MatchAnalysisRepositoryBase::insertWithCoordinate(std::string artifactType, Tsid artifactId,
                                                            std::function<Future<R>(Dao)> op,
                                                            std::function<std::vector<WriteNotice>(const R&)> notices) {
  auto broker = broker_;
  auto cache = projectCoordinates_;
  auto stored = std::make_shared<std::optional<R>>();
  std::function<Future<R>(std::shared_ptr<persistence::DatabaseHandle>)> row =
      [op, stored](std::shared_ptr<persistence::DatabaseHandle> db) { return detail::keepRow<R>(op, stored, db); };
  // After the coordinate exists, so that the notice can name it.
  std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> after =
      [notices, broker, cache, stored](std::shared_ptr<persistence::DatabaseHandle> db) {
        return detail::announceKept<R>(notices, broker, cache, stored, db);
      };
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.emplace_back(artifactId, kModuleName, std::move(artifactType), "/");
  return core::runWithEventScope([&] {
    return insertWithArtifact<ArtifactCoordinateDto, R>(std::move(coordinates), std::move(row), std::move(after));
  });
}

// Projects, files, cuts, annotations, teams, field, presentations and saves.
class MatchAnalysisRepository : public MatchAnalysisRepositoryBase {
 public:
  using MatchAnalysisRepositoryBase::MatchAnalysisRepositoryBase;
  // The window's one repository, made on first use.
  static std::shared_ptr<MatchAnalysisRepository> instance(platform::locator::Locator& mainLocator);

  // Metadata: none for no ids, the single-row query for one, one list query for more.
  Future<std::vector<persistence::ArtifactMetadataProperties>> getMAProjectsMetadata(std::vector<Tsid> ids);
  Future<std::vector<persistence::ArtifactMetadataProperties>> getPresentationSavesMetadata(std::vector<Tsid> ids);

  // Projects.
  Future<persistence::MAProject> insertProject(core::DateTime creationDate, std::string name, Tsid ownerId);
  Future<persistence::MAProject> deleteProject(Tsid projectId);
  Future<persistence::MAProject> updateMAProjectName(Tsid projectId, std::string name);
  Future<persistence::MAProject> updateMAProjectObservations(Tsid projectId, std::string observations);
  Future<persistence::MAProject> updateMAProjectTeamFieldSide(persistence::TeamsPlacement placement, Tsid projectId);
  Future<std::optional<persistence::MAProject>> getMAProject(Tsid projectId);
  Future<std::vector<persistence::MAProject>> getAllProjects();
  Future<std::vector<persistence::MAProject>> getProjectWhereNameStartsWith(std::string prefix);
  Future<std::int64_t> getProjectNumberOfCuts(Tsid projectId);
  Future<std::int64_t> getProjectNumberOfAnnotatedCuts(Tsid projectId);

  // Video files.
  Future<persistence::VideoFile> insertVideoFile(Tsid assetReferenceId, Tsid projectId, std::string name);
  Future<std::optional<persistence::VideoFile>> deleteVideoFile(Tsid id);
  Future<persistence::VideoFile> updateVideoFileName(Tsid id, std::string name);
  Future<std::optional<persistence::VideoFile>> getVideoFile(Tsid id);
  Future<std::vector<persistence::VideoFile>> getProjectVideoFiles(Tsid projectId);

  // Video cuts.
  Future<persistence::VideoCut> insertVideoCut(core::DateTime creationDate, Duration end, std::string name,
                                               std::optional<Tsid> playerTagReferenceId, Tsid projectId, Duration start,
                                               std::optional<Tsid> teamTagReferenceId, std::optional<Tsid> cutTagId,
                                               Tsid videoFileId);
  Future<std::optional<persistence::VideoCut>> deleteVideoCut(Tsid id);
  Future<persistence::VideoCut> updateVideoCutTime(Tsid id, Duration end, Duration start);
  Future<persistence::VideoCut> updateVideoCutName(Tsid id, std::string name);
  Future<persistence::VideoCut> updateVideoCutFavorite(Tsid id, bool favorite);
  Future<persistence::VideoCut> updateVideoCutDescription(Tsid id, std::string description);
  Future<persistence::VideoCut> updateVideoCutMetadata(Tsid id, std::optional<persistence::VideoCutMetadata> metadata);
  Future<persistence::VideoCut> updateVideoCutVideoCutTag(Tsid id, std::optional<Tsid> tagId);
  Future<std::optional<persistence::VideoCut>> getVideoCut(Tsid id);
  Future<std::vector<persistence::VideoCut>> getProjectVideoCuts(Tsid projectId);
  Future<std::vector<persistence::VideoCut>> getVideoCutsByVideoFileId(Tsid videoFileId);
  // How many cuts of the project point to the reference (as team or player tag).
  Future<std::int64_t> countCutsWithTagReference(Tsid projectId, Tsid referenceId);

  // Annotations and groups.
  Future<Annotation> insertAnnotation(Duration end, Tsid id, persistence::JsonObject metadata, std::string name,
                                      std::int64_t timelineOrder, Duration start, persistence::AnnotationType type,
                                      Tsid cutId);
  Future<Annotation> updateAnnotation(Tsid id, persistence::AnnotationChanges changes);
  Future<std::optional<Annotation>> deleteAnnotation(Tsid id);
  Future<std::vector<Annotation>> updateAnnotationsTimes(std::vector<persistence::AnnotationTimes> changes);
  Future<persistence::TimelineOrdersUpdate> updateTimelineOrders(std::vector<std::pair<Tsid, std::int64_t>> groupOrders,
                                                                 std::vector<std::pair<Tsid, std::int64_t>> annotationOrders);
  Future<AnnotationGroup> insertAnnotationGroup(std::string name, std::int64_t timelineOrder, Tsid cutId);
  Future<AnnotationGroup> updateAnnotationGroup(Tsid id, std::string name);
  Future<std::optional<AnnotationGroup>> deleteAnnotationGroup(Tsid id);
  Future<std::vector<Annotation>> getAnnotationsByAnnotationsGroupId(Tsid groupId);
  Future<std::vector<Annotation>> getVideoCutAnnotations(Tsid cutId);
  Future<std::vector<AnnotationGroup>> getAnnotationGroupsByVideoCutId(Tsid cutId);
  Future<std::optional<Annotation>> getAnnotation(Tsid id);
  Future<std::optional<AnnotationGroup>> getAnnotationGroup(Tsid id);
  Future<std::vector<Annotation>> getAnnotationsByPlayerId(Tsid playerId);

  // Teams and players.
  Future<std::optional<persistence::MATeam>> getTeamById(Tsid id);
  Future<std::optional<persistence::MATeam>> getTeamByTeamConfigurationId(Tsid configurationId);
  Future<persistence::MATeam> insertTeam(std::optional<Tsid> logoReferenceId, Tsid configurationId, std::string name,
                                         persistence::TeamSourceType sourceType);
  Future<std::optional<persistence::MATeam>> updateTeamNameAndLogo(Tsid id, std::optional<core::Wrapped<Tsid>> logo,
                                                                   std::optional<std::string> name);
  Future<std::optional<persistence::MATeam>> deleteTeamById(Tsid id);
  Future<std::optional<persistence::MAPlayer>> getPlayerById(Tsid id);
  Future<std::vector<persistence::MAPlayer>> getPlayersByTeamId(Tsid teamId);
  Future<persistence::MAPlayer> insertPlayer(std::optional<std::string> fieldPosition, std::int64_t jerseyNumber,
                                             std::string name, std::optional<Tsid> photoReferenceId, Tsid teamId);
  Future<std::optional<persistence::MAPlayer>> updatePlayer(std::optional<std::string> fieldPosition, Tsid id,
                                                            std::int64_t jerseyNumber, std::string name,
                                                            std::optional<core::Wrapped<Tsid>> photo);
  Future<std::optional<persistence::MAPlayer>> deletePlayerById(Tsid id);

  // Team configurations, field players, field, markings, template fields.
  Future<std::optional<persistence::TeamConfiguration>> getTeamConfigurationById(Tsid id);
  Future<std::vector<persistence::TeamConfiguration>> getTeamsConfigurationByProjectId(Tsid projectId);
  Future<persistence::TeamConfiguration> insertTeamConfiguration(Tsid projectId, persistence::TeamSide side);
  Future<std::optional<persistence::TeamConfiguration>> updateTeamConfigurationMarkingsOrigin(
      Tsid id, persistence::MarkingsConfigurationOrigin origin);
  Future<persistence::TeamConfiguration> incrementNumberOfPlayersInField(Tsid id);
  Future<persistence::TeamConfiguration> decrementNumberOfPlayersInField(Tsid id);
  Future<std::optional<persistence::TeamConfiguration>> resetNumberOfPlayersInField(Tsid id);
  Future<std::optional<persistence::FieldPlayer>> getFieldPlayerById(Tsid id);
  Future<std::optional<persistence::FieldPlayer>> getFieldPlayerByPlayerId(Tsid playerId);
  Future<std::vector<persistence::FieldPlayer>> getFieldPlayersByTeamConfiguration(Tsid configurationId);
  Future<persistence::FieldPlayer> insertFieldPlayer(Tsid playerId, persistence::Offset position, Tsid configurationId);
  Future<std::optional<persistence::FieldPlayer>> updateFieldPlayer(Tsid id, std::optional<Tsid> playerId,
                                                                    std::optional<persistence::Offset> position);
  Future<std::int64_t> deleteFieldPlayer(Tsid id);
  Future<std::optional<persistence::ProjectField>> getProjectFieldByMAProjectId(Tsid projectId);
  Future<persistence::ProjectField> insertProjectField(Tsid projectId);
  Future<std::optional<persistence::ProjectField>> updateProjectField(Tsid id, double depth, double width);
  Future<std::vector<persistence::Marking>> getMarkingsByTeamConfigurationId(Tsid configurationId);
  Future<persistence::Marking> insertMarking(persistence::MarkingValues values);
  Future<std::optional<persistence::Marking>> updateMarkingPosition(Tsid id, double position);
  Future<std::optional<persistence::Marking>> updateMarkingSidesNames(Tsid id, persistence::MarkingSidesNames names);
  Future<std::optional<persistence::Marking>> deleteMarking(Tsid id);
  Future<std::vector<persistence::Marking>> deleteMarkingsByTeamConfiguration(Tsid configurationId);
  Future<std::vector<persistence::TemplateField>> getAllTemplateFields();
  Future<std::optional<persistence::TemplateField>> getTemplateFieldById(Tsid id);
  Future<persistence::TemplateField> insertTemplateField(std::string name, Tsid ownerId, double depth, double width);
  Future<std::vector<persistence::TemplateMarking>> getTemplateMarkingsByTemplateFieldId(Tsid templateFieldId);
  Future<persistence::TemplateMarking> insertTemplateMarking(persistence::MarkingValues values);

  // Presentations.
  Future<persistence::Presentation> insertPresentation(Tsid projectId);
  Future<std::optional<persistence::Presentation>> getPresentationByProjectId(Tsid projectId);
  Future<std::vector<persistence::PresentationVideoCut>> getPresentationVideoCutsByPresentationId(Tsid presentationId);
  Future<std::vector<persistence::PresentationVideoCut>> getPresentationVideoCutsByProjectId(Tsid projectId);
  Future<std::optional<persistence::PresentationVideoCut>> getPresentationVideoCutByVideoCutId(Tsid cutId);
  Future<persistence::PresentationVideoCut> insertVideoCutToPresentation(Tsid presentationId, std::int64_t order, Tsid cutId);
  Future<std::optional<persistence::Presentation>> updatePresentationPosition(Tsid id, std::optional<Duration> position);
  Future<std::vector<persistence::PresentationVideoCut>> updatePresentationVideoCutOrders(
      std::vector<std::pair<Tsid, std::int64_t>> orders);
  Future<std::optional<persistence::PresentationVideoCut>> deletePresentationVideoCutById(Tsid id);

  // Presentation saves.
  Future<persistence::PresentationSave> insertPresentationSave(bool containsDescription, Duration duration,
                                                               std::string name, Tsid ownerId, Tsid projectId,
                                                               persistence::PresentationSaveType type);
  Future<std::optional<persistence::PresentationSave>> updatePresentationSaveProjectReferenceId(Tsid id, Tsid referenceId);
  Future<persistence::PresentationSaveVideoCut> insertPresentationSaveVideoCut(
      Tsid assetReferenceId, persistence::PresentationSaveVideoCutMetadata metadata, Tsid saveId);
  Future<std::optional<persistence::PresentationSave>> getPresentationSaveById(Tsid id, bool activeOnly);
  Future<std::vector<persistence::PresentationSave>> getPresentationSavesByProjectId(
      Tsid projectId, std::optional<persistence::PresentationSaveType> type);
  Future<std::vector<persistence::PresentationSave>> getAllPresentationSaves();
  Future<std::vector<persistence::PresentationSaveVideoCut>> getPresentationSaveVideoCuts(Tsid saveId);
  Future<std::vector<persistence::PresentationSave>> deletePresentationSaveBySaveType(Tsid projectId,
                                                                                     persistence::PresentationSaveType type);
  // Refused (ArtifactHasReferencesException) while a live artifact references the save.
  Future<std::optional<persistence::PresentationSave>> deletePresentationSave(Tsid id);
};

// Cut tags and their hierarchies, template and project families.
class MatchAnalysisTagsRepository : public MatchAnalysisRepositoryBase {
 public:
  using MatchAnalysisRepositoryBase::MatchAnalysisRepositoryBase;
  static std::shared_ptr<MatchAnalysisTagsRepository> instance(platform::locator::Locator& mainLocator);

  Future<std::vector<persistence::ArtifactMetadataProperties>> getMATagHierarchiesMetadata(std::vector<Tsid> ids);

  // Template lists.
  Future<std::vector<persistence::MATemplateTagsHierarchy>> getAllTemplateMATagHierarchies();
  Future<std::optional<persistence::MATemplateTagsHierarchy>> getMATagHierarchy(Tsid id);
  Future<persistence::MATemplateTagsHierarchy> insertMATemplateTagsHierarchy(std::string name, Tsid ownerId);
  Future<persistence::MATemplateTagsHierarchy> updateMATemplateTagsHierarchyName(Tsid id, std::string name);
  Future<persistence::MATemplateTagsHierarchy> deleteMATemplateTagsHierarchy(Tsid id);
  Future<std::vector<persistence::MATemplateVideoCutTagHierarchy>> getMATemplateVideoCutTagHierarchiesByMATagHierarchyId(Tsid listId);
  Future<std::optional<persistence::MATemplateVideoCutTagHierarchy>> getMATemplateVideoCutTagHierarchy(Tsid id);
  Future<persistence::MATemplateVideoCutTagHierarchy> insertMATemplateVideoCutTagHierarchy(Tsid listId, Tsid referenceId);
  Future<std::optional<persistence::MATemplateVideoCutTagHierarchy>> deleteMATemplateVideoCutTagHierarchy(Tsid id);
  Future<std::vector<persistence::MATemplateVideoCutTag>> getVideoCutTagsByVideoCutTagHierarchy(Tsid hierarchyId);
  Future<std::optional<persistence::MATemplateVideoCutTag>> getMATemplateVideoCutTag(Tsid id);
  Future<persistence::MATemplateVideoCutTag> insertMATemplateVideoCutTag(std::int64_t color, std::optional<Tsid> inverse,
                                                                        Duration postTime, Duration preTime,
                                                                        Tsid referenceId,
                                                                        persistence::MAVideoCutTagMetadata metadata,
                                                                        Tsid hierarchyId);
  Future<persistence::MATemplateVideoCutTag> updateMATemplateVideoCutTag(Tsid id, persistence::CutTagChanges changes);
  Future<std::optional<persistence::MATemplateVideoCutTag>> deleteMATemplateVideoCutTag(Tsid id);

  // Project lists.
  Future<std::optional<persistence::MAProjectTagsHierarchy>> getMAProjectHierarchyByProjectId(Tsid projectId);
  Future<std::optional<persistence::MAProjectTagsHierarchy>> getMAProjectTagsHierarchy(Tsid id);
  Future<persistence::MAProjectTagsHierarchy> insertMAProjectTagsHierarchy(Tsid projectId, std::string name);
  Future<persistence::MAProjectTagsHierarchy> updateMAProjectTagsHierarchyName(Tsid id, std::string name);
  Future<std::optional<persistence::MAProjectTagsHierarchy>> deleteMAProjectTagsHierarchy(Tsid id);
  Future<std::vector<persistence::MAProjectVideoCutTagHierarchy>> getMAProjectVideoCutTagHierarchiesByMATagHierarchyId(Tsid listId);
  Future<std::optional<persistence::MAProjectVideoCutTagHierarchy>> getMAProjectVideoCutTagHierarchy(Tsid id);
  Future<persistence::MAProjectVideoCutTagHierarchy> insertMAProjectVideoCutTagHierarchy(Tsid listId, Tsid referenceId,
                                                                                        Tsid projectId);
  Future<std::optional<persistence::MAProjectVideoCutTagHierarchy>> deleteMAProjectVideoCutTagHierarchy(Tsid id);
  Future<std::vector<persistence::MAProjectVideoCutTag>> getMAProjectVideoCutTagsByVideoCutTagHierarchy(Tsid hierarchyId);
  Future<std::optional<persistence::MAProjectVideoCutTag>> getMAProjectVideoCutTag(Tsid id);
  Future<persistence::MAProjectVideoCutTag> insertMAProjectVideoCutTag(bool allowCuts, std::int64_t color,
                                                                      std::optional<Tsid> inverse, Duration postTime,
                                                                      Duration preTime, Tsid referenceId,
                                                                      persistence::MAVideoCutTagMetadata metadata,
                                                                      Tsid hierarchyId);
  Future<persistence::MAProjectVideoCutTag> updateMAProjectVideoCutTag(Tsid id, persistence::CutTagChanges changes);
  Future<std::optional<persistence::MAProjectVideoCutTag>> deleteMAProjectVideoCutTag(Tsid id);
  Future<std::vector<persistence::VideoCut>> getVideoCutsByVideoCutTagId(Tsid tagId);
  Future<std::int64_t> getProjectNumberOfCuts(Tsid projectId);
};

}  // namespace veltra::match_analysis
