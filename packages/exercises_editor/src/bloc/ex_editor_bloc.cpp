#include "veltra/exercises_editor/ex_editor_bloc.h"

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/exercises_editor/operations.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::exercises_editor {

using Emit = platform::bloc::Emitter<ExEditorState>;

constexpr const char* kExercisesModule = "exercises_editor";

struct ExEditorBloc::Shared {
  ExEditorBloc* bloc = nullptr;
  Dependencies deps;
  Offset paddingOffset;
  double availableHeight = 0, availableWidth = 0;
  platform::logging::Logger logger{"Exercises Editor Bloc"};
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> listener;
  // One reload waits at most: a change elsewhere announces each of its rows.
  bool reloadQueued = false;
  // The last save failed, so the screen holds edits that storage lacks; a reload would throw them away.
  bool unsavedEdits = false;

  const ExEditorState& state() const { return bloc->state(); }
  ExEditorInitial initial() const { return ExEditorInitial{paddingOffset, availableWidth, availableHeight}; }
  std::string text(const char* en, const char* pt) const { return deps.portuguese && deps.portuguese() ? pt : en; }
  // The module's texts in the application's language.
  std::shared_ptr<const ExercisesEditorLocalizations> texts() const {
    return lookupExercisesEditorLocalizations(core::Locale(deps.portuguese && deps.portuguese() ? "pt" : "en"));
  }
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
  if (!owner) {
    s->logger.warning("Project not created: nobody is signed in");
    co_return;
  }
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
        Message::error(s->texts()->theProjectCannotBeDeleted()),
        std::nullopt});
    back();
    co_return;
  }
  if (outcome == other) {
    s->logger.severe("Error deleting project: " + error);
    emit(UnableToDeleteProject{
        Message::error(s->texts()->unableToDeleteProject()), std::nullopt});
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
  // New projects, each with its only exercise, stored after the rest.
  std::vector<std::pair<ExEditor, Exercise>> newProjects;
  // Shown once everything is stored.
  std::optional<std::string> storedMessage;
  // A copy elsewhere leaves the screen as it was until it is stored.
  bool emitBeforeStoring = true;
};

// An exercise copied under fresh ids into a new project of its own, not stored yet.
Future<std::pair<ExEditor, Exercise>> inNewProject(SharedPtr s, const ExEditorBlocModel& m, Exercise source,
                                                    std::string name, std::string projectName, Tsid owner,
                                                    Tsid playfieldId, Tsid exerciseId, Tsid projectId) {
  auto service = s->deps.service;
  Exercise clone = co_await service->cloneExercise(projectId, std::move(source), name, exerciseId, playfieldId);
  clone.footBallFieldSizePos = m.fieldMeasures;
  const Tsid rootId = co_await service->newId();
  ExEditor project = ExEditor::init(projectId, std::move(projectName), owner, playfieldId, rootId, {clone.id});
  co_return std::make_pair(std::move(project), std::move(clone));
}

// Positions of the open pitch, or of an exercise's area, moved into the saved area's units.
struct AreaMapping {
  Rect area;
  std::optional<Rect> from;  // the exercise's rectangle
  Offset toArea(Offset p) const {
    if (from) p = {p.dx * from->width() + from->left, p.dy * from->height() + from->top};
    return {(p.dx - area.left) / area.width(), (p.dy - area.top) / area.height()};
  }
  bool inside(Offset p) const {
    if (from) p = {p.dx * from->width() + from->left, p.dy * from->height() + from->top};
    return isInsideOffset(p, area);
  }
  double line(double v, bool vertical) const {
    if (from) v = vertical ? from->left + v * from->width() : from->top + v * from->height();
    const double out = vertical ? (v - area.left) / area.width() : (v - area.top) / area.height();
    return std::clamp(out, 0.0, 1.0);
  }
};

