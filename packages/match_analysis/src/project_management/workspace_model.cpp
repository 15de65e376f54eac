#include "veltra/match_analysis/project_management/workspace_model.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis {

namespace {

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

template <class Map>
bool sameMaps(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  auto ia = a.entries().begin();
  for (const auto& eb : b.entries()) {
    if (ia->first != eb.first || !samePlayable(ia->second, eb.second)) return false;
    ++ia;
  }
  return true;
}

bool sameHierarchy(const std::optional<MATagsHierarchyDto>& a, const std::optional<MATagsHierarchyDto>& b) {
  if (!a || !b) return !a && !b;
  if (a->id != b->id || a->name != b->name || a->maProjectId != b->maProjectId ||
      a->videoCutTagHierarchies.size() != b->videoCutTagHierarchies.size())
    return false;
  for (std::size_t i = 0; i < a->videoCutTagHierarchies.size(); ++i) {
    const auto& x = a->videoCutTagHierarchies[i];
    const auto& y = b->videoCutTagHierarchies[i];
    if (x.id != y.id || !(x.tagHierarchyArtifactReference == y.tagHierarchyArtifactReference) ||
        !(x.videoCutTags == y.videoCutTags) || !(x.tagHierarchy == y.tagHierarchy))
      return false;
  }
  return true;
}

template <class T>
std::shared_ptr<const T> share(T value) {
  return std::make_shared<const T>(std::move(value));
}

}  // namespace

ProjectManagementBlocModel::ProjectManagementBlocModel(const ProjectManagementBlocModel&) = default;
ProjectManagementBlocModel::ProjectManagementBlocModel(ProjectManagementBlocModel&&) noexcept = default;
ProjectManagementBlocModel& ProjectManagementBlocModel::operator=(const ProjectManagementBlocModel&) = default;
ProjectManagementBlocModel& ProjectManagementBlocModel::operator=(ProjectManagementBlocModel&&) noexcept = default;
ProjectManagementBlocModel::~ProjectManagementBlocModel() = default;

ProjectManagementBlocModel::ProjectManagementBlocModel(MAProjectDto project, Tsid projectCoordinateId)
    : project_(std::move(project)),
      hierarchy_(share(std::optional<MATagsHierarchyDto>())),
      files_(share(VideoFilesMap())),
      cuts_(share(VideoCutsMap())),
      draft_(share(VideoCutsMap())),
      downloads_(share(std::map<Tsid, double>())),
      projectCoordinateId_(projectCoordinateId),
      tags_(share(TagsByCoordinate())),
      positionCache_(std::make_shared<VideoFilePositionCache>()) {}

namespace {

// The number a name holds in the base's sequence (base, base_1, base_2...): 0 for the base itself, none for a name
// outside it, such as base_01 or base_x. Numbers past `limit` are past the first free one and come back as none.
std::optional<std::size_t> numberHeld(std::string_view name, std::string_view base, std::size_t limit) {
  // Names of one project share their beginnings (the file's name, the tag's): the base's last letter tells most
  // of them apart before the whole base is compared.
  if (name.size() < base.size() || (!base.empty() && name[base.size() - 1] != base.back())) return std::nullopt;
  if (!name.starts_with(base)) return std::nullopt;
  name.remove_prefix(base.size());
  if (name.empty()) return 0;
  if (name.size() < 2 || name[0] != '_' || name[1] == '0') return std::nullopt;
  name.remove_prefix(1);
  std::size_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    if (n > limit) continue;  // the digits are still checked; the value no longer matters
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > limit) return std::nullopt;
  return n;
}

}  // namespace

// Every cut is looked at on each tag fire: names are read as numbers in the sequence, not gathered as strings.
std::string firstFreeCutName(const std::string& base, const VideoCutsMap& cuts, const std::set<std::string>& pending) {
  // n names hold at most n numbers, so one of 0..n is free.
  const std::size_t limit = cuts.size() + pending.size();
  std::vector<bool> taken(limit + 1, false);
  auto hold = [&](std::string_view name) {
    if (auto n = numberHeld(name, base, limit)) taken[*n] = true;
  };
  for (const auto& name : pending) hold(name);
  for (const auto& [id, cut] : cuts) hold(cut->videoCut.name);
  std::size_t n = 0;
  while (taken[n]) ++n;
  return sequentialName(base, static_cast<std::int64_t>(n), "_");
}

