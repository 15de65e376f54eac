#include "converters/converters.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::exercises_editor {
namespace {

using db::ObjectType;

std::uint32_t argbOr(const std::optional<db::Color>& c, std::uint32_t fallback) {
  return c ? c->toArgb() : fallback;
}
std::optional<std::uint32_t> argbOf(const std::optional<db::Color>& c) {
  if (!c) return std::nullopt;
  return c->toArgb();
}
std::optional<db::Color> colorOf(std::optional<std::uint32_t> argb) {
  if (!argb) return std::nullopt;
  return db::Color::fromArgb(*argb);
}

const db::ObjectMetadata& metadataOf(const db::ContainerObject& o) {
  static const db::ObjectMetadata empty;
  return o.metadata ? *o.metadata : empty;
}

LinePosition linePositionOf(std::optional<db::LinePosition> p) {
  if (p == db::LinePosition::middle) return LinePosition::middle;
  if (p == db::LinePosition::end) return LinePosition::end;
  return LinePosition::start;
}

db::LinePosition storedLinePosition(LinePosition p) {
  switch (p) {
    case LinePosition::middle:
      return db::LinePosition::middle;
    case LinePosition::end:
      return db::LinePosition::end;
    default:
      return db::LinePosition::start;
  }
}

platform::logging::Logger& logger() {
  static platform::logging::Logger l("Exercises Manager Repository");
  return l;
}

}  // namespace

std::optional<Player> playerFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                       std::optional<Tsid> exerciseId) {
  if (o.type != ObjectType::player) return std::nullopt;
  const auto& m = metadataOf(o);
  Player p;
  p.id = o.id;
  p.pos = o.pos;
  p.colorHex = argbOr(m.color, kStoredDefaultColor);
  p.offsets = m.offsets.value_or(Path{});
  p.ballId = m.ballId;
  p.angle = m.angle.value_or(0);
  p.shapeId = shapeId;
  p.exerciseId = exerciseId;
  return p;
}

std::optional<Ball> ballFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId) {
  if (o.type != ObjectType::ball) return std::nullopt;
  const auto& m = metadataOf(o);
  Ball b;
  b.id = o.id;
  b.pos = o.pos;
  b.playerHolding = m.playerHolding;
  b.offsets = m.offsets.value_or(Path{});
  b.shapeId = shapeId;
  b.exerciseId = exerciseId;
  return b;
}

std::optional<Cone> coneFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId) {
  if (o.type != ObjectType::cone) return std::nullopt;
  const auto& m = metadataOf(o);
  Cone c;
  c.id = o.id;
  c.pos = o.pos;
  c.colorHex = argbOr(m.color, kStoredDefaultColor);
  c.horRelativePos = m.relativePosH;
  c.vertRelativePos = m.relativePosV;
  c.shapeId = shapeId;
  c.exerciseId = exerciseId;
  return c;
}

std::optional<Goal> goalFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId,
                                   std::optional<Tsid> exerciseId) {
  if (o.type != ObjectType::goal) return std::nullopt;
  const auto& m = metadataOf(o);
  Goal g;
  g.id = o.id;
  g.pos = o.pos;
  g.goalType = static_cast<int>(m.goalType.value_or(1));
  g.angle = m.angle.value_or(0);
  g.shapeId = shapeId;
  g.exerciseId = exerciseId;
  return g;
}

std::optional<ExText> textFromObject(const db::ContainerObject& o, std::optional<Tsid> shapeId) {
  if (o.type != ObjectType::text) return std::nullopt;
  const auto& m = metadataOf(o);
  // A text stored without its size keeps its place, at the size of a new box.
  const Size size = m.textSize.value_or(Size{100, 30});
  ExText t;
  t.id = o.id;
  t.position = Rect{o.pos.dx, o.pos.dy, o.pos.dx + size.width, o.pos.dy + size.height};
  t.text = m.text.value_or("");
  t.shapeId = shapeId;
  return t;
}

