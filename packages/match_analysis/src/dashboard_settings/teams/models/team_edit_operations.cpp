#include "veltra/match_analysis/dashboard_settings/team_edit_operations.h"

#include <algorithm>
#include <set>

namespace veltra::match_analysis {
namespace {

std::optional<Tsid> photoOf(const MAPlayerDto& player) {
  if (!player.photo) return std::nullopt;
  return player.photo->destinationArtifactCoordinateId;
}

}  // namespace

TeamEditOperations teamEditOperations(const ManualTeamEditResponse& response, const MATeamDto& team,
                                      const std::vector<MAPlayerDto>& players) {
  TeamEditOperations result;
  const std::optional<Tsid> currentLogo =
      team.logo ? std::optional<Tsid>(team.logo->destinationArtifactCoordinateId) : std::nullopt;
  TeamEditOperation teamOperation;
  if (response.team.name != team.name) teamOperation.name = response.team.name;
  if (response.team.logoArtifactCoordinateId != currentLogo)
    teamOperation.logo = core::Wrapped<Tsid>(response.team.logoArtifactCoordinateId);
  if (teamOperation.name || teamOperation.logo) result.team = teamOperation;

  std::set<Tsid> kept;
  for (const auto& row : response.players) {
    if (!row.originalPlayerId) {
      result.players.push_back(PlayerEditOperation::add(row));
      continue;
    }
    const auto current = std::find_if(players.begin(), players.end(), [&](const MAPlayerDto& p) { return p.id == *row.originalPlayerId; });
    if (current == players.end()) continue;
    kept.insert(*row.originalPlayerId);
    const bool samePhoto = row.photoArtifactCoordinateId == photoOf(*current);
    if (row.name == current->name && row.fieldPosition == current->fieldPosition.value_or("") &&
        row.jerseyNumber == current->jerseyNumber && samePhoto) {
      continue;
    }
    PlayerEditOperation update{PlayerEditOperationType::update, *row.originalPlayerId, row.name, row.fieldPosition, row.jerseyNumber,
                               std::nullopt};
    if (!samePhoto) update.photo = core::Wrapped<Tsid>(row.photoArtifactCoordinateId);
    result.players.push_back(std::move(update));
  }
  for (const auto& player : players) {
    if (kept.contains(player.id)) continue;
    PlayerEditOperation remove;
    remove.type = PlayerEditOperationType::remove;
    remove.playerId = player.id;
    result.players.push_back(std::move(remove));
  }
  return result;
}

}  // namespace veltra::match_analysis
