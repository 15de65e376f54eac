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
  // The facing mark: a bracket (a bar with its ends turned back, 15 wide on a 24 grid) turned upside down and then
  // with the player. It keeps its full ink on a faded player, so where he faces still reads.
  setColor(cr, foregroundColor(argb));
  cairo_translate(cr, c.dx, c.dy);
  cairo_rotate(cr, angle + M_PI);
  const double u = kPlayerMarkSize * scale / 24;
  cairo_scale(cr, u, u);
  cairo_translate(cr, -12, -12);
  cairo_move_to(cr, 18, 9);
  cairo_line_to(cr, 18, 13);
  cairo_line_to(cr, 6, 13);
  cairo_line_to(cr, 6, 9);
  cairo_line_to(cr, 4, 9);
  cairo_line_to(cr, 4, 15);
  cairo_line_to(cr, 20, 15);
  cairo_line_to(cr, 20, 9);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {

// How much of a disc of radius r a Gaussian blur of sigma s leaves at each distance from its centre, sampled at
// `n` even steps out to r + 3s; made once per radius.
const std::vector<double>& blurredDiscProfile(double r, double s, int n) {
  thread_local std::vector<std::pair<double, std::vector<double>>> made;
  for (const auto& [radius, profile] : made)
    if (radius == r) return profile;
  std::vector<double> profile(n + 1);
  const double reach = r + 3 * s, h = std::max(0.25, s / 12), norm = h * h / (2 * M_PI * s * s);
  for (int i = 0; i <= n; ++i) {
    const double d = reach * i / n;
    double sum = 0;
    for (double u = -3 * s; u <= 3 * s; u += h)
      for (double v = -3 * s; v <= 3 * s; v += h)
        if ((d + u) * (d + u) + v * v <= r * r) sum += std::exp(-(u * u + v * v) / (2 * s * s));
    profile[i] = std::min(1.0, sum * norm);
  }
  if (made.size() > 16) made.erase(made.begin());
  made.emplace_back(r, std::move(profile));
  return made.back().second;
}

}  // namespace

