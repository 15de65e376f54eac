// The teams tab's model and container on a real encrypted file: the default field, at most 11 on the field, the
// awayHome mirror, marking guards and side names, bulk edits, and reloads held back while an edit is open.

#include <gtest/gtest.h>

#include <algorithm>

#include "container_on_window.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
namespace p = persistence;
using K = TeamsStateKind;

MAPlayerDto playerOf(std::uint64_t id, std::string name) {
  MAPlayerDto player;
  player.id = Tsid(id);
  player.name = std::move(name);
  return player;
}
FieldPlayerDto placed(std::uint64_t id, std::uint64_t playerId, double x, double y) {
  FieldPlayerDto f;
  f.id = Tsid(id);
  f.playerId = Tsid(playerId);
  f.position = {x, y};
  return f;
}
std::vector<std::string> namesOf(const std::vector<MAPlayerDto>& players) {
  std::vector<std::string> out;
  for (const auto& pl : players) out.push_back(pl.name);
  return out;
}

TEST(TeamsModel, SidesSplitTheirPlayersAndTheSelectedSideAloneChanges) {
  TeamsManagementBlocModel fresh(Tsid(5));
  EXPECT_FALSE(fresh.anyTeamSetted());
  EXPECT_FALSE(fresh.canEditTeamData());
  EXPECT_FALSE(fresh.teamCanAddMarkings()) << "no configuration, no markings";
  EXPECT_TRUE(fresh.selectedTeamFieldPlayers().empty());

  MATeamDto team;
  team.id = Tsid(70);
  team.sourceType = p::TeamSourceType::manual;
  auto model = fresh.setTeamDataAndPlayers({placed(1, 11, 0.2, 0.3), placed(2, 12, 0.5, 0.5), placed(3, 11, 0.9, 0.1)},
                                           {playerOf(11, "Ana"), playerOf(12, "Bia"), playerOf(13, "Cris")}, team);
  EXPECT_TRUE(model.canEditTeamData());
  auto split = model.selectedTeamPlayersByType();
  EXPECT_EQ(namesOf(split.playersInField), (std::vector<std::string>{"Ana", "Bia"}));
  EXPECT_EQ(namesOf(split.substitutes), (std::vector<std::string>{"Cris"}));
  EXPECT_EQ(model.selected().fieldPlayersByPlayerId().find(Tsid(11))->id, Tsid(3)) << "the later one is indexed";

  // Replacing keeps the place; a removed player leaves the drawn list but keeps its place record.
  auto renamed = model.updatePlayer(playerOf(11, "Ana Rita"));
  EXPECT_EQ(namesOf(renamed.selectedTeamPlayers()), (std::vector<std::string>{"Ana Rita", "Bia", "Cris"}));
  auto without = model.removePlayer(Tsid(12));
  EXPECT_EQ(without.selectedTeamFieldPlayers().size(), 2u);
  EXPECT_TRUE(without.selected().positions().contains(Tsid(2)));

  // awayHome mirrors what is drawn, not what is stored.
  auto mirrored = model.copyWith({.teamsPlacement = p::TeamsPlacement::awayHome});
  auto first = mirrored.selectedTeamFieldPlayers().at(0);
  EXPECT_DOUBLE_EQ(first.position().dx, 0.8);
  EXPECT_DOUBLE_EQ(first.position().dy, 0.7);

  // Clearing the other side leaves the selected one alone.
  auto away = model.copyWith({.selectedSide = p::TeamSide::away}).setTeamDataAndPlayers({}, {playerOf(21, "Duda")}, team);
  auto cleared = away.copyWith({.selectedSide = p::TeamSide::home}).clearTeamData(p::TeamSide::away);
  EXPECT_FALSE(cleared.awayTeam().data());
  EXPECT_EQ(cleared.homeTeam(), model.homeTeam());
}

