// Teams, players, the players on the field with the configuration's count, and the field's configurations and
// markings, on a real encrypted file with the real references and asset library.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

// Which of two adds went through.
Future<std::pair<bool, bool>> bothAdds(Future<AddedFieldPlayer> a, Future<AddedFieldPlayer> b) {
  bool okA = true, okB = true;
  try {
    co_await a;
  } catch (const PlayerAlreadyOnFieldException&) {
    okA = false;
  }
  try {
    co_await b;
  } catch (const PlayerAlreadyOnFieldException&) {
    okB = false;
  }
  co_return std::make_pair(okA, okB);
}

class TeamsAndField : public MatchAnalysisTestWindow {
 protected:
  TeamsAndField() {
    project = newProject();
    configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  }
  TeamBundle team(Tsid configuration, const std::string& name, int players, std::optional<Tsid> photo = std::nullopt) {
    ManualTeamCreationResponse dialog;
    dialog.team.name = name;
    for (int i = 0; i < players; ++i) {
      dialog.players.push_back(PlayerResponse{std::nullopt, name + " " + std::to_string(i), "", i + 1, photo});
    }
    return run([&] { return ma->createManualTeam(project.id, configuration, dialog); });
  }
  std::int64_t onField(Tsid configuration) {
    return run([&] { return repository->getTeamConfigurationById(configuration); })->numberOfPlayersInField;
  }
  MAProjectDto project;
  DefaultTeamConfigurations configurations;
};

TEST_F(TeamsAndField, AManualTeamWithPhotosAndASecondTeamForItsConfigurationLeavesNothing) {
  EXPECT_EQ(configurations.homeTeam.side, p::TeamSide::home);
  EXPECT_EQ(configurations.awayTeam.side, p::TeamSide::away);
  auto photo = importedAsset("png", "keeper.png");
  auto created = team(configurations.homeTeam.id, "Home", 2, photo);
  EXPECT_TRUE(created.fieldPlayers.empty());
  ASSERT_EQ(created.players.size(), 2u);
  ASSERT_TRUE(created.players[0].photo);
  EXPECT_EQ(created.players[0].photo->destinationArtifactCoordinateId, photo);
  EXPECT_EQ(created.players[0].photo->id, created.players[1].photo->id) << "one reference per asset";
  EXPECT_EQ(created.team.sourceType, p::TeamSourceType::manual);

  EXPECT_ANY_THROW(team(configurations.homeTeam.id, "Again", 3));
  EXPECT_EQ(count("match_analysis__ma_teams"), 1);
  EXPECT_EQ(count("match_analysis__ma_players"), 2);
  auto read = run([&] { return ma->getTeamByTeamConfigurationId(configurations.homeTeam.id); });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->players.size(), 2u);
  EXPECT_FALSE(run([&] { return ma->getTeamByTeamConfigurationId(configurations.awayTeam.id); }));
}

TEST_F(TeamsAndField, TheFieldHoldsElevenAndAPlayerOnce) {
  auto home = team(configurations.homeTeam.id, "Home", 12);
  for (int i = 0; i < 11; ++i) {
    auto added = run([&] { return ma->addPlayerToField(home.players[i].id, p::Offset{0.1 * i, 0.5}, configurations.homeTeam.id); });
    EXPECT_EQ(added.teamConfiguration.numberOfPlayersInField, i + 1);
    EXPECT_EQ(added.fieldPosition.color, p::Color::fromArgb(0xFFFFFFFF));
  }
  EXPECT_THROW(run([&] { return ma->addPlayerToField(home.players[11].id, p::Offset{}, configurations.homeTeam.id); }),
               ReachMaxFieldPlayersException);
  EXPECT_THROW(run([&] { return ma->addPlayerToField(home.players[0].id, p::Offset{}, configurations.awayTeam.id); }),
               PlayerAlreadyOnFieldException);
  EXPECT_EQ(count("match_analysis__field_players"), 11);
  EXPECT_EQ(onField(configurations.awayTeam.id), 0);

  // Two adds of one player started together: the second sees the first inside its transaction.
  auto away = team(configurations.awayTeam.id, "Away", 1);
  auto outcome = run([&] {
    auto a = ma->addPlayerToField(away.players[0].id, p::Offset{}, configurations.awayTeam.id);
    auto b = ma->addPlayerToField(away.players[0].id, p::Offset{}, configurations.awayTeam.id);
    return bothAdds(a, b);
  });
  EXPECT_NE(outcome.first, outcome.second) << "exactly one of the two adds goes through";
  EXPECT_EQ(count("match_analysis__field_players", "player_id = " + std::to_string(away.players[0].id.toLong())), 1);
  EXPECT_EQ(onField(configurations.awayTeam.id), 1);
}

