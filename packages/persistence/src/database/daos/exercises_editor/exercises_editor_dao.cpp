#include "veltra/persistence/database/daos/exercises_editor/exercises_editor_dao.h"

#include "veltra/platform/sql/checked_columns.h"

namespace veltra::persistence {

namespace {

template <class T>
std::optional<T> some(T row) {
  return row;
}

// The upserts of many rows of one table: each checked and written as the single-row form does, the statement's
// text made once for rows with the same columns and the row's text form made only for a message.
template <class Table>
class Upserts {
 public:
  Upserts(platform::sql::QueryExecutor& q, const Table& table) : q_(q), table_(table) {}

  template <class Companion>
  void run(const Companion& row) {
    auto columns = platform::sql::checkedColumns(table_, row, true);
    bool same = columns.size() == names_.size();
    for (std::size_t i = 0; same && i < columns.size(); ++i) same = columns[i].first == names_[i];
    platform::sql::Args args;
    if (!same) {
      names_.clear();
      for (const auto& [name, value] : columns) names_.push_back(name);
      sql_ = detail::upsertStatement(table_, columns, args);
    } else {
      args.reserve(columns.size());
      for (auto& [name, value] : columns) args.push_back(std::move(value));
    }
    q_.runInsert(sql_, args);
  }

 private:
  platform::sql::QueryExecutor& q_;
  const Table& table_;
  std::vector<std::string> names_;
  std::string sql_;
};

}  // namespace

// ---- projects ------------------------------------------------------------------------------------------------

Future<std::vector<ArtifactMetadataProperties>> ExercisesEditorDao::getProjectsMetadata(std::vector<Tsid> ids) const {
  return metadataOf(projects(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> ExercisesEditorDao::getProjectMetadataById(Tsid id) const {
  return metadataById(projects(), id);
}

Future<std::optional<Project>> ExercisesEditorDao::getProject(Tsid id) const {
  return singleOrNull(selectWhere(projects(), where("id = ?", id)));
}

Future<std::vector<Project>> ExercisesEditorDao::getAllProjects() const {
  return list(selectWhere(projects(), where("status = 'ACTIVE'")));
}

Future<std::optional<Project>> ExercisesEditorDao::insertProject(Project project) const {
  return insertReturning(projects(), project.toCompanion()).then(some<Project>);
}

Future<Project> ExercisesEditorDao::updateProject(Project project) const {
  auto condition = where("id = ?", project.id);
  return updateSingle(projects(), project.toCompanion(), std::move(condition), kSingleRowUpdateMessage);
}

Future<Project> ExercisesEditorDao::deleteProject(Tsid id) const {
  ProjectsCompanion row;
  row.status = std::optional<std::string>("DELETED");
  return updateSingle(projects(), std::move(row), where("id = ?", id), kSingleRowUpdateMessage);
}

// ---- containers ----------------------------------------------------------------------------------------------

Future<std::vector<ArtifactMetadataProperties>> ExercisesEditorDao::getExerciseContainersMetadata(
    std::vector<Tsid> ids) const {
  return list(activeMetadata(exerciseContainers(), isIn("id", ids) && where("name IS NOT NULL")));
}

Future<std::optional<ArtifactMetadataProperties>> ExercisesEditorDao::getExerciseContainerMetadataById(Tsid id) const {
  return singleOrNull(activeMetadata(exerciseContainers(), where("id = ? AND name IS NOT NULL", id)));
}

Future<std::optional<ExerciseContainer>> ExercisesEditorDao::getContainerById(Tsid id, bool activeOnly) const {
  auto condition = where("id = ?", id);
  if (activeOnly) condition = condition && where("status = 'ACTIVE'");
  return singleOrNull(selectWhere(exerciseContainers(), std::move(condition)));
}

Future<std::vector<ExerciseContainer>> ExercisesEditorDao::getAllNamedContainers() const {
  return list(selectWhere(exerciseContainers(), where("name IS NOT NULL AND status = 'ACTIVE'")));
}

Future<std::vector<Tsid>> ExercisesEditorDao::getContainersIdsByArtifactReferenceIds(
    std::vector<Tsid> projectArtifactReferenceIds) const {
  auto in = isIn("project_artifact_reference_id", projectArtifactReferenceIds);
  return list(query<Tsid>("SELECT exercise_id FROM " + exercisesToProjects()->fromClause() + " WHERE " + in.sql,
                          std::move(in.args), {exercisesToProjects()->actualTableName()},
                          [](SqlRowRef r) { return Tsid(r.readInt("exercise_id")); }));
}

Future<ProjectContainers> ExercisesEditorDao::getContainersByArtifactReferenceIds(
    std::vector<Tsid> projectArtifactReferenceIds) const {
  auto links = exercisesToProjects();
  auto containers = exerciseContainers();
  return read<ProjectContainers>([links, containers, refs = std::move(projectArtifactReferenceIds)](Executor& q) {
    std::vector<Tsid> ids;
    auto in = isIn("project_artifact_reference_id", refs);
    for (const auto& r : q.runSelect("SELECT exercise_id FROM " + links->fromClause() + " WHERE " + in.sql, in.args)) {
      ids.push_back(Tsid(r.readInt("exercise_id")));
    }
    ProjectContainers out;
    for (auto& c : runList(q, selectWhere(containers, isIn("id", ids) && where("status = 'ACTIVE'")))) {
      if (!out.rootId && c.type == ExerciseType::root) out.rootId = c.id;
      if (c.name) {
        out.namedIds.push_back(c.id);
      } else {
        out.shapes.push_back(std::move(c));
      }
    }
    return out;
  });
}

Future<std::optional<ExerciseContainer>> ExercisesEditorDao::insertExercise(ExerciseContainer container) const {
  return insertReturning(exerciseContainers(), container.toCompanion()).then(some<ExerciseContainer>);
}

Future<ExercisesToProject> ExercisesEditorDao::insertExercisesToProjectsRelation(Tsid exerciseId, Tsid id,
                                                                                Tsid projectArtifactReferenceId) const {
  return insertReturning(exercisesToProjects(), ExercisesToProjectsCompanion{id, exerciseId, projectArtifactReferenceId});
}

Future<ExerciseContainer> ExercisesEditorDao::updateExercise(ExerciseContainer container) const {
  auto condition = where("id = ?", container.id);
  return updateSingle(exerciseContainers(), container.toCompanion(), std::move(condition), kSingleRowUpdateMessage);
}

Future<ExerciseContainer> ExercisesEditorDao::deleteContainer(Tsid id) const {
  ExerciseContainersCompanion row;
  row.status = std::optional<std::string>("DELETED");
  return updateSingle(exerciseContainers(), std::move(row), where("id = ?", id), kSingleRowUpdateMessage);
}

// ---- objects, animations and frames --------------------------------------------------------------------------

Future<std::vector<ContainerObject>> ExercisesEditorDao::getContainerObjectsByContainerId(Tsid containerId) const {
  return list(selectWhere(containerObjects(), where("container_id = ?", containerId)));
}

Future<std::int64_t> ExercisesEditorDao::upsertContainerObject(ContainerObject object) const {
  return insertOrUpdate(containerObjects(), object.toCompanion());
}

Future<std::optional<ContainerObject>> ExercisesEditorDao::deleteObject(Tsid id) const {
  return firstOf(removeReturning(containerObjects(), where("id = ?", id)));
}

Future<std::optional<ContainerObject>> ExercisesEditorDao::getContainerObjectById(Tsid id) const {
  return singleOrNull(selectWhere(containerObjects(), where("id = ?", id)));
}

Future<std::optional<Frame>> ExercisesEditorDao::getFrameById(Tsid id) const {
  return singleOrNull(selectWhere(frames(), where("id = ?", id)));
}

Future<std::optional<Animation>> ExercisesEditorDao::getAnimationById(Tsid id) const {
  return singleOrNull(selectWhere(animations(), where("id = ?", id)));
}

Future<std::optional<Animation>> ExercisesEditorDao::getAnimationByExerciseId(Tsid exerciseId) const {
  // Nothing keeps a container to one animation: two devices that each animated it offline leave two after the
  // sync. The oldest is the container's, rather than an exercise that no device can open any more.
  return singleOrNull(selectWhere(animations(), where("exercise_id = ?", exerciseId), "ORDER BY id LIMIT 1"));
}

Future<std::int64_t> ExercisesEditorDao::upsertAnimation(Tsid id, Tsid exerciseId) const {
  return insertOrUpdate(animations(), AnimationsCompanion{id, exerciseId});
}

Future<std::vector<Frame>> ExercisesEditorDao::getFrameByAnimationId(Tsid animationId) const {
  return list(selectWhere(frames(), where("animation_id = ?", animationId)));
}

Future<std::int64_t> ExercisesEditorDao::upsertFrame(Frame frame) const {
  return insertOrUpdate(frames(), frame.toCompanion());
}

Future<std::optional<Frame>> ExercisesEditorDao::deleteFrame(Tsid id) const {
  return firstOf(removeReturning(frames(), where("id = ?", id)));
}

Future<std::vector<FrameObject>> ExercisesEditorDao::getFrameObjectsByFrameIds(std::vector<Tsid> frameIds) const {
  return list(selectWhere(frameObjects(), isIn("frame_id", frameIds)));
}

Future<std::int64_t> ExercisesEditorDao::upsertFrameObject(FrameObject frameObject) const {
  // Every column written: a pair taken back (no relation) must clear the stored one.
  return insertOrUpdate(frameObjects(), frameObject.toCompanion(false));
}

Future<void> ExercisesEditorDao::upsertContainerObjects(std::vector<ContainerObject> objects) const {
  return write<void>([table = containerObjects(), rows = std::move(objects)](Executor& q) {
    Upserts upserts(q, *table);
    for (const auto& r : rows) upserts.run(r.toCompanion());
  });
}

Future<void> ExercisesEditorDao::upsertFrames(std::vector<Frame> list) const {
  return write<void>([table = frames(), rows = std::move(list)](Executor& q) {
    Upserts upserts(q, *table);
    for (const auto& r : rows) upserts.run(r.toCompanion());
  });
}

Future<void> ExercisesEditorDao::upsertFrameObjects(std::vector<FrameObject> list) const {
  return write<void>([table = frameObjects(), rows = std::move(list)](Executor& q) {
    // Every column written, as for one row.
    Upserts upserts(q, *table);
    for (const auto& r : rows) upserts.run(r.toCompanion(false));
  });
}

Future<std::optional<FrameObject>> ExercisesEditorDao::deleteFrameObject(Tsid frameId, Tsid objectId) const {
  return firstOf(removeReturning(frameObjects(), where("frame_id = ? AND object_id = ?", frameId, objectId)));
}

// ---- pitches -------------------------------------------------------------------------------------------------

Future<std::optional<PlayField>> ExercisesEditorDao::getPlayFieldByProjectId(Tsid projectId) const {
  return singleOrNull(selectWhere(playFields(), where("project_id = ?", projectId)));
}

Future<std::optional<PlayField>> ExercisesEditorDao::getPlayFieldById(Tsid id) const {
  return singleOrNull(selectWhere(playFields(), where("id = ?", id)));
}

Future<std::int64_t> ExercisesEditorDao::upsertPlayfield(PlayField playField) const {
  return insertOrUpdate(playFields(), playField.toCompanion());
}

Future<std::optional<Field>> ExercisesEditorDao::getField() const { return singleOrNull(selectFrom(fields())); }

Future<Field> ExercisesEditorDao::insertField(Field field) const {
  return insertReturning(fields(), field.toCompanion());
}

}  // namespace veltra::persistence
