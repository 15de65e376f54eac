// Match analysis on a real encrypted file: team configurations with their stepped counter, teams, players and
// players on the pitch; fields and markings; presentations with their ordered cuts, and presentation saves.

#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


// Projects 1 and 2; project 1 has home configuration 10 (team 20, players 30 and 31, 31 on the pitch as field
// player 40) and away configuration 11; an annotation of a cut names player 30.
class MatchAnalysisPartsTest : public ModuleDaoTest {
 protected:
  MatchAnalysisPartsTest() {
    addReference(90);
    sql("INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, owner_id, teams_placement) "
        "VALUES (1, 'Derby', 0, '', 7, 'HOME_AWAY'), (2, 'Cup', 0, '', 7, 'HOME_AWAY')");
    sql("INSERT INTO match_analysis__video_files (id, overrided_file_name, asset_artifact_reference_id, ma_project_id) "
        "VALUES (5, 'f', 90, 1)");
    for (int cut = 60; cut < 64; ++cut) {
      sql("INSERT INTO match_analysis__video_cuts (id, name, start_duration, end_duration, video_file_id, creation_date, "
          "ma_project_id, team_metadata, description) VALUES (?, 'c', 0, 1000, 5, 0, 1, json('{}'), '')",
          sqlArgs(std::int64_t(cut)));
    }
    transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
      co_await dao->insertTeamConfiguration(Tsid(10), Tsid(1), TeamSide::home);
      co_await dao->insertTeamConfiguration(Tsid(11), Tsid(1), TeamSide::away);
      co_await dao->insertTeam(Tsid(20), Tsid(90), Tsid(10), "Home", TeamSourceType::manual);
      co_await dao->insertPlayer(std::string("GK"), Tsid(30), 1, "Keeper", std::nullopt, Tsid(20));
      co_await dao->insertPlayer(std::nullopt, Tsid(31), 9, "Striker", std::nullopt, Tsid(20));
      co_await dao->insertFieldPlayer(Tsid(40), Tsid(10), Tsid(31), Offset{0.5, 0.25});
    });
    sql("INSERT INTO match_analysis__annotations (id, name, start_duration, end_duration, metadata, type, "
        "timeline_order, video_cut_id, player_id) VALUES (70, 'a', 0, 1, json('{}'), 'ARROW', 0, 60, 30)");
  }
  std::int64_t playersInField(std::int64_t id) {
    return read<MatchAnalysisDao>([id](auto dao) { return dao->getTeamConfigurationById(Tsid(id)); })->numberOfPlayersInField;
  }
};

TEST_F(MatchAnalysisPartsTest, ThePlayersOnThePitchAreCountedInsideTheDatabaseWithinZeroToEleven) {
  auto fresh = *read<MatchAnalysisDao>([](auto dao) { return dao->getTeamConfigurationById(Tsid(11)); });
  EXPECT_EQ(fresh.numberOfPlayersInField, 0);
  EXPECT_EQ(fresh.markingsConfigurationOrigin, MarkingsConfigurationOrigin::custom);
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getTeamsConfigurationByProjectId(Tsid(1)); }).size(), 2u);

  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->decrementNumberOfPlayersInField(Tsid(10)); }), SqlError)
      << "below 0";
  EXPECT_EQ(playersInField(10), 0);
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->incrementNumberOfPlayersInField(Tsid(10)); }).numberOfPlayersInField, i);
  }
  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->incrementNumberOfPlayersInField(Tsid(10)); }), SqlError)
      << "past 11";
  EXPECT_EQ(playersInField(10), 11);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->decrementNumberOfPlayersInField(Tsid(10)); }).numberOfPlayersInField, 10);
  EXPECT_EQ(failureOf([&] { transaction<MatchAnalysisDao>([](auto dao) { return dao->incrementNumberOfPlayersInField(Tsid(99)); }); }),
            "Expected to update one and only one team configuration");

  // Steps of both windows add up: each reads nothing before it writes.
  transaction<MatchAnalysisDao>([](auto dao) { return dao->decrementNumberOfPlayersInField(Tsid(10)); }, &secondary);
  transaction<MatchAnalysisDao>([](auto dao) { return dao->decrementNumberOfPlayersInField(Tsid(10)); });
  EXPECT_EQ(playersInField(10), 8);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->resetNumberOfPlayersInField(Tsid(10)); })->numberOfPlayersInField, 0);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->resetNumberOfPlayersInField(Tsid(99)); }), std::nullopt);
  auto origin = transaction<MatchAnalysisDao>([](auto dao) {
    return dao->updateTeamConfigurationMarkingsOrigin(Tsid(10), MarkingsConfigurationOrigin::predefined);
  });
  EXPECT_EQ(origin->markingsConfigurationOrigin, MarkingsConfigurationOrigin::predefined);
  EXPECT_EQ(origin->numberOfPlayersInField, 0);
  EXPECT_EQ(kinds("match_analysis__team_configurations").back(), "UPDATE");
}

