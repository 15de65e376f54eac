#pragma once
// A field player with its squad entry, at the position it is shown for the project's teams placement.

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

// Stored pitch positions (0..1 both ways) to displayed ones and back: mirrored through the centre for awayHome.
struct TeamsPlacementPositionConverter {
  persistence::TeamsPlacement teamsPlacement{};
  double toDisplaySinglePosition(double x) const {
    return teamsPlacement == persistence::TeamsPlacement::awayHome ? 1.0 - x : x;
  }
  persistence::Offset toDisplayPosition(persistence::Offset p) const {
    if (teamsPlacement == persistence::TeamsPlacement::awayHome) return {1.0 - p.dx, 1.0 - p.dy};
    return p;
  }
};

struct PositionedPlayer {
  FieldPlayerDto fieldPlayer;
  MAPlayerDto player;
  persistence::TeamsPlacement teamsPlacement{};

  persistence::Offset position() const {
    return TeamsPlacementPositionConverter{teamsPlacement}.toDisplayPosition(fieldPlayer.position);
  }
  // Moved to a displayed position: the field player stores its equivalent (the mirror is its own inverse).
  PositionedPlayer updatePosition(persistence::Offset displayed) const {
    PositionedPlayer moved = *this;
    moved.fieldPlayer.position = TeamsPlacementPositionConverter{teamsPlacement}.toDisplayPosition(displayed);
    return moved;
  }
  PositionedPlayer copyWith(FieldPlayerDto newFieldPlayer) const {
    PositionedPlayer copy = *this;
    copy.fieldPlayer = std::move(newFieldPlayer);
    return copy;
  }
  friend bool operator==(const PositionedPlayer&, const PositionedPlayer&) = default;
};

}  // namespace veltra::match_analysis
