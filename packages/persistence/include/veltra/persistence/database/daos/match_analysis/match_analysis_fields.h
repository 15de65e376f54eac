#pragma once
// Match analysis, the pitch: a project's own field, the template fields with their template markings, the
// markings of a team configuration and where a configuration's markings come from.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

// The columns a marking and a template marking share; the parent is a configuration or a template field.
struct MarkingValues {
  MarkingBehaviour behaviour{};
  double createdFrom = 0;
  FilledIntervals filledIntervals;
  Tsid id;
  Tsid parentId;
  double position = 0;
  MarkingSidesNames sidesNames;
  MarkingType type{};
};

class MatchAnalysisFieldsMixin : public virtual MatchAnalysisDaoBase {
 public:
  // Project fields.
  Future<std::optional<ProjectField>> getProjectFieldByMAProjectId(Tsid maProjectId) const;
  // "Default Field", 120 deep and 90 wide.
  Future<ProjectField> insertProjectField(Tsid id, Tsid maProjectId) const;
  Future<std::optional<ProjectField>> updateProjectField(Tsid id, double depth, double width) const;

  // Template fields; the reads see active ones only.
  Future<std::optional<TemplateField>> getTemplateFieldById(Tsid id) const;
  Future<std::vector<TemplateField>> getAllTemplateFields() const;
  Future<TemplateField> insertTemplateField(double depth, Tsid id, std::string name, Tsid ownerId, double width) const;

  // Markings (the parent is the team configuration).
  Future<std::vector<Marking>> getMarkingsByTeamConfigurationId(Tsid maTeamConfigurationId) const;
  Future<std::optional<Marking>> getMarkingById(Tsid id) const;
  Future<Marking> insertMarking(MarkingValues values) const;
  Future<std::optional<Marking>> updateMarkingPosition(Tsid id, double position) const;
  Future<std::optional<Marking>> updateMarkingSidesNames(Tsid id, MarkingSidesNames sidesNames) const;
  Future<std::optional<Marking>> deleteMarking(Tsid id) const;
  Future<std::vector<Marking>> deleteMarkingsByTeamConfiguration(Tsid maTeamConfigurationId) const;

  // Template markings (the parent is the template field), whatever the field's status.
  Future<std::vector<TemplateMarking>> getTemplateMarkingsByTemplateFieldId(Tsid templateFieldId) const;
  Future<TemplateMarking> insertTemplateMarking(MarkingValues values) const;

  Future<std::optional<TeamConfiguration>> updateTeamConfigurationMarkingsOrigin(
      Tsid id, MarkingsConfigurationOrigin markingsConfigurationOrigin) const;
};

}  // namespace veltra::persistence
