// The projects home's state container on a real encrypted file: numbered names, bad names refused before anything
// is stored, the summary's figures, observations, deletions refused for references and for other users' projects,
// and what a change made elsewhere does to the panel.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_setup/project_summary.h"
#include "veltra/match_analysis/project_setup/projects_bloc.h"
#include "container_on_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
namespace p = persistence;

TEST(ProjectNames, TheFirstFreeNumberIsTaken) {
  struct Case {
    std::string entered;
    std::vector<std::string> taken;
    std::string expected;
  } cases[] = {
      {"Match", {"Match", "Match 1", "Matches"}, "Match 2"},
      {"Match", {"Match", "Match 2"}, "Match 1"},
      {"Match", {"Matches", "Match 1"}, "Match"},
      {"Final", {}, "Final"},
      {"match", {"MATCH", "Match 1"}, "match 2"},
      {"Match 1", {"Match 1", "Match 10"}, "Match 1 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstFreeName(c.entered, c.taken), c.expected) << c.entered;
}

TEST(ProjectNames, LengthsAreCountedInCharactersAfterTrimming) {
  struct Case {
    std::string name;
    std::optional<ProjectErrorType> expected;
  } cases[] = {
      {"ab", ProjectErrorType::nameTooShort},
      {"   ", ProjectErrorType::nameTooShort},
      {"  ab  ", ProjectErrorType::nameTooShort},
      {"%_", ProjectErrorType::nameTooShort},
      {"\u00A0ab\u3000", ProjectErrorType::nameTooShort},
      {"\uFEFF\u2003ab\u202F\n", ProjectErrorType::nameTooShort},
      {"abc", std::nullopt},
      {std::string(150, 'x'), std::nullopt},
      {std::string(151, 'x'), ProjectErrorType::nameTooLong},
      // 150 two-byte characters are 150 characters, not 300.
      {[] { std::string s; for (int i = 0; i < 150; ++i) s += "ã"; return s; }(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(projectNameError(c.name), c.expected) << c.name;
  EXPECT_EQ(description(ProjectErrorType::nameTooShort, false), "Minimum 3 characters");
  EXPECT_EQ(description(ProjectErrorType::projectWasDeletedOnSync, true), "O projecto que estava selecionado foi eliminado.");
}

// The events, filled in (they have a virtual base, so no designated initialisers).
CreatingProject creating(std::vector<VideoData> videos = {}) {
  CreatingProject e;
  e.videos = std::move(videos);
  return e;
}
CreateProject create(std::string name, std::vector<VideoData> videos = {}) {
  CreateProject e;
  e.name = std::move(name);
  e.videos = std::move(videos);
  return e;
}
ShowProjectSummary showOf(Tsid coordinateId) {
  ShowProjectSummary e;
  e.coordinateId = coordinateId;
  return e;
}
AddVideosToProject addVideos(Tsid projectId, std::vector<AssetDto> assets) {
  AddVideosToProject e;
  e.projectId = projectId;
  e.assets = std::move(assets);
  return e;
}
UpdateObservations observe(Tsid projectId, std::string text) {
  UpdateObservations e;
  e.projectId = projectId;
  e.observations = std::move(text);
  return e;
}
UpdateProjectName rename(Tsid projectId, std::string name) {
  UpdateProjectName e;
  e.projectId = projectId;
  e.name = std::move(name);
  return e;
}
DeleteProject deletion(Tsid coordinateId) {
  DeleteProject e;
  e.coordinateId = coordinateId;
  return e;
}
CreatingProjectRemoveSelectedVideos removal(VideoData video) {
  CreatingProjectRemoveSelectedVideos e;
  e.videoData = std::move(video);
  return e;
}

class ProjectsHome : public testing::ContainerOnWindow<ProjectsBloc, ProjectsState> {
 protected:
  void openHome() {
    start(ma);
    send(ProjectsLoadProjects{});
    until([&] { return states.size() >= 2; }, "the projects");
  }
  template <class E>
  const ProjectsState& sendUntil(E&& event, ProjectsStage stage) {
    return ContainerOnWindow::sendUntil(std::forward<E>(event), [stage](const ProjectsState& s) { return s.stage == stage; });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [id, project] : state().projects) out.push_back(project.name);
    return out;
  }
  VideoData videoOf(Tsid assetCoordinate) {
    auto asset = run([&] { return ma->getAssetData(assetCoordinate); });
    if (!asset) throw std::runtime_error("no asset");
    return VideoData{*asset};
  }
  const ProjectsState& showSummary(Tsid projectId) {
    return sendUntil(showOf(projectCoordinate(projectId)), ProjectsStage::projectSummary);
  }
};

TEST_F(ProjectsHome, ANewProjectTakesTheFirstFreeNameAndItsVideosInOrder) {
  newProject("Match");
  newProject("Match 1");
  newProject("Matches");
  newProject("100");
  openHome();
  EXPECT_EQ(names(), (std::vector<std::string>{"Match", "Match 1", "Matches", "100"}));
  auto first = videoOf(importedAsset("h264.mp4", "first.mp4"));
  auto second = videoOf(importedAsset("h264.mov", "second.mov"));

  send(creating({first, second}));
  // Choosing nothing keeps the selection; removing one drops only that one.
  send(creating());
  until([&] { return state().isCreating(); }, "the setup");
  EXPECT_EQ(state().selectedVideos, (std::vector<VideoData>{first, second}));
  send(removal(first));
  until([&] { return state().selectedVideos.size() == 1; }, "the removal");
  EXPECT_EQ(state().selectedVideos, (std::vector<VideoData>{second}));

  const auto& created = sendUntil(create("  Match ", {second, first}), ProjectsStage::projectCreated);
  ASSERT_TRUE(created.project);
  EXPECT_EQ(created.project->name, "Match 2");
  EXPECT_EQ(created.enteredName, std::optional<std::string>("  Match "));
  EXPECT_EQ(names().back(), "Match 2");
  auto files = run([&] { return ma->getProjectVideoFiles(created.project->id); });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].overridedFileName, "second");
  EXPECT_EQ(files[1].overridedFileName, "first");

  // "%" in a name is a character, not a pattern: "100" does not begin with "10%".
  send(creating());
  const auto& plain = sendUntil(create("10% ", {}), ProjectsStage::projectCreated);
  EXPECT_EQ(plain.project->name, "10%");
  EXPECT_FALSE(plain.enteredName);

  // No-break and other Unicode spaces around a name are trimmed like blanks.
  send(creating());
  const auto& padded = sendUntil(create("\u00A0Final\u2003", {}), ProjectsStage::projectCreated);
  EXPECT_EQ(padded.project->name, "Final");
  EXPECT_FALSE(padded.enteredName);
}

TEST_F(ProjectsHome, BadNamesAreRefusedWithTheirMessageAndNothingIsStored) {
  auto kept = newProject("Derby");
  openHome();
  for (std::string name : {std::string("ab"), std::string(151, 'n'), std::string("    "), std::string("%_")}) {
    send(creating());
    const auto& refused = sendUntil(create(name, {}), ProjectsStage::error);
    EXPECT_EQ(refused.errorType, projectNameError(name).value()) << name;
  }
  showSummary(kept.id);
  const auto& shortName = sendUntil(rename(kept.id, " x "), ProjectsStage::error);
  EXPECT_EQ(shortName.errorType, ProjectErrorType::nameTooShort);
  auto stored = run([&] { return ma->getAllProjects(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Derby");
}

TEST_F(ProjectsHome, TheSummaryCountsTeamsCutsAnnotatedCutsAndSavesAndAddedVideosKeepTheFigures) {
  auto project = newProject("Derby");
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset);
  auto annotated = newCut(project.id, file.id, 1s, 3s);
  newCut(project.id, file.id, 4s, 6s);
  annotation(annotated.id, 1);
  annotation(annotated.id, 2);
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  run([&] {
    return ma->insertMATeam(project.id, configurations.homeTeam.id, "Home", p::TeamSourceType::manual, std::nullopt);
  });
  openHome();

  const auto& summary = showSummary(project.id);
  EXPECT_EQ(summary.kpis, (ProjectSummaryKpis{1, 2, 1, false}));
  EXPECT_EQ(summary.videos.size(), 1u);

  run([&] { return ma->insertPresentationSave(false, 5s, "Save", project.id, p::PresentationSaveType::aggregated); });
  auto more = run([&] { return ma->getAssetData(importedAsset("h264.mov", "second.mov")); });
  std::size_t before = states.size();
  send(addVideos(project.id, {*more}));
  until([&] { return states.size() > before && state().videos.size() == 2; }, "the added video");
  EXPECT_EQ(state().kpis, (ProjectSummaryKpis{1, 2, 1, false})) << "figures wait for the next load";
  const auto& again = showSummary(project.id);
  EXPECT_EQ(again.kpis, (ProjectSummaryKpis{1, 2, 1, true}));
  EXPECT_TRUE(states[states.size() - 2].fromSummary) << "the loading state replaced a summary";
}

TEST_F(ProjectsHome, ObservationsAreStoredAndRenamingLeavesTheProjectItselfOut) {
  auto derby = newProject("Derby");
  newProject("Derby 1");
  openHome();
  showSummary(derby.id);
  const std::string delta = R"([{"insert":"Press "},{"insert":"high","attributes":{"bold":true}},{"insert":"\n"}])";
  std::size_t before = states.size();
  send(observe(derby.id, delta));
  until([&] { return states.size() > before; }, "the stored observations");
  EXPECT_EQ(state().project->observations, delta);
  EXPECT_EQ(run([&] { return ma->getProject(derby.id); })->observations, delta);

  // Its own name is no clash; another project's is.
  send(rename(derby.id, "Derby"));
  settle();
  EXPECT_EQ(run([&] { return ma->getProject(derby.id); })->name, "Derby");
  before = states.size();
  send(rename(derby.id, "Derby 1"));
  until([&] { return states.size() > before; }, "the renamed project");
  EXPECT_EQ(state().project->name, "Derby 1 1");
  EXPECT_EQ(state().enteredName, std::optional<std::string>("Derby 1")) << "the summary carries the name given";
  EXPECT_EQ(state().projects.find(derby.id)->name, "Derby 1 1");
  EXPECT_EQ(state().kpis, (ProjectSummaryKpis{0, 0, 0, false}));
}

TEST_F(ProjectsHome, DeletionsRefusedForReferencesOrAnotherOwnerChangeNothing) {
  auto mine = newProject("Mine");
  auto used = newProject("Used");
  user = Tsid(555);
  auto theirs = newProject("Theirs");
  user = Tsid(persistence::testing::kUser);
  Tsid usedCoordinate = projectCoordinate(used.id);
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(70), "documents", "document", "/", false); });
  run([&] { return references->createReference(usedCoordinate, doc.id, core::ArtifactReferenceType::association); });
  openHome();

  const auto& refused = sendUntil(deletion(usedCoordinate), ProjectsStage::error);
  EXPECT_EQ(refused.errorType, ProjectErrorType::projectHasReferences);
  std::size_t before = states.size();
  send(deletion(usedCoordinate));
  settle();
  EXPECT_EQ(states.size(), before) << "the same refusal over the same projects is not emitted again";

  send(CreateOrSelect{});
  const auto& notOwner = sendUntil(deletion(projectCoordinate(theirs.id)), ProjectsStage::error);
  EXPECT_EQ(notOwner.errorType, ProjectErrorType::notAllowed);
  EXPECT_TRUE(run([&] { return ma->getProject(theirs.id); }));
  showSummary(theirs.id);
  EXPECT_FALSE(state().mayChange) << "the summary offers no change to another's project";
  auto theirsBefore = *run([&] { return ma->getProject(theirs.id); });
  const auto& noRename = sendUntil(rename(theirs.id, "Mine now"), ProjectsStage::error);
  EXPECT_EQ(noRename.errorType, ProjectErrorType::notAllowed);
  showSummary(theirs.id);
  const auto& noObservations = sendUntil(observe(theirs.id, "Taken over"), ProjectsStage::error);
  EXPECT_EQ(noObservations.errorType, ProjectErrorType::notAllowed);
  EXPECT_EQ(*run([&] { return ma->getProject(theirs.id); }), theirsBefore) << "neither name nor observations changed";
  showSummary(theirs.id);
  const auto& noVideos = sendUntil(addVideos(theirs.id, {videoOf(importedAsset()).asset}), ProjectsStage::error);
  EXPECT_EQ(noVideos.errorType, ProjectErrorType::notAllowed);
  EXPECT_TRUE(run([&] { return ma->getProjectVideoFiles(theirs.id); }).empty()) << "no video was added";
  showSummary(mine.id);
  EXPECT_TRUE(state().mayChange) << "one's own project";

  const auto& deleted = sendUntil(deletion(projectCoordinate(mine.id)), ProjectsStage::projectDeleted);
  EXPECT_EQ(deleted.project->id, mine.id);
  EXPECT_EQ(names(), (std::vector<std::string>{"Used", "Theirs"}));
  const auto& gone = sendUntil(deletion(Tsid(424242)), ProjectsStage::error);
  EXPECT_EQ(gone.errorType, ProjectErrorType::projectNotFound);
}

TEST_F(ProjectsHome, AChangeMadeElsewhereRefreshesThePanelItShows) {
  auto shown = newProject("Shown");
  openHome();
  send(creating({videoOf(importedAsset())}));
  newProject("Elsewhere");
  std::size_t before = states.size();
  send(UpdateOnSynchronization{});
  until([&] { return states.size() > before; }, "the refreshed setup");
  EXPECT_EQ(state().stage, ProjectsStage::creatingProject);
  EXPECT_EQ(state().selectedVideos.size(), 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"Shown", "Elsewhere"}));

  showSummary(shown.id);
  auto file = newVideo(shown.id, importedAsset("h264.mov", "late.mov"));
  newCut(shown.id, file.id, 1s, 2s);
  before = states.size();
  send(UpdateOnSynchronization{});
  until([&] { return states.size() > before; }, "the refreshed summary");
  EXPECT_EQ(state().kpis.cuts, 1);
  EXPECT_EQ(state().videos.size(), 1u);

  run([&] { return ma->deleteProject(projectCoordinate(shown.id)); });
  UpdateOnSynchronization fromProjects;
  fromProjects.tableUpdate = p::TableUpdateEventData::forTable("match_analysis__ma_projects", p::TableUpdateAction::update, {});
  const auto& deleted = sendUntil(fromProjects, ProjectsStage::error);
  EXPECT_EQ(deleted.errorType, ProjectErrorType::projectWasDeletedOnSync);
  EXPECT_EQ(names(), (std::vector<std::string>{"Elsewhere"}));
}

