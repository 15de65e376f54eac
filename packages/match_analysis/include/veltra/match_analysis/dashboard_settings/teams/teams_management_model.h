#pragma once
// The teams tab's model: a project's two sides (team configuration, team, players, field players, markings), the
// side being worked on, the project's field and the teams placement. Every operation returns a new value.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/match_analysis/dashboard_settings/positioned_player.h"
#include "veltra/match_analysis/project_management/ordered_map.h"

namespace veltra::match_analysis {

class TeamData {
 public:
  TeamData() = default;
  TeamData(std::optional<TeamConfigurationDto> configuration, std::optional<MATeamDto> data,
           OrderedMap<Tsid, MarkingDto> markings, OrderedMap<Tsid, MAPlayerDto> players,
           OrderedMap<Tsid, FieldPlayerDto> positions);
  // Out of line: copied wherever the teams screens derive a new state, and large.
  TeamData(const TeamData&);
  TeamData(TeamData&&) noexcept;
  TeamData& operator=(const TeamData&);
  TeamData& operator=(TeamData&&) noexcept;
  ~TeamData();
  static TeamData fromLists(std::optional<TeamConfigurationDto> configuration, std::optional<MATeamDto> data,
                            const std::vector<MarkingDto>& markings, const std::vector<MAPlayerDto>& players,
                            const std::vector<FieldPlayerDto>& fieldPlayers);

  // An absent argument keeps the field; a wrapped none clears the configuration or the team. The by-player index is
  // made again.
  TeamData copyWith(std::optional<core::Wrapped<TeamConfigurationDto>> configuration = {},
                    std::optional<core::Wrapped<MATeamDto>> data = {},
                    std::optional<OrderedMap<Tsid, MarkingDto>> markings = {},
                    std::optional<OrderedMap<Tsid, MAPlayerDto>> players = {},
                    std::optional<OrderedMap<Tsid, FieldPlayerDto>> positions = {}) const;

  const std::optional<TeamConfigurationDto>& configuration() const { return configuration_; }
  const std::optional<MATeamDto>& data() const { return data_; }
  const OrderedMap<Tsid, MarkingDto>& markings() const { return markings_; }
  const OrderedMap<Tsid, MAPlayerDto>& players() const { return players_; }
  const OrderedMap<Tsid, FieldPlayerDto>& positions() const { return positions_; }
  const OrderedMap<Tsid, FieldPlayerDto>& fieldPlayersByPlayerId() const { return byPlayer_; }

  std::optional<MAPlayerDto> getPlayerById(Tsid id) const;
  TeamData updateConfiguration(TeamConfigurationDto configuration) const;
  TeamData addFieldPlayer(FieldPlayerDto fieldPlayer) const;
  TeamData removeFieldPlayer(Tsid fieldPlayerId) const;
  TeamData clearTeamData() const;
  TeamData removePlayer(Tsid playerId) const;
  TeamData updatePlayer(MAPlayerDto player) const;
  TeamData setTeamDataAndPlayers(const std::vector<FieldPlayerDto>& fieldPlayers, const std::vector<MAPlayerDto>& players,
                                 MATeamDto team) const;
  TeamData setMarkings(const std::vector<MarkingDto>& markings) const;
  TeamData addMarking(MarkingDto marking) const;
  TeamData clearMarkings() const;
  TeamData removeMarking(Tsid markingId) const;

  std::vector<MAPlayerDto> playersList() const { return players_.values(); }
  std::vector<MarkingDto> markingsList() const { return markings_.values(); }
  bool canAddMarkings() const;
  bool isPlayerInField(Tsid playerId) const { return byPlayer_.contains(playerId); }
  struct PlayersByType {
    std::vector<MAPlayerDto> playersInField;
    std::vector<MAPlayerDto> substitutes;
  };
  PlayersByType playersByType() const;

  friend bool operator==(const TeamData& a, const TeamData& b);

 private:
  void index();
  std::optional<TeamConfigurationDto> configuration_;
  std::optional<MATeamDto> data_;
  OrderedMap<Tsid, MarkingDto> markings_;
  OrderedMap<Tsid, MAPlayerDto> players_;
  OrderedMap<Tsid, FieldPlayerDto> positions_;
  OrderedMap<Tsid, FieldPlayerDto> byPlayer_;
};

class TeamsManagementBlocModel {
 public:
  explicit TeamsManagementBlocModel(Tsid projectId) : projectId_(projectId) {}

