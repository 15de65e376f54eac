#pragma once
// The match-analysis service: one object per window holding every concern of the module (projects, video files
// and cuts, annotations, cut tags, teams, players, the field, presentations and their saves) over the module's two
// repositories, and the face through which other modules see its artifacts.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/match_analysis_repository.h"
#include "veltra/match_analysis/models.h"
#include "veltra/match_analysis/team_import.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/tags/tags_service.h"

namespace veltra::match_analysis {

class TemplateTagsService;
class ProjectTagsService;
class PresentationSaveThumbnailService;

// What other modules are offered: the artifact interface, the project actions and the save subtype.
class MatchAnalysisService : public virtual core::BaseServiceWithArtifacts,
                             public core::ServiceWithArtifactsAvailableForExternalModules,
                             public virtual core::ServiceWithActionsAvailableForExternalModules,
                             public core::ArtifactSubtypeResolver {
 public:
  static constexpr const char* serviceName = "service-match_analysis";
  static constexpr const char* artifactsServiceName = "service_with_exported_artifacts-match_analysis";
  static constexpr const char* actionsServiceName = "service_with_actions-match_analysis";
  static constexpr const char* subtypeResolverName = "artifact_subtype_resolver-match_analysis";

  std::string moduleName() const override { return kModuleName; }
  std::vector<std::string> handledArtifactTypes() const override {
    return {kProjectType, kTagHierarchyType, kPresentationSaveType, kTemplateFieldType};
  }
};

// An artifact of the module, as the generic getters hand it out.
using MatchAnalysisArtifact = std::variant<MAProjectDto, MATagsHierarchyDto, PresentationSaveDto, persistence::TemplateField>;

class MatchAnalysisServicePrivate final : public MatchAnalysisService,
                                          public std::enable_shared_from_this<MatchAnalysisServicePrivate> {
 public:
  struct Dependencies {
    // Out of line: a dozen callables, copied and destroyed wherever a service is made.
    Dependencies();
    Dependencies(const Dependencies&);
    Dependencies(Dependencies&&) noexcept;
    Dependencies& operator=(const Dependencies&);
    Dependencies& operator=(Dependencies&&) noexcept;
    ~Dependencies();

    std::shared_ptr<MatchAnalysisRepository> repository;
    std::shared_ptr<MatchAnalysisTagsRepository> tagsRepository;
    // Read at each use.
    std::function<std::shared_ptr<artifacts_references::ReferencesService>()> references;
    std::function<std::shared_ptr<assets_manager::AssetsManagerServiceInterface>()> assets;
    std::function<std::shared_ptr<assets_manager::ThumbnailGeneratorInterface>()> thumbnails;
    // Read once, at construction.
    std::shared_ptr<tags::TagsService> tags;
    // The signed-in user's id; throws when nobody is signed in.
    std::function<Tsid()> currentUserId;
    // The application's configured locale, or none.
    std::function<std::optional<core::Locale>()> configuredLocale;
    // The signed-in user's folder of the file storage.
    std::function<Future<std::string>()> userBaseDir;
    // Whether the signed-in user may delete the artifact of the coordinate; nothing given allows owners only.
    std::function<Future<bool>(Tsid coordinateId)> mayDelete;
    // Whether the signed-in user may view the artifact of the coordinate (a project opened, saves embedded
    // elsewhere); nothing given allows owners only.
    std::function<Future<bool>(Tsid coordinateId)> mayView;
    // Whether the signed-in user may edit the artifact of the coordinate (a project's workspace offers its tools);
    // nothing given allows owners only.
    std::function<Future<bool>(Tsid coordinateId)> mayEdit;
    // Asks the user, over the view the action was started from, to confirm a deletion; true when confirmed.
    std::function<Future<bool>(core::ViewContext* context, std::string title, std::string message)> confirm;
    // Opens the project's workspace from that view; completes when it is closed.
    std::function<Future<void>(core::ViewContext* context, Tsid projectId)> openProject;
    // How long a thumbnail waits for the asset's location.
    Duration assetLocationTimeout = std::chrono::seconds(1);
  };
  explicit MatchAnalysisServicePrivate(Dependencies dependencies);
  ~MatchAnalysisServicePrivate() override;
  // The window's one private service, made on first use from the main locator.
  static std::shared_ptr<MatchAnalysisServicePrivate> instance(platform::locator::Locator& mainLocator);

  // ---- artifact interface ----
  std::string getModuleShortName(const core::Locale& locale) const override;
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto coordinate) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> coordinates) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds) override;
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override;
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override;
  Future<std::vector<core::ActionModel>> getModuleActions() override;
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId) override;
  Future<std::optional<MatchAnalysisArtifact>> getArtifactByCoordinateId(Tsid coordinateId);
  // Coordinates of a type the module does not know are left out.
  Future<std::map<Tsid, MatchAnalysisArtifact>> getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds);

  // ---- references, user, assets, storage ----
  Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinateById(Tsid coordinateId);
  Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinateByArtifactId(Tsid artifactId, std::string type);
  Future<std::optional<ArtifactCoordinateDto>> deleteCoordinateByArtifactId(Tsid artifactId, std::string type);
  Future<ArtifactReferenceDto> createArtifactReference(Tsid sourceCoordinateId, Tsid destinationCoordinateId);
  // One for each destination, in order, read and written together.
  Future<std::vector<ArtifactReferenceDto>> createArtifactReferences(Tsid sourceCoordinateId,
                                                                     std::vector<Tsid> destinationCoordinateIds);
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceById(Tsid referenceId);
  struct DestinyCoordinate {
    ArtifactReferenceDto artifactReference;
    ArtifactCoordinateDto destinyCoordinate;
  };
  Future<std::optional<DestinyCoordinate>> getDestinyArtifactCoordinateByReference(Tsid referenceId);
  Future<std::optional<ArtifactCoordinateDto>> getPresentationSaveCoordinateByArtifactId(Tsid saveId);
  Tsid getCurrentUserId() const;
  Future<std::optional<assets_manager::AssetLocation>> getAssetLocation(Tsid assetCoordinateId,
                                                                       std::function<void(double)> onProgress);
  Future<std::string> getMatchAnalysisDir();
  Future<std::string> getPresentationSavesThumbnailsDir();

  // ---- projects ----
  Future<MAProjectDto> createProject(core::DateTime creationTime, std::string name);
  Future<std::optional<MAProjectDto>> deleteProject(Tsid projectCoordinateId);
  Future<std::optional<MAProjectDto>> updateProjectName(Tsid projectId, std::string name);
  Future<std::optional<MAProjectDto>> updateProjectObservations(Tsid projectId, std::string observations);
  Future<std::optional<MAProjectDto>> getProject(Tsid projectId);
  // Fails with ProjectAccessDeniedException unless the signed-in user owns the project or may view it (`mayView`).
  Future<void> requireProjectView(Tsid projectId, Tsid projectCoordinateId);
  // Whether the signed-in user owns the project or may edit it (`mayEdit`).
  Future<bool> mayEditProject(Tsid projectId, Tsid projectCoordinateId);
  // The guard of every write: fails unless the signed-in user owns each of the projects or may edit it (`mayEdit`),
  // with ProjectReadOnlyException where he may view it and ProjectAccessDeniedException otherwise. Each project is
  // asked once; ids of rows that are not stored are passed over (the write finds nothing to change).
  Future<void> requireProjectsEdit(std::vector<Tsid> projectIds);
  // The same for the projects of the cuts, video files, annotations and annotation groups named.
  Future<void> requireCutsEdit(std::vector<Tsid> cutIds);
  Future<void> requireVideoFileEdit(Tsid videoFileId);
  Future<void> requireAnnotationsEdit(std::vector<Tsid> annotationIds, std::vector<Tsid> groupIds = {});
  // The same for the projects of team configurations and of the field players standing on them.
  Future<void> requireTeamConfigurationsEdit(std::vector<Tsid> configurationIds, std::vector<Tsid> fieldPlayerIds = {});
  // What a change of teams and players touches: projects by id or by coordinate, and stored configurations, teams
  // and players (a player also by the configuration whose field holds him).
  struct TeamRows {
    std::vector<Tsid> projects{};
    std::vector<Tsid> projectCoordinates{};
    std::vector<Tsid> configurations{};
    std::vector<Tsid> teams{};
    std::vector<Tsid> players{};
  };
  Future<void> requireTeamRowsEdit(TeamRows rows);
  // The same for the projects of markings, and of presentations and their entries.
  Future<void> requireMarkingsEdit(std::vector<Tsid> markingIds);
  Future<void> requirePresentationsEdit(std::vector<Tsid> presentationIds, std::vector<Tsid> presentationCutIds = {});
  // The projects of the stored team configurations named.
  Future<std::vector<Tsid>> projectsOfConfigurations(std::vector<Tsid> configurationIds);
  Future<std::vector<MAProjectDto>> getAllProjects();
  Future<std::vector<MAProjectDto>> getProjectWhereNameStartsWith(std::string prefix);
  Future<persistence::MAProject> updateMAProjectTeamsPlacement(Tsid projectId, persistence::TeamsPlacement placement);

  // ---- video files ----
  // All or nothing: an asset that cannot be read undoes the whole call.
  Future<std::vector<VideoFileDto>> addVideoFilesToProject(Tsid projectId, std::vector<VideoToAdd> videos);
  Future<std::optional<persistence::VideoFile>> deleteVideoFile(VideoFileDto videoFile);
  Future<persistence::VideoFile> updateVideoFileName(std::string name, Tsid videoFileId);
  Future<std::optional<VideoFileDto>> getVideoFile(Tsid videoFileId);
  Future<std::optional<VideoFileData>> getVideoFileData(persistence::VideoFile row);
  Future<std::optional<AssetDto>> getAssetData(Tsid assetCoordinateId);
  Future<std::vector<VideoFileDto>> getProjectVideoFiles(Tsid projectId);

  // ---- video cuts ----
  Future<AddedVideoCut> addVideoCut(core::DateTime creationTime, Duration end, std::string name, Tsid projectId,
                                    Duration start, Tsid videoFileId, std::optional<Tsid> playerId = std::nullopt,
                                    std::optional<Tsid> teamId = std::nullopt,
                                    std::optional<Tsid> videoCutTagId = std::nullopt);
  Future<std::optional<VideoCutDto>> deleteVideoCut(Tsid cutId);
  Future<persistence::VideoCut> updateVideoCutTime(Duration end, Duration start, Tsid cutId);
  Future<persistence::VideoCut> updateVideoCutName(std::string name, Tsid cutId);
  Future<persistence::VideoCut> updateVideoCutFavorite(bool favorite, Tsid cutId);
  Future<persistence::VideoCut> updateVideoCutDescription(std::string description, Tsid cutId);
  Future<void> updateVideoCutChromaKeyConfig(ChromaKeyConfig config, Tsid cutId);
  Future<VideoCutDto> updateVideoCutVideoCutTag(Tsid cutId, std::optional<Tsid> videoCutTagId);
  Future<std::optional<VideoCutDto>> getVideoCut(Tsid cutId);
  Future<std::vector<VideoCutDto>> getVideoCuts(std::vector<Tsid> cutIds);
  Future<std::vector<VideoCutDto>> getProjectVideoCuts(Tsid projectId);
  Future<std::int64_t> getNumberOfCutsOfProject(Tsid projectId);
  Future<std::int64_t> getNumberOfAnnotatedCutsOfProject(Tsid projectId);
  Future<std::vector<Annotation>> getVideoCutAnnotations(Tsid cutId);
  Future<std::vector<Annotation>> getVideoCutAnnotationsInDrawOrder(Tsid cutId);
  // One stored row, whichever cut it belongs to.
  Future<std::optional<Annotation>> getAnnotation(Tsid annotationId);
  Future<Duration> getVideoCutDuration(Tsid cutId);

  // ---- annotations ----
  Future<Annotation> addAnnotation(Annotation annotation);
  Future<Annotation> updateAnnotation(Tsid annotationId, AnnotationChanges changes);
  Future<std::optional<Annotation>> removeAnnotation(Tsid annotationId);
  Future<std::vector<Annotation>> removeAnnotationsByIds(std::vector<Tsid> ids);
  Future<std::vector<Annotation>> updateAnnotationsTimes(std::vector<Annotation> annotations);
  // Deletes the rows and writes the others' start, end and metadata in one transaction: a pause deletion or shrink
  // and the shift of what follows it stand or fall together. Every id must name a row.
  Future<RemovedAndRetimedAnnotations> removeAndRetimeAnnotations(std::vector<Tsid> removeIds,
                                                                  std::vector<Annotation> retimed);
  Future<AnnotationGroupsAndAnnotations> updateTimelineOrders(std::vector<std::pair<Tsid, std::int64_t>> groupOrders,
                                                              std::vector<std::pair<Tsid, std::int64_t>> annotationOrders);
  Future<CreatedAnnotationGroup> createAnnotationGroup(std::vector<Tsid> annotationIds, std::string name,
                                                       std::int64_t timelineOrder, Tsid cutId);
  Future<AnnotationGroup> updateAnnotationsGroup(Tsid groupId, std::string name);
  Future<AnnotationsMembershipChange> updateAnnotationsAnnotationGroup(std::optional<Tsid> groupId,
                                                                       std::vector<Tsid> annotationIds);
  Future<AnnotationGroupsAndAnnotations> removeAnnotationGroupByIds(std::vector<Tsid> groupIds);
  Future<std::vector<AnnotationGroup>> getAnnotationGroupsByVideoCutId(Tsid cutId);
  Future<std::optional<AnnotationGroup>> getAnnotationGroup(Tsid groupId);
  Future<std::optional<Annotation>> updateAnnotationPlayer(Tsid annotationId, std::optional<Tsid> playerId,
                                                           std::optional<persistence::JsonObject> metadata);

  // ---- tags module ----
  Future<std::optional<tags::TagDto>> getOrCreateByName(std::string name);
  Future<std::optional<tags::TagDto>> getTagData(Tsid tagCoordinateId);
  Future<std::optional<tags::TagHierarchy>> getTagHierarchyData(Tsid tagHierarchyCoordinateId);
  Future<std::map<Tsid, tags::TagDto>> getTagsByCoordinateIds(std::vector<Tsid> tagCoordinateIds);

  // ---- teams and players ----
  Future<TeamBundle> createManualTeam(Tsid projectId, Tsid teamConfigurationId, ManualTeamCreationResponse response);
  Future<MATeamDto> insertMATeam(Tsid projectCoordinateId, Tsid teamConfigurationId, std::string name,
                                 persistence::TeamSourceType sourceType, std::optional<Tsid> logoAssetCoordinateId);
  Future<std::optional<MATeamDto>> updateMATeam(Tsid projectId, std::optional<std::string> name, Tsid teamId,
                                                std::optional<core::Wrapped<Tsid>> logo);
  Future<TeamBundle> editTeamWithOperations(Tsid projectId, std::vector<PlayerEditOperation> operations, Tsid teamId,
                                            std::optional<TeamEditOperation> teamOperation);
  Future<DeletedTeam> deleteMATeamByTeamConfigurationId(Tsid teamConfigurationId);
  Future<std::optional<TeamBundle>> getTeamByTeamConfigurationId(Tsid teamConfigurationId);
  Future<MAPlayerDto> insertMAPlayer(std::optional<std::string> fieldPosition, std::int64_t jerseyNumber,
                                     Tsid projectCoordinateId, std::string name, std::optional<Tsid> photoAssetCoordinateId,
                                     Tsid teamId);
  Future<UpdatedPlayer> updateMAPlayer(std::optional<std::string> fieldPosition, std::int64_t jerseyNumber,
                                       Tsid projectId, std::string name, std::optional<core::Wrapped<Tsid>> photo,
                                       Tsid playerId);
  Future<DeletedPlayer> deleteMAPlayer(Tsid playerId);
  // The named team of the mapped data views with its players; logos and photos must be assets of the library.
  // Rows of a teams' view may repeat a name: `occurrence` picks which of the teams of that name, in the read's order.
  Future<TeamBundle> createInstantiationTeam(std::shared_ptr<TeamColumnsReader> reader, Tsid projectId,
                                             Tsid teamConfigurationId, TeamMappingColumns mapping, std::string teamName,
                                             std::size_t occurrence = 0);

  // ---- field players ----
  Future<void> canAddPlayerToTheField(Tsid playerId, Tsid teamConfigurationId);
  Future<AddedFieldPlayer> addPlayerToField(Tsid playerId, persistence::Offset position, Tsid teamConfigurationId);
  Future<ChangedFieldPlayer> substitutePlayer(Tsid fieldPlayerId, Tsid incomingPlayerId);
  Future<ChangedFieldPlayer> updateFieldPlayerPosition(Tsid fieldPlayerId, persistence::Offset position);
  Future<TeamConfigurationDto> removeFieldPlayer(Tsid fieldPlayerId);
  Future<std::vector<FieldPlayerDto>> getFieldPlayersByTeamConfigurationId(Tsid teamConfigurationId);

  // ---- field configurations, markings, template fields ----
  Future<DefaultTeamConfigurations> insertDefaultTeamConfigurations(Tsid projectId);
  Future<std::vector<TeamConfigurationDto>> getTeamConfigurationsByProjectId(Tsid projectId);
  Future<ProjectFieldDto> createProjectField(Tsid projectId);
  Future<std::optional<ProjectFieldDto>> getProjectFieldByProjectId(Tsid projectId);
  Future<std::optional<ProjectFieldDto>> updateProjectField(Tsid projectFieldId, double depth, double width);
  Future<FieldConfigurationResult> setFieldConfigurationFromPredefined(PredefinedField field, Tsid projectId,
                                                                       Tsid teamConfigurationId);
  Future<FieldConfigurationResult> setFieldConfigurationFromCustom(CustomFieldConfiguration field, Tsid projectId,
                                                                   Tsid teamConfigurationId);
  Future<std::vector<MarkingDto>> getMarkingsByTeamConfigurationId(Tsid teamConfigurationId);
  Future<MarkingDto> insertMarking(persistence::FilledIntervals intervals, Tsid teamConfigurationId,
                                   persistence::MarkingSidesNames sidesNames, persistence::MarkingType type,
                                   double createdFrom, double position);
  Future<std::optional<persistence::Marking>> updateMarkingPosition(Tsid markingId, double position);
  Future<std::optional<persistence::Marking>> updateMarkingSidesNames(Tsid markingId, persistence::MarkingSidesNames names);
  Future<bool> deleteMarking(Tsid markingId);
  Future<std::int64_t> deleteMarkingsByTeamConfigurationId(Tsid teamConfigurationId);
  Future<std::optional<TeamConfigurationDto>> clearMarkingsAndSetOriginToCustom(Tsid teamConfigurationId);
  Future<TemplateFieldDto> createTemplateFieldFromTeamConfiguration(Tsid projectId, Tsid teamConfigurationId,
                                                                    std::string name);
  Future<std::vector<TemplateFieldDto>> getTemplateFields();
  Future<std::optional<persistence::TemplateField>> getTemplateField(Tsid templateFieldId);
  Future<std::vector<persistence::TemplateMarking>> getTemplateFieldMarkings(Tsid templateFieldId);

  // ---- presentations ----
  Future<PresentationDto> addPresentation(Tsid projectId);
  Future<std::optional<PresentationDto>> getPresentationByProjectId(Tsid projectId);
  Future<std::vector<PresentationVideoCutDto>> getPresentationVideoCutsByPresentationId(Tsid presentationId);
  Future<std::vector<PresentationVideoCutDto>> getPresentationVideoCutsByProjectId(Tsid projectId);
  Future<std::optional<persistence::PresentationVideoCut>> presentationVideoCutByVideoCutId(Tsid cutId);
  Future<std::vector<PresentationVideoCutDto>> addVideoCutsToPresentation(Tsid presentationId,
                                                                          std::vector<std::pair<Tsid, std::int64_t>> cuts);
  Future<std::optional<PresentationDto>> updatePresentationPosition(std::optional<Duration> position, Tsid presentationId);
  Future<std::vector<PresentationVideoCutDto>> updatePresentationVideoCutOrders(
      std::vector<std::pair<Tsid, std::int64_t>> orders);
  Future<std::optional<PresentationVideoCutDto>> deletePresentationVideoCutById(Tsid presentationCutId);

  // ---- presentation saves ----
  Future<PresentationSaveDto> createAggregatedSaveByProjectId(bool containsDescription, Tsid projectId, std::string name);
  Future<std::vector<PresentationSaveDto>> createIndividualSaveByProjectId(bool containsDescription, Tsid projectId);
  Future<PresentationSaveDto> createIndividualSaveByVideoCutId(bool containsDescription, Tsid projectId, Tsid cutId);
  Future<PresentationSaveDto> insertPresentationSave(bool containsDescription, Duration duration, std::string name,
                                                     Tsid projectId, persistence::PresentationSaveType type);
  Future<std::optional<PresentationSaveDto>> getPresentationSave(Tsid saveId, bool activeOnly = true);
  Future<std::optional<PresentationSaveDto>> getPresentationSaveByCoordinateId(Tsid coordinateId, bool activeOnly = true);
  Future<std::vector<PresentationSaveDto>> getPresentationSavesByProjectId(
      Tsid projectId, std::optional<persistence::PresentationSaveType> type = std::nullopt);
  Future<std::vector<PresentationSaveDto>> getAllPresentationSaves();
  Future<std::vector<PresentationSaveVideoCutDto>> getPresentationSaveVideoCuts(Tsid saveId);
  // Requests for one save while its thumbnail is being made share that one making (and its one file).
  Future<std::optional<std::vector<std::uint8_t>>> getPresentationSaveThumbnail(Tsid saveId);
  Future<std::optional<MAProjectDto>> getProjectByPresentationSaveId(Tsid saveCoordinateId);

  // ---- cut-tag lists ----
  std::shared_ptr<TemplateTagsService> templateTags() { return templateTags_; }
  std::shared_ptr<ProjectTagsService> projectTags();
  Future<std::optional<MATagsHierarchyDto>> getProjectHierarchy(Tsid projectId);
  Future<MATagsHierarchyDto> setProjectHierarchyFromTemplateHierarchy(Tsid projectId, Tsid templateListId);

  // ---- actions ----
  // Asks, checks the right to delete, then deletes; refusals come as core::ActionException with the user's text.
  Future<void> deleteProjectAction(Tsid projectCoordinateId, std::optional<std::string> name,
                                   core::ViewContext* context = nullptr);
  // Fails with core::ActionException when the coordinate is gone or there is no view to open from.
  Future<void> openProjectAction(Tsid projectCoordinateId, core::ViewContext* context);

  const Dependencies& dependencies() const { return deps_; }
  std::shared_ptr<const MatchAnalysisLocalizations> texts() const;
  bool inPortuguese() const;
  const platform::logging::Logger& logger() const { return logger_; }
  MatchAnalysisRepository& repository() { return *deps_.repository; }

 private:
  std::shared_ptr<artifacts_references::ReferencesService> references() const;
  Future<std::optional<MatchAnalysisArtifact>> artifactOf(ArtifactCoordinateDto coordinate);

  Dependencies deps_;
  std::shared_ptr<TemplateTagsService> templateTags_;
  std::unique_ptr<PresentationSaveThumbnailService> saveThumbnails_;
  std::unique_ptr<PresentationSaveThumbnailService> projectThumbnails_;
  Future<std::optional<std::vector<std::uint8_t>>> makeOrReadThumbnail(Tsid saveId);
  std::map<Tsid, Future<std::optional<std::vector<std::uint8_t>>>> thumbnailsInFlight_;
  platform::logging::Logger logger_{"MatchAnalysisServicePrivate"};
};

