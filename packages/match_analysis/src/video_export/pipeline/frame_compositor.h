#pragma once
// One cut's annotations over its frames: the scene, stepped one frame period at a time, draws its two layers
// (what the key's mask occludes and the rest) into image surfaces at the output size; without a key both go over
// the frame, with one the CPU keyer combines them. Frames travel as raw RGBA bytes, opaque.

#include <memory>
#include <optional>
#include <string>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/async/worker.h"

typedef struct _cairo_surface cairo_surface_t;

namespace veltra::match_analysis::video_export {

using Microseconds = std::chrono::microseconds;
using RgbaFrame = std::shared_ptr<const std::string>;

// The cancellation flag of one export: set once, read before every segment and every frame.
class CancelToken {
 public:
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

class FrameCompositor {
 public:
  // Puts every annotation of the scene into its recording state. The pixel work runs on `pixels`.
  FrameCompositor(platform::scene::Vec2 sourceSize, std::optional<ChromaKeyConfig> chroma,
                  std::shared_ptr<game::AnalysisGame> scene, std::int64_t outputWidth, std::int64_t outputHeight,
                  std::shared_ptr<platform::async::Worker> pixels);

  Microseconds clock() const { return clock_; }
  std::int64_t outputWidth() const { return outputWidth_; }
  std::int64_t outputHeight() const { return outputHeight_; }
  // The export's thread for work too heavy for the loop.
  const std::shared_ptr<platform::async::Worker>& pixelWorker() const { return pixels_; }

  // From here the scene moves only by advance().
  void start(Microseconds anchor);
  void advance(Microseconds frameDuration);
  // The frame (output size, RGBA) with the annotations at the current clock.
  Future<RgbaFrame> captureFrame(RgbaFrame source);

 private:
  // Draws into a surface kept from frame to frame (cleared first): the worker is done with it by then.
  std::shared_ptr<cairo_surface_t> renderLayer(std::shared_ptr<cairo_surface_t>& kept, bool affected, bool unaffected) const;

  platform::scene::Vec2 sourceSize_;
  std::optional<ChromaKeyConfig> chroma_;
  std::shared_ptr<game::AnalysisGame> scene_;
  game::GamePlayback playback_;
  std::int64_t outputWidth_;
  std::int64_t outputHeight_;
  std::shared_ptr<platform::async::Worker> pixels_;
  Microseconds clock_{0};
  std::shared_ptr<cairo_surface_t> first_;
  std::shared_ptr<cairo_surface_t> second_;
};

// Over an opaque RGBA frame: the two premultiplied ARGB32 layers in order (either may be null), as RGBA.
std::string compositeOver(const std::string& frame, int width, int height, const std::uint8_t* first,
                          const std::uint8_t* second, std::size_t layerStride);
// The keyed picture as RGBA.
std::string compositeKeyed(const std::string& frame, int width, int height, const std::uint8_t* masked,
                           const std::uint8_t* unmasked, std::size_t layerStride, const ChromaKeyConfig& chroma);

}  // namespace veltra::match_analysis::video_export
