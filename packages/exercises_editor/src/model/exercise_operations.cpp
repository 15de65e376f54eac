#include <cmath>

#include "model/frame_helpers.h"

namespace veltra::exercises_editor {

using namespace detail;

namespace {

// An exercise's objects are placed in units of its own area: the pixels of a small area are a larger part of it
// than of the pitch. An area with no size falls back to the pitch's.
Size areaPixels(const Exercise& e, Size pitch) {
  const Size area{e.shape.pos.width() * pitch.width, e.shape.pos.height() * pitch.height};
  return area.width > 0 && area.height > 0 ? area : pitch;
}

}  // namespace

Offset holdingOffset(Size pitch, std::optional<double> angle) {
  Offset h{0 / pitch.width, 8 / pitch.height};
  if (!angle || *angle == 0) return h;
  const double c = std::cos(*angle), s = std::sin(*angle);
  return {h.dx * c - h.dy * s, h.dx * s + h.dy * c};
}

// ---- placement ----------------------------------------------------------------------------------------------

Exercise addPlayer(const Exercise& e, const Player& player) {
  Exercise out = e;
  out.players.push_back(player);
  if (!e.isStatic) {
    Entity entity = player.createEntity();
    for (int n : {1, 2})
      if (auto it = out.mapping.find(n); it != out.mapping.end()) it->second.entities.push_back(entity);
  }
  return out;
}

Exercise addBall(const Exercise& e, const Ball& ball, Size pitch) {
  Exercise out = e;
  const Size size = areaPixels(e, pitch);
  const Offset b = toPixels(ball.pos, size);
  std::vector<const Player*> nearby;
  for (const auto& p : e.players)
    if (distance(toPixels(p.pos, size), b) < kPickUpRadius) nearby.push_back(&p);
  const Player* free = nullptr;
  for (const auto* p : nearby)
    if (!p->ballId) {
      free = p;
      break;
    }
  if (!e.isStatic && !free) return e;
  if (!free) {
    out.balls.push_back(ball);
    return out;
  }
  Player holder = *free;
  holder.ballId = ball.id;
  Ball held = ball;
  held.pos = free->pos + holdingOffset(size);
  held.playerHolding = free->id;
  if (!e.isStatic) {
    Entity entity = held.createEntity();
    if (auto it = out.mapping.find(1); it != out.mapping.end()) {
      std::erase_if(it->second.entities, [&](const Entity& x) { return x.id == ball.id; });
      it->second.entities.push_back(entity);
      it->second.relations.add(free->id, ball.id);
    }
    if (auto it = out.mapping.find(2); it != out.mapping.end()) {
      std::erase_if(it->second.entities, [&](const Entity& x) { return x.id == ball.id; });
      it->second.entities.push_back(entity);
    }
  }
  std::erase_if(out.players, [&](const Player& p) { return p.id == holder.id; });
  out.players.push_back(holder);
  out.balls.push_back(held);
  return out;
}

Exercise addCone(const Exercise& e, const Cone& cone) {
  Exercise out = e;
  out.cones.push_back(cone);
  return out;
}

Exercise addGoal(const Exercise& e, const Goal& goal) {
  Exercise out = e;
  out.goals.push_back(goal);
  return out;
}

Exercise addTextField(const Exercise& e, const ExText& text) {
  Exercise out = e;
  out.textList.set(text.id, text);
  return out;
}

Exercise updateFieldSize(const Exercise& e, Rect fieldMeasures) {
  Exercise out = e;
  out.footBallFieldSizePos = fieldMeasures;
  return out;
}

Exercise addObject(const Exercise& e, std::uint32_t coneColor, Size pitch, bool horizontal, const FieldObject& object,
                   std::uint32_t playerColor, bool vertical) {
  return std::visit(
      [&](auto o) -> Exercise {
        using T = decltype(o);
        if constexpr (std::is_same_v<T, Player>) {
          o.colorHex = playerColor;
          o.exerciseId = e.id;
          return addPlayer(e, o);
        } else if constexpr (std::is_same_v<T, Goal>) {
          o.exerciseId = e.id;
          return addGoal(e, o);
        } else if constexpr (std::is_same_v<T, ExText>) {
          o.shapeId = e.id;
          return addTextField(e, o);
        } else if constexpr (std::is_same_v<T, Cone>) {
          o.colorHex = coneColor;
          o.exerciseId = e.id;
          return addCone(e, o);
        } else if constexpr (std::is_same_v<T, Ball>) {
          o.exerciseId = e.id;
          return addBall(e, o, pitch);
        } else {
          if (o.lineObjectType == LineObjectType::cone) o.colorHex = coneColor;
          Exercise out = e;
          if (vertical) out.verticalLines.set(o.id, o);
          else if (horizontal) out.horizontalLines.set(o.id, o);
          return out;
        }
      },
      object);
}

std::optional<Tsid> checkIfInside(const Exercise& e, Offset p) {
  const Rect& r = e.shape.pos;
  if (r.left < p.dx && p.dx < r.right && r.top < p.dy && p.dy < r.bottom) return e.id;
  return std::nullopt;
}

Exercise changeObjectPosition(const Exercise& e, Size size, bool horizontal, const FieldObject& object,
                              bool vertical) {
  return std::visit(
      [&](const auto& o) -> Exercise {
        using T = std::decay_t<decltype(o)>;
        Exercise out = e;
        if constexpr (std::is_same_v<T, Player>) {
          if (!inUnitRange(o.pos)) return e;
          const Player* stored = e.player(o.id);
          std::erase_if(out.players, [&](const Player& p) { return p.id == o.id; });
          out.players.push_back(o);
          if (stored && stored->ballId) {
            Offset at = o.pos + holdingOffset(areaPixels(e, size));
            for (auto it = out.balls.begin(); it != out.balls.end(); ++it)
              if (it->id == *stored->ballId) {
                Ball b = *it;
                b.pos = at;
                out.balls.erase(it);
                out.balls.push_back(b);
                break;
              }
          }
        } else if constexpr (std::is_same_v<T, Goal> || std::is_same_v<T, Cone>) {
          if (!inUnitRange(o.pos)) return e;
          auto& list = [&]() -> std::vector<T>& {
            if constexpr (std::is_same_v<T, Goal>) return out.goals;
            else return out.cones;
          }();
          if (T* x = findById(list, o.id)) *x = o;
        } else if constexpr (std::is_same_v<T, ExText>) {
          if (!inUnitRange(o.pos())) return e;
          out.textList.set(o.id, o);
        } else if constexpr (std::is_same_v<T, Ball>) {
          const Ball* stored = e.ball(o.id);
          if (!stored || !inUnitRange(o.pos)) return e;
          Ball moved = *stored;
          moved.pos = o.pos;
          if (o.playerHolding)
            if (Player* holder = findById(out.players, *o.playerHolding)) {
              holder->ballId.reset();
              moved.playerHolding.reset();
            }
          std::erase_if(out.balls, [&](const Ball& b) { return b.id == o.id; });
          const Size s = areaPixels(e, size);
          const Offset b = toPixels(o.pos, s);
          for (auto& q : out.players)
            if (distance(toPixels(q.pos, s), b) < kPickUpRadius && !q.ballId) {
              moved.playerHolding = q.id;
              moved.pos = q.pos + holdingOffset(s);
              q.ballId = o.id;
              break;
            }
          out.balls.push_back(moved);
        } else {
          if (vertical) out.verticalLines.set(o.id, o);
          else if (horizontal) out.horizontalLines.set(o.id, o);
        }
        return out;
      },
      object);
}

Exercise changePosition(const Exercise& e, Offset topLeft) {
  Exercise out = e;
  out.shape.lastpos = e.shape.pos;
  out.shape.pos = Rect::fromLTWH(topLeft.dx, topLeft.dy, e.shape.pos.width(), e.shape.pos.height());
  return out;
}

Exercise changeTextContainerSize(const Exercise& e, Size size, Rect rect, Tsid textId) {
  const ExText* t = e.textList.find(textId);
  if (!t) throw ExercisesEditorError("No text " + textId.toDecimal() + " in the exercise");
  Exercise out = e;
  ExText changed = *t;
  // rect is in pixels of the exercise's area; texts keep their corner normalised to that area, like objects.
  const Rect& r = e.shape.pos;
  const double left = rect.left / (size.width * r.width());
  const double top = rect.top / (size.height * r.height());
  changed.position = Rect{left, top, left + rect.width(), top + rect.height()};
  out.textList.set(textId, changed);
  return out;
}

Exercise updateShapeColor(const Exercise& e, std::uint32_t argb) {
  Exercise out = e;
  out.shape.backgroundColorHex = argb;
  return out;
}

Exercise toggleEditionMode(const Exercise& e) {
  Exercise out = e;
  out.editionMode = !e.editionMode;
  return out;
}

bool tappedResizeBall(Offset pointer, Rect rect, Offset o1, Offset o2) {
  const Offset p = pointer - Offset{90, 60} - o1 - o2;
  const double midY = (rect.top + rect.bottom) / 2, midX = (rect.left + rect.right) / 2;
  const Offset handles[] = {{rect.right, midY}, {rect.left, midY}, {midX, rect.top}, {midX, rect.bottom}};
  for (const auto& h : handles)
    if (std::abs(p.dx - h.dx) < 5 && std::abs(p.dy - h.dy) < 5) return true;
  return false;
}

// ---- recording ----------------------------------------------------------------------------------------------

namespace {

void updateFrameEntities(FrameMap& frames, int c, Tsid id, const Path& path, Offset end, int kind,
                         std::optional<bool> isShot) {
  Frame& start = frameAt(frames, c);
  Entity* written = entityIn(start, id, kind);
  if (!written) throw ExercisesEditorError("Object " + id.toDecimal() + " is not in frame " + std::to_string(c));
  written->offsets = path;
  written->isReady = true;
  const std::optional<double> angle = written->angle;
  auto next = frames.find(c + 1);
  if (next == frames.end()) return;
  auto& list = next->second.entities;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->id == id && it->kind == kind) {
      Entity moved = *it;
      list.erase(it);
      moved.position = end;
      if (angle) moved.angle = angle;
      if (isShot) moved.isShot = isShot;
      list.push_back(moved);
      return;
    }
}

}  // namespace