TEST_F(TeamsAndField, DeletingAPlayerOnTheFieldLowersTheCountOfTheFieldThatHoldsHim) {
  auto home = team(configurations.homeTeam.id, "Home", 2);
  auto away = team(configurations.awayTeam.id, "Away", 1);
  // A home player on the away field (nothing checks the team on add).
  run([&] { return ma->addPlayerToField(home.players[0].id, p::Offset{0.2, 0.2}, configurations.awayTeam.id); });
  run([&] { return ma->addPlayerToField(away.players[0].id, p::Offset{0.3, 0.3}, configurations.awayTeam.id); });
  auto deleted = run([&] { return ma->deleteMAPlayer(home.players[0].id); });
  ASSERT_TRUE(deleted.updatedTeamConfiguration && deleted.deletedPlayerField);
  EXPECT_EQ(deleted.updatedTeamConfiguration->id, configurations.awayTeam.id);
  EXPECT_EQ(onField(configurations.awayTeam.id), 1);
  EXPECT_EQ(onField(configurations.homeTeam.id), 0);
  auto offField = run([&] { return ma->deleteMAPlayer(home.players[1].id); });
  EXPECT_FALSE(offField.updatedTeamConfiguration);
  EXPECT_FALSE(offField.deletedPlayerField);
  EXPECT_THROW(run([&] { return ma->deleteMAPlayer(Tsid(8)); }), MatchAnalysisStateError);

  // Substitution and moves keep the count; removal lowers it; deleting the team resets it.
  auto fieldRow = run([&] { return ma->getFieldPlayersByTeamConfigurationId(configurations.awayTeam.id); }).at(0);
  auto moved = run([&] { return ma->updateFieldPlayerPosition(fieldRow.id, p::Offset{0.9, 0.1}); });
  EXPECT_EQ(moved.fieldPlayer.position, (p::Offset{0.9, 0.1}));
  EXPECT_EQ(moved.fieldPlayer.playerId, away.players[0].id);
  EXPECT_EQ(moved.teamConfiguration.numberOfPlayersInField, 1);
  EXPECT_THROW(run([&] { return ma->removeFieldPlayer(Tsid(99)); }), MatchAnalysisStateError);
  EXPECT_EQ(run([&] { return ma->removeFieldPlayer(fieldRow.id); }).numberOfPlayersInField, 0);
  run([&] { return ma->addPlayerToField(away.players[0].id, p::Offset{}, configurations.awayTeam.id); });
  auto gone = run([&] { return ma->deleteMATeamByTeamConfigurationId(configurations.awayTeam.id); });
  EXPECT_EQ(gone.updatedTeamConfiguration.numberOfPlayersInField, 0);
  EXPECT_FALSE(run([&] { return ma->getTeamByTeamConfigurationId(configurations.awayTeam.id); }));
  EXPECT_THROW(run([&] { return ma->deleteMATeamByTeamConfigurationId(configurations.awayTeam.id); }), MatchAnalysisStateError);
}

