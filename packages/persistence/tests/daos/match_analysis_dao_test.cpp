// The match-analysis access object on a real encrypted file: projects, video files and cuts, annotations and
// their timeline, and the two families of cut tags and hierarchies.

#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao.h"
#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
const core::DateTime kWhen{std::chrono::microseconds(1'700'000'000'000'000)};

class MatchAnalysisDaoTest : public DaoTest {
 protected:
  // Reference 50 for assets and tags; projects 1 ("Derby") and 2 ("De_rby 2"), file 10 of project 1 with cuts 20, 21;
  // cut 22 of project 2 in file 11.
  void fixture() {
    transaction<ReferencesManagerDao>([](auto dao) -> Future<void> {
      co_await dao->insertArtifactCoordinate(Tsid(1), Tsid(100), "assets", "asset", "/");
      co_await dao->insertArtifactCoordinate(Tsid(2), Tsid(200), "match_analysis", "project", "/");
      co_await dao->insertReference(Tsid(50), Tsid(2), Tsid(1), core::ArtifactReferenceType::association);
    });
    transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
      co_await dao->insertMAProject(Tsid(1), "Derby", kWhen, Tsid(7));
      co_await dao->insertMAProject(Tsid(2), "De_rby 2", kWhen, Tsid(7));
      co_await dao->insertVideoFile(Tsid(10), Tsid(50), Tsid(1), "first half");
      co_await dao->insertVideoFile(Tsid(11), Tsid(50), Tsid(2), "other");
      co_await dao->insertVideoCut(Tsid(20), "goal", kWhen, 1s, 5s, Tsid(1), Tsid(10), std::nullopt, std::nullopt,
                                   std::nullopt);
      co_await dao->insertVideoCut(Tsid(21), "corner", kWhen, 6s, 9s, Tsid(1), Tsid(10), std::nullopt, std::nullopt,
                                   std::nullopt);
      co_await dao->insertVideoCut(Tsid(22), "save", kWhen, 1s, 2s, Tsid(2), Tsid(11), std::nullopt, std::nullopt,
                                   std::nullopt);
    });
  }
  Future<Annotation> annotate(std::shared_ptr<MatchAnalysisDao> dao, std::int64_t id, std::int64_t cut) {
    return dao->insertAnnotation(Tsid(id), "a" + std::to_string(id), 1s, 2s, JsonObject(Json{{"k", id}}),
                                 AnnotationType::arrow, id, Tsid(cut));
  }
};