std::optional<Exercise> movePlayerInFrame(const Exercise& e, const Path& path, Tsid playerId, Offset end) {
  const Frame* f = e.frame(e.currentFrame);
  if (!f) return std::nullopt;
  const Entity* entity = f->entity(playerId);
  if (!entity || entity->isReady) return std::nullopt;
  Exercise out = e;
  updateFrameEntities(out.mapping, e.currentFrame, playerId, path, end, Entity::player, std::nullopt);
  return out;
}

std::optional<Exercise> updateExercise(const Exercise& e, std::vector<Player> players, Tsid nextFrameId) {
  for (const auto& p : players)
    if (!p.isReady) return std::nullopt;
  Exercise out = e;
  const int n = e.currentFrame;
  // What nobody moved in this step (a loose ball) stands in the next frame where it stood, not at the placeholder's
  // corner of the area.
  if (const Frame* start = e.frame(n))
    if (auto next = out.mapping.find(n + 1); next != out.mapping.end())
      for (const auto& x : start->entities)
        if (!x.isReady && x.offsets.empty())
          if (Entity* after = entityIn(next->second, x.id, x.kind)) {
            after->position = x.position;
            if (x.angle) after->angle = x.angle;
          }
  for (int k : {n, n + 1})
    if (auto it = out.mapping.find(k); it != out.mapping.end())
      for (auto& x : it->second.entities) x.isReady = false;
  Frame added;
  added.id = nextFrameId;
  if (const Frame* start = out.frame(n))
    for (const auto& x : start->entities) {
      Entity p;
      p.id = x.id;
      p.kind = x.kind;
      p.angle = x.angle;
      added.entities.push_back(p);
    }
  out.mapping[n + 2] = std::move(added);
  for (auto& p : players) p.isReady = false;
  out.players = std::move(players);
  out.currentFrame = n + 1;
  out.numFrames = e.numFrames + 1;
  return out;
}

