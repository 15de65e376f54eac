#include "presentation/models/playable_annotated.h"

#include <stdexcept>

namespace veltra::match_analysis::presentation {

std::vector<Annotation> PlayableAnnotated::gameAnnotations() const {
  std::vector<Annotation> out;
  for (const auto& a : annotations()) {
    if (a.type != persistence::AnnotationType::pause) out.push_back(a);
  }
  return out;
}

std::vector<Annotation> PlayableAnnotated::pauseAnnotations() const {
  std::vector<Annotation> out;
  for (const auto& a : annotations()) {
    if (a.type == persistence::AnnotationType::pause) out.push_back(a);
  }
  return out;
}

bool samePlayableAnnotated(const PlayableAnnotatedPtr& a, const PlayableAnnotatedPtr& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->equals(*b);
}

PlayablePresentationVideoCut::PlayablePresentationVideoCut(PresentationVideoCutDto entry,
                                                           PlayableVideoCutPtr playable,
                                                           std::vector<Annotation> annotations)
    : entry_(std::move(entry)), playable_(std::move(playable)), annotations_(std::move(annotations)) {
  if (!playable_) throw std::invalid_argument("a presentation entry needs its cut");
  std::vector<annotate::Pause> pauses;
  for (const auto& a : pauseAnnotations()) pauses.push_back(annotate::AnnotationPauseAdapter(a));
  pausesHandler_ = std::make_shared<annotate::AnnotationPausesHandler>(std::move(pauses));
}

Microseconds PlayablePresentationVideoCut::duration() const {
  return annotate::VideoCutDurationEvaluator{startPosition(), endPosition(), annotations_}.animationDuration();
}

Future<PresentationVideoPlayerPtr> PlayablePresentationVideoCut::controller() const {
  auto location = assetLocation();
  if (!location || !location->availableLocally || location->path.empty()) {
    return Future<PresentationVideoPlayerPtr>::failWith(
        std::runtime_error("the video of cut " + entry_.videoCutId.toString() + " is not on this device"));
  }
  return PlatformPresentationVideoPlayer::open(location->path);
}

bool PlayablePresentationVideoCut::equals(const PlayableAnnotated& other) const {
  auto* o = dynamic_cast<const PlayablePresentationVideoCut*>(&other);
  return o && o->entry_ == entry_ && o->annotations_ == annotations_ &&
         (o->playable_ == playable_ || o->playable_->equals(*playable_));
}

PlayableAnnotatedPtr PlayablePresentationVideoCut::copyWithAnnotations(std::vector<Annotation> annotations) const {
  return make(entry_, playable_, std::move(annotations));
}

std::shared_ptr<const PlayablePresentationVideoCut> PlayablePresentationVideoCut::copyWithTimelineOrder(
    std::int64_t order) const {
  auto entry = entry_;
  entry.timelineOrder = order;
  return make(std::move(entry), playable_, annotations_);
}

Future<PresentationVideoPlayerPtr> PlatformPresentationVideoPlayer::open(std::string path) {
  platform::video::VideoPlayerOptions options;
  options.playAudio = false;
  auto player = platform::video::VideoPlayer::create(std::move(path), options);
  try {
    co_await player->initialize();
  } catch (...) {
    player->dispose();
    throw;
  }
  player->setVolume(0);
  co_return std::make_shared<PlatformPresentationVideoPlayer>(player);
}

}  // namespace veltra::match_analysis::presentation
