#include "veltra/exercises_editor/painters.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "veltra/exercises_editor/axis_lines.h"
#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"

namespace veltra::exercises_editor {

namespace {

void setColor(cairo_t* cr, std::uint32_t argb, double opacity = 1) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0 * opacity);
}

Offset inArea(Offset p, Rect area) { return {area.left + p.dx * area.width(), area.top + p.dy * area.height()}; }

void arrowTip(cairo_t* cr, Offset from, Offset to, double size) {
  const double a = std::atan2(to.dy - from.dy, to.dx - from.dx);
  cairo_move_to(cr, to.dx, to.dy);
  cairo_line_to(cr, to.dx - size * std::cos(a - 0.45), to.dy - size * std::sin(a - 0.45));
  cairo_move_to(cr, to.dx, to.dy);
  cairo_line_to(cr, to.dx - size * std::cos(a + 0.45), to.dy - size * std::sin(a + 0.45));
  cairo_stroke(cr);
}

}  // namespace

Offset carryOffset(std::optional<double> angle, double scale) {
  const double a = angle.value_or(0);
  if (a == 0) return {0, 8 * scale};
  return {-8 * scale * std::sin(a), 8 * scale * std::cos(a)};
}

std::optional<Offset> ballInShownFrame(const Exercise& x, Tsid ballId, Rect area, double scale) {
  int f = x.currentFrame;
  const Frame* frame = x.frame(f);
  if (!frame) return std::nullopt;
  // A holder who already moved in this step has taken the ball to where the next frame has him.
  if (const auto holder = frame->relations.keyOf(ballId))
    if (const Entity* h = frame->entity(*holder); h && h->isReady) frame = x.frame(++f);
  if (!frame) return std::nullopt;
  const Entity* ball = frame->entity(ballId);
  if (!ball) return std::nullopt;
  if (const auto holder = frame->relations.keyOf(ballId))
    if (const Entity* h = frame->entity(*holder))
      return inArea(h->position, area) + carryOffset(h->angle, scale);
  return inArea(ball->position, area);
}

void paintPlayer(cairo_t* cr, Offset c, std::uint32_t argb, double angle, double scale, double opacity) {
  const double r = kPlayerSize * scale / 2;
  cairo_save(cr);
  setColor(cr, argb, opacity);
  cairo_arc(cr, c.dx, c.dy, r, 0, 2 * M_PI);
  cairo_fill(cr);
  // The facing: a short bar on the side the player looks to (0 pointing right, clockwise on screen).
  setColor(cr, foregroundColor(argb), opacity);
  cairo_set_line_width(cr, 2 * scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, c.dx + 0.2 * r * std::cos(angle), c.dy + 0.2 * r * std::sin(angle));
  cairo_line_to(cr, c.dx + 0.75 * r * std::cos(angle), c.dy + 0.75 * r * std::sin(angle));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void paintBall(cairo_t* cr, Offset c, double scale) {
  const double r = kBallSize * scale / 2;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, c.dx, c.dy, r, 0, 2 * M_PI);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.5 * scale);
  cairo_stroke(cr);
  cairo_arc(cr, c.dx, c.dy, r * 0.35, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
}

