#include "annotate_video_cut/game/annotations/player_identifier/annotation_player_selection_bloc.h"

#include <algorithm>

namespace veltra::match_analysis::game {

using Emit = platform::bloc::Emitter<AnnotationPlayerSelectionState>;

std::vector<MAPlayerDto> AnnotationPlayerSelectionBlocModel::selectedTeamPlayers() const {
  if (!selectedTeam) return {};
  if (homeTeam && homeTeam->team.id == selectedTeam->id) return homeTeam->players;
  if (awayTeam && awayTeam->team.id == selectedTeam->id) return awayTeam->players;
  return {};
}

AnnotationPlayerSelectionBloc::AnnotationPlayerSelectionBloc() : Bloc(AnnotationPlayerSelectionState{}) {
  onSync<LoadTeamsData>([this](const LoadTeamsData& e, Emit& emit) {
    auto has = [&](const std::optional<AnnotationTeamData>& t) {
      return t && std::any_of(t->players.begin(), t->players.end(), [&](auto& p) { return p.id == *e.playerId; });
    };
    std::optional<MATeamDto> team;
    if (e.playerId) {
      if (has(e.homeTeam)) {
        team = e.homeTeam->team;
      } else if (has(e.awayTeam)) {
        team = e.awayTeam->team;
      }
    }
    auto model = state().model;
    model.selectedTeam = team;
    model.homeTeam = e.homeTeam;
    model.awayTeam = e.awayTeam;
    emit(AnnotationPlayerSelectionState{AnnotationPlayerSelectionState::Kind::loaded, std::move(model)});
  });
  onSync<SelectTeam>([this](const SelectTeam& e, Emit& emit) {
    auto model = state().model;
    model.selectedTeam = e.team;
    emit(AnnotationPlayerSelectionState{AnnotationPlayerSelectionState::Kind::loaded, std::move(model)});
  });
}

}  // namespace veltra::match_analysis::game