// Copies replace what they are given and keep the rest; a wrapped none clears; a moved token stores the mirror of
// where it is shown under awayHome.
TEST(TeamsModel, CopiesReplaceOnlyWhatTheyAreGivenAndMovesStoreTheShownPlace) {
  TeamConfigurationDto configuration;
  configuration.id = Tsid(40);
  configuration.markingsConfigurationOrigin = p::MarkingsConfigurationOrigin::custom;
  MATeamDto team;
  team.id = Tsid(70);
  const TeamData side = TeamData::fromLists(configuration, team, {}, {playerOf(11, "Ana"), playerOf(12, "Bia")},
                                            {placed(1, 11, 0.2, 0.3)});
  EXPECT_EQ(side.copyWith(), side);
  const TeamData unconfigured = side.copyWith(core::Wrapped<TeamConfigurationDto>());
  EXPECT_FALSE(unconfigured.configuration());
  EXPECT_FALSE(unconfigured.canAddMarkings());
  EXPECT_EQ(unconfigured.data(), side.data()) << "an absent argument keeps the team";
  const TeamData noTeam = side.copyWith({}, core::Wrapped<MATeamDto>());
  EXPECT_FALSE(noTeam.data());
  EXPECT_EQ(noTeam.configuration(), side.configuration());
  OrderedMap<Tsid, FieldPlayerDto> moved;
  moved.put(Tsid(2), placed(2, 12, 0.5, 0.5));
  const TeamData replaced = side.copyWith({}, {}, {}, {}, moved);
  EXPECT_TRUE(replaced.isPlayerInField(Tsid(12))) << "the index follows the new positions";
  EXPECT_FALSE(replaced.isPlayerInField(Tsid(11)));
  EXPECT_EQ(namesOf(replaced.playersList()), namesOf(side.playersList()));

  const PositionedPlayer shown{placed(1, 11, 0.2, 0.3), playerOf(11, "Ana"), p::TeamsPlacement::awayHome};
  const PositionedPlayer dropped = shown.updatePosition({0.25, 0.6});
  EXPECT_DOUBLE_EQ(dropped.position().dx, 0.25);
  EXPECT_DOUBLE_EQ(dropped.position().dy, 0.6);
  EXPECT_DOUBLE_EQ(dropped.fieldPlayer.position.dx, 0.75) << "stored mirrored";
  EXPECT_DOUBLE_EQ(dropped.fieldPlayer.position.dy, 0.4);
  EXPECT_EQ(dropped.player, shown.player);
  EXPECT_EQ(dropped.fieldPlayer.id, shown.fieldPlayer.id);
  const PositionedPlayer homeAway{placed(1, 11, 0.2, 0.3), playerOf(11, "Ana"), p::TeamsPlacement::homeAway};
  EXPECT_DOUBLE_EQ(homeAway.updatePosition({0.25, 0.6}).fieldPlayer.position.dx, 0.25) << "stored as shown";
  const PositionedPlayer other = shown.copyWith(placed(9, 11, 0.9, 0.9));
  EXPECT_EQ(other.fieldPlayer.id, Tsid(9));
  EXPECT_EQ(other.player, shown.player);
  EXPECT_EQ(other.teamsPlacement, p::TeamsPlacement::awayHome);

  const TeamsManagementBlocModel model(Tsid(5));
  auto toAway = [](const TeamsManagementBlocModel& m) { return m.copyWith({.selectedSide = p::TeamSide::away}); };
  EXPECT_EQ(model.setIf(toAway, true).selectedSide(), p::TeamSide::away);
  EXPECT_EQ(model.setIf(toAway, false), model);
}

ManualTeamCreationResponse teamOf(const std::string& name, int players) {
  ManualTeamCreationResponse r;
  r.team.name = name;
  for (int i = 0; i < players; ++i) r.players.push_back(PlayerResponse{std::nullopt, name + " " + std::to_string(i + 1), "", i + 1, std::nullopt});
  return r;
}
template <class E, class F>
E event(F fill) {
  E e;
  fill(e);
  return e;
}

