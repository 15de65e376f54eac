#pragma once
// The asset library's video playback: VideoWidget plays one asset's file once the user asks (its play button or
// a tap on the thumbnail), with a control bar above the picture; VideoProgressBarWidget shows the smooth position
// and seeks on a tap or a drag. Other modules show an asset's video through these too.
//
//   auto* video = Gtk::make_managed<assets_manager::VideoWidget>(asset, fullPath, texts);
//   box.pack_start(*video, true, true);
//   video->setAsset(other, otherPath);      // back to "not loaded", the old player released

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/assets_manager/models.h"
#include "veltra/core/shared/models/color.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"

namespace Gtk {
class Button;
class DrawingArea;
class Label;
class Spinner;
}  // namespace Gtk

namespace veltra::core {
class IconLabel;
}

namespace veltra::platform::video {
class SmoothVideoProgress;
class VideoView;
}  // namespace veltra::platform::video

namespace veltra::assets_manager {

using platform::video::VideoPlayer;

// A player was asked for without a path.
class UnableToLoadVideoException : public std::runtime_error {
 public:
  UnableToLoadVideoException() : std::runtime_error("Unable to load video: no path was given") {}
};

// A new player for the local file at `path` (made absolute), neither initialised nor started.
platform::async::Future<std::shared_ptr<VideoPlayer>> getVideoPlayerController(std::optional<std::string> path);

struct VideoProgressColors {
  core::Color played;
  core::Color buffered;
  core::Color background;
};

class VideoProgressBarWidget : public Gtk::EventBox {
 public:
  static constexpr int kBarHeight = 4;
  static constexpr int kPadding = 8;

  // Null clock: the widget's own.
  VideoProgressBarWidget(std::shared_ptr<VideoPlayer> controller, VideoProgressColors colors,
                         std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~VideoProgressBarWidget() override;

  void setController(std::shared_ptr<VideoPlayer> controller);
  // The fraction drawn, or none while the indeterminate indicator moves.
  std::optional<double> shownValue() const;
  bool wasPlaying() const { return wasPlaying_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void seekAt(double x);
  bool onPress(GdkEventButton* event);
  bool onMotion(GdkEventMotion* event);
  bool onRelease(GdkEventButton* event);
  void tickIndeterminate(bool on);

  std::shared_ptr<VideoPlayer> controller_;
  VideoProgressColors colors_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::unique_ptr<platform::video::SmoothVideoProgress> progress_;
  Gtk::DrawingArea* area_;
  bool pressed_ = false;
  bool dragging_ = false;
  double pressX_ = 0;
  bool wasPlaying_ = false;
  platform::ui::TickId indeterminateTick_ = 0;
  std::int64_t indeterminateStartUs_ = -1;
  double indeterminatePhase_ = 0;
};

namespace detail {

// Minutes (not reduced modulo 60) and seconds, two digits at least: 65 s is "01:05", 75 min 3 s is "75:03".
std::string formatDuration(std::chrono::microseconds d);

class VideoControls : public Gtk::Box {
 public:
  VideoControls(std::shared_ptr<VideoPlayer> controller, std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~VideoControls() override;
  void setController(std::shared_ptr<VideoPlayer> controller);

  Gtk::Button& playButton() { return *button_; }
  std::string timeText() const;
  bool showsPause() const;
  VideoProgressBarWidget& progressBar() { return *bar_; }

 private:
  void refresh();
  std::shared_ptr<VideoPlayer> controller_;
  std::uint64_t listener_ = 0;
  Gtk::Button* button_;
  core::IconLabel* icon_;
  Gtk::Label* time_;
  VideoProgressBarWidget* bar_;
};

class LazyVideoControls : public Gtk::Box {
 public:
  LazyVideoControls(std::chrono::microseconds duration, bool isLoading, std::function<void()> onPlay);
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  bool showsSpinner() const;

  Gtk::Button& playButton() { return *button_; }
  std::string timeText() const;

 private:
  bool loading_;
  std::function<void()> onPlay_;
  Gtk::Button* button_;
  core::IconLabel* icon_;
  Gtk::Spinner* spinner_;
  Gtk::Label* time_;
};

}  // namespace detail

class VideoWidget : public Gtk::Box {
 public:
  enum class Phase { notLoaded, loading, loaded, failed };

  VideoWidget(Asset asset, std::string path, std::shared_ptr<const AssetsManagerLocalizations> texts,
              std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~VideoWidget() override;

  // Another asset (not equal in any property) or path releases the player and goes back to not loaded.
  void setAsset(Asset asset, std::string path);
  // What the play button and a tap on the thumbnail do; ignored once a load was started.
  void startLoad();

  Phase phase() const;
  const std::shared_ptr<VideoPlayer>& controller() const { return controller_; }
  detail::VideoControls* controls() const { return controls_; }
  detail::LazyVideoControls* lazyControls() const { return lazyControls_; }
  platform::video::VideoView* view() const { return view_; }

  struct Load;

 private:
  void release();
  void rebuild();
  void onLoadEnded();

  Asset asset_;
  std::string path_;
  std::shared_ptr<const AssetsManagerLocalizations> texts_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<VideoPlayer> controller_;
  std::uint64_t listener_ = 0;
  std::shared_ptr<Load> initialization_;
  bool hasError_ = false;
  Gtk::Box* top_;
  Gtk::Box* picture_;
  detail::VideoControls* controls_ = nullptr;
  detail::LazyVideoControls* lazyControls_ = nullptr;
  platform::video::VideoView* view_ = nullptr;
};

// "Unable to load video." in the library's language.
std::string unableToLoadVideoText(const AssetsManagerLocalizations& texts);

}  // namespace veltra::assets_manager
