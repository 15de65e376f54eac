#pragma once
// The cut's picture with its annotations: the player's view (or, with a chroma key, the compositor over it) and the
// drawing layer's view stacked in one frame of the video's shape, so that annotations land on video pixels.

#include <gtkmm/aspectframe.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>

#include "veltra/match_analysis/models.h"

namespace veltra::platform::video {
class VideoPlayer;
class VideoView;
}  // namespace veltra::platform::video
namespace veltra::platform::scene {
class SceneView;
}
namespace veltra::match_analysis::game {
class AnalysisGame;
}

namespace veltra::match_analysis::annotate {

class ShaderCompositorWidget;

class AnnotatedVideoFrame : public Gtk::AspectFrame {
 public:
  AnnotatedVideoFrame(std::shared_ptr<platform::video::VideoPlayer> player,
                      std::shared_ptr<game::AnalysisGame> game);
  ~AnnotatedVideoFrame() override;

  // The cut's chroma key, or none: with one the compositor shows the video and draws the annotations in its two
  // layers, and the drawing layer's own view leaves them out.
  void setChromaKey(const std::optional<ChromaKeyConfig>& config);

  platform::scene::SceneView& sceneView() { return *sceneView_; }
  ShaderCompositorWidget* compositor() { return compositor_.get(); }
  platform::video::VideoView* videoView() { return videoView_.get(); }

 private:
  void syncRatio();
  void refreshLayers();

  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<game::AnalysisGame> game_;
  std::uint64_t playerListener_ = 0;
  Gtk::Overlay stack_;
  std::unique_ptr<platform::video::VideoView> videoView_;
  std::unique_ptr<ShaderCompositorWidget> compositor_;
  std::unique_ptr<platform::scene::SceneView> sceneView_;
  guint tick_ = 0;
};

}  // namespace veltra::match_analysis::annotate
