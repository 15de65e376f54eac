#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/presentation_save_thumbnail.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<MAProjectDto> createProjectSteps(Service s, core::DateTime when, std::string name) {
  Tsid owner = s->getCurrentUserId();
  auto row = co_await s->repository().insertProject(when, name, owner);
  co_return MAProjectDto::fromMAProject(row);
}

// Marks every live save of the project deleted, refusing (and undoing everything) while another artifact uses one.
Future<p::MAProject> deleteProjectRows(Service s, Tsid projectId, std::vector<PresentationSaveDto> saves) {
  for (const auto& save : saves) {
    std::optional<std::exception_ptr> inUse;
    try {
      co_await s->repository().deletePresentationSave(save.id);
    } catch (const p::ArtifactHasReferencesException&) {
      inUse = std::current_exception();
    }
    if (inUse) throw PresentationSaveInUseException(s->inPortuguese());
  }
  co_return co_await s->repository().deleteProject(projectId);
}

}  // namespace

Future<MAProjectDto> MatchAnalysisServicePrivate::createProject(core::DateTime creationTime, std::string name) {
  checkName(name, *texts());
  auto s = shared_from_this();
  return deps_.repository->inTransaction<MAProjectDto>(
      [s, creationTime, name] { return createProjectSteps(s, creationTime, name); });
}

Future<std::optional<MAProjectDto>> MatchAnalysisServicePrivate::deleteProject(Tsid projectCoordinateId) {
  auto s = shared_from_this();
  auto coordinate = co_await getArtifactCoordinateById(projectCoordinateId);
  if (!coordinate) co_return std::nullopt;
  Tsid projectId = coordinate->artifactId;
  co_await requireProjectsEdit(std::vector<Tsid>(1, projectId));
  auto saves = co_await getPresentationSavesByProjectId(projectId);
  // Started apart: a lambda inside a co_await expression is not kept reliably by the compiler.
  auto deleting = deps_.repository->inTransaction<p::MAProject>(
      [s, projectId, saves] { return deleteProjectRows(s, projectId, saves); });
  auto row = co_await deleting;
  for (const auto& save : saves) {
    std::optional<std::string> failure;
    try {
      co_await projectThumbnails_->deleteCachedThumbnail(save.id);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure) logger_.warning("Failed to delete cached thumbnail for presentation save " + save.id.toDecimal(), failure);
  }
  co_return MAProjectDto::fromMAProject(row);
}

Future<std::optional<MAProjectDto>> MatchAnalysisServicePrivate::updateProjectName(Tsid projectId, std::string name) {
  checkName(name, *texts());
  auto s = shared_from_this();
  co_await requireProjectsEdit(std::vector<Tsid>(1, projectId));
  auto row = co_await deps_.repository->updateMAProjectName(projectId, name);
  co_return MAProjectDto::fromMAProject(row);
}

Future<std::optional<MAProjectDto>> MatchAnalysisServicePrivate::updateProjectObservations(Tsid projectId,
                                                                                         std::string observations) {
  auto s = shared_from_this();
  co_await requireProjectsEdit(std::vector<Tsid>(1, projectId));
  auto row = co_await deps_.repository->updateMAProjectObservations(projectId, observations);
  co_return MAProjectDto::fromMAProject(row);
}

Future<std::optional<MAProjectDto>> MatchAnalysisServicePrivate::getProject(Tsid projectId) {
  auto s = shared_from_this();
  auto row = co_await deps_.repository->getMAProject(projectId);
  if (!row) co_return std::nullopt;
  co_return MAProjectDto::fromMAProject(*row);
}

Future<std::vector<MAProjectDto>> MatchAnalysisServicePrivate::getAllProjects() {
  auto s = shared_from_this();
  auto rows = co_await deps_.repository->getAllProjects();
  std::vector<MAProjectDto> out;
  for (const auto& r : rows) out.push_back(MAProjectDto::fromMAProject(r));
  co_return out;
}

Future<std::vector<MAProjectDto>> MatchAnalysisServicePrivate::getProjectWhereNameStartsWith(std::string prefix) {
  auto s = shared_from_this();
  auto rows = co_await deps_.repository->getProjectWhereNameStartsWith(prefix);
  std::vector<MAProjectDto> out;
  for (const auto& r : rows) out.push_back(MAProjectDto::fromMAProject(r));
  co_return out;
}

Future<p::MAProject> MatchAnalysisServicePrivate::updateMAProjectTeamsPlacement(Tsid projectId,
                                                                                p::TeamsPlacement placement) {
  auto repository = deps_.repository;
  return requireProjectsEdit({projectId}).then(
      [repository, placement, projectId] { return repository->updateMAProjectTeamFieldSide(placement, projectId); });
}

}  // namespace veltra::match_analysis
