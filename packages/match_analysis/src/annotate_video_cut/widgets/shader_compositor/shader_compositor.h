#pragma once
// The chroma-key compositor's state, without a toolkit: the six named values of the key, the two annotation
// images (drawn by their owner's painters at the compositor's size and pixel ratio), the rebuild that follows a
// new video or video size behind a placeholder for one frame, and the pause that follows the window's visibility.
// Each frame is keyed by the CPU keyer that the video export uses too.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/scene/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace veltra::platform::ui {
class FrameClock;
}
namespace veltra::platform::video {
struct Frame;
}

namespace veltra::match_analysis::annotate {

struct CompositorUniform {
  std::string name;
  double value;
  bool operator==(const CompositorUniform&) const = default;
};

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

class ShaderCompositor : public std::enable_shared_from_this<ShaderCompositor> {
 public:
  // Draws into the area of `size` logical pixels.
  using Painter = std::function<void(cairo_t* cr, platform::scene::Vec2 size)>;
  // Identifies the video input: another value means another video.
  using VideoSource = const void*;

  static std::shared_ptr<ShaderCompositor> create(std::shared_ptr<platform::ui::FrameClock> clock,
                                                  ChromaKeyConfig config, VideoSource video,
                                                  platform::scene::Vec2 videoSize);

  // The key's values in the order the keying reads them: red, green, blue (0 to 1), threshold, smoothness, preview.
  const std::vector<CompositorUniform>& uniforms() const { return uniforms_; }
  void updateChromaKeyConfig(const ChromaKeyConfig& config);
  // The owner's new configuration: new key values are written in place; another video or size rebuilds.
  void configure(const ChromaKeyConfig& config, VideoSource video, platform::scene::Vec2 videoSize);

  void setLayoutSize(platform::scene::Vec2 size) { layoutSize_ = size; }
  void setDevicePixelRatio(double ratio);
  void updateAffectedAnnotations(const Painter& painter);
  void updateUnaffectedAnnotations(const Painter& painter);
  const SurfaceRef& affectedImage() const { return affected_; }
  const SurfaceRef& unaffectedImage() const { return unaffected_; }
  // Moves on whenever the keyed picture of a frame would change (layers drawn differently, the key, a rebuild):
  // a frame composed at the same revision need not be composed again.
  std::uint64_t revision() const { return revision_; }

  bool recovering() const { return recovering_; }
  // Told when the frame after a rebuild has been drawn and the keyed picture can show again.
  void setOnRecovered(std::function<void()> callback) { onRecovered_ = std::move(callback); }
  int generation() const { return generation_; }
  // The frame loop: paused while the window is hidden; a rebuild keeps the pause.
  void setHiddenByLifecycle(bool hidden);
  bool pausedByLifecycle() const { return pausedByLifecycle_; }
  bool playing() const { return playing_; }
  void dispose();

  // The keyed picture of one video frame (RGBA as the player gives it) with both annotation images, the images
  // scaled to the frame's size when they differ. Empty while recovering or without a frame.
  SurfaceRef compose(const platform::video::Frame& frame);

 private:
  ShaderCompositor(std::shared_ptr<platform::ui::FrameClock> clock, ChromaKeyConfig config, VideoSource video,
                   platform::scene::Vec2 videoSize);
  void initialize();
  // Every image the compositor holds goes, and the revision moves on.
  void dropImages();
  void rebuild();
  SurfaceRef render(const Painter& painter, SurfaceRef spare) const;
  void redraw(SurfaceRef& layer, SurfaceRef& spare, SurfaceRef& fitted, const Painter& painter);
  static SurfaceRef fitted(const SurfaceRef& layer, SurfaceRef& cache, int width, int height);

  std::shared_ptr<platform::ui::FrameClock> clock_;
  ChromaKeyConfig config_;
  VideoSource video_;
  platform::scene::Vec2 videoSize_;
  platform::scene::Vec2 layoutSize_;
  double ratio_ = 1.0;
  std::vector<CompositorUniform> uniforms_;
  SurfaceRef affected_;
  SurfaceRef unaffected_;
  // The layers' last images once replaced, drawn into again when no one else holds them; the layers scaled to
  // the frame's size while they and the size stay the same.
  SurfaceRef spareAffected_, spareUnaffected_;
  SurfaceRef fittedAffected_, fittedUnaffected_;
  SurfaceRef out_;
  std::uint64_t revision_ = 0;
  int generation_ = 0;
  bool recovering_ = false;
  bool pausedByLifecycle_ = false;
  bool playing_ = true;
  bool disposed_ = false;
  std::function<void()> onRecovered_;
};

}  // namespace veltra::match_analysis::annotate
