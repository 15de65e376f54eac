#pragma once
// The eyedropper's pixels from the cut's player: its current frame at the size the video is shown (never above the
// video's own size), as RGBA bytes.

#include <memory>
#include <optional>
#include <utility>

#include "veltra/core/shared/widgets/eyedropper.h"

namespace veltra::platform::video {
class VideoPlayer;
}

namespace veltra::match_analysis::annotate {

// The capture size for a region of `logical` size at `ratio`: the video scaled to fit the region's physical size,
// never enlarged; none before the video has a size or the region has an area.
std::optional<std::pair<int, int>> eyedropperSnapshotSize(bool initialized, int videoWidth, int videoHeight,
                                                          core::EyedropperSize logical, double ratio);

class PlayerEyedropperFrameSource final : public core::EyedropperFrameSource {
 public:
  explicit PlayerEyedropperFrameSource(std::shared_ptr<platform::video::VideoPlayer> player)
      : player_(std::move(player)) {}
  platform::async::Future<core::EyedropperFramePtr> capture(core::EyedropperCaptureContext context) override;

 private:
  std::shared_ptr<platform::video::VideoPlayer> player_;
};

}  // namespace veltra::match_analysis::annotate