void paintPlayerShadow(cairo_t* cr, Offset c, double scale, double opacity) {
  const double r = kPlayerSize * scale / 2;
  // A blur radius of 15 as a Gaussian's sigma.
  const double sigma = kPlayerShadowBlur * 0.57735 + 0.5;
  constexpr int kSteps = 24;
  const auto& profile = blurredDiscProfile(r, sigma, kSteps);
  const double reach = r + 3 * sigma;
  cairo_pattern_t* shadow = cairo_pattern_create_radial(c.dx, c.dy, 0, c.dx, c.dy, reach);
  const double grey = ((kPlayerShadow >> 16) & 0xFF) / 255.0;
  for (int i = 0; i <= kSteps; ++i)
    cairo_pattern_add_color_stop_rgba(shadow, static_cast<double>(i) / kSteps, grey, grey, grey, profile[i] * opacity);
  cairo_save(cr);
  cairo_set_source(cr, shadow);
  cairo_arc(cr, c.dx, c.dy, reach, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(shadow);
}

void paintBall(cairo_t* cr, Offset c, double scale, double size) {
  const double r = size * scale / 2;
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
  // Only types 1 to 3 exist; a stored goal of another type is still drawn, as the nearest one, so its pitch opens.
  const int mesh = 2 + std::clamp(goalType, 1, 3) * 2;
  for (int i = 1; i < mesh; ++i) {
    const double x = -w / 2 + w * i / mesh;
    cairo_move_to(cr, x, -h / 2);
    cairo_line_to(cr, x, h / 2);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

namespace {

double len(Offset v) { return std::hypot(v.dx, v.dy); }
double dist(Offset a, Offset b) { return len(b - a); }
Offset times(Offset v, double k) { return {v.dx * k, v.dy * k}; }
Offset unitFrom(Offset a, Offset b) {
  const double d = dist(a, b);
  return d > 0 ? times(b - a, 1 / d) : Offset{0, 0};
}
Offset lerp(Offset a, Offset b, double t) { return a + times(b - a, t); }
Offset turned(Offset v, double a) {
  return {v.dx * std::cos(a) - v.dy * std::sin(a), v.dx * std::sin(a) + v.dy * std::cos(a)};
}
double lengthOf(const Path& p) {
  double total = 0;
  for (std::size_t i = 1; i < p.size(); ++i) total += dist(p[i - 1], p[i]);
  return total;
}
// The direction of travel at arc length `at` along the polyline.
Offset directionAt(const Path& p, double at) {
  Offset last{0, 0};
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double d = dist(p[i - 1], p[i]);
    if (d <= 0) continue;
    last = unitFrom(p[i - 1], p[i]);
    if (at <= d) return last;
    at -= d;
  }
  return last;
}

// Two barbs back from the contour's end, opening by twice `angle`. Adjusted, they lean with a bend in the last
// 5 pixels, so a curved line's tip follows the curve.
void addTip(Strokes& out, const Path& contour, double length, double angle, bool adjusted) {
  const double total = lengthOf(contour);
  if (total <= 0) return;
  const Offset end = contour.back();
  const Offset dir = directionAt(contour, total);
  double lean = 0;
  if (adjusted && total > 10) {
    const Offset before = directionAt(contour, total - 5);
    lean = std::atan2(dir.dx * before.dy - dir.dy * before.dx, dir.dx * before.dx + dir.dy * before.dy);
  }
  const Offset back = times(dir, -length);
  for (double side : {angle, -angle}) out.push_back({end + turned(back, side + lean), end});
}

// Dashes of `on` with gaps of `off`, starting with a dash at the first point.
Strokes dashed(const Path& p, double on, double off) {
  Strokes out;
  bool drawing = true;
  double left = on;
  Path dash{p.empty() ? Offset{} : p.front()};
  for (std::size_t i = 1; i < p.size(); ++i) {
    Offset from = p[i - 1];
    double d = dist(from, p[i]);
    while (d > 0) {
      const double step = std::min(d, left);
      const Offset to = lerp(from, p[i], step / d);
      if (drawing) dash.push_back(to);
      from = to;
      d -= step;
      left -= step;
      if (left <= 0) {
        if (drawing && dash.size() > 1) out.push_back(dash);
        drawing = !drawing;
        left = drawing ? on : off;
        dash = {from};
      }
    }
  }
  if (drawing && dash.size() > 1) out.push_back(dash);
  return out;
}

// The smaller arc from `from` to `to` of radius r, enlarged to half the chord when shorter, as a canvas arcs to a
// point; sampled into points appended to `path`.
void arcTo(Path& path, Offset to, double r, bool clockwise) {
  const Offset from = path.back();
  const double half = dist(from, to) / 2;
  if (half <= 0) return;
  if (r <= 0) {
    path.push_back(to);
    return;
  }
  r = std::max(r, half);
  const Offset mid = lerp(from, to, 0.5);
  const Offset h = times(from - to, 0.5);
  const double k = std::sqrt(std::max(0.0, r * r - half * half)) / half;
  const Offset c = mid + times(Offset{h.dy, -h.dx}, clockwise ? k : -k);
  const double a0 = std::atan2(from.dy - c.dy, from.dx - c.dx);
  double sweep = std::atan2(to.dy - c.dy, to.dx - c.dx) - a0;
  if (clockwise && sweep < 0) sweep += 2 * M_PI;
  if (!clockwise && sweep > 0) sweep -= 2 * M_PI;
  const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) * r / 1.5)));
  for (int j = 1; j <= n; ++j) {
    const double a = a0 + sweep * j / n;
    path.push_back({c.dx + r * std::cos(a), c.dy + r * std::sin(a)});
  }
  path.back() = to;
}

