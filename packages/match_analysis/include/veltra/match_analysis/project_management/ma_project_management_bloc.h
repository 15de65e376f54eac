#pragma once
// The state container of an open project: it performs the workspace's stored changes through the match-analysis
// service, keeps the workspace model current and emits a new state after each change. Handlers run concurrently
// and take the current model again after every wait, so a change another handler emitted meanwhile stays.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/project_management/workspace_model.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis {

enum class WorkspaceStage {
  initial,             // MAProjectManagementInitial
  noVideos,            // ProjectWithNoVideos
  noVideosSelected,    // ProjectWithNoVideosSelected
  notFound,            // ProjectNotFound
  presentation,        // Presentation
  playVideo,           // PlayVideo
  editingVideoCut,     // EditingVideoCut
  annotatingVideoCut,  // AnnotatingVideoCut
};

struct MAProjectManagementState {
  WorkspaceStage stage = WorkspaceStage::initial;
  ProjectManagementBlocModel model;
  // PlayVideo
  bool showVideosOnFirstPlayback = false;
  std::optional<Duration> startVideoAtPosition{};
  // EditingVideoCut, AnnotatingVideoCut: the cut with its media location
  PlayableVideoCutPtr videoCut{};
  // Presentation: the draft it started with, or none
  std::optional<std::vector<PlayableVideoCutPtr>> videoCuts{};

  static MAProjectManagementState of(WorkspaceStage stage, ProjectManagementBlocModel model) {
    return MAProjectManagementState{stage, std::move(model)};
  }
  static MAProjectManagementState playVideo(ProjectManagementBlocModel model, bool showVideos,
                                            std::optional<Duration> start) {
    MAProjectManagementState s{WorkspaceStage::playVideo, std::move(model)};
    s.showVideosOnFirstPlayback = showVideos;
    s.startVideoAtPosition = start;
    return s;
  }
  static MAProjectManagementState withCut(WorkspaceStage stage, ProjectManagementBlocModel model, PlayableVideoCutPtr cut) {
    MAProjectManagementState s{stage, std::move(model)};
    s.videoCut = std::move(cut);
    return s;
  }

  // The same stage with a new model; a playing state forgets its first-playback flag.
  MAProjectManagementState copyWith(ProjectManagementBlocModel m) const {
    MAProjectManagementState s = *this;
    s.model = std::move(m);
    if (stage == WorkspaceStage::playVideo) s.showVideosOnFirstPlayback = false;
    return s;
  }
  MAProjectManagementState copyWithStart(ProjectManagementBlocModel m, std::optional<Duration> start) const {
    MAProjectManagementState s = copyWith(std::move(m));
    s.startVideoAtPosition = start;
    return s;
  }
  // PlayVideo, EditingVideoCut or AnnotatingVideoCut.
  bool isVideoPlaying() const {
    return stage == WorkspaceStage::playVideo || stage == WorkspaceStage::editingVideoCut ||
           stage == WorkspaceStage::annotatingVideoCut;
  }
  std::string typeName() const;
  friend bool operator==(const MAProjectManagementState& a, const MAProjectManagementState& b);
};

// ---- events ----

