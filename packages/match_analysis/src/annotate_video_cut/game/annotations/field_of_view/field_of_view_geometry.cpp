#include "annotate_video_cut/game/annotations/field_of_view/field_of_view_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

constexpr double kTurn = 2 * std::numbers::pi;

double mod2pi(double v) {
  double m = std::fmod(v, kTurn);
  if (m < 0) m += kTurn;
  return m >= kTurn ? 0 : m;
}

Vec2 pointAt(double angle, double r) { return {r * std::cos(angle), r * std::sin(angle)}; }

// The shorter turn from the reference angle to the point's direction, in (-pi, pi].
double rotationTowards(Vec2 p, double reference) {
  double d = mod2pi(std::atan2(p.y, p.x) - reference);
  return d > std::numbers::pi ? d - kTurn : d;
}

double clampedSweep(double s) { return std::clamp(s, FieldOfViewGeometry::kMinAperture, FieldOfViewGeometry::kMaxAperture); }

double distanceToRay(Vec2 p, Vec2 e) {
  double len2 = e.x * e.x + e.y * e.y;
  if (len2 == 0) return p.length();
  double t = std::clamp((p.x * e.x + p.y * e.y) / len2, 0.0, 1.0);
  return (p - e * t).length();
}

}  // namespace

double FieldOfViewGeometry::sweep() const { return mod2pi(angleB - angleA); }
Vec2 FieldOfViewGeometry::rayA() const { return pointAt(angleA, lengthA); }
Vec2 FieldOfViewGeometry::rayB() const { return pointAt(angleB, lengthB); }

int FieldOfViewGeometry::edgeSteps() const {
  return std::max(static_cast<int>(std::ceil(sweep() / (std::numbers::pi / 90))), 8);
}

std::optional<double> FieldOfViewGeometry::sweepFractionOf(double angle) const {
  double s = sweep();
  double d = mod2pi(angle - angleA);
  if (d > s) return std::nullopt;
  return s == 0 ? 0 : d / s;
}

std::array<Vec2, 3> FieldOfViewGeometry::handlePositions() const {
  return {pointAt(direction(), (lengthA + lengthB) / 2), rayA(), rayB()};
}

FieldOfViewGeometry FieldOfViewGeometry::withRayBFrom(Vec2 p) const {
  double s = clampedSweep(sweep() + rotationTowards(p, angleB));
  return {angleA, lengthA, angleA + s, std::max(p.length(), kMinRayLength)};
}

FieldOfViewGeometry FieldOfViewGeometry::withRayAFrom(Vec2 p) const {
  double s = clampedSweep(sweep() - rotationTowards(p, angleA));
  return {angleB - s, std::max(p.length(), kMinRayLength), angleB, lengthB};
}

FieldOfViewGeometry FieldOfViewGeometry::withDirectionAndLengthFrom(Vec2 p) const {
  double rot = rotationTowards(p, direction());
  double mean = (lengthA + lengthB) / 2;
  double factor = mean > 0 ? std::max(p.length(), kMinRayLength) / mean : 1;
  return {angleA + rot, std::max(lengthA * factor, kMinRayLength), angleB + rot,
          std::max(lengthB * factor, kMinRayLength)};
}

sc::Path FieldOfViewGeometry::wedgePath() const {
  sc::Path p;
  int n = edgeSteps();
  double s = sweep();
  p.moveTo({0, 0});
  p.lineTo(rayA());
  for (int i = 1; i <= n; ++i) {
    double f = static_cast<double>(i) / n;
    p.lineTo(pointAt(angleA + s * f, radiusAt(f)));
  }
  p.close();
  return p;
}

bool FieldOfViewGeometry::containsPoint(Vec2 p) const {
  if (auto f = sweepFractionOf(std::atan2(p.y, p.x)); f && p.length() <= radiusAt(*f)) return true;
  return std::min(distanceToRay(p, rayA()), distanceToRay(p, rayB())) <= kRayHitTolerance;
}

FieldOfViewGeometry::Box FieldOfViewGeometry::boundingBox() const {
  std::vector<Vec2> points{{0, 0}, rayA(), rayB()};
  for (int q = 0; q < 4; ++q) {
    double theta = q * std::numbers::pi / 2;
    if (auto f = sweepFractionOf(theta)) points.push_back(pointAt(theta, radiusAt(*f)));
  }
  Vec2 lo = points[0], hi = points[0];
  for (auto& v : points) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
  }
  return {hi - lo, lo};
}

FieldOfViewControls::FieldOfViewControls(std::function<FieldOfViewGeometry()> read,
                                         std::function<void(FieldOfViewGeometry)> write)
    : read_(std::move(read)), write_(std::move(write)) {
  setPriority(20);
}

void FieldOfViewControls::onLoad() {
  for (auto h : {FieldOfViewHandle::direction, FieldOfViewHandle::rayA, FieldOfViewHandle::rayB}) {
    auto grip = std::make_shared<ControlHandle>(ControlHandleRole::notDocked, nullptr);
    std::weak_ptr<ControlHandle> weak = grip;
    grip->onHandleMoved = [this, h, weak] {
      if (auto g = weak.lock()) applyHandleDrag(h, g->position());
    };
    handles_[h] = grip;
  }
  for (auto& [h, grip] : handles_) (void)add(grip);
  reposition();
}

void FieldOfViewControls::reposition() {
  if (handles_.empty()) return;
  auto p = read_().handlePositions();
  handles_[FieldOfViewHandle::direction]->setPosition(p[0]);
  handles_[FieldOfViewHandle::rayA]->setPosition(p[1]);
  handles_[FieldOfViewHandle::rayB]->setPosition(p[2]);
}

void FieldOfViewControls::applyHandleDrag(FieldOfViewHandle handle, Vec2 p) {
  auto g = read_();
  switch (handle) {
    case FieldOfViewHandle::direction: write_(g.withDirectionAndLengthFrom(p)); break;
    case FieldOfViewHandle::rayA: write_(g.withRayAFrom(p)); break;
    case FieldOfViewHandle::rayB: write_(g.withRayBFrom(p)); break;
  }
  reposition();
}

}  // namespace veltra::match_analysis::game