// The list is read when the home opens; a summary opened before that read ends stays open, over the fresh list.
TEST_F(ProjectsHome, AListReadThatEndsAfterASummaryOpenedKeepsTheSummary) {
  auto derby = newProject("Derby");
  openHome();
  showSummary(derby.id);
  auto later = newProject("Final");
  send(ProjectsLoadProjects{});
  until([&] { return state().projects.find(later.id) != nullptr; }, "the list read again");
  EXPECT_TRUE(state().isSummary()) << state().typeName();
  ASSERT_TRUE(state().project);
  EXPECT_EQ(state().project->name, "Derby");
  EXPECT_EQ(names(), (std::vector<std::string>{"Derby", "Final"}));
}

TEST_F(ProjectsHome, EventsThatNeedASummaryOrTheSetupChangeNothingElsewhere) {
  auto project = newProject("Derby");
  openHome();
  std::size_t before = states.size();
  auto asset = run([&] { return ma->getAssetData(importedAsset()); });
  send(addVideos(project.id, {*asset}));
  send(rename(project.id, "Renamed"));
  send(observe(project.id, "[]"));
  send(create("New one", {}));
  send(removal(VideoData{*asset}));
  settle();
  EXPECT_EQ(states.size(), before);
  EXPECT_EQ(run([&] { return ma->getAllProjects(); }).size(), 1u);
  EXPECT_TRUE(run([&] { return ma->getProjectVideoFiles(project.id); }).empty());
}

