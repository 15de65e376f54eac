// The editor's model as the timeline reads it: rows per scope and view mode, equality without the derived
// ranks, fields that only a producer clears; and how taps and long presses change the selection.

#include <gtest/gtest.h>

#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/models/annotate_video_cut_bloc_model.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using persistence::AnnotationType;
using K = AnnotateVideoCutStateKind;

Annotation row(std::int64_t id, std::int64_t order, std::optional<std::int64_t> group = std::nullopt,
               AnnotationType type = AnnotationType::arrow) {
  Annotation a;
  a.id = Tsid(id);
  a.name = "a" + std::to_string(id);
  a.type = type;
  a.timelineOrder = order;
  a.videoCutId = Tsid(1);
  if (group) a.annotationGroupId = Tsid(*group);
  return a;
}
AnnotationGroup groupRow(std::int64_t id, std::int64_t order) {
  AnnotationGroup g;
  g.id = Tsid(id);
  g.name = "g" + std::to_string(id);
  g.timelineOrder = order;
  g.videoCutId = Tsid(1);
  return g;
}
std::vector<std::int64_t> ids(const std::vector<TimelineItem>& rows) {
  std::vector<std::int64_t> out;
  for (const auto& r : rows) out.push_back(r.id().toLong());
  return out;
}
AnnotateVideoCutBlocModel newModel() {
  VideoCutDto cut;
  cut.id = Tsid(1);
  cut.end = 20s;
  return AnnotateVideoCutBlocModel(PlayableVideoCut::make(cut));
}

TEST(EditorModel, RowsPerScopeAndViewMode) {
  // Group 50 (order 0) holds 11 (order 5) and 12 (order 1); 13 names a group the model lacks; 14 and 15 share an
  // order; 16 is a pause.
  auto m = newModel()
               .setAnnotationsFromList({row(11, 5, 50), row(12, 1, 50), row(13, 7, 99), row(14, 3), row(15, 3),
                                        row(16, 9, std::nullopt, AnnotationType::pause)})
               .setAnnotationGroupsFromList({groupRow(50, 0)});
  EXPECT_EQ(ids(m.topLevelTimelineRows()), (std::vector<std::int64_t>{50, 15, 14, 13, 16}))
      << "equal orders: the larger id first; an unknown group counts as none";
  EXPECT_EQ(ids(m.timelineItems()), (std::vector<std::int64_t>{50, 15, 14, 16})) << "13 is ordered but not shown";
  EXPECT_EQ(ids(m.groupTimelineRows(Tsid(50))), (std::vector<std::int64_t>{12, 11}));
  EXPECT_EQ(ids(m.timelineScopeOf({Tsid(11), TimelineItemType::annotation})), (std::vector<std::int64_t>{12, 11}));
  EXPECT_EQ(ids(m.timelineScopeOf({Tsid(13), TimelineItemType::annotation})), ids(m.topLevelTimelineRows()));

  auto selected = m.updateTimelineConfigurations(std::nullopt, TimelineViewMode::selectedAnnotations, std::nullopt,
                                                 std::nullopt);
  EXPECT_TRUE(selected.timelineItems().empty()) << "no selection, no rows, no groups";
  auto one = selected.selectTimelineItem(Tsid(14), std::nullopt, TimelineItemType::annotation);
  EXPECT_EQ(ids(one.timelineItems()), (std::vector<std::int64_t>{14}));
  auto inside = one.enterAnnotationGroup(Tsid(50));
  EXPECT_TRUE(inside.selectedItems().empty()) << "entering empties the selection";
  EXPECT_TRUE(inside.currentTimelineItems().empty());
  EXPECT_EQ(ids(m.enterAnnotationGroup(Tsid(50)).currentTimelineItems()), (std::vector<std::int64_t>{12, 11}));
  EXPECT_FALSE(m.enterAnnotationGroup(Tsid(77)).selectedAnnotationGroup()) << "no such group: stays at the top";

  auto removed = m.enterAnnotationGroup(Tsid(50)).removeAnnotationGroups({Tsid(50)});
  EXPECT_FALSE(removed.selectedAnnotationGroup()) << "removing the entered group leaves it";
}

TEST(EditorModel, EqualityLeavesTheRanksOutAndOnlyProducersClear) {
  auto a = newModel().setAnnotationsFromList({row(11, 5), row(12, 1)});
  auto b = newModel().setAnnotationsFromList({row(11, 5), row(12, 1)});
  (void)a.drawRanks();
  EXPECT_TRUE(a == b) << "ranks computed on one only";
  EXPECT_EQ(a.drawRanks().at(Tsid(11)), 0) << "order 5 is drawn behind order 1";
  EXPECT_EQ(a.drawRanks().at(Tsid(12)), 1);
  auto replaced = a.addAnnotation(row(11, -100));
  EXPECT_EQ(replaced.annotationsList().front().id, Tsid(11)) << "a present id keeps its place";
  EXPECT_EQ(replaced.drawRanks().at(Tsid(11)), 1) << "a new model derives its own ranks: now in front";

  auto keyed = a.copyWith({.chromaKeyConfig = chromaKeyStartingConfig()});
  EXPECT_TRUE(keyed.copyWith({}).chromaKeyConfig()) << "absent keeps the key";
  auto informed = a.withVideoInfo(VideoInfo{20s, 1920, 1080, 30, 29.97});
  EXPECT_FALSE(informed.copyWith({.videoInfo = [] { return std::optional<VideoInfo>(); }}).videoInfo());
  auto tracked = informed.copyWith({.autoTrackingVisible = true, .hasShownAutoTracking = true});
  auto cut = a.videoCut();
  cut.description = "only the description";
  auto updated = tracked.updateVideoCut(cut);
  EXPECT_FALSE(updated.autoTrackingVisible());
  EXPECT_FALSE(updated.hasShownAutoTracking());
}

