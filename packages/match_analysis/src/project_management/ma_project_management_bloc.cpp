#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"

#include <set>
#include <typeinfo>
#include <unordered_set>

#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis {

namespace p = persistence;
using core::SnackBarType;

// ---- names ----

std::optional<std::string> workspaceNameError(const std::string& name, const MatchAnalysisLocalizations& texts) {
  std::string trimmed = name;
  auto first = trimmed.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return texts.mandatoryField();
  trimmed = trimmed.substr(first, trimmed.find_last_not_of(" \t\r\n") - first + 1);
  std::size_t characters = 0;
  for (unsigned char c : trimmed) {
    if ((c & 0xC0) != 0x80) ++characters;
  }
  if (characters > 255) return texts.invalidName();
  if (trimmed.find_first_of("\\/:*?\"<>") != std::string::npos) return texts.invalidName();
  if (trimmed.back() == '.') return texts.invalidName();
  return std::nullopt;
}

std::string fileSafeName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (std::string_view("\\/:*?\"<>").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

// ---- states ----

std::string MAProjectManagementState::typeName() const {
  switch (stage) {
    case WorkspaceStage::initial: return "MAProjectManagementInitial";
    case WorkspaceStage::noVideos: return "ProjectWithNoVideos";
    case WorkspaceStage::noVideosSelected: return "ProjectWithNoVideosSelected";
    case WorkspaceStage::notFound: return "ProjectNotFound";
    case WorkspaceStage::presentation: return "Presentation";
    case WorkspaceStage::playVideo: return "PlayVideo";
    case WorkspaceStage::editingVideoCut: return "EditingVideoCut";
    case WorkspaceStage::annotatingVideoCut: return "AnnotatingVideoCut";
  }
  return "MAProjectManagementState";
}

bool operator==(const MAProjectManagementState& a, const MAProjectManagementState& b) {
  if (a.stage != b.stage || !(a.model == b.model) || a.showVideosOnFirstPlayback != b.showVideosOnFirstPlayback ||
      a.startVideoAtPosition != b.startVideoAtPosition || !samePlayable(a.videoCut, b.videoCut) ||
      a.videoCuts.has_value() != b.videoCuts.has_value())
    return false;
  if (a.videoCuts) {
    if (a.videoCuts->size() != b.videoCuts->size()) return false;
    for (std::size_t i = 0; i < a.videoCuts->size(); ++i) {
      if (!samePlayable((*a.videoCuts)[i], (*b.videoCuts)[i])) return false;
    }
  }
  return true;
}

// ---- container ----

namespace {

std::vector<PlayableVideoCutPtr> playableCuts(const std::vector<VideoCutDto>& cuts) {
  std::vector<PlayableVideoCutPtr> out;
  out.reserve(cuts.size());
  for (const auto& c : cuts) out.push_back(PlayableVideoCut::make(c));
  return out;
}
std::vector<PlayableVideoFilePtr> playableFiles(const std::vector<VideoFileDto>& files) {
  std::vector<PlayableVideoFilePtr> out;
  for (const auto& f : files) out.push_back(PlayableVideoFile::make(f));
  return out;
}
template <class P>
std::vector<PlayablePtr> asPlayables(const std::vector<P>& list) {
  return std::vector<PlayablePtr>(list.begin(), list.end());
}
std::string trim(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
std::string padded(std::int64_t minutes) {
  std::string text = std::to_string(minutes);
  return text.size() < 2 ? std::string(2 - text.size(), '0') + text : text;
}
core::DateTime now() {
  return std::chrono::time_point_cast<core::DateTime::duration>(core::DateTime::clock::now());
}

}  // namespace

MAProjectManagementBloc::MAProjectManagementBloc(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                 std::shared_ptr<ProjectTagsService> projectTags, MAProjectDto project,
                                                 Tsid projectCoordinateId, LocateMedia locate)
    : Bloc(MAProjectManagementState::of(WorkspaceStage::initial,
                                        ProjectManagementBlocModel(std::move(project), projectCoordinateId))),
      service_(std::move(service)),
      projectTags_(std::move(projectTags)),
      locate_(std::move(locate)) {
  if (!locate_) {
    std::weak_ptr<MatchAnalysisServicePrivate> weak = service_;
    locate_ = [weak](Tsid coordinate, std::function<void(double)> progress) {
      auto s = weak.lock();
      if (!s) return Future<std::optional<AssetLocation>>::value(std::nullopt);
      return s->getAssetLocation(coordinate, std::move(progress));
    };
  }
  on<LoadFirstVideo>([this](const LoadFirstVideo& e, Emitter& emit) { return loadFirstVideo(e, emit); });
  on<PlayVideoFile>([this](const PlayVideoFile& e, Emitter& emit) { return playVideoFile(e, emit); });
  onSync<RememberVideoFilePosition>(
      [this](const RememberVideoFilePosition& e, Emitter&) { rememberVideoFilePosition(e); });
  on<AddVideoFiles>([this](const AddVideoFiles& e, Emitter& emit) {
    return refuseChange("AddVideoFiles", emit) ? Future<void>::value() : addVideoFiles(e, emit, std::nullopt);
  });
  on<NextVideo>([this](const NextVideo& e, Emitter& emit) { return nextOrPrevious(true, e.fromPlaybackCompletion, emit); });
  on<PreviousVideo>([this](const PreviousVideo&, Emitter& emit) { return nextOrPrevious(false, false, emit); });
  on<DeleteVideoFile>([this](const DeleteVideoFile& e, Emitter& emit) {
    return refuseChange("DeleteVideoFile", emit) ? Future<void>::value() : deleteVideoFile(e.videoFile, emit, false);
  });
  on<SendVideoToCutLibrary>([this](const SendVideoToCutLibrary& e, Emitter& emit) {
    return refuseChange("SendVideoToCutLibrary", emit) ? Future<void>::value() : sendVideoToCutLibrary(e, emit);
  });
  on<DeleteVideoCut>([this](const DeleteVideoCut& e, Emitter& emit) {
    return refuseChange("DeleteVideoCut", emit) ? Future<void>::value() : deleteVideoCut(e.videoCut, emit, false);
  });
  on<EditVideoFileName>([this](const EditVideoFileName& e, Emitter& emit) {
    return refuseChange("EditVideoFileName", emit) ? Future<void>::value() : editVideoFileName(e, emit);
  });
  on<EditVideoCutName>([this](const EditVideoCutName& e, Emitter& emit) {
    return refuseChange("EditVideoCutName", emit) ? Future<void>::value() : editVideoCutName(e, emit);
  });
  on<ToggleVideoCutFavorite>([this](const ToggleVideoCutFavorite& e, Emitter& emit) {
    return refuseChange("ToggleVideoCutFavorite", emit) ? Future<void>::value() : toggleVideoCutFavorite(e, emit);
  });
  on<AddVideoCut>([this](const AddVideoCut& e, Emitter& emit) {
    return refuseChange("AddVideoCut", emit) ? Future<void>::value() : addVideoCut(e, emit, std::nullopt);
  });
  on<PlaySelectedVideoCuts>([this](const PlaySelectedVideoCuts& e, Emitter& emit) {
    return playSequence(e, e.eventName(), [](const PlayableVideoCut& c) { return c.selected; }, emit);
  });
  on<PlayFavoriteVideoCuts>([this](const PlayFavoriteVideoCuts& e, Emitter& emit) {
    return playSequence(e, e.eventName(), [](const PlayableVideoCut& c) { return c.videoCut.favorite; }, emit);
  });
  on<PlayAllVideoCuts>([this](const PlayAllVideoCuts& e, Emitter& emit) {
    return playSequence(e, e.eventName(), [](const PlayableVideoCut&) { return true; }, emit);
  });
  on<UpdateSelectedVideoCutState>(
      [this](const UpdateSelectedVideoCutState& e, Emitter& emit) { return updateSelectedVideoCutState(e, emit); });
  on<PlayVideoCut>([this](const PlayVideoCut& e, Emitter& emit) { return playVideoCut(e, emit); });
  on<SetProjectHierarchy>([this](const SetProjectHierarchy& e, Emitter& emit) {
    return refuseChange("SetProjectHierarchy", emit) ? Future<void>::value() : setProjectHierarchy(e, emit);
  });
  on<AssociateVideoCutToVideoCutTag>([this](const AssociateVideoCutToVideoCutTag& e, Emitter& emit) {
    return refuseChange("AssociateVideoCutToVideoCutTag", emit) ? Future<void>::value()
                                                                : associateVideoCutToVideoCutTag(e, emit);
  });
  on<UpdateProjectHierarchy>([this](const UpdateProjectHierarchy&, Emitter& emit) { return reloadCutsTagsHierarchyAndTeams(emit); });
  on<UpdateProjectTeams>([this](const UpdateProjectTeams&, Emitter& emit) { return updateProjectTeams(emit); });
  on<UpdateProjectTags>([this](const UpdateProjectTags&, Emitter& emit) { return reloadCutsTagsHierarchyAndTeams(emit); });
  on<ToggleTeamsPlacement>([this](const ToggleTeamsPlacement&, Emitter& emit) {
    return refuseChange("ToggleTeamsPlacement", emit) ? Future<void>::value() : toggleTeamsPlacement(emit);
  });
  on<AnnotateVideoCut>([this](const AnnotateVideoCut& e, Emitter& emit) {
    return refuseChange("AnnotateVideoCut", emit) ? Future<void>::value() : annotateVideoCut(e, emit);
  });
  on<StartEditingVideoCut>([this](const StartEditingVideoCut& e, Emitter& emit) {
    return refuseChange("StartEditingVideoCut", emit) ? Future<void>::value() : startEditingVideoCut(e, emit);
  });
  on<EditVideoCutTimeReferences>([this](const EditVideoCutTimeReferences& e, Emitter& emit) {
    return refuseChange("EditVideoCutTimeReferences", emit) ? Future<void>::value()
                                                            : updateVideoCutTimeReferences(e, emit);
  });
  onSync<VideoCutTimesUpdated>([this](const VideoCutTimesUpdated& e, Emitter& emit) { takeVideoCutTimes(e, emit); });
  on<UpdateSyncEvent>([this](const UpdateSyncEvent& e, Emitter& emit) { return updateSyncEvent(e, emit); });
  on<ProjectTeamsSyncUpdate>([this](const ProjectTeamsSyncUpdate&, Emitter& emit) { return updateProjectTeams(emit); },
                             platform::bloc::Debounce{std::chrono::milliseconds(200)});
  onSync<StartPresentation>([this](const StartPresentation& e, Emitter& emit) { startPresentation(e, emit); });
}

MAProjectManagementBloc::~MAProjectManagementBloc() = default;

// ---- shared steps ----

bool MAProjectManagementBloc::refuseChange(const char* what, Emitter& emit) {
  if (!readOnly_) return false;
  logger_.warning(std::string(what) + " refused: the project " + state().model.project().id.toDecimal() +
                  " may only be viewed");
  emitModel(emit, withMessage(state().model, ProjectReadOnlyException(service_->inPortuguese()).message,
                              core::SnackBarType::error));
  return true;
}

MAProjectManagementState MAProjectManagementBloc::unableToLoadVideoState(std::optional<ProjectManagementBlocModel> model,
                                                                         std::optional<MAProjectManagementState> s) const {
  MAProjectManagementState base = s ? *s : state();
  ProjectManagementBlocModel m = model ? *model : base.model;
  return base.copyWith(m.setMessage(texts()->unableToLoadProjectVideo(), SnackBarType::error));
}

MAProjectManagementState MAProjectManagementBloc::videoNotLocallyState(const std::string& name,
                                                                       std::optional<ProjectManagementBlocModel> model,
                                                                       std::optional<MAProjectManagementState> s) const {
  MAProjectManagementState base = s ? *s : state();
  ProjectManagementBlocModel m = model ? *model : base.model;
  return base.copyWith(m.setMessage(texts()->videoNotAvailableLocally(name), SnackBarType::info));
}

MAProjectManagementState MAProjectManagementBloc::videoCutVideoNotLocally(const std::string& name) const {
  return state().copyWith(state().model.setMessage(texts()->cutVideoNotAvailableLocally(name), SnackBarType::info));
}

std::optional<Duration> MAProjectManagementBloc::resumePositionOf(const Playable& playable) const {
  if (auto* file = dynamic_cast<const PlayableVideoFile*>(&playable)) {
    return state().model.positionCache().positionOf(file->videoFile.id);
  }
  return std::nullopt;
}

Future<std::optional<AssetLocation>> MAProjectManagementBloc::loadAssetLocation(Tsid coordinateId, Emitter emit,
                                                                              Tsid videoFileId) {
  auto self = shared_from_this();
  std::weak_ptr<MAProjectManagementBloc> weak = self;
  std::optional<AssetLocation> location;
  std::optional<std::string> refusal;
  // A named callback: a temporary holding the emitter inside the awaited expression would be destroyed twice by
  // this compiler's coroutines.
  std::function<void(double)> onProgress = [weak, emit, videoFileId](double progress) {
    auto s = weak.lock();
    if (!s || s->isClosed()) return;
    emit(s->state().copyWith(s->state().model.upsertVideoFileFromDownload(videoFileId, progress)));
  };
  try {
    location = co_await locate_(coordinateId, onProgress);
  } catch (const assets_manager::AssetsManagerException& e) {
    refusal = e.message;
  }
  // The progress entry goes in every case, so no bar stays behind.
  emit(state().copyWith(state().model.removeVideoFileFromDownload(videoFileId)));
  if (refusal) {
    emit(state().copyWith(state().model.setMessage(*refusal, SnackBarType::error)));
    co_return std::nullopt;
  }
  if (!location) logger_.severe("Unable to load asset location");
  co_return location;
}

Future<TagsByCoordinate> MAProjectManagementBloc::teamAndPlayerTags(std::vector<VideoCutDto> cuts) {
  auto self = shared_from_this();
  std::vector<Tsid> ids;
  std::unordered_set<Tsid> seen;
  for (const auto& c : cuts) {
    for (const auto* ref : {&c.teamTagReference, &c.playerTagReference}) {
      if (*ref && seen.insert((*ref)->destinationArtifactCoordinateId).second)
        ids.push_back((*ref)->destinationArtifactCoordinateId);
    }
  }
  if (ids.empty()) co_return TagsByCoordinate{};
  auto tags = co_await service_->getTagsByCoordinateIds(ids);
  co_return tags;
}

Future<MAProjectManagementBloc::Teams> MAProjectManagementBloc::loadTeams(p::TeamsPlacement placement) {
  auto self = shared_from_this();
  Teams teams;
  auto configurations = co_await service_->getTeamConfigurationsByProjectId(state().model.project().id);
  for (const auto& configuration : configurations) {
    auto bundle = co_await service_->getTeamByTeamConfigurationId(configuration.id);
    if (!bundle) continue;
    auto markings = co_await service_->getMarkingsByTeamConfigurationId(configuration.id);
    auto data = ProjectManagementTeamData::fromLists(bundle->team, bundle->players, bundle->fieldPlayers, markings, placement);
    if (configuration.side == p::TeamSide::home) {
      teams.home = std::move(data);
    } else {
      teams.away = std::move(data);
    }
  }
  co_return teams;
}

// ---- loading ----

Future<void> MAProjectManagementBloc::loadFirstVideo(LoadFirstVideo event, Emitter emit) {
  auto self = shared_from_this();
  if (state().stage != WorkspaceStage::initial && !event.isForceUpdate) {
    logger_.warning("Received " + event.eventName() + " event in " + state().typeName() + " state");
    co_return;
  }
  std::optional<MAProjectDto> project = state().model.project();
  if (event.isForceUpdate) project = co_await service_->getProject(project->id);
  if (!project) {
    emit(MAProjectManagementState::of(WorkspaceStage::notFound, state().model));
    co_return;
  }
  auto files = co_await service_->getProjectVideoFiles(project->id);
  auto cutRows = co_await service_->getProjectVideoCuts(project->id);
  auto tags = co_await teamAndPlayerTags(cutRows);
  auto hierarchy = co_await service_->getProjectHierarchy(project->id);
  auto teams = co_await loadTeams(project->teamsPlacement);
  auto cuts = playableCuts(cutRows);
  if (files.empty()) {
    emit(MAProjectManagementState::of(
        WorkspaceStage::noVideos,
        state().model.copyWith({.project = *project}).setMultipleValues(hierarchy, tags, cuts, std::vector<PlayableVideoFilePtr>{},
                                                                        Playlist(), teams.home, teams.away)));
    co_return;
  }
  auto playables = playableFiles(files);
  // A reload of the whole database (a change of connection, a synchronisation) keeps what is on the stage: the
  // player goes on from where it is, playing or paused.
  if (event.isForceUpdate && keepStageThroughReload(*project, playables, cuts, hierarchy, tags, teams, emit)) {
    co_return;
  }
  auto playlist = Playlist::init(asPlayables(playables), PlaylistMode::manual);
  auto noneSelected = MAProjectManagementState::of(
      WorkspaceStage::noVideosSelected,
      state().model.copyWith({.project = *project, .currentVideo = PlayablePtr()})
          .setMultipleValues(hierarchy, tags, cuts, playables, playlist, teams.home, teams.away));
  emit(noneSelected);

  const auto& first = playables.front();
  auto location = co_await loadAssetLocation(first->resourceIdentifier(), emit, first->videoFile.id);
  if (!location) {
    emit(unableToLoadVideoState(std::nullopt, state()));
    co_return;
  }
  // The model as it is now: a cut recorded or a file added meanwhile stays.
  if (!state().model.videosFiles().contains(first->videoFile.id)) co_return;
  if (!location->availableLocally) {
    emit(videoNotLocallyState(first->name(), std::nullopt, state()));
    co_return;
  }
  auto located = first->copyWith(std::nullopt, *location);
  auto model = state().model.updatePlayableVideoFile(located).setCurrentVideo(located);
  emit(MAProjectManagementState::playVideo(model, true, std::nullopt));
}

bool MAProjectManagementBloc::keepStageThroughReload(const MAProjectDto& project, std::vector<PlayableVideoFilePtr> files,
                                                     std::vector<PlayableVideoCutPtr> cuts,
                                                     const std::optional<MATagsHierarchyDto>& hierarchy,
                                                     const TagsByCoordinate& tags, const Teams& teams, Emitter& emit) {
  const auto current = state().model.currentVideo();
  if (!state().isVideoPlaying() || !current || !current->assetLocation) return false;
  // The rows read again lack the media locations found before: those stay with their entries.
  for (auto& file : files) {
    if (const auto* shown = state().model.videosFiles().find(file->videoFile.id); shown && (*shown)->assetLocation) {
      file = file->copyWith(std::nullopt, (*shown)->assetLocation);
    }
  }
  for (auto& cut : cuts) {
    if (const auto* shown = state().model.videoCuts().find(cut->videoCut.id)) {
      cut = cut->copyWith(std::nullopt, (*shown)->selected, (*shown)->assetLocation);
    }
  }
  PlayablePtr kept;
  for (const auto& file : files) {
    if (sameItemAs(*file, *current)) kept = file;
  }
  for (const auto& cut : cuts) {
    if (sameItemAs(*cut, *current)) kept = cut;
  }
  // Gone or moved to other media: the stage is built anew from the first file.
  if (!kept) return false;
  kept = kept->copyPlayableWith(current->assetLocation);
  if (!kept->sharesPlayback(*current)) return false;
  auto playlist = state().model.playlist();
  std::vector<PlayablePtr> entries;
  for (const auto& entry : playlist.videos()) {
    PlayablePtr fresh;
    for (const auto& file : files) {
      if (sameItemAs(*file, *entry)) fresh = file;
    }
    for (const auto& cut : cuts) {
      if (sameItemAs(*cut, *entry)) fresh = cut;
    }
    if (fresh) entries.push_back(sameItemAs(*fresh, *kept) ? kept : fresh);
  }
  if (entries.empty()) entries = asPlayables(files);
  Playlist reloaded(std::move(entries), kept, playlist.mode());
  auto model = state()
                   .model.copyWith({.project = project})
                   .setMultipleValues(hierarchy, tags, cuts, files, reloaded, teams.home, teams.away)
                   .setCurrentVideo(kept);
  emitModel(emit, model);
  return true;
}

// ---- video files and playback ----

Future<void> MAProjectManagementBloc::playVideoFile(PlayVideoFile event, Emitter emit) {
  auto self = shared_from_this();
  PlayableVideoFilePtr file = event.videoFile;
  if (!file && event.videoFileId) {
    if (const auto* found = state().model.videosFiles().find(*event.videoFileId)) file = *found;
  }
  if (!file) {
    logger_.warning("Unable to find video with id " + (event.videoFileId ? event.videoFileId->toString() : std::string("none")));
    co_return;
  }
  co_await emitPlayVideoFile(emit, file, false, event.startVideoAt, std::nullopt);
}

Future<void> MAProjectManagementBloc::emitPlayVideoFile(Emitter emit, PlayableVideoFilePtr file, bool showVideos,
                                                        std::optional<Duration> startAt,
                                                        std::optional<WorkspaceStage> stageOnFailure) {
  auto self = shared_from_this();
  if (!startAt) startAt = state().model.positionCache().positionOf(file->videoFile.id);
  auto location = co_await loadAssetLocation(file->resourceIdentifier(), emit, file->videoFile.id);
  auto onFailure = [&] {
    return stageOnFailure ? MAProjectManagementState::of(*stageOnFailure, state().model) : state();
  };
  if (!location) {
    emit(unableToLoadVideoState(std::nullopt, onFailure()));
    co_return;
  }
  // Deleted while its media was being located: nothing to play.
  if (!state().model.videosFiles().contains(file->videoFile.id)) co_return;
  if (!location->availableLocally) {
    emit(videoNotLocallyState(file->name(), std::nullopt, onFailure()));
    co_return;
  }
  const auto* current = state().model.videosFiles().find(file->videoFile.id);
  auto located = (*current)->copyWith(std::nullopt, *location);
  auto model = state().model.updatePlayableVideoFile(located);
  auto playlist = Playlist(asPlayables(model.videoFilesList()), located, PlaylistMode::manual);
  emit(MAProjectManagementState::playVideo(model.copyWith({.playlist = playlist, .currentVideo = PlayablePtr(located)}),
                                           showVideos, startAt));
}

void MAProjectManagementBloc::rememberVideoFilePosition(const RememberVideoFilePosition& event) {
  if (state().model.videosFiles().contains(event.videoFileId))
    state().model.positionCache().remember(event.videoFileId, event.position);
}

Future<void> MAProjectManagementBloc::addVideoFiles(AddVideoFiles event, Emitter emit, std::optional<VideoFileDto> added) {
  auto self = shared_from_this();
  bool hadFiles = !state().model.videosFiles().empty();
  std::vector<VideoFileDto> newFiles;
  if (added) {
    newFiles.push_back(*added);
  } else {
    std::vector<VideoToAdd> requests;
    for (const auto& asset : event.assets) {
      if (!asset.coordinateId) continue;
      requests.push_back({*asset.coordinateId, now(), asset.name});
    }
    if (!requests.empty()) newFiles = co_await service_->addVideoFilesToProject(state().model.project().id, requests);
  }
  auto model = state().model.addVideosFiles(playableFiles(newFiles));
  if (hadFiles) {
    emitModel(emit, model);
    co_return;
  }
  // The first files go into the state before their media is located, so that a deletion or a synchronised change
  // arriving meanwhile sees them; the stage then shows no video until the first one plays.
  auto fallback = MAProjectManagementState::of(WorkspaceStage::noVideosSelected, model);
  emit(fallback);
  if (added || newFiles.empty()) co_return;
  const auto* first = state().model.videosFiles().find(newFiles.front().id);
  if (!first) co_return;
  co_await emitPlayVideoFile(emit, *first, true, std::nullopt, WorkspaceStage::noVideosSelected);
}

Future<void> MAProjectManagementBloc::nextOrPrevious(bool next, bool fromCompletion, Emitter emit) {
  auto self = shared_from_this();
  if (next && fromCompletion && state().model.playlist().mode() != PlaylistMode::autoplay) co_return;
  const auto& before = state().model;
  if (next ? !before.playlist().hasNext() : !before.playlist().hasPrevious()) co_return;
  PlayablePtr from = before.playlist().currentVideo();
  PlayablePtr entry = (next ? before.nextVideo() : before.previousVideo()).currentVideo();
  if (!entry) co_return;
  auto location = co_await loadAssetLocation(entry->resourceIdentifier(), emit, entry->videoFileId());
  if (!location) {
    emit(unableToLoadVideoState());
    co_return;
  }
  // Move the model as it is now; when the stage moved elsewhere meanwhile, that move wins.
  const auto& now = state().model;
  if (!now.playlist().currentVideo() || !from || !sameItemAs(*now.playlist().currentVideo(), *from)) co_return;
  auto moved = next ? now.nextVideo() : now.previousVideo();
  if (!moved.currentVideo() || !sameItemAs(*moved.currentVideo(), *entry)) co_return;
  entry = moved.currentVideo();
  if (!location->availableLocally) {
    if (asCut(entry)) {
      emit(videoCutVideoNotLocally(entry->name()));
    } else {
      emit(videoNotLocallyState(entry->name()));
    }
    co_return;
  }
  emit(MAProjectManagementState::playVideo(moved.setCurrentVideo(entry->copyPlayableWith(*location)), false,
                                           resumePositionOf(*entry)));
}

Future<void> MAProjectManagementBloc::deleteVideoFile(PlayableVideoFilePtr file, Emitter emit, bool synchronised) {
  auto self = shared_from_this();
  if (!synchronised) co_await service_->deleteVideoFile(file->videoFile);
  state().model.positionCache().forget(file->videoFile.id);
  const auto current = state();
  const auto& shown = current.model.currentVideo();
  // The stage changes only when it showed the deleted file or one of its cuts.
  bool onStage = shown && shown->videoFileId() == file->videoFile.id;
  auto model = current.model.removeVideoFile(*file);
  auto withNotice = [&](ProjectManagementBlocModel m, bool show) {
    return synchronised && show ? m.setMessage(texts()->playedVideoRemoved(file->name()), SnackBarType::info) : m;
  };
  if (model.videosFiles().empty()) {
    emit(MAProjectManagementState::of(WorkspaceStage::noVideos, withNotice(model.unsetCurrentVideo(), true)));
    co_return;
  }
  if (!onStage) {
    emit(current.copyWith(model));
    co_return;
  }
  if (!model.currentVideo()) {
    emit(MAProjectManagementState::of(WorkspaceStage::noVideosSelected, withNotice(model.unsetCurrentVideo(), true)));
    co_return;
  }
  PlayablePtr entry = model.currentVideo();
  auto location = co_await loadAssetLocation(entry->resourceIdentifier(), emit, entry->videoFileId());
  // What other handlers emitted meanwhile stays: the removal is applied again to the model of now.
  auto now = state();
  model = now.model.removeVideoFile(*file);
  if (!location) {
    emit(MAProjectManagementState::of(
        WorkspaceStage::noVideosSelected,
        model.unsetCurrentVideo().setMessage(texts()->unableToLoadProjectVideo(), SnackBarType::error)));
    co_return;
  }
  if (model.currentVideo() && sameItemAs(*model.currentVideo(), *entry)) model = model.setCurrentVideoAssetLocation(*location);
  model = withNotice(model, true);
  if (now.stage == WorkspaceStage::playVideo && model.currentVideo()) {
    emit(now.copyWithStart(model, resumePositionOf(*model.currentVideo())));
  } else {
    emit(now.copyWith(model));
  }
}

Future<void> MAProjectManagementBloc::editVideoFileName(EditVideoFileName event, Emitter emit) {
  auto self = shared_from_this();
  if (auto refusal = workspaceNameError(event.name, *texts())) {
    emitModel(emit, state().model.setMessage(*refusal, SnackBarType::error));
    co_return;
  }
  std::string name = trim(event.name);
  std::optional<p::VideoFile> row;
  try {
    row = co_await service_->updateVideoFileName(name, event.videoFile->videoFile.id);
  } catch (const std::exception& e) {
    logger_.severe("Unable to update video file name", std::string(e.what()));
  }
  if (!row) co_return;
  emitModel(emit, state().model.updatePlayableVideoFile(event.videoFile->copyWith(event.videoFile->videoFile.copyWith(name))));
}

// ---- cuts ----

Future<std::string> MAProjectManagementBloc::automaticCutName(std::optional<Tsid> playerId, Duration start,
                                                               std::optional<Tsid> teamId, std::optional<Tsid> tagId,
                                                               std::string videoFileName) {
  auto self = shared_from_this();
  std::vector<std::string> parts{videoFileName};
  if (tagId) {
    auto tag = co_await projectTags_->getVideoCutTag(*tagId);
    if (tag) parts.push_back(tag->tag.displayName);
  }
  const auto& model = state().model;
  if (teamId) {
    const auto& side = model.homeTeam() && model.homeTeam()->team.id == *teamId ? model.homeTeam() : model.awayTeam();
    if (side) parts.push_back(side->team.name);
  }
  if (playerId) {
    const MAPlayerDto* player = model.homeTeam() ? model.homeTeam()->players.find(*playerId) : nullptr;
    if (!player && model.awayTeam()) player = model.awayTeam()->players.find(*playerId);
    if (player) parts.push_back(player->name);
  }
  parts.push_back(padded(start.count() / 60'000'000));
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "_" : "") + parts[i];
  std::string base = replaceSpacesWithUnderscores(fileSafeName(joined));
  // The first number no cut holds (nor a cut being made right now).
  std::string name = state().model.firstFreeCutName(base, pendingNames_);
  pendingNames_.insert(name);
  co_return name;
}

Future<void> MAProjectManagementBloc::addVideoCut(AddVideoCut event, Emitter emit, std::optional<VideoCutDto> added) {
  auto self = shared_from_this();
  struct Adding {
    MAProjectManagementBloc& bloc;
    explicit Adding(MAProjectManagementBloc& b) : bloc(b) { ++bloc.addingCuts_; }
    ~Adding() {
      if (--bloc.addingCuts_ > 0) return;
      auto waiting = std::move(bloc.cutsStored_);
      for (auto& w : waiting) w.complete();
    }
  } adding(*this);
  std::vector<VideoCutDto> newCuts;
  TagsByCoordinate newTags;
  std::optional<std::string> firstName;
  if (added) {
    newCuts.push_back(*added);
    newTags = co_await teamAndPlayerTags(newCuts);
  } else {
    // The times belong to the given file, or to the stage's: the file itself or the played cut's file.
    std::optional<VideoFileDto> file;
    const auto& model = state().model;
    if (event.videoFileId) {
      if (const auto* f = model.videosFiles().find(*event.videoFileId)) file = (*f)->videoFile;
    } else if (auto* f = asFile(model.currentVideo())) {
      file = f->videoFile;
    } else if (auto* c = asCut(model.currentVideo())) {
      // The project's entry of the file: the cut's own copy keeps the name the file had when the cut was read.
      const auto* f = model.videosFiles().find(c->videoCut.videoFile.id);
      file = f ? (*f)->videoFile : c->videoCut.videoFile;
    }
    if (!file) {
      logger_.warning("Received " + event.eventName() + " without a video file on the stage");
      co_return;
    }
    std::string name = co_await automaticCutName(event.playerId, event.start, event.teamId, event.videoCutTagId,
                                                 file->overridedFileName);
    auto created = now();
    std::optional<AddedVideoCut> result;
    std::optional<std::string> failure;
    try {
      result = co_await service_->addVideoCut(created, event.end, name, state().model.project().id, event.start, file->id,
                                              event.playerId, event.teamId, event.videoCutTagId);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    pendingNames_.erase(name);
    if (!result) {
      logger_.severe("Unable to create the video cut", failure);
      emitModel(emit, state().model.setMessage(texts()->unableToCreateVideoCut(), SnackBarType::error));
      co_return;
    }
    firstName = name;
    newCuts.push_back(result->videoCut);
    newTags = result->createdTagsByCoordinateId;
    auto opposite = event.teamId ? state().model.getOppositeTeamByTeamId(*event.teamId) : std::nullopt;
    if (event.videoCutTagId && opposite) {
      auto inverse = co_await projectTags_->getInverseVideoCutTag(*event.videoCutTagId);
      if (inverse) {
        std::string inverseName =
            co_await automaticCutName(std::nullopt, event.start, opposite, inverse->id, file->overridedFileName);
        std::optional<AddedVideoCut> second;
        try {
          second = co_await service_->addVideoCut(created, event.end, inverseName, state().model.project().id,
                                                  event.start, file->id, std::nullopt, opposite, inverse->id);
        } catch (const std::exception& e) {
          // The main cut is stored: it shows now, with its notice, rather than only when synchronisation brings it.
          logger_.severe("Unable to create the inverse video cut", std::string(e.what()));
        }
        pendingNames_.erase(inverseName);
        if (second) {
          newCuts.push_back(second->videoCut);
          for (auto& [k, v] : second->createdTagsByCoordinateId) newTags.insert_or_assign(k, v);
        }
      }
    }
  }
  auto model = state().model.addVideoCuts(playableCuts(newCuts),
                                          newTags.empty() ? std::nullopt : std::optional<TagsByCoordinate>(newTags));
  if (!added) {
    model = model.setCreatedCut(newCuts.front());
    if (!event.videoCutTagId) model = model.setMessage(texts()->addedToCutsLibrary(*firstName), SnackBarType::success);
  }
  emitModel(emit, model);
}

Future<void> MAProjectManagementBloc::deleteVideoCut(PlayableVideoCutPtr cut, Emitter emit, bool synchronised) {
  auto self = shared_from_this();
  if (!synchronised) co_await service_->deleteVideoCut(cut->videoCut.id);
  const auto current = state();
  bool wasPlaying = current.model.currentVideo() && sameItemAs(*current.model.currentVideo(), *cut);
  auto model = current.model.removeVideoCut(*cut);
  auto withNotice = [&](ProjectManagementBlocModel m) {
    return synchronised && wasPlaying ? m.setMessage(texts()->playedCutRemoved(cut->name()), SnackBarType::info) : m;
  };
  if (current.isVideoPlaying() && !model.currentVideo()) {
    auto stage = model.videosFiles().empty() ? WorkspaceStage::noVideos : WorkspaceStage::noVideosSelected;
    emit(MAProjectManagementState::of(stage, withNotice(model)));
    co_return;
  }
  if (!wasPlaying || !model.currentVideo()) {
    emit(current.copyWith(withNotice(model)));
    co_return;
  }
  PlayablePtr entry = model.currentVideo();
  auto location = co_await loadAssetLocation(entry->resourceIdentifier(), emit, entry->videoFileId());
  // Derived again from the state after the wait: what other handlers emitted meanwhile is kept.
  auto now = state();
  model = now.model.removeVideoCut(*cut);
  if (!location) {
    emit(unableToLoadVideoState(withNotice(model), now));
    co_return;
  }
  if (model.currentVideo() && sameItemAs(*model.currentVideo(), *entry)) model = model.setCurrentVideoAssetLocation(*location);
  emit(now.copyWith(withNotice(model)));
}

Future<void> MAProjectManagementBloc::editVideoCutName(EditVideoCutName event, Emitter emit) {
  auto self = shared_from_this();
  if (auto refusal = workspaceNameError(event.name, *texts())) {
    emitModel(emit, state().model.setMessage(*refusal, SnackBarType::error));
    co_return;
  }
  const auto& cut = event.videoCut->videoCut;
  auto row = co_await service_->updateVideoCutName(trim(event.name), cut.id);
  emitModel(emit, state().model.updateVideoCut(
                      VideoCutDto::fromVideoCut(cut.playerTagReference, cut.teamTagReference, cut.videoFile, row)));
}

Future<void> MAProjectManagementBloc::toggleVideoCutFavorite(ToggleVideoCutFavorite event, Emitter emit) {
  auto self = shared_from_this();
  const auto& cut = event.videoCut->videoCut;
  auto row = co_await service_->updateVideoCutFavorite(!cut.favorite, cut.id);
  emitModel(emit, state().model.updateVideoCut(
                      VideoCutDto::fromVideoCut(cut.playerTagReference, cut.teamTagReference, cut.videoFile, row)));
}

Future<void> MAProjectManagementBloc::updateSelectedVideoCutState(UpdateSelectedVideoCutState event, Emitter emit) {
  auto self = shared_from_this();
  auto cut = event.videoCut;
  auto saved = co_await service_->presentationVideoCutByVideoCutId(cut->videoCut.id);
  bool inPresentation = saved.has_value();
  auto model = cut->selected || inPresentation ? state().model.removeVideoCutToPresentationDraft(*cut)
                                               : state().model.addVideoCutToPresentationDraft(cut);
  model = model.updatePlayableVideoCut(cut->copyWith(std::nullopt, event.selected));
  if (inPresentation && !cut->selected) model = model.setMessage(texts()->cutAlreadyInPresentation(), SnackBarType::info);
  emitModel(emit, model);
}

Future<void> MAProjectManagementBloc::associateVideoCutToVideoCutTag(AssociateVideoCutToVideoCutTag event, Emitter emit) {
  auto self = shared_from_this();
  auto cut = co_await service_->updateVideoCutVideoCutTag(event.videoCutId, event.videoCutTagId);
  emitModel(emit, state().model.updateVideoCut(cut));
}

Future<void> MAProjectManagementBloc::startEditingVideoCut(StartEditingVideoCut event, Emitter emit) {
  auto self = shared_from_this();
  auto cut = event.videoCut;
  auto location = co_await loadAssetLocation(cut->resourceIdentifier(), emit, cut->videoFileId());
  if (!location) {
    emit(unableToLoadVideoState());
    co_return;
  }
  if (!location->availableLocally) {
    emit(videoNotLocallyState(cut->name()));
    co_return;
  }
  auto located = cut->copyWith(std::nullopt, std::nullopt, *location);
  emit(MAProjectManagementState::withCut(WorkspaceStage::editingVideoCut, state().model.setCurrentVideo(located), located));
}

Future<void> MAProjectManagementBloc::updateVideoCutTimeReferences(EditVideoCutTimeReferences event, Emitter emit) {
  auto self = shared_from_this();
  std::optional<Tsid> cutId = event.videoCutId;
  if (!cutId && state().stage == WorkspaceStage::editingVideoCut && state().videoCut) cutId = state().videoCut->videoCut.id;
  if (!cutId) {
    logger_.warning("Received an event and the current state is not EditingVideoCut is " + state().typeName());
    co_return;
  }
  auto row = co_await service_->updateVideoCutTime(event.end, event.start, *cutId);
  auto now = state();
  bool editing = now.stage == WorkspaceStage::editingVideoCut && now.videoCut && now.videoCut->videoCut.id == *cutId;
  PlayableVideoCutPtr base = editing ? now.videoCut : nullptr;
  if (!base) {
    if (const auto* found = now.model.videoCuts().find(*cutId)) base = *found;
  }
  if (!base) co_return;
  auto edited = base->copyWith(base->videoCut.copyWith(std::nullopt, row.endDuration, std::nullopt, row.startDuration));
  auto model = now.model.updatePlayableVideoCut(edited);
  if (editing) {
    emit(MAProjectManagementState::withCut(WorkspaceStage::editingVideoCut, model, edited));
  } else {
    emit(now.copyWith(model));
  }
}

void MAProjectManagementBloc::takeVideoCutTimes(const VideoCutTimesUpdated& event, Emitter& emit) {
  const auto* found = state().model.videoCuts().find(event.videoCut.id);
  if (!found) return;
  auto cut = (*found)->copyWith((*found)->videoCut.copyWith(std::nullopt, event.videoCut.end, std::nullopt, event.videoCut.start));
  emitModel(emit, state().model.updatePlayableVideoCut(cut));
}

Future<void> MAProjectManagementBloc::annotateVideoCut(AnnotateVideoCut event, Emitter emit) {
  auto self = shared_from_this();
  PlayableVideoCutPtr cut;
  if (event.videoCutId) {
    if (const auto* found = state().model.videoCuts().find(*event.videoCutId)) cut = *found;
    if (!cut) co_return;
  } else if (event.videoCut) {
    cut = event.videoCut;
  } else if (auto* current = asCut(state().model.currentVideo())) {
    cut = current->copyWith(std::nullopt);
  } else {
    emitModel(emit, state().model.setMessage(texts()->onlyCutsCanBeAnnotated(), SnackBarType::info));
    co_return;
  }
  auto location = co_await loadAssetLocation(cut->resourceIdentifier(), emit, cut->videoFileId());
  if (!location) {
    emit(unableToLoadVideoState());
    co_return;
  }
  if (!location->availableLocally) {
    emit(videoCutVideoNotLocally(cut->name()));
    co_return;
  }
  const auto* entry = state().model.videoCuts().find(cut->videoCut.id);
  PlayablePtr shown = entry ? PlayablePtr(*entry) : PlayablePtr(cut);
  emit(MAProjectManagementState::withCut(WorkspaceStage::annotatingVideoCut, state().model.setCurrentVideo(shown),
                                         cut->copyWith(std::nullopt, std::nullopt, *location)));
}

Future<void> MAProjectManagementBloc::sendVideoToCutLibrary(SendVideoToCutLibrary event, Emitter emit) {
  auto self = shared_from_this();
  const auto* file = asFile(event.videoFile);
  if (!file) co_return;
  std::string base = replaceSpacesWithUnderscores(fileSafeName(file->name() + texts()->importedSuffix()));
  std::string name = state().model.firstFreeCutName(base, pendingNames_);
  pendingNames_.insert(name);
  std::optional<AddedVideoCut> added;
  std::exception_ptr failure;
  try {
    added = co_await service_->addVideoCut(now(), file->duration(), name,
                                           state().model.project().id, Duration(0), file->videoFile.id);
  } catch (...) {
    failure = std::current_exception();
  }
  pendingNames_.erase(name);
  if (failure) std::rethrow_exception(failure);
  auto model = state().model.addVideoCut(PlayableVideoCut::make(added->videoCut),
                                         added->createdTagsByCoordinateId.empty()
                                             ? std::nullopt
                                             : std::optional<TagsByCoordinate>(added->createdTagsByCoordinateId));
  emitModel(emit, model.setMessage(texts()->addedToCutsLibrary(name), SnackBarType::success));
}

Future<void> MAProjectManagementBloc::playVideoCut(PlayVideoCut event, Emitter emit) {
  auto self = shared_from_this();
  PlayableVideoCutPtr cut = event.videoCut;
  if (!cut && event.videoCutId) {
    if (const auto* found = state().model.videoCuts().find(*event.videoCutId)) cut = *found;
  }
  if (!cut) {
    logger_.warning("Unable to find video cut with id " + (event.videoCutId ? event.videoCutId->toString() : std::string("none")));
    co_return;
  }
  auto location = co_await loadAssetLocation(cut->resourceIdentifier(), emit, cut->videoFileId());
  if (!location) {
    emit(unableToLoadVideoState());
    co_return;
  }
  if (!location->availableLocally) {
    emit(videoCutVideoNotLocally(cut->name()));
    co_return;
  }
  // Deleted while its media was being located.
  const auto* stored = state().model.videoCuts().find(cut->videoCut.id);
  if (!stored) co_return;
  auto located = (*stored)->copyWith(std::nullopt, std::nullopt, *location);
  auto model = state().model.updatePlayableVideoCut(located);
  std::vector<PlayableVideoCutPtr> group;
  if (event.section) group = model.cutsLibraryManager().videoCutsForSection(*event.section, located->videoCut.id);
  if (group.empty()) group = model.videoCutsFilteredByTag(located->videoCut.videoCutTagId);
  auto playlist = Playlist(asPlayables(group), located, PlaylistMode::manual);
  emit(MAProjectManagementState::playVideo(model.copyWith({.playlist = playlist, .currentVideo = PlayablePtr(located)}),
                                           false, std::nullopt));
}

Future<void> MAProjectManagementBloc::playSequence(PlayCutsSequentially event, std::string eventName,
                                                   std::function<bool(const PlayableVideoCut&)> predicate, Emitter emit) {
  auto self = shared_from_this();
  const auto& model = state().model;
  std::vector<PlayableVideoCutPtr> candidates;
  if (event.section) {
    if (event.videoCutId) candidates = model.cutsLibraryManager().videoCutsForSection(*event.section, *event.videoCutId);
  } else if (event.wholeLibrary) {
    candidates = model.cutsLibraryManager().orderedVideoCuts();
  } else if (!event.videoCutTag) {
    for (const auto& c : model.videoCutsByNodeOrder()) {
      if (!c->videoCut.videoCutTagId) candidates.push_back(c);
    }
  } else {
    if (!model.hierarchy()) {
      logger_.warning(eventName + " tagged video cut: At this point the project hierarchy should be setted.");
      co_return;
    }
    candidates = model.videoCutsFilteredByTag(event.videoCutTag->id);
  }
  std::vector<PlayableVideoCutPtr> cuts;
  for (const auto& c : candidates) {
    if (predicate(*c)) cuts.push_back(c);
  }
  if (cuts.empty()) co_return;
  auto first = cuts.front();
  auto location = co_await loadAssetLocation(first->resourceIdentifier(), emit, first->videoFileId());
  if (!location) {
    emit(unableToLoadVideoState());
    co_return;
  }
  auto playlist = Playlist::init(asPlayables(cuts), PlaylistMode::autoplay);
  auto next = state().model.copyWith({.playlist = playlist, .currentVideo = first->copyPlayableWith(*location)})
                  .startNewPlaybackRequest();
  emit(MAProjectManagementState::playVideo(next, false, std::nullopt));
}

// ---- synchronisation, teams, tags ----

Future<void> MAProjectManagementBloc::reloadCutsTagsHierarchyAndTeams(Emitter emit) {
  auto self = shared_from_this();
  Tsid projectId = state().model.project().id;
  auto cuts = co_await service_->getProjectVideoCuts(projectId);
  auto tags = co_await teamAndPlayerTags(cuts);
  auto hierarchy = co_await service_->getProjectHierarchy(projectId);
  auto teams = co_await loadTeams(state().model.project().teamsPlacement);
  emitModel(emit, state().model.setMultipleValues(hierarchy, tags, playableCuts(cuts), std::nullopt, std::nullopt,
                                                  teams.home, teams.away));
}

Future<void> MAProjectManagementBloc::updateProjectTeams(Emitter emit) {
  auto self = shared_from_this();
  auto teams = co_await loadTeams(state().model.project().teamsPlacement);
  emitModel(emit, state().model.copyWith({.homeTeam = teams.home, .awayTeam = teams.away}));
}

Future<void> MAProjectManagementBloc::toggleTeamsPlacement(Emitter emit) {
  auto self = shared_from_this();
  auto placement = state().model.project().teamsPlacement == p::TeamsPlacement::homeAway ? p::TeamsPlacement::awayHome
                                                                                        : p::TeamsPlacement::homeAway;
  std::optional<p::MAProject> row;
  try {
    row = co_await service_->updateMAProjectTeamsPlacement(state().model.project().id, placement);
  } catch (const std::exception& e) {
    logger_.warning("Failed to update teams placement", std::string(e.what()));
  }
  if (!row) {
    emitModel(emit, state().model.setMessage("Failed to update teams placement", SnackBarType::error));
    co_return;
  }
  emitModel(emit, state().model.copyWith({.project = MAProjectDto::fromMAProject(*row)}).updateTeamsPlacement(placement));
}

Future<void> MAProjectManagementBloc::setProjectHierarchy(SetProjectHierarchy event, Emitter emit) {
  auto self = shared_from_this();
  std::optional<MATagsHierarchyDto> hierarchy;
  std::optional<std::string> refusal;
  try {
    hierarchy = co_await service_->setProjectHierarchyFromTemplateHierarchy(state().model.project().id, event.hierarchyId);
  } catch (const MatchAnalysisException& e) {
    logger_.info(std::string("Caught MatchAnalysisException: ") + typeid(e).name() + " - " + e.message);
    refusal = e.message;
  } catch (const std::exception& e) {
    // The failure's own text goes to the log only; the user sees a plain message.
    logger_.severe(std::string("Caught generic exception: ") + typeid(e).name(), std::string(e.what()));
    refusal = texts()->unexpectedError();
  }
  if (refusal) {
    emitModel(emit, state().model.setMessage(*refusal, SnackBarType::error));
    co_return;
  }
  emitModel(emit, state().model.setHierarchy(hierarchy).setMessage(texts()->projectTagListUpdated(), SnackBarType::success));
}

void MAProjectManagementBloc::holdWholeReloads(bool recording) {
  if (recording_ == recording) return;
  recording_ = recording;
  if (recording || !reloadHeld_) return;
  reloadHeld_ = false;
  UpdateSyncEvent due;
  due.afterRecording = true;
  send(std::move(due));
}

Future<void> MAProjectManagementBloc::updateSyncEvent(UpdateSyncEvent event, Emitter emit) {
  auto self = shared_from_this();
  if (!event.tableUpdateEventData) {
    if (recording_) {
      logger_.info("A reload of the whole workspace waits for the recording to end");
      reloadHeld_ = true;
      co_return;
    }
    if (event.afterRecording) {
      // The cut the recording made is stored first, so the reload reads it back.
      if (addingCuts_ > 0) {
        platform::async::Completer<void> stored;
        cutsStored_.push_back(stored);
        co_await stored.future();
      }
    }
    LoadFirstVideo forced;
    forced.isForceUpdate = true;
    co_await loadFirstVideo(forced, emit);
    if (event.afterRecording && !isClosed()) {
      emitModel(emit, withMessage(state().model, texts()->workspaceReloadedAfterRecording(), SnackBarType::info));
    }
    co_return;
  }
  const auto& data = *event.tableUpdateEventData;
  using E = p::SchemaEntity;
  switch (data.schemaEntity) {
    case E::teamConfigurations:
    case E::maTeams:
    case E::maPlayers:
    case E::fieldPlayers:
    case E::markings:
    case E::projectFields:
    case E::teamsDataViewData:
    case E::artifactReferences:
      send(ProjectTeamsSyncUpdate{});
      co_return;
    case E::maProjects: {
      auto project = co_await service_->getProject(state().model.project().id);
      if (!project) {
        emit(MAProjectManagementState::of(WorkspaceStage::notFound, state().model));
        co_return;
      }
      emitModel(emit, state().model.copyWith({.project = *project}).updateTeamsPlacement(project->teamsPlacement));
      co_return;
    }
    case E::maVideoFiles:
      co_await processVideoFilesSync(data.action, emit);
      co_return;
    case E::maProjectVideoCutTags:
    case E::maProjectMaTagsHierarchies:
    case E::maProjectVideoCutTagHierarchies: {
      auto hierarchy = co_await service_->getProjectHierarchy(state().model.project().id);
      emitModel(emit, state().model.setHierarchy(hierarchy));
      co_return;
    }
    case E::maVideoCuts:
      co_await processVideoCutsSync(data.action, emit);
      co_return;
    default:
      logger_.warning("Received an event and the current state is not is " + state().typeName());
  }
}

namespace {

// The rows a table notice is about: every stored row the model lacks (insert), every shown entry that is no longer
// stored (delete), or every stored row that differs from the shown one (update). Rows stored together elsewhere
// come as as many notices, handled side by side over one model, and a shown entry can lag behind its row for
// reasons of its own (a cut still holds its file's old name after the file was renamed): taking only the first
// such row would leave the others out until a reload.
template <class Row, class Shown>
struct ChangedRows {
  std::vector<Shown> removed;
  std::vector<Row> changed;
  std::vector<Row> added;
};

template <class Row, class Shown, class RowOf, template <class, class> class Map>
ChangedRows<Row, Shown> changedRows(p::TableUpdateAction action, const Map<Tsid, Shown>& shown,
                                    const std::vector<Row>& stored, RowOf rowOf) {
  ChangedRows<Row, Shown> out;
  if (action == p::TableUpdateAction::insert) {
    for (const auto& row : stored) {
      if (!shown.contains(row.id)) out.added.push_back(row);
    }
    return out;
  }
  std::unordered_map<Tsid, const Row*> byId;
  for (const auto& row : stored) byId.emplace(row.id, &row);
  for (const auto& [id, value] : shown) {
    auto it = byId.find(id);
    if (action == p::TableUpdateAction::delete_ && it == byId.end()) out.removed.push_back(value);
    if (action == p::TableUpdateAction::update && it != byId.end() && !(*it->second == rowOf(value))) {
      out.changed.push_back(*it->second);
    }
  }
  return out;
}

}  // namespace

Future<void> MAProjectManagementBloc::processVideoCutsSync(p::TableUpdateAction action, Emitter emit) {
  auto self = shared_from_this();
  auto stored = co_await service_->getProjectVideoCuts(state().model.project().id);
  auto change = changedRows(action, state().model.videoCuts(), stored,
                            [](const PlayableVideoCutPtr& cut) -> const VideoCutDto& { return cut->videoCut; });
  for (const auto& removed : change.removed) co_await deleteVideoCut(removed, emit, true);
  if (!change.changed.empty()) {
    auto next = state().model;
    for (const auto& row : change.changed) next = next.updateVideoCut(row);
    emitModel(emit, next);
  }
  for (const auto& added : change.added) {
    if (state().model.videoCuts().contains(added.id)) continue;
    co_await addVideoCut(AddVideoCut{}, emit, added);
  }
}

Future<void> MAProjectManagementBloc::processVideoFilesSync(p::TableUpdateAction action, Emitter emit) {
  auto self = shared_from_this();
  auto stored = co_await service_->getProjectVideoFiles(state().model.project().id);
  auto change = changedRows(action, state().model.videosFiles(), stored,
                            [](const PlayableVideoFilePtr& file) -> const VideoFileDto& { return file->videoFile; });
  for (const auto& removed : change.removed) co_await deleteVideoFile(removed, emit, true);
  if (!change.changed.empty()) {
    auto next = state().model;
    for (const auto& row : change.changed) next = next.updateVideoFile(row);
    emitModel(emit, next);
  }
  for (const auto& added : change.added) {
    if (state().model.videosFiles().contains(added.id)) continue;
    co_await addVideoFiles(AddVideoFiles{}, emit, added);
  }
  if (!change.removed.empty() || !change.changed.empty() || !change.added.empty()) co_return;
  logger_.warning("No video files were found to be updated. Action: " +
                  std::string(action == p::TableUpdateAction::insert   ? "insert"
                              : action == p::TableUpdateAction::update ? "update"
                                                                       : "delete"));
  logger_.warning("Expected to find a changed video file, but none was found.");
}

void MAProjectManagementBloc::startPresentation(const StartPresentation& event, Emitter& emit) {
  std::optional<std::vector<PlayableVideoCutPtr>> cuts;
  if (event.fromDraft) cuts = state().model.selectedToPresentationDraft().values();
  auto model = state().model.unsetCurrentVideo().deselectAllVideoCuts().clearSelectedToPresentationDraft();
  auto next = MAProjectManagementState::of(WorkspaceStage::presentation, model);
  next.videoCuts = std::move(cuts);
  emit(next);
}

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

Future<std::optional<MAProjectData>> loadMAProjectData(std::shared_ptr<MatchAnalysisServicePrivate> service, Tsid projectId) {
  // Both reads start at once.
  auto project = service->getProject(projectId);
  auto coordinate = service->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  auto p = co_await project;
  auto c = co_await coordinate;
  if (!p || !c) co_return std::nullopt;
  co_await service->requireProjectView(projectId, c->id);
  const bool mayEdit = co_await service->mayEditProject(projectId, c->id);
  co_return MAProjectData{*p, c->id, mayEdit};
}

std::shared_ptr<MAProjectManagementBloc> createMAProjectManagementBloc(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                                       MAProjectData data) {
  auto tags = service->projectTags();
  auto bloc = std::make_shared<MAProjectManagementBloc>(std::move(service), std::move(tags), data.project, data.coordinateId);
  bloc->setReadOnly(!data.mayEdit);
  bloc->send(LoadFirstVideo{});
  return bloc;
}

}  // namespace veltra::match_analysis