template <class Owner>
void collectInside(const Owner& o, const AreaMapping& map, Exercise& x, std::vector<AxisObject> vertical,
                   std::vector<AxisObject> horizontal) {
  auto has = [](const auto& list, Tsid id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& y) { return y.id == id; });
  };
  std::vector<Player> players;
  for (const auto& p : o.players)
    if (map.inside(p.pos)) players.push_back(p);
  for (auto p : players) {
    p.pos = map.toArea(p.pos);
    x.players.push_back(p);
  }
  std::vector<Ball> balls;
  for (const auto& b : o.balls)
    if (map.inside(b.pos)) balls.push_back(b);
  // A held ball goes with its player, wherever it lies.
  for (const auto& p : players)
    if (p.ballId && !has(balls, *p.ballId))
      for (const auto& b : o.balls)
        if (b.id == *p.ballId) {
          balls.push_back(b);
          break;
        }
  for (auto b : balls) {
    b.pos = map.toArea(b.pos);
    x.balls.push_back(b);
  }
  for (auto c : o.cones)
    if (map.inside(c.pos)) {
      c.pos = map.toArea(c.pos);
      x.cones.push_back(c);
    }
  for (auto g : o.goals)
    if (map.inside(g.pos)) {
      g.pos = map.toArea(g.pos);
      x.goals.push_back(g);
    }
  for (auto [id, t] : o.textList)
    if (map.inside(t.pos())) {
      const Offset q = map.toArea(t.pos());
      t.position = Rect::fromLTWH(q.dx, q.dy, t.position.width(), t.position.height());
      x.textList.set(id, t);
    }
  for (auto l : vertical) {
    l.axisPositionInPercentage = map.line(l.axisPositionInPercentage, true);
    x.verticalLines.set(l.id, l);
  }
  for (auto l : horizontal) {
    l.axisPositionInPercentage = map.line(l.axisPositionInPercentage, false);
    x.horizontalLines.set(l.id, l);
  }
}

Rect normalizedToField(Rect r, Rect field) {
  return CoordinateUtils::normalizeRect(
      Rect{r.left - field.left, r.top - field.top, r.right - field.left, r.bottom - field.top}, sizeOf(field));
}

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
            // Same place on the pitch, its corner now in the exercise's units like every other object.
            const Offset at = local(v.pos());
            v.position = Rect::fromLTWH(at.dx, at.dy, v.position.width(), v.position.height());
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

// An exercise's background colour, stored without holding up the edits behind it; a failure is only logged.
Future<void> storeColourOf(SharedPtr s, Exercise coloured) {
  try {
    co_await s->deps.service->createOrUpdateExerciseContainer(coloured);
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Failed to update exercise color: ") + e.what());
  }
}

void storeColour(SharedPtr s, Exercise coloured) {
  platform::async::unawaited(storeColourOf(std::move(s), std::move(coloured)));
}