Exercise changePlayerToReady(const Exercise& e, Tsid playerId, Tsid nextFrameId) {
  Exercise out = e;
  if (Player* p = findById(out.players, playerId)) p->isReady = true;
  if (auto next = updateExercise(out, out.players, nextFrameId)) return *next;
  return out;
}

std::optional<Exercise> moveBallInFrame(const Exercise& e, Tsid ballId, Size size, bool withPlayer, const Path& path,
                                        Offset end, Rect exit, Tsid nextFrameId) {
  const int c = e.currentFrame;
  const Frame* start = e.frame(c);
  if (!start) return std::nullopt;
  const Entity* ballEntity = start->entity(ballId);
  if (!ballEntity || ballEntity->isReady) return std::nullopt;

  bool shot = false;
  auto hasGoalLine = [](const LineMap& lines) {
    for (const auto& [id, l] : lines)
      if (l.lineObjectType == LineObjectType::goal) return true;
    return false;
  };
  if (exit.left == 1 || exit.right == 1) shot = hasGoalLine(e.horizontalLines);
  else if (exit.top == 1 || exit.bottom == 1) shot = hasGoalLine(e.verticalLines);

  const std::optional<Tsid> holder = start->relations.partnerOf(ballId);
  std::optional<double> holderAngle;
  if (holder)
    for (const auto& x : start->entities)
      if (x.id == *holder && x.kind == Entity::player) {
        holderAngle = x.angle;
        break;
      }
  const Size area = areaPixels(e, size);
  const Offset hr = holdingOffset(area, holderAngle);

  Exercise out = e;
  updateFrameEntities(out.mapping, c, ballId, path, end + hr, Entity::ball, shot);
  Frame& from = frameAt(out.mapping, c);
  auto nextIt = out.mapping.find(c + 1);
  Frame* to = nextIt == out.mapping.end() ? nullptr : &nextIt->second;

  auto readyPlayer = [&](Tsid id) {
    if (Player* p = findById(out.players, id)) p->isReady = true;
  };
  if (withPlayer) {
    if (holder && to) to->relations.add(*holder, ballId);
    if (holder) readyPlayer(*holder);
  } else {
    const Entity* holderStart = holder ? entityIn(from, *holder, Entity::player) : nullptr;
    const Entity* receiver = nullptr;
    for (const auto& x : from.entities)
      if (x.kind == Entity::player && distance(x.position, end) < 0.1 && !from.relations.hasKey(x.id)) {
        receiver = &x;
        break;
      }
    if (!receiver && to)
      for (const auto& x : to->entities)
        if (x.kind == Entity::player && distance(x.position, end) < 0.1 && !to->relations.hasKey(x.id)) {
          receiver = &x;
          break;
        }
    if (receiver) {
      const Entity r = *receiver;
      if (to)
        if (Entity* b = entityIn(*to, ballId, Entity::ball)) b->position = r.position + holdingOffset(area, r.angle);
      if (Entity* x = entityIn(from, r.id, Entity::player)) x->isReady = true;
      if (holder)
        if (Entity* x = entityIn(from, *holder, Entity::player)) x->isReady = true;
      if (to && holder && holderStart)
        if (Entity* x = entityIn(*to, *holder, Entity::player)) {
          x->position = holderStart->position;
          x->angle = holderStart->angle;
        }
      if (holder) readyPlayer(*holder);
      readyPlayer(r.id);
      if (to) {
        if (Entity* x = entityIn(*to, r.id, Entity::player)) {
          x->position = r.position;
          x->angle = r.angle;
        }
        to->relations.removeValue(ballId);
        to->relations.add(r.id, ballId);
      }
    } else {
      if (holder)
        if (Entity* x = entityIn(from, *holder, Entity::player)) x->isReady = true;
      if (to && holder && holderStart)
        if (Entity* x = entityIn(*to, *holder, Entity::player)) {
          x->position = holderStart->position;
          x->angle = holderStart->angle;
        }
      if (to)
        if (Entity* b = entityIn(*to, ballId, Entity::ball)) b->position = b->position - hr;
      if (holder) readyPlayer(*holder);
    }
  }
  if (auto next = updateExercise(out, out.players, nextFrameId)) return *next;
  return out;
}

