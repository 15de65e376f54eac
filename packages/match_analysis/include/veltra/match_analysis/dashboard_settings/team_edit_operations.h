#pragma once
// What the manual team dialog's edit result changes of a team: the team operation (name, logo) and the player
// operations, worked out against the team's current data.

#include <optional>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

struct ManualTeamEditResponse {
  TeamResponse team;
  std::vector<PlayerResponse> players;  // the filled rows, in row order
  friend bool operator==(const ManualTeamEditResponse&, const ManualTeamEditResponse&) = default;
};

struct TeamEditOperations {
  std::optional<TeamEditOperation> team;
  std::vector<PlayerEditOperation> players;
};

// Adds and updates in row order, then removes in the order of the current players; rows naming no current player
// and rows equal to their player give nothing.
TeamEditOperations teamEditOperations(const ManualTeamEditResponse& response, const MATeamDto& team,
                                      const std::vector<MAPlayerDto>& players);

}  // namespace veltra::match_analysis
