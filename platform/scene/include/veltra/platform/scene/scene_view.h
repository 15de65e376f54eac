#pragma once
// The game on screen: a drawing area under an overlay, kept at the camera's aspect ratio (so that canvas pixels
// scale to world units the same way in both directions), updated on the frame clock, fed with the pointer's
// events, showing the game's named overlays and its cursor.

#include <gtkmm/aspectframe.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "veltra/platform/scene/game.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::scene {

class SceneView : public Gtk::AspectFrame {
 public:
  // Without a clock the widget's own frame clock drives the game.
  explicit SceneView(std::shared_ptr<Game> game, std::shared_ptr<ui::FrameClock> clock = nullptr);
  ~SceneView() override;

  Game& game() const { return *game_; }
  Gtk::DrawingArea& canvas() { return canvas_; }
  Gtk::Overlay& overlay() { return overlay_; }

  // Builds the widget shown while the game has the overlay `name` active (the view owns and drops it).
  using OverlayBuilder = std::function<Gtk::Widget*(Game&)>;
  void registerOverlay(const std::string& name, OverlayBuilder builder);
  Gtk::Widget* overlayWidget(const std::string& name) const;

  // The toolkit's name of a cursor shape.
  static const char* cursorName(Cursor cursor);

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void syncHost();
  void syncAspect();
  void applyCursor();

  std::shared_ptr<Game> game_;
  std::shared_ptr<ui::FrameClock> clock_;
  ui::TickId tick_ = 0;
  std::int64_t lastTickUs_ = -1;
  Gtk::Overlay overlay_;
  Gtk::DrawingArea canvas_;
  double ratio_ = 0;
  std::map<std::string, OverlayBuilder> builders_;
  std::map<std::string, std::unique_ptr<Gtk::Widget>> shown_;
};

}  // namespace veltra::platform::scene