Future<std::optional<Edit>> applyEdit(SharedPtr s, std::shared_ptr<const ExEditorModelEvent> event,
                                      ExEditorBlocModel m) {
  auto service = s->deps.service;
  const Size field = sizeOf(m.fieldMeasures);
  const ExEditorModelEvent* ev = event.get();
  Edit edit;
  edit.model = m;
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
      Exercise changed = updateFieldSize(addObject(found->first, m.exEditor.coneColorHex, field,
                                                   e->horizontal.value_or(false), e->object, m.exEditor.playerColorHex,
                                                   e->vertical.value_or(false)),
                                         m.fieldMeasures);
      const bool differs = !(changed == found->first);
      replaceExercise(changed, found->second, differs);
      edit.model = edit.model.copyWith({.selectedTool = tool});
    }
  } else if (auto* e = dynamic_cast<const ChangeFieldObject*>(ev)) {
    if (e->exerciseId) {
      auto found = takeExercise(s, m.exercises, *e->exerciseId);
      if (!found) co_return std::nullopt;
      Exercise changed = updateFieldSize(changeObjectPosition(found->first, field, e->horizontal.value_or(false),
                                                              e->object, e->vertical.value_or(false)),
                                         m.fieldMeasures);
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
  } else if (auto* e = dynamic_cast<const DeleteShape*>(ev)) {
    auto shape = std::find_if(m.exEditor.shapes.begin(), m.exEditor.shapes.end(),
                              [&](const Shape& x) { return x.id == e->shapeId; });
    if (shape == m.exEditor.shapes.end()) co_return std::nullopt;
    // Its objects go with it: left behind they would name a shape that no save writes any more.
    for (const auto& o : getObjectsOfShape(m.exEditor, e->shapeId)) {
      const bool ok = co_await service->deleteObject(idOf(o));
      if (!ok) throw ExercisesEditorError("Could not delete an object of the shape");
    }
    co_await service->deleteShape(*shape, m.exEditor.id);
    ExEditor p = removeObjectsByShapeId(m.exEditor, e->shapeId);
    edit.model = m.copyWith({.exEditor = p});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const ChangeShapePosition*>(ev)) {
    ExEditor p = updateObjectsOfShape(m.exEditor, e->shape, e->position);
    edit.model = m.copyWith({.exEditor = p});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const ResizeShape*>(ev)) {
    if (std::none_of(m.exEditor.shapes.begin(), m.exEditor.shapes.end(),
                     [&](const Shape& x) { return x.id == e->shapeId; }))
      co_return std::nullopt;
    ExEditor p = resizeShape(m.exEditor, e->shapeId, e->rect, field);
    edit.model = m.copyWith({.exEditor = p});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const ResizeExercise*>(ev)) {
    auto found = takeExercise(s, m.exercises, e->exerciseId);
    if (!found) co_return std::nullopt;
    replaceExercise(resizeShape(found->first, e->rect, field), found->second, true);
  } else if (auto* e = dynamic_cast<const ChangeTextContainerSize*>(ev)) {
    if (e->exerciseId) {
      auto found = takeExercise(s, m.exercises, *e->exerciseId);
      if (!found) co_return std::nullopt;
      replaceExercise(changeTextContainerSize(found->first, field, e->rect, e->textId), found->second, true);
    } else {
      ExEditor p = changeTextContainerSize(m.exEditor, e->rect, e->textId);
      edit.model = m.copyWith({.exEditor = p});
      edit.storeProject = p;
    }
  } else if (auto* e = dynamic_cast<const DeleteElementsInsideArea*>(ev)) {
    const Rect area = normalizedToField(e->area, m.fieldMeasures);
    std::vector<Shape> enclosed;
    for (const auto& x : m.exEditor.shapes)
      if (isInsideRect(x.pos, area)) enclosed.push_back(x);
    ExEditor p = co_await deleteElementsInside(m.exEditor, area, storage);
    // The enclosed shapes' own containers go too, or they would come back on the next read.
    for (const auto& x : enclosed) co_await service->deleteShape(x, m.exEditor.id);
    std::vector<Exercise> kept;
    for (const auto& x : m.exercises) {
      if (isInsideRect(x.shape.pos, area)) {
        co_await service->deleteExercise(x);
        continue;
      }
      Exercise left = co_await deleteElementsInsideArea(x, area, field, storage);
      kept.push_back(left);
      edit.storeExercises.push_back(left);
    }
    p.exercisesIds.clear();
    for (const auto& x : kept) p.exercisesIds.push_back(x.id);
    edit.model = m.copyWith({.exEditor = p, .exercises = kept, .saveArea = false, .selectedArea = Rect{}});
    edit.storeProject = p;
  } else if (auto* e = dynamic_cast<const SaveSelectedArea*>(ev)) {
    auto owner = co_await s->deps.currentOwnerId();
    if (!owner) co_return std::nullopt;
    Rect chosen = e->area.value_or(m.selectedArea);
    if (e->area && *e->area == m.imageMeasures) chosen = m.fieldMeasures;
    else chosen = Rect{chosen.left, chosen.top + 30, chosen.right, chosen.bottom + 30};
    const Rect area = normalizedToField(chosen, m.fieldMeasures);
    if (!(area.width() > 0 && area.height() > 0)) co_return std::nullopt;
    Exercise x;
    collectInside(m.exEditor, AreaMapping{area, std::nullopt}, x, linesInsideArea(m.exEditor, area, true),
                  linesInsideArea(m.exEditor, area, false));
    for (const auto& ex : m.exercises)
      collectInside(ex, AreaMapping{area, ex.shape.pos}, x, linesInsideArea(ex, area, true),
                    linesInsideArea(ex, area, false));
    const Tsid playfieldId = co_await service->newId();
    const Tsid exerciseId = co_await service->newId();
    const Tsid projectId = co_await service->newId();
    x.id = exerciseId;
    x.name = e->name;
    x.shape = Shape::init(exerciseId, area);
    x.isStatic = true;
    x.ownerId = *owner;
    x.exEditorId = projectId;
    x.playfieldId = playfieldId;
    x.footBallFieldSizePos = m.fieldMeasures;
    edit.newProjects.push_back(
        co_await inNewProject(s, m, x, e->name, e->name, *owner, playfieldId, exerciseId, projectId));
    edit.model = m.copyWith({.saveArea = false, .selectedArea = Rect{}});
    // The open project does not change: without a word the user could not tell the copy was made.
    edit.storedMessage = s->texts()->staticExerciseSaved();
  } else if (auto* e = dynamic_cast<const CloneExercise*>(ev)) {
    auto owner = co_await s->deps.currentOwnerId();
    if (!owner) co_return std::nullopt;
    const Tsid playfieldId = co_await service->newId();
    const Tsid cloneId = co_await service->newId();
    const Tsid projectId = co_await service->newId();
    const std::string prefix = lookupExercisesEditorLocalizations(core::Locale(e->portuguese ? "pt" : "en"))->from();
    edit.newProjects.push_back(co_await inNewProject(s, m, e->exercise, e->name, prefix + ": " + e->name, *owner,
                                                     playfieldId, cloneId, projectId));
    edit.emitBeforeStoring = false;
    edit.storedMessage = e->exercise.isStatic ? s->texts()->staticExerciseSaved()
                                              : s->texts()->animatedExerciseSaved();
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
    if (current && current->relations.hasKey(e->playerId)) {
      // The holder takes his ball along; with his ball already placed in this frame he does not run off without it.
      result = moveBallInFrame(*moved, *current->relations.valueOf(e->playerId), field, true, e->path, e->position,
                               Rect{}, nextFrame);
      if (!result) co_return std::nullopt;
    } else {
      result = changePlayerToReady(*moved, e->playerId, nextFrame);
    }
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
      // The project stops listing it, as when it is deleted from its bar: an id with nothing stored behind it would
      // be looked for at every opening.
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
        if (x.shape.id == *m.selectedObject) {
          target = x.id;
          break;
        }
      if (!target) co_return std::nullopt;
      auto found = takeExercise(s, m.exercises, *target);
      Exercise coloured = updateShapeColor(found->first, e->color);
      found->second.push_back(coloured);
      edit.model = m.copyWith({.exercises = found->second});
      // Stored in the background: the colour stays on screen whatever the store answers.
      storeColour(s, coloured);
    }
  } else {
    co_return std::nullopt;
  }
  co_return edit;
}

