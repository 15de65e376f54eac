#pragma once
// The player choice in a player identifier's styling group, and what the editor's view hands the controls for it:
// the open project's two team records (read when the control is built, watched for the list of teams) and the
// editor's assignment, which stores the player and the metadata together.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "annotate_video_cut/game/annotations/player_identifier/annotation_player_selection_bloc.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "veltra/match_analysis/project_management/team_data.h"

namespace veltra::match_analysis {
class MAProjectManagementBloc;
}

namespace veltra::match_analysis::game {

struct PlayerAssignmentHost {
  using Teams = std::pair<std::optional<ProjectManagementTeamData>, std::optional<ProjectManagementTeamData>>;
  // Home, then away, as the workspace holds them now.
  std::function<Teams()> teams;
  // Calls back after each change of either record, for as long as the handle is kept.
  std::function<std::shared_ptr<void>(std::function<void()>)> watchTeams;
  ID::AssignPlayer assign;

  // The teams of the workspace's container.
  static std::shared_ptr<PlayerAssignmentHost> fromWorkspace(std::shared_ptr<MAProjectManagementBloc> workspace,
                                                             ID::AssignPlayer assign);
};

// Its value is the identifier's player (or none); setting it only stores the id. The control chooses through
// `ID::onPlayerChange` instead, which also refreshes the label and asks the editor to store the choice.
class AssignablePlayerConfiguration final : public ConcreteConfiguration {
 public:
  explicit AssignablePlayerConfiguration(std::weak_ptr<platform::scene::Component> annotation);
  std::shared_ptr<ID> annotation() const;
  std::optional<Tsid> getValue() const;
  void setValue(std::optional<Tsid> playerId);

  // A team record as the choice lists it: the team and its players in the record's order.
  static std::optional<AnnotationTeamData> toAnnotationTeamData(const std::optional<ProjectManagementTeamData>& record);

 private:
  std::weak_ptr<platform::scene::Component> annotation_;
};

}  // namespace veltra::match_analysis::game
