#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<DefaultTeamConfigurations> defaultsSteps(Service s, Tsid projectId) {
  auto home = co_await s->repository().insertTeamConfiguration(projectId, p::TeamSide::home);
  auto away = co_await s->repository().insertTeamConfiguration(projectId, p::TeamSide::away);
  co_return DefaultTeamConfigurations{TeamConfigurationDto::fromPersistence(away), TeamConfigurationDto::fromPersistence(home)};
}

p::MarkingValues valuesOf(const MarkingConfiguration& m, Tsid parent) {
  p::MarkingValues v;
  v.behaviour = m.behaviour;
  v.createdFrom = m.createdFrom;
  v.filledIntervals = m.filledIntervals;
  v.parentId = parent;
  v.position = m.position;
  v.sidesNames = m.sidesNames;
  v.type = m.type;
  return v;
}

// Replaces the configuration's markings and the project field's size with what the chosen field carries.
Future<FieldConfigurationResult> applyField(Service s, Tsid projectId, Tsid configurationId,
                                            p::MarkingsConfigurationOrigin origin, std::optional<Tsid> templateId,
                                            double depth, double width, std::vector<MarkingConfiguration> markings) {
  co_await s->repository().deleteMarkingsByTeamConfiguration(configurationId);
  auto configuration = co_await s->repository().updateTeamConfigurationMarkingsOrigin(configurationId, origin);
  if (!configuration) throw MatchAnalysisStateError("Unable to update team configuration: " + configurationId.toString());
  if (templateId) {
    auto templateField = co_await s->repository().getTemplateFieldById(*templateId);
    if (!templateField) throw MatchAnalysisStateError("Template field not found: " + templateId->toString());
    depth = templateField->depth;
    width = templateField->width;
    markings.clear();
    auto stored = co_await s->repository().getTemplateMarkingsByTemplateFieldId(*templateId);
    for (const auto& m : stored) {
      markings.push_back(MarkingConfiguration{m.position, m.createdFrom, m.behaviour, m.type, m.filledIntervals, m.sidesNames});
    }
  }
  auto field = co_await s->repository().getProjectFieldByMAProjectId(projectId);
  if (!field) throw MatchAnalysisStateError("Project field not found: " + projectId.toString());
  auto updatedField = co_await s->repository().updateProjectField(field->id, depth, width);
  if (!updatedField) throw MatchAnalysisStateError("Unable to update project field: " + projectId.toString());
  FieldConfigurationResult out{{}, ProjectFieldDto::fromPersistence(*updatedField),
                               TeamConfigurationDto::fromPersistence(*configuration)};
  for (const auto& m : markings) {
    out.updatedMarkings.push_back(MarkingDto::fromPersistence(co_await s->repository().insertMarking(valuesOf(m, configurationId))));
  }
  co_return out;
}

Future<std::optional<TeamConfigurationDto>> clearSteps(Service s, Tsid configurationId) {
  co_await s->repository().deleteMarkingsByTeamConfiguration(configurationId);
  auto configuration = co_await s->repository().updateTeamConfigurationMarkingsOrigin(
      configurationId, p::MarkingsConfigurationOrigin::custom);
  if (!configuration) co_return std::nullopt;
  co_return TeamConfigurationDto::fromPersistence(*configuration);
}

}  // namespace

Future<DefaultTeamConfigurations> MatchAnalysisServicePrivate::insertDefaultTeamConfigurations(Tsid projectId) {
  auto s = shared_from_this();
  return deps_.repository->inTransaction<DefaultTeamConfigurations>([=] { return defaultsSteps(s, projectId); });
}

Future<std::vector<TeamConfigurationDto>> MatchAnalysisServicePrivate::getTeamConfigurationsByProjectId(Tsid projectId) {
  return deps_.repository->getTeamsConfigurationByProjectId(projectId).then([](std::vector<p::TeamConfiguration> rows) {
    std::vector<TeamConfigurationDto> out;
    for (const auto& r : rows) out.push_back(TeamConfigurationDto::fromPersistence(r));
    return out;
  });
}

Future<ProjectFieldDto> MatchAnalysisServicePrivate::createProjectField(Tsid projectId) {
  return deps_.repository->insertProjectField(projectId).then(
      [](p::ProjectField r) { return ProjectFieldDto::fromPersistence(r); });
}