bool sameExercises(const std::vector<Exercise>& a, const std::vector<Exercise>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& x : a) {
    auto it = std::find_if(b.begin(), b.end(), [&](const Exercise& y) { return y.id == x.id; });
    if (it == b.end() || !(*it == x)) return false;
  }
  return true;
}

// Read again in the middle of a step (the echo of the step's own saves), the players who already moved in it stay
// ready: the stored form tells readiness by the first frame alone, and a step after the first would never close.
void keepRecordingStep(Exercise& x) {
  if (x.isStatic || x.numFrames < 2) return;
  const Frame* step = x.frame(x.numFrames);
  if (!step) return;
  for (auto& p : x.players) {
    const Entity* e = step->entity(p.id);
    p.isReady = e && e->kind == Entity::player && e->isReady;
  }
}

// What is shown follows what is stored; the view's own place in each exercise (frame, edition mode) stays. A read
// that matches the screen is the echo of this container's own saves and changes nothing.
Future<void> onReload(SharedPtr s, ExEditorBlocModel m, Emit emit) {
  s->reloadQueued = false;
  if (s->unsavedEdits) {
    s->logger.warning("Changes made elsewhere not shown: this screen holds edits that could not be saved");
    co_return;
  }
  std::optional<ExEditor> editor;
  std::vector<Exercise> read;
  try {
    editor = co_await s->deps.service->readExEditor(m.exEditor.id, true);
    if (editor) read = co_await exercisesOf(s, *editor, true, m.fieldMeasures);
  } catch (const std::exception& e) {
    s->logger.severe("The open project could not be read again: " + m.exEditor.id.toDecimal(), e.what());
    co_return;
  }
  if (!editor) {
    s->logger.info("The open project was deleted elsewhere: " + m.exEditor.id.toDecimal());
    emit(ProjectDeleted{m.exEditor.id});
    emit(s->initial());
    co_return;
  }
  std::vector<Exercise> shown;
  for (const auto& old : m.exercises) {
    auto it = std::find_if(read.begin(), read.end(), [&](const Exercise& x) { return x.id == old.id; });
    if (it == read.end()) continue;
    Exercise x = *it;
    x.currentFrame = std::clamp(old.currentFrame, 1, std::max(1, x.numFrames));
    x.editionMode = old.editionMode;
    keepRecordingStep(x);
    x.footBallFieldSizePos = old.footBallFieldSizePos;
    shown.push_back(std::move(x));
  }
  for (const auto& x : read)
    if (std::none_of(m.exercises.begin(), m.exercises.end(), [&](const Exercise& y) { return y.id == x.id; }))
      shown.push_back(x);
  if (*editor == m.exEditor && sameExercises(shown, m.exercises)) co_return;
  emit(ExEditorLoaded{m.copyWith({.exEditor = *editor, .exercises = shown}), std::nullopt});
}

