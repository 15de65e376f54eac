#pragma once
// The immutable snapshot of an open project's workspace: project, files, cuts, playlist and current video, tag
// list, teams, the presentation draft, download progress and two one-shot notices. Every operation gives a new
// model; unchanged maps are shared between models, and the cuts library is built when first read.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/project_management/cuts_library_manager.h"
#include "veltra/match_analysis/project_management/team_data.h"

namespace veltra::match_analysis {

struct WorkspaceMessage {
  std::string text;
  std::chrono::system_clock::time_point time;
  core::SnackBarType type{};
  std::uint64_t serial = 0;  // tells two equal notices apart even within one clock tick
  friend bool operator==(const WorkspaceMessage&, const WorkspaceMessage&) = default;
};

struct CreatedCutNotice {
  std::chrono::system_clock::time_point time;
  VideoCutDto videoCut;
  std::uint64_t serial = 0;
  friend bool operator==(const CreatedCutNotice&, const CreatedCutNotice&) = default;
};

using VideoFilesMap = OrderedMap<Tsid, PlayableVideoFilePtr>;
using VideoCutsMap = SharedOrderedMap<Tsid, PlayableVideoCutPtr>;
using TagsByCoordinate = std::map<Tsid, tags::TagDto>;
using OptionalTeam = std::optional<ProjectManagementTeamData>;

// The first of base, base_1, base_2... that no cut holds and no cut being made has taken. Only the names that
// begin with the base are looked at.
std::string firstFreeCutName(const std::string& base, const VideoCutsMap& cuts, const std::set<std::string>& pending);

class CutNames;

class ProjectManagementBlocModel {
 public:
  ProjectManagementBlocModel(MAProjectDto project, Tsid projectCoordinateId);
  // Out of line: the model is copied in most of the module's sources, and these are large.
  ProjectManagementBlocModel(const ProjectManagementBlocModel&);
  ProjectManagementBlocModel(ProjectManagementBlocModel&&) noexcept;
  ProjectManagementBlocModel& operator=(const ProjectManagementBlocModel&);
  ProjectManagementBlocModel& operator=(ProjectManagementBlocModel&&) noexcept;
  ~ProjectManagementBlocModel();

  // ---- fields ----
  const MAProjectDto& project() const { return project_; }
  const std::optional<MATagsHierarchyDto>& hierarchy() const { return *hierarchy_; }
  const VideoFilesMap& videosFiles() const { return *files_; }
  const VideoCutsMap& videoCuts() const { return *cuts_; }
  const VideoCutsMap& selectedToPresentationDraft() const { return *draft_; }
  const Playlist& playlist() const { return playlist_; }
  const std::map<Tsid, double>& downloadProgressByVideoFileId() const { return *downloads_; }
  const PlayablePtr& currentVideo() const { return currentVideo_; }
  const std::optional<WorkspaceMessage>& message() const { return message_; }
  const std::optional<CreatedCutNotice>& createdCut() const { return createdCut_; }
  const CutsLibraryManager& cutsLibraryManager() const;
  Tsid projectCoordinateId() const { return projectCoordinateId_; }
  const OptionalTeam& homeTeam() const { return homeTeam_; }
  const OptionalTeam& awayTeam() const { return awayTeam_; }
  const TagsByCoordinate& teamAndPlayerTagsByCoordinateId() const { return *tags_; }
  std::int64_t playbackRequestId() const { return playbackRequestId_; }
  VideoFilePositionCache& positionCache() const { return *positionCache_; }

  // ---- derivations (each drops the message and the created-cut notice unless it sets them) ----
  struct Changes {
    std::optional<MAProjectDto> project{};
    std::optional<VideoFilesMap> videosFiles{};
    std::optional<VideoCutsMap> videoCuts{};
    std::optional<VideoCutsMap> selectedToPresentationDraft{};
    std::optional<std::map<Tsid, double>> downloadProgressByVideoFileId{};
    std::optional<Playlist> playlist{};
    std::optional<TagsByCoordinate> teamAndPlayerTagsByCoordinateId{};
    std::optional<std::int64_t> playbackRequestId{};
    // Given-but-empty clears these.
    std::optional<PlayablePtr> currentVideo{};
    std::optional<std::optional<WorkspaceMessage>> message{};
    std::optional<std::optional<CreatedCutNotice>> createdCut{};
    std::optional<std::optional<MATagsHierarchyDto>> hierarchy{};
    std::optional<OptionalTeam> homeTeam{};
    std::optional<OptionalTeam> awayTeam{};
  };
  ProjectManagementBlocModel copyWith(Changes changes) const;

