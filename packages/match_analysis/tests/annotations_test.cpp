// Annotations and their groups on a real encrypted file: membership, the clean-up of groups left empty, removal,
// timeline orders and the draw order built from them.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

class Annotations : public MatchAnalysisTestWindow {
 protected:
  Annotations() {
    auto project = newProject();
    auto file = newVideo(project.id, importedAsset());
    cut = newCut(project.id, file.id, 0s, 20s).id;
  }
  std::vector<Tsid> ids(const std::vector<Annotation>& rows) {
    std::vector<Tsid> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  }
  Tsid cut;
};

TEST_F(Annotations, AGroupGoesExactlyWhenAnnotationsAreTakenOutOfGroupsAndLeaveItEmpty) {
  auto a = annotation(cut, 1), b = annotation(cut, 2), c = annotation(cut, 3);
  auto group = run([&] { return ma->createAnnotationGroup({a.id, b.id, c.id}, "Press", 10, cut); });
  EXPECT_EQ(group.updatedAnnotations.size(), 3u);
  auto empty = run([&] { return ma->createAnnotationGroup({}, "Empty", 11, cut); });

  // Out of two of three: nothing deleted but the group that had none.
  auto partly = run([&] { return ma->updateAnnotationsAnnotationGroup(std::nullopt, {a.id, b.id}); });
  EXPECT_EQ(ids(partly.updatedAnnotations), (std::vector<Tsid>{a.id, b.id}));
  ASSERT_EQ(partly.deletedAnnotationGroups.size(), 1u);
  EXPECT_EQ(partly.deletedAnnotationGroups[0].id, empty.createdAnnotationGroup.id);
  for (const auto& u : partly.updatedAnnotations) EXPECT_FALSE(u.annotationGroupId);

  // Moving into another group leaves the one they left, even empty.
  auto other = run([&] { return ma->createAnnotationGroup({a.id}, "Other", 12, cut); });
  auto moved = run([&] { return ma->updateAnnotationsAnnotationGroup(other.createdAnnotationGroup.id, {c.id}); });
  EXPECT_TRUE(moved.deletedAnnotationGroups.empty());
  EXPECT_EQ(count("match_analysis__annotations_groups"), 2);

  // Taking the last one out of its group deletes that group.
  auto last = run([&] { return ma->updateAnnotationsAnnotationGroup(std::nullopt, {c.id}); });
  std::set<Tsid> deleted;
  for (const auto& g : last.deletedAnnotationGroups) deleted.insert(g.id);
  EXPECT_EQ(deleted, (std::set<Tsid>{group.createdAnnotationGroup.id}));
  EXPECT_EQ(count("match_analysis__annotations"), 3) << "annotations are never deleted with a group";
}

TEST_F(Annotations, RemovingGroupsKeepsTheirAnnotationsWithTheirPlayerAndAMissingIdOnlyLogs) {
  auto a = annotation(cut, 1), b = annotation(cut, 2);
  auto project = run([&] { return ma->getAllProjects(); }).at(0);
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  ManualTeamCreationResponse dialog;
  dialog.team.name = "Home";
  dialog.players.push_back(PlayerResponse{std::nullopt, "Nine", "ST", 9, std::nullopt});
  auto team = run([&] { return ma->createManualTeam(project.id, configurations.homeTeam.id, dialog); });
  run([&] { return ma->updateAnnotationPlayer(a.id, team.players[0].id, std::nullopt); });
  auto group = run([&] { return ma->createAnnotationGroup({a.id, b.id}, "G", 1, cut); });

  auto removed = run([&] { return ma->removeAnnotationGroupByIds({group.createdAnnotationGroup.id, Tsid(77)}); });
  ASSERT_EQ(removed.annotationGroups.size(), 1u);
  ASSERT_EQ(removed.updatedAnnotations.size(), 2u);
  for (const auto& u : removed.updatedAnnotations) EXPECT_FALSE(u.annotationGroupId);
  auto stored = run([&] { return ma->getVideoCutAnnotations(cut); });
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& s : stored) {
    EXPECT_FALSE(s.annotationGroupId);
    if (s.id == a.id) {
      EXPECT_EQ(s.playerId, std::optional<Tsid>(team.players[0].id));
    }
  }
  auto unlinked = run([&] { return ma->updateAnnotationPlayer(a.id, std::nullopt, std::nullopt); });
  ASSERT_TRUE(unlinked);
  EXPECT_FALSE(unlinked->playerId);
}

