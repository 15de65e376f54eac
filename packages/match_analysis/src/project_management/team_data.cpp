#include "veltra/match_analysis/project_management/team_data.h"

#include <algorithm>

namespace veltra::match_analysis {

std::vector<ZonePlayers> FieldPlayersZonesSegmenter::fieldPlayersBySectors() const {
  auto byY = [](std::vector<PositionedPlayer> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const PositionedPlayer& a, const PositionedPlayer& b) { return a.position().dy < b.position().dy; });
    return list;
  };
  std::vector<double> bounds;
  for (const auto& m : markings) {
    if (m.type == persistence::MarkingType::vertical) bounds.push_back(m.position);
  }
  std::vector<ZonePlayers> zones;
  if (bounds.empty()) {
    if (!players.empty()) zones.push_back({byY(players)});
    return zones;
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.insert(bounds.begin(), 0.0);
  bounds.push_back(1.0);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    std::vector<PositionedPlayer> in;
    for (const auto& p : players) {
      double x = p.position().dx;
      if (x >= bounds[i] && x < bounds[i + 1]) in.push_back(p);
    }
    if (!in.empty()) zones.push_back({byY(std::move(in))});
  }
  return zones;
}

ProjectManagementTeamData::ProjectManagementTeamData() = default;
ProjectManagementTeamData::ProjectManagementTeamData(const ProjectManagementTeamData&) = default;
ProjectManagementTeamData::ProjectManagementTeamData(ProjectManagementTeamData&&) noexcept = default;
ProjectManagementTeamData& ProjectManagementTeamData::operator=(const ProjectManagementTeamData&) = default;
ProjectManagementTeamData& ProjectManagementTeamData::operator=(ProjectManagementTeamData&&) noexcept = default;
ProjectManagementTeamData::~ProjectManagementTeamData() = default;

ProjectManagementTeamData ProjectManagementTeamData::fromLists(MATeamDto team, const std::vector<MAPlayerDto>& players,
                                                               const std::vector<FieldPlayerDto>& fieldPlayers,
                                                               const std::vector<MarkingDto>& markings,
                                                               persistence::TeamsPlacement placement) {
  ProjectManagementTeamData data;
  data.team = std::move(team);
  for (const auto& p : players) data.players.put(p.id, p);
  for (const auto& f : fieldPlayers) data.fieldPlayers.put(f.id, f);
  for (const auto& m : markings) data.markings.put(m.id, m);
  data.teamsPlacement = placement;
  return data;
}

std::vector<PositionedPlayer> ProjectManagementTeamData::positionedPlayers() const {
  std::vector<PositionedPlayer> out;
  for (const auto& [id, field] : fieldPlayers) {
    const MAPlayerDto* player = players.find(field.playerId);
    // A field player whose squad entry is gone (a synced deletion not yet reloaded) is not shown.
    if (!player) continue;
    out.push_back({field, *player, teamsPlacement});
  }
  return out;
}

std::vector<MarkingDto> ProjectManagementTeamData::displayMarkingsList() const {
  TeamsPlacementPositionConverter converter{teamsPlacement};
  std::vector<MarkingDto> out;
  for (const auto& [id, m] : markings) {
    out.push_back(m.copyWith(converter.toDisplaySinglePosition(m.position), converter.toDisplaySinglePosition(m.createdFrom)));
  }
  return out;
}

}  // namespace veltra::match_analysis