std::optional<AxisObject> axisObjectFromObject(const db::ContainerObject& o) {
  if (o.type != ObjectType::vAxisObject && o.type != ObjectType::hAxisObject) return std::nullopt;
  const auto& m = metadataOf(o);
  AxisObject a;
  a.id = o.id;
  a.lineObjectType = m.objectType == ObjectType::cone   ? LineObjectType::cone
                     : m.objectType == ObjectType::goal ? LineObjectType::goal
                                                        : LineObjectType::none;
  a.startPoint = linePositionOf(m.startPoint);
  a.axisPositionInPercentage = m.linePositionInPercentage.value_or(0);
  a.numberOfObjects = m.numberOfObjects;
  a.colorHex = argbOf(m.color);
  return a;
}

ObjectsLists getObjectsLists(const std::vector<db::ContainerObject>& objects, const db::ExerciseContainer& container,
                             bool forProject) {
  const bool noName = !container.name.has_value();
  ObjectsLists out;
  for (const auto& o : objects) {
    const std::optional<Tsid> shapeId = noName ? std::optional<Tsid>(o.containerId) : std::nullopt;
    const std::optional<Tsid> exerciseId =
        (noName || forProject) ? std::nullopt : std::optional<Tsid>(o.containerId);
    switch (o.type) {
      case ObjectType::text:
        if (auto t = textFromObject(o, shapeId)) out.texts.set(t->id, *t);
        break;
      case ObjectType::goal:
        if (auto g = goalFromObject(o, shapeId, exerciseId)) out.goals.push_back(*g);
        break;
      case ObjectType::cone:
        if (auto c = coneFromObject(o, shapeId, exerciseId)) out.cones.push_back(*c);
        break;
      case ObjectType::player:
        if (auto p = playerFromObject(o, shapeId, exerciseId)) out.players.push_back(*p);
        break;
      case ObjectType::ball:
        if (auto b = ballFromObject(o, shapeId, exerciseId)) out.balls.push_back(*b);
        break;
      case ObjectType::vAxisObject:
        if (auto a = axisObjectFromObject(o)) out.verticalLines.set(a->id, *a);
        break;
      case ObjectType::hAxisObject:
        if (auto a = axisObjectFromObject(o)) out.horizontalLines.set(a->id, *a);
        break;
    }
  }
  return out;
}

Shape shapeFromRepresentation(const db::ContainerRepresentation& r, Tsid id) {
  Shape s;
  s.id = id;
  s.pos = r.pos;
  s.lastpos = r.lastpos;
  s.passes = r.passes;
  s.shots = r.shots;
  s.movementWithBall = r.movementWithBall;
  s.movementWithoutBall = r.movementWithoutBall;
  s.backgroundColorHex = argbOf(r.backgroundColor);
  return s;
}

Shape shapeFromContainer(const db::ExerciseContainer& container) {
  return shapeFromRepresentation(container.representation, container.id);
}

std::optional<std::pair<Entity, std::optional<Tsid>>> entityFromFrameObject(const db::FrameObject& f,
                                                                            const db::FrameObject* next,
                                                                            const db::ContainerObject& stored) {
  if (stored.type != ObjectType::player && stored.type != ObjectType::ball) return std::nullopt;
  Entity e;
  e.id = stored.id;
  e.kind = stored.type == ObjectType::player ? Entity::player : Entity::ball;
  e.position = f.pos;
  e.offsets = f.offsets;
  e.isShot = f.metadata ? f.metadata->isShot.value_or(false) : false;
  e.angle = f.metadata ? f.metadata->angle.value_or(0) : 0;
  e.isReady = next != nullptr && !(next->pos == Offset{0, 0});
  return std::make_pair(e, f.relationObjectId);
}