TEST_F(Annotations, BatchesAreAllOrNothing) {
  auto a = annotation(cut, 1), b = annotation(cut, 2), c = annotation(cut, 3);
  auto removed = run([&] { return ma->removeAnnotationsByIds({a.id, Tsid(5555), b.id}); });
  EXPECT_EQ(ids(removed), (std::vector<Tsid>{a.id, b.id}));

  Annotation moved = c;
  moved.startDuration = 2s;
  moved.endDuration = 4s;
  Annotation ghost = c;
  ghost.id = Tsid(6666);
  try {
    run([&] { return ma->updateAnnotationsTimes({moved, ghost}); });
    ADD_FAILURE() << "an unknown annotation fails the batch";
  } catch (const MatchAnalysisStateError& e) {
    EXPECT_STREQ(e.what(), "Unable to update annotation 6666");
  }
  EXPECT_EQ(run([&] { return ma->getVideoCutAnnotations(cut); }).at(0).startDuration, Duration(0)) << "rolled back";
  // A deletion and the shift after it fail together: the cut is as before the deletion, with nothing logged.
  auto pause = annotation(cut, 4);
  auto logs = count("persistence__change_logs");
  EXPECT_THROW(run([&] { return ma->removeAndRetimeAnnotations({pause.id}, {moved, ghost}); }), MatchAnalysisStateError);
  auto kept = run([&] { return ma->getVideoCutAnnotations(cut); });
  EXPECT_EQ(ids(kept), (std::vector<Tsid>{c.id, pause.id}));
  EXPECT_EQ(kept.at(0).startDuration, Duration(0));
  EXPECT_EQ(count("persistence__change_logs"), logs);
  auto changed = run([&] { return ma->updateAnnotationsTimes({moved}); });
  EXPECT_EQ(changed.at(0).endDuration, Duration(4s));

  EXPECT_ANY_THROW(run([&] { return ma->createAnnotationGroup({c.id, Tsid(4444)}, "Broken", 1, cut); }));
  EXPECT_EQ(count("match_analysis__annotations_groups"), 0) << "the group goes with the failed member";

  auto none = run([&] { return ma->updateTimelineOrders({}, {}); });
  EXPECT_TRUE(none.annotationGroups.empty() && none.updatedAnnotations.empty());
  EXPECT_ANY_THROW(run([&] { return ma->updateTimelineOrders({}, {{c.id, 40}, {Tsid(3333), 41}}); }));
  EXPECT_EQ(run([&] { return ma->getVideoCutAnnotations(cut); }).at(0).timelineOrder, 3);
}

TEST_F(Annotations, DrawOrderIsBackToFrontWithGroupsInPlaceAndTiesBySmallerIdFirst) {
  auto low = annotation(cut, 1);
  auto tieA = annotation(cut, 5);
  auto tieB = annotation(cut, 5);
  auto inner1 = annotation(cut, 2), inner2 = annotation(cut, 1);
  run([&] { return ma->createAnnotationGroup({inner1.id, inner2.id}, "G", 3, cut); });
  auto order = ids(run([&] { return ma->getVideoCutAnnotationsInDrawOrder(cut); }));
  ASSERT_LT(tieA.id, tieB.id);
  EXPECT_EQ(order, (std::vector<Tsid>{tieA.id, tieB.id, inner1.id, inner2.id, low.id}));
}

TEST_F(Annotations, AnAnnotationIsStoredWithoutTheGroupOrPlayerItNames) {
  Annotation a;
  a.id = idSource.next();
  a.name = "arrow";
  a.endDuration = 1s;
  a.type = p::AnnotationType::arrow;
  a.videoCutId = cut;
  a.annotationGroupId = Tsid(1);
  a.playerId = Tsid(2);
  auto stored = run([&] { return ma->addAnnotation(a); });
  EXPECT_FALSE(stored.annotationGroupId);
  EXPECT_FALSE(stored.playerId);
}

}  // namespace
}  // namespace veltra::match_analysis
