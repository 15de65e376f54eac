#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"

#include <cairo.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/widgets/shader_compositor/shader_compositor_widget.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/video/video_player.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::match_analysis::annotate {

AnnotatedVideoFrame::AnnotatedVideoFrame(std::shared_ptr<platform::video::VideoPlayer> player,
                                         std::shared_ptr<game::AnalysisGame> game)
    : Gtk::AspectFrame("", 0.5, 0.5, 16.0 / 9.0, false), player_(std::move(player)), game_(std::move(game)) {
  set_shadow_type(Gtk::SHADOW_NONE);
  unset_label();
  videoView_ = std::make_unique<platform::video::VideoView>(player_);
  sceneView_ = std::make_unique<platform::scene::SceneView>(game_);
  // Its frame's empty title would take a line of height and shift the drawings off the video's pixels.
  sceneView_->unset_label();
  sceneView_->set_name("annotated_video_scene");
  stack_.add(*videoView_);
  stack_.add_overlay(*sceneView_);
  add(stack_);
  if (player_) playerListener_ = player_->addListener([this] { syncRatio(); });
  syncRatio();
  show_all_children();
}

AnnotatedVideoFrame::~AnnotatedVideoFrame() {
  if (tick_) remove_tick_callback(tick_);
  if (player_ && playerListener_) player_->removeListener(playerListener_);
}

void AnnotatedVideoFrame::syncRatio() {
  if (!player_) return;
  const auto& v = player_->value();
  if (v.width > 0 && v.height > 0) {
    double ratio = v.aspectRatio();
    if (std::abs(ratio - property_ratio().get_value()) > 1e-6) set(0.5, 0.5, static_cast<float>(ratio), false);
  }
}

void AnnotatedVideoFrame::setChromaKey(const std::optional<ChromaKeyConfig>& config) {
  game_->drawsWorldInLayers = config.has_value();
  game_->setHasMask(config.has_value());
  const auto& v = player_->value();
  platform::scene::Vec2 size{static_cast<double>(v.width), static_cast<double>(v.height)};
  if (!config) {
    if (compositor_) {
      if (tick_) remove_tick_callback(tick_);
      tick_ = 0;
      stack_.remove();
      compositor_.reset();
      stack_.add(*videoView_);
      videoView_->show();
    }
    return;
  }
  if (compositor_) {
    compositor_->configure(player_, *config, size);
    return;
  }
  stack_.remove();
  compositor_ = std::make_unique<ShaderCompositorWidget>(player_, *config, size);
  stack_.add(*compositor_);
  compositor_->show();
  // The two layers follow the scene on every frame.
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    refreshLayers();
    return true;
  });
  refreshLayers();
}

void AnnotatedVideoFrame::refreshLayers() {
  if (!compositor_) return;
  auto res = game_->cameraResolution();
  if (!(res.x > 0 && res.y > 0)) return;
  auto layer = [this, res](bool affected) {
    return [this, res, affected](cairo_t* cr, platform::scene::Vec2 size) {
      cairo_save(cr);
      cairo_scale(cr, size.x / res.x, size.y / res.y);
      if (affected) {
        game_->analysisWorld().renderTreeAffectedMaskAnnotations(cr);
        // The one being drawn is keyed like the others.
        game_->renderAnnotationBeingAdded(cr);
      } else {
        game_->analysisWorld().renderTreeUnaffectedMaskAnnotations(cr);
      }
      cairo_restore(cr);
    };
  };
  compositor_->updateAffectedAnnotations(layer(true));
  compositor_->updateUnaffectedAnnotations(layer(false));
}

}  // namespace veltra::match_analysis::annotate