void paintCone(cairo_t* cr, Offset c, std::uint32_t argb, double scale) {
  const double h = kConeSize * scale / 2;
  cairo_save(cr);
  setColor(cr, argb);
  cairo_move_to(cr, c.dx, c.dy - h);
  cairo_line_to(cr, c.dx + h, c.dy + h);
  cairo_line_to(cr, c.dx - h, c.dy + h);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

void paintGoal(cairo_t* cr, Offset c, double angle, int goalType, double scale) {
  const double w = kGoalWidth * scale, h = kGoalHeight * scale;
  cairo_save(cr);
  cairo_translate(cr, c.dx, c.dy);
  cairo_rotate(cr, angle);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2 * scale);
  // Posts and bar, then a net whose mesh tells the three goal types apart.
  cairo_move_to(cr, -w / 2, h / 2);
  cairo_line_to(cr, -w / 2, -h / 2);
  cairo_line_to(cr, w / 2, -h / 2);
  cairo_line_to(cr, w / 2, h / 2);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.6 * scale);
  const int mesh = 2 + std::clamp(goalType, 1, 3) * 2;
  for (int i = 1; i < mesh; ++i) {
    const double x = -w / 2 + w * i / mesh;
    cairo_move_to(cr, x, -h / 2);
    cairo_line_to(cr, x, h / 2);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void paintPath(cairo_t* cr, const Path& points, PathKind kind, double scale) {
  if (points.size() < 2) return;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, (kind == PathKind::shot ? 3 : 2) * scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (kind == PathKind::pass) {
    const double dash[] = {8 * scale, 5 * scale};
    cairo_set_dash(cr, dash, 2, 0);
  }
  if (kind == PathKind::movementWithBall) {
    // A wave along the run: each point nudged across the direction of travel.
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Offset p = points[i];
      const Offset q = points[std::min(i + 1, points.size() - 1)];
      const Offset o = points[i == 0 ? 0 : i - 1];
      const double a = std::atan2(q.dy - o.dy, q.dx - o.dx) + M_PI / 2;
      const double k = (i % 2 == 0 ? 3 : -3) * scale;
      const double x = p.dx + k * std::cos(a), y = p.dy + k * std::sin(a);
      if (i == 0) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    }
  } else {
    cairo_move_to(cr, points[0].dx, points[0].dy);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].dx, points[i].dy);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  arrowTip(cr, points[points.size() - 2], points.back(), 9 * scale);
  cairo_restore(cr);
}

void paintExercise(cairo_t* cr, const Exercise& x, Rect area, double t, double scale) {
  cairo_save(cr);
  const std::uint32_t background = x.shape.backgroundColorHex.value_or(0x1A000000);
  setColor(cr, background);
  cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  const Size metres = exerciseMetres(x.shape.pos);
  for (const auto& [id, line] : x.verticalLines) paintAxisLine(cr, line, true, area, metres, scale);
  for (const auto& [id, line] : x.horizontalLines) paintAxisLine(cr, line, false, area, metres, scale);
  for (const auto& g : x.goals) paintGoal(cr, inArea(g.pos, area), g.angle, g.goalType, scale);
  for (const auto& c : x.cones) paintCone(cr, inArea(c.pos, area), c.colorHex, scale);

  const Size px{area.width(), area.height()};
  auto toArea = [&](const Path& path) {
    Path out;
    for (const auto& p : path) out.push_back(inArea(p, area));
    return out;
  };
  if (x.isStatic) {
    // Static drawings are pixels of the area at scale 1.
    auto shifted = [&](const Path& path) {
      Path out;
      for (const auto& p : path) out.push_back({area.left + p.dx, area.top + p.dy});
      return out;
    };
    for (const auto& p : x.passes) paintPath(cr, shifted(p), PathKind::pass, scale);
    for (const auto& p : x.shots) paintPath(cr, shifted(p), PathKind::shot, scale);
    for (const auto& p : x.movementWithBall) paintPath(cr, shifted(p), PathKind::movementWithBall, scale);
    for (const auto& p : x.movementWithoutBall) paintPath(cr, shifted(p), PathKind::movementWithoutBall, scale);
    for (const auto& b : x.balls) {
      // A held ball is drawn at its holder's feet, turned with him.
      const Player* holder = b.playerHolding ? x.player(*b.playerHolding) : nullptr;
      paintBall(cr, holder ? inArea(holder->pos, area) + carryOffset(holder->angle, scale) : inArea(b.pos, area),
                scale);
    }
    for (const auto& p : x.players) paintPlayer(cr, inArea(p.pos, area), p.colorHex, p.angle, scale);
  } else if (const Frame* f = x.frame(x.currentFrame)) {
    const Frame* next = x.frame(x.currentFrame + 1);
    for (const auto& e : f->entities) {
      if (e.offsets.size() < 2) continue;
      const Entity* end = next ? next->entity(e.id) : nullptr;
      PathKind kind = e.kind == Entity::player ? PathKind::movementWithoutBall : PathKind::pass;
      if (e.kind == Entity::ball && end && end->isShot.value_or(false)) kind = PathKind::shot;
      if (e.kind == Entity::player && f->relations.hasKey(e.id) && next && next->relations.valueOf(e.id))
        kind = PathKind::movementWithBall;
      paintPath(cr, toArea(e.offsets), kind, scale);
    }
    // Balls under players; each where it stands at t along its drawn path.
    for (int kind : {Entity::ball, Entity::player}) {
      for (const auto& e : f->entities) {
        if (e.kind != kind) continue;
        Offset at = inArea(e.position, area);
        if (kind == Entity::ball) {
          const auto shown = ballInShownFrame(x, e.id, area, scale);
          if (!shown) continue;
          at = *shown;
        }
        if (t > 0 && !e.offsets.empty()) {
          const Offset along = calculate(e, t, px);
          at = {area.left + along.dx, area.top + along.dy};
        }
        if (kind == Entity::ball) {
          paintBall(cr, at, scale);
        } else {
          const Player* p = x.player(e.id);
          paintPlayer(cr, at, p ? p->colorHex : kNewPlayerColor, e.angle.value_or(p ? p->angle : 0), scale,
                      e.isReady ? 0.2 : 1);
        }
      }
    }
  }
  cairo_restore(cr);
}

