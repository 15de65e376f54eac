// Presentations and both kinds of saves on a real encrypted file, with thumbnails made by the asset library's
// generator from an ffmpeg-made video, and the rules of the presentation's cut list.

#include <gtest/gtest.h>

#include <filesystem>

#include "veltra/match_analysis/presentation_column.h"
#include "veltra/match_analysis/presentation_save_from_cut.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;
namespace fs = std::filesystem;

class Presentations : public MatchAnalysisTestWindow {
 protected:
  Presentations() {
    project = newProject("Derby");
    file = newVideo(project.id, importedAsset());
    for (int i = 0; i < 3; ++i) cuts.push_back(newCut(project.id, file.id, std::chrono::seconds(0), 1s, {}, {}, "cut " + std::to_string(i)));
    presentation = run([&] { return ma->addPresentation(project.id); });
  }
  MAProjectDto project;
  VideoFileDto file;
  std::vector<VideoCutDto> cuts;
  PresentationDto presentation;
};

TEST_F(Presentations, CutEntriesAreAllOrNothingAndReadInTimelineOrder) {
  EXPECT_TRUE(run([&] { return ma->getPresentationVideoCutsByProjectId(Tsid(1)); }).empty());
  EXPECT_TRUE(run([&] { return ma->addVideoCutsToPresentation(presentation.id, {}); }).empty());
  auto added = run([&] {
    return ma->addVideoCutsToPresentation(presentation.id, {{cuts[0].id, 2048}, {cuts[1].id, 1024}, {cuts[2].id, 2048}});
  });
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].videoCutId, cuts[0].id) << "in input order";
  auto read = run([&] { return ma->getPresentationVideoCutsByProjectId(project.id); });
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].videoCutId, cuts[1].id);
  EXPECT_LT(read[1].id, read[2].id) << "equal orders by id";

  auto again = newCut(project.id, file.id, 0s, 1s);
  EXPECT_ANY_THROW(run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{again.id, 1}, {cuts[0].id, 5}}); }));
  EXPECT_EQ(count("match_analysis__presentation_video_cuts"), 3) << "the whole call is undone";
  EXPECT_ANY_THROW(run([&] { return ma->updatePresentationVideoCutOrders({{read[0].id, 9000}, {Tsid(77), 1}}); }));
  EXPECT_EQ(run([&] { return ma->getPresentationVideoCutsByPresentationId(presentation.id); })[0].id, read[0].id);
  EXPECT_FALSE(run([&] { return ma->deletePresentationVideoCutById(Tsid(5)); }));
  EXPECT_TRUE(run([&] { return ma->deletePresentationVideoCutById(read[0].id); }));
  EXPECT_TRUE(run([&] { return ma->getVideoCut(cuts[1].id); })) << "the cut itself stays";
  auto moved = run([&] { return ma->updatePresentationPosition(Duration(3s), presentation.id); });
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->position, std::optional<Duration>(3s));
  EXPECT_FALSE(run([&] { return ma->updatePresentationPosition(std::nullopt, Tsid(4)); }));
}

TEST_F(Presentations, TheListHeightRule) {
  struct Case {
    std::size_t cuts;
    std::optional<double> screen;
    double height;
  };
  for (const auto& c : std::vector<Case>{{0, 800, 100}, {1, 800, 100}, {2, 800, 146}, {5, 800, 365}, {20, 800, 720},
                                        {20, std::nullopt, 432}}) {
    EXPECT_EQ(presentationVideoCutsListHeight(c.cuts, c.screen), c.height) << c.cuts;
  }
  EXPECT_EQ(ma->texts()->removeCutFromPresentationConfirmation("Goal"),
            "Are you sure you want to remove the cut Goal from the presentation?");
}

