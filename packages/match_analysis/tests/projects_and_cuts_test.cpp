// Projects, their video files and cuts on a real encrypted file with the real references, tags and asset
// services: what is stored together, what is shared, and what each deletion leaves behind.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

class ProjectsAndCuts : public MatchAnalysisTestWindow {};

TEST_F(ProjectsAndCuts, ACreatedProjectHasItsCoordinateAndOwnerPermissionAndADeletedOneIsOnlyMarked) {
  auto project = newProject("Derby");
  EXPECT_EQ(project.observations, "");
  EXPECT_EQ(project.teamsPlacement, p::TeamsPlacement::homeAway);
  Tsid coordinate = projectCoordinate(project.id);
  EXPECT_EQ(count("authentication_controller__artifact_permissions",
                  "artifact_coordinate_id = " + std::to_string(coordinate.toLong())),
            1);
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset);
  newCut(project.id, file.id, 1s, 5s);

  auto deleted = run([&] { return ma->deleteProject(coordinate); });
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->id, project.id);
  EXPECT_FALSE(run([&] { return ma->getProject(project.id); }));
  EXPECT_TRUE(run([&] { return ma->getAllProjects(); }).empty());
  // Only the status changed: the cuts are still counted and the row is still there.
  EXPECT_EQ(run([&] { return ma->getNumberOfCutsOfProject(project.id); }), 1);
  EXPECT_EQ(count("match_analysis__ma_projects", "status = 'DELETED'"), 1);
  // An unknown coordinate changes nothing.
  EXPECT_FALSE(run([&] { return ma->deleteProject(Tsid(424242)); }));
}

TEST_F(ProjectsAndCuts, AProjectThatALiveArtifactReferencesIsNotDeleted) {
  auto project = newProject();
  Tsid coordinate = projectCoordinate(project.id);
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(70), "documents", "document", "/", false); });
  run([&] { return references->createReference(coordinate, doc.id, core::ArtifactReferenceType::association); });
  EXPECT_THROW(run([&] { return ma->deleteProject(coordinate); }), p::ArtifactHasReferencesException);
  EXPECT_TRUE(run([&] { return ma->getProject(project.id); }));
}

TEST_F(ProjectsAndCuts, TwoFilesOfOneAssetShareTheirReferenceWhichOutlivesTheFirstDeletion) {
  auto project = newProject();
  auto asset = importedAsset();
  auto first = newVideo(project.id, asset, "first half");
  auto second = newVideo(project.id, asset, "second half");
  EXPECT_EQ(first.artifactReference.id, second.artifactReference.id);
  EXPECT_EQ(first.assetData.coordinateId, std::optional<Tsid>(asset));
  auto cut = newCut(project.id, first.id, 2s, 4s);
  annotation(cut.id, 1);

  auto removed = run([&] { return ma->deleteVideoFile(first); });
  ASSERT_TRUE(removed);
  EXPECT_EQ(count("match_analysis__video_cuts"), 0) << "the file's cuts go with it";
  EXPECT_EQ(count("match_analysis__annotations"), 0);
  EXPECT_TRUE(run([&] { return references->getArtifactReferenceById(second.artifactReference.id); }))
      << "the other file still needs the reference";
  auto files = run([&] { return ma->getProjectVideoFiles(project.id); });
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].overridedFileName, "second half");
}

TEST_F(ProjectsAndCuts, AddingVideosIsAllOrNothingWhenAnAssetCannotBeRead) {
  auto project = newProject();
  auto asset = importedAsset();
  std::vector<VideoToAdd> videos{{asset, {}, "good"}, {Tsid(987654), {}, "not an asset"}};
  EXPECT_ANY_THROW(run([&] { return ma->addVideoFilesToProject(project.id, videos); }));
  EXPECT_EQ(count("match_analysis__video_files"), 0);
  EXPECT_TRUE(run([&] { return ma->getProjectVideoFiles(project.id); }).empty());
}

TEST_F(ProjectsAndCuts, CutsOfOneTeamShareItsTagReferenceUntilTheLastOfThemGoes) {
  auto project = newProject();
  auto file = newVideo(project.id, importedAsset());
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  ManualTeamCreationResponse dialog;
  dialog.team.name = "Visitors";
  dialog.players.push_back(PlayerResponse{std::nullopt, "Keeper", "GK", 7, std::nullopt});
  auto team = run([&] { return ma->createManualTeam(project.id, configurations.homeTeam.id, dialog); });
  Tsid player = team.players.at(0).id;

  auto added = run([&] {
    return ma->addVideoCut(core::DateTime{}, 5s, "attack", project.id, 1s, file.id, player, team.team.id);
  });
  ASSERT_EQ(added.createdTagsByCoordinateId.size(), 2u);
  std::set<std::string> names;
  for (const auto& [id, tag] : added.createdTagsByCoordinateId) names.insert(tag.displayName);
  EXPECT_EQ(names, (std::set<std::string>{"Visitors", "Keeper (7)"}));
  auto other = newCut(project.id, file.id, 6s, 9s, player, team.team.id);
  ASSERT_TRUE(added.videoCut.teamTagReference && other.teamTagReference);
  EXPECT_EQ(added.videoCut.teamTagReference->id, other.teamTagReference->id);

  // Deleting one cut keeps the tags of the other.
  run([&] { return ma->deleteVideoCut(added.videoCut.id); });
  auto kept = run([&] { return ma->getVideoCut(other.id); });
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->teamTagReference);
  ASSERT_TRUE(kept->playerTagReference);
  EXPECT_EQ(kept->teamTagReference->id, other.teamTagReference->id);
  // The last one takes the references with it.
  run([&] { return ma->deleteVideoCut(other.id); });
  EXPECT_FALSE(run([&] { return references->getArtifactReferenceById(other.teamTagReference->id); }));
  EXPECT_FALSE(run([&] { return references->getArtifactReferenceById(other.playerTagReference->id); }));

  // An unknown team or player is ignored.
  auto plain = run([&] { return ma->addVideoCut(core::DateTime{}, 2s, "plain", project.id, 1s, file.id, Tsid(5), Tsid(6)); });
  EXPECT_TRUE(plain.createdTagsByCoordinateId.empty());
  EXPECT_FALSE(plain.videoCut.teamTagReference);
}

