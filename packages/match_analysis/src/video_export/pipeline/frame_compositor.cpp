#include "video_export/pipeline/frame_compositor.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "veltra/platform/scene/chroma_key.h"

namespace veltra::match_analysis::video_export {

namespace {

std::shared_ptr<cairo_surface_t> own(cairo_surface_t* s) { return {s, cairo_surface_destroy}; }

}  // namespace

FrameCompositor::FrameCompositor(platform::scene::Vec2 sourceSize, std::optional<ChromaKeyConfig> chroma,
                                 std::shared_ptr<game::AnalysisGame> scene, std::int64_t outputWidth,
                                 std::int64_t outputHeight, std::shared_ptr<platform::async::Worker> pixels)
    : sourceSize_(sourceSize),
      chroma_(std::move(chroma)),
      scene_(std::move(scene)),
      playback_(*scene_),
      outputWidth_(outputWidth),
      outputHeight_(outputHeight),
      pixels_(std::move(pixels)) {
  playback_.changeAnnotationsState();
}

void FrameCompositor::start(Microseconds anchor) {
  clock_ = anchor;
  scene_->play();
  playback_.changeAnnotationsState();
  playback_.seekTo(anchor, false, true);
}

void FrameCompositor::advance(Microseconds frameDuration) {
  clock_ += frameDuration;
  scene_->stepOnce(static_cast<double>(frameDuration.count()) / 1e6);
}

std::shared_ptr<cairo_surface_t> FrameCompositor::renderLayer(std::shared_ptr<cairo_surface_t>& kept, bool affected,
                                                              bool unaffected) const {
  if (!kept) {
    kept = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(outputWidth_),
                                          static_cast<int>(outputHeight_)));
  }
  cairo_t* cr = cairo_create(kept.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The scene is laid out in source pixels; the output may be larger or smaller.
  if (sourceSize_.x > 0 && sourceSize_.y > 0) {
    cairo_scale(cr, static_cast<double>(outputWidth_) / sourceSize_.x, static_cast<double>(outputHeight_) / sourceSize_.y);
  }
  if (affected) scene_->analysisWorld().renderTreeAffectedMaskAnnotations(cr);
  if (unaffected) scene_->analysisWorld().renderTreeUnaffectedMaskAnnotations(cr);
  cairo_destroy(cr);
  cairo_surface_flush(kept.get());
  return kept;
}

Future<RgbaFrame> FrameCompositor::captureFrame(RgbaFrame source) {
  // The layers are drawn on the loop, where the scene lives; the pixels are combined on the worker.
  std::shared_ptr<cairo_surface_t> affected, unaffected;
  if (chroma_) {
    affected = renderLayer(first_, true, false);
    unaffected = renderLayer(second_, false, true);
  } else {
    // Without a key both layers go over the frame in order: one surface drawn in that order is the same picture.
    affected = renderLayer(first_, true, true);
  }
  int w = static_cast<int>(outputWidth_);
  int h = static_cast<int>(outputHeight_);
  auto chroma = chroma_;
  return pixels_->run([source = std::move(source), affected, unaffected, w, h, chroma]() -> RgbaFrame {
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(affected.get()));
    const auto* a = cairo_image_surface_get_data(affected.get());
    const auto* u = unaffected ? cairo_image_surface_get_data(unaffected.get()) : nullptr;
    if (chroma) return std::make_shared<const std::string>(compositeKeyed(*source, w, h, a, u, stride, *chroma));
    return std::make_shared<const std::string>(compositeOver(*source, w, h, a, u, stride));
  });
}

std::string compositeOver(const std::string& frame, int width, int height, const std::uint8_t* first,
                          const std::uint8_t* second, std::size_t layerStride) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (frame.size() < bytes) throw std::invalid_argument("A frame shorter than its size");
  std::string out(frame.data(), bytes);
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  for (const std::uint8_t* layer : {first, second}) {
    if (!layer) continue;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(layer + static_cast<std::size_t>(y) * layerStride);
      std::uint8_t* px = o + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
      for (int x = 0; x < width; ++x, px += 4) {
        std::uint32_t v = row[x];
        std::uint32_t alpha = v >> 24;
        if (alpha == 0) continue;
        // Premultiplied: colour + below * (1 - alpha).
        std::uint32_t keep = 255 - alpha;
        px[0] = static_cast<std::uint8_t>(((v >> 16) & 0xff) + (px[0] * keep + 127) / 255);
        px[1] = static_cast<std::uint8_t>(((v >> 8) & 0xff) + (px[1] * keep + 127) / 255);
        px[2] = static_cast<std::uint8_t>((v & 0xff) + (px[2] * keep + 127) / 255);
        px[3] = 255;
      }
    }
  }
  return out;
}

std::string compositeKeyed(const std::string& frame, int width, int height, const std::uint8_t* masked,
                           const std::uint8_t* unmasked, std::size_t layerStride, const ChromaKeyConfig& chroma) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (frame.size() < bytes) throw std::invalid_argument("A frame shorter than its size");
  std::vector<std::uint8_t> keyed(static_cast<std::size_t>(height) * layerStride);
  platform::scene::ChromaKeyImages images;
  images.width = width;
  images.height = height;
  images.frame = reinterpret_cast<const std::uint8_t*>(frame.data());
  images.frameStride = static_cast<std::size_t>(width) * 4;
  images.masked = masked;
  images.unmasked = unmasked;
  images.out = keyed.data();
  images.layerStride = layerStride;
  platform::scene::ChromaKeyConfig key;
  std::uint32_t argb = chroma.targetColor.toArgb();
  key.target = 0xff000000u | (argb & 0xffffffu);
  key.threshold = chroma.threshold;
  key.smoothness = chroma.smoothness;
  key.preview = false;
  platform::scene::chromaKeyComposite(images, key);
  // Premultiplied BGRA to straight RGBA; the keyed picture is opaque.
  std::string out(bytes, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(keyed.data() + static_cast<std::size_t>(y) * layerStride);
    for (int x = 0; x < width; ++x, o += 4) {
      std::uint32_t v = row[x];
      o[0] = static_cast<std::uint8_t>(v >> 16);
      o[1] = static_cast<std::uint8_t>(v >> 8);
      o[2] = static_cast<std::uint8_t>(v);
      o[3] = 255;
    }
  }
  return out;
}

}  // namespace veltra::match_analysis::video_export
