#pragma once
// Operations on a project and its exercises: placing and moving objects, recording animation steps, undo and
// deletion. Each returns a new value; the input is not used again by the caller.

#include <optional>

#include "veltra/exercises_editor/model.h"
#include "veltra/platform/async/future.h"

namespace veltra::exercises_editor {

using platform::async::Future;

// The stored rows that undo and deletion remove; each answers whether a row was removed or written.
class ExerciseStorage {
 public:
  virtual ~ExerciseStorage() = default;
  virtual Future<bool> deleteFrame(Tsid frameId) = 0;
  virtual Future<bool> deleteEntity(Entity entity, Tsid frameId) = 0;
  virtual Future<bool> deleteObject(Tsid objectId) = 0;
  virtual Future<bool> updateObject(FieldObject object, Tsid containerId) = 0;
};

inline constexpr double kPickUpRadius = 30;

// Eight pixels below the player, in units of the pitch size; turned by the angle when one is given.
Offset holdingOffset(Size pitch, std::optional<double> angle = std::nullopt);

// ---- placement in an exercise --------------------------------------------------------------------------------
Exercise addObject(const Exercise& e, std::uint32_t coneColor, Size pitch, bool horizontal, const FieldObject& object,
                   std::uint32_t playerColor, bool vertical);
Exercise addPlayer(const Exercise& e, const Player& player);
Exercise addBall(const Exercise& e, const Ball& ball, Size pitch);
Exercise addCone(const Exercise& e, const Cone& cone);
Exercise addGoal(const Exercise& e, const Goal& goal);
// Added, or in place of the text of the same id.
Exercise addTextField(const Exercise& e, const ExText& text);
// The field measures the exercise's objects were placed against.
Exercise updateFieldSize(const Exercise& e, Rect fieldMeasures);
std::optional<Tsid> checkIfInside(const Exercise& e, Offset position);
Exercise changeObjectPosition(const Exercise& e, Size pitch, bool horizontal, const FieldObject& object,
                              bool vertical);
Exercise changePosition(const Exercise& e, Offset topLeft);
Exercise changeTextContainerSize(const Exercise& e, Size pitch, Rect rect, Tsid textId);
Exercise updateShapeColor(const Exercise& e, std::uint32_t argb);
Exercise toggleEditionMode(const Exercise& e);
bool tappedResizeBall(Offset pointer, Rect rect, Offset o1, Offset o2);

// ---- recording steps -----------------------------------------------------------------------------------------
// nextFrameId names the frame a completed step opens.
std::optional<Exercise> movePlayerInFrame(const Exercise& e, const Path& path, Tsid playerId, Offset end);
Exercise changePlayerToReady(const Exercise& e, Tsid playerId, Tsid nextFrameId);
std::optional<Exercise> moveBallInFrame(const Exercise& e, Tsid ballId, Size pitch, bool withPlayer, const Path& path,
                                        Offset end, Rect exitSides, Tsid nextFrameId);
std::optional<Exercise> rotatePlayerInFrame(const Exercise& e, Tsid playerId, double angle);
std::optional<Exercise> updateExercise(const Exercise& e, std::vector<Player> players, Tsid nextFrameId);
// Point at the fraction t of the entity's path, in pixels of size.
Offset calculate(const Entity& entity, double t, Size size);
Offset calculate(const Path& points, double x);
bool allReady(const std::vector<Entity>& entities);
bool allZero(const std::vector<Entity>& entities);

// ---- undo and deletion ---------------------------------------------------------------------------------------
// A storage deletion that fails raises, so the exercise on screen and the stored one never part.
Future<Exercise> undoLastMovement(Exercise e, std::shared_ptr<ExerciseStorage> storage);
Future<std::optional<Exercise>> deleteLastFrame(Exercise e, std::shared_ptr<ExerciseStorage> storage);
Future<Exercise> deleteObject(Exercise e, bool horizontal, FieldObject object, std::shared_ptr<ExerciseStorage> storage,
                              bool vertical);

// ---- project operations --------------------------------------------------------------------------------------
Wrapped<Tsid> checkIfInsideShape(const ExEditor& p, Offset point);
ExEditor addObject(const ExEditor& p, const FieldObject& object, Rect fieldMeasures, std::uint32_t coneColor,
                   std::uint32_t playerColor, bool vertical, bool horizontal);
ExEditor changeObject(const ExEditor& p, const FieldObject& object, Rect fieldMeasures, bool vertical,
                      bool horizontal);
Future<ExEditor> deleteObject(ExEditor p, FieldObject object, std::shared_ptr<ExerciseStorage> storage, bool vertical,
                              bool horizontal);
ExEditor updateObjectsOfShape(const ExEditor& p, const Shape& shape, Offset topLeft);
std::vector<FieldObject> getObjectsOfShape(const ExEditor& p, Tsid shapeId);
ExEditor removeObjectsByShapeId(const ExEditor& p, Tsid shapeId);
// The shape takes the rectangle; its corner cones stand again 4 metres inside the new corners.
ExEditor resizeShape(const ExEditor& p, Tsid shapeId, Rect rect, Size pitch);
// rect's left and top are relative to the text's shape corner (to the pitch when it has none); size in pixels.
ExEditor changeTextContainerSize(const ExEditor& p, Rect rect, Tsid textId);
Exercise resizeShape(const Exercise& e, Rect rect, Size pitch);

// ---- area selection and deletion -----------------------------------------------------------------------------
// Strictly inside: a point or rectangle on an edge is outside.
bool isInsideOffset(Offset p, Rect r);
bool isInsideRect(Rect a, Rect r);
std::vector<AxisObject> linesInsideArea(const ExEditor& p, Rect area, bool vertical);
std::vector<AxisObject> linesInsideArea(const Exercise& e, Rect area, bool vertical);
// The drawn paths whose points, in pixels of the shape's area on a pitch of that size, all lie inside the area.
Paths movementsInsideArea(Rect area, const Paths& paths, Rect shape, Size pitch);
// area is normalised to the pitch; the stored rows of what lies inside are deleted one after another.
Future<ExEditor> deleteElementsInside(ExEditor p, Rect area, std::shared_ptr<ExerciseStorage> storage);
// An animated exercise is returned unchanged.
Future<Exercise> deleteElementsInsideArea(Exercise e, Rect area, Size pitch, std::shared_ptr<ExerciseStorage> storage);

}  // namespace veltra::exercises_editor
