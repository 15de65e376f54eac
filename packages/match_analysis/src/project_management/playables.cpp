#include "veltra/match_analysis/project_management/playables.h"

namespace veltra::match_analysis {

bool samePlayable(const PlayablePtr& a, const PlayablePtr& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->equals(*b);
}

bool reachedEndOfVideo(const VideoValue& value) {
  return value.isInitialized && value.isCompleted && value.position >= value.duration;
}

bool playbackEndToReport(const Playable& playable, const VideoValue& value, bool recording, bool wasPlaying) {
  if (!playable.isCompleted(value)) return false;
  if (value.isPlaying || recording) return true;
  return reachedEndOfVideo(value) && wasPlaying;
}

// The same cut or the same file, whatever its data now: playlists follow items by id, so a renamed cut is still
// the entry that a later deletion removes.
bool sameItemAs(const Playable& a, const Playable& b) {
  auto* ca = dynamic_cast<const PlayableVideoCut*>(&a);
  auto* cb = dynamic_cast<const PlayableVideoCut*>(&b);
  if (ca || cb) return ca && cb && ca->videoCut.id == cb->videoCut.id;
  auto* fa = dynamic_cast<const PlayableVideoFile*>(&a);
  auto* fb = dynamic_cast<const PlayableVideoFile*>(&b);
  if (fa && fb) return fa->videoFile.id == fb->videoFile.id;
  return a.sharesMetadata(b);
}

// ---- video file ----

bool PlayableVideoFile::isCompleted(const VideoValue& value) const {
  return reachedEndOfVideo(value) || value.position >= value.duration;
}
PlayablePtr PlayableVideoFile::copyPlayableWith(std::optional<AssetLocation> location) const {
  return make(videoFile, std::move(location));
}
bool PlayableVideoFile::sharesMetadata(const Playable& other) const {
  auto* o = dynamic_cast<const PlayableVideoFile*>(&other);
  return o && o->videoFile == videoFile;
}
bool PlayableVideoFile::equals(const Playable& other) const {
  auto* o = dynamic_cast<const PlayableVideoFile*>(&other);
  return o && o->videoFile == videoFile && o->assetLocation == assetLocation;
}
std::shared_ptr<const PlayableVideoFile> PlayableVideoFile::copyWith(
    std::optional<VideoFileDto> file, std::optional<std::optional<AssetLocation>> location) const {
  return make(file ? std::move(*file) : videoFile, location ? std::move(*location) : assetLocation);
}

// ---- video cut ----

bool PlayableVideoCut::isCompleted(const VideoValue& value) const {
  return value.position >= videoCut.end || reachedEndOfVideo(value);
}
PlayablePtr PlayableVideoCut::copyPlayableWith(std::optional<AssetLocation> location) const {
  return make(videoCut, selected, std::move(location));
}
bool PlayableVideoCut::sharesMetadata(const Playable& other) const {
  auto* o = dynamic_cast<const PlayableVideoCut*>(&other);
  return o && o->content() == content();
}
bool PlayableVideoCut::equals(const Playable& other) const {
  auto* o = dynamic_cast<const PlayableVideoCut*>(&other);
  return o && o->videoCut == videoCut && o->selected == selected && o->assetLocation == assetLocation;
}
std::shared_ptr<const PlayableVideoCut> PlayableVideoCut::copyWith(
    std::optional<VideoCutDto> cut, std::optional<bool> isSelected,
    std::optional<std::optional<AssetLocation>> location) const {
  return make(cut ? std::move(*cut) : videoCut, isSelected.value_or(selected),
              location ? std::move(*location) : assetLocation);
}

// ---- playlist ----

Playlist Playlist::init(std::vector<PlayablePtr> videos, PlaylistMode mode) {
  PlayablePtr first = videos.empty() ? nullptr : videos.front();
  return Playlist(std::move(videos), std::move(first), mode);
}

Playlist Playlist::copyWith(PlayablePtr current, std::optional<std::vector<PlayablePtr>> videos) const {
  return Playlist(videos ? std::move(*videos) : videos_, std::move(current), mode_);
}

bool Playlist::isInPlaylist(const Playable& playable) const {
  for (const auto& v : videos_) {
    if (v->equals(playable)) return true;
  }
  return false;
}

std::optional<std::size_t> Playlist::currentIndex() const {
  if (!currentVideo_) return std::nullopt;
  for (std::size_t i = 0; i < videos_.size(); ++i) {
    if (samePlayable(videos_[i], currentVideo_)) return i;
  }
  return std::nullopt;
}

PlayablePtr Playlist::entryAt(std::optional<std::size_t> index, int step) const {
  if (!index) return nullptr;
  auto at = static_cast<std::ptrdiff_t>(*index) + step;
  if (at < 0 || at >= static_cast<std::ptrdiff_t>(videos_.size())) return nullptr;
  return videos_[static_cast<std::size_t>(at)];
}

bool Playlist::hasNext() const { return entryAt(currentIndex(), 1) != nullptr; }
bool Playlist::hasPrevious() const { return entryAt(currentIndex(), -1) != nullptr; }
Playlist Playlist::nextVideo() const { return copyWith(entryAt(currentIndex(), 1)); }
Playlist Playlist::previousVideo() const { return copyWith(entryAt(currentIndex(), -1)); }

Playlist Playlist::remove(const Playable& playable) const {
  bool any = false;
  for (const auto& v : videos_) any = any || sameItemAs(*v, playable);
  if (!any) return *this;
  PlayablePtr current = currentVideo_;
  if (current && sameItemAs(*current, playable)) {
    // The entry after the current one that is not removed too.
    current = nullptr;
    if (auto index = currentIndex()) {
      for (std::size_t i = *index + 1; i < videos_.size(); ++i) {
        if (!sameItemAs(*videos_[i], playable)) {
          current = videos_[i];
          break;
        }
      }
    }
  }
  std::vector<PlayablePtr> kept;
  for (const auto& v : videos_) {
    if (!sameItemAs(*v, playable)) kept.push_back(v);
  }
  return copyWith(std::move(current), std::move(kept));
}

Playlist Playlist::updateVideo(const PlayablePtr& playable) const {
  std::vector<PlayablePtr> list = videos_;
  for (auto& v : list) {
    if (asFile(v) && v->videoFileId() == playable->videoFileId()) {
      v = playable;
      break;
    }
  }
  PlayablePtr current = currentVideo_;
  if (current && (current->equals(*playable) || (asFile(current) && current->videoFileId() == playable->videoFileId())))
    current = playable;
  return copyWith(std::move(current), std::move(list));
}

Playlist Playlist::updateVideoCut(const VideoCutDto& cut) const {
  auto renew = [&](const PlayablePtr& v) -> PlayablePtr {
    auto* c = asCut(v);
    if (!c || c->videoCut.id != cut.id) return v;
    return c->copyWith(cut);
  };
  std::vector<PlayablePtr> list;
  list.reserve(videos_.size());
  for (const auto& v : videos_) list.push_back(renew(v));
  return copyWith(currentVideo_ ? renew(currentVideo_) : nullptr, std::move(list));
}

bool operator==(const Playlist& a, const Playlist& b) {
  if (a.mode_ != b.mode_ || a.videos_.size() != b.videos_.size() || !samePlayable(a.currentVideo_, b.currentVideo_))
    return false;
  for (std::size_t i = 0; i < a.videos_.size(); ++i) {
    if (!samePlayable(a.videos_[i], b.videos_[i])) return false;
  }
  return true;
}

bool operator==(const PlayableVideoCutCustomComparator& a, const PlayableVideoCutCustomComparator& b) {
  const auto& x = a.playableVideoCut.videoCut;
  const auto& y = b.playableVideoCut.videoCut;
  return x.id == y.id && x.name == y.name && x.start == y.start && x.end == y.end && x.videoFile == y.videoFile &&
         x.videoCutTagId == y.videoCutTagId && x.videoFile.assetData.coordinateId == y.videoFile.assetData.coordinateId;
}

}  // namespace veltra::match_analysis