TEST_F(MatchAnalysisPartsTest, TeamsAndPlayersWriteWhatIsGivenAndTakeTheirPeopleWithThem) {
  struct Case {
    const char* name;
    std::optional<core::Wrapped<Tsid>> logo;
    std::optional<std::string> newName;
    bool written;
    std::optional<Tsid> logoAfter;
    std::string nameAfter;
  };
  for (const auto& c : std::vector<Case>{{"nothing given", std::nullopt, std::nullopt, false, Tsid(90), "Home"},
                                         {"name only", std::nullopt, "Locals", true, Tsid(90), "Locals"},
                                         {"a wrapped null clears the logo", core::Wrapped<Tsid>(), std::nullopt, true,
                                          std::nullopt, "Locals"}}) {
    SCOPED_TRACE(c.name);
    auto team = transaction<MatchAnalysisDao>([c](auto dao) { return dao->updateTeamNameAndLogo(Tsid(20), c.logo, c.newName); });
    EXPECT_EQ(team.has_value(), c.written);
    auto stored = *read<MatchAnalysisDao>([](auto dao) { return dao->getTeamByTeamConfigurationId(Tsid(10)); });
    EXPECT_EQ(stored.logoArtifactReferenceId, c.logoAfter);
    EXPECT_EQ(stored.name, c.nameAfter);
  }
  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->insertTeam(Tsid(21), std::nullopt, Tsid(10), "Second", TeamSourceType::manual); }),
               SqlError)
      << "one team per configuration";

  auto player = transaction<MatchAnalysisDao>([](auto dao) { return dao->updatePlayer(std::nullopt, Tsid(30), 13, "Keeper"); });
  EXPECT_EQ(player->fieldPosition, std::nullopt);
  EXPECT_EQ(player->teamId, Tsid(20));
  EXPECT_EQ(player->jerseyNumber, 13);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updatePlayer(std::nullopt, Tsid(99), 1, "x"); }), std::nullopt);

  auto onPitch = *read<MatchAnalysisDao>([](auto dao) { return dao->getFieldPlayerByPlayerId(Tsid(31)); });
  EXPECT_EQ(onPitch.color.toArgb(), 0xFFFFFFFFu) << "opaque white";
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updateFieldPlayer(Tsid(40), std::nullopt, std::nullopt); }), std::nullopt);
  auto moved = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateFieldPlayer(Tsid(40), Tsid(30), Offset{0.1, 0.2}); });
  EXPECT_EQ(moved->playerId, Tsid(30));
  EXPECT_EQ(moved->position, (Offset{0.1, 0.2}));
  EXPECT_EQ(moved->maTeamConfigurationId, Tsid(10));
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteFieldPlayer(Tsid(99)); }), 0);

  // A team takes its players and their pitch places; annotations keep their rows without the player.
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteTeamById(Tsid(20)); })->id, Tsid(20));
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getPlayersByTeamId(Tsid(20)); }).empty());
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getFieldPlayersByTeamConfigurationId(Tsid(10)); }).empty());
  EXPECT_EQ(count("match_analysis__annotations", "id = 70 AND player_id IS NULL"), 1);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteTeamById(Tsid(20)); }), std::nullopt);

  auto placed = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMAProjectTeamFieldSide(TeamsPlacement::awayHome, Tsid(1)); });
  EXPECT_EQ(placed.teamsPlacement, TeamsPlacement::awayHome);
  EXPECT_EQ(failureOf([&] {
              transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMAProjectTeamFieldSide(TeamsPlacement::awayHome, Tsid(9)); });
            }),
            "Expected to update one and only one match analysis project");
}