std::optional<FrameMap> mappingFromFrames(const std::optional<std::vector<db::Frame>>& frames,
                                          const std::optional<std::vector<db::FrameObject>>& frameObjects,
                                          const std::vector<db::ContainerObject>& objects) {
  if (!frames || !frameObjects) return std::nullopt;
  FrameMap mapping;
  if (frames->empty()) return mapping;
  const bool hasFirst = std::any_of(frames->begin(), frames->end(), [](const db::Frame& f) { return f.number == 1; });
  if (!hasFirst) throw ExercisesEditorError("The exercise's frames have no frame 1");
  auto objectsOf = [&](Tsid frameId) {
    std::vector<const db::FrameObject*> out;
    for (const auto& f : *frameObjects)
      if (f.frameId == frameId) out.push_back(&f);
    return out;
  };
  auto current = objectsOf(frames->front().id);
  for (std::size_t i = 0; i < frames->size(); ++i) {
    const auto& row = (*frames)[i];
    const auto next = i + 1 < frames->size() ? objectsOf((*frames)[i + 1].id) : std::vector<const db::FrameObject*>{};
    Frame frame;
    frame.id = row.id;
    for (const db::FrameObject* f : current) {
      const db::FrameObject* n = nullptr;
      for (const auto* candidate : next)
        if (candidate->objectId == f->objectId) {
          n = candidate;
          break;
        }
      const db::ContainerObject* stored = nullptr;
      for (const auto& o : objects)
        if (o.id == f->objectId) {
          stored = &o;
          break;
        }
      if (!stored) {
        logger().warning("Skipping the frame object of missing object " + f->objectId.toString() + " in frame " +
                         row.id.toString());
        continue;
      }
      auto converted = entityFromFrameObject(*f, n, *stored);
      if (!converted) continue;
      frame.entities.push_back(converted->first);
      if (const auto r = converted->second) {
        const auto& rel = frame.relations;
        if (rel.valueOf(f->objectId) == *r || rel.valueOf(*r) == f->objectId || rel.hasKey(*r) || rel.hasValue(*r))
          continue;
        // The pair may only be missing its other side when it points at an object not in this container.
        const bool known = std::any_of(objects.begin(), objects.end(), [&](const auto& o) { return o.id == *r; });
        if (known) frame.relations.add(f->objectId, *r);
      }
    }
    if (!frame.entities.empty() &&
        std::all_of(frame.entities.begin(), frame.entities.end(), [](const Entity& e) { return e.isReady; }))
      for (auto& e : frame.entities) e.isReady = false;
    mapping[static_cast<int>(row.number)] = std::move(frame);
    current = next;
  }
  return mapping;
}

Exercise exerciseFromContainer(const std::optional<db::Animation>& animation, const db::ExerciseContainer& container,
                               const std::vector<db::ContainerObject>& objects, Tsid exEditorId, bool forProject,
                               const std::optional<std::vector<db::FrameObject>>& frameObjects,
                               const std::optional<std::vector<db::Frame>>& frames, Tsid playfieldId) {
  ObjectsLists lists = getObjectsLists(objects, container, forProject);
  FrameMap mapping = mappingFromFrames(frames, frameObjects, objects).value_or(FrameMap{});
  if (!mapping.empty())
    if (auto first = mapping.find(1); first != mapping.end())
      for (const auto& e : first->second.entities) {
        if (e.kind != Entity::player || !e.isReady) continue;
        for (auto& p : lists.players)
          if (p.id == e.id) {
            p.isReady = true;
            break;
          }
      }
  Exercise x;
  x.id = container.id;
  x.shape = shapeFromContainer(container);
  // An animation without frames has no steps.
  x.numFrames = frames ? std::max<int>(0, static_cast<int>(frames->size()) - 1) : 1;
  x.currentFrame = 1;
  x.editionMode = false;
  x.name = container.name.value_or("");
  x.players = std::move(lists.players);
  x.balls = std::move(lists.balls);
  x.cones = std::move(lists.cones);
  x.goals = std::move(lists.goals);
  x.textList = std::move(lists.texts);
  x.verticalLines = std::move(lists.verticalLines);
  x.horizontalLines = std::move(lists.horizontalLines);
  x.isStatic = mapping.empty();
  x.mapping = std::move(mapping);
  if (!animation) {
    x.passes = x.shape.passes;
    x.shots = x.shape.shots;
    x.movementWithBall = x.shape.movementWithBall;
    x.movementWithoutBall = x.shape.movementWithoutBall;
  }
  if (animation) x.animationId = animation->id;
  x.exEditorId = exEditorId;
  x.playfieldId = playfieldId;
  x.ownerId = container.ownerId;
  return x;
}

