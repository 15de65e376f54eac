#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/team_edit_operations.h"

namespace veltra::match_analysis {
namespace {

ArtifactReferenceDto reference(std::int64_t destination) {
  ArtifactReferenceDto r;
  r.id = Tsid(900 + destination);
  r.destinationArtifactCoordinateId = Tsid(destination);
  return r;
}

MAPlayerDto player(std::int64_t id, std::string name, std::optional<std::string> position, std::int64_t jersey,
                   std::optional<std::int64_t> photo) {
  MAPlayerDto p;
  p.id = Tsid(id);
  p.name = std::move(name);
  p.fieldPosition = std::move(position);
  p.jerseyNumber = jersey;
  if (photo) p.photo = reference(*photo);
  p.teamId = Tsid(1);
  return p;
}

PlayerResponse row(std::optional<std::int64_t> id, std::string name, std::string position, std::int64_t jersey,
                   std::optional<std::int64_t> photo) {
  return {id ? std::optional<Tsid>(Tsid(*id)) : std::nullopt, std::move(name), std::move(position), jersey,
          photo ? std::optional<Tsid>(Tsid(*photo)) : std::nullopt};
}

// "update 11 Rui/GR/1 photo=none": every field an operation carries, so a wrong one shows in the message.
std::string describe(const PlayerEditOperation& op) {
  static const char* kinds[] = {"add", "update", "remove"};
  std::string text = kinds[static_cast<int>(op.type)];
  if (op.playerId) text += " " + std::to_string(op.playerId->toLong());
  if (op.name) text += " " + *op.name + "/" + op.fieldPosition.value_or("?") + "/" + std::to_string(op.jerseyNumber.value_or(-1));
  if (op.photo) text += " photo=" + (op.photo->value ? std::to_string(op.photo->value->toLong()) : std::string("none"));
  return text;
}

struct TeamEditOperationsTest : ::testing::Test {
  TeamEditOperationsTest() {
    team.id = Tsid(1);
    team.name = "Leões";
    team.logo = reference(50);
  }
  MATeamDto team;
  std::vector<MAPlayerDto> players = {player(11, "Rui", "GR", 1, 70), player(12, "Ana", std::nullopt, 7, std::nullopt),
                                      player(13, "Zé", "DC", 4, std::nullopt), player(14, "Bia", "PL", 9, 71)};
};

TEST_F(TeamEditOperationsTest, UnchangedRowsAndTeamGiveNothing) {
  const ManualTeamEditResponse same{{"Leões", Tsid(50)},
                                    {row(11, "Rui", "GR", 1, 70), row(12, "Ana", "", 7, std::nullopt),
                                     row(13, "Zé", "DC", 4, std::nullopt), row(14, "Bia", "PL", 9, 71)}};
  const auto ops = teamEditOperations(same, team, players);
  EXPECT_FALSE(ops.team);
  EXPECT_TRUE(ops.players.empty());
}

TEST_F(TeamEditOperationsTest, RowsBecomeAddsAndUpdatesInRowOrderThenRemoves) {
  const ManualTeamEditResponse edited{{"Leões B", std::nullopt},
                                      {row(std::nullopt, "Novo", "", 0, std::nullopt),
                                       row(12, "Ana", "MC", 7, std::nullopt),     // position changed
                                       row(99, "Fantasma", "", 3, std::nullopt),  // no such player: ignored
                                       row(14, "Bia", "PL", 9, std::nullopt),     // photo removed
                                       row(std::nullopt, "Outro", "EE", 21, 72)}};
  const auto ops = teamEditOperations(edited, team, players);
  ASSERT_TRUE(ops.team);
  EXPECT_EQ(ops.team->name, std::optional<std::string>("Leões B"));
  ASSERT_TRUE(ops.team->logo) << "the logo was removed";
  EXPECT_FALSE(ops.team->logo->value);

  std::vector<std::string> described;
  for (const auto& op : ops.players) described.push_back(describe(op));
  EXPECT_EQ(described, (std::vector<std::string>{
                           "add Novo//0 photo=none",
                           "update 12 Ana/MC/7",  // photo unchanged, so absent
                           "update 14 Bia/PL/9 photo=none",
                           "add Outro/EE/21 photo=72",
                           "remove 11",
                           "remove 13",
                       }));
}

TEST_F(TeamEditOperationsTest, OnlyTheLogoChanging) {
  const ManualTeamEditResponse logo{{"Leões", Tsid(51)},
                                    {row(11, "Rui", "GR", 1, 70), row(12, "Ana", "", 7, std::nullopt),
                                     row(13, "Zé", "DC", 4, std::nullopt), row(14, "Bia", "PL", 9, 71)}};
  const auto ops = teamEditOperations(logo, team, players);
  ASSERT_TRUE(ops.team);
  EXPECT_FALSE(ops.team->name);
  ASSERT_TRUE(ops.team->logo);
  EXPECT_EQ(ops.team->logo->value, std::optional<Tsid>(Tsid(51)));
  EXPECT_TRUE(ops.players.empty());
}

}  // namespace
}  // namespace veltra::match_analysis
