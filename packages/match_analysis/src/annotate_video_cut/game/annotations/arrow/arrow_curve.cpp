#include "annotate_video_cut/game/annotations/arrow/arrow_curve.h"

#include <algorithm>
#include <cmath>

namespace veltra::match_analysis::game {

ArrowCurve::ArrowCurve(Vec2 start, Vec2 end, double curvature, double height) : start_(start), end_(end) {
  Vec2 chord = end - start;
  double c = chord.length();
  // A height that is not a number passes both tests, as a comparison with it is false.
  if (!(height <= 0) && !(c == 0)) {
    Vec2 dir = chord / c;
    Vec2 n = bowNormal(dir);
    double along = 0.1 + (0.9 - 0.1) * std::clamp(std::isnan(curvature) ? 0.0 : curvature, 0.0, 1.0);
    double lift = std::clamp(std::isnan(height) ? 0.0 : height, 0.0, 1.0);
    control_ = start + dir * (c * along) + n * (lift * 1.2 * c);
    straight_ = false;
  } else {
    control_ = (start + end) / 2;
    straight_ = true;
  }
}

Vec2 ArrowCurve::bowNormal(Vec2 dir) {
  Vec2 m{-dir.y, dir.x};
  if (dir.x > 0 || (dir.x == 0 && -dir.y > 0)) return -m;
  return m;
}

Vec2 ArrowCurve::pointAt(double t) const {
  if (straight_) return start_ + (end_ - start_) * t;
  double u = 1 - t;
  return start_ * (u * u) + control_ * (2 * u * t) + end_ * (t * t);
}

Vec2 ArrowCurve::tangentAt(double t) const {
  if (straight_) return end_ - start_;
  return (control_ - start_) * (2 * (1 - t)) + (end_ - control_) * (2 * t);
}

platform::scene::Path ArrowCurve::pathUpTo(double t) const {
  platform::scene::Path p;
  p.moveTo(start_);
  if (straight_) p.lineTo(pointAt(t));
  else p.quadTo(start_ + (control_ - start_) * t, pointAt(t));
  return p;
}

const std::array<double, 33>& ArrowCurve::lengths() const {
  if (!lengths_) {
    std::array<double, 33> l{};
    Vec2 prev = start_;
    for (int i = 1; i <= 32; ++i) {
      Vec2 p = pointAt(i / 32.0);
      l[i] = l[i - 1] + prev.distanceTo(p);
      prev = p;
    }
    lengths_ = l;
  }
  return *lengths_;
}

double ArrowCurve::length() const { return lengths()[32]; }

double ArrowCurve::parameterAtDistanceFromEnd(double d) const {
  if (d <= 0) return 1;
  auto& L = lengths();
  double target = L[32] - d;
  if (target <= 0) return 0;
  for (int i = 1; i <= 32; ++i) {
    if (!(L[i] < target)) {
      double seg = L[i] - L[i - 1];
      double f = seg == 0 ? 0 : (target - L[i - 1]) / seg;
      return (i - 1 + f) / 32;
    }
  }
  return 1;
}

std::vector<Vec2> ArrowCurve::samplePoints() const {
  std::vector<Vec2> out;
  for (int i = 0; i <= 16; ++i) out.push_back(pointAt(i / 16.0));
  return out;
}

}  // namespace veltra::match_analysis::game