TEST_F(MatchAnalysisPartsTest, FieldsAndMarkingsBelongToTheirProjectConfigurationOrTemplate) {
  auto field = transaction<MatchAnalysisDao>([](auto dao) { return dao->insertProjectField(Tsid(50), Tsid(1)); });
  EXPECT_EQ(field.name, "Default Field");
  EXPECT_EQ(field.depth, 120.0);
  EXPECT_EQ(field.width, 90.0);
  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->insertProjectField(Tsid(51), Tsid(1)); }), SqlError);
  auto resized = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateProjectField(Tsid(50), 100, 64); });
  EXPECT_EQ(resized->name, "Default Field");
  EXPECT_EQ(resized->width, 64);

  auto marking = [](std::int64_t id, std::int64_t parent) {
    return MarkingValues{MarkingBehaviour::fixed, 0.5, FilledIntervals{}, Tsid(id), Tsid(parent), 0.3, MarkingSidesNames{"A", "B"},
                         MarkingType::vertical};
  };
  transaction<MatchAnalysisDao>([marking](auto dao) -> Future<void> {
    for (std::int64_t id : {80, 81, 82}) co_await dao->insertMarking(marking(id, 10));
    co_await dao->insertMarking(marking(83, 11));
    co_await dao->insertTemplateField(100, Tsid(55), "Template", Tsid(7), 60);
    co_await dao->insertTemplateMarking(marking(84, 55));
  });
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMarkingPosition(Tsid(80), 0.7); })->position, 0.7);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMarkingPosition(Tsid(99), 0.7); }), std::nullopt);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMarkingSidesNames(Tsid(81), {"L", "R"}); })->sidesNames.sideB, "R");
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMarkingsByTeamConfiguration(Tsid(10)); }).size(), 3u);
  EXPECT_TRUE(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMarkingsByTeamConfiguration(Tsid(10)); }).empty());
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getMarkingsByTeamConfigurationId(Tsid(11)); }).size(), 1u);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMarking(Tsid(83)); })->id, Tsid(83));

  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getTemplateFieldById(Tsid(55)); })->status, "ACTIVE");
  sql("UPDATE match_analysis__template_fields SET status = 'DELETED' WHERE id = 55");
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getTemplateFieldById(Tsid(55)); }), std::nullopt);
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getAllTemplateFields(); }).empty());
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getTemplateMarkingsByTemplateFieldId(Tsid(55)); }).size(), 1u);
}

