#include <algorithm>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::exercises_editor {

namespace {

constexpr std::uint32_t kCornerConeColor = 0xFFF6FF00;
constexpr double kLineThickness = 0.001;

Future<void> mustDelete(const std::shared_ptr<ExerciseStorage>& storage, Tsid id, const char* what) {
  const bool ok = co_await storage->deleteObject(id);
  if (!ok) throw ExercisesEditorError(std::string("Could not delete the ") + what + " " + id.toDecimal());
}

template <class T, class Pred>
std::vector<T> taken(const std::vector<T>& list, Pred inside) {
  std::vector<T> out;
  for (const auto& x : list)
    if (inside(x)) out.push_back(x);
  return out;
}

template <class T>
bool listed(const std::vector<T>& list, Tsid id) {
  return std::any_of(list.begin(), list.end(), [&](const T& x) { return x.id == id; });
}

template <class T>
void withoutListed(std::vector<T>& list, const std::vector<T>& gone) {
  std::erase_if(list, [&](const T& x) { return listed(gone, x.id); });
}

template <class M, class T>
M mapWithout(const M& map, const std::vector<T>& gone) {
  M out;
  for (const auto& [id, v] : map)
    if (!listed(gone, v.id)) out.set(id, v);
  return out;
}

Rect lineRect(double left, double top, double right, double bottom) { return Rect{left, top, right, bottom}; }

// Every collected element's stored row, in a fixed order so storage and screen agree on what went first.
struct Collected {
  std::vector<Player> players;
  std::vector<Ball> balls;
  std::vector<Goal> goals;
  std::vector<Cone> cones;
  std::vector<ExText> texts;
  std::vector<AxisObject> horizontal, vertical;
};

Future<void> deleteCollected(const Collected& c, std::shared_ptr<ExerciseStorage> storage) {
  for (const auto& x : c.players) co_await mustDelete(storage, x.id, "player");
  for (const auto& x : c.balls) co_await mustDelete(storage, x.id, "ball");
  for (const auto& x : c.goals) co_await mustDelete(storage, x.id, "goal");
  for (const auto& x : c.cones) co_await mustDelete(storage, x.id, "cone");
  for (const auto& x : c.texts) co_await mustDelete(storage, x.id, "text");
  for (const auto& x : c.horizontal) co_await mustDelete(storage, x.id, "line");
  for (const auto& x : c.vertical) co_await mustDelete(storage, x.id, "line");
}

template <class Owner>
void removeCollected(Owner& o, const Collected& c) {
  withoutListed(o.players, c.players);
  withoutListed(o.balls, c.balls);
  withoutListed(o.goals, c.goals);
  withoutListed(o.cones, c.cones);
  o.textList = mapWithout(o.textList, c.texts);
  o.horizontalLines = mapWithout(o.horizontalLines, c.horizontal);
  o.verticalLines = mapWithout(o.verticalLines, c.vertical);
}

Future<ExEditor> deleteInsideSteps(ExEditor p, Rect area, std::shared_ptr<ExerciseStorage> storage) {
  // The shapes the area encloses go, and with them whatever belongs to them.
  std::vector<Tsid> goneShapes;
  for (const auto& s : p.shapes)
    if (isInsideRect(s.pos, area)) goneShapes.push_back(s.id);
  auto gone = [&](const auto& x) {
    if (x.shapeId && std::find(goneShapes.begin(), goneShapes.end(), *x.shapeId) != goneShapes.end()) return true;
    if constexpr (requires { x.position; }) return isInsideOffset(x.pos(), area);
    else return isInsideOffset(x.pos, area);
  };
  Collected c;
  c.players = taken(p.players, gone);
  c.balls = taken(p.balls, gone);
  // A ball whose holder goes would be left pointing at nobody.
  for (const auto& b : p.balls)
    if (b.playerHolding && listed(c.players, *b.playerHolding) && !listed(c.balls, b.id)) c.balls.push_back(b);
  c.goals = taken(p.goals, gone);
  c.cones = taken(p.cones, gone);
  for (const auto& [id, t] : p.textList)
    if (gone(t)) c.texts.push_back(t);
  c.vertical = linesInsideArea(p, area, true);
  c.horizontal = linesInsideArea(p, area, false);
  co_await deleteCollected(c, storage);
  removeCollected(p, c);
  for (auto& q : p.players)
    if (q.ballId && listed(c.balls, *q.ballId)) q.ballId.reset();
  std::erase_if(p.shapes, [&](const Shape& s) { return isInsideRect(s.pos, area); });
  co_return p;
}

Future<Exercise> deleteInsideExerciseSteps(Exercise e, Rect area, Size pitch,
                                           std::shared_ptr<ExerciseStorage> storage) {
  if (!e.isStatic) {
    platform::logging::Logger("Exercises Editor").warning(
        "The exercise is animated so the elements cannot be deleted this way");
    co_return e;
  }
  const Rect s = e.shape.pos;
  auto onPitch = [&](Offset q) { return Offset{q.dx * s.width() + s.left, q.dy * s.height() + s.top}; };
  auto inside = [&](const auto& x) {
    if constexpr (requires { x.position; }) return isInsideOffset(onPitch(x.pos()), area);
    else return isInsideOffset(onPitch(x.pos), area);
  };
  Collected c;
  c.players = taken(e.players, inside);
  c.balls = taken(e.balls, inside);
  for (const auto& b : e.balls)
    if (b.playerHolding && listed(c.players, *b.playerHolding) && !listed(c.balls, b.id)) c.balls.push_back(b);
  c.goals = taken(e.goals, inside);
  c.cones = taken(e.cones, inside);
  for (const auto& [id, t] : e.textList)
    if (inside(t)) c.texts.push_back(t);
  c.vertical = linesInsideArea(e, area, true);
  c.horizontal = linesInsideArea(e, area, false);
  co_await deleteCollected(c, storage);
  removeCollected(e, c);
  for (auto& q : e.players)
    if (q.ballId && listed(c.balls, *q.ballId)) q.ballId.reset();
  auto keep = [&](Paths& paths) {
    const Paths in = movementsInsideArea(area, paths, s, pitch);
    std::erase_if(paths, [&](const Path& path) { return std::find(in.begin(), in.end(), path) != in.end(); });
  };
  keep(e.passes);
  keep(e.shots);
  keep(e.movementWithBall);
  keep(e.movementWithoutBall);
  co_return e;
}

}  // namespace