TEST_F(MatchAnalysisDaoTest, ProjectsAreReadActiveOnlyAndUpdatedOneAtATime) {
  fixture();
  auto stored = read<MatchAnalysisDao>([](auto dao) { return dao->getMAProject(Tsid(1)); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->observations, "");
  EXPECT_EQ(stored->teamsPlacement, TeamsPlacement::homeAway);
  EXPECT_EQ(stored->status, std::optional<std::string>("ACTIVE"));

  auto deleted = transaction<MatchAnalysisDao>([](auto dao) -> Future<MAProject> {
    co_await dao->deleteMAProject(Tsid(2));
    co_return co_await dao->deleteMAProject(Tsid(2));  // matched by id alone
  });
  EXPECT_EQ(deleted.status, std::optional<std::string>("DELETED"));
  auto renamed = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateMAProjectName(Tsid(2), "renamed"); });
  EXPECT_EQ(renamed.name, "renamed") << "a deleted project can still be renamed";

  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* name;
    std::function<Future<Ids>(std::shared_ptr<MatchAnalysisDao>)> run;
    Ids expected;
  };
  auto idsOf = [](auto f) {
    return [f](std::shared_ptr<MatchAnalysisDao> dao) { return f(dao).then([](auto rows) { return sortedIds(rows); }); };
  };
  transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
    co_await dao->insertMAProject(Tsid(3), "De_rby", kWhen, Tsid(7));
    co_await dao->insertMAProject(Tsid(4), "De%rby", kWhen, Tsid(7));
  });
  std::vector<Case> cases{
      {"all active", idsOf([](auto dao) { return dao->getAllMAProjects(); }), {1, 3, 4}},
      {"empty prefix", idsOf([](auto dao) { return dao->getProjectsWhereNameStartWith(""); }), {1, 3, 4}},
      {"underscore is literal", idsOf([](auto dao) { return dao->getProjectsWhereNameStartWith("De_"); }), {3}},
      {"percent is literal", idsOf([](auto dao) { return dao->getProjectsWhereNameStartWith("De%"); }), {4}},
      {"metadata", idsOf([](auto dao) { return dao->getMAProjectsMetadata({Tsid(1), Tsid(2), Tsid(3)}); }), {1, 3}},
      {"cuts of a file", idsOf([](auto dao) { return dao->getVideoCutsByVideoFileId(Tsid(10)); }), {20, 21}},
      {"cuts of a project", idsOf([](auto dao) { return dao->getProjectVideoCuts(Tsid(2)); }), {22}},
      {"files of a project", idsOf([](auto dao) { return dao->getProjectVideoFiles(Tsid(1)); }), {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read<MatchAnalysisDao>(c.run), c.expected);
  }
  EXPECT_FALSE(read<MatchAnalysisDao>([](auto dao) { return dao->getMAProject(Tsid(2)); }));
  EXPECT_FALSE(read<MatchAnalysisDao>([](auto dao) { return dao->getMAProjectMetadataById(Tsid(2)); }));
  auto meta = read<MatchAnalysisDao>([](auto dao) { return dao->getMAProjectMetadataById(Tsid(1)); });
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->name, "Derby");
  EXPECT_EQ(meta->ownerId, Tsid(7));

  struct Failing {
    const char* name;
    std::function<Future<void>(std::shared_ptr<MatchAnalysisDao>)> run;
    const char* message;
  };
  std::vector<Failing> failing{
      {"project", [](auto dao) { return dao->updateMAProjectObservations(Tsid(9), "x").then([](MAProject) {}); },
       "Expected to update one and only one match analysis project"},
      {"file", [](auto dao) { return dao->updateVideoFileName(Tsid(9), "x").then([](VideoFile) {}); },
       "Expected to update one and only one video file"},
      {"cut", [](auto dao) { return dao->updateVideoCutFavorite(Tsid(9), true).then([](VideoCut) {}); },
       "Expected to update one and only one video cut"},
      {"nothing to write", [](auto dao) { return dao->updateSingleVideoCut(Tsid(20), {}).then([](VideoCut) {}); },
       "Expected to update one and only one video cut"},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.name);
    try {
      transaction<MatchAnalysisDao>(c.run);
      ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(MatchAnalysisDaoTest, CutsAreCountedUpdatedAndDeletedWithWhatBelongsToThem) {
  fixture();
  transaction<MatchAnalysisDao>([this](auto dao) -> Future<void> {
    co_await annotate(dao, 1, 20);
    co_await annotate(dao, 2, 20);
    co_await dao->insertAnnotationGroup(Tsid(30), "group", 1, Tsid(21));
  });
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getProjectNumberOfCuts(Tsid(1)); }), 2);
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getProjectNumberOfAnnotatedCuts(Tsid(1)); }), 1);
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getProjectNumberOfAnnotatedCuts(Tsid(2)); }), 0);

  auto cut = transaction<MatchAnalysisDao>([](auto dao) -> Future<VideoCut> {
    co_await dao->updateVideoCutTime(Tsid(20), 2s, 4s);
    co_await dao->updateVideoCutDescription(Tsid(20), "nice");
    VideoCutMetadata plain;
    co_await dao->updateVideoCutMetadata(Tsid(20), plain);
    co_return co_await dao->updateVideoCutName(Tsid(20), "great goal");
  });
  EXPECT_EQ(cut.startDuration, Duration(2s));
  EXPECT_EQ(cut.endDuration, Duration(4s));
  EXPECT_EQ(cut.description, "nice");
  EXPECT_EQ(cut.name, "great goal");
  EXPECT_TRUE(cut.metadata.has_value());
  EXPECT_EQ(cut.teamMetadata, VideoCutTeamMetadata{}) << "inserted with four empty texts";
  auto cleared = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateVideoCutMetadata(Tsid(20), std::nullopt); });
  EXPECT_FALSE(cleared.metadata.has_value());
  EXPECT_EQ(changeLogs("match_analysis__video_cuts").size(), 3u + 5u);

  // The file takes its cuts along, and the cuts their annotations and groups.
  auto file = transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteVideoFile(Tsid(10)); });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->overridedFileName, "first half");
  EXPECT_EQ(count("match_analysis__video_cuts"), 1);
  EXPECT_EQ(count("match_analysis__annotations"), 0);
  EXPECT_EQ(count("match_analysis__annotations_groups"), 0);
  EXPECT_FALSE(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteVideoFile(Tsid(10)); }));
  EXPECT_FALSE(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteVideoCut(Tsid(20)); }));
}

