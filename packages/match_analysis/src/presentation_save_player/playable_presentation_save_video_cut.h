#pragma once
// One cut of a presentation save made playable: its stretch of the video, its copied annotations and pauses, and the
// place of its video file on this device (none when the file is not here).

#include "presentation/models/playable_annotated.h"

namespace veltra::match_analysis::presentation {

class PlayablePresentationSaveVideoCut final : public PlayableAnnotated {
 public:
  // Needs the cut's asset.
  PlayablePresentationSaveVideoCut(PresentationSaveVideoCutDto cut, std::optional<AssetLocation> location);
  static std::shared_ptr<const PlayablePresentationSaveVideoCut> make(PresentationSaveVideoCutDto cut,
                                                                      std::optional<AssetLocation> location) {
    return std::make_shared<const PlayablePresentationSaveVideoCut>(std::move(cut), std::move(location));
  }

  const PresentationSaveVideoCutDto& presentationSaveVideoCut() const { return cut_; }

  Tsid id() const override { return cut_.id; }
  // Saved cuts stand alone: each is its own source of annotations.
  Tsid videoCutId() const override { return cut_.id; }
  std::int64_t timelineOrder() const override { return cut_.metadata.timelineOrder; }
  std::string name() const override { return {}; }
  std::string videoName() const override { return cut_.asset->name; }
  std::string description() const override { return cut_.metadata.description; }
  std::optional<AssetDto> asset() const override { return cut_.asset; }
  std::optional<AssetLocation> assetLocation() const override { return location_; }
  Tsid resourceIdentifier() const override { return cut_.asset->coordinateId.value_or(Tsid()); }
  Microseconds startPosition() const override { return cut_.metadata.startDuration; }
  Microseconds endPosition() const override { return cut_.metadata.endDuration; }
  Microseconds duration() const override;
  const std::vector<Annotation>& annotations() const override { return annotations_; }
  std::shared_ptr<annotate::AnnotationPausesHandler> pausesHandler() const override { return pausesHandler_; }
  std::optional<ChromaKeyConfig> chromaKeyConfig() const override;
  Future<PresentationVideoPlayerPtr> controller() const override;
  bool isCompleted(const platform::video::VideoValue& value) const override;
  bool equals(const PlayableAnnotated& other) const override;
  PlayableAnnotatedPtr copyWithAnnotations(std::vector<Annotation> annotations) const override;
  // Another saved cut of the same id plays the same thing.
  bool sharesResource(const PlayableAnnotated& other) const;

 private:
  PlayablePresentationSaveVideoCut(PresentationSaveVideoCutDto cut, std::optional<AssetLocation> location,
                                   std::vector<Annotation> annotations);

  PresentationSaveVideoCutDto cut_;
  std::optional<AssetLocation> location_;
  std::vector<Annotation> annotations_;
  std::shared_ptr<annotate::AnnotationPausesHandler> pausesHandler_;
};

// The saved annotations as the drawing layer and the pauses read them.
std::vector<Annotation> toAnnotations(const PresentationSaveVideoCutDto& cut);

}  // namespace veltra::match_analysis::presentation
