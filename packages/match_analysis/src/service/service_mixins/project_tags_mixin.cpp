#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<MATagsHierarchyDto> setFromTemplateSteps(Service s, Tsid projectId, Tsid templateListId) {
  auto list = co_await s->dependencies().tagsRepository->getMAProjectHierarchyByProjectId(projectId);
  auto cuts = co_await s->getNumberOfCutsOfProject(projectId);
  if (list && cuts > 0) {
    s->logger().info("Throwing ProjectHierarchyLockedException - projectHasMATagsHierarchy: true, numberOfCuts: " +
                     std::to_string(cuts));
    throw ProjectHierarchyLockedException(s->inPortuguese());
  }
  if (list) {
    auto project = s->projectTags();
    co_await project->deleteListSteps(list->id);
  }
  auto templates = s->templateTags();
  auto copy = co_await templates->copyMATagsHierarchy(templateListId, projectId);
  if (!copy) throw MatchAnalysisStateError("Template tags hierarchy not found: " + templateListId.toString());
  co_return *copy;
}

}  // namespace

Future<std::optional<MATagsHierarchyDto>> MatchAnalysisServicePrivate::getProjectHierarchy(Tsid projectId) {
  auto s = shared_from_this();
  auto project = projectTags();
  co_return co_await project->getMAProjectHierarchyByProjectId(projectId);
}

Future<MATagsHierarchyDto> MatchAnalysisServicePrivate::setProjectHierarchyFromTemplateHierarchy(Tsid projectId,
                                                                                                 Tsid templateListId) {
  auto s = shared_from_this();
  return requireProjectsEdit({projectId}).then([=] {
    return s->repository().inTransaction<MATagsHierarchyDto>(
        [=] { return setFromTemplateSteps(s, projectId, templateListId); });
  });
}

}  // namespace veltra::match_analysis
