#pragma once
// One cut of a presented sequence: what the multi-cut controller plays, with its annotations, its pauses and the
// way to open a player on its video file. Cuts are immutable and shared as PlayableAnnotatedPtr.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/playback_controller/platform_cut_video_player.h"
#include "veltra/match_analysis/models.h"
#include "veltra/match_analysis/project_management/playables.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::presentation {

using annotate::Microseconds;
using platform::async::Future;

// A video player as the presentation drives it: one per video file, shared by that file's cuts.
class PresentationVideoPlayer : public annotate::CutVideoPlayer {
 public:
  virtual platform::video::VideoValue videoValue() const = 0;
  virtual void dispose() = 0;
};
using PresentationVideoPlayerPtr = std::shared_ptr<PresentationVideoPlayer>;

class PlayableAnnotated;
using PlayableAnnotatedPtr = std::shared_ptr<const PlayableAnnotated>;

class PlayableAnnotated {
 public:
  virtual ~PlayableAnnotated() = default;

  virtual Tsid id() const = 0;
  virtual Tsid videoCutId() const = 0;
  virtual std::int64_t timelineOrder() const = 0;
  virtual std::string name() const = 0;
  virtual std::string videoName() const = 0;
  virtual std::string description() const = 0;
  virtual std::optional<AssetDto> asset() const = 0;
  virtual std::optional<AssetLocation> assetLocation() const = 0;
  // Key of the video player: every cut of one video file has the same.
  virtual Tsid resourceIdentifier() const = 0;
  virtual Microseconds startPosition() const = 0;
  virtual Microseconds endPosition() const = 0;
  // Played length plus the time held in pauses.
  virtual Microseconds duration() const = 0;
  virtual const std::vector<Annotation>& annotations() const = 0;
  std::vector<Annotation> gameAnnotations() const;
  std::vector<Annotation> pauseAnnotations() const;
  virtual std::shared_ptr<annotate::AnnotationPausesHandler> pausesHandler() const = 0;
  virtual std::optional<ChromaKeyConfig> chromaKeyConfig() const = 0;
  // Opens, initialises and mutes a new player on the cut's video file.
  virtual Future<PresentationVideoPlayerPtr> controller() const = 0;
  virtual bool isCompleted(const platform::video::VideoValue& value) const = 0;
  virtual bool equals(const PlayableAnnotated& other) const = 0;
  virtual PlayableAnnotatedPtr copyWithAnnotations(std::vector<Annotation> annotations) const = 0;
};

bool samePlayableAnnotated(const PlayableAnnotatedPtr& a, const PlayableAnnotatedPtr& b);

// A presentation's entry over a cut of a project's video.
class PlayablePresentationVideoCut final : public PlayableAnnotated {
 public:
  PlayablePresentationVideoCut(PresentationVideoCutDto entry, PlayableVideoCutPtr playable,
                               std::vector<Annotation> annotations);
  static std::shared_ptr<const PlayablePresentationVideoCut> make(PresentationVideoCutDto entry,
                                                                  PlayableVideoCutPtr playable,
                                                                  std::vector<Annotation> annotations) {
    return std::make_shared<const PlayablePresentationVideoCut>(std::move(entry), std::move(playable),
                                                                std::move(annotations));
  }

  const PresentationVideoCutDto& entry() const { return entry_; }
  const PlayableVideoCutPtr& playable() const { return playable_; }

  Tsid id() const override { return entry_.id; }
  Tsid videoCutId() const override { return entry_.videoCutId; }
  std::int64_t timelineOrder() const override { return entry_.timelineOrder; }
  std::string name() const override { return playable_->videoCut.name; }
  Tsid videoFileId() const { return playable_->videoFileId(); }
  std::string videoName() const override { return playable_->videoCut.videoFile.overridedFileName; }
  std::string description() const override { return playable_->videoCut.description; }
  std::optional<AssetDto> asset() const override { return playable_->videoCut.videoFile.assetData; }
  std::optional<AssetLocation> assetLocation() const override { return playable_->assetLocation; }
  Tsid resourceIdentifier() const override { return playable_->resourceIdentifier(); }
  Microseconds startPosition() const override { return playable_->startPosition(); }
  Microseconds endPosition() const override { return playable_->endPosition(); }
  Microseconds duration() const override;
  const std::vector<Annotation>& annotations() const override { return annotations_; }
  std::shared_ptr<annotate::AnnotationPausesHandler> pausesHandler() const override { return pausesHandler_; }
  std::optional<ChromaKeyConfig> chromaKeyConfig() const override { return playable_->videoCut.chromaKeyConfig; }
  Future<PresentationVideoPlayerPtr> controller() const override;
  bool isCompleted(const platform::video::VideoValue& value) const override { return playable_->isCompleted(value); }
  bool equals(const PlayableAnnotated& other) const override;
  PlayableAnnotatedPtr copyWithAnnotations(std::vector<Annotation> annotations) const override;
  std::shared_ptr<const PlayablePresentationVideoCut> copyWithTimelineOrder(std::int64_t order) const;
  bool sharesResource(const Playable& other) const { return playable_->sharesResource(other); }
  bool sharesMetadata(const Playable& other) const { return playable_->sharesMetadata(other); }
  PlayablePtr copyPlayableWith(std::optional<AssetLocation> location) const {
    return playable_->copyPlayableWith(std::move(location));
  }

 private:
  PresentationVideoCutDto entry_;
  PlayableVideoCutPtr playable_;
  std::vector<Annotation> annotations_;
  std::shared_ptr<annotate::AnnotationPausesHandler> pausesHandler_;
};

// Play order: the smaller timeline order first, then the older entry (smaller identifier).
struct PresentationCutOrder {
  static bool less(const PlayableAnnotated& a, const PlayableAnnotated& b) {
    if (a.timelineOrder() != b.timelineOrder()) return a.timelineOrder() < b.timelineOrder();
    return a.id() < b.id();
  }
  bool operator()(const PlayableAnnotatedPtr& a, const PlayableAnnotatedPtr& b) const { return less(*a, *b); }
};

// The platform's player on a local file, opened for a presentation.
class PlatformPresentationVideoPlayer final : public annotate::PlatformVideoPlayerAdapter<PresentationVideoPlayer> {
 public:
  using PlatformVideoPlayerAdapter::PlatformVideoPlayerAdapter;
  // Creates, initialises and mutes a player on `path`.
  static Future<PresentationVideoPlayerPtr> open(std::string path);

  platform::video::VideoValue videoValue() const override { return player_->value(); }
  void dispose() override { player_->dispose(); }
};

}  // namespace veltra::match_analysis::presentation