ExEditor exEditorFromProject(ProjectParts p) {
  ExEditor e;
  e.id = p.project.id;
  e.name = p.project.name;
  e.ownerId = p.project.ownerId;
  e.playfieldId = p.playField.id;
  e.rootContainerId = p.rootContainerId;
  e.exercisesIds = std::move(p.exerciseIds);
  e.shapes = std::move(p.shapes);
  e.balls = std::move(p.balls);
  e.cones = std::move(p.cones);
  e.goals = std::move(p.goals);
  e.players = std::move(p.players);
  e.textList = std::move(p.texts);
  const Exercise& root = p.rootExercise;
  e.balls.insert(e.balls.end(), root.balls.begin(), root.balls.end());
  e.cones.insert(e.cones.end(), root.cones.begin(), root.cones.end());
  e.goals.insert(e.goals.end(), root.goals.begin(), root.goals.end());
  e.players.insert(e.players.end(), root.players.begin(), root.players.end());
  for (const auto& [id, t] : root.textList) e.textList.set(id, t);
  e.verticalLines = root.verticalLines;
  e.horizontalLines = root.horizontalLines;
  // The colours chosen for the project's new players and cones are kept with its root container: set back to the
  // defaults at every reading, the choice would be lost on each opening.
  e.playerColorHex = p.playerColorHex.value_or(kProjectPlayerColor);
  e.coneColorHex = p.coneColorHex.value_or(kProjectConeColor);
  return e;
}

db::ContainerRepresentation shapeToRepresentation(const Shape& shape, const Exercise* exercise) {
  db::ContainerRepresentation r;
  r.pos = shape.pos;
  r.lastpos = shape.lastpos;
  r.passes = exercise ? exercise->passes : shape.passes;
  r.shots = exercise ? exercise->shots : shape.shots;
  r.movementWithBall = exercise ? exercise->movementWithBall : shape.movementWithBall;
  r.movementWithoutBall = exercise ? exercise->movementWithoutBall : shape.movementWithoutBall;
  r.backgroundColor = colorOf(shape.backgroundColorHex);
  return r;
}

db::ExerciseContainer shapeToContainer(const Shape& shape, Tsid ownerId) {
  db::ExerciseContainer c;
  c.id = shape.id;
  c.representation = shapeToRepresentation(shape);
  c.type = db::ExerciseType::exercise;
  c.ownerId = ownerId;
  return c;
}

db::ExerciseContainer exerciseToContainer(const Exercise& exercise, Tsid ownerId, bool isRoot) {
  db::ExerciseContainer c;
  c.id = exercise.id;
  c.name = exercise.name;
  c.representation = shapeToRepresentation(exercise.shape, exercise.isStatic ? &exercise : nullptr);
  c.type = isRoot ? db::ExerciseType::root : db::ExerciseType::exercise;
  c.ownerId = ownerId;
  return c;
}

db::ExerciseContainer rootContainerOf(const ExEditor& editor, Tsid ownerId) {
  db::ExerciseContainer c;
  c.id = editor.rootContainerId;
  c.name = editor.name + " - exercise";
  c.type = db::ExerciseType::root;
  c.ownerId = ownerId;
  c.representation.playerColor = db::Color::fromArgb(editor.playerColorHex);
  c.representation.coneColor = db::Color::fromArgb(editor.coneColorHex);
  return c;
}