// The wavy run with the ball: the way from `start` through `points` to `end`, cut into steps of 10, sampled once per
// step and joined by alternating half circles. The thresholds are in the points' own units; `a` maps them to pixels.
void addWave(Strokes& out, Offset start, const Path& points, Offset end, double a, double tipLength) {
  Path q{start};
  Offset prev = start;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Offset next = points[i + 1];
    const double d = dist(prev, next);
    if (d <= 10) continue;
    const int k = static_cast<int>(std::floor(d / 10));
    if (k > 1) {
      for (int j = 0; j <= k; ++j) q.push_back(lerp(prev, next, static_cast<double>(j) / k));
      prev = next;
    } else {
      q.push_back(points[i]);
      prev = points[i];
    }
  }
  if (std::find(q.begin(), q.end(), end) == q.end()) q.push_back(end);
  if (lengthOf(q) <= 0) return;
  const std::size_t m = q.size();
  Path wave{times(start, a)};
  for (std::size_t i = 0; i < m; ++i) {
    const Offset w = times(calculate(q, static_cast<double>(i) / m), a);
    arcTo(wave, w, i == m - 1 ? 0 : i == m - 2 ? 7 : 1, i % 2 == 0);
  }
  if (wave.size() < 2) return;
  out.push_back(wave);
  addTip(out, wave, dist(q.front(), q.back()) < 20 ? tipLength / 2 : tipLength, M_PI / 4, false);
}

void addLine(Strokes& out, const Path& line, double tipLength) {
  if (lengthOf(line) <= 0) return;
  out.push_back(line);
  addTip(out, line, tipLength, M_PI / 5, true);
}

void addDashed(Strokes& out, const Path& line, double on, double off, double tipLength) {
  const Strokes dashes = dashed(line, on, off);
  if (dashes.empty()) return;
  out.insert(out.end(), dashes.begin(), dashes.end());
  addTip(out, dashes.back(), tipLength, M_PI / 5, true);
}

Offset inSize(Offset p, Size a) { return {p.dx * a.width, p.dy * a.height}; }

const Entity* entityOf(const Frame& f, Tsid id, int kind) {
  for (const auto& e : f.entities)
    if (e.id == id && e.kind == kind) return &e;
  return nullptr;
}

void addRun(Strokes& out, const Frame& a, const Frame& b, const Entity& e, Size area, double s) {
  const Entity* arrived = entityOf(b, e.id, Entity::player);
  if (!arrived || e.offsets.empty()) return;
  const Offset start = inSize(e.position, area), end = inSize(arrived->position, area);
  Path p;
  for (const auto& o : e.offsets) p.push_back(inSize(o, area));
  if (a.relations.hasKey(e.id) && b.relations.hasKey(e.id)) {
    const Offset stop = end == start ? end : end - times(unitFrom(start, end), 11 * s);
    addWave(out, start, p, stop, 1, 5 * s);
    return;
  }
  Path v{start};
  for (std::size_t i = 1; i + 1 < p.size(); ++i)
    if (dist(p[i], end) > 5) v.push_back(p[i]);
  v.push_back(end);
  Path line{v.front()};
  for (std::size_t i = 1; i + 1 < v.size(); ++i)
    if (dist(v[i], end) >= 11 * s) line.push_back(v[i]);
  // The line stops short of where the player arrives, so the tip does not hide under him.
  if (dist(line.back(), end) > 0) line.push_back(end - times(unitFrom(line.back(), end), 11 * s));
  addDashed(out, line, 5 * s, 10 * s, 5 * s);
}

void addBallMark(Strokes& out, const Frame& a, const Frame& b, const Entity& ball, Size area, double s) {
  const auto holderId = a.relations.keyOf(ball.id);
  if (!holderId) return;
  const auto keeper = b.relations.keyOf(ball.id);
  if (keeper && *keeper == *holderId) return;
  const Entity* holder = entityOf(a, *holderId, Entity::player);
  const Entity* end = entityOf(b, ball.id, Entity::ball);
  if (!holder || !end) return;
  const double angle = holder->angle.value_or(0);
  const Offset start = inSize(holder->position, area) + Offset{-11 * s * std::sin(angle), 11 * s * std::cos(angle)};
  Offset to = inSize(end->position, area);
  if (to == start) return;
  const Offset u = unitFrom(start, to);
  if (end->isShot.value_or(false)) {
    // Drawn three times as long as the ball's recorded way; the lines' spacing stays in pixels.
    to = start + times(to - start, 3);
    const Offset n{-u.dy, u.dx};
    out.push_back({start + times(n, 2), to + times(n, 2) - times(u, 7)});
    out.push_back({start - times(n, 2), to - times(n, 2) - times(u, 7)});
    out.push_back({to + times(n, 4) - times(u, 10), to - times(u, 5), to - times(n, 4) - times(u, 10)});
    return;
  }
  addLine(out, {start, to - times(u, 7 * s)}, 5 * s);
}