ExEditor resizeShape(const ExEditor& p, Tsid shapeId, Rect r, Size) {
  auto shape = std::find_if(p.shapes.begin(), p.shapes.end(), [&](const Shape& s) { return s.id == shapeId; });
  if (shape == p.shapes.end()) throw ExercisesEditorError("No shape " + shapeId.toDecimal() + " in the project");
  ExEditor out = p;
  out.cones.clear();
  std::vector<Cone> ofShape;
  for (const auto& c : p.cones) (c.shapeId == shapeId ? ofShape : out.cones).push_back(c);
  const double insetX = 4.0 / kFieldWidthMetres, insetY = 4.0 / kFieldHeightMetres;
  for (Cone c : ofShape) {
    if (c.vertRelativePos && c.horRelativePos) {
      const double v = *c.vertRelativePos, h = *c.horRelativePos;
      const double x = v == 0 ? r.left + insetX : v == 1 ? r.right - insetX : r.left + v * r.width();
      const double y = h == 0 ? r.top + insetY : h == 1 ? r.bottom - insetY : r.top + h * r.height();
      c.pos = {x, y};
      c.colorHex = kCornerConeColor;
    }
    out.cones.push_back(c);
  }
  for (auto& s : out.shapes)
    if (s.id == shapeId) {
      s.pos = r;
      break;
    }
  return out;
}

ExEditor changeTextContainerSize(const ExEditor& p, Rect r, Tsid textId) {
  const ExText* t = p.textList.find(textId);
  if (!t) throw ExercisesEditorError("No text " + textId.toDecimal() + " in the project");
  Offset base{0, 0};
  if (t->shapeId) {
    auto s = std::find_if(p.shapes.begin(), p.shapes.end(), [&](const Shape& x) { return x.id == *t->shapeId; });
    if (s == p.shapes.end()) throw ExercisesEditorError("No shape " + t->shapeId->toDecimal() + " for the text");
    base = topLeft(s->pos);
  }
  ExEditor out = p;
  ExText changed = *t;
  changed.position = Rect::fromLTWH(r.left + base.dx, r.top + base.dy, r.width(), r.height());
  out.textList.set(textId, changed);
  return out;
}