Future<std::optional<ProjectFieldDto>> MatchAnalysisServicePrivate::getProjectFieldByProjectId(Tsid projectId) {
  return deps_.repository->getProjectFieldByMAProjectId(projectId).then([](std::optional<p::ProjectField> r) {
    return r ? std::optional<ProjectFieldDto>(ProjectFieldDto::fromPersistence(*r)) : std::nullopt;
  });
}

Future<std::optional<ProjectFieldDto>> MatchAnalysisServicePrivate::updateProjectField(Tsid projectFieldId, double depth,
                                                                                       double width) {
  return deps_.repository->updateProjectField(projectFieldId, depth, width).then([](std::optional<p::ProjectField> r) {
    return r ? std::optional<ProjectFieldDto>(ProjectFieldDto::fromPersistence(*r)) : std::nullopt;
  });
}

Future<FieldConfigurationResult> MatchAnalysisServicePrivate::setFieldConfigurationFromPredefined(
    PredefinedField field, Tsid projectId, Tsid teamConfigurationId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([=] {
    return s->repository().inTransaction<FieldConfigurationResult>([=] {
      return applyField(s, projectId, teamConfigurationId, p::MarkingsConfigurationOrigin::predefined, std::nullopt,
                        field.depth, field.width, field.markings);
    });
  });
}

Future<FieldConfigurationResult> MatchAnalysisServicePrivate::setFieldConfigurationFromCustom(
    CustomFieldConfiguration field, Tsid projectId, Tsid teamConfigurationId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([=] {
    return s->repository().inTransaction<FieldConfigurationResult>([=] {
      return applyField(s, projectId, teamConfigurationId, p::MarkingsConfigurationOrigin::custom,
                        field.templateFieldId, 0, 0, {});
    });
  });
}

Future<std::vector<MarkingDto>> MatchAnalysisServicePrivate::getMarkingsByTeamConfigurationId(Tsid teamConfigurationId) {
  return deps_.repository->getMarkingsByTeamConfigurationId(teamConfigurationId).then([](std::vector<p::Marking> rows) {
    std::vector<MarkingDto> out;
    for (const auto& r : rows) out.push_back(MarkingDto::fromPersistence(r));
    return out;
  });
}

Future<MarkingDto> MatchAnalysisServicePrivate::insertMarking(p::FilledIntervals intervals, Tsid teamConfigurationId,
                                                              p::MarkingSidesNames sidesNames, p::MarkingType type,
                                                              double createdFrom, double position) {
  MarkingConfiguration m{position, createdFrom, p::MarkingBehaviour::adjustable, type, std::move(intervals),
                         std::move(sidesNames)};
  auto repository = deps_.repository;
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([repository, m, teamConfigurationId] {
    return repository->insertMarking(valuesOf(m, teamConfigurationId)).then([](p::Marking r) {
      return MarkingDto::fromPersistence(r);
    });
  });
}

Future<std::optional<p::Marking>> MatchAnalysisServicePrivate::updateMarkingPosition(Tsid markingId, double position) {
  auto repository = deps_.repository;
  return requireMarkingsEdit({markingId}).then(
      [repository, markingId, position] { return repository->updateMarkingPosition(markingId, position); });
}

Future<std::optional<p::Marking>> MatchAnalysisServicePrivate::updateMarkingSidesNames(Tsid markingId,
                                                                                    p::MarkingSidesNames names) {
  auto repository = deps_.repository;
  return requireMarkingsEdit({markingId}).then(
      [repository, markingId, names] { return repository->updateMarkingSidesNames(markingId, names); });
}

Future<bool> MatchAnalysisServicePrivate::deleteMarking(Tsid markingId) {
  auto repository = deps_.repository;
  return requireMarkingsEdit({markingId}).then([repository, markingId] {
    return repository->deleteMarking(markingId).then([](std::optional<p::Marking> r) { return r.has_value(); });
  });
}

Future<std::int64_t> MatchAnalysisServicePrivate::deleteMarkingsByTeamConfigurationId(Tsid teamConfigurationId) {
  auto repository = deps_.repository;
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([repository, teamConfigurationId] {
    return repository->deleteMarkingsByTeamConfiguration(teamConfigurationId).then([](std::vector<p::Marking> rows) {
      return static_cast<std::int64_t>(rows.size());
    });
  });
}

Future<std::optional<TeamConfigurationDto>> MatchAnalysisServicePrivate::clearMarkingsAndSetOriginToCustom(
    Tsid teamConfigurationId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([=] {
    return s->repository().inTransaction<std::optional<TeamConfigurationDto>>(
        [=] { return clearSteps(s, teamConfigurationId); });
  });
}

}  // namespace veltra::match_analysis