struct MAProjectManagementEvent {
  virtual ~MAProjectManagementEvent() = default;
  virtual std::string eventName() const = 0;
};
#define VELTRA_WORKSPACE_EVENT(Name, ...)                   \
  struct Name : MAProjectManagementEvent {                  \
    __VA_ARGS__                                             \
    std::string eventName() const override { return #Name; }     \
  };
VELTRA_WORKSPACE_EVENT(LoadFirstVideo, bool isForceUpdate = false;)
VELTRA_WORKSPACE_EVENT(PlayVideoFile, PlayableVideoFilePtr videoFile; std::optional<Tsid> videoFileId;
                       std::optional<Duration> startVideoAt;)
VELTRA_WORKSPACE_EVENT(RememberVideoFilePosition, Tsid videoFileId; Duration position{0};)
VELTRA_WORKSPACE_EVENT(AddVideoFiles, std::vector<AssetDto> assets;)
VELTRA_WORKSPACE_EVENT(NextVideo, bool fromPlaybackCompletion = false;)
VELTRA_WORKSPACE_EVENT(PreviousVideo, )
VELTRA_WORKSPACE_EVENT(DeleteVideoFile, PlayableVideoFilePtr videoFile;)
VELTRA_WORKSPACE_EVENT(SendVideoToCutLibrary, PlayablePtr videoFile;)
VELTRA_WORKSPACE_EVENT(DeleteVideoCut, PlayableVideoCutPtr videoCut;)
VELTRA_WORKSPACE_EVENT(EditVideoFileName, std::string name; PlayableVideoFilePtr videoFile;)
VELTRA_WORKSPACE_EVENT(EditVideoCutName, std::string name; PlayableVideoCutPtr videoCut;)
VELTRA_WORKSPACE_EVENT(ToggleVideoCutFavorite, PlayableVideoCutPtr videoCut;)
VELTRA_WORKSPACE_EVENT(AddVideoCut, std::optional<Tsid> videoCutTagId; Duration start{0}; Duration end{0};
                       std::optional<Tsid> teamId; std::optional<Tsid> playerId;
                       // The video file the times belong to (a cut's file while a cut plays); none: the stage's.
                       std::optional<Tsid> videoFileId;)
VELTRA_WORKSPACE_EVENT(UpdateSelectedVideoCutState, PlayableVideoCutPtr videoCut; bool selected = false;)
VELTRA_WORKSPACE_EVENT(PlayVideoCut, PlayableVideoCutPtr videoCut; std::optional<Tsid> videoCutId;
                       std::optional<CutsLibrarySection> section;)
VELTRA_WORKSPACE_EVENT(SetProjectHierarchy, Tsid hierarchyId;)
VELTRA_WORKSPACE_EVENT(AssociateVideoCutToVideoCutTag, std::optional<Tsid> videoCutTagId; Tsid videoCutId;)
VELTRA_WORKSPACE_EVENT(UpdateProjectHierarchy, )
VELTRA_WORKSPACE_EVENT(UpdateProjectTeams, )
VELTRA_WORKSPACE_EVENT(UpdateProjectTags, )
VELTRA_WORKSPACE_EVENT(ToggleTeamsPlacement, )
VELTRA_WORKSPACE_EVENT(AnnotateVideoCut, PlayableVideoCutPtr videoCut; std::optional<Tsid> videoCutId;)
VELTRA_WORKSPACE_EVENT(StartEditingVideoCut, PlayableVideoCutPtr videoCut;)
// The cut's id is the one being edited; it is applied in any state, so a last change sent on leaving is kept.
VELTRA_WORKSPACE_EVENT(EditVideoCutTimeReferences, Duration start{0}; Duration end{0}; std::optional<Tsid> videoCutId;)
VELTRA_WORKSPACE_EVENT(VideoCutTimesUpdated, VideoCutDto videoCut;)
// `afterRecording`: a reload of the whole workspace held back while a recording ran, now due.
VELTRA_WORKSPACE_EVENT(UpdateSyncEvent, std::optional<persistence::TableUpdateEventData> tableUpdateEventData;
                       bool afterRecording = false;)
VELTRA_WORKSPACE_EVENT(ProjectTeamsSyncUpdate, )
VELTRA_WORKSPACE_EVENT(StartPresentation, bool fromDraft = false;)
#undef VELTRA_WORKSPACE_EVENT

// The sequence events: the group of a cuts-library node (none: the untagged group), or the whole library.
struct PlayCutsSequentially : MAProjectManagementEvent {
  std::optional<VideoCutTagDto> videoCutTag;
  bool wholeLibrary = false;
  std::optional<CutsLibrarySection> section;
  std::optional<Tsid> videoCutId;
  std::string eventName() const override { return "PlayCutsSequentially"; }
};
struct PlaySelectedVideoCuts : PlayCutsSequentially {
  std::string eventName() const override { return "PlaySelectedVideoCuts"; }
};
struct PlayFavoriteVideoCuts : PlayCutsSequentially {
  std::string eventName() const override { return "PlayFavoriteVideoCuts"; }
};
struct PlayAllVideoCuts : PlayCutsSequentially {
  std::string eventName() const override { return "PlayAllVideoCuts"; }
};

// Names of cuts and files: refused when empty after trimming, longer than 255 characters, holding one of
// \ / : * ? " < > or ending with a dot. The text of the refusal, or none.
std::optional<std::string> workspaceNameError(const std::string& name, const MatchAnalysisLocalizations& texts);
// A name safe to stand in a file name: those characters become "_", a final dot goes.
std::string fileSafeName(const std::string& name);

class MAProjectManagementBloc final
    : public platform::bloc::Bloc<MAProjectManagementEvent, MAProjectManagementState>,
      public std::enable_shared_from_this<MAProjectManagementBloc> {
 public:
  using Emitter = platform::bloc::Emitter<MAProjectManagementState>;
  // Where the media of an asset is on this device; reports download progress (0..1). The service's by default.
  using LocateMedia = std::function<Future<std::optional<AssetLocation>>(Tsid assetCoordinateId,
                                                                        std::function<void(double)> onProgress)>;

  MAProjectManagementBloc(std::shared_ptr<MatchAnalysisServicePrivate> service,
                          std::shared_ptr<ProjectTagsService> projectTags, MAProjectDto project,
                          Tsid projectCoordinateId, LocateMedia locate = {});
  ~MAProjectManagementBloc() override;

  std::shared_ptr<const MatchAnalysisLocalizations> texts() const { return service_->texts(); }
  const std::shared_ptr<MatchAnalysisServicePrivate>& service() const { return service_; }

  // A project the signed-in user may view but not change: the views offer no edit, and the events that would
  // change it are refused with why.
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool readOnly() const { return readOnly_; }

  // While a recording runs, a reload of the whole workspace (a synchronisation that replaced the data, as going
  // offline or online does) waits: it would replace the stage, and the recording with it. It runs once the
  // recording has ended, and the user is told why the workspace was shown again.
  void holdWholeReloads(bool recording);
  bool wholeReloadHeld() const { return reloadHeld_; }

  // Events that arrive after close are dropped (views may send them after an await).
  void send(std::shared_ptr<const MAProjectManagementEvent> event) {
    if (!isClosed()) add(std::move(event));
  }
  template <class E>
  void send(E event) {
    send(eventPointer<MAProjectManagementEvent>(std::move(event)));
  }

 private:
  struct Teams {
    OptionalTeam home;
    OptionalTeam away;
  };

  // Handlers.
  Future<void> loadFirstVideo(LoadFirstVideo event, Emitter emit);
  // A forced reload's rows taken in while the stage keeps its video; false when that video is gone.
  bool keepStageThroughReload(const MAProjectDto& project, std::vector<PlayableVideoFilePtr> files,
                              std::vector<PlayableVideoCutPtr> cuts, const std::optional<MATagsHierarchyDto>& hierarchy,
                              const TagsByCoordinate& tags, const Teams& teams, Emitter& emit);
  Future<void> playVideoFile(PlayVideoFile event, Emitter emit);
  void rememberVideoFilePosition(const RememberVideoFilePosition& event);
  Future<void> addVideoFiles(AddVideoFiles event, Emitter emit, std::optional<VideoFileDto> added);
  Future<void> nextOrPrevious(bool next, bool fromCompletion, Emitter emit);
  Future<void> deleteVideoFile(PlayableVideoFilePtr file, Emitter emit, bool synchronised);
  Future<void> sendVideoToCutLibrary(SendVideoToCutLibrary event, Emitter emit);
  Future<void> deleteVideoCut(PlayableVideoCutPtr cut, Emitter emit, bool synchronised);
  Future<void> editVideoFileName(EditVideoFileName event, Emitter emit);
  Future<void> editVideoCutName(EditVideoCutName event, Emitter emit);
  Future<void> toggleVideoCutFavorite(ToggleVideoCutFavorite event, Emitter emit);
  Future<void> addVideoCut(AddVideoCut event, Emitter emit, std::optional<VideoCutDto> added);
  Future<void> playSequence(PlayCutsSequentially event, std::string eventName, std::function<bool(const PlayableVideoCut&)> predicate,
                            Emitter emit);
  Future<void> updateSelectedVideoCutState(UpdateSelectedVideoCutState event, Emitter emit);
  Future<void> playVideoCut(PlayVideoCut event, Emitter emit);
  Future<void> setProjectHierarchy(SetProjectHierarchy event, Emitter emit);
  Future<void> associateVideoCutToVideoCutTag(AssociateVideoCutToVideoCutTag event, Emitter emit);
  Future<void> reloadCutsTagsHierarchyAndTeams(Emitter emit);
  Future<void> updateProjectTeams(Emitter emit);
  Future<void> toggleTeamsPlacement(Emitter emit);
  Future<void> annotateVideoCut(AnnotateVideoCut event, Emitter emit);
  Future<void> startEditingVideoCut(StartEditingVideoCut event, Emitter emit);
  Future<void> updateVideoCutTimeReferences(EditVideoCutTimeReferences event, Emitter emit);
  void takeVideoCutTimes(const VideoCutTimesUpdated& event, Emitter& emit);
  Future<void> updateSyncEvent(UpdateSyncEvent event, Emitter emit);
  void startPresentation(const StartPresentation& event, Emitter& emit);

  // Shared steps.
  // True, after telling the user, when the project is read-only: the change named `what` is not made.
  bool refuseChange(const char* what, Emitter& emit);
  Future<std::optional<AssetLocation>> loadAssetLocation(Tsid assetCoordinateId, Emitter emit, Tsid videoFileId);
  MAProjectManagementState unableToLoadVideoState(std::optional<ProjectManagementBlocModel> model = std::nullopt,
                                                  std::optional<MAProjectManagementState> state = std::nullopt) const;
  MAProjectManagementState videoNotLocallyState(const std::string& name,
                                                std::optional<ProjectManagementBlocModel> model = std::nullopt,
                                                std::optional<MAProjectManagementState> state = std::nullopt) const;
  MAProjectManagementState videoCutVideoNotLocally(const std::string& name) const;
  std::optional<Duration> resumePositionOf(const Playable& playable) const;
  Future<TagsByCoordinate> teamAndPlayerTags(std::vector<VideoCutDto> cuts);
  Future<Teams> loadTeams(persistence::TeamsPlacement placement);
  Future<void> emitPlayVideoFile(Emitter emit, PlayableVideoFilePtr file, bool showVideos,
                                 std::optional<Duration> startAt, std::optional<WorkspaceStage> stageOnFailure);
  Future<std::string> automaticCutName(std::optional<Tsid> playerId, Duration start, std::optional<Tsid> teamId,
                                       std::optional<Tsid> videoCutTagId, std::string videoFileName);
  Future<void> processVideoCutsSync(persistence::TableUpdateAction action, Emitter emit);
  Future<void> processVideoFilesSync(persistence::TableUpdateAction action, Emitter emit);
  void emitModel(Emitter& emit, ProjectManagementBlocModel model) { emit(state().copyWith(std::move(model))); }
  ProjectManagementBlocModel withMessage(const ProjectManagementBlocModel& model, std::string text,
                                         core::SnackBarType type) const {
    return model.setMessage(std::move(text), type);
  }

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  std::shared_ptr<ProjectTagsService> projectTags_;
  LocateMedia locate_;
  // Automatic names handed out to cuts still being stored, so two cuts made at once get different ones.
  std::set<std::string> pendingNames_;
  bool readOnly_ = false;
  bool recording_ = false;
  bool reloadHeld_ = false;
  // Cuts whose storing has begun and not ended.
  int addingCuts_ = 0;
  std::vector<platform::async::Completer<void>> cutsStored_;
  platform::logging::Logger logger_{"MAProjectManagementBloc"};
};

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

// The project and its artifact coordinate, read together; none when either is missing.
Future<std::optional<MAProjectData>> loadMAProjectData(std::shared_ptr<MatchAnalysisServicePrivate> service, Tsid projectId);
// A new container for the project, already asked to load its first video.
std::shared_ptr<MAProjectManagementBloc> createMAProjectManagementBloc(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                                       MAProjectData data);

}  // namespace veltra::match_analysis