TEST_F(MatchAnalysisDaoTest, AnnotationsKeepOrClearTheirReferencesAndTimelineOrdersAreAllOrNothing) {
  fixture();
  transaction<MatchAnalysisDao>([this](auto dao) -> Future<void> {
    co_await dao->insertAnnotationGroup(Tsid(30), "group", 9, Tsid(20));
    co_await annotate(dao, 1, 20);
    co_await annotate(dao, 2, 20);
    AnnotationChanges toGroup;
    toGroup.annotationsGroupId = core::Wrapped<Tsid>(Tsid(30));
    co_await dao->updateAnnotation(Tsid(1), toGroup);
  });
  auto renamed = transaction<MatchAnalysisDao>(
      [](auto dao) { return dao->updateAnnotation(Tsid(1), AnnotationChanges{.newName = "renamed"}); });
  EXPECT_EQ(renamed.name, "renamed");
  EXPECT_EQ(renamed.annotationGroupId, std::optional<Tsid>(Tsid(30))) << "not given: kept";
  EXPECT_EQ(renamed.metadata, JsonObject(Json{{"k", 1}}));
  auto ungrouped = transaction<MatchAnalysisDao>([](auto dao) {
    return dao->updateAnnotation(Tsid(1), AnnotationChanges{.annotationsGroupId = core::Wrapped<Tsid>()});
  });
  EXPECT_FALSE(ungrouped.annotationGroupId.has_value()) << "given null: cleared";
  try {
    transaction<MatchAnalysisDao>([](auto dao) { return dao->updateAnnotation(Tsid(1), AnnotationChanges{}); });
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Expected to update one and only one annotation but found 0");
  }

  auto none = transaction<MatchAnalysisDao>([](auto dao) { return dao->updateTimelineOrders({}, {}); });
  EXPECT_TRUE(none.annotationGroups.empty() && none.updatedAnnotations.empty());
  auto done = transaction<MatchAnalysisDao>([](auto dao) {
    return dao->updateTimelineOrders({{Tsid(30), 5}}, {{Tsid(2), 7}, {Tsid(1), 8}});
  });
  ASSERT_EQ(done.updatedAnnotations.size(), 2u);
  EXPECT_EQ(done.updatedAnnotations[0].id, Tsid(2)) << "in the order given";
  EXPECT_EQ(done.updatedAnnotations[1].timelineOrder, 8);
  ASSERT_EQ(done.annotationGroups.size(), 1u);
  EXPECT_EQ(done.annotationGroups[0].timelineOrder, 5);
  try {
    transaction<MatchAnalysisDao>([](auto dao) {
      return dao->updateTimelineOrders({{Tsid(30), 1}}, {{Tsid(2), 1}, {Tsid(99), 1}});
    });
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Expected to update one and only one annotation but found 0");
  }
  EXPECT_EQ(count("match_analysis__annotations", "timeline_order = 1"), 0);
  EXPECT_EQ(count("match_analysis__annotations_groups", "timeline_order = 5"), 1);

  // A deleted group leaves its annotations without a group.
  transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
    AnnotationChanges toGroup;
    toGroup.annotationsGroupId = core::Wrapped<Tsid>(Tsid(30));
    co_await dao->updateAnnotation(Tsid(2), toGroup);
    co_await dao->deleteAnnotationGroup(Tsid(30));
  });
  auto left = read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCutAnnotations(Tsid(20)); });
  ASSERT_EQ(left.size(), 2u);
  for (const auto& a : left) EXPECT_FALSE(a.annotationGroupId.has_value());
}

