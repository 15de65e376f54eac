#include "veltra/exercises_editor/ex_editor_bloc.h"

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::exercises_editor {

using Emit = platform::bloc::Emitter<ExEditorState>;

struct ExEditorBloc::Shared {
  ExEditorBloc* bloc = nullptr;
  Dependencies deps;
  Offset paddingOffset;
  double availableHeight = 0, availableWidth = 0;
  platform::logging::Logger logger{"Exercises Editor Bloc"};

  const ExEditorState& state() const { return bloc->state(); }
  ExEditorInitial initial() const { return ExEditorInitial{paddingOffset, availableWidth, availableHeight}; }
  std::string text(const char* en, const char* pt) const { return deps.portuguese && deps.portuguese() ? pt : en; }
};

namespace {

using SharedPtr = std::shared_ptr<ExEditorBloc::Shared>;

// Undo and deletion reach storage through the service.
class ServiceStorage final : public ExerciseStorage {
 public:
  explicit ServiceStorage(std::shared_ptr<ExEditorServicePrivate> s) : service_(std::move(s)) {}
  Future<bool> deleteFrame(Tsid id) override { return service_->deleteFrame(id); }
  Future<bool> deleteEntity(Entity e, Tsid frameId) override { return service_->deleteEntity(std::move(e), frameId); }
  Future<bool> deleteObject(Tsid id) override { return service_->deleteObject(id); }
  Future<bool> updateObject(FieldObject o, Tsid containerId) override {
    return service_->updateObject(std::move(o), containerId);
  }

 private:
  std::shared_ptr<ExEditorServicePrivate> service_;
};

std::optional<ExEditorBlocModel> loadedModel(const SharedPtr& s) {
  if (!s->bloc) return std::nullopt;
  if (const auto* loaded = std::get_if<ExEditorLoaded>(&s->state())) return loaded->model;
  s->logger.warning("Received initializer event in state different from Loaded or model is null");
  return std::nullopt;
}

ExEditorBlocModel newModel(ExEditor editor, Measurements m, Offset padding, std::vector<Exercise> exercises) {
  ExEditorBlocModel model;
  model.exEditor = std::move(editor);
  model.fieldMeasures = m.field;
  model.imageMeasures = m.image;
  model.paddingOffset = padding;
  model.savedProject = true;
  model.exercises = std::move(exercises);
  return model;
}

Future<std::vector<Exercise>> exercisesOf(SharedPtr s, ExEditor editor, bool activeOnly, std::optional<Rect> field) {
  if (editor.exercisesIds.empty()) co_return std::vector<Exercise>{};
  auto list = co_await s->deps.service->readExercisesByIds(editor.exercisesIds, editor.playfieldId, activeOnly);
  if (field)
    for (auto& e : list) e.footBallFieldSizePos = *field;
  co_return list;
}

Future<void> onInitializer(SharedPtr s, ExEditorInitializer ev, Emit emit) {
  emit(ExEditorLoading{});
  const Measurements m = getMeasurements(s->availableHeight, s->availableWidth);
  std::optional<ExEditor> editor;
  std::vector<Exercise> exercises;
  std::optional<std::string> failure;
  try {
    editor = co_await s->deps.service->readExEditor(ev.projectId, !ev.includeInactive);
    if (editor) exercises = co_await exercisesOf(s, *editor, !ev.includeInactive, m.field);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    s->logger.severe("ExEditor could not be opened: " + ev.projectId.toDecimal(), *failure);
    emit(s->initial());
    co_return;
  }
  if (!editor) {
    s->logger.severe("ExEditor not found: " + ev.projectId.toDecimal());
    emit(s->initial());
    co_return;
  }
  emit(ExEditorLoaded{newModel(*editor, m, s->paddingOffset, std::move(exercises)), std::nullopt});
}

Future<void> onCreate(SharedPtr s, CreateExEditor ev, Emit emit) {
  std::string name;
  try {
    name = validProjectName(ev.name);
  } catch (const std::exception& e) {
    s->logger.warning(std::string("Project not created: ") + e.what());
    co_return;
  }
  auto owner = co_await s->deps.currentOwnerId();
  if (!owner) co_return;
  const Tsid projectId = co_await s->deps.service->newId();
  const Tsid playfieldId = co_await s->deps.service->newId();
  const Tsid rootId = co_await s->deps.service->newId();
  ExEditor editor = ExEditor::init(projectId, name, *owner, playfieldId, rootId);
  co_await s->deps.service->createOrUpdateExerciseEditor(editor);
  emit(ProjectSummary{newModel(editor, Measurements{}, s->paddingOffset, {})});
}

Future<void> openByCoordinate(SharedPtr s, Tsid coordinateId, bool summary, Emit emit) {
  emit(ExEditorLoading{});
  std::optional<ExEditor> editor;
  std::vector<Exercise> exercises;
  const Measurements m = getMeasurements(s->availableHeight, s->availableWidth);
  std::optional<std::string> failure;
  try {
    editor = co_await s->deps.service->readExEditorByCoordinateId(coordinateId);
    if (editor)
      exercises = co_await exercisesOf(s, *editor, true, summary ? std::nullopt : std::optional<Rect>(m.field));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!editor || failure) {
    s->logger.severe("ExEditor not found for coordinate: " + coordinateId.toDecimal(), failure);
    emit(s->initial());
    co_return;
  }
  auto model = newModel(*editor, m, s->paddingOffset, std::move(exercises));
  if (summary) emit(ProjectSummary{model});
  else emit(ExEditorLoaded{model, std::nullopt});
}

Future<void> onDelete(SharedPtr s, DeleteExEditor ev, Emit emit) {
  const ExEditorState noted = s->state();
  const bool wasLoaded = std::holds_alternative<ExEditorLoaded>(noted);
  const ExEditorBlocModel* m = modelOf(noted);
  const std::optional<ExEditorBlocModel> model = m ? std::optional(*m) : std::nullopt;
  auto back = [&] {
    if (wasLoaded && model) emit(ExEditorLoaded{*model, std::nullopt});
    else emit(s->initial());
  };
  std::optional<Tsid> deleted;
  enum { ok, references, other } outcome = ok;
  std::string error;
  try {
    deleted = co_await s->deps.service->deleteProjectByCoordinateId(ev.coordinateId);
  } catch (const persistence::ArtifactHasReferencesException&) {
    outcome = references;
  } catch (const std::exception& e) {
    outcome = other;
    error = e.what();
  }
  if (outcome == references) {
    s->logger.warning("Project with coordinate " + ev.coordinateId.toDecimal() +
                      " has references and cannot be deleted");
    emit(UnableToDeleteProject{
        Message::error(s->text("The project cannot be deleted because some exercises are being used elsewhere.",
                               "Não é possível eliminar o projeto porque há exercícios a ser utilizados noutro local.")),
        std::nullopt});
    back();
    co_return;
  }
  if (outcome == other) {
    s->logger.severe("Error deleting project: " + error);
    emit(UnableToDeleteProject{
        Message::error(s->text("Unable to delete project.", "Não foi possível eliminar o projeto.")), std::nullopt});
    back();
    co_return;
  }
  if (!deleted) {
    s->logger.warning("Failed to delete project with coordinate ID: " + ev.coordinateId.toDecimal());
    co_return;
  }
  emit(ProjectDeleted{*deleted});
  if (model && model->exEditor.id == *deleted) emit(s->initial());
  else if (wasLoaded && model) emit(ExEditorLoaded{*model, std::nullopt});
}

// ---- edits ---------------------------------------------------------------------------------------------------

std::optional<std::pair<Exercise, std::vector<Exercise>>> takeExercise(const SharedPtr& s,
                                                                       const std::vector<Exercise>& list, Tsid id) {
  std::vector<Exercise> rest;
  std::optional<Exercise> found;
  for (const auto& e : list) {
    if (!found && e.id == id) found = e;
    else rest.push_back(e);
  }
  if (!found) {
    s->logger.severe("Exercise not found.");
    return std::nullopt;
  }
  return std::make_pair(*found, std::move(rest));
}

struct Edit {
  ExEditorBlocModel model;
  std::optional<ExEditor> storeProject;
  std::vector<Exercise> storeExercises;
  // Stored container only (a colour).
  std::optional<Exercise> storeContainer;
};

Exercise exerciseFromShape(const ExEditorBlocModel& m, const FromShapeToExercise& e, Tsid owner) {
  const Rect r = e.shape.pos;
  Exercise x;
  x.id = e.shape.id;
  x.name = e.name;
  x.shape = e.shape;
  auto local = [&](Offset p) { return Offset{(p.dx - r.left) / r.width(), (p.dy - r.top) / r.height()}; };
  for (const auto& o : getObjectsOfShape(m.exEditor, e.shape.id)) {
    std::visit(
        [&](auto v) {
          using T = decltype(v);
          if constexpr (std::is_same_v<T, ExText>) {
            v.shapeId = e.shape.id;
            x.textList.set(v.id, v);
          } else if constexpr (!std::is_same_v<T, AxisObject>) {
            v.pos = local(v.pos);
            v.exerciseId = e.shape.id;
            v.shapeId.reset();
            if constexpr (std::is_same_v<T, Cone>) {
              if (v.horRelativePos || v.vertRelativePos) v.colorHex = 0xFFF6FF00;
              x.cones.push_back(v);
            } else if constexpr (std::is_same_v<T, Player>) {
              x.players.push_back(v);
            } else if constexpr (std::is_same_v<T, Ball>) {
              x.balls.push_back(v);
            } else if constexpr (std::is_same_v<T, Goal>) {
              x.goals.push_back(v);
            }
          }
        },
        o);
  }
  x.isStatic = e.isStatic;
  if (e.isStatic) {
    x.passes = e.shape.passes;
    x.shots = e.shape.shots;
    x.movementWithBall = e.shape.movementWithBall;
    x.movementWithoutBall = e.shape.movementWithoutBall;
  }
  x.ownerId = owner;
  x.playfieldId = m.exEditor.playfieldId;
  x.exEditorId = m.exEditor.id;
  x.footBallFieldSizePos = m.fieldMeasures;
  return x;
}

Future<std::optional<Edit>> applyEdit(SharedPtr s, std::shared_ptr<const ExEditorModelEvent> event,
                                      ExEditorBlocModel m) {
  auto service = s->deps.service;
  const Size field = sizeOf(m.fieldMeasures);
  const ExEditorModelEvent* ev = event.get();
  Edit edit{m, std::nullopt, {}, std::nullopt};
  auto replaceExercise = [&](Exercise changed, std::vector<Exercise> rest, bool store) {
    rest.push_back(changed);
    edit.model = m.copyWith({.exercises = rest});
    if (store) edit.storeExercises.push_back(changed);
  };
  auto storage = std::make_shared<ServiceStorage>(service);

  if (auto* e = dynamic_cast<const ChangeExEditorName*>(ev)) {
    ExEditor p = m.exEditor;
    // The same rule as at creation.
    p.name = validProjectName(e->name);
    edit.model = m.copyWith({.exEditor = p});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const EnableModes*>(ev)) {
    ExEditorBlocModel::Changes c;
    c.enabledTextField = Wrapped<Tsid>(e->enabledTextField);
    c.saveArea = e->saveArea;
    c.seeColorPicker = e->selectedObject.has_value();
    c.selectedObject = Wrapped<Tsid>(e->selectedObject);
    if (e->selectedObject || e->saveArea) c.selectedTool = Tool::cancel;
    edit.model = m.copyWith(c);
  } else if (auto* e = dynamic_cast<const ChangeSelectedTool*>(ev)) {
    ExEditorBlocModel::Changes c;
    c.saveArea = false;
    c.seeColorPicker = false;
    c.selectedTool = e->tool;
    if (e->tool != Tool::selectToDelete) c.selectedArea = Rect{};
    if (e->endTextEditing.value_or(false)) c.enabledTextField = Wrapped<Tsid>();
    edit.model = m.copyWith(c);
  } else if (auto* e = dynamic_cast<const ChangeSelectedArea*>(ev)) {
    edit.model = m.copyWith({.selectedArea = e->area});
  } else if (auto* e = dynamic_cast<const UpdateMeasures*>(ev)) {
    if (e->fieldMeasures == m.fieldMeasures && e->imageMeasures == m.imageMeasures &&
        e->paddingOffset == m.paddingOffset)
      co_return std::nullopt;
    edit.model = m.copyWith(
        {.fieldMeasures = e->fieldMeasures, .imageMeasures = e->imageMeasures, .paddingOffset = e->paddingOffset});
  } else if (auto* e = dynamic_cast<const AddFieldObject*>(ev)) {
    std::optional<Tool> tool;
    if (e->cancelTool.value_or(false)) tool = Tool::cancel;
    if (!e->exerciseId) {
      ExEditor p = addObject(m.exEditor, e->object, m.fieldMeasures, m.exEditor.coneColorHex,
                             m.exEditor.playerColorHex, e->vertical.value_or(false), e->horizontal.value_or(false));
      edit.model = m.copyWith({.exEditor = p, .selectedTool = tool});
      edit.storeProject = p;
    } else {
      auto found = takeExercise(s, m.exercises, *e->exerciseId);
      if (!found) co_return std::nullopt;
      Exercise changed = addObject(found->first, m.exEditor.coneColorHex, field, e->horizontal.value_or(false),
                                   e->object, m.exEditor.playerColorHex, e->vertical.value_or(false));
      changed.footBallFieldSizePos = m.fieldMeasures;
      const bool differs = !(changed == found->first);
      replaceExercise(changed, found->second, differs);
      edit.model = edit.model.copyWith({.selectedTool = tool});
    }
  } else if (auto* e = dynamic_cast<const ChangeFieldObject*>(ev)) {
    if (e->exerciseId) {
      auto found = takeExercise(s, m.exercises, *e->exerciseId);
      if (!found) co_return std::nullopt;
      Exercise changed = changeObjectPosition(found->first, field, e->horizontal.value_or(false), e->object,
                                              e->vertical.value_or(false));
      changed.footBallFieldSizePos = m.fieldMeasures;
      replaceExercise(changed, found->second, true);
    } else {
      FieldObject object = e->object;
      const Wrapped<Tsid> inside = checkIfInsideShape(m.exEditor, posOf(object));
      std::visit(
          [&](auto& o) {
            if constexpr (requires { o.shapeId; }) o.shapeId = inside.value;
          },
          object);
      ExEditor p = changeObject(m.exEditor, object, m.fieldMeasures, e->vertical.value_or(false),
                                e->horizontal.value_or(false));
      edit.model = m.copyWith({.exEditor = p});
      edit.storeProject = p;
    }
    if (e->endTextEditing.value_or(false)) edit.model = edit.model.copyWith({.enabledTextField = Wrapped<Tsid>()});
  } else if (auto* e = dynamic_cast<const DeleteFieldObject*>(ev)) {
    if (e->exerciseId) {
      auto found = takeExercise(s, m.exercises, *e->exerciseId);
      if (!found) co_return std::nullopt;
      Exercise changed = co_await deleteObject(found->first, e->horizontal.value_or(false), e->object, storage,
                                               e->vertical.value_or(false));
      changed.footBallFieldSizePos = m.fieldMeasures;
      replaceExercise(changed, found->second, true);
    } else {
      ExEditor p = co_await deleteObject(m.exEditor, e->object, storage, e->vertical.value_or(false),
                                         e->horizontal.value_or(false));
      edit.model = m.copyWith({.exEditor = p});
      edit.storeProject = p;
    }
  } else if (auto* e = dynamic_cast<const AddShape*>(ev)) {
    ExEditor p = m.exEditor;
    const Tsid shapeId = co_await service->newId();
    Shape shape = Shape::init(shapeId, std::nullopt, e->posStart);
    p.shapes.push_back(shape);
    const double ix = 4.0 / kFieldWidthMetres, iy = 4.0 / kFieldHeightMetres;
    const Rect r = shape.pos;
    const Offset at[4] = {{r.left + ix, r.top + iy}, {r.right - ix, r.top + iy}, {r.right - ix, r.bottom - iy},
                          {r.left + ix, r.bottom - iy}};
    const double vert[4] = {0, 1, 1, 0}, hor[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      Cone c;
      c.id = co_await service->newId();
      c.pos = at[i];
      c.colorHex = 0xFFF6FF00;
      c.shapeId = shapeId;
      c.vertRelativePos = vert[i];
      c.horRelativePos = hor[i];
      p.cones.push_back(c);
    }
    edit.model = m.copyWith({.exEditor = p, .selectedTool = Tool::cancel});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const FromShapeToExercise*>(ev)) {
    auto owner = co_await s->deps.currentOwnerId();
    if (!owner) co_return std::nullopt;
    Exercise x = exerciseFromShape(m, *e, *owner);
    if (!e->isStatic) {
      Frame first, second;
      first.id = co_await service->newId();
      second.id = co_await service->newId();
      for (const auto& p : x.players) first.entities.push_back(p.createEntity());
      for (const auto& b : x.balls) first.entities.push_back(b.createEntity());
      for (const auto& en : first.entities) {
        Entity z = en;
        z.position = Offset{0, 0};
        second.entities.push_back(z);
      }
      for (const auto& p : x.players)
        if (p.ballId && x.ball(*p.ballId)) first.relations.add(p.id, *p.ballId);
      x.mapping = {{1, first}, {2, second}};
      x.animationId = co_await service->newId();
    }
    ExEditor p = removeObjectsByShapeId(m.exEditor, e->shape.id);
    p.exercisesIds.push_back(x.id);
    std::vector<Exercise> list = m.exercises;
    list.push_back(x);
    edit.model = m.copyWith({.exEditor = p, .exercises = list, .selectedTool = Tool::cancel});
    edit.storeExercises.push_back(x);
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const DeleteExercise*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    co_await service->deleteExercise(found->first);
    ExEditor p = m.exEditor;
    p.exercisesIds.clear();
    for (const auto& x : found->second) p.exercisesIds.push_back(x.id);
    edit.model = m.copyWith({.exEditor = p, .exercises = found->second});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const ChangeExercisePosition*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    Exercise moved = changePosition(found->first, e->position);
    moved.footBallFieldSizePos = m.fieldMeasures;
    replaceExercise(moved, found->second, true);
  } else if (auto* e = dynamic_cast<const ToggleEditionMode*>(ev)) {
    std::vector<Exercise> list = m.exercises;
    bool any = false;
    for (auto& x : list)
      if (x.id == e->exerciseId) {
        x = toggleEditionMode(x);
        any = true;
        break;
      }
    if (!any) co_return std::nullopt;
    edit.model = m.copyWith({.exercises = list, .selectedTool = Tool::cancel});
  } else if (auto* e = dynamic_cast<const ChangeFrame*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    Exercise x = found->first;
    x.currentFrame = e->frame;
    replaceExercise(x, found->second, false);
  } else if (auto* e = dynamic_cast<const MovePlayerInFrame*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    auto moved = movePlayerInFrame(found->first, e->path, e->playerId, e->position);
    if (!moved) co_return std::nullopt;
    const Tsid nextFrame = co_await service->newId();
    const Frame* current = moved->frame(moved->currentFrame);
    std::optional<Exercise> result;
    if (current && current->relations.hasKey(e->playerId))
      result = moveBallInFrame(*moved, *current->relations.valueOf(e->playerId), field, true, e->path, e->position,
                               Rect{}, nextFrame);
    if (!result) result = changePlayerToReady(*moved, e->playerId, nextFrame);
    replaceExercise(*result, found->second, true);
  } else if (auto* e = dynamic_cast<const MoveBallInFrame*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    const Tsid nextFrame = co_await service->newId();
    auto moved = moveBallInFrame(found->first, e->ballId, e->fieldSize, false, e->path, e->position, e->exitSide,
                                 nextFrame);
    if (!moved) co_return std::nullopt;
    replaceExercise(*moved, found->second, true);
  } else if (auto* e = dynamic_cast<const RotatePlayerInFrame*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    auto turned = rotatePlayerInFrame(found->first, e->playerId, e->angle);
    if (!turned) co_return std::nullopt;
    replaceExercise(*turned, found->second, true);
  } else if (auto* e = dynamic_cast<const UndoLastMovement*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    Exercise undone = co_await undoLastMovement(found->first, storage);
    replaceExercise(undone, found->second, true);
  } else if (auto* e = dynamic_cast<const DeleteLastFrame*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    auto left = co_await deleteLastFrame(found->first, storage);
    if (!left) {
      co_await service->deleteExercise(found->first);
      ExEditor p = m.exEditor;
      std::erase(p.exercisesIds, found->first.id);
      edit.model = m.copyWith({.exEditor = p, .exercises = found->second});
      edit.storeProject = p;
    } else {
      replaceExercise(*left, found->second, true);
    }
  } else if (auto* e = dynamic_cast<const ChangeColor*>(ev)) {
    if (e->target) {
      ExEditor p = m.exEditor;
      if (*e->target == ObjectsColors::player) p.playerColorHex = e->color;
      else p.coneColorHex = e->color;
      edit.model = m.copyWith({.exEditor = p});
      // The chosen colours are kept with the project.
      edit.storeProject = p;
    } else {
      if (!m.selectedObject) {
        s->logger.warning("no object selected");
        co_return std::nullopt;
      }
      std::optional<Tsid> target;
      for (const auto& x : m.exercises)
        if (x.shape.id == *m.selectedObject) target = x.id;
      if (!target) co_return std::nullopt;
      auto found = takeExercise(s, m.exercises, *target);
      Exercise coloured = updateShapeColor(found->first, e->color);
      found->second.push_back(coloured);
      edit.model = m.copyWith({.exercises = found->second});
      edit.storeContainer = coloured;
    }
  } else {
    co_return std::nullopt;
  }
  co_return edit;
}

Future<void> onModelEvent(SharedPtr s, std::shared_ptr<const ExEditorModelEvent> event, Emit emit) {
  auto m = loadedModel(s);
  if (!m) co_return;
  std::optional<Edit> edit;
  std::string failure;
  bool referenced = false;
  try {
    edit = co_await applyEdit(s, event, *m);
  } catch (const persistence::ArtifactHasReferencesException&) {
    referenced = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (referenced) {
    if (auto* d = dynamic_cast<const DeleteExercise*>(event.get()))
      s->logger.warning("Exercise with id " + d->exerciseId.toDecimal() + " has references and cannot be deleted");
    emit(ExEditorLoaded{*m, Message::error(s->text("The exercise is being used elsewhere and cannot be deleted.",
                                                  "O exercício está a ser utilizado noutro local e não pode ser "
                                                  "eliminado."))});
    co_return;
  }
  if (!failure.empty()) {
    s->logger.severe("Editing failed: " + failure);
    emit(ExEditorLoaded{*m, Message::error(s->text("The change could not be made: ",
                                                  "Não foi possível fazer a alteração: ") +
                                           failure)});
    co_return;
  }
  if (!edit) co_return;
  // On screen at once, stored in order after; a failed store keeps the edit shown, with the reason.
  emit(ExEditorLoaded{edit->model, std::nullopt});
  try {
    for (const auto& x : edit->storeExercises) co_await s->deps.service->createOrUpdateExercise(x);
    if (edit->storeContainer) co_await s->deps.service->createOrUpdateExerciseContainer(*edit->storeContainer);
    if (edit->storeProject) co_await s->deps.service->createOrUpdateExerciseEditor(*edit->storeProject);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    s->logger.severe("Saving failed: " + failure);
    emit(ExEditorLoaded{edit->model, Message::error(s->text("The changes could not be saved: ",
                                                            "Não foi possível guardar as alterações: ") +
                                                    failure)});
  }
}

}  // namespace

ExEditorBloc::ExEditorBloc(Offset paddingOffset, Dependencies dependencies, double availableHeight,
                           double availableWidth)
    : Bloc(ExEditorInitial{paddingOffset, availableWidth, availableHeight}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->deps = std::move(dependencies);
  shared_->paddingOffset = paddingOffset;
  shared_->availableHeight = availableHeight;
  shared_->availableWidth = availableWidth;
  auto s = shared_;
  using platform::bloc::Transformer;
  on<ProjectsInitial>([s](const ProjectsInitial& ev, Emit& emit) {
    if (ev.newProject) emit(ProjectCreation{});
    else emit(s->initial());
    return Future<void>::value();
  });
  on<ExEditorInitializer>([s](const ExEditorInitializer& ev, Emit& emit) { return onInitializer(s, ev, emit); });
  on<CreateExEditor>([s](const CreateExEditor& ev, Emit& emit) { return onCreate(s, ev, emit); });
  on<ExEditorModelEvent>(
      [s](const ExEditorModelEvent& ev, Emit& emit) { return onModelEvent(s, ev.clone(), emit); },
      Transformer::sequential);
  on<ChangeExEditor>(
      [s](const ChangeExEditor& ev, Emit& emit) { return openByCoordinate(s, ev.coordinateId, false, emit); });
  on<DeleteExEditor>([s](const DeleteExEditor& ev, Emit& emit) { return onDelete(s, ev, emit); });
  on<StartProjectCreation>(
      [](const StartProjectCreation&, Emit& emit) {
        emit(ProjectCreation{});
        return Future<void>::value();
      },
      Transformer::restartable);
  on<ShowProjectSummary>(
      [s](const ShowProjectSummary& ev, Emit& emit) { return openByCoordinate(s, ev.coordinateId, true, emit); },
      Transformer::restartable);
}

ExEditorBloc::~ExEditorBloc() { shared_->bloc = nullptr; }

const std::shared_ptr<ExEditorServicePrivate>& ExEditorBloc::service() const { return shared_->deps.service; }

}  // namespace veltra::exercises_editor