class TeamsTab : public testing::ContainerOnWindow<TeamsManagementBloc, TeamsManagementState> {
 protected:
  void openTab() {
    project = newProject();
    start(project.id, ma);
    send(LoadTeams{});
    until([&] { return state().kind == K::loaded; }, "the teams");
  }
  const TeamsManagementState& sendFor(auto e, K kind) {
    return sendUntil(std::move(e), [kind](const TeamsManagementState& s) { return s.kind == kind; });
  }
  const TeamsManagementBlocModel& model() const { return state().model; }
  void makeTeam(int players) {
    sendFor(event<CreateTeamFromManualCreation>([&](auto& e) { e.response = teamOf("Lions", players); }),
            K::teamCreatedFromManualCreation);
  }
  const TeamsManagementState& place(std::size_t playerIndex, double x, double y, K kind = K::playerAddedToField) {
    Tsid id = model().selectedTeamPlayers().at(playerIndex).id;
    return sendFor(event<AddPlayerToField>([&](auto& e) {
                     e.playerId = id;
                     e.position = {x, y};
                   }),
                   kind);
  }
  std::vector<MarkingDto> storedMarkings() {
    return run([&] { return ma->getMarkingsByTeamConfigurationId(*model().selectedTeamConfigurationId()); });
  }
  MAProjectDto project;
};

TEST_F(TeamsTab, AFirstOpeningMakesTheDefaultFieldAndBothSidesAndAFieldHoldsElevenAtMost) {
  openTab();
  ASSERT_TRUE(model().field());
  EXPECT_EQ(model().field()->name, "Default Field");
  EXPECT_EQ(model().field()->depth, 120.0);
  EXPECT_EQ(model().field()->width, 90.0);
  ASSERT_TRUE(model().homeTeam().configuration());
  ASSERT_TRUE(model().awayTeam().configuration());
  EXPECT_EQ(model().homeTeam().configuration()->side, p::TeamSide::home);
  EXPECT_FALSE(model().anyTeamSetted());

  makeTeam(12);
  for (std::size_t i = 0; i < 11; ++i) place(i, 0.1 + 0.05 * static_cast<double>(i), 0.5);
  EXPECT_EQ(model().homeTeam().configuration()->numberOfPlayersInField, 11);
  const auto& twelfth = place(11, 0.9, 0.9, K::unableToAddPlayerToField);
  EXPECT_EQ(twelfth.message, std::optional<std::string>(
                                 "Unable to add player to field, reached maximum number of players on field."));
  EXPECT_EQ(model().selectedTeamFieldPlayers().size(), 11u);

  // A substitute comes from the bench: a player already on the field is refused.
  auto onField = model().selectedTeamFieldPlayers();
  const auto& refused = sendFor(event<SubstitutePlayer>([&](auto& e) {
                                  e.fieldPlayerId = onField[0].fieldPlayer.id;
                                  e.playerId = onField[1].player.id;
                                }),
                                K::unableToSubstitutePlayer);
  EXPECT_EQ(refused.message, std::optional<std::string>("Player is already on field."));
  Tsid bench = model().selectedTeamPlayersByType().substitutes.at(0).id;
  sendFor(event<SubstitutePlayer>([&](auto& e) {
            e.fieldPlayerId = onField[0].fieldPlayer.id;
            e.playerId = bench;
          }),
          K::playerSubstituted);
  EXPECT_TRUE(model().selected().isPlayerInField(bench));
  EXPECT_FALSE(model().selected().isPlayerInField(onField[0].player.id));
  EXPECT_EQ(run([&] { return ma->getFieldPlayersByTeamConfigurationId(*model().selectedTeamConfigurationId()); }).size(), 11u);
}