std::optional<Exercise> rotatePlayerInFrame(const Exercise& e, Tsid playerId, double angle) {
  const Frame* f = e.frame(e.currentFrame);
  if (!f || !f->entity(playerId)) return std::nullopt;
  Exercise out = e;
  entityIn(frameAt(out.mapping, e.currentFrame), playerId)->angle = angle;
  if (Player* p = findById(out.players, playerId)) p->angle = angle;
  for (int k = e.currentFrame + 1; k <= e.numFrames; ++k) {
    auto it = out.mapping.find(k);
    if (it == out.mapping.end()) continue;
    if (Entity* x = entityIn(it->second, playerId); x && (!x->angle || *x->angle == 0)) x->angle = angle;
  }
  return out;
}

Offset calculate(const Path& points, double x) {
  if (points.empty()) return {};
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) total += distance(points[i - 1], points[i]);
  double want = std::clamp(x * total, 0.0, total);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double d = distance(points[i - 1], points[i]);
    if (want <= d && d > 0) {
      const double f = want / d;
      return {points[i - 1].dx + (points[i].dx - points[i - 1].dx) * f,
              points[i - 1].dy + (points[i].dy - points[i - 1].dy) * f};
    }
    want -= d;
  }
  return points.back();
}

Offset calculate(const Entity& entity, double t, Size size) {
  Path points;
  for (const auto& p : entity.offsets) points.push_back(toPixels(p, size));
  if (points.empty()) return {};
  if (t >= 1) return points.back();
  return calculate(points, t);
}

bool allReady(const std::vector<Entity>& entities) {
  return std::all_of(entities.begin(), entities.end(), [](const Entity& e) { return e.isReady; });
}

bool allZero(const std::vector<Entity>& entities) {
  return std::all_of(entities.begin(), entities.end(), [](const Entity& e) { return e.position == Offset{0, 0}; });
}

}  // namespace veltra::exercises_editor
