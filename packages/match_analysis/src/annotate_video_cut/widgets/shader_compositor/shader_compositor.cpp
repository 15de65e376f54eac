#include "annotate_video_cut/widgets/shader_compositor/shader_compositor.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "veltra/platform/scene/chroma_key.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {

namespace {

SurfaceRef own(cairo_surface_t* s) { return SurfaceRef(s, cairo_surface_destroy); }

// Larger images than any screen would hold: refused rather than allocated.
constexpr double kMaxImageSide = 16384;

bool samePixels(const SurfaceRef& a, const SurfaceRef& b) {
  if (!a || !b) return !a && !b;
  int height = cairo_image_surface_get_height(a.get()), stride = cairo_image_surface_get_stride(a.get());
  if (cairo_image_surface_get_width(a.get()) != cairo_image_surface_get_width(b.get()) ||
      height != cairo_image_surface_get_height(b.get()) || stride != cairo_image_surface_get_stride(b.get())) {
    return false;
  }
  return std::memcmp(cairo_image_surface_get_data(a.get()), cairo_image_surface_get_data(b.get()),
                     static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)) == 0;
}

}  // namespace

std::shared_ptr<ShaderCompositor> ShaderCompositor::create(std::shared_ptr<platform::ui::FrameClock> clock,
                                                           ChromaKeyConfig config, VideoSource video,
                                                           platform::scene::Vec2 videoSize) {
  return std::shared_ptr<ShaderCompositor>(new ShaderCompositor(std::move(clock), config, video, videoSize));
}

ShaderCompositor::ShaderCompositor(std::shared_ptr<platform::ui::FrameClock> clock, ChromaKeyConfig config,
                                   VideoSource video, platform::scene::Vec2 videoSize)
    : clock_(std::move(clock)), config_(config), video_(video), videoSize_(videoSize) {
  initialize();
}

void ShaderCompositor::dropImages() {
  affected_.reset();
  unaffected_.reset();
  spareAffected_.reset();
  spareUnaffected_.reset();
  fittedAffected_.reset();
  fittedUnaffected_.reset();
  out_.reset();
  ++revision_;
}

void ShaderCompositor::initialize() {
  dropImages();
  uniforms_ = {{"uTargetRgb.r", 0}, {"uTargetRgb.g", 0}, {"uTargetRgb.b", 0},
               {"uThreshold", 0},   {"uSmoothness", 0},  {"uShowPreview", 0}};
  updateChromaKeyConfig(config_);
}

void ShaderCompositor::updateChromaKeyConfig(const ChromaKeyConfig& c) {
  config_ = c;
  ++revision_;
  for (auto& u : uniforms_) {
    if (u.name == "uTargetRgb.r") u.value = c.targetColor.r;
    else if (u.name == "uTargetRgb.g") u.value = c.targetColor.g;
    else if (u.name == "uTargetRgb.b") u.value = c.targetColor.b;
    else if (u.name == "uThreshold") u.value = c.threshold;
    else if (u.name == "uSmoothness") u.value = c.smoothness;
    else if (u.name == "uShowPreview") u.value = c.showPreview ? 1.0 : 0.0;
  }
}

void ShaderCompositor::configure(const ChromaKeyConfig& config, VideoSource video, platform::scene::Vec2 size) {
  if (!(config == config_)) updateChromaKeyConfig(config);
  if (video != video_ || !(size == videoSize_)) {
    video_ = video;
    videoSize_ = size;
    rebuild();
  }
}

void ShaderCompositor::rebuild() {
  // The old images stay alive until the frame being drawn is done with them.
  auto old = std::make_shared<std::vector<SurfaceRef>>(std::vector<SurfaceRef>{affected_, unaffected_, out_});
  recovering_ = true;
  ++generation_;
  playing_ = true;
  initialize();
  if (!clock_) {
    recovering_ = false;
    if (pausedByLifecycle_) playing_ = false;
    return;
  }
  std::weak_ptr<ShaderCompositor> weak = weak_from_this();
  int generation = generation_;
  clock_->addPostFrameCallback([weak, old, generation] {
    old->clear();
    auto self = weak.lock();
    if (!self || self->disposed_ || self->generation_ != generation) return;
    self->recovering_ = false;
    if (self->onRecovered_) self->onRecovered_();
    self->clock_->addPostFrameCallback([weak, generation] {
      auto again = weak.lock();
      if (!again || again->disposed_ || again->generation_ != generation) return;
      if (again->pausedByLifecycle_) again->playing_ = false;
    });
  });
}

void ShaderCompositor::setDevicePixelRatio(double ratio) {
  if (std::isfinite(ratio) && ratio > 0) ratio_ = ratio;
}

SurfaceRef ShaderCompositor::render(const Painter& painter, SurfaceRef spare) const {
  platform::scene::Vec2 size = layoutSize_.x > 0 && layoutSize_.y > 0 ? layoutSize_ : videoSize_;
  double w = std::round(size.x * ratio_), h = std::round(size.y * ratio_);
  if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) return nullptr;
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  // A layer is drawn on every frame: an image of the size that no one else holds is cleared instead of allocated.
  bool reused = spare && spare.use_count() == 1 && cairo_image_surface_get_width(spare.get()) == width &&
                cairo_image_surface_get_height(spare.get()) == height;
  auto image = reused ? std::move(spare) : own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(image.get());
  if (reused) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  cairo_scale(cr, ratio_, ratio_);
  if (painter) painter(cr, size);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

void ShaderCompositor::redraw(SurfaceRef& layer, SurfaceRef& spare, SurfaceRef& fittedLayer, const Painter& painter) {
  auto drawn = render(painter, std::move(spare));
  if (samePixels(drawn, layer)) {
    spare = std::move(drawn);
    return;
  }
  spare = std::move(layer);
  layer = std::move(drawn);
  fittedLayer.reset();
  ++revision_;
}

void ShaderCompositor::updateAffectedAnnotations(const Painter& painter) {
  if (disposed_) return;
  redraw(affected_, spareAffected_, fittedAffected_, painter);
}

void ShaderCompositor::updateUnaffectedAnnotations(const Painter& painter) {
  if (disposed_) return;
  redraw(unaffected_, spareUnaffected_, fittedUnaffected_, painter);
}

void ShaderCompositor::setHiddenByLifecycle(bool hidden) {
  pausedByLifecycle_ = hidden;
  playing_ = !hidden;
}

void ShaderCompositor::dispose() {
  disposed_ = true;
  dropImages();
}

SurfaceRef ShaderCompositor::fitted(const SurfaceRef& layer, SurfaceRef& cache, int width, int height) {
  if (!layer) return nullptr;
  int lw = cairo_image_surface_get_width(layer.get()), lh = cairo_image_surface_get_height(layer.get());
  if (lw == width && lh == height) return layer;
  // The cache goes whenever the layer changes.
  if (cache && cairo_image_surface_get_width(cache.get()) == width &&
      cairo_image_surface_get_height(cache.get()) == height) {
    return cache;
  }
  auto scaled = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(scaled.get());
  cairo_scale(cr, static_cast<double>(width) / lw, static_cast<double>(height) / lh);
  cairo_set_source_surface(cr, layer.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(scaled.get());
  cache = scaled;
  return scaled;
}

SurfaceRef ShaderCompositor::compose(const platform::video::Frame& frame) {
  if (disposed_ || recovering_ || frame.width <= 0 || frame.height <= 0 ||
      frame.rgba.size() < static_cast<std::size_t>(frame.width) * frame.height * 4) {
    return nullptr;
  }
  if (!out_ || cairo_image_surface_get_width(out_.get()) != frame.width ||
      cairo_image_surface_get_height(out_.get()) != frame.height) {
    out_ = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height));
  }
  auto masked = fitted(affected_, fittedAffected_, frame.width, frame.height);
  auto unmasked = fitted(unaffected_, fittedUnaffected_, frame.width, frame.height);
  cairo_surface_flush(out_.get());
  platform::scene::ChromaKeyImages images;
  images.width = frame.width;
  images.height = frame.height;
  images.frame = frame.rgba.data();
  images.frameStride = static_cast<std::size_t>(frame.width) * 4;
  images.masked = masked ? cairo_image_surface_get_data(masked.get()) : nullptr;
  images.unmasked = unmasked ? cairo_image_surface_get_data(unmasked.get()) : nullptr;
  images.out = cairo_image_surface_get_data(out_.get());
  images.layerStride = static_cast<std::size_t>(cairo_image_surface_get_stride(out_.get()));
  // The keyer reads the named values, as a shader would.
  auto channel = [&](int i) {
    double v = uniforms_[static_cast<std::size_t>(i)].value;
    return static_cast<std::uint32_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
  };
  platform::scene::ChromaKeyConfig key;
  key.target = 0xff000000u | (channel(0) << 16) | (channel(1) << 8) | channel(2);
  key.threshold = uniforms_[3].value;
  key.smoothness = uniforms_[4].value;
  key.preview = uniforms_[5].value != 0.0;
  platform::scene::chromaKeyComposite(images, key);
  cairo_surface_mark_dirty(out_.get());
  return out_;
}

}  // namespace veltra::match_analysis::annotate