TEST_F(TeamsTab, WithAwayHomeWhatIsDroppedIsStoredMirroredAndShownWhereItWasDropped) {
  openTab();
  makeTeam(3);
  sendFor(ToggleTeamsPlacementEvent{}, K::teamPlacementSwitched);
  place(0, 0.2, 0.3);
  auto stored = run([&] { return ma->getFieldPlayersByTeamConfigurationId(*model().selectedTeamConfigurationId()); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_DOUBLE_EQ(stored[0].position.dx, 0.8);
  EXPECT_DOUBLE_EQ(stored[0].position.dy, 0.7);
  sendFor(event<UpdateFieldPlayerPosition>([&](auto& e) {
            e.fieldPlayerId = stored[0].id;
            e.position = {0.6, 0.1};
          }),
          K::fieldPlayerPositionUpdated);
  EXPECT_DOUBLE_EQ(model().selectedTeamFieldPlayers().at(0).position().dx, 0.6);
  EXPECT_DOUBLE_EQ(model().selectedTeamFieldPlayers().at(0).position().dy, 0.1);

  sendFor(event<AddMarking>([](auto& e) {
            e.position = 0.25;
            e.createdFrom = 0.25;
            e.type = p::MarkingType::vertical;
          }),
          K::markingAdded);
  auto marking = storedMarkings().at(0);
  EXPECT_DOUBLE_EQ(marking.position, 0.75);
  sendFor(event<UpdateMarkingSidesNames>([&](auto& e) {
            e.markingId = marking.id;
            e.sidesNames = {"L", "R"};
          }),
          K::markingSidesNamesUpdated);
  EXPECT_EQ(storedMarkings().at(0).sidesNames, (p::MarkingSidesNames{"R", "L"}));
  sendFor(ToggleTeamsPlacementEvent{}, K::teamPlacementSwitched);
  EXPECT_EQ(model().teamsPlacement(), p::TeamsPlacement::homeAway) << "twice is back";
}

TEST_F(TeamsTab, MarkingGuardsAndBadInputsChangeNothingAndSayWhy) {
  openTab();
  makeTeam(2);
  sendFor(event<AddMarking>([](auto& e) { e.position = 0.5; }), K::markingAdded);
  Tsid marking = storedMarkings().at(0).id;
  struct Refusal {
    const char* what;
    std::function<void()> send;
    std::optional<K> kind;  // none: nothing is emitted
    std::optional<std::string> message;
  } refusals[] = {
      {"a marking past the pitch", [&] { send(event<AddMarking>([](auto& e) { e.position = 1.0001; })); }, {}, {}},
      {"a field of 89 by 44", [&] { send(event<UpdateProjectFieldDimensions>([](auto& e) { e.depth = 89; e.width = 44; })); }, {}, {}},
      {"the same dimensions", [&] { send(event<UpdateProjectFieldDimensions>([](auto& e) { e.depth = 120; e.width = 90; })); }, {}, {}},
      {"side names of 13 characters",
       [&] { send(event<UpdateMarkingSidesNames>([&](auto& e) { e.markingId = marking; e.sidesNames = {std::string(13, 'a'), "B"}; })); },
       K::unableToUpdateMarkingSidesNames, "Unable to update marking side names"},
      {"deleting a marking that is not there", [&] { send(event<DeleteMarking>([](auto& e) { e.markingId = Tsid(4242); })); },
       K::unableToDeleteMarking, "Unable to delete marking"},
      {"a blank saved field name", [&] { send(event<SaveCurrentConfigurationAsTemplate>([](auto& e) { e.name = "   "; })); },
       K::unableToSaveConfigurationAsTemplate, "Unable to save configuration"},
      {"a team without name", [&] { send(event<CreateTeamFromManualCreation>([](auto& e) { e.response = teamOf("  ", 1); })); },
       K::unableToCreateTeamFromManualCreation, "Unable to create team manually"},
  };
  for (auto& r : refusals) {
    std::size_t before = states.size();
    r.send();
    if (r.kind) {
      until([&] { return states.size() > before; }, r.what);
      EXPECT_EQ(state().kind, *r.kind) << r.what;
      EXPECT_EQ(state().message, r.message) << r.what;
    } else {
      settle();
      EXPECT_EQ(states.size(), before) << r.what;
    }
  }
  EXPECT_EQ(storedMarkings().size(), 1u);
  EXPECT_EQ(run([&] { return ma->getProjectFieldByProjectId(project.id); })->depth, 120.0);
  EXPECT_EQ(model().selectedTeamPlayers().size(), 2u);
  EXPECT_TRUE(run([&] { return ma->getTemplateFields(); }).empty());

  // A predefined field's markings are read-only until they are cleared.
  PredefinedField pitch;
  pitch.name = "Halves";
  pitch.depth = 105;
  pitch.width = 68;
  pitch.markings.push_back(MarkingConfiguration{0.5, 0.5, p::MarkingBehaviour::fixed, p::MarkingType::vertical, {}, {}});
  sendFor(event<SetFieldConfigurationFromPredefined>([&](auto& e) { e.field = pitch; }), K::fieldConfigurationUpdated);
  EXPECT_EQ(state().message, std::optional<std::string>("Field added to home team workspace successfully"));
  EXPECT_EQ(model().field()->depth, 105.0);
  const auto& predefined = sendFor(event<AddMarking>([](auto& e) { e.position = 0.3; }), K::unableToEditPredefinedFieldConfiguration);
  EXPECT_EQ(predefined.message, std::optional<std::string>("Cannot edit a predefined field"));
  sendFor(ClearMarkings{}, K::markingsCleared);
  EXPECT_TRUE(model().selectedTeamMarkings().empty());
  sendFor(event<AddMarking>([](auto& e) { e.position = 0.3; }), K::markingAdded);
  sendFor(event<UpdateProjectFieldDimensions>([](auto& e) { e.depth = 90; e.width = 90; }), K::projectFieldDimensionsUpdated);
}

TEST_F(TeamsTab, ABulkEditStoresItsRenameAddUpdateAndTheRemovalOfALeftOutPlayer) {
  openTab();
  makeTeam(3);
  auto players = model().selectedTeamPlayers();
  ManualTeamEditResponse response;
  response.team.name = "Tigers";
  response.players.push_back(PlayerResponse{players[0].id, "Keeper", "GK", 1, std::nullopt});
  response.players.push_back(PlayerResponse{players[2].id, players[2].name, "", players[2].jerseyNumber, std::nullopt});
  response.players.push_back(PlayerResponse{std::nullopt, "New", "", 30, std::nullopt});
  sendFor(event<ManualCreationTeamBulkEdit>([&](auto& e) { e.response = response; }), K::teamBulkEditCompleted);
  EXPECT_EQ(model().selectedTeamData()->name, "Tigers");
  auto stored = run([&] { return ma->getTeamByTeamConfigurationId(*model().selectedTeamConfigurationId()); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->team.name, "Tigers");
  std::vector<std::string> names = namesOf(stored->players);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Keeper", "Lions 3", "New"}));
  EXPECT_EQ(model().selectedTeamPlayers().size(), 3u);
}

// The lines the teams container writes, while it lives.
class TeamsLog {
 public:
  TeamsLog() {
    id_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "TeamsManagementBloc") lines.push_back(std::string(r.level.name) + " " + r.message);
    });
  }
  ~TeamsLog() { platform::logging::LogHub::instance().removeListener(id_); }
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::vector<std::string> lines;

 private:
  platform::logging::ListenerId id_ = 0;
};

