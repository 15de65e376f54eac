#pragma once
// The exercise editor's state container: opens, creates and deletes projects, and applies every edit of the
// pitch to the open project or one of its exercises, storing it through the exercise service.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/exercises_editor/editor_state.h"
#include "veltra/exercises_editor/exercises_editor_service.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::exercises_editor {

struct ExEditorEvent {
  virtual ~ExEditorEvent() = default;
};
// Events that change the open project or its exercises: one handler runs them in arrival order, so an edit
// always starts from the result of the edit before it and none is lost.
struct ExEditorModelEvent : ExEditorEvent {
  // The handler keeps its own copy while it waits for storage.
  virtual std::shared_ptr<const ExEditorModelEvent> clone() const = 0;
};
template <class D>
struct ModelEventOf : ExEditorModelEvent {
  std::shared_ptr<const ExEditorModelEvent> clone() const override {
    return std::make_shared<D>(static_cast<const D&>(*this));
  }
};

struct ProjectsInitial : ExEditorEvent {
  explicit ProjectsInitial(bool n) : newProject(n) {}
  bool newProject;
};
struct ExEditorInitializer : ExEditorEvent {
  ExEditorInitializer(bool inactive, Tsid id) : includeInactive(inactive), projectId(id) {}
  bool includeInactive;
  Tsid projectId;
};
struct CreateExEditor : ExEditorEvent {
  explicit CreateExEditor(std::string n) : name(std::move(n)) {}
  std::string name;
};
struct StartProjectCreation : ExEditorEvent {};
struct ShowProjectSummary : ExEditorEvent {
  explicit ShowProjectSummary(Tsid c) : coordinateId(c) {}
  Tsid coordinateId;
};
struct ChangeExEditor : ExEditorEvent {
  explicit ChangeExEditor(Tsid c) : coordinateId(c) {}
  Tsid coordinateId;
};
struct DeleteExEditor : ExEditorEvent {
  explicit DeleteExEditor(Tsid c) : coordinateId(c) {}
  Tsid coordinateId;
};

