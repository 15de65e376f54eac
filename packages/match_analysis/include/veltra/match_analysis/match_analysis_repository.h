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
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/match_analysis/held_call.h"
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

namespace detail {
// The access object's calls, held without a std::function: the repositories pass over a hundred lambdas.
template <class R>
using ReadOp = HeldCall<Future<R>, Dao>;
template <class R>
using NewRowOp = HeldCall<Future<R>, Dao, Tsid>;
template <class R>
using BodyOp = HeldCall<Future<R>>;

// The typed half of a repository call: the access object's call (or a transaction's body), the notices of its
// row, and the hand-over of its value to the caller's future. The coroutines that run the call in a read or a
// write, announce it and complete the caller's future are compiled once, in the repository's source; each value
// type adds only these few small functions.
class RowCall {
 public:
  RowCall() = default;
  RowCall(const RowCall&) = delete;
  RowCall& operator=(const RowCall&) = delete;
  virtual ~RowCall();

  // Starts the call: the state of the future it returned (awaiting an empty future fails, as co_await does).
  virtual std::shared_ptr<platform::async::detail::FutureStateBase> start(Dao dao) = 0;
  // What the completed call's row tells.
  virtual std::vector<WriteNotice> notices(platform::async::detail::FutureStateBase& done) = 0;
  // Completes `out` with the completed call's value: taken when nothing else holds it, copied otherwise.
  virtual void deliver(platform::async::detail::FutureStateBase& done, bool sole,
                       platform::async::detail::FutureStateBase& out) = 0;
  // A state with room for the call's value.
  virtual std::shared_ptr<platform::async::detail::FutureStateBase> newResult() const = 0;

  // The identifier made for the new row of a call that takes one, once it is made.
  std::optional<Tsid> id;
};

// Op is ReadOp<R>, NewRowOp<R> for a new row under the identifier made for it, or BodyOp<R> for a transaction's
// body.
template <class R, class Op>
class TypedRowCall final : public RowCall {
 public:
  using Notices = std::function<std::vector<WriteNotice>(const R&)>;
  static std::unique_ptr<RowCall> make(Op op, Notices notices) {
    return std::unique_ptr<RowCall>(new TypedRowCall(std::move(op), std::move(notices)));
  }

 public:

  std::shared_ptr<platform::async::detail::FutureStateBase> start(Dao dao) override {
    if constexpr (std::is_invocable_v<Op&, Dao, Tsid>) {
      return std::move(op_(std::move(dao), id.value()).operator co_await().state);
    } else if constexpr (std::is_invocable_v<Op&, Dao>) {
      return std::move(op_(std::move(dao)).operator co_await().state);
    } else {
      return std::move(op_().operator co_await().state);
    }
  }
  std::vector<WriteNotice> notices(platform::async::detail::FutureStateBase& done) override {
    if (!notices_) return {};
    return notices_(done.template value<R>());
  }
  void deliver(platform::async::detail::FutureStateBase& done, bool sole,
               platform::async::detail::FutureStateBase& out) override {
    auto& value = done.template value<R>();
    out.template succeed<R>(sole ? R(std::move(value)) : R(value));
  }
  std::shared_ptr<platform::async::detail::FutureStateBase> newResult() const override {
    return platform::async::detail::newStateFor<R>();
  }

 private:
  TypedRowCall(Op op, Notices notices) : op_(std::move(op)), notices_(std::move(notices)) {}

  Op op_;
  Notices notices_;
};
}  // namespace detail

class MatchAnalysisRepositoryBase : public persistence::BaseRepository {
 public:
  MatchAnalysisRepositoryBase(std::shared_ptr<persistence::DatabaseExecutor> executor,
                              std::shared_ptr<persistence::IdGenerator> ids, platform::locator::Locator* mainLocator,
                              std::shared_ptr<core::EventBroker> broker);

  Future<Tsid> newId();

