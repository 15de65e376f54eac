#include "veltra/platform/video/video_view.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <algorithm>

namespace veltra::platform::video {

VideoView::VideoView(std::shared_ptr<VideoPlayer> player) {
  set_size_request(32, 18);
  setPlayer(std::move(player));
}

VideoView::~VideoView() { detach(); }

void VideoView::detach() {
  if (player_ && frameListener_) player_->removeListener(frameListener_);
  frameListener_ = 0;
}

void VideoView::setPlayer(std::shared_ptr<VideoPlayer> player) {
  if (player == player_) return;
  detach();
  player_ = std::move(player);
  surface_.clear();
  if (player_) {
    frameListener_ = player_->addFrameListener([this](const Frame& f) { takeFrame(f); });
    if (auto last = player_->snapshot()) takeFrame(*last);
    tellSize();
  }
  queue_draw();
}

void VideoView::takeFrame(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  if (!surface_ || surface_->get_width() != frame.width || surface_->get_height() != frame.height) {
    surface_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, frame.width, frame.height);
  }
  surface_->flush();
  unsigned char* out = surface_->get_data();
  int stride = surface_->get_stride();
  // Cairo keeps native-endian premultiplied ARGB words; the frames are opaque RGBA bytes.
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* in = frame.rgba.data() + static_cast<std::size_t>(y) * frame.width * 4;
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < frame.width; ++x, in += 4) {
      std::uint32_t a = in[3];
      std::uint32_t r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  surface_->mark_dirty();
  ++framesShown_;
  queue_draw();
}

VideoView::Placement VideoView::place(int width, int height, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return {0, 0, 0, 0};
  double scale = std::min(double(boxWidth) / width, double(boxHeight) / height);
  double w = width * scale, h = height * scale;
  return {(boxWidth - w) / 2, (boxHeight - h) / 2, w, h};
}

void VideoView::tellSize() {
  if (!player_ || !get_realized()) return;
  int scale = get_scale_factor();
  player_->setShownSize(get_allocated_width() * scale, get_allocated_height() * scale);
}

void VideoView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  if (player_) {
    int scale = get_scale_factor();
    player_->setShownSize(allocation.get_width() * scale, allocation.get_height() * scale);
  }
}

bool VideoView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int w = get_allocated_width(), h = get_allocated_height();
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  if (!surface_) return true;
  // The player's aspect ratio, so a frame still at an older size is not drawn stretched.
  int pw = surface_->get_width(), ph = surface_->get_height();
  if (player_ && player_->value().width > 0 && player_->value().height > 0) {
    pw = player_->value().width;
    ph = player_->value().height;
  }
  auto p = place(pw, ph, w, h);
  cr->save();
  cr->translate(p.x, p.y);
  cr->scale(p.width / surface_->get_width(), p.height / surface_->get_height());
  cr->set_source(surface_, 0, 0);
  auto pattern = cr->get_source();
  static_cast<Cairo::SurfacePattern*>(pattern.operator->())->set_filter(Cairo::FILTER_GOOD);
  cr->rectangle(0, 0, surface_->get_width(), surface_->get_height());
  cr->fill();
  cr->restore();
  return true;
}

}  // namespace veltra::platform::video