struct ChangeExEditorName : ModelEventOf<ChangeExEditorName> {
  explicit ChangeExEditorName(std::string n) : name(std::move(n)) {}
  std::string name;
};
struct EnableModes : ModelEventOf<EnableModes> {
  EnableModes(std::optional<bool> s, std::optional<Tsid> t, std::optional<Tsid> o)
      : saveArea(s), enabledTextField(t), selectedObject(o) {}
  std::optional<bool> saveArea;
  std::optional<Tsid> enabledTextField;
  std::optional<Tsid> selectedObject;
};
struct ChangeSelectedTool : ModelEventOf<ChangeSelectedTool> {
  explicit ChangeSelectedTool(Tool t, std::optional<bool> end = std::nullopt) : tool(t), endTextEditing(end) {}
  Tool tool;
  std::optional<bool> endTextEditing;
};
struct ChangeSelectedArea : ModelEventOf<ChangeSelectedArea> {
  explicit ChangeSelectedArea(Rect a) : area(a) {}
  Rect area;
};
struct UpdateMeasures : ModelEventOf<UpdateMeasures> {
  UpdateMeasures(Rect f, Rect i, Offset p) : fieldMeasures(f), imageMeasures(i), paddingOffset(p) {}
  Rect fieldMeasures, imageMeasures;
  Offset paddingOffset;
};
struct AddFieldObject : ModelEventOf<AddFieldObject> {
  AddFieldObject(FieldObject o, std::optional<Tsid> e = std::nullopt, std::optional<bool> v = std::nullopt,
                 std::optional<bool> h = std::nullopt, std::optional<bool> c = std::nullopt)
      : object(std::move(o)), exerciseId(e), vertical(v), horizontal(h), cancelTool(c) {}
  FieldObject object;
  std::optional<Tsid> exerciseId;
  std::optional<bool> vertical, horizontal, cancelTool;
};
struct ChangeFieldObject : ModelEventOf<ChangeFieldObject> {
  ChangeFieldObject(FieldObject o, std::optional<Tsid> e = std::nullopt, std::optional<bool> v = std::nullopt,
                    std::optional<bool> h = std::nullopt, std::optional<bool> end = std::nullopt)
      : object(std::move(o)), exerciseId(e), vertical(v), horizontal(h), endTextEditing(end) {}
  FieldObject object;
  std::optional<Tsid> exerciseId;
  std::optional<bool> vertical, horizontal, endTextEditing;
};
struct DeleteFieldObject : ModelEventOf<DeleteFieldObject> {
  DeleteFieldObject(FieldObject o, std::optional<Tsid> e = std::nullopt, std::optional<bool> v = std::nullopt,
                    std::optional<bool> h = std::nullopt)
      : object(std::move(o)), exerciseId(e), vertical(v), horizontal(h) {}
  FieldObject object;
  std::optional<Tsid> exerciseId;
  std::optional<bool> vertical, horizontal;
};
struct AddShape : ModelEventOf<AddShape> {
  explicit AddShape(Offset p) : posStart(p) {}
  Offset posStart;
};
struct FromShapeToExercise : ModelEventOf<FromShapeToExercise> {
  FromShapeToExercise(Shape s, std::string n, bool st) : shape(std::move(s)), name(std::move(n)), isStatic(st) {}
  Shape shape;
  std::string name;
  bool isStatic;
};
struct DeleteExercise : ModelEventOf<DeleteExercise> {
  explicit DeleteExercise(Tsid e) : exerciseId(e) {}
  Tsid exerciseId;
};
// Moves the exercise with that id, whatever copy of it the view held.
struct ChangeExercisePosition : ModelEventOf<ChangeExercisePosition> {
  ChangeExercisePosition(Tsid e, Offset p) : exerciseId(e), position(p) {}
  Tsid exerciseId;
  Offset position;
};
// Removes the shape and everything placed on it.
struct DeleteShape : ModelEventOf<DeleteShape> {
  explicit DeleteShape(Tsid s) : shapeId(s) {}
  Tsid shapeId;
};
struct ChangeShapePosition : ModelEventOf<ChangeShapePosition> {
  ChangeShapePosition(Shape s, Offset p) : shape(std::move(s)), position(p) {}
  Shape shape;
  Offset position;
};
// rect is normalised to the field.
struct ResizeShape : ModelEventOf<ResizeShape> {
  ResizeShape(Tsid s, Rect r) : shapeId(s), rect(r) {}
  Tsid shapeId;
  Rect rect;
};
struct ResizeExercise : ModelEventOf<ResizeExercise> {
  ResizeExercise(Tsid e, Rect r) : exerciseId(e), rect(r) {}
  Tsid exerciseId;
  Rect rect;
};
// area in pitch pixels.
struct DeleteElementsInsideArea : ModelEventOf<DeleteElementsInsideArea> {
  explicit DeleteElementsInsideArea(Rect a) : area(a) {}
  Rect area;
};
// area in pitch pixels; none takes the selected area.
struct SaveSelectedArea : ModelEventOf<SaveSelectedArea> {
  SaveSelectedArea(std::optional<Rect> a, std::string n) : area(a), name(std::move(n)) {}
  std::optional<Rect> area;
  std::string name;
};
// Stores a copy of the exercise in a new project of its own; the open project does not change.
struct CloneExercise : ModelEventOf<CloneExercise> {
  CloneExercise(Exercise e, std::string n, bool pt) : exercise(std::move(e)), name(std::move(n)), portuguese(pt) {}
  Exercise exercise;
  std::string name;
  bool portuguese;
};
// Without an exercise rect's corner is normalised to the field (relative to the text's shape when it has one);
// with one, rect is in pixels of the exercise's area.
struct ChangeTextContainerSize : ModelEventOf<ChangeTextContainerSize> {
  ChangeTextContainerSize(Tsid t, Rect r, std::optional<Tsid> e = std::nullopt) : textId(t), rect(r), exerciseId(e) {}
  Tsid textId;
  Rect rect;
  std::optional<Tsid> exerciseId;
};
struct ToggleEditionMode : ModelEventOf<ToggleEditionMode> {
  explicit ToggleEditionMode(Tsid e) : exerciseId(e) {}
  Tsid exerciseId;
};
struct ChangeFrame : ModelEventOf<ChangeFrame> {
  ChangeFrame(Tsid e, int f) : exerciseId(e), frame(f) {}
  Tsid exerciseId;
  int frame;
};
struct MovePlayerInFrame : ModelEventOf<MovePlayerInFrame> {
  MovePlayerInFrame(Tsid e, Path p, Tsid pl, Offset pos) : exerciseId(e), path(std::move(p)), playerId(pl), position(pos) {}
  Tsid exerciseId;
  Path path;
  Tsid playerId;
  Offset position;
};
struct MoveBallInFrame : ModelEventOf<MoveBallInFrame> {
  MoveBallInFrame(Tsid e, Path p, Tsid b, Offset pos, bool w, Rect exit, Size field)
      : exerciseId(e), path(std::move(p)), ballId(b), position(pos), withPlayer(w), exitSide(exit), fieldSize(field) {}
  Tsid exerciseId;
  Path path;
  Tsid ballId;
  Offset position;
  bool withPlayer;
  Rect exitSide;
  Size fieldSize;
};
struct RotatePlayerInFrame : ModelEventOf<RotatePlayerInFrame> {
  RotatePlayerInFrame(Tsid e, Tsid p, double a) : exerciseId(e), playerId(p), angle(a) {}
  Tsid exerciseId, playerId;
  double angle;
};
struct UndoLastMovement : ModelEventOf<UndoLastMovement> {
  explicit UndoLastMovement(Tsid e) : exerciseId(e) {}
  Tsid exerciseId;
};
struct DeleteLastFrame : ModelEventOf<DeleteLastFrame> {
  explicit DeleteLastFrame(Tsid e) : exerciseId(e) {}
  Tsid exerciseId;
};
// Reads the open project and its exercises again after a change made elsewhere (another device or window);
// in line with the edits, so it never reads between an edit and its save.
struct ReloadOpenProject : ModelEventOf<ReloadOpenProject> {};
struct ChangeColor : ModelEventOf<ChangeColor> {
  ChangeColor(std::uint32_t c, std::optional<ObjectsColors> t) : color(c), target(t) {}
  std::uint32_t color;
  std::optional<ObjectsColors> target;
};

class ExEditorBloc : public platform::bloc::Bloc<ExEditorEvent, ExEditorState> {
 public:
  struct Dependencies {
    std::shared_ptr<ExEditorServicePrivate> service;
    // The signed-in user; none ends the handler that asked.
    std::function<Future<std::optional<Tsid>>()> currentOwnerId;
    std::function<bool()> portuguese;
    // Where stored changes are announced; with it the open project follows changes made elsewhere.
    std::shared_ptr<core::EventBroker> broker;
  };
  ExEditorBloc(Offset paddingOffset, Dependencies dependencies, double availableHeight, double availableWidth);
  ~ExEditorBloc() override;

  const std::shared_ptr<ExEditorServicePrivate>& service() const;

  struct Shared;

 protected:
  void onClose() override;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::exercises_editor