Path scaled(const Path& p, double a) {
  Path out;
  for (const auto& o : p) out.push_back(times(o, a));
  return out;
}

void addMovement(Strokes& out, const Path& p, PathKind kind, double a) {
  if (p.empty()) return;
  switch (kind) {
    case PathKind::pass:
      addLine(out, scaled(p, a), 5 * a);
      break;
    case PathKind::shot: {
      const Offset f = p.front(), l = p.back();
      if (f == l) return;
      const Offset u = unitFrom(f, l), n{-u.dy, u.dx};
      out.push_back(scaled({f + times(n, 2), l + times(n, 2)}, a));
      out.push_back(scaled({f - times(n, 2), l - times(n, 2)}, a));
      out.push_back(scaled({l + times(n, 4) - times(u, 3), l + times(u, 2), l - times(n, 4) - times(u, 3)}, a));
      break;
    }
    case PathKind::movementWithBall:
      addWave(out, p.front(), p, p.back(), a, 5 * a);
      break;
    case PathKind::movementWithoutBall:
      addDashed(out, scaled(p, a), 5, 10, 5 * a);
      break;
  }
}

}  // namespace

Strokes stepMarks(const Exercise& x, Size area, double scale) {
  Strokes out;
  const Frame* a = x.frame(x.currentFrame - 1);
  const Frame* b = x.frame(x.currentFrame);
  if (x.currentFrame < 2 || !a || !b) return out;
  for (const auto& e : a->entities)
    if (e.kind == Entity::player) addRun(out, *a, *b, e, area, scale);
  for (const auto& e : a->entities)
    if (e.kind == Entity::ball) addBallMark(out, *a, *b, e, area, scale);
  return out;
}

Strokes movementMarks(const Paths& passes, const Paths& shots, const Paths& movementWithBall,
                      const Paths& movementWithoutBall, double scale) {
  Strokes out;
  for (const auto& p : passes) addMovement(out, p, PathKind::pass, scale);
  for (const auto& p : shots) addMovement(out, p, PathKind::shot, scale);
  for (const auto& p : movementWithBall) addMovement(out, p, PathKind::movementWithBall, scale);
  for (const auto& p : movementWithoutBall) addMovement(out, p, PathKind::movementWithoutBall, scale);
  return out;
}

void strokeMarks(cairo_t* cr, const Strokes& strokes, double scale) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2 * scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const auto& line : strokes) {
    if (line.empty()) continue;
    cairo_move_to(cr, line.front().dx, line.front().dy);
    for (std::size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].dx, line[i].dy);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

