#pragma once
// The state container of the projects home: the module's projects, and the right-hand panel's states (nothing
// selected, a project being set up, loading, the summary of one project, errors). Every stored change goes through
// the match-analysis service. Handlers run concurrently and read the current state again after each wait.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/project_management/ordered_map.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis {

inline constexpr std::size_t kMinProjectNameLength = 3;
inline constexpr std::size_t kMaxProjectNameLength = 150;

enum class ProjectErrorType {
  projectNotFound,
  projectHasReferences,
  presentationHasReferences,
  projectWasDeletedOnSync,
  // A name refused before anything is stored.
  nameTooShort,
  nameTooLong,
  // Renaming or deleting a project of another user without the right to.
  notAllowed,
};
std::string description(ProjectErrorType type, bool portuguese);

// None when the name, trimmed, holds 3 to 150 characters; otherwise why it is refused.
std::optional<ProjectErrorType> projectNameError(const std::string& name);

// A video chosen while a project is being set up.
struct VideoData {
  AssetDto asset;
  friend bool operator==(const VideoData& a, const VideoData& b) { return a.asset == b.asset; }
};

struct ProjectSummaryKpis {
  std::int64_t configuredTeams = 0;
  std::int64_t cuts = 0;
  std::int64_t annotatedCuts = 0;
  bool presentationSaved = false;
  friend bool operator==(const ProjectSummaryKpis&, const ProjectSummaryKpis&) = default;
};

using ProjectsMap = OrderedMap<Tsid, MAProjectDto>;
bool sameProjects(const ProjectsMap& a, const ProjectsMap& b);

enum class ProjectsStage {
  initial,          // ProjectsInitial
  creatingProject,  // ProjectsCreatingProjectState
  loadingProject,   // ProjectsLoadingProject
  projectSummary,   // ProjectsProjectSummary
  projectCreated,   // ProjectsProjectCreated
  error,            // ProjectsError
  projectDeleted,   // ProjectDeleted
};

struct ProjectsState {
  ProjectsStage stage = ProjectsStage::initial;
  ProjectsMap projects{};
  // creatingProject
  std::vector<VideoData> selectedVideos{};
  // loadingProject: it replaced a summary
  bool fromSummary = false;
  // projectSummary: the project; projectCreated: the new one; projectDeleted: the deleted one
  std::optional<MAProjectDto> project{};
  std::vector<VideoFileDto> videos{};
  ProjectSummaryKpis kpis{};
  // projectSummary: whether the signed-in user may change the project (its name and observations)
  bool mayChange = true;
  // projectCreated: the name as entered, when the project got another one
  std::optional<std::string> enteredName{};
  // error
  ProjectErrorType errorType = ProjectErrorType::projectNotFound;

  static ProjectsState initialOf(ProjectsMap projects) { return {ProjectsStage::initial, std::move(projects)}; }
  static ProjectsState creating(ProjectsMap projects, std::vector<VideoData> selected);
  static ProjectsState loading(ProjectsMap projects, bool fromSummary);
  static ProjectsState summary(ProjectsMap projects, MAProjectDto project, std::vector<VideoFileDto> videos,
                               ProjectSummaryKpis kpis, bool mayChange = true);
  static ProjectsState created(ProjectsMap projects, MAProjectDto project, std::optional<std::string> enteredName);
  static ProjectsState errorOf(ProjectsMap projects, ProjectErrorType type);
  static ProjectsState deleted(ProjectsMap projects, MAProjectDto project);

  bool isSummary() const { return stage == ProjectsStage::projectSummary; }
  bool isCreating() const { return stage == ProjectsStage::creatingProject; }
  std::string typeName() const;
  // By stage and the fields each stage compares: two errors with the same projects are equal whatever their kind.
  friend bool operator==(const ProjectsState& a, const ProjectsState& b);
};

// ---- events ----

struct ProjectsEvent {
  virtual ~ProjectsEvent() = default;
  virtual std::string eventName() const = 0;
};
#define VELTRA_PROJECTS_EVENT(Name, ...)                      \
  struct Name : ProjectsEvent {                               \
    __VA_ARGS__                                               \
    std::string eventName() const override { return #Name; }  \
  };
VELTRA_PROJECTS_EVENT(ProjectsLoadProjects, )
VELTRA_PROJECTS_EVENT(CreateOrSelect, )
VELTRA_PROJECTS_EVENT(CreatingProject, std::vector<VideoData> videos;)
VELTRA_PROJECTS_EVENT(CreatingProjectRemoveSelectedVideos, VideoData videoData;)
VELTRA_PROJECTS_EVENT(CreateProject, std::string name; std::vector<VideoData> videos;)
VELTRA_PROJECTS_EVENT(ShowProjectSummary, Tsid coordinateId;)
VELTRA_PROJECTS_EVENT(AddVideosToProject, Tsid projectId; std::vector<AssetDto> assets;)
VELTRA_PROJECTS_EVENT(UpdateObservations, Tsid projectId; std::string observations;)
VELTRA_PROJECTS_EVENT(UpdateProjectName, Tsid projectId; std::string name;)
VELTRA_PROJECTS_EVENT(DeleteProject, Tsid coordinateId;)
VELTRA_PROJECTS_EVENT(UpdateOnSynchronization, std::optional<persistence::TableUpdateEventData> tableUpdate;)
#undef VELTRA_PROJECTS_EVENT

// The first free name: the trimmed name when no other project has it, else the name, a blank and the smallest
// number from 1 that no other project has. Names compare without regard to ASCII case, as the store's prefix
// match does.
std::string firstFreeName(const std::string& trimmed, const std::vector<std::string>& takenNames);

class ProjectsBloc final : public platform::bloc::Bloc<ProjectsEvent, ProjectsState>,
                           public std::enable_shared_from_this<ProjectsBloc> {
 public:
  using Emitter = platform::bloc::Emitter<ProjectsState>;
  explicit ProjectsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service);

  bool inPortuguese() const { return service_->inPortuguese(); }
  // Events that arrive after close are dropped (views may send them after an await).
  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<ProjectsEvent>(std::move(event)));
  }

 private:
  Future<void> createProject(CreateProject event, Emitter emit);
  Future<void> showProjectSummary(ShowProjectSummary event, Emitter emit);
  Future<void> addVideosToProject(AddVideosToProject event, Emitter emit);
  Future<void> updateObservations(UpdateObservations event, Emitter emit);
  Future<void> updateProjectName(UpdateProjectName event, Emitter emit);
  Future<void> deleteProject(DeleteProject event, Emitter emit);
  Future<void> loadProjects(Emitter emit);
  Future<void> updateOnSynchronization(UpdateOnSynchronization event, Emitter emit);

  Future<std::string> nonDuplicatedName(std::string trimmed, std::optional<Tsid> leaveOut);
  Future<ProjectsMap> readProjects();
  // Owners may change their projects; others need the right the service's deletion check gives.
  Future<bool> mayChange(Tsid projectId, std::optional<Tsid> coordinateId);
  Future<ProjectSummaryKpis> loadSummaryKpis(Tsid projectId);
  void wrongState(const ProjectsEvent& event) const;

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  platform::logging::Logger logger_{"MA Projects Bloc"};
};

}  // namespace veltra::match_analysis
