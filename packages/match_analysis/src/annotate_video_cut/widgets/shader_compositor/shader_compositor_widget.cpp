#include "annotate_video_cut/widgets/shader_compositor/shader_compositor_widget.h"

#include <cairo.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {

ShaderCompositorWidget::ShaderCompositorWidget(std::shared_ptr<platform::video::VideoPlayer> player,
                                               ChromaKeyConfig config, platform::scene::Vec2 videoSize)
    : player_(std::move(player)) {
  compositor_ = ShaderCompositor::create(platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), config, player_.get(),
                                         videoSize);
  compositor_->setOnRecovered([this] { showCurrent(); });
  layer_.signal_draw().connect(sigc::mem_fun(*this, &ShaderCompositorWidget::drawLayer), false);
  placeholder_.override_background_color(Gdk::RGBA("black"));
  spinner_.set_size_request(24, 24);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  placeholder_.add(spinner_);
  add(layer_, "layer");
  add(placeholder_, "placeholder");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  show_all_children();
  set_visible_child("layer");
  attach();
}

ShaderCompositorWidget::~ShaderCompositorWidget() {
  windowState_.disconnect();
  compositor_->setOnRecovered(nullptr);
  detach();
  compositor_->dispose();
}

void ShaderCompositorWidget::attach() {
  if (!player_) return;
  frameListener_ = player_->addFrameListener([this](const platform::video::Frame&) {
    if (compositor_->playing()) recompose();
  });
  if (get_allocated_width() > 1) {
    int scale = get_scale_factor();
    player_->setShownSize(get_allocated_width() * scale, get_allocated_height() * scale);
  }
}

void ShaderCompositorWidget::detach() {
  if (player_ && frameListener_) player_->removeListener(frameListener_);
  frameListener_ = 0;
}

void ShaderCompositorWidget::configure(std::shared_ptr<platform::video::VideoPlayer> player, ChromaKeyConfig config,
                                       platform::scene::Vec2 videoSize) {
  if (player != player_) {
    detach();
    player_ = std::move(player);
    keyed_.reset();
    composedFrame_.reset();
    attach();
  }
  compositor_->configure(config, player_.get(), videoSize);
  showCurrent();
  if (!compositor_->recovering()) recompose();
}

void ShaderCompositorWidget::showCurrent() {
  set_visible_child(compositor_->recovering() ? "placeholder" : "layer");
  if (compositor_->recovering()) {
    spinner_.start();
    // The placeholder is one drawn frame: the clock has to run for the rebuild to finish.
    queue_draw();
  } else {
    spinner_.stop();
    recompose();
  }
}

void ShaderCompositorWidget::updateAffectedAnnotations(const ShaderCompositor::Painter& painter) {
  compositor_->updateAffectedAnnotations(painter);
  recompose();
}

void ShaderCompositorWidget::updateUnaffectedAnnotations(const ShaderCompositor::Painter& painter) {
  compositor_->updateUnaffectedAnnotations(painter);
  recompose();
}

void ShaderCompositorWidget::recompose() {
  if (!player_ || compositor_->recovering()) return;
  auto frame = player_->snapshot();
  if (!frame) return;
  // Layers are redrawn on every frame of the clock: while they, the key and the video frame stay the same, the
  // picture shown is still right.
  if (keyed_ && frame == composedFrame_ && compositor_->revision() == composedRevision_) return;
  keyed_ = compositor_->compose(*frame);
  composedFrame_ = keyed_ ? frame : nullptr;
  composedRevision_ = compositor_->revision();
  if (keyed_) ++framesKeyed_;
  layer_.queue_draw();
}

bool ShaderCompositorWidget::drawLayer(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  int w = layer_.get_allocated_width(), h = layer_.get_allocated_height();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (!keyed_) return true;
  double fw = cairo_image_surface_get_width(keyed_.get()), fh = cairo_image_surface_get_height(keyed_.get());
  if (fw <= 0 || fh <= 0) return true;
  // Fitted and centred, like the plain video view.
  double s = std::min(w / fw, h / fh);
  cairo_save(cr);
  cairo_translate(cr, (w - fw * s) / 2, (h - fh * s) / 2);
  cairo_scale(cr, s, s);
  cairo_set_source_surface(cr, keyed_.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

void ShaderCompositorWidget::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Stack::on_size_allocate(allocation);
  compositor_->setLayoutSize({static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())});
  compositor_->setDevicePixelRatio(get_scale_factor());
  if (player_ && allocation.get_width() > 1 && allocation.get_height() > 1) {
    int scale = get_scale_factor();
    player_->setShownSize(allocation.get_width() * scale, allocation.get_height() * scale);
  }
}

void ShaderCompositorWidget::on_realize() {
  Gtk::Stack::on_realize();
  followWindow();
}

void ShaderCompositorWidget::followWindow() {
  windowState_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // No lifecycle notifier on the desktop: an iconified window counts as hidden, as an unmapped one does.
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        iconified_ = (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
        compositor_->setHiddenByLifecycle(iconified_ || !get_mapped());
        if (compositor_->playing()) recompose();
        return false;
      },
      false);
}

void ShaderCompositorWidget::on_map() {
  Gtk::Stack::on_map();
  compositor_->setHiddenByLifecycle(iconified_);
  recompose();
}

void ShaderCompositorWidget::on_unmap() {
  compositor_->setHiddenByLifecycle(true);
  Gtk::Stack::on_unmap();
}

}  // namespace veltra::match_analysis::annotate
