#include "veltra/platform/scene/path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace veltra::platform::scene {

namespace {

constexpr double kPi = std::numbers::pi;

// One context on a tiny surface for containment tests; the surface is never drawn on.
cairo_t* scratchContext() {
  thread_local struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Scratch() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  } scratch;
  return scratch.cr;
}

void flattenCubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, double tolerance, int depth, std::vector<Vec2>& out) {
  // Flat when both controls lie within tolerance of the chord.
  Vec2 d = p3 - p0;
  double len = d.length();
  double d1, d2;
  if (len > 0) {
    d1 = std::abs((p1 - p0).cross(d)) / len;
    d2 = std::abs((p2 - p0).cross(d)) / len;
  } else {
    d1 = p1.distanceTo(p0);
    d2 = p2.distanceTo(p0);
  }
  if (depth >= 16 || std::max(d1, d2) <= tolerance || !std::isfinite(d1 + d2)) {
    out.push_back(p3);
    return;
  }
  Vec2 p01 = lerp(p0, p1, 0.5), p12 = lerp(p1, p2, 0.5), p23 = lerp(p2, p3, 0.5);
  Vec2 a = lerp(p01, p12, 0.5), b = lerp(p12, p23, 0.5), m = lerp(a, b, 0.5);
  flattenCubic(p0, p01, a, m, tolerance, depth + 1, out);
  flattenCubic(m, b, p23, p3, tolerance, depth + 1, out);
}

}  // namespace

void Path::moveTo(Vec2 p) {
  elements_.push_back({Op::move, {p, {}, {}}});
  current_ = subStart_ = p;
  hasCurrent_ = true;
}

void Path::lineTo(Vec2 p) {
  if (!hasCurrent_) return moveTo(p);
  elements_.push_back({Op::line, {p, {}, {}}});
  current_ = p;
}

void Path::cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
  if (!hasCurrent_) moveTo(c1);
  elements_.push_back({Op::cubic, {c1, c2, p}});
  current_ = p;
}

void Path::quadTo(Vec2 c, Vec2 p) {
  if (!hasCurrent_) moveTo(c);
  Vec2 p0 = current_;
  cubicTo(p0 + (c - p0) * (2.0 / 3.0), p + (c - p) * (2.0 / 3.0), p);
}

void Path::close() {
  if (!hasCurrent_) return;
  elements_.push_back({Op::close, {}});
  current_ = subStart_;
  // The next segment starts a new sub-path at the same point.
  hasCurrent_ = false;
}

void Path::arc(Vec2 center, double radius, double a0, double a1, bool negative) {
  if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(radius)) return;
  if (!negative) {
    if (a1 < a0) a1 = a0 + std::fmod(a1 - a0, 2 * kPi) + 2 * kPi;
  } else if (a1 > a0) {
    a1 = a0 - std::fmod(a1 - a0, 2 * kPi) - 2 * kPi;
  }
  auto at = [&](double a) { return center + Vec2{std::cos(a), std::sin(a)} * radius; };
  Vec2 start = at(a0);
  if (hasCurrent_) lineTo(start); else moveTo(start);
  double sweep = a1 - a0;
  int segments = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)), 1, 64);
  double step = sweep / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    double s = a0 + step * i, e = s + step;
    Vec2 p0 = at(s), p3 = at(e);
    Vec2 t0{-std::sin(s), std::cos(s)}, t1{-std::sin(e), std::cos(e)};
    cubicTo(p0 + t0 * (k * radius), p3 - t1 * (k * radius), p3);
  }
}