TEST_F(TeamsTab, TheLogNamesWhatEachChangeWorksOnAndWhyARefusalCameAbout) {
  openTab();
  TeamsLog log;
  makeTeam(2);
  auto players = model().selectedTeamPlayers();
  const Tsid configuration = *model().selectedTeamConfigurationId();
  auto responseNamed = [&](const std::string& name) {
    ManualTeamEditResponse r;
    r.team.name = name;
    for (const auto& p : players) r.players.push_back(PlayerResponse{p.id, p.name, p.fieldPosition.value_or(""), p.jerseyNumber, std::nullopt});
    return r;
  };
  sendFor(event<ManualCreationTeamBulkEdit>([&](auto& e) { e.response = responseNamed("Lions"); }), K::teamBulkEditCompleted);
  sendFor(event<ManualCreationTeamBulkEdit>([&](auto& e) { e.response = responseNamed("Tigers"); }), K::teamBulkEditCompleted);
  place(0, 0.25, 0.5);
  const Tsid onField = model().selectedTeamFieldPlayers().at(0).fieldPlayer.id;
  sendFor(event<UpdateFieldPlayerPosition>([&](auto& e) {
            e.fieldPlayerId = onField;
            e.position = {0.75, 0.125};
          }),
          K::fieldPlayerPositionUpdated);
  sendFor(DeleteSelectedTeam{}, K::teamDeleted);

  // A team that came from elsewhere may not be edited here, and the refusal names its source.
  run([&] { return ma->insertMATeam(project.id, configuration, "Imported", p::TeamSourceType::ddm, std::nullopt); });
  sendFor(event<TeamImported>([&](auto& e) { e.teamConfigurationId = configuration; }), K::teamImportedSuccessfully);
  sendFor(event<ManualCreationTeamBulkEdit>([&](auto& e) { e.response = responseNamed("Renamed"); }), K::unableToUpdatePlayer);

  for (const std::string& line : std::vector<std::string>{
           "INFO Creating team from manual creation: Lions",
           "INFO No team data changes detected",
           "INFO Team data changes detected: name: true, logo: false",
           "INFO Updating field player position: " + onField.toDecimal() + " to Offset(0.75, 0.125)",
           "INFO Deleting selected team (home) with configuration ID: " + configuration.toDecimal(),
           "WARNING Cannot bulk edit team - selected team data is not editable (sourceType: TeamSourceType.ddm)",
           "INFO Reloading team with configuration ID: " + configuration.toDecimal()}) {
    EXPECT_TRUE(log.has(line)) << line;
  }
}