TEST_F(MatchAnalysisDaoTest, ManyAnnotationsRetimedInOneJobAreAllOrNothing) {
  fixture();
  transaction<MatchAnalysisDao>([this](auto dao) -> Future<void> {
    co_await annotate(dao, 1, 20);
    co_await annotate(dao, 2, 20);
  });
  auto done = transaction<MatchAnalysisDao>([](auto dao) {
    return dao->updateAnnotationsTimes({{Tsid(2), 5s, 6s, std::nullopt}, {Tsid(1), 3s, 4s, JsonObject(Json{{"k", 9}})}});
  });
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, Tsid(2)) << "in the order given";
  EXPECT_EQ(done[0].startDuration, Duration(5s));
  EXPECT_EQ(done[0].metadata, JsonObject(Json{{"k", 2}})) << "not given: kept";
  EXPECT_EQ(done[1].endDuration, Duration(4s));
  EXPECT_EQ(done[1].metadata, JsonObject(Json{{"k", 9}}));
  try {
    transaction<MatchAnalysisDao>(
        [](auto dao) { return dao->updateAnnotationsTimes({{Tsid(2), 7s, 8s, std::nullopt}, {Tsid(99), 7s, 8s, std::nullopt}}); });
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Expected to update one and only one annotation but found 0");
  }
  auto kept = read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCutAnnotations(Tsid(20)); });
  for (const auto& a : kept) EXPECT_NE(a.startDuration, Duration(7s)) << "one unknown row undoes the others";
}

