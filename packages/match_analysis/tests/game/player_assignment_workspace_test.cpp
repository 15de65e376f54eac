// The player choice reads the open project's teams from the workspace's container and hears when they change.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_configuration.h"
#include "veltra/match_analysis/testing/workspace_container.h"

namespace veltra::match_analysis::game {
namespace {

class PlayerAssignmentWorkspace : public match_analysis::testing::WorkspaceContainer {
 protected:
  TeamBundle team(Tsid configuration, const std::string& name, std::vector<std::string> players) {
    ManualTeamCreationResponse dialog;
    dialog.team.name = name;
    for (std::size_t i = 0; i < players.size(); ++i) {
      dialog.players.push_back(PlayerResponse{std::nullopt, players[i], "", static_cast<std::int64_t>(i + 1), std::nullopt});
    }
    return run([&] { return ma->createManualTeam(projectId, configuration, dialog); });
  }
  Tsid projectId;
};

TEST_F(PlayerAssignmentWorkspace, TheTeamsComeFromTheWorkspaceAndTheirChangesAreHeardWhileWatched) {
  auto project = newProject();
  projectId = project.id;
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  team(configurations.homeTeam.id, "Home", {"Ana", "Bia"});
  open(project);
  until([&] { return model().homeTeam().has_value(); }, "the home team in the workspace");

  auto players = PlayerAssignmentHost::fromWorkspace(bloc, {});
  auto teams = players->teams();
  ASSERT_TRUE(teams.first);
  EXPECT_EQ(teams.first->team.name, "Home");
  EXPECT_FALSE(teams.second);
  auto listed = AssignablePlayerConfiguration::toAnnotationTeamData(teams.first);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->players.size(), 2u);
  EXPECT_EQ(listed->players[0].name, "Ana");
  EXPECT_EQ(listed->players[1].name, "Bia");
  EXPECT_FALSE(AssignablePlayerConfiguration::toAnnotationTeamData(teams.second));

  int heard = 0;
  std::shared_ptr<void> watch;
  {
    platform::async::Loop::Scope scope(host.loop);
    watch = players->watchTeams([&] { ++heard; });
  }
  // Teams read again unchanged are not heard; a new away team is.
  send(UpdateProjectTeams{});
  settle();
  EXPECT_EQ(heard, 0);
  team(configurations.awayTeam.id, "Away", {"Caio"});
  send(UpdateProjectTeams{});
  until([&] { return heard == 1; }, "the away team heard");
  ASSERT_TRUE(players->teams().second);
  EXPECT_EQ(players->teams().second->team.name, "Away");

  // Without its handle a watch hears nothing more, while another one still does (the sides swapped).
  int heardLater = 0;
  {
    platform::async::Loop::Scope scope(host.loop);
    auto later = players->watchTeams([&] { ++heardLater; });
    watch.reset();
    watch = later;
  }
  send(ToggleTeamsPlacement{});
  until([&] { return heardLater == 1; }, "the swap heard");
  settle();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(heardLater, 1);
}

}  // namespace
}  // namespace veltra::match_analysis::game
