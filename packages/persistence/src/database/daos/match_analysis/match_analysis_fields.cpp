#include "veltra/persistence/database/daos/match_analysis/match_analysis_fields.h"

namespace veltra::persistence {

namespace {

template <class Companion>
Companion markingRow(const MarkingValues& v) {
  Companion row;
  row.id = v.id;
  row.behaviour = v.behaviour;
  row.createdFrom = v.createdFrom;
  row.filledIntervals = v.filledIntervals;
  row.position = v.position;
  row.sidesNames = v.sidesNames;
  row.type = v.type;
  return row;
}

}  // namespace

Future<std::optional<ProjectField>> MatchAnalysisFieldsMixin::getProjectFieldByMAProjectId(Tsid maProjectId) const {
  return singleOrNull(selectWhere(projectFields(), where("ma_project_id = ?", maProjectId)));
}

Future<ProjectField> MatchAnalysisFieldsMixin::insertProjectField(Tsid id, Tsid maProjectId) const {
  return insertReturning(projectFields(), ProjectFieldsCompanion{id, std::string("Default Field"), maProjectId, 120.0, 90.0});
}

Future<std::optional<ProjectField>> MatchAnalysisFieldsMixin::updateProjectField(Tsid id, double depth, double width) const {
  ProjectFieldsCompanion row;
  row.depth = depth;
  row.width = width;
  return updateSingleRecord(projectFields(), std::move(row), where("id = ?", id));
}

Future<std::optional<TemplateField>> MatchAnalysisFieldsMixin::getTemplateFieldById(Tsid id) const {
  return singleOrNull(selectWhere(templateFields(), where("id = ? AND status = 'ACTIVE'", id)));
}

Future<std::vector<TemplateField>> MatchAnalysisFieldsMixin::getAllTemplateFields() const {
  return list(selectWhere(templateFields(), where("status = 'ACTIVE'")));
}

Future<TemplateField> MatchAnalysisFieldsMixin::insertTemplateField(double depth, Tsid id, std::string name, Tsid ownerId,
                                                                   double width) const {
  return insertReturning(templateFields(),
                         TemplateFieldsCompanion{id, std::move(name), depth, width, std::string("ACTIVE"), ownerId});
}

Future<std::vector<Marking>> MatchAnalysisFieldsMixin::getMarkingsByTeamConfigurationId(Tsid maTeamConfigurationId) const {
  return list(selectWhere(markings(), where("ma_team_configuration_id = ?", maTeamConfigurationId)));
}

Future<std::optional<Marking>> MatchAnalysisFieldsMixin::getMarkingById(Tsid id) const {
  return singleOrNull(selectWhere(markings(), where("id = ?", id)));
}

Future<Marking> MatchAnalysisFieldsMixin::insertMarking(MarkingValues values) const {
  auto row = markingRow<MarkingsCompanion>(values);
  row.maTeamConfigurationId = values.parentId;
  return insertReturning(markings(), std::move(row));
}

Future<std::optional<Marking>> MatchAnalysisFieldsMixin::updateMarkingPosition(Tsid id, double position) const {
  MarkingsCompanion row;
  row.position = position;
  return updateSingleRecord(markings(), std::move(row), where("id = ?", id));
}

Future<std::optional<Marking>> MatchAnalysisFieldsMixin::updateMarkingSidesNames(Tsid id, MarkingSidesNames sidesNames) const {
  MarkingsCompanion row;
  row.sidesNames = std::move(sidesNames);
  return updateSingleRecord(markings(), std::move(row), where("id = ?", id));
}

Future<std::optional<Marking>> MatchAnalysisFieldsMixin::deleteMarking(Tsid id) const {
  return firstOf(removeReturning(markings(), where("id = ?", id)));
}

Future<std::vector<Marking>> MatchAnalysisFieldsMixin::deleteMarkingsByTeamConfiguration(Tsid maTeamConfigurationId) const {
  return removeReturning(markings(), where("ma_team_configuration_id = ?", maTeamConfigurationId));
}

Future<std::vector<TemplateMarking>> MatchAnalysisFieldsMixin::getTemplateMarkingsByTemplateFieldId(Tsid templateFieldId) const {
  return list(selectWhere(templateMarkings(), where("template_field_id = ?", templateFieldId)));
}

Future<TemplateMarking> MatchAnalysisFieldsMixin::insertTemplateMarking(MarkingValues values) const {
  auto row = markingRow<TemplateMarkingsCompanion>(values);
  row.templateFieldId = values.parentId;
  return insertReturning(templateMarkings(), std::move(row));
}

Future<std::optional<TeamConfiguration>> MatchAnalysisFieldsMixin::updateTeamConfigurationMarkingsOrigin(
    Tsid id, MarkingsConfigurationOrigin markingsConfigurationOrigin) const {
  TeamConfigurationsCompanion row;
  row.markingsConfigurationOrigin = markingsConfigurationOrigin;
  return updateSingleRecord(teamConfigurations(), std::move(row), where("id = ?", id));
}

}  // namespace veltra::persistence