TEST_F(TeamsTab, MarkingsLogWhatIsShownAndStoredAndAFixedLineOfASavedFieldSaysWhichChangeItRefuses) {
  openTab();
  TeamsLog log;
  sendFor(ToggleTeamsPlacementEvent{}, K::unableToUpdateTeamsPlacement);
  makeTeam(1);
  sendFor(ToggleTeamsPlacementEvent{}, K::teamPlacementSwitched);
  sendFor(event<AddMarking>([](auto& e) {
            e.position = 0.25;
            e.createdFrom = 0.125;
            e.type = p::MarkingType::horizontal;
          }),
          K::markingAdded);
  const Tsid configuration = *model().selectedTeamConfigurationId();

  // A predefined field's fixed line, saved and applied again as the user's own field, stays fixed.
  PredefinedField pitch;
  pitch.name = "Halves";
  pitch.depth = 105;
  pitch.width = 68;
  pitch.markings.push_back(MarkingConfiguration{0.5, 0.5, p::MarkingBehaviour::fixed, p::MarkingType::vertical, {}, {}});
  sendFor(event<SetFieldConfigurationFromPredefined>([&](auto& e) { e.field = pitch; }), K::fieldConfigurationUpdated);
  sendFor(event<SaveCurrentConfigurationAsTemplate>([](auto& e) { e.name = "Halves of mine"; }),
          K::configurationSavedAsTemplate);
  auto saved = run([&] { return ma->getTemplateFields(); });
  ASSERT_EQ(saved.size(), 1u);
  sendFor(event<SetFieldConfigurationFromCustom>([&](auto& e) { e.configuration.templateFieldId = saved[0].id; }),
          K::fieldConfigurationUpdated);
  ASSERT_EQ(model().selectedTeamMarkings().size(), 1u);
  const Tsid fixed = model().selectedTeamMarkings()[0].id;
  struct Refusal {
    const char* what;
    std::function<void()> send;
    const char* logged;
  } refusals[] = {
      {"a move", [&] { send(event<UpdateMarkingPosition>([&](auto& e) { e.markingId = fixed; e.position = 0.4; })); },
       "WARNING Marking can't be moved"},
      {"a deletion", [&] { send(event<DeleteMarking>([&](auto& e) { e.markingId = fixed; })); },
       "WARNING Marking can't be deleted"},
      {"new side names", [&] { send(event<UpdateMarkingSidesNames>([&](auto& e) { e.markingId = fixed; e.sidesNames = {"A", "B"}; })); },
       "WARNING Marking can't be edited"},
  };
  for (auto& r : refusals) {
    std::size_t before = states.size();
    r.send();
    until([&] { return states.size() > before; }, r.what);
    EXPECT_EQ(state().kind, K::unableToEditFixedMarkings) << r.what;
    EXPECT_EQ(state().message, std::optional<std::string>("Cannot edit fixed markings")) << r.what;
    EXPECT_TRUE(log.has(r.logged)) << r.what;
  }
  EXPECT_EQ(storedMarkings().size(), 1u);

  for (const std::string& line : std::vector<std::string>{
           "WARNING No team data available for switching team side",
           "INFO Adding marking to home team",
           "INFO Marking at 0.250000 from 0.125000 is stored at 0.750000 from 0.875000, type horizontal",
           "INFO Saving current configuration as template: " + configuration.toDecimal(),
           "INFO Updating marking position: " + fixed.toDecimal() + " to 0.400000"}) {
    EXPECT_TRUE(log.has(line)) << line;
  }
  for (const auto& line : log.lines) EXPECT_EQ(line.find("Halves of mine"), std::string::npos) << "the user's name: " << line;
}

