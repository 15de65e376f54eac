#pragma once
// What the workspace player plays: a whole video file or a cut of one, the playlist that orders them, and the
// last position of each file. Playables are immutable and shared as PlayablePtr.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis {

using assets_manager::AssetLocation;
using platform::video::VideoValue;

class Playable;
using PlayablePtr = std::shared_ptr<const Playable>;

class Playable {
 public:
  explicit Playable(std::optional<AssetLocation> location) : assetLocation(std::move(location)) {}
  virtual ~Playable() = default;

  std::optional<AssetLocation> assetLocation;

  virtual std::string name() const = 0;
  virtual Tsid videoFileId() const = 0;
  // The coordinate of the video file's media asset.
  virtual Tsid resourceIdentifier() const = 0;
  Tsid assetCoordinateId() const { return resourceIdentifier(); }
  virtual Duration startPosition() const = 0;
  virtual Duration endPosition() const = 0;
  Duration duration() const { return endPosition() - startPosition(); }
  // The end as far as the open player knows it: what bars and scrubs use while something plays.
  virtual Duration endPositionWith(Duration playerDuration) const {
    (void)playerDuration;
    return endPosition();
  }
  virtual bool isCompleted(const VideoValue& value) const = 0;
  virtual PlayablePtr copyPlayableWith(std::optional<AssetLocation> location) const = 0;
  // Same descriptive record (kind and content).
  virtual bool sharesMetadata(const Playable& other) const = 0;
  virtual bool equals(const Playable& other) const = 0;

  bool sharesResource(const Playable& other) const { return resourceIdentifier() == other.resourceIdentifier(); }
  // Whether a player showing `other` can keep running for this one.
  bool sharesPlayback(const Playable& other) const {
    return sharesResource(other) && assetLocation == other.assetLocation && startPosition() == other.startPosition() &&
           endPosition() == other.endPosition();
  }
};

bool samePlayable(const PlayablePtr& a, const PlayablePtr& b);
// The same cut or the same file by id, whatever its data now.
bool sameItemAs(const Playable& a, const Playable& b);
// Initialised, completed and at or past the duration.
bool reachedEndOfVideo(const VideoValue& value);
// Whether a player's notice ends the playable's playback: once it is completed, while it plays or records; stopped
// at the video's end, only when it played there (a scrub to the end while paused is no end).
bool playbackEndToReport(const Playable& playable, const VideoValue& value, bool recording, bool wasPlaying);

class PlayableVideoFile final : public Playable {
 public:
  PlayableVideoFile(VideoFileDto file, std::optional<AssetLocation> location = std::nullopt)
      : Playable(std::move(location)), videoFile(std::move(file)) {}
  static std::shared_ptr<const PlayableVideoFile> make(VideoFileDto file,
                                                       std::optional<AssetLocation> location = std::nullopt) {
    return std::make_shared<const PlayableVideoFile>(std::move(file), std::move(location));
  }

  VideoFileDto videoFile;

  std::string name() const override { return videoFile.overridedFileName; }
  Tsid videoFileId() const override { return videoFile.id; }
  Tsid resourceIdentifier() const override { return videoFile.assetData.coordinateId.value_or(Tsid()); }
  Duration startPosition() const override { return Duration(0); }
  // An asset stored without a duration (its probe failed, or another device sent none) reads 0 rather than
  // failing: this is read while drawing. Holders of a player take its duration through endPositionWith.
  Duration endPosition() const override { return Duration(videoFile.assetData.durationMicros.value_or(0)); }
  Duration endPositionWith(Duration playerDuration) const override {
    return videoFile.assetData.durationMicros ? endPosition() : playerDuration;
  }
  bool isCompleted(const VideoValue& value) const override;
  PlayablePtr copyPlayableWith(std::optional<AssetLocation> location) const override;
  bool sharesMetadata(const Playable& other) const override;
  bool equals(const Playable& other) const override;

  std::shared_ptr<const PlayableVideoFile> copyWith(std::optional<VideoFileDto> file,
                                                     std::optional<std::optional<AssetLocation>> location = std::nullopt) const;
};

class PlayableVideoCut final : public Playable {
 public:
  PlayableVideoCut(VideoCutDto cut, bool isSelected = false, std::optional<AssetLocation> location = std::nullopt)
      : Playable(std::move(location)), videoCut(std::move(cut)), selected(isSelected) {}
  static std::shared_ptr<const PlayableVideoCut> make(VideoCutDto cut, bool isSelected = false,
                                                      std::optional<AssetLocation> location = std::nullopt) {
    return std::make_shared<const PlayableVideoCut>(std::move(cut), isSelected, std::move(location));
  }

