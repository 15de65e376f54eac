#pragma once
// The exercise editor: projects, their exercise containers (named exercises and unnamed shapes), the objects in a
// container, its animation as numbered frames with each object's position per frame, and the pitches.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/exercises_editor__animations.h"
#include "veltra/persistence/tables/exercises_editor__container_objects.h"
#include "veltra/persistence/tables/exercises_editor__exercise_containers.h"
#include "veltra/persistence/tables/exercises_editor__exercises_to_projects.h"
#include "veltra/persistence/tables/exercises_editor__fields.h"
#include "veltra/persistence/tables/exercises_editor__frame_objects.h"
#include "veltra/persistence/tables/exercises_editor__frames.h"
#include "veltra/persistence/tables/exercises_editor__play_fields.h"
#include "veltra/persistence/tables/exercises_editor__projects.h"

namespace veltra::persistence {

// A project's active containers: its root, its named containers (the root among them when named) and its shapes.
struct ProjectContainers {
  std::optional<Tsid> rootId;
  std::vector<Tsid> namedIds;
  std::vector<ExerciseContainer> shapes;
};

class ExercisesEditorDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const ProjectsTable> projects() const { return tables().projects(); }
  std::shared_ptr<const ExerciseContainersTable> exerciseContainers() const { return tables().exerciseContainers(); }
  std::shared_ptr<const ExercisesToProjectsTable> exercisesToProjects() const { return tables().exercisesToProjects(); }
  std::shared_ptr<const ContainerObjectsTable> containerObjects() const { return tables().containerObjects(); }
  std::shared_ptr<const AnimationsTable> animations() const { return tables().animations(); }
  std::shared_ptr<const FramesTable> frames() const { return tables().frames(); }
  std::shared_ptr<const FrameObjectsTable> frameObjects() const { return tables().frameObjects(); }
  std::shared_ptr<const PlayFieldsTable> playFields() const { return tables().playFields(); }
  std::shared_ptr<const FieldsTable> fields() const { return tables().fields(); }

  // Projects.
  Future<std::vector<ArtifactMetadataProperties>> getProjectsMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getProjectMetadataById(Tsid id) const;
  Future<std::optional<Project>> getProject(Tsid id) const;
  Future<std::vector<Project>> getAllProjects() const;
  Future<std::optional<Project>> insertProject(Project project) const;
  // Every column of the row; a null leaves its column unchanged.
  Future<Project> updateProject(Project project) const;
  Future<Project> deleteProject(Tsid id) const;

  // Containers; only named (exercise) containers have metadata.
  Future<std::vector<ArtifactMetadataProperties>> getExerciseContainersMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getExerciseContainerMetadataById(Tsid id) const;
  Future<std::optional<ExerciseContainer>> getContainerById(Tsid id, bool activeOnly = true) const;
  Future<std::vector<ExerciseContainer>> getAllNamedContainers() const;
  Future<std::vector<Tsid>> getContainersIdsByArtifactReferenceIds(std::vector<Tsid> projectArtifactReferenceIds) const;
  Future<ProjectContainers> getContainersByArtifactReferenceIds(std::vector<Tsid> projectArtifactReferenceIds) const;
  Future<std::optional<ExerciseContainer>> insertExercise(ExerciseContainer container) const;
  Future<ExercisesToProject> insertExercisesToProjectsRelation(Tsid exerciseId, Tsid id, Tsid projectArtifactReferenceId) const;
  Future<ExerciseContainer> updateExercise(ExerciseContainer container) const;
  Future<ExerciseContainer> deleteContainer(Tsid id) const;

  // Objects, animations and frames.
  Future<std::vector<ContainerObject>> getContainerObjectsByContainerId(Tsid containerId) const;
  Future<std::int64_t> upsertContainerObject(ContainerObject object) const;
  Future<std::optional<ContainerObject>> deleteObject(Tsid id) const;
  Future<std::optional<Animation>> getAnimationByExerciseId(Tsid exerciseId) const;
  Future<std::int64_t> upsertAnimation(Tsid id, Tsid exerciseId) const;
  // All frames of the animation, in the database's order.
  Future<std::vector<Frame>> getFrameByAnimationId(Tsid animationId) const;
  Future<std::int64_t> upsertFrame(Frame frame) const;
  Future<std::optional<Frame>> deleteFrame(Tsid id) const;
  Future<std::vector<FrameObject>> getFrameObjectsByFrameIds(std::vector<Tsid> frameIds) const;
  Future<std::int64_t> upsertFrameObject(FrameObject frameObject) const;
  Future<std::optional<FrameObject>> deleteFrameObject(Tsid frameId, Tsid objectId) const;
  // Many rows in one write, each inserted or updated as the single-row forms do, in the order given.
  Future<void> upsertContainerObjects(std::vector<ContainerObject> objects) const;
  Future<void> upsertFrames(std::vector<Frame> frames) const;
  Future<void> upsertFrameObjects(std::vector<FrameObject> frameObjects) const;
  // Single rows by id, for finding where an object or a frame belongs.
  Future<std::optional<ContainerObject>> getContainerObjectById(Tsid id) const;
  Future<std::optional<Frame>> getFrameById(Tsid id) const;
  Future<std::optional<Animation>> getAnimationById(Tsid id) const;

  // Pitches.
  Future<std::optional<PlayField>> getPlayFieldByProjectId(Tsid projectId) const;
  Future<std::optional<PlayField>> getPlayFieldById(Tsid id) const;
  Future<std::int64_t> upsertPlayfield(PlayField playField) const;
  // The one stored pitch definition.
  Future<std::optional<Field>> getField() const;
  Future<Field> insertField(Field field) const;
};

}  // namespace veltra::persistence
