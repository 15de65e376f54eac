#pragma once
// The cone of a field of view: two rays from the vertex (the local origin), each with its own angle and length, the
// outer edge between their ends; and the three grips that reshape it.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "annotate_video_cut/game/helpers/control_handles.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

struct FieldOfViewGeometry {
  static constexpr double kMinAperture = 3.141592653589793 / 36;      // 5 degrees
  static constexpr double kMaxAperture = 17 * 3.141592653589793 / 9;  // 340 degrees
  static constexpr double kMinRayLength = 24;
  static constexpr double kRayHitTolerance = 12;

  double angleA = -3.141592653589793 / 6, lengthA = 220;
  double angleB = 3.141592653589793 / 6, lengthB = 220;

  static FieldOfViewGeometry symmetric() { return {}; }
  FieldOfViewGeometry scaled(double k) const { return {angleA, lengthA * k, angleB, lengthB * k}; }
  // From ray A to ray B towards increasing angles, in [0, 2 pi).
  double sweep() const;
  double direction() const { return angleA + sweep() / 2; }
  Vec2 rayA() const;
  Vec2 rayB() const;
  int edgeSteps() const;
  double radiusAt(double fraction) const { return lengthA + (lengthB - lengthA) * fraction; }
  std::optional<double> sweepFractionOf(double angle) const;
  // Direction handle, then the ends of ray A and ray B.
  std::array<Vec2, 3> handlePositions() const;
  FieldOfViewGeometry withRayAFrom(Vec2 p) const;
  FieldOfViewGeometry withRayBFrom(Vec2 p) const;
  FieldOfViewGeometry withDirectionAndLengthFrom(Vec2 p) const;
  platform::scene::Path wedgePath() const;
  bool containsPoint(Vec2 p) const;
  struct Box {
    Vec2 size, topLeft;
  };
  Box boundingBox() const;
  friend bool operator==(const FieldOfViewGeometry&, const FieldOfViewGeometry&) = default;
};

enum class FieldOfViewHandle { direction, rayA, rayB };

// The three grips on the cone while it is edited; each drag step hands a new geometry to the writer.
class FieldOfViewControls : public scene::PositionComponent, public UnaffectedMaskControl {
 public:
  FieldOfViewControls(std::function<FieldOfViewGeometry()> read, std::function<void(FieldOfViewGeometry)> write);
  void onLoad() override;
  void reposition();
  void applyHandleDrag(FieldOfViewHandle handle, Vec2 p);
  const std::map<FieldOfViewHandle, std::shared_ptr<ControlHandle>>& handles() const { return handles_; }
  bool containsLocalPoint(Vec2) const override { return false; }

 private:
  std::function<FieldOfViewGeometry()> read_;
  std::function<void(FieldOfViewGeometry)> write_;
  std::map<FieldOfViewHandle, std::shared_ptr<ControlHandle>> handles_;
};

}  // namespace veltra::match_analysis::game