TEST_F(MatchAnalysisPartsTest, PresentationCutsAreOrderedAndReorderedAsOneTransaction) {
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationVideoCutsByProjectId(Tsid(1)); }).empty());
  auto presentation = transaction<MatchAnalysisDao>([](auto dao) { return dao->insertPresentation(Tsid(100), Tsid(1)); });
  EXPECT_EQ(presentation.position, std::nullopt);
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationVideoCutsByProjectId(Tsid(1)); }).empty());
  transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
    co_await dao->insertPresentationVideoCut(Tsid(103), Tsid(100), 2, Tsid(60));
    co_await dao->insertPresentationVideoCut(Tsid(102), Tsid(100), 0, Tsid(61));
    co_await dao->insertPresentationVideoCut(Tsid(101), Tsid(100), 1, Tsid(62));
  });
  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->insertPresentationVideoCut(Tsid(104), Tsid(100), 3, Tsid(60)); }),
               SqlError)
      << "a cut is in one presentation";
  auto order = [&] {
    std::vector<std::int64_t> ids;
    for (const auto& c : read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationVideoCutsByProjectId(Tsid(1)); })) {
      ids.push_back(c.id.toLong());
    }
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<std::int64_t>{102, 101, 103}));

  struct Case {
    const char* name;
    std::vector<std::pair<Tsid, std::int64_t>> orders;
    bool ok;
    std::vector<std::int64_t> after;
  };
  for (const auto& c : std::vector<Case>{
           {"nothing", {}, true, {102, 101, 103}},
           {"one missing among present", {{Tsid(103), 0}, {Tsid(999), 1}}, false, {102, 101, 103}},
           {"equal orders by identifier", {{Tsid(103), 0}, {Tsid(101), 0}}, true, {101, 102, 103}},
       }) {
    SCOPED_TRACE(c.name);
    if (c.ok) {
      auto rows = transaction<MatchAnalysisDao>([o = c.orders](auto dao) { return dao->updatePresentationVideoCutOrders(o); });
      EXPECT_EQ(rows.size(), c.orders.size());
    } else {
      EXPECT_EQ(failureOf([&] {
                  transaction<MatchAnalysisDao>([o = c.orders](auto dao) { return dao->updatePresentationVideoCutOrders(o); });
                }),
                "Expected to update one and only one presentation video cut");
    }
    EXPECT_EQ(order(), c.after);
  }

  auto positioned = transaction<MatchAnalysisDao>([](auto dao) { return dao->updatePresentationPosition(Tsid(100), std::chrono::milliseconds(1500)); });
  EXPECT_EQ(positioned->position, Duration(std::chrono::milliseconds(1500)));
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updatePresentationPosition(Tsid(100), std::nullopt); })->position, std::nullopt);
  // Deleting a video cut for good takes it out of the presentation.
  sql("DELETE FROM match_analysis__video_cuts WHERE id = 62");
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationVideoCutByVideoCutId(Tsid(62)); }), std::nullopt);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deletePresentationVideoCutById(Tsid(103)); })->videoCutId, Tsid(60));
  EXPECT_EQ(order(), std::vector<std::int64_t>{102});
}

TEST_F(MatchAnalysisPartsTest, StoredDurationsPast64BitsOfMicrosecondsAreReadAsTheNearestEnd) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  const Duration longest(kLimit * 1000);
  struct Case {
    std::int64_t stored;
    Duration read;
  };
  // What sync may deliver: the first value past the reach, the ends of 64 bits, and the last values inside.
  const std::vector<Case> cases = {
      {kLimit + 1, longest},
      {std::numeric_limits<std::int64_t>::max(), longest},
      {-kLimit - 1, -longest},
      {std::numeric_limits<std::int64_t>::min(), -longest},
      {kLimit, longest},
      {-kLimit, -longest},
      {1500, Duration(1'500'000)},
  };
  transaction<MatchAnalysisDao>([](auto dao) { return dao->insertPresentation(Tsid(100), Tsid(1)); });
  sql("UPDATE match_analysis__video_cuts SET team_metadata = json('{\"homeTeamName\":\"a\",\"awayTeamName\":\"b\","
      "\"homeTeamFormation\":\"c\",\"awayTeamFormation\":\"d\"}') WHERE id = 60");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    sql("UPDATE match_analysis__presentations SET position = ? WHERE id = 100", sqlArgs(c.stored));
    sql("UPDATE match_analysis__video_cuts SET start_duration = ?, end_duration = ? WHERE id = 60", sqlArgs(c.stored, c.stored));
    sql("UPDATE match_analysis__annotations SET start_duration = ?, end_duration = ? WHERE id = 70", sqlArgs(c.stored, c.stored));
    EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationByProjectId(Tsid(1)); })->position, c.read);
    const auto cut = read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCut(Tsid(60)); });
    EXPECT_EQ(cut->startDuration, c.read);
    EXPECT_EQ(cut->endDuration, c.read);
    const auto annotation = read<MatchAnalysisDao>([](auto dao) { return dao->getAnnotation(Tsid(70)); });
    EXPECT_EQ(annotation->startDuration, c.read);
    EXPECT_EQ(annotation->endDuration, c.read);
  }
}

