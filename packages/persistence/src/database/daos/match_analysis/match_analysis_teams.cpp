#include "veltra/persistence/database/daos/match_analysis/match_analysis_teams.h"

namespace veltra::persistence {

namespace {
constexpr const char* kTeamConfigurationMessage = "Expected to update one and only one team configuration";
}  // namespace

// ---- team configurations -------------------------------------------------------------------------------------

Future<std::optional<TeamConfiguration>> MatchAnalysisTeamsMixin::getTeamConfigurationById(Tsid id) const {
  return singleOrNull(selectWhere(teamConfigurations(), where("id = ?", id)));
}

Future<std::vector<TeamConfiguration>> MatchAnalysisTeamsMixin::getTeamsConfigurationByProjectId(Tsid maProjectId) const {
  return list(selectWhere(teamConfigurations(), where("ma_project_id = ?", maProjectId)));
}

Future<TeamConfiguration> MatchAnalysisTeamsMixin::insertTeamConfiguration(Tsid id, Tsid maProjectId, TeamSide side) const {
  auto row = TeamConfigurationsCompanion::insert(maProjectId, side, 0, MarkingsConfigurationOrigin::custom);
  row.id = id;
  return insertReturning(teamConfigurations(), std::move(row));
}

Future<TeamConfiguration> MatchAnalysisTeamsMixin::stepPlayersInField(Tsid id, std::string step) const {
  auto table = teamConfigurations();
  // No read of the old value: two steps at once both take effect.
  return write<TeamConfiguration>([table, id, step](Executor& q) {
    auto rows = table->mapAll(q.runSelect("UPDATE " + table->fromClause() +
                                              " SET number_of_players_in_field = number_of_players_in_field " + step +
                                              " WHERE id = ? RETURNING *",
                                          bound(id)));
    if (rows.size() != 1) throw StateError(kTeamConfigurationMessage);
    return std::move(rows.front());
  });
}

Future<TeamConfiguration> MatchAnalysisTeamsMixin::incrementNumberOfPlayersInField(Tsid id) const {
  return stepPlayersInField(id, "+ 1");
}

Future<TeamConfiguration> MatchAnalysisTeamsMixin::decrementNumberOfPlayersInField(Tsid id) const {
  return stepPlayersInField(id, "- 1");
}

Future<std::optional<TeamConfiguration>> MatchAnalysisTeamsMixin::resetNumberOfPlayersInField(Tsid id) const {
  TeamConfigurationsCompanion row;
  row.numberOfPlayersInField = 0;
  return updateSingleRecord(teamConfigurations(), std::move(row), where("id = ?", id));
}

// ---- teams ---------------------------------------------------------------------------------------------------

Future<std::optional<MATeam>> MatchAnalysisTeamsMixin::getTeamById(Tsid id) const {
  return singleOrNull(selectWhere(mATeams(), where("id = ?", id)));
}

Future<std::optional<MATeam>> MatchAnalysisTeamsMixin::getTeamByTeamConfigurationId(Tsid maTeamConfigurationId) const {
  return singleOrNull(selectWhere(mATeams(), where("ma_team_configuration_id = ?", maTeamConfigurationId)));
}

Future<MATeam> MatchAnalysisTeamsMixin::insertTeam(Tsid id, std::optional<Tsid> logoArtifactReferenceId,
                                                  Tsid maTeamConfigurationId, std::string name,
                                                  TeamSourceType sourceType) const {
  MATeamsCompanion row;
  row.id = id;
  row.logoArtifactReferenceId = logoArtifactReferenceId;
  row.maTeamConfigurationId = maTeamConfigurationId;
  row.name = std::move(name);
  row.sourceType = sourceType;
  row.dataViewMetadata = std::optional<MATeamDataViewMetadata>();
  return insertReturning(mATeams(), std::move(row));
}

Future<std::optional<MATeam>> MatchAnalysisTeamsMixin::updateTeamNameAndLogo(Tsid id, std::optional<core::Wrapped<Tsid>> logoArtifactReferenceId,
                                                                            std::optional<std::string> name) const {
  MATeamsCompanion row;
  if (name) row.name = *name;
  if (logoArtifactReferenceId) row.logoArtifactReferenceId = logoArtifactReferenceId->value;
  return updateSingleRecord(mATeams(), std::move(row), where("id = ?", id));
}

Future<std::optional<MATeam>> MatchAnalysisTeamsMixin::deleteTeamById(Tsid id) const {
  return firstOf(removeReturning(mATeams(), where("id = ?", id)));
}

// ---- players -------------------------------------------------------------------------------------------------

Future<std::optional<MAPlayer>> MatchAnalysisTeamsMixin::getPlayerById(Tsid id) const {
  return singleOrNull(selectWhere(mAPlayers(), where("id = ?", id)));
}

Future<std::vector<MAPlayer>> MatchAnalysisTeamsMixin::getPlayersByTeamId(Tsid teamId) const {
  return list(selectWhere(mAPlayers(), where("team_id = ?", teamId)));
}

Future<MAPlayer> MatchAnalysisTeamsMixin::insertPlayer(std::optional<std::string> fieldPosition, Tsid id,
                                                      std::int64_t jerseyNumber, std::string name,
                                                      std::optional<Tsid> photoArtifactReferenceId, Tsid teamId) const {
  MAPlayersCompanion row;
  row.id = id;
  row.name = std::move(name);
  row.photoArtifactReferenceId = photoArtifactReferenceId;
  row.fieldPosition = std::move(fieldPosition);
  row.jerseyNumber = jerseyNumber;
  row.teamId = teamId;
  row.dataViewMetadata = std::optional<MAPlayerDataViewMetadata>();
  return insertReturning(mAPlayers(), std::move(row));
}

Future<std::optional<MAPlayer>> MatchAnalysisTeamsMixin::updatePlayer(std::optional<std::string> fieldPosition, Tsid id,
                                                                     std::int64_t jerseyNumber, std::string name,
                                                                     std::optional<core::Wrapped<Tsid>> photoArtifactReferenceId) const {
  MAPlayersCompanion row;
  row.name = std::move(name);
  row.fieldPosition = std::move(fieldPosition);
  row.jerseyNumber = jerseyNumber;
  if (photoArtifactReferenceId) row.photoArtifactReferenceId = photoArtifactReferenceId->value;
  return updateSingleRecord(mAPlayers(), std::move(row), where("id = ?", id));
}

Future<std::optional<MAPlayer>> MatchAnalysisTeamsMixin::deletePlayerById(Tsid id) const {
  return firstOf(removeReturning(mAPlayers(), where("id = ?", id)));
}

// ---- players on the pitch ------------------------------------------------------------------------------------

Future<std::vector<FieldPlayer>> MatchAnalysisTeamsMixin::getFieldPlayersByTeamConfigurationId(
    Tsid maTeamConfigurationId) const {
  return list(selectWhere(fieldPlayers(), where("ma_team_configuration_id = ?", maTeamConfigurationId)));
}

Future<std::optional<FieldPlayer>> MatchAnalysisTeamsMixin::getFieldPlayerById(Tsid id) const {
  return singleOrNull(selectWhere(fieldPlayers(), where("id = ?", id)));
}

Future<std::optional<FieldPlayer>> MatchAnalysisTeamsMixin::getFieldPlayerByPlayerId(Tsid playerId) const {
  return singleOrNull(selectWhere(fieldPlayers(), where("player_id = ?", playerId)));
}

Future<FieldPlayer> MatchAnalysisTeamsMixin::insertFieldPlayer(Tsid id, Tsid maTeamConfigurationId, Tsid playerId,
                                                              Offset position) const {
  return insertReturning(fieldPlayers(), FieldPlayersCompanion{id, playerId, maTeamConfigurationId, position,
                                                               Color::fromArgb(0xFFFFFFFF)});
}

Future<std::optional<FieldPlayer>> MatchAnalysisTeamsMixin::updateFieldPlayer(Tsid id, std::optional<Tsid> playerId,
                                                                             std::optional<Offset> position) const {
  FieldPlayersCompanion row;
  if (playerId) row.playerId = *playerId;
  if (position) row.position = *position;
  return updateSingleRecord(fieldPlayers(), std::move(row), where("id = ?", id));
}

Future<std::int64_t> MatchAnalysisTeamsMixin::deleteFieldPlayer(Tsid id) const {
  return remove(fieldPlayers(), where("id = ?", id));
}

Future<MAProject> MatchAnalysisTeamsMixin::updateMAProjectTeamFieldSide(TeamsPlacement teamsPlacement, Tsid id) const {
  MAProjectsCompanion row;
  row.teamsPlacement = teamsPlacement;
  return updateById(mAProjects(), id, std::move(row), fixedMessage("Expected to update one and only one match analysis project"));
}

}  // namespace veltra::persistence