// The summary's lines of videos and its creation day: the date in the module's language, the duration in two
// digits each (none is 00:00:00), the size as the asset library writes it; the day on the local clock.
TEST(ProjectSummaryTexts, VideoLinesAndTheCreationDay) {
  using std::chrono::sys_days;
  struct Case {
    const char* what;
    std::optional<std::int64_t> micros;
    std::int64_t size;
    bool pt;
    ProjectVideoRow shown;
  };
  const core::DateTime imported = sys_days(std::chrono::year(2024) / 3 / 5) + 10h;
  const std::vector<Case> cases{
      {"no duration", std::nullopt, 999, false, {"first half", "05/03/2024", "00:00:00", "999 B"}},
      {"over an hour, cut to seconds", 3723'900'000, 2'500'000, false, {"first half", "05/03/2024", "01:02:03", "3 MB"}},
      {"in Portuguese", 59'000'000, 1500, true, {"first half", "05/03/2024", "00:00:59", "2 KB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VideoFileDto video;
    video.overridedFileName = "first half";
    video.assetData.importationDate = imported;
    video.assetData.durationMicros = c.micros;
    video.assetData.size = c.size;
    EXPECT_EQ(projectVideoRow(video, c.pt), c.shown);
  }
  // Just before midnight UTC is already the next day in Lisbon's summer time.
  const char* before = std::getenv("TZ");
  std::string kept = before ? before : "";
  setenv("TZ", "Europe/Lisbon", 1);
  tzset();
  const core::DateTime late = sys_days(std::chrono::year(2024) / 7 / 3) + 23h + 30min;
  EXPECT_EQ(projectCreatedText(late, false), "Created at 4 July 2024");
  EXPECT_EQ(projectCreatedText(late, true), "Criado a 4 julho 2024");
  if (before) {
    setenv("TZ", kept.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace veltra::match_analysis