// The cuts' names over one store of entries, each kept as what comes up to its last '_' (that included) and what
// follows, with its cut's place. A name holds a number of base B when it is B itself or B_<digits>: those are
// found under B's own beginning and under "B_". Models that read the same store share the names; each looks only
// at the places below its own size, and places are added as the first model that reaches them asks.
class CutNames {
 public:
  explicit CutNames(VideoCutsMap cuts) : cuts_(std::move(cuts)) {}
  bool covers(const VideoCutsMap& cuts) const { return cuts.sharesEntriesWith(cuts_); }

  std::string firstFree(const std::string& base, const VideoCutsMap& cuts, const std::set<std::string>& pending) {
    std::lock_guard lock(mutex_);
    const auto entries = cuts.entries();
    for (; indexed_ < entries.size(); ++indexed_) {
      const std::string& name = entries[indexed_].second->videoCut.name;
      const std::size_t head = headSize(name);
      std::string_view start(name.data(), head);
      auto it = byStart_.find(start);
      if (it == byStart_.end()) it = byStart_.emplace(std::string(start), std::vector<Held>{}).first;
      it->second.push_back({name.substr(head), static_cast<std::uint32_t>(indexed_)});
    }
    const std::size_t size = entries.size();
    const std::vector<Held>* numbered = find(base + "_");
    const std::size_t baseHead = headSize(base);
    const std::vector<Held>* same = find(std::string_view(base.data(), baseHead));
    // n names hold at most n numbers, so one of 0..n is free.
    const std::size_t limit = (numbered ? numbered->size() : 0) + 1 + pending.size();
    std::vector<bool> taken(limit + 1, false);
    if (numbered) {
      for (const auto& held : *numbered) {
        if (held.place >= size) continue;
        if (auto n = numberOf(held.rest, limit)) taken[*n] = true;
      }
    }
    if (same) {
      std::string_view rest = std::string_view(base).substr(baseHead);
      for (const auto& held : *same) {
        if (held.place < size && held.rest == rest) taken[0] = true;
      }
    }
    for (const auto& name : pending) {
      if (auto n = numberHeld(name, base, limit)) taken[*n] = true;
    }
    std::size_t n = 0;
    while (taken[n]) ++n;
    return sequentialName(base, static_cast<std::int64_t>(n), "_");
  }

 private:
  struct Held {
    std::string rest;
    std::uint32_t place;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  static std::size_t headSize(const std::string& name) {
    auto last = name.rfind('_');
    return last == std::string::npos ? 0 : last + 1;
  }
  // The number of base_<rest>: digits without a leading zero, none past `limit`.
  static std::optional<std::size_t> numberOf(std::string_view rest, std::size_t limit) {
    if (rest.empty() || rest[0] == '0') return std::nullopt;
    std::size_t n = 0;
    for (char c : rest) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(c - '0');
      if (n > limit) return std::nullopt;
    }
    return n;
  }
  const std::vector<Held>* find(std::string_view start) const {
    auto it = byStart_.find(start);
    return it == byStart_.end() ? nullptr : &it->second;
  }

  std::mutex mutex_;
  VideoCutsMap cuts_;  // keeps the store the places are in
  std::size_t indexed_ = 0;
  std::unordered_map<std::string, std::vector<Held>, Hash, std::equal_to<>> byStart_;
};

std::string ProjectManagementBlocModel::firstFreeCutName(const std::string& base, const std::set<std::string>& pending) const {
  if (!names_ || !names_->covers(*cuts_)) names_ = std::make_shared<CutNames>(*cuts_);
  return names_->firstFree(base, *cuts_, pending);
}

const CutsLibraryManager& ProjectManagementBlocModel::cutsLibraryManager() const {
  if (!library_) library_ = std::make_shared<const CutsLibraryManager>(*hierarchy_, *tags_, cuts_);
  return *library_;
}

ProjectManagementBlocModel ProjectManagementBlocModel::derive() const {
  ProjectManagementBlocModel next = *this;
  next.message_.reset();
  next.createdCut_.reset();
  return next;
}

void ProjectManagementBlocModel::setCuts(VideoCutsMap cuts) {
  cuts_ = share(std::move(cuts));
  library_.reset();
  // Names kept over other entries would keep those entries' cuts alive.
  if (names_ && !names_->covers(*cuts_)) names_.reset();
}

