// The cut dashboard's teams in a real window over a project with two teams on the field: sides follow the teams
// placement, presses choose the next cut's team or player in the recording manager (a player brings its team,
// pressing it again clears both), and nothing can be pressed while a cut is recorded.

#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include "workspace_window.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/project_management/team_toolbar_view.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
using namespace std::chrono_literals;

// A player standing at 2 s of a 30 s file.
struct ParkedPlayer final : RecordingPlayer {
  VideoValue current;
  ParkedPlayer() {
    current.isInitialized = true;
    current.duration = 30s;
    current.position = 2s;
  }
  VideoValue value() const override { return current; }
  Future<std::optional<Duration>> position() override {
    return Future<std::optional<Duration>>::value(current.position);
  }
  Future<void> seekTo(Duration p) override {
    current.position = p;
    return Future<void>::value();
  }
  Future<void> play() override { return Future<void>::value(); }
  Future<void> pause() override { return Future<void>::value(); }
  void setVolume(double) override {}
};

class TeamToolbarView : public testing::WorkspaceWindow {
 protected:
  TeamBundle team(Tsid configuration, const std::string& name, std::vector<persistence::Offset> onField,
                  std::optional<Tsid> logo = std::nullopt) {
    ManualTeamCreationResponse dialog;
    dialog.team.name = name;
    dialog.team.logoArtifactCoordinateId = logo;
    for (std::size_t i = 0; i < onField.size(); ++i) {
      dialog.players.push_back(PlayerResponse{std::nullopt, name + " " + std::to_string(i), "",
                                              static_cast<std::int64_t>(i + 7), std::nullopt});
    }
    auto bundle = run([&] { return ma->createManualTeam(project.id, configuration, dialog); });
    for (std::size_t i = 0; i < onField.size(); ++i) {
      run([&] { return ma->addPlayerToField(bundle.players[i].id, onField[i], configuration); });
    }
    return bundle;
  }
  void press(Gtk::Button* b) {
    ASSERT_NE(b, nullptr);
    platform::async::Loop::Scope scope(host.loop);
    b->clicked();
    ut::drain();
  }
};

