#include "veltra/match_analysis/project_setup/projects_bloc.h"

#include <algorithm>

#include "veltra/core/shared/utils/extensions/string_extension.h"


namespace veltra::match_analysis {

namespace p = persistence;

namespace {

core::DateTime projectsNow() {
  return std::chrono::time_point_cast<core::DateTime::duration>(core::DateTime::clock::now());
}

// A name pasted from elsewhere often ends in a no-break space.
std::string trimProjectName(const std::string& s) { return core::unicodeTrimmed(s); }

std::size_t projectNameCodePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string lowerAsciiName(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

const char* projectsStageName(ProjectsStage stage) {
  switch (stage) {
    case ProjectsStage::initial: return "ProjectsInitial";
    case ProjectsStage::creatingProject: return "ProjectsCreatingProjectState";
    case ProjectsStage::loadingProject: return "ProjectsLoadingProject";
    case ProjectsStage::projectSummary: return "ProjectsProjectSummary";
    case ProjectsStage::projectCreated: return "ProjectsProjectCreated";
    case ProjectsStage::error: return "ProjectsError";
    case ProjectsStage::projectDeleted: return "ProjectDeleted";
  }
  return "ProjectsState";
}

}  // namespace

std::string description(ProjectErrorType type, bool pt) {
  switch (type) {
    case ProjectErrorType::projectNotFound: return pt ? "Projecto não encontrado." : "Project not found.";
    case ProjectErrorType::projectHasReferences:
      return pt ? "O projecto está a ser utilizado noutro local" : "The project is being used elsewhere";
    case ProjectErrorType::presentationHasReferences:
      return pt ? "Uma apresentação deste projecto está a ser utilizada noutro local"
                : "A presentation of this project is being used elsewhere";
    case ProjectErrorType::projectWasDeletedOnSync:
      return pt ? "O projecto que estava selecionado foi eliminado." : "The selected project was deleted.";
    case ProjectErrorType::nameTooShort: return pt ? "Mínimo de 3 caracteres" : "Minimum 3 characters";
    case ProjectErrorType::nameTooLong: return pt ? "Máximo de 150 caracteres" : "Maximum 150 characters";
    case ProjectErrorType::notAllowed:
      return pt ? "Não tem permissão para alterar este projecto." : "You are not allowed to change this project.";
  }
  return {};
}

std::optional<ProjectErrorType> projectNameError(const std::string& name) {
  std::size_t length = projectNameCodePoints(trimProjectName(name));
  if (length < kMinProjectNameLength) return ProjectErrorType::nameTooShort;
  if (length > kMaxProjectNameLength) return ProjectErrorType::nameTooLong;
  return std::nullopt;
}

std::string firstFreeName(const std::string& trimmed, const std::vector<std::string>& takenNames) {
  std::vector<std::string> taken;
  taken.reserve(takenNames.size());
  for (const auto& n : takenNames) taken.push_back(lowerAsciiName(n));
  auto isTaken = [&](const std::string& candidate) {
    return std::find(taken.begin(), taken.end(), lowerAsciiName(candidate)) != taken.end();
  };
  if (!isTaken(trimmed)) return trimmed;
  for (std::size_t n = 1;; ++n) {
    std::string candidate = trimmed + " " + std::to_string(n);
    if (!isTaken(candidate)) return candidate;
  }
}

bool sameProjects(const ProjectsMap& a, const ProjectsMap& b) { return a.entries() == b.entries(); }

ProjectsState ProjectsState::creating(ProjectsMap projects, std::vector<VideoData> selected) {
  ProjectsState s{ProjectsStage::creatingProject, std::move(projects)};
  s.selectedVideos = std::move(selected);
  return s;
}
ProjectsState ProjectsState::loading(ProjectsMap projects, bool fromSummary) {
  ProjectsState s{ProjectsStage::loadingProject, std::move(projects)};
  s.fromSummary = fromSummary;
  return s;
}
ProjectsState ProjectsState::summary(ProjectsMap projects, MAProjectDto project, std::vector<VideoFileDto> videos,
                                     ProjectSummaryKpis kpis, bool mayChange) {
  ProjectsState s{ProjectsStage::projectSummary, std::move(projects)};
  s.project = std::move(project);
  s.videos = std::move(videos);
  s.kpis = kpis;
  s.mayChange = mayChange;
  return s;
}
ProjectsState ProjectsState::created(ProjectsMap projects, MAProjectDto project, std::optional<std::string> enteredName) {
  ProjectsState s{ProjectsStage::projectCreated, std::move(projects)};
  s.project = std::move(project);
  s.enteredName = std::move(enteredName);
  return s;
}
ProjectsState ProjectsState::errorOf(ProjectsMap projects, ProjectErrorType type) {
  ProjectsState s{ProjectsStage::error, std::move(projects)};
  s.errorType = type;
  return s;
}
ProjectsState ProjectsState::deleted(ProjectsMap projects, MAProjectDto project) {
  ProjectsState s{ProjectsStage::projectDeleted, std::move(projects)};
  s.project = std::move(project);
  return s;
}

std::string ProjectsState::typeName() const { return projectsStageName(stage); }

bool operator==(const ProjectsState& a, const ProjectsState& b) {
  if (a.stage != b.stage || !sameProjects(a.projects, b.projects)) return false;
  switch (a.stage) {
    case ProjectsStage::creatingProject: return a.selectedVideos == b.selectedVideos;
    case ProjectsStage::projectSummary:
      return a.project == b.project && a.videos == b.videos && a.kpis == b.kpis && a.mayChange == b.mayChange;
    default: return true;
  }
}

ProjectsBloc::ProjectsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service)
    : Bloc(ProjectsState{}), service_(std::move(service)) {
  on<CreateOrSelect>([this](const CreateOrSelect&, Emitter& emit) {
    emit(ProjectsState::initialOf(state().projects));
    return Future<void>::value();
  });
  on<CreatingProject>([this](const CreatingProject& e, Emitter& emit) {
    auto selection = state().isCreating() && e.videos.empty() ? state().selectedVideos : e.videos;
    emit(ProjectsState::creating(state().projects, std::move(selection)));
    return Future<void>::value();
  });
  on<CreatingProjectRemoveSelectedVideos>([this](const CreatingProjectRemoveSelectedVideos& e, Emitter& emit) {
    if (!state().isCreating()) {
      wrongState(e);
      return Future<void>::value();
    }
    auto selection = state().selectedVideos;
    auto it = std::find(selection.begin(), selection.end(), e.videoData);
    if (it != selection.end()) selection.erase(it);
    emit(ProjectsState::creating(state().projects, std::move(selection)));
    return Future<void>::value();
  });
  on<CreateProject>([this](const CreateProject& e, Emitter& emit) { return createProject(e, emit); });
  on<ShowProjectSummary>([this](const ShowProjectSummary& e, Emitter& emit) { return showProjectSummary(e, emit); });
  on<AddVideosToProject>([this](const AddVideosToProject& e, Emitter& emit) { return addVideosToProject(e, emit); });
  on<UpdateObservations>([this](const UpdateObservations& e, Emitter& emit) { return updateObservations(e, emit); });
  on<UpdateProjectName>([this](const UpdateProjectName& e, Emitter& emit) { return updateProjectName(e, emit); });
  on<DeleteProject>([this](const DeleteProject& e, Emitter& emit) { return deleteProject(e, emit); });
  on<ProjectsLoadProjects>([this](const ProjectsLoadProjects&, Emitter& emit) { return loadProjects(emit); });
  on<UpdateOnSynchronization>(
      [this](const UpdateOnSynchronization& e, Emitter& emit) { return updateOnSynchronization(e, emit); });
}

void ProjectsBloc::wrongState(const ProjectsEvent& event) const {
  logger_.warning("Received " + event.eventName() + " event in " + state().typeName() + " state");
}

Future<ProjectsMap> ProjectsBloc::readProjects() {
  auto self = shared_from_this();
  auto projects = co_await service_->getAllProjects();
  ProjectsMap map;
  for (auto& project : projects) map.put(project.id, std::move(project));
  co_return map;
}

Future<std::string> ProjectsBloc::nonDuplicatedName(std::string trimmed, std::optional<Tsid> leaveOut) {
  auto self = shared_from_this();
  auto found = co_await service_->getProjectWhereNameStartsWith(trimmed);
  std::vector<std::string> taken;
  for (const auto& project : found) {
    if (!leaveOut || project.id != *leaveOut) taken.push_back(project.name);
  }
  co_return firstFreeName(trimmed, taken);
}

Future<bool> ProjectsBloc::mayChange(Tsid projectId, std::optional<Tsid> coordinateId) {
  auto self = shared_from_this();
  const auto& deps = service_->dependencies();
  if (deps.mayDelete && coordinateId) co_return co_await deps.mayDelete(*coordinateId);
  std::vector<Tsid> ids{projectId};
  auto metadata = co_await service_->repository().getMAProjectsMetadata(ids);
  co_return !metadata.empty() && metadata.front().ownerId == service_->getCurrentUserId();
}

Future<void> ProjectsBloc::loadProjects(Emitter emit) {
  auto self = shared_from_this();
  auto map = co_await readProjects();
  if (state().stage == ProjectsStage::initial) {
    emit(ProjectsState::initialOf(std::move(map)));
    co_return;
  }
  // A summary, a creation or an error came while the list was read (a project opened as the home opened): it
  // stays, over the fresh list. Going back to the list here dropped the summary the user had asked for.
  ProjectsState kept = state();
  kept.projects = std::move(map);
  // A rename's name was told with its own summary.
  if (kept.isSummary()) kept.enteredName.reset();
  emit(std::move(kept));
}

Future<void> ProjectsBloc::createProject(CreateProject event, Emitter emit) {
  auto self = shared_from_this();
  if (!state().isCreating()) {
    wrongState(event);
    co_return;
  }
  if (auto refusal = projectNameError(event.name)) {
    emit(ProjectsState::errorOf(state().projects, *refusal));
    co_return;
  }
  std::string trimmed = trimProjectName(event.name);
  std::string finalName = co_await nonDuplicatedName(trimmed, std::nullopt);
  auto project = co_await service_->createProject(projectsNow(), finalName);
  if (!event.videos.empty()) {
    std::vector<VideoToAdd> videos;
    for (const auto& video : event.videos) {
      videos.push_back({video.asset.coordinateId.value_or(Tsid()), projectsNow(), video.asset.name});
    }
    co_await service_->addVideoFilesToProject(project.id, std::move(videos));
  }
  auto projects = state().projects;
  projects.put(project.id, project);
  std::optional<std::string> entered;
  if (finalName != trimmed) entered = event.name;
  emit(ProjectsState::created(std::move(projects), std::move(project), std::move(entered)));
}

Future<ProjectSummaryKpis> ProjectsBloc::loadSummaryKpis(Tsid projectId) {
  auto self = shared_from_this();
  auto service = service_;
  auto configuredTeams = [](std::shared_ptr<MatchAnalysisServicePrivate> s, Tsid id) -> Future<std::int64_t> {
    auto configurations = co_await s->getTeamConfigurationsByProjectId(id);
    std::vector<Future<std::optional<TeamBundle>>> lookups;
    for (const auto& c : configurations) lookups.push_back(s->getTeamByTeamConfigurationId(c.id));
    auto teams = co_await platform::async::whenAll(std::move(lookups));
    co_return static_cast<std::int64_t>(std::count_if(teams.begin(), teams.end(), [](const auto& t) { return t.has_value(); }));
  };
  auto teams = configuredTeams(service, projectId);
  auto cuts = service->getNumberOfCutsOfProject(projectId);
  auto annotated = service->getNumberOfAnnotatedCutsOfProject(projectId);
  auto saves = service->getPresentationSavesByProjectId(projectId);
  ProjectSummaryKpis kpis;
  kpis.configuredTeams = co_await teams;
  kpis.cuts = co_await cuts;
  kpis.annotatedCuts = co_await annotated;
  kpis.presentationSaved = !(co_await saves).empty();
  co_return kpis;
}

Future<void> ProjectsBloc::showProjectSummary(ShowProjectSummary event, Emitter emit) {
  auto self = shared_from_this();
  emit(ProjectsState::loading(state().projects, state().isSummary()));
  auto artifact = co_await service_->getArtifactByCoordinateId(event.coordinateId);
  const MAProjectDto* project = artifact ? std::get_if<MAProjectDto>(&*artifact) : nullptr;
  if (!project) {
    logger_.severe("Unable to found project with coordinate id: " + event.coordinateId.toDecimal());
    emit(ProjectsState::errorOf(state().projects, ProjectErrorType::projectNotFound));
    co_return;
  }
  MAProjectDto found = *project;
  auto videos = co_await service_->getProjectVideoFiles(found.id);
  auto kpis = co_await loadSummaryKpis(found.id);
  // Asked once here, so the summary offers no change it would refuse after the user typed it.
  bool allowed = co_await mayChange(found.id, event.coordinateId);
  emit(ProjectsState::summary(state().projects, std::move(found), std::move(videos), kpis, allowed));
}

Future<void> ProjectsBloc::addVideosToProject(AddVideosToProject event, Emitter emit) {
  auto self = shared_from_this();
  if (!state().isSummary()) {
    wrongState(event);
    co_return;
  }
  ProjectsState remembered = state();
  if (event.assets.empty()) co_return;
  {
    std::string type = kProjectType;
    auto coordinate = co_await service_->getArtifactCoordinateByArtifactId(event.projectId, type);
    if (!co_await mayChange(event.projectId, coordinate ? std::optional<Tsid>(coordinate->id) : std::nullopt)) {
      logger_.warning("Videos for project " + event.projectId.toDecimal() + " refused: not the owner");
      emit(ProjectsState::errorOf(state().projects, ProjectErrorType::notAllowed));
      co_return;
    }
  }
  auto when = projectsNow();
  std::vector<VideoToAdd> videos;
  for (const auto& asset : event.assets) videos.push_back({asset.coordinateId.value_or(Tsid()), when, asset.name});
  co_await service_->addVideoFilesToProject(event.projectId, std::move(videos));
  auto files = co_await service_->getProjectVideoFiles(event.projectId);
  emit(ProjectsState::summary(remembered.projects, *remembered.project, std::move(files), remembered.kpis,
                              remembered.mayChange));
}

Future<void> ProjectsBloc::updateObservations(UpdateObservations event, Emitter emit) {
  auto self = shared_from_this();
  if (!state().isSummary()) {
    wrongState(event);
    co_return;
  }
  std::optional<MAProjectDto> updated;
  auto project = co_await service_->getProject(event.projectId);
  if (project) {
    std::string type = kProjectType;
    auto coordinate = co_await service_->getArtifactCoordinateByArtifactId(event.projectId, type);
    if (!co_await mayChange(event.projectId, coordinate ? std::optional<Tsid>(coordinate->id) : std::nullopt)) {
      logger_.warning("Observations of project " + event.projectId.toDecimal() + " refused: not the owner");
      emit(ProjectsState::errorOf(state().projects, ProjectErrorType::notAllowed));
      co_return;
    }
    bool missing = false;
    try {
      updated = co_await service_->updateProjectObservations(event.projectId, event.observations);
    } catch (const p::StateError&) {
      missing = true;
    }
    if (missing) updated.reset();
  }
  if (!updated) {
    logger_.warning("Project with id: " + event.projectId.toDecimal() + " was not found");
    emit(ProjectsState::errorOf(state().projects, ProjectErrorType::projectNotFound));
    co_return;
  }
  auto projects = state().projects;
  projects.put(updated->id, *updated);
  // The summary may have been left meanwhile: the observations are stored, the panel shows what it shows now.
  if (!state().isSummary()) {
    if (state().stage == ProjectsStage::initial) emit(ProjectsState::initialOf(std::move(projects)));
    co_return;
  }
  emit(ProjectsState::summary(std::move(projects), *updated, state().videos, state().kpis, state().mayChange));
}

Future<void> ProjectsBloc::updateProjectName(UpdateProjectName event, Emitter emit) {
  auto self = shared_from_this();
  if (!state().isSummary()) {
    wrongState(event);
    co_return;
  }
  ProjectsState remembered = state();
  if (auto refusal = projectNameError(event.name)) {
    emit(ProjectsState::errorOf(state().projects, *refusal));
    co_return;
  }
  std::optional<MAProjectDto> updated;
  bool refused = false;
  if (co_await service_->getProject(event.projectId)) {
    std::string type = kProjectType;
    auto coordinate = co_await service_->getArtifactCoordinateByArtifactId(event.projectId, type);
    refused = !(co_await mayChange(event.projectId, coordinate ? std::optional<Tsid>(coordinate->id) : std::nullopt));
    if (!refused) {
      std::string trimmed = trimProjectName(event.name);
      std::string finalName = co_await nonDuplicatedName(trimmed, event.projectId);
      try {
        updated = co_await service_->updateProjectName(event.projectId, finalName);
      } catch (const p::StateError&) {
        updated.reset();
      }
    }
  }
  if (refused) {
    logger_.warning("Renaming project " + event.projectId.toDecimal() + " refused: not the owner");
    emit(ProjectsState::errorOf(state().projects, ProjectErrorType::notAllowed));
    co_return;
  }
  if (!updated) {
    logger_.warning("Project with id: " + event.projectId.toDecimal() + " was not found");
    emit(ProjectsState::errorOf(state().projects, ProjectErrorType::projectNotFound));
    co_return;
  }
  auto projects = state().projects;
  projects.put(updated->id, *updated);
  auto shown = ProjectsState::summary(std::move(projects), *updated, remembered.videos, remembered.kpis, remembered.mayChange);
  // The name the user gave goes with the summary that took another, however the field was left (a click on another
  // project or on Open project rebuilds the panel that sent it).
  if (updated->name != trimProjectName(event.name)) shown.enteredName = trimProjectName(event.name);
  emit(std::move(shown));
}

Future<void> ProjectsBloc::deleteProject(DeleteProject event, Emitter emit) {
  auto self = shared_from_this();
  auto coordinate = co_await service_->getArtifactCoordinateById(event.coordinateId);
  if (coordinate) {
    bool allowed = co_await mayChange(coordinate->artifactId, event.coordinateId);
    if (!allowed) {
      logger_.warning("Deleting project " + coordinate->artifactId.toDecimal() + " refused: not the owner");
      emit(ProjectsState::errorOf(state().projects, ProjectErrorType::notAllowed));
      co_return;
    }
  }
  std::optional<MAProjectDto> deleted;
  std::optional<ProjectErrorType> refusal;
  try {
    deleted = co_await service_->deleteProject(event.coordinateId);
  } catch (const PresentationSaveInUseException&) {
    refusal = ProjectErrorType::presentationHasReferences;
  } catch (const p::ArtifactHasReferencesException&) {
    refusal = ProjectErrorType::projectHasReferences;
  }
  if (refusal) {
    emit(ProjectsState::errorOf(state().projects, *refusal));
    co_return;
  }
  if (!deleted) {
    logger_.severe("Project with coordinate id: " + event.coordinateId.toDecimal() + " was not found");
    emit(ProjectsState::errorOf(state().projects, ProjectErrorType::projectNotFound));
    co_return;
  }
  auto projects = state().projects;
  projects.erase(deleted->id);
  emit(ProjectsState::deleted(std::move(projects), *deleted));
}

Future<void> ProjectsBloc::updateOnSynchronization(UpdateOnSynchronization event, Emitter emit) {
  auto self = shared_from_this();
  auto map = co_await readProjects();
  if (state().isCreating()) {
    emit(ProjectsState::creating(std::move(map), state().selectedVideos));
    co_return;
  }
  if (state().isSummary()) {
    Tsid shownId = state().project->id;
    const MAProjectDto* shown = map.find(shownId);
    if (!shown) {
      bool projectsUpdate = event.tableUpdate && event.tableUpdate->schemaEntity == p::SchemaEntity::maProjects &&
                            event.tableUpdate->action == p::TableUpdateAction::update;
      emit(ProjectsState::errorOf(std::move(map), projectsUpdate ? ProjectErrorType::projectWasDeletedOnSync
                                                                 : ProjectErrorType::projectNotFound));
      co_return;
    }
    MAProjectDto project = *shown;
    auto kpis = co_await loadSummaryKpis(shownId);
    auto videos = co_await service_->getProjectVideoFiles(shownId);
    emit(ProjectsState::summary(std::move(map), std::move(project), std::move(videos), kpis, state().mayChange));
    co_return;
  }
  emit(ProjectsState::initialOf(std::move(map)));
}

}  // namespace veltra::match_analysis
