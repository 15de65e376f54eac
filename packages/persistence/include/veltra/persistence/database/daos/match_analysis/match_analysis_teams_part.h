#pragma once
// Match analysis, the people of a project: team configurations (one per side), their teams and players, the
// players placed on the pitch of a configuration, and the placement of the two teams. Also the two single-row
// update forms the whole match-analysis access object shares.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/match_analysis__field_players.h"
#include "veltra/persistence/tables/match_analysis__ma_players.h"
#include "veltra/persistence/tables/match_analysis__ma_projects.h"
#include "veltra/persistence/tables/match_analysis__ma_teams.h"
#include "veltra/persistence/tables/match_analysis__team_configurations.h"

namespace veltra::persistence {

inline constexpr const char* kUpdateProjectMessage = "Expected to update one and only one match analysis project";

class MatchAnalysisTeamsPart : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const TeamConfigurationsTable> teamConfigurations() const { return tables().teamConfigurations(); }
  std::shared_ptr<const MATeamsTable> mATeams() const { return tables().mATeams(); }
  std::shared_ptr<const MAPlayersTable> mAPlayers() const { return tables().mAPlayers(); }
  std::shared_ptr<const FieldPlayersTable> fieldPlayers() const { return tables().fieldPlayers(); }
  std::shared_ptr<const MAProjectsTable> mAProjects() const { return tables().mAProjects(); }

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
  Future<std::optional<MATeam>> updateTeamNameAndLogo(Tsid id, Wrapped<Tsid> logoArtifactReferenceId,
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
                                               Wrapped<Tsid> photoArtifactReferenceId = std::nullopt) const;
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
  // The row with the identifier as after the write, or none when no row changed (or nothing was given); more
  // than one changed row fails.
  template <class Table, class Companion>
  Future<std::optional<typename Table::RowType>> updateSingleRecord(std::shared_ptr<const Table> table, Tsid id,
                                                                    Companion values) const {
    using Row = typename Table::RowType;
    if (values == Companion{}) return Future<std::optional<Row>>::value(std::nullopt);
    return write<std::optional<Row>>([table, id, values = std::move(values)](Executor& q) -> std::optional<Row> {
      auto rows = runUpdateReturning(q, table, values, where("id = ?", id));
      if (rows.size() > 1) throw std::runtime_error("Try to update a single record but found " + std::to_string(rows.size()));
      if (rows.empty()) return std::nullopt;
      return std::move(rows.front());
    });
  }
  // number_of_players_in_field stepped by `step` ("+ 1" or "- 1") inside the statement; exactly one row.
  Future<TeamConfiguration> stepPlayersInField(Tsid id, std::string step) const;
  Future<MAProject> updateSingleMAProject(Tsid id, MAProjectsCompanion values) const {
    return updateSingle(mAProjects(), std::move(values), where("id = ?", id), kUpdateProjectMessage);
  }
};

}  // namespace veltra::persistence