TEST_F(MatchAnalysisPartsTest, PresentationSavesAreSoftDeletedOneByOneOrByKind) {
  auto save = [](std::int64_t id, std::int64_t project, PresentationSaveType type) {
    return NewPresentationSave{false, Tsid(id), PresentationSaveMetadata{}, "save " + std::to_string(id), Tsid(7),
                               Tsid(project), type};
  };
  auto stored = transaction<MatchAnalysisDao>([save](auto dao) { return dao->insertPresentationSave(save(110, 1, PresentationSaveType::individual)); });
  EXPECT_EQ(stored.status, "ACTIVE");
  EXPECT_EQ(stored.projectArtifactReferenceId, std::nullopt);
  transaction<MatchAnalysisDao>([save](auto dao) -> Future<void> {
    co_await dao->insertPresentationSave(save(111, 1, PresentationSaveType::individual));
    co_await dao->insertPresentationSave(save(112, 1, PresentationSaveType::aggregated));
    co_await dao->insertPresentationSave(save(113, 2, PresentationSaveType::individual));
  });
  addReference(91);
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->updatePresentationSaveProjectReferenceId(Tsid(110), Tsid(91)); })
                ->projectArtifactReferenceId,
            Tsid(91));

  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deletePresentationSave(Tsid(111)); })->status, "DELETED");
  EXPECT_EQ(transaction<MatchAnalysisDao>([](auto dao) { return dao->deletePresentationSave(Tsid(999)); }), std::nullopt);
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveById(Tsid(111), false); })->status, "DELETED");
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveById(Tsid(111), true); }), std::nullopt);
  struct Case {
    const char* name;
    std::function<std::size_t()> read;
    std::size_t found;
  };
  std::vector<Case> cases{
      {"all", [&] { return read<MatchAnalysisDao>([](auto dao) { return dao->getAllPresentationSaves(); }).size(); }, 3},
      {"project, any type",
       [&] { return read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSavesByProjectId(Tsid(1), std::nullopt); }).size(); }, 2},
      {"project, individual", [&] {
         return read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSavesByProjectId(Tsid(1), PresentationSaveType::individual); }).size();
       }, 1},
      {"metadata", [&] {
         return read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSavesMetadata({Tsid(110), Tsid(111), Tsid(112)}); }).size();
       }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(), c.found);
  }

  // A whole kind of one project, the already deleted one included.
  auto kind = transaction<MatchAnalysisDao>([](auto dao) { return dao->deletePresentationSaveBySaveType(Tsid(1), PresentationSaveType::individual); });
  EXPECT_EQ(kind.size(), 2u);
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSavesByProjectId(Tsid(1), std::nullopt); }).at(0).id, Tsid(112));
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveMetadataById(Tsid(113)); })->name, "save 113");

  // Saved cuts go with their save, and the save with its project reference.
  transaction<MatchAnalysisDao>([](auto dao) { return dao->insertPresentationSaveVideoCut(Tsid(90), PresentationSaveVideoCutMetadata{}, Tsid(110), Tsid(120)); });
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveVideoCuts(Tsid(110)); }).size(), 1u);
  sql("DELETE FROM references_manager__artifact_references WHERE id = 91");
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveById(Tsid(110), false); }), std::nullopt);
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getPresentationSaveVideoCuts(Tsid(110)); }).empty());
}

}  // namespace
}  // namespace veltra::persistence::testing