Future<void> onModelEvent(SharedPtr s, std::shared_ptr<const ExEditorModelEvent> event, Emit emit) {
  auto m = loadedModel(s);
  if (!m) {
    s->reloadQueued = false;
    co_return;
  }
  if (dynamic_cast<const ReloadOpenProject*>(event.get())) {
    co_await onReload(s, *m, emit);
    co_return;
  }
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
    emit(ExEditorLoaded{*m, Message::error(s->texts()->theExerciseIsUsedElsewhere())});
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
  if (edit->emitBeforeStoring) emit(ExEditorLoaded{edit->model, std::nullopt});
  try {
    for (const auto& x : edit->storeExercises) co_await s->deps.service->createOrUpdateExercise(x);
    if (edit->storeProject) co_await s->deps.service->createOrUpdateExerciseEditor(*edit->storeProject);
    for (const auto& [project, exercise] : edit->newProjects) {
      co_await s->deps.service->createOrUpdateExerciseEditor(project);
      co_await s->deps.service->createOrUpdateExercise(exercise);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  s->unsavedEdits = !failure.empty();
  if (!failure.empty()) {
    s->logger.severe("Saving failed: " + failure);
    emit(ExEditorLoaded{edit->model, Message::error(s->text("The changes could not be saved: ",
                                                            "Não foi possível guardar as alterações: ") +
                                                    failure)});
    co_return;
  }
  if (edit->storedMessage) emit(ExEditorLoaded{edit->model, Message::success(*edit->storedMessage)});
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
  if (shared_->deps.broker) {
    using persistence::SchemaEntity;
    static int opened = 0;
    std::weak_ptr<Shared> weak = shared_;
    auto queueReload = [weak] {
      auto s = weak.lock();
      if (!s || !s->bloc || s->bloc->isClosed() || s->reloadQueued) return;
      if (!std::holds_alternative<ExEditorLoaded>(s->state())) return;
      s->reloadQueued = true;
      s->bloc->add<ReloadOpenProject>();
    };
    persistence::data_sources::SynchronizationEventListenerOptions options;
    options.moduleToListenTo = std::string(kExercisesModule);
    options.onDatabaseUpdateEvent = queueReload;
    shared_->listener = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        shared_->deps.broker, [queueReload](const persistence::TableUpdateEventData&) { queueReload(); },
        std::set<SchemaEntity>{SchemaEntity::exercisesEditorProjects, SchemaEntity::exercisesEditorPlayFields,
                               SchemaEntity::exercisesEditorExerciseContainers,
                               SchemaEntity::exercisesEditorContainerObjects, SchemaEntity::exercisesEditorAnimations,
                               SchemaEntity::exercisesEditorFrames, SchemaEntity::exercisesEditorFrameObjects,
                               SchemaEntity::exercisesEditorExercisesToProjects},
        std::string(kExercisesModule), "ex_editor_open_project_" + std::to_string(++opened), options);
  }
}

ExEditorBloc::~ExEditorBloc() {
  if (shared_->listener) shared_->listener->cancel();
  shared_->bloc = nullptr;
}

void ExEditorBloc::onClose() {
  if (shared_->listener) shared_->listener->cancel();
}

const std::shared_ptr<ExEditorServicePrivate>& ExEditorBloc::service() const { return shared_->deps.service; }

}  // namespace veltra::exercises_editor