  template <class R>
  Future<R> read(detail::ReadOp<R> op) {
    // A call without a value needs nothing kept.
    if constexpr (std::is_void_v<R>) {
      auto shared = std::make_shared<detail::ReadOp<R>>(std::move(op));
      return select<void>([shared](std::shared_ptr<persistence::DatabaseHandle> db) {
        return (*shared)(db->accessObject<persistence::MatchAnalysisDao>());
      });
    } else {
      auto out = platform::async::detail::newStateFor<R>();
      runRead(detail::TypedRowCall<R, detail::ReadOp<R>>::make(std::move(op), nullptr), out);
      return Future<R>(std::move(out));
    }
  }
  // The write in a transaction (joining an open one), then its notices, which the broker holds until the
  // outermost transaction commits.
  template <class R>
  Future<R> write(detail::ReadOp<R> op, std::function<std::vector<WriteNotice>(const R&)> notices) {
    auto out = platform::async::detail::newStateFor<R>();
    runWrite(detail::TypedRowCall<R, detail::ReadOp<R>>::make(std::move(op), std::move(notices)),
             std::nullopt, out);
    return Future<R>(std::move(out));
  }
  // A delete refused while a live artifact references the artifact.
  template <class R>
  Future<R> removeChecked(Tsid artifactId, detail::ReadOp<R> op,
                          std::function<std::vector<WriteNotice>(const R&)> notices) {
    auto out = platform::async::detail::newStateFor<R>();
    runWrite(detail::TypedRowCall<R, detail::ReadOp<R>>::make(std::move(op), std::move(notices)),
             artifactId, out);
    return Future<R>(std::move(out));
  }
  // The body in one transaction with one event scope.
  template <class R>
  Future<R> inTransaction(detail::BodyOp<R> body) {
    if constexpr (std::is_void_v<R>) {
      auto shared = std::make_shared<detail::BodyOp<R>>(std::move(body));
      return core::runWithEventScope([&] { return transaction<void>([shared] { return (*shared)(); }); });
    } else {
      auto out = platform::async::detail::newStateFor<R>();
      runTransaction(detail::TypedRowCall<R, detail::BodyOp<R>>::make(std::move(body), nullptr), out);
      return Future<R>(std::move(out));
    }
  }
  // The row with the coordinate of its new artifact (and the owner's permission on it); its notices follow the
  // coordinate, so that they can name it.
  template <class R>
  Future<R> insertWithCoordinate(std::string artifactType, Tsid artifactId, detail::ReadOp<R> op,
                                 std::function<std::vector<WriteNotice>(const R&)> notices) {
    auto out = platform::async::detail::newStateFor<R>();
    runInsertWithCoordinate(std::move(artifactType), artifactId,
                            detail::TypedRowCall<R, detail::ReadOp<R>>::make(std::move(op), std::move(notices)),
                            out);
    return Future<R>(std::move(out));
  }
  // The write of a new row under an identifier made for it first.
  template <class R>
  Future<R> writeNew(detail::NewRowOp<R> op, std::function<std::vector<WriteNotice>(const R&)> notices) {
    auto out = platform::async::detail::newStateFor<R>();
    platform::async::unawaited(
        runNew(detail::TypedRowCall<R, detail::NewRowOp<R>>::make(std::move(op), std::move(notices)), std::nullopt,
               out));
    return Future<R>(std::move(out));
  }
  // The same, with the coordinate of the new artifact under that identifier.
  template <class R>
  Future<R> insertNewWithCoordinate(std::string artifactType, detail::NewRowOp<R> op,
                                    std::function<std::vector<WriteNotice>(const R&)> notices) {
    auto out = platform::async::detail::newStateFor<R>();
    platform::async::unawaited(
        runNew(detail::TypedRowCall<R, detail::NewRowOp<R>>::make(std::move(op), std::move(notices)),
               std::move(artifactType), out));
    return Future<R>(std::move(out));
  }

  Future<void> announce(std::shared_ptr<persistence::DatabaseHandle> db, std::vector<WriteNotice> notices);
  const std::shared_ptr<persistence::IdGenerator>& ids() const { return ids_; }

 protected:
  std::shared_ptr<persistence::IdGenerator> ids_;
  std::shared_ptr<core::EventBroker> broker_;
  // Project id -> its coordinate id; coordinates never change.
  std::shared_ptr<std::map<Tsid, Tsid>> projectCoordinates_ = std::make_shared<std::map<Tsid, Tsid>>();

 private:
  using State = std::shared_ptr<platform::async::detail::FutureStateBase>;
  // Each completes `out` with the call's value, or fails it with the error of the call or of its transaction.
  void runRead(std::shared_ptr<detail::RowCall> call, State out);
  // With `checkedArtifact`, refused while a live artifact references it.
  void runWrite(std::shared_ptr<detail::RowCall> call, std::optional<Tsid> checkedArtifact, State out);
  void runTransaction(std::shared_ptr<detail::RowCall> call, State out);
  void runInsertWithCoordinate(std::string artifactType, Tsid artifactId, std::shared_ptr<detail::RowCall> call,
                               State out);
  // The identifier first, then the write (with the artifact's coordinate when `artifactType` is given).
  Future<void> runNew(std::shared_ptr<detail::RowCall> call, std::optional<std::string> artifactType, State out);
};

namespace detail {
Future<void> announceNotices(std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                             std::shared_ptr<persistence::DatabaseHandle> db, std::vector<WriteNotice> notices);
}  // namespace detail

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
  Future<std::vector<Annotation>> updateAnnotationsTimes(std::vector<persistence::AnnotationTimes> changes,
                                                         std::function<std::string(Tsid)> unknownRow = {});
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
  Future<std::optional<persistence::Marking>> getMarkingById(Tsid id);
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
  Future<std::optional<persistence::Presentation>> getPresentationById(Tsid id);
  Future<std::optional<persistence::PresentationVideoCut>> getPresentationVideoCutById(Tsid id);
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
