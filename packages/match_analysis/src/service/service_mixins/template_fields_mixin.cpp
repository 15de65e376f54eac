#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<TemplateFieldDto> templateFromConfigurationSteps(Service s, Tsid projectId, Tsid configurationId,
                                                        std::string name) {
  auto field = co_await s->repository().getProjectFieldByMAProjectId(projectId);
  if (!field) throw MatchAnalysisStateError("Project field not found: " + projectId.toString());
  auto configuration = co_await s->repository().getTeamConfigurationById(configurationId);
  if (!configuration) throw MatchAnalysisStateError("Team configuration not found: " + configurationId.toString());
  Tsid owner = s->getCurrentUserId();
  auto stored = co_await s->repository().insertTemplateField(name, owner, field->depth, field->width);
  auto markings = co_await s->repository().getMarkingsByTeamConfigurationId(configurationId);
  for (const auto& m : markings) {
    p::MarkingValues values;
    values.behaviour = m.behaviour;
    values.filledIntervals = m.filledIntervals;
    values.sidesNames = m.sidesNames;
    values.parentId = stored.id;
    values.type = m.type;
    values.createdFrom = m.createdFrom;
    values.position = m.position;
    co_await s->repository().insertTemplateMarking(values);
  }
  co_return TemplateFieldDto::fromPersistence(stored);
}

}  // namespace

Future<TemplateFieldDto> MatchAnalysisServicePrivate::createTemplateFieldFromTeamConfiguration(Tsid projectId,
                                                                                               Tsid teamConfigurationId,
                                                                                               std::string name) {
  checkName(name, *texts());
  auto s = shared_from_this();
  return deps_.repository->inTransaction<TemplateFieldDto>(
      [=] { return templateFromConfigurationSteps(s, projectId, teamConfigurationId, name); });
}

Future<std::vector<TemplateFieldDto>> MatchAnalysisServicePrivate::getTemplateFields() {
  return deps_.repository->getAllTemplateFields().then([](std::vector<p::TemplateField> rows) {
    std::vector<TemplateFieldDto> out;
    for (const auto& r : rows) out.push_back(TemplateFieldDto::fromPersistence(r));
    return out;
  });
}

Future<std::optional<p::TemplateField>> MatchAnalysisServicePrivate::getTemplateField(Tsid templateFieldId) {
  return deps_.repository->getTemplateFieldById(templateFieldId);
}

Future<std::vector<p::TemplateMarking>> MatchAnalysisServicePrivate::getTemplateFieldMarkings(Tsid templateFieldId) {
  return deps_.repository->getTemplateMarkingsByTemplateFieldId(templateFieldId);
}

}  // namespace veltra::match_analysis
