#pragma once
// A camera of fixed resolution: the world, measured in resolution units with (0, 0) at the top left, is scaled
// uniformly to the largest size that fits the canvas, centred and clipped to it.

#include "veltra/platform/scene/geometry.h"

namespace veltra::platform::scene {

struct ViewportFit {
  double scale = 1;
  Vec2 offset;  // top left of the viewport in the canvas
};

// A resolution or canvas without area fits at scale 1 at the origin, so nothing divides by zero.
ViewportFit fitViewport(Vec2 resolution, Vec2 canvas);

class Camera {
 public:
  explicit Camera(Vec2 resolution = {1920, 1080}) : resolution_(resolution) {}
  Vec2 resolution() const { return resolution_; }
  void setResolution(Vec2 resolution) { resolution_ = resolution; }

  ViewportFit fit(Vec2 canvas) const { return fitViewport(resolution_, canvas); }
  Vec2 canvasToWorld(Vec2 canvas, Vec2 point) const;
  Vec2 worldToCanvas(Vec2 canvas, Vec2 point) const;

 private:
  Vec2 resolution_;
};

}  // namespace veltra::platform::scene
