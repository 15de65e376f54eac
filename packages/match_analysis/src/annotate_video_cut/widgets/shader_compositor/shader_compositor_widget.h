#pragma once
// The chroma-key compositor on screen: the player's frames keyed with the two annotation images, fitted on black;
// a black placeholder with a spinner for the frame after a new video or size; its frame loop paused while the
// window is hidden (iconified or unmapped).

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <memory>

#include "annotate_video_cut/widgets/shader_compositor/shader_compositor.h"

namespace veltra::platform::video {
class VideoPlayer;
struct Frame;
}

namespace veltra::match_analysis::annotate {

class ShaderCompositorWidget : public Gtk::Stack {
 public:
  ShaderCompositorWidget(std::shared_ptr<platform::video::VideoPlayer> player, ChromaKeyConfig config,
                         platform::scene::Vec2 videoSize);
  ~ShaderCompositorWidget() override;

  // The owner's new configuration (a new key is applied in place; another player or size rebuilds).
  void configure(std::shared_ptr<platform::video::VideoPlayer> player, ChromaKeyConfig config,
                 platform::scene::Vec2 videoSize);
  void updateAffectedAnnotations(const ShaderCompositor::Painter& painter);
  void updateUnaffectedAnnotations(const ShaderCompositor::Painter& painter);
  const std::shared_ptr<ShaderCompositor>& compositor() const { return compositor_; }
  bool showsPlaceholder() const { return get_visible_child_name() == "placeholder"; }
  // Keyed frames drawn since the widget was made (tests and diagnostics).
  int framesKeyed() const { return framesKeyed_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_map() override;
  void on_unmap() override;

 private:
  void attach();
  void detach();
  void recompose();
  bool drawLayer(const Cairo::RefPtr<Cairo::Context>& cr);
  void followWindow();
  void showCurrent();

  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<ShaderCompositor> compositor_;
  std::uint64_t frameListener_ = 0;
  SurfaceRef keyed_;
  // What keyed_ shows: the frame and the compositor's revision it was composed at.
  std::shared_ptr<const platform::video::Frame> composedFrame_;
  std::uint64_t composedRevision_ = 0;
  Gtk::DrawingArea layer_;
  Gtk::EventBox placeholder_;
  Gtk::Spinner spinner_;
  sigc::connection windowState_;
  bool iconified_ = false;
  int framesKeyed_ = 0;
};

}  // namespace veltra::match_analysis::annotate
