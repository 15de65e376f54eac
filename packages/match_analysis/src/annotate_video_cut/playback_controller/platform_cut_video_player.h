#pragma once
// The platform's video player as the cut's playback controller drives it.

#include <memory>

#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {

// The platform's player behind `Interface`: the cut player's interface, or one that adds to it (the
// presentation's, whose players one file's cuts share).
template <class Interface>
class PlatformVideoPlayerAdapter : public Interface {
 public:
  explicit PlatformVideoPlayerAdapter(std::shared_ptr<platform::video::VideoPlayer> player)
      : player_(player), controller_(std::move(player)) {}

  bool isInitialized() const override { return controller_.isInitialized(); }
  bool isCompleted() const override { return controller_.isCompleted(); }
  Microseconds position() const override { return controller_.position(); }
  Microseconds duration() const override { return controller_.duration(); }
  Future<std::optional<Microseconds>> currentPosition() override { return controller_.currentPosition(); }
  Future<void> seekTo(Microseconds position) override { return controller_.seekTo(position); }
  std::uint64_t addListener(std::function<void()> listener) override { return controller_.addListener(std::move(listener)); }
  void removeListener(std::uint64_t id) override { controller_.removeListener(id); }
  Future<void> play() override {
    player_->play();
    return Future<void>::value();
  }
  Future<void> pause() override {
    player_->pause();
    return Future<void>::value();
  }
  const std::shared_ptr<platform::video::VideoPlayer>& player() const { return player_; }

 protected:
  std::shared_ptr<platform::video::VideoPlayer> player_;
  VideoPlayerController controller_;
};

class PlatformCutVideoPlayer final : public PlatformVideoPlayerAdapter<CutVideoPlayer> {
 public:
  using PlatformVideoPlayerAdapter::PlatformVideoPlayerAdapter;
};

}  // namespace veltra::match_analysis::annotate