namespace {

constexpr std::uint32_t kPreviewGreen = 0xFF6D8E1B;

Offset inSize(Offset p, Size a) { return {p.dx * a.width, p.dy * a.height}; }

const Entity* holderIn(const Frame& f, Tsid ballId) {
  const auto key = f.relations.keyOf(ballId);
  return key ? f.entity(*key) : nullptr;
}

Offset feetOf(const Entity& holder, Size area, double scale) {
  return inSize(holder.position, area) + carryOffset(holder.angle, scale);
}

void paintPreviewBackground(cairo_t* cr, const Exercise& x, Size area) {
  setColor(cr, x.shape.backgroundColorHex.value_or(kPreviewGreen));
  cairo_rectangle(cr, 0, 0, area.width, area.height);
  cairo_fill(cr);
}

void paintPreviewLines(cairo_t* cr, const Exercise& x, Size area, double scale) {
  const Rect r{0, 0, area.width, area.height};
  const Size metres = exerciseMetres(x.shape.pos);
  for (const auto& [id, line] : x.verticalLines) paintAxisLine(cr, line, true, r, metres, scale);
  for (const auto& [id, line] : x.horizontalLines) paintAxisLine(cr, line, false, r, metres, scale);
}

void paintPreviewCones(cairo_t* cr, const Exercise& x, Size area, double scale) {
  for (const auto& c : x.cones) paintCone(cr, inSize(c.pos, area), c.colorHex, scale);
}

// Players, balls, goals, then texts on top.
void paintPreviewObjects(cairo_t* cr, const Exercise& x, const std::vector<PreviewObject>& objects, Size area,
                         double scale) {
  for (int kind : {Entity::player, Entity::ball})
    for (const auto& o : objects) {
      if (o.kind != kind) continue;
      if (kind == Entity::ball) {
        paintBall(cr, o.at, scale);
      } else {
        const Player* p = x.player(o.id);
        paintPlayer(cr, o.at, p ? p->colorHex : kNewPlayerColor, o.angle, scale);
      }
    }
  for (const auto& g : x.goals) paintGoal(cr, inSize(g.pos, area), g.angle, g.goalType, scale);
  for (const auto& [id, text] : x.textList) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text.text.c_str(), -1);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, text.position.left * area.width, text.position.top * area.height);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
  }
}