TEST_F(ProjectsAndCuts, CutValuesRoundTripAndFiguresCountDistinctAnnotatedCuts) {
  auto project = newProject();
  auto file = newVideo(project.id, importedAsset());
  auto a = newCut(project.id, file.id, 10s, 25s);
  auto b = newCut(project.id, file.id, 30s, 31s);
  for (int i = 0; i < 3; ++i) annotation(a.id, i);
  EXPECT_EQ(run([&] { return ma->getNumberOfCutsOfProject(project.id); }), 2);
  EXPECT_EQ(run([&] { return ma->getNumberOfAnnotatedCutsOfProject(project.id); }), 1);
  EXPECT_EQ(run([&] { return ma->getVideoCutDuration(a.id); }), Duration(15s));
  EXPECT_EQ(run([&] { return ma->getVideoCutDuration(Tsid(1)); }), Duration(0));
  // Pause times are anchor times: before the first pause they equal video times.
  annotation(b.id, 1, p::AnnotationType::pause, 0ms, 2500ms);
  EXPECT_EQ(run([&] { return ma->getVideoCutDuration(b.id); }), Duration(1s)) << "a pause before the cut holds nothing";
  auto elsewhere = newProject("Elsewhere");
  auto c = newCut(elsewhere.id, newVideo(elsewhere.id, *file.assetData.coordinateId).id, 40s, 41s);
  annotation(c.id, 1, p::AnnotationType::pause, 40200ms, 42700ms);
  EXPECT_EQ(run([&] { return ma->getVideoCutDuration(c.id); }), Duration(3500ms)) << "a pause holds the picture";
  annotation(c.id, 2, p::AnnotationType::pause, 41700ms, 43200ms);
  EXPECT_EQ(run([&] { return ma->getVideoCutDuration(c.id); }), Duration(4s)) << "overlapping pauses count once";

  ChromaKeyConfig key{p::Color::fromArgb(0xFF00FF00), 0.4, 0.1, true};
  run([&] { return ma->updateVideoCutChromaKeyConfig(key, a.id); });
  run([&] { return ma->updateVideoCutFavorite(true, a.id); });
  run([&] { return ma->updateVideoCutDescription("press high", a.id); });
  auto read = run([&] { return ma->getVideoCut(a.id); });
  ASSERT_TRUE(read && read->chromaKeyConfig);
  EXPECT_EQ(read->chromaKeyConfig->targetColor, key.targetColor);
  EXPECT_FALSE(read->chromaKeyConfig->showPreview) << "the preview flag is the editor's, never stored";
  EXPECT_TRUE(read->favorite);
  EXPECT_EQ(read->description, "press high");
  EXPECT_THROW(run([&] { return ma->updateVideoCutChromaKeyConfig(key, Tsid(12345)); }), std::exception);

  auto all = run([&] { return ma->getProjectVideoCuts(project.id); });
  EXPECT_EQ(all.size(), 2u);
  auto some = run([&] { return ma->getVideoCuts({b.id, Tsid(999), a.id}); });
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].id, b.id);
  EXPECT_EQ(some[1].id, a.id);
}

TEST_F(ProjectsAndCuts, NamePrefixesMatchLiterallyAndNeverADeletedProject) {
  for (const char* name : {"Derby", "derby 2", "De%rby", "De_rby", "Other"}) newProject(name);
  auto gone = newProject("Derby old");
  run([&] { return ma->deleteProject(projectCoordinate(gone.id)); });
  struct Case {
    std::string prefix;
    std::set<std::string> names;
  };
  std::vector<Case> cases{{"Der", {"Derby", "derby 2"}}, {"De%", {"De%rby"}}, {"De_", {"De_rby"}}, {"", {"Derby", "derby 2", "De%rby", "De_rby", "Other"}}};
  for (const auto& c : cases) {
    std::set<std::string> got;
    for (const auto& p : run([&] { return ma->getProjectWhereNameStartsWith(c.prefix); })) got.insert(p.name);
    EXPECT_EQ(got, c.names) << c.prefix;
  }
}

}  // namespace
}  // namespace veltra::match_analysis
