// Changes made on the user's second device travel through the backend stand-in into the open containers of the
// first: the home's summary shows a project renamed there, the tag-list tab a renamed project list, and the teams
// tab a player added and a marking moved there, while an open player dialog hears of its player's deletion.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/device_services.h"
#include "veltra/match_analysis/project_setup/sync_followers.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using persistence::testing::SyncedDevice;
namespace p = persistence;
namespace async = platform::async;

class HomeTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~HomeTwoDevices() override {
    if (a) {
      async::Loop::Scope scope(a->loop);
      subscription.cancel().ignore();
      if (projects) projects->close().ignore();
      if (tags) tags->close().ignore();
      if (teams) teams->close().ignore();
      until([&] {
        return (!projects || projects.use_count() == 1) && (!tags || tags.use_count() == 1) && (!teams || teams.use_count() == 1);
      }, 30s);
      projects.reset();
      tags.reset();
      teams.reset();
      sync.reset();
      onA.reset();
    }
    if (b) {
      async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  void start() {
    goLive();
    onA = std::make_unique<testing::MatchAnalysisOn>(*a);
    onB = std::make_unique<testing::MatchAnalysisOn>(*b);
    sync = std::make_shared<MatchAnalysisSynchronization>(a->broker);
  }
  template <class F>
  auto on(SyncedDevice& d, F begin) {
    using T = typename decltype(begin())::value_type;
    return await<T>(d, match_analysis::testing::borrowedStart<T>(begin));
  }
  template <class F>
  auto eventually(SyncedDevice& d, F read) {
    return readUntil(d, [&] { return on(d, read); }, [](const auto& value) { return static_cast<bool>(value); });
  }
  template <class C, class E>
  void sendOnA(C& container, E event) {
    async::Loop::Scope scope(a->loop);
    container->send(std::move(event));
  }
  // A project of A, with its coordinate, once B has both.
  std::pair<MAProjectDto, Tsid> sharedProject(const std::string& name) {
    auto project = on(*a, [&] { return onA->service->createProject(core::DateTime{}, name); });
    auto coordinate = on(*a, [&] { return onA->service->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
    EXPECT_TRUE(coordinate);
    EXPECT_TRUE(eventually(*b, [&] { return onB->service->getProject(project.id); }));
    return {project, coordinate->id};
  }

  std::unique_ptr<testing::MatchAnalysisOn> onA, onB;
  std::shared_ptr<MatchAnalysisSynchronization> sync;
  std::shared_ptr<ProjectsBloc> projects;
  std::shared_ptr<MATagsBloc> tags;
  std::shared_ptr<TeamsManagementBloc> teams;
  async::StreamSubscription subscription;
};

TEST_F(HomeTwoDevices, TheHomesSummaryAndTheTagListTabShowWhatTheOtherDeviceRenamed) {
  start();
  auto [project, coordinate] = sharedProject("Derby");
  auto base = on(*a, [&] { return onA->service->templateTags()->createMATemplateTagsHierarchy("Base"); });
  auto list = on(*a, [&, id = project.id] { return onA->service->setProjectHierarchyFromTemplateHierarchy(id, base.id); });
  ASSERT_TRUE(eventually(*b, [&] { return onB->service->projectTags()->getMAProjectHierarchyByProjectId(project.id); }));

  {
    async::Loop::Scope scope(a->loop);
    projects = std::make_shared<ProjectsBloc>(onA->service);
    subscription = followProjectsList(*sync, projects);
    projects->send(ProjectsLoadProjects{});
    ShowProjectSummary show;
    show.coordinateId = coordinate;
    projects->send(show);
  }
  ASSERT_TRUE(until([&] { return projects->state().isSummary(); }));

  on(*b, [&, id = project.id] { return onB->service->updateProjectName(id, "Derby day"); });
  if (!until([&] { return projects->state().isSummary() && projects->state().project->name == "Derby day"; })) {
    auto stored = on(*a, [&, id = project.id] { return onA->service->getProject(id); });
    const auto& state = projects->state();
    FAIL() << "the projects view is in its " << state.typeName() << " state, showing "
           << (state.project ? state.project->name : "no project") << "; A's database holds "
           << (stored ? stored->name : "no project");
  }
  EXPECT_EQ(projects->state().projects.find(project.id)->name, "Derby day");

  // The tag-list tab opens the project's list; B renames it.
  async::StreamSubscription tagsFollowing;
  {
    async::Loop::Scope scope(a->loop);
    tags = std::make_shared<MATagsBloc>(onA->service, onA->service->projectTags(), onA->service->templateTags(), project.id);
    tagsFollowing = followTagLists(*sync, tags);
    tags->send(LoadTagHierarchies{});
  }
  ASSERT_TRUE(until([&] { return tags->isProjectHierarchyCurrentlyInEditing(); }));
  on(*b, [&, id = list.id] { return onB->service->dependencies().tagsRepository->updateMAProjectTagsHierarchyName(id, "Derby tags"); });
  ASSERT_TRUE(until([&] { return tags->state().model.hierarchy() && tags->state().model.hierarchy()->name == "Derby tags"; }));
  EXPECT_TRUE(tags->isProjectHierarchyCurrentlyInEditing());
  async::Loop::Scope scope(a->loop);
  tagsFollowing.cancel().ignore();
}

TEST_F(HomeTwoDevices, TheTeamsTabShowsAPlayerAddedAMarkingMovedAndSidesSwitchedThereAndTellsAnOpenDialogOfADeletion) {
  start();
  auto [project, coordinate] = sharedProject("Derby");
  auto configurations = on(*a, [&, id = project.id] { return onA->service->insertDefaultTeamConfigurations(id); });
  ManualTeamCreationResponse dialog;
  dialog.team.name = "Home";
  dialog.players.push_back(PlayerResponse{std::nullopt, "One", "", 1, std::nullopt});
  dialog.players.push_back(PlayerResponse{std::nullopt, "Two", "", 2, std::nullopt});
  auto team = on(*a, [&, id = project.id] { return onA->service->createManualTeam(id, configurations.homeTeam.id, dialog); });
  ASSERT_TRUE(eventually(*b, [&] { return onB->service->repository().getTeamById(team.team.id); }));

  {
    async::Loop::Scope scope(a->loop);
    teams = std::make_shared<TeamsManagementBloc>(project.id, onA->service);
    subscription = followTeams(*sync, teams);
    teams->send(LoadTeams{});
  }
  ASSERT_TRUE(until([&] { return teams->state().kind == TeamsStateKind::loaded; }));
  ASSERT_EQ(teams->state().model.selectedTeamPlayers().size(), 2u);

  on(*b, [&] { return onB->service->insertMAPlayer(std::nullopt, 3, coordinate, "Three", std::nullopt, team.team.id); });
  ASSERT_TRUE(until([&] { return teams->state().model.selectedTeamPlayers().size() == 3; }));
  EXPECT_EQ(teams->state().kind, TeamsStateKind::syncReloaded);

  AddMarking marking;
  marking.position = 0.4;
  marking.type = p::MarkingType::vertical;
  sendOnA(teams, marking);
  ASSERT_TRUE(until([&] { return teams->state().model.selectedTeamMarkings().size() == 1; }));
  Tsid markingId = teams->state().model.selectedTeamMarkings()[0].id;
  auto movedOnB = eventually(*b, [&] { return onB->service->updateMarkingPosition(markingId, 0.6); });
  ASSERT_TRUE(movedOnB) << "the marking reached the other device";
  ASSERT_TRUE(until([&] {
    auto m = teams->state().model.getMarkingById(markingId);
    return m && m->position == 0.6;
  }));

  // The sides switched there: the placement is the project's row, not a teams table.
  on(*b, [&, id = project.id] { return onB->service->updateMAProjectTeamsPlacement(id, p::TeamsPlacement::awayHome); });
  ASSERT_TRUE(until([&] { return teams->state().model.teamsPlacement() == p::TeamsPlacement::awayHome; }));
  EXPECT_EQ(teams->state().kind, TeamsStateKind::syncReloaded);

  Tsid two = team.players[1].id;
  TeamsEditStarted editing;
  editing.kind = TeamsEditKind::playerDialog;
  editing.itemId = two;
  sendOnA(teams, editing);
  on(*b, [&] { return onB->service->deleteMAPlayer(two); });
  ASSERT_TRUE(until([&] { return teams->state().kind == TeamsStateKind::editedItemDeletedRemotely; }));
  EXPECT_EQ(teams->state().message, std::optional<std::string>("This player was deleted on another device"));
  sendOnA(teams, TeamsEditEnded{});
  ASSERT_TRUE(until([&] { return !teams->state().model.getPlayerById(two); }));
}

}  // namespace
}  // namespace veltra::match_analysis