Offset ballInStep(const Exercise& x, const Entity& ball, Rect area, double t, double scale) {
  const Size px{area.width(), area.height()};
  const Offset origin{area.left, area.top};
  const Frame* a = x.frame(x.currentFrame);
  const Frame* b = x.frame(x.currentFrame + 1);
  const Offset along = origin + calculate(ball, t, px);
  if (!a || ball.offsets.empty()) return along;
  const auto keeper = b ? b->relations.keyOf(ball.id) : std::nullopt;
  if (const auto holder = a->relations.keyOf(ball.id); holder && keeper && *holder == *keeper) {
    // A dribble: the ball keeps to the runner's feet all the way, not under him.
    if (const Entity* runner = a->entity(*holder))
      return (runner->offsets.empty() ? inArea(runner->position, area) : origin + calculate(*runner, t, px)) +
             carryOffset(runner->angle, scale);
  }
  const Offset from = origin + Offset{ball.offsets.front().dx * px.width, ball.offsets.front().dy * px.height};
  const Offset last = origin + Offset{ball.offsets.back().dx * px.width, ball.offsets.back().dy * px.height};
  const Entity* after = b ? b->entity(ball.id) : nullptr;
  Offset to = along;
  if (after && after->isShot.value_or(false)) {
    to = from + times(last - from, 3);
  } else if (const Entity* receiver = keeper && b ? b->entity(*keeper) : nullptr) {
    to = inArea(receiver->position, area) + carryOffset(receiver->angle, scale);
  } else {
    return along;
  }
  return lerp(from, to, std::clamp(t, 0.0, 1.0));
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
  // A static exercise stacks its cones over its players and balls; an animated one keeps them under its frames.
  if (!x.isStatic)
    for (const auto& c : x.cones) paintCone(cr, inArea(c.pos, area), c.colorHex, scale);

  const Size px{area.width(), area.height()};
  if (x.isStatic) {
    // Static drawings are in pixels of the area at scale 1.
    cairo_save(cr);
    cairo_translate(cr, area.left, area.top);
    strokeMarks(cr, movementMarks(x.passes, x.shots, x.movementWithBall, x.movementWithoutBall, scale), scale);
    cairo_restore(cr);
    // Players (their shadows first), then balls, then cones on top.
    for (const auto& p : x.players) paintPlayerShadow(cr, inArea(p.pos, area), scale);
    for (const auto& p : x.players) paintPlayer(cr, inArea(p.pos, area), p.colorHex, p.angle, scale);
    for (const auto& b : x.balls) {
      // A held ball is drawn at its holder's feet, turned with him.
      const Player* holder = b.playerHolding ? x.player(*b.playerHolding) : nullptr;
      paintBall(cr, holder ? inArea(holder->pos, area) + carryOffset(holder->angle, scale) : inArea(b.pos, area),
                scale);
    }
    for (const auto& c : x.cones) paintCone(cr, inArea(c.pos, area), c.colorHex, scale);
  } else if (const Frame* f = x.frame(x.currentFrame)) {
    cairo_save(cr);
    cairo_translate(cr, area.left, area.top);
    strokeMarks(cr, stepMarks(x, px, scale), scale);
    cairo_restore(cr);
    // Each where it stands at t along its drawn path; the players' shadows, then the balls, then the players.
    struct Token {
      int kind;
      Offset at;
      std::uint32_t colour;
      double angle, opacity;
    };
    std::vector<Token> tokens;
    for (const auto& e : f->entities) {
      Offset at = inArea(e.position, area);
      if (e.kind == Entity::ball) {
        const auto shown = ballInShownFrame(x, e.id, area, scale);
        if (!shown) continue;
        at = *shown;
      }
      if (t > 0 && !e.offsets.empty()) {
        if (e.kind == Entity::ball) {
          at = ballInStep(x, e, area, t, scale);
        } else {
          const Offset along = calculate(e, t, px);
          at = {area.left + along.dx, area.top + along.dy};
        }
      }
      if (e.kind == Entity::ball) {
        tokens.push_back({Entity::ball, at, 0, 0, 1});
        continue;
      }
      if (e.kind != Entity::player) continue;
      const Player* p = x.player(e.id);
      std::optional<double> angle = e.angle;
      if (e.isReady && t <= 0) {
        // His move in this step is recorded: he stands, faded, where it ends, as his ball does.
        const Frame* next = x.frame(x.currentFrame + 1);
        if (const Entity* end = next ? next->entity(e.id) : nullptr) {
          at = inArea(end->position, area);
          if (end->angle) angle = end->angle;
        }
      }
      tokens.push_back({Entity::player, at, p ? p->colorHex : kNewPlayerColor, angle.value_or(p ? p->angle : 0),
                        e.isReady ? 0.2 : 1});
    }
    for (const auto& k : tokens)
      if (k.kind == Entity::player) paintPlayerShadow(cr, k.at, scale, k.opacity);
    for (const auto& k : tokens)
      if (k.kind == Entity::ball) paintBall(cr, k.at, scale);
    for (const auto& k : tokens)
      if (k.kind == Entity::player) paintPlayer(cr, k.at, k.colour, k.angle, scale, k.opacity);
  }
  cairo_restore(cr);
}

