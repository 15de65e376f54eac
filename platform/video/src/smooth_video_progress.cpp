#include "veltra/platform/video/smooth_video_progress.h"

#include <cmath>

namespace veltra::platform::video {

namespace {

std::int64_t wholeMs(Microseconds d) { return d.count() / 1000; }

double fractionOf(const SmoothProgressIndicatorValue& v) {
  auto total = wholeMs(v.duration);
  return total == 0 ? 0.0 : double(wholeMs(v.position)) / double(total);
}

int adjustedMs(Microseconds d, double speed) {
  if (speed <= 0) return static_cast<int>(wholeMs(d));
  return static_cast<int>(std::round(double(wholeMs(d)) / speed));
}

}  // namespace

ProgressSource progressSourceOf(const std::shared_ptr<VideoPlayer>& player) {
  std::weak_ptr<VideoPlayer> weak = player;
  ProgressSource source;
  source.read = [weak] {
    SmoothProgressIndicatorValue out;
    if (auto p = weak.lock()) {
      const auto& v = p->value();
      out = {v.position, v.duration, v.isPlaying, v.playbackSpeed};
    }
    return out;
  };
  source.listen = [weak](std::function<void()> f) -> std::uint64_t {
    auto p = weak.lock();
    return p ? p->addListener(std::move(f)) : 0;
  };
  source.unlisten = [weak](std::uint64_t id) {
    if (auto p = weak.lock()) p->removeListener(id);
  };
  return source;
}

SmoothVideoProgress::SmoothVideoProgress(std::shared_ptr<ui::FrameClock> clock, ProgressSource source,
                                         Builder builder)
    : source_(std::move(source)), builder_(std::move(builder)) {
  latest_ = source_.read();
  animation_ = ui::AnimationController::create(std::move(clock), adjustedMs(latest_.duration, latest_.playbackSpeed));
  animation_->setProgress(fractionOf(latest_));
  animation_->addListener([this](double) { build(); });
  sourceListener_ = source_.listen([this] { onReport(); });
  build();
}

SmoothVideoProgress::~SmoothVideoProgress() {
  if (sourceListener_) source_.unlisten(sourceListener_);
  animation_->stop();
}

void SmoothVideoProgress::setSource(ProgressSource source) {
  if (sourceListener_) source_.unlisten(sourceListener_);
  source_ = std::move(source);
  sourceListener_ = source_.listen([this] { onReport(); });
  latest_ = source_.read();
  animation_->setDuration(adjustedMs(latest_.duration, latest_.playbackSpeed));
}

std::chrono::milliseconds SmoothVideoProgress::position() const {
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::round(animation_->value() * wholeMs(latest_.duration))));
}

void SmoothVideoProgress::onReport() {
  auto v = source_.read();
  auto shownMs = static_cast<std::int64_t>(std::round(animation_->value() * wholeMs(v.duration)));
  double actual = fractionOf(v);
  if (v.position != latest_.position) {
    // Taken in microseconds, then whole milliseconds toward zero.
    std::int64_t lag = (v.position.count() - shownMs * 1000) / 1000;
    bool catchUp = v.isPlaying && lag > -500 && lag < -50;
    double start = catchUp ? animation_->value() : actual;
    if (catchUp) {
      auto ahead = Microseconds(shownMs * 1000) - v.position;
      animation_->setDuration(adjustedMs(v.duration + std::chrono::milliseconds(500) + ahead, v.playbackSpeed));
    } else {
      animation_->setDuration(adjustedMs(v.duration, v.playbackSpeed));
    }
    if (v.isPlaying) {
      animation_->setProgress(start);
      animation_->forward();
    } else {
      animation_->setProgress(actual);
    }
  }
  if (v.isPlaying != latest_.isPlaying) {
    if (v.isPlaying) {
      animation_->setProgress(actual);
      animation_->forward();
    } else {
      animation_->stop();
    }
  }
  latest_ = v;
  build();
}

void SmoothVideoProgress::build() {
  if (builder_) builder_(position(), latest_.duration);
}

}  // namespace veltra::platform::video