// What the locator hands to other modules: forwards the artifact interface, nothing else.
class MatchAnalysisServicePublic final : public MatchAnalysisService {
 public:
  explicit MatchAnalysisServicePublic(std::shared_ptr<MatchAnalysisServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string getModuleShortName(const core::Locale& l) const override { return inner_->getModuleShortName(l); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override {
    return inner_->getArtifactMetadataByCoordinate(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> c) override {
    return inner_->getArtifactMetadataByCoordinates(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    return inner_->getAvailableArtifactsForExternalModules();
  }
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> id, std::vector<Tsid> ids) override {
    return inner_->getArtifactsActions(std::move(id), std::move(ids));
  }
  Future<std::vector<core::ActionModel>> getModuleActions() override { return inner_->getModuleActions(); }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid id) override {
    return inner_->getArtifactSubtypeByArtifactCoordinateId(id);
  }

 private:
  std::shared_ptr<MatchAnalysisServicePrivate> inner_;
};

// The project actions offered to other modules: "open" (primary) and "delete" (menu).
class MatchAnalysisProjectsActionFactory final : public core::ActionFactory {
 public:
  explicit MatchAnalysisProjectsActionFactory(std::weak_ptr<MatchAnalysisServicePrivate> service)
      : service_(std::move(service)) {}
  const std::vector<std::string>& allActionIds() const override;

 protected:
  core::ActionModel makeAction(const std::string& actionId, Tsid coordinateId,
                               const std::optional<core::MetadataMap>& parameters) const override;

 private:
  std::weak_ptr<MatchAnalysisServicePrivate> service_;
};

// Icons of the outlined symbols font.
inline constexpr std::uint32_t kProjectIcon = 0xE2C7;
inline constexpr std::uint32_t kTagHierarchyIcon = 0xE97A;
inline constexpr std::uint32_t kPresentationSaveIcon = 0xE404;
inline constexpr std::uint32_t kOpenProjectIcon = 0xE2C8;
inline constexpr std::uint32_t kDeleteProjectIcon = 0xE92E;

// The public face of the service under the four locator names, and the presentation-save column type.
void registerServices(platform::locator::Locator& mainLocator,
                      std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service);
// The window's service through registerServices, and the texts.
void registerPackage(platform::locator::Locator& mainLocator);
// The services, texts and integrations without the routes and pages (registerPackage does both).
void registerModuleServices(platform::locator::Locator& mainLocator);

}  // namespace veltra::match_analysis