namespace {

constexpr std::uint32_t kPreviewGreen = 0xFF6D8E1B;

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

// Each text in the default style, its box's top-left corner where its position puts it.
void paintPreviewTexts(cairo_t* cr, const Exercise& x, Size area) {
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

// Players, balls, goals, then texts on top.
void paintPreviewObjects(cairo_t* cr, const Exercise& x, const std::vector<PreviewObject>& objects, Size area,
                         double scale) {
  for (const auto& o : objects)
    if (o.kind == Entity::player) paintPlayerShadow(cr, o.at, scale);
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
  paintPreviewTexts(cr, x, area);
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
  if (frame >= 2) {
    Exercise atFrame = x;
    atFrame.currentFrame = frame;
    strokeMarks(cr, stepMarks(atFrame, area, scale), scale);
  }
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

void paintStillPreview(cairo_t* cr, const Exercise& x, Size area, double scale) {
  cairo_save(cr);
  paintPreviewBackground(cr, x, area);
  paintPreviewLines(cr, x, area, scale);
  paintPreviewCones(cr, x, area, scale);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, area.width, area.height);
  cairo_clip(cr);
  strokeMarks(cr, movementMarks(x.passes, x.shots, x.movementWithBall, x.movementWithoutBall, scale), scale);
  cairo_restore(cr);
  for (const auto& g : x.goals) paintGoal(cr, inSize(g.pos, area), g.angle, g.goalType, scale);
  for (const auto& p : x.players) paintPlayerShadow(cr, inSize(p.pos, area), scale);
  for (const auto& p : x.players) paintPlayer(cr, inSize(p.pos, area), p.colorHex, p.angle, scale);
  for (const auto& b : x.balls) {
    const Player* holder = b.playerHolding ? x.player(*b.playerHolding) : nullptr;
    paintBall(cr, holder ? inSize(holder->pos, area) + carryOffset(holder->angle, scale) : inSize(b.pos, area), scale,
              kStillPreviewBallSize);
  }
  paintPreviewTexts(cr, x, area);
  cairo_restore(cr);
}

void paintProject(cairo_t* cr, const ExEditorBlocModel& m, double t, const ExercisePainter& exercise) {
  const Rect field = m.fieldMeasures;
  const Size size = sizeOf(field);
  auto onField = [&](Offset p) { return Offset{field.left + p.dx * size.width, field.top + p.dy * size.height}; };
  cairo_save(cr);
  for (const auto& [id, line] : m.exEditor.verticalLines) paintAxisLine(cr, line, true, field);
  for (const auto& [id, line] : m.exEditor.horizontalLines) paintAxisLine(cr, line, false, field);
  // The exercises lie under the areas and the project's own objects: one of those dragged over an exercise stays
  // in sight. The objects' order is below; objectAt walks it backwards.
  for (const auto& x : m.exercises) {
    const Rect r = CoordinateUtils::denormalizeRect(x.shape.pos, size);
    const Rect area{field.left + r.left, field.top + r.top, field.left + r.right, field.top + r.bottom};
    if (exercise) exercise(cr, x, area);
    else paintExercise(cr, x, area, t);
  }
  for (const auto& s : m.exEditor.shapes) {
    const Rect r = CoordinateUtils::denormalizeRect(s.pos, size);
    // An area not yet made an exercise shows light, apart from the exercises' own grounds.
    setColor(cr, 0x80FFFFFF);
    cairo_rectangle(cr, field.left + r.left, field.top + r.top, r.width(), r.height());
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  const auto& o = m.exEditor;
  auto paintBalls = [&](bool inShapes) {
    for (const auto& b : o.balls) {
      if (b.shapeId.has_value() != inShapes) continue;
      auto holder = std::find_if(o.players.begin(), o.players.end(), [&](const Player& p) { return b.playerHolding == p.id; });
      paintBall(cr, holder != o.players.end() ? onField(holder->pos) + carryOffset(holder->angle) : onField(b.pos));
    }
  };
  auto paintPlayers = [&](bool inShapes) {
    // The shadows lie under every ball, so a ball at a player's feet keeps its white.
    for (const auto& p : o.players)
      if (p.shapeId.has_value() == inShapes) paintPlayerShadow(cr, onField(p.pos));
    if (!inShapes) paintBalls(false);
    for (const auto& p : o.players)
      if (p.shapeId.has_value() == inShapes) paintPlayer(cr, onField(p.pos), p.colorHex, p.angle);
  };
  // The field's own objects: goals and cones under the balls and the players.
  for (const auto& g : o.goals)
    if (!g.shapeId) paintGoal(cr, onField(g.pos), g.angle, g.goalType);
  for (const auto& c : o.cones)
    if (!c.shapeId) paintCone(cr, onField(c.pos), c.colorHex);
  paintPlayers(false);
  // What an area holds stacks over the field's: players, then balls, cones and goals on top.
  paintPlayers(true);
  paintBalls(true);
  for (const auto& c : o.cones)
    if (c.shapeId) paintCone(cr, onField(c.pos), c.colorHex);
  for (const auto& g : o.goals)
    if (g.shapeId) paintGoal(cr, onField(g.pos), g.angle, g.goalType);
  // An area's own movements, in its pixels, over what it holds.
  for (const auto& s : m.exEditor.shapes) {
    const Rect r = CoordinateUtils::denormalizeRect(s.pos, size);
    cairo_save(cr);
    cairo_translate(cr, field.left + r.left, field.top + r.top);
    strokeMarks(cr, movementMarks(s.passes, s.shots, s.movementWithBall, s.movementWithoutBall, 1), 1);
    cairo_restore(cr);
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
  // In the reverse of the drawing order, so the object on top wins: an area's goals, cones, balls and players, then
  // the field's own players, balls, cones and goals.
  const auto& p = m.exEditor;
  auto player = [&](bool inShapes) -> std::optional<Tsid> {
    for (auto it = p.players.rbegin(); it != p.players.rend(); ++it)
      if (it->shapeId.has_value() == inShapes && within(it->pos, kPlayerSize / 2)) return it->id;
    return std::nullopt;
  };
  auto ball = [&](bool inShapes) -> std::optional<Tsid> {
    for (auto it = p.balls.rbegin(); it != p.balls.rend(); ++it) {
      if (it->shapeId.has_value() != inShapes) continue;
      // A held ball is taken where it is drawn, at its holder's feet.
      Offset at = it->pos;
      for (const auto& holder : p.players)
        if (it->playerHolding == holder.id) {
          const Offset carry = carryOffset(holder.angle);
          at = holder.pos + Offset{carry.dx / size.width, carry.dy / size.height};
        }
      if (within(at, kBallSize / 2)) return it->id;
    }
    return std::nullopt;
  };
  auto cone = [&](bool inShapes) -> std::optional<Tsid> {
    for (auto it = p.cones.rbegin(); it != p.cones.rend(); ++it)
      if (it->shapeId.has_value() == inShapes && !it->isCorner() && near(it->pos, kConeSize / 2, kConeSize / 2))
        return it->id;
    return std::nullopt;
  };
  auto goal = [&](bool inShapes) -> std::optional<Tsid> {
    for (auto it = p.goals.rbegin(); it != p.goals.rend(); ++it)
      if (it->shapeId.has_value() == inShapes && near(it->pos, kGoalWidth / 2, kGoalHeight / 2)) return it->id;
    return std::nullopt;
  };
  for (auto found : {goal(true), cone(true), ball(true), player(true), player(false), ball(false), cone(false), goal(false)})
    if (found) return found;
  return std::nullopt;
}

}  // namespace veltra::exercises_editor