TEST_F(TeamsTab, ReloadsFromElsewhereAreJoinedAndHeldBackWhileTheEditedPlayerIsOpen) {
  openTab();
  makeTeam(3);
  auto players = model().selectedTeamPlayers();
  // Another device renames the team: a burst of notices gives one reload.
  run([&] { return ma->updateMATeam(project.id, std::string("Renamed"), model().selectedTeamData()->id, std::nullopt); });
  std::size_t before = states.size();
  for (int i = 0; i < 5; ++i) send(TeamsSyncUpdate{});
  passTime(kTeamsSyncDebounce + 50ms);
  until([&] { return state().kind == K::syncReloaded; }, "the reload");
  settle();
  EXPECT_EQ(states.size(), before + 1);
  EXPECT_EQ(model().selectedTeamData()->name, "Renamed");

  // The player whose dialog is open goes elsewhere: the dialog is told, the reload waits for its end.
  send(event<TeamsEditStarted>([&](auto& e) {
    e.kind = TeamsEditKind::playerDialog;
    e.itemId = players[1].id;
  }));
  run([&] { return ma->deleteMAPlayer(players[1].id); });
  send(TeamsSyncUpdate{});
  passTime(kTeamsSyncDebounce + 50ms);
  until([&] { return state().kind == K::editedItemDeletedRemotely; }, "the notice to the dialog");
  const auto& told = state();
  EXPECT_EQ(told.message, std::optional<std::string>("This player was deleted on another device"));
  EXPECT_EQ(told.editKind, std::optional<TeamsEditKind>(TeamsEditKind::playerDialog));
  EXPECT_EQ(model().selectedTeamPlayers().size(), 3u) << "the screen keeps the old model meanwhile";
  send(TeamsEditEnded{});
  passTime(kTeamsSyncDebounce + 50ms);
  until([&] { return state().kind == K::syncReloaded; }, "the reload after the dialog");
  EXPECT_EQ(model().selectedTeamPlayers().size(), 2u);
  EXPECT_FALSE(model().getPlayerById(players[1].id));
}

}  // namespace
}  // namespace veltra::match_analysis