Exercise resizeShape(const Exercise& e, Rect r, Size pitch) {
  const double insetX = 4.0 / (r.width() * kFieldWidthMetres), insetY = 4.0 / (r.height() * kFieldHeightMetres);
  const Rect old = e.shape.pos;
  Exercise out = e;
  for (auto& c : out.cones) {
    if (!c.vertRelativePos && !c.horRelativePos) continue;
    auto at = [](std::optional<double> rel, double inset, double current) {
      if (!rel) return current;
      return *rel == 0 ? inset : *rel == 1 ? 1 - inset : *rel;
    };
    c.pos = {at(c.vertRelativePos, insetX, c.pos.dx), at(c.horRelativePos, insetY, c.pos.dy)};
    c.colorHex = kCornerConeColor;
  }
  for (auto& b : out.balls) {
    if (!b.playerHolding) continue;
    const Player* holder = e.player(*b.playerHolding);
    if (!holder) throw ExercisesEditorError("No player " + b.playerHolding->toDecimal() + " holds the ball");
    b.pos = holder->pos + Offset{0, 8 / (old.height() * pitch.height)};
  }
  // Under 8 metres there is no room between the insets: such lines go to the middle.
  auto clampInto = [](double v, double inset) {
    const double lo = inset, hi = 1 - inset;
    return lo > hi ? 0.5 : std::clamp(v, lo, hi);
  };
  for (auto& [id, l] : out.horizontalLines) l.axisPositionInPercentage = clampInto(l.axisPositionInPercentage, insetY);
  for (auto& [id, l] : out.verticalLines) l.axisPositionInPercentage = clampInto(l.axisPositionInPercentage, insetX);
  out.shape.pos = r;
  return out;
}

bool isInsideOffset(Offset p, Rect r) { return p.dx > r.left && p.dx < r.right && p.dy > r.top && p.dy < r.bottom; }

bool isInsideRect(Rect a, Rect r) { return a.left > r.left && a.right < r.right && a.top > r.top && a.bottom < r.bottom; }

std::vector<AxisObject> linesInsideArea(const ExEditor& p, Rect area, bool vertical) {
  std::vector<AxisObject> out;
  for (const auto& [id, l] : vertical ? p.verticalLines : p.horizontalLines) {
    const double v = l.axisPositionInPercentage;
    const Rect line = vertical ? lineRect(v, 0, v + kLineThickness, 1) : lineRect(0, v, 1, v + kLineThickness);
    if (isInsideRect(line, area)) out.push_back(l);
  }
  return out;
}

std::vector<AxisObject> linesInsideArea(const Exercise& e, Rect area, bool vertical) {
  const Rect s = e.shape.pos;
  std::vector<AxisObject> out;
  for (const auto& [id, l] : vertical ? e.verticalLines : e.horizontalLines) {
    const double v = l.axisPositionInPercentage;
    Rect line;
    if (vertical) {
      const double left = s.left + v * s.width();
      line = lineRect(left, s.top, left + kLineThickness, s.bottom);
    } else {
      const double top = s.top + v * s.height();
      line = lineRect(s.left, top, s.right, top + kLineThickness);
    }
    if (isInsideRect(line, area)) out.push_back(l);
  }
  return out;
}

Paths movementsInsideArea(Rect area, const Paths& paths, Rect shape, Size pitch) {
  Paths out;
  for (const auto& path : paths) {
    const bool all = std::all_of(path.begin(), path.end(), [&](Offset q) {
      return isInsideOffset({shape.left + q.dx / pitch.width, shape.top + q.dy / pitch.height}, area);
    });
    if (all) out.push_back(path);
  }
  return out;
}

Future<ExEditor> deleteElementsInside(ExEditor p, Rect area, std::shared_ptr<ExerciseStorage> storage) {
  return deleteInsideSteps(std::move(p), area, std::move(storage));
}

Future<Exercise> deleteElementsInsideArea(Exercise e, Rect area, Size pitch, std::shared_ptr<ExerciseStorage> storage) {
  return deleteInsideExerciseSteps(std::move(e), area, pitch, std::move(storage));
}

}  // namespace veltra::exercises_editor
