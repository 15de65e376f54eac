// Choosing the player of a player identifier: the team and player lists' container, and the assignment that the
// editor stores, rolled back on the label when storing fails.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/player_identifier/annotation_player_selection_bloc.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "game_fixture.h"
#include "veltra/platform/async/async.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using Kind = AnnotationPlayerSelectionState::Kind;

AnnotationTeamData team(std::int64_t id, std::string name, std::vector<std::pair<std::int64_t, std::string>> players) {
  AnnotationTeamData t;
  t.team.id = Tsid(id);
  t.team.name = std::move(name);
  for (auto& [pid, pname] : players) {
    MAPlayerDto p;
    p.id = Tsid(pid);
    p.name = pname;
    p.jerseyNumber = pid % 100;
    p.teamId = Tsid(id);
    t.players.push_back(p);
  }
  return t;
}

struct PlayerAssignmentTest : GameFixture {
  AnnotationTeamData home = team(1, "Home", {{101, "Ana"}, {102, "Bia"}});
  AnnotationTeamData away = team(2, "Away", {{201, "Caio"}});
};

TEST_F(PlayerAssignmentTest, TheContainerOpensOnTheAssignedPlayersTeamAndOffersTheChosenTeamsPlayers) {
  struct Case {
    const char* what;
    std::optional<AnnotationTeamData> home, away;
    std::optional<Tsid> assigned;
    std::optional<std::int64_t> teamChosen;
    std::size_t players;
  } cases[] = {
      {"a home player", home, away, Tsid(102), 1, 2},
      {"an away player", home, away, Tsid(201), 2, 1},
      {"a player of neither team", home, away, Tsid(999), std::nullopt, 0},
      {"nobody assigned", home, away, std::nullopt, std::nullopt, 0},
      {"no teams at all", std::nullopt, std::nullopt, Tsid(101), std::nullopt, 0},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    AnnotationPlayerSelectionBloc bloc;
    EXPECT_EQ(bloc.state().kind, Kind::initial);
    EXPECT_FALSE(bloc.state().model.homeTeam);
    bloc.add(LoadTeamsData(k.home, k.away, k.assigned));
    loop.runUntilIdle();
    EXPECT_EQ(bloc.state().kind, Kind::loaded);
    ASSERT_EQ(bloc.state().model.selectedTeam.has_value(), k.teamChosen.has_value());
    if (k.teamChosen) {
      EXPECT_EQ(bloc.state().model.selectedTeam->id, Tsid(*k.teamChosen));
    }
    EXPECT_EQ(bloc.state().model.selectedTeamPlayers().size(), k.players);
    (void)bloc.close();
  }

  // Choosing the other team lists its players; the assigned player is not among them.
  AnnotationPlayerSelectionBloc bloc;
  std::vector<std::size_t> seen;
  auto sub = bloc.stream().listen([&](const AnnotationPlayerSelectionState& s) {
    seen.push_back(s.model.selectedTeamPlayers().size());
  });
  bloc.add(LoadTeamsData(home, away, Tsid(101)));
  bloc.add(SelectTeam(away.team));
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 2, 1}));
  auto players = bloc.state().model.selectedTeamPlayers();
  EXPECT_TRUE(std::none_of(players.begin(), players.end(), [](auto& p) { return p.id == Tsid(101); }));
  EXPECT_EQ(bloc.state().model.homeTeam->team.name, "Home");
  (void)sub.cancel();
  (void)bloc.close();
}

TEST_F(PlayerAssignmentTest, AFailedAssignmentPutsTheLabelBackAndASuccessfulOneKeepsTheChoice) {
  auto id = ID::init("id", Tsid(1), 0, 10, 1);
  id->renderPosition({300, 300});
  addAndMount(id);
  std::vector<ID::AssignPlayerToAnnotation> sent;
  bool fail = false;
  auto assign = [&](ID::AssignPlayerToAnnotation a) -> platform::async::Future<void> {
    sent.push_back(a);
    if (fail) return platform::async::Future<void>::error(std::make_exception_ptr(std::runtime_error("disk full")));
    return platform::async::Future<void>::value();
  };

  await(ID::onPlayerChange(id, ID::AssignedPlayer{Tsid(101), "Ana", 7}, assign));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].annotationId, Tsid(1));
  EXPECT_EQ(sent[0].playerId, Tsid(101));
  EXPECT_EQ(sent[0].metadata["player_name"], "Ana");
  EXPECT_EQ(sent[0].metadata["player_number"], 7);
  EXPECT_EQ(id->playerName(), "Ana");

  fail = true;
  auto failed = ID::onPlayerChange(id, ID::AssignedPlayer{Tsid(201), "Caio", 9}, assign);
  EXPECT_EQ(id->playerName(), "Caio");  // shown at once
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(10));
  ASSERT_TRUE(failed.isCompleted());
  EXPECT_THROW(failed.result(), std::runtime_error);
  EXPECT_EQ(id->playerId, Tsid(101));
  EXPECT_EQ(id->playerName(), "Ana");
  EXPECT_EQ(id->playerNumber(), 7);
  EXPECT_EQ(sent.back().metadata["player_name"], "Caio");
  loop.advance(std::chrono::seconds(1));
  EXPECT_TRUE(reports.metadata.empty());
}

}  // namespace
}  // namespace veltra::match_analysis::game