void Path::svgArcTo(Vec2 radii, double xAxisRotation, bool largeArc, bool sweep, Vec2 end) {
  Vec2 start = hasCurrent_ ? current_ : end;
  if (!hasCurrent_) moveTo(start);
  double rx = std::abs(radii.x), ry = std::abs(radii.y);
  if (start == end) return;
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) return lineTo(end);
  double cphi = std::cos(xAxisRotation), sphi = std::sin(xAxisRotation);
  Vec2 h = (start - end) / 2;
  Vec2 p{cphi * h.x + sphi * h.y, -sphi * h.x + cphi * h.y};
  // Radii too small for the two points are scaled up until they fit.
  double lambda = (p.x * p.x) / (rx * rx) + (p.y * p.y) / (ry * ry);
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * p.y * p.y - ry * ry * p.x * p.x;
  double den = rx * rx * p.y * p.y + ry * ry * p.x * p.x;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (largeArc == sweep) coef = -coef;
  Vec2 cp{coef * rx * p.y / ry, -coef * ry * p.x / rx};
  Vec2 mid = (start + end) / 2;
  Vec2 c{cphi * cp.x - sphi * cp.y + mid.x, sphi * cp.x + cphi * cp.y + mid.y};
  auto angle = [](Vec2 u, Vec2 v) {
    double a = std::atan2(u.cross(v), u.dot(v));
    return a;
  };
  Vec2 u{(p.x - cp.x) / rx, (p.y - cp.y) / ry};
  Vec2 v{(-p.x - cp.x) / rx, (-p.y - cp.y) / ry};
  double theta = angle({1, 0}, u);
  double delta = angle(u, v);
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  int segments = std::clamp(static_cast<int>(std::ceil(std::abs(delta) / (kPi / 2) - 1e-9)), 1, 64);
  double step = delta / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double a) {
    Vec2 e{rx * std::cos(a), ry * std::sin(a)};
    return Vec2{cphi * e.x - sphi * e.y + c.x, sphi * e.x + cphi * e.y + c.y};
  };
  auto tangent = [&](double a) {
    Vec2 e{-rx * std::sin(a), ry * std::cos(a)};
    return Vec2{cphi * e.x - sphi * e.y, sphi * e.x + cphi * e.y};
  };
  for (int i = 0; i < segments; ++i) {
    double s = theta + step * i, e = s + step;
    Vec2 p3 = i + 1 == segments ? end : point(e);
    cubicTo(point(s) + tangent(s) * k, p3 - tangent(e) * k, p3);
  }
}

void Path::addRect(Rect r) {
  moveTo(r.topLeft());
  lineTo({r.right(), r.top});
  lineTo({r.right(), r.bottom()});
  lineTo({r.left, r.bottom()});
  close();
}

void Path::addRoundedRect(Rect r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  if (radius <= 0) return addRect(r);
  moveTo({r.left + radius, r.top});
  lineTo({r.right() - radius, r.top});
  arc({r.right() - radius, r.top + radius}, radius, -kPi / 2, 0);
  lineTo({r.right(), r.bottom() - radius});
  arc({r.right() - radius, r.bottom() - radius}, radius, 0, kPi / 2);
  lineTo({r.left + radius, r.bottom()});
  arc({r.left + radius, r.bottom() - radius}, radius, kPi / 2, kPi);
  lineTo({r.left, r.top + radius});
  arc({r.left + radius, r.top + radius}, radius, kPi, 3 * kPi / 2);
  close();
}

void Path::addEllipse(Rect r) {
  Vec2 c = r.center();
  double rx = r.width / 2, ry = r.height / 2;
  constexpr double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): a quarter circle as one cubic
  moveTo({c.x + rx, c.y});
  cubicTo({c.x + rx, c.y + ry * k}, {c.x + rx * k, c.y + ry}, {c.x, c.y + ry});
  cubicTo({c.x - rx * k, c.y + ry}, {c.x - rx, c.y + ry * k}, {c.x - rx, c.y});
  cubicTo({c.x - rx, c.y - ry * k}, {c.x - rx * k, c.y - ry}, {c.x, c.y - ry});
  cubicTo({c.x + rx * k, c.y - ry}, {c.x + rx, c.y - ry * k}, {c.x + rx, c.y});
  close();
}