TEST_F(TeamsAndField, APlayersChangeRewritesOnlyTheNumberAndNameOfHisLabels) {
  auto home = team(configurations.homeTeam.id, "Home", 1);
  Tsid player = home.players[0].id;
  auto file = newVideo(project.id, importedAsset());
  auto cut = newCut(project.id, file.id, 0s, 5s);
  Annotation label = annotation(cut.id, 1, p::AnnotationType::id);
  run([&] {
    return ma->updateAnnotationPlayer(label.id, player,
                                      p::JsonObject(nlohmann::ordered_json{{"player_number", 1}, {"player_name", "Old"},
                                                                          {"color", 4278190335LL}, {"size", 1.5}}));
  });
  Annotation arrow = annotation(cut.id, 2, p::AnnotationType::arrow);
  run([&] { return ma->updateAnnotationPlayer(arrow.id, player, std::nullopt); });

  auto updated = run([&] { return ma->updateMAPlayer(std::string("CB"), 4, project.id, "New", std::nullopt, player); });
  ASSERT_EQ(updated.updatedAnnotations.size(), 1u);
  const auto& json = updated.updatedAnnotations[0].metadata.toJson();
  EXPECT_EQ(json.at("player_number"), 4);
  EXPECT_EQ(json.at("player_name"), "New");
  EXPECT_EQ(json.at("color"), 4278190335LL);
  EXPECT_EQ(json.at("size"), 1.5);
  EXPECT_EQ(updated.updatedPlayer.fieldPosition, std::optional<std::string>("CB"));
  auto arrowNow = run([&] { return ma->getVideoCutAnnotations(cut.id); });
  for (const auto& a : arrowNow) {
    if (a.id == arrow.id) {
      EXPECT_EQ(a.metadata, arrow.metadata) << "only player labels follow the player";
    }
  }

  // Photos: absent keeps, a new one is referenced from the project, none clears.
  auto photo = importedAsset("png", "face.png");
  auto withPhoto = run([&] { return ma->updateMAPlayer(std::nullopt, 4, project.id, "New", core::Wrapped<Tsid>(photo), player); });
  ASSERT_TRUE(withPhoto.updatedPlayer.photo);
  auto kept = run([&] { return ma->updateMAPlayer(std::nullopt, 5, project.id, "New", std::nullopt, player); });
  EXPECT_EQ(kept.updatedPlayer.photo, withPhoto.updatedPlayer.photo);
  auto cleared = run([&] { return ma->updateMAPlayer(std::nullopt, 5, project.id, "New", core::Wrapped<Tsid>(), player); });
  EXPECT_FALSE(cleared.updatedPlayer.photo);
  EXPECT_THROW(run([&] { return ma->updateMAPlayer(std::nullopt, 5, project.id, "X", std::nullopt, Tsid(3)); }),
               MatchAnalysisStateError);
}

TEST_F(TeamsAndField, EditsApplyInOrderInOneTransaction) {
  auto home = team(configurations.homeTeam.id, "Home", 2);
  std::vector<PlayerEditOperation> ops{
      {PlayerEditOperationType::remove, home.players[0].id, {}, {}, {}, {}},
      {PlayerEditOperationType::add, {}, std::string("Home 0"), std::string("LB"), 3, {}},
      {PlayerEditOperationType::update, home.players[1].id, std::string("Renamed"), std::string(""), 8, {}},
  };
  auto edited = run([&] {
    return ma->editTeamWithOperations(project.id, ops, home.team.id, TeamEditOperation{std::string("Locals"), {}});
  });
  EXPECT_EQ(edited.team.name, "Locals");
  ASSERT_EQ(edited.players.size(), 2u);
  std::set<std::string> names;
  for (const auto& pl : edited.players) {
    names.insert(pl.name);
    EXPECT_NE(pl.id, home.players[0].id) << "a removed then re-added name is a new player";
  }
  EXPECT_EQ(names, (std::set<std::string>{"Home 0", "Renamed"}));

  // A kind lacking what it needs undoes everything, the team rename included.
  std::vector<PlayerEditOperation> broken{{PlayerEditOperationType::add, {}, std::string("Z"), std::string(""), 1, {}},
                                          {PlayerEditOperationType::update, {}, std::string("Y"), {}, 2, {}}};
  EXPECT_ANY_THROW(run([&] {
    return ma->editTeamWithOperations(project.id, broken, home.team.id, TeamEditOperation{std::string("Broken"), {}});
  }));
  auto read = run([&] { return ma->getTeamByTeamConfigurationId(configurations.homeTeam.id); });
  EXPECT_EQ(read->team.name, "Locals");
  EXPECT_EQ(read->players.size(), 2u);
}

