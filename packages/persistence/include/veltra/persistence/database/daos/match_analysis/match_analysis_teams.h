#pragma once
// Match analysis, the people of a project: team configurations (one per side), their teams and players, the
// players placed on the pitch of a configuration, and the placement of the two teams.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

class MatchAnalysisTeamsMixin : public virtual MatchAnalysisDaoBase {
 public:
  // Team configurations.
  Future<std::optional<TeamConfiguration>> getTeamConfigurationById(Tsid id) const;
  Future<std::vector<TeamConfiguration>> getTeamsConfigurationByProjectId(Tsid maProjectId) const;
  // No players on the pitch, custom markings.
  Future<TeamConfiguration> insertTeamConfiguration(Tsid id, Tsid maProjectId, TeamSide side) const;
  // One step inside the database; the schema's check refuses a count outside 0 to 11.
  Future<TeamConfiguration> incrementNumberOfPlayersInField(Tsid id) const;
  Future<TeamConfiguration> decrementNumberOfPlayersInField(Tsid id) const;
  Future<std::optional<TeamConfiguration>> resetNumberOfPlayersInField(Tsid id) const;

  // Teams.
  Future<std::optional<MATeam>> getTeamById(Tsid id) const;
  Future<std::optional<MATeam>> getTeamByTeamConfigurationId(Tsid maTeamConfigurationId) const;
  Future<MATeam> insertTeam(Tsid id, std::optional<Tsid> logoArtifactReferenceId, Tsid maTeamConfigurationId,
                            std::string name, TeamSourceType sourceType) const;
  // The name when given, the logo when a wrapper is given (null clears it).
  Future<std::optional<MATeam>> updateTeamNameAndLogo(Tsid id, std::optional<core::Wrapped<Tsid>> logoArtifactReferenceId,
                                                      std::optional<std::string> name) const;
  Future<std::optional<MATeam>> deleteTeamById(Tsid id) const;

  // Players.
  Future<std::optional<MAPlayer>> getPlayerById(Tsid id) const;
  Future<std::vector<MAPlayer>> getPlayersByTeamId(Tsid teamId) const;
  Future<MAPlayer> insertPlayer(std::optional<std::string> fieldPosition, Tsid id, std::int64_t jerseyNumber,
                                std::string name, std::optional<Tsid> photoArtifactReferenceId, Tsid teamId) const;
  // Name, position (null clears it) and number always; the photo when a wrapper is given.
  Future<std::optional<MAPlayer>> updatePlayer(std::optional<std::string> fieldPosition, Tsid id,
                                               std::int64_t jerseyNumber, std::string name,
                                               std::optional<core::Wrapped<Tsid>> photoArtifactReferenceId = std::nullopt) const;
  Future<std::optional<MAPlayer>> deletePlayerById(Tsid id) const;

  // Players on the pitch.
  Future<std::vector<FieldPlayer>> getFieldPlayersByTeamConfigurationId(Tsid maTeamConfigurationId) const;
  Future<std::optional<FieldPlayer>> getFieldPlayerById(Tsid id) const;
  Future<std::optional<FieldPlayer>> getFieldPlayerByPlayerId(Tsid playerId) const;
  // Opaque white.
  Future<FieldPlayer> insertFieldPlayer(Tsid id, Tsid maTeamConfigurationId, Tsid playerId, Offset position) const;
  Future<std::optional<FieldPlayer>> updateFieldPlayer(Tsid id, std::optional<Tsid> playerId,
                                                       std::optional<Offset> position) const;
  Future<std::int64_t> deleteFieldPlayer(Tsid id) const;

  // Placement of the teams.
  Future<MAProject> updateMAProjectTeamFieldSide(TeamsPlacement teamsPlacement, Tsid id) const;

 protected:
  // number_of_players_in_field stepped by `step` ("+ 1" or "- 1") inside the statement; exactly one row.
  Future<TeamConfiguration> stepPlayersInField(Tsid id, std::string step) const;
};

}  // namespace veltra::persistence