// The marks of the step from frame `frame` - 1 to `frame`: each player's run, and each ball that left its holder.
void paintStepMarks(cairo_t* cr, const Exercise& x, int frame, Size area, double scale) {
  const Frame* a = x.frame(frame - 1);
  const Frame* b = x.frame(frame);
  if (!a || !b) return;
  for (const auto& e : a->entities) {
    if (e.kind != Entity::player || e.offsets.empty()) continue;
    Path path;
    for (const auto& p : e.offsets) path.push_back(inSize(p, area));
    const bool dribble = a->relations.hasKey(e.id) && b->relations.hasKey(e.id);
    paintPath(cr, path, dribble ? PathKind::movementWithBall : PathKind::movementWithoutBall, scale);
  }
  for (const auto& ball : a->entities) {
    if (ball.kind != Entity::ball) continue;
    const Entity* holder = holderIn(*a, ball.id);
    if (!holder) continue;
    const Entity* keeper = holderIn(*b, ball.id);
    if (keeper && keeper->id == holder->id) continue;
    const Entity* end = b->entity(ball.id);
    if (!end) continue;
    const double angle = holder->angle.value_or(0);
    const Offset start = inSize(holder->position, area) + Offset{-11 * scale * std::sin(angle), 11 * scale * std::cos(angle)};
    Offset to = inSize(end->position, area);
    const bool shot = end->isShot.value_or(false);
    // A shot is drawn three times as long as the ball's recorded way.
    if (shot) to = start + Offset{3 * (to.dx - start.dx), 3 * (to.dy - start.dy)};
    if (to == start) continue;
    paintPath(cr, {start, to}, shot ? PathKind::shot : PathKind::pass, scale);
  }
}

}  // namespace

std::vector<PreviewObject> previewObjectsAtFrame(const Exercise& x, int frame, Size area, double scale) {
  std::vector<PreviewObject> out;
  const Frame* f = x.frame(frame);
  if (!f) return out;
  std::vector<const Entity*> nextPlayers;
  if (const Frame* next = x.frame(frame + 1))
    for (const auto& e : next->entities)
      if (e.kind == Entity::player) nextPlayers.push_back(&e);
  std::size_t i = 0;
  for (const auto& e : f->entities) {
    if (e.kind != Entity::player) continue;
    const Entity* shown = &e;
    if (e.isReady && i < nextPlayers.size()) shown = nextPlayers[i];
    ++i;
    out.push_back({shown->id, Entity::player, inSize(shown->position, area), shown->angle.value_or(0)});
  }
  for (const auto& e : f->entities) {
    if (e.kind != Entity::ball) continue;
    const Entity* holder = holderIn(*f, e.id);
    out.push_back({e.id, Entity::ball, holder ? feetOf(*holder, area, scale) : inSize(e.position, area), 0});
  }
  return out;
}

std::vector<PreviewObject> previewObjectsInStep(const Exercise& x, int step, double t, Size area, double scale) {
  std::vector<PreviewObject> out;
  const Frame* a = x.frame(step + 1);
  if (!a) return out;
  const Frame* b = x.frame(step + 2);
  // A path of no length has no point to give before its end: the player stays at its start.
  auto along = [&](const Entity& e) { return e.offsets.empty() ? inSize(e.position, area) : calculate(e, t, area); };
  for (const auto& e : a->entities)
    if (e.kind == Entity::player) out.push_back({e.id, Entity::player, along(e), e.angle.value_or(0)});
  for (const auto& ball : a->entities) {
    if (ball.kind != Entity::ball) continue;
    const Entity* from = holderIn(*a, ball.id);
    const Entity* to = b ? holderIn(*b, ball.id) : nullptr;
    Offset at;
    if (ball.offsets.empty()) {
      at = from ? feetOf(*from, area, scale) : inSize(ball.position, area);
    } else if (from && to && from->id == to->id) {
      at = along(*from) + carryOffset(from->angle, scale);
    } else {
      const Offset start = from ? feetOf(*from, area, scale) : inSize(ball.offsets.front(), area);
      const Offset end = to ? feetOf(*to, area, scale) : inSize(ball.offsets.back(), area);
      at = {start.dx + (end.dx - start.dx) * t, start.dy + (end.dy - start.dy) * t};
    }
    out.push_back({ball.id, Entity::ball, at, 0});
  }
  return out;
}

void paintPreviewFrame(cairo_t* cr, const Exercise& x, int frame, Size area, double scale) {
  cairo_save(cr);
  paintPreviewBackground(cr, x, area);
  paintPreviewCones(cr, x, area, scale);
  cairo_rectangle(cr, 0, 0, area.width, area.height);
  cairo_clip(cr);
  if (frame >= 2) paintStepMarks(cr, x, frame, area, scale);
  paintPreviewLines(cr, x, area, scale);
  paintPreviewObjects(cr, x, previewObjectsAtFrame(x, frame, area, scale), area, scale);
  cairo_restore(cr);
}

