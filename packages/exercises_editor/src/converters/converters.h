#pragma once
// Conversions between the editor's model and the stored rows of the exercises tables.

#include <optional>
#include <utility>
#include <vector>

#include "veltra/exercises_editor/model.h"
#include "veltra/persistence/database/daos/exercises_editor/exercises_editor_dao.h"

namespace veltra::exercises_editor {

namespace db = veltra::persistence;

struct ObjectsLists {
  std::vector<Ball> balls;
  std::vector<Cone> cones;
  std::vector<Goal> goals;
  LineMap horizontalLines;
  std::vector<Player> players;
  TextMap texts;
  LineMap verticalLines;
};

// Reading.
ObjectsLists getObjectsLists(const std::vector<db::ContainerObject>& objects, const db::ExerciseContainer& container,
                             bool forProject);
std::optional<Player> playerFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                       std::optional<Tsid> exerciseId);
std::optional<Ball> ballFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId);
std::optional<Cone> coneFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId);
std::optional<Goal> goalFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId);
std::optional<ExText> textFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId);
std::optional<AxisObject> axisObjectFromObject(const db::ContainerObject& o);
Shape shapeFromRepresentation(const db::ContainerRepresentation& representation, Tsid id);
Shape shapeFromContainer(const db::ExerciseContainer& container);
std::optional<std::pair<Entity, std::optional<Tsid>>> entityFromFrameObject(const db::FrameObject& f,
                                                                            const db::FrameObject* next,
                                                                            const db::ContainerObject& stored);
// Frame objects of objects the container does not hold are skipped (a deleted object's leftovers).
std::optional<FrameMap> mappingFromFrames(const std::optional<std::vector<db::Frame>>& frames,
                                          const std::optional<std::vector<db::FrameObject>>& frameObjects,
                                          const std::vector<db::ContainerObject>& objects);
Exercise exerciseFromContainer(const std::optional<db::Animation>& animation, const db::ExerciseContainer& container,
                               const std::vector<db::ContainerObject>& objects, Tsid exEditorId, bool forProject,
                               const std::optional<std::vector<db::FrameObject>>& frameObjects,
                               const std::optional<std::vector<db::Frame>>& frames, Tsid playfieldId);
struct ProjectParts {
  std::vector<Ball> balls;
  std::vector<Cone> cones;
  std::vector<Tsid> exerciseIds;
  Exercise rootExercise;
  std::vector<Goal> goals;
  std::vector<Player> players;
  db::PlayField playField;
  db::Project project;
  Tsid rootContainerId;
  std::vector<Shape> shapes;
  TextMap texts;
  // The root container's stored default colours, when it has them.
  std::optional<std::uint32_t> playerColorHex;
  std::optional<std::uint32_t> coneColorHex;
};
ExEditor exEditorFromProject(ProjectParts parts);

// Writing.
db::ContainerRepresentation shapeToRepresentation(const Shape& shape, const Exercise* exercise = nullptr);
db::ExerciseContainer shapeToContainer(const Shape& shape, Tsid ownerId);
db::ExerciseContainer exerciseToContainer(const Exercise& exercise, Tsid ownerId, bool isRoot);
// The project's root container: its default colours in the representation.
db::ExerciseContainer rootContainerOf(const ExEditor& editor, Tsid ownerId);
std::optional<db::ContainerObject> objectToContainerObject(const FieldObject& object, Tsid containerId,
                                                           std::optional<bool> vertical = std::nullopt);
std::vector<db::FrameObject> entityToFrameObject(const FrameMap& mapping, Tsid objectId);
struct ObjectsByShape {
  std::vector<FieldObject> free;
  OrderedMap<Tsid, std::vector<FieldObject>> byShape;
};
ObjectsByShape objectsByShape(const std::vector<FieldObject>& objects);
db::Project exEditorToProject(const ExEditor& editor, Tsid ownerId);

// Shape id of an object lying in a shape, if any.
std::optional<Tsid> shapeIdOf(const FieldObject& object);

}  // namespace veltra::exercises_editor
