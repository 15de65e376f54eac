#pragma once
// The only reader and writer of stored exercise projects: the nine exercises tables, and the coordinates and
// references that tie each container to its project. A failed step of a save or delete raises, so the whole
// transaction is rolled back and nothing half-written stays.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/exercises_editor/model.h"
#include "veltra/persistence/database/daos/exercises_editor/exercises_editor_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::exercises_editor {

using platform::async::Future;
namespace db = veltra::persistence;

inline constexpr const char* kModuleName = "exercises_editor";
inline constexpr const char* kProjectType = "project";
inline constexpr const char* kContainerType = "container";

struct ProjectMembership {
  std::vector<Tsid> referencesIds;
  std::optional<Tsid> externalExerciseId;
  std::vector<Tsid> exercisesIds;
  std::vector<db::ExerciseContainer> exercises;
};

class ExEditorRepository : public db::BaseRepository, public std::enable_shared_from_this<ExEditorRepository> {
 public:
  ExEditorRepository(std::shared_ptr<db::DatabaseExecutor> executor,
                     std::shared_ptr<artifacts_references::ReferencesService> references,
                     std::shared_ptr<db::IdGenerator> ids, platform::locator::Locator* mainLocator,
                     std::shared_ptr<core::EventBroker> broker);
  // The window's repository, made at first use.
  static std::shared_ptr<ExEditorRepository> instance(platform::locator::Locator& mainLocator);

  // Reads.
  Future<std::optional<Exercise>> readExercise(bool forProject, Tsid id, bool activeOnly = true,
                                               std::optional<Tsid> playFieldId = std::nullopt,
                                               std::optional<bool> isStatic = std::nullopt);
  Future<std::optional<db::PlayField>> getPlayfieldFromContainerId(Tsid containerId);
  Future<std::optional<db::PlayField>> getPlayfieldByProjectId(Tsid projectId);
  Future<std::vector<std::pair<Tsid, Exercise>>> readByIds(std::vector<Tsid> ids, bool activeOnly, Tsid playFieldId);
  Future<std::optional<ExEditor>> readExEditor(Tsid projectId, bool activeOnly);
  Future<std::optional<ProjectMembership>> allExercisesByProjectId(Tsid projectId);
  Future<std::vector<std::pair<Tsid, Exercise>>> readAll();
  // `quiet`: a lookup that may well find nothing (a project about to be stored) says nothing of it.
  Future<std::optional<db::Project>> getProject(Tsid projectId, bool quiet = false);
  Future<std::vector<Tsid>> getExercisesIdsByProjectId(Tsid projectId,
                                                       std::optional<db::Project> inputProject = std::nullopt);
  Future<std::vector<std::pair<Tsid, std::string>>> projectsNamesThatHaveExercises();
  Future<std::vector<db::ArtifactMetadataProperties>> getProjectsMetadata(std::vector<Tsid> ids);
  Future<std::vector<db::ArtifactMetadataProperties>> getExerciseContainersMetadata(std::vector<Tsid> ids);
  Future<std::optional<std::vector<Cone>>> getConesByExerciseId(Tsid containerId);
  // The container that holds a stored object, or the animation that holds a stored frame; none when not stored.
  Future<std::optional<db::ExerciseContainer>> containerOfObject(Tsid objectId);
  Future<std::optional<db::ExerciseContainer>> containerOfFrame(Tsid frameId);
  Future<std::optional<db::ExerciseContainer>> getContainer(Tsid containerId);

  // Writes: true when done; a failed step raises and rolls the whole operation back.
  Future<bool> createOrUpdateExEditor(ExEditor editor);
  Future<bool> createOrUpdateExercise(Exercise exercise, bool isRoot);
  Future<bool> createOrUpdateExerciseContainer(Exercise exercise);
  Future<bool> createOrUpdateShape(Shape shape, Tsid projectId, Tsid ownerId, std::vector<FieldObject> objects);
  Future<bool> updateObject(FieldObject object, Tsid containerId);
  Future<bool> deleteProject(Tsid projectId);
  Future<bool> deleteExercise(Tsid containerId);
  Future<bool> deleteShape(Shape shape);
  Future<bool> deleteObject(Tsid objectId);
  Future<bool> deleteEntity(Entity entity, Tsid frameId);
  Future<bool> deleteFrame(Tsid frameId);

  std::shared_ptr<artifacts_references::ReferencesService> references() const { return references_; }
  std::shared_ptr<db::IdGenerator> ids() const { return ids_; }
  platform::logging::Logger& logger() { return logger_; }

  // For tests: a hook run before each stored row of a save, which may throw to stand for a failing write.
  std::function<void(const char* table)> beforeWrite;
  // Announces a change of a table to the window's listeners.
  void announce(const char* table, Tsid id);

 private:
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::shared_ptr<db::IdGenerator> ids_;
  std::shared_ptr<core::EventBroker> broker_;
  platform::logging::Logger logger_{"Exercises Manager Repository"};
};

}  // namespace veltra::exercises_editor