void paintPreviewStep(cairo_t* cr, const Exercise& x, int step, double t, Size area, double scale) {
  cairo_save(cr);
  paintPreviewBackground(cr, x, area);
  cairo_rectangle(cr, 0, 0, area.width, area.height);
  cairo_clip(cr);
  paintPreviewLines(cr, x, area, scale);
  paintPreviewCones(cr, x, area, scale);
  paintPreviewObjects(cr, x, previewObjectsInStep(x, step, t, area, scale), area, scale);
  cairo_restore(cr);
}

void paintProject(cairo_t* cr, const ExEditorBlocModel& m, double t) {
  const Rect field = m.fieldMeasures;
  const Size size = sizeOf(field);
  auto onField = [&](Offset p) { return Offset{field.left + p.dx * size.width, field.top + p.dy * size.height}; };
  cairo_save(cr);
  for (const auto& [id, line] : m.exEditor.verticalLines) paintAxisLine(cr, line, true, field);
  for (const auto& [id, line] : m.exEditor.horizontalLines) paintAxisLine(cr, line, false, field);
  for (const auto& s : m.exEditor.shapes) {
    const Rect r = CoordinateUtils::denormalizeRect(s.pos, size);
    setColor(cr, s.backgroundColorHex.value_or(0x1A000000));
    cairo_rectangle(cr, field.left + r.left, field.top + r.top, r.width(), r.height());
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  for (const auto& g : m.exEditor.goals) paintGoal(cr, onField(g.pos), g.angle, g.goalType);
  for (const auto& c : m.exEditor.cones) paintCone(cr, onField(c.pos), c.colorHex);
  for (const auto& b : m.exEditor.balls) {
    auto holder = std::find_if(m.exEditor.players.begin(), m.exEditor.players.end(),
                               [&](const Player& p) { return b.playerHolding == p.id; });
    paintBall(cr, holder != m.exEditor.players.end() ? onField(holder->pos) + carryOffset(holder->angle) : onField(b.pos));
  }
  for (const auto& p : m.exEditor.players) paintPlayer(cr, onField(p.pos), p.colorHex, p.angle);
  for (const auto& x : m.exercises) {
    const Rect r = CoordinateUtils::denormalizeRect(x.shape.pos, size);
    paintExercise(cr, x, Rect{field.left + r.left, field.top + r.top, field.left + r.right, field.top + r.bottom}, t);
  }
  cairo_restore(cr);
}

std::optional<Tsid> objectAt(const ExEditorBlocModel& m, Offset point) {
  const Size size = sizeOf(m.fieldMeasures);
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  auto near = [&](Offset pos, double halfWidth, double halfHeight) {
    const Offset c{pos.dx * size.width, pos.dy * size.height};
    return std::abs(point.dx - c.dx) <= halfWidth && std::abs(point.dy - c.dy) <= halfHeight;
  };
  auto within = [&](Offset pos, double radius) {
    const double dx = point.dx - pos.dx * size.width, dy = point.dy - pos.dy * size.height;
    return dx * dx + dy * dy <= radius * radius;
  };
  // In the reverse of the drawing order, so the object on top wins.
  const auto& p = m.exEditor;
  for (auto it = p.players.rbegin(); it != p.players.rend(); ++it)
    if (within(it->pos, kPlayerSize / 2)) return it->id;
  for (auto it = p.balls.rbegin(); it != p.balls.rend(); ++it) {
    // A held ball is taken where it is drawn, at its holder's feet.
    Offset at = it->pos;
    for (const auto& holder : p.players)
      if (it->playerHolding == holder.id) {
        const Offset carry = carryOffset(holder.angle);
        at = holder.pos + Offset{carry.dx / size.width, carry.dy / size.height};
      }
    if (within(at, kBallSize / 2)) return it->id;
  }
  for (auto it = p.cones.rbegin(); it != p.cones.rend(); ++it)
    if (!it->isCorner() && near(it->pos, kConeSize / 2, kConeSize / 2)) return it->id;
  for (auto it = p.goals.rbegin(); it != p.goals.rend(); ++it)
    if (near(it->pos, kGoalWidth / 2, kGoalHeight / 2)) return it->id;
  return std::nullopt;
}

}  // namespace veltra::exercises_editor
