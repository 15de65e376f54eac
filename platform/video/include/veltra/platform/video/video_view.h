#pragma once
// Draws a VideoPlayer's frames on a DrawingArea: the picture fitted and centred on black, at the player's aspect
// ratio. The view tells the player the size it is shown at, so frames come at that size; it draws the last frame
// again whenever it is exposed.
//
//   auto player = video::VideoPlayer::create(path);
//   auto* view = Gtk::make_managed<video::VideoView>(player);
//   box.pack_start(*view, true, true);
//   view->setPlayer(other);                 // shows another player; the old one stays its owner's

#include <gtkmm/drawingarea.h>

#include <memory>

#include "veltra/platform/video/video_player.h"

namespace Cairo {
class ImageSurface;
}

namespace veltra::platform::video {

class VideoView : public Gtk::DrawingArea {
 public:
  explicit VideoView(std::shared_ptr<VideoPlayer> player = nullptr);
  ~VideoView() override;

  void setPlayer(std::shared_ptr<VideoPlayer> player);
  const std::shared_ptr<VideoPlayer>& player() const { return player_; }
  // Frames drawn since the view was made (tests and diagnostics).
  int framesShown() const { return framesShown_; }

  // Where a picture of width x height lands in a box of boxWidth x boxHeight: fitted and centred.
  struct Placement {
    double x, y, width, height;
  };
  static Placement place(int width, int height, int boxWidth, int boxHeight);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void detach();
  void takeFrame(const Frame& frame);
  void tellSize();

  std::shared_ptr<VideoPlayer> player_;
  std::uint64_t frameListener_ = 0;
  Cairo::RefPtr<Cairo::ImageSurface> surface_;
  int framesShown_ = 0;
};

}  // namespace veltra::platform::video
