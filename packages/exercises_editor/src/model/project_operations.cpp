#include <algorithm>
#include <cmath>

#include "model/frame_helpers.h"

namespace veltra::exercises_editor {

using namespace detail;

namespace {

bool near(Offset a, Offset b, Size s) {
  const Offset pa = toPixels(a, s), pb = toPixels(b, s);
  return std::hypot(pa.dx - pb.dx, pa.dy - pb.dy) < kPickUpRadius;
}

Future<void> must(Future<bool> step, std::string what) {
  const bool ok = co_await step;
  if (!ok) throw ExercisesEditorError("Could not " + what);
}

}  // namespace

Wrapped<Tsid> checkIfInsideShape(const ExEditor& p, Offset point) {
  for (const auto& s : p.shapes) {
    const Rect& r = s.pos;
    if (point.dx > r.left && point.dx < r.right && point.dy > r.top && point.dy < r.bottom) return Wrapped<Tsid>(s.id);
  }
  return Wrapped<Tsid>();
}

ExEditor addObject(const ExEditor& p, const FieldObject& object, Rect fieldMeasures, std::uint32_t coneColor,
                   std::uint32_t playerColor, bool vertical, bool horizontal) {
  const Size size = sizeOf(fieldMeasures);
  ExEditor out = p;
  std::visit(
      [&](auto o) {
        using T = decltype(o);
        if constexpr (std::is_same_v<T, Player>) {
          o.colorHex = playerColor;
          o.shapeId = checkIfInsideShape(p, o.pos).value;
          out.players.push_back(o);
        } else if constexpr (std::is_same_v<T, Goal>) {
          o.shapeId = checkIfInsideShape(p, o.pos).value;
          out.goals.push_back(o);
        } else if constexpr (std::is_same_v<T, ExText>) {
          o.shapeId = checkIfInsideShape(p, o.pos()).value;
          out.textList.set(o.id, o);
        } else if constexpr (std::is_same_v<T, Cone>) {
          o.colorHex = coneColor;
          o.shapeId = checkIfInsideShape(p, o.pos).value;
          out.cones.push_back(o);
        } else if constexpr (std::is_same_v<T, Ball>) {
          o.shapeId = checkIfInsideShape(p, o.pos).value;
          for (auto& player : out.players)
            if (near(player.pos, o.pos, size) && !player.ballId) {
              player.ballId = o.id;
              o.pos = player.pos + holdingOffset(size);
              o.playerHolding = player.id;
              break;
            }
          out.balls.push_back(o);
        } else {
          if (o.lineObjectType == LineObjectType::cone) o.colorHex = coneColor;
          if (vertical) {
            o.axisPositionInPercentage /= size.width;
            out.verticalLines.set(o.id, o);
          } else if (horizontal) {
            o.axisPositionInPercentage /= size.height;
            out.horizontalLines.set(o.id, o);
          }
        }
      },
      object);
  return out;
}

ExEditor changeObject(const ExEditor& p, const FieldObject& object, Rect fieldMeasures, bool vertical,
                      bool horizontal) {
  const Size size = sizeOf(fieldMeasures);
  ExEditor out = p;
  auto replace = [](auto& list, const auto& o) {
    for (auto& x : list)
      if (x.id == o.id) {
        x = o;
        return;
      }
    throw ExercisesEditorError("No object " + o.id.toDecimal() + " in the project");
  };
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Player>) replace(out.players, o);
        else if constexpr (std::is_same_v<T, Goal>) replace(out.goals, o);
        else if constexpr (std::is_same_v<T, Cone>) replace(out.cones, o);
        else if constexpr (std::is_same_v<T, ExText>) {
          // A text gone meanwhile is not brought back by a late change.
          if (!out.textList.find(o.id)) throw ExercisesEditorError("No text " + o.id.toDecimal() + " in the project");
          out.textList.set(o.id, o);
        }
        else if constexpr (std::is_same_v<T, AxisObject>) {
          if (vertical) out.verticalLines.set(o.id, o);
          else if (horizontal) out.horizontalLines.set(o.id, o);
        } else {
          Ball* old = nullptr;
          for (auto& b : out.balls)
            if (b.id == o.id) {
              old = &b;
              break;
            }
          if (!old) throw ExercisesEditorError("No ball " + o.id.toDecimal() + " in the project");
          const Offset oldPos = old->pos;
          Ball ball = o;
          if (!(ball.pos == oldPos)) {
            Player* candidate = nullptr;
            for (auto& q : out.players)
              if (q.shapeId == ball.shapeId && q.exerciseId == ball.exerciseId && near(q.pos, ball.pos, size)) {
                candidate = &q;
                break;
              }
            if (!ball.playerHolding) {
              if (candidate && !candidate->ballId) {
                candidate->ballId = ball.id;
                ball.playerHolding = candidate->id;
                ball.pos = candidate->pos + holdingOffset(size);
              }
            } else {
              Player* holder = nullptr;
              for (auto& q : out.players)
                if (q.id == *ball.playerHolding) {
                  holder = &q;
                  break;
                }
              if (!holder)
                throw ExercisesEditorError("No player " + ball.playerHolding->toDecimal() + " holds the ball");
              if (!candidate || (candidate->ballId && *candidate->ballId != ball.id)) {
                ball.playerHolding.reset();
                holder->ballId.reset();
              } else {
                if (holder != candidate) holder->ballId.reset();
                ball.playerHolding = candidate->id;
                candidate->ballId = ball.id;
                ball.pos = candidate->pos + holdingOffset(size);
              }
            }
          }
          *old = ball;
        }
      },
      object);
  return out;
}

