#pragma once
// The team and player choice of a player identifier: the two teams read once when the choice opens, and the team
// chosen, whose players the player list offers.

#include <optional>
#include <vector>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis::game {

using platform::tsid::Tsid;

struct AnnotationTeamData {
  MATeamDto team;
  std::vector<MAPlayerDto> players;
};

struct AnnotationPlayerSelectionBlocModel {
  std::optional<AnnotationTeamData> homeTeam, awayTeam;
  std::optional<MATeamDto> selectedTeam;

  // The chosen team's players; none without a team, or for a team that is neither of the two.
  std::vector<MAPlayerDto> selectedTeamPlayers() const;
};

struct AnnotationPlayerSelectionState {
  enum class Kind { initial, loaded };
  Kind kind = Kind::initial;
  AnnotationPlayerSelectionBlocModel model;
};

struct AnnotationPlayerSelectionEvent {
  virtual ~AnnotationPlayerSelectionEvent() = default;
};
// The teams, and the player assigned now: his team is chosen.
struct LoadTeamsData : AnnotationPlayerSelectionEvent {
  LoadTeamsData(std::optional<AnnotationTeamData> home, std::optional<AnnotationTeamData> away,
                std::optional<Tsid> playerId)
      : homeTeam(std::move(home)), awayTeam(std::move(away)), playerId(playerId) {}
  std::optional<AnnotationTeamData> homeTeam, awayTeam;
  std::optional<Tsid> playerId;
};
struct SelectTeam : AnnotationPlayerSelectionEvent {
  explicit SelectTeam(MATeamDto team) : team(std::move(team)) {}
  MATeamDto team;
};

class AnnotationPlayerSelectionBloc final
    : public platform::bloc::Bloc<AnnotationPlayerSelectionEvent, AnnotationPlayerSelectionState> {
 public:
  AnnotationPlayerSelectionBloc();
};

}  // namespace veltra::match_analysis::game
