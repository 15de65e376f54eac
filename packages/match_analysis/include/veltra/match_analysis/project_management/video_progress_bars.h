#pragma once
// The module's progress bars: the workspace player's bar over a playable's stretch, and the presentation's bar over
// the whole multi-cut sequence. Both move smoothly between the player's reports, run while nothing is known yet,
// and take taps and horizontal drags through one scrubber. None of them takes the keyboard focus, so the tags
// toolbar keeps it through a match.

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/video_scrubbing.h"

namespace veltra::platform::video {
class SmoothVideoProgress;
class VideoPlayer;
}  // namespace veltra::platform::video

namespace veltra::match_analysis {

// 0xAARRGGBB.
struct VideoProgressColors {
  std::uint32_t played = 0xFF2364AA;
  std::uint32_t buffered = 0x662364AA;
  std::uint32_t background = 0x33000000;
};

// The drawn bar: filled to a share, or running when the share is not known.
class VideoProgressDrawing : public Gtk::DrawingArea {
 public:
  static constexpr int kThickness = 6;
  explicit VideoProgressDrawing(VideoProgressColors colors);
  void setFraction(std::optional<double> fraction);
  const std::optional<double>& fraction() const { return fraction_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  VideoProgressColors colors_;
  std::optional<double> fraction_;
  guint tick_ = 0;
  double phase_ = 0;
};

// Taps and horizontal drags on a bar, turned into the scrubber's steps; the bar is drawn by the child.
class CustomVideoScrubber : public Gtk::EventBox {
 public:
  static constexpr int kVerticalRoom = 8;
  CustomVideoScrubber(Gtk::Widget& child, std::unique_ptr<VideoControllerAdapter> adapter, AllowScrubbing allow,
                      CustomVideoPlayerScrubPlayable range, std::function<bool()> enabled,
                      std::function<bool()> isPlaying);
  CustomVideoScrubberLogic& logic() { return logic_; }

 private:
  CustomVideoScrubberLogic logic_;
  std::function<bool()> enabled_;
  std::function<bool()> isPlaying_;
  bool pressed_ = false;
  bool dragging_ = false;
  double pressX_ = 0;
};

// The workspace player's bar over the playable's stretch.
class CustomVideoProgressIndicator : public Gtk::EventBox {
 public:
  CustomVideoProgressIndicator(std::shared_ptr<platform::video::VideoPlayer> player, VideoProgressColors colors,
                               AllowScrubbing allowScrubbing, PlayablePtr playable);
  ~CustomVideoProgressIndicator() override;
  void setPlayable(PlayablePtr playable);
  VideoProgressDrawing& drawing() { return drawing_; }
  CustomVideoScrubber& scrubber() { return *scrubber_; }

 private:
  void show(std::chrono::milliseconds position);
  std::shared_ptr<platform::video::VideoPlayer> player_;
  PlayablePtr playable_;
  VideoProgressDrawing drawing_;
  CustomVideoScrubber* scrubber_ = nullptr;
  std::unique_ptr<platform::video::SmoothVideoProgress> progress_;
  std::uint64_t listener_ = 0;
};

// A bar from 0 to the adapter's end over the multi-cut controller, showing the position it is given.
class GenericVideoProgressIndicator : public Gtk::EventBox {
 public:
  GenericVideoProgressIndicator(std::shared_ptr<VideoPlaybackController> controller, VideoProgressColors colors,
                                AllowScrubbing allowScrubbing);
  void update(GenericPlayableAdapter range, bool enabled, bool isPlaying, Duration position);
  VideoProgressDrawing& drawing() { return drawing_; }
  CustomVideoScrubber& scrubber() { return *scrubber_; }

 private:
  VideoProgressDrawing drawing_;
  CustomVideoScrubber* scrubber_ = nullptr;
  bool enabled_ = false;
  bool isPlaying_ = false;
};

// The presentation's bar: the whole sequence, following the multi-cut controller.
class PresentationVideoProgressBar : public Gtk::EventBox {
 public:
  PresentationVideoProgressBar(std::shared_ptr<VideoPlaybackController> controller, VideoProgressColors colors,
                               AllowScrubbing allowScrubbing);
  ~PresentationVideoProgressBar() override;
  GenericVideoProgressIndicator& indicator() { return *indicator_; }

 private:
  std::shared_ptr<VideoPlaybackController> controller_;
  GenericVideoProgressIndicator* indicator_ = nullptr;
  std::unique_ptr<platform::video::SmoothVideoProgress> progress_;
};

}  // namespace veltra::match_analysis
