#include "presentation_save_player/playable_presentation_save_video_cut.h"

#include <stdexcept>

namespace veltra::match_analysis::presentation {

std::vector<Annotation> toAnnotations(const PresentationSaveVideoCutDto& cut) {
  std::vector<Annotation> out;
  std::int64_t order = 0;
  for (const auto& saved : cut.metadata.annotations) {
    Annotation a;
    a.id = saved.id;
    a.name = saved.name;
    a.startDuration = saved.startDuration;
    a.endDuration = saved.endDuration;
    a.metadata = saved.metadata;
    a.type = saved.type;
    a.videoCutId = cut.id;
    // Saved in drawing order.
    a.timelineOrder = order++;
    out.push_back(std::move(a));
  }
  return out;
}

PlayablePresentationSaveVideoCut::PlayablePresentationSaveVideoCut(PresentationSaveVideoCutDto cut,
                                                                   std::optional<AssetLocation> location)
    : PlayablePresentationSaveVideoCut(cut, std::move(location), toAnnotations(cut)) {}

PlayablePresentationSaveVideoCut::PlayablePresentationSaveVideoCut(PresentationSaveVideoCutDto cut,
                                                                   std::optional<AssetLocation> location,
                                                                   std::vector<Annotation> annotations)
    : cut_(std::move(cut)), location_(std::move(location)), annotations_(std::move(annotations)) {
  if (!cut_.asset) throw std::invalid_argument("a saved cut plays only with its asset");
  std::vector<annotate::Pause> pauses;
  for (const auto& a : pauseAnnotations()) pauses.push_back(annotate::AnnotationPauseAdapter(a));
  pausesHandler_ = std::make_shared<annotate::AnnotationPausesHandler>(std::move(pauses));
}

Microseconds PlayablePresentationSaveVideoCut::duration() const {
  return annotate::VideoCutDurationEvaluator{startPosition(), endPosition(), annotations_}.animationDuration();
}

std::optional<ChromaKeyConfig> PlayablePresentationSaveVideoCut::chromaKeyConfig() const {
  if (!cut_.metadata.chromaKeyConfig) return std::nullopt;
  return ChromaKeyConfig::fromData(*cut_.metadata.chromaKeyConfig);
}

Future<PresentationVideoPlayerPtr> PlayablePresentationSaveVideoCut::controller() const {
  if (!location_ || !location_->availableLocally || location_->path.empty()) {
    return Future<PresentationVideoPlayerPtr>::failWith(
        std::runtime_error("the video of saved cut " + cut_.id.toString() + " is not on this device"));
  }
  return PlatformPresentationVideoPlayer::open(location_->path);
}

bool PlayablePresentationSaveVideoCut::isCompleted(const platform::video::VideoValue& value) const {
  return value.position >= endPosition() || reachedEndOfVideo(value);
}

bool PlayablePresentationSaveVideoCut::equals(const PlayableAnnotated& other) const {
  auto* o = dynamic_cast<const PlayablePresentationSaveVideoCut*>(&other);
  return o && o->cut_ == cut_ && o->location_ == location_ && o->annotations_ == annotations_;
}

bool PlayablePresentationSaveVideoCut::sharesResource(const PlayableAnnotated& other) const {
  auto* o = dynamic_cast<const PlayablePresentationSaveVideoCut*>(&other);
  return o && o->cut_.id == cut_.id;
}

PlayableAnnotatedPtr PlayablePresentationSaveVideoCut::copyWithAnnotations(std::vector<Annotation> annotations) const {
  return std::shared_ptr<const PlayablePresentationSaveVideoCut>(
      new PlayablePresentationSaveVideoCut(cut_, location_, std::move(annotations)));
}

}  // namespace veltra::match_analysis::presentation