// Copies share their rows: a change made on a copy leaves the model it came from as it was, and models built
// apart or changed back compare by their rows' values.
TEST(EditorModel, AChangedCopyLeavesItsOriginAsItWas) {
  auto drawn = row(11, 5);
  drawn.metadata = persistence::JsonObject(nlohmann::ordered_json{{"points", {1, 2, 3}}});
  auto a = newModel().setAnnotationsFromList({drawn, row(12, 1), row(13, 2)});
  auto moved = drawn;
  moved.metadata = persistence::JsonObject(nlohmann::ordered_json{{"points", {1, 2, 4}}});
  auto b = a.addAnnotation(moved).removeAnnotation(Tsid(13));
  EXPECT_EQ(a.annotation(Tsid(11))->metadata, drawn.metadata) << "the origin keeps its row";
  EXPECT_NE(a.annotation(Tsid(13)), nullptr);
  EXPECT_EQ(b.annotation(Tsid(11))->metadata, moved.metadata);
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a.addAnnotation(moved) == a) << "one row's value differs";
  EXPECT_TRUE(a.addAnnotation(moved).addAnnotation(drawn) == a) << "changed back: equal rows, other copies";
  EXPECT_TRUE(b.addAnnotation(row(13, 2)).addAnnotation(drawn) == a.copyWith({})) << "same rows in the same order";
  EXPECT_FALSE(a.removeAnnotation(Tsid(12)).addAnnotation(row(12, 1)) == a) << "a row put back comes last";
}

class EditorSelection : public testing::EditorFixture {};

// The chroma key as the editor holds it: its stored JSON without the preview flag, numbers of either kind read
// back, and a copy that changes only what it is given.
TEST(EditorModel, TheChromaKeyWritesItsStoredFormAndACopyKeepsWhatIsNotGiven) {
  const auto start = chromaKeyStartingConfig();
  const auto json = start.copyWith(true).toJson();
  EXPECT_EQ(json.dump(), R"({"targetColor":4287349578,"threshold":0.06,"smoothness":0.1})");
  const auto read = ChromaKeyConfig::fromJson(nlohmann::ordered_json::parse(
      R"({"targetColor":4287349578,"threshold":0,"smoothness":1,"other":true})"));
  EXPECT_EQ(read, (ChromaKeyConfig{start.targetColor, 0.0, 1.0, false}));
  EXPECT_THROW(ChromaKeyConfig::fromJson(nlohmann::ordered_json::parse(R"({"targetColor":1,"threshold":0.5})")),
               std::exception);

  const auto previewed = start.copyWith(true);
  EXPECT_EQ(previewed, (ChromaKeyConfig{start.targetColor, 0.06, 0.1, true})) << "the flag alone is a new value";
  EXPECT_NE(previewed, start);
  const auto retuned = previewed.copyWith(std::nullopt, 0.3, persistence::Color::fromArgb(0xFF102030), 0.2);
  EXPECT_EQ(retuned, (ChromaKeyConfig{persistence::Color::fromArgb(0xFF102030), 0.2, 0.3, true}));
}

TEST_F(EditorSelection, TapsAndLongPressesFollowTheSelectionRules) {
  auto a = storedArrow(0, 1s, 2s, "A"), b = storedArrow(1024, 1s, 2s, "B");
  openEditor();
  auto toggle = [&](Tsid id, std::optional<TimelineSelectionMode> mode) {
    ToggleTimelineItemSelection e;
    e.id = id;
    e.selectionMode = mode;
    send(e);
  };
  using M = TimelineSelectionMode;
  struct Step {
    const char* name;
    Tsid id;
    std::optional<M> mode;
    std::vector<Tsid> selected;
    M after;
  };
  for (const auto& s : std::vector<Step>{
           {"a tap selects", a.id, std::nullopt, {a.id}, M::single},
           {"a tap on another replaces", b.id, std::nullopt, {b.id}, M::single},
           {"a long press on the only selected one keeps it and starts multiple", b.id, M::multiple, {b.id}, M::multiple},
           {"in multiple a tap adds", a.id, std::nullopt, {b.id, a.id}, M::multiple},
           {"in multiple a tap removes", b.id, std::nullopt, {a.id}, M::multiple},
           {"removing the last returns to single", a.id, std::nullopt, {}, M::single},
           {"a long press on an unselected one selects it in multiple", a.id, M::multiple, {a.id}, M::multiple},
       }) {
    toggle(s.id, s.mode);
    EXPECT_EQ(model().getSelectedAnnotationIds(), s.selected) << s.name;
    EXPECT_EQ(model().selectionMode(), s.after) << s.name;
  }
  EXPECT_FALSE(model().canGroupAnnotations()) << "one annotation";
  toggle(b.id, std::nullopt);
  EXPECT_TRUE(model().canGroupAnnotations());
  send(StartEditingTimelineItemName{});
  EXPECT_TRUE(bloc->state().is(K::VideoCutAnnotationsLoaded)) << "two selected: no renaming";
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