void Path::addPolygon(std::span<const Vec2> points, bool closed) {
  if (points.empty()) return;
  moveTo(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
  if (closed) close();
}

void Path::addPath(const Path& other, Vec2 offset) {
  for (auto& e : other.elements_) {
    switch (e.op) {
      case Op::move: moveTo(e.p[0] + offset); break;
      case Op::line: lineTo(e.p[0] + offset); break;
      case Op::cubic: cubicTo(e.p[0] + offset, e.p[1] + offset, e.p[2] + offset); break;
      case Op::close: close(); break;
    }
  }
}

std::size_t Path::subPathCount() const {
  return static_cast<std::size_t>(
      std::count_if(elements_.begin(), elements_.end(), [](const Element& e) { return e.op == Op::move; }));
}

Path Path::translated(Vec2 offset) const {
  Path p;
  p.addPath(*this, offset);
  return p;
}

void Path::appendTo(cairo_t* cr) const {
  for (auto& e : elements_) {
    switch (e.op) {
      case Op::move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
      case Op::line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
      case Op::cubic: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
      case Op::close: cairo_close_path(cr); break;
    }
  }
}

bool Path::contains(Vec2 point, FillRule rule) const {
  if (elements_.empty() || !point.isFinite()) return false;
  cairo_t* cr = scratchContext();
  cairo_new_path(cr);
  appendTo(cr);
  cairo_set_fill_rule(cr, rule == FillRule::nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  bool inside = cairo_in_fill(cr, point.x, point.y);
  cairo_new_path(cr);
  return inside;
}

std::vector<Path::Polyline> Path::flatten(double tolerance) const {
  std::vector<Polyline> out;
  Vec2 cur, start;
  for (auto& e : elements_) {
    switch (e.op) {
      case Op::move:
        out.push_back({{e.p[0]}, false});
        cur = start = e.p[0];
        break;
      case Op::line:
        if (out.empty() || out.back().closed) out.push_back({{cur}, false});
        out.back().points.push_back(e.p[0]);
        cur = e.p[0];
        break;
      case Op::cubic:
        if (out.empty() || out.back().closed) out.push_back({{cur}, false});
        flattenCubic(cur, e.p[0], e.p[1], e.p[2], tolerance, 0, out.back().points);
        cur = e.p[2];
        break;
      case Op::close:
        if (!out.empty() && !out.back().closed) {
          if (out.back().points.back() != start) out.back().points.push_back(start);
          out.back().closed = true;
        }
        cur = start;
        break;
    }
  }
  return out;
}

Rect Path::bounds() const {
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (auto& line : flatten(0.01)) {
    for (auto& p : line.points) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  if (minX > maxX) return {};
  return {minX, minY, maxX - minX, maxY - minY};
}

double Path::length() const {
  double total = 0;
  for (auto& line : flatten()) {
    for (std::size_t i = 1; i < line.points.size(); ++i) total += line.points[i].distanceTo(line.points[i - 1]);
  }
  return total;
}

Path Path::dashed(std::span<const double> intervals, std::size_t maxDashes) const {
  double period = 0;
  for (double d : intervals) {
    if (!(d >= 0) || !std::isfinite(d)) return *this;
    period += d;
  }
  if (intervals.empty() || !(period > 0)) return *this;
  auto lines = flatten();
  double total = 0;
  for (auto& line : lines) {
    for (std::size_t i = 1; i < line.points.size(); ++i) total += line.points[i].distanceTo(line.points[i - 1]);
  }
  if (!std::isfinite(total)) return *this;
  double stretch = 1;
  double dashesPerPeriod = 0;
  for (std::size_t i = 0; i < intervals.size(); i += 2) dashesPerPeriod += 1;
  if (maxDashes > 0 && total / period * dashesPerPeriod > static_cast<double>(maxDashes)) {
    stretch = total / period * dashesPerPeriod / static_cast<double>(maxDashes);
  }
  Path out;
  for (auto& line : lines) {
    std::size_t index = 0;
    double left = intervals[0] * stretch;
    bool on = true;
    bool penDown = false;
    for (std::size_t i = 1; i < line.points.size(); ++i) {
      Vec2 a = line.points[i - 1], b = line.points[i];
      double seg = a.distanceTo(b);
      double pos = 0;
      while (seg - pos > left) {
        pos += left;
        Vec2 at = lerp(a, b, pos / seg);
        if (on) {
          if (!penDown) out.moveTo(lerp(a, b, (pos - left) / seg));
          out.lineTo(at);
          penDown = false;
        }
        on = !on;
        index = (index + 1) % intervals.size();
        left = intervals[index] * stretch;
      }
      left -= seg - pos;
      if (on && seg > pos) {
        if (!penDown) {
          out.moveTo(lerp(a, b, pos / seg));
          penDown = true;
        }
        out.lineTo(b);
      }
    }
  }
  return out;
}

std::vector<double> Path::signedAreas() const {
  std::vector<double> areas;
  for (auto& line : flatten()) {
    double a = 0;
    auto& pts = line.points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      auto& p = pts[i];
      auto& q = pts[(i + 1) % pts.size()];
      a += p.x * q.y - q.x * p.y;
    }
    areas.push_back(a / 2);
  }
  return areas;
}

Path Path::withWinding(bool clockwise) const {
  // Split into sub-paths: a start point, its segments and whether it closes.
  struct Sub {
    Vec2 start;
    std::vector<Element> segments;
    bool closed = false;
  };
  std::vector<Sub> subs;
  Vec2 cur;
  for (auto& e : elements_) {
    if (e.op == Op::move) {
      subs.push_back({e.p[0], {}, false});
      cur = e.p[0];
      continue;
    }
    if (subs.empty() || subs.back().closed) subs.push_back({cur, {}, false});
    if (e.op == Op::close) {
      subs.back().closed = true;
      cur = subs.back().start;
    } else {
      subs.back().segments.push_back(e);
      cur = e.op == Op::cubic ? e.p[2] : e.p[0];
    }
  }
  auto areas = signedAreas();
  Path out;
  for (std::size_t i = 0; i < subs.size(); ++i) {
    auto& s = subs[i];
    bool isClockwise = i < areas.size() && areas[i] > 0;
    if (isClockwise == clockwise || (i < areas.size() && areas[i] == 0)) {
      out.moveTo(s.start);
      for (auto& e : s.segments) {
        if (e.op == Op::line) out.lineTo(e.p[0]);
        else out.cubicTo(e.p[0], e.p[1], e.p[2]);
      }
    } else {
      // Walk it backwards: each segment from its end to its start, controls swapped.
      std::vector<Vec2> starts{s.start};
      for (auto& e : s.segments) starts.push_back(e.op == Op::cubic ? e.p[2] : e.p[0]);
      out.moveTo(starts.back());
      for (std::size_t j = s.segments.size(); j-- > 0;) {
        auto& e = s.segments[j];
        if (e.op == Op::line) out.lineTo(starts[j]);
        else out.cubicTo(e.p[1], e.p[0], starts[j]);
      }
    }
    if (s.closed) out.close();
  }
  return out;
}

void setDash(cairo_t* cr, std::span<const double> intervals, double pathLength, std::size_t maxDashes) {
  double period = 0;
  bool usable = !intervals.empty();
  for (double d : intervals) {
    if (!(d >= 0) || !std::isfinite(d)) usable = false;
    period += d;
  }
  if (!usable || !(period > 0)) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  double dashes = std::ceil(intervals.size() / 2.0) * (pathLength / period);
  double stretch = maxDashes > 0 && std::isfinite(dashes) && dashes > static_cast<double>(maxDashes)
                       ? dashes / static_cast<double>(maxDashes)
                       : 1;
  if (!std::isfinite(pathLength)) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  std::vector<double> scaled(intervals.begin(), intervals.end());
  for (double& d : scaled) d *= stretch;
  cairo_set_dash(cr, scaled.data(), static_cast<int>(scaled.size()), 0);
}

}  // namespace veltra::platform::scene