TEST_F(Presentations, SavesFreezeTheCutsRetireTheirKindAndMakeThumbnails) {
  run([&] { return ma->updateVideoCutDescription("first", cuts[0].id); });
  annotation(cuts[0].id, 1, p::AnnotationType::pause, 0ms, 500ms);
  annotation(cuts[0].id, 2);
  run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{cuts[0].id, 1024}, {cuts[1].id, 2048}, {cuts[2].id, 3072}}); });
  // A cut removed from the project after it entered the presentation leaves its place empty.
  run([&] { return ma->deleteVideoCut(cuts[2].id); });

  auto aggregated = run([&] { return ma->createAggregatedSaveByProjectId(false, project.id, "Whole"); });
  EXPECT_EQ(aggregated.metadata.duration, Duration(2500ms)) << "both cuts and the pause";
  ASSERT_TRUE(aggregated.projectArtifactReferenceId);
  auto saved = run([&] { return ma->getPresentationSaveVideoCuts(aggregated.id); });
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].metadata.timelineOrder, 0);
  EXPECT_EQ(saved[1].metadata.timelineOrder, 1);
  EXPECT_EQ(saved[0].metadata.description, "") << "saved without descriptions";
  EXPECT_EQ(saved[0].metadata.annotations.size(), 2u);
  ASSERT_TRUE(saved[0].asset);
  EXPECT_EQ(saved[0].asset->coordinateId, file.assetData.coordinateId);

  // A second aggregated save retires the first, which stays readable as retired.
  auto second = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Whole again"); });
  EXPECT_FALSE(run([&] { return ma->getPresentationSave(aggregated.id); }));
  EXPECT_TRUE(run([&] { return ma->getPresentationSave(aggregated.id, false); }));
  EXPECT_EQ(run([&] { return ma->getPresentationSaveVideoCuts(second.id); })[0].metadata.description, "first");

  auto individual = run([&] { return ma->createIndividualSaveByProjectId(true, project.id); });
  ASSERT_EQ(individual.size(), 2u);
  EXPECT_EQ(individual[0].name, "cut 0");
  auto single = run([&] { return ma->createIndividualSaveByVideoCutId(true, project.id, cuts[1].id); });
  EXPECT_EQ(run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::individual); }).size(), 1u)
      << "one cut's save retires the individual saves of every cut";
  EXPECT_THROW(run([&] { return ma->createIndividualSaveByVideoCutId(true, project.id, Tsid(31)); }), MatchAnalysisStateError);
  EXPECT_EQ(run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::individual); }).at(0).id,
            single.id)
      << "a failed save leaves the earlier ones live";

  // The thumbnail is made once by the generator and then read from its cache.
  auto bytes = run([&] { return ma->getPresentationSaveThumbnail(second.id); });
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 3u);
  EXPECT_EQ((*bytes)[0], 0xFF);
  EXPECT_EQ((*bytes)[1], 0xD8) << "a JPEG";
  auto path = fs::path(userFolder) / "match_analysis" / "presentation-saves-thumbnails" / (second.id.toDecimal() + ".jpg");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(counting->calls, 1);
  EXPECT_EQ(run([&] { return ma->getPresentationSaveThumbnail(second.id); }), bytes);
  EXPECT_EQ(counting->calls, 1);

  // A save without cuts has no thumbnail.
  auto otherProject = newProject("Empty");
  run([&] { return ma->addPresentation(otherProject.id); });
  auto empty = run([&] { return ma->createAggregatedSaveByProjectId(true, otherProject.id, "Nothing"); });
  EXPECT_EQ(empty.metadata.duration, Duration(0));
  EXPECT_FALSE(run([&] { return ma->getPresentationSaveThumbnail(empty.id); }));

  // Deleting the project takes the cached thumbnails of its live saves.
  run([&] { return ma->deleteProject(projectCoordinate(project.id)); });
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(run([&] { return ma->getPresentationSavesByProjectId(project.id); }).empty());
}

TEST_F(Presentations, AThumbnailOfAnAssetNotOnThisDeviceIsNoneWithinTheTimeout) {
  run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{cuts[0].id, 1}}); });
  auto save = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Remote"); });
  // The asset's file leaves this device.
  for (auto& e : fs::recursive_directory_iterator(fs::path(userFolder) / "assets")) {
    if (e.is_regular_file()) fs::remove(e.path());
  }
  EXPECT_FALSE(run([&] { return ma->getPresentationSaveThumbnail(save.id); }));
  EXPECT_EQ(counting->calls, 0);
  EXPECT_FALSE(fs::exists(fs::path(userFolder) / "match_analysis" / "presentation-saves-thumbnails" / (save.id.toDecimal() + ".jpg")));
}