TEST_F(TeamsAndField, FieldConfigurationsReplaceMarkingsAndTemplatesCopyThem) {
  auto field = run([&] { return ma->createProjectField(project.id); });
  EXPECT_EQ(field.name, "Default Field");
  EXPECT_EQ(field.depth, 120.0);
  EXPECT_EQ(field.width, 90.0);
  EXPECT_ANY_THROW(run([&] { return ma->createProjectField(project.id); }));
  Tsid home = configurations.homeTeam.id;
  run([&] { return ma->insertMarking(p::FilledIntervals{}, home, p::MarkingSidesNames{"A", "B"}, p::MarkingType::vertical, 0.1, 0.3); });

  PredefinedField standard{"Standard", 110, 70, {}};
  standard.markings.push_back(MarkingConfiguration{0.5, 0.5, p::MarkingBehaviour::fixed, p::MarkingType::vertical, {}, {"Def", "Att"}});
  standard.markings.push_back(MarkingConfiguration{0.25, 0.25, p::MarkingBehaviour::adjustable, p::MarkingType::horizontal, {}, {"L", "R"}});
  auto applied = run([&] { return ma->setFieldConfigurationFromPredefined(standard, project.id, home); });
  EXPECT_EQ(applied.updatedTeamConfiguration.markingsConfigurationOrigin, p::MarkingsConfigurationOrigin::predefined);
  EXPECT_EQ(applied.updatedProjectField.depth, 110.0);
  ASSERT_EQ(applied.updatedMarkings.size(), 2u);
  EXPECT_EQ(run([&] { return ma->getMarkingsByTeamConfigurationId(home); }).size(), 2u) << "the custom marking went";

  auto saved = run([&] { return ma->createTemplateFieldFromTeamConfiguration(project.id, home, "Wide"); });
  EXPECT_EQ(saved.depth, 110.0);
  auto templateMarkings = run([&] { return ma->getTemplateFieldMarkings(saved.id); });
  ASSERT_EQ(templateMarkings.size(), 2u);

  Tsid away = configurations.awayTeam.id;
  run([&] { return ma->updateProjectField(field.id, 100, 60); });
  CustomFieldConfiguration custom{"ignored", 1, 1, saved.id, {}};
  auto fromTemplate = run([&] { return ma->setFieldConfigurationFromCustom(custom, project.id, away); });
  EXPECT_EQ(fromTemplate.updatedTeamConfiguration.markingsConfigurationOrigin, p::MarkingsConfigurationOrigin::custom);
  EXPECT_EQ(fromTemplate.updatedProjectField.depth, 110.0) << "the template's stored size, not the value's";
  EXPECT_EQ(fromTemplate.updatedMarkings.size(), 2u);

  CustomFieldConfiguration missing{"x", 1, 1, Tsid(12345), {}};
  EXPECT_THROW(run([&] { return ma->setFieldConfigurationFromCustom(missing, project.id, away); }), MatchAnalysisStateError);
  EXPECT_EQ(run([&] { return ma->getMarkingsByTeamConfigurationId(away); }).size(), 2u) << "old markings survive a failure";
  auto cleared = run([&] { return ma->clearMarkingsAndSetOriginToCustom(home); });
  EXPECT_EQ(cleared->markingsConfigurationOrigin, p::MarkingsConfigurationOrigin::custom);
  EXPECT_TRUE(run([&] { return ma->getMarkingsByTeamConfigurationId(home); }).empty());
  EXPECT_FALSE(run([&] { return ma->deleteMarking(Tsid(1)); }));
  EXPECT_EQ(run([&] { return ma->deleteMarkingsByTeamConfigurationId(home); }), 0);
  p::MarkingSidesNames names{"A", "B"};
  EXPECT_EQ(convertForTeamsPlacement(names, p::TeamsPlacement::awayHome), (p::MarkingSidesNames{"B", "A"}));
  EXPECT_EQ(convertForTeamsPlacement(names, p::TeamsPlacement::homeAway), names);
  EXPECT_EQ(run([&] { return ma->updateMAProjectTeamsPlacement(project.id, p::TeamsPlacement::awayHome); }).teamsPlacement,
            p::TeamsPlacement::awayHome);
}

}  // namespace
}  // namespace veltra::match_analysis