ProjectManagementBlocModel ProjectManagementBlocModel::copyWith(Changes c) const {
  ProjectManagementBlocModel next = derive();
  if (c.project) next.project_ = std::move(*c.project);
  if (c.videosFiles) next.files_ = share(std::move(*c.videosFiles));
  if (c.videoCuts) next.setCuts(std::move(*c.videoCuts));
  if (c.selectedToPresentationDraft) next.draft_ = share(std::move(*c.selectedToPresentationDraft));
  if (c.downloadProgressByVideoFileId) next.downloads_ = share(std::move(*c.downloadProgressByVideoFileId));
  if (c.playlist) next.playlist_ = std::move(*c.playlist);
  if (c.teamAndPlayerTagsByCoordinateId) {
    next.tags_ = share(std::move(*c.teamAndPlayerTagsByCoordinateId));
    next.library_.reset();
  }
  if (c.playbackRequestId) next.playbackRequestId_ = *c.playbackRequestId;
  if (c.currentVideo) next.currentVideo_ = std::move(*c.currentVideo);
  if (c.message) next.message_ = std::move(*c.message);
  if (c.createdCut) next.createdCut_ = std::move(*c.createdCut);
  if (c.hierarchy) {
    next.hierarchy_ = share(std::move(*c.hierarchy));
    next.library_.reset();
  }
  if (c.homeTeam) next.homeTeam_ = std::move(*c.homeTeam);
  if (c.awayTeam) next.awayTeam_ = std::move(*c.awayTeam);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::setMessage(std::string text, core::SnackBarType type) const {
  ProjectManagementBlocModel next = *this;
  next.message_ = WorkspaceMessage{std::move(text), std::chrono::system_clock::now(), type, nextSerial()};
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::setCreatedCut(VideoCutDto cut) const {
  ProjectManagementBlocModel next = *this;
  next.createdCut_ = CreatedCutNotice{std::chrono::system_clock::now(), std::move(cut), nextSerial()};
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::setMultipleValues(
    std::optional<MATagsHierarchyDto> hierarchy, TagsByCoordinate tags, const std::vector<PlayableVideoCutPtr>& cuts,
    std::optional<std::vector<PlayableVideoFilePtr>> videoFiles, std::optional<Playlist> playlist,
    std::optional<OptionalTeam> homeTeam, std::optional<OptionalTeam> awayTeam) const {
  Changes c;
  VideoCutsMap cutMap;
  for (const auto& cut : cuts) cutMap.put(cut->videoCut.id, cut);
  c.videoCuts = std::move(cutMap);
  if (videoFiles) {
    VideoFilesMap fileMap;
    for (const auto& f : *videoFiles) fileMap.put(f->videoFile.id, f);
    c.videosFiles = std::move(fileMap);
  }
  c.playlist = std::move(playlist);
  c.hierarchy = std::move(hierarchy);
  c.teamAndPlayerTagsByCoordinateId = std::move(tags);
  c.homeTeam = std::move(homeTeam);
  c.awayTeam = std::move(awayTeam);
  return copyWith(std::move(c));
}

ProjectManagementBlocModel ProjectManagementBlocModel::addVideoCut(PlayableVideoCutPtr cut,
                                                                   std::optional<TagsByCoordinate> tags) const {
  return addVideoCuts({std::move(cut)}, std::move(tags));
}

ProjectManagementBlocModel ProjectManagementBlocModel::addVideoCuts(const std::vector<PlayableVideoCutPtr>& cuts,
                                                                    std::optional<TagsByCoordinate> tags) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap map = *cuts_;
  for (const auto& cut : cuts) map.put(cut->videoCut.id, cut);
  // Every cut new: the list only grew at its end.
  const bool appended = map.size() == cuts_->size() + cuts.size();
  next.setCuts(std::move(map));
  if (tags) {
    TagsByCoordinate merged = *tags_;
    for (auto& [k, v] : *tags) merged.insert_or_assign(k, v);
    if (merged != *tags_) next.tags_ = share(std::move(merged));
  }
  // A tag fire adds one cut to a large library: the built library follows it rather than being built again.
  if (appended && library_ && next.tags_ == tags_) next.library_ = library_->withAppendedCuts(next.cuts_, *tags_);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::addVideosFiles(const std::vector<PlayableVideoFilePtr>& files) const {
  ProjectManagementBlocModel next = derive();
  VideoFilesMap map = *files_;
  for (const auto& f : files) map.put(f->videoFile.id, f);
  next.files_ = share(std::move(map));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::updateVideoCut(const VideoCutDto& cut) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap map = *cuts_;
  if (const auto* old = map.find(cut.id)) {
    map.put(cut.id, (*old)->copyWith(cut));
  } else {
    map.put(cut.id, PlayableVideoCut::make(cut));
  }
  next.setCuts(std::move(map));
  if (auto* current = asCut(currentVideo_); current && current->videoCut.id == cut.id) next.currentVideo_ = current->copyWith(cut);
  // The playlist follows the cut too, so next and previous play what the library shows.
  next.playlist_ = playlist_.updateVideoCut(cut);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::updatePlayableVideoCut(PlayableVideoCutPtr cut) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap map = *cuts_;
  map.put(cut->videoCut.id, cut);
  next.setCuts(std::move(map));
  if (auto* current = asCut(currentVideo_); current && current->videoCut.id == cut->videoCut.id)
    next.currentVideo_ = cut->copyWith(std::nullopt, std::nullopt, current->assetLocation);
  next.playlist_ = playlist_.updateVideoCut(cut->videoCut);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::updateVideoFile(const VideoFileDto& file) const {
  return updatePlayableVideoFile(PlayableVideoFile::make(file));
}

ProjectManagementBlocModel ProjectManagementBlocModel::updatePlayableVideoFile(PlayableVideoFilePtr file) const {
  ProjectManagementBlocModel next = derive();
  VideoFilesMap map = *files_;
  map.put(file->videoFile.id, file);
  next.files_ = share(std::move(map));
  next.playlist_ = playlist_.updateVideo(file);
  if (auto* current = asFile(currentVideo_); current && current->videoFile.id == file->videoFile.id)
    next.currentVideo_ = current->copyWith(file->videoFile);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::removeVideoCut(const PlayableVideoCut& cut) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap map = *cuts_;
  map.erase(cut.videoCut.id);
  next.setCuts(std::move(map));
  next.playlist_ = playlist_.remove(cut);
  VideoCutsMap draft = *draft_;
  draft.erase(cut.videoCut.id);
  next.draft_ = share(std::move(draft));
  if (currentVideo_ && sameItemAs(*currentVideo_, cut)) next.currentVideo_ = next.playlist_.currentVideo();
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::removeVideoFile(const PlayableVideoFile& file) const {
  ProjectManagementBlocModel next = derive();
  bool currentRemoved = currentVideo_ && sameItemAs(*currentVideo_, file);
  VideoFilesMap files = *files_;
  files.erase(file.videoFile.id);
  next.files_ = share(std::move(files));
  Playlist playlist = playlist_.remove(file);
  VideoCutsMap cuts = *cuts_;
  VideoCutsMap draft = *draft_;
  for (const auto& [id, cut] : *cuts_) {
    if (cut->videoCut.videoFile.id != file.videoFile.id) continue;
    cuts.erase(id);
    draft.erase(id);
    playlist = playlist.remove(*cut);
    if (currentVideo_ && sameItemAs(*currentVideo_, *cut)) currentRemoved = true;
  }
  next.setCuts(std::move(cuts));
  next.draft_ = share(std::move(draft));
  next.playlist_ = std::move(playlist);
  if (currentRemoved) next.currentVideo_ = next.playlist_.currentVideo();
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::setCurrentVideo(PlayablePtr playable) const {
  ProjectManagementBlocModel next = derive();
  next.currentVideo_ = std::move(playable);
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::unsetCurrentVideo() const { return setCurrentVideo(nullptr); }

ProjectManagementBlocModel ProjectManagementBlocModel::setCurrentVideoAssetLocation(AssetLocation location) const {
  ProjectManagementBlocModel next = derive();
  if (currentVideo_) next.currentVideo_ = currentVideo_->copyPlayableWith(std::move(location));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::nextVideo() const {
  if (!playlist_.hasNext()) return *this;
  ProjectManagementBlocModel next = derive();
  next.playlist_ = playlist_.nextVideo();
  next.currentVideo_ = next.playlist_.currentVideo();
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::previousVideo() const {
  if (!playlist_.hasPrevious()) return *this;
  ProjectManagementBlocModel next = derive();
  next.playlist_ = playlist_.previousVideo();
  next.currentVideo_ = next.playlist_.currentVideo();
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::startNewPlaybackRequest() const {
  ProjectManagementBlocModel next = derive();
  ++next.playbackRequestId_;
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::addVideoCutToPresentationDraft(PlayableVideoCutPtr cut) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap draft = *draft_;
  draft.put(cut->videoCut.id, cut);
  next.draft_ = share(std::move(draft));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::removeVideoCutToPresentationDraft(const PlayableVideoCut& cut) const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap draft = *draft_;
  draft.erase(cut.videoCut.id);
  next.draft_ = share(std::move(draft));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::clearSelectedToPresentationDraft() const {
  ProjectManagementBlocModel next = derive();
  next.draft_ = share(VideoCutsMap());
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::deselectAllVideoCuts() const {
  ProjectManagementBlocModel next = derive();
  VideoCutsMap map;
  for (const auto& [id, cut] : *cuts_) map.put(id, cut->selected ? cut->copyWith(std::nullopt, false) : cut);
  next.setCuts(std::move(map));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::upsertVideoFileFromDownload(Tsid videoFileId, double progress) const {
  ProjectManagementBlocModel next = derive();
  auto map = *downloads_;
  map.insert_or_assign(videoFileId, progress);
  next.downloads_ = share(std::move(map));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::removeVideoFileFromDownload(Tsid videoFileId) const {
  ProjectManagementBlocModel next = derive();
  auto map = *downloads_;
  map.erase(videoFileId);
  next.downloads_ = share(std::move(map));
  return next;
}

ProjectManagementBlocModel ProjectManagementBlocModel::setHierarchy(std::optional<MATagsHierarchyDto> hierarchy) const {
  Changes c;
  c.hierarchy = std::move(hierarchy);
  return copyWith(std::move(c));
}

ProjectManagementBlocModel ProjectManagementBlocModel::updateTeamsPlacement(persistence::TeamsPlacement placement) const {
  ProjectManagementBlocModel next = derive();
  next.project_ = project_.copyWith(placement);
  if (homeTeam_) next.homeTeam_ = homeTeam_->copyWith(placement);
  if (awayTeam_) next.awayTeam_ = awayTeam_->copyWith(placement);
  return next;
}

std::optional<Tsid> ProjectManagementBlocModel::getOppositeTeamByTeamId(Tsid teamId) const {
  if (homeTeam_ && homeTeam_->team.id == teamId) {
    if (awayTeam_) return awayTeam_->team.id;
    return std::nullopt;
  }
  if (awayTeam_ && awayTeam_->team.id == teamId && homeTeam_) return homeTeam_->team.id;
  return std::nullopt;
}

std::vector<PlayableVideoCutPtr> ProjectManagementBlocModel::videoCutsFilteredByTag(std::optional<Tsid> tagId) const {
  std::vector<PlayableVideoCutPtr> out;
  for (const auto& [id, cut] : *cuts_) {
    if (cut->videoCut.videoCutTagId == tagId) out.push_back(cut);
  }
  return out;
}

bool operator==(const ProjectManagementBlocModel& a, const ProjectManagementBlocModel& b) {
  auto sameShared = [](const auto& x, const auto& y, auto&& compare) { return x == y || compare(*x, *y); };
  return a.project_ == b.project_ && samePlayable(a.currentVideo_, b.currentVideo_) &&
         sameShared(a.files_, b.files_, [](const auto& x, const auto& y) { return sameMaps(x, y); }) &&
         a.playlist_ == b.playlist_ && a.message_ == b.message_ && a.createdCut_ == b.createdCut_ &&
         sameShared(a.cuts_, b.cuts_, [](const auto& x, const auto& y) { return sameMaps(x, y); }) &&
         sameShared(a.draft_, b.draft_, [](const auto& x, const auto& y) { return sameMaps(x, y); }) &&
         sameShared(a.downloads_, b.downloads_, [](const auto& x, const auto& y) { return x == y; }) &&
         sameShared(a.hierarchy_, b.hierarchy_, [](const auto& x, const auto& y) { return sameHierarchy(x, y); }) &&
         a.homeTeam_ == b.homeTeam_ && a.awayTeam_ == b.awayTeam_ &&
         sameShared(a.tags_, b.tags_, [](const auto& x, const auto& y) { return x == y; }) &&
         a.playbackRequestId_ == b.playbackRequestId_;
}

}  // namespace veltra::match_analysis