  VideoCutDto videoCut;
  bool selected = false;

  std::string name() const override { return videoCut.name; }
  Tsid videoFileId() const override { return videoCut.videoFile.id; }
  Tsid resourceIdentifier() const override { return videoCut.videoFile.assetData.coordinateId.value_or(Tsid()); }
  Duration startPosition() const override { return videoCut.start; }
  Duration endPosition() const override { return videoCut.end; }
  bool isCompleted(const VideoValue& value) const override;
  PlayablePtr copyPlayableWith(std::optional<AssetLocation> location) const override;
  bool sharesMetadata(const Playable& other) const override;
  bool equals(const Playable& other) const override;
  // The cut with the favourite flag cleared: what sharesMetadata compares.
  VideoCutDto content() const {
    VideoCutDto c = videoCut;
    c.favorite = false;
    return c;
  }

  std::shared_ptr<const PlayableVideoCut> copyWith(std::optional<VideoCutDto> cut, std::optional<bool> isSelected = std::nullopt,
                                                    std::optional<std::optional<AssetLocation>> location = std::nullopt) const;
};
using PlayableVideoFilePtr = std::shared_ptr<const PlayableVideoFile>;
using PlayableVideoCutPtr = std::shared_ptr<const PlayableVideoCut>;

inline const PlayableVideoCut* asCut(const PlayablePtr& p) { return dynamic_cast<const PlayableVideoCut*>(p.get()); }
inline const PlayableVideoFile* asFile(const PlayablePtr& p) { return dynamic_cast<const PlayableVideoFile*>(p.get()); }

enum class PlaylistMode { manual, autoplay };

class Playlist {
 public:
  Playlist() = default;
  Playlist(std::vector<PlayablePtr> videos, PlayablePtr current, PlaylistMode mode)
      : videos_(std::move(videos)), currentVideo_(std::move(current)), mode_(mode) {}
  static Playlist init(std::vector<PlayablePtr> videos, PlaylistMode mode = PlaylistMode::manual);

  const std::vector<PlayablePtr>& videos() const { return videos_; }
  const PlayablePtr& currentVideo() const { return currentVideo_; }
  PlaylistMode mode() const { return mode_; }

  Playlist copyWith(PlayablePtr current, std::optional<std::vector<PlayablePtr>> videos = std::nullopt) const;
  bool isInPlaylist(const Playable& playable) const;
  bool hasNext() const;
  bool hasPrevious() const;
  Playlist nextVideo() const;
  Playlist previousVideo() const;
  // Every entry that shares the playable's metadata goes; a current one hands over to the entry after it.
  Playlist remove(const Playable& playable) const;
  // The entry of the playable's video file (and the current one of that file) becomes the playable.
  Playlist updateVideo(const PlayablePtr& playable) const;
  // Entries that are cuts with this id take the new cut data (selection and location kept).
  Playlist updateVideoCut(const VideoCutDto& cut) const;

  friend bool operator==(const Playlist& a, const Playlist& b);

 private:
  std::optional<std::size_t> currentIndex() const;
  PlayablePtr entryAt(std::optional<std::size_t> index, int step) const;

  std::vector<PlayablePtr> videos_;
  PlayablePtr currentVideo_;
  PlaylistMode mode_ = PlaylistMode::manual;
};

// The last playback position of each video file; shared by every model of one workspace.
class VideoFilePositionCache {
 public:
  Duration remember(Tsid videoFileId, Duration position) {
    positions_.insert_or_assign(videoFileId, position);
    return position;
  }
  void forget(Tsid videoFileId) { positions_.erase(videoFileId); }
  std::optional<Duration> positionOf(Tsid videoFileId) const {
    auto it = positions_.find(videoFileId);
    if (it == positions_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<Tsid, Duration> positions_;
};

// Whether the played cut really changed: id, name, times, file, tag and asset.
struct PlayableVideoCutCustomComparator {
  PlayableVideoCut playableVideoCut;
  friend bool operator==(const PlayableVideoCutCustomComparator& a, const PlayableVideoCutCustomComparator& b);
};

}  // namespace veltra::match_analysis