  Tsid projectId() const { return projectId_; }
  persistence::TeamSide selectedSide() const { return selectedSide_; }
  const std::optional<ProjectFieldDto>& field() const { return field_; }
  const TeamData& homeTeam() const { return homeTeam_; }
  const TeamData& awayTeam() const { return awayTeam_; }
  persistence::TeamsPlacement teamsPlacement() const { return teamsPlacement_; }

  struct Changes {
    std::optional<TeamData> awayTeam{};
    std::optional<ProjectFieldDto> field{};
    std::optional<TeamData> homeTeam{};
    std::optional<persistence::TeamSide> selectedSide{};
    std::optional<persistence::TeamsPlacement> teamsPlacement{};
  };
  TeamsManagementBlocModel copyWith(Changes changes) const;

  const TeamData& selected() const { return selectedSide_ == persistence::TeamSide::home ? homeTeam_ : awayTeam_; }
  const std::optional<MATeamDto>& selectedTeamData() const { return selected().data(); }
  bool isSelectedTeamDataLoaded() const { return selectedTeamData().has_value(); }
  bool anyTeamSetted() const { return homeTeam_.data() || awayTeam_.data(); }
  bool canEditTeamData() const;
  std::optional<Tsid> selectedTeamConfigurationId() const;
  bool teamCanAddMarkings() const { return selected().canAddMarkings(); }
  bool canSaveFieldConfiguration() const { return selected().canAddMarkings(); }
  std::optional<MAPlayerDto> getPlayerById(Tsid id) const { return selected().getPlayerById(id); }
  std::optional<MarkingDto> getMarkingById(Tsid id) const;
  std::vector<MAPlayerDto> selectedTeamPlayers() const { return selected().playersList(); }
  std::vector<MarkingDto> selectedTeamMarkings() const { return selected().markingsList(); }
  TeamData::PlayersByType selectedTeamPlayersByType() const { return selected().playersByType(); }
  std::vector<PositionedPlayer> selectedTeamFieldPlayers() const;

  TeamsManagementBlocModel withSelected(const std::function<TeamData(const TeamData&)>& change) const;
  TeamsManagementBlocModel updateSelectedTeamConfiguration(TeamConfigurationDto c) const;
  TeamsManagementBlocModel addFieldPlayer(FieldPlayerDto f) const;
  TeamsManagementBlocModel updateFieldPlayer(FieldPlayerDto f) const { return addFieldPlayer(std::move(f)); }
  TeamsManagementBlocModel removeFieldPlayer(Tsid fieldPlayerId) const;
  TeamsManagementBlocModel clearTeamData(persistence::TeamSide side) const;
  TeamsManagementBlocModel removePlayer(Tsid playerId) const;
  TeamsManagementBlocModel updatePlayer(MAPlayerDto p) const;
  TeamsManagementBlocModel setTeamDataAndPlayers(const std::vector<FieldPlayerDto>& fieldPlayers,
                                                 const std::vector<MAPlayerDto>& players, MATeamDto team) const;
  TeamsManagementBlocModel setMarkingsForSelectedTeam(const std::vector<MarkingDto>& markings) const;
  TeamsManagementBlocModel addMarking(MarkingDto m) const;
  TeamsManagementBlocModel updateMarking(MarkingDto m) const { return addMarking(std::move(m)); }
  TeamsManagementBlocModel removeMarking(Tsid markingId) const;
  TeamsManagementBlocModel clearMarkingsForSelectedTeam() const;
  // `update` of this model when `condition` holds, else this model.
  TeamsManagementBlocModel setIf(const std::function<TeamsManagementBlocModel(const TeamsManagementBlocModel&)>& update,
                                 bool condition) const {
    return condition ? update(*this) : *this;
  }

  friend bool operator==(const TeamsManagementBlocModel&, const TeamsManagementBlocModel&) = default;

 private:
  Tsid projectId_;
  persistence::TeamSide selectedSide_ = persistence::TeamSide::home;
  std::optional<ProjectFieldDto> field_;
  TeamData homeTeam_;
  TeamData awayTeam_;
  persistence::TeamsPlacement teamsPlacement_ = persistence::TeamsPlacement::homeAway;
};

}  // namespace veltra::match_analysis
