#pragma once
// The path of an arrow between its tail and its tip: a straight segment, or a quadratic arc that bows upwards on
// the screen, with a 32-step arc-length table for placing the head and the chevrons.

#include <array>
#include <optional>
#include <vector>

#include "veltra/platform/scene/geometry.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

using platform::scene::Vec2;

class ArrowCurve {
 public:
  ArrowCurve(Vec2 start, Vec2 end, double curvature, double height);

  Vec2 start() const { return start_; }
  Vec2 end() const { return end_; }
  Vec2 control() const { return control_; }
  bool isStraight() const { return straight_; }

  Vec2 pointAt(double t) const;
  Vec2 tangentAt(double t) const;
  platform::scene::Path pathUpTo(double t) const;
  double length() const;
  double parameterAtDistanceFromEnd(double d) const;
  std::vector<Vec2> samplePoints() const;
  static Vec2 bowNormal(Vec2 direction);

 private:
  const std::array<double, 33>& lengths() const;
  Vec2 start_, end_, control_;
  bool straight_ = true;
  mutable std::optional<std::array<double, 33>> lengths_;
};

}  // namespace veltra::match_analysis::game
