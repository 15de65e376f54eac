#pragma once
// A project's team as the workspace holds it (squad, field players, markings, the teams placement), and its field
// players split into the zones between its vertical markings.

#include <vector>

#include "veltra/match_analysis/dashboard_settings/positioned_player.h"
#include "veltra/match_analysis/project_management/ordered_map.h"

namespace veltra::match_analysis {

struct ZonePlayers {
  std::vector<PositionedPlayer> players;
  friend bool operator==(const ZonePlayers&, const ZonePlayers&) = default;
};

struct FieldPlayersZonesSegmenter {
  std::vector<PositionedPlayer> players;
  std::vector<MarkingDto> markings;  // in displayed coordinates
  // Left to right; each zone top to bottom; no empty zone.
  std::vector<ZonePlayers> fieldPlayersBySectors() const;
};

struct ProjectManagementTeamData {
  // Out of line: three maps of players and markings, copied wherever a workspace state is derived.
  ProjectManagementTeamData();
  ProjectManagementTeamData(const ProjectManagementTeamData&);
  ProjectManagementTeamData(ProjectManagementTeamData&&) noexcept;
  ProjectManagementTeamData& operator=(const ProjectManagementTeamData&);
  ProjectManagementTeamData& operator=(ProjectManagementTeamData&&) noexcept;
  ~ProjectManagementTeamData();

  MATeamDto team;
  OrderedMap<Tsid, MAPlayerDto> players;
  OrderedMap<Tsid, FieldPlayerDto> fieldPlayers;
  OrderedMap<Tsid, MarkingDto> markings;
  persistence::TeamsPlacement teamsPlacement{};

  static ProjectManagementTeamData fromLists(MATeamDto team, const std::vector<MAPlayerDto>& players,
                                             const std::vector<FieldPlayerDto>& fieldPlayers,
                                             const std::vector<MarkingDto>& markings,
                                             persistence::TeamsPlacement placement);
  ProjectManagementTeamData copyWith(persistence::TeamsPlacement placement) const {
    ProjectManagementTeamData copy = *this;
    copy.teamsPlacement = placement;
    return copy;
  }
  std::vector<PositionedPlayer> positionedPlayers() const;
  std::vector<MarkingDto> displayMarkingsList() const;
  std::vector<ZonePlayers> fieldPlayersBySectors() const {
    return FieldPlayersZonesSegmenter{positionedPlayers(), displayMarkingsList()}.fieldPlayersBySectors();
  }
  friend bool operator==(const ProjectManagementTeamData& a, const ProjectManagementTeamData& b) {
    return a.team == b.team && a.players.entries() == b.players.entries() &&
           a.fieldPlayers.entries() == b.fieldPlayers.entries() && a.markings.entries() == b.markings.entries() &&
           a.teamsPlacement == b.teamsPlacement;
  }
};

}  // namespace veltra::match_analysis