  ProjectManagementBlocModel setMessage(std::string text, core::SnackBarType type) const;
  ProjectManagementBlocModel setCreatedCut(VideoCutDto cut) const;
  ProjectManagementBlocModel setMultipleValues(std::optional<MATagsHierarchyDto> hierarchy, TagsByCoordinate tags,
                                               const std::vector<PlayableVideoCutPtr>& cuts,
                                               std::optional<std::vector<PlayableVideoFilePtr>> videoFiles = std::nullopt,
                                               std::optional<Playlist> playlist = std::nullopt,
                                               std::optional<OptionalTeam> homeTeam = std::nullopt,
                                               std::optional<OptionalTeam> awayTeam = std::nullopt) const;
  ProjectManagementBlocModel addVideoCut(PlayableVideoCutPtr cut, std::optional<TagsByCoordinate> tags = std::nullopt) const;
  ProjectManagementBlocModel addVideoCuts(const std::vector<PlayableVideoCutPtr>& cuts,
                                          std::optional<TagsByCoordinate> tags = std::nullopt) const;
  ProjectManagementBlocModel addVideosFiles(const std::vector<PlayableVideoFilePtr>& files) const;
  ProjectManagementBlocModel updateVideoCut(const VideoCutDto& cut) const;
  ProjectManagementBlocModel updatePlayableVideoCut(PlayableVideoCutPtr cut) const;
  ProjectManagementBlocModel updateVideoFile(const VideoFileDto& file) const;
  ProjectManagementBlocModel updatePlayableVideoFile(PlayableVideoFilePtr file) const;
  ProjectManagementBlocModel removeVideoCut(const PlayableVideoCut& cut) const;
  ProjectManagementBlocModel removeVideoFile(const PlayableVideoFile& file) const;
  ProjectManagementBlocModel setCurrentVideo(PlayablePtr playable) const;
  ProjectManagementBlocModel unsetCurrentVideo() const;
  ProjectManagementBlocModel setCurrentVideoAssetLocation(AssetLocation location) const;
  ProjectManagementBlocModel nextVideo() const;
  ProjectManagementBlocModel previousVideo() const;
  ProjectManagementBlocModel startNewPlaybackRequest() const;
  ProjectManagementBlocModel addVideoCutToPresentationDraft(PlayableVideoCutPtr cut) const;
  ProjectManagementBlocModel removeVideoCutToPresentationDraft(const PlayableVideoCut& cut) const;
  ProjectManagementBlocModel clearSelectedToPresentationDraft() const;
  ProjectManagementBlocModel deselectAllVideoCuts() const;
  ProjectManagementBlocModel upsertVideoFileFromDownload(Tsid videoFileId, double progress) const;
  ProjectManagementBlocModel removeVideoFileFromDownload(Tsid videoFileId) const;
  ProjectManagementBlocModel setHierarchy(std::optional<MATagsHierarchyDto> hierarchy) const;
  ProjectManagementBlocModel updateTeamsPlacement(persistence::TeamsPlacement placement) const;

  // ---- reading ----
  std::optional<Tsid> getOppositeTeamByTeamId(Tsid teamId) const;
  std::vector<PlayableVideoCutPtr> videoCutsList() const { return cuts_->values(); }
  std::vector<PlayableVideoFilePtr> videoFilesList() const { return files_->values(); }
  std::vector<PlayableVideoCutPtr> videoCutsFilteredByTag(std::optional<Tsid> videoCutTagId) const;
  std::vector<PlayableVideoCutPtr> untaggedVideoCuts() const { return videoCutsFilteredByTag(std::nullopt); }
  std::vector<PlayableVideoCutPtr> videoCutsByNodeOrder() const { return cutsLibraryManager().orderedVideoCuts(); }
  // firstFreeCutName over this model's cuts, from names kept by their sequence instead of a look at every cut.
  std::string firstFreeCutName(const std::string& base, const std::set<std::string>& pending) const;

  friend bool operator==(const ProjectManagementBlocModel& a, const ProjectManagementBlocModel& b);

 private:
  // A copy without the one-shot notices.
  ProjectManagementBlocModel derive() const;
  void setCuts(VideoCutsMap cuts);

  MAProjectDto project_;
  std::shared_ptr<const std::optional<MATagsHierarchyDto>> hierarchy_;
  std::shared_ptr<const VideoFilesMap> files_;
  std::shared_ptr<const VideoCutsMap> cuts_;
  std::shared_ptr<const VideoCutsMap> draft_;
  Playlist playlist_;
  std::shared_ptr<const std::map<Tsid, double>> downloads_;
  PlayablePtr currentVideo_;
  std::optional<WorkspaceMessage> message_;
  std::optional<CreatedCutNotice> createdCut_;
  mutable std::shared_ptr<const CutsLibraryManager> library_;
  mutable std::shared_ptr<CutNames> names_;  // made when first asked, shared by models over the same entries
  Tsid projectCoordinateId_;
  OptionalTeam homeTeam_;
  OptionalTeam awayTeam_;
  std::shared_ptr<const TagsByCoordinate> tags_;
  std::int64_t playbackRequestId_ = 0;
  std::shared_ptr<VideoFilePositionCache> positionCache_;
};

}  // namespace veltra::match_analysis
