#pragma once
// The exercises module's service: its artifacts for other modules (metadata, subtypes, exports) and the
// editor's reads, saves and deletions of projects and exercises, each checked against the user's rights.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/exercises_editor/model.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/async/future.h"

namespace veltra::artifacts_references {
class ReferencesService;
}
namespace veltra::persistence {
class IdGenerator;
}

namespace veltra::exercises_editor {

using platform::async::Future;
class ExEditorRepository;

// The user may not see or change the artifact.
class ExerciseAccessDeniedException : public ExercisesEditorError {
 public:
  using ExercisesEditorError::ExercisesEditorError;
};

using PermissionSet = std::set<persistence::ArtifactPermissionType>;

class ExEditorServicePrivate : public std::enable_shared_from_this<ExEditorServicePrivate> {
 public:
  static constexpr const char* serviceName = "service-exercises_editor";
  static constexpr const char* actionsServiceName = "service_with_actions-exercises_editor";
  static constexpr const char* artifactsServiceName = "service_with_exported_artifacts-exercises_editor";
  static constexpr const char* subtypeResolverName = "artifact_subtype_resolver-exercises_editor";

  struct Dependencies {
    std::shared_ptr<ExEditorRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<persistence::IdGenerator> ids;
    // What the signed-in user may do on the artifact of a coordinate (everything when it is the given owner's).
    std::function<Future<PermissionSet>(Tsid coordinateId, std::optional<Tsid> ownerId)> permissions;
    // Whether the module's texts for the locale are the Portuguese ones.
    std::function<bool(const core::Locale&)> isPortuguese;
  };
  explicit ExEditorServicePrivate(Dependencies dependencies);

  // Module service interface.
  std::string moduleName() const { return "exercises_editor"; }
  std::string getModuleShortName(const core::Locale& locale) const;
  std::vector<std::string> handledArtifactTypes() const { return {"container", "project"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto c);
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates);
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds);
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId);
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules();

  // Editor: reads need view rights, writes edit rights.
  Future<std::optional<ExEditor>> readExEditor(Tsid projectId, bool activeOnly);
  Future<std::optional<ExEditor>> readExEditorByCoordinateId(Tsid coordinateId);
  // Active exercises only: a deleted one is not shown in previews.
  Future<std::optional<Exercise>> readExercise(Tsid containerId);
  Future<std::vector<Exercise>> readExercisesByIds(std::vector<Tsid> ids, Tsid playFieldId, bool activeOnly = true);
  Future<std::vector<Exercise>> readExercisesByProjectCoordinateId(Tsid coordinateId);
  Future<bool> createOrUpdateExerciseEditor(ExEditor editor);
  Future<bool> createOrUpdateExercise(Exercise exercise);
  Future<bool> createOrUpdateExerciseContainer(Exercise exercise);
  Future<bool> deleteExercise(Exercise exercise);
  Future<bool> deleteShape(Shape shape, Tsid projectId);
  Future<bool> deleteObject(Tsid objectId);
  Future<bool> deleteFrame(Tsid frameId);
  Future<bool> deleteEntity(Entity entity, Tsid frameId);
  Future<bool> updateObject(FieldObject object, Tsid containerId);
  // The deleted project's id; none when there was nothing to delete.
  Future<std::optional<Tsid>> deleteProjectByCoordinateId(Tsid coordinateId);
  // A copy under fresh identifiers that belongs to the given project; not stored.
  Future<Exercise> cloneExercise(Tsid projectId, Exercise source, std::string name, Tsid newExerciseId,
                                 Tsid playFieldId);
  Future<std::vector<std::pair<std::uint32_t, int>>> getExercisesConesByColor(std::vector<Tsid> ids);
  Future<std::vector<std::pair<std::uint32_t, int>>> getExerciseCones(Tsid containerId);
  Future<std::optional<persistence::ArtifactCoordinateDto>> getExerciseCoordinateIdByArtifactId(Tsid containerId);
  Future<std::optional<persistence::ArtifactCoordinateDto>> getProjectCoordinate(Tsid projectId);
  Future<std::vector<Tsid>> getExercisesIdsByProjectCoordinateId(Tsid coordinateId);
  Future<std::optional<Tsid>> getProjectIdByProjectCoordinateId(Tsid coordinateId);
  Future<std::vector<core::ArtifactsCategory>> getAllArtifactsCategoryByArtifactsIds();
  Future<std::vector<std::pair<Tsid, std::string>>> projectsNamesThatHaveExercises();
  // A new identifier from the window's source.
  Future<Tsid> newId();

  // Raises ExerciseAccessDeniedException unless the user has the permission on the project.
  Future<void> requireOnProject(Tsid projectId, std::optional<Tsid> ownerId, persistence::ArtifactPermissionType type);

  const std::shared_ptr<ExEditorRepository>& repository() const { return deps_.repository; }
  const Dependencies& dependencies() const { return deps_; }

 private:
  Dependencies deps_;
};

// Map from each cone colour to the number of cones of that colour, in order of first sight.
std::vector<std::pair<std::uint32_t, int>> getConeInfo(const Exercise& exercise);

// What the service locator hands out to other modules.
struct ExerciseActionsDependencies;

class ExercisesEditorServicePublic final : public core::BaseServiceWithArtifacts,
                                           public core::ServiceWithArtifactsAvailableForExternalModules,
                                           public core::ServiceWithActionsAvailableForExternalModules,
                                           public core::ArtifactSubtypeResolver {
 public:
  explicit ExercisesEditorServicePublic(std::shared_ptr<ExEditorServicePrivate> service,
                                        std::shared_ptr<const ExerciseActionsDependencies> actions = nullptr)
      : service_(std::move(service)), actions_(std::move(actions)) {}
  // Open and delete for each project coordinate found; none without the actions' dependencies.
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override;
  Future<std::vector<core::ActionModel>> getModuleActions() override {
    return Future<std::vector<core::ActionModel>>::value({});
  }
  std::string moduleName() const override { return service_->moduleName(); }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return service_->getModuleShortName(locale);
  }
  std::vector<std::string> handledArtifactTypes() const override { return service_->handledArtifactTypes(); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override {
    return service_->getArtifactMetadataByCoordinate(std::move(coordinate));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override {
    return service_->getArtifactMetadataByCoordinates(std::move(coordinates));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return service_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    return service_->getAvailableArtifactsForExternalModules();
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId) override {
    return service_->getArtifactSubtypeByArtifactCoordinateId(coordinateId);
  }
  const std::shared_ptr<ExEditorServicePrivate>& service() const { return service_; }

 private:
  std::shared_ptr<ExEditorServicePrivate> service_;
  std::shared_ptr<const ExerciseActionsDependencies> actions_;
};

}  // namespace veltra::exercises_editor