TEST_F(Presentations, TheColumnTypeOffersLiveSavesByProject) {
  run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{cuts[0].id, 1}}); });
  run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "One"); });
  run([&] { return ma->createIndividualSaveByProjectId(true, project.id); });
  PresentationDynamicColumn column([this] { return ma; });
  EXPECT_EQ(column.getLocatorInstanceName(), "match_analysis__presentation-save_presentation-save");
  EXPECT_EQ(column.artifactDisplayName(), "Presentation");
  auto items = run([&] { return column.items(); });
  EXPECT_EQ(items.size(), 2u);
  for (const auto& i : items) EXPECT_EQ(i.icon().codePoint, kPresentationSaveIcon);
  auto categories = run([&] { return column.categories(); });
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].name, "Derby");
  EXPECT_EQ(run([&] { return column.categoryItems(categories[0].id); }).size(), 2u);
  EXPECT_TRUE(run([&] { return column.categoryItems(std::nullopt); }).empty());

  EXPECT_TRUE(PresentationDynamicColumnMetadata::fromJson({{"show_description", true}}).showDescription);
  EXPECT_EQ(PresentationDynamicColumnMetadata{true}.toJson(), (nlohmann::json{{"show_description", true}}));
  EXPECT_THROW(PresentationDynamicColumnMetadata::fromJson(nlohmann::json::object()), std::invalid_argument);
  EXPECT_THROW(PresentationDynamicColumnMetadata::fromJson({{"show_description", "yes"}}), std::invalid_argument);
}

TEST_F(Presentations, SavingOneCutAsksOnlyWhenIndividualSavesWouldBeReplaced) {
  int asked = 0;
  bool answer = false;
  auto confirm = [&]() {
    ++asked;
    return Future<bool>::value(answer);
  };
  auto first = run([&] { return saveIndividualFromVideoCut(ma, project.id, cuts[0].id, confirm); });
  ASSERT_TRUE(first);
  EXPECT_EQ(asked, 0) << "nothing to replace, nothing asked";
  EXPECT_EQ(first->name, "cut 0");

  // Declined: the earlier save stays the project's live one and nothing is written.
  const auto saves = count("match_analysis__presentation_saves");
  EXPECT_FALSE(run([&] { return saveIndividualFromVideoCut(ma, project.id, cuts[1].id, confirm); }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(count("match_analysis__presentation_saves"), saves);
  EXPECT_TRUE(run([&] { return ma->getPresentationSave(first->id); }));

  answer = true;
  auto second = run([&] { return saveIndividualFromVideoCut(ma, project.id, cuts[1].id, confirm); });
  ASSERT_TRUE(second);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(run([&] { return ma->getPresentationSave(first->id); })) << "replaced";
  auto live = run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::individual); });
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].id, second->id);
  EXPECT_TRUE(live[0].containsDescription) << "the cut's save keeps its description";

  // A cut that is gone fails without touching the live save.
  EXPECT_ANY_THROW(run([&] { return saveIndividualFromVideoCut(ma, project.id, Tsid(999), confirm); }));
  EXPECT_TRUE(run([&] { return ma->getPresentationSave(second->id); }));
}

using Thumbnail = std::optional<std::vector<std::uint8_t>>;
Future<std::pair<Thumbnail, Thumbnail>> bothOf(Future<Thumbnail> a, Future<Thumbnail> b) {
  auto first = co_await a;
  auto second = co_await b;
  co_return std::pair<Thumbnail, Thumbnail>{first, second};
}

TEST_F(Presentations, ThumbnailRequestsAtOnceShareOneMakingOfTheFile) {
  auto save = run([&] { return ma->createIndividualSaveByVideoCutId(true, project.id, cuts[0].id); });
  auto [first, second] = run([&] {
    return bothOf(ma->getPresentationSaveThumbnail(save.id), ma->getPresentationSaveThumbnail(save.id));
  });
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->empty());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(counting->calls, 1) << "one generator run writes the cached file";
  EXPECT_EQ(*run([&] { return ma->getPresentationSaveThumbnail(save.id); }), *first);
  EXPECT_EQ(counting->calls, 1) << "then it is read from the cache";
}

TEST(PresentationColumnMetadata, TheCellMapRoundTripsAndRefusesAnythingButABoolean) {
  EXPECT_FALSE(PresentationDynamicColumn::metadataOf(std::nullopt)) << "a cell without a map has no settings";
  core::MetadataMap on{{"show_description", true}};
  auto decoded = PresentationDynamicColumn::metadataOf(on);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->showDescription);
  EXPECT_EQ(PresentationDynamicColumn::mapOf(*decoded), on);
  EXPECT_EQ(PresentationDynamicColumn::mapOf({false}), (core::MetadataMap{{"show_description", false}}));
  for (const auto& bad : std::vector<core::MetadataMap>{{}, {{"show_description", nullptr}}, {{"show_description", "yes"}},
                                                        {{"showDescription", true}}}) {
    try {
      PresentationDynamicColumn::metadataOf(bad);
      ADD_FAILURE() << "must fail";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("PresentationDynamicColumnMetadata"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("show_description"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis
