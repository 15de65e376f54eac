#include "annotate_video_cut/widgets/ui/player_eyedropper_frame_source.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {

std::optional<std::pair<int, int>> eyedropperSnapshotSize(bool initialized, int videoWidth, int videoHeight,
                                                          core::EyedropperSize logical, double ratio) {
  if (!initialized || videoWidth <= 0 || videoHeight <= 0) return std::nullopt;
  if (!(logical.width > 0) || !(logical.height > 0) || !(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
  double pw = logical.width * ratio, ph = logical.height * ratio;
  double scale = std::min({pw / videoWidth, ph / videoHeight, 1.0});
  if (!std::isfinite(scale)) return std::nullopt;
  int w = std::max(1, static_cast<int>(std::lround(std::max(1.0, videoWidth * scale))));
  int h = std::max(1, static_cast<int>(std::lround(std::max(1.0, videoHeight * scale))));
  return std::pair{w, h};
}

namespace {

// The frame's RGBA scaled to w x h (the player's frames come at the size the view asked for).
std::vector<std::uint8_t> scaledRgba(const platform::video::Frame& f, int w, int h) {
  if (f.width == w && f.height == h) return f.rgba;
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height);
  unsigned char* sd = cairo_image_surface_get_data(src);
  int ss = cairo_image_surface_get_stride(src);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
      *reinterpret_cast<std::uint32_t*>(sd + y * ss + x * 4) = (std::uint32_t(p[0]) << 16) | (p[1] << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(src);
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(dst);
  cairo_scale(cr, static_cast<double>(w) / f.width, static_cast<double>(h) / f.height);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  unsigned char* dd = cairo_image_surface_get_data(dst);
  int ds = cairo_image_surface_get_stride(dst);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(dd + y * ds + x * 4);
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = (v >> 16) & 0xff;
      o[1] = (v >> 8) & 0xff;
      o[2] = v & 0xff;
      o[3] = 255;
    }
  }
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
  return out;
}

}  // namespace

platform::async::Future<core::EyedropperFramePtr> PlayerEyedropperFrameSource::capture(
    core::EyedropperCaptureContext context) {
  core::EyedropperFramePtr result;
  if (player_ && !player_->isDisposed()) {
    const auto& v = player_->value();
    auto size = eyedropperSnapshotSize(v.isInitialized, v.width, v.height, context.logicalSize,
                                       context.devicePixelRatio);
    auto frame = player_->snapshot();
    if (size && frame && frame->width > 0 && frame->height > 0 &&
        frame->rgba.size() == static_cast<std::size_t>(frame->width) * frame->height * 4) {
      auto bytes = scaledRgba(*frame, size->first, size->second);
      if (bytes.size() == static_cast<std::size_t>(size->first) * size->second * 4) {
        result = std::make_shared<const core::EyedropperFrame>(size->first, size->second, std::move(bytes));
      }
    }
  }
  return platform::async::Future<core::EyedropperFramePtr>::value(std::move(result));
}

}  // namespace veltra::match_analysis::annotate