TEST_F(MatchAnalysisDaoTest, CutTagsOfBothFamiliesFollowTheirHierarchies) {
  fixture();
  const MAVideoCutTagMetadata meta{3};
  transaction<MatchAnalysisDao>([meta](auto dao) -> Future<void> {
    co_await dao->insertMAProjectTagsHierarchy(Tsid(40), Tsid(1), "project tags");
    co_await dao->insertMAProjectVideoCutTagHierarchy(Tsid(41), Tsid(40), Tsid(50));
    co_await dao->insertMAProjectVideoCutTag(Tsid(42), true, 0xff, std::nullopt, 1s, 2s, Tsid(50), meta, Tsid(41));
    co_await dao->insertMAProjectVideoCutTag(Tsid(43), false, 0xff, Tsid(42), 1s, 2s, Tsid(50), meta, Tsid(41));
    co_await dao->insertMATemplateTagsHierarchy(Tsid(60), "template", Tsid(7));
    co_await dao->insertMATemplateVideoCutTagHierarchy(Tsid(61), Tsid(60), Tsid(50));
    co_await dao->insertMATemplateVideoCutTag(Tsid(62), 0xff, std::nullopt, 1s, 2s, Tsid(50), meta, Tsid(61));
  });
  EXPECT_THROW(transaction<MatchAnalysisDao>(
                   [](auto dao) { return dao->insertMAProjectTagsHierarchy(Tsid(49), Tsid(1), "second"); }),
               SqlError)
      << "one hierarchy per project";

  auto templateTag = read<MatchAnalysisDao>([](auto dao) { return dao->getMATemplateVideoCutTag(Tsid(62)); });
  ASSERT_TRUE(templateTag);
  EXPECT_FALSE(templateTag->allowCuts);
  auto allowed = transaction<MatchAnalysisDao>(
      [](auto dao) { return dao->updateMATemplateVideoCutTag(Tsid(62), CutTagChanges{.allowCuts = true}); });
  EXPECT_TRUE(allowed.allowCuts);

  // The inverse tag: kept without the function, cleared by a function that gives null.
  auto kept = transaction<MatchAnalysisDao>(
      [](auto dao) { return dao->updateVideoCutTag(Tsid(43), CutTagChanges{.preTime = Duration(3s)}); });
  EXPECT_EQ(kept.inverseTag, std::optional<Tsid>(Tsid(42)));
  EXPECT_EQ(kept.preTime, Duration(3s));
  auto cleared = transaction<MatchAnalysisDao>([](auto dao) {
    return dao->updateVideoCutTag(Tsid(43), CutTagChanges{.inverseTag = [] { return std::optional<Tsid>(); }});
  });
  EXPECT_FALSE(cleared.inverseTag.has_value());
  try {
    transaction<MatchAnalysisDao>([](auto dao) { return dao->updateVideoCutTag(Tsid(43), CutTagChanges{}); });
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Expected to update one and only one video cut tag");
  }

  // A tag that a cut carries cannot go; the template's soft delete hides only the template itself.
  transaction<MatchAnalysisDao>([](auto dao) { return dao->updateVideoCutVideoCutTag(Tsid(21), Tsid(42)); });
  EXPECT_THROW(transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMATagsHierarchy(Tsid(40)); }), SqlError);
  EXPECT_EQ(sortedIds(read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCutsByVideoCutTag(Tsid(42)); })),
            std::vector<std::int64_t>{21});
  transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
    co_await dao->updateVideoCutVideoCutTag(Tsid(21), std::nullopt);
    co_await dao->deleteVideoCutTag(Tsid(42));
  });
  EXPECT_FALSE(read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCutTag(Tsid(42)); }));
  transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMATemplateTagsHierarchy(Tsid(60)); });
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getTemplateMATagHierarchies(); }).empty());
  EXPECT_FALSE(read<MatchAnalysisDao>([](auto dao) { return dao->getMATemplateTagsHierarchy(Tsid(60)); }));
  EXPECT_TRUE(read<MatchAnalysisDao>([](auto dao) { return dao->getMATemplateTagsHierarchiesMetadata({Tsid(60)}); }).empty());
  EXPECT_EQ(read<MatchAnalysisDao>([](auto dao) { return dao->getMATemplateVideoCutTagsFromVideoCutTagsHierarchy(Tsid(61)); })
                .size(),
            1u);
  auto gone = transaction<MatchAnalysisDao>([](auto dao) { return dao->deleteMATagsHierarchy(Tsid(40)); });
  ASSERT_TRUE(gone);
  EXPECT_EQ(count("match_analysis__ma_project_video_cut_tags"), 0) << "cascaded";
  EXPECT_EQ(count("match_analysis__ma_project_video_cut_tag_hierarchies"), 0);
}

TEST_F(MatchAnalysisDaoTest, TheLenientUpdateAllowsNoneOrOneRow) {
  fixture();
  struct Case {
    const char* name;
    Condition condition;
    std::optional<std::size_t> changed;  // null: fails
  };
  for (const auto& c : std::vector<Case>{{"one", where("id = ?", Tsid(20)), 1},
                                         {"none", where("id = ?", Tsid(99)), 0},
                                         {"several", where("ma_project_id = ?", Tsid(1)), std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto run = [cond = c.condition](auto dao) {
      return dao->updateSingleRecord(dao->videoCuts(), VideoCutsCompanion{.favorite = true}, cond);
    };
    if (c.changed) {
      auto row = transaction<MatchAnalysisDao>(run);
      EXPECT_EQ(row.has_value(), *c.changed == 1);
    } else {
      try {
        transaction<MatchAnalysisDao>(run);
        ADD_FAILURE();
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Try to update a single record but found 2");
      }
      EXPECT_EQ(count("match_analysis__video_cuts", "favorite = 1"), 1) << "undone";
    }
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