namespace {
Future<ExEditor> deleteSteps(ExEditor p, FieldObject object, std::shared_ptr<ExerciseStorage> storage, bool vertical,
                             bool horizontal) {
  const Tsid id = idOf(object);
  if (std::holds_alternative<Player>(object)) {
    std::optional<Tsid> ball;
    for (const auto& q : p.players)
      if (q.id == id) ball = q.ballId;
    std::erase_if(p.players, [&](const Player& q) { return q.id == id; });
    if (ball) {
      std::erase_if(p.balls, [&](const Ball& b) { return b.id == *ball; });
      co_await must(storage->deleteObject(*ball), "delete the held ball");
    }
    co_await must(storage->deleteObject(id), "delete the player");
  } else if (std::holds_alternative<Goal>(object)) {
    std::erase_if(p.goals, [&](const Goal& g) { return g.id == id; });
    co_await must(storage->deleteObject(id), "delete the goal");
  } else if (std::holds_alternative<Cone>(object)) {
    std::erase_if(p.cones, [&](const Cone& c) { return c.id == id; });
    co_await must(storage->deleteObject(id), "delete the cone");
  } else if (std::holds_alternative<ExText>(object)) {
    p.textList.erase(id);
    co_await must(storage->deleteObject(id), "delete the text");
  } else if (std::holds_alternative<Ball>(object)) {
    std::optional<Tsid> holder;
    for (const auto& b : p.balls)
      if (b.id == id) holder = b.playerHolding;
    std::erase_if(p.balls, [&](const Ball& b) { return b.id == id; });
    if (holder) {
      auto q = std::find_if(p.players.begin(), p.players.end(), [&](const Player& x) { return x.id == *holder; });
      if (q == p.players.end()) throw ExercisesEditorError("No player " + holder->toDecimal() + " holds the ball");
      q->ballId.reset();
      co_await must(storage->updateObject(*q, p.rootContainerId), "store the ball's holder");
    }
    co_await must(storage->deleteObject(id), "delete the ball");
  } else if (std::holds_alternative<AxisObject>(object)) {
    if (vertical) {
      p.verticalLines.erase(id);
      co_await must(storage->deleteObject(id), "delete the line");
    } else if (horizontal) {
      p.horizontalLines.erase(id);
      co_await must(storage->deleteObject(id), "delete the line");
    }
  }
  co_return p;
}
}  // namespace

Future<ExEditor> deleteObject(ExEditor p, FieldObject object, std::shared_ptr<ExerciseStorage> storage, bool vertical,
                              bool horizontal) {
  return deleteSteps(std::move(p), std::move(object), std::move(storage), vertical, horizontal);
}

ExEditor updateObjectsOfShape(const ExEditor& p, const Shape& shape, Offset q) {
  const Offset d = q - topLeft(shape.pos);
  ExEditor out = p;
  for (auto& x : out.players)
    if (x.shapeId == shape.id) x.pos = x.pos + d;
  for (auto& x : out.balls)
    if (x.shapeId == shape.id) x.pos = x.pos + d;
  for (auto& x : out.goals)
    if (x.shapeId == shape.id) x.pos = x.pos + d;
  for (auto& x : out.cones)
    if (x.shapeId == shape.id) x.pos = x.pos + d;
  for (auto& [id, t] : out.textList)
    if (t.shapeId == shape.id)
      t.position = Rect{t.position.left + d.dx, t.position.top + d.dy, t.position.right + d.dx,
                        t.position.bottom + d.dy};
  for (auto& s : out.shapes)
    if (s.id == shape.id) {
      s = shape;
      s.lastpos = shape.pos;
      s.pos = Rect::fromLTWH(q.dx, q.dy, shape.pos.width(), shape.pos.height());
    }
  return out;
}

std::vector<FieldObject> getObjectsOfShape(const ExEditor& p, Tsid shapeId) {
  std::vector<FieldObject> out;
  for (const auto& x : p.players)
    if (x.shapeId == shapeId) out.emplace_back(x);
  for (const auto& x : p.balls)
    if (x.shapeId == shapeId) out.emplace_back(x);
  for (const auto& x : p.goals)
    if (x.shapeId == shapeId) out.emplace_back(x);
  for (const auto& x : p.cones)
    if (x.shapeId == shapeId) out.emplace_back(x);
  for (const auto& [id, t] : p.textList)
    if (t.shapeId == shapeId) out.emplace_back(t);
  return out;
}

ExEditor removeObjectsByShapeId(const ExEditor& p, Tsid shapeId) {
  ExEditor out = p;
  auto inShape = [&](const auto& x) { return x.shapeId == shapeId; };
  std::erase_if(out.players, inShape);
  std::erase_if(out.balls, inShape);
  std::erase_if(out.goals, inShape);
  std::erase_if(out.cones, inShape);
  TextMap texts;
  for (const auto& [id, t] : p.textList)
    if (t.shapeId != shapeId) texts.set(id, t);
  out.textList = std::move(texts);
  std::erase_if(out.shapes, [&](const Shape& s) { return s.id == shapeId; });
  return out;
}

}  // namespace veltra::exercises_editor