std::optional<db::ContainerObject> objectToContainerObject(const FieldObject& object, Tsid containerId,
                                                           std::optional<bool> vertical) {
  db::ContainerObject row;
  row.id = idOf(object);
  row.containerId = containerId;
  db::ObjectMetadata m;
  bool ok = true;
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Player>) {
          row.pos = o.pos;
          row.type = ObjectType::player;
          m.color = db::Color::fromArgb(o.colorHex);
          m.angle = o.angle;
          m.offsets = o.offsets;
          m.ballId = o.ballId;
        } else if constexpr (std::is_same_v<T, Goal>) {
          row.pos = o.pos;
          row.type = ObjectType::goal;
          m.angle = o.angle;
          m.goalType = o.goalType;
        } else if constexpr (std::is_same_v<T, ExText>) {
          row.pos = o.pos();
          row.type = ObjectType::text;
          m.text = o.text;
          m.textSize = Size{o.position.width(), o.position.height()};
        } else if constexpr (std::is_same_v<T, Cone>) {
          row.pos = o.pos;
          row.type = ObjectType::cone;
          m.color = db::Color::fromArgb(o.colorHex);
          m.relativePosH = o.horRelativePos;
          m.relativePosV = o.vertRelativePos;
        } else if constexpr (std::is_same_v<T, Ball>) {
          row.pos = o.pos;
          row.type = ObjectType::ball;
          m.playerHolding = o.playerHolding;
          m.offsets = o.offsets;
        } else if constexpr (std::is_same_v<T, AxisObject>) {
          if (!vertical) {
            ok = false;
            return;
          }
          row.pos = Offset{0, 0};
          row.type = *vertical ? ObjectType::vAxisObject : ObjectType::hAxisObject;
          m.color = colorOf(o.colorHex);
          m.linePositionInPercentage = o.axisPositionInPercentage;
          m.numberOfObjects = o.numberOfObjects;
          m.startPoint = storedLinePosition(o.startPoint);
          if (o.lineObjectType == LineObjectType::cone) m.objectType = ObjectType::cone;
          else if (o.lineObjectType == LineObjectType::goal) m.objectType = ObjectType::goal;
        }
      },
      object);
  if (!ok) return std::nullopt;
  row.metadata = m;
  return row;
}

std::vector<db::FrameObject> entityToFrameObject(const FrameMap& mapping, Tsid objectId) {
  if (!mapping.contains(1)) return {};
  std::vector<db::FrameObject> out;
  for (const auto& [number, frame] : mapping) {
    const Entity* e = frame.entity(objectId);
    if (!e) return {};
    db::FrameObject f;
    f.objectId = e->id;
    f.frameId = frame.id;
    f.pos = e->position;
    f.offsets = e->offsets;
    f.metadata = db::FrameObjectMetadata{e->isShot, e->angle};
    f.relationObjectId = frame.relations.partnerOf(objectId);
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<Tsid> shapeIdOf(const FieldObject& object) {
  return std::visit(
      [](const auto& o) -> std::optional<Tsid> {
        if constexpr (requires { o.shapeId; }) return o.shapeId;
        else return std::nullopt;
      },
      object);
}

ObjectsByShape objectsByShape(const std::vector<FieldObject>& objects) {
  ObjectsByShape out;
  for (const auto& o : objects) {
    const auto shape = shapeIdOf(o);
    if (!shape) {
      out.free.push_back(o);
      continue;
    }
    if (auto* list = out.byShape.find(*shape)) list->push_back(o);
    else out.byShape.set(*shape, {o});
  }
  return out;
}

db::Project exEditorToProject(const ExEditor& editor, Tsid ownerId) {
  db::Project p;
  p.id = editor.id;
  p.name = editor.name;
  p.ownerId = ownerId;
  return p;
}

}  // namespace veltra::exercises_editor