TEST_F(TeamToolbarView, SidesFollowThePlacementAndPressesChooseTheNextCutsTeamOrPlayer) {
  project = newProject();
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  const auto crest = importedFile("png", "crest.png");
  auto home = team(configurations.homeTeam.id, "Home", {{0.2, 0.3}, {0.6, 0.5}}, crest.coordinate);
  auto away = team(configurations.awayTeam.id, "Away", {{0.4, 0.5}});
  open(project);
  turn([&] { return state().stage != WorkspaceStage::initial && model().homeTeam() && model().awayTeam(); },
       "the project with its teams");
  auto manager = VideoCutRecordingManager::create();
  CutDashboardTeamToolbar* toolbar = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toolbar = new CutDashboardTeamToolbar(bloc, manager);
    toolbar->setAssets(assets);
  }
  owned.reset(toolbar);
  show(toolbar);
  Tsid homeId = home.team.id, awayId = away.team.id;
  Tsid first = home.players[0].id;
  turn([&] { return toolbar->playerButton(first) && toolbar->playerButton(first)->get_mapped(); }, "the players");
  EXPECT_EQ(toolbar->sides(), std::make_pair(std::optional<Tsid>(homeId), std::optional<Tsid>(awayId)));
  EXPECT_EQ(toolbar->playerButton(first)->get_label(), "7");
  // A team with a logo shows it on its button, 24 x 24; one without shows its name.
  turn([&] {
    auto* logo = dynamic_cast<AssetImageWidget*>(core::findByKey(*toolbar->teamButton(homeId), CutDashboardTeamToolbar::kTeamLogoKey));
    return logo && logo->picture().individual().shown() && logo->picture().individual().shown()->id == crest.asset.id &&
           logo->get_allocated_width() == 24 && logo->get_allocated_height() == 24;
  }, "the home team's logo");
  EXPECT_EQ(toolbar->teamButton(homeId)->get_tooltip_text(), "Home");
  EXPECT_EQ(toolbar->teamButton(awayId)->get_label(), "Away");
  EXPECT_EQ(core::findByKey(*toolbar->teamButton(awayId), CutDashboardTeamToolbar::kTeamLogoKey), nullptr);
  auto* logoShown = core::findByKey(*toolbar->teamButton(homeId), CutDashboardTeamToolbar::kTeamLogoKey);

  // A player brings its team; pressing it again clears both; a team drops the player.
  press(toolbar->playerButton(first));
  EXPECT_EQ(manager->selectedTeamId(), homeId);
  EXPECT_EQ(manager->selectedPlayerId(), first);
  turn([&] { return toolbar->playerButton(first)->get_name() == "team_player_selected"; }, "the chosen player");
  EXPECT_EQ(toolbar->teamButton(homeId)->get_name(), "team_button_selected");
  press(toolbar->playerButton(first));
  EXPECT_EQ(manager->selectedTeamId(), std::nullopt);
  EXPECT_EQ(manager->selectedPlayerId(), std::nullopt);
  press(toolbar->playerButton(first));
  press(toolbar->teamButton(awayId));
  EXPECT_EQ(manager->selectedTeamId(), awayId);
  EXPECT_EQ(manager->selectedPlayerId(), std::nullopt);

  // The swap changes the sides.
  ASSERT_TRUE(toolbar->swapButton()->get_sensitive());
  press(toolbar->swapButton());
  turn([&] { return toolbar->sides().first == std::optional<Tsid>(awayId); }, "the swapped sides");
  EXPECT_EQ(toolbar->sides().second, std::optional<Tsid>(homeId));
  EXPECT_TRUE(toolbar->swapButton()->get_sensitive());
  EXPECT_EQ(core::findByKey(*toolbar->teamButton(homeId), CutDashboardTeamToolbar::kTeamLogoKey), logoShown)
      << "the rebuilt toolbar keeps the logo it had, not loading it again";

  // While a cut is recorded nothing can be pressed.
  auto player = std::make_shared<ParkedPlayer>();
  auto cut = PlayableVideoFile::make(VideoFileDto{});
  auto start = std::make_shared<StartVideoCutRecording>(std::nullopt, cut, player, std::nullopt, std::nullopt);
  auto started = [&] {
    platform::async::Loop::Scope scope(host.loop);
    return manager->executeCommand(start);
  }();
  turn([&] { return started.isCompleted() && manager->isRecording(); }, "the recording");
  turn([&] { return toolbar->playerButton(first) && !toolbar->playerButton(first)->get_sensitive(); },
       "the buttons disabled");
  EXPECT_FALSE(toolbar->teamButton(homeId)->get_sensitive());
  EXPECT_FALSE(toolbar->teamButton(awayId)->get_sensitive());
  auto shot = (std::filesystem::temp_directory_path() / ("team-toolbar-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
}

TEST_F(TeamToolbarView, AProjectWithoutTeamsShowsItsOneLineAndNoActions) {
  project = newProject();
  open(project);
  turn([&] { return state().stage != WorkspaceStage::initial; }, "the project");
  auto manager = VideoCutRecordingManager::create();
  CutDashboardTeamToolbar* toolbar = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toolbar = new CutDashboardTeamToolbar(bloc, manager);
  }
  owned.reset(toolbar);
  show(toolbar);
  turn([&] {
    auto* none = core::findByKey(*toolbar, "team_toolbar_no_teams");
    return none && none->get_mapped();
  }, "the no-teams line");
  EXPECT_TRUE(ut::showsText(*toolbar, "No teams have been defined for this project yet."));
  EXPECT_FALSE(toolbar->swapButton()->get_mapped()) << "no placement to swap, no actions box";
}

}  // namespace
}  // namespace veltra::match_analysis
